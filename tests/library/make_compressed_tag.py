#!/usr/bin/env python3
"""Writes an MP3 whose ID3 tag holds many zlib-compressed frames: small on
disk, huge once inflated (a picture bomb).

make_compressed_tag.py OUT [--version 3|4] [--pictures N] [--picture-size BYTES]
                           [--front K] [--texts M] [--text-size BYTES]

The tag holds, in this order: TXXX frames (M of them, each inflating to
text-size bytes), the N APIC frames (each a JPEG of picture-size bytes once
inflated; the K-th, counted from 0, a front cover, type 3, the others type
0), then TIT2 "Hinter den Bildern" and TPE1 "Packer", both compressed too.
Each picture is FF D8 FF E0, filler, and its index as four decimal digits
at the end. Version 3 frames carry
the decompressed size first; version 4 frames the data-length indicator.
"""
import argparse
import zlib


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(version, fid, content, packed=None):
    """content: the bytes, or with packed given only their length."""
    length = content if packed is not None else len(content)
    if packed is None:
        packed = zlib.compress(content)
    if version == 3:
        body = length.to_bytes(4, 'big') + packed
        return fid + len(body).to_bytes(4, 'big') + b'\x00\x80' + body
    body = syncsafe(length) + packed
    return fid + syncsafe(len(body)) + b'\x00\x09' + body


class Pictures:
    """APIC contents that differ only in their last bytes, compressed from
    one shared state per picture type: the filler is compressed once."""

    def __init__(self, size):
        self.size = size
        self.states = {}

    def frame(self, version, kind, index):
        if kind not in self.states:
            head = b'\x00image/jpeg\x00' + bytes([kind]) + b'\x00' + b'\xff\xd8\xff\xe0'
            filler = b'Z' * (self.size - 4 - 4)
            c = zlib.compressobj()
            out = c.compress(head + filler)
            self.states[kind] = (c, out, len(head) + len(filler))
        c, out, length = self.states[kind]
        tail = b'%04d' % index
        mine = c.copy()
        packed = out + mine.compress(tail) + mine.flush()
        return frame(version, b'APIC', length + len(tail), packed)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('out')
    p.add_argument('--version', type=int, default=3)
    p.add_argument('--pictures', type=int, default=0)
    p.add_argument('--picture-size', type=int, default=31 << 20)
    p.add_argument('--front', type=int, default=-1)
    p.add_argument('--texts', type=int, default=0)
    p.add_argument('--text-size', type=int, default=1 << 20)
    a = p.parse_args()
    v = a.version
    frames = []
    if a.texts:
        text = b'\x00replaygain_track_gain\x00' + b'-1.00 dB'.ljust(a.text_size - 23, b' ')
        one = frame(v, b'TXXX', text)
        frames += [one] * a.texts
    pictures = Pictures(a.picture_size)
    for i in range(a.pictures):
        frames.append(pictures.frame(v, 3 if i == a.front else 0, i))
    frames.append(frame(v, b'TIT2', b'\x03Hinter den Bildern'))
    frames.append(frame(v, b'TPE1', b'\x03Packer'))
    body = b''.join(frames)
    tag = b'ID3' + bytes([v, 0, 0]) + syncsafe(len(body)) + body
    mpeg = (b'\xff\xfb\x90\x40' + bytes(413)) * 8
    with open(a.out, 'wb') as f:
        f.write(tag + mpeg)


if __name__ == '__main__':
    main()
