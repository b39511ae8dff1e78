// The object grabber: one top-down pass over rows of black runs collecting
// 8-connected objects (one-pixel horizontal gaps closed) as strips of runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/store/grabbed_objects.h"

namespace tw::vr {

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

// Grabs a kit image through its tile bounds, column resolution and row runs
// (read from its tile words).
VrGrabbedListPtr vrGrabObjectsFromImage(const TPicture* image);

}  // namespace tw::vr
