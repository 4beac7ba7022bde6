#!/usr/bin/python3
# Writes the tag-content cases of the tag writer's tests into a folder:
# make_tag_cases.py OUT_DIR PLAIN.mp3 PLAIN.flac
# PLAIN.mp3 and PLAIN.flac are untagged sound files. The tags are written by
# mutagen where mutagen can write them, and byte by byte where the case is a
# layout mutagen never writes (unsynchronisation, plain v2.4 frame sizes,
# data-length indicators, ID3v2.2, v2.3 frame flags).
import os
import random
import sys
import zlib

from mutagen.flac import FLAC, Picture
from mutagen.id3 import ID3, APIC, CHAP, COMM, CTOC, CTOCFlags, TALB, TCON, TDOR, TDRC, TIPL, TIT2, TPE1, TPE2, \
    TPOS, TRCK, TXXX

out, plain_mp3, plain_flac = sys.argv[1], sys.argv[2], sys.argv[3]
mp3_audio = open(plain_mp3, 'rb').read()
flac_audio = open(plain_flac, 'rb').read()


def jpeg(size, seed):
    # JPEG-like bytes with many 0xFF bytes, so that unsynchronisation has
    # work to do (0xFF before 0x00 and before 0xE0 and above).
    r = random.Random(seed)
    body = bytearray(r.getrandbits(8) for _ in range(min(size, 4096)))
    while len(body) < size:
        body += body[: size - len(body)]
    for i in range(0, len(body) - 1, 97):
        body[i] = 0xFF
        body[i + 1] = (0x00, 0xE3, 0xFF, 0xD9)[i % 4]
    return b'\xff\xd8\xff\xe0' + bytes(body[4:size])


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def unsync(b):
    o = bytearray()
    for i, c in enumerate(b):
        o.append(c)
        if c == 0xFF and (i + 1 == len(b) or b[i + 1] == 0 or b[i + 1] >= 0xE0):
            o.append(0)
    return bytes(o)


def frame(ver, fid, body, fmt=0, plain=False):
    if ver == 2:
        return fid.encode() + len(body).to_bytes(3, 'big') + body
    size = len(body).to_bytes(4, 'big') if ver == 3 or plain else syncsafe(len(body))
    return fid.encode() + size + bytes([0, fmt]) + body


def tag(ver, frames, flags=0, padding=64):
    body = frames + b'\0' * padding
    return b'ID3' + bytes([ver, 0, flags]) + syncsafe(len(body)) + body


def t(text, enc=0):
    return bytes([enc]) + (text.encode('latin-1') if enc == 0 else text.encode('utf-8'))


def apic(data, desc='Vorne', ptype=3):
    return b'\0image/jpeg\0' + bytes([ptype]) + desc.encode() + b'\0' + data


def texts(ver):
    year = 'TYER' if ver == 3 else 'TDRC'
    return [('TIT2', t('Alter Titel')), ('TPE1', t('Der Interpret')), ('TALB', t('Altes Album')),
            ('TPE2', t('Alle Zusammen')), (year, t('2011')), ('TCON', t('Dance')), ('TRCK', t('7/10')),
            ('TPOS', t('2/3')), ('TXXX', t('REPLAYGAIN_TRACK_GAIN\0-7.12 dB')),
            ('COMM', b'\0deu\0Ein Kommentar')]


def save(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


def mutagen_mp3(name, frames):
    path = os.path.join(out, name)
    save(name, mp3_audio)
    tags = ID3()
    for fr in frames:
        tags.add(fr)
    tags.save(path, v2_version=4)


# An MP3 with a 3 MiB cover after the texts (mutagen puts pictures last).
mutagen_mp3('cover-after.mp3', [
    TIT2(encoding=3, text='Alter Titel'), TPE1(encoding=3, text='Der Interpret'),
    TALB(encoding=3, text='Altes Album'), TPE2(encoding=3, text='Alle Zusammen'),
    TDRC(encoding=3, text='2011'), TCON(encoding=3, text='Dance'), TRCK(encoding=3, text='7/10'),
    TPOS(encoding=3, text='2/3'), TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text='-7.12 dB'),
    COMM(encoding=3, lang='deu', desc='', text='Ein Kommentar'),
    APIC(encoding=0, mime='image/jpeg', type=3, desc='Vorne', data=jpeg(3 << 20, 1))])

# Whole-tag unsynchronisation (v2.3) with a cover; the cover's bytes beside.
frames = b''.join(frame(3, i, b) for i, b in texts(3)) + frame(3, 'APIC', apic(jpeg(200000, 2)))
save('unsync-23.mp3', tag(3, unsync(frames), flags=0x80, padding=0) + mp3_audio)
save('unsync-23.cover', jpeg(200000, 2))

# Per-frame unsynchronisation (v2.4, the tag flag set too) with a cover.
frames = b''.join(frame(4, i, unsync(b), fmt=0x02) for i, b in texts(4) + [('APIC', apic(jpeg(200000, 3)))])
save('unsync-24.mp3', tag(4, frames, flags=0x80) + mp3_audio)
save('unsync-24.cover', jpeg(200000, 3))

# A 1 MiB cover before the texts.
frames = frame(4, 'APIC', apic(jpeg(1 << 20, 4))) + b''.join(frame(4, i, b) for i, b in texts(4))
save('cover-before.mp3', tag(4, frames) + mp3_audio)

# v2.4 with plain 32-bit frame sizes (frames larger than 127 bytes).
long_comment = b'\0deu\0' + b'Lang ' * 60
frames = b''.join(frame(4, i, b, plain=True) for i, b in texts(4)) + \
    frame(4, 'COMM', long_comment, plain=True) + frame(4, 'APIC', apic(jpeg(5000, 5)), plain=True)
save('plain-sizes-24.mp3', tag(4, frames) + mp3_audio)

# v2.4 frames with a data-length indicator.
def dli(b):
    return syncsafe(len(b)) + b
frames = b''.join(frame(4, i, dli(b), fmt=0x01) for i, b in texts(4) + [('APIC', apic(jpeg(3000, 6)))])
save('dli-24.mp3', tag(4, frames) + mp3_audio)

# Full dates, several artists, totals without numbers, two genres.
frames = [('TIT2', t('Alter Titel')), ('TPE1', t('Alpha\0Beta\0Gamma', 3)), ('TALB', t('Altes Album')),
          ('TDRC', t('2019-04-01 12:00')), ('TCON', t('(17)(18)')), ('TRCK', t('/12')), ('TPOS', t('/3'))]
save('values-24.mp3', tag(4, b''.join(frame(4, i, b) for i, b in frames)) + mp3_audio)
frames = [('TIT2', t('Alter Titel')), ('TPE1', t('Der Interpret')), ('TALB', t('Altes Album')),
          ('TYER', t('2019')), ('TDAT', t('0104')), ('TIME', t('1200')), ('TCON', t('(17)(18)'))]
save('dates-23.mp3', tag(3, b''.join(frame(3, i, b) for i, b in frames)) + mp3_audio)

# ID3v2.2 with replay-gain frames, a comment and a picture.
frames = [('TT2', t('Alter Titel')), ('TP1', t('Der Interpret')), ('TAL', t('Altes Album')),
          ('TYE', t('2011')), ('TCO', t('Dance')), ('TRK', t('7/10')),
          ('TXX', t('replaygain_track_gain\0-7.12 dB')), ('TXX', t('replaygain_album_gain\0-3.50 dB')),
          ('COM', b'\0deu\0Ein Kommentar'), ('PIC', b'\0JPG\x03Vorne\0' + jpeg(3000, 7))]
save('v22.mp3', tag(2, b''.join(frame(2, i, b) for i, b in frames)) + mp3_audio)

# ID3v2.2 unsynchronised as a whole, with the frames iTunes added
# (compilation, sort orders), pictures of two formats and other types, the
# involved people, the original year, and a frame without a later name.
frames = [('TT2', t('Alter Titel')), ('TP1', t('Der Interpret')), ('TAL', t('Altes Album')),
          ('TCP', t('1')), ('TST', t('Titel, Alter')), ('TSA', t('Album, Altes')), ('TSP', t('Interpret, Der')),
          ('TS2', t('Zusammen, Alle')), ('TSC', t('Komponist, Der')), ('TOR', t('1975')),
          ('IPL', t('Mix\0Eva\0')),
          ('PIC', b'\0PNG\x04Hinten\0' + b'\x89PNG\r\n\x1a\n' + jpeg(2000, 9)[8:]),
          ('PIC', b'\0JPG\x03Vorne\0' + jpeg(3000, 8)), ('CRM', b'owner\0\0\0')]
save('v22-itunes.mp3', tag(2, unsync(b''.join(frame(2, i, b) for i, b in frames)), flags=0x80) + mp3_audio)

# ID3v1.1 only, with a comment.
v1 = bytearray(128)
v1[0:3] = b'TAG'
for at, text in ((3, 'Alter Titel'), (33, 'Der Interpret'), (63, 'Altes Album'), (93, '2011'),
                 (97, 'Nur im ID3v1-Tag')):
    v1[at:at + len(text)] = text.encode()
v1[126] = 4
v1[127] = 17
save('v1-only.mp3', mp3_audio + bytes(v1))

# ID3v1.0 with a 30-character comment behind a small v2.4 tag.
v1 = bytearray(128)
v1[0:3] = b'TAG'
for at, text in ((3, 'Alter Titel'), (33, 'Der Interpret'), (63, 'Altes Album'), (93, '2011')):
    v1[at:at + len(text)] = text.encode()
v1[97:127] = b'Kommentar mit dreissig Zeichen'
v1[127] = 3
frames = b''.join(frame(4, i, b) for i, b in texts(4)[:3])
save('v1-comment.mp3', tag(4, frames, padding=1000) + mp3_audio + bytes(v1))

# A lone UTF-16 surrogate in a title.
save('surrogate.mp3', tag(3, frame(3, 'TIT2', b'\x01\xff\xfe' + 'A'.encode('utf-16-le') + b'\x00\xd8' +
                                   'B'.encode('utf-16-le'))) + mp3_audio)


# v2.3 frames with the compression, encryption and grouping flags: a
# compressed picture and comment (the decompressed size first), an encrypted
# private frame (the method byte first) and a grouped TXXX (the group byte
# first), with the frames that register the method and the group.
def packed(body):
    return len(body).to_bytes(4, 'big') + zlib.compress(body)
frames = b''.join(frame(3, i, b) for i, b in texts(3)) + \
    frame(3, 'ENCR', b'mailto:schluessel@example.org\0\x81') + frame(3, 'GRID', b'mailto:gruppe@example.org\0\x90') + \
    frame(3, 'COMM', packed(b'\0eng' + b'Gepackt\0' + b'Ein gepackter Kommentar ' * 20), fmt=0x80) + \
    frame(3, 'PRIV', b'\x81' + bytes(random.Random(10).getrandbits(8) for _ in range(300)), fmt=0x40) + \
    frame(3, 'TXXX', b'\x90' + t('GRUPPIERT\0Wert der Gruppe'), fmt=0x20) + \
    frame(3, 'APIC', packed(apic(jpeg(20000, 9), desc='Gepackt')), fmt=0x80)
save('flags-23.mp3', tag(3, frames) + mp3_audio)
save('flags-23.cover', jpeg(20000, 9))

# Chapters with their own titles and pictures (larger than 127 bytes, so
# that a v2.3 size read as syncsafe comes out short), an original date and
# involved people, all as mutagen writes them into a v2.3 tag (TDOR as TORY,
# TIPL as IPLS, TDRC as TYER, also inside a chapter).
path = os.path.join(out, 'chapters-23.mp3')
save('chapters-23.mp3', mp3_audio)
tags = ID3()
for fr in [TIT2(encoding=1, text='Alter Titel'), TPE1(encoding=1, text='Der Interpret'),
           TALB(encoding=1, text='Altes Album'), TDRC(encoding=1, text='2011'), TCON(encoding=1, text='Dance'),
           TRCK(encoding=1, text='7/10'), TDOR(encoding=1, text='1975'),
           TIPL(encoding=1, people=[['Produktion', 'Jemand'], ['Mischung', 'Jemand anderes']]),
           TXXX(encoding=1, desc='REPLAYGAIN_TRACK_GAIN', text='-7.12 dB'),
           CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=['ch1', 'ch2'],
                sub_frames=[TIT2(encoding=1, text='Inhalt')]),
           CHAP(element_id='ch1', start_time=0, end_time=1500, start_offset=0xFFFFFFFF, end_offset=0xFFFFFFFF,
                sub_frames=[TIT2(encoding=1, text='Kapitel eins'),
                            APIC(encoding=0, mime='image/jpeg', type=0, desc='Eins', data=jpeg(268, 11))]),
           CHAP(element_id='ch2', start_time=1500, end_time=3000, start_offset=0xFFFFFFFF, end_offset=0xFFFFFFFF,
                sub_frames=[TIT2(encoding=1, text='Kapitel zwei'), TDOR(encoding=1, text='1976'),
                            TDRC(encoding=1, text='2012'),
                            APIC(encoding=0, mime='image/jpeg', type=0, desc='Zwei', data=jpeg(5000, 12))])]:
    tags.add(fr)
tags.update_to_v23()
tags.save(path, v2_version=3)


def flac_file(name, comments, picture=None, picture_first=False):
    path = os.path.join(out, name)
    save(name, flac_audio)
    f = FLAC(path)
    f.clear()
    for k, v in comments:
        f.tags.append((k, v))
    if picture is not None:
        p = Picture()
        p.type = 3
        p.mime = 'image/jpeg'
        p.desc = 'Vorne'
        p.data = picture
        f.add_picture(p)
    if picture_first:
        blocks = f.metadata_blocks
        pics = [b for b in blocks if isinstance(b, Picture)]
        rest = [b for b in blocks if not isinstance(b, Picture)]
        f.metadata_blocks = rest[:1] + pics + rest[1:]
    f.save()


flac_comments = [('TITLE', 'Alter Titel'), ('ARTIST', 'Der Interpret'), ('ALBUM', 'Altes Album'),
                 ('ALBUMARTIST', 'Alle Zusammen'), ('DATE', '2011'), ('GENRE', 'Dance'), ('TRACKNUMBER', '7'),
                 ('TRACKTOTAL', '10'), ('DISCNUMBER', '2'), ('REPLAYGAIN_TRACK_GAIN', '-7.12 dB')]
# A 3 MiB picture block before the comments.
flac_file('picture-first.flac', flac_comments, jpeg(3 << 20, 8), picture_first=True)
# Full date, two artists, totals without numbers.
flac_file('values.flac', [('TITLE', 'Alter Titel'), ('ARTIST', 'Alpha'), ('ARTIST', 'Beta'),
                          ('ALBUM', 'Altes Album'), ('DATE', '2019-04-01'), ('TRACKTOTAL', '12'),
                          ('DISCTOTAL', '3'), ('GENRE', 'Dance')])
# FLAC with an ID3v2 tag in front.
flac_file('id3-front.flac', flac_comments)
data = open(os.path.join(out, 'id3-front.flac'), 'rb').read()
save('id3-front.flac', tag(3, frame(3, 'TIT2', t('Id3 Titel')) + frame(3, 'TPE1', t('Id3 Interpret'))) + data)
