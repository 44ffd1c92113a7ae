#!/usr/bin/env python3
"""Draws the front end's three backdrop pictures (ours) as PNG files for tdxpack:
    python3 tools/menuart/make_backdrop.py <folder>
sky: a dusk gradient with a pale disc; hills: two rolling ridges over transparency; mist: soft
horizontal bands of low alpha."""
import math
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(v)))


def sky(x, y):
    t = y / 127.0
    r, g, b = 40 + 150 * t, 30 + 70 * t, 90 + 40 * (1 - t)
    d = math.hypot(x - 170, y - 80)
    if d < 18:
        r, g, b = 250, 230, 190
    elif d < 30:
        k = (30 - d) / 12.0
        r, g, b = r + (250 - r) * k * 0.5, g + (230 - g) * k * 0.5, b + (190 - b) * k * 0.5
    return (clamp(r), clamp(g), clamp(b), 255)


def hills(x, y):
    far = 70 + 14 * math.sin(x / 256.0 * 2 * math.pi * 2 + 0.6)
    near = 92 + 10 * math.sin(x / 256.0 * 2 * math.pi * 3)
    if y >= near:
        return (24, 52, 38, 255)
    if y >= far:
        return (48, 80, 70, 255)
    return (0, 0, 0, 0)


def mist(x, y):
    a = 70 * (0.5 + 0.5 * math.sin(y / 127.0 * 2 * math.pi * 3 + x / 90.0))
    return (220, 220, 235, clamp(a))


def main():
    folder = sys.argv[1]
    write_png(folder + "/backdrop_sky.png", 256, 128, sky)
    write_png(folder + "/backdrop_hills.png", 256, 128, hills)
    write_png(folder + "/backdrop_mist.png", 256, 128, mist)


if __name__ == "__main__":
    main()
