// The recognizer's records: reference patterns and the training files that
// hold them, rotation tables, extracted characters and their results.
// Coordinates are raster pixels (x column, y row growing downward); angles
// are integer degrees counter-clockwise on the screen.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "platform/rasterkit/rast_types.h"

namespace icr {

inline constexpr int kGrid = 20;
inline constexpr int kIdLength = 8;

// A normalised 20 x 20 pattern, indexed [x][y], cells 0-255 (ink 255). A
// normalised character is one with id "?", orient 0, size 0 and gsize its
// extent.
struct IcrRef {
    std::uint8_t grid[kGrid][kGrid] = {};
    char id[kIdLength] = {};  // zero-padded, not terminated when 8 long
    std::int16_t orient = 0;  // angle of the character it was learned from
    std::int16_t size = 0;    // nominal character size
    std::int16_t gorient = 0;
    std::int16_t gsize = 0;   // extent of the glyph it was made from
    std::int32_t sumsqrs = 0;  // sum of squared cells / 400, never stored
};

// One open training file; its references in list order (the reverse of the
// file's order after reading).
struct IcrFileEntry {
    std::list<IcrRef> refs;
    int trainable = 0;
    int fileID = 0;
};

// For reference cell [j][k] (index j * 20 + k) the cell of the pattern being
// classified that it is compared with, or -1 when the turned cell leaves the
// grid.
struct IcrRotTable {
    std::int16_t orientation = 0;
    std::array<std::int16_t, kGrid * kGrid> cell{};
};

// One extracted character: its black pixels, in the reverse order of
// visiting, and the centre of its pixel box (set when strings are assembled).
struct IcrChar {
    int cx = 0;
    int cy = 0;
    std::vector<gPoint> points;
};

// The recognition of the character of the same index.
struct IcrResult {
    char id[kIdLength] = {};  // empty when id[0] is 0
    int confidence = 0;
    int angle = 0;
    int size = 0;    // estimated nominal size, at least 1 once classified
    int height = 0;  // extent across the reading direction, at least 1
    gPoint origin{};  // lower left corner in the reading frame
    // Box in the frame of the orientation being assembled.
    double boxMinX = 0, boxMaxX = 0, boxMinY = 0, boxMaxY = 0;
};

}  // namespace icr
