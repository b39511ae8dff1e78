// vrCadR2v and vrMapR2v: grabbing, object search, and the stage chain of
// each object into the databases of one run; the line-width classes.
#include "vectorizer/stages/object_pipeline.h"

#include <utility>

#include "vectorizer/stages/analyser.h"
#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/frame.h"
#include "vectorizer/stages/grabber.h"
#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/stages/tracer.h"
#include "vectorizer/stages/vectorizers.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

struct Mode {
    bool map;
    const char* source;
    long result_line;
    const char* no_memory;
};
constexpr Mode kCad{false, "SOURCE\\vrcadr2v", 433, "vrCadR2v - Insuffient memory"};
constexpr Mode kMap{true, "SOURCE\\vrmapr2v", 426, "vrMapR2v - Insuffient memory"};

struct Progress {
    double done = 0;
    double total = 0;
};

double PixelSum(const VrGrabbedObject* o) {
    double sum = 0;
    for (; o; o = o->next) sum += o->pixel_count;
    return sum;
}

// One object through the raster stages and the vectorizer; the grabbed
// object is freed as soon as its frame exists.
VrObject* StageChain(VrR2vRecovery& rec, VrGrabbedObject* o, const vrRecogParam& param, bool map) {
    rec.current = o;
    VrFramePtr frame = VrFrameCreator(*o);
    rec.current = nullptr;
    vrFreeGrabbedObject(o);
    VrTraceGraphPtr graph;
    {
        // Nothing but the stages touches the frame from here on.
        const frame_rows::Vouch vouch(frame.get());
        frame = VrDistTransform(std::move(frame));
        frame = vrCenterLocate(std::move(frame));
        frame = vrConnect(std::move(frame));
        frame = VrThinning(std::move(frame));
        graph = VrTracer(std::move(frame));
    }
    if (graph) VrAnalyzer(graph.get(), param);
    return map ? vrMapVectorizer(std::move(graph), param) : vrCadVectorizer(std::move(graph), param);
}

// Objects of at most this many pixels go through the raster stages in
// batches of up to kBatch, stage by stage: on a speckled sheet, tens of
// thousands of them, the code of one stage, its tables and its branch
// history stay warm through a batch instead of giving way to every other
// stage and the vectorizer for each object. Analysis, the vectorizer and
// linking then take the batch's objects in order, one at a time.
constexpr std::int32_t kBatchPixels = 64;
constexpr int kBatch = 16;

struct BatchScope {
    BatchScope() { frame_rows::OpenBatch(); }
    ~BatchScope() { frame_rows::CloseBatch(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
};

// Takes the object at the head of the pending list.
VrGrabbedObject* TakePending(VrR2vRecovery& rec, Progress& progress) {
    VrGrabbedObject* o = rec.pending;
    progress.done += o->pixel_count;
    rec.pending = o->next;
    if (rec.pending) rec.pending->prev = nullptr;
    vrFetchObjectsAhead(o);
    o->next = o->prev = nullptr;
    return o;
}

// The small objects at the head of the pending list, up to kBatch, through
// the stages as StageChain takes one, and linked in order.
void BatchChain(VrR2vRecovery& rec, VrDatabase* db, const vrRecogParam& param, bool map, const VrProgressHook& hook,
                Progress& progress) {
    const BatchScope batch;
    VrFramePtr frames[kBatch];
    frame_rows::Held held[kBatch];
    VrTraceGraphPtr graphs[kBatch];
    double done[kBatch];
    int n = 0;
    while (n < kBatch && rec.pending && rec.pending->pixel_count <= kBatchPixels) {
        VrGrabbedObject* o = TakePending(rec, progress);
        done[n] = progress.done;
        rec.current = o;
        frames[n] = VrFrameCreator(*o);
        rec.current = nullptr;
        vrFreeGrabbedObject(o);
        held[n].table = frame_rows::FrameSpans::save();
        ++n;
    }
    // Each frame made current for a step of its stages; nothing but the
    // stages touches a frame from here on.
    auto each = [&](auto&& step) {
        for (int i = 0; i < n; ++i) {
            frame_rows::Resume(held[i]);
            const frame_rows::Vouch vouch(frames[i].get());
            step(i);
        }
    };
    auto stage = [&](auto&& f) { each([&](int i) { frames[i] = f(std::move(frames[i])); }); };
    each([&](int i) {
        frames[i] = VrDistTransform(std::move(frames[i]));
        frame_rows::HoldBlock(held[i]);
    });
    stage(vrCenterLocate);
    stage(vrConnect);
    stage(VrThinning);
    each([&](int i) { graphs[i] = VrTracer(std::move(frames[i])); });
    for (int i = 0; i < n; ++i) {
        if (graphs[i]) VrAnalyzer(graphs[i].get(), param);
        VrObject* obj = map ? vrMapVectorizer(std::move(graphs[i]), param) : vrCadVectorizer(std::move(graphs[i]), param);
        vrLinkObject(obj, db);
        if (hook) hook(done[i], progress.total);
    }
}

VrDatabase* BuildDatabase(VrR2vRecovery& rec, int which, const vrRecogParam& param, const Mode& mode,
                          const VrProgressHook& hook, Progress& progress) {
    VrGrabbedObjectList* list = rec.lists[which];
    VrDatabase* db = vrCreateVrDatabaseHandle();
    rec.database = db;
    if (mode.map)
        db->map_built = 1;
    else
        db->cad_built = 1;
    db->xmin = static_cast<std::int16_t>(list->x1);
    db->ymin = static_cast<std::int16_t>(list->y1);
    db->xmax = static_cast<std::int16_t>(list->x2);
    db->ymax = static_cast<std::int16_t>(list->y2);
    db->kind = mode.map ? 2 : 1;
    db->raster_objects = list->kept_raster;
    list->kept_raster = nullptr;
    rec.pending = list->first;
    list->first = nullptr;
    list->object_count = 0;

    while (VrGrabbedObject* o = rec.pending) {
        if (o->pixel_count <= kBatchPixels && o->next && o->next->pixel_count <= kBatchPixels) {
            BatchChain(rec, db, param, mode.map, hook, progress);
            continue;
        }
        o = TakePending(rec, progress);
        VrObject* obj = StageChain(rec, o, param, mode.map);
        vrLinkObject(obj, db);
        if (hook) hook(progress.done, progress.total);
    }
    vrFreeGrabbedObjectList(list);
    vrFrameMemoryToHeap();
    rec.lists[which] = nullptr;
    rec.database = nullptr;
    return db;
}

VrR2vResult* RunR2v(const TPicture* image, const vrRecogParam& param, const VrProgressHook& hook, const Mode& mode) {
    VrR2vRecovery& rec = vrR2vRecovery();
    rec = {};
    try {
        // Noise is dropped as the grab finds it, not held until the search.
        const VrGrabDrop noise = vrSearchNoise(param);
        VrGrabbedListPtr grabbed = vrGrabObjectsFromImage(image, &noise);
        if (!grabbed) return nullptr;
        rec.lists[0] = grabbed.release();
        vrSetDumpExtent(static_cast<std::uint16_t>(rec.lists[0]->x2), static_cast<std::uint16_t>(rec.lists[0]->y2));
        rec.search = vrobjsch(rec.lists[0], param);
        rec.lists[1] = rec.search->small;
        Progress progress;
        if (hook) progress.total = PixelSum(rec.lists[0]->first) + PixelSum(rec.lists[1]->first);

        auto* result = static_cast<VrR2vResult*>(V_Calloc(1, sizeof(VrR2vResult)));
        if (!result) {
            vrReportError(mode.source, mode.result_line, 6, VR_ERR_NO_MEMORY, mode.no_memory);
            throw VrFatalError(6, VR_ERR_NO_MEMORY, mode.no_memory);  // not reached
        }
        rec.result = result;
        result->main = BuildDatabase(rec, 0, param, mode, hook, progress);
        result->small = BuildDatabase(rec, 1, param, mode, hook, progress);
        V_Free(rec.search);
        rec.search = nullptr;
        return result;
    } catch (...) {
        vrR2vRecover();
        throw;
    }
}

}  // namespace

VrR2vRecovery& vrR2vRecovery() { return vrCtx().state<VrR2vRecovery>(); }

void vrR2vRecover() {
    VrR2vRecovery& rec = vrR2vRecovery();
    vrFreeGrabbedObject(rec.current);
    vrFreeGrabbedObjects(rec.pending);
    vrFreeDatabase(rec.database);
    vrFreeR2vResult(rec.result);
    for (VrGrabbedObjectList* list : rec.lists) vrFreeGrabbedObjectList(list);
    V_Free(rec.search);
    rec = {};
}

void vrR2vClearRecovery() { vrR2vRecovery() = {}; }

VrR2vResult* vrCadR2v(const TPicture* image, const vrRecogParam& param, const VrProgressHook& progress) {
    return RunR2v(image, param, progress, kCad);
}

VrR2vResult* vrMapR2v(const TPicture* image, const vrRecogParam& param, const VrProgressHook& progress) {
    return RunR2v(image, param, progress, kMap);
}

std::int32_t* vrNormalizeWidthClasses(std::int32_t* classes, bool map) {
    for (int i = 0; i < 8; ++i) {
        if (classes[i] < 0) {
            const char* message = map ? "vrMapR2v - Invalid Line Width" : "vrCadR2v - Invalid Line Width";
            vrReportError(map ? "SOURCE\\vrmapr2v" : "SOURCE\\vrcadr2v", map ? 207 : 211, 6, VR_ERR_INVALID, message);
            throw VrFatalError(6, VR_ERR_INVALID, message);  // not reached
        }
    }
    std::int32_t out[9];
    int n = 0;
    bool taken[8] = {};
    for (int round = 0; round < 8; ++round) {
        int best = -1;
        for (int i = 0; i < 8; ++i)
            if (!taken[i] && (best < 0 || classes[i] < classes[best])) best = i;
        if (best < 0) {
            out[n++] = -1;
            continue;
        }
        const std::int32_t v = classes[best];
        if (n == 0 || out[n - 1] != v) out[n++] = v;
        for (int i = best; i < 8; ++i)
            if (classes[i] == v) taken[i] = true;
    }
    out[n] = -1;
    for (int i = 0; i <= n; ++i) {
        classes[i] = out[i];
        if (out[i] <= 0) break;
    }
    return classes;
}

}  // namespace tw::vr
