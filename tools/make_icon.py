#!/usr/bin/env python3
"""Draws the window icon data/vantrill.png: a lemon with a leaf, 32 by 32.

Run from anywhere: python3 tools/make_icon.py
Uses only the standard library (zlib for the PNG data).
"""
import math
import os
import struct
import zlib

SIZE = 32
SAMPLES = 4  # per axis, for smooth edges


def lemon_cover(x, y):
    """Colour and coverage of one sample point, or None outside the drawing."""
    # The lemon: an ellipse tilted 30 degrees, with small pointed tips.
    cx, cy, a, b = 15.5, 17.5, 13.0, 9.5
    t = math.radians(-30)
    dx, dy = x - cx, y - cy
    u = dx * math.cos(t) - dy * math.sin(t)
    v = dx * math.sin(t) + dy * math.cos(t)
    # Tips: widen the ellipse along its axis near both ends.
    tip = max(0.0, 1.0 - abs(v) / 2.2) * 1.6
    if (u / (a + tip)) ** 2 + (v / b) ** 2 <= 1.0:
        # Shade: lighter towards the upper left, darker at the rim.
        rim = (u / a) ** 2 + (v / b) ** 2
        light = max(0.0, min(1.0, 0.55 - 0.35 * (u / a) + 0.45 * (v / b)))
        r = int(250 - 20 * rim)
        g = int(235 - 55 * light - 25 * rim)
        bl = int(70 - 50 * light)
        return (r, g, max(bl, 0))
    # The leaf: a small ellipse at the upper right tip.
    lx, ly = 26.0, 6.0
    t2 = math.radians(35)
    du, dv = x - lx, y - ly
    p = du * math.cos(t2) - dv * math.sin(t2)
    q = du * math.sin(t2) + dv * math.cos(t2)
    if (p / 5.0) ** 2 + (q / 2.2) ** 2 <= 1.0:
        return (70, 150, 40) if abs(q) > 0.4 else (40, 110, 30)
    return None


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = lemon_cover(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits,
                              255 * hits // (SAMPLES * SAMPLES)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "vantrill.png")
    with open(out, "wb") as f:
        f.write(png(render()))
