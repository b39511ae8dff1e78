#!/usr/bin/python3
# Reads a greyscale PGM (P5) crop from stdin, its origin at the arguments
# OX OY (screen pixels). "lines": the row and the column holding the most
# dark pixels (the horizontal and the vertical line of an L) and the dark
# run along that row from the column on: "x y length". "arc CX CY R": the
# rounding at a corner X Y = CX - R, CY - R: the dark pixels of the quarter
# between the corner and the tangent points (2 pixels short of them), and
# how far they lie from the circle (CX, CY, R): "count worst cornerdark",
# cornerdark counting the dark pixels within 1 of the corner.
import math
import sys

data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    start = pos
    while not data[pos:pos + 1].isspace():
        pos += 1
    fields.append(data[start:pos])
pos += 1
w, h = int(fields[1]), int(fields[2])
px = data[pos:pos + w * h]
ox, oy = int(sys.argv[2]), int(sys.argv[3])
# Lines are drawn in mid grey on white.
dark = {(ox + i % w, oy + i // w) for i, v in enumerate(px) if v < 200}

if sys.argv[1] == "lines":
    rows, cols = {}, {}
    for x, y in dark:
        rows[y] = rows.get(y, 0) + 1
        cols[x] = cols.get(x, 0) + 1
    if not rows:
        print("none")
        sys.exit(0)
    # The sheet's border runs across the whole crop: not one of the L's lines.
    rows = {k: n for k, n in rows.items() if n < w // 2}
    cols = {k: n for k, n in cols.items() if n < h // 2}
    if not rows or not cols:
        print("none")
        sys.exit(0)
    y = max(rows, key=lambda k: (rows[k], -k))
    x = max(cols, key=lambda k: (cols[k], -k))
    n = 0
    while (x + n + 1, y) in dark:
        n += 1
    print(x, y, n)
else:
    cx, cy, r = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
    kx, ky = cx - r, cy - r
    count, worst = 0, 0.0
    for x, y in dark:
        if kx - 2 <= x <= cx - 2 and ky - 2 <= y <= cy - 2:
            count += 1
            worst = max(worst, abs(math.hypot(x - cx, y - cy) - r))
    corner = sum(1 for x, y in dark if abs(x - kx) <= 1 and abs(y - ky) <= 1)
    print(count, round(worst, 2), corner)
