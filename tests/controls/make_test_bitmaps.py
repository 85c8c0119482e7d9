#!/usr/bin/python3
"""Writes the image-button test bitmaps into bitmaps/ beside this script.

Run: /usr/bin/python3 tests/controls/make_test_bitmaps.py

Each picture is a solid colour on the key colour (0, 128, 0) so that tests can
find exactly where a button drew it:
- solid_red.bmp: 16x16, 8-bit palette, red with a 4x4 key-coloured hole in the middle;
- solid_blue.bmp: the same shape in blue (the disabled picture);
- arrow_magenta.bmp: 14x10, 24-bit, magenta with no key colour at all.
"""

import os
import struct

KEY = (0, 128, 0)


def picture(width, height, colour, hole):
    """Rows top to bottom of RGB tuples; `hole` is (left, top, size) or None."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            inside_hole = hole and hole[0] <= x < hole[0] + hole[2] and hole[1] <= y < hole[1] + hole[2]
            row.append(KEY if inside_hole else colour)
        rows.append(row)
    return rows


def write_bmp(path, rows, bits):
    height = len(rows)
    width = len(rows[0])
    palette = []
    if bits == 8:
        for row in rows:
            for pixel in row:
                if pixel not in palette:
                    palette.append(pixel)
        palette += [(0, 0, 0)] * (256 - len(palette))
    stride = (width * bits // 8 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for pixel in row:
            if bits == 8:
                line.append(palette.index(pixel))
            else:
                line += bytes((pixel[2], pixel[1], pixel[0]))
        line += bytes(stride - len(line))
        pixels += line
    colour_table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    offset = 14 + 40 + len(colour_table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       len(palette), 0)
    with open(path, "wb") as out:
        out.write(header + info + colour_table + pixels)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bitmaps")
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "solid_red.bmp"), picture(16, 16, (255, 0, 0), (6, 6, 4)), 8)
    write_bmp(os.path.join(folder, "solid_blue.bmp"), picture(16, 16, (0, 0, 255), (6, 6, 4)), 8)
    write_bmp(os.path.join(folder, "arrow_magenta.bmp"), picture(14, 10, (255, 0, 255), None), 24)


if __name__ == "__main__":
    main()
