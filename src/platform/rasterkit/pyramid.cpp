// Reduced copies of a picture for display (see internal/pyramid.h).
#include "platform/rasterkit/internal/pyramid.h"

#include <algorithm>
#include <new>

#include "platform/rasterkit/internal/store.h"

using namespace rastkit;

namespace {

// An n-bit value (pixel 0 at bit n - 1, n even) with each pair of pixels
// ORed into one: n / 2 bits, pixel 0 at the top again.
inline std::uint32_t Halve(std::uint32_t v) {
    // Each step folds neighbouring groups together and masks off the leftovers. For n = 4 and v =
    // 1001, v | v >> 1 is 1101, masked to 0101. The next step gives 0111, masked to 0011: both
    // pairs held a black pixel.
    std::uint32_t x = (v | (v >> 1)) & 0x55555555u;
    x = (x | (x >> 1)) & 0x33333333u;
    x = (x | (x >> 2)) & 0x0F0F0F0Fu;
    x = (x | (x >> 4)) & 0x00FF00FFu;
    return (x | (x >> 8)) & 0x0000FFFFu;
}

// Tile (r, c) of p into every level.
void UpdateTile(const TPicture* p, TPyramid& y, std::uint32_t r, std::uint32_t c) {
    const std::uint32_t w = TPictureWord(p, r, c);
    std::uint32_t rows[32];
    if (w == kTileWhite || w == kTileBlack) {
        // The two uniform words stand for a whole tile, so there is no buffer to fetch.
        std::fill(rows, rows + 32, w == kTileWhite ? 0u : 0xFFFFFFFFu);
    } else {
        const std::uint32_t* t = TPictureTile(p, w);
        // Tile words keep the leftmost pixel in the first byte of memory. The swap brings it to
        // bit 31, where Halve expects it.
        for (int i = 0; i < 32; ++i) rows[i] = __builtin_bswap32(t[i]);
    }
    if (!TileIsFull(p, r, c)) {
        // Only what lies inside the picture (a reshaped picture's edge
        // tiles may hold more).
        const std::uint32_t cm = __builtin_bswap32(ColumnMask(p, c));
        const int inside = RowsInside(p, r);
        for (int i = 0; i < 32; ++i) rows[i] = i < inside ? rows[i] & cm : 0;
    }
    int n = 32;
    for (int k = 0; k < kPyramidLevels; ++k) {
        n /= 2;
        // Halving in place works because entry i is written from entries 2i and 2i + 1, which are
        // not yet overwritten.
        for (int i = 0; i < n; ++i) rows[i] = Halve(rows[2 * i] | rows[2 * i + 1]);
        PyramidLevel& l = y.level[k];
        const std::size_t at = static_cast<std::size_t>(c) * static_cast<std::size_t>(n);
        const std::size_t word = at >> 6;
        // n divides 64, so a tile's piece never straddles two words. For n = 16 and c = 5, at is
        // 80: word 1, shift 64 - 16 - 16 = 32.
        const int shift = 64 - n - static_cast<int>(at & 63);
        const std::uint64_t mask = ((1ull << n) - 1) << shift;
        const long y0 = static_cast<long>(r) * n;
        // The bottom tiles may reach past the level. With 40 rows the first level has 20, so tile
        // row 1 starts at 16 and writes 4 rows, not 16.
        const long last = std::min<long>(n, l.rows - y0);
        for (long i = 0; i < last; ++i) {
            std::uint64_t& d = l.bits[static_cast<std::size_t>(y0 + i) * l.words + word];
            // The old bits are replaced, not ORed, so that pixels turned white since the last
            // update disappear.
            d = (d & ~mask) | static_cast<std::uint64_t>(rows[i]) << shift;
        }
    }
}

// On failure some levels may already be resized while y.bytes is still the old count, so the
// caller must drop the pyramid.
bool Rebuild(const TPicture* p, TPyramid& y) {
    long bytes = 0;
    try {
        for (int k = 0; k < kPyramidLevels; ++k) {
            PyramidLevel& l = y.level[k];
            const int s = k + 1;
            // Rounded up so that an odd last row keeps a place: 33 rows give 17 at s = 1.
            l.rows = static_cast<std::int32_t>((static_cast<long>(p->rows) + (1L << s) - 1) >> s);
            l.columns = static_cast<std::int32_t>((static_cast<long>(p->columns) + (1L << s) - 1) >> s);
            l.words = (static_cast<std::size_t>(l.columns) + 63) / 64;
            l.bits.assign(l.words * static_cast<std::size_t>(l.rows), 0);
            bytes += static_cast<long>(l.bits.capacity() * sizeof(std::uint64_t));
        }
        y.stale.assign(p->tileCount, 0);
        y.staleList.clear();
        bytes += static_cast<long>(y.stale.capacity() + y.staleList.capacity() * sizeof(std::uint32_t));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the difference is booked, as a rebuilt pyramid was already counted.
    Account(bytes - y.bytes);
    y.bytes = bytes;
    // White tiles are skipped because the levels were just zeroed.
    for (std::uint32_t r = 0; r < p->tileRows; ++r)
        for (std::uint32_t c = 0; c < p->tileColumns; ++c)
            if (TPictureWord(p, r, c) != kTileWhite) UpdateTile(p, y, r, c);
    y.whole = false;
    return true;
}

}  // namespace

namespace rastkit {

void MarkTile(const TPicture* p, std::uint32_t idx) {
    if (p->store && p->store->pyramid) p->store->pyramid->Mark(idx);
}

void MarkAllTiles(const TPicture* p) {
    if (p->store && p->store->pyramid) p->store->pyramid->MarkAll();
}

// Builds the pyramid on first use, rebuilds it when whole is set, and otherwise redoes just the
// listed tiles. Returns null when memory runs out.
const TPyramid* UpToDatePyramid(const TPicture* p) {
    TPictureStore* s = p->store;
    if (!s->pyramid) {
        s->pyramid = new (std::nothrow) TPyramid;
        if (!s->pyramid) return nullptr;
    }
    TPyramid& y = *s->pyramid;
    if (y.whole) {
        if (!Rebuild(p, y)) {
            DropPyramid(const_cast<TPicture*>(p));
            return nullptr;
        }
        return &y;
    }
    for (const std::uint32_t idx : y.staleList) {
        // Tiles are numbered row by row: with 4 tile columns, index 9 is row 2, column 1.
        UpdateTile(p, y, idx / p->tileColumns, idx % p->tileColumns);
        y.stale[idx] = 0;
    }
    y.staleList.clear();
    return &y;
}

void DropPyramid(TPicture* p) {
    if (!p->store || !p->store->pyramid) return;
    Account(-p->store->pyramid->bytes);
    delete p->store->pyramid;
    p->store->pyramid = nullptr;
}

}  // namespace rastkit

int rastBuildImagePyramid(const TPicture* image) {
    if (!Alive(image)) return Fail(RAST_ERR_NO_IMAGE, "rastBuildImagePyramid");
    if (!UpToDatePyramid(image)) return Fail(RAST_ERR_NO_MEMORY, "rastBuildImagePyramid");
    return 1;
}

// Reports the booked size without building anything.
long rastImagePyramidBytes(const TPicture* image) {
    if (!Alive(image) || !image->store->pyramid) return 0;
    return image->store->pyramid->bytes;
}

int rastkit_testing::PyramidPixel(const TPicture* image, int level, long x, long y) {
    if (!Alive(image) || level < 1 || level > kPyramidLevels) return -1;
    const TPyramid* p = UpToDatePyramid(image);
    if (!p) return -1;
    const PyramidLevel& l = p->level[level - 1];
    if (x < 0 || y < 0 || x >= l.columns || y >= l.rows) return -1;
    // Pixel 0 of a word is its top bit: x = 70 is in word 1, shifted down by 63 - 6 = 57.
    return static_cast<int>(l.Row(y)[static_cast<std::size_t>(x) >> 6] >> (63 - (x & 63)) & 1);
}

void rastkit_testing::DropPyramid(TPicture* image) {
    if (Alive(image)) rastkit::DropPyramid(image);
}
