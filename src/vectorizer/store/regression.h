// Regression accumulators: exact integer moment sums of pixels, and the
// least-squares line and circle fits read from them.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

struct VrLineFit {
    std::int32_t cx, cy;  // centroid, pixels or 1/1024 pixel
    std::int16_t dx, dy;  // unit direction scaled to 32767
};

struct VrArcFit {
    std::int32_t cx, cy, r;  // pixels or 1/1024 pixel
};

// Fit flags.
inline constexpr int VR_FIT_ERROR = 1;     // return the rms error code
inline constexpr int VR_FIT_EXTENDED = 2;  // coordinates in 1/1024 pixel

// Fit status "no fit"; any other status is the error code (or 0).
inline constexpr std::int16_t VR_NO_FIT = -32767;  // 0x8001

void Regres_clear(VrRegres* r);
// x and y are taken as 16-bit unsigned pixels.
void Regres_add_point(VrRegres* r, unsigned x, unsigned y);
// Adds the count points (x + i * dx, y + i * dy), i = 0 .. count - 1, with
// dx and dy each -1, 0 or 1: the same sums as adding them one by one, in a
// constant number of steps.
void Regres_add_run(VrRegres* r, unsigned x, unsigned y, int dx, int dy, unsigned count);
// Adds the points of the walk through corners a .. b of xs, ys: from each
// corner to the next, one step at a time, diagonally while both coordinates
// differ, every point but the next corner; then corner b itself. The same
// sums as adding those points one by one.
void Regres_add_path(VrRegres* r, const std::uint16_t* xs, const std::uint16_t* ys, int a, int b);
// The same sums in place of r's (as clearing r first).
void Regres_set_path(VrRegres* r, const std::uint16_t* xs, const std::uint16_t* ys, int a, int b);
// Overwrites r with one point of weight w (all 16-bit unsigned).
void Regres_set_weighted_point(unsigned x, unsigned y, unsigned w, VrRegres* r);
// dst = a + b and dst = a - b; dst may be a or b.
void Regres_add(const VrRegres* a, const VrRegres* b, VrRegres* dst);
void Regres_subtract(const VrRegres* a, const VrRegres* b, VrRegres* dst);

// Principal-axis line. VR_NO_FIT with out untouched above 65535 points, with
// out zeroed when all points are equal. Otherwise the error code with
// VR_FIT_ERROR (256 x rms distance in pixels below 128 px; minus the rms in
// whole pixels from 128 px on), else 0.
std::int16_t Regres_fit_line(const VrRegres* r, int flags, VrLineFit* out);
// The centroid a line fit gives the sums under the flags' scale, for a
// count above 0.
void Regres_centroid(const VrRegres* r, int flags, std::int32_t* cx, std::int32_t* cy);
// Algebraic least-squares circle. VR_NO_FIT with out untouched above 65535
// points or for an arc too flat for its point count, zeroed for collinear
// points or a radius beyond 32767 pixels.
std::int16_t Regres_fit_arc(const VrRegres* r, int flags, VrArcFit* out);

// The integer nearest to the square root of a.
std::uint32_t Isqrt_round(std::uint32_t a);

}  // namespace tw::vr
