// Centre-line location and connection: centre pixels picked from the
// distance values through the centre-pattern table, gaps between them
// closed, and every value array reduced to the centre pixels' values.
#pragma once

#include <cstdint>

#include "vectorizer/stages/frame.h"

namespace tw::vr {

inline constexpr int kVrCentreTableEntries = 821;
inline constexpr std::uint16_t kVrCentreMark = 0x8000;

// Fills the 821 entries, 8 bits each: bit (7 - c % 8) of entry c / 8 for code c.
void vrInitCentreTable(std::uint16_t* table);
// The neighbourhood code of a pixel of value u: the sum of t(k) * 3^k over
// k = E, NE, N, NW, W, SW, S, SE, t = 0 / 1 / 2 for a neighbour lower than,
// equal to or higher than u (white is 0).
int vrCentreCode(std::int32_t u, const std::int32_t neighbours[8]);
bool vrIsCentreCode(int code);

// ORs the centre mark (bit 15) into every centre pixel's value.
VrFramePtr vrCenterLocate(VrFramePtr frame);
// Connects the marks, then leaves the distance value at centre pixels and 0
// elsewhere; a run without a centre pixel loses its value array.
VrFramePtr vrConnect(VrFramePtr frame);
void vrConnectForward(VrFrame* frame);
void vrConnectBackward(VrFrame* frame);
void vrKeepCentrePixels(VrFrameRow* row);

}  // namespace tw::vr
