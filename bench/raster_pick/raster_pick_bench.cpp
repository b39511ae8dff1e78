// Time per pick of the raster pickers on a synthetic A0 drawing at 400 dpi
// (13244 x 18724 pixels, a few thousand lines and circles). A pick is a
// mouse action; the median over repetitions is the figure to watch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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
    std::vector<gPoint> blobs;  // small filled objects
};

// Fixed-seed generator so every run draws the same sheet.
struct Lcg {
    std::uint64_t s = 0x2545F4914F6CDD1DULL;
    double Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
    double In(double a, double b) { return a + (b - a) * Next(); }
};

const Drawing& Sheet() {
    static Drawing d = [] {
        Drawing d;
        d.picture = rastAllocImage(kRows, kColumns);
        rastSetImageDPI(d.picture, 400, 400);
        Lcg g;
        RastGC gc{1, 1};
        // A grid of long construction lines, then shorter detail lines.
        for (int i = 0; i < 40; ++i) {
            const double x = 300 + i * 320.0;
            d.lines.push_back({x, 200, x + g.In(-40, 40), kRows - 200.0});
            const double y = 300 + i * 450.0;
            d.lines.push_back({200, y, kColumns - 200.0, y + g.In(-40, 40)});
        }
        for (int i = 0; i < 2500; ++i) {
            const double x = g.In(300, kColumns - 300), y = g.In(300, kRows - 300);
            const double len = g.In(200, 3000), a = g.In(0, 6.283185307);
            const double x2 = std::fmin(std::fmax(x + len * std::cos(a), 100), kColumns - 100);
            const double y2 = std::fmin(std::fmax(y + len * std::sin(a), 100), kRows - 100);
            d.lines.push_back({x, y, x2, y2});
        }
        for (std::size_t i = 0; i < d.lines.size(); ++i) {
            rastSetGCLineWidth(&gc, 3 + static_cast<int>(i % 3) * 2);
            gLine l{d.lines[i].x1, d.lines[i].y1, d.lines[i].x2, d.lines[i].y2};
            rastLine(d.picture, &l, &gc);
        }
        for (int i = 0; i < 1500; ++i) {
            DrawnCircle c{g.In(800, kColumns - 800), g.In(800, kRows - 800), g.In(30, 600)};
            d.circles.push_back(c);
            rastSetGCLineWidth(&gc, 3);
            gCirc gcirc{c.cx, c.cy, c.r};
            rastDrawCircle(d.picture, &gcirc, &gc);
        }
        for (int i = 0; i < 3000; ++i) {
            const int x = static_cast<int>(g.In(100, kColumns - 100)), y = static_cast<int>(g.In(100, kRows - 100));
            const int s = static_cast<int>(g.In(1, 6));
            FillRectangleTPicture(d.picture, x, y, x + s, y + s, 1);
            d.blobs.push_back({static_cast<double>(x), static_cast<double>(y)});
        }
        // Only the blobs that landed clear of all other line work.
        std::vector<gPoint> clear;
        for (const gPoint& p : d.blobs) {
            int black = 0, own = 0;
            for (int y = static_cast<int>(p.y) - 3; y <= p.y + 9; ++y)
                for (int x = static_cast<int>(p.x) - 3; x <= p.x + 9; ++x) {
                    black += TPicturePixelIsBlack(d.picture, x, y);
                    own += x >= p.x && y >= p.y && x <= p.x + 6 && y <= p.y + 6 && TPicturePixelIsBlack(d.picture, x, y);
                }
            if (black == own)
                clear.push_back(p);
        }
        d.blobs = clear;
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
    std::size_t i = 80, picked = 0, tried = 0;  // the detail lines
    for (auto _ : state) {
        const DrawnLine& l = d.lines[i];
        // A rough line along the drawn one, a few pixels off.
        gLine given{l.x1 + 3, l.y1 - 2, l.x2 - 2, l.y2 + 3}, fitted;
        double width;
        picked += rastSelectLine(d.picture, dst, &given, 0, 0, 5, &fitted, &width);
        ++tried;
        ClearTPicture(dst);
        i = i + 1 < d.lines.size() ? i + 1 : 80;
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

// A small object standing alone at a point: the seed fill moves it, so it
// is put back (not timed) before the next pick.
void BM_ObjectPick(benchmark::State& state) {
    const Drawing& d = Sheet();
    TPicture* dst = Work();
    RastGC gc{1, 1};
    gExtents all{0, 0, kColumns - 1.0, kRows - 1.0};
    std::size_t i = 0;
    for (auto _ : state) {
        const gPoint& p = d.blobs[i];
        rastSelectObject(d.picture, dst, &p, &all, &gc);
        state.PauseTiming();
        TPictureOrTPicture(d.picture, dst, 1);
        state.ResumeTiming();
        i = (i + 1) % d.blobs.size();
    }
}
BENCHMARK(BM_ObjectPick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A seed on a long line: the whole connected network of lines and circles
// that touches it moves, the worst case of an object pick on a drawing.
void BM_ObjectPickNetwork(benchmark::State& state) {
    const Drawing& d = Sheet();
    TPicture* dst = Work();
    RastGC gc{1, 1};
    gExtents all{0, 0, kColumns - 1.0, kRows - 1.0};
    const DrawnLine& l = d.lines[0];
    gPoint p{l.x1, l.y1 + 1000};
    for (auto _ : state) {
        rastSelectObject(d.picture, dst, &p, &all, &gc);
        state.PauseTiming();
        TPictureOrTPicture(d.picture, dst, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ObjectPickNetwork)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
    std::size_t i = 80;
    for (auto _ : state) {
        const DrawnLine& l = d.lines[i];
        gPoint p{(l.x1 + l.x2) / 2, (l.y1 + l.y2) / 2};
        gExtents view{p.x - 1500, p.y - 1000, p.x + 1500, p.y + 1000};
        rastSelectSegment(d.picture, dst, &p, &view);
        ClearTPicture(dst);
        i = i + 1 < d.lines.size() ? i + 1 : 80;
    }
}
BENCHMARK(BM_SegmentPick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
