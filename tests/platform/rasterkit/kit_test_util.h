// Small helpers for the raster kit tests: pictures from text art and pixel
// comparisons.
#pragma once

#include <string>
#include <vector>

#include "platform/rasterkit/rasterkit.h"

namespace kit_test {

// A picture from rows of '#' (black) and '.' (white).
inline TPicture* FromArt(const std::vector<std::string>& art) {
    int rows = static_cast<int>(art.size());
    int cols = rows ? static_cast<int>(art[0].size()) : 0;
    TPicture* p = AllocTPicture(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (art[y][x] == '#') DrawSpanTPicture(p, y, x, x, 1);
    return p;
}

inline std::vector<std::string> ToArt(const TPicture* p) {
    std::vector<std::string> art(p->rows, std::string(p->columns, '.'));
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x)
            if (TPicturePixelIsBlack(p, x, y)) art[y][x] = '#';
    return art;
}

// Number of pixels that differ; pictures of different sizes differ entirely.
inline long CountDifferences(const TPicture* a, const TPicture* b) {
    if (a->rows != b->rows || a->columns != b->columns) return -1;
    long n = 0;
    for (int y = 0; y < a->rows; ++y)
        for (int x = 0; x < a->columns; ++x)
            n += TPicturePixelIsBlack(a, x, y) != TPicturePixelIsBlack(b, x, y);
    return n;
}

inline long CountBlack(const TPicture* p) {
    long n = 0;
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y);
    return n;
}

// Every pixel beyond the picture's rows and columns inside its edge tiles is white.
inline bool PaddingIsWhite(const TPicture* p) {
    for (std::uint32_t r = 0; r < p->tileRows; ++r)
        for (std::uint32_t c = 0; c < p->tileColumns; ++c) {
            std::uint32_t w = TPictureWord(p, r, c);
            if (w == kTileWhite) continue;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    long px = c * 32 + x, py = r * 32 + y;
                    if (px < p->columns && py < p->rows) continue;
                    bool black = w == kTileBlack || (TPictureTile(p, w)[y] & TPixelBit(x));
                    if (black) return false;
                }
        }
    return true;
}

inline bool IsHandleWord(std::uint32_t w) { return !TileWordIsWhite(w) && !TileWordIsBlack(w); }

struct PictureDeleter {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};

}  // namespace kit_test
