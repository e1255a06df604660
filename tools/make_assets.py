#!/usr/bin/env python3
"""Makes the placeholder pictures and sounds of the default scene (scene/assets).

Standard library only, so that anyone can make them again:  python3 tools/make_assets.py
"""
import math
import os
import struct
import wave
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scene", "assets")


def png(path, width, height, pixel):
    """Writes an RGBA PNG; pixel(x, y) gives (r, g, b, a) with y = 0 at the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def gradient(top, bottom):
    def pixel_at(h):
        def pixel(x, y):
            t = y / max(1, h - 1)
            return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        return pixel
    return pixel_at


def disc(color):
    def pixel(x, y, size=64):
        d = math.hypot(x - size / 2 + 0.5, y - size / 2 + 0.5)
        a = max(0.0, min(1.0, size / 2 - d))
        return color + (int(255 * a),)
    return pixel


def speaker(sounding, size=96):
    """A loudspeaker: with sound waves when sounding, with a cross when muted."""
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        body = 14 <= cx <= 30 and 36 <= cy <= 60
        cone = 30 <= cx <= 50 and abs(cy - 48) <= 12 + (cx - 30) * 0.9
        on = body or cone
        if sounding:
            d = math.hypot(cx - 50, cy - 48)
            on = on or (cx > 54 and any(abs(d - r) <= 3 for r in (16, 28)) and abs(cy - 48) < d * 0.8)
        else:
            u, v = cx - 70, cy - 48
            on = on or (abs(u) <= 14 and abs(v) <= 14 and (abs(u - v) <= 3 or abs(u + v) <= 3))
        return (255, 255, 255, 255 if on else 0)
    return pixel


def tone(path, notes, rate=22050, volume=0.4):
    """A short sound from (frequency, seconds) notes with soft edges."""
    frames = bytearray()
    for freq, secs in notes:
        n = int(rate * secs)
        for i in range(n):
            env = min(1.0, i / (rate * 0.005), (n - i) / (rate * 0.02))
            v = int(32767 * volume * env * math.sin(2 * math.pi * freq * i / rate))
            frames.extend(struct.pack("<h", v))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def marker(number):
    """A printable marker picture: a thick border around a seeded 6 x 6 pattern of blocks."""
    import random
    rng = random.Random(1000 + number)
    cells = [[rng.random() < 0.5 for _ in range(6)] for _ in range(6)]
    cells[0][0] = True  # one fixed corner, so that no two markers are turns of each other
    size, cell = 256, 32

    def pixel(x, y):
        if x < cell or y < cell or x >= size - cell or y >= size - cell:
            return (20, 20, 20, 255)
        cx, cy = (x - cell) // cell, (y - cell) // cell
        return (20, 20, 20, 255) if cells[cy][cx] else (245, 245, 245, 255)
    return pixel


def main():
    ui = os.path.join(ROOT, "ui")
    png(os.path.join(ui, "white.png"), 4, 4, lambda x, y: (255, 255, 255, 255))
    png(os.path.join(ui, "splash1.png"), 108, 234, gradient((20, 24, 68), (120, 70, 160))(234))
    png(os.path.join(ui, "splash2.png"), 108, 234, gradient((250, 210, 120), (230, 120, 90))(234))
    png(os.path.join(ui, "background.png"), 108, 234, gradient((30, 34, 60), (12, 14, 28))(234))
    png(os.path.join(ui, "touch.png"), 64, 64, disc((255, 240, 200)))
    png(os.path.join(ui, "disc.png"), 64, 64, disc((255, 255, 255)))
    png(os.path.join(ui, "sound_on.png"), 96, 96, speaker(True))
    png(os.path.join(ui, "sound_off.png"), 96, 96, speaker(False))
    for n in range(1, 10):
        png(os.path.join(ROOT, "markers", f"Marker{n:02d}.png"), 256, 256, marker(n))
    sounds = os.path.join(ROOT, "sounds")
    tone(os.path.join(sounds, "click.wav"), [(1320, 0.05)])
    tone(os.path.join(sounds, "unused.wav"), [(440, 0.05)])
    tone(os.path.join(sounds, "chime.wav"), [(880, 0.08), (1175, 0.08)])
    tone(os.path.join(sounds, "enter.wav"), [(523, 0.12), (659, 0.12), (784, 0.2)])
    tone(os.path.join(sounds, "exit.wav"), [(784, 0.12), (659, 0.12), (523, 0.2)])


if __name__ == "__main__":
    main()
