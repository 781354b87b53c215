#!/usr/bin/env python3
"""The demo's art, drawn here at build time so that no image is kept in the repository.

    scripts/demo_art.py --loading OUT  writes the launch screen's background, a 256x144
                                       ETC1 KTX image (the launch reads only ETC1), to OUT
                                       (package/Android/loadingbg.ktx)
    scripts/demo_art.py --voice OUT    writes the demo's microphone, 4 s of a voice-like
                                       signal (syllables of a few harmonics under
                                       rising and falling envelopes), as a 16 kHz mono WAV
    scripts/demo_art.py CONTENT        writes into the content folder CONTENT (version 1):
      common.bundle/assets/resources/UI/Atlas/demo.ktx            256x320 RGBA atlas
      common.bundle/assets/resources/UI/Atlas/demo.spriteatlas    its sprites (sliced
                                                                  borders on the frames,
                                                                  NAME_fill: a frame's
                                                                  middle, for bars)
      common.bundle/assets/resources/UI/Bg/lobby.ktx              480x272 RGB background
      common.bundle/assets/resources/UI/Bg/lobby.spriteatlas      the background sprite

Frames (buttons, panels, tabs, the name field, list rows) are rounded rectangles with a
vertical gradient and a light rim; their 20-pixel borders keep the corners when sliced.
Icons are flat shapes with an outline. Pixel rows are written bottom row first, as the
engine reads textures (KTX as uploaded), so sprite rectangles count y from the bottom.
"""
import json
import math
import os
import struct
import sys

ATLAS = 256  # the atlas's width; its height is one more row of cells
ATLAS_HEIGHT = 320
FRAME = 64
BORDER = 20

# name -> (top colour, bottom colour, rim colour, alpha)
FRAMES = {
    "button": ((255, 186, 73), (226, 110, 28), (255, 230, 170), 255),
    "button_blue": ((90, 170, 255), (40, 92, 200), (190, 225, 255), 255),
    "panel": ((44, 52, 80), (26, 30, 50), (96, 110, 160), 235),
    "field": ((246, 242, 232), (222, 214, 196), (255, 255, 255), 255),
    "tab_on": ((255, 214, 102), (236, 150, 40), (255, 240, 200), 255),
    "tab_off": ((70, 82, 120), (48, 56, 88), (120, 134, 180), 255),
    "row": ((62, 74, 112), (46, 54, 86), (92, 106, 150), 255),
    "bar": ((30, 34, 56), (20, 22, 38), (70, 80, 120), 220),
}
ICONS = ["star", "coin", "gem", "heart", "chat", "gear", "dot", "trophy", "disc", "mic", "play", "signal"]


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def rounded_alpha(x, y, w, h, r):
    """Coverage (0-1) of a pixel centre in a w x h rounded rectangle of corner radius r."""
    cx = min(max(x + 0.5, r), w - r)
    cy = min(max(y + 0.5, r), h - r)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, r - d + 0.5)), r - d


def draw_frame(px, ox, oy, top, bottom, rim, alpha):
    for y in range(FRAME):
        for x in range(FRAME):
            cover, inside = rounded_alpha(x, y, FRAME, FRAME, 16)
            if cover <= 0:
                continue
            # y counts up from the bottom: the top colour at the top.
            colour = mix(bottom, top, y / (FRAME - 1))
            edge = min(x, y, FRAME - 1 - x, FRAME - 1 - y)
            if edge < 3 or inside < 3:
                colour = mix(colour, rim, 0.7)
            px[(oy + y) * ATLAS + ox + x] = colour + (round(alpha * cover),)


def star_inside(u, v, points=5, outer=0.95, inner=0.42):
    a = math.atan2(v, u) - math.pi / 2
    r = math.hypot(u, v)
    sector = (a % (2 * math.pi / points)) / (2 * math.pi / points)
    # distance to the star's edge along this angle, linear between tip and notch
    t = abs(sector - 0.5) * 2
    return r <= inner + (outer - inner) * t**1.6


def icon_shape(name, u, v):
    """Fill colour of an icon at (u, v) in -1..1 (y up), or None outside it."""
    r = math.hypot(u, v)
    if name == "star":
        return (255, 214, 64) if star_inside(u, v) else None
    if name == "coin":
        if r > 0.9:
            return None
        return (255, 236, 120) if r < 0.62 else (232, 170, 30)
    if name == "gem":
        if abs(u) + abs(v) * 0.75 > 0.85 or v > 0.6:
            return None
        return (120, 240, 255) if u < 0 else (60, 170, 235)
    if name == "heart":
        lobes = math.hypot(u - 0.42, v - 0.3) < 0.45 or math.hypot(u + 0.42, v - 0.3) < 0.45
        tip = v <= 0.3 and abs(u) < (v + 0.9) * 0.85
        return (250, 80, 110) if lobes or tip else None
    if name == "chat":
        bubble = (u / 0.92) ** 2 + ((v - 0.15) / 0.68) ** 2 <= 1
        tail = -0.75 < v < -0.35 and -0.6 < u < -0.1 and u < -0.1 - (v + 0.35)
        return (140, 230, 150) if bubble or tail else None
    if name == "gear":
        a = math.atan2(v, u)
        tooth = 0.9 if math.cos(8 * a) > 0.2 else 0.72
        if r > tooth or r < 0.3:
            return None
        return (200, 208, 226)
    if name == "dot":
        return (255, 255, 255) if r < 0.5 else None
    if name == "disc":  # a white disc filling its cell: tinted parts of the hero
        return (255, 255, 255) if r < 1.08 else None
    if name == "mic":
        head = abs(u) < 0.3 and -0.05 < v < 0.8 and (v < 0.5 or math.hypot(u, v - 0.5) < 0.3)
        yoke = -0.45 < v < 0.3 and 0.42 < math.hypot(u, v - 0.05) < 0.55 and v < 0.1
        stand = abs(u) < 0.07 and -0.75 < v <= -0.45 or abs(u) < 0.35 and -0.85 < v <= -0.72
        return (236, 240, 250) if head or yoke or stand else None
    if name == "play":
        return (236, 240, 250) if -0.55 < u < 0.75 and abs(v) < (0.75 - u) * 0.62 else None
    if name == "signal":
        bars = [(-0.7, -0.35), (-0.25, 0.1), (0.2, 0.5), (0.65, 0.9)]
        for i, (x0, top) in enumerate(bars):
            if x0 - 0.15 < u < x0 + 0.15 and -0.85 < v < top:
                return (140, 230, 150)
        return None
    if name == "trophy":
        cup = v > -0.1 and v < 0.85 and abs(u) < 0.25 + 0.4 * (v + 0.1)
        stem = -0.55 < v <= -0.1 and abs(u) < 0.12
        foot = -0.85 < v <= -0.55 and abs(u) < 0.45
        return (255, 196, 60) if cup or stem or foot else None
    raise ValueError(name)


def draw_icon(px, ox, oy, name):
    size = FRAME
    for y in range(size):
        for x in range(size):
            samples = []
            for sy in (0.25, 0.75):  # 2x2 samples smooth the edges
                for sx in (0.25, 0.75):
                    u = (x + sx) / size * 2.2 - 1.1
                    v = (y + sy) / size * 2.2 - 1.1
                    samples.append(icon_shape(name, u, v))
            hits = [s for s in samples if s is not None]
            if not hits:
                continue
            colour = tuple(sum(c[i] for c in hits) // len(hits) for i in range(3))
            px[(oy + y) * ATLAS + ox + x] = colour + (round(255 * len(hits) / 4),)


def outline(px, ox, oy, colour=(24, 20, 36)):
    """A dark one-pixel outline around the opaque part of an icon cell."""
    cell = [[px[(oy + y) * ATLAS + ox + x][3] for x in range(FRAME)] for y in range(FRAME)]
    for y in range(FRAME):
        for x in range(FRAME):
            if cell[y][x] > 0:
                continue
            near = max(cell[yy][xx] for yy in range(max(0, y - 2), min(FRAME, y + 3))
                       for xx in range(max(0, x - 2), min(FRAME, x + 3)))
            if near > 128:
                px[(oy + y) * ATLAS + ox + x] = colour + (200,)


def write_ktx(path, width, height, pixels, rgba=True):
    """One uncompressed level, rows bottom first (their length must be a multiple of 4)."""
    assert width * (4 if rgba else 3) % 4 == 0
    header = b"\xabKTX 11\xbb\r\n\x1a\n"
    # endianness, glType UNSIGNED_BYTE, glTypeSize, glFormat, glInternalFormat,
    # glBaseInternalFormat, width, height, depth, array elements, faces, levels, kv bytes
    fmt, internal = (0x1908, 0x8058) if rgba else (0x1907, 0x8051)
    header += struct.pack("<13I", 0x04030201, 0x1401, 1, fmt, internal, fmt, width, height, 0, 0, 1, 1, 0)
    body = bytearray()
    for p in pixels:
        body += bytes(p)
    with open(path, "wb") as f:
        f.write(header + struct.pack("<I", len(body)) + body)


ETC1_TABLE0 = (2, 8)  # the smallest modifier table: smooth art needs no more


def etc1_block(block):
    """One ETC1 block (individual mode, left and right 2x4 halves) of 16 RGB pixels
    given as block[y][x]; each half gets its 4-bit mean colour and per-pixel modifiers."""
    bases, indices = [], 0
    for half in (0, 1):
        xs = (2 * half, 2 * half + 1)
        mean = [sum(block[y][x][c] for y in range(4) for x in xs) / 8 for c in range(3)]
        base4 = [max(0, min(15, round(m / 17))) for m in mean]
        bases.append(base4)
        for x in xs:
            for y in range(4):
                lum = sum(block[y][x]) / 3 - sum(b * 17 for b in base4) / 3
                a, b = ETC1_TABLE0
                choice = min(range(4), key=lambda i: abs((a, b, -a, -b)[i] - lum))
                i = x * 4 + y
                indices |= (choice & 1) << i | (choice >> 1) << (i + 16)
    (r1, g1, b1), (r2, g2, b2) = bases
    high = r1 << 28 | r2 << 24 | g1 << 20 | g2 << 16 | b1 << 12 | b2 << 8  # tables 0, diff 0, flip 0
    return struct.pack(">II", high, indices)


def write_ktx_etc1(path, width, height, pixels):
    assert width % 4 == 0 and height % 4 == 0
    body = bytearray()
    for by in range(0, height, 4):
        for bx in range(0, width, 4):
            block = [[pixels[(by + y) * width + bx + x] for x in range(4)] for y in range(4)]
            body += etc1_block(block)
    header = b"\xabKTX 11\xbb\r\n\x1a\n"
    header += struct.pack("<13I", 0x04030201, 0, 1, 0, 0x8D64, 0x1907, width, height, 0, 0, 1, 1, 0)
    with open(path, "wb") as f:
        f.write(header + struct.pack("<I", len(body)) + body)


def atlas(folder):
    px = [(0, 0, 0, 0)] * (ATLAS * ATLAS_HEIGHT)
    sprites = []
    for i, (name, (top, bottom, rim, alpha)) in enumerate(FRAMES.items()):
        ox, oy = (i % 4) * FRAME, (i // 4) * FRAME
        draw_frame(px, ox, oy, top, bottom, rim, alpha)
        sprites.append({"name": name, "rect": [ox, oy, FRAME, FRAME], "border": [BORDER] * 4})
        # The frame's middle without its rim and corners: fills of bars and meters.
        sprites.append({"name": name + "_fill", "rect": [ox + BORDER, oy + 3, FRAME - 2 * BORDER, FRAME - 6]})
    for i, name in enumerate(ICONS):
        ox, oy = (i % 4) * FRAME, 128 + (i // 4) * FRAME
        draw_icon(px, ox, oy, name)
        if name not in ("dot", "disc"):
            outline(px, ox, oy)
        sprites.append({"name": name, "rect": [ox, oy, FRAME, FRAME]})
    write_ktx(os.path.join(folder, "demo.ktx"), ATLAS, ATLAS_HEIGHT, px)
    description = {"$name": "demo", "lang": "",
                   "texture": {"$asset": "assets/resources/UI/Atlas/demo.ktx"}, "sprites": sprites}
    with open(os.path.join(folder, "demo.spriteatlas"), "w") as f:
        json.dump(description, f, indent=1)


def sky(w, h):
    """The demo's sky: a dusk gradient with soft glows and hills along the foot."""
    top, bottom = (34, 46, 104), (92, 44, 110)
    glows = [(0.18, 0.75, 0.22, (255, 170, 90)), (0.8, 0.3, 0.28, (80, 180, 255)), (0.55, 0.9, 0.15, (255, 120, 200))]
    pixels = []
    for y in range(h):  # bottom row first; t runs 0 at the top to 1 at the foot
        t = 1 - y / (h - 1)
        for x in range(w):
            c = [float(v) for v in mix(top, bottom, t)]
            for gx, gy, gr, gc in glows:
                d = math.hypot(x / w - gx, (y / h - gy) * h / w)
                k = max(0.0, 1 - d / gr) ** 2 * 0.55
                c = [a + (b - a) * k for a, b in zip(c, gc)]
            # rolling hills along the foot, their edge blended over a few pixels
            hill = 0.8 + 0.06 * math.sin(x / w * 9.0) + 0.04 * math.sin(x / w * 23.0 + 1.0)
            k = max(0.0, min(1.0, (t - hill) * h / 3 + 0.5))
            c = [a + (a * 0.35 + b - a) * k for a, b in zip(c, (10, 14, 30))]
            # faint diagonal stripes
            if (x + y) % 24 < 2:
                c = [min(255.0, a * 1.12) for a in c]
            pixels.append(tuple(min(255, max(0, round(v))) for v in c))
    return pixels


def background(folder):
    w, h = 480, 272
    write_ktx(os.path.join(folder, "lobby.ktx"), w, h, sky(w, h), rgba=False)
    description = {"$name": "lobby", "lang": "", "texture": {"$asset": "assets/resources/UI/Bg/lobby.ktx"},
                   "sprites": [{"name": "lobby", "rect": [0, 0, w, h]}]}
    with open(os.path.join(folder, "lobby.spriteatlas"), "w") as f:
        json.dump(description, f, indent=1)


def voice(path, rate=16000, seconds=4.0):
    """Syllables with pauses: a pitch gliding around 180 Hz and its first harmonics,
    each syllable under a smooth envelope, so a level meter rises and falls."""
    syllables = [(0.15, 0.55, 1.0), (0.75, 1.1, 0.7), (1.3, 1.9, 0.9), (2.3, 2.6, 0.5), (2.8, 3.6, 1.0)]
    samples = bytearray()
    phase = 0.0
    for n in range(int(rate * seconds)):
        t = n / rate
        level = 0.0
        for start, end, peak in syllables:
            if start <= t < end:
                level = peak * math.sin(math.pi * (t - start) / (end - start)) ** 2
        pitch = 180 + 40 * math.sin(2 * math.pi * 1.3 * t)
        phase += 2 * math.pi * pitch / rate
        wave = math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.25 * math.sin(3 * phase)
        samples += struct.pack("<h", round(max(-1.0, min(1.0, 0.5 * level * wave)) * 32767))
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt "
    header += struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(samples))
    with open(path, "wb") as f:
        f.write(header + samples)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--loading":
        write_ktx_etc1(sys.argv[2], 256, 144, sky(256, 144))
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--voice":
        voice(sys.argv[2])
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ui = os.path.join(sys.argv[1], "common.bundle", "assets", "resources", "UI")
    for sub in ("Atlas", "Bg"):
        os.makedirs(os.path.join(ui, sub), exist_ok=True)
    atlas(os.path.join(ui, "Atlas"))
    background(os.path.join(ui, "Bg"))


if __name__ == "__main__":
    main()
