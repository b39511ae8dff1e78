// Each raster stage timed alone over the objects of the A0 sheet, clean
// (argument 0) and dirty at medium density (2), as the conversion's stage
// chain runs them: the per-object costs the many small objects of a
// speckled sheet pay. Argument 12 runs only the medium sheet's objects of
// 64 pixels or fewer (for an instruction count of those alone). Counters:
// nanoseconds per object of the frame creator, the distance transform,
// centre location, connection and the rest (thinning, tracing, analysis),
// the same over the small objects alone (small_*), the milliseconds of the
// first four per sheet (stages_ms), objects. The CAD vectorizer that follows
// is timed apart (vect_ns, small_vect_ns); its containers are kept until the
// sheet is done, as the conversion keeps them. BM_ObjectStagesBatched takes
// the small objects in batches, as the conversion does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>
#include <utility>

#include "../../tests/vectorizer/sheets_fixture.h"
#include "vectorizer/stages/analyser.h"
#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/frame.h"
#include "vectorizer/stages/grabber.h"
#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/stages/tracer.h"
#include "vectorizer/stages/vectorizers.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/vectorizer.h"

namespace {

TPicture* Sheet(int level) {
    static TPicture* sheets[4] = {};
    if (!sheets[level]) sheets[level] = level ? vrdraw::DrawDirtyA0(level) : vrdraw::DrawA0();
    return sheets[level];
}

// A fresh context and a sheet's objects, grabbed and sorted as the
// conversion takes them.
struct SheetObjects {
    explicit SheetObjects(TPicture* p) : scope(ctx), param(tw::vr::vrCreateVrRecogParam(1)) {
        using namespace tw::vr;
        param->noise_max = 4;
        param->small_max = 0;
        param->max_line_width = 64;
        const VrGrabDrop noise = vrSearchNoise(*param);
        list = vrGrabObjectsFromImage(p, &noise);
        vrobjsch(list.get(), *param);
    }
    ~SheetObjects() {
        list.reset();
        tw::vr::vrFrameMemoryToHeap();
        tw::vr::vrFreeVrRecogParam(param);
    }
    SheetObjects(const SheetObjects&) = delete;
    SheetObjects& operator=(const SheetObjects&) = delete;
    tw::vr::VrContext ctx{tw::vr::vrInstalledConfig()};
    tw::vr::VrContextScope scope;
    tw::vr::vrRecogParam* param;
    tw::vr::VrGrabbedListPtr list;
};

// Objects per sheet and the first four stages' nanoseconds per object.
void StageCounters(benchmark::State& state, const double* t, double n) {
    state.counters["objects"] = n / static_cast<double>(state.iterations());
    state.counters["frame_ns"] = t[0] / n * 1e9;
    state.counters["dist_ns"] = t[1] / n * 1e9;
    state.counters["centre_ns"] = t[2] / n * 1e9;
    state.counters["connect_ns"] = t[3] / n * 1e9;
}

void BM_ObjectStages(benchmark::State& state) {
    using namespace tw::vr;
    using Clock = std::chrono::steady_clock;
    TPicture* p = Sheet(static_cast<int>(state.range(0) % 10));
    const bool only_small = state.range(0) >= 10;
    double t[5] = {}, small[4] = {}, vect = 0, small_vect = 0;
    long objects = 0, smalls = 0;
    for (auto _ : state) {
        SheetObjects sheet(p);
        const vrRecogParam* param = sheet.param;
        std::vector<VrObject*> made;
        for (VrGrabbedObject* o = sheet.list->first; o; o = o->next) {
            vrFetchObjectsAhead(o);
            const bool is_small = o->pixel_count <= 64;
            if (only_small && !is_small) continue;
            const auto a = Clock::now();
            VrFramePtr frame = VrFrameCreator(*o);
            const auto b = Clock::now();
            VrTraceGraphPtr graph;
            {
                const frame_rows::Vouch vouch(frame.get());
                frame = VrDistTransform(std::move(frame));
                const auto c = Clock::now();
                frame = vrCenterLocate(std::move(frame));
                const auto d = Clock::now();
                frame = vrConnect(std::move(frame));
                const auto e = Clock::now();
                graph = VrTracer(VrThinning(std::move(frame)));
                t[1] += std::chrono::duration<double>(c - b).count();
                t[2] += std::chrono::duration<double>(d - c).count();
                t[3] += std::chrono::duration<double>(e - d).count();
                if (is_small) {
                    small[0] += std::chrono::duration<double>(b - a).count();
                    small[1] += std::chrono::duration<double>(c - b).count();
                    small[2] += std::chrono::duration<double>(d - c).count();
                    small[3] += std::chrono::duration<double>(e - d).count();
                    ++smalls;
                }
            }
            if (graph) VrAnalyzer(graph.get(), *param);
            const auto f = Clock::now();
            made.push_back(vrCadVectorizer(std::move(graph), *param));
            const auto g = Clock::now();
            t[0] += std::chrono::duration<double>(b - a).count();
            t[4] += std::chrono::duration<double>(f - b).count();
            vect += std::chrono::duration<double>(g - f).count();
            if (is_small) small_vect += std::chrono::duration<double>(g - f).count();
            ++objects;
        }
        for (VrObject* o : made) vrFreeVrObject(o);
    }
    const double n = static_cast<double>(objects);
    StageCounters(state, t, n);
    if (smalls) {
        const double m = static_cast<double>(smalls);
        state.counters["small_frame_ns"] = small[0] / m * 1e9;
        state.counters["small_dist_ns"] = small[1] / m * 1e9;
        state.counters["small_centre_ns"] = small[2] / m * 1e9;
        state.counters["small_connect_ns"] = small[3] / m * 1e9;
        state.counters["small_vect_ns"] = small_vect / m * 1e9;
    }
    state.counters["rest_ns"] = (t[4] - t[1] - t[2] - t[3]) / n * 1e9;
    state.counters["vect_ns"] = vect / n * 1e9;
    const double its = static_cast<double>(state.iterations());
    state.counters["stages_ms"] = (t[0] + t[1] + t[2] + t[3]) / its * 1e3;
}
BENCHMARK(BM_ObjectStages)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(2)->Arg(12)->Iterations(3);

// The medium sheet's objects of 64 pixels or fewer as the conversion takes
// them: runs of up to 16 consecutive ones through each stage in turn (the
// others skipped). Counters as above, per object, each stage timed over a
// whole batch.
void BM_ObjectStagesBatched(benchmark::State& state) {
    using namespace tw::vr;
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 16;
    TPicture* p = Sheet(2);
    double t[6] = {};
    long objects = 0;
    auto since = [](Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); };
    for (auto _ : state) {
        SheetObjects sheet(p);
        const vrRecogParam* param = sheet.param;
        for (VrGrabbedObject* o = sheet.list->first; o;) {
            if (o->pixel_count > 64) {
                o = o->next;
                continue;
            }
            frame_rows::OpenBatch();
            VrFramePtr frames[kBatch];
            frame_rows::Held held[kBatch];
            VrTraceGraphPtr graphs[kBatch];
            int n = 0;
            auto a = Clock::now();
            for (; o && o->pixel_count <= 64 && n < kBatch; o = o->next, ++n) {
                vrFetchObjectsAhead(o);
                frames[n] = VrFrameCreator(*o);
                held[n].table = frame_rows::FrameSpans::save();
            }
            t[0] += since(a);
            a = Clock::now();
            for (int i = 0; i < n; ++i) {
                frame_rows::Resume(held[i]);
                const frame_rows::Vouch vouch(frames[i].get());
                frames[i] = VrDistTransform(std::move(frames[i]));
                frame_rows::HoldBlock(held[i]);
            }
            t[1] += since(a);
            int k = 2;
            for (auto f : {vrCenterLocate, vrConnect, VrThinning}) {
                a = Clock::now();
                for (int i = 0; i < n; ++i) {
                    frame_rows::Resume(held[i]);
                    const frame_rows::Vouch vouch(frames[i].get());
                    frames[i] = f(std::move(frames[i]));
                }
                t[k++] += since(a);
            }
            a = Clock::now();
            for (int i = 0; i < n; ++i) {
                frame_rows::Resume(held[i]);
                const frame_rows::Vouch vouch(frames[i].get());
                graphs[i] = VrTracer(std::move(frames[i]));
                if (graphs[i]) VrAnalyzer(graphs[i].get(), *param);
                graphs[i].reset();
            }
            t[5] += since(a);
            frame_rows::CloseBatch();
            objects += n;
        }
    }
    const double n = static_cast<double>(objects);
    StageCounters(state, t, n);
    state.counters["thin_ns"] = t[4] / n * 1e9;
    state.counters["trace_ns"] = t[5] / n * 1e9;
}
BENCHMARK(BM_ObjectStagesBatched)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
