#!/usr/bin/env python3
"""Builds the golden entity streams from the record tables of the stream
format, independently of the C++ code. Run it from this folder:

    python3 make_golden.py

The drawing it encodes is the fixture `MixedDrawing` (for each version) of
tests/entities/entity_stream_test.cpp (the two must be kept in step)."""
import struct

I = lambda *v: struct.pack('<' + 'i' * len(v), *v)
D = lambda *v: struct.pack('<' + 'd' * len(v), *v)

END = I(199604)

# Font entry: orientation, weight, italic, underline, strike-out, charset,
# out precision, clip precision, quality, pitch and family, 32-byte face.
MINCHO = bytes.fromhex('826c82722096be92a9')  # "ＭＳ 明朝" in code page 932
FONT = I(0, 400) + bytes([0, 0, 0, 128, 3, 2, 1, 0x31]) + MINCHO.ljust(32, b'\0')
assert len(FONT) == 48

TEXT = b'AB\xf0\xc5\x82\xa0'

# (type, layer, colour, flags, data block); versions 1 and 2 store kinds 1-6.
records = [
    (1, 1, 2, 0, I(1, 2) + D(10.5, 20.25, 30, 40, 0.35)),
    (2, 2, 3, 0x10000, I(0, 1) + D(50, 50, 10, 60, 50, 50, 40, 0)),
    (3, 0, 5, 0, I(2, 3) + D(100, 100, 25.5, 0.5)),
    (4, 3, 1, 0x4000, I(0, 0) + D(0, 0, 5, 1, 5, -1)),
    (5, 1, 0, 0, I(0) + D(12.5, 3.5, 5, 200, 1, 0) + I(len(TEXT)) + TEXT),
    (6, 4, 6, 0x8000, I(1, 0, 3, 0) + D(0.25) + I(0) + D(12.0) + I(1) + D(0, 0, 10, 0, 10, 10)),
    (7, 0, 7, 0, I(0, 2) + D(150, 150, 0, 20, 10, 0.5)),
    (8, 0, 8, 0, I(1, 1) + D(200, 50, 0, 208, 50, 200, 46, 8, 4, 0)),
    (9, 5, 9, 0, I(0, 0) + D(0) + I(2, 0)
        + I(1, 0, 5, 0) + D(20, 60, 30, 60, 30, 70, 20, 70, 20, 60) + D(45, 10)
        + I(15, 0, 4, 0) + D(40, 60, 45, 70, 35, 70, 40, 60) + D(50)),
    (101, 0, 12, 0, D(0, 300, 400, 300)),
]
assert [len(r[4]) for r in records][:4] == [48, 72, 40, 56]

LIST_FLAGS, LIST_LAYER, LIST_COLOUR = 0, 7, 9
# Versions 1 and 2 are made from a list of only the kinds they store.
BOUNDS = {1: D(0, -1, 125.5, 200), 2: D(0, -1, 125.5, 200), 3: D(0, -1, 400, 300)}


def stream(version):
    kept = [r for r in records if version == 3 or r[0] <= 6]
    out = I(LIST_FLAGS) if version == 1 else I(LIST_FLAGS, LIST_LAYER, LIST_COLOUR)
    out += BOUNDS[version] + I(len(kept)) + I(1) + FONT
    for t, layer, colour, flags, block in kept:
        out += I(t) + (I(flags) if version == 1 else I(layer, colour, flags)) + block
    return out + END


for v in (1, 2, 3):
    with open(f'stream_v{v}.bin', 'wb') as f:
        f.write(stream(v))
with open('empty_v3.bin', 'wb') as f:
    f.write(I(0, 0, 0) + D(0, 0, 0, 0) + I(0) + I(0) + END)
