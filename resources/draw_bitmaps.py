#!/usr/bin/env python3
"""Draws the user-interface pictures of the plug-ins as 24-bit BMP files.

    draw_bitmaps.py OUTDIR VARIANT [VARIANT ...]

writes the twelve button pieces 123-134, the About picture 780, the panel buttons 782-785 and one
panel banner 781 per variant (bitmap781-<Variant>.bmp, and panel-<Variant>.png for the
documentation page). Standard library only, so the cross build needs nothing but Python; the
output is the same on every run.
"""
import math
import os
import struct
import sys
import zlib

BACKGROUND = (232, 232, 232)
STEEL_BLUE = (70, 130, 180)


# --- canvas -------------------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.width, self.height = width, height
        self.px = [list(colour) for _ in range(width * height)]

    def blend(self, x, y, colour, alpha):
        if alpha <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        alpha = min(alpha, 1.0)
        p = self.px[y * self.width + x]
        for c in range(3):
            p[c] += (colour[c] - p[c]) * alpha

    def get(self, x, y):
        return self.px[y * self.width + x]

    def crop(self, x0, y0, w, h):
        out = Canvas(w, h)
        for y in range(h):
            for x in range(w):
                out.px[y * w + x] = list(self.get(x0 + x, y0 + y))
        return out

    def paste(self, other, x0, y0):
        for y in range(other.height):
            for x in range(other.width):
                self.px[(y0 + y) * self.width + x0 + x] = list(other.px[y * other.width + x])

    def save_bmp(self, path):
        row_bytes = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):  # bottom-up rows
            row = bytearray()
            for x in range(self.width):
                r, g, b = (max(0, min(255, int(round(c)))) for c in self.get(x, y))
                row += bytes((b, g, r))
            row += b"\0" * (row_bytes - len(row))
            data += row
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data),
                           2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)

    def save_png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # no row filter
            for x in range(self.width):
                raw += bytes(max(0, min(255, int(round(c)))) for c in self.get(x, y))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                    chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


# --- a stroke font of the capitals the pictures use ---------------------------------------------
# Glyphs on a cap height of 10 units, y downward; each is (advance, [polyline, ...]).

def arc(cx, cy, rx, ry, a0, a1, steps=14):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


GLYPHS = {
    "A": (7.5, [[(0, 10), (3.75, 0), (7.5, 10)], [(1.45, 6.4), (6.05, 6.4)]]),
    "B": (6.6, [[(0, 0), (0, 10)], [(0, 0), (3.8, 0)] + arc(3.8, 2.4, 2.4, 2.4, -90, 90) + [(0, 4.8)],
                [(0, 4.8), (4.0, 4.8)] + arc(4.0, 7.4, 2.6, 2.6, -90, 90) + [(0, 10)]]),
    "C": (7.0, [arc(3.9, 5, 3.9, 5, -42, -318, 20)]),
    "D": (7.4, [[(2.4, 10), (0, 10), (0, 0), (2.4, 0)] + arc(2.4, 5, 5, 5, -90, 90, 18)]),
    "E": (6.0, [[(6, 0), (0, 0), (0, 10), (6, 10)], [(0, 5), (5, 5)]]),
    "F": (5.8, [[(6, 0), (0, 0), (0, 10)], [(0, 5), (5, 5)]]),
    "H": (7.0, [[(0, 0), (0, 10)], [(7, 0), (7, 10)], [(0, 5), (7, 5)]]),
    "L": (5.5, [[(0, 0), (0, 10), (5.5, 10)]]),
    "M": (8.4, [[(0, 10), (0, 0), (4.2, 7.2), (8.4, 0), (8.4, 10)]]),
    "O": (8.4, [arc(4.2, 5, 4.2, 5, 0, 360, 28)]),
    "P": (6.4, [[(0, 10), (0, 0), (3.7, 0)] + arc(3.7, 2.7, 2.7, 2.7, -90, 90) + [(0, 5.4)]]),
    "R": (6.6, [[(0, 10), (0, 0), (3.7, 0)] + arc(3.7, 2.6, 2.6, 2.6, -90, 90) + [(0, 5.2)],
                [(3.0, 5.2), (6.6, 10)]]),
    "S": (6.6, [arc(3.3, 2.5, 3.1, 2.5, -20, -270) + arc(3.4, 7.5, 3.2, 2.5, -90, 160)]),
    "T": (7.0, [[(0, 0), (7, 0)], [(3.5, 0), (3.5, 10)]]),
    "U": (7.0, [[(0, 0), (0, 6.5)] + arc(3.5, 6.5, 3.5, 3.5, 180, 0) + [(7, 0)]]),
    "V": (7.6, [[(0, 0), (3.8, 10), (7.6, 0)]]),
    " ": (4.0, []),
}
SPACING = 2.3


def text_width(text, cap, weight):
    units = sum(GLYPHS[ch][0] for ch in text) + SPACING * (len(text) - 1)
    return units * cap / 10.0 + weight


def text_segments(text, x0, y0, cap, weight):
    """The strokes of a text as pixel-space segments; (x0, y0) is the top-left of its box."""
    scale = cap / 10.0
    pen = x0 + weight / 2.0
    segments = []
    for ch in text:
        advance, lines = GLYPHS[ch]
        for line in lines:
            pts = [(pen + px * scale, y0 + weight / 2.0 + py * scale) for px, py in line]
            segments += list(zip(pts, pts[1:]))
        pen += (advance + SPACING) * scale
    return segments


def distance_field(segments, x0, y0, w, h):
    """Distance from each pixel centre of a box to the nearest segment."""
    field = [1e9] * (w * h)
    for (ax, ay), (bx, by) in segments:
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy or 1e-9
        for y in range(h):
            py = y0 + y + 0.5
            row = y * w
            for x in range(w):
                px = x0 + x + 0.5
                t = ((px - ax) * dx + (py - ay) * dy) / ll
                t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
                ex, ey = px - ax - t * dx, py - ay - t * dy
                d = ex * ex + ey * ey
                if d < field[row + x]:
                    field[row + x] = d
    return [math.sqrt(d) for d in field]


def draw_text(canvas, text, x0, y0, cap, weight, top, bottom, halo=None, shadow=0.0):
    """Strokes of `weight` pixels, filled with a vertical gradient, with an optional soft halo
    (a lighter rim that keeps the letters readable over the cloth) and a drop shadow."""
    segments = text_segments(text, x0, y0, cap, weight)
    margin = int(weight + 5)
    bx, by = int(x0) - margin, int(y0) - margin
    bw, bh = int(text_width(text, cap, weight)) + 2 * margin, int(cap + weight) + 2 * margin
    field = distance_field(segments, bx, by, bw, bh)
    half = weight / 2.0
    if shadow > 0.0:
        for y in range(2, bh):
            for x in range(2, bw):
                d = field[(y - 2) * bw + x - 2]
                canvas.blend(bx + x, by + y, (20, 30, 50), shadow * clamp01((half + 2.5 - d) / 3.0))
    if halo is not None:
        for y in range(bh):
            for x in range(bw):
                d = field[y * bw + x]
                canvas.blend(bx + x, by + y, halo[0], halo[1] * clamp01(half + 1.6 - d + 0.5))
    for y in range(bh):
        t = clamp01((by + y - y0) / max(1.0, cap + weight))
        colour = mix(top, bottom, t)
        for x in range(bw):
            canvas.blend(bx + x, by + y, colour, clamp01(half - field[y * bw + x] + 0.5))


# --- flowing translucent cloth --------------------------------------------------------------------

SHEETS = [
    # colour, centre line (fraction of height), band half-height, wave amplitude, phase, fold frequency
    ((150, 200, 240), 0.30, 0.22, 0.10, 0.3, 0.050),  # light blue
    ((168, 130, 220), 0.55, 0.20, 0.12, 2.1, 0.043),  # violet
    ((120, 200, 150), 0.78, 0.18, 0.09, 4.0, 0.058),  # green
]


def draw_cloth(canvas, strength=1.0, phase=0.0):
    """Three sheets drifting across the picture, each a wavy band whose folds catch the light."""
    w, h = canvas.width, canvas.height
    for colour, centre, half, amp, ph, fold in SHEETS:
        ph += phase
        for x in range(w):
            u = x / w
            mid = h * (centre + amp * math.sin(2.0 * math.pi * (0.9 * u) + ph))
            hh = h * half * (0.85 + 0.15 * math.sin(2.0 * math.pi * 1.7 * u + ph * 1.3))
            top, bottom = mid - hh, mid + hh
            for y in range(max(0, int(top) - 1), min(h, int(bottom) + 2)):
                edge = clamp01(min(y + 0.5 - top, bottom - y - 0.5) + 0.5)
                v = (y + 0.5 - top) / (bottom - top)
                s = math.sin(fold * x * 400.0 / w + 5.0 * v + ph)
                fold_light = 0.5 + 0.5 * s
                sheen = fold_light ** 6
                lit = mix(colour, (255, 255, 255), 0.55 * sheen)
                shade = mix(lit, (60, 60, 110), 0.28 * (1.0 - fold_light))
                alpha = strength * (0.30 + 0.32 * fold_light) * edge
                alpha *= 0.75 + 0.25 * math.sin(math.pi * v)  # thinner towards the hems
                canvas.blend(x, y, shade, alpha)
                if 0 <= y + 0.5 - top < 1.5 or 0 <= bottom - y - 0.5 < 1.5:
                    canvas.blend(x, y, mix(colour, (40, 50, 90), 0.5), 0.35 * strength * edge)


def background(w, h, top=(250, 251, 253), bottom=(220, 228, 238)):
    canvas = Canvas(w, h)
    for y in range(h):
        colour = mix(top, bottom, y / max(1, h - 1))
        for x in range(w):
            canvas.px[y * w + x] = list(colour)
    return canvas


# --- shapes ----------------------------------------------------------------------------------------

def rounded_rect_distance(px, py, x0, y0, x1, y1, r):
    """Signed distance from a point to a rounded rectangle (negative inside)."""
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    qx = abs(px - cx) - ((x1 - x0) / 2.0 - r)
    qy = abs(py - cy) - ((y1 - y0) / 2.0 - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def fill_shape(canvas, distance, fill_at, outline, outline_width=1.0):
    """Paints a shape given by a signed distance, with an outline of `outline_width` pixels."""
    for y in range(canvas.height):
        for x in range(canvas.width):
            d = distance(x + 0.5, y + 0.5)
            cover = clamp01(0.5 - d)
            if cover <= 0.0:
                continue
            canvas.blend(x, y, fill_at(x, y), cover)
            canvas.blend(x, y, outline, cover * clamp01(d + outline_width + 0.5))


# --- the twelve button pieces ----------------------------------------------------------------------
# A face is a left cap, a middle slice stretched across and a right cap, each 18 x 24.

LOOKS = {  # (fill at the centre, outline, lighter top)
    "normal": ((232, 232, 232), (150, 150, 150), (252, 252, 252)),
    "hot": ((201, 216, 231), (118, 148, 182), (228, 236, 245)),
    "pressed": ((95, 151, 208), (46, 90, 140), (128, 176, 224)),
    "default": ((142, 196, 251), (66, 124, 186), (192, 224, 255)),
}
PIECE_IDS = {  # look: (right cap, left cap, middle)
    "normal": (123, 124, 125),
    "default": (126, 127, 128),
    "hot": (129, 130, 131),
    "pressed": (132, 133, 134),
}


def button_pieces(look):
    fill, outline, highlight = LOOKS[look]

    def fill_at(_x, y):
        t = (y + 0.5) / 12.0
        if y < 12:  # a soft gloss on the upper half, the given colour across the middle
            return mix(highlight, fill, clamp01(t) ** 0.8)
        return mix(fill, mix(fill, (0, 0, 0), 0.08), (y - 12) / 12.0)

    face = Canvas(54, 24, BACKGROUND)
    fill_shape(face, lambda px, py: rounded_rect_distance(px, py, 0.5, 0.5, 53.5, 23.5, 11.0),
               fill_at, outline)
    return face.crop(36, 0, 18, 24), face.crop(0, 0, 18, 24), face.crop(18, 0, 18, 24)


# --- the panel buttons -------------------------------------------------------------------------------

def logo_button(base, lit):
    """The logo button: a steel-blue disc with a draped V; lit, it brightens and gains a halo."""
    c = base.crop(12, 13, 54, 54)
    disc = (84, 150, 204) if lit else STEEL_BLUE
    rim = (36, 80, 128)
    if lit:
        for y in range(54):
            for x in range(54):
                d = math.hypot(x + 0.5 - 27, y + 0.5 - 27)
                c.blend(x, y, (150, 205, 255), 0.55 * clamp01((27.5 - d) / 5.0))

    def fill_at(x, y):
        t = clamp01((y - 4) / 46.0)
        return mix(mix(disc, (255, 255, 255), 0.35), mix(disc, (0, 0, 40), 0.2), t)

    fill_shape(c, lambda px, py: math.hypot(px - 27, py - 27) - 22.5, fill_at, rim, 1.2)
    for y in range(54):  # a fold of light across the disc
        for x in range(54):
            inside = clamp01(22.0 - math.hypot(x + 0.5 - 27, y + 0.5 - 27))
            band = math.exp(-((x - 0.55 * y - 8) / 5.0) ** 2)
            c.blend(x, y, (255, 255, 255), 0.18 * band * inside)
    draw_text(c, "V", 27 - text_width("V", 22, 4.2) / 2.0, 14.5, 22, 4.2,
              (255, 255, 255), (220, 235, 250))
    return c


def help_button(base, lit):
    c = base.crop(70, 49, 73, 40)
    fill = (70, 130, 180) if lit else (248, 250, 252)
    text_top, text_bottom = ((255, 255, 255), (230, 240, 250)) if lit else (STEEL_BLUE, (52, 98, 146))

    def fill_at(_x, y):
        return mix(mix(fill, (255, 255, 255), 0.25), mix(fill, (0, 0, 30), 0.1), y / 40.0)

    fill_shape(c, lambda px, py: rounded_rect_distance(px, py, 2.5, 5.5, 70.5, 34.5, 14.5),
               fill_at, (52, 98, 146) if lit else (120, 150, 180), 1.2)
    width = text_width("HELP", 12, 2.4)
    draw_text(c, "HELP", 36.5 - width / 2.0, 13.0, 12, 2.4, text_top, text_bottom)
    return c


# --- the pictures ------------------------------------------------------------------------------------

def about_picture():
    c = background(400, 300)
    draw_cloth(c, 1.0)
    cap, weight = 58, 9.0
    width = text_width("VELUMO", cap, weight)
    draw_text(c, "VELUMO", 200 - width / 2.0, 104, cap, weight, (98, 156, 206), (46, 96, 148),
              halo=((255, 255, 255), 0.75), shadow=0.35)
    tag = "CLOTH EFFECTS"
    tw = text_width(tag, 13, 2.2)
    draw_text(c, tag, 200 - tw / 2.0, 190, 13, 2.2, (60, 90, 130), (60, 90, 130),
              halo=((255, 255, 255), 0.6))
    return c


def panel_base():
    c = background(360, 100, (250, 251, 253), (226, 232, 240))
    draw_cloth(c, 0.75, phase=1.2)
    return c


def panel_banner(base, variant, logo, help_normal):
    c = Canvas(base.width, base.height)
    c.paste(base, 0, 0)
    draw_text(c, "VELUMO", 160, 16, 30, 5.0, (98, 156, 206), (46, 96, 148),
              halo=((255, 255, 255), 0.7), shadow=0.25)
    draw_text(c, variant.upper(), 162, 62, 15, 2.6, (88, 66, 150), (70, 52, 124),
              halo=((255, 255, 255), 0.6))
    c.paste(logo, 12, 13)
    c.paste(help_normal, 70, 49)
    return c


def main():
    out, variants = sys.argv[1], sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    for look, ids in PIECE_IDS.items():
        for piece_id, piece in zip(ids, button_pieces(look)):
            piece.save_bmp(os.path.join(out, "bitmap%d.bmp" % piece_id))
    about_picture().save_bmp(os.path.join(out, "bitmap780.bmp"))
    base = panel_base()
    buttons = {782: logo_button(base, False), 783: logo_button(base, True),
               784: help_button(base, False), 785: help_button(base, True)}
    for bitmap_id, picture in buttons.items():
        picture.save_bmp(os.path.join(out, "bitmap%d.bmp" % bitmap_id))
    for variant in variants:
        banner = panel_banner(base, variant, buttons[782], buttons[784])
        banner.save_bmp(os.path.join(out, "bitmap781-%s.bmp" % variant))
        banner.save_png(os.path.join(out, "panel-%s.png" % variant))


if __name__ == "__main__":
    main()
