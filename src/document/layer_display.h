// The raster display: the engine hands every black run of a layer to
// DrawRunCallback, which draws it into the target device context (a line,
// or a one-pixel fill on raster printers with "Plot" 0, or through the
// preview transform) and may collect it for the hatching painter.
#pragma once

#include <cstdint>
#include <vector>

#include "document/raster_layer.h"
#include "platform/gdi/dc.h"

// The view's drawing state as the raster display reads it.
struct RasterDrawContext {
    tw::gdi::Dc* dc = nullptr;
    tw::gdi::Rect sheet;               // device units
    double pixelsPerUnitX = 1;         // image pixels per device unit
    double pixelsPerUnitY = 1;
    int bandOffset = 0;                // device units, while printing in bands
    bool partialDraw1 = false;         // raster layers skipped when both are set
    bool partialDraw2 = false;
};

// The selection tracker's preview of a move, scale or rotation (owned by
// the view, read here): while active every run is drawn through it.
struct PreviewTransform {
    int active = 0;
    std::int32_t sourceX = 0, sourceY = 0;
    std::int32_t destinationX = 0, destinationY = 0;
    double scaleX = 1, scaleY = 1;
    double angle = 0;  // radians
    int rop2 = 13;     // R2_COPYPEN
};
extern PreviewTransform g_previewXform;

struct RunPoint {
    std::int32_t x;
    std::int32_t y;
};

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
