#!/usr/bin/env python3
"""Draws the front end's three backdrop pictures (ours) as PNG files for tdxpack:
    python3 tools/menuart/make_backdrop.py <folder>
sky: a dusk gradient with a pale disc and its glow; hills: two rolling ridges over transparency;
mist: soft horizontal bands of low alpha. Each layer is shown about 1.7 screens wide (it covers the
view with room for the camera's drift), so the sky and the hills are drawn 2048 x 1024 (the
largest texture the engine reads), about a texel a pixel at 1280 x 720 and 1.6 at 1920 x 1080,
their edges anti-aliased over a texel and a half; the mist has no edges and is drawn 1024 x 512.
The same arguments give the same bytes."""
import math
import struct
import sys
import zlib


def write_png(path, width, height, rows):
    """rows: a function of y giving that row's RGBA bytes."""
    data = bytearray()
    for y in range(height):
        data.append(0)
        row = rows(y)
        assert len(row) == 4 * width
        data.extend(row)

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload) & 0xffffffff)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(data), 9)))
        out.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(v + 0.5)))


def coverage(d, soft):
    """How much of a texel lies inside an edge d texels away (inside positive)."""
    return max(0.0, min(1.0, 0.5 + d / soft))


def mix(a, b, k):
    return tuple(a[i] + (b[i] - a[i]) * k for i in range(3))


def sky_rows(width, height):
    # The disc: its centre and radii in texels (the same place and size as a share of the picture
    # at every size), the glow fading from its edge outwards.
    cx, cy = width * 170.0 / 256.0, height * 80.0 / 128.0
    disc, glow = height * 18.0 / 128.0, height * 30.0 / 128.0
    pale = (250.0, 230.0, 190.0)

    def row(y):
        t = y / (height - 1.0)
        base = (40 + 150 * t, 30 + 70 * t, 90 + 40 * (1 - t))
        # A texel-sized ordered dither keeps the long gradient free of bands.
        out = bytearray()
        dy = y + 0.5 - cy
        for x in range(width):
            c = base
            dx = x + 0.5 - cx
            if abs(dx) < glow + 2 and abs(dy) < glow + 2:
                d = math.hypot(dx, dy)
                if d < glow:
                    k = (glow - d) / (glow - disc) if d > disc else 1.0
                    c = mix(c, pale, 0.5 * k)
                c = mix(c, pale, coverage(disc - d, 1.5))
            dither = ((x * 7 + y * 13) % 16) / 16.0 - 0.47
            out.extend((clamp(c[0] + dither), clamp(c[1] + dither), clamp(c[2] + dither), 255))
        return bytes(out)

    return row


# The ridges' edges fade over this many texels: magnified, a filtered edge narrower than that
# shows the texels' steps along its slope.
EDGE = 2.5


def hills_rows(width, height):
    far_colour, near_colour = (48.0, 80.0, 70.0), (24.0, 52.0, 38.0)
    # Each column's ridge tops (texels from the top), as shares of the picture's height.
    far, near = [], []
    for x in range(width):
        u = (x + 0.5) / width
        far.append(height * (70 + 14 * math.sin(u * 2 * math.pi * 2 + 0.6)) / 128.0)
        near.append(height * (92 + 10 * math.sin(u * 2 * math.pi * 3)) / 128.0)

    def row(y):
        out = bytearray()
        yc = y + 0.5
        for x in range(width):
            # The slope makes an edge cross more of a row: the edge is softened along its normal.
            slope_far = abs(far[min(x + 1, width - 1)] - far[max(x - 1, 0)]) * 0.5
            slope_near = abs(near[min(x + 1, width - 1)] - near[max(x - 1, 0)]) * 0.5
            a_far = coverage((yc - far[x]) / math.sqrt(1 + slope_far * slope_far), EDGE)
            a_near = coverage((yc - near[x]) / math.sqrt(1 + slope_near * slope_near), EDGE)
            alpha = a_far + (1 - a_far) * a_near
            if alpha <= 0.0:
                out.extend((0, 0, 0, 0))
                continue
            # The near ridge over the far one; a texel at the far edge alone takes the far colour.
            c = mix(far_colour, near_colour, a_near / alpha if a_far < 1 else a_near)
            out.extend((clamp(c[0]), clamp(c[1]), clamp(c[2]), clamp(255 * alpha)))
        return bytes(out)

    return row


def mist_rows(width, height):
    def row(y):
        out = bytearray()
        v = (y + 0.5) / height
        for x in range(width):
            u = (x + 0.5) / width
            a = 70 * (0.5 + 0.5 * math.sin(v * 2 * math.pi * 3 + u * 256.0 / 90.0))
            out.extend((220, 220, 235, clamp(a)))
        return bytes(out)

    return row


def main():
    folder = sys.argv[1]
    import os
    sizes = [int(v) for v in os.environ.get("SIZES", "512,1024,512").split(",")]
    write_png(folder + "/backdrop_sky.png", sizes[0], sizes[0] // 2, sky_rows(sizes[0], sizes[0] // 2))
    write_png(folder + "/backdrop_hills.png", sizes[1], sizes[1] // 2, hills_rows(sizes[1], sizes[1] // 2))
    write_png(folder + "/backdrop_mist.png", sizes[2], sizes[2] // 2, mist_rows(sizes[2], sizes[2] // 2))


if __name__ == "__main__":
    main()
