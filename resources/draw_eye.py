#!/usr/bin/env python3
"""Draws the About box's picture: a close-up of an open human eye.

Writes eye.bmp beside this script: 73 x 57 pixels, 4 bits per pixel, 16 grey levels.
The box shows it stretched to 73 x 65, so the eye is drawn in that taller frame and
sampled down to the stored height; on screen its proportions come out right.

Run: python3 resources/draw_eye.py
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source folder clean

from imagefiles import write_bmp4

WIDTH, HEIGHT = 73, 57
SHOWN_HEIGHT = 65.0
LEVELS = 16

INNER = (9.0, 36.0)  # inner corner (towards the nose)
OUTER = (66.0, 33.0)  # outer corner
IRIS = (37.0, 35.0, 11.5)  # centre and radius
PUPIL_R = 4.6


def lerp(a, b, t):
    return a + (b - a) * t


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def lid_span(u):
    """Where u falls between the corners (0..1), and the corners' line at u."""
    t = (u - INNER[0]) / (OUTER[0] - INNER[0])
    return t, lerp(INNER[1], OUTER[1], t)


def upper_lid(u):
    t, base = lid_span(u)
    if not 0.0 <= t <= 1.0:
        return None
    # Fuller towards the nose, as a real upper lid.
    return base - 17.5 * math.sin(math.pi * t) ** 0.85 * (1.0 + 0.18 * (0.5 - t))


def lower_lid(u):
    t, base = lid_span(u)
    if not 0.0 <= t <= 1.0:
        return None
    return base + 9.5 * math.sin(math.pi * t) ** 1.1


def noise(a, b):
    """Deterministic hash noise in 0..1."""
    n = int(a * 374761393 + b * 668265263) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return (n ^ (n >> 16)) / 0xFFFFFFFF


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def lashes():
    """Upper lashes: short curved strokes leaning outwards, as pairs of segments."""
    out = []
    for k in range(13):
        t = 0.1 + 0.84 * k / 12 + 0.015 * (noise(k, 11) - 0.5)
        u = lerp(INNER[0], OUTER[0], t)
        v = upper_lid(u)
        length = (4.5 + 3.5 * math.sin(math.pi * t)) * (0.85 + 0.3 * noise(k, 5))
        lean = lerp(-0.5, 1.1, t)  # the outer lashes lean further out
        mx, my = u + lean * length * 0.45, v - length * 0.55
        ex, ey = u + lean * length * 1.05, v - length * 0.9
        out.append((0.9, 0.08, ((u, v, mx, my), (mx, my, ex, ey))))
    for k in range(7):
        t = 0.35 + 0.55 * k / 6
        u = lerp(INNER[0], OUTER[0], t)
        v = lower_lid(u)
        out.append((0.6, 0.4, ((u, v + 0.8, u + 1.2 * t, v + 2.4),)))
    return out


LASHES = lashes()


def brow_centre(u):
    t = (u - 4.0) / 66.0
    return 12.0 - 7.0 * math.sin(math.pi * min(1.0, max(0.0, t)) ** 0.8)


def skin(u, v):
    shade = 0.74 - 0.10 * ((u - 38) / 40) ** 2 - 0.06 * ((v - 34) / 34) ** 2
    shade += 0.025 * (noise(int(u * 2), int(v * 2)) - 0.5)
    # The brow bone catches the light; the socket under it is in shade.
    up = upper_lid(u)
    if up is not None:
        crease = up - 6.5
        shade -= 0.18 * math.exp(-((v - crease) / 2.2) ** 2)
        shade -= 0.10 * smoothstep(crease - 6, crease, v) * (1 - smoothstep(up - 1, up, v))
    # The eyebrow: a band of hairs.
    bc = brow_centre(u)
    if 2.0 < u < 71.0:
        band = math.exp(-((v - bc) / 3.6) ** 2) * smoothstep(2, 12, u) * (1 - smoothstep(64, 71, u))
        hair = 0.55 + 0.45 * noise(int(u * 1.7 + v * 0.6), 7)
        shade -= 0.55 * band * hair
    # Under the lower lid.
    lo = lower_lid(u)
    if lo is not None:
        shade -= 0.08 * math.exp(-((v - lo - 4.5) / 2.5) ** 2)
    return shade


def eyeball(u, v):
    cx, cy, r = IRIS
    d = math.hypot(u - cx, v - cy)
    if d <= r:
        if d <= PUPIL_R:
            tone = 0.04
        else:
            angle = math.atan2(v - cy, u - cx)
            streak = noise(int((angle + math.pi) * 40), 3)
            ring = (d - PUPIL_R) / (r - PUPIL_R)
            tone = 0.32 + 0.18 * streak - 0.12 * ring ** 3 + 0.10 * math.exp(-((ring - 0.15) / 0.12) ** 2)
            tone -= 0.22 * smoothstep(0.82, 1.0, ring)  # the dark rim of the iris
    else:
        # The white: shaded towards the corners and round the iris.
        t, _ = lid_span(u)
        tone = 0.93 - 0.30 * (abs(t - 0.5) * 2) ** 2.5 - 0.06 * smoothstep(r + 5, r, d)
    # Highlights of the window light.
    if math.hypot(u - (cx + 4.2), v - (cy - 4.6)) < 2.3:
        tone = 1.0
    elif math.hypot(u - (cx - 3.0), v - (cy + 3.4)) < 0.9:
        tone = 0.9
    # The upper lid's shadow on the ball.
    up = upper_lid(u)
    tone -= 0.28 * math.exp(-(max(0.0, v - up) / 2.6) ** 2)
    return tone


def tone_at(u, v):
    up, lo = upper_lid(u), lower_lid(u)
    inside = up is not None and up < v < lo
    tone = eyeball(u, v) if inside else skin(u, v)
    if up is not None:
        # The lash line along the upper lid and the lower lid's edge.
        tone -= 0.65 * math.exp(-((v - up + 0.6) / 1.1) ** 2)
        tone -= 0.22 * math.exp(-((v - lo - 0.4) / 0.8) ** 2)
    # The inner corner's pink fold.
    tone -= 0.12 * math.exp(-(((u - INNER[0] - 2.5) / 2.2) ** 2 + ((v - INNER[1]) / 1.8) ** 2))
    for reach, darkest, segments in LASHES:
        for ax, ay, bx, by in segments:
            d = segment_distance(u, v, ax, ay, bx, by)
            if d < reach:
                tone = min(tone, darkest + 0.6 * d)
    return max(0.0, min(1.0, tone))


BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def main():
    scale = SHOWN_HEIGHT / HEIGHT
    rows = []
    n = 3
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            total = 0.0
            for sy in range(n):
                for sx in range(n):
                    total += tone_at(x + (sx + 0.5) / n, (y + (sy + 0.5) / n) * scale)
            tone = total / (n * n)
            # Ordered dithering hides the steps between the 16 levels.
            level = int(tone * (LEVELS - 1) + (BAYER[y % 4][x % 4] + 0.5) / 16)
            row.append(max(0, min(LEVELS - 1, level)))
        rows.append(row)
    palette = [(i * 17, i * 17, i * 17) for i in range(LEVELS)]
    write_bmp4(os.path.join(os.path.dirname(os.path.abspath(__file__)), "eye.bmp"), WIDTH, HEIGHT, palette, rows)


if __name__ == "__main__":
    main()
