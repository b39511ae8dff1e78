// rastCadConvert: one CAD conversion in a context of its own, so that a
// fatal report anywhere unwinds back here with every engine block freed.
#include "vectorizer/passes/cad_driver.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <new>

#include "vectorizer/passes/cad_deseg.h"
#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

// The callback shared by all runs. vrCadConvert copies it into the run's own DriverProgress at the
// start, and progress reports read only that copy, so a change during a run takes effect from the
// next one.
std::atomic<VrPercentCallback> g_progress{nullptr};

// The run's copy of the callback; the last value starts afresh each run.
struct DriverProgress {
    VrPercentCallback callback = nullptr;
    // r2vReportProgress drops a value equal to this one. A start of INT_MAX, which no real
    // percentage reaches, lets the first report through even when it is 0.
    int last = INT_MAX;
};

// Record widths count fifths of a pixel; the result counts 1/1024 pixel. Multiplying before
// dividing keeps the fraction: a width of 7 gives 7168 / 5 = 1433, where dividing first would give
// 1024.
std::int32_t Width(const VrRecord* r) { return static_cast<std::int32_t>(r->width) * 1024 / 5; }

// Owns the parameter record, so that an early return or an exception in Convert frees it too.
// Copying is deleted because two holders would free the same record.
class ParamHolder {
public:
    ParamHolder() : p_(vrCreateVrRecogParam(1)) {}
    ~ParamHolder() { vrFreeVrRecogParam(p_); }
    ParamHolder(const ParamHolder&) = delete;
    ParamHolder& operator=(const ParamHolder&) = delete;
    vrRecogParam& operator*() { return *p_; }
    vrRecogParam* operator->() { return p_; }

private:
    vrRecogParam* p_;
};

// Returns whether the pipeline produced a result.
bool Convert(TPicture* image, const VrCadParams& p,
             const std::function<void(std::int32_t, const std::int32_t*)>& receive) {
    ParamHolder param;
    vrClearFaultyRecord();
    vrClearLastErrorCode();
    // The clamp comes before the cast because the field has 16 bits: a resolution of 40000 is
    // stored as 32767 instead of wrapping to a negative number.
    param->resolution = static_cast<std::int16_t>(std::clamp(std::trunc(rastGetImageRowDPI(image)), 0.0, 32767.0));
    param->noise_min = 0;
    param->noise_max = 4;
    param->solid_triangles = p.triangles;
    param->small_min = 0;
    param->small_max = 0;
    param->max_line_width = 64;
    // Keeps only the low 16 bits, read as signed: 65537 becomes 1 and 40000 becomes -25536.
    param->spatial_gap = static_cast<std::int16_t>(p.spatial_gap & 0xFFFF);
    V_Set_coord_scale(1);

    DriverProgress& progress = vrCtx().state<DriverProgress>();
    try {
        VrR2vResult* result = vrCadR2v(image, *param, [](double done, double total) { r2vReportProgress(done, total); });
        if (!result) return false;
        VrDatabase* db = result->main;
        // A result without objects skips the repairs, snapping and emission but still counts as
        // success, so the caller gets R2V_OK with no records and no percentages above 90.
        if (db && db->objects) {
            // Calls the callback directly, past the repeat check of r2vReportProgress, so the
            // percentages passed here must themselves be distinct and rising: 91 to 97 from the
            // repair passes, then 99 and 100.
            auto step = [&](int percent) {
                if (progress.callback) progress.callback(percent);
            };
            vrAfterPass("object pipeline", db);
            vrCadRepairPasses(db, *param, [&](int percent, const char*) { step(percent); });
            // Snapping has to come after the last repair and before emission, since the receiver
            // gets the coordinates as they stand in the records at that moment.
            r2vSnap(db, p.ortho_tolerance, p.ortho_use_width, p.grid_tolerance, p.grid_use_width,
                    p.composed_segments, p.promote_alignments, 1, p.rectify_info, p.spacing_from_data,
                    p.dashed_lines);
            step(99);
            vrEmitRecords(db, receive);
            step(100);
        }
        // The result, which the recovery still holds. The context and its
        // heap go right after this and take every block with them: freeing
        // the records one by one would only walk them cold. Without pooling
        // (sanitizer builds) they are freed, so a broken list is still caught.
        if (kVrHeapPools)
            vrR2vClearRecovery();
        else
            vrR2vRecover();
        return true;
    } catch (...) {
        // The exception goes on unchanged after the cleanup, because r2vRunStatus needs its type
        // and code to tell lack of memory from other failures.
        vrR2vRecover();
        throw;
    }
}

}  // namespace

void r2vSetProgressCallback(VrPercentCallback callback) { g_progress.store(callback); }

VrPercentCallback r2vGetProgressCallback() { return g_progress.load(); }

void r2vReportProgress(double done, double total) {
    DriverProgress& p = vrCtx().state<DriverProgress>();
    if (total == 0 || !p.callback) return;
    // The pipeline gets the range up to 90 and the later steps the rest. With done 50 of 200, 22.5
    // is cut to 22.
    const double v = std::trunc(done * 90 / total);
    // Written as a negated range test so that NaN, which fails both comparisons, is dropped as
    // well; casting such a value to int would be undefined.
    if (!(v >= INT_MIN && v <= INT_MAX)) return;
    const int value = static_cast<int>(v);
    if (value == p.last) return;
    p.last = value;
    p.callback(value);
}

void vrCadRepairPasses(VrDatabase* db, const vrRecogParam& param,
                       const std::function<void(int percent, const char* pass)>& done) {
    auto after = [&](int percent, const char* pass) {
        // The observer sees the database before the progress callback hears of the pass.
        vrAfterPass(pass, db);
        if (done) done(percent, pass);
    };
    vrFillHoles(db);
    after(91, "hole filling");
    VrCadTopoDeseg(db, &param);
    after(93, "topological desegmentation");
    VrCadReclassifyBends(db, &param);
    after(94, "bend reclassification");
    VrCadBlobShapes(db, &param);
    after(95, "blob shapes");
    VrCadSpatialDeseg(db, &param);
    after(97, "spatial desegmentation");
}

void vrEmitRecords(VrDatabase* db, const std::function<void(std::int32_t, const std::int32_t*)>& receive) {
    if (!receive || !db || !db->objects) return;
    VrStoreSaver saved;
    // The scans below take only a type mask and walk the current object list, so this database
    // must be made current first.
    V_Set_object_list(db->objects);
    // The scans that skip absorbed records, gathered: the records lie cold
    // and scattered, and the receiver changes nothing in the store.
    auto each = [&](std::uint16_t mask, auto&& fn) {
        // Bit n of the mask selects record type n. Combine_recs gives a merged record ownership 1,
        // so only the surviving record is emitted, not its pieces.
        vrForEachGathered(mask, [&](VrRecord* r) {
            if (vrOwnership(r) == 0) fn(r);
        });
    };
    // One buffer serves every call, so a receiver must copy what it wants to keep. Lines fill 5
    // values, arcs 8, circles 4 and triangles 6; slots beyond that hold nothing meaningful.
    std::int32_t payload[8];
    each(0x22, [&](VrRecord* r) {  // lines 1, 5
        if (r->cls == 255) return;
        // The base code is 1 for a line, and the flags add to it: a line with both cls and mark
        // set is sent as 1 + 16 + 256 = 273.
        const std::int32_t code = 1 + (r->cls ? 16 : 0) + (r->mark ? 256 : 0);
        const std::int32_t v[5] = {r->ends.e.x1, r->ends.e.y1, r->ends.e.x2, r->ends.e.y2, Width(r)};
        std::copy(v, v + 5, payload);
        receive(code, payload);
    });
    each(0x108, [&](VrRecord* r) {  // arcs 3, 8
        if (r->cls == 255) return;
        const std::int32_t v[8] = {r->refx,        r->refy,        r->shape.radius, r->ends.e.x1,
                                   r->ends.e.y1,   r->ends.e.x2,   r->ends.e.y2,    Width(r)};
        std::copy(v, v + 8, payload);
        receive(2 + (r->cls ? 16 : 0), payload);
    });
    each(0x440, [&](VrRecord* r) {  // circles 6, 10
        if (r->cls == 255) return;
        const std::int32_t v[4] = {r->refx, r->refy, r->shape.radius, Width(r)};
        std::copy(v, v + 4, payload);
        receive(3 + (r->cls ? 16 : 0), payload);
    });
    each(0x1, [&](VrRecord* b) {  // blobs: their solid triangles
        for (const VrShape* s = b->shapes; s; s = s->next) {
            // Three points need six numbers, so the ndata test keeps the loop below from reading
            // past the shape's data.
            if (s->kind != SHAPE_POLYGON || s->npoints != 3 || s->ndata < 6) continue;
            // Scales by 1024 to match the unit of Width: a coordinate of 5 is sent as 5120.
            for (int i = 0; i < 6; ++i) payload[i] = static_cast<std::int32_t>(s->data()[i]) << 10;
            receive(4, payload);
        }
    });
}

int vrCadConvert(TPicture* image, const VrCadParams& params, const VrCadRun& run) {
    VrContext ctx(run.config ? *run.config : vrInstalledConfig());
    VrContextScope scope(ctx);
    ctx.state<DriverProgress>() = {g_progress.load(), INT_MAX};
    if (run.after_pass) vrSetPassObserver(run.after_pass);
    if (run.after_step) vrSetStepObserver(run.after_step);
    // Runs last before the conversion, so the hook finds the context current and the progress
    // state and observers already set.
    if (run.prepare) run.prepare(ctx);
    std::function<void(std::int32_t, const std::int32_t*)> receive = run.receive;
    // run.receive takes precedence over the plain callback. With neither, receive stays empty and
    // vrEmitRecords returns at once, though the passes still run.
    if (!receive && params.function) {
        VrVectorCallback fn = params.function;
        receive = [fn](std::int32_t code, const std::int32_t* payload) { fn(code, payload); };
    }
    // Exceptions become a status while the context is still alive and current; it is destroyed
    // only after this returns.
    return r2vRunStatus([&] { return Convert(image, params, receive); });
}

int r2vRunStatus(const std::function<bool()>& body) {
    try {
        return body() ? R2V_OK : R2V_NOTHING;
    } catch (const VrFatalError& e) {
        return e.code() == VR_ERR_NO_MEMORY ? R2V_NO_MEMORY : R2V_FAILED;
    } catch (const std::bad_alloc&) {
        vrReportBadAlloc();
        return R2V_NO_MEMORY;
    } catch (...) {
        // Also catches whatever a caller's callback throws, so no exception from the body leaves
        // this function.
        return R2V_FAILED;
    }
}

int rastCadConvert(TPicture* image, double ortho_tolerance, int ortho_use_width, double grid_tolerance,
                   int grid_use_width, int composed_segments, int promote_alignments, VrVectorCallback function,
                   const gPgon* rectify_info, int triangles, int spacing_from_data, int dashed_lines,
                   int spatial_gap) {
    if (!image) return R2V_FAILED;
    VrCadParams p;
    p.ortho_tolerance = ortho_tolerance;
    p.ortho_use_width = ortho_use_width;
    p.grid_tolerance = grid_tolerance;
    p.grid_use_width = grid_use_width;
    p.composed_segments = composed_segments;
    p.promote_alignments = promote_alignments;
    p.function = function;
    p.rectify_info = rectify_info;
    p.triangles = triangles;
    p.spacing_from_data = spacing_from_data;
    p.dashed_lines = dashed_lines;
    p.spatial_gap = spatial_gap;
    return vrCadConvert(image, p);
}

}  // namespace tw::vr
