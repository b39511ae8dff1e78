// The object pipeline's stages run without a conversion around them: the
// tool's database listing and the benchmarks' stage timings.
#include <chrono>
#include <utility>
#include <vector>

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
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/record_print.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

// Runs the object pipeline on an image outside a normal conversion, either to format the resulting
// database as text or to time the stages. Both functions build a context of their own and make it
// current before they call into the engine. The timing run grabs the objects, optionally searches
// them, then takes them one by one from frame to trace graph and, if asked, through the
// vectorizer; run.last decides where it stops.
int vrFormatObjectPipeline(const TPicture* image, int kind, const VrConfig& config, std::string& out) {
    VrContext ctx(config);
    // Declared after ctx and so destroyed before it: the scope ends while the context still
    // exists.
    VrContextScope scope(ctx);
    return vrRunGuarded([&] {
        vrRecogParam* param = vrCreateVrRecogParam(kind == 2 ? 2 : 1);
        param->small_max = 0;  // as the drivers set it: no small-object database
        VrR2vResult* result = kind == 2 ? vrMapR2v(image, *param) : vrCadR2v(image, *param);
        vrR2vClearRecovery();
        // Without a result, out keeps what the caller had in it.
        if (result) out = vrFormatDatabase(result->main);
        vrFreeR2vResult(result);
        vrFreeVrRecogParam(param);
    });
}

VrStageTimes vrRunStages(const TPicture* image, const VrStageRun& run) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    VrContext ctx(run.config ? *run.config : vrInstalledConfig());
    VrContextScope scope(ctx);
    VrStageTimes t;
    vrRecogParam* param = vrCreateVrRecogParam(1);
    param->noise_max = 4;
    param->small_max = 0;
    param->max_line_width = 64;
    // With the search, the grab drops noise as the conversion's grab does.
    const VrGrabDrop noise = vrSearchNoise(*param);
    // The clock starts after the context and parameters are set up, so their cost stays out of the
    // grab time.
    const auto start = Clock::now();
    VrGrabbedListPtr list = vrGrabObjectsFromImage(image, run.object_search ? &noise : nullptr);
    t.grab = seconds(Clock::now() - start);
    if (!list) return t;
    t.objects = list->object_count;
    if (run.last == VrStage::Grab) return t;
    // The search falls between two timed sections, so no reported time includes it.
    if (run.object_search) vrobjsch(list.get(), *param);
    std::vector<VrObject*> made;  // freed after the timing
    for (VrGrabbedObject* o = list->first; o; o = o->next) {
        // As the conversion runs them (see StageChain).
        const auto a = Clock::now();
        vrFetchObjectsAhead(o);
        VrFramePtr frame = VrFrameCreator(*o);
        VrTraceGraphPtr graph;
        {
            // Made from the raw pointer before the frame is moved into the chain below; the braces
            // end it once the tracer returns, before the analyser runs.
            const frame_rows::Vouch vouch(frame.get());
            graph = VrTracer(VrThinning(vrConnect(vrCenterLocate(VrDistTransform(std::move(frame))))));
        }
        if (graph) VrAnalyzer(graph.get(), *param);
        const auto b = Clock::now();
        t.raster_stages += seconds(b - a);
        // Counted after b is taken, so that the walk is not timed, and before the graph is moved
        // into the vectorizer.
        for (VrTraceChain* c = graph ? graph->first_chain : nullptr; c; c = c->next) ++t.chains;
        if (run.last != VrStage::Vectorizer) continue;
        const auto c = Clock::now();
        made.push_back(vrCadVectorizer(std::move(graph), *param));
        t.vectorizer += seconds(Clock::now() - c);
    }
    for (VrObject* object : made) vrFreeVrObject(object);
    return t;
}

}  // namespace tw::vr
