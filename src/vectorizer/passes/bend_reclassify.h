// Bent-line reclassification: a bent line that rounds a corner of 80 to 100
// degrees between two lines (a fillet) becomes an arc. Plain layout; angles
// are direction codes with a full turn of 2147483647.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

inline constexpr std::int32_t VR_FILLET_MIN = 477218588;  // 80 degrees, excluded
inline constexpr std::int32_t VR_FILLET_MAX = 596523235;  // 100 degrees, excluded

void Reclassify_bends();  // over the current object list
int Bend_is_fillet(VrRecord* bend);
// 1 when the turn from hs to he lies strictly between the bounds.
int Fillet_angle(std::int32_t hs, std::int32_t he);
// 1 with the angle of the line that follows the bend counter-clockwise at j; 0 when j has no line.
int Nearest_line_angle(VrRecord* bend, VrRecord* j, std::int32_t* angle);

}  // namespace tw::vr
