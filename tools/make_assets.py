#!/usr/bin/env python3
"""Makes the artwork and sounds of the default scene (scene/assets): the Moonvale AR logo and
wordmark, the splash pictures and backgrounds, the menu icons and highlight, the pop-up
pictures, the nine printable markers, the four photo frames, the placement indicator and
plane look, and the five sounds.

Standard library only, so that anyone can make them again:  python3 tools/make_assets.py
(about a minute). The outputs are committed; the app and its tests never run this.
"""
import math
import os
import random
import struct
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from art import (Canvas, arc, circle, hexcolor, intersect, mix, moved, polygon, ring, rrect, save, segment,  # noqa: E402
                 subtract, union, vertical)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scene", "assets")

# The brand's colours: a night sky, a violet glow, the moon's gold, the valley's teal.
NIGHT = hexcolor("#0E1230")
NIGHT2 = hexcolor("#1C1F4E")
DUSK = hexcolor("#3A2470")
VIOLET = hexcolor("#7B5CFF")
LAVENDER = hexcolor("#C9BCFF")
GOLD = hexcolor("#F4C96B")
TEAL = hexcolor("#3FC1B5")
WHITE = (1.0, 1.0, 1.0, 1.0)
INK = hexcolor("#141414")


def out(*parts):
    return os.path.join(ROOT, *parts)


def report(path, size):
    print(f"{os.path.relpath(path, os.path.join(ROOT, '..', '..')):50s} {size:7d} bytes")


def write(canvas, *parts, palette=True):
    path = out(*parts)
    report(path, save(canvas, path, palette))


# ---- the lettering: a geometric stroke alphabet for the wordmark and the marker labels -----

# Strokes in units of the cap height, y up from the baseline: ("l", x0, y0, x1, y1) lines and
# ("a", cx, cy, r, from, to) arcs in degrees; the number is the advance.
GLYPHS = {
    "M": (0.95, [("l", 0, 0, 0, 1), ("l", 0, 1, 0.475, 0.36), ("l", 0.475, 0.36, 0.95, 1), ("l", 0.95, 1, 0.95, 0)]),
    "O": (1.0, [("a", 0.5, 0.5, 0.5, 0, 360)]),
    "N": (0.8, [("l", 0, 0, 0, 1), ("l", 0, 1, 0.8, 0), ("l", 0.8, 0, 0.8, 1)]),
    "V": (0.9, [("l", 0, 1, 0.45, 0), ("l", 0.45, 0, 0.9, 1)]),
    "A": (0.9, [("l", 0, 0, 0.45, 1), ("l", 0.45, 1, 0.9, 0), ("l", 0.21, 0.36, 0.69, 0.36)]),
    "L": (0.6, [("l", 0, 1, 0, 0), ("l", 0, 0, 0.6, 0)]),
    "E": (0.62, [("l", 0, 0, 0, 1), ("l", 0, 1, 0.62, 1), ("l", 0, 0.5, 0.52, 0.5), ("l", 0, 0, 0.62, 0)]),
    "R": (0.72, [("l", 0, 0, 0, 1), ("l", 0, 1, 0.42, 1), ("a", 0.42, 0.74, 0.26, -90, 90), ("l", 0.42, 0.48, 0, 0.48),
                 ("l", 0.36, 0.48, 0.72, 0)]),
    "K": (0.72, [("l", 0, 0, 0, 1), ("l", 0.7, 1, 0, 0.36), ("l", 0.24, 0.6, 0.72, 0)]),
    " ": (0.4, []),
}
# Digits on seven rounded segments.
_SEG = {"a": (0, 1, 0.6, 1), "b": (0.6, 1, 0.6, 0.5), "c": (0.6, 0.5, 0.6, 0), "d": (0, 0, 0.6, 0),
        "e": (0, 0.5, 0, 0), "f": (0, 1, 0, 0.5), "g": (0, 0.5, 0.6, 0.5)}
for _d, _segs in zip("0123456789", ["abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"]):
    GLYPHS[_d] = (0.6, [("l",) + _SEG[s] for s in _segs])
GLYPHS["1"] = (0.6, [("l", 0.42, 0, 0.42, 1), ("l", 0.42, 1, 0.16, 0.78)])


def lettering(text, x, baseline, height, weight=0.15, tracking=0.3):
    """The shapes of `text` set from (x, baseline); returns (shapes, width in pixels)."""
    shapes, r = [], height * weight / 2
    for ch in text:
        advance, strokes = GLYPHS[ch]
        for s in strokes:
            if s[0] == "l":
                shapes.append(segment(x + s[1] * height, baseline - s[2] * height, x + s[3] * height, baseline - s[4] * height, r))
            else:
                shapes.append(arc(x + s[1] * height, baseline - s[2] * height, s[3] * height - 0 * r, s[4], s[5], 2 * r))
        x += (advance + tracking) * height
    return shapes, x


def text_width(text, height, tracking=0.3):
    return sum((GLYPHS[c][0] + tracking) * height for c in text) - tracking * height


# ---- brand ------------------------------------------------------------------------------

def valley(w, base, heights, seed, count=3):
    """Rolling hills: `count` curves from back to front, each a sum of sines whose top lies
    at `base` minus up to `heights` pixels; paint below each with Canvas.paint_below."""
    rng = random.Random(seed)
    layers = []
    for k in range(count):
        ph = [rng.uniform(0, 6.28) for _ in range(3)]
        fr = [rng.uniform(1.2, 2.2), rng.uniform(2.5, 4.5), rng.uniform(6, 9)]
        amp = heights * (1 - 0.28 * k)
        top = base + k * heights * 0.45

        def curve(x, ph=ph, fr=fr, amp=amp, top=top):
            u = x / w
            return top - amp * (0.55 + 0.3 * math.sin(fr[0] * u * 3.1 + ph[0]) + 0.12 * math.sin(fr[1] * u * 3.1 + ph[1])
                                + 0.04 * math.sin(fr[2] * u * 3.1 + ph[2]))
        layers.append(curve)
    return layers


def crescent(cx, cy, r, cut=0.78, dx=0.42, dy=-0.25):
    return subtract(circle(cx, cy, r), circle(cx + dx * r, cy + dy * r, r * cut))


def emblem(size):
    """The round Moonvale badge: a crescent over a valley under the stars."""
    c = Canvas(size, size)
    s = size
    disc = circle(s / 2, s / 2, s / 2 - 3)
    c.paint(disc, vertical(NIGHT2, DUSK, 0, s))
    rng = random.Random(7)
    for _ in range(14):
        x, y = rng.uniform(0.15, 0.85) * s, rng.uniform(0.12, 0.5) * s
        c.paint(intersect(circle(x, y, rng.uniform(0.006, 0.014) * s), disc), mix(WHITE, LAVENDER, rng.random()))
    c.paint(circle(s * 0.62, s * 0.36, s * 0.2), (GOLD[0], GOLD[1], GOLD[2], 0.18), feather=s * 0.08)
    c.paint(crescent(s * 0.62, s * 0.36, s * 0.16), GOLD)
    colours = [hexcolor("#4B3A9E"), hexcolor("#2F8F9A"), TEAL]
    for k, hill in enumerate(valley(s, s * 0.74, s * 0.16, 3)):
        c.paint_below(hill, colours[k], clip=disc)
    c.paint(ring(s / 2, s / 2, s / 2 - 5, 6), LAVENDER)
    return c


def wordmark(height, colour=WHITE, accent=GOLD):
    """MOONVALE AR in the stroke alphabet; AR in the accent colour."""
    pad = int(height * 0.2)
    w = int(text_width("MOONVALE AR", height)) + 2 * pad
    c = Canvas(w, int(height * 1.4))
    base = height * 1.2
    shapes, x = lettering("MOONVALE ", pad, base, height)
    for sh in shapes:
        c.paint(sh, colour)
    shapes, _ = lettering("AR", x, base, height)
    for sh in shapes:
        c.paint(sh, accent)
    return c


def logo():
    """The badge above the wordmark: the splash's first picture shows it."""
    mark = wordmark(72)
    badge = emblem(360)
    c = Canvas(max(mark.w, badge.w), badge.h + 40 + mark.h)
    c.blit(badge, (c.w - badge.w) // 2, 0)
    c.blit(mark, (c.w - mark.w) // 2, badge.h + 40)
    return c


def night_sky(w, h, top, bottom, seed, stars=120, moon=None, hills=True):
    c = Canvas(w, h)
    c.fill_rows(lambda y: mix(top, bottom, y / (h - 1)))
    rng = random.Random(seed)
    for _ in range(stars):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.62) ** 1.0
        r = rng.choice([0.6, 0.8, 0.8, 1.1, 1.5])
        c.paint(circle(x, y, r), mix(WHITE, LAVENDER, rng.random()) [:3] + (rng.uniform(0.45, 1.0),))
    if moon:
        mx, my, mr = moon
        c.paint(circle(mx, my, mr * 2.4), (GOLD[0], GOLD[1], GOLD[2], 0.10), feather=mr * 1.6)
        c.paint(crescent(mx, my, mr), GOLD)
    if hills:
        colours = [hexcolor("#2B1F63"), hexcolor("#1F3F6E"), hexcolor("#163A4F")]
        for k, hill in enumerate(valley(w, h * 0.8, h * 0.09, seed)):
            c.paint_below(hill, colours[k])
    return c


# ---- icons (white on transparent, tinted by the images that show them) ---------------------

def icon_home(s):
    c, k = Canvas(s, s), s / 96
    c.paint(union(segment(14 * k, 46 * k, 48 * k, 16 * k, 6 * k), segment(48 * k, 16 * k, 82 * k, 46 * k, 6 * k)), WHITE)
    body = subtract(rrect(24 * k, 40 * k, 72 * k, 84 * k, 8 * k), rrect(30 * k, 46 * k, 66 * k, 78 * k, 3 * k))
    c.paint(body, WHITE)
    c.paint(rrect(42 * k, 58 * k, 54 * k, 84 * k, 3 * k), WHITE)
    return c


def icon_photo(s):
    c, k = Canvas(s, s), s / 96
    c.paint(subtract(rrect(10 * k, 28 * k, 86 * k, 80 * k, 12 * k), rrect(16 * k, 34 * k, 80 * k, 74 * k, 7 * k)), WHITE)
    c.paint(rrect(34 * k, 18 * k, 62 * k, 32 * k, 5 * k), WHITE)
    c.paint(ring(48 * k, 54 * k, 13 * k, 6 * k), WHITE)
    c.paint(circle(72 * k, 42 * k, 3.5 * k), WHITE)
    return c


def icon_scan(s):
    c, k = Canvas(s, s), s / 96
    r = 5 * k
    for x, y, dx, dy in ((12, 12, 1, 1), (84, 12, -1, 1), (12, 84, 1, -1), (84, 84, -1, -1)):
        c.paint(union(segment(x * k, y * k, (x + 20 * dx) * k, y * k, r), segment(x * k, y * k, x * k, (y + 20 * dy) * k, r)), WHITE)
    c.paint(crescent(48 * k, 48 * k, 17 * k), WHITE)
    return c


def icon_live(s):
    c, k = Canvas(s, s), s / 96
    c.paint(subtract(rrect(8 * k, 22 * k, 88 * k, 76 * k, 10 * k), rrect(14 * k, 28 * k, 82 * k, 70 * k, 5 * k)), WHITE)
    c.paint(polygon([(40 * k, 36 * k), (62 * k, 49 * k), (40 * k, 62 * k)]), WHITE)
    c.paint(segment(34 * k, 86 * k, 62 * k, 86 * k, 4 * k), WHITE)
    c.paint(segment(48 * k, 76 * k, 48 * k, 86 * k, 3 * k), WHITE)
    return c


def icon_settings(s):
    c, k = Canvas(s, s), s / 96
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        ca, sa = math.cos(a), math.sin(a)
        pts = [(-7, 22), (7, 22), (6, 40), (-6, 40)]
        teeth.append(polygon([(48 * k + (px * ca - py * sa) * k, 48 * k + (px * sa + py * ca) * k) for px, py in pts]))
    gear = union(circle(48 * k, 48 * k, 28 * k), *teeth)
    c.paint(subtract(gear, circle(48 * k, 48 * k, 12 * k)), WHITE)
    return c


def speaker(s, sounding):
    c, k = Canvas(s, s), s / 96
    c.paint(union(rrect(14 * k, 36 * k, 32 * k, 60 * k, 3 * k), polygon([(28 * k, 36 * k), (50 * k, 18 * k), (50 * k, 78 * k), (28 * k, 60 * k)])), WHITE)
    if sounding:
        c.paint(arc(50 * k, 48 * k, 16 * k, -45, 45, 6 * k), WHITE)
        c.paint(arc(50 * k, 48 * k, 30 * k, -48, 48, 6 * k), WHITE)
    else:
        c.paint(union(segment(62 * k, 36 * k, 84 * k, 60 * k, 3.5 * k), segment(84 * k, 36 * k, 62 * k, 60 * k, 3.5 * k)), WHITE)
    return c


def simple_icon(s, kind):
    """Small control icons: back arrow, play, pause, restart, close cross."""
    c, k = Canvas(s, s), s / 96
    w = 7 * k
    if kind == "back":
        c.paint(union(segment(58 * k, 20 * k, 30 * k, 48 * k, w), segment(30 * k, 48 * k, 58 * k, 76 * k, w)), WHITE)
    elif kind == "play":
        c.paint(polygon([(30 * k, 18 * k), (78 * k, 48 * k), (30 * k, 78 * k)]), WHITE)
    elif kind == "pause":
        c.paint(rrect(26 * k, 20 * k, 42 * k, 76 * k, 4 * k), WHITE)
        c.paint(rrect(54 * k, 20 * k, 70 * k, 76 * k, 4 * k), WHITE)
    elif kind == "restart":
        c.paint(arc(48 * k, 50 * k, 26 * k, 120, 420, w), WHITE)
        c.paint(polygon([(18 * k, 14 * k), (40 * k, 30 * k), (16 * k, 40 * k)]), WHITE)
    elif kind == "close":
        c.paint(union(segment(24 * k, 24 * k, 72 * k, 72 * k, w), segment(72 * k, 24 * k, 24 * k, 72 * k, w)), WHITE)
    return c


def scan_frame(s, length=150, width=16):
    """The scan prompt's viewfinder: four rounded corner brackets."""
    c, m, r = Canvas(s, s), width, width / 2
    for x, y, dx, dy in ((m, m, 1, 1), (s - m, m, -1, 1), (m, s - m, 1, -1), (s - m, s - m, -1, -1)):
        c.paint(union(segment(x, y, x + length * dx, y, r), segment(x, y, x, y + length * dy, r)), WHITE)
    return c


def highlight(w, h):
    """The menu's highlight: a violet pill with a soft glow that glides behind the chosen entry."""
    c = Canvas(w, h)
    c.paint(rrect(4, 4, w - 4, h - 4, 40), (VIOLET[0], VIOLET[1], VIOLET[2], 0.35), feather=8)
    c.paint(rrect(10, 10, w - 10, h - 10, 34), vertical(hexcolor("#8E73FF"), hexcolor("#5D3FE0"), 10, h - 10))
    return c


# ---- pop-up pictures ----------------------------------------------------------------------

def popup_lost(s):
    """A marker card out of the camera's corners, with a question of where it went."""
    c, k = Canvas(s, s), s / 200
    for x, y, dx, dy in ((20, 20, 1, 1), (180, 20, -1, 1), (20, 180, 1, -1), (180, 180, -1, -1)):
        c.paint(union(segment(x * k, y * k, (x + 34 * dx) * k, y * k, 6 * k), segment(x * k, y * k, x * k, (y + 34 * dy) * k, 6 * k)), LAVENDER)
    card = polygon([(108 * k, 58 * k), (168 * k, 84 * k), (142 * k, 146 * k), (82 * k, 120 * k)])
    c.paint(card, WHITE)
    c.paint(moved(crescent(125 * k, 102 * k, 17 * k), 0, 0), VIOLET)
    c.paint(ring(70 * k, 112 * k, 26 * k, 9 * k), GOLD)
    c.paint(segment(88 * k, 132 * k, 110 * k, 156 * k, 7 * k), GOLD)
    return c


def popup_moon(s):
    """The friendly moon of the information pop-ups."""
    c, k = Canvas(s, s), s / 200
    c.paint(circle(100 * k, 100 * k, 92 * k), vertical(NIGHT2, DUSK, 0, s))
    c.paint(circle(100 * k, 100 * k, 60 * k), (GOLD[0], GOLD[1], GOLD[2], 0.16), feather=30 * k)
    c.paint(crescent(100 * k, 100 * k, 54 * k), GOLD)
    rng = random.Random(11)
    for _ in range(7):
        c.paint(circle(rng.uniform(40, 160) * k, rng.uniform(30, 80) * k, 2.2 * k), WHITE)
    c.paint(ring(100 * k, 100 * k, 92 * k, 6 * k), LAVENDER)
    return c


def popup_door(s):
    """The exit pop-up's picture: a door left ajar under the moon."""
    c, k = Canvas(s, s), s / 200
    c.paint(subtract(rrect(50 * k, 30 * k, 150 * k, 180 * k, 10 * k), rrect(62 * k, 42 * k, 138 * k, 180 * k, 4 * k)), LAVENDER)
    c.paint(polygon([(62 * k, 42 * k), (112 * k, 54 * k), (112 * k, 190 * k), (62 * k, 180 * k)]), VIOLET)
    c.paint(circle(100 * k, 118 * k, 6 * k), GOLD)
    c.paint(crescent(160 * k, 34 * k, 18 * k), GOLD)
    return c


# ---- markers --------------------------------------------------------------------------------

MARKER_INKS = [hexcolor("#141414"), hexcolor("#F7F5EF"), hexcolor("#5B3FD6"), hexcolor("#F2B84B"), hexcolor("#1F8C84"),
               hexcolor("#D9567A")]


def marker_layout(number, size=480):
    """The shapes of marker `number` as plain figures (the video generator animates them):
    a seeded, asymmetric scatter of ("circle", x, y, r), ("ring", x, y, r, width),
    ("polygon", points), ("segment", x0, y0, x1, y1, half width) and ("rect", x0, y0, x1, y1)
    figures, each with its ink (an index into MARKER_INKS), back to front."""
    rng = random.Random(9000 + number * 37)
    border = size * 0.07
    inner = (border, border, size - border, size - border)
    figures = []
    for _ in range(70):
        kind = rng.random()
        x, y = rng.uniform(inner[0], inner[2]), rng.uniform(inner[1], inner[3])
        r = size * rng.choice([0.02, 0.03, 0.05, 0.08, 0.12, 0.16]) * (1 if kind > 0.3 else 0.7)
        ink = rng.choice([0, 0, 2, 3, 4, 5, 0, 2])
        if kind < 0.25:
            figures.append((("circle", x, y, r), ink))
        elif kind < 0.4:
            figures.append((("ring", x, y, r, r * rng.uniform(0.25, 0.5)), ink))
        elif kind < 0.65:
            n = rng.choice([3, 3, 4, 5])
            a0 = rng.uniform(0, 6.28)
            pts = [(x + r * rng.uniform(0.7, 1.4) * math.cos(a0 + i * 6.28 / n), y + r * rng.uniform(0.7, 1.4) * math.sin(a0 + i * 6.28 / n))
                   for i in range(n)]
            figures.append((("polygon", pts), ink))
        elif kind < 0.85:
            a = rng.uniform(0, 3.14)
            ln = r * rng.uniform(1.5, 3.5)
            figures.append((("segment", x, y, x + ln * math.cos(a), y + ln * math.sin(a), size * rng.choice([0.008, 0.012, 0.02])), ink))
        else:
            w, h = r * rng.uniform(0.6, 1.8), r * rng.uniform(0.6, 1.8)
            figures.append((("rect", x - w / 2, y - h / 2, x + w / 2, y + h / 2), ink))
    return figures


def marker_crescent(number, size=480):
    """Where the brand's crescent sits on marker `number`: (x, y, r)."""
    return size * 0.16 + number * size * 0.06, size * 0.2 + (number % 3) * size * 0.1, size * 0.06


def marker(number, size=480):
    """A printable image target: the scatter of marker_layout in inks of well-spread
    brightness (corners and edges at every scale for the tracker), the marker's number, and
    a thick frame with one notched corner so that no turn looks like another."""
    c = Canvas(size, size, MARKER_INKS[1])
    border = size * 0.07
    inner = (border, border, size - border, size - border)
    makers = {"circle": circle, "ring": ring, "polygon": polygon, "segment": segment, "rect": lambda *a: rrect(*a, 0)}
    window = rrect(*inner, 0)
    for figure, ink in marker_layout(number, size):
        c.paint(intersect(makers[figure[0]](*figure[1:]), window), MARKER_INKS[ink], feather=0.01)
    # The number on a plate, and the brand's crescent.
    plate = (size * 0.56, size * 0.68, size * 0.9, size * 0.9)
    c.paint(rrect(*plate, size * 0.03), MARKER_INKS[0], feather=0.01)
    digits, _ = lettering(f"{number:02d}", plate[0] + size * 0.05, plate[3] - size * 0.045, size * 0.13, weight=0.2, tracking=0.35)
    for d in digits:
        c.paint(d, MARKER_INKS[1], feather=0.01)
    c.paint(crescent(*marker_crescent(number, size)), MARKER_INKS[3], feather=0.01)
    # The frame, notched at the top-left corner.
    c.paint(subtract(rrect(0, 0, size, size, 0), rrect(*inner, 0)), MARKER_INKS[0], feather=0.01)
    c.paint(rrect(border * 0.35, border * 0.35, border * 2.2, border * 2.2, 0), MARKER_INKS[1], feather=0.01)
    c.paint(rrect(border * 0.7, border * 0.7, border * 1.85, border * 1.85, 0), MARKER_INKS[0], feather=0.01)
    return c


# ---- photo frames -----------------------------------------------------------------------------

def frame(kind, w=512, h=640):
    """A decorative border with a transparent middle; shown on a 3D quad of the frame holder."""
    c = Canvas(w, h)
    if kind == 0:  # Gold: a moulded gilt border with corner rosettes.
        c.paint(rrect(0, 0, w, h, 18), vertical(hexcolor("#F7DC8C"), hexcolor("#B8862E"), 0, h))
        c.paint(rrect(30, 30, w - 30, h - 30, 8), hexcolor("#8A5F1C"))
        c.paint(rrect(40, 40, w - 40, h - 40, 6), hexcolor("#F4D27A"))
        for x, y in ((34, 34), (w - 34, 34), (34, h - 34), (w - 34, h - 34)):
            c.paint(circle(x, y, 22), hexcolor("#FFF1B8"))
            c.paint(ring(x, y, 13, 5), hexcolor("#9C6B20"))
        c.cut(rrect(52, 52, w - 52, h - 52, 4))
    elif kind == 1:  # Night: a midnight border full of stars with the crescent on top.
        c.paint(rrect(0, 0, w, h, 28), vertical(NIGHT2, DUSK, 0, h))
        rng = random.Random(21)
        for _ in range(90):
            x, y = rng.uniform(8, w - 8), rng.uniform(8, h - 8)
            if 56 < x < w - 56 and 96 < y < h - 56:
                continue
            c.paint(circle(x, y, rng.choice([1.5, 2, 2.5, 3.5])), mix(WHITE, GOLD, rng.random()))
        c.paint(crescent(w / 2, 46, 30), GOLD)
        c.paint(ring(w / 2, h / 2, 0, 0), WHITE)
        c.cut(rrect(56, 96, w - 56, h - 56, 14))
        c.paint(subtract(rrect(50, 90, w - 50, h - 50, 18), rrect(56, 96, w - 56, h - 56, 14)), LAVENDER)
    elif kind == 2:  # Instant: a white instant-photo card with a broad caption strip.
        c.paint(rrect(0, 0, w, h, 10), hexcolor("#FBFAF6"))
        c.cut(rrect(34, 34, w - 34, h - 150, 2))
        size = 40
        shapes, _ = lettering("MOONVALE", (w - text_width("MOONVALE", size)) / 2, h - 56, size, weight=0.14)
        for s in shapes:
            c.paint(s, hexcolor("#5B3FD6"))
        c.paint(crescent(w / 2, h - 118, 16), GOLD)
    else:  # Valley: teal hills along the bottom, a violet sky band on top.
        c.paint(rrect(0, 0, w, h, 24), vertical(hexcolor("#6C4FE8"), hexcolor("#3FC1B5"), 0, h))
        c.cut(rrect(44, 44, w - 44, h - 140, 18))
        colours = [hexcolor("#2F8F9A"), hexcolor("#236F78"), hexcolor("#164A52")]
        for k, hill in enumerate(valley(w, h - 60, 60, 5)):
            c.paint_below(hill, colours[k], clip=rrect(0, 0, w, h, 24))
        for x in (70, 150, 250, 370, 440):
            c.paint(circle(x, 22, 4), WHITE)
    return c


def thumbnail(source, w, h):
    """A box-filtered smaller copy (the frame strip shows the frames at button size)."""
    c = Canvas(w, h)
    fx, fy = source.w / w, source.h / h
    for y in range(h):
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            n = 0
            for sy in range(int(y * fy), max(int(y * fy) + 1, int((y + 1) * fy))):
                for sx in range(int(x * fx), max(int(x * fx) + 1, int((x + 1) * fx))):
                    p = source.pixel(sx, sy)
                    acc[0] += p[0] * p[3]
                    acc[1] += p[1] * p[3]
                    acc[2] += p[2] * p[3]
                    acc[3] += p[3]
                    n += 1
            a = acc[3] / n
            c.put(x, y, (acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], a) if acc[3] > 0 else (0, 0, 0, 0))
    return c


# ---- AR looks -----------------------------------------------------------------------------------

def indicator(s):
    """The placement indicator, lying on the found surface: a ring with four ticks and a dot."""
    c = Canvas(s, s)
    m = s / 2
    c.paint(circle(m, m, s * 0.46), (VIOLET[0], VIOLET[1], VIOLET[2], 0.22))
    c.paint(ring(m, m, s * 0.4, s * 0.05), WHITE)
    for a in range(0, 360, 90):
        ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
        c.paint(segment(m + ca * s * 0.26, m + sa * s * 0.26, m + ca * s * 0.33, m + sa * s * 0.33, s * 0.02), WHITE)
    c.paint(circle(m, m, s * 0.05), GOLD)
    return c


def glow(w, h):
    """The soft violet halo behind a marker's video screen."""
    c = Canvas(w, h)
    m = min(w, h) * 0.16
    c.paint(rrect(m, m, w - m, h - m, m), (VIOLET[0], VIOLET[1], VIOLET[2], 0.85), feather=m * 1.6)
    return c


def plane_look(s):
    """A detected surface: a soft patch of dots, fading towards its edge."""
    c = Canvas(s, s)
    step = s / 16
    for j in range(16):
        for i in range(16):
            x, y = (i + 0.5) * step, (j + 0.5) * step
            fade = max(0.0, 1 - math.hypot(x - s / 2, y - s / 2) / (s / 2))
            if fade > 0:
                c.paint(circle(x, y, s * 0.012), (1, 1, 1, 0.85 * fade))
    c.paint(ring(s / 2, s / 2, s * 0.47, s * 0.012), (LAVENDER[0], LAVENDER[1], LAVENDER[2], 0.6))
    return c


# ---- sounds ---------------------------------------------------------------------------------------

def bell(freq, t, decay):
    """A soft bell: a few inharmonic partials, each fading at its own rate."""
    partials = ((1.0, 1.0), (2.0, 0.35), (2.76, 0.16), (5.4, 0.05))
    return sum(a * math.exp(-t * decay * (1 + 0.6 * p)) * math.sin(2 * math.pi * freq * p * t) for p, a in partials) / 1.56


def sound(path, notes, length, rate=22050, volume=0.5):
    """notes: (start seconds, frequency, decay per second); mixed, with a 3 ms fade-in each."""
    n = int(rate * length)
    frames = bytearray()
    for i in range(n):
        t = i / rate
        v = 0.0
        for start, freq, decay in notes:
            if t >= start:
                u = t - start
                v += bell(freq, u, decay) * min(1.0, u / 0.003)
        v *= min(1.0, (n - i) / (rate * 0.01))
        frames.extend(struct.pack("<h", int(max(-1.0, min(1.0, v * volume)) * 32767)))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    report(path, os.path.getsize(path))


def click(path, rate=22050):
    """A short, soft tap: a damped high note with a touch of noise at its start."""
    rng = random.Random(3)
    n = int(rate * 0.045)
    frames = bytearray()
    for i in range(n):
        t = i / rate
        v = 0.55 * math.exp(-t * 110) * math.sin(2 * math.pi * 1480 * t) + 0.25 * math.exp(-t * 60) * math.sin(2 * math.pi * 740 * t)
        v += 0.12 * math.exp(-t * 900) * rng.uniform(-1, 1)
        frames.extend(struct.pack("<h", int(max(-1.0, min(1.0, v * 0.8)) * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    report(path, os.path.getsize(path))


# ---- all of it ---------------------------------------------------------------------------------

def outputs():
    """Every output: (path parts, how to make it, whether a palette is allowed)."""
    ui = ("ui",)
    yield ui + ("logo.png",), logo, False
    yield ui + ("wordmark.png",), lambda: wordmark(56), False
    yield ui + ("emblem.png",), lambda: emblem(420), False
    yield ui + ("emblem_small.png",), lambda: emblem(180), False
    yield ui + ("splash1.png",), lambda: night_sky(540, 1170, hexcolor("#090B24"), hexcolor("#2E2168"), 1, moon=(96, 110, 26)), False
    yield ui + ("splash2.png",), lambda: night_sky(540, 1170, hexcolor("#2A1E6E"), hexcolor("#F0A477"), 2, stars=60, moon=(440, 110, 30)), False
    yield ui + ("background.png",), lambda: night_sky(540, 1170, hexcolor("#0A0D26"), hexcolor("#231C52"), 4, stars=90), False
    for name, fn in (("home", icon_home), ("photo", icon_photo), ("scan", icon_scan), ("live", icon_live), ("settings", icon_settings)):
        yield ui + (f"icon_{name}.png",), (lambda fn=fn: fn(96)), True
    yield ui + ("icon_scan_large.png",), lambda: icon_scan(120), True
    for kind in ("back", "play", "pause", "restart", "close"):
        yield ui + (f"icon_{kind}.png",), (lambda kind=kind: simple_icon(72, kind)), True
    yield ui + ("sound_on.png",), lambda: speaker(96, True), True
    yield ui + ("sound_off.png",), lambda: speaker(96, False), True
    yield ui + ("icon_sound.png",), lambda: speaker(72, True), True
    yield ui + ("icon_muted.png",), lambda: speaker(72, False), True
    yield ui + ("highlight.png",), lambda: highlight(200, 196), False
    yield ui + ("scan_frame.png",), lambda: scan_frame(720), True
    yield ui + ("popup_lost.png",), lambda: popup_lost(200), False
    yield ui + ("popup_moon.png",), lambda: popup_moon(200), False
    yield ui + ("popup_door.png",), lambda: popup_door(200), False
    yield ("ar", "indicator.png"), lambda: indicator(256), False
    yield ("ar", "plane.png"), lambda: plane_look(256), False
    yield ("ar", "glow.png"), lambda: glow(192, 288), False
    for n in range(1, 10):
        yield ("markers", f"Marker{n:02d}.png"), (lambda n=n: marker(n)), True
    for k in range(4):
        yield ("frames", f"frame{k}.png"), (lambda k=k: frame(k)), False
        yield ("frames", f"frame{k}_thumb.png"), (lambda k=k: thumbnail(frame(k), 128, 160)), False


def make_sounds():
    sounds = out("sounds")
    click(os.path.join(sounds, "click.wav"))
    sound(os.path.join(sounds, "unused.wav"), [(0, 440, 30)], 0.08)
    sound(os.path.join(sounds, "chime.wav"), [(0, 988, 9), (0.09, 1319, 8)], 0.55)
    sound(os.path.join(sounds, "enter.wav"), [(0, 523.25, 7), (0.08, 659.25, 7), (0.16, 783.99, 6), (0.24, 1046.5, 5)], 0.8)
    sound(os.path.join(sounds, "exit.wav"), [(0, 1046.5, 7), (0.08, 783.99, 7), (0.16, 659.25, 6), (0.24, 523.25, 5)], 0.8)


def main(only):
    """Makes everything, or with arguments only the outputs whose file names contain one."""
    for parts, make, palette in outputs():
        if not only or any(o in parts[-1] for o in only):
            write(make(), *parts, palette=palette)
    if not only or any(o in "sounds.wav" for o in only):
        make_sounds()


if __name__ == "__main__":
    main(sys.argv[1:])
