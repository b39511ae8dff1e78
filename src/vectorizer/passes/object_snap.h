// The raster object snap behind REDIT_SNAP: the nearest stroke end, joint,
// point on a line, arc or circle, or pixel boundary near a cursor, found by
// vectorising the caller's small window and by a pixel search.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rasterkit/rasterkit.h"

namespace tw::vr {

// Mode bits and result types.
inline constexpr std::uint32_t SNAP_END = 1;
inline constexpr std::uint32_t SNAP_JOINT = 2;
inline constexpr std::uint32_t SNAP_LINE = 4;
inline constexpr std::uint32_t SNAP_PIXEL = 8;

// point and snap are in the image's pixels. The tolerance is taken as its
// integer part. *type is 0 when nothing lies within the tolerance (snap is
// then left alone), else the bit of the search that won. Returns 0 only when
// the pixel search fails with the raster kit's error 1 (cleared), else 1.
// With bit 8 the image may be left inverted: pass a scratch copy.
int rastObjectSnap(TPicture* image, const gPoint* point, double tolerance, std::uint32_t mode, gPoint* snap,
                   std::uint32_t* type);

class VrContext;
struct VrDatabase;

// The search state of one call.
struct VrSnapQuery {
    gPoint point;
    gPoint result;
    std::uint32_t mode;
    std::uint32_t type;  // 0 until a point is found
    double best;         // distance of the best point
    double tolerance;    // integer part of the caller's tolerance
};

// The same with a look at the vectorising run's fresh context (tests inject
// failures there); prepare is not called when nothing is vectorised.
int vrObjectSnap(TPicture* image, const gPoint* point, double tolerance, std::uint32_t mode, gPoint* snap,
                 std::uint32_t* type, const std::function<void(VrContext&)>& prepare);

// The record searches of the query's mode bits 1, 2 and 4 over an
// extended-layout database (the current context's).
void vrSnapRecords(VrDatabase* database, VrSnapQuery& query);

}  // namespace tw::vr
