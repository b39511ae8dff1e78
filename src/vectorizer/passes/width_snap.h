// Width snapping of MAP conversions: the table of allowed line widths (whole
// pixels, ascending), the snap of a measured width to it, and the test that
// cuts a polyline chain between members of different width classes.
// The table is state of the current engine context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

// Copies bytes into the table until 8 are copied, the byte 255 is met (not
// copied) or count bytes are read.
void Set_allowed_widths(const std::uint8_t* bytes, std::size_t count);

// The nearest allowed width; halfway between two snaps to the upper one. An
// empty table returns the width unchanged.
std::uint16_t snap_val(std::uint16_t width);

// 1 when b follows a in the table, else 0. A value a that is not among the
// first n - 1 entries is an internal error (Err_Rtn57, fatal).
int Adjacent_snap_values(std::uint16_t a, std::uint16_t b);

// 1 when a chain is to be cut between its consecutive members a and b (widths
// in fifths of a pixel, point counts from the records), else 0. The gap does
// not change the result.
int Width_break(const VrRecord* a, const VrRecord* b, int gap);

}  // namespace tw::vr
