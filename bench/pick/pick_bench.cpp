// Picking at a point and window selection on a drawing of 100,000 mixed
// elements; the reported time is per query (median over repetitions).
#include <benchmark/benchmark.h>

#include <memory>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/pick_tolerance.h"
#include "settings/active_document.h"

namespace {

// Fills a list with seven element kinds in rotation on a grid, then times point picks and window
// selections against it. Both benchmarks build their own drawing before the timed loop. Building
// one installs its document as the global source, sets the pick tolerance and adds the elements;
// destroying it clears the source again. A counter moves the query from one iteration to the next,
// so the timing doesn't rest on a single spot.
constexpr int kElements = 100000;

class AllVisible : public tw::settings::ActiveDocument {
public:
    int LayerCount() const override { return 64; }
};

std::unique_ptr<tw::CElement> MakeElement(int i) {
    // 316 x 316 cells of 3 mm.
    const double x = (i % 316) * 3.0, y = (i / 316) * 3.0;
    // Element 1000 sits in column 52 of row 3, at (156, 9), and 1000 % 7 = 6 makes it an arrow. As
    // 316 % 7 is 1, the kinds shift by one column from row to row instead of lining up.
    switch (i % 7) {
    case 0: {
        auto e = std::make_unique<tw::CElemLine>();
        e->m_start = {x, y};
        e->m_end = {x + 2, y + 1};
        return e;
    }
    case 1: {
        auto e = std::make_unique<tw::CElemArc>();
        e->m_center = {x + 1, y + 1};
        e->m_radius = 1;
        e->m_start = {x + 2, y + 1};
        e->m_end = {x + 1, y};
        return e;
    }
    case 2: {
        auto e = std::make_unique<tw::CElemCirc>();
        e->m_center = {x + 1, y + 1};
        e->m_radius = 0.8;
        return e;
    }
    case 3: {
        auto e = std::make_unique<tw::CElemText>();
        e->m_text = "A1";
        e->m_pos = {x, y + 2};
        e->m_textWidth = 2;
        e->m_height = 1.5;
        return e;
    }
    case 4: {
        auto e = std::make_unique<tw::CElemPoly>();
        for (int k = 0; k < 5; ++k) e->AppendVertex(x + k * 0.5, y + (k % 2), 0);
        return e;
    }
    case 5: {
        auto e = std::make_unique<tw::CElemOval>();
        e->m_center = {x + 1, y + 1};
        e->m_rx = 1;
        e->m_ry = 0.5;
        e->m_rotation = 0.4;
        return e;
    }
    default: {
        auto e = std::make_unique<tw::CElemArrow>();
        e->m_pts[0] = {x, y};
        e->m_pts[1] = {x + 1, y + 0.3};
        e->m_pts[2] = {x + 1, y - 0.3};
        return e;
    }
    }
}

struct Drawing {
    AllVisible doc;
    tw::CElemList list;
    Drawing() {
        // The lambda holds this object's address, so the source has to be cleared before the
        // drawing goes away, which the destructor body does before the members are destroyed.
        tw::settings::SetActiveDocumentSource([this] { return &doc; });
        tw::SetPickTolerance(1.0);
        for (int i = 0; i < kElements; ++i) list.AddElement(MakeElement(i));
    }
    ~Drawing() { tw::settings::SetActiveDocumentSource(nullptr); }
};

void BM_PickAtPoint(benchmark::State& state) {
    Drawing d;
    int k = 0;
    for (auto _ : state) {
        // 948 is the grid's width, 316 * 3. For k = 30 the point is (162.7, 642.4).
        const tw::CDPoint p{(k * 37 % 948) + 0.7, (k * 53 % 948) + 0.4};
        ++k;
        int index = -1;
        double dist = 0;
        benchmark::DoNotOptimize(d.list.DistanceTo(p, &index, &dist));
    }
}
BENCHMARK(BM_PickAtPoint)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_WindowSelect(benchmark::State& state) {
    Drawing d;
    tw::CElemSelection sel;
    int k = 0;
    for (auto _ : state) {
        // Corners stay below 800, so the 100 mm window ends before 900, inside the 948 mm grid.
        const double x = (k * 37 % 800), y = (k * 53 % 800);
        ++k;
        d.list.SelectInWindow({x, y}, {x + 100, y + 100}, 1, &sel);
    }
}
BENCHMARK(BM_WindowSelect)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
