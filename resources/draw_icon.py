#!/usr/bin/env python3
"""Draws the program's icon: a red alarm clock in front of a rising sun.

Writes, beside this script:
  MAINICON.ico                               32 x 32, 16 colours (the embedded icon)
  icons/hicolor/<n>x<n>/apps/dawnling.png    the same drawing for the desktop's icon theme
  icons/hicolor/scalable/apps/dawnling.svg

The drawing is a list of simple shapes on a 32-unit square, so every size comes from the
same description. The 32-pixel icon uses the classic 16-colour palette only, with hard
edges; the larger pictures are smoothed.

Run: python3 resources/draw_icon.py
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source folder clean

from imagefiles import write_ico4, write_png

# The classic 16-colour palette; index 0 (black) doubles as the transparent colour's slot.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, OLIVE, NAVY, SILVER, GREY, RED, YELLOW, WHITE = 0, 1, 3, 4, 7, 8, 9, 11, 15


class Circle:
    def __init__(self, colour, cx, cy, r, clip_y=None):
        self.colour, self.cx, self.cy, self.r, self.clip_y = colour, cx, cy, r, clip_y
        self.box = (cx - r, cy - r, cx + r, min(cy + r, clip_y if clip_y is not None else cy + r))

    def contains(self, x, y):
        if self.clip_y is not None and y > self.clip_y:
            return False
        return (x - self.cx) ** 2 + (y - self.cy) ** 2 <= self.r ** 2

    def svg(self):
        clip = f' clip-path="url(#above{self.clip_y})"' if self.clip_y is not None else ""
        return f'<circle cx="{self.cx:g}" cy="{self.cy:g}" r="{self.r:g}" fill="{hex_colour(self.colour)}"{clip}/>'


class Polygon:
    def __init__(self, colour, points):
        self.colour, self.points = colour, points
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.box = (min(xs), min(ys), max(xs), max(ys))

    def contains(self, x, y):
        inside = False
        pts = self.points
        for i in range(len(pts)):
            (x1, y1), (x2, y2) = pts[i], pts[i - 1]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
        return inside

    def svg(self):
        pts = " ".join(f"{x:.3f},{y:.3f}" for x, y in self.points)
        return f'<polygon points="{pts}" fill="{hex_colour(self.colour)}"/>'


class Stroke:
    """A straight line of a given width with round ends."""

    def __init__(self, colour, x1, y1, x2, y2, width):
        self.colour, self.a, self.b, self.half = colour, (x1, y1), (x2, y2), width / 2
        h = self.half
        self.box = (min(x1, x2) - h, min(y1, y2) - h, max(x1, x2) + h, max(y1, y2) + h)

    def contains(self, x, y):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= self.half ** 2

    def svg(self):
        (ax, ay), (bx, by) = self.a, self.b
        return (f'<line x1="{ax:g}" y1="{ay:g}" x2="{bx:g}" y2="{by:g}" stroke="{hex_colour(self.colour)}" '
                f'stroke-width="{2 * self.half:g}" stroke-linecap="round"/>')


def hex_colour(index):
    return "#%02x%02x%02x" % PALETTE[index]


def ray(colour, cx, cy, angle_deg, r_in, r_out, half_deg):
    def at(r, a):
        a = math.radians(a)
        return (cx + r * math.cos(a), cy + r * math.sin(a))

    return Polygon(colour, [at(r_in, angle_deg - half_deg), at(r_out, angle_deg), at(r_in, angle_deg + half_deg)])


def drawing():
    sun_x, sun_y, horizon = 16.0, 17.0, 27.0
    shapes = []
    # The sun's rays, over the upper half only: it is still rising.
    for k in range(7):
        angle = 180 + k * 30
        shapes.append(ray(OLIVE, sun_x, sun_y, angle, 11.0, 17.5, 11.0))
        shapes.append(ray(YELLOW, sun_x, sun_y, angle, 11.0, 16.3, 8.0))
    shapes.append(Circle(OLIVE, sun_x, sun_y, 13.2, clip_y=horizon))
    shapes.append(Circle(YELLOW, sun_x, sun_y, 12.2, clip_y=horizon))
    # The horizon the clock stands on.
    shapes.append(Stroke(NAVY, 1.0, 28.0, 31.0, 28.0, 2.0))
    # Bells and hammer.
    for bx in (9.0, 23.0):
        shapes.append(Circle(MAROON, bx, 8.8, 4.0))
        shapes.append(Circle(RED, bx, 8.8, 3.0))
    shapes.append(Stroke(BLACK, 16.0, 8.0, 16.0, 5.0, 1.6))
    shapes.append(Circle(BLACK, 16.0, 4.5, 1.6))
    # Legs.
    shapes.append(Stroke(BLACK, 11.5, 23.0, 9.5, 27.0, 2.0))
    shapes.append(Stroke(BLACK, 20.5, 23.0, 22.5, 27.0, 2.0))
    # Body and face.
    shapes.append(Circle(MAROON, 16.0, 17.0, 9.2))
    shapes.append(Circle(RED, 16.0, 17.0, 8.2))
    shapes.append(Circle(WHITE, 16.0, 17.0, 6.2))
    for tx, ty in ((16.0, 12.0), (21.0, 17.0), (16.0, 22.0), (11.0, 17.0)):
        shapes.append(Circle(GREY, tx, ty, 0.8))
    # Seven o'clock.
    shapes.append(Stroke(BLACK, 16.0, 17.0, 13.6, 20.5, 1.8))
    shapes.append(Stroke(BLACK, 16.0, 17.0, 16.0, 11.8, 1.3))
    shapes.append(Circle(BLACK, 16.0, 17.0, 1.2))
    return shapes


def top_colour(shapes, x, y):
    for shape in reversed(shapes):
        x0, y0, x1, y1 = shape.box
        if x0 <= x <= x1 and y0 <= y <= y1 and shape.contains(x, y):
            return shape.colour
    return None


def samples(shapes, size, px, py, n):
    unit = 32.0 / size
    for sy in range(n):
        for sx in range(n):
            yield top_colour(shapes, (px + (sx + 0.5) / n) * unit, (py + (sy + 0.5) / n) * unit)


def render_indexed(shapes, size):
    """Hard-edged: every pixel takes the colour that covers most of it."""
    indices, opaque = [], []
    for py in range(size):
        irow, orow = [], []
        for px in range(size):
            counts = {}
            for c in samples(shapes, size, px, py, 4):
                counts[c] = counts.get(c, 0) + 1
            best = max(counts, key=lambda c: (counts[c], c is not None))
            irow.append(best if best is not None else 0)
            orow.append(best is not None)
        indices.append(irow)
        opaque.append(orow)
    return indices, opaque


def render_smooth(shapes, size):
    rows = []
    n = 4
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for c in samples(shapes, size, px, py, n):
                if c is not None:
                    cr, cg, cb = PALETTE[c]
                    r, g, b, a = r + cr, g + cg, b + cb, a + 1
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def write_svg(path, shapes):
    clips = sorted({s.clip_y for s in shapes if isinstance(s, Circle) and s.clip_y is not None})
    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">', "<defs>"]
    for y in clips:
        lines.append(f'<clipPath id="above{y}"><rect x="0" y="0" width="32" height="{y:g}"/></clipPath>')
    lines.append("</defs>")
    lines += [s.svg() for s in shapes]
    lines.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    shapes = drawing()

    indices, opaque = render_indexed(shapes, 32)
    write_ico4(os.path.join(here, "MAINICON.ico"), 32, PALETTE, indices, opaque)

    theme = os.path.join(here, "icons", "hicolor")
    small = [[PALETTE[i] + (255,) if o else (0, 0, 0, 0) for i, o in zip(ir, orow)] for ir, orow in zip(indices, opaque)]
    for size in (32, 48, 64, 128, 256):
        folder = os.path.join(theme, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        rows = small if size == 32 else render_smooth(shapes, size)
        write_png(os.path.join(folder, "dawnling.png"), size, size, rows)
    folder = os.path.join(theme, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    write_svg(os.path.join(folder, "dawnling.svg"), shapes)


if __name__ == "__main__":
    main()
