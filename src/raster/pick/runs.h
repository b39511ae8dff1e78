// Row reads shared by the pickers: runs of one colour within a column
// interval, and the small point and window records of the pick entries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rasterkit/rasterkit.h"

namespace tw::pick {

// Columns start..stop-1 of one row.
struct Run {
    int start;
    int stop;
};

struct PickPoint {
    int x;
    int y;
};

// Columns and rows, all four inclusive.
struct PickWindow {
    int x1, y1, x2, y2;
};

// The window clipped to the picture; false when nothing is left.
bool ClipToPicture(const TPicture* p, PickWindow& w);

struct FreePicture {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};
using PictureOwner = std::unique_ptr<TPicture, FreePicture>;

// Reads runs of one row through the kit's run lists.
class RowReader {
public:
    // Black runs (colour 1) or white runs (colour 0, the complement of the
    // black ones) of row y within columns from..to, inclusive, which the
    // caller keeps inside the picture.
    void Read(const TPicture* p, int y, int from, int to, int colour, std::vector<Run>& out);

private:
    std::vector<std::int32_t> list_;
};

// Column where the colour that holds at (x, y) stops going left (the first
// column of the stretch, not below limit) or right (one past its last
// column, not beyond limit + 1).
int ExtendLeft(const TPicture* p, int x, int y, int colour, int limit);
int ExtendRight(const TPicture* p, int x, int y, int colour, int limit);

// Paints runs into row y; false when a tile cannot be had.
bool PaintRuns(TPicture* p, int y, const std::vector<Run>& runs, int colour);

}  // namespace tw::pick
