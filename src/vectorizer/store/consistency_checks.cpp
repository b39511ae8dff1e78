// Consistency checks and record dumps.
#include "vectorizer/store/consistency_checks.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fileio/atomic_file.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

// Tests whether the chains, junctions and links of an object list agree with one another, and
// writes records out as hexadecimal words. DBG_check_database runs four groups in order; each
// resets the verdict in the context's debug state, and a message sent during the group clears it.
// The groups share one scan, also kept in that state, so scans cannot be nested. The dump
// functions open two files held in the context, walk the store's current list and commit at the
// end. With TW_RECORD_CHECK defined, the areas a record's type does not use are filled with a
// pattern and later tested for writes.
constexpr std::int32_t kMaxExtended = 67107840;

VrDebugState& Dbg() { return vrCtx().debug; }

unsigned long P(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }
unsigned long V(long v) { return static_cast<unsigned long>(v); }

// Every message clears the verdict of the running check group.
void Msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Msg(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut off, since buf is all the room there is.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    Dbg().verdict = 0;
    vrCtx().config().debug_sink(buf);
}

bool IsJunction(const VrRecord* r) { return vrType(r) == VR_BLOB || vrType(r) == VR_NODE; }

// A node counts as two slots whatever its nlinks holds, so an empty slot of a node is still
// visited.
int LinkCount(VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->nlinks; }

// While the links are checked (the database does not change), the counts of
// a long junction are made in one walk and kept, so that checking each of its
// n links does not walk its n references again.
struct LongJunctionCounts {
    // Only KeepLongJunctionCounts sets this. Outside its lifetime the junction is walked on each
    // call, because stored counts could have gone stale.
    bool active = false;
    // Junction, then link, to the number of times the junction lists that link.
    std::unordered_map<const VrRecord*, std::unordered_map<const VrRecord*, int>> of;
};
constexpr int kLongJunction = 32;

int CountReferences(VrRecord* j, VrRecord* link) {
    const int n = LinkCount(j);
    LongJunctionCounts& memo = vrCtx().state<LongJunctionCounts>();
    if (memo.active && n > kLongJunction) {
        auto [it, made] = memo.of.try_emplace(j);
        // Only the first question about a junction walks it. For a blob of 1000 links, 1000
        // questions then cost one walk of 1000 references instead of a million reads.
        if (made)
            for (int i = 0; i < n; ++i)
                if (VrRecord* r = DBG_Get_topo_ref(j, i)) ++it->second[r];
        auto found = it->second.find(link);
        return found == it->second.end() ? 0 : found->second;
    }
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (DBG_Get_topo_ref(j, i) == link) ++count;
    return count;
}

struct KeepLongJunctionCounts {
    LongJunctionCounts& memo = vrCtx().state<LongJunctionCounts>();
    KeepLongJunctionCounts() { memo.active = true; }
    // Also runs when a fatal report unwinds the check, so no counts keyed by record addresses
    // outlive the run they were made in.
    ~KeepLongJunctionCounts() {
        memo.active = false;
        memo.of.clear();
    }
};

bool Lists(VrRecord* j, VrRecord* link) { return CountReferences(j, link) > 0; }

bool LinkTypeOk(const VrRecord* link, bool blob) {
    switch (vrType(link)) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 14:
            return true;
        case 13:
            // Type 13 may stand in a blob's list only; in a node it is reported as a wrong type.
            return blob;
        default:
            return false;
    }
}

void CheckHeaderCounts(VrRecord* r) {
    if (r->width < 10) Msg("DBG: record 0x%lx has invalid width 0x%lx\n", P(r), V(r->width));
    // Read as a signed 16-bit number, a stored 0xFFFF becomes -1 and is reported.
    const auto pnt = static_cast<std::int16_t>(r->pntlength);
    if (pnt < 0) Msg("DBG: record 0x%lx has invalid pntlength 0x%lx\n", P(r), V(pnt));
}

void CheckExtent(VrRecord* r) {
    CheckHeaderCounts(r);
    // The ends are read through ends.e only for extended records; for the others the width and
    // pntlength tests are the whole check.
    if (!vrIsExtended(r)) return;
    auto bad = [](std::int32_t v) { return v < 0 || v > kMaxExtended; };
    const VrExtendedEnds& e = r->ends.e;
    if (bad(e.x1)) Msg("DBG: record 0x%lx has invalid start x 0x%lx\n", P(r), V(e.x1));
    if (bad(e.y1)) Msg("DBG: record 0x%lx has invalid start y 0x%lx\n", P(r), V(e.y1));
    if (bad(e.x2)) Msg("DBG: record 0x%lx has invalid end x 0x%lx\n", P(r), V(e.x2));
    if (bad(e.y2)) Msg("DBG: record 0x%lx has invalid end y 0x%lx\n", P(r), V(e.y2));
}

void CheckRegres(VrRecord* r) {
    // The regression data is optional: a null pointer passes, and a present one needs n from 0 to
    // 65535.
    if (r->regres && (r->regres->n < 0 || r->regres->n > 65535))
        Msg("DBG: record 0x%lx has invalid regres data\n", P(r));
}

void CheckOwner(VrRecord* r, VrRecord* owner) {
    if (!DBG_pointer_valid(owner)) {
        Msg("DBG: line 0x%lx points to owner 0x%lx that has been freed\n", P(r), P(owner));
        return;
    }
    // Only the four _DS types can own a line. The owner's own check looks at no further owners, so
    // this recursion ends after one step.
    const int t = vrType(owner);
    if (t != VR_LINE_DS && t != VR_BENT_LINE_DS && t != VR_ARC_DS && t != VR_CIRCLE_DS)
        Msg("DBG: line 0x%lx has owner 0x%lx of wrong type\n", P(r), P(owner));
    else
        DBG_check_record(owner);
}

// A junction end of a link: null, freed, wrong type, else checked.
bool CheckLinkEnd(VrRecord* link, VrRecord* j, const char* which) {
    if (!j) {
        Msg("DBG: link 0x%lx points to null %s junction\n", P(link), which);
        return false;
    }
    if (!DBG_pointer_valid(j)) {
        Msg("DBG: link 0x%lx points to %s junction 0x%lx that has been freed\n", P(link), which, P(j));
        return false;
    }
    if (!IsJunction(j)) {
        Msg("DBG: link 0x%lx points to %s junction 0x%lx of wrong type\n", P(link), which, P(j));
        return false;
    }
    DBG_check_record(j);
    // True says that j is a junction whose references can be counted. Faults that DBG_check_record
    // finds in j go to the verdict and do not change this result.
    return true;
}

// A part of a crossover: null, freed, of a wanted type, else checked.
bool CheckPart(VrRecord* x, VrRecord* part, const char* name, bool ok_type) {
    if (!part) {
        Msg("DBG: crossover 0x%lx points to null %s\n", P(x), name);
        return false;
    }
    if (!DBG_pointer_valid(part)) {
        Msg("DBG: crossover 0x%lx points to %s 0x%lx that has been freed\n", P(x), name, P(part));
        return false;
    }
    // The caller computes ok_type before the null test above has run, so its expression needs a
    // null test of its own.
    if (!ok_type) {
        Msg("DBG: crossover 0x%lx points to %s 0x%lx of wrong type\n", P(x), name, P(part));
        return false;
    }
    return true;
}

void CheckCrossoverNode(VrRecord* iv, VrRecord* node, VrRecord* link, const char* name, const char* link_name) {
    if (!node) {
        Msg("DBG: intvec 0x%lx points to null %s\n", P(iv), name);
        return;
    }
    if (!DBG_pointer_valid(node)) {
        Msg("DBG: intvec 0x%lx points to %s 0x%lx that has been freed\n", P(iv), name, P(node));
        return;
    }
    if (vrType(node) != VR_NODE) {
        Msg("DBG: intvec 0x%lx points to %s 0x%lx of wrong type\n", P(iv), name, P(node));
        return;
    }
    DBG_check_record(node);
    // The node has to list both its link and the intvec between the two nodes. If either is
    // missing, that has been reported and the back references are not followed.
    bool ok = true;
    if (!Lists(node, link)) {
        Msg("DBG: %s 0x%lx does not point to %s 0x%lx\n", name, P(node), link_name, P(link));
        ok = false;
    }
    if (!Lists(node, iv)) {
        Msg("DBG: %s 0x%lx does not point to intvec 0x%lx\n", name, P(node), P(iv));
        ok = false;
    }
    if (ok) DBG_check_node_back_references(node);
}

void CheckCurveLine(VrRecord* c, VrRecord* line, VrRecord* junction, const char* name) {
    if (!line) {
        Msg("DBG: curve 0x%lx points to null %s\n", P(c), name);
        return;
    }
    if (!DBG_pointer_valid(line)) {
        Msg("DBG: curve 0x%lx points to %s 0x%lx that has been freed\n", P(c), name, P(line));
        return;
    }
    if (vrType(line) != VR_LINE) {
        Msg("DBG: curve 0x%lx points to %s 0x%lx of wrong type\n", P(c), name, P(line));
        return;
    }
    // A curve's line has the curve itself as its start and the junction as its end, so it must not
    // be treated like a link with two junctions.
    if (line->start != c) Msg("DBG: curve %s 0x%lx does not point back to curve 0x%lx\n", name, P(line), P(c));
    if (line->end != junction)
        Msg("DBG: curve 0x%lx and %s 0x%lx do not point to same junction\n", P(c), name, P(line));
    else
        DBG_check_record(line);
}

// The ring walk of polylines (linestyle false) and linestyles.
void CheckRing(VrRecord* owner, bool linestyle) {
    const char* kind = linestyle ? "linestyle" : "polyline";
    VrListlink* first = owner->first_listlink;
    if (!first) {
        Msg("DBG: %s 0x%lx has null listlink\n", kind, P(owner));
        return;
    }
    // The list is a ring without a null end. For three members the walk is back at first after
    // three steps, which must equal member_count; a null next pointer on the way is a fault.
    VrListlink* l = first;
    int steps = 0;
    bool chain_ok = true;
    while (true) {
        if (!DBG_pointer_valid(l)) {
            Msg("DBG: %s 0x%lx has listlink 0x%lx that has been freed\n", kind, P(owner), P(l));
        } else if (!l->member) {
            Msg("DBG: %s 0x%lx has listlink 0x%lx pointing to null member\n", kind, P(owner), P(l));
        } else {
            VrRecord* m = l->member;
            const int t = vrType(m);
            // Lines, _DS lines and curves may be members of both kinds. Besides these a polyline
            // takes an intvec, and a linestyle takes a polyline.
            const bool type_ok = t == VR_LINE || t == VR_LINE_DS || t == VR_CURVE ||
                                 t == (linestyle ? VR_POLYLINE : VR_INTVEC);
            if (!type_ok) Msg("DBG: %s 0x%lx has member 0x%lx of wrong type\n", kind, P(owner), P(m));
            if (!DBG_pointer_valid(m)) Msg("DBG: %s 0x%lx has member 0x%lx that has been freed\n", kind, P(owner), P(m));
            if ((linestyle ? m->linestyle : m->polyline) != owner)
                Msg("DBG: %s 0x%lx has member 0x%lx that does not show %s as owner\n", kind, P(owner), P(m), kind);
        }
        // Back pointers are tested for linestyles only; a polyline's prev is not looked at.
        if (linestyle && l->next && l->next->prev != l) chain_ok = false;
        ++steps;
        l = l->next;
        if (!l) {
            Msg("DBG: %s 0x%lx has null listlink\n", kind, P(owner));
            return;
        }
        // The step limit ends a walk that circles without meeting first again. With a member_count
        // of 3 it stops at step 4, and the comparison below reports it.
        if (l == first || steps > owner->member_count) break;
    }
    if (!chain_ok || l != first || steps != owner->member_count)
        Msg("DBG: %s 0x%lx has invalid listlink chain \n", kind, P(owner));
}

// ---- dump files ----

struct DumpFiles {
    std::unique_ptr<tw::AtomicFile> dump;
    // Gets the header and the closing blank lines only, as vrDumpWords writes to dump alone. Null
    // pointers in both members mean that no dump is open.
    std::unique_ptr<tw::AtomicFile> dump2;
};

std::string DumpPath(const char* name) {
    // Without a log folder the bare name is used, relative to the working directory. The folder
    // "logs" gives "logs/dump.va", with or without a slash at its end.
    const std::string& folder = vrCtx().config().log_folder;
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void Put(tw::AtomicFile* f, const char* text) {
    if (f) f->File().Write(text, std::strlen(text));
}

// Walks the store's own object list, not the one set by DBG_Set_object_list, and does nothing if
// the files cannot be opened. A ring's members are written along with the ring, and once more
// under their own chain when the predicate accepts them.
template <class Pred>
void DumpCurrentList(Pred&& wanted) {
    if (!vrOpenDumpFiles()) return;
    for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next)
        for (int t = 0; t < 15; ++t)
            for (VrRecord* r = vrAsObject(o)->chains[t]; r; r = r->next)
                if (wanted(r)) vrDumpRecord(r);
    vrCloseDumpFiles();
}

}  // namespace

// ---- indicator, hooks, private scan ----

void vrSetFaultyRecord(VrRecord* junction, int kind) {
    // A record that is not null here also switches DBG_check_database on, until
    // vrClearFaultyRecord resets it.
    Dbg().faulty_record = junction;
    Dbg().fault_kind = kind;
}

void vrClearFaultyRecord() { vrSetFaultyRecord(nullptr, 0); }

VrRecord* vrGetFaultyRecord() { return Dbg().faulty_record; }

void vrForceChecks(bool on) { Dbg().forced = on; }

int check_malloc_mem() { return 1; }

int DBG_pointer_valid(const void*) { return 1; }

// The list hangs on an anchor of the debug state, which is where DBG_Next_record and
// DBG_check_chains start.
void DBG_Set_object_list(VrObject* head) { Dbg().anchor.next = head; }

// There is one scan per context and a new one replaces it, so code called from inside a scan loop
// must not begin another. A zero mask leaves the fresh state without making it active.
void DBG_Begin_scan(std::uint16_t mask, int skip) {
    VrDebugState& d = Dbg();
    d.scan = VrScanState{};
    if (mask == 0) return;
    d.scan.object = &d.anchor;
    d.scan.mask = mask;
    d.scan.skip = skip != 0;
    // The scan starts at the lowest type whose bit is set in the mask; if no bit of types 0 to 14
    // is set, t ends at 15.
    int t = 0;
    while (t < 15 && !(mask & vrTypeBit(t))) ++t;
    d.scan.type = t;
    d.scan.active = true;
}

VrRecord* DBG_Next_record() {
    VrDebugState& d = Dbg();
    return vrScanNext(d.anchor, d.scan);
}

void DBG_End_scan() { Dbg().scan = VrScanState{}; }

VrRecord* DBG_Get_topo_ref(VrRecord* j, int position) {
    return vrTopoRef(j, position, "Error: DBG_Get_topo_ref(): default case");
}

// ---- entry points ----

namespace {
// Junction processing changes what the checks expect of junctions.
std::uint16_t PhaseOf(const VrDatabase* db) { return db->junctions_done ? 351 : 350; }
}  // namespace

int DBG_vr_data_consistent(const char*, int, VrDatabase* db) {
    // The first two arguments are unnamed and not read, so the report below cannot tell which call
    // it came from.
    const int verdict = DBG_check_database_handle(db, PhaseOf(db));
    if (!verdict)
        vrReportError("SOURCE\\vrdebug", 95, 3, VR_ERR_INVALID,
                      "Error found in call to DBG_vr_data_consistent \nat indicated file and line");
    if (!check_malloc_mem())
        vrReportError("SOURCE\\vrdebug", 99, 3, VR_ERR_INVALID,
                      " check_malloc_mem() error\nError found in call to DBG_vr_data_consistent \nat indicated file "
                      "and line");
    return verdict;
}

int vrCheckNow(VrDatabase* db) {
    // A fatal report inside the checks unwinds through here.
    struct Forced {
        bool& flag;
        // The setting from before the call. The destructor puts it back, so checks already
        // switched on through vrForceChecks stay on.
        bool was;
        ~Forced() { flag = was; }
    } forced{Dbg().forced, Dbg().forced};
    forced.flag = true;
    return DBG_check_database_handle(db, PhaseOf(db));
}

int DBG_check_database_handle(VrDatabase* db, std::uint16_t phase) {
    // A database without objects counts as consistent.
    if (!db->objects) return 1;
    VrStoreSaver saved;
    // DBG_check_database reads the store's current list and not a handle, so the handle's objects
    // must be installed there first.
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    return DBG_check_database(phase);
}

int DBG_check_database(std::uint16_t phase) {
    VrDebugState& d = Dbg();
    // The result 1 can therefore also mean that nothing was examined. vrCheckNow sets the forced
    // flag to get a real check.
    if (!d.faulty_record && !d.forced) return 1;
    d.phase = phase;
    check_malloc_mem();
    DBG_Set_object_list(vrAsObject(V_Get_object_anchor()->next));
    // The chains come first because the later groups walk them by their next pointers. A group
    // that fails keeps the following ones from running, so one call may not show each fault in the
    // data.
    const int ok = DBG_check_chains() && DBG_check_junctions() && DBG_check_back_references() && DBG_check_links();
    DBG_End_scan();
    return ok ? 1 : 0;
}

int DBG_check_chains() {
    VrDebugState& d = Dbg();
    d.verdict = 1;
    VrRecord* prev_object = nullptr;
    for (VrRecord* o = d.anchor.next; o; prev_object = o, o = o->next) {
        if (o->prev != prev_object) {
            Msg("DBG: object 0x%lx does not point to previous object 0x%lx\n", P(o), P(prev_object));
            return 0;
        }
        for (int t = 0; t < 15; ++t) {
            VrRecord* prev = nullptr;
            for (VrRecord* r = vrAsObject(o)->chains[t]; r; prev = r, r = r->next) {
                // This also ends a walk along a looping chain: a record reached a second time
                // comes from another predecessor than its prev names, as in a, b, c, b, where b
                // still points back to a.
                if (r->prev != prev) {
                    Msg("DBG: element 0x%lx does not point to previous element 0x%lx\n", P(r), P(prev));
                    return 0;
                }
            }
        }
    }
    return d.verdict;
}

int DBG_check_junctions() {
    VrDebugState& d = Dbg();
    d.verdict = 1;
    // The first pass tests the blobs themselves, and the second follows their link lists.
    DBG_Begin_scan(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* b = DBG_Next_record()) {
        if (!DBG_pointer_valid(b)) {
            Msg("DBG: blob 0x%lx in blob chain has been freed\n", P(b));
            continue;
        }
        if (vrType(b) != VR_BLOB) Msg("DBG: record 0x%lx in blob chain has wrong type\n", P(b));
        DBG_check_record(b);
    }
    DBG_Begin_scan(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* b = DBG_Next_record()) {
        const int n = b->nlinks;
        if (n <= VR_INLINE_LINKS) {
            for (int i = 0; i < n; ++i) DBG_check_junction_link(b, b->links[i], i);
            // The slot right after the last link must be empty. The bounds on n keep a negative
            // count from being used as an index and limit the slot read to 0 through 10.
            if (n >= 0 && n <= 10 && b->links[n]) Msg("DBG: blob 0x%lx has too many links 0x%lx\n", P(b), P(b->links[n]));
            if (b->cont) Msg("DBG: blob 0x%lx has too many continue records 0x%lx\n", P(b), P(b->cont));
            continue;
        }
        for (int i = 0; i < VR_INLINE_LINKS; ++i) DBG_check_junction_link(b, b->links[i], i);
        // Rounds up to whole continue records as long as the 18 is one less than
        // VR_CONTINUE_LINKS. With 19 links per record, 1 link beyond the inline ones gives 19 / 19
        // = 1, and 20 give 38 / 19 = 2.
        const int needed = (n - VR_INLINE_LINKS + 18) / VR_CONTINUE_LINKS;
        VrContinueRecord* c = b->cont;
        bool complete = true;
        for (int k = 0; k < needed; ++k, c = c->next) {
            if (!c) {
                Msg("DBG: blob 0x%lx has insufficient continue records\n", P(b));
                complete = false;
                break;
            }
            if (!DBG_pointer_valid(c)) Msg("DBG: continue_record 0x%lx in blob 0x%lx has been freed\n", P(c), P(b));
            for (int s = 0; s < VR_CONTINUE_LINKS; ++s) {
                // Position in the whole list. In the last record needed, the slots from n on must
                // be empty.
                const int pos = VR_INLINE_LINKS + k * VR_CONTINUE_LINKS + s;
                if (pos < n)
                    DBG_check_junction_link(b, c->links[s], pos);
                else if (c->links[s])
                    Msg("DBG: blob 0x%lx has too many links 0x%lx\n", P(b), P(c->links[s]));
            }
        }
        // After a full walk c is the record behind the last one needed, and there must be none.
        if (complete && c) Msg("DBG: blob 0x%lx has too many continue records 0x%lx\n", P(b), P(c));
    }
    DBG_Begin_scan(vrTypeBit(VR_NODE), 0);
    while (VrRecord* nd = DBG_Next_record()) {
        if (!DBG_pointer_valid(nd)) {
            Msg("DBG: node 0x%lx in node chain has been freed\n", P(nd));
            continue;
        }
        if (vrType(nd) != VR_NODE) Msg("DBG: record 0x%lx in node chain has wrong type\n", P(nd));
        DBG_check_record(nd);
    }
    DBG_Begin_scan(vrTypeBit(VR_NODE), 0);
    while (VrRecord* nd = DBG_Next_record()) {
        // Both slots of a node must be filled; a null one is reported as a null link.
        DBG_check_junction_link(nd, nd->links[0], 0);
        DBG_check_junction_link(nd, nd->links[1], 1);
    }
    DBG_End_scan();
    return d.verdict;
}

void DBG_check_junction_link(VrRecord* j, VrRecord* link, int position) {
    if (!link) {
        Msg("DBG: junction 0x%lx points to null link #%d\n", P(j), position);
        return;
    }
    if (!DBG_pointer_valid(link)) {
        Msg("DBG: junction 0x%lx points to link 0x%lx #%d that has been freed\n", P(j), P(link), position);
        return;
    }
    if (!LinkTypeOk(link, vrType(j) == VR_BLOB)) {
        Msg("DBG: junction 0x%lx points to link 0x%lx #%d of wrong type\n", P(j), P(link), position);
        return;
    }
    // Tests the linked record's own fields only. Whether the link points back is left to
    // DBG_check_back_references.
    DBG_check_record(link);
}

int DBG_check_back_references() {
    VrDebugState& d = Dbg();
    d.verdict = 1;
    DBG_Begin_scan(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* b = DBG_Next_record()) DBG_check_blob_back_references(b);
    DBG_Begin_scan(vrTypeBit(VR_NODE), 0);
    while (VrRecord* nd = DBG_Next_record()) DBG_check_node_back_references(nd);
    DBG_End_scan();
    return d.verdict;
}

void DBG_check_blob_back_references(VrRecord* j) {
    // The references are counted in one walk, so that a blob of many links
    // costs time in proportion to them.
    const int n = LinkCount(j);
    std::vector<VrRecord*> refs;
    refs.reserve(static_cast<std::size_t>(std::max(n, 0)));
    std::unordered_map<const VrRecord*, int> counts;
    for (int i = 0; i < n; ++i) {
        refs.push_back(DBG_Get_topo_ref(j, i));
        if (refs.back()) ++counts[refs.back()];
    }
    // Goes over references and not over distinct records, so a fault is repeated for each listing:
    // a crossover listed three times gives three messages.
    for (VrRecord* r : refs) {
        if (!r) continue;
        const int k = counts[r];
        if (vrType(r) == VR_CROSSOVER) {
            // A crossover must be listed exactly twice and name this junction as its blob. Other
            // links are tested only when listed an odd number of times; then one of their ends
            // must be this junction.
            if (k != 2) Msg("DBG: junction 0x%lx points to crossover 0x%lx an invalid nr of times\n", P(j), P(r));
            if (r->blob != j) Msg("DBG: crossover 0x%lx does not point back to junction 0x%lx\n", P(r), P(j));
        } else if (k % 2 == 1 && r->start != j && r->end != j) {
            Msg("DBG: link 0x%lx does not point back to junction 0x%lx\n", P(r), P(j));
        }
    }
}

void DBG_check_node_back_references(VrRecord* node) {
    VrRecord* l0 = node->links[0];
    VrRecord* l1 = node->links[1];
    // One link in both slots, or two empty slots, passes without a look at the link's ends.
    if (l0 == l1) return;
    for (VrRecord* l : {l0, l1})
        if (l && l->start != node && l->end != node)
            Msg("DBG: link 0x%lx does not point back to junction 0x%lx\n", P(l), P(node));
}

int DBG_check_links() {
    VrDebugState& d = Dbg();
    d.verdict = 1;
    // Must live until the function ends, since both the link and the crossover loops count
    // references. The loops only read the database, which keeps the counts true.
    KeepLongJunctionCounts counts;
    DBG_Begin_scan(0x67FE, 0);
    while (VrRecord* r = DBG_Next_record()) {
        if (!DBG_pointer_valid(r)) {
            Msg("DBG: line 0x%lx in line chain has been freed\n", P(r));
            continue;
        }
        // The scan's type is the chain being walked, so this finds a record that sits in the chain
        // of another type.
        if (vrType(r) != d.scan.type)
            Msg("DBG: record 0x%lx in line chain #%d has wrong type\n", P(r), d.scan.type);
    }
    // The same mask as above without bit 13.
    DBG_Begin_scan(0x47FE, 0);
    while (VrRecord* r = DBG_Next_record()) DBG_check_link_junctions(r);
    DBG_Begin_scan(vrTypeBit(VR_CROSSOVER), 0);
    while (VrRecord* r = DBG_Next_record()) DBG_check_crossover(r);
    DBG_Begin_scan(vrTypeBit(VR_CURVE), 0);
    while (VrRecord* r = DBG_Next_record()) DBG_check_curve(r);
    DBG_Begin_scan(vrTypeBit(VR_POLYLINE), 0);
    while (VrRecord* r = DBG_Next_record()) DBG_check_polyline(r);
    DBG_Begin_scan(vrTypeBit(VR_LINESTYLE), 0);
    while (VrRecord* r = DBG_Next_record()) DBG_check_linestyle(r);
    DBG_End_scan();
    return d.verdict;
}

void DBG_check_link_junctions(VrRecord* link) {
    const bool start_ok = CheckLinkEnd(link, link->start, "start");
    const bool end_ok = CheckLinkEnd(link, link->end, "end");
    const int t = vrType(link);
    // The ends were tested for each type of link that gets here, but the reference counts below
    // apply to these five types only.
    if (t != 1 && t != 2 && t != 3 && t != 4 && t != 6) return;
    // Upper limits on the counts apply only to phases up to 214. The 350 and 351 from PhaseOf lie
    // above that, so checks started through those entry points test the lower limits only.
    const bool loose = Dbg().phase <= 214;
    if (start_ok && end_ok && link->start == link->end) {
        // A link that starts and ends at the same junction must be listed there at least twice,
        // once for each end.
        const int k = CountReferences(link->start, link);
        if (k < 2) Msg("DBG: junction 0x%lx does not point to link 0x%lx enough times\n", P(link->start), P(link));
        if (loose && k > 2) Msg("DBG: junction 0x%lx points to link 0x%lx too many times\n", P(link->start), P(link));
        return;
    }
    // An end that failed its own test is skipped, because its junction may be null or of a type
    // without a link list.
    for (auto [ok, j] : {std::pair{start_ok, link->start}, std::pair{end_ok, link->end}}) {
        if (!ok) continue;
        const int k = CountReferences(j, link);
        if (k == 0) Msg("DBG: junction 0x%lx does not point back to link 0x%lx\n", P(j), P(link));
        if (loose && k > 1) Msg("DBG: junction 0x%lx points to link 0x%lx too many times\n", P(j), P(link));
    }
}

// The result is 1 in each case; faults show only as messages and in the verdict. No links are
// followed from here, only owners, so neighbours can check one another without endless recursion.
int DBG_check_record(VrRecord* r) {
    const int t = vrType(r);
    switch (t) {
        case VR_BLOB:
        case VR_NODE: {
            CheckHeaderCounts(r);
            // Plain records hold centres up to 65535, extended ones up to kMaxExtended, and both
            // limits are themselves allowed.
            const std::int32_t hi = vrIsExtended(r) ? kMaxExtended : 65535;
            if (r->cx < 0 || r->cx > hi) Msg("DBG: record 0x%lx has invalid center x 0x%lx\n", P(r), V(r->cx));
            if (r->cy < 0 || r->cy > hi) Msg("DBG: record 0x%lx has invalid center y 0x%lx\n", P(r), V(r->cy));
            break;
        }
        case VR_LINE:
        case VR_BENT_LINE:
        case VR_ARC:
        case VR_CIRCLE:
            if (vrIsExtended(r)) {
                // Only the first owner of an extended record is looked at, and having none is
                // accepted.
                if (r->owners[0]) CheckOwner(r, r->owners[0]);
            } else {
                bool gap = false;
                for (VrRecord* o : r->owners) {
                    if (!o) {
                        gap = true;
                        continue;
                    }
                    // Owners must fill the array from the front: A, B, null passes, while A, null,
                    // B is reported when B is reached.
                    if (gap) Msg("DBG: line 0x%lx has NULL owner\n", P(r));
                    CheckOwner(r, o);
                }
            }
            CheckRegres(r);
            CheckExtent(r);
            break;
        case VR_LINE_DS:
        case VR_BENT_LINE_DS:
        case VR_ARC_DS:
        case VR_CIRCLE_DS:
            CheckRegres(r);
            CheckExtent(r);
            break;
        case VR_CURVE:
        case VR_POLYLINE:
            CheckExtent(r);
            break;
        default:
            break;
    }
    return 1;
}

void DBG_check_crossover(VrRecord* x) {
    for (auto [part, name] : {std::pair{x->link1, "link1"}, std::pair{x->link2, "link2"}}) {
        // The null test comes before vrType because this is evaluated ahead of the null check in
        // CheckPart.
        const bool ok_type = part && (vrType(part) == VR_LINE || vrType(part) == VR_LINE_DS);
        if (CheckPart(x, part, name, ok_type)) DBG_check_record(part);
    }
    if (CheckPart(x, x->intvec, "intvec", x->intvec && vrType(x->intvec) == VR_LINE)) DBG_check_record(x->intvec);
    if (CheckPart(x, x->blob, "blob", x->blob && vrType(x->blob) == VR_BLOB)) {
        if (!Lists(x->blob, x))
            Msg("DBG: blob 0x%lx does not point back to crossover 0x%lx\n", P(x->blob), P(x));
        else
            DBG_check_blob_back_references(x->blob);
    }
    // The expected path is link1, node1, intvec, node2, link2. Node1 is the intvec's start and
    // must list link1 and the intvec; node2 is its end and must list link2 and the intvec.
    if (VrRecord* iv = x->intvec) {
        CheckCrossoverNode(iv, iv->start, x->link1, "node1", "link1");
        CheckCrossoverNode(iv, iv->end, x->link2, "node2", "link2");
    }
}

void DBG_check_curve(VrRecord* c) {
    // The pairing is fixed: line1 has to end at the curve's start junction, and line2 at its end
    // junction.
    CheckCurveLine(c, c->line1, c->start, "line1");
    CheckCurveLine(c, c->line2, c->end, "line2");
}

void DBG_check_polyline(VrRecord* p) { CheckRing(p, false); }

void DBG_check_linestyle(VrRecord* l) { CheckRing(l, true); }

// ---- record rooms ----

#ifdef TW_RECORD_CHECK
namespace {

constexpr unsigned char kPoison = 0xA5;  // a poisoned pointer is not canonical

struct Room {
    // Byte offsets within a record, with from included and to excluded.
    std::size_t from, to;
};
// These rooms run from the first member named to the end of the last one, so they hold only while
// those two members enclose their group in VrRecord. Reordering the record means revisiting them.
constexpr Room kLinkRoom{offsetof(VrRecord, start), offsetof(VrRecord, end_cont) + sizeof(VrRecord*)};
constexpr Room kCurveRoom{offsetof(VrRecord, point_total), offsetof(VrRecord, blocks) + sizeof(VrPointBlock*)};
constexpr Room kRingRoom{offsetof(VrRecord, first_listlink), offsetof(VrRecord, member_count) + sizeof(std::int32_t)};
constexpr Room kCrossRoom{offsetof(VrRecord, link1), offsetof(VrRecord, blob) + sizeof(VrRecord*)};
constexpr Room kJunctionRoom{offsetof(VrRecord, cx), offsetof(VrRecord, cont) + sizeof(VrContinueRecord*)};
constexpr Room kObjectRoom{offsetof(VrRecord, xmin), offsetof(VrRecord, chains) + sizeof(VrRecord*[15])};

// The groups a record of the type does not use.
std::vector<Room> ForeignRooms(int type) {
    // A type uses the rooms that its list leaves out: a curve the link and curve rooms, a polyline
    // or linestyle the link and ring rooms, a crossover the link and cross rooms, a blob or node
    // the junction room alone.
    switch (type) {
        case VR_BLOB:
        case VR_NODE:
            return {kLinkRoom, kCurveRoom, kRingRoom, kCrossRoom, kObjectRoom};
        case VR_CURVE:
            return {kRingRoom, kCrossRoom, kJunctionRoom, kObjectRoom};
        case VR_POLYLINE:
        case VR_LINESTYLE:
            return {kCurveRoom, kCrossRoom, kJunctionRoom, kObjectRoom};
        case VR_CROSSOVER:
            return {kCurveRoom, kRingRoom, kJunctionRoom, kObjectRoom};
        case VR_OBJECT:
            return {kLinkRoom, kCurveRoom, kRingRoom, kCrossRoom, kJunctionRoom};
        default:
            return {kCurveRoom, kRingRoom, kCrossRoom, kJunctionRoom, kObjectRoom};
    }
}

// True when the room is all clear or all poisoned.
bool Untouched(const VrRecord* r, Room room) {
    const auto* b = reinterpret_cast<const unsigned char*>(r);
    const unsigned char first = b[room.from];
    // The first byte decides which pattern the whole room must show, so a mix of zeros and pattern
    // bytes counts as touched.
    if (first != 0 && first != kPoison) return false;
    for (std::size_t i = room.from; i < room.to; ++i)
        if (b[i] != first) return false;
    return true;
}

void Poison(VrRecord* r) {
    // The type must be set before this runs, as it selects what is overwritten. Turning the record
    // into another type afterwards would leave the pattern in members it then uses.
    for (Room room : ForeignRooms(vrType(r))) std::memset(reinterpret_cast<unsigned char*>(r) + room.from, kPoison, room.to - room.from);
}

}  // namespace

void vrPoisonRecordRooms(VrRecord* r) { Poison(r); }

int vrCheckRecordRooms(VrDatabase* db) {
    if (!db) return 0;
    int faults = 0;
    auto visit = [&](VrRecord* r) {
        if (!r) return;
        for (Room room : ForeignRooms(vrType(r)))
            if (!Untouched(r, room)) {
                std::fprintf(stderr, "record check: record %p of type %d wrote the room at %zu of another type\n",
                             static_cast<void*>(r), vrType(r), room.from);
                ++faults;
            }
    };
    // The records are gathered first, then all tested, and only then filled again, so each test
    // sees what was written since the last fill.
    std::vector<VrRecord*> all;
    for (VrObject* o = db->objects; o; o = vrAsObject(o->next)) {
        all.push_back(o);
        for (VrRecord* head : o->chains)
            for (VrRecord* r = head; r; r = r->next) {
                all.push_back(r);
                if (vrType(r) == VR_CURVE) {
                    // These lines, and a crossover's intvec below, are reached through their
                    // owner. They may be null, which both loops at the end skip.
                    all.push_back(r->line1);
                    all.push_back(r->line2);
                }
                if (vrType(r) == VR_CROSSOVER) all.push_back(r->intvec);
            }
    }
    for (VrRecord* r : all) visit(r);
    for (VrRecord* r : all)
        if (r) Poison(r);
    // Counts touched rooms, not records: one record that wrote into two foreign rooms adds 2.
    return faults;
}
#else
void vrPoisonRecordRooms(VrRecord*) {}

int vrCheckRecordRooms(VrDatabase*) { return 0; }
#endif

// ---- dumps ----

void vrSetDumpExtent(std::uint16_t max_column, std::uint16_t max_row) {
    // The two values are used only in the header line of the next dump.
    Dbg().last_max_column = max_column;
    Dbg().last_max_row = max_row;
}

int vrOpenDumpFiles() {
    DumpFiles& files = vrCtx().state<DumpFiles>();
    // Files still open from an earlier dump are let go here without a commit.
    files = DumpFiles{};
    try {
        files.dump = std::make_unique<tw::AtomicFile>(DumpPath("dump.va"));
        files.dump2 = std::make_unique<tw::AtomicFile>(DumpPath("dump2.va"));
        char header[64];
        std::snprintf(header, sizeof header, "0x00000000:  %#08x %#08x", unsigned(Dbg().last_max_column),
                      unsigned(Dbg().last_max_row));
        Put(files.dump.get(), header);
        Put(files.dump2.get(), header);
    } catch (const tw::FileError&) {
        // If either file fails, both are given up, so a later vrDumpWords finds none and writes
        // nothing.
        files = DumpFiles{};
        return 0;
    }
    return 1;
}

void vrCloseDumpFiles() {
    DumpFiles& files = vrCtx().state<DumpFiles>();
    try {
        for (auto* f : {files.dump.get(), files.dump2.get()}) {
            if (!f) continue;
            Put(f, "\n\n\n");
            // An error in the first file leaves the loop, so the second is not committed either.
            f->Commit();
        }
    } catch (const tw::FileError&) {
        // A dump that cannot be written leaves the previous one in place.
    }
    // Reached after a failure too, so the dump is closed in either case.
    files = DumpFiles{};
}

void vrDumpWords(const void* address) {
    tw::AtomicFile* f = vrCtx().state<DumpFiles>().dump.get();
    if (!f) return;
    const auto* bytes = static_cast<const unsigned char*>(address);
    std::string out;
    char buf[32];
    // Twenty words of 4 bytes in rows of four: 80 bytes are read from the address whatever stands
    // there, so that much must be readable.
    for (int i = 0; i < 20; ++i) {
        if (i % 4 == 0) {
            std::snprintf(buf, sizeof buf, "\n%#08lx:  ", P(bytes + 4 * i));
            out += buf;
        }
        std::uint32_t w;
        std::memcpy(&w, bytes + 4 * i, 4);
        // Zero needs its own text because the # flag adds no 0x to it; printf would give 00000000.
        // A word of 255 comes out as 0x0000ff.
        if (w != 0) {
            std::snprintf(buf, sizeof buf, "%#08x ", w);
            out += buf;
        } else {
            out += "0x00000000 ";
        }
    }
    Put(f, out.c_str());
}

void vrDumpRecord(VrRecord* r) {
    vrDumpWords(r);
    switch (vrType(r)) {
        case VR_CURVE:
            for (VrPointBlock* b = r->blocks; b; b = b->next) vrDumpWords(b);
            break;
        case VR_POLYLINE:
        case VR_LINESTYLE: {
            VrListlink* l = r->first_listlink;
            // The count bounds the walk because a ring has no null at its end. Members are dumped
            // recursively, so a linestyle brings its polylines and they bring their own members.
            for (int i = 0; l && i < r->member_count; ++i, l = l->next)
                if (l->member) vrDumpRecord(l->member);
            break;
        }
        case VR_CROSSOVER:
            // Written in path order, followed by the intvec's two end nodes and then the intvec
            // once more.
            for (VrRecord* part : {r->link1, r->intvec, r->link2}) if (part) vrDumpWords(part);
            if (r->intvec) {
                if (r->intvec->start) vrDumpWords(r->intvec->start);
                if (r->intvec->end) vrDumpWords(r->intvec->end);
                vrDumpWords(r->intvec);
            }
            break;
        default:
            break;
    }
}

int vrIsEndMember(VrRecord* r) {
    if (IsJunction(r)) return 0;  // no ring holds a junction
    VrRecord* p = r->polyline;
    if (!p || !p->first_listlink) return 0;
    // Position 0 is asked for from the front and from the back, so the only member of a polyline
    // is an end on both counts.
    return V_Get_member(p, 0) == r || V_Get_member_from_end(p, 0) == r ? 1 : 0;
}

void vrDumpDatabase() {
    DumpCurrentList([](VrRecord*) { return true; });
}

void vrDumpDatabaseHandle(VrDatabase* db) {
    VrStoreSaver saved;
    // The dump walks the store's current list, so the handle's objects have to be set there first.
    V_Set_object_list(db->objects);
    vrDumpDatabase();
}

void vrDumpFreeRecords() {
    // Crossovers are left out even when nothing owns them.
    DumpCurrentList([](VrRecord* r) { return vrOwnership(r) == 0 && vrType(r) != VR_CROSSOVER; });
}

void vrDumpFreeRecordsOfHandle(VrDatabase* db) {
    VrStoreSaver saved;
    V_Set_object_list(db->objects);
    vrDumpFreeRecords();
}

void vrDumpVisibleRecords() {
    DumpCurrentList([](VrRecord* r) {
        // Besides the records without an owner this takes the first and last member of each
        // polyline, though the polyline owns them.
        return vrType(r) != VR_CROSSOVER && (vrOwnership(r) == 0 || vrIsEndMember(r));
    });
}

void vrDumpAbsorbedRecords() {
    DumpCurrentList([](VrRecord* r) { return vrOwnership(r) != 0; });
}

}  // namespace tw::vr
