#!/usr/bin/python3
"""Makes the video clips people see: one per marker (scene/assets/videos/marker01..08.mp4),
the ticket's (ticket.mp4), the streaming screen's show (stream.mp4) and the Marker09 stream
of the content server (content/ftp/.../Marker09.mp4); and the synthetic 720p clip of the
decoding benchmark (bench/data/bench720.mp4).

The clips are committed; the app, the build and the tests never run this. Making them again
needs Debian's ffmpeg (libx264 and the native AAC encoder), python3-numpy and python3-pil:

    apt-get install -y ffmpeg python3-numpy python3-pil
    tools/make_videos.py [NAME...]     (Debian's /usr/bin/python3; NAME: marker01 ... marker08,
                                        ticket, stream, marker09, bench720; default: all)

About three minutes on eight cores (the clips are made side by side, one process each).
Everything is seeded and x264 runs on one thread with bit-exact muxing, so the same versions
of these packages make the same bytes.

Every clip is 720 x 1280 (the 9:16 of the surfaces that show it), 30 pictures a second, H.264
with a key frame at least every 2 s, AAC stereo at 48 kHz, the index at the front (+faststart:
the stream is served by plain HTTP servers that may not answer range requests), and painted
edge to edge. A marker's clip grows from its marker's own picture: its first picture is the
marker's scatter of shapes in the marker's inks (tools/make_assets.py: marker_layout), which
then comes alive in a way of its own and gathers again by the end, so that a looping player
shows no seam. The two long clips show where they are: the sky moves on, the moon crosses it,
and a clock in the corner counts the seconds.
"""
import math
import os
import random
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ProcessPoolExecutor

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_assets  # noqa: E402
from make_assets import GLYPHS, MARKER_INKS, marker_crescent, marker_layout, valley  # noqa: E402

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
VIDEOS = os.path.join(REPO, "scene", "assets", "videos")
UI = os.path.join(REPO, "scene", "assets", "ui")
MARKER09 = os.path.join(REPO, "content", "ftp", "1tamblinwork", "3212", "Harbell", "Marker09.mp4")

W, H, FPS = 720, 1280, 30
SS = 2  # pictures are painted this many times larger and box-filtered down (anti-aliasing)
RATE = 48000


def rgb(c):
    """A make_assets colour (floats) or '#RRGGBB' as 0-255 integers."""
    if isinstance(c, str):
        c = make_assets.hexcolor(c)
    return tuple(int(round(v * 255)) for v in c[:3])


INKS = [rgb(c) for c in MARKER_INKS]  # black, paper, violet, gold, teal, pink
GOLD = rgb(make_assets.GOLD)
CREAM = INKS[1]


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def ramp(t, a, b):
    return smooth((t - a) / (b - a))


# ---- painting ------------------------------------------------------------------------------

class Picture:
    """One picture being painted, in output pixels (y down); painted SS times larger."""

    def __init__(self, background):
        self.im = background.copy()
        self.draw = ImageDraw.Draw(self.im, "RGBA")

    def _fill(self, colour, alpha):
        return colour + (int(round(255 * max(0.0, min(1.0, alpha)))),)

    def circle(self, x, y, r, colour, alpha=1.0):
        if r <= 0.2:
            return
        self.draw.ellipse([(x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS], fill=self._fill(colour, alpha))

    def ring(self, x, y, r, width, colour, alpha=1.0):
        ro = r + width / 2
        if ro <= 0.2:
            return
        self.draw.ellipse([(x - ro) * SS, (y - ro) * SS, (x + ro) * SS, (y + ro) * SS], outline=self._fill(colour, alpha),
                          width=max(1, int(round(width * SS))))

    def polygon(self, points, colour, alpha=1.0):
        self.draw.polygon([(px * SS, py * SS) for px, py in points], fill=self._fill(colour, alpha))

    def stroke(self, x0, y0, x1, y1, r, colour, alpha=1.0):
        """A stroke with round ends, r its half width."""
        if alpha < 1.0:
            # Overlapping ends would show darker: a capsule as one polygon instead.
            a = math.atan2(y1 - y0, x1 - x0)
            pts = [(x1 + r * math.cos(a + math.pi / 2 - k * math.pi / 6), y1 + r * math.sin(a + math.pi / 2 - k * math.pi / 6)) for k in range(7)]
            pts += [(x0 + r * math.cos(a - math.pi / 2 - k * math.pi / 6), y0 + r * math.sin(a - math.pi / 2 - k * math.pi / 6)) for k in range(7)]
            self.polygon(pts, colour, alpha)
            return
        self.draw.line([(x0 * SS, y0 * SS), (x1 * SS, y1 * SS)], fill=self._fill(colour, alpha), width=max(1, int(round(2 * r * SS))))
        self.circle(x0, y0, r, colour, alpha)
        self.circle(x1, y1, r, colour, alpha)

    def sprite(self, image, x, y, alpha=1.0):
        """Pastes an RGBA sprite (already SS times larger) centred at (x, y)."""
        if alpha < 1.0:
            image = image.copy()
            image.putalpha(image.getchannel("A").point(lambda v: int(v * alpha)))
        self.im.paste(image, (int(round(x * SS - image.width / 2)), int(round(y * SS - image.height / 2))), image)

    def tinted(self, mask, colour, x, y, alpha=1.0):
        """Paints `colour` through an L mask (already SS times larger) centred at (x, y)."""
        if alpha < 1.0:
            mask = mask.point(lambda v: int(v * alpha))
        self.im.paste(colour, (int(round(x * SS - mask.width / 2)), int(round(y * SS - mask.height / 2)),
                               int(round(x * SS - mask.width / 2)) + mask.width, int(round(y * SS - mask.height / 2)) + mask.height), mask)

    def rgb_bytes(self):
        return self.im.reduce(SS).tobytes()


def gradient(stops):
    """A full-size background: colours at fractions of the height, blended between."""
    ys = np.linspace(0.0, 1.0, H * SS)
    fr = [s[0] for s in stops]
    col = np.stack([np.interp(ys, fr, [rgb(s[1])[i] for s in stops]) for i in range(3)], axis=1)
    img = np.repeat(col[:, None, :], W * SS, axis=1)
    return Image.fromarray(np.clip(img + 0.5, 0, 255).astype(np.uint8), "RGB")


def glow_mask(radius):
    """A soft round glow: an L mask falling off from the middle."""
    n = int(radius * 2 * SS) | 1
    yy, xx = np.mgrid[0:n, 0:n]
    d = np.hypot(xx - n / 2, yy - n / 2) / (n / 2)
    a = np.clip(1 - d, 0, 1) ** 2
    return Image.fromarray((a * 255).astype(np.uint8), "L")


def crescent_mask(r, angle=0.0):
    """The brand's crescent (a disc less an offset one, as in tools/make_assets.py), turned."""
    n = int(math.ceil(r * 2 * SS + 4))
    m = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(m)
    c = n / 2
    d.ellipse([c - r * SS, c - r * SS, c + r * SS, c + r * SS], fill=255)
    dx, dy = 0.42 * r * SS, -0.25 * r * SS
    ca, sa = math.cos(angle), math.sin(angle)
    dx, dy = dx * ca - dy * sa, dx * sa + dy * ca
    k = 0.78 * r * SS
    d.ellipse([c + dx - k, c + dy - k, c + dx + k, c + dy + k], fill=0)
    return m


class Moon:
    """The brand's moon: a gold crescent with a glow, cached by size."""

    def __init__(self):
        self.masks, self.glows = {}, {}

    def paint(self, pic, x, y, r, colour=GOLD, alpha=1.0, glow=0.35, angle=0.0):
        key = (int(round(r * 2)), int(round(angle * 100)))
        if key not in self.masks:
            self.masks[key] = crescent_mask(key[0] / 2, key[1] / 100)
        if glow > 0:
            gk = int(round(r * 2.6))
            if gk not in self.glows:
                self.glows[gk] = glow_mask(gk)
            pic.tinted(self.glows[gk], colour, x, y, alpha * glow)
        pic.tinted(self.masks[key], colour, x, y, alpha)


def hill_polygons(seed, base, height, count=3, shift=0.0):
    """The brand's rolling hills (make_assets.valley) as polygons, back to front; `shift`
    pans them (the front ones faster)."""
    out = []
    for k, curve in enumerate(valley(W, base, height, seed, count)):
        s = shift * (0.5 + 0.5 * k)
        pts = [(x, curve(x + s)) for x in range(-8, W + 9, 8)]
        out.append(pts + [(W + 8, H + 8), (-8, H + 8)])
    return out


def stars(seed, count, top, bottom, period=None):
    """Twinkling stars; with `period`, each twinkles a whole number of times in it (loops)."""
    rng = random.Random(seed)
    field = [(rng.uniform(0, W), rng.uniform(top, bottom), rng.choice([1.0, 1.2, 1.5, 2.0, 2.6]), rng.uniform(0, 6.28),
              rng.uniform(0.8, 2.5)) for _ in range(count)]
    if period:
        step = 2 * math.pi / period
        field = [(x, y, r, ph, max(1, round(speed / step)) * step) for x, y, r, ph, speed in field]
    return field


def paint_stars(pic, field, t, alpha=1.0, colour=(255, 255, 255)):
    for x, y, r, ph, speed in field:
        a = alpha * (0.55 + 0.45 * math.sin(ph + speed * t))
        if a > 0.02:
            pic.circle(x, y, r, colour, a)


def paint_text(pic, text, x, baseline, height, colour, weight=0.16, tracking=0.35, alpha=1.0):
    """Text in the stroke alphabet of tools/make_assets.py (digits, a few capitals, ':')."""
    r = height * weight / 2
    for ch in text:
        if ch == ":":
            for fy in (0.25, 0.72):
                pic.circle(x + 0.12 * height, baseline - fy * height, r * 1.15, colour, alpha)
            x += 0.55 * height
            continue
        advance, strokes = GLYPHS[ch]
        for s in strokes:
            if s[0] == "l":
                pic.stroke(x + s[1] * height, baseline - s[2] * height, x + s[3] * height, baseline - s[4] * height, r, colour, alpha)
            else:
                cx, cy, rr = x + s[1] * height, baseline - s[2] * height, s[3] * height
                if s[5] - s[4] >= 360:
                    pic.ring(cx, cy, rr, 2 * r, colour, alpha)
                else:
                    # Screen angles run clockwise in PIL, counter-clockwise in the glyphs.
                    pic.draw.arc([(cx - rr - r) * SS, (cy - rr - r) * SS, (cx + rr + r) * SS, (cy + rr + r) * SS], -s[5], -s[4],
                                 fill=pic._fill(colour, alpha), width=int(2 * r * SS))
        x += (advance + tracking) * height
    return x


def text_width(text, height, tracking=0.35):
    return sum(0.55 * height if c == ":" else (GLYPHS[c][0] + tracking) * height for c in text) - tracking * height


def clock(pic, t, x, y, height, colour, back, alpha=1.0):
    """The running clock of the long clips, on a rounded plate: minutes and seconds."""
    text = f"{int(t) // 60}:{int(t) % 60:02d}"
    w = text_width(text, height)
    pad = height * 0.45
    pic.draw.rounded_rectangle([(x - pad) * SS, (y - height - pad) * SS, (x + w + pad) * SS, (y + pad) * SS], radius=pad * SS,
                               fill=pic._fill(back, 0.55 * alpha))
    paint_text(pic, text, x, y, height, colour, alpha=alpha)


def load_sprite(name, width):
    """A committed UI picture (RGBA), scaled to `width` output pixels."""
    im = Image.open(os.path.join(UI, name)).convert("RGBA")
    h = int(round(im.height * width / im.width))
    return im.resize((int(width * SS), int(h * SS)), Image.LANCZOS)


# ---- the marker's figures, moved ------------------------------------------------------------

class Figure:
    """One shape of a marker in frame coordinates, drawn anywhere, turned and scaled about
    its own middle."""

    def __init__(self, figure, ink, place, k):
        kind, args = figure[0], figure[1:]
        self.kind, self.ink = kind, ink
        if kind == "circle":
            x, y, r = args
            self.cx, self.cy = place(x, y)
            self.r = r * k
            self.size = self.r
        elif kind == "ring":
            x, y, r, w = args
            self.cx, self.cy = place(x, y)
            self.r, self.w = r * k, w * k
            self.size = self.r
        elif kind == "segment":
            x0, y0, x1, y1, r = args
            mx, my = (x0 + x1) / 2, (y0 + y1) / 2
            self.cx, self.cy = place(mx, my)
            self.pts = [((x0 - mx) * k, (y0 - my) * k), ((x1 - mx) * k, (y1 - my) * k)]
            self.r = r * k
            self.size = math.hypot(x1 - x0, y1 - y0) * k / 2
        else:
            pts = args[0] if kind == "polygon" else [(args[0], args[1]), (args[2], args[1]), (args[2], args[3]), (args[0], args[3])]
            mx, my = sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts)
            self.cx, self.cy = place(mx, my)
            self.pts = [((px - mx) * k, (py - my) * k) for px, py in pts]
            self.size = max(math.hypot(px, py) for px, py in self.pts)

    def paint(self, pic, x, y, angle=0.0, scale=1.0, colour=None, alpha=1.0):
        colour = colour or INKS[self.ink]
        if scale <= 0.01 or alpha <= 0.01:
            return
        if self.kind == "circle":
            pic.circle(x, y, self.r * scale, colour, alpha)
            return
        if self.kind == "ring":
            pic.ring(x, y, self.r * scale, self.w * scale, colour, alpha)
            return
        ca, sa = math.cos(angle) * scale, math.sin(angle) * scale
        pts = [(x + px * ca - py * sa, y + px * sa + py * ca) for px, py in self.pts]
        if self.kind == "segment":
            pic.stroke(pts[0][0], pts[0][1], pts[1][0], pts[1][1], self.r * scale, colour, alpha)
        else:
            pic.polygon(pts, colour, alpha)


def marker_figures(number, k=None, centre=(W / 2, 600), stretch=1.45):
    """Marker `number`'s scatter mapped onto the frame: its inner square across the width,
    spread taller by `stretch` so that it covers the portrait picture."""
    size = 480
    inner = size * 0.86
    k = k or W / inner * 1.02
    place = lambda x, y: (centre[0] + (x - size / 2) * k, centre[1] + (y - size / 2) * k * stretch)  # noqa: E731
    figures = [Figure(f, ink, place, k) for f, ink in marker_layout(number, size)]
    mx, my, mr = marker_crescent(number, size)
    moon = place(mx, my) + (mr * k,)
    plate = (place(size * 0.73, size * 0.79), (size * 0.34 * k, size * 0.22 * k))
    return figures, moon, plate


def paint_plate(pic, number, x, y, size, alpha=1.0, scale=1.0):
    """The marker's number plate: black with the number in paper white."""
    w, h = size[0] * scale, size[1] * scale
    pic.draw.rounded_rectangle([(x - w / 2) * SS, (y - h / 2) * SS, (x + w / 2) * SS, (y + h / 2) * SS], radius=h * 0.14 * SS,
                               fill=pic._fill(INKS[0], alpha))
    th = h * 0.6
    tw = text_width(f"{number:02d}", th)
    paint_text(pic, f"{number:02d}", x - tw / 2, y + th / 2, th, INKS[1], weight=0.2, alpha=alpha)


# ---- the marker clips -------------------------------------------------------------------------

# Per marker: length, sky (colour stops top to bottom), hill colours (back to front), the
# way it comes alive, the key of its chords (Hz of the root) and where the moon goes.
MARKERS = {
    1: dict(length=12, sky=[(0, "#F7F5EF"), (0.7, "#E4DDFB"), (1, "#CFC4F7")], hills=["#B9AEEF", "#8F7FE6", "#5B3FD6"],
            motion="orbit", root=220.0, moon=(560, 190)),
    2: dict(length=13, sky=[(0, "#3A2470"), (0.55, "#B86F9A"), (1, "#F0A477")], hills=["#7A4C8F", "#5B3A7E", "#2E2168"],
            motion="burst", root=196.0, moon=(150, 200), stars=True),
    3: dict(length=12, sky=[(0, "#E3F4F1"), (0.6, "#C4EAE4"), (1, "#9ED9D2")], hills=["#7FCBC2", "#3FA89D", "#1F8C84"],
            motion="fall", root=246.94, moon=(540, 170)),
    4: dict(length=11, sky=[(0, "#FBE9D7"), (0.65, "#F8D3BD"), (1, "#F4B69A")], hills=["#E99A86", "#D9567A", "#A93C63"],
            motion="dance", root=261.63, moon=(180, 180)),
    5: dict(length=14, sky=[(0, "#DCE6FA"), (0.6, "#EEF0F8"), (1, "#F7F5EF")], hills=["#A9C4EE", "#6E8FD9", "#3F5FB8"],
            motion="wave", root=174.61, moon=(540, 210)),
    6: dict(length=13, sky=[(0, "#EDE8FF"), (0.6, "#D6CCFB"), (1, "#B7A6F7")], hills=["#9F8CF0", "#7B5CFF", "#5B3FD6"],
            motion="moon", root=207.65, moon=(360, 560)),
    7: dict(length=15, sky=[(0, "#F7E0C8"), (0.6, "#E3C4D8"), (1, "#B9A4E8")], hills=["#8E7FC9", "#4B3A9E", "#2B1F63"],
            motion="fireflies", root=185.0, moon=(520, 200),
            night=[(0, "#090B24"), (0.6, "#1C1F4E"), (1, "#3A2470")]),
    8: dict(length=12, sky=[(0, "#FBE3EA"), (0.6, "#FAEEF0"), (1, "#F7F5EF")], hills=["#F2B3C6", "#D9567A", "#8C2F52"],
            motion="tunnel", root=233.08, moon=(360, 300)),
}


def away_state(motion, i, f, t, rnd):
    """Where figure i is (x, y, angle, scale) while marker motion `motion` is under way at
    clip time t; the clip blends from the marker's own layout to this and back."""
    cx, cy = W / 2, 620
    hx, hy = f.cx, f.cy
    r0, a0, spin, u = rnd
    if motion == "orbit":
        # The scatter turns about the middle like a mobile, each shape on its own ring.
        d = math.hypot(hx - cx, hy - cy) * (0.75 + 0.35 * math.sin(0.9 * t + a0))
        a = math.atan2(hy - cy, hx - cx) + (0.35 + 0.35 * u) * (1 if i % 2 else -1) * t
        return cx + d * math.cos(a), cy + d * math.sin(a), spin * t, 1.0
    if motion == "burst":
        # Flung out to a wide ring that breathes and swirls.
        a = math.atan2(hy - cy, hx - cx) + 0.25 * t
        d = 330 + 260 * r0 + 60 * math.sin(1.7 * t + a0)
        return cx + d * math.cos(a) * 0.9, cy + d * math.sin(a) * 1.25, spin * t * 1.6, 0.8
    if motion == "fall":
        # Leaves falling to the valley, swaying, spinning.
        return hx + 45 * math.sin(1.4 * t + a0), H - 150 - 330 * r0 * r0, spin * t * 2.0, 0.9
    if motion == "dance":
        beat = 2 * math.pi * 100 / 60 * t
        return (hx + 35 * math.sin(beat / 2 + a0), hy + 45 * math.sin(beat + a0), spin * 0.9 * math.sin(beat / 2) + spin * t,
                1 + 0.28 * math.sin(beat + a0))
    if motion == "wave":
        return (hx + 70 * math.sin(2 * math.pi * t / 4.5 + hy / 180), hy + 140 * math.sin(2 * math.pi * (hx / 720 - t / 3.2)),
                0.6 * math.sin(2 * math.pi * t / 3.2 + a0), 1 + 0.18 * math.sin(2 * math.pi * (hx / 720 - t / 3.2)))
    if motion == "moon":
        # Gathered into one big crescent, by colour, slowly turning.
        tx, ty = MOON_TARGETS[i % len(MOON_TARGETS)]
        a = 0.12 * t
        ca, sa = math.cos(a), math.sin(a)
        return 360 + tx * ca - ty * sa, 600 + tx * sa + ty * ca, spin * t * 0.5, 0.62
    if motion == "fireflies":
        return (hx + 110 * math.sin(0.55 * t + a0) * (0.6 + r0), hy - 90 - 120 * r0 + 70 * math.sin(0.8 * t + 2 * a0), spin * t, 0.22)
    if motion == "tunnel":
        # Shapes stream out of the valley's far end towards the viewer.
        z = (u + t / 5.0) % 1.0
        a = a0
        d = 20 + 820 * z * z
        return 360 + d * math.cos(a), 700 + d * math.sin(a) * 1.15, spin * t, 0.15 + 1.3 * z * z
    raise ValueError(motion)


def crescent_points(n, seed, r=300):
    """Points filling a crescent of radius r about the origin, ordered round it."""
    rng = random.Random(seed)
    out = []
    while len(out) < n:
        x, y = rng.uniform(-r, r), rng.uniform(-r, r)
        if math.hypot(x, y) < r and math.hypot(x - 0.42 * r, y + 0.25 * r) > 0.78 * r:
            out.append((x, y))
    return sorted(out, key=lambda p: math.atan2(p[1], p[0]))


MOON_TARGETS = crescent_points(72, 61)


def marker_clip(number):
    spec = MARKERS[number]
    T, motion = spec["length"], spec["motion"]
    figures, (mx, my, mr), (plate_xy, plate_size) = marker_figures(number)
    rng = random.Random(500 + number)
    rnds = [(rng.random(), rng.uniform(0, 6.28), rng.uniform(-1.2, 1.2), rng.random()) for _ in figures]
    if motion == "moon":
        # Shapes gather by colour: order them by ink round the crescent.
        order = sorted(range(len(figures)), key=lambda i: (figures[i].ink, rnds[i][0]))
        slot = {i: k for k, i in enumerate(order)}
    sky = gradient(spec["sky"])
    night = gradient(spec["night"]) if "night" in spec else None
    hills = hill_polygons(number, H * 0.86, H * 0.07)
    hill_colours = [rgb(c) for c in spec["hills"]]
    field = stars(number, 70, 0, H * 0.6, period=T)
    moon = Moon()
    turn = 2 * math.pi / T  # whatever moves at the marker's own layout comes round once a loop
    smx, smy = spec["moon"]

    def picture(t):
        # Away from the marker's own layout from 0.8 s on, all of it back by 0.7 s before the end.
        e = ramp(t, 0.8, 2.8) * (1 - ramp(t, T - 2.6, T - 0.7))
        if night is not None:
            bg = Image.blend(sky, night, e) if e > 0.002 else sky
        else:
            bg = sky
        pic = Picture(bg)
        if spec.get("stars") or night is not None:
            paint_stars(pic, field, t, 1.0 if night is None else e)
        # The marker's crescent rises to be the moon of the sky.
        big = {"moon": 0.0, "tunnel": 2.2}.get(motion, 3.0)
        if motion == "moon":
            # The shapes make the moon: a soft gold one shows where they gather.
            moon.paint(pic, mx, my, mr * (1 - e), alpha=1 - e)
            if e > 0.01:
                moon.paint(pic, 360, 600, 330, alpha=0.3 * e, glow=0.6, angle=0.12 * t)
        else:
            moon.paint(pic, mx + (smx - mx) * e, my + (smy - my) * e, mr * (1 + (big - 1) * e), glow=0.5 * e,
                       angle=0.2 * e * math.sin(turn * t))
        for k, (pts, col) in enumerate(zip(hills, hill_colours)):
            lift = 120 * (1 - e) + 6 * math.sin(turn * t + k)
            pic.polygon([(x, y + lift) for x, y in pts], col)
        for i, f in enumerate(figures):
            idx = slot[i] if motion == "moon" else i
            if motion == "fall":
                # Left ones first, right ones last.
                ei = ramp(t, 0.8 + 1.4 * f.cx / W, 2.6 + 1.4 * f.cx / W) * (1 - ramp(t, T - 3.2 + 1.0 * f.cx / W, T - 1.6 + 0.9 * f.cx / W))
            else:
                ei = e
            ax, ay, aa, asc = away_state(motion, idx, f, t, rnds[i])
            x, y = f.cx + (ax - f.cx) * ei, f.cy + (ay - f.cy) * ei
            colour = None
            alpha = 1.0
            if motion == "fireflies":
                # At nightfall the dark shapes turn to pale lights.
                colour = mix(INKS[f.ink], (255, 244, 214) if f.ink == 0 else mix(INKS[f.ink], (255, 255, 255), 0.35), ei)
                pic.circle(x, y, (min(f.size * 0.45, 40) + 8) * ei, colour, 0.25 * ei)
            if motion == "tunnel":
                z = (rnds[i][3] + t / 5.0) % 1.0
                alpha = 1 - ei * (1 - min(1.0, z * 6, (1 - z) * 8))
            f.paint(pic, x, y, aa * ei, 1 + (asc - 1) * ei, colour, alpha)
        # The number plate leaves downwards and comes back.
        px, py = plate_xy
        paint_plate(pic, number, px, py + (H + 200 - py) * e, plate_size)
        return pic

    chords = progression(spec["root"], number)
    return T, picture, lambda: sound_bed(T, chords, number, loop=True)


# ---- the ticket and the two long clips ---------------------------------------------------------

def ticket_card(w, h):
    """The ticket: a paper card with round notches on both sides and a torn-off line."""
    im = Image.new("RGBA", (int(w * SS), int(h * SS)), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    r = 36 * SS
    d.rounded_rectangle([0, 0, im.width - 1, im.height - 1], radius=r, fill=CREAM + (255,))
    notch_y = im.height * 0.68
    for x in (0, im.width):
        d.ellipse([x - r, notch_y - r, x + r, notch_y + r], fill=(0, 0, 0, 0))
    for k in range(13):
        x = im.width * (0.12 + 0.76 * k / 12)
        d.ellipse([x - 5 * SS, notch_y - 5 * SS, x + 5 * SS, notch_y + 5 * SS], fill=rgb("#B7A6F7") + (255,))
    d.rounded_rectangle([im.width * 0.08, im.height * 0.05, im.width * 0.92, im.height * 0.6], radius=26 * SS, fill=rgb("#1C1F4E") + (255,))
    return im


def ticket_clip():
    T = 12
    sky = gradient([(0, "#2A1E6E"), (0.6, "#5B3FD6"), (1, "#7B5CFF")])
    field = stars(90, 90, 0, H)
    card = ticket_card(560, 860)
    emblem = load_sprite("emblem.png", 340)
    mark = load_sprite("wordmark.png", 430)
    # On paper the white letters go night blue; the gold AR stays.
    px = np.array(mark)
    white = px[:, :, 2] > 180
    px[white, :3] = rgb("#1C1F4E")
    mark = Image.fromarray(px, "RGBA")
    rng = random.Random(91)
    confetti = []
    for n in range(1, 9):
        figs, _, _ = marker_figures(n, k=0.55)
        for f in rng.sample(figs, 9):
            confetti.append((f, rng.uniform(0, W), rng.uniform(0, 1), rng.uniform(0.6, 1.4), rng.uniform(-2, 2), rng.uniform(0, 6.28)))
    hills = hill_polygons(9, H * 0.9, H * 0.06)
    hill_colours = [rgb("#4B3A9E"), rgb("#2F8F9A"), rgb("#3FC1B5")]
    moon = Moon()

    def picture(t):
        pic = Picture(sky)
        paint_stars(pic, field, t)
        moon.paint(pic, 590, 150, 54, glow=0.6, angle=0.15 * math.sin(t * 0.8))
        for pts, col in zip(hills, hill_colours):
            pic.polygon(pts, col)
        # Confetti of every marker's shapes falls behind and in front of the ticket.
        fall = []
        for f, x0, y0, speed, spin, ph in confetti:
            y = ((y0 + t * speed / 9.0) % 1.0) * (H + 160) - 80
            fall.append((f, x0 + 30 * math.sin(t * 1.3 + ph), y, spin * t))
        for f, x, y, a in fall[::2]:
            f.paint(pic, x, y, a)
        # The ticket sways gently; it is there from the first picture on.
        angle = 3.0 * math.sin(2 * math.pi * t / 6.0)
        bob = 14 * math.sin(2 * math.pi * t / 4.0)
        turned = card.rotate(angle, resample=Image.BICUBIC, expand=True)
        pic.sprite(turned, W / 2, 610 + bob)
        # The badge and the wordmark on it, pulsing slightly.
        s = 1 + 0.03 * math.sin(2 * math.pi * t / 2.0)
        e = emblem.resize((int(emblem.width * s), int(emblem.height * s)), Image.BILINEAR).rotate(angle, resample=Image.BICUBIC)
        ca, sa = math.cos(math.radians(-angle)), math.sin(math.radians(-angle))
        for sprite, dy in ((e, -185), (mark.rotate(angle, resample=Image.BICUBIC, expand=True), 240)):
            pic.sprite(sprite, W / 2 - dy * sa, 610 + bob + dy * ca)
        for f, x, y, a in fall[1::2]:
            f.paint(pic, x, y, a)
        return pic

    chords = progression(233.08, 9)
    return T, picture, lambda: sound_bed(T, chords, 9, loop=False)


def stream_clip():
    """The streaming screen's show: a night over the valley, from dusk to dawn, with every
    marker's shapes in turn. The sky, the moon's way across it and the clock tell where it is."""
    T = 48
    skies = [gradient(s) for s in (
        [(0, "#2A1E6E"), (0.6, "#B86F9A"), (1, "#F0A477")],   # dusk
        [(0, "#090B24"), (0.6, "#1C1F4E"), (1, "#3A2470")],   # night
        [(0, "#0E1230"), (0.6, "#2E2168"), (1, "#5B3FD6")],   # deep in the night
        [(0, "#3A5BA8"), (0.6, "#C9BCFF"), (1, "#F7D9A8")],   # dawn
    )]
    field = stars(7, 130, 0, H * 0.7)
    moon = Moon()
    emblem = load_sprite("emblem.png", 420)
    mark = load_sprite("wordmark.png", 560)
    chapters = []
    for n in range(1, 9):
        figs, _, _ = marker_figures(n, k=0.9, centre=(W / 2, 560), stretch=1.2)
        rng = random.Random(700 + n)
        chapters.append([(f, rng.uniform(0, 6.28), rng.uniform(-1, 1), rng.random()) for f in figs])
    hill_colours = [rgb("#2B1F63"), rgb("#1F3F6E"), rgb("#163A4F")]
    intro, per = 4.0, 5.0  # the title, then 8 chapters of 5 s, then the title again

    def picture(t):
        # The sky moves through the night: dusk, night, deep night, dawn.
        p = t / T * 3
        k = min(2, int(p))
        bg = Image.blend(skies[k], skies[k + 1], smooth(p - k))
        pic = Picture(bg)
        paint_stars(pic, field, t, 1 - 0.8 * smooth((t - T * 0.8) / (T * 0.2)))
        # The moon crosses the sky from the left hills to the right ones.
        u = t / T
        moon.paint(pic, 60 + 600 * u, 520 - 420 * math.sin(math.pi * u), 60, glow=0.6, angle=-0.6 + 1.2 * u)
        for pts, col in zip(hill_polygons(4, H * 0.84, H * 0.08, shift=t * 40.0), hill_colours):
            pic.polygon(pts, col)
        c = int((t - intro) // per)
        if 0 <= c < 8:
            # A chapter: marker c+1's shapes fly in, dance as its layout, and scatter again.
            lt = t - intro - c * per
            gather = ramp(lt, 0.0, 1.4) * (1 - ramp(lt, per - 1.2, per))
            for f, ph, spin, r in chapters[c]:
                a = ph + 0.4 * lt
                d = (1 - gather) * (700 + 300 * r)
                x = f.cx + d * math.cos(a) + 18 * math.sin(2.2 * lt + ph) * gather
                y = f.cy + d * math.sin(a) + 18 * math.cos(2.0 * lt + ph) * gather
                f.paint(pic, x, y, spin * (1 - gather) * 3 + 0.25 * math.sin(lt * 1.5 + ph), 0.6 + 0.4 * gather)
            paint_plate(pic, c + 1, W / 2, 1120, (200, 130), alpha=gather)
        else:
            a = 1 - ramp(t, intro - 0.8, intro) if t < intro else ramp(t, intro + 8 * per, intro + 8 * per + 1)
            s = 1 + 0.02 * math.sin(t * 3)
            pic.sprite(emblem.resize((int(emblem.width * s), int(emblem.height * s)), Image.BILINEAR), W / 2, 520, a)
            pic.sprite(mark, W / 2, 840, a)
        clock(pic, t, 44, 1236, 44, (255, 255, 255), rgb("#0E1230"))
        return pic

    chords = progression(196.0, 10, bars=16)
    return T, picture, lambda: sound_bed(T, chords, 10, loop=False)


def marker09_clip():
    """The Marker09 stream: the marker's shapes arrive one by one until its whole picture
    stands, so how full it is (and the clock) tells how far the clip has gone."""
    T = 40
    sky = gradient([(0, "#0B2A33"), (0.6, "#12545A"), (1, "#1F8C84")])
    paper = gradient([(0, "#F7F5EF"), (0.7, "#E8F5F2"), (1, "#CDEDE8")])
    figures, (mx, my, mr), (plate_xy, plate_size) = marker_figures(9)
    rng = random.Random(909)
    n = len(figures)
    # Arrival times spread over the clip; a few are there from the start.
    arrivals = [0.0 if i < 6 else 1.0 + (i - 6) * (T - 5.0) / (n - 6) for i in range(n)]
    order = list(range(n))
    rng.shuffle(order)
    starts = {}
    for k, i in enumerate(order):
        a = rng.uniform(0, 6.28)
        starts[i] = (arrivals[k], W / 2 + 900 * math.cos(a), 640 + 1100 * math.sin(a), rng.uniform(-4, 4))
    field = stars(99, 80, 0, H * 0.6)
    hills = hill_polygons(9, H * 0.88, H * 0.06)
    hill_colours = [rgb("#2F8F9A"), rgb("#236F78"), rgb("#164A52")]
    moon = Moon()

    def picture(t):
        # Night lifts to a paper-pale morning as the picture fills.
        pic = Picture(Image.blend(sky, paper, smooth(t / T * 1.1)))
        paint_stars(pic, field, t, 1 - smooth(t / T * 1.4))
        moon.paint(pic, mx + (560 - mx) * (1 - t / T), my - 30 + 200 * (1 - t / T), mr * (2.2 - 1.2 * t / T), glow=0.5)
        for pts, col in zip(hills, hill_colours):
            pic.polygon(pts, col)
        for i, f in enumerate(figures):
            at, sx, sy, spin = starts[i]
            u = 1.0 if at == 0 else smooth((t - at) / 1.6)
            if u <= 0:
                continue
            wobble = 6 * math.sin(1.6 * t + i)
            f.paint(pic, sx + (f.cx - sx) * u, sy + (f.cy - sy) * u + wobble, spin * (1 - u) * 3, 0.4 + 0.6 * u)
        paint_plate(pic, 9, plate_xy[0], plate_xy[1], plate_size)
        clock(pic, t, 44, 1236, 44, (255, 255, 255), rgb("#0E1230"))
        return pic

    chords = progression(220.0, 11, bars=12)
    return T, picture, lambda: sound_bed(T, chords, 11, loop=False)


# ---- the sound beds -------------------------------------------------------------------------------

def progression(root, seed, bars=4):
    """A soft chord progression in the major key of `root`: (root, third, fifth, ninth)
    per bar, as frequency lists."""
    steps = [0, 2, 4, 5, 7, 9, 11]
    rng = random.Random(1000 + seed)
    degrees = [0, 5, 3, 4] if seed % 2 else [0, 3, 5, 4]
    out = []
    for b in range(bars):
        d = degrees[b % 4] if b < 4 or rng.random() < 0.6 else rng.choice([0, 1, 3, 4, 5])
        notes = []
        for k in (0, 2, 4, 8):
            s = d + k
            semis = steps[s % 7] + 12 * (s // 7)
            notes.append(root * 2 ** ((semis - (12 if k == 0 else 0)) / 12))
        out.append(notes)
    return out


def sound_bed(T, chords, seed, loop):
    """Pads on the chords, a bell-like chime melody over them; stereo 16-bit at 48 kHz,
    exactly T seconds. With `loop`, what rings past the end is folded into the start so that a
    looping player hears no seam."""
    n = int(T * RATE)
    tail = int(2.5 * RATE)
    out = np.zeros((2, n + tail))
    bar = n / len(chords)
    rng = random.Random(2000 + seed)
    ts = np.arange(n + tail) / RATE
    for b, notes in enumerate(chords):
        start = int(b * bar)
        length = int(bar) + int(1.2 * RATE)
        end = min(n + tail, start + length)
        t = ts[:end - start]
        env = np.minimum(1.0, t / 0.9) * np.clip((length / RATE - t) / 1.2, 0, 1)
        for j, f in enumerate(notes):
            pan = 0.5 + 0.35 * (j / (len(notes) - 1) - 0.5)
            wave_ = sum(a * np.sin(2 * np.pi * f * m * t * (1 + d) + j) for m, a, d in ((1, 1.0, 0), (1, 0.5, 0.0021), (2, 0.18, 0), (3, 0.06, 0)))
            tremolo = 1 + 0.12 * np.sin(2 * np.pi * (0.25 + 0.07 * j) * t)
            v = 0.06 * wave_ * env * tremolo
            out[0, start:end] += v * (1 - pan)
            out[1, start:end] += v * pan
    # Chimes: a pentatonic line over the chords, on a slow pulse.
    pent = [0, 2, 4, 7, 9, 12, 14, 16]
    beat = 60 / 84
    k = 0
    while k * beat < T - 0.4:
        if rng.random() < 0.55:
            b = min(len(chords) - 1, int(k * beat * RATE / bar))
            base = chords[b][0] * 4
            f = base * 2 ** (rng.choice(pent) / 12)
            start = int(k * beat * RATE)
            end = min(n + tail, start + int(2.2 * RATE))
            t = ts[:end - start]
            bell = sum(a * np.exp(-t * 2.4 * (1 + 0.6 * p)) * np.sin(2 * np.pi * f * p * t) for p, a in ((1.0, 1.0), (2.0, 0.3), (2.76, 0.12), (5.4, 0.04)))
            bell *= np.minimum(1.0, t / 0.004) * 0.09
            pan = rng.uniform(0.2, 0.8)
            out[0, start:end] += bell * (1 - pan)
            out[1, start:end] += bell * pan
        k += 1
    if loop:
        out[:, :tail] += out[:, n:n + tail]
    else:
        fade = np.clip((n - np.arange(n)) / (1.5 * RATE), 0, 1)
        out[:, :n] *= fade
    out = out[:, :n]
    out *= 0.5 / max(1e-9, np.abs(out).max())  # soft: peaks 6 dB below full scale
    return (np.clip(out.T, -1, 1) * 32767).astype("<i2").tobytes()


# ---- encoding ---------------------------------------------------------------------------------------

CLIPS = {
    **{f"marker{n:02d}": (lambda n=n: marker_clip(n), os.path.join(VIDEOS, f"marker{n:02d}.mp4")) for n in range(1, 9)},
    "ticket": (ticket_clip, os.path.join(VIDEOS, "ticket.mp4")),
    "stream": (stream_clip, os.path.join(VIDEOS, "stream.mp4")),
    "marker09": (marker09_clip, MARKER09),
}

# Flat shapes in motion: x264's animation tuning, a quality target with a ceiling on the rate
# (all the clips together stay under 20 MB), a key frame every 2 s at the latest.
X264 = ["-c:v", "libx264", "-preset", "slow", "-tune", "animation", "-profile:v", "high", "-pix_fmt", "yuv420p", "-crf", "28",
        "-maxrate", "800k", "-bufsize", "1600k", "-g", "60", "-keyint_min", "30", "-x264-params", "threads=1"]
AAC = ["-c:a", "aac", "-b:a", "48k", "-ac", "2", "-ar", str(RATE)]
MUX = ["-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-movflags", "+faststart"]


def encode(name):
    make, path = CLIPS[name]
    T, picture, sound = make()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "sound.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(sound())
        cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{W}x{H}",
               "-r", str(FPS), "-i", "-", "-i", wav, *X264, *AAC, *MUX, "-t", str(T), path]
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE)
        for i in range(int(T * FPS)):
            proc.stdin.write(picture(i / FPS).rgb_bytes())
        proc.stdin.close()
        if proc.wait() != 0:
            raise RuntimeError(f"ffmpeg failed on {name}")
    return name, path


def bench720():
    """The decoding benchmark's synthetic clip: 10 s of a moving test pattern at 1280 x 720."""
    path = os.path.join(REPO, "bench", "data", "bench720.mp4")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=10",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-af", "volume=0.05",
                    "-c:v", "libx264", "-preset", "slow", "-profile:v", "high", "-pix_fmt", "yuv420p", "-b:v", "1000k",
                    "-maxrate", "1100k", "-bufsize", "2000k", "-g", "60", "-x264-params", "threads=1",
                    "-c:a", "aac", "-b:a", "32k", "-ac", "1", "-map_metadata", "-1", "-fflags", "+bitexact",
                    "-movflags", "+faststart", "-shortest", path], check=True)
    return "bench720", path


def main(names):
    names = names or list(CLIPS) + ["bench720"]
    unknown = [n for n in names if n not in CLIPS and n != "bench720"]
    if unknown:
        sys.exit(f"make_videos.py: no clip called {', '.join(unknown)} (known: {', '.join(list(CLIPS) + ['bench720'])})")
    if subprocess.run(["ffmpeg", "-version"], capture_output=True).returncode != 0:
        sys.exit("make_videos.py: needs ffmpeg (apt-get install ffmpeg)")
    clips = [n for n in names if n in CLIPS]
    # The long ones first, so that they do not finish last on their own.
    clips.sort(key=lambda n: -CLIP_LENGTHS.get(n, 12))
    with ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        jobs = [pool.submit(encode, n) for n in clips]
        if "bench720" in names:
            jobs.append(pool.submit(bench720))
        for job in jobs:
            name, path = job.result()
            print(f"{os.path.relpath(path, REPO):60s} {os.path.getsize(path):9d} bytes")


CLIP_LENGTHS = {"stream": 48, "marker09": 40}

if __name__ == "__main__":
    main(sys.argv[1:])
