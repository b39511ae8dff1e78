// The MAP passes over a database: topological vector desegmentation,
// polyline building (topological per object, then spatial over the whole
// database) and spatial vector desegmentation.
#include "vectorizer/passes/map_deseg.h"

#include "vectorizer/passes/bend_reclassify.h"
#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/passes/deseg_overlaps.h"
#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/passes/vector_deseg.h"
#include "vectorizer/passes/width_snap.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Joins broken map lines into longer vectors and chains lines, curves and polylines into
// polylines. The topological passes visit the object containers one by one through a working copy,
// while the spatial passes put one new container at the head of the database and search a quadtree
// built over its bounds. Both kinds share the store's current object, object list and index, so a
// VrStoreSaver brackets the work. The recognition record's kind is checked before a pass sets its
// done flag or touches records. VrMapBasic runs the two polyline builders in order, topological
// before spatial.
constexpr const char* kSource = "SOURCE\\vrmapds";
constexpr int kMapKind = 2;

// Level 6 unwinds out of the pass, so the code after a Fatal call relies on its condition having
// been false. Level 3 reports and lets the pass go on.
void Fatal(long line, const char* message) { vrReportError(kSource, line, 6, VR_ERR_INVALID, message); }
void Warn(long line, const char* message) { vrReportError(kSource, line, 3, VR_ERR_INVALID, message); }

void UseAllowedWidths(const vrRecogParam* param) {
    // Nine classes at most plus the closing 255 fill these 10 bytes exactly.
    std::uint8_t bytes[10];
    const int n = vrMapAllowedWidths(param, bytes);
    Set_allowed_widths(bytes, static_cast<std::size_t>(n));
}

// Steps shared by the two spatial passes: fold, a fresh object container at
// the head of the database (current object and store list), the MAP index.
class SpatialPass {
public:
    explicit SpatialPass(VrDatabase* db) : db_(db) {
        vrFoldDesegResults(db);
        // The object list is set before V_New_object, so the new container joins this database and
        // not the list the store held before.
        V_Set_object_list(db->objects);
        object_ = V_New_object();
        V_Set_current_object(object_);
        db->objects = object_;
        tree_ = Build_map_spatial_index(static_cast<std::uint16_t>(db->xmin), static_cast<std::uint16_t>(db->ymin),
                                        static_cast<std::uint16_t>(db->xmax), static_cast<std::uint16_t>(db->ymax));
        Qt_set_current(tree_);
    }
    // Index freed and an empty container dropped also when a fatal error unwinds.
    ~SpatialPass() {
        V_End_scan();
        // The current index is cleared before the free, or the store would keep a pointer to a
        // freed tree. An index that was made current in the meantime is left alone.
        if (Qt_get_current() == tree_) Qt_set_current(nullptr);
        Qt_free(tree_);
        // The head is read back from the store's anchor because the pass may have changed the
        // list. The container goes only if it is still first and holds nothing, and the store's
        // list is then set again because its old head is gone.
        db_->objects = vrAsObject(V_Get_object_anchor()->next);
        if (db_->objects == object_ && vrVrObjectEmpty(object_)) {
            vrRemoveFirstObject(db_);
            V_Set_object_list(db_->objects);
        }
    }
    SpatialPass(const SpatialPass&) = delete;
    SpatialPass& operator=(const SpatialPass&) = delete;

private:
    // Declared first, so it captures the store before the constructor body changes it and is
    // destroyed after the destructor body has finished with the pass's list and index.
    VrStoreSaver saved_;
    VrDatabase* db_;
    VrObject* object_ = nullptr;
    VrQuadtree* tree_ = nullptr;
};

}  // namespace

int vrMapAllowedWidths(const vrRecogParam* param, std::uint8_t* out) {
    int n = 0;
    // Classes 2, 5, 300, -1 give the bytes 2, 5, 44, 255, since only the low byte of 300 is kept.
    for (int i = 0; i < 9 && param->line_widths[i] != -1; ++i) out[n++] = static_cast<std::uint8_t>(param->line_widths[i] & 0xFF);
    out[n++] = 255;
    return n;
}

VrDatabase* VrMapTopoDeseg(VrDatabase* db, const vrRecogParam* param) {
    if (param->kind != kMapKind) Fatal(180, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type");
    // A repeated run is reported but still carried out.
    if (db->map_topo_deseg_done) Warn(185, "VR - VrMapTopoDeseg: DesegVec set when DesegVec already done");
    db->map_topo_deseg_done = 1;
    for (VrObject* o = db->objects; o; o = vrAsObject(o->next)) VrMapTopoDesegObject(o, param);
    return db;
}

void VrMapTopoDesegObject(VrObject* object, const vrRecogParam* param) {
    VrStoreSaver saved;
    VrWorkingCopy work(object);
    if (param->kind != kMapKind)
        Fatal(85, "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP type");
    // The engine calls below take no object argument, so the working copy must be in use before
    // the first of them.
    work.Use();
    Set_vec_fit_limit(256);
    Deseg_vectors(VR_LINE, vrTypeBit(VR_LINE), 0, 10, 3, 1);
    Set_vec_fit_limit(256);
    Deseg_vectors(VR_LINE, vrTypeBit(VR_LINE), 0, 2, 1, 1);
    V_Clear_pass_marks(vrTypeBit(VR_LINE));
    Merge_adjacent_blobs();
    Resolve_deseg_overlaps();
}

VrDatabase* VrMapBasic(VrDatabase* db, const vrRecogParam* param) {
    if (param->kind != kMapKind) Fatal(561, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type");
    db->map_built = 1;
    VrMapTopoDesegPolyline(db, param);
    // The topological results are folded in before the spatial search. SpatialPass folds again,
    // which lets the spatial builder be called on its own.
    vrFoldDesegResults(db);
    vrMapSpatialDesegPolyline(db, param);
    return db;
}

VrDatabase* VrMapTopoDesegPolyline(VrDatabase* db, const vrRecogParam* param) {
    if (param->kind != kMapKind) Fatal(375, "VR - VrMapBasic: vrRecogParam structure not of MAP type");
    if (db->map_topo_polyline_deseg_done)
        Warn(380, "VR - VrMapTopoDesegPolyline: Attempting to deseg polylines when already done");
    db->map_topo_polyline_deseg_done = 1;
    for (VrObject* o = db->objects; o; o = vrAsObject(o->next)) VrMapTopoDesegPolylineObject(o, param);
    return db;
}

void VrMapTopoDesegPolylineObject(VrObject* object, const vrRecogParam* param) {
    VrStoreSaver saved;
    VrWorkingCopy work(object);
    if (param->kind != kMapKind)
        Fatal(254, "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP type");
    work.Use();
    UseAllowedWidths(param);
    // Junctions are prepared before any chaining, because with gap 0 the chains grow through them.
    Prepare_map_junctions(0x12, VR_ANGLE_30, VR_ANGLE_20);
    static constexpr VrMapPolyPass kPasses[6] = {
        {VR_CURVE, 0x12}, {VR_LINE, 0x12}, {VR_POLYLINE, 0x232},
        {VR_CURVE, 0x232}, {VR_LINE_DS, 0x232}, {VR_LINE, 0x232},
    };
    // With a ratio of 3, a seed two whole pixels wide needs at least 6 points.
    for (const VrMapPolyPass& pass : kPasses) Build_map_polylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, pass);
    V_Clear_pass_marks(vrTypeBit(VR_LINE) | vrTypeBit(VR_CURVE) | vrTypeBit(VR_LINE_DS));
}

VrDatabase* vrMapSpatialDesegPolyline(VrDatabase* db, const vrRecogParam* param) {
    if (param->kind != kMapKind)
        Fatal(437, "VR - vrMapSpatialDesegPolyline: vrRecogParam structure not of MAP type");
    db->map_spatial_polyline_deseg_done = 1;
    // Must outlive the building calls, which search the index it made current. Its destructor
    // updates db->objects before the caller gets db back.
    SpatialPass pass(db);
    UseAllowedWidths(param);
    // Polylines seed first, so those already built can grow before loose curves and lines start
    // chains. The ratio of 50 asks 100 points of a seed two pixels wide.
    for (std::int16_t seed : {VR_POLYLINE, VR_CURVE, VR_LINE})
        Build_map_polylines(10, 50, VR_ANGLE_100, VR_ANGLE_20, VrMapPolyPass{seed, 0x212});
    V_Clear_pass_marks(vrTypeBit(VR_LINE) | vrTypeBit(VR_CURVE) | vrTypeBit(VR_POLYLINE));
    return db;
}

VrDatabase* VrMapSpatialDeseg(VrDatabase* db, const vrRecogParam* param) {
    if (param->kind != kMapKind) Fatal(614, "VR - VrMapSpatialDeseg: Recognition parameter structure not of MAP type");
    db->map_spatial_deseg_done = 1;
    SpatialPass pass(db);
    Set_vec_fit_limit(256);
    Deseg_vectors(VR_LINE, vrTypeBit(VR_LINE) | vrTypeBit(VR_BENT_LINE), 100, 100, 10, 0);
    V_Clear_pass_marks(vrTypeBit(VR_LINE));
    return db;
}

VrDatabase* VrMapReclassifyBends(VrDatabase* db) {
    // Without a container there is nothing to make current, so an empty database is returned
    // unchanged.
    if (!db->objects) return db;
    VrStoreSaver saved;
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    Reclassify_bends();
    return db;
}

}  // namespace tw::vr
