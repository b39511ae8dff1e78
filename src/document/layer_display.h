// The raster display: the engine hands every black run of a layer to
// DrawRunCallback, which draws it into the target device context (a line,
// or a one-pixel fill on raster printers with "Plot" 0, or through the
// transform preview, tw::GetDrawXform) and may collect it for the hatching
// painter.
#pragma once

#include <cstdint>
#include <vector>

#include "document/raster_layer.h"
#include "entities/draw_context.h"
#include "platform/gdi/dc.h"

// A run end in device units; the draw context hands the same points to the
// hatching painter.
using RunPoint = tw::gdi::Point;

// The collected runs (process-wide).
extern std::int32_t g_nRunCount;
extern std::int32_t g_nRunCapacity;
const RunPoint* RunStarts();
const RunPoint* RunEnds();
const tw::gdi::COLORREF* RunColors();

// The engine's callbacks.
void SetRunColor(int index, int foreground);
void DrawRunCallback(int xFrom, int xTo, int row);
void NoZoomCallback(int first, int last, int row);

void FreeRunArrays();
// (x, y) turned about the origin by angle; exact for quarter turns; each
// coordinate truncated.
RunPoint RotateIntVector(int x, int y, double angle);

// A copy of the collected runs for the hatching painter.
class CRasterRunSnapshot {
public:
    CRasterRunSnapshot();
    virtual ~CRasterRunSnapshot() = default;

    std::int32_t m_nCount = 0;
    std::vector<RunPoint> m_starts;
    std::vector<RunPoint> m_ends;
    std::vector<tw::gdi::COLORREF> m_colors;
};

namespace raster_display_testing {
// Capacity of a new collection and the growth step (defaults 1000000 and
// 500000), and a failure of the next n growths.
void SetRunCapacity(std::int32_t initial, std::int32_t step);
void FailGrowth(int count);
}  // namespace raster_display_testing
