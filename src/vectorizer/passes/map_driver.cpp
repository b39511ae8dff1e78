// rastMapConvert: one MAP conversion in a context of its own, so that a fatal
// report anywhere unwinds back here with every engine block freed.
#include "vectorizer/passes/map_driver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/passes/junctions.h"
#include "vectorizer/passes/map_deseg.h"
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Turns an image into map vectors and hands them to a receiver. vrMapConvert opens a fresh
// context, stores the callbacks in it and runs Convert, which fills the recognition parameters,
// runs the object pipeline and then applies the repair passes to the resulting database. The
// finished records go out as lines, then curves, then polylines. Progress state lives in the
// context, so the context must be current before anything reports. The pipeline accounts for
// values up to 90, and the later steps report 91 to 100.
constexpr const char* kSource = "SOURCE\\rastmap";

// The run's progress: the shared callback copied at the start, the last
// value the MAP hook reported (afresh each run, as the context is).
struct MapProgress {
    VrPercentCallback callback = nullptr;
    std::function<void(int)> observer;
    std::function<void(const vrRecogParam&)> parameters;
    // A start value the scaled progress does not reach, so the first report gets through even when
    // it is 0.
    int last = INT_MAX;
};

MapProgress& Progress() { return vrCtx().state<MapProgress>(); }

void Report(int percent) {
    MapProgress& p = Progress();
    if (p.callback) p.callback(percent);
    if (p.observer) p.observer(percent);
}

void PipelineProgress(double done, double total) {
    MapProgress& p = Progress();
    if (total == 0 || (!p.callback && !p.observer)) return;
    // Scales to 0..90 and drops the fraction: 1 of 7 steps gives 90 / 7 = 12.86, reported as 12.
    const double v = std::trunc(std::trunc(done * 90) / total);
    // Written as a negated range test so that a NaN is rejected too, before the cast to int, which
    // would be undefined for it.
    if (!(v >= INT_MIN && v <= INT_MAX)) return;
    const int value = static_cast<int>(v);
    // Many small steps can map to one percentage, and a repeat of the last value is not sent
    // again.
    if (value == p.last) return;
    p.last = value;
    Report(value);
}

class ParamHolder {
public:
    // Owns the record for the whole conversion. Copying is disabled because two holders would free
    // it twice.
    ParamHolder() : p_(vrCreateVrRecogParam(2)) {}
    ~ParamHolder() { vrFreeVrRecogParam(p_); }
    ParamHolder(const ParamHolder&) = delete;
    ParamHolder& operator=(const ParamHolder&) = delete;
    vrRecogParam* get() { return p_; }
    vrRecogParam* operator->() { return p_; }

private:
    vrRecogParam* p_;
};

std::int16_t Clamp16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Steps 4 to 6: the MAP block refilled, the recognition parameters read from it.
void FillParameters(TPicture* image, const VrMapParams& p, vrRecogParam* param) {
    // The block is per context and is filled completely before the first read. The get calls below
    // convert what was set here using the row resolution, so units and widths must already be in
    // place.
    vrCtx().state<VrMapParamBlock>() = VrMapParamBlock{};
    reset_mapparam();
    set_mapparam_val(2, p.smoothing);
    set_mapparam_val(7, p.line_width_max);
    set_mapparam_val(6, p.text_option);
    set_mapparam_bol(2, p.compose_segments);
    set_mapparam_bol(3, p.layer_fill);
    set_mapparam_bol(5, p.text_string);
    set_mapparam_widths(p.widths);
    set_mapparam_mode(p.units);

    const double r = std::trunc(rastGetImageRowDPI(image));
    // The range is limited while the value is still a double, because casting an out-of-range
    // double to an integer is undefined.
    param->resolution = Clamp16(static_cast<std::int32_t>(std::clamp(r, 0.0, 32767.0)));
    param->noise_min = 0;
    param->noise_max = 4;
    param->small_min = 0;
    param->small_max = 0;
    param->max_line_width = Clamp16(get_mapparam(7, r));
    param->small_spare = Clamp16(get_mapparam(5, r));
    param->small_handling = Clamp16(get_mapparam(6, r));
    param->map_smoothing = Clamp16(get_mapparam(2, r));

    const std::int32_t* converted = get_mapparam_widths(0, r);
    std::int32_t classes[9];
    // Raising each class to at least 2 also keeps a converted width from being negative, which
    // rastSortLineWidths would report as fatal.
    for (int i = 0; i < 8; ++i) classes[i] = std::max(converted[i], 2);
    classes[8] = -1;
    rastSortLineWidths(classes);
    for (int i = 0; i < 8; ++i) {
        // Copying stops after the first -1, which ends the list early when fewer than eight
        // classes remain. The last slot gets its own -1 below, so readers such as
        // vrMapAllowedWidths find an end even with eight classes.
        param->line_widths[i] = Clamp16(classes[i]);
        if (classes[i] == -1) break;
    }
    param->line_widths[8] = -1;
}

// Returns whether the pipeline produced a result.
bool Convert(TPicture* image, const VrMapParams& p, const VrMapReceiver& receive) {
    // Declared outside the try block, so the record is still alive while the handler runs the
    // recovery.
    ParamHolder param;
    vrClearLastErrorCode();
    FillParameters(image, p, param.get());
    if (Progress().parameters) Progress().parameters(*param.get());
    V_Set_coord_scale(1);
    try {
        VrR2vResult* result = vrMapR2v(image, *param.get(), PipelineProgress);
        if (!result) return false;
        VrDatabase* db = result->main;
        // A result without objects still counts as success; the repair passes and the output are
        // skipped.
        if (db && db->objects) {
            vrAfterPass("object pipeline", db);
            // The observer sees the database after a pass before that pass's percentage is
            // reported.
            auto step = [&](int percent, const char* pass) {
                vrAfterPass(pass, db);
                Report(percent);
            };
            vrFillHoles(db);
            step(91, "hole filling");
            VrMapTopoDeseg(db, param.get());
            step(93, "topological desegmentation");
            VrMapBasic(db, param.get());
            step(94, "polyline building");
            VrMapSpatialDeseg(db, param.get());
            step(95, "spatial desegmentation");
            VrProcessJunctions(db);
            step(97, "junction processing");
            DBG_vr_data_consistent(kSource, 653, db);
            // The wrapper is itself callable even when receive is empty, so vrMapEmitRecords still
            // scans and reports 98 to 100 without a receiver.
            vrMapEmitRecords(db, [&](std::int32_t code, const void* payload) {
                if (receive) receive(code, payload);
            });
        }
        vrR2vRecover();  // the result, which the recovery still holds
        return true;
    } catch (...) {
        // Engine blocks are released before the error travels on to r2vRunStatus, which wraps this
        // call.
        vrR2vRecover();
        throw;
    }
}

// Converts fifths of a pixel to 1024ths, rounding down: width 5 gives 1024 and width 7 gives 7168
// / 5 = 1433.
std::int32_t Width1024(const VrRecord* r) { return static_cast<std::int32_t>(r->width) * 1024 / 5; }

// Extended records hold coordinates in 1024ths of a pixel, and the integer division drops the
// fraction: 5000 becomes 4. Other coordinates pass unchanged.
double Whole(std::int32_t v, bool extended) { return extended ? static_cast<double>(v / 1024) : v; }

// A buffer of pairs on the engine's heap, so allocation failures can be
// injected and nothing outlives the run.
class Pairs {
public:
    explicit Pairs(std::size_t n) : p_(static_cast<double*>(V_Calloc(n * 2, sizeof(double)))) {}
    ~Pairs() { V_Free(p_); }
    Pairs(const Pairs&) = delete;
    Pairs& operator=(const Pairs&) = delete;
    double* get() { return p_; }

private:
    double* p_;
};

// The payload is a run of double pairs: width and point count first, then one x, y pair per point,
// hence n + 1 pairs. The buffer is freed on return, so a receiver that needs the points later must
// copy them.
void EmitCurve(VrRecord* c, const VrMapReceiver& receive) {
    const std::int32_t n = c->point_total;
    if (n <= 0) return;
    Pairs buffer(static_cast<std::size_t>(n) + 1);
    double* d = buffer.get();
    if (!d) vrReportError(kSource, 219, 6, VR_ERR_NO_MEMORY, "Not enough memory");
    d[0] = Width1024(c);
    d[1] = n;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t pt = V_Get_lnpoints_pnt(c, static_cast<std::int16_t>(i), 1);
        // A point is packed with x in the low 16 bits and y in the high 16: 0x00200010 is x 16, y
        // 32.
        d[2 + 2 * i] = pt & 0xFFFF;
        d[3 + 2 * i] = pt >> 16;
    }
    receive(5, d);
}

// The members of a polyline in ring order, each with its traversal.
struct Walk {
    VrRecord* member;
    bool forward;
};

// Follows the members from the polyline's start junction, carrying the junction reached so far.
// The walk ends at member_count, at a null link or when the ring returns to its first link,
// whichever comes first.
std::vector<Walk> Traverse(VrRecord* p) {
    std::vector<Walk> out;
    VrRecord* running = p->start;
    VrListlink* first = p->first_listlink;
    VrListlink* l = first;
    for (int i = 0; l && i < p->member_count; ++i) {
        VrRecord* m = l->member;
        // A member starting at the junction reached runs forward; otherwise it is taken backward
        // and its start becomes the next junction. From A, members A-B and C-B give forward, then
        // backward, ending at C.
        const bool forward = m->start == running;
        running = forward ? m->end : m->start;
        out.push_back({m, forward});
        l = l->next;
        if (l == first) break;
    }
    return out;
}

int MemberPoints(const VrRecord* m) { return vrType(m) == VR_CURVE ? m->point_total : 2; }

void EmitPolyline(VrRecord* p, const VrMapReceiver& receive) {
    const std::vector<Walk> walk = Traverse(p);
    if (walk.empty()) return;
    const int count = vrMapPolylinePointCount(p);
    if (count <= 0) return;
    Pairs buffer(static_cast<std::size_t>(count) + 1);
    double* d = buffer.get();
    if (!d) vrReportError(kSource, 242, 6, VR_ERR_NO_MEMORY, "Not enough memory");
    d[0] = Width1024(p);
    d[1] = count;
    const bool ext = vrIsExtended(p);
    int k = 1;
    auto put = [&](double x, double y) {
        if (k > count) return;  // the count caps the list
        d[2 * k] = x;
        d[2 * k + 1] = y;
        ++k;
    };
    // The polyline's first point is written once here. Each member then adds its points without
    // the one it shares with its predecessor, so joints are not doubled.
    put(Whole(vrX1(p), ext), Whole(vrY1(p), ext));
    for (const Walk& w : walk) {
        VrRecord* m = w.member;
        if (vrType(m) == VR_CURVE) {
            const std::int32_t n = m->point_total;
            auto point = [&](std::int32_t i) { return V_Get_lnpoints_pnt(m, static_cast<std::int16_t>(i), 1); };
            if (w.forward) {
                for (std::int32_t i = 1; i < n; ++i) {
                    const std::uint32_t pt = point(i);
                    if (pt == 0) break;
                    put(pt & 0xFFFF, pt >> 16);
                }
            } else {
                // Backward, the shared point is the curve's last one, n - 1, so the loop starts at
                // n - 2.
                for (std::int32_t i = n - 2; i >= 0; --i) {
                    const std::uint32_t pt = point(i);
                    if (pt == 0) break;
                    put(pt & 0xFFFF, pt >> 16);
                }
            }
        } else {
            const bool e = vrIsExtended(m);
            if (w.forward) put(Whole(vrX2(m), e), Whole(vrY2(m), e));
            else put(Whole(vrX1(m), e), Whole(vrY1(m), e));
        }
    }
    receive(5, d);
}

}  // namespace

std::int32_t* rastSortLineWidths(std::int32_t* classes) {
    // Checked before normalizing because -1 is the list's end mark, and a negative class could be
    // mistaken for it.
    for (int i = 0; i < 8; ++i)
        if (classes[i] < 0) vrReportError(kSource, 93, 6, VR_ERR_INVALID, "vrMapR2v - Invalid Line Width");
    return vrNormalizeWidthClasses(classes, true);
}

int vrMapPolylinePointCount(VrRecord* p) {
    const std::vector<Walk> walk = Traverse(p);
    int sum = 0;
    for (const Walk& w : walk) sum += MemberPoints(w.member);
    // Neighbours share a point, so one is taken off per joint: a line, a 5-point curve and a line
    // give 2 + 5 + 2 + 1 - 3 = 7. An empty walk gives 1, which is why EmitPolyline tests for that
    // first.
    return sum + 1 - static_cast<int>(walk.size());
}

void vrMapEmitRecords(VrDatabase* db, const VrMapReceiver& receive) {
    if (!receive || !db || !db->objects) return;
    VrStoreSaver saved;
    // One array serves every line, so its values hold only during the receive call. Code 1 carries
    // five 32-bit integers, while code 5 carries doubles.
    std::int32_t line[5];
    vrBeginRecordScan(db, vrTypeBit(VR_LINE) | vrTypeBit(VR_LINE_DS));
    while (VrRecord* r = vrNextRecord()) {
        line[0] = vrX1(r);
        line[1] = vrY1(r);
        line[2] = vrX2(r);
        line[3] = vrY2(r);
        line[4] = Width1024(r);
        receive(1, line);
    }
    vrEndRecordScan();
    Report(98);
    vrBeginRecordScan(db, vrTypeBit(VR_CURVE));
    while (VrRecord* r = vrNextRecord()) EmitCurve(r, receive);
    vrEndRecordScan();
    Report(99);
    vrBeginRecordScan(db, vrTypeBit(VR_POLYLINE));
    while (VrRecord* r = vrNextRecord()) EmitPolyline(r, receive);
    vrEndRecordScan();
    Report(100);
}

int vrMapConvert(TPicture* image, const VrMapParams& params, const VrMapRun& run) {
    if (!image) return R2V_FAILED;
    // The context is created before the scope that makes it current, so it is destroyed after the
    // scope has ended.
    VrContext ctx(run.config ? *run.config : vrInstalledConfig());
    VrContextScope scope(ctx);
    MapProgress& progress = ctx.state<MapProgress>();
    progress.callback = r2vGetProgressCallback();
    progress.observer = run.progress;
    progress.parameters = run.parameters;
    // A fresh context: the faulty-record indicator starts clear on every run.
    if (run.after_pass) vrSetPassObserver(run.after_pass);
    if (run.prepare) run.prepare(ctx);
    VrMapReceiver receive = run.receive;
    // The plain callback is a fallback, used only when the run brings no receiver of its own.
    if (!receive && params.function) {
        VrVectorCallback fn = params.function;
        receive = [fn](std::int32_t code, const void* payload) { fn(code, payload); };
    }
    return r2vRunStatus([&] { return Convert(image, params, receive); });
}

int rastMapConvert(TPicture* image, double line_width_max, const double* widths, double smoothing,
                   int compose_segments, int layer_fill, int text_string, double text_option, char units,
                   VrVectorCallback function) {
    VrMapParams p;
    p.line_width_max = line_width_max;
    // Exactly eight widths are read from the caller's array. A null pointer keeps the defaults of
    // VrMapParams.
    if (widths) std::copy(widths, widths + 8, p.widths);
    p.smoothing = smoothing;
    p.compose_segments = compose_segments;
    p.layer_fill = layer_fill;
    p.text_string = text_string;
    p.text_option = text_option;
    p.units = units;
    p.function = function;
    return vrMapConvert(image, p, {});
}

}  // namespace tw::vr
