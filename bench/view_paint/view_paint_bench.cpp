// The view's whole paint path as a user meets it: the program's CSdrView,
// 1920 x 1080 on the offscreen platform, over the benches' A0 sheet at 400
// dpi (raster_sheet.h), with the raster alone, the raster and 20,000
// entities over it as its conversion gives them, and 100,000 entities
// alone. Each action is the command its key sends (Home, PgUp,
// PgDn, an arrow); its time runs from the command until the event loop has
// nothing left to do, so it holds every render of the back buffer and every
// paint of the window the action caused: paints and renders count them (per
// action). The goals stand beside the figures: median_ms at most goal_ms,
// one paint and one render an action.
//
// zoom_in/k goes from k-1 steps of zoom from the whole sheet to k, zoom_out/k
// from k back to k-1 (9 steps pass the raster's own size); fit is Home at
// two steps; the scrolls step down and up by turns at the raster's own
// size, at the whole sheet (which the window holds: nothing scrolls) and at
// two steps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../tests/support/random_entities.h"
#include "../../tests/support/sheet_entities.h"
#include "../../tests/support/raster_sheet.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_poly.h"
#include "platform/rasterkit/display_testing.h"
#include "settings/active_document.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"
#include "view/sdr_view.h"

namespace {

using Clock = std::chrono::steady_clock;
using tw::document::CSdrDoc;
using tw::view::CSdrView;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kSqrt2 = 1.4142135623730951;

// Counts the renders of the back buffer: each ends with the tool's feedback.
struct CountingTools : tw::document::DocumentTools {
    int* renders;
    explicit CountingTools(int* r) : renders(r) {}
    void DrawFeedback(tw::CDrawContext*) override { ++*renders; }
};

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Folders {
    std::string root;
    Folders() {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/tw_bench_view_paint_XXXXXX";
        root = ::mkdtemp(tmpl.data()) ? tmpl : "";
        tw::settings::InitSettings(TW_SOURCE_DIR "/data/", root + "/user/");
        tw::settings::InitTempFolder();
    }
    ~Folders() {
        tw::settings::ExitTempFolder();
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

enum Drawing { kRaster, kRasterVectors, kEntities, kDrawings };

// A drawing shown in its view, made at its first use.
struct Shown {
    std::unique_ptr<CSdrDoc> doc;
    std::unique_ptr<CSdrView> view;
    PaintCounter counter;
    int renders = 0;
    double zoom100 = 1;  // the zoom at which a raster dot is a pixel
};

// Let go before the application: a view outliving it would crash at exit.
std::unique_ptr<Shown> g_shown[kDrawings];

Shown& Get(Drawing which) {
    static Folders folders;
    std::unique_ptr<Shown>* shown = g_shown;
    static const TPicture* sheet = nullptr;
    std::unique_ptr<Shown>& s = shown[which];
    if (s) return *s;
    if (!sheet) sheet = RasterSheetA0();
    s = std::make_unique<Shown>();
    tw::settings::ReadAllSettings();
    tw::settings::Settings& set = tw::settings::CurrentSettings();
    set.dpi = 400;
    set.paper.index = 5;  // A0
    set.paper.orientation = 0;
    tw::settings::SetActiveDocumentSource(tw::document::ActiveDocumentSource);
    tw::document::document_testing::SetFirstNewDocumentDone(true);
    s->doc = std::make_unique<CSdrDoc>();
    CSdrDoc& doc = *s->doc;
    if (!doc.OnNewDocument()) std::abort();
    tw::document::SetActiveSdrDoc(&doc);
    CRasterLayer& layer = *doc.GetLayer(0);
    if (which != kEntities) CopySheet(layer, sheet);
    if (which == kRasterVectors) AddSheetEntities(doc.m_elemList, doc.m_dDotsPerMmX);
    if (which == kEntities) AddRandomEntities(doc.m_elemList, 100000, 841, 1189);
    doc.SetTools(std::make_unique<CountingTools>(&s->renders));
    s->view = std::make_unique<CSdrView>(doc);
    s->view->resize(kWidth, kHeight);
    s->view->show();
    s->view->viewport()->installEventFilter(&s->counter);
    s->view->OnInitialUpdate();
    QCoreApplication::processEvents();
    s->zoom100 = doc.m_dDotsPerMmX / s->view->m_dc.m_dScaleX;
    static bool told = false;
    if (which != kEntities && !told) {
        // The reduced copies the zooms out read: their memory, and the time
        // a whole build of them takes (as at a sheet's load).
        told = true;
        const TPicture* p = layer.m_hCurrent;
        TPicture* copy = rastCopyImage(sheet);
        const Clock::time_point t0 = Clock::now();
        rastBuildImagePyramid(copy);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        rastFreeImage(copy);
        std::printf("reduced copies of the %d x %d sheet: %ld bytes, %.3f x its 1-bit size; built whole in %.1f ms\n",
                    p->columns, p->rows, rastImagePyramidBytes(p),
                    rastImagePyramidBytes(p) / (static_cast<double>(p->columns) * p->rows / 8), ms);
    }
    return *s;
}

// What the event loop does after a key: queued renders and paints.
void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The view at zoom about the sheet's centre, drawn, the loop idle.
void GoTo(Shown& s, double zoom) {
    CSdrView& v = *s.view;
    v.m_dZoom = zoom;
    v.m_dCenterX = v.m_dCenterY = 0.5;
    v.UpdateScrollSizes();
    v.InvalidateAll();
    v.Flush(true);
    Settle();
}

// Times the command that setUp returns, sent at the state it sets up (untimed).
template <typename SetUp>
void TimeAction(benchmark::State& state, double goalMs, SetUp setUp) {
    Shown& s = Get(Drawing(state.range(0)));
    std::vector<double> ms;
    long paints = 0, renders = 0;
    for (auto _ : state) {
        const int id = setUp(s);
        const int p0 = s.counter.paints, r0 = s.renders;
        const auto start = Clock::now();
        s.view->OnCommand(id);
        Settle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        paints += s.counter.paints - p0;
        renders += s.renders - r0;
    }
    std::sort(ms.begin(), ms.end());
    const double n = static_cast<double>(ms.size());
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["goal_ms"] = goalMs;
    state.counters["paints"] = paints / n;
    state.counters["renders"] = renders / n;
    state.counters["entities"] = s.doc->m_elemList.GetCount();
    state.SetLabel(goalMs < 16 ? "goal: median <= 8 ms, 1 paint" : "goal: median <= 16 ms, 1 paint");
}

void BM_Fit(benchmark::State& state) {
    TimeAction(state, 16, [](Shown& s) {
        GoTo(s, 2);
        return tw::view::kCmdViewAll;
    });
}
void BM_ZoomIn(benchmark::State& state) {
    const int k = static_cast<int>(state.range(1));
    TimeAction(state, 16, [k](Shown& s) {
        GoTo(s, std::pow(kSqrt2, k - 1));
        return tw::view::kCmdZoomIn;
    });
}
void BM_ZoomOut(benchmark::State& state) {
    const int k = static_cast<int>(state.range(1));
    TimeAction(state, 16, [k](Shown& s) {
        GoTo(s, std::pow(kSqrt2, k));
        return tw::view::kCmdZoomOut;
    });
}
// Down and up by turns, so that the view stays about where it was set.
void Scroll(benchmark::State& state, double zoom) {
    Shown& s = Get(Drawing(state.range(0)));
    GoTo(s, zoom ? zoom : s.zoom100);
    int turn = 0;
    TimeAction(state, 8, [&turn](Shown&) { return tw::view::kCmdScrollUp + (turn++ % 2 == 0 ? 1 : 0); });
}
void BM_Scroll100(benchmark::State& state) { Scroll(state, 0); }
void BM_ScrollFit(benchmark::State& state) { Scroll(state, 1); }
void BM_ScrollZoom2(benchmark::State& state) { Scroll(state, 2); }

void Drawings(benchmark::internal::Benchmark* b) {
    b->ArgNames({"drawing"});
    for (int d = 0; d < kDrawings; ++d) b->Args({d});
}
void Steps(benchmark::internal::Benchmark* b) {
    b->ArgNames({"drawing", "step"});
    for (int d = 0; d < kDrawings; ++d)
        for (int k = 1; k <= 9; ++k) b->Args({d, k});
}

// drawing 0: the raster alone; 1: the raster and its entities; 2: 100,000 entities.
BENCHMARK(BM_Fit)->Apply(Drawings)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_ZoomIn)->Apply(Steps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_ZoomOut)->Apply(Steps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_Scroll100)->Apply(Drawings)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);
BENCHMARK(BM_ScrollFit)->Apply(Drawings)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);
BENCHMARK(BM_ScrollZoom2)->Apply(Drawings)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // TW_BENCH_FULL_PICTURE=1: the raster read from the picture at every
    // zoom, as before the reduced copies, for figures side by side.
    if (!qEnvironmentVariableIsEmpty("TW_BENCH_FULL_PICTURE")) rastkit_testing::DisplayFromReducedCopies(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (std::unique_ptr<Shown>& s : g_shown) s.reset();
    return 0;
}
