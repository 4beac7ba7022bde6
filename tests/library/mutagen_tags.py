#!/usr/bin/python3
# Prints, for each file named on the command line, the tag fields as mutagen
# reads them, one "name=value" a line and a blank line after each file. This
# is the independent reading the tag reader's tests compare against.
import re
import sys

import mutagen
from mutagen.id3 import ID3FileType
from mutagen.mp4 import MP4
from mutagen.flac import FLAC


def year_of(text):
    m = re.search(r'[0-9]{4}', text or '')
    return m.group(0) if m else ''


def pair(text):
    def num(s):
        m = re.match(r'[0-9]+', s.strip(' \t\r\n'))
        return int(m.group(0)[:5]) if m else 0
    if text is None:
        return None, None
    if '/' in text:
        a, b = text.split('/', 1)
        return num(a), num(b)
    return num(text), None


def gain(text):
    m = re.match(r'[+\-.0-9]+', (text or '').strip().lstrip('+'))
    try:
        v = float(m.group(0)) if m else None
    except ValueError:
        return None
    return v if v is not None and -60 <= v <= 60 else None


def emit(path):
    f = mutagen.File(path)
    out = dict(title='', artist='', album='', albumArtist='', year='', genre='',
               track=0, trackTotal=0, disc=0, discTotal=0, hasCover=0, duration=0.0,
               trackGain='', albumGain='')
    if f is not None and f.info is not None:
        out['duration'] = f.info.length
    tags = f.tags if f is not None else None
    if isinstance(f, ID3FileType) and tags is not None:
        def text(key):
            fr = tags.get(key)
            return str(fr.text[0]).strip(' \t\r\n') if fr is not None and fr.text else ''
        out.update(title=text('TIT2'), artist=text('TPE1'), album=text('TALB'), albumArtist=text('TPE2'))
        out['year'] = year_of(text('TDRC'))
        tcon = tags.get('TCON')
        out['genre'] = tcon.genres[0] if tcon is not None and tcon.genres else ''
        for key, a, b in (('TRCK', 'track', 'trackTotal'), ('TPOS', 'disc', 'discTotal')):
            n, t = pair(text(key) if key in tags else None)
            if n is not None:
                out[a] = n
            if t is not None:
                out[b] = t
        out['hasCover'] = int(bool(tags.getall('APIC')))
        for fr in tags.getall('TXXX'):
            d = fr.desc.upper()
            if d in ('REPLAYGAIN_TRACK_GAIN', 'REPLAYGAIN_ALBUM_GAIN'):
                g = gain(fr.text[0])
                if g is not None:
                    out['trackGain' if 'TRACK' in d else 'albumGain'] = g
    elif isinstance(f, MP4) and tags is not None:
        def text(key):
            v = tags.get(key)
            return str(v[0]).strip(' \t\r\n') if v else ''
        out.update(title=text('\xa9nam'), artist=text('\xa9ART'), album=text('\xa9alb'),
                   albumArtist=text('aART'), year=year_of(text('\xa9day')), genre=text('\xa9gen'))
        if 'trkn' in tags:
            out['track'], out['trackTotal'] = tags['trkn'][0]
        if 'disk' in tags:
            out['disc'], out['discTotal'] = tags['disk'][0]
        out['hasCover'] = int('covr' in tags)
        for key, v in tags.items():
            if key.startswith('----:'):
                name = key.split(':', 2)[2].upper()
                if name in ('REPLAYGAIN_TRACK_GAIN', 'REPLAYGAIN_ALBUM_GAIN'):
                    g = gain(bytes(v[0]).decode('utf-8', 'replace'))
                    if g is not None:
                        out['trackGain' if 'TRACK' in name else 'albumGain'] = g
                elif name in ('R128_TRACK_GAIN', 'R128_ALBUM_GAIN'):
                    field = 'trackGain' if 'TRACK' in name else 'albumGain'
                    if out[field] == '':
                        out[field] = int(bytes(v[0]).decode()) / 256 + 5
    elif tags is not None:
        # Vorbis comments: FLAC, Ogg Vorbis, Opus.
        def text(key):
            v = tags.get(key)
            return v[-1] if v else ''
        out.update(title=text('title'), artist=text('artist'), album=text('album'),
                   albumArtist=text('albumartist') or text('album artist'))
        dates = tags.get('date', []) + tags.get('year', [])
        out['year'] = next((year_of(d) for d in dates if year_of(d)), '')
        g = text('genre')
        out['genre'] = g
        n, t = pair(text('tracknumber') or None)
        out['track'], out['trackTotal'] = n or 0, t or 0
        tt = text('tracktotal') or text('totaltracks')
        if tt:
            out['trackTotal'] = pair(tt)[0]
        n, t = pair(text('discnumber') or None)
        out['disc'], out['discTotal'] = n or 0, t or 0
        dt = text('disctotal') or text('totaldiscs')
        if dt:
            out['discTotal'] = pair(dt)[0]
        pics = bool(tags.get('metadata_block_picture'))
        if isinstance(f, FLAC):
            pics = pics or bool(f.pictures)
        out['hasCover'] = int(pics)
        for key, field in (('replaygain_track_gain', 'trackGain'), ('replaygain_album_gain', 'albumGain')):
            if text(key):
                g = gain(text(key))
                if g is not None:
                    out[field] = g
        for key, field in (('r128_track_gain', 'trackGain'), ('r128_album_gain', 'albumGain')):
            if text(key) and out[field] == '':
                out[field] = int(text(key)) / 256 + 5
    for k, v in out.items():
        print('%s=%s' % (k, v))
    print()


for p in sys.argv[1:]:
    emit(p)
