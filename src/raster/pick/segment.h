// Segment tracking: the stroke through a point followed run by run in both
// directions to its ends and junctions.
#pragma once

#include "raster/pick/runs.h"

namespace tw::pick {

// Paints the stroke segment nearest (x, y) inside the window black into
// destination. 0 when the seed lies outside the window, no black pixel is
// near it, or memory runs out. The source is never changed.
int SelectSegmentTPicture(const TPicture* source, TPicture* destination, int x, int y, PickWindow window);

}  // namespace tw::pick
