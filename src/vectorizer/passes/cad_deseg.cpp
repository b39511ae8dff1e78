// The CAD desegmentation passes.
#include "vectorizer/passes/cad_deseg.h"

#include "vectorizer/passes/arc_deseg.h"
#include "vectorizer/passes/bend_reclassify.h"
#include "vectorizer/passes/blob_shapes.h"
#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/passes/deseg_overlaps.h"
#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/passes/vector_deseg.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vrcadds";
constexpr std::uint16_t kLines = 0x06;        // types 1 and 2
constexpr std::uint16_t kLinesAndArcs = 0x0e;  // types 1 to 3

void Warn(long line, const char* message) { vrReportError(kSource, line, 3, VR_ERR_INVALID, message); }

struct Sweep {
    std::int16_t gap, chain_min, seed_min;
};

// Whether the store's list is one object without arcs or bent lines, the
// arc sweeps' seeds (a speckle, mostly).
bool LoneObjectWithoutArcSeeds() {
    const VrObject* o = V_Lone_object();
    if (!o) return false;
    return !o->chains[VR_ARC] && !o->chains[VR_BENT_LINE];
}

void RunSweep(const vrRecogParam* r, Sweep s, bool with_lines3) {
    Set_vec_fit_limit(256);
    if (r->deseg_vec) Deseg_vectors(1, kLines, s.gap, s.chain_min, s.seed_min, 0);
    if (r->deseg_arc && s.gap == 0 && LoneObjectWithoutArcSeeds()) {
        // What the two sweeps without a seed leave.
        Set_locational_type_mask(kLinesAndArcs);
        V_End_scan();
    } else if (r->deseg_arc) {
        Deseg_arcs(3, kLinesAndArcs, s.gap, s.chain_min, s.seed_min);
        Deseg_arcs(2, kLinesAndArcs, s.gap, s.chain_min, s.seed_min);
        if (with_lines3 && s.gap > 0) Deseg_arcs_from_lines(s.gap);
    }
}

// The spatial index of a pass; freed also when a fatal error unwinds.
struct IndexScope {
    VrQuadtree* previous = Qt_get_current();
    ~IndexScope() {
        Qt_free(Qt_get_current());
        Qt_set_current(previous);
    }
};

// V_Clear_pass_marks, on a lone object straight along its chains in the
// scan's order: the set-up of a scan costs more than a speckle's records.
void ClearPassMarks(std::uint16_t mask) {
    VrObject* lone = V_Lone_object();
    if (!lone) {
        if (Scan_may_find(mask))
            V_Clear_pass_marks(mask);
        else
            V_End_scan();  // where the empty scan would leave the store
        return;
    }
    // The set bits only, lowest first: most lone objects are speckles.
    for (unsigned m = mask & 0x7fffu; m; m &= m - 1)
        for (VrRecord* r = lone->chains[__builtin_ctz(m)]; r; r = r->next)
            r->flags &= static_cast<std::uint16_t>(~VR_FLAG_LOW10);
    V_End_scan();  // where the scan would leave the store
}

// Whether the object's topological passes would only clear its links' pass
// marks: no chain of three from its lines, no arc seed, and nothing for the
// blob merge or the overlap resolution. Most objects of a dirty sheet are
// such speckles, and making one the store's list costs more than its records.
bool QuietObject(const VrObject* o, const vrRecogParam* r) {
    if (r->kind != 1 || !r->deseg_vec) return false;
    if (o->chains[VR_LINE] && !No_chain_reaches_three(o, VR_LINE, kLines)) return false;
    if (r->deseg_arc && (o->chains[VR_ARC] || o->chains[VR_BENT_LINE])) return false;
    return Merge_leaves_object_alone(o) && Object_without_owned_links(o);
}

// VrCadTopoDesegObject on a quiet object, leaving the context as it would.
void TopoDesegQuiet(VrObject* o, const vrRecogParam* r) {
    Set_vec_fit_limit(256);
    Set_locational_type_mask(r->deseg_arc ? kLinesAndArcs : kLines);
    for (int t : {VR_LINE, VR_BENT_LINE, VR_ARC})
        for (VrRecord* x = o->chains[t]; x; x = x->next) x->flags &= static_cast<std::uint16_t>(~VR_FLAG_LOW10);
    Merge_adjacent_blobs_left_alone();
    V_End_scan();  // where the passes would leave the store
}

bool Empty(const VrObject* o) {
    for (const VrRecord* head : o->chains)
        if (head) return false;
    return true;
}

}  // namespace

void Drop_line_deseg_results() {
    V_Begin_scan(kLines, 0);
    while (VrRecord* r = V_Next_record()) {
        if (vrOwnership(r) == 0) continue;
        for (int k = 0; k < 4;) {
            VrRecord* o = r->owners[k];
            if (!o) break;
            if (vrType(o) == VR_LINE_DS)
                V_Remove_owner(r, o);  // closes the gap and clears the state once no owner is left
            else
                ++k;
        }
    }
    V_End_scan();
    V_Begin_scan(vrTypeBit(VR_LINE_DS), 0);
    while (VrRecord* r = V_Next_record()) V_Delete_record(r);
    V_End_scan();
}

void VrCadTopoDesegObject(VrObject* object, const vrRecogParam* r) {
    VrWorkingCopy work(object);
    if (r->kind != 1)
        vrReportError(kSource, 85, 6, VR_ERR_INVALID,
                      "VR - VrCadTopoDesegObject: Recognition parameter structure not of CAD type");
    if (!r->deseg_vec && !r->deseg_arc)
        Warn(89, "VR - VrCadTopoDesegObject: Neither DesegVec nor DesegArc set in recognition parameter structure");
    work.Use();

    RunSweep(r, {0, 10, 3}, false);
    RunSweep(r, {0, 2, 1}, false);
    if (r->deseg_arc && !r->deseg_vec) Drop_line_deseg_results();
    ClearPassMarks(kLinesAndArcs);
    Merge_adjacent_blobs();
    Resolve_deseg_overlaps();
}

VrDatabase* VrCadTopoDeseg(VrDatabase* db, const vrRecogParam* r) {
    if (r->kind != 1)
        vrReportError(kSource, 292, 6, VR_ERR_INVALID,
                      "VR - VrCadTopoDeseg: Recognition parameter structure not of CAD type");
    if (!r->deseg_vec && !db->cad_vec_topo_deseg_done && r->deseg_arc)
        Warn(302, "VR - VrCadTopoDeseg: Attempting to deseg arcs without desegmenting vectors");
    if (!r->deseg_vec && !r->deseg_arc) Warn(307, "VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set");
    if (db->cad_vec_topo_deseg_done && r->deseg_vec)
        Warn(311, "VR - VrCadTopoDeseg: DesegVec set when DesegVec already done");
    if (db->cad_arc_topo_deseg_done && r->deseg_arc)
        Warn(316, "VR - VrCadTopoDeseg: DesegArc set when DesegArc already done");
    if (r->deseg_vec) db->cad_vec_topo_deseg_done = 1;
    if (r->deseg_arc) db->cad_arc_topo_deseg_done = 1;
    VrStoreSaver saved;
    for (VrObject* o = db->objects; o; o = vrAsObject(o->next)) {
        Prefetch_objects_after(o);
        if (QuietObject(o, r))
            TopoDesegQuiet(o, r);
        else
            VrCadTopoDesegObject(o, r);
    }
    return db;
}

VrDatabase* VrCadReclassifyBends(VrDatabase* db, const vrRecogParam*) {
    db->bends_reclassified = 1;
    if (!db->objects) return db;
    VrStoreSaver saved;
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    Reclassify_bends();
    return db;
}

VrDatabase* VrCadBlobShapes(VrDatabase* db, const vrRecogParam* r) {
    if (!r->solid_triangles) return db;
    db->blob_shapes_done = 1;
    if (!db->objects) return db;
    VrStoreSaver saved;
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    Blob_shape_pass();
    return db;
}

VrDatabase* VrCadSpatialDeseg(VrDatabase* db, const vrRecogParam* r) {
    if (r->kind != 1)
        vrReportError(kSource, 376, 6, VR_ERR_INVALID,
                      "VR - VrCadSpatialDeseg: Recognition parameter structure not of CAD type");
    if (!r->deseg_vec && !r->deseg_arc) Warn(382, "VR - VrCadSpatialDeseg: Neither DesegVec nor DesegArc set");
    if (db->cad_vec_spatial_deseg_done && r->deseg_vec)
        Warn(386, "VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done");
    if (db->cad_arc_spatial_deseg_done && r->deseg_arc)
        Warn(390, "VR - VrCadSpatialDeseg: DesegArc set and DesegArc already done");
    if (r->deseg_vec) db->cad_vec_spatial_deseg_done = 1;
    if (r->deseg_arc) db->cad_arc_spatial_deseg_done = 1;

    // The sweep's purges follow each other over the whole list, with
    // combines only from its own passes: the fold notes what they need, and
    // most find nothing left to do.
    VrPurgeTracking purges;
    Begin_purge_notes();
    End_purge_notes(vrFoldDesegResults(db));

    VrStoreSaver saved;
    V_Set_object_list(db->objects);
    VrObject* fresh = V_New_object();
    V_Set_current_object(fresh);
    db->objects = fresh;
    {
        IndexScope index;
        Qt_set_current(Build_cad_spatial_index(static_cast<std::uint16_t>(db->xmin), static_cast<std::uint16_t>(db->ymin),
                                               static_cast<std::uint16_t>(db->xmax), static_cast<std::uint16_t>(db->ymax)));
        RunSweep(r, {r->spatial_gap, 20, 5}, true);
        V_Clear_pass_marks(kLinesAndArcs);
    }
    if (Empty(fresh)) {
        vrRemoveFirstObject(db);
        V_Set_object_list(db->objects);
        V_Set_current_object(db->objects);
    }
    return db;
}

}  // namespace tw::vr
