#!/usr/bin/python3
"""An independent NumPy re-implementation of the cover palette, for tests.

  cover_palette_ref.py RGBA_FILE WIDTH HEIGHT

RGBA_FILE holds WIDTH x HEIGHT RGBA8 pixels, rows top first. Prints the
three colours, darkest first, as nine numbers on one line. Samples a 40 x 40
grid, seeds six centres from the samples sorted by luma (stable), runs ten
k-means iterations with the weighted distance 0.3/0.59/0.11, weighs the
centres by share, saturation and value, picks three far apart, lifts value
and saturation and sorts them by luma.
"""
import sys
import numpy as np

LUMA = np.array([0.2126, 0.7152, 0.0722])
DW = np.array([0.3, 0.59, 0.11])


def hsv(c):
    mx, mn = c.max(), c.min()
    d = mx - mn
    s = d / mx if mx > 1e-5 else 0.0
    if d < 1e-5:
        return 0.0, s, mx
    r, g, b = c
    if mx == r:
        h6 = np.fmod((g - b) / d + 6.0, 6.0)
    elif mx == g:
        h6 = (b - r) / d + 2.0
    else:
        h6 = (r - g) / d + 4.0
    return h6 / 6.0, s, mx


def rgb(h, s, v):
    h6 = 6.0 * h
    i = int(np.floor(h6)) % 6
    f = h6 - np.floor(h6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]


def palette(px, w, h):
    if w <= 0 or h <= 0 or px.size < w * h * 4:
        return np.array([[0.42, 0.66, 1.0], [0.65, 0.48, 1.0], [1.0, 0.56, 0.64]])
    img = px[: w * h * 4].reshape(h, w, 4)[:, :, :3].astype(np.float64) / 255.0
    ys = np.minimum((np.arange(40) * h + h // 2) // 40, h - 1)
    xs = np.minimum((np.arange(40) * w + w // 2) // 40, w - 1)
    samples = img[ys][:, xs].reshape(-1, 3)
    order = np.argsort(samples @ LUMA, kind="stable")
    m = len(samples) - 1
    centres = samples[order[[m * k // 12 for k in (1, 3, 5, 7, 9, 11)]]].copy()
    for _ in range(10):
        d = (((samples[:, None, :] - centres[None, :, :]) ** 2) * DW).sum(axis=2)
        d[:, 0] = np.minimum(d[:, 0], 1e9)
        owner = np.argmin(d, axis=1)  # ties: the lowest index
        counts = np.bincount(owner, minlength=6)
        for k in range(6):
            if counts[k]:
                centres[k] = samples[owner == k].mean(axis=0)
    weight = np.zeros(6)
    for k in range(6):
        if counts[k]:
            _, s, v = hsv(centres[k])
            weight[k] = (counts[k] / len(samples)) ** 0.6 * (s + 0.2) * (v + 0.35)
    picked = []
    for j in range(3):
        best, best_score = 0, -1.0
        for k in range(6):
            if k in picked:
                continue
            sep = 1.0
            for q in picked:
                sep = min(sep, min(3.0 * np.sqrt((((centres[k] - centres[q]) ** 2) * DW).sum()), 1.0))
            score = (sep + 0.05) * weight[k]
            if score > best_score:
                best, best_score = k, score
        picked.append(best)
    out = []
    for k in picked:
        hh, s, v = hsv(centres[k])
        v = max(v, 0.62)
        if s > 0.12:
            s = min(max(1.15 * s, 0.45), 1.0)
        out.append(rgb(hh, s, v))
    out = np.array(out)
    return out[np.argsort(out @ LUMA, kind="stable")]


if __name__ == "__main__":
    data = np.fromfile(sys.argv[1], dtype=np.uint8)
    p = palette(data, int(sys.argv[2]), int(sys.argv[3]))
    print(" ".join("%.9f" % x for x in p.reshape(-1)))
