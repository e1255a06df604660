"""Drawing helpers for the generators of the default scene's artwork (tools/make_assets.py,
tools/make_scene.py, tools/make_marker_sheet.py): a small canvas that paints anti-aliased
shapes given by signed distance functions, and a PNG writer and reader. Standard library only.

Coordinates are pixels with y = 0 at the top; a shape's distance is negative inside it.
"""
import math
import os
import struct
import zlib


# ---- shapes (signed distance in pixels) ---------------------------------------------------

def circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r, width):
    return (lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2), \
        (cx - r - width, cy - r - width, cx + r + width, cy + r + width)


def segment(ax, ay, bx, by, r):
    """A stroke from a to b with round ends, r its half width."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r
    return d, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def rrect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    r = min(r, hx, hy)

    def d(x, y):
        qx, qy = abs(x - cx) - hx + r, abs(y - cy) - hy + r
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d, (x0, y0, x1, y1)


def polygon(points):
    n = len(points)

    def d(x, y):
        best, inside = float("inf"), False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            ll = dx * dx + dy * dy or 1e-9
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / (by - ay):
                inside = not inside
        return -best if inside else best
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return d, (min(xs), min(ys), max(xs), max(ys))


def arc(cx, cy, r, a0, a1, width):
    """A stroke along the circle from angle a0 to a1 (degrees, counter-clockwise on screen,
    0 = right), round ends."""
    if a1 - a0 >= 360:
        return ring(cx, cy, r, width)
    a0, a1 = math.radians(a0), math.radians(a1)
    ends = [(cx + r * math.cos(a), cy - r * math.sin(a)) for a in (a0, a1)]
    span = a1 - a0

    def d(x, y):
        ang = (math.atan2(-(y - cy), x - cx) - a0) % (2 * math.pi)
        if ang <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return d, (cx - r - width, cy - r - width, cx + r + width, cy + r + width)


def union(*shapes):
    fs = [s[0] for s in shapes]
    boxes = [s[1] for s in shapes]
    return (lambda x, y: min(f(x, y) for f in fs)), \
        (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))


def subtract(shape, cut):
    f, g = shape[0], cut[0]
    return (lambda x, y: max(f(x, y), -g(x, y))), shape[1]


def intersect(shape, other):
    f, g = shape[0], other[0]
    return (lambda x, y: max(f(x, y), g(x, y))), shape[1]


def moved(shape, dx, dy):
    f, b = shape
    return (lambda x, y: f(x - dx, y - dy)), (b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy)


# ---- colours ----------------------------------------------------------------------------

def hexcolor(text, alpha=1.0):
    text = text.lstrip("#")
    c = tuple(int(text[i:i + 2], 16) / 255 for i in (0, 2, 4))
    a = int(text[6:8], 16) / 255 if len(text) == 8 else alpha
    return c + (a,)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def vertical(top, bottom, y0, y1):
    """A colour function: top colour at y0, bottom colour at y1."""
    def c(x, y):
        return mix(top, bottom, max(0.0, min(1.0, (y - y0) / max(1e-9, y1 - y0))))
    return c


# ---- canvas -----------------------------------------------------------------------------

class Canvas:
    """Straight (not premultiplied) RGBA floats, 0 to 1."""

    def __init__(self, w, h, background=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.r = [background[0]] * (w * h)
        self.g = [background[1]] * (w * h)
        self.b = [background[2]] * (w * h)
        self.a = [background[3]] * (w * h)

    def fill_rows(self, color_of_row):
        """Fills every pixel of row y with color_of_row(y): fast backgrounds."""
        w = self.w
        for y in range(self.h):
            c = color_of_row(y)
            i = y * w
            self.r[i:i + w] = [c[0]] * w
            self.g[i:i + w] = [c[1]] * w
            self.b[i:i + w] = [c[2]] * w
            self.a[i:i + w] = [c[3]] * w

    def blend(self, i, c, cover):
        a = c[3] * cover
        if a <= 0:
            return
        da = self.a[i]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        k = da * (1 - a)
        self.r[i] = (c[0] * a + self.r[i] * k) / oa
        self.g[i] = (c[1] * a + self.g[i] * k) / oa
        self.b[i] = (c[2] * a + self.b[i] * k) / oa
        self.a[i] = oa

    def erase(self, i, cover):
        self.a[i] *= (1 - cover)

    def paint(self, shape, color, feather=1.0):
        """Paints the shape; color is an (r, g, b, a) tuple or a function of (x, y)."""
        f, (x0, y0, x1, y1) = shape
        fn = color if callable(color) else None
        m = int(feather / 2) + 2
        for y in range(max(0, int(y0) - m), min(self.h, int(math.ceil(y1)) + m)):
            for x in range(max(0, int(x0) - m), min(self.w, int(math.ceil(x1)) + m)):
                d = f(x + 0.5, y + 0.5)
                cover = 0.5 - d / feather
                if cover <= 0:
                    continue
                cover = min(1.0, cover)
                self.blend(y * self.w + x, fn(x, y) if fn else color, cover)

    def paint_below(self, top, color, clip=None):
        """Paints everything below the curve y = top(x) (hills), anti-aliased along the
        curve; with `clip`, only inside that shape."""
        fn = color if callable(color) else None
        g = clip[0] if clip else None
        for x in range(self.w):
            t = top(x + 0.5)
            for y in range(max(0, int(t) - 1), self.h):
                cover = min(1.0, y + 0.5 - t + 0.5)
                if cover <= 0:
                    continue
                if g:
                    cover = min(cover, 0.5 - g(x + 0.5, y + 0.5))
                    if cover <= 0:
                        continue
                self.blend(y * self.w + x, fn(x, y) if fn else color, min(1.0, cover))

    def cut(self, shape):
        """Makes the shape's inside transparent."""
        f, (x0, y0, x1, y1) = shape
        for y in range(max(0, int(y0) - 2), min(self.h, int(math.ceil(y1)) + 2)):
            for x in range(max(0, int(x0) - 2), min(self.w, int(math.ceil(x1)) + 2)):
                cover = 0.5 - f(x + 0.5, y + 0.5)
                if cover > 0:
                    self.erase(y * self.w + x, min(1.0, cover))

    def pixel(self, x, y):
        i = y * self.w + x
        return self.r[i], self.g[i], self.b[i], self.a[i]

    def put(self, x, y, c):
        i = y * self.w + x
        self.r[i], self.g[i], self.b[i], self.a[i] = c

    def blit(self, other, ox, oy):
        """Draws another canvas over this one with its top-left corner at (ox, oy)."""
        for y in range(other.h):
            ty = y + oy
            if not 0 <= ty < self.h:
                continue
            for x in range(other.w):
                tx = x + ox
                if 0 <= tx < self.w:
                    c = other.pixel(x, y)
                    if c[3] > 0:
                        self.blend(ty * self.w + tx, c, 1.0)

    def bytes_rgba(self):
        out = bytearray(self.w * self.h * 4)
        q = lambda v: max(0, min(255, int(v * 255 + 0.5)))
        for i in range(self.w * self.h):
            a = self.a[i]
            out[4 * i:4 * i + 4] = bytes((q(self.r[i]), q(self.g[i]), q(self.b[i]), q(a))) if a > 0 else b"\0\0\0\0"
        return out


# ---- PNG --------------------------------------------------------------------------------

def _chunk(kind, data):
    c = kind + data
    return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)


def _filtered(raw, w, h, bpp):
    """Each row with the filter (none, sub or up) whose bytes sum smallest as signed values."""
    stride = w * bpp
    out = bytearray()
    prev = bytes(stride)
    for y in range(h):
        row = raw[y * stride:(y + 1) * stride]
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 255 for i in range(stride))
        up = bytes((row[i] - prev[i]) & 255 for i in range(stride))
        score = lambda r: sum(v if v < 128 else 256 - v for v in r)
        best = min(((0, row), (1, sub), (2, up)), key=lambda t: score(t[1]))
        out.append(best[0])
        out.extend(best[1])
        prev = row
    return bytes(out)


def write_png(path, w, h, rgba, palette_ok=True):
    """Writes RGBA bytes in the smallest simple form: palette when at most 256 colours,
    else RGB when opaque, else RGBA."""
    pixels = [bytes(rgba[i:i + 4]) for i in range(0, len(rgba), 4)]
    opaque = all(p[3] == 255 for p in pixels)
    colours = {}
    if palette_ok:
        for p in pixels:
            if p not in colours:
                colours[p] = len(colours)
                if len(colours) > 256:
                    break
    if palette_ok and len(colours) <= 256:
        order = list(colours)
        raw = bytes(colours[p] for p in pixels)
        data = _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
        data += _chunk(b"PLTE", b"".join(p[:3] for p in order))
        if not opaque:
            data += _chunk(b"tRNS", bytes(p[3] for p in order))
        body = _filtered(raw, w, h, 1)
    elif opaque:
        raw = b"".join(p[:3] for p in pixels)
        data = _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        body = _filtered(raw, w, h, 3)
    else:
        raw = bytes(rgba)
        data = _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
        body = _filtered(raw, w, h, 4)
    data = b"\x89PNG\r\n\x1a\n" + data + _chunk(b"IDAT", zlib.compress(body, 9)) + _chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def save(canvas, path, palette_ok=True):
    return write_png(path, canvas.w, canvas.h, canvas.bytes_rgba(), palette_ok)


def read_png(path):
    """Reads an 8-bit, non-interlaced PNG (grey, RGB, palette, grey+alpha or RGBA) as
    (width, height, RGBA bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, palette, trns = 8, b"", None, None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0, "8-bit, non-interlaced PNGs only"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw, stride = zlib.decompress(idat), w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        ft, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if ft == 1:
                line[x] = (line[x] + a) & 255
            elif ft == 2:
                line[x] = (line[x] + b) & 255
            elif ft == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ft == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    for row in rows:
        for x in range(w):
            px = row[x * bpp:(x + 1) * bpp]
            if ctype == 0:
                out += bytes((px[0], px[0], px[0], 255))
            elif ctype == 2:
                out += px + b"\xff"
            elif ctype == 3:
                k = px[0]
                out += palette[3 * k:3 * k + 3] + bytes((trns[k] if trns and k < len(trns) else 255,))
            elif ctype == 4:
                out += bytes((px[0], px[0], px[0], px[1]))
            else:
                out += px
    return w, h, bytes(out)


def rounded_png(path, w, h, r, border=0):
    """A white rounded rectangle (or, with `border`, only its outline that many pixels wide)
    of exactly w x h pixels, as a palette PNG whose index is the alpha; returns its size.
    Fast: rows away from the corners are copies of one another."""
    def coverage_row(y, x0, y0, x1, y1, rad):
        row = [0.0] * w
        if y + 1 <= y0 or y >= y1:
            return row
        cy = y + 0.5
        for x in range(max(0, int(x0)), min(w, int(math.ceil(x1)))):
            cx = x + 0.5
            qx = max(x0 + rad - cx, cx - (x1 - rad), 0)
            qy = max(y0 + rad - cy, cy - (y1 - rad), 0)
            if qx > 0 and qy > 0:
                d = math.hypot(qx, qy) - rad
            else:
                d = max(x0 - cx, cx - x1, y0 - cy, cy - y1)
            row[x] = max(0.0, min(1.0, 0.5 - d))
        return row

    cache = {}

    def cached(y, x0, y0, x1, y1, rad):
        # Rows clear of the corners are all the same.
        key = (x0, "mid") if y0 + rad + 1 <= y < y1 - rad - 1 else (x0, y)
        if key not in cache:
            cache[key] = coverage_row(y, x0, y0, x1, y1, rad)
        return cache[key]

    raw, prev = bytearray(), None
    r = min(r, w / 2, h / 2)
    for y in range(h):
        outer = cached(y, 0, 0, w, h, r)
        if border:
            inner = cached(y, border, border, w - border, h - border, max(0, r - border))
            cov = [max(0.0, o - i) for o, i in zip(outer, inner)]
        else:
            cov = outer
        row = bytes(int(c * 255 + 0.5) for c in cov)
        if row == prev:
            raw += b"\x02" + bytes(w)
        else:
            raw += b"\x00" + row
        prev = row
    data = _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
    data += _chunk(b"PLTE", b"\xff\xff\xff" * 256) + _chunk(b"tRNS", bytes(range(256)))
    data = b"\x89PNG\r\n\x1a\n" + data + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def write_rgb_png(path, w, h, rgb):
    """Writes opaque RGB bytes (rows top-down) quickly: no filtering, zlib does the work."""
    stride = w * 3
    raw = b"".join(b"\x00" + bytes(rgb[y * stride:(y + 1) * stride]) for y in range(h))
    data = _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    data = b"\x89PNG\r\n\x1a\n" + data + _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)
