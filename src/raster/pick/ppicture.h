// The run-slice picture of the line, circle and arc picks: per row a sorted
// list of disjoint, non-touching black slices with 16-bit coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/pick/element_pool.h"

namespace tw::pick {

struct PSlice {
    PSlice* next = nullptr;
    std::int16_t first = 0;  // first column
    std::int16_t last = 0;   // last column, inclusive
};

class PPicture {
public:
    PPicture(int rows, int columns);
    PPicture(const PPicture&) = delete;
    PPicture& operator=(const PPicture&) = delete;

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    bool IsEmpty() const { return empty_; }

    // Every row emptied and the slice pool released.
    void Clear();

    // First slice of row y (null for an empty row or a row outside).
    const PSlice* Row(int y) const {
        return y < 0 || y >= rows_ ? nullptr : heads_[static_cast<std::size_t>(y)];
    }

    // Walk in row order, then column order. A negative row starts before row
    // 0. Next returns false at the end.
    void StartWalk(int row);
    bool Next(int& x, int& y, int& length);

private:
    friend bool BlackPSlice(PPicture&, int, int, int);
    friend bool WhitePSlice(PPicture&, int, int, int);

    std::int16_t rows_;
    std::int16_t columns_;
    std::int16_t walk_row_ = -1;
    PSlice* walk_slice_ = nullptr;
    bool empty_ = true;
    ElementPool<PSlice> pool_{8};
    std::vector<PSlice*> heads_;
};

// An empty picture; null (error 1, "AllocPPicture") without memory or for a
// size outside 1..32767.
std::unique_ptr<PPicture> AllocPPicture(int rows, int columns);

// Adds columns x..x+length-1 to row y, clipped; spans outside do nothing.
// False (error 1, "BlackPSlice") when no slice record can be had.
bool BlackPSlice(PPicture& picture, int x, int y, int length);

// Removes columns x..x+length-1 from row y, clipped. False (error 1,
// "WhitePSlice") when a split finds no slice record.
bool WhitePSlice(PPicture& picture, int x, int y, int length);

// b receives a dilated by a 3 x 3 square (added to what b holds).
bool DilatePPicture(const PPicture& a, PPicture& b);

// b receives a eroded by a 3 x 3 square; pixels outside count as white.
bool ErodePPicture(const PPicture& a, PPicture& b);

// The transpose of a, in a new picture with rows and columns exchanged;
// null (error 1, "MirrorPPicture") without memory.
std::unique_ptr<PPicture> MirrorPPicture(const PPicture& a);

// Bridges small gaps (dilate into scratch, erode back into a); a keeps all
// of its own pixels, also at the border. scratch must be empty and of a's
// size; it is left empty.
bool ClosePPicture(PPicture& a, PPicture& scratch);

}  // namespace tw::pick
