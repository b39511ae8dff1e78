// The post-desegmentation fold.
#include "vectorizer/passes/deseg_fold.h"

#include <cstdint>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

void ClearMarks(VrRecord* r) {
    r->read_mark = 0;
    r->flags &= static_cast<std::uint16_t>(~VR_FLAG_LOW10);
}

void ClearMarksAndOwnership(VrRecord* r) {
    ClearMarks(r);
    vrSetOwnership(r, 0);
}

bool IsCurveOrCrossover(const VrRecord* r) { return vrType(r) == VR_CURVE || vrType(r) == VR_CROSSOVER; }

// Link pos (below the junction's count) as V_Get_topo_ref gives it: a node's
// two and a blob's first eleven straight from the junction.
VrRecord* LinkAt(VrRecord* j, bool node, int pos) {
    return node || pos < VR_INLINE_LINKS ? j->links[pos] : V_Get_topo_ref(j, pos);
}

// For the notes of a tracked pass's purges: the links a junction lists that
// do not end there (a chain's record through its inner junctions).
void NoteJunction(VrRecord* j) {
    const bool node = vrType(j) == VR_NODE;
    const int n = node ? 2 : j->nlinks;
    if (n <= VR_INLINE_LINKS) {
        // The inline slots only: the same links the slot walk below meets.
        for (int i = 0; i < n; ++i)
            if (const VrRecord* r = j->links[i]; r && r->start != j && r->end != j) Note_purge_link(j, r);
        return;
    }
    BlobSlots slots(j);
    for (int i = 0; i < n; ++i, slots.next()) {
        VrRecord** slot = node ? &j->links[i] : slots.get();
        if (!slot) break;
        if (const VrRecord* r = *slot; r && r->start != j && r->end != j) Note_purge_link(j, r);
    }
}

void NoteOwners(VrRecord* r) {
    for (const VrRecord* o : r->owners)
        if (o && vrTypeIn(o, VR_PURGE_NOTE_OWNERS)) {
            Note_purge_owned(r);
            return;
        }
}

// The records the fold's scans do not meet: their owners and marks.
void NoteOtherChains() {
    for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next)
        for (int type : {VR_POLYLINE, VR_LINESTYLE, VR_CROSSOVER, VR_INTVEC})
            for (VrRecord* r = vrAsObject(o)->chains[type]; r; r = r->next) {
                NoteOwners(r);
                if (r->flags & VR_MARK_COMBINED) Note_purge_marked(r);
            }
}

// vrHasDesegResults without its typed scan, whose table of the whole list
// the fold's working copies would throw away at once.
bool HasDesegResults(const VrDatabase* db) {
    for (VrRecord* o = db->objects; o; o = o->next) {
        const VrObject* object = vrAsObject(o);
        if (object->chains[VR_LINE_DS] || object->chains[VR_ARC_DS] || object->chains[VR_CIRCLE_DS]) return true;
    }
    return false;
}

// Walked by its set bits, lowest first: a loop over all fifteen types costs
// more than a speckle's records.
constexpr std::uint16_t kFoldedRecords = 0x5e;  // types 1, 2, 3, 4 and 6

bool IsDesegResult(const VrRecord* r) {
    const int t = vrType(r);
    return t == VR_LINE_DS || t == VR_BENT_LINE_DS || t == VR_ARC_DS || t == VR_CIRCLE_DS;
}

// Whether the fold of object would only clear marks and take notes: no
// desegmentation result or crossover in it, no record it would delete, and
// no junction link with an owner or of a result's type (so no node widens,
// no link is redirected and no loop junction goes). Most objects of a
// speckled sheet are such.
bool OnlyMarks(VrObject* o) {
    for (int t : {VR_LINE_DS, VR_BENT_LINE_DS, VR_ARC_DS, VR_CIRCLE_DS, VR_CROSSOVER})
        if (o->chains[t]) return false;
    for (unsigned m = kFoldedRecords; m; m &= m - 1)
        for (const VrRecord* r = o->chains[__builtin_ctz(m)]; r; r = r->next)
            if (vrOwnership(r) != 0 && !r->polyline) return false;
    for (int t : {VR_BLOB, VR_NODE})
        for (VrRecord* j = o->chains[t]; j; j = j->next) {
            const bool node = t == VR_NODE;
            const int n = node ? 2 : j->nlinks;
            for (int pos = 0; pos < n; ++pos) {
                const VrRecord* link = LinkAt(j, node, pos);
                if (link && (link->owners[0] || link->owners[1] || IsDesegResult(link))) return false;
            }
        }
    return true;
}

// The fold of an object OnlyMarks accepts, in place: the same marks cleared
// and the same notes taken in the same order as its scans would.
void FoldMarksOnly(VrObject* o, bool noting) {
    for (int t : {VR_BLOB, VR_NODE})
        for (VrRecord* j = o->chains[t]; j; j = j->next) {
            ClearMarksAndOwnership(j);
            if (noting) NoteJunction(j);
        }
    for (unsigned m = kFoldedRecords; m; m &= m - 1)
        for (VrRecord* r = o->chains[__builtin_ctz(m)]; r; r = r->next) {
            ClearMarks(r);
            if (noting) NoteOwners(r);
        }
    if (!noting) return;
    for (int type : {VR_POLYLINE, VR_LINESTYLE, VR_CROSSOVER, VR_INTVEC})
        for (VrRecord* r = o->chains[type]; r; r = r->next) {
            NoteOwners(r);
            if (r->flags & VR_MARK_COMBINED) Note_purge_marked(r);
        }
}

}  // namespace

// Scans that cannot find anything in a lone object are not started: every
// scan here is followed by another or by V_End_scan, so the store ends in the
// same state.
//
// While a tracked pass takes its purge notes, the fold notes every junction
// it leaves listing a link that does not end there, and every record left
// naming an owner of a type a purge may delete (or of one that folds into
// such a type); the scans below meet all junctions and nearly all records,
// and NoteOtherChains the rest. The fold clears every other record's marks.
void V_Fold_deseg_results() {
    const bool noting = Purge_notes_open();
    for (const int type : {VR_BLOB, VR_NODE}) {
        if (!Scan_may_find(vrTypeBit(type))) continue;
        V_Begin_scan(vrTypeBit(type), 0);
        while (VrRecord* j = V_Next_record()) {
            ClearMarksAndOwnership(j);
            if (type == VR_NODE) V_Widen_node(j);
            V_Redirect_links_to_owners(j);
            if (!V_Drop_loop_junction(j) && noting) NoteJunction(j);
        }
    }
    if (Scan_may_find(vrTypeBit(VR_CROSSOVER))) {
        V_Begin_scan(vrTypeBit(VR_CROSSOVER), 0);
        while (VrRecord* x = V_Next_record()) {
            ClearMarksAndOwnership(x);
            if (x->intvec) {
                for (VrRecord* j : {x->intvec->start, x->intvec->end}) {
                    if (!j) continue;
                    V_Redirect_links_to_owners(j);
                    if (noting) NoteJunction(j);
                }
            }
        }
    }
    V_Begin_scan(kFoldedRecords, 0);
    while (VrRecord* r = V_Next_record()) {
        if (vrOwnership(r) != 0 && !r->polyline) {
            V_Delete_record(r);
        } else {
            ClearMarks(r);
            if (noting) NoteOwners(r);
        }
    }
    V_End_scan();
    if (noting) NoteOtherChains();
    V_Fold_type(VR_LINE_DS, VR_LINE);
    V_Fold_type(VR_BENT_LINE_DS, VR_BENT_LINE);
    V_Fold_type(VR_ARC_DS, VR_ARC);
    V_Fold_type(VR_CIRCLE_DS, VR_CIRCLE);
}

void V_Redirect_links_to_owners(VrRecord* j) {
    const bool node = vrType(j) == VR_NODE;
    const int n = node ? 2 : j->nlinks;
    int i = n;
    for (int pos = 0; pos < n; ++pos) {
        VrRecord* link = V_Get_topo_ref(j, pos);
        if (!link || IsCurveOrCrossover(link) || !link->owners[0]) continue;
        V_Set_topo_ref(j, pos, link->owners[0]);
        for (int k = 1; k < 4 && link->owners[k]; ++k) {
            if (!node && i == INT32_MAX) Err_Rtn("Error: V_Redirect_links_to_owners(): too many links", 58);
            if (!node && (i == VR_INLINE_LINKS || (i > VR_INLINE_LINKS && (i - VR_INLINE_LINKS) % VR_CONTINUE_LINKS == 0)))
                V_Expand_blob_record(j);
            V_Set_topo_ref(j, i, link->owners[k]);
            ++i;
        }
    }
    if (!node) j->nlinks = i;
}

void V_Widen_node(VrRecord* node) {
    auto single = [](const VrRecord* l) { return !l || vrType(l) == VR_CURVE || !l->owners[1]; };
    if (single(node->links[0]) && single(node->links[1])) return;
    V_Node_to_blob(node);
}

bool V_Drop_loop_junction(VrRecord* j) {
    const bool node = vrType(j) == VR_NODE;
    const int n = node ? 2 : j->nlinks;
    if (n != 2 || (!node && j->shapes)) return false;
    VrRecord* r = V_Get_topo_ref(j, 0);
    if (!r || r != V_Get_topo_ref(j, 1)) return false;
    const int t = vrType(r);
    if (t == VR_LINE_DS || t == VR_BENT_LINE_DS || t == VR_ARC_DS ||
        (t == VR_CIRCLE_DS && r->start != j && r->end != j)) {
        V_Delete_record(j);
        return true;
    }
    return false;
}

void V_Fold_type(int from, int to) {
    if (!Scan_may_find(vrTypeBit(from))) {
        V_End_scan();  // nothing to retype or move
        return;
    }
    const bool noting = Purge_notes_open();
    V_Begin_scan(vrTypeBit(from), 0);
    while (VrRecord* r = V_Next_record()) {
        ClearMarks(r);
        if (!r->polyline) vrSetOwnership(r, 0);
        if (noting) NoteOwners(r);
    }
    V_End_scan();
    V_Move_chain(from, to);
}

bool vrFoldDesegResults(VrDatabase* db) {
    if (!HasDesegResults(db)) return false;
    VrStoreSaver saved;
    const bool noting = Purge_notes_open();  // opened and closed around the fold only
    for (VrObject* o = db->objects; o; o = vrAsObject(o->next)) {
        Prefetch_objects_after(o);
        if (OnlyMarks(o)) {
            FoldMarksOnly(o, noting);
            continue;
        }
        VrWorkingCopy work(o);
        work.Use();
        V_Fold_deseg_results();
    }
    V_End_scan();  // as a working copy leaves it
    return true;
}

}  // namespace tw::vr
