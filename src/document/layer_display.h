// The raster display: the engine hands every black run of a layer to
// DrawRunCallback, which draws it into the target device context (a line,
// or a one-pixel fill on raster printers with "Plot" 0, or through the
// transform preview, tw::GetDrawXform) and may collect it for the hatching
// painter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/raster_layer.h"
#include "entities/draw_context.h"
#include "entities/elem_list.h"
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

struct RastPreparedDisplay;

// The raster layers of a screen frame as the engine draws them, kept to be
// drawn in pieces of rows side by side on the drawing pool: recorded on
// this thread (a RasterFrameRecording about the layers' draws), then drawn
// row for row as the layers' draws would have drawn them.
class CRasterFrame : public tw::FrameRows {
public:
    CRasterFrame() = default;
    ~CRasterFrame() override;
    CRasterFrame(const CRasterFrame&) = delete;
    CRasterFrame& operator=(const CRasterFrame&) = delete;

    // Whether every draw of the recording was kept: false after one that
    // cannot be drawn later (a layer showing a captured view, or collecting
    // its runs); the layers are then to be drawn as ever.
    bool Kept() const { return kept_; }
    void DrawRows(tw::gdi::Dc& band, int top, int bottom) const override;
    // Every row on dc, in pieces on the drawing pool where dc lends bands
    // of its pixels, else on this thread.
    void Draw(tw::gdi::Dc& dc) const;
    // What each piece draws over its rows once they are drawn, on its
    // device context (kept to its rows) in the state the raster left.
    void SetOver(std::function<void(tw::gdi::Dc&)> over) { over_ = std::move(over); }

private:
    friend class RasterFrameRecording;
    struct Step {
        tw::gdi::Pen pen;  // selected before the display, when no display
        RastPreparedDisplay* display = nullptr;
        int offsetX = 0, offsetY = 0;  // in logical units
    };
    std::vector<Step> steps_;
    bool kept_ = true;
    std::function<void(tw::gdi::Dc&)> over_;
};

// While it lasts, the raster layers drawn on this thread through the frame's
// device context draw nothing: they go to frame.
class RasterFrameRecording {
public:
    RasterFrameRecording(CRasterFrame& frame, tw::gdi::Dc& dc);
    ~RasterFrameRecording();
    RasterFrameRecording(const RasterFrameRecording&) = delete;
    RasterFrameRecording& operator=(const RasterFrameRecording&) = delete;

    // The display's own steps into the frame being recorded, if any: the
    // pen of the runs that follow, a draw that cannot be kept.
    static void Pen(const tw::gdi::Pen& pen);
    static void Refuse();

private:
    static void Take(void* context, RastPreparedDisplay* display, int offsetX, int offsetY);
};

namespace raster_display_testing {
// Capacity of a new collection and the growth step (defaults 1000000 and
// 500000), and a failure of the next n growths.
void SetRunCapacity(std::int32_t initial, std::int32_t step);
void FailGrowth(int count);
// Rows of at most n per piece of CRasterFrame::Draw (0: as it chooses).
void SetPieceRows(int n);
// Called (on the thread drawing it) with the device rows of each piece of a
// recorded frame drawn; null: nothing.
void OnPiece(void (*noted)(int top, int bottom));
}  // namespace raster_display_testing
