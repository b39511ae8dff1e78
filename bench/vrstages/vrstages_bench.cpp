// The vectorizer's raster stages on a synthetic A3 drawing at 400 dpi
// (4677 x 6614 pixels, lines of 1 to 6 pixels and circles): the grab alone,
// and the grab followed by frame, distance transform, centre lines,
// thinning, tracing and analysis of every object. Counters: image Mpx/s,
// objects grabbed, chains traced. Also the grab with noise dropping on the
// clean and the medium A0 sheets, with the caches cold as in a conversion,
// and the stages on both sheets repeated in one process: the fastest and the
// median run of each stage (a busy machine only ever adds time), so that a
// change to the per-object cost of a stage shows on the sheet made of small
// objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "../../tests/vectorizer/sheets_fixture.h"
#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/vectorizer.h"

namespace {

constexpr int kRows = 6614, kCols = 4677;

TPicture* MakeDrawing() {
    TPicture* p = rastAllocImage(kRows, kCols);
    rastSetImageDPI(p, 400, 400);
    RastGC* gc = rastAllocGC();
    std::mt19937 rng(3);
    auto coord = [&](int n) { return static_cast<double>(rng() % n); };
    for (int i = 0; i < 600; ++i) {
        rastSetGCLineWidth(gc, 1 + rng() % 6);
        gLine l{coord(kCols), coord(kRows), coord(kCols), coord(kRows)};
        if (i % 3 == 0) l.y2 = l.y1;
        if (i % 3 == 1) l.x2 = l.x1;
        rastLine(p, &l, gc);
    }
    for (int i = 0; i < 200; ++i) {
        rastSetGCLineWidth(gc, 1 + rng() % 4);
        gCirc c{coord(kCols), coord(kRows), 5.0 + rng() % 300};
        rastDrawCircle(p, &c, gc);
    }
    rastFreeGC(gc);
    return p;
}

TPicture* Drawing() {
    static TPicture* p = MakeDrawing();
    return p;
}

void BM_Grab(benchmark::State& state) {
    TPicture* p = Drawing();
    tw::vr::VrStageRun run;
    run.last = tw::vr::VrStage::Grab;
    for (auto _ : state) {
        const tw::vr::VrStageTimes t = tw::vr::vrRunStages(p, run);
        state.counters["objects"] = static_cast<double>(t.objects);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kRows) * kCols * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Grab)->Unit(benchmark::kMillisecond);

void BM_RasterStages(benchmark::State& state) {
    TPicture* p = Drawing();
    tw::vr::VrStageRun run;
    run.last = tw::vr::VrStage::RasterStages;
    for (auto _ : state) {
        const tw::vr::VrStageTimes t = tw::vr::vrRunStages(p, run);
        state.counters["chains"] = static_cast<double>(t.chains);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kRows) * kCols * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RasterStages)->Unit(benchmark::kMillisecond);

// Arg 0: the clean A0 sheet; 2: the medium dirty one.
TPicture* Sheet(int level) {
    static TPicture* sheets[4] = {};
    if (!sheets[level]) sheets[level] = level ? vrdraw::DrawDirtyA0(level) : vrdraw::DrawA0();
    return sheets[level];
}

void BM_GrabSheet(benchmark::State& state) {
    TPicture* p = Sheet(static_cast<int>(state.range(0)));
    tw::vr::VrStageRun run;
    run.last = tw::vr::VrStage::Grab;
    run.object_search = true;
    // A conversion finds the picture out of cache: the sheets are larger
    // than the last-level cache, but what one grab leaves would help the next.
    std::vector<unsigned char> evict(std::size_t{64} << 20, 1);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < evict.size(); i += 64) evict[i] = static_cast<unsigned char>(evict[i] + 1);
        benchmark::DoNotOptimize(evict.data());
        state.ResumeTiming();
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        const tw::vr::VrStageTimes t = tw::vr::vrRunStages(p, run);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        state.counters["objects"] = static_cast<double>(t.objects);
        state.counters["grab_ms"] = t.grab * 1e3;
        // The grab with its set-up and the freeing of its list, in CPU time:
        // the machine is shared.
        state.counters["cpu_ms"] = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) * 1e-6;
    }
}
BENCHMARK(BM_GrabSheet)->Arg(0)->Arg(2)->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

// Argument: 0 the clean sheet, 2 the medium dirty one.
void BM_SheetStages(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    TPicture* p = Sheet(level);
    tw::vr::VrStageRun run;
    run.object_search = true;
    constexpr int kRuns = 12;
    std::vector<double> grab, stages, vec;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const tw::vr::VrStageTimes t = tw::vr::vrRunStages(p, run);
            grab.push_back(t.grab);
            stages.push_back(t.raster_stages);
            vec.push_back(t.vectorizer);
            state.counters["objects"] = static_cast<double>(t.objects);
        }
    }
    auto put = [&](const char* name, std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        state.counters[std::string(name) + "_min_ms"] = v.front() * 1e3;
        state.counters[std::string(name) + "_med_ms"] = v[v.size() / 2] * 1e3;
    };
    put("grab", grab);
    put("stages", stages);
    put("vectorizer", vec);
}
BENCHMARK(BM_SheetStages)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
