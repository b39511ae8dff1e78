#!/usr/bin/env python3
"""Builds the raster import fixtures byte by byte from the TIFF 6.0 layout and
the CCITT T.6 code tables, independently of the C++ code. Run it from this
folder:

    python3 make_fixtures.py

Random bytes come from Python's `random` with fixed seeds, so the files are
the same on every run."""
import random
import struct

SHORT, LONG, RATIONAL = 3, 4, 5
NONE, G4, LZW, JPEG, PACKBITS = 1, 4, 5, 7, 32773


def tiff(width, height, data_blocks, tags):
    """A little-endian TIFF with one directory. data_blocks: the strip bytes,
    stored in this order after the header; tags: {tag: (type, [values])};
    StripOffsets (273) and StripByteCounts (279) are filled in unless given."""
    out = bytearray(b'II' + struct.pack('<HI', 42, 0))
    offsets = []
    for block in data_blocks:
        offsets.append(len(out))
        out += block
        if len(out) % 2:
            out += b'\0'
    tags = dict(tags)
    tags[256] = (LONG, [width])
    tags[257] = (LONG, [height])
    tags.setdefault(273, (LONG, offsets))
    tags.setdefault(279, (LONG, [len(b) for b in data_blocks]))
    # Values that do not fit in four bytes go before the directory.
    entries = []
    for tag in sorted(tags):
        typ, values = tags[tag]
        fmt = {SHORT: 'H', LONG: 'I', RATIONAL: 'II'}[typ]
        raw = b''.join(struct.pack('<' + fmt, *(v if isinstance(v, tuple) else (v,))) for v in values)
        if len(raw) <= 4:
            entries.append((tag, typ, len(values), raw.ljust(4, b'\0')))
        else:
            at = len(out)
            out += raw
            entries.append((tag, typ, len(values), struct.pack('<I', at)))
    if len(out) % 2:
        out += b'\0'
    struct.pack_into('<I', out, 4, len(out))
    out += struct.pack('<H', len(entries))
    for tag, typ, count, value in entries:
        out += struct.pack('<HHI', tag, typ, count) + value
    out += struct.pack('<I', 0)
    return bytes(out)


def bilevel(width, height, compression, blocks, rows_per_strip, photometric=0, extra=None):
    tags = {258: (SHORT, [1]), 259: (SHORT, [compression]), 262: (SHORT, [photometric]),
            277: (SHORT, [1]), 278: (LONG, [rows_per_strip])}
    tags.update(extra or {})
    return tiff(width, height, blocks, tags)


class Bits:
    """MSB-first bit writer for CCITT codes."""
    def __init__(self):
        self.bits = []

    def put(self, code):
        self.bits += [int(c) for c in code]

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int(''.join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


# T.4 codes used here: white run 0, black run 0, black make-up 1536 and the
# shared extended make-up 2560.
WHITE_0 = '00110101'
BLACK_0 = '0000110111'
BLACK_1536 = '0000001011010'
MAKEUP_2560 = '000000011111'
HORIZONTAL, V0, EOL = '001', '1', '000000000001'

# 1. 8-bit grey, 2^30 x 8, PackBits: eight rows of about 1 GB of samples
# described in a few bytes (each byte pair repeats 0x00 129 times).
grey_bomb = tiff(1 << 30, 8, [bytes([0x80, 0x00]) * 8],
                 {258: (SHORT, [8]), 259: (SHORT, [PACKBITS]), 262: (SHORT, [1]),
                  277: (SHORT, [1]), 278: (LONG, [8])})

# 2. G4, 1 x 2,000,000,000: a one-pixel white row is the single code V0, so
# 16 bytes of ones give 128 rows; the rest of the strip is missing.
g4_tall = bilevel(1, 2000000000, G4, [b'\xff' * 16], 2000000000)

# 3. G4, all black: the first row in horizontal mode (white 0, then the
# black run as make-up codes of 2560 and a remainder of 1536 and 0), every
# later row two V0 codes, then EOFB. 65536 = 25 x 2560 + 1536, 16384 =
# 6 x 2560 + 1024 (black make-up 1024: 0000001110100) and 4096 = 2560 + 1536.
def g4_black(width, makeups):
    bits = Bits()
    bits.put(HORIZONTAL + WHITE_0 + ''.join(makeups) + BLACK_0)
    for _ in range(width - 1):
        bits.put(V0 + V0)
    bits.put(EOL + EOL)
    return bilevel(width, width, G4, [bits.bytes()], width)


g4_black_65536 = g4_black(65536, [MAKEUP_2560] * 25 + [BLACK_1536])
g4_black_16384 = g4_black(16384, [MAKEUP_2560] * 6 + ['0000001110100'])
g4_black_4096 = g4_black(4096, [MAKEUP_2560, BLACK_1536])

# A 64 x 24 drawing for the damaged files: a frame and a diagonal, three
# strips of 8 rows, uncompressed (1 = black).
D_W, D_H = 64, 24
rows = [[0] * D_W for _ in range(D_H)]
for y in range(D_H):
    rows[y][0] = rows[y][D_W - 1] = 1
    rows[y][y * 2] = 1
for x in range(D_W):
    rows[0][x] = rows[D_H - 1][x] = 1
packed = [bytes(int(''.join(map(str, r[i:i + 8])), 2) for i in range(0, D_W, 8)) for r in rows]
strips = [b''.join(packed[k:k + 8]) for k in range(0, D_H, 8)]

drawing = bilevel(D_W, D_H, NONE, strips, 8)
# 4. The last strip's offset lies past the end of the file.
strip_past_end = bilevel(D_W, D_H, NONE, strips, 8, extra={273: (LONG, [8, 8 + 64, 1 << 20])})
# 5. The file ends in the middle of the last strip: the directory and the
# strip arrays come first, then the strips, of which only 160 bytes remain.
def truncated_head(first):
    return tiff(D_W, D_H, [], {258: (SHORT, [1]), 259: (SHORT, [NONE]), 262: (SHORT, [0]),
                               277: (SHORT, [1]), 278: (LONG, [8]),
                               273: (LONG, [first, first + 64, first + 128]), 279: (LONG, [64, 64, 64])})


head = truncated_head(len(truncated_head(0)))
strip_truncated = head + b''.join(strips)[:160]

rng = random.Random(28)
noise = bytes(rng.randrange(256) for _ in range(600))
# 6. LZW and 7. JPEG (8-bit grey) compression over random bytes.
lzw_noise = bilevel(D_W, D_H, LZW, [noise[:200]], D_H)
jpeg_noise = tiff(D_W, D_H, [noise], {258: (SHORT, [8]), 259: (SHORT, [JPEG]), 262: (SHORT, [1]),
                                      277: (SHORT, [1]), 278: (LONG, [D_H])})
# 8. A compression code no codec has (40000).
unknown_compression = bilevel(D_W, D_H, 40000, [b''.join(strips)], D_H)
# 9. G4 that ends too soon: a white 64 x 64 page of which one byte of V0
# codes gives the first 8 rows.
g4_cut = bilevel(64, 64, G4, [bytes([0xff])], 64)

files = {'grey_bomb.tif': grey_bomb, 'g4_tall.tif': g4_tall, 'g4_black_65536.tif': g4_black_65536,
         'g4_black_16384.tif': g4_black_16384,
         'g4_black_4096.tif': g4_black_4096,
         'drawing.tif': drawing, 'strip_past_end.tif': strip_past_end,
         'strip_truncated.tif': strip_truncated, 'lzw_noise.tif': lzw_noise,
         'jpeg_noise.tif': jpeg_noise, 'unknown_compression.tif': unknown_compression,
         'g4_cut.tif': g4_cut}

for name, data in files.items():
    with open(name, 'wb') as f:
        f.write(data)
    print(f'{name}: {len(data)} bytes')
