#!/usr/bin/env python3
"""Draws the program's four icons as multi-size .ico files (32-bit DIB entries), and the
application icon once more as PNG files in the sizes a Linux desktop looks for.

Run once after changing a design; the results are committed: the .ico files under
src/resources/assets, the PNG files under packaging/linux/icons.
Usage: make-icons.py [ico folder [png folder]]
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64)
# The hicolor theme's usual application sizes.
PNG_SIZES = (16, 24, 32, 48, 64, 128, 256)


def rounded_square(x, y, s, radius):
    cx = min(max(x, radius), s - radius)
    cy = min(max(y, radius), s - radius)
    return math.hypot(x - cx, y - cy) <= radius


def kestrane(x, y, s):
    # Blue rounded tile with a white "K" made of three strokes.
    if not rounded_square(x, y, s, s * 0.22):
        return None
    u, v = x / s, y / s
    stem = 0.28 <= u <= 0.40 and 0.2 <= v <= 0.8
    arm = abs((0.62 - u) - (v - 0.2) * 0.55) < 0.07 and 0.2 <= v <= 0.52
    leg = abs((u - 0.40) - (v - 0.48) * 0.75) < 0.07 and 0.48 <= v <= 0.8
    return (255, 255, 255, 255) if (stem or arm or leg) else (76, 141, 255, 255)


def chrome(x, y, s):
    # A window outline with a title strip.
    u, v = x / s, y / s
    if not (0.12 <= u <= 0.88 and 0.18 <= v <= 0.82):
        return None
    edge = u < 0.2 or u > 0.8 or v < 0.36 or v > 0.74
    return (195, 202, 211, 255) if edge else None


def about(x, y, s):
    # A circle with an "i".
    u, v = x / s - 0.5, y / s - 0.5
    r = math.hypot(u, v)
    if r > 0.42:
        return None
    dot = math.hypot(u, v + 0.2) < 0.07
    bar = abs(u) < 0.06 and -0.06 <= v <= 0.26
    return (35, 38, 43, 255) if (dot or bar) else (195, 202, 211, 255)


def settings(x, y, s):
    # A gear: a toothed ring around a hole.
    u, v = x / s - 0.5, y / s - 0.5
    r = math.hypot(u, v)
    a = math.atan2(v, u)
    outer = 0.36 + (0.08 if math.cos(a * 8) > 0.3 else 0.0)
    if r > outer or r < 0.14:
        return None
    return (195, 202, 211, 255)


def pixel(draw, x, y, s):
    """One pixel as (red, green, blue, alpha), 4x4 supersampled: smooth edges at small sizes."""
    acc = [0, 0, 0, 0]
    for sy in range(4):
        for sx in range(4):
            c = draw(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, s)
            if c:
                for i in range(4):
                    acc[i] += c[i] * (c[3] / 255 if i < 3 else 1)
    a = acc[3] / 16
    if a > 0:
        r, g, b = (acc[i] / 16 / (a / 255) for i in range(3))
    else:
        r = g = b = 0
    return int(r), int(g), int(b), int(a)


def write_png(path, draw, s):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = bytearray()
    for y in range(s):
        raw.append(0)  # no filter
        for x in range(s):
            raw += bytes(pixel(draw, x, y, s))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", s, s, 8, 6, 0, 0, 0))  # 8-bit RGBA
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def dib(draw, s):
    rows = []
    for y in range(s - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(s):
            r, g, b, a = pixel(draw, x, y, s)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    mask_row = ((s + 31) // 32) * 4
    mask = bytes(mask_row * s)
    header = struct.pack("<IiiHHIIiiII", 40, s, s * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def write_ico(path, draw):
    images = [dib(draw, s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


def main():
    root = os.path.join(os.path.dirname(__file__), "..")
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "resources", "assets")
    png_target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "packaging", "linux", "icons")
    for name, draw in (("Kestrane.ico", kestrane), ("chrome.ico", chrome),
                       ("about.ico", about), ("settings.ico", settings)):
        write_ico(os.path.join(target, name), draw)
    os.makedirs(png_target, exist_ok=True)
    for s in PNG_SIZES:
        write_png(os.path.join(png_target, f"kestrane-{s}.png"), kestrane, s)


if __name__ == "__main__":
    main()
