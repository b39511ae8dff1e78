// The program's bitmap surface: QtDc draws (text and curves included) on an
// RGB32 image, which the flush (or each band's end) turns into the 1-bit
// target.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/gdi/bitmap_surface.h"

namespace tw::qtgdi {

// Null when the image cannot be had (no memory). The image starts in the
// colour of the target's palette entry 0, as a new bitmap's zero bits are.
std::unique_ptr<gdi::BitmapSurface> MakeQtBitmapSurface(gdi::Dib& target);

// The memory of the bands in hand together (0: the usual 32 MB), for tests
// of many bands.
void SetBandBytesForTesting(std::size_t bytes);
// The surface fails to have a band's rows after n more bands have been had
// (n < 0: never).
void FailRowsAfterForTesting(int n);
// Bands since the last call whose first pass was put from the narrower
// picture, bands drawn again in the whole one, and bands whose second pass
// was drawn again in the whole one.
struct NarrowCounts {
    int narrow = 0, redrawn = 0, redrawnAgain = 0;
};
NarrowCounts TakeNarrowCountsForTesting();

}  // namespace tw::qtgdi
