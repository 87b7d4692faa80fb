"""Tiny writers for the picture formats the program embeds (PNG, 4-bit BMP, 4-bit ICO).

Pure Python on purpose: the drawings are regenerated with nothing but the standard
library installed.
"""

import struct
import zlib


def write_png(path, width, height, rgba_rows):
    """Writes 8-bit RGBA; rgba_rows yields rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def _nibble_rows(width, index_rows):
    """4-bit rows, bottom-up, each padded to a multiple of four bytes."""
    stride = ((width * 4 + 31) // 32) * 4
    out = bytearray()
    for row in reversed(index_rows):
        line = bytearray(stride)
        for x, index in enumerate(row):
            if x % 2 == 0:
                line[x // 2] |= index << 4
            else:
                line[x // 2] |= index
        out += line
    return bytes(out), stride


def _palette_bytes(palette):
    out = bytearray()
    for r, g, b in palette:
        out += bytes((b, g, r, 0))
    return bytes(out)


def write_bmp4(path, width, height, palette, index_rows):
    """Writes a 4-bit indexed Windows bitmap with a 16-entry palette."""
    assert len(palette) == 16
    pixels, stride = _nibble_rows(width, index_rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, stride * height, 3780, 3780, 16, 16)
    offset = 14 + len(header) + 16 * 4
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(file_header + header + _palette_bytes(palette) + pixels)


def write_ico4(path, size, palette, index_rows, opaque_rows):
    """Writes an icon file holding one image of size x size at 4 bits per pixel.

    Transparent pixels get index 0 in the colour bits and a set bit in the mask.
    """
    assert len(palette) == 16
    colour, _ = _nibble_rows(size, [[i if o else 0 for i, o in zip(r, m)] for r, m in zip(index_rows, opaque_rows)])
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(opaque_rows):
        line = bytearray(mask_stride)
        for x, opaque in enumerate(row):
            if not opaque:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    image = header + _palette_bytes(palette) + colour + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)
