// The vectorizer's raster stages on a synthetic A3 drawing at 400 dpi
// (4677 x 6614 pixels, lines of 1 to 6 pixels and circles): the grab alone,
// and the grab followed by frame, distance transform, centre lines,
// thinning, tracing and analysis of every object. Counters: image Mpx/s,
// objects grabbed, chains traced.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/stages/analyser.h"
#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/frame.h"
#include "vectorizer/stages/grabber.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/stages/tracer.h"
#include "vectorizer/store/context.h"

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
    for (auto _ : state) {
        tw::vr::VrContext ctx;
        tw::vr::VrContextScope scope(ctx);
        auto list = tw::vr::vrGrabObjectsFromImage(p);
        benchmark::DoNotOptimize(list.get());
        state.counters["objects"] = list ? list->object_count : 0;
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kRows) * kCols * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Grab)->Unit(benchmark::kMillisecond);

void BM_RasterStages(benchmark::State& state) {
    using namespace tw::vr;
    TPicture* p = Drawing();
    vrRecogParam param{};
    param.max_line_width = 64;
    for (auto _ : state) {
        VrContext ctx;
        VrContextScope scope(ctx);
        VrGrabbedListPtr list = vrGrabObjectsFromImage(p);
        long chains = 0;
        for (VrGrabbedObject* o = list ? list->first : nullptr; o; o = o->next) {
            VrTraceGraphPtr g = VrTracer(VrThinning(vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(*o))))));
            VrAnalyzer(g.get(), param);
            for (VrTraceChain* c = g->first_chain; c; c = c->next) ++chains;
        }
        state.counters["chains"] = static_cast<double>(chains);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kRows) * kCols * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RasterStages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
