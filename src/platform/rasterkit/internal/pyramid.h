// A picture's reduced copies for display: levels 1/2, 1/4, 1/8 and 1/16, each
// pixel the OR of the 2 x 2 pixels below it, so a one-pixel line survives
// every level. A level is dense: rows of 64-bit words, pixel 0 at bit 63.
// Every level of a 32 x 32 tile comes from that tile alone, so an edit makes
// stale only the tiles it touched and those are redone before the next use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TPicture;

namespace rastkit {

inline constexpr int kPyramidLevels = 4;

struct PyramidLevel {
    std::int32_t rows = 0, columns = 0;
    std::size_t words = 0;  // per row
    std::vector<std::uint64_t> bits;
    const std::uint64_t* Row(long y) const { return bits.data() + static_cast<std::size_t>(y) * words; }
};

struct TPyramid {
    PyramidLevel level[kPyramidLevels];  // level[k] is 1 / 2^(k + 1)
    std::vector<std::uint8_t> stale;     // per tile
    std::vector<std::uint32_t> staleList;
    bool whole = true;  // every tile to do (the levels are all white)
    long bytes = 0;     // accounted

    void Mark(std::uint32_t idx) {
        if (whole || stale[idx]) return;
        stale[idx] = 1;
        try {
            staleList.push_back(idx);
        } catch (...) {
            whole = true;  // redo everything rather than miss a tile
        }
    }
    void MarkAll() { whole = true; }
};

// Marks tile idx of p stale when p keeps reduced copies.
void MarkTile(const TPicture* p, std::uint32_t idx);
// Every tile of p stale (its size or its whole store changed).
void MarkAllTiles(const TPicture* p);
// p's reduced copies, made or brought up to date; null without memory.
const TPyramid* UpToDatePyramid(const TPicture* p);
// Frees p's reduced copies.
void DropPyramid(TPicture* p);

}  // namespace rastkit
