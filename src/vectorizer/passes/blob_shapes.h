// The solid-triangle pass: a junction blob whose shape and short tapering
// link make a filled triangle (an arrowhead) gets a three-point polygon as its
// shape, when the triangle's area matches the records it replaces. Plain layout.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

inline constexpr int VR_SHAPE_LIST_ROOM = 10;

// Over the current object list.
void Blob_shape_pass();

struct VrShapePoint {
    std::int32_t x, y;
};

// Corners B1, B2 of the triangle with apex q and base point p around the
// blob's centre, for a fit record (line-like or arc-like). 0 when there is none.
int Triangle_corners(const VrRecord* blob, const VrRecord* fit, VrShapePoint p, VrShapePoint q, VrShapePoint* b1,
                     VrShapePoint* b2);
// 1 when the filled triangle matches the drawn records.
int Triangle_match(VrShapePoint b1, VrShapePoint b2, VrShapePoint q, VrShapePoint p, VrRecord* const* records,
                   int count);

}  // namespace tw::vr
