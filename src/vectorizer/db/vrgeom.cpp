// Integer geometry of the engine.
#include "vectorizer/db/vrgeom.h"

#include <cmath>
#include <cstdlib>

#include "vectorizer/db/vrcontext.h"

namespace tw::vr {

void V_Set_coord_scale(std::int32_t scale) { vrCtx().coord_scale = scale; }

// The larger component is scaled to 1 before the root is taken. For (3, 4), e = 0.75, f = 1 and n
// = 1.25, which gives (19660, 26213) after truncation. Equal components skip this and use 23169,
// which is 32767 / sqrt(2) truncated.
void Direction_vector(std::int32_t dx, std::int32_t dy, std::int16_t* ux, std::int16_t* uy) {
    const std::int64_t adx = std::llabs(dx);
    const std::int64_t ady = std::llabs(dy);
    double e, f;
    if (adx < ady) {
        e = static_cast<double>(dx) / static_cast<double>(ady);
        f = dy < 0 ? -1.0 : 1.0;
    } else if (ady < adx) {
        e = dx < 0 ? -1.0 : 1.0;
        f = static_cast<double>(dy) / static_cast<double>(adx);
    } else {
        if (dx == 0) {
            *ux = 0;
            *uy = 0;
        } else {
            *ux = dx < 0 ? -23169 : 23169;
            *uy = dy < 0 ? -23169 : 23169;
        }
        return;
    }
    const double n = std::sqrt(e * e + f * f);
    const auto ie = static_cast<std::int16_t>(static_cast<std::int32_t>(e * 32767.0));
    const auto jf = static_cast<std::int16_t>(static_cast<std::int32_t>(f * 32767.0));
    *ux = static_cast<std::int16_t>(static_cast<std::int32_t>(ie / n));
    *uy = static_cast<std::int16_t>(static_cast<std::int32_t>(jf / n));
}

int Point_side_of_line(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2) {
    // Working in double keeps the coordinate differences from overflowing 32 bits. For the line
    // (0, 0) to (10, 0), a = 0 and b = -10, so (0, -5) gives 50 and returns 1, while (0, 5)
    // returns 0.
    const double a = static_cast<double>(y2) - y1;
    const double b = static_cast<double>(x1) - x2;
    const double c = -(x1 * a + y1 * b);
    return px * a + py * b + c > 0 ? 1 : 0;
}

}  // namespace tw::vr
