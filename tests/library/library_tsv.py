#!/usr/bin/python3
# An independent reader and writer of library.tsv for the library tests.
#   library_tsv.py edge OUT      writes a file of the format's edge cases
#   library_tsv.py rewrite IN    reads IN with its own parser and writes it
#                                back to stdout with its own writer
import struct
import sys

HEADER = b'#Quorvant-Library 2'


def esc(b):
    return b.replace(b'\\', b'\\\\').replace(b'\t', b'\\t').replace(b'\n', b'\\n').replace(b'\r', b'\\r')


def unesc(b):
    out = bytearray()
    i = 0
    while i < len(b):
        c = b[i:i + 1]
        if c == b'\\' and i + 1 < len(b):
            n = b[i + 1:i + 2]
            out += {b't': b'\t', b'n': b'\n', b'r': b'\r'}.get(n, n)
            i += 2
        else:
            out += c
            i += 1
    return bytes(out)


def num(v):
    return ('%.15g' % v).encode()


def gain(g):
    # A float widened to double, as the program stores it.
    return b'' if g is None else num(struct.unpack('f', struct.pack('f', g))[0])


def read(data):
    folders, tracks = [], []
    for line in data.split(b'\n'):
        f = line.split(b'\t')
        if len(f) == 2 and f[0] == b'F':
            folders.append(unesc(f[1]))
        elif len(f) == 19 and f[0] == b'T':
            t = dict(path=unesc(f[1]), mtime=int(f[2]), size=int(f[3]), added=float(f[4]), plays=int(f[5]),
                     last=float(f[6]), duration=float(f[7]), cover=f[8] == b'1',
                     nums=[int(x) for x in f[9:13]], texts=[unesc(x) for x in f[13:19]],
                     gains=[None, None, None])
            tracks.append(t)
        elif len(f) == 4 and f[0] == b'G' and tracks:
            tracks[-1]['gains'] = [float(x) if x else None for x in f[1:4]]
    return folders, tracks


def write(folders, tracks):
    out = [HEADER]
    for f in folders:
        out.append(b'F\t' + esc(f))
    for t in tracks:
        fields = [b'T', esc(t['path']), str(t['mtime']).encode(), str(t['size']).encode(), num(t['added']),
                  str(t['plays']).encode(), num(t['last']), num(t['duration']), b'1' if t['cover'] else b'0']
        fields += [str(n).encode() for n in t['nums']] + [esc(x) for x in t['texts']]
        out.append(b'\t'.join(fields))
        out.append(b'\t'.join([b'G'] + [gain(g) for g in t['gains']]))
    return b'\n'.join(out) + b'\n'


def edge(path):
    def t_line(p, title, mtime=b'133000000000000000', size=b'1000', extra=0):
        f = [b'T', p, mtime, size, num(1700000000.12345), b'3', num(0), num(245.333333333333), b'1',
             b'1', b'2', b'3', b'4', b'1999', b'Rock', title, b'Ar', b'Al', b'AA']
        f = f[:len(f) + extra] if extra < 0 else f + [b'x'] * extra
        return b'\t'.join(f)
    lines = [
        HEADER,
        b'G\t1\t2\t3',                                   # before any T: ignored
        b'F\t/music/a\\tb',                               # escaped TAB in a folder
        t_line(b'/music/max.mp3', b'Max', b'-9223372036854775808', b'18446744073709551615'),
        b'G\t' + gain(-7.23) + b'\t\t' + gain(-6.5),
        t_line(b'/music/short.mp3', b'Short', extra=-1),  # 18 fields: ignored
        b'G\t1\t1\t1',                                   # then applies to max.mp3
        t_line(b'/music/long.mp3', b'Long', extra=1),     # 20 fields: ignored
        t_line(b'/music/over.mp3', b'Over\\\\\\n', b'12abc', b'18446744073709551616'),
        b'G\tnope\t\t',
        b'T\tonly two',
        b'',
    ]
    with open(path, 'wb') as f:
        f.write(b'\n'.join(lines))


if sys.argv[1] == 'edge':
    edge(sys.argv[2])
else:
    with open(sys.argv[2], 'rb') as f:
        sys.stdout.buffer.write(write(*read(f.read())))
