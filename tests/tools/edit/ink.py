#!/usr/bin/python3
# Dark pixels of a binary PGM (P5) read from stdin, the crop's origin given
# as arguments. "ends": the leftmost and rightmost dark columns with the
# mean row of each ("none" without any); "rows": the first and last dark
# row and the count (-1 -1 0 without any).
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
pixels = data[pos:pos + w * h]
ox, oy = int(sys.argv[2]), int(sys.argv[3])
dark = [(i % w, i // w) for i, v in enumerate(pixels) if v < 128]
if not dark:
    print("none" if sys.argv[1] == "ends" else "-1 -1 0")
    sys.exit(0)
if sys.argv[1] == "ends":
    left = min(x for x, _ in dark)
    right = max(x for x, _ in dark)
    def mean_row(col):
        rows = [y for x, y in dark if x == col]
        return round(sum(rows) / len(rows))
    print(ox + left, oy + mean_row(left), ox + right, oy + mean_row(right))
else:
    rows = [y for _, y in dark]
    print(oy + min(rows), oy + max(rows), len(dark))
