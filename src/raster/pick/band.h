// Band set-up shared by the line and circle picks: the black pixels of the
// source under a shape drawn into the (empty) destination, read into a
// run-slice picture of the shape's box.
#pragma once

#include <functional>
#include <memory>

#include "platform/rasterkit/rasterkit.h"
#include "raster/pick/ppicture.h"
#include "raster/pick/runs.h"

namespace tw::pick {

// Columns of row y that the shape drawn into the destination may cover
// (a little more is harmless); false when the row holds none of it.
using RowSpan = std::function<bool(int y, int& from, int& to)>;

// Reads rows box.y1..box.y2 over columns box.x1..box.x2 (inside both
// pictures), each only over its span: destination AND source, relative to
// the box's corner. The destination is cleared afterwards. Null without
// memory.
std::unique_ptr<PPicture> ReadBand(const TPicture* source, TPicture* destination, const PickWindow& box,
                                   const RowSpan& span);

// Paints picture (at offset ox, oy; transposed when asked) black into
// destination. False when a tile cannot be had.
bool PaintPPicture(const PPicture& picture, TPicture* destination, int ox, int oy, bool transposed);

}  // namespace tw::pick
