// Object snap with every point kind (free, key point, intersection, vertex,
// on element) on a drawing of 100,000 mixed elements; time per query.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/pick_tolerance.h"

namespace {

constexpr int kElements = 100000;
constexpr int kColumns = 316;  // 316 x 317 cells of 3 mm, about an A0 sheet
constexpr double kCell = 3.0;

std::unique_ptr<tw::CElement> MakeElement(int i) {
    const double x = (i % kColumns) * kCell, y = (i / kColumns) * kCell;
    switch (i % 8) {
    case 0: {
        auto e = std::make_unique<tw::CElemLine>();
        e->m_start = {x, y};
        e->m_end = {x + 4, y + 2};  // reaches into the next cell: lines cross their neighbours
        return e;
    }
    case 1: {
        auto e = std::make_unique<tw::CElemArc>();
        e->m_center = {x + 1, y + 1};
        e->m_radius = 1.5;
        e->m_start = {x + 2.5, y + 1};
        e->m_end = {x + 1, y - 0.5};
        return e;
    }
    case 2: {
        auto e = std::make_unique<tw::CElemCirc>();
        e->m_center = {x + 1, y + 1};
        e->m_radius = 1.2;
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
        for (int k = 0; k < 6; ++k) e->AppendVertex(x + k * 0.7, y + (k % 2) * 1.5, 0);
        return e;
    }
    case 5: {
        auto e = std::make_unique<tw::CElemOval>();
        e->m_center = {x + 1, y + 1};
        e->m_rx = 1.8;
        e->m_ry = 0.9;
        e->m_rotation = 0.4;
        return e;
    }
    case 6: {
        auto e = std::make_unique<tw::CElemEArc>();
        e->m_center = {x + 1.5, y + 1.5};
        e->m_rx = 2;
        e->m_ry = 1;
        e->m_rotation = -0.3;
        e->m_start = {x + 3.4, y + 0.9};
        e->m_end = {x + 1.5, y + 2.5};
        e->m_direction = 1;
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
    tw::CElemList list;
    std::vector<tw::CDPoint> queries;
    std::uint8_t layers[64];

    Drawing() {
        for (int i = 0; i < kElements; ++i) list.AddElement(MakeElement(i));
        // A few guidelines across the sheet, as a drawing carries them.
        for (int k = 0; k < 10; ++k) {
            auto g = std::make_unique<tw::CElemCLine>();
            g->m_p1 = {0, 100.0 * k + 0.5};
            g->m_p2 = {kColumns * kCell, 100.0 * k + 0.5};
            list.AddElement(std::move(g));
        }
        list.UpdateBounds();
        std::memset(layers, 1, sizeof layers);
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> ux(0, kColumns * kCell), uy(0, (kElements / kColumns) * kCell);
        for (int i = 0; i < 1024; ++i) queries.push_back({ux(rng), uy(rng)});
    }
};

Drawing& TheDrawing() {
    static Drawing drawing;
    return drawing;
}

void BM_SnapToElementsAllKinds(benchmark::State& state) {
    Drawing& d = TheDrawing();
    tw::SetPickTolerance(2.0);
    std::size_t i = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        tw::CDPoint out;
        const int kind = d.list.SnapToElements(0x1F, d.queries[i++ % d.queries.size()], &out, d.layers, 1, nullptr);
        found += kind > 1;
        benchmark::DoNotOptimize(out);
    }
    state.counters["snapped"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SnapToElementsAllKinds)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SnapIntersectionsOnly(benchmark::State& state) {
    Drawing& d = TheDrawing();
    tw::SetPickTolerance(2.0);
    std::size_t i = 0;
    for (auto _ : state) {
        tw::CDPoint out;
        benchmark::DoNotOptimize(
            d.list.SnapToElements(0x04, d.queries[i++ % d.queries.size()], &out, d.layers, 1, nullptr));
    }
}
BENCHMARK(BM_SnapIntersectionsOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
