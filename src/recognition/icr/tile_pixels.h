// Single pixels of a tiled 1-bit picture read and written through its tile
// directory: the character extraction finds ink and clears what it has taken
// with them. A pixel is addressed by tile (column, row), the row inside the
// tile (0 at the top) and a one-bit mask (0x80000000 the tile's leftmost
// pixel, 1 its rightmost), in the byte-swapped order of TileWordSwap.
#pragma once

#include <cstdint>

#include "platform/rasterkit/rasterkit.h"
#include "raster/tile_helpers.h"

namespace icr {

struct TilePixel {
    std::uint32_t column = 0;  // tile column
    std::uint32_t row = 0;     // tile row
    int line = 0;              // pixel row inside the tile
    std::uint32_t mask = 0x80000000u;
};

// 1 << (31 - n mod 32) for n >= 0.
std::uint32_t BitMask31(long n);
// The pixel's index inside its tile row: 31 - floor(log2 mask).
int BitIndex(std::uint32_t mask);

TilePixel TilePixelAt(long x, long y);
long TilePixelX(const TilePixel& p);
long TilePixelY(const TilePixel& p);
// The picture's last pixel (last column, last row).
TilePixel LastPixel(const TPicture* picture);

// 0 in a uniform white tile, 1 in a uniform black one, else the pixel's bit.
int TilePixelTest(const TPicture* picture, const TilePixel& p);
// Colour 1 sets the pixel black, 0 white; a uniform tile of the other colour
// becomes an explicit tile first (from the picture's tile pool). FALSE with
// error 18 "ERROR: Color value out of range" for another colour, with error
// 1 "ERROR: Can't allocate new image tile" when no tile can be had.
int TilePixelSet(TPicture* picture, const TilePixel& p, int colour);

// TRUE when p lies right of the last column or below the last row, also in
// the unused part of the last tile column or tile row.
bool TilePixelBeyondLast(const TilePixel& p, const TilePixel& last);
// Direction 0: on the image's top row; 1: bottom row; 2: left column; 3:
// right column.
bool TilePixelOnEdge(const TilePixel& p, const TilePixel& last, int direction);

}  // namespace icr
