// Extraction of characters through the tile pixel operations.
#include "recognition/icr/extraction.h"

#include <algorithm>
#include <new>

#include "recognition/icr/tile_pixels.h"

namespace icr {

namespace {

struct Pixel {
    long x, y;
};

// Neighbours in the order up, down, left, upper left, lower left, right,
// upper right, lower right.
constexpr int kDx[8] = {0, 0, -1, -1, -1, 1, 1, 1};
// Entries pair with kDx by index, so both arrays must be reordered together.
constexpr int kDy[8] = {-1, 1, 0, -1, 1, 0, -1, 1};

// Takes the component of the ink pixel at start, generation by generation.
void TakeCharacter(TPicture* image, long x0, long y0, int ink, std::vector<IcrChar>* chars) {
    const int paper = 1 - ink;
    // The start pixel is cleared before the walk, so it cannot be met again as a neighbour.
    if (!TilePixelSet(image, TilePixelAt(x0, y0), paper)) return;
    std::vector<gPoint> visited;
    try {
        std::vector<Pixel> current{{x0, y0}}, next;
        while (!current.empty()) {
            next.clear();
            while (!current.empty()) {
                const Pixel p = current.back();
                current.pop_back();
                visited.push_back({double(p.x), double(p.y)});
                for (int k = 0; k < 8; ++k) {
                    const long x = p.x + kDx[k], y = p.y + kDy[k];
                    if (x < 0 || y < 0 || x >= image->columns || y >= image->rows) continue;
                    const TilePixel q = TilePixelAt(x, y);
                    // Clearing a pixel as it is queued keeps it from being queued twice through
                    // another neighbour. A pixel that cannot be cleared is left out, and the walk
                    // does not continue from it.
                    if (TilePixelTest(image, q) != ink || !TilePixelSet(image, q, paper)) continue;
                    next.push_back({x, y});
                }
            }
            std::swap(current, next);
        }
    } catch (const std::bad_alloc&) {
        // The pixels collected so far are dropped, and those already cleared are not put back into
        // the picture.
        rastReportError(19, "ERROR: Can't allocate stack space");
        return;
    }
    // After this the start pixel is the last point of the character.
    std::reverse(visited.begin(), visited.end());
    try {
        chars->push_back(IcrChar{0, 0, std::move(visited)});
    } catch (const std::bad_alloc&) {
        rastReportError(19, "ERROR: Can't allocate new character node");
    }
}

}  // namespace

int ExtractCharacters(TPicture* image, int colour, std::vector<IcrChar>* chars) {
    if (!image) {
        rastReportError(7, "ERROR: Null image handle");
        return 0;
    }
    if (colour != 0 && colour != 1) {
        rastReportError(5, "ERROR: GC color out of range");
        return 0;
    }
    // An empty picture counts as success and adds no characters.
    if (image->columns <= 0 || image->rows <= 0) return 1;
    const TilePixel last = LastPixel(image);
    for (std::uint32_t tr = 0; tr < image->tileRows; ++tr)
        for (std::uint32_t tc = 0; tc < image->tileColumns; ++tc) {
            // A tile filled with the opposite colour has nothing to extract, so its 1024 pixels
            // are not tested.
            if (TileIsUniform(TPictureWord(image, tr, tc), 1 - colour)) continue;
            for (int line = 0; line < 32; ++line)
                for (int bit = 0; bit < 32; ++bit) {
                    const TilePixel p{tc, tr, line, 0x80000000u >> bit};
                    // The bounds test comes first because edge tiles can reach past the picture's
                    // last column or row.
                    if (TilePixelBeyondLast(p, last) || TilePixelTest(image, p) != colour) continue;
                    // The component is cleared from the picture here, so the rest of the scan does
                    // not meet its pixels again.
                    TakeCharacter(image, TilePixelX(p), TilePixelY(p), colour, chars);
                }
        }
    return 1;
}

}  // namespace icr
