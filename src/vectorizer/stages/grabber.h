// The object grabber: one top-down pass over rows of black runs collecting
// 8-connected objects (one-pixel horizontal gaps closed) as strips of runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/store/grabbed_objects.h"

namespace tw::vr {

struct vrRecogParam;

// Frees the objects, the kept-raster objects and the list record.
void vrFreeGrabbedObjectList(VrGrabbedObjectList* list);

struct VrGrabbedListDeleter {
    void operator()(VrGrabbedObjectList* list) const { vrFreeGrabbedObjectList(list); }
};
using VrGrabbedListPtr = std::unique_ptr<VrGrabbedObjectList, VrGrabbedListDeleter>;

// Returns the next row, or null when there are no more: pairs (first column,
// column after the last) of the row's black runs, ascending, ended by (-1, -1).
using VrRowSource = std::function<const std::int32_t*()>;

// Rows are numbered from 0 at the first row the source delivers. Null when no
// black pixel was found. A malformed row (a negative column, an empty run or
// runs out of order) frees everything and reports "VrObjectGrabber -
// Indecipherable or illegal raster file" (fatal, code 2).
VrGrabbedListPtr VrObjectGrabber(const VrRowSource& next_row, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2, double resolution);

// Objects a grab drops as soon as their last row is past: fewer pixels than
// below_pixels, or width and height both within one of the boxes (a box with
// lo > hi holds nothing). Speckle then never holds memory beyond its rows.
struct VrGrabDrop {
    std::int32_t below_pixels = 0;
    std::int32_t box_lo[2] = {1, 1};
    std::int32_t box_hi[2] = {0, 0};
    bool drops(const VrGrabbedObject& o) const {
        if (o.pixel_count < below_pixels) return true;
        const std::int32_t w = o.max_x - o.min_x + 1, h = o.max_row - o.min_row + 1;
        for (int k = 0; k < 2; ++k)
            if (box_lo[k] <= w && w <= box_hi[k] && box_lo[k] <= h && h <= box_hi[k]) return true;
        return false;
    }
};

// The objects the object search takes for noise and frees under param.
VrGrabDrop vrSearchNoise(const vrRecogParam& param);

// Grabs a kit image through its tile bounds, column resolution and row runs
// (read from its tile words). With drop, the objects it names are left out;
// the list is then empty rather than null when all of them were.
VrGrabbedListPtr vrGrabObjectsFromImage(const TPicture* image, const VrGrabDrop* drop = nullptr);

}  // namespace tw::vr
