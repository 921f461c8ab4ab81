#!/usr/bin/env python3
"""Draws the Korvalent logo: a 160 x 160 RGBA PNG (korvalent-logo.png beside this script).

An amber ring around a K and four band curves in the band colours (a low shelf, two bells and
a high shelf) over a transparent background. Drawn at four times the size
and reduced, so the edges are smooth. Needs Debian's python3-pil; the build does not.
"""
import math
import os

from PIL import Image, ImageDraw

SIZE = 160
OVERSAMPLE = 4
S = SIZE * OVERSAMPLE

AMBER = (196, 122, 54)
DEEP = (6, 16, 15)
BASS = (38, 214, 213)
LOW_MID = (166, 206, 72)
MID = (226, 133, 34)
HIGH = (229, 73, 94)


def px(v):
    return v * OVERSAMPLE


def pw(v):
    return int(round(v * OVERSAMPLE))


def curve(draw, points, colour, width):
    draw.line([(px(x), px(y)) for x, y in points], fill=colour + (255,), width=pw(width), joint="curve")
    for x, y in (points[0], points[-1]):
        r = pw(width) / 2
        draw.ellipse((px(x) - r, px(y) - r, px(x) + r, px(y) + r), fill=colour + (255,))


def sample(fn, x0, x1, steps=90):
    return [(x0 + (x1 - x0) * i / steps, fn(x0 + (x1 - x0) * i / steps)) for i in range(steps + 1)]


def main():
    image = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)

    # Disc and ring.
    draw.ellipse((px(6), px(6), px(154), px(154)), fill=DEEP + (255,))
    draw.ellipse((px(6), px(6), px(154), px(154)), outline=AMBER + (255,), width=pw(5))
    draw.ellipse((px(17), px(17), px(143), px(143)), outline=AMBER + (70,), width=pw(1.5))

    # Zero line.
    draw.line((px(30), px(104), px(130), px(104)), fill=(208, 196, 184, 90), width=pw(1.5))

    def shelf(x, edge, rise):
        return 104 - rise / (1 + math.exp(-(x - edge) / 5.0))

    def bell(x, centre, width, gain):
        return 104 - gain * math.exp(-((x - centre) / width) ** 2)

    # The four bands, low to high.
    curve(draw, sample(lambda x: 104 - 20 + 20 / (1 + math.exp(-(x - 48) / 5.0)), 32, 72), BASS, 5)
    curve(draw, sample(lambda x: bell(x, 64, 10, 24), 46, 86), LOW_MID, 5)
    curve(draw, sample(lambda x: bell(x, 94, 10, 30), 74, 114), MID, 5)
    curve(draw, sample(lambda x: shelf(x, 112, 24), 96, 128), HIGH, 5)

    # Letter K above the curves, amber.
    draw.line((px(71), px(34), px(71), px(60)), fill=AMBER + (255,), width=pw(5))
    draw.line((px(72), px(49), px(88), px(34)), fill=AMBER + (255,), width=pw(5))
    draw.line((px(77), px(45), px(89), px(60)), fill=AMBER + (255,), width=pw(5))

    logo = image.resize((SIZE, SIZE), Image.LANCZOS)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "korvalent-logo.png")
    logo.save(out, format="PNG", optimize=True)


if __name__ == "__main__":
    main()
