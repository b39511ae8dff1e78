// Time per pick of the raster pickers on the synthetic A0 drawing at 400 dpi
// of the raster kit's benchmark (13244 x 18724 pixels, 3000 lines and 1000
// circles). A pick is a mouse action; the median over repetitions is the
// figure to watch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/rasterkit/rasterkit.h"
#include "raster/pick/rast_select.h"

namespace {

constexpr int kColumns = 13244, kRows = 18724;

struct DrawnLine {
    double x1, y1, x2, y2;
};
struct DrawnCircle {
    double cx, cy, r;
};

struct Drawing {
    TPicture* picture = nullptr;
    std::vector<DrawnLine> lines;
    std::vector<DrawnCircle> circles;
};

// The sheet of the raster kit's benchmark (bench/rasterkit): the same
// generator and seed, so both benchmarks run on the same pixels. The lines
// and circles drawn are kept for the picks.
const Drawing& Sheet() {
    static Drawing d = [] {
        Drawing d;
        d.picture = rastAllocImage(kRows, kColumns);
        rastSetImageDPI(d.picture, 400, 400);
        RastGC* gc = rastAllocGC();
        std::mt19937 rng(1);
        auto coord = [&](int n) { return static_cast<double>(rng() % n); };
        for (int i = 0; i < 3000; ++i) {
            rastSetGCLineWidth(gc, 1 + rng() % 5);
            gLine l{coord(kColumns), coord(kRows), coord(kColumns), coord(kRows)};
            if (i % 3 == 0)
                l.y2 = l.y1;
            if (i % 3 == 1)
                l.x2 = l.x1;
            rastLine(d.picture, &l, gc);
            d.lines.push_back({l.x1, l.y1, l.x2, l.y2});
        }
        for (int i = 0; i < 1000; ++i) {
            rastSetGCLineWidth(gc, 1 + rng() % 4);
            gCirc c{coord(kColumns), coord(kRows), 5.0 + rng() % 800};
            rastDrawCircle(d.picture, &c, gc);
            d.circles.push_back({c.x, c.y, c.radius});
        }
        rastFreeGC(gc);
        return d;
    }();
    return d;
}

TPicture* Work() {
    static TPicture* w = rastAllocRegisterImage(Sheet().picture);
    return w;
}

void BM_LinePick(benchmark::State& state) {
    const Drawing& d = Sheet();
    TPicture* dst = Work();
    std::size_t i = 0, picked = 0, tried = 0;
    for (auto _ : state) {
        const DrawnLine& l = d.lines[i];
        // A rough line along the drawn one, a few pixels off.
        gLine given{l.x1 + 3, l.y1 - 2, l.x2 - 2, l.y2 + 3}, fitted;
        double width;
        picked += rastSelectLine(d.picture, dst, &given, 0, 0, 5, &fitted, &width);
        ++tried;
        ClearTPicture(dst);
        i = (i + 1) % d.lines.size();
    }
    state.counters["picked"] = static_cast<double>(picked) / static_cast<double>(tried);
}
BENCHMARK(BM_LinePick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CirclePick(benchmark::State& state) {
    const Drawing& d = Sheet();
    TPicture* dst = Work();
    std::size_t i = 0, picked = 0, tried = 0;
    for (auto _ : state) {
        const DrawnCircle& c = d.circles[i];
        gCirc given{c.cx + 2, c.cy - 2, c.r + 2}, fitted;
        double width;
        picked += rastSelectCircle(d.picture, dst, &given, 0, 5, &fitted, &width);
        ++tried;
        ClearTPicture(dst);
        i = (i + 1) % d.circles.size();
    }
    state.counters["picked"] = static_cast<double>(picked) / static_cast<double>(tried);
}
BENCHMARK(BM_CirclePick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The object at a point of a line: on this sheet the lines cross each other
// everywhere, so the connected object is nearly the whole drawing, the worst
// case of an object pick. The seed fill moves it; it is put back (not
// timed) before the next pick.
void BM_ObjectPick(benchmark::State& state) {
    const Drawing& d = Sheet();
    TPicture* dst = Work();
    RastGC gc{1, 1};
    gExtents all{0, 0, kColumns - 1.0, kRows - 1.0};
    const DrawnLine& l = d.lines[1];  // a vertical one
    gPoint p{l.x1, (l.y1 + l.y2) / 2};
    double runs = 0;
    for (auto _ : state) {
        rastSelectObject(d.picture, dst, &p, &all, &gc);
        state.PauseTiming();
        if (runs == 0) {
            std::vector<std::int32_t> list(kColumns + 4);
            for (int y = 0; y < kRows; ++y)
                runs += GetSlineTPicture(dst, y, list.data(), 0, kColumns - 1, nullptr);
        }
        TPictureOrTPicture(d.picture, dst, 1);
        state.ResumeTiming();
    }
    state.counters["runs"] = runs;
}
BENCHMARK(BM_ObjectPick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Speckles in a screen-sized window (1920 x 1080 pixels of the sheet).
void BM_SpecklesInWindow(benchmark::State& state) {
    const Drawing& d = Sheet();
    TPicture* dst = Work();
    RastGC gc{1, 1};
    gExtents win{4000, 6000, 5919, 7079};
    for (auto _ : state) {
        rastSelectSpeckles(d.picture, dst, &win, &gc, 6);
        ClearTPicture(dst);
    }
}
BENCHMARK(BM_SpecklesInWindow)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SegmentPick(benchmark::State& state) {
    const Drawing& d = Sheet();
    TPicture* dst = Work();
    std::size_t i = 0;
    for (auto _ : state) {
        const DrawnLine& l = d.lines[i];
        gPoint p{(l.x1 + l.x2) / 2, (l.y1 + l.y2) / 2};
        gExtents view{p.x - 1500, p.y - 1000, p.x + 1500, p.y + 1000};
        rastSelectSegment(d.picture, dst, &p, &view);
        ClearTPicture(dst);
        i = (i + 1) % d.lines.size();
    }
}
BENCHMARK(BM_SegmentPick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
