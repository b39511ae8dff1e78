// Row reads through the kit's run lists.
#include "raster/pick/runs.h"

#include <algorithm>

namespace tw::pick {

// Cuts windows to the picture, and reads, measures and paints stretches of one colour in a row.
// RowReader turns the kit's list of black runs into runs of either colour, the Extend functions
// search for the end of a stretch, and PaintRuns writes runs back. Apart from ClipToPicture, the
// functions here do not check coordinates against the picture.
bool ClipToPicture(const TPicture* p, PickWindow& w) {
    w.x1 = std::max(w.x1, 0);
    w.y1 = std::max(w.y1, 0);
    w.x2 = std::min(w.x2, p->columns - 1);
    w.y2 = std::min(w.y2, p->rows - 1);
    return w.x1 <= w.x2 && w.y1 <= w.y2;
}

void RowReader::Read(const TPicture* p, int y, int from, int to, int colour, std::vector<Run>& out) {
    out.clear();
    // Five alternating columns can give three pairs and a negative end mark, seven numbers, and
    // this reserves eight.
    const std::size_t need = static_cast<std::size_t>(to - from) + 4;
    if (list_.size() < need)
        list_.resize(need);
    GetSlineTPicture(p, y, list_.data(), from, to, nullptr);
    if (colour) {
        for (std::size_t i = 0; list_[i] >= 0; i += 2)
            out.push_back({list_[i], list_[i + 1]});
        return;
    }
    // White runs are the gaps between black ones. For columns 0..9 with black 3..5, listed as 3,
    // 6, the result is 0..3 and 6..10 with the stop excluded.
    int at = from;
    for (std::size_t i = 0; list_[i] >= 0; i += 2) {
        if (list_[i] > at)
            out.push_back({at, list_[i]});
        at = list_[i + 1];
    }
    if (at <= to)
        out.push_back({at, to + 1});
}

namespace {

// Colour of a whole tile row word at (x, y): 1 black, 0 white, -1 mixed.
int UniformTile(const TPicture* p, int x, int y) {
    std::uint32_t w = TPictureWord(p, static_cast<std::uint32_t>(y) >> 5, static_cast<std::uint32_t>(x) >> 5);
    if (w == kTileWhite)
        return 0;
    if (w == kTileBlack)
        return 1;
    std::uint32_t row = TPictureTile(p, w)[y & 31];
    if (row == 0)
        return 0;
    if (row == 0xFFFFFFFFu)
        return 1;
    return -1;
}

}  // namespace

int ExtendLeft(const TPicture* p, int x, int y, int colour, int limit) {
    while (x > limit) {
        int c = x - 1;
        // Jumps a tile when its 32 columns all lie within the limit: from x = 64 the tile 32..63
        // is tested at once.
        if ((c & 31) == 31 && c - 31 >= limit && UniformTile(p, c, y) == colour) {
            x -= 32;
            continue;
        }
        if (TPicturePixelIsBlack(p, c, y) != (colour != 0))
            break;
        x = c;
    }
    return x;
}

int ExtendRight(const TPicture* p, int x, int y, int colour, int limit) {
    // x is one past the last column known to hold the colour.
    while (x <= limit) {
        if ((x & 31) == 0 && x + 31 <= limit && UniformTile(p, x, y) == colour) {
            x += 32;
            continue;
        }
        if (TPicturePixelIsBlack(p, x, y) != (colour != 0))
            break;
        ++x;
    }
    return x;
}

bool PaintRuns(TPicture* p, int y, const std::vector<Run>& runs, int colour) {
    // stop is exclusive but the kit's span end is inclusive, hence the - 1.
    for (const Run& r : runs)
        if (r.stop > r.start && !DrawSpanTPicture(p, y, r.start, r.stop - 1, colour))
            return false;
    return true;
}

}  // namespace tw::pick
