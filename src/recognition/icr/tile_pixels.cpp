// Pixel access through the tile directory.
#include "recognition/icr/tile_pixels.h"

#include <bit>

namespace icr {

// Converts between picture coordinates and tile addresses, and reads or writes single pixels
// through them. TilePixelAt splits x and y, and TilePixelX and TilePixelY join them again; the
// edge tests compare an address with the one from LastPixel. Reading looks straight into the tile
// data, while writing goes through the kit's span call, which may take a new tile.
std::uint32_t BitMask31(long n) { return 1u << (31 - (n % 32)); }

// 31 - floor(log2 mask) is the count of zero bits above the mask's bit.
int BitIndex(std::uint32_t mask) { return std::countl_zero(mask); }

TilePixel TilePixelAt(long x, long y) {
    TilePixel p;
    p.column = static_cast<std::uint32_t>(x / 32);
    p.row = static_cast<std::uint32_t>(y / 32);
    p.line = static_cast<int>(y % 32);
    p.mask = BitMask31(x);
    return p;
}

long TilePixelX(const TilePixel& p) { return static_cast<long>(p.column) * 32 + BitIndex(p.mask); }
long TilePixelY(const TilePixel& p) { return static_cast<long>(p.row) * 32 + p.line; }

TilePixel LastPixel(const TPicture* picture) { return TilePixelAt(picture->columns - 1, picture->rows - 1); }

int TilePixelTest(const TPicture* picture, const TilePixel& p) {
    const std::uint32_t w = TPictureWord(picture, p.row, p.column);
    // Uniform words are answered first, so that tile data is looked up only for explicit tiles.
    if (TileIsUniform(w, 0)) return 0;
    if (TileIsUniform(w, 1)) return 1;
    return (TileWordSwap(TPictureTile(picture, w)[p.line]) & p.mask) != 0 ? 1 : 0;
}

int TilePixelSet(TPicture* picture, const TilePixel& p, int colour) {
    if (colour != 0 && colour != 1) {
        rastReportError(18, "ERROR: Color value out of range");
        return 0;
    }
    // The kit's span call takes a new tile from the picture's pool only when
    // the tile is uniform in the other colour.
    const long x = TilePixelX(p);
    if (!DrawSpanTPicture(picture, static_cast<int>(TilePixelY(p)), static_cast<int>(x), static_cast<int>(x),
                          colour)) {
        rastReportError(1, "ERROR: Can't allocate new image tile");
        return 0;
    }
    return 1;
}

bool TilePixelBeyondLast(const TilePixel& p, const TilePixel& last) {
    if (p.column > last.column || p.row > last.row) return true;
    // A smaller mask lies further right, hence the reversed comparison.
    if (p.column == last.column && p.mask < last.mask) return true;
    return p.row == last.row && p.line > last.line;
}

bool TilePixelOnEdge(const TilePixel& p, const TilePixel& last, int direction) {
    switch (direction) {
        case 0:
            return p.row == 0 && p.line == 0;
        case 1:
            return p.row == last.row && p.line == last.line;
        case 2:
            return p.column == 0 && p.mask == 0x80000000u;
        case 3:
            return p.column == last.column && p.mask == last.mask;
        default:
            return false;
    }
}

}  // namespace icr
