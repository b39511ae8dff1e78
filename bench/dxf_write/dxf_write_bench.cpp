// Writing a drawing of 1,000,000 mixed elements as release 14 DXF.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "exchange/cnv_params.h"
#include "exchange/dxf_writer.h"

namespace {

using namespace tw;

// Lines, arcs, circles, texts, polylines, ellipses, arrowheads and hatchings
// in the proportions of a vectorised drawing (mostly lines and polylines).
std::unique_ptr<CElement> MakeElement(int i) {
    // i runs along rows of 1000 elements, with i / 1000 an integer division that gives the row: i
    // = 2500 lands at x = 150, y = 0.4. A million elements therefore start within 299.7 x 199.8
    // and overlap heavily.
    const double x = (i % 1000) * 0.3, y = (i / 1000) * 0.2;
    // Of each 20 elements, 8 are lines, 4 polylines, 2 arcs, 2 texts, and one each a circle,
    // arrowhead, elliptical arc and hatching. A million elements hold 400,000 lines but 50,000
    // hatchings.
    switch (i % 20) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
        auto e = std::make_unique<CElemLine>();
        e->m_start = {x, y};
        e->m_end = {x + 5, y + 3};
        return e;
    }
    case 8: case 9: case 10: case 11: {
        auto e = std::make_unique<CElemPoly>();
        e->m_pts = {{x, y}, {x + 2, y}, {x + 2, y + 2}, {x + 4, y + 1}, {x + 5, y + 3}};
        return e;
    }
    case 12: case 13: {
        auto e = std::make_unique<CElemArc>();
        e->m_center = {x, y};
        e->m_radius = 2;
        // Both ends must lie on the circle: they are 2 from the centre, matching m_radius.
        e->m_start = {x + 2, y};
        e->m_end = {x, y - 2};
        return e;
    }
    case 14: {
        auto e = std::make_unique<CElemCirc>();
        e->m_center = {x, y};
        e->m_radius = 1.5;
        return e;
    }
    case 15: case 16: {
        auto e = std::make_unique<CElemText>();
        // The index makes each text different, from "A-15" up to "A-999996", while the width stays
        // 12.
        e->m_text = "A-" + std::to_string(i);
        e->m_pos = {x, y};
        e->m_height = 3;
        e->m_textWidth = 12;
        return e;
    }
    case 17: {
        auto e = std::make_unique<CElemArrow>();
        e->m_pts[0] = {x, y};
        e->m_pts[1] = {x - 2, y - 1};
        e->m_pts[2] = {x - 2, y + 1};
        return e;
    }
    case 18: {
        auto e = std::make_unique<CElemEArc>();
        e->m_center = {x, y};
        e->m_rx = 4;
        e->m_ry = 2;
        e->m_start = {x + 4, y};
        e->m_end = {x, y - 2};
        return e;
    }
    default: {
        auto e = std::make_unique<CElemFill>();
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_kind = 1;
        // The first corner is repeated as the fifth point to close the 3 x 3 square.
        loop->m_pts = {{x, y}, {x + 3, y}, {x + 3, y + 3}, {x, y + 3}, {x, y}};
        e->AddLoop(std::move(loop));
        return e;
    }
    }
}

void BM_WriteR14(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    CElemList list;
    // The list is filled once, ahead of the timed loop, so the passes measure the writer and not
    // the building of elements.
    for (int i = 0; i < n; ++i) list.AddElement(MakeElement(i));
    const std::vector<exchange::DxfLayerInfo> layers = {{1, 0, "LAYER"}};
    exchange::ResetCnvParams();
    char tmpl[] = "/tmp/tw_bench_dxf_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string path = dir + "/bench.dxf";
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        exchange::CDxfWriter w;
        w.Open(path);
        w.Write(layers, &list, 841, 594);
        w.Close();
        // The size is taken after Close, when the writer has finished with the file.
        bytes = std::filesystem::file_size(path);
    }
    // The last pass's size stands for all passes, since each writes the same list to the same
    // path.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(n) * state.iterations());
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteR14)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
