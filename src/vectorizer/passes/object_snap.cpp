// rastObjectSnap: a guarded CAD run over the caller's window, the record
// searches over its result, and the pixel search on the window itself.
#include "vectorizer/passes/object_snap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "vectorizer/passes/cad_driver.h"
#include "vectorizer/passes/junctions.h"
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/store/circle_helpers.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Record coordinates are in 1/1024 of the cursor's unit, so a stored 1536 becomes 1.5.
DPoint At(std::int32_t x, std::int32_t y) { return {x / 1024.0, y / 1024.0}; }

// A node counts as two references whatever its nlinks says, so one of its slots can come back
// null; IsEnd skips those.
int ReferenceCount(VrRecord* junction) { return vrType(junction) == VR_NODE ? 2 : junction->nlinks; }

bool IsEnd(VrRecord* junction) {
    const int n = ReferenceCount(junction);
    for (int i = 0; i < n; ++i) {
        VrRecord* link = V_Get_topo_ref(junction, i);
        if (!link) continue;
        VrRecord* owner = link->owners[0];
        if (!owner) return true;
        // Exactly one end of the owner lies here, so it stops at this junction. An owner passing
        // through (false, false) or closing on itself here (true, true) makes no end.
        if ((owner->start == junction) != (owner->end == junction)) return true;
    }
    return false;
}

// Overwrites without comparing: callers must first check that d is below q.best.
void Offer(VrSnapQuery& q, const DPoint& p, double d, std::uint32_t type) {
    q.best = d;
    q.result = {p.x, p.y};
    q.type = type;
}

void SearchJunctions(VrDatabase* db, VrSnapQuery& q, std::uint32_t type) {
    vrBeginRecordScan(db, 0x1001);  // blobs and nodes
    while (VrRecord* j = vrNextRecord()) {
        if (type == SNAP_END ? !IsEnd(j) : ReferenceCount(j) < 2) continue;
        const DPoint p = At(j->cx, j->cy);
        const double dx = p.x - q.point.x, dy = p.y - q.point.y;
        // Gated by the larger coordinate difference, ranked by distance.
        if (std::max(std::fabs(dx), std::fabs(dy)) >= q.tolerance) continue;
        // With tolerance 5, an offset of (4, 4) passes the gate yet ranks at about 5.66, so q.best
        // can exceed the tolerance after this search.
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < q.best) Offer(q, p, d, type);
    }
    vrEndRecordScan();
}

void SearchLinks(VrDatabase* db, VrSnapQuery& q) {
    const DPoint cursor{q.point.x, q.point.y};
    auto consider = [&](double squared, const DPoint& p) {
        const double d = std::sqrt(squared);
        // Unlike the junction gate, this one is on true distance. A link point replaces an end or
        // joint only when strictly nearer; a tie keeps the junction.
        if (d < q.best && d < q.tolerance) Offer(q, p, d, SNAP_LINE);
    };
    vrBeginRecordScan(db, 0xA6);  // 1, 2, 5, 7
    while (VrRecord* r = vrNextRecord()) {
        DPoint out;
        const double sq = Nearest_on_segment({At(vrX1(r), vrY1(r)), At(vrX2(r), vrY2(r))}, cursor, out);
        consider(sq, out);
    }
    vrEndRecordScan();
    vrBeginRecordScan(db, 0x108);  // 3, 8
    while (VrRecord* r = vrNextRecord()) {
        const DPoint c = At(r->refx, r->refy);
        const DCircle circle{c.x, c.y, r->shape.radius / 1024.0};
        const DArc arc{c.x, c.y, circle.r, Angle_of(circle, At(vrX2(r), vrY2(r))), Angle_of(circle, At(vrX1(r), vrY1(r)))};
        DPoint out;
        const double sq = Nearest_on_arc(arc, cursor, out);
        consider(sq, out);
    }
    vrEndRecordScan();
    vrBeginRecordScan(db, 0x440);  // 6, 10
    while (VrRecord* r = vrNextRecord()) {
        const DPoint c = At(r->refx, r->refy);
        DPoint out;
        const double sq = Nearest_on_circle({c.x, c.y, r->shape.radius / 1024.0}, cursor, out);
        consider(sq, out);
    }
    vrEndRecordScan();
}

// Runs on a context of its own, which must stay current until the search is over. An exception
// from prepare is not caught here, since it runs before the try.
void Vectorise(TPicture* image, VrSnapQuery& q, const std::function<void(VrContext&)>& prepare) {
    VrContext ctx;
    VrContextScope scope(ctx);
    if (prepare) prepare(ctx);
    try {
        vrRecogParam* param = vrCreateVrRecogParam(1);
        vrClearFaultyRecord();
        vrClearLastErrorCode();
        // Clamped before the cast, because converting a double outside the int16 range is
        // undefined: 300.7 gives 300 and 40000 gives 32767.
        param->resolution =
            static_cast<std::int16_t>(std::clamp(std::trunc(rastGetImageRowDPI(image)), 0.0, 32767.0));
        param->noise_min = 0;
        param->noise_max = 4;
        param->solid_triangles = 0;
        param->small_min = 0;
        param->small_max = 0;
        V_Set_coord_scale(1);
        VrR2vResult* result = vrCadR2v(image, *param);
        if (result && result->main && result->main->objects) {
            VrDatabase* db = result->main;
            vrCadRepairPasses(db, *param, {});
            VrProcessJunctions(db);
            vrAfterPass("junction processing", db);
            // Must finish while ctx is alive; q keeps only plain numbers, so the answer outlives
            // the records.
            vrSnapRecords(db, q);
        }
        vrR2vRecover();
        vrFreeVrRecogParam(param);
    } catch (...) {
        // Nothing vectorised: the context releases what the run held and
        // the pixel search still runs.
        q.type = 0;
        // The exception may come after Offer stored a point, so both fields return to their
        // starting values. q.result may stay stale, as it is read only when type is nonzero.
        q.best = DBL_MAX;
    }
}

}  // namespace

void vrSnapRecords(VrDatabase* db, VrSnapQuery& q) {
    if (!db || !db->objects) return;
    VrStoreSaver saved;
    if (q.mode & SNAP_END) SearchJunctions(db, q, SNAP_END);
    if (q.mode & SNAP_JOINT) SearchJunctions(db, q, SNAP_JOINT);
    if (q.mode & SNAP_LINE) SearchLinks(db, q);
}

// Returns 1 whether or not a point was found; a zero *type tells that none was, and *snap is then
// left untouched. 0 means the pixel search ran out of memory.
int vrObjectSnap(TPicture* image, const gPoint* point, double tolerance, std::uint32_t mode, gPoint* snap,
                 std::uint32_t* type, const std::function<void(VrContext&)>& prepare) {
    if (!image || !point || !snap || !type) return 1;
    // The tolerance loses its fraction and the comparisons are strict: 3.9 accepts distances below
    // 3, and anything under 1 accepts nothing.
    VrSnapQuery q{*point, {}, mode, 0, DBL_MAX, std::trunc(tolerance)};
    if (mode != SNAP_PIXEL) Vectorise(image, q, prepare);
    *type = q.type;
    // Stored before the pixel search, so its early returns leave the record answer in place.
    if (q.type) *snap = q.result;
    if (!(mode & SNAP_PIXEL)) return 1;

    gPoint black{};
    rastErrorNumber = RAST_OK;  // an earlier failure must not answer for this search
    // The inversion changes the image itself, so it has to come after Vectorise has read the
    // window.
    if (!rastPixelIsWhite(image, point)) rastNotImage(image);  // the nearest white pixel, as black
    if (!rastFindClosestBlackPixel(image, point, &black)) {
        if (rastErrorNumber == RAST_ERR_NO_MEMORY) {
            rastErrorNumber = RAST_OK;
            return 0;
        }
        return 1;
    }
    // The pixel covers the unit square from b to b + 1, and the snap goes to its outline. For
    // pixel (7, 3) and cursor (5.5, 3.5) the left edge wins with (7, 3.5) at distance 1.5.
    const DPoint b{black.x, black.y};
    const DPoint corners[4][2] = {{b, {b.x + 1, b.y}},
                                  {b, {b.x, b.y + 1}},
                                  {{b.x + 1, b.y + 1}, {b.x + 1, b.y}},
                                  {{b.x + 1, b.y + 1}, {b.x, b.y + 1}}};
    const DPoint cursor{point->x, point->y};
    double best_sq = DBL_MAX;
    DPoint best{};
    for (const auto& edge : corners) {
        DPoint out;
        const double sq = Nearest_on_segment({edge[0], edge[1]}, cursor, out);
        if (sq < best_sq) {
            best_sq = sq;
            best = out;
        }
    }
    const double d = std::sqrt(best_sq);
    // When no record point was found, q.best is still DBL_MAX and only the tolerance limits the
    // pixel edge.
    if (d < q.best && d < q.tolerance) {
        *snap = {best.x, best.y};
        *type = SNAP_PIXEL;
    }
    return 1;
}

int rastObjectSnap(TPicture* image, const gPoint* point, double tolerance, std::uint32_t mode, gPoint* snap,
                   std::uint32_t* type) {
    return vrObjectSnap(image, point, tolerance, mode, snap, type, {});
}

}  // namespace tw::vr
