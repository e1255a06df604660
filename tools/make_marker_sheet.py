#!/usr/bin/env python3
"""Makes the printable marker sheet from the nine marker pictures (run tools/make_assets.py
first): scene/assets/markers/sheet.png, all nine on one A4 page at 150 dpi, and sheet.pdf,
that page followed by one page per marker printed 15 cm wide, which tracks more reliably.
Every page of the PDF states the printed width of its markers, which the app takes from
--marker-width (0.15 m, the single pages, by default).

The first page carries the web app's address as text and as a QR code, so a person with
the sheet in hand opens the app with the phone's camera app:

  python3 tools/make_marker_sheet.py [--address URL]   (default: $MV_SITE_URL, else DEFAULT_ADDRESS)

Standard library, Debian's libqrencode (through ctypes) for the QR code and ffmpeg's drawtext
for the address's text on the PNG (on the PDF it is text). The PDF is written by hand: one
uncompressed page description per page and the pictures as Flate-compressed RGB images.
"""
import argparse
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art  # noqa: E402
import make_assets  # noqa: E402

MARKERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scene", "assets", "markers")
DPI = 150
PAGE_W, PAGE_H = 1240, 1754  # A4 at 150 dpi
DEFAULT_ADDRESS = "https://ar.moonvale.example/"
FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scene", "assets", "fonts", "DejaVuSans.ttf")


def qr_modules(text):
    """The QR code of `text` as rows of booleans (dark), from libqrencode: medium error
    correction, 8-bit mode, the smallest version that holds it."""
    name = ctypes.util.find_library("qrencode") or "libqrencode.so.4"
    try:
        lib = ctypes.CDLL(name)
    except OSError as e:
        sys.exit(f"make_marker_sheet.py: no libqrencode ({e}): apt-get install libqrencode4")

    class QRcode(ctypes.Structure):
        _fields_ = [("version", ctypes.c_int), ("width", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte))]

    lib.QRcode_encodeString.restype = ctypes.POINTER(QRcode)
    lib.QRcode_encodeString.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
    lib.QRcode_free.argtypes = [ctypes.POINTER(QRcode)]
    QR_ECLEVEL_M, QR_MODE_8 = 1, 2
    code = lib.QRcode_encodeString(text.encode("utf-8"), 0, QR_ECLEVEL_M, QR_MODE_8, 1)
    if not code:
        sys.exit(f"make_marker_sheet.py: the address does not fit a QR code: {text}")
    n = code.contents.width
    rows = [[bool(code.contents.data[y * n + x] & 1) for x in range(n)] for y in range(n)]
    lib.QRcode_free(code)
    return rows


def paste_qr(page, pw, rows, ox, oy, module):
    """The code with its quiet zone of four modules, `module` pixels a module."""
    n = len(rows) + 8
    for y in range(n * module):
        for x in range(n * module):
            my, mx = y // module - 4, x // module - 4
            dark = 0 <= my < len(rows) and 0 <= mx < len(rows) and rows[my][mx]
            i = ((oy + y) * pw + ox + x) * 3
            page[i:i + 3] = b"\x00\x00\x00" if dark else b"\xff\xff\xff"
    return n * module

A4_PT = (595.28, 841.89)


def load_rgb(path):
    w, h, rgba = art.read_png(path)
    rgb = bytearray(w * h * 3)
    for i in range(w * h):
        a = rgba[4 * i + 3] / 255
        for c in range(3):  # onto white paper
            rgb[3 * i + c] = int(rgba[4 * i + c] * a + 255 * (1 - a) + 0.5)
    return w, h, rgb


def scaled(w, h, rgb, size):
    """A nearest-neighbour copy `size` pixels square (hard edges stay hard)."""
    out = bytearray(size * size * 3)
    for y in range(size):
        sy = y * h // size
        for x in range(size):
            sx = x * w // size
            out[(y * size + x) * 3:(y * size + x) * 3 + 3] = rgb[(sy * w + sx) * 3:(sy * w + sx) * 3 + 3]
    return out


def paste(page, pw, src, sw, sh, ox, oy):
    for y in range(sh):
        page[((oy + y) * pw + ox) * 3:((oy + y) * pw + ox + sw) * 3] = src[y * sw * 3:(y + 1) * sw * 3]


def paste_canvas(page, pw, canvas, ox, oy):
    """Draws a Canvas (with transparency) onto the page."""
    for y in range(canvas.h):
        for x in range(canvas.w):
            r, g, b, a = canvas.pixel(x, y)
            if a <= 0:
                continue
            i = ((oy + y) * pw + ox + x) * 3
            for k, v in enumerate((r, g, b)):
                page[i + k] = int(v * 255 * a + page[i + k] * (1 - a) + 0.5)


def lettering_canvas(text, height, colour):
    w = int(make_assets.text_width(text, height) + height)
    c = art.Canvas(w, int(height * 1.5))
    shapes, _ = make_assets.lettering(text, height / 2, height * 1.25, height, weight=0.14)
    for s in shapes:
        c.paint(s, colour)
    return c


def sheet(pictures, address):
    page = bytearray(b"\xff" * (PAGE_W * PAGE_H * 3))
    # The app's address as a QR code in the top right corner, at least 2.5 cm wide.
    rows = qr_modules(address)
    module = max(3, 150 // (len(rows) + 8))
    paste_qr(page, PAGE_W, rows, PAGE_W - 70 - (len(rows) + 8) * module, 66, module)
    ink = art.hexcolor("#141735")
    title = lettering_canvas("MOONVALE AR", 56, ink)
    paste_canvas(page, PAGE_W, title, (PAGE_W - title.w) // 2, 70)
    size, gap = 340, 40
    left = (PAGE_W - 3 * size - 2 * gap) // 2
    top = 230
    for i, (name, (w, h, rgb)) in enumerate(pictures):
        col, row = i % 3, i // 3
        x, y = left + col * (size + gap), top + row * (size + 130)
        paste(page, PAGE_W, scaled(w, h, rgb, size), size, size, x, y)
        label = lettering_canvas(f"MARKER {name[-2:]}", 30, ink)
        paste_canvas(page, PAGE_W, label, x + (size - label.w) // 2, y + size + 18)
    # Cut marks in the corners of the page's printable area.
    for x0, y0 in ((60, 60), (PAGE_W - 60, 60), (60, PAGE_H - 60), (PAGE_W - 60, PAGE_H - 60)):
        for d in range(-20, 21):
            for t in range(-1, 2):
                for px, py in ((x0 + d, y0 + t), (x0 + t, y0 + d)):
                    page[(py * PAGE_W + px) * 3:(py * PAGE_W + px) * 3 + 3] = b"\x80\x80\x80"
    return page


def pdf(path, pages):
    """pages: (RGB bytes, width, height, placement (x, y, w, h) in points, caption)."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    page_ids = []
    pages_id = len(pages) * 3 + 2  # after the font and three objects per page
    for rgb, w, h, (x, y, pw, ph), caption in pages:
        data = zlib.compress(bytes(rgb), 9)
        img = add(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                  b"/Filter /FlateDecode /Length %d >>\nstream\n" % (w, h, len(data)) + data + b"\nendstream")
        text = caption.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)").encode("latin-1")
        content = b"q %.2f 0 0 %.2f %.2f %.2f cm /Im0 Do Q" % (pw, ph, x, y)
        if caption:  # under the picture, or in the bottom margin of a whole page
            content += b" BT /F1 %d Tf %.2f %.2f Td (%s) Tj ET" % (14 if y >= 28 else 9, max(x, 36), max(y - 28, 24), text)
        stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        page_ids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %.2f %.2f] /Contents %d 0 R "
                            b"/Resources << /XObject << /Im0 %d 0 R >> /Font << /F1 %d 0 R >> >> >>"
                            % (pages_id, A4_PT[0], A4_PT[1], stream, img, font)))
    assert add(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % p for p in page_ids), len(page_ids))) == pages_id
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


def with_address_text(png_path, address):
    """The address written under the markers with the app's own font (ffmpeg's drawtext)."""
    text = ("Open the app: " + address).replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "sheet.png")
        r = subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", png_path, "-vf",
                            f"drawtext=fontfile={FONT}:text='{text}':fontsize=30:fontcolor=0x141735:x=(w-tw)/2:y=1612",
                            "-frames:v", "1", "-pix_fmt", "rgb24", out], capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("make_marker_sheet.py: ffmpeg could not write the address on the sheet: " + r.stderr.strip())
        os.replace(out, png_path)


def main():
    a = argparse.ArgumentParser(description="the printable marker sheet")
    a.add_argument("--address", default=os.environ.get("MV_SITE_URL", DEFAULT_ADDRESS),
                   help="the web app's address, printed as text and as a QR code")
    address = a.parse_args().address
    names = [f"Marker{n:02d}" for n in range(1, 10)]
    pictures = [(n, load_rgb(os.path.join(MARKERS, n + ".png"))) for n in names]
    page = sheet(pictures, address)
    png_path = os.path.join(MARKERS, "sheet.png")
    make_assets.report(png_path, art.write_rgb_png(png_path, PAGE_W, PAGE_H, page))
    with_address_text(png_path, address)
    w, h, rgba = art.read_png(png_path)
    page = bytearray(w * h * 3)
    for i in range(w * h):
        page[3 * i:3 * i + 3] = rgba[4 * i:4 * i + 3]
    small_cm = 340 / DPI * 2.54  # the size sheet() gives each marker
    pages = [(page, PAGE_W, PAGE_H, (0, 0, A4_PT[0], A4_PT[1]),
              f"Markers on this page: {small_cm:.1f} cm wide at 100 % (--marker-width {small_cm / 100:.3f}); "
              "the pages that follow: 15.0 cm each. The app: " + address)]
    side = 150 / 25.4 * 72  # 15 cm in points
    for name, (w, h, rgb) in pictures:
        x, y = (A4_PT[0] - side) / 2, (A4_PT[1] - side) / 2 + 40
        pages.append((rgb, w, h, (x, y, side, side), f"Moonvale AR - {name} - printed 15.0 cm wide at 100 % (--marker-width 0.15)"))
    pdf_path = os.path.join(MARKERS, "sheet.pdf")
    make_assets.report(pdf_path, pdf(pdf_path, pages))


if __name__ == "__main__":
    main()
