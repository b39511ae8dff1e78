// Drawing 100,000 mixed entities into a 1920 x 1080 QImage through Dc: the
// whole A0 sheet in the window, and zoomed in 16 times about its centre
// (the list culls by bounds). The time is per frame, background included.
#include <benchmark/benchmark.h>

#include <QImage>
#include <memory>
#include <random>
#include <vector>

#include "../../tests/support/random_entities.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/pen_palette.h"
#include "platform/qt/qt_dc.h"
#include "platform/rasterkit/rasterkit.h"
#include "../../tests/support/raster_sheet.h"

namespace {

// Times frames drawn into an off-screen image, in a vector half and a raster half. DrawFrames sets
// up a view and a draw context once per run, then paints the background and draws a shared entity
// list in two passes per frame. DrawRasterFrames lets the raster kit report the sheet's black runs
// to a callback, which draws them one by one or collects them in a RunSink. Both make a new QtDc
// on the same image for each frame.
constexpr int kEntities = 100000;
constexpr double kSheetW = 1189, kSheetH = 841;  // A0 landscape, mm
constexpr int kWidth = 1920, kHeight = 1080;

class View : public tw::CDrawView {
public:
    int whole = 1;
    tw::CDRect visible{0, 0, kSheetW, kSheetH};
    int IsWholeSheetVisible() const override { return whole; }
    tw::CDRect GetVisibleRect() const override { return visible; }
    tw::gdi::Point GetScrollPosition() const override { return {}; }
    tw::gdi::Size GetClientSize() const override { return {kWidth, kHeight}; }
    double GetZoom() const override { return 1; }
    void SetZoom(double) override {}
    void GetCenter(double& x, double& y) const override { x = y = 0.5; }
    void SetCenter(double, double) override {}
    int GetFitFlag() const override { return 0; }
    void SetFitFlag(int) override {}
    void GetExtent(double& x, double& y) const override { x = kWidth, y = kHeight; }
    void SetExtent(double, double) override {}
};

std::unique_ptr<tw::CElemList> MakeDrawing() {
    auto list = std::make_unique<tw::CElemList>();
    AddRandomEntities(*list, kEntities, kSheetW, kSheetH);
    return list;
}

void DrawFrames(benchmark::State& state, double zoom) {
    // Static, so the whole-sheet and the zoomed benchmark draw the same entities and generate them
    // once.
    static const std::unique_ptr<tw::CElemList> list = MakeDrawing();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    View view;
    const int layers[4] = {1, 1, 1, 1};
    // Pixels per millimetre. The height limits the fit: 1080 / 841 is 1.284, against 1920 / 1189 =
    // 1.615. At zoom 16 it is 20.55.
    const double scale = std::min(kWidth / kSheetW, kHeight / kSheetH) * zoom;
    tw::CDrawContext ctx;
    ctx.m_pView = &view;
    ctx.m_dScaleX = ctx.m_dScaleY = scale;
    ctx.m_pLayerFlags = layers;
    ctx.m_nLayerFlagCount = 4;
    ctx.m_bVectorMode = 1;
    // The window's centre on the sheet's centre.
    const double w = kWidth / scale, h = kHeight / scale;
    const double left = (kSheetW - w) / 2, top = (kSheetH - h) / 2;
    // The sheet's origin in window pixels. At zoom 1 the window is wider than the sheet, left is
    // about -153 mm and the sheet starts at pixel 196; at zoom 16 it starts at -11255, far outside
    // the window.
    ctx.m_rcSheet = {static_cast<int>(-left * scale), static_cast<int>(-top * scale), 0, 0};
    view.whole = zoom <= 1 ? 1 : 0;
    // Cut to the sheet. At zoom 1 this is the full 1189 x 841, at zoom 16 about 547.8 to 641.2 mm
    // across and 394.2 to 446.8 mm down.
    view.visible = {std::max(0.0, left), std::max(0.0, top), std::min(kSheetW, left + w), std::min(kSheetH, top + h)};
    long drawn = 0;
    for (auto _ : state) {
        tw::qtgdi::QtDc dc(image);
        ctx.m_pDC = &dc;
        dc.FillRect({0, 0, kWidth, kHeight}, tw::GetPenPalette().m_backgroundBrush);
        // The dc is new in this frame, so the pen is set up on it again before the list draws.
        tw::ResetPenCache(dc, tw::GetPenPalette().Color(10), 1, tw::gdi::PS_SOLID);
        for (int pass = 0; pass < 2; ++pass) {
            ctx.m_nSelectionPass = pass;
            list->Draw(&ctx);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    // Counts the flags left by the last frame, outside the timed loop.
    for (int i = 0; i < list->GetCount(); ++i) drawn += list->GetAt(i)->m_bDrawn;
    state.counters["drawn"] = static_cast<double>(drawn);
}

// The raster half of a frame: the A0 sheet at 400 dpi (raster_sheet.h)
// displayed whole into the 1920 x 1080 image, its
// runs drawn as lines through Dc: one MoveTo and LineTo per run (as the layer
// display drew them) or handed over 4096 at a time (as it draws them now).
TPicture* RasterSheet() { return RasterSheetA0(); }

// Two points in pending make one run, its start and its end. Flush empties the vector but keeps
// its capacity, so later batches need no new memory.
struct RunSink {
    tw::gdi::Dc* dc;
    bool batched;
    std::vector<tw::gdi::Point> pending;
    void Flush() {
        dc->LineSegments(pending);
        pending.clear();
    }
};

void DrawRasterFrames(benchmark::State& state, bool batched) {
    TPicture* sheet = RasterSheet();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const gExtents view{0, 0, 13244, 18724};
    for (auto _ : state) {
        tw::qtgdi::QtDc dc(image);
        dc.FillRect({0, 0, kWidth, kHeight}, tw::GetPenPalette().m_backgroundBrush);
        dc.SelectPen(tw::gdi::Pen{tw::gdi::PS_SOLID, 0, tw::gdi::RGB(0, 0, 0)});
        RunSink sink{&dc, batched, {}};
        sink.pending.reserve(8192);
        // The sheet's aspect kept: 18724 rows into 1080, 764 columns wide.
        rastDisplayImageAsLineDrawCtx(
            sheet,
            [](void* ctx, int a, int b, int row) {
                auto& s = *static_cast<RunSink*>(ctx);
                if (!s.batched) {
                    s.dc->MoveTo(a, row);
                    // b is the run's last pixel, and a GDI-style LineTo leaves out its end point.
                    // A run from 10 to 14 is drawn to 15.
                    s.dc->LineTo(b + 1, row);
                    return;
                }
                // Flushes before adding when the 8192 points, or 4096 runs, are full. The vector
                // thus never outgrows its reserve.
                if (s.pending.size() + 2 > 8192) s.Flush();
                s.pending.push_back({a, row});
                s.pending.push_back({b + 1, row});
            },
            &sink, 0, 0, 764, kHeight, &view);
        // Draws the last, partly filled batch, which would otherwise be missing from the frame.
        if (batched) sink.Flush();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_RasterWholeSheetRunByRun(benchmark::State& state) { DrawRasterFrames(state, false); }
void BM_RasterWholeSheetBatched(benchmark::State& state) { DrawRasterFrames(state, true); }

BENCHMARK(BM_RasterWholeSheetRunByRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RasterWholeSheetBatched)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RenderWholeSheet(benchmark::State& state) { DrawFrames(state, 1); }
void BM_RenderZoomed16(benchmark::State& state) { DrawFrames(state, 16); }

BENCHMARK(BM_RenderWholeSheet)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenderZoomed16)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
