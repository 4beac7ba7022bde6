#!/usr/bin/python3
"""A second, independent reading of the match scores in numpy.float32 with
the same order of operations. Reads the cases the test wrote (JSON list),
prints one line per disagreement and "checked N" at the end.

  match_oracle.py CASES.json
"""
import json
import math
import sys

import numpy as np

f32 = np.float32


def normalize(text):
    b = bytearray(text.encode('utf-8'))
    for i, c in enumerate(b):
        if 65 <= c <= 90:
            b[i] = c + 32
    s = bytes(b)
    for marker in (b' feat.', b' feat ', b' ft.', b' featuring '):
        at = s.find(marker)
        if at >= 0:
            s = s[:at]
    out = bytearray()
    depth = 0
    for c in s:
        if c in (0x28, 0x5B):
            depth += 1
            continue
        if c in (0x29, 0x5D):
            depth = max(0, depth - 1)
            continue
        if depth > 0:
            continue
        if (48 <= c <= 57) or (97 <= c <= 122) or (65 <= c <= 90) or c >= 128:
            out.append(c)
        elif out and out[-1] != 0x20:
            out.append(0x20)
    return bytes(out).rstrip(b' ')


def similarity(a, b):
    na, nb = normalize(a), normalize(b)
    if not na or not nb:
        return f32(0)
    if na == nb:
        return f32(1)
    if na in nb or nb in na:
        return f32(0.8)
    wa = set(w for w in na.split(b' ') if w)
    wb = set(w for w in nb.split(b' ') if w)
    common = len(wa & wb)
    return f32(0.75) * f32(common) / f32(len(wa) + len(wb) - common)


def round_clamp(v):
    v = float(v)
    r = math.floor(abs(v) + 0.5) * (1 if v >= 0 else -1)
    return int(min(max(r, 0), 100))


def score(c):
    tags, q = c['tags'], c['query']
    title = f32(0.55) * similarity(tags['title'], q['title'])
    artist = f32(0.2) if not q['artist'] else f32(0.30) * similarity(tags['artist'], q['artist'])
    duration = f32(0.05)
    if q['duration'] > 0 and c['duration'] > 0:
        d = abs(q['duration'] - c['duration'])
        duration = f32(0.15) if d < 3 else f32(0.07) if d < 10 else f32(-0.1)
    f = duration + (artist + title)
    if q['album'] and tags['album']:
        f = f + f32(0.05) * (similarity(tags['album'], q['album']) - f32(0.5))
    return round_clamp(f32(100) * (f32(c['service']) * f32(0.15) / f32(100) + f32(0.85) * f))


def pair(c):
    fl, tr = c['file'], c['track']
    duration = f32(0.1)
    if fl['duration'] > 0 and tr['length'] > 0:
        d = abs(fl['duration'] - tr['length'])
        duration = f32(0.25) if d < 3 else f32(0.12) if d < 10 else f32(0.0)
    p = duration + f32(0.6) * similarity(fl['title'], tr['title'])
    if fl['track'] <= 0:
        p = p + f32(0.05)
    elif fl['track'] == tr['number'] and (fl['disc'] == 0 or fl['disc'] == tr['disc']):
        p = p + f32(0.15)
    return p


def main(path):
    with open(path) as f:
        cases = json.load(f)
    bad = 0
    for i, c in enumerate(cases):
        if c['kind'] == 'score':
            want = score(c)
            if want != c['got']:
                bad += 1
                print('score %d: oracle %d, program %d' % (i, want, c['got']))
        else:
            p = pair(c)
            bits = int(np.array([p], dtype=np.float32).view(np.uint32)[0])
            if bits != c['bits'] or bool(p >= f32(0.45)) != c['kept']:
                bad += 1
                print('pair %d: oracle %r, program bits %d' % (i, float(p), c['bits']))
        sim = similarity(c['a'], c['b'])
        if int(np.array([sim], dtype=np.float32).view(np.uint32)[0]) != c['simBits']:
            bad += 1
            print('similarity %d: oracle %r' % (i, float(sim)))
    print('checked %d' % len(cases))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
