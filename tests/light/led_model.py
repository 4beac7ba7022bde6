#!/usr/bin/env python3
"""Independent float32 model of the LED engine's Spectrum, Level and Fire
effects, its colour functions and the Ambilight, for the frames and outputs
that tests/light/test_led_effect.cpp dumps into a folder.

    led_model.py DIR [--png OUT]
    led_model.py --bench DIR LEDS FRAMES

Exits 0 when every byte and colour the engine wrote agrees with the model.
With --png, every run in DIR is also drawn as a picture (one row a frame, one
column an LED) into OUT to look at.
"""
import math
import os
import struct
import sys
import zlib

import numpy as np

F = np.float32
BANDS = 96
FRAME_FLOATS = 15 + BANDS
PALETTE = np.array([[0.9, 0.1, 0.2], [0.2, 0.8, 0.3], [0.1, 0.3, 1.0]], dtype=np.float32)


def exp32(x):
    return F(math.exp(float(x)))


def pow32(a, b):
    return F(math.pow(float(a), float(b)))


def powv(a, b):
    return (a.astype(np.float64) ** float(b)).astype(np.float32)


def clamp(x, lo, hi):
    lo, hi = F(lo), F(hi)
    return lo if x < lo else (hi if hi < x else x)


def gradient(t):
    t = np.clip(np.asarray(t, dtype=np.float32), F(0), F(1))
    p0, p1, p2 = PALETTE
    lo = p0 + (p1 - p0) * (F(2) * t)[..., None]
    hi = p1 + (p2 - p1) * (F(2) * t - F(1))[..., None]
    return np.where((t < F(0.5))[..., None], lo, hi).astype(np.float32)


def boost(c):
    c = np.asarray(c, dtype=np.float32)
    big = c.max(axis=-1, keepdims=True)
    m = F(0.35) * c.min(axis=-1, keepdims=True)
    with np.errstate(divide="ignore", invalid="ignore"):
        out = np.clip((c - m) / (big - m) * big, F(0), F(1))
    return np.where(big > F(0), out, c).astype(np.float32)


def col(t):
    return boost(gradient(t))


def led_bytes(c, gain):
    v = np.clip(F(gain) * np.asarray(c, dtype=np.float32), F(0), F(1))
    return np.trunc(np.clip(powv(v, F(2.2)) * F(255) + F(0.5), F(0), F(255))).astype(np.uint8)


class Rng:
    def __init__(self):
        self.r = 0x9E3779B9

    def next(self):
        r = self.r
        r ^= (r << 13) & 0xFFFFFFFF
        r ^= r >> 17
        r ^= (r << 5) & 0xFFFFFFFF
        self.r = r
        return F(r >> 8) * F(1.0 / 16777216.0)


def read_frames(d):
    raw = np.fromfile(os.path.join(d, "frames.f32"), dtype=np.float32).reshape(-1, FRAME_FLOATS)
    keys = ["dt", "level", "bass", "high", "beatPulse", "beat", "bpm", "dynamics", "drop", "onsetHigh",
            "buildUp", "breath", "impactNow", "section", "musicPresent"]
    return [dict(zip(keys, row[:15]), bands=row[15:]) for row in raw]


def render_effect(frames, effect, n, direction):
    speed, trail, brightness = F(1.3), F(0.4), F(0.9)
    count = (n + 1) // 2 if direction in (2, 3) else n
    level = np.zeros(count, np.float32)
    heat = np.zeros(count, np.float32)
    phase = F(0)
    flash = F(0)
    meter = peak = peak_speed = fire_carry = F(0)
    rng = Rng()
    idx = np.arange(count, dtype=np.float32)
    t = idx / F(count - 1) if count > 1 else np.zeros(count, np.float32)
    stops = np.array([[0, 0, 0], [0.75, 0.05, 0], [1, 0.42, 0.02], [1, 0.78, 0.22], [1, 0.95, 0.7]], np.float32)
    out = []
    for fr in frames:
        dt = fr["dt"]
        speed_c = clamp(speed, 0.1, 4)
        phase = F(np.fmod(phase + (fr["level"] * F(0.25) + F(0.05)) * dt * speed_c, F(1000)))
        drop = fr["drop"] > 0 or fr["impactNow"] > 0
        if drop:
            flash = F(1)
        flash = flash * exp32(F(-7) * dt)
        trail_c = clamp(trail, 0, 1)
        decay = exp32(F(-16) * pow32(F(0.08), trail_c) * dt)
        if effect == 0:
            b = fr["bands"]
            x = F(BANDS - 1) * np.clip(F(0.85) * t, F(0), F(1))
            x0 = x.astype(np.int64)
            x1 = np.minimum(x0 + 1, BANDS - 1)
            v = b[x0] + (b[x1] - b[x0]) * (x - x0.astype(np.float32))
            level = np.maximum(level * decay, powv(np.maximum(v, F(0)), F(0.8)))
            target = col(t) * level[:, None]
        elif effect == 3:
            goal = clamp(pow32(max(fr["level"], F(0)), F(0.7)) * F(1.1) + fr["beatPulse"] * F(0.15), 0, 1)
            if goal > meter:
                meter = meter + (F(1) - exp32(F(-30) * dt)) * (goal - meter)
            else:
                meter = goal + (meter - goal) * exp32(F(-16) * pow32(F(0.08), trail_c) * dt * F(0.6))
            if meter >= peak:
                peak_speed = F(0)
                peak = meter
            else:
                peak_speed = peak_speed + dt * F(0.8) * speed_c
                peak = max(peak - peak_speed * dt, meter)
            fill = meter * F(count)
            dot = peak * F(count) - F(0.5)
            c1 = col(F(1))
            tip = c1 + (F(1) - c1) * F(0.5)
            f = np.clip(fill - idx, F(0), F(1))
            c = col(t) * (f * F(0.97) + F(0.03))[:, None]
            d = np.abs(idx - dot)
            lit = np.maximum(c, tip[None, :] * (F(1) - d)[:, None])
            target = np.where(((d < F(1)) & (peak > F(0.02)))[:, None], lit, c)
        elif effect == 6:
            fire_carry = fire_carry + dt * F(60) * speed_c
            whole = F(np.trunc(fire_carry))
            steps = 4 if whole >= F(4) else int(whole)
            fire_carry = fire_carry - whole
            cooling = (F(1.3) - clamp(fr["level"], 0, 1) * F(0.6)) * (F(2.16) / F(count) + F(0.008))
            sparking = min(fr["bass"] * F(0.5) + F(0.3) + fr["beatPulse"] * F(0.4), F(0.95))
            for _ in range(steps):
                r = np.array([rng.next() for _ in range(count)], np.float32)
                heat = np.maximum(F(0), heat - r * cooling)
                if count > 2:
                    heat[2:] = (heat[1:-1] + F(2) * heat[:-2]) / F(3)
                if rng.next() < sparking:
                    k = min(int(rng.next() * F(min(count, 3))), count - 1)
                    heat[k] = min(heat[k] + F(0.6) + rng.next() * F(0.35), F(1))
            glow = clamp(fr["level"] * F(1.4), 0, 1) * F(0.45) + F(0.55)
            x = np.clip(heat, F(0), F(1)) * F(4)
            k = np.minimum(x.astype(np.int64), 3)
            target = (stops[k] + (stops[k + 1] - stops[k]) * (x - k.astype(np.float32))[:, None]) * glow
        else:
            raise SystemExit("model has no effect %d" % effect)
        i = np.arange(n)
        if direction == 1:
            k = n - 1 - i
        elif direction == 2:
            k = np.trunc(np.abs(i.astype(np.float32) - F(n - 1) * F(0.5))).astype(np.int64)
        elif direction == 3:
            k = np.minimum(i, n - 1 - i)
        else:
            k = i
        c = target[np.minimum(k, count - 1)].astype(np.float32)
        if flash > F(0.01):
            c = c + (F(1) - c) * flash
        out.append(led_bytes(c, brightness))
    return np.array(out)


def edge_position(shape, sides, start, clockwise, reverse, i, n):
    nn = max(n, 1)
    if shape == 2 and sum(max(s, 0) for s in sides) > 0:
        start %= 4
        for k in range(4):
            side = (start + k) % 4 if clockwise else (start - k + 3) % 4
            h = max(sides[side], 0)
            if i < h:
                l = (F(i) + F(0.5)) / F(h)
                if not clockwise:
                    l = F(1) - l
                return [(F(0), l, F(1), F(0)), (l, F(1), F(0), F(-1)), (F(1), F(1) - l, F(-1), F(0)),
                        (F(1) - l, F(0), F(0), F(1))][side]
            i -= h
        return None
    d = (F(i) + F(0.5)) / F(nn)
    u = F(1) - d if reverse else d
    return (u, F(0), F(0), F(1)) if shape == 1 else (u, F(1), F(0), F(-1))


def sample(img, x, y):
    h, w = img.shape[:2]
    fx = clamp(x, 0, 1) * F(w - 1)
    fy = clamp(y, 0, 1) * F(h - 1)
    x0 = min(max(int(fx), 0), w - 1)
    y0 = min(max(int(fy), 0), h - 1)
    x1 = min(x0 + 1, w - 1)
    y1 = min(y0 + 1, h - 1)
    tx = fx - F(x0)
    ty = fy - F(y0)
    p = lambda px, py: img[py, px, :3].astype(np.float32) / F(255)
    lerp = lambda a, b, s: a + (b - a) * s
    return lerp(lerp(p(x0, y0), p(x1, y0), tx), lerp(p(x0, y1), p(x1, y1), tx), ty)


def render_ambilight(frames, img, n, layout):
    gain, smoothing, beat = F(0.9), F(0.3), F(1)
    colours = np.zeros((n, 3), np.float32)
    for i in range(n):
        p = edge_position(*layout, i, n)
        if p is None:
            continue
        u, v, nx, ny = p
        c = np.zeros(3, np.float32)
        for d, wt in ((0.01, 0.35), (0.05, 0.30), (0.10, 0.20), (0.16, 0.15)):
            d, wt = F(d), F(wt)
            for s in (F(-0.02), F(0), F(0.02)):
                q = sample(img, (u - s * ny) + d * nx, (v + s * nx) + d * ny)
                c = c + (q * wt) / F(3)
        colours[i] = boost(c)
    amb = np.zeros((n, 3), np.float32)
    out = []
    for fr in frames:
        dt = fr["dt"]
        a = F(1) - exp32(-dt * F(20) * pow32(F(0.1), clamp(smoothing, 0, 1)))
        g = gain * (F(1) + clamp(beat, 0, 1) * (fr["beatPulse"] * F(0.45) - F(0.2)))
        amb = amb + (colours - amb) * a
        out.append(led_bytes(amb, g))
    return np.array(out)


def write_png(path, rgb):
    h, w = rgb.shape[:2]
    raw = b"".join(b"\x00" + rgb[y].astype(np.uint8).tobytes() for y in range(h))
    chunk = lambda tag, data: struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bench(d, leds, count):
    """Microseconds per frame of the model on the first frames of the dump."""
    import time
    frames = read_frames(d)[:count]
    img = np.fromfile(os.path.join(d, "image.u8"), dtype=np.uint8).reshape(36, 64, 4)
    for name, effect in (("spectrum", 0), ("level", 3), ("fire", 6)):
        t0 = time.perf_counter()
        render_effect(frames, effect, leds, 0)
        print("%s %.1f" % (name, (time.perf_counter() - t0) * 1e6 / len(frames)))
    q = leds // 4
    t0 = time.perf_counter()
    render_ambilight(frames, img, leds, (2, [q, q, q, leds - 3 * q], 0, True, False))
    print("ambilight %.1f" % ((time.perf_counter() - t0) * 1e6 / len(frames)))


def main():
    if sys.argv[1] == "--bench":
        bench(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return 0
    d = sys.argv[1]
    png = sys.argv[sys.argv.index("--png") + 1] if "--png" in sys.argv else None
    frames = read_frames(d)
    img = np.fromfile(os.path.join(d, "image.u8"), dtype=np.uint8).reshape(36, 64, 4)
    bad = 0

    cin = np.fromfile(os.path.join(d, "colours.f32"), dtype=np.float32).reshape(-1, 10)
    cbytes = np.fromfile(os.path.join(d, "colours.u8"), dtype=np.uint8).reshape(-1, 3)
    if not np.array_equal(gradient(cin[:, 3]), cin[:, 4:7]):
        print("gradientColor differs"); bad += 1
    if not np.array_equal(boost(cin[:, 0:3]), cin[:, 7:10]):
        print("boostSaturation differs"); bad += 1
    if not np.array_equal(led_bytes(cin[:, 0:3], F(0.85)), cbytes):
        print("toLedBytes differs"); bad += 1

    for line in open(os.path.join(d, "runs.txt")):
        name, effect, n, direction, shape, l, t, r, b, start, cw, rev = line.split()
        effect, n, direction = int(effect), int(n), int(direction)
        got = np.fromfile(os.path.join(d, name + ".u8"), dtype=np.uint8).reshape(len(frames), n, 3)
        if png:
            write_png(os.path.join(png, name + ".png"), got)
        if effect < 0:
            layout = (int(shape), [int(l), int(t), int(r), int(b)], int(start), cw == "1", rev == "1")
            want = render_ambilight(frames, img, n, layout)
        elif effect in (0, 3, 6):
            want = render_effect(frames, effect, n, direction)
        else:
            continue
        diff = np.argwhere(got != want)
        if len(diff):
            f, i, ch = diff[0]
            print("%s: %d bytes differ, first frame %d LED %d: engine %s model %s" %
                  (name, len(diff), f, i, got[f, i], want[f, i]))
            bad += 1
        else:
            print("%s: %d frames equal" % (name, len(frames)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
