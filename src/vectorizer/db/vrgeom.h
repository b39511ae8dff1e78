// Integer geometry of the engine: coordinates are signed 32-bit, plain pixels
// or pixels x 1024 (the extended scale); direction vectors are unit vectors
// scaled to 32767.
#pragma once

#include <cstdint>

namespace tw::vr {

// The one-pixel tolerance of the circle intersections: 1 for plain pixels,
// 1024 after the extended-integer conversion.
void V_Set_coord_scale(std::int32_t scale);

// Unit vector of (dx, dy) scaled to 32767; (0, 0) for a null vector.
void Direction_vector(std::int32_t dx, std::int32_t dy, std::int16_t* ux, std::int16_t* uy);

// 1 when (px, py) lies strictly on the positive side of the directed line
// from (x1, y1) to (x2, y2), else 0.
int Point_side_of_line(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2);

}  // namespace tw::vr
