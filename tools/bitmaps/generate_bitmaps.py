#!/usr/bin/python3
"""Draws every bitmap and the icon of the phonebook editor.

Run from the checkout root with Debian's Python and python3-pil:

    /usr/bin/python3 tools/bitmaps/generate_bitmaps.py [--sheet PNG] [--about-preview PNG]

It rewrites resources/bitmaps/ (committed; the resource compiler reads it) and checks the
header of every file it wrote. --sheet writes a contact sheet of all pictures at four times
their size; --about-preview writes the About picture with sample text where the dialog puts
its white lines.

Button bitmaps use RGB(0, 128, 0) as background: the image buttons and the transparent
bitmap drawing treat that colour as see-through, so no picture may use it for a pixel of its
own. Small pictures are drawn with vector shapes at eight times their size and reduced, with
pixel patterns laid on top where a mark must stay sharp.
"""

import argparse
import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

KEY = (0, 128, 0)
KEY_SUBSTITUTE = (0, 129, 0)

# Colours shared by the whole set, so that the icons read as one family.
INK = (46, 52, 54)
WHITE = (255, 255, 255)
PAPER_EDGE = (120, 124, 118)
PAPER_LINE = (160, 164, 158)
BLUE_DARK = (28, 64, 122)
BLUE = (52, 101, 164)
BLUE_LIGHT = (114, 159, 207)
BLUE_PALE = (190, 214, 240)
GREEN_DARK = (46, 96, 10)
GREEN = (78, 154, 6)
GREEN_LIGHT = (138, 226, 52)
RED_DARK = (150, 0, 0)
RED = (204, 0, 0)
RED_LIGHT = (239, 80, 80)
FOLDER_EDGE = (150, 104, 16)
FOLDER_BACK = (222, 170, 52)
FOLDER_FRONT = (252, 212, 104)
SKIN = (250, 204, 158)
SKIN_EDGE = (150, 96, 52)
PENCIL_BODY = (252, 196, 40)
PENCIL_SHADE = (220, 150, 20)
PENCIL_EDGE = (120, 80, 10)
WOOD = (236, 200, 150)
METAL = (186, 189, 182)
ERASER = (240, 140, 150)

# Anti-aliased edge pixels are blended with a light button face; fainter ones become key.
EDGE_BACKGROUND = (240, 240, 240)
ALPHA_CUTOFF = 96

SCALE = 8


class Sketch:
    """A transparent drawing in pixel units, rendered at SCALE times the final size.

    An outlined shape puts its outline on pixel centres (x.5), so a one-pixel outline lands
    on exactly one row or column of the final picture.
    """

    def __init__(self, width, height, scale=SCALE):
        self.width = width
        self.height = height
        self.scale = scale
        self.image = Image.new("RGBA", (width * scale, height * scale), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def _pts(self, points):
        s = self.scale
        return [(x * s, y * s) for x, y in points]

    def _box(self, x0, y0, x1, y1):
        s = self.scale
        return [x0 * s, y0 * s, x1 * s - 1, y1 * s - 1]

    def rect(self, x0, y0, x1, y1, fill):
        """Fills pixels x0..x1-1, y0..y1-1."""
        self.draw.rectangle(self._box(x0, y0, x1, y1), fill=fill)

    def framed_rect(self, x0, y0, x1, y1, fill, edge):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def polygon(self, points, fill, edge=None, width=1.0):
        self.draw.polygon(self._pts(points), fill=fill)
        if edge is not None:
            self.line(points + [points[0]], edge, width)

    def line(self, points, colour, width=1.0):
        pts = self._pts(points)
        w = max(1, round(width * self.scale))
        self.draw.line(pts, fill=colour, width=w, joint="curve")
        r = w / 2
        for x, y in pts:
            self.draw.ellipse([x - r, y - r, x + r, y + r], fill=colour)

    def ellipse(self, x0, y0, x1, y1, fill, edge=None, width=1.0):
        """Covers pixels x0..x1-1, y0..y1-1; the outline lies inside."""
        w = round(width * self.scale) if edge is not None else 0
        self.draw.ellipse(self._box(x0, y0, x1, y1), fill=fill, outline=edge, width=w)

    def arc(self, x0, y0, x1, y1, start, end, colour, width=1.0):
        self.draw.arc(self._box(x0, y0, x1, y1), start, end, fill=colour,
                      width=round(width * self.scale))

    def reduce(self):
        """The drawing at its final size, alpha kept."""
        small = self.image.convert("RGBa").resize((self.width, self.height), Image.BOX)
        return small.convert("RGBA")


def overlay(image, x, y, rows, colours, halo=False):
    """Lays a pixel pattern on a reduced picture. With halo, the pixels around the pattern
    are cleared first, which cuts a one-pixel gap between a badge and what lies under it."""
    cells = [(x + cx, y + cy, ch) for cy, row in enumerate(rows) for cx, ch in enumerate(row)
             if ch != "."]
    px = image.load()
    if halo:
        for cx, cy, _ in cells:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    hx, hy = cx + dx, cy + dy
                    if 0 <= hx < image.width and 0 <= hy < image.height:
                        px[hx, hy] = (0, 0, 0, 0)
    for cx, cy, ch in cells:
        if 0 <= cx < image.width and 0 <= cy < image.height:
            px[cx, cy] = colours[ch] + (255,)
    return image


def greyed(image):
    """The disabled look: the same drawing in lighter greys, transparency kept."""
    out = image.copy()
    px = out.load()
    for y in range(out.height):
        for x in range(out.width):
            r, g, b, a = px[x, y]
            level = round(96 + (0.299 * r + 0.587 * g + 0.114 * b) * 0.62)
            px[x, y] = (level, level, level, a)
    return out


def flatten(image):
    """RGBA to RGB on the key colour; the key never appears inside the picture."""
    out = Image.new("RGB", image.size, KEY)
    src = image.load()
    dst = out.load()
    for y in range(image.height):
        for x in range(image.width):
            r, g, b, a = src[x, y]
            if a < ALPHA_CUTOFF:
                continue
            f = a / 255
            colour = tuple(round(c * f + e * (1 - f)) for c, e in zip((r, g, b), EDGE_BACKGROUND))
            dst[x, y] = KEY_SUBSTITUTE if colour == KEY else colour
    return out


# --- Badges and marks, as pixel patterns -----------------------------------------------

PLUS = [
    "..XXXX..",
    "..XggX..",
    "XXXggXXX",
    "XggggggX",
    "XggggggX",
    "XXXggXXX",
    "..XggX..",
    "..XXXX..",
]
PLUS_COLOURS = {"X": GREEN_DARK, "g": GREEN}

MINUS = [
    "XXXXXXXX",
    "XrrrrrrX",
    "XrrrrrrX",
    "XXXXXXXX",
]
MINUS_COLOURS = {"X": RED_DARK, "r": RED}

QUESTION = [
    ".XXXX.",
    "XX..XX",
    "....XX",
    "...XX.",
    "..XX..",
    "..XX..",
    "......",
    "..XX..",
    "..XX..",
]

CHECK = [
    "......X",
    ".....XX",
    "X...XXX",
    "XX.XXX.",
    "XXXXX..",
    ".XXX...",
    "..X....",
]


# --- Building blocks -------------------------------------------------------------------

def person(sk, x, y, shirt, shirt_edge, size=6):
    """Head and shoulders; the head's box starts at x, y and is size pixels wide."""
    sk.ellipse(x, y, x + size, y + size, SKIN, SKIN_EDGE)
    body_y = y + size + 1
    sk.ellipse(x - size // 2, body_y, x + size + size // 2, body_y + 2 * size + 2, shirt,
               shirt_edge)


def list_sheet(sk, x0, y0, x1, y1, rows):
    """A white list with bulleted rows: the members of a group."""
    sk.framed_rect(x0, y0, x1, y1, WHITE, PAPER_EDGE)
    for i in range(rows):
        y = y0 + 2 + i * 3
        if y + 1 >= y1 - 1:
            break
        sk.rect(x0 + 2, y, x0 + 4, y + 2, BLUE)
        sk.rect(x0 + 5, y, x1 - 2, y + 2, PAPER_LINE)


def book(sk, x0, y0, x1, y1, cover=BLUE, cover_edge=BLUE_DARK, light=BLUE_LIGHT, t=1):
    """A closed book seen from the front: cover, spine on the left, page block at the
    right and bottom edges; t thickens the parts for larger pictures."""
    sk.framed_rect(x0, y0, x1, y1, WHITE, cover_edge)
    sk.rect(x0 + 1, y0 + 1, x1 - 1 - 2 * t, y1 - 1 - 2 * t, cover)
    sk.rect(x0 + 1, y0 + 1, x0 + 1 + 2 * t, y1 - 1, cover_edge)
    sk.rect(x1 - 1 - t, y0 + 1 + t, x1 - 1, y1 - 1 - t, PAPER_LINE)
    sk.rect(x0 + 1 + 2 * t, y1 - 1 - t, x1 - 1 - t, y1 - 1, PAPER_LINE)
    sk.rect(x0 + 2 + 3 * t, y0 + 1 + t, x1 - 2 - 3 * t, y0 + 1 + 2 * t, light)


def folder_back(sk, x0, y0, x1, y1):
    sk.polygon([(x0 + 0.5, y0 + 0.5), (x0 + 5.5, y0 + 0.5), (x0 + 6.5, y0 + 1.5),
                (x1 - 0.5, y0 + 1.5), (x1 - 0.5, y1 - 0.5), (x0 + 0.5, y1 - 0.5)],
               FOLDER_BACK, FOLDER_EDGE)


def folder_front_open(sk, x0, y0, x1, y1):
    sk.polygon([(x0 + 2.5, y0 + 0.5), (x1 + 0.5, y0 + 0.5), (x1 - 2.5, y1 - 0.5),
                (x0 + 0.5, y1 - 0.5)], FOLDER_FRONT, FOLDER_EDGE)


def arrow_shape(length, head_len, head_half, shaft_half):
    """An arrow pointing along +x from 0 to length, centred on y=0."""
    return [(0, -shaft_half), (length - head_len, -shaft_half), (length - head_len, -head_half),
            (length, 0), (length - head_len, head_half), (length - head_len, shaft_half),
            (0, shaft_half)]


def capsule(cx, cy, length, thickness, angle_deg, steps=10):
    """A rounded bar centred on cx, cy, turned by angle_deg."""
    r = thickness / 2
    half = length / 2 - r
    pts = [(half + r * math.cos(-math.pi / 2 + math.pi * i / steps),
            r * math.sin(-math.pi / 2 + math.pi * i / steps)) for i in range(steps + 1)]
    pts += [(-half + r * math.cos(math.pi / 2 + math.pi * i / steps),
             r * math.sin(math.pi / 2 + math.pi * i / steps)) for i in range(steps + 1)]
    return place(pts, cx, cy, angle_deg)


def handset(cx, cy, width):
    """Polygons of a telephone handset lying on its back: a curved grip with an ear piece
    and a mouth piece at its ends."""
    rx, ry, t = width * 0.38, width * 0.34, width * 0.16
    a0, a1 = math.radians(205), math.radians(335)
    steps = 24
    angles = [a0 + (a1 - a0) * i / steps for i in range(steps + 1)]
    outer = [(cx + (rx + t / 2) * math.cos(a), cy + (ry + t / 2) * math.sin(a)) for a in angles]
    inner = [(cx + (rx - t / 2) * math.cos(a), cy + (ry - t / 2) * math.sin(a)) for a in angles]
    shapes = [outer + inner[::-1]]
    for sign in (-1, 1):
        a = math.radians(270 + sign * 62)
        ex, ey = cx + rx * math.cos(a), cy + ry * math.sin(a)
        shapes.append(capsule(ex + sign * width * 0.05, ey + width * 0.06, width * 0.32,
                              width * 0.24, sign * 30))
    return shapes


def place(points, ox, oy, angle_deg=0.0):
    a = math.radians(angle_deg)
    ca, sa = math.cos(a), math.sin(a)
    return [(ox + x * ca - y * sa, oy + x * sa + y * ca) for x, y in points]


# --- The 16 x 16 button pictures -------------------------------------------------------

def draw_help():
    sk = Sketch(16, 16)
    sk.ellipse(0, 0, 16, 16, BLUE, BLUE_DARK)
    sk.ellipse(2, 1.5, 14, 9, (88, 136, 196))
    img = sk.reduce()
    return overlay(img, 5, 3, QUESTION, {"X": WHITE})


def draw_new_entry():
    sk = Sketch(16, 16)
    person(sk, 4, 0, BLUE, BLUE_DARK)
    img = sk.reduce()
    return overlay(img, 8, 8, PLUS, PLUS_COLOURS, halo=True)


def draw_new_group():
    sk = Sketch(16, 16)
    person(sk, 9, 0, BLUE_LIGHT, BLUE_DARK, 5)
    person(sk, 3, 2, BLUE, BLUE_DARK)
    img = sk.reduce()
    # No gap around the plus here: it would cut away most of the second person.
    return overlay(img, 8, 8, PLUS, PLUS_COLOURS)


def draw_edit():
    sk = Sketch(16, 16)
    # Pencil from its point at the lower left up to the eraser at the upper right.
    tip = (1.6, 14.4)
    angle = -45.0
    half = 2.2

    def seg(u0, u1, h0, h1):
        return place([(u0, -h0), (u1, -h1), (u1, h1), (u0, h0)], tip[0], tip[1], angle)

    outline = place([(0, 0), (4.0, -half - 0.9), (16.8, -half - 0.9), (16.8, half + 0.9),
                     (4.0, half + 0.9)], tip[0], tip[1], angle)
    sk.polygon(outline, PENCIL_EDGE)
    sk.polygon(seg(0.9, 4.0, 0.5, half), WOOD)
    sk.polygon(seg(0.0, 1.7, 0.0, 0.95), INK)
    sk.polygon(seg(4.0, 12.0, half, half), PENCIL_BODY)
    sk.polygon(seg(4.0, 12.0, 0.0, 0.0)[:2] + seg(4.0, 12.0, half, half)[1:3], PENCIL_SHADE)
    sk.polygon(seg(12.0, 13.8, half, half), METAL)
    sk.polygon(seg(13.8, 15.9, half, half), ERASER)
    return sk.reduce()


def draw_delete():
    sk = Sketch(16, 16)
    for a, b in (((3.0, 3.0), (13.0, 13.0)), ((13.0, 3.0), (3.0, 13.0))):
        sk.line([a, b], RED_DARK, 4.6)
    for a, b in (((3.0, 3.0), (13.0, 13.0)), ((13.0, 3.0), (3.0, 13.0))):
        sk.line([a, b], RED, 2.8)
    sk.line([(3.4, 3.4), (7.0, 7.0)], RED_LIGHT, 0.9)
    sk.line([(12.6, 3.4), (9.0, 7.0)], RED_LIGHT, 0.9)
    return sk.reduce()


def draw_file_menu():
    sk = Sketch(16, 16)
    # A page with a folded corner over a folder: the book's file commands.
    page = [(3.5, 0.5), (10.5, 0.5), (13.5, 3.5), (13.5, 10.5), (3.5, 10.5)]
    sk.polygon(page, WHITE, PAPER_EDGE)
    sk.polygon([(10.5, 0.5), (10.5, 3.5), (13.5, 3.5)], (220, 222, 218), PAPER_EDGE)
    for y in (3, 5, 7):
        sk.rect(5, y, 10 if y == 3 else 12, y + 1, PAPER_LINE)
    folder_back(sk, 0, 6, 16, 16)
    sk.polygon([(0.5, 8.5), (15.5, 8.5), (15.5, 15.5), (0.5, 15.5)], FOLDER_FRONT, FOLDER_EDGE)
    sk.rect(1, 9, 15, 10, (255, 232, 160))
    return sk.reduce()


def draw_browse():
    sk = Sketch(16, 16)
    folder_back(sk, 0, 2, 15, 14)
    sk.rect(2, 5, 13, 7, WHITE)
    folder_front_open(sk, 1, 6, 15, 14)
    return sk.reduce()


def draw_copy_to_book():
    sk = Sketch(16, 16)
    book(sk, 6, 1, 16, 16)
    sk.rect(9, 5, 12, 6, BLUE_PALE)
    sk.rect(9, 7, 12, 8, BLUE_PALE)
    img = sk.reduce()
    arrow = [
        ".....X...",
        ".....XX..",
        "XXXXXXgX.",
        "XgggggggX",
        "XgggggggX",
        "XXXXXXgX.",
        ".....XX..",
        ".....X...",
    ]
    return overlay(img, 0, 7, arrow, PLUS_COLOURS, halo=True)


def draw_move(up):
    sk = Sketch(16, 16)
    pts = [(8.0, 0.5), (15.5, 8.0), (11.0, 8.0), (11.0, 15.5), (5.0, 15.5), (5.0, 8.0),
           (0.5, 8.0)]
    if not up:
        pts = [(x, 16.0 - y) for x, y in pts]
    sk.polygon(pts, BLUE, BLUE_DARK)
    # A lighter left half gives the arrow some depth.
    shine = [(8.0, 2.2), (8.0, 7.0), (2.8, 7.0)] if up else [(8.0, 13.8), (8.0, 9.0), (2.8, 9.0)]
    sk.polygon(shine, BLUE_LIGHT)
    sk.rect(6, 8 if up else 2, 8, 15 if up else 8, BLUE_LIGHT)
    return sk.reduce()


def draw_add_members():
    sk = Sketch(16, 16)
    list_sheet(sk, 0, 1, 13, 15, 4)
    img = sk.reduce()
    return overlay(img, 8, 8, PLUS, PLUS_COLOURS, halo=True)


def draw_add_selected():
    sk = Sketch(16, 16)
    list_sheet(sk, 0, 6, 16, 16, 3)
    img = sk.reduce()
    down = [
        "..XXXX..",
        "..XggX..",
        "..XggX..",
        "XXXggXXX",
        ".XggggX.",
        "..XggX..",
        "...XX...",
    ]
    return overlay(img, 8, 0, down, PLUS_COLOURS, halo=True)


def draw_remove_members():
    sk = Sketch(16, 16)
    list_sheet(sk, 0, 1, 13, 15, 4)
    img = sk.reduce()
    return overlay(img, 8, 10, MINUS, MINUS_COLOURS, halo=True)


# --- Other pictures --------------------------------------------------------------------

def draw_entry_arrow(forward):
    """Previous and next entry: 14 x 10."""
    sk = Sketch(14, 10)
    pts = place(arrow_shape(12.8, 5.5, 4.5, 2.0), 0.6, 5.0)
    if not forward:
        pts = [(14.0 - x, y) for x, y in pts]
    sk.polygon(pts, BLUE, BLUE_DARK)
    if forward:
        sk.rect(2, 4, 8, 5, BLUE_LIGHT)
    else:
        sk.rect(6, 4, 12, 5, BLUE_LIGHT)
    return sk.reduce()


def draw_convert():
    """Old book into new book, 48 x 48."""
    sk = Sketch(48, 48, 4)
    book(sk, 2, 1, 22, 29, (150, 140, 120), (96, 88, 72), (196, 186, 166), 2)
    book(sk, 25, 15, 47, 47, t=2)
    sk.rect(31, 22, 40, 24, BLUE_PALE)
    sk.rect(31, 26, 37, 28, BLUE_PALE)
    # A green arrow bending from under the old book into the side of the new one.
    cx, cy, r = 25.0, 29.0, 13.0
    sk.arc(cx - r, cy - r, cx + r, cy + r, 100, 180, GREEN_DARK, 4.4)
    sk.arc(cx - r + 1, cy - r + 1, cx + r - 1, cy + r - 1, 100, 180, GREEN, 2.4)
    a = math.radians(100)
    hx, hy = cx + (r - 2) * math.cos(a), cy + (r - 2) * math.sin(a)
    sk.polygon(place([(0, -5.5), (7.0, 0), (0, 5.5)], hx, hy, -8), GREEN, GREEN_DARK)
    return sk.reduce()


def draw_exchange_sheet(sk, x0, y0, x1, y1):
    """A delimited text file: a page with a grid of fields."""
    sk.polygon([(x0 + 0.5, y0 + 0.5), (x1 - 5.5, y0 + 0.5), (x1 - 0.5, y0 + 5.5),
                (x1 - 0.5, y1 - 0.5), (x0 + 0.5, y1 - 0.5)], WHITE, PAPER_EDGE)
    sk.polygon([(x1 - 5.5, y0 + 0.5), (x1 - 5.5, y0 + 5.5), (x1 - 0.5, y0 + 5.5)],
               (220, 222, 218), PAPER_EDGE)
    y = y0 + 7
    while y + 2 < y1 - 1:
        sk.rect(x0 + 3, y, x0 + 6, y + 2, BLUE_LIGHT)
        sk.rect(x0 + 7, y, x1 - 7, y + 2, PAPER_LINE)
        sk.rect(x1 - 6, y, x1 - 3, y + 2, PAPER_LINE)
        y += 4


def draw_mode(kind):
    """The exchange dialog's mode picture, 32 x 32: file, file into book, book to file."""
    sk = Sketch(32, 32, 4)
    if kind == "none":
        draw_exchange_sheet(sk, 6, 2, 26, 30)
        return sk.reduce()
    if kind == "import":
        draw_exchange_sheet(sk, 0, 0, 17, 22)
        book(sk, 16, 9, 32, 32)
    else:
        book(sk, 0, 0, 16, 22)
        draw_exchange_sheet(sk, 15, 9, 32, 32)
    # The arrow runs under the source into the side of the target.
    sk.polygon(place(arrow_shape(15.0, 6.0, 4.5, 1.8), 0.8, 27.0), GREEN, GREEN_DARK)
    return sk.reduce()


def draw_check_strip():
    """Three 11 x 11 cells: unchecked, checked, indeterminate. Copied without transparency,
    so the cells are opaque boxes."""
    img = Image.new("RGB", (33, 11), WHITE)
    d = ImageDraw.Draw(img)
    border = (112, 112, 112)
    for cell in range(3):
        x = cell * 11
        d.rectangle([x, 0, x + 10, 10], fill=WHITE, outline=border)
    for cy, row in enumerate(CHECK):
        for cx, ch in enumerate(row):
            if ch == "X":
                img.putpixel((11 + 2 + cx, 2 + cy), (0, 0, 0))
    d.rectangle([22, 0, 32, 10], fill=(236, 236, 236), outline=(160, 160, 160))
    d.rectangle([24, 2, 30, 8], fill=(160, 160, 160))
    return img


# --- The About picture -----------------------------------------------------------------

ABOUT_SIZE = (496, 320)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def draw_about():
    """496 x 320, drawn at twice the size and reduced. The left part stays dark: the dialog
    writes its product name, version and notices there in white."""
    factor = 2
    w, h = ABOUT_SIZE[0] * factor, ABOUT_SIZE[1] * factor
    deep = (8, 28, 66)
    light = (44, 104, 176)
    base = Image.new("RGB", (w, h))
    data = []
    for y in range(h):
        ty = 1 - y / (h - 1)
        for x in range(w):
            t = 0.5 * ty * ty + 0.5 * (x / (w - 1)) ** 1.4
            data.append(lerp(deep, light, t))
    base.putdata(data)

    glow = Image.new("L", (w, h), 0)
    gd = ImageDraw.Draw(glow)
    cx, cy = 430 * factor, 60 * factor
    for r in range(300 * factor, 0, -4 * factor):
        gd.ellipse([cx - r, cy - r * 0.8, cx + r, cy + r * 0.8],
                   fill=round(90 * (1 - r / (300 * factor)) ** 1.6))
    base.paste(Image.new("RGB", (w, h), (110, 170, 235)), (0, 0), glow)

    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ld = ImageDraw.Draw(layer)
    # Calm sweeping lines across the top: a signal on its way.
    for i in range(7):
        pts = []
        for x in range(0, w + 1, 4):
            y = (34 + i * 9) * factor + 16 * factor * math.sin(x / w * math.pi * 1.3 + i * 0.35)
            y -= 22 * factor * (x / w) ** 2
            pts.append((x, y))
        alpha = round(22 + 10 * math.sin(i))
        ld.line(pts, fill=(255, 255, 255, alpha), width=3)
    # Faint rings behind the motif, like a transmission spreading out.
    for i, r in enumerate(range(90, 330, 38)):
        rr = r * factor
        ld.ellipse([cx - rr, cy - rr, cx + rr, cy + rr], outline=(255, 255, 255, 26 - i * 3),
                   width=factor)
    base = Image.alpha_composite(base.convert("RGBA"), layer)

    motif = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    md = ImageDraw.Draw(motif)

    def box(x0, y0, x1, y1):
        return [x0 * factor, y0 * factor, x1 * factor, y1 * factor]

    # A fax page leaning behind the book.
    page = Image.new("RGBA", (80 * factor, 100 * factor), (0, 0, 0, 0))
    pd = ImageDraw.Draw(page)
    pd.rounded_rectangle([0, 0, 80 * factor - 1, 100 * factor - 1], radius=3 * factor,
                         fill=(246, 250, 255, 235))
    pd.rectangle([8 * factor, 9 * factor, 44 * factor, 15 * factor], fill=(52, 101, 164, 255))
    for row in range(6):
        y = (24 + row * 10) * factor
        pd.rectangle([8 * factor, y, (72 - (row % 3) * 12) * factor, y + 3 * factor],
                     fill=(150, 170, 196, 255))
    page = page.rotate(-12, resample=Image.BICUBIC, expand=True)
    motif.alpha_composite(page, (376 * factor, 6 * factor))

    # The phonebook: blue cover, page block, index tabs down its edge.
    bx0, by0, bx1, by1 = 326, 24, 406, 128
    md.rounded_rectangle(box(bx0 + 4, by0 + 4, bx1 + 8, by1 + 6), radius=4 * factor,
                         fill=(0, 10, 30, 90))
    md.rounded_rectangle(box(bx0, by0, bx1 + 6, by1), radius=4 * factor,
                         fill=(236, 240, 246, 255))
    md.rounded_rectangle(box(bx0, by0, bx1, by1 - 5), radius=4 * factor,
                         fill=(36, 86, 156, 255), outline=(150, 190, 236, 255), width=factor)
    md.rectangle(box(bx0 + 2, by0 + 2, bx0 + 12, by1 - 7), fill=(24, 64, 124, 255))
    tab_colours = [(250, 206, 90), (140, 210, 110), (240, 140, 120), (150, 200, 250)]
    for i, colour in enumerate(tab_colours):
        ty = by0 + 12 + i * 22
        md.rounded_rectangle(box(bx1 + 2, ty, bx1 + 14, ty + 16), radius=2 * factor,
                             fill=colour + (255,))
    # A telephone handset on the cover.
    for shape in handset((bx0 + bx1 + 12) / 2 * factor, (by0 + 50) * factor, 54 * factor):
        md.polygon(shape, fill=(236, 244, 255, 255))
    for i in range(3):
        y = by0 + 80 + i * 8
        md.rectangle(box(bx0 + 22, y, bx1 - (14 if i == 2 else 8), y + 3),
                     fill=(150, 190, 236, 255))

    base = Image.alpha_composite(base, motif)
    return base.convert("RGB").resize(ABOUT_SIZE, Image.LANCZOS)


# --- The program icon ------------------------------------------------------------------

def draw_icon(size):
    """The phonebook: a blue address book with index tabs and a handset on its cover."""
    scale = 512 // size
    sk = Sketch(size, size, scale)
    u = size / 16
    if size == 16:
        sk.framed_rect(1, 0, 14, 16, WHITE, BLUE_DARK)
        sk.rect(2, 1, 12, 15, BLUE)
        sk.rect(2, 1, 4, 15, BLUE_DARK)
        sk.rect(12, 1, 13, 15, WHITE)
        sk.rect(14, 2, 16, 5, (240, 180, 40))
        sk.rect(14, 6, 16, 9, GREEN)
        sk.rect(14, 10, 16, 13, RED)
        img = sk.reduce()
        return overlay(img, 4, 5, [".XXXXX.", "XXXXXXX", "XX...XX", "XX...XX"],
                       {"X": WHITE})
    edge = max(1.0, u * 0.5)
    x0, y0, x1, y1 = 1.5 * u, 0.5 * u, 13.5 * u, size - 0.5 * u
    sk.draw.rounded_rectangle([x0 * scale, y0 * scale, (x1 + 1.2 * u) * scale, y1 * scale],
                              radius=u * scale, fill=BLUE_DARK)
    sk.draw.rounded_rectangle([x0 * scale, y0 * scale, (x1 + 1.2 * u - edge) * scale,
                               (y1 - edge) * scale], radius=u * scale, fill=WHITE)
    sk.draw.rounded_rectangle([x0 * scale, y0 * scale, x1 * scale, (y1 - u) * scale],
                              radius=u * scale, fill=BLUE_DARK)
    inner = [(x0 + edge) * scale, (y0 + edge) * scale, (x1 - edge) * scale,
             (y1 - u - edge) * scale]
    sk.draw.rounded_rectangle(inner, radius=u * 0.7 * scale, fill=BLUE)
    sk.draw.rectangle([(x0 + edge) * scale, (y0 + edge) * scale, (x0 + 2.6 * u) * scale,
                       (y1 - u - edge) * scale], fill=(36, 80, 146))
    sk.draw.rectangle([(x0 + 3.3 * u) * scale, (y0 + 1.2 * u) * scale, (x1 - 1.2 * u) * scale,
                       (y0 + 1.2 * u + edge) * scale], fill=BLUE_LIGHT)
    tabs = [(240, 180, 40), GREEN_LIGHT, RED_LIGHT]
    for i, colour in enumerate(tabs):
        ty = (2.2 + i * 4.0) * u
        sk.draw.rounded_rectangle([(x1 + 1.0 * u) * scale, ty * scale, (size - 0.3 * u) * scale,
                                   (ty + 3.0 * u) * scale], radius=0.6 * u * scale,
                                  fill=colour, outline=INK, width=max(1, round(edge * scale / 2)))
    for shape in handset(8.6 * u, 6.0 * u, 7.6 * u):
        sk.polygon(shape, WHITE)
    hx, hw = 4.2 * u, 7.6 * u
    for i in range(2):
        ly = (10.6 + i * 1.7) * u
        sk.draw.rectangle([(hx + 0.4 * u) * scale, ly * scale, (hx + hw - (1.8 * u if i else 0.4 * u))
                           * scale, (ly + 0.7 * u) * scale], fill=BLUE_PALE)
    return sk.reduce()


# --- Writing and checking --------------------------------------------------------------

def to_palette(rgb):
    """An exact 8-bit palette: a 16 x 16 picture has at most 256 colours, the key first."""
    colours = [KEY] + sorted(set(rgb.getdata()) - {KEY})
    if len(colours) > 256:
        raise SystemExit("too many colours for an 8-bit palette")
    index = {c: i for i, c in enumerate(colours)}
    img = Image.new("P", rgb.size)
    flat = []
    for c in colours:
        flat.extend(c)
    flat.extend([0] * (768 - len(flat)))
    img.putpalette(flat)
    img.putdata([index[c] for c in rgb.getdata()])
    return img


def write_ico(path, images):
    """32-bit icon images with an AND mask, as the icon loader of every Windows version
    expects them."""
    entries = []
    blobs = []
    for img in images:
        w, h = img.size
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        px = img.load()
        xor = bytearray()
        for y in range(h - 1, -1, -1):
            for x in range(w):
                r, g, b, a = px[x, y]
                xor += bytes((b, g, r, a))
        stride = ((w + 31) // 32) * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(w):
                if px[x, y][3] < 128:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        blob = header + xor + mask
        blobs.append(blob)
        entries.append((w, h, len(blob)))
    offset = 6 + 16 * len(images)
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    for (w, h, length) in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, length, offset)
        offset += length
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def check_bmp(path, size, bits, image):
    with open(path, "rb") as f:
        data = f.read()
    magic, file_size = struct.unpack_from("<2sI", data, 0)
    header, width, height, planes, bit_count, compression = struct.unpack_from("<IiiHHI", data, 14)
    problems = []
    if magic != b"BM" or file_size != len(data):
        problems.append("not a complete BMP file")
    if (width, height) != size:
        problems.append(f"size {width}x{height}, expected {size[0]}x{size[1]}")
    if planes != 1 or bit_count != bits or compression != 0:
        problems.append(f"{bit_count} bits (compression {compression}), expected {bits}")
    with Image.open(path) as back:
        if back.convert("RGB").tobytes() != image.convert("RGB").tobytes():
            problems.append("pixels read back differ from the drawing")
    if problems:
        raise SystemExit(f"{path}: " + "; ".join(problems))


def check_ico(path, sizes):
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    found = []
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        hdr_w, hdr_h, _, hdr_bits = struct.unpack_from("<iiHH", data, offset + 4)
        if (planes, bits, hdr_bits) != (1, 32, 32) or (hdr_w, hdr_h) != (w, h * 2):
            raise SystemExit(f"{path}: image {i} has a broken header")
        if offset + length > len(data):
            raise SystemExit(f"{path}: image {i} runs past the end of the file")
        found.append(w)
    if (reserved, kind) != (0, 1) or found != sizes:
        raise SystemExit(f"{path}: holds sizes {found}, expected {sizes}")


def button(draw_fn, disabled=False):
    img = draw_fn()
    return flatten(greyed(img) if disabled else img)


def build():
    """(id, file name, picture, bits) for every bitmap."""
    def pair(normal_id, disabled_id, stem, fn):
        items = [(normal_id, f"{stem}.bmp", button(fn), 8)]
        if disabled_id is not None:
            items.append((disabled_id, f"{stem}_disabled.bmp", button(fn, True), 8))
        return items

    items = []
    items += pair(174, 183, "move_down", lambda: draw_move(False))
    items += pair(180, 182, "move_up", lambda: draw_move(True))
    items.append((188, "previous_entry.bmp", button(lambda: draw_entry_arrow(False)), 24))
    items.append((189, "next_entry.bmp", button(lambda: draw_entry_arrow(True)), 24))
    items.append((208, "exchange_mode.bmp", button(lambda: draw_mode("none")), 24))
    items += pair(224, 226, "browse", draw_browse)
    items.append((229, "check_strip.bmp", draw_check_strip(), 24))
    items.append((247, "convert.bmp", button(draw_convert), 24))
    items += pair(248, None, "help", draw_help)
    items.append((250, "import_mode.bmp", button(lambda: draw_mode("import")), 24))
    items.append((252, "export_mode.bmp", button(lambda: draw_mode("export")), 24))
    items.append((255, "about.bmp", draw_about(), 24))
    items += pair(256, 257, "new_entry", draw_new_entry)
    items += pair(258, 259, "new_group", draw_new_group)
    items += pair(260, 261, "edit", draw_edit)
    items += pair(262, 263, "delete", draw_delete)
    items += pair(264, 265, "file_menu", draw_file_menu)
    items += pair(266, 267, "copy_to_book", draw_copy_to_book)
    items += pair(271, 268, "remove_members", draw_remove_members)
    items += pair(272, 269, "add_selected", draw_add_selected)
    items += pair(273, 270, "add_members", draw_add_members)
    return sorted(items)


# Pixel sizes that the dialogs rely on; everything else is 16 x 16.
EXPECTED_SIZES = {188: (14, 10), 189: (14, 10), 208: (32, 32), 229: (33, 11), 247: (48, 48),
                  250: (32, 32), 252: (32, 32), 255: (496, 320)}
ICON_SIZES = [16, 32, 48]


def contact_sheet(items, icons, path):
    font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    font = ImageFont.truetype(font_path, 12) if os.path.exists(font_path) else None
    background = (225, 225, 225)
    tiles = []
    for ident, name, picture, _ in items:
        if ident == 255:
            continue
        shown = picture.convert("RGB")
        if ident != 229:
            px = shown.load()
            for y in range(shown.height):
                for x in range(shown.width):
                    if px[x, y] == KEY:
                        px[x, y] = background
        tiles.append((f"{ident} {name[:-4]}", shown.resize((shown.width * 4, shown.height * 4),
                                                           Image.NEAREST)))
    for img in icons:
        flat = Image.new("RGB", img.size, background)
        flat.paste(img, (0, 0), img)
        tiles.append((f"212 icon {img.width}", flat.resize((img.width * 4, img.height * 4),
                                                          Image.NEAREST)))
    cell_w, cell_h = 210, 230
    columns = 6
    rows = (len(tiles) + columns - 1) // columns
    about = next(p for i, _, p, _ in items if i == 255)
    sheet = Image.new("RGB", (columns * cell_w, rows * cell_h + about.height + 40), background)
    d = ImageDraw.Draw(sheet)
    for n, (label, tile) in enumerate(tiles):
        x = (n % columns) * cell_w + 10
        y = (n // columns) * cell_h + 10
        sheet.paste(tile, (x, y))
        d.text((x, y + min(tile.height, 192) + 6), label, fill=(0, 0, 0), font=font)
    y = rows * cell_h + 10
    d.text((10, y), "255 about (actual size)", fill=(0, 0, 0), font=font)
    sheet.paste(about, (10, y + 20))
    sheet.save(path)


def about_preview(about, path):
    """The About picture with sample text where the dialog's white statics sit."""
    img = about.copy()
    d = ImageDraw.Draw(img)
    bold = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
    regular = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
    d.text((22, 142), "PhoneBook Editor", fill=WHITE, font=ImageFont.truetype(bold, 32))
    d.text((22, 203), "Version 5.382.4.0N 2014.07.16", fill=WHITE,
           font=ImageFont.truetype(bold, 13))
    small = ImageFont.truetype(regular, 12)
    d.text((22, 249), "Copyright (c) 2000 The maker of this program. All rights reserved.",
           fill=WHITE, font=small)
    d.text((22, 267), "Other names used here may be trademarks of their owners and are used",
           fill=WHITE, font=small)
    d.text((22, 282), "for identification only.", fill=WHITE, font=small)
    img.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join("resources", "bitmaps"))
    parser.add_argument("--sheet")
    parser.add_argument("--about-preview")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    items = build()
    for ident, name, picture, bits in items:
        size = EXPECTED_SIZES.get(ident, (16, 16))
        if picture.size != size:
            raise SystemExit(f"bitmap {ident} drawn at {picture.size}, expected {size}")
        path = os.path.join(args.out, name)
        stored = to_palette(picture) if bits == 8 else picture.convert("RGB")
        stored.save(path, "BMP")
        check_bmp(path, size, bits, picture)

    icons = [draw_icon(s) for s in ICON_SIZES]
    ico_path = os.path.join(args.out, "phonebook.ico")
    write_ico(ico_path, icons)
    check_ico(ico_path, ICON_SIZES)

    if args.sheet:
        contact_sheet(items, icons, args.sheet)
    if args.about_preview:
        about_preview(next(p for i, _, p, _ in items if i == 255), args.about_preview)
    print(f"wrote {len(items)} bitmaps and the icon to {args.out}")


if __name__ == "__main__":
    sys.exit(main())
