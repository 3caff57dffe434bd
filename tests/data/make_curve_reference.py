#!/usr/bin/env python3
"""Writes curve_reference.txt: the lines that segments of four samples must draw, worked out
here from the arithmetic rules alone, so that the sketch's own code is checked against it.

Rules: samples are 32-bit floats; the tangents d1 = (s2 - s0) / 2 and d2 = (s3 - s1) / 2 and the
coefficients A = ((2 p1 - 2 p2) + d1) + d2 and B = ((-3 p1 + 3 p2) - 2 d1) - d2 are 32-bit, each
operation rounded; t starts at 0 and grows by 0.01 in doubles while t <= 1; each point is
((A t^3 + B t^2) + d1 t) + p1 in doubles, with t^2 = t t and t^3 = (t t) t, then rounded to a
32-bit float. The last line runs from the last point to p2.

A 32-bit operation is done here in doubles and rounded once to 32 bits, which gives the same
result as rounding the exact value directly, for + - * / on 32-bit operands.
Usage: tests/data/make_curve_reference.py > tests/data/curve_reference.txt
"""
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def axis_points(s):
    s0, p1, p2, s3 = s
    d1 = f32(f32(p2 - s0) / 2)
    d2 = f32(f32(s3 - p1) / 2)
    a = f32(f32(f32(f32(2 * p1) - f32(2 * p2)) + d1) + d2)
    b = f32(f32(f32(f32(-3 * p1) + f32(3 * p2)) - f32(2 * d1)) - d2)
    points = []
    t = 0.0
    while t <= 1:
        t2 = t * t
        t3 = t2 * t
        points.append(f32(((a * t3 + b * t2) + d1 * t) + p1))
        t += 0.01
    points.append(p2)
    return points


# Each: a name and four samples (x, y), oldest first, more than 0.5 cm apart and from the origin.
SEGMENTS = [
    ('curved', [(1.1, 1.2), (1.7, 2.9), (2.3, 1.6), (3.9, 3.3)]),
    # The third and fourth samples come back next to the first and second: the tangents nearly
    # vanish and the segment runs out and back.
    ('doubling back', [(14.08, 3.23), (12.56, 1.31), (14.06, 3.32), (12.49, 1.21)]),
    # Coordinates of ten thousand centimetres beside ones below one, on both axes.
    ('large and small mixed',
     [(1.168, 28872.801), (15910.765, 13783.332), (15257.766, 0.354), (4478.187, 0.862)]),
]


def main():
    print('# Written by make_curve_reference.py; 32-bit floats in C hex notation.')
    for name, samples in SEGMENTS:
        xs = [f32(x) for x, _ in samples]
        ys = [f32(y) for _, y in samples]
        print('segment', name.replace(' ', '_'))
        for x, y in zip(xs, ys):
            print('sample', x.hex(), y.hex())
        px, py = axis_points(xs), axis_points(ys)
        for i in range(len(px) - 1):
            print('line', px[i].hex(), py[i].hex(), px[i + 1].hex(), py[i + 1].hex())


if __name__ == '__main__':
    main()
