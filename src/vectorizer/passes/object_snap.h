// The raster object snap behind REDIT_SNAP (rastObjectSnap and its mode bits
// are in vectorizer.h): the nearest stroke end, joint, point on a line, arc or
// circle, or pixel boundary near a cursor, found by vectorising the caller's
// small window and by a pixel search.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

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
