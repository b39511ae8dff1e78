// Helpers on tile directory words and doubles.
#include "raster/tile_helpers.h"

#include <cmath>

#include "platform/rasterkit/rasterkit.h"

int CeilToInt(double x) { return static_cast<int>(std::ceil(x)); }

int TileIsUniform(std::uint32_t word, int colour) {
    // The mask covers bits 1 to 27: 0xF0000001 therefore counts as white, and 0x0FFFFFFE as black
    // whatever its other bits are.
    constexpr std::uint32_t kMask = 0x0FFFFFFEu;
    if (colour == 0) return (word & kMask) == 0 ? 1 : 0;
    if (colour == 1) return (word & kMask) == kMask ? 1 : 0;
    rastReportError(18, "ERROR: Color value out of range");
    return 0;
}
