// Record combining, the purge of combined records, the chain helpers and the
// direction and angle helpers of the desegmentation passes.
#include "vectorizer/passes/deseg_combine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vectorizer/store/address_filter.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/quad_index.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

void SwapEnds(VrRecord* r) {
    std::swap(r->start, r->end);
    std::swap(r->ends.p.x1, r->ends.p.x2);
    std::swap(r->ends.p.y1, r->ends.p.y2);
}

std::int64_t Sq(std::int64_t dx, std::int64_t dy) { return dx * dx + dy * dy; }

void Unpack(std::uint32_t p, std::uint16_t* x, std::uint16_t* y) {
    *x = static_cast<std::uint16_t>(p & 0xFFFF);
    *y = static_cast<std::uint16_t>(p >> 16);
}

void DirectionVector(int end, VrRecord* r, std::uint16_t* px, std::uint16_t* py, std::uint16_t* qx,
                     std::uint16_t* qy, bool shortened, int depth) {
    const char* name = shortened ? "Set_short_direction_vector()" : "Set_direction_vector()";
    if (depth > 4) Err_Rtn(name, 213);
    const int t = vrType(r);
    auto plain = [&] {
        *px = end ? r->ends.p.x1 : r->ends.p.x2;
        *py = end ? r->ends.p.y1 : r->ends.p.y2;
        *qx = end ? r->ends.p.x2 : r->ends.p.x1;
        *qy = end ? r->ends.p.y2 : r->ends.p.y1;
    };
    if (t == VR_LINE || t == VR_LINE_DS || (t == VR_BENT_LINE && !shortened)) {
        plain();
        return;
    }
    if (t == VR_CURVE) {
        *px = end ? r->ends.p.x1 : r->ends.p.x2;
        *py = end ? r->ends.p.y1 : r->ends.p.y2;
        const int forward = end ? 1 : 0;
        Unpack(V_Get_lnpoints_pnt(r, 1, forward), qx, qy);
        if (shortened) return;
        // A curve narrower than one pixel (never in a valid database) keeps point 1.
        const std::int64_t w = r->width / 5;
        if (w > 0 && Sq(std::int64_t{*px} - *qx, std::int64_t{*py} - *qy) / (w * w) <= 5)
            Unpack(V_Get_lnpoints_pnt(r, 2, forward), qx, qy);
        return;
    }
    if (t == VR_POLYLINE) {
        VrRecord* m = end ? V_Get_member(r, 0) : V_Get_member_from_end(r, 0);
        if (!m) Err_Rtn(name, 213);
        const int sel = end ? V_Member_forward(r, 0) : !V_Member_forward_from_end(r, 0);
        DirectionVector(sel, m, px, py, qx, qy, shortened, depth + 1);
        return;
    }
    if (t == VR_LINESTYLE && !shortened) {
        VrRecord* m = end ? V_Get_member(r, 0) : V_Get_member_from_end(r, 0);
        if (!m) Err_Rtn(name, 213);
        int sel;
        if (end)
            sel = m->ends.p.x1 == r->ends.p.x1 && m->ends.p.y1 == r->ends.p.y1 ? 1 : 0;
        else
            sel = m->ends.p.x2 == r->ends.p.x2 && m->ends.p.y2 == r->ends.p.y2 ? 0 : 1;
        DirectionVector(sel, m, px, py, qx, qy, shortened, depth + 1);
        return;
    }
    Err_Rtn(name, 213);
}

std::int32_t Fold(std::int32_t c, std::int32_t d) {
    std::int64_t r = std::llabs(std::int64_t{c} - d);
    if (r > 1073741823) r = 2147483647 - r;
    return static_cast<std::int32_t>(r);
}

}  // namespace

// Pairs kept in blocks of 4 KiB, which the allocator hands back from memory
// already in use: one buffer of a speckled sheet's tens of thousands of
// notes would take fresh pages, and its growth would copy them.
class VrNotedLinks {
public:
    using Entry = std::pair<const VrRecord*, VrRecord*>;
    void emplace_back(const VrRecord* link, VrRecord* junction) {
        if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<Entry[]>(kBlock));
        blocks_[size_ / kBlock][size_ % kBlock] = Entry(link, junction);
        ++size_;
    }
    void clear() { size_ = 0; }  // the blocks stay for the next notes
    template <class F>
    void for_each(F f) const {
        for (std::size_t i = 0; i < size_; i += kBlock) {
            const Entry* b = blocks_[i / kBlock].get();
            const std::size_t n = std::min(kBlock, size_ - i);
            for (std::size_t k = 0; k < n; ++k) f(b[k].first, b[k].second);
        }
    }

private:
    static constexpr std::size_t kBlock = 4096 / sizeof(Entry);
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::size_t size_ = 0;
};

struct VrPurgeState {
    bool tracking = false;
    bool clean = false;  // no record of the list carries the combined mark
    // After a full purge of the tracked pass: the junctions that may list a
    // combined record, the records that may name one as owner, and the
    // records that carry the combined mark.
    bool listed = false;
    bool noting = false;  // the fold is taking the notes
    std::vector<VrRecord*> owned, marked;
    // The next listed purge visits only the junctions that may list a combined
    // record then: those whose lists changed since the last purge, those that
    // still list one, and those that list a record merged since while it does
    // not end there (the only way to come to list one otherwise).
    std::vector<VrRecord*> junctions, sticky, merged;
    VrNotedLinks links;  // (link, junction listing it away from its ends)
    void Clear() {
        junctions.clear();
        sticky.clear();
        merged.clear();
        links.clear();
        owned.clear();
        marked.clear();
    }
};

namespace {

VrPurgeState& PurgeState() { return vrCtx().state<VrPurgeState>(); }

}  // namespace

VrPurgeTracking::VrPurgeTracking() : saved_(std::make_unique<VrPurgeState>()) {
    VrPurgeState& s = PurgeState();
    std::swap(*saved_, s);
    s.tracking = true;
}

VrPurgeTracking::~VrPurgeTracking() { std::swap(*saved_, PurgeState()); }

void Begin_purge_notes() {
    VrPurgeState& s = PurgeState();
    if (!s.tracking) return;
    s.noting = true;
    s.listed = false;
    s.Clear();
}

bool Purge_notes_open() { return PurgeState().noting; }

void Note_purge_link(VrRecord* j, const VrRecord* link) { PurgeState().links.emplace_back(link, j); }

void Note_purge_owned(VrRecord* r) { PurgeState().owned.push_back(r); }

void Note_purge_marked(VrRecord* r) { PurgeState().marked.push_back(r); }

void End_purge_notes(bool complete) {
    VrPurgeState& s = PurgeState();
    if (!s.noting) return;
    s.noting = false;
    s.listed = complete && s.marked.empty();
    s.clean = s.listed;
    if (!s.listed) s.Clear();
}

void Forget_combined_record(VrRecord* r) {
    VrPurgeState& s = PurgeState();
    if (!s.listed) return;
    for (std::vector<VrRecord*>* v : {&s.owned, &s.marked}) v->erase(std::remove(v->begin(), v->end(), r), v->end());
}

int Combine_recs(VrRecord* a, VrRecord* b, VrRecord* j, std::int16_t type, std::int32_t* flip) {
    if (type != 1 && type != 3) Err_Rtn57("Combine_recs()");
    VrPurgeState& purge = PurgeState();
    purge.clean = false;
    std::int32_t own_flip = 1;
    if (!flip) flip = &own_flip;

    // 1. Owners that end at the junction no longer describe a.
    int kept = 0;
    for (int i = 0; i < 4; ++i) {
        VrRecord* o = a->owners[i];
        if (!o) break;
        if (o->start != j && o->end != j) a->owners[kept++] = o;
    }
    for (int i = kept; i < 4; ++i) a->owners[i] = nullptr;
    if (kept == 0) vrSetOwnership(a, 0);

    // 2. Type.
    if (type == 3) {
        if (*flip == 0) {
            SwapEnds(a);
            *flip = 1;
        }
        if (vrType(a) != VR_ARC) V_Change_record_type(a, VR_ARC);
    } else if (vrType(a) != VR_LINE) {
        V_Change_record_type(a, VR_LINE);
    }

    // 3. Accumulator and refit.
    if (!a->regres) a->regres = V_Create_regres();
    if (b->regres) Regres_add(a->regres, b->regres, a->regres);
    if (type == 1) {
        VrLineFit fit{};
        fit.cx = a->refx;
        fit.cy = a->refy;
        fit.dx = a->shape.dir.dx;
        fit.dy = a->shape.dir.dy;
        Regres_fit_line(a->regres, 0, &fit);
        a->refx = fit.cx;
        a->refy = fit.cy;
        a->shape.dir.dx = fit.dx;
        a->shape.dir.dy = fit.dy;
    } else {
        VrArcFit fit{a->refx, a->refy, a->shape.radius};
        Regres_fit_arc(a->regres, 0, &fit);
        a->refx = fit.cx;
        a->refy = fit.cy;
        a->shape.radius = fit.r;
    }

    // 4, 5. The point at the junction and b's far end.
    const bool a_starts = a->start == j;
    const std::int32_t sx = a_starts ? a->ends.p.x1 : a->ends.p.x2;
    const std::int32_t sy = a_starts ? a->ends.p.y1 : a->ends.p.y2;
    const bool b_starts = b->start == j;
    VrRecord* far = b_starts ? b->end : b->start;
    const std::uint16_t fx = b_starts ? b->ends.p.x2 : b->ends.p.x1;
    const std::uint16_t fy = b_starts ? b->ends.p.y2 : b->ends.p.y1;

    // 6. a reaches b's far end, in the records and in the index.
    if (a_starts) {
        a->start = far;
        a->ends.p.x1 = fx;
        a->ends.p.y1 = fy;
        Qt_move_end(a, sx, sy, fx, fy, a->ends.p.x2, a->ends.p.y2);
    } else {
        a->end = far;
        a->ends.p.x2 = fx;
        a->ends.p.y2 = fy;
        Qt_move_end(a, sx, sy, fx, fy, a->ends.p.x1, a->ends.p.y1);
    }

    // 7. Both junctions now reference a where they referenced b.
    if (far) V_Replace_topo_references(far, b, a);
    if (j && j != far) V_Replace_topo_references(j, b, a);

    // 8. b is combined away into a.
    b->flags |= static_cast<std::uint16_t>(VR_MARK_COMBINED | (type == 1 ? VR_MARK_LINE_OWNED : VR_MARK_ARC_OWNED));
    vrSetOwnership(b, 1);
    b->owners[0] = a;
    b->owners[1] = b->owners[2] = b->owners[3] = nullptr;

    // 9. An arc runs with its interior on the non-positive side of its chord.
    if (type == 3) {
        std::int32_t p1x, p1y, p2x, p2y, qx, qy;
        const std::int32_t cx = a->refx, cy = a->refy, r = a->shape.radius;
        if (Point_toward(a->ends.p.x1, a->ends.p.y1, cx, cy, r, &p1x, &p1y) &&
            Point_toward(a->ends.p.x2, a->ends.p.y2, cx, cy, r, &p2x, &p2y) &&
            Point_toward(sx, sy, cx, cy, r, &qx, &qy) && Point_side_of_line(qx, qy, p1x, p1y, p2x, p2y)) {
            SwapEnds(a);
            *flip = 0;
        }
    }

    // 10.
    Qt_remove_record(b);

    // The only junctions where b can be listed now, or a where it does not end.
    if (purge.listed) {
        if (far) purge.junctions.push_back(far);
        if (j) purge.junctions.push_back(j);
        purge.merged.push_back(b);
        purge.owned.push_back(b);
        purge.marked.push_back(b);
    }
    return 1;
}

namespace {

// The record a combined-away one now lives on: its first owner, followed
// while that was combined away too; null when the chain ends without one.
VrRecord* Survivor(VrRecord* r) {
    // A damaged chain of owners must not loop for ever.
    for (int step = 0; r && (r->flags & VR_MARK_COMBINED) && step < 10000; ++step) r = r->owners[0];
    return r && !(r->flags & VR_MARK_COMBINED) ? r : nullptr;
}

// The types whose combined records a tracked pass's later purges handle from
// their lists: the links the desegmentation passes combine.
constexpr std::uint16_t kListedMask = 0x0e;

bool Purged(const VrRecord* r, std::uint16_t mask) {
    return r && (r->flags & VR_MARK_COMBINED) && vrTypeIn(r, mask);
}

// A junction's references to combined-away records. A record listed twice
// (the junction lies inside what it was merged into) is listed as its
// survivor instead; so is one the purge deletes when the survivor ends at the
// junction, and otherwise that one is dropped. Nodes are junctions too: a
// piece merged across the node between two pieces leaves the node listing it
// twice.
//
// *listed (when given) tells whether the junction listed a combined record
// or one that does not end at it: only such a junction can list a combined
// record later in a tracked pass.
void RedirectCombined(VrRecord* j, std::uint16_t mask, std::vector<VrRecord*>& refs, bool* listed) {
    const bool node = vrType(j) == VR_NODE;
    const int n = node ? 2 : j->nlinks;
    refs.clear();
    BlobSlots slots(j);
    for (int i = 0; i < n; ++i, slots.next()) {
        VrRecord** slot = node ? &j->links[i] : slots.get();
        if (!slot) break;  // fewer continue records than the count needs
        refs.push_back(*slot);
    }
    std::unordered_map<VrRecord*, int> count;
    for (VrRecord* r : refs)
        if (r && (r->flags & VR_MARK_COMBINED)) ++count[r];
    if (listed) {
        *listed = !count.empty();
        for (const VrRecord* r : refs)
            if (r && r->start != j && r->end != j) *listed = true;
    }
    if (count.empty()) return;
    std::vector<VrRecord*> dropped;
    for (auto [r, k] : count) {
        const bool purged = Purged(r, mask);
        if (k < 2 && !purged) continue;
        VrRecord* survivor = Survivor(r);
        if (survivor && (k >= 2 || survivor->start == j || survivor->end == j))
            std::replace(refs.begin(), refs.end(), r, survivor);
        else if (purged)
            dropped.push_back(r);
    }
    if (node) {
        for (int i = 0; i < 2; ++i)
            j->links[i] = std::find(dropped.begin(), dropped.end(), refs[i]) != dropped.end() ? nullptr : refs[i];
        return;
    }
    vrBlobLinksChanged(j);
    BlobSlots out(j);
    for (VrRecord* r : refs) {
        *out.get() = r;
        out.next();
    }
    for (VrRecord* r : dropped) V_Remove_topo_references(j, r);
}

// Notes what may make a later listed purge change the junction: a link
// listed away from its ends, or a combined record still listed.
void IndexJunction(VrRecord* j, VrPurgeState& state) {
    const bool node = vrType(j) == VR_NODE;
    const int n = node ? 2 : j->nlinks;
    bool combined = false;
    BlobSlots slots(j);
    for (int i = 0; i < n; ++i, slots.next()) {
        VrRecord** slot = node ? &j->links[i] : slots.get();
        if (!slot) break;
        const VrRecord* r = *slot;
        if (!r) continue;
        if (r->flags & VR_MARK_COMBINED) combined = true;
        if (r->start != j && r->end != j) state.links.emplace_back(r, j);
    }
    if (combined) state.sticky.push_back(j);
}

struct VrPurgeScratch {
    std::vector<VrRecord*> records, refs, purged, visit;
    VrAddressFilter filter;  // the records merged since the last purge
    std::vector<VrObject*> objects, holders;  // of records and of purged
};

// Asks for the cache lines of a junction's record that hold its inline links.
void PrefetchJunction(const VrRecord* j) {
    const char* p = reinterpret_cast<const char*>(j);
    for (std::size_t at = 0; at < offsetof(VrRecord, cont) + sizeof(void*); at += 64) __builtin_prefetch(p + at);
}

// Asks for the flags of a junction's inline links (and their junctions when
// the walk reads those too); the junction itself must have arrived.
void PrefetchLinks(const VrRecord* j, bool ends) {
    const int n = std::min<int>(vrType(j) == VR_NODE ? 2 : j->nlinks, VR_INLINE_LINKS);
    for (int i = 0; i < n; ++i)
        if (const VrRecord* r = j->links[i]) {
            __builtin_prefetch(&r->flags);
            if (ends) __builtin_prefetch(&r->start);
        }
}

bool NamesPurgeableOwner(const VrRecord* r) {
    for (const VrRecord* o : r->owners)
        if (o && vrTypeIn(o, VR_PURGE_NOTE_OWNERS)) return true;
    return false;
}

// Purged owners of r pass to their survivors or go.
void RedirectOwners(VrRecord* r, std::uint16_t mask) {
    for (int k = 0; k < 4;) {
        VrRecord* o = r->owners[k];
        if (!Purged(o, mask)) {
            ++k;
            continue;
        }
        VrRecord* survivor = Survivor(o);
        if (survivor && survivor != r && !V_Has_owner(r, survivor)) {
            r->owners[k++] = survivor;
            continue;
        }
        V_Remove_owner(r, o);  // the next owner moves into this slot
        if (r->owners[k] == o) r->owners[k++] = nullptr;  // beyond a gap
    }
}

// The junctions the full list would meet that may list a combined record,
// in the list's order (junctions that list none are left as they are).
void CollectChanged(VrPurgeState& state, VrPurgeScratch& scratch) {
    std::vector<VrRecord*>& visit = scratch.visit;
    visit.clear();
    visit.insert(visit.end(), state.junctions.begin(), state.junctions.end());
    visit.insert(visit.end(), state.sticky.begin(), state.sticky.end());
    std::vector<VrRecord*>& merged = state.merged;
    if (!merged.empty()) {
        std::sort(merged.begin(), merged.end(), std::less<VrRecord*>());
        VrAddressFilter& filter = scratch.filter;
        filter.clear();
        for (const VrRecord* r : merged) filter.add(r);
        state.links.for_each([&](const VrRecord* r, VrRecord* j) {
            if (filter.may_hold(r) &&
                std::binary_search(merged.begin(), merged.end(), r, std::less<const VrRecord*>()))
                visit.push_back(j);
        });
    }
    state.junctions.clear();
    state.sticky.clear();
    merged.clear();
    std::sort(visit.begin(), visit.end(), std::less<VrRecord*>());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
}

// The purge of a tracked pass after its first: the junctions and owners that
// may name a combined record are known, and so are the marked records.
// Combine_recs lists the junctions whose lists it changes; any other link a
// junction lists either ends there, so it was replaced at both its ends when
// it was combined, or is noted with the junction. No record takes an owner
// of a listed type but by a combine or a purge, and no record changes into
// one of those types.
// Junctions and owners are redirected each on its own, so their order does
// not matter; the marked records go in the order they were combined.
void PurgeListed(std::uint16_t mask, VrPurgeState& state, VrPurgeScratch& scratch) {
    std::vector<VrRecord*>& refs = scratch.refs;
    std::vector<VrRecord*>& purged = scratch.purged;
    CollectChanged(state, scratch);
    const std::vector<VrRecord*>& junctions = scratch.visit;
    // As in the full walk, the junctions and their links are asked for ahead.
    constexpr std::size_t kJunctionAhead = 16, kLinksAhead = 8;
    const std::size_t nj = junctions.size();
    for (std::size_t i = 0; i < nj; ++i) {
        if (i + kJunctionAhead < nj) PrefetchJunction(junctions[i + kJunctionAhead]);
        if (i + kLinksAhead < nj) PrefetchLinks(junctions[i + kLinksAhead], false);
        RedirectCombined(junctions[i], mask, refs, nullptr);
        IndexJunction(junctions[i], state);
    }

    std::vector<VrRecord*>& owned = state.owned;
    for (VrRecord* r : owned)
        if (!Purged(r, mask)) RedirectOwners(r, mask);
    owned.erase(std::remove_if(owned.begin(), owned.end(), [mask](VrRecord* r) { return Purged(r, mask); }),
                owned.end());

    purged.clear();
    std::vector<VrRecord*> kept;
    std::unordered_set<VrRecord*> seen;
    for (VrRecord* r : state.marked) {
        if (!seen.insert(r).second) continue;
        (Purged(r, mask) ? purged : kept).push_back(r);
    }
    state.marked.swap(kept);
    state.clean = state.marked.empty();
    V_End_scan();
    for (VrRecord* r : purged) V_Delete_record(r);
}

}  // namespace

// No reference to a deleted record may stay behind: the junctions that list
// one and the records it owns are redirected to its survivor first.
//
// Each walk takes its records as the scan would return them and then works
// through them asking for records a few steps ahead: nearly every junction
// lists only live records and nearly every record has no owner, so the walks
// spend their time waiting on memory. Redirection edits only the junction's
// own list and the owner walk only owner slots, so no chain changes under
// them. The owner walk meets the records to delete in the order a scan of
// the mask would, and changes neither their marks nor their chains.
void Purge_combined_records(std::uint16_t mask) {
    VrPurgeState& state = PurgeState();
    if (state.tracking && state.clean) {
        V_End_scan();
        return;
    }
    // Kept for the run: fresh large buffers cost a page fault per page on every call.
    VrPurgeScratch& scratch = vrCtx().state<VrPurgeScratch>();
    std::vector<VrRecord*>& records = scratch.records;
    std::vector<VrRecord*>& refs = scratch.refs;
    std::vector<VrRecord*>& purged = scratch.purged;
    if (state.tracking && state.listed && !(mask & ~kListedMask)) {
        PurgeListed(mask, state, scratch);
        return;
    }
    // A tracked pass lists what its later purges need while this one walks.
    const bool list = state.tracking && !(mask & ~kListedMask);
    if (list) state.Clear();
    const bool purges_junctions = (mask & (vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE))) != 0;
    constexpr std::size_t kRecordAhead = 16, kLinksAhead = 8;

    vrCollectScan(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), records);
    std::size_t n = records.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kRecordAhead < n) PrefetchJunction(records[i + kRecordAhead]);
        if (i + kLinksAhead < n) PrefetchLinks(records[i + kLinksAhead], list);
        VrRecord* j = records[i];
        if ((j->flags & VR_MARK_COMBINED) && !Purged(j, purges_junctions ? mask : 0)) state.marked.push_back(j);
        bool listed = false;
        RedirectCombined(j, mask, refs, list ? &listed : nullptr);
        if (listed) IndexJunction(j, state);
    }

    // Owners: a record merged into one that is now deleted (a line kept
    // absorbed in an arc, say) is owned by the survivor instead.
    purged.clear();
    std::vector<VrObject*>& objects = scratch.objects;
    std::vector<VrObject*>& holders = scratch.holders;
    records.clear();
    objects.clear();
    holders.clear();
    for (VrBatchedScan scan(0x7fff & ~(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE))); scan.Next();) {
        records.insert(records.end(), scan.records().begin(), scan.records().end());
        objects.insert(objects.end(), scan.objects().begin(), scan.objects().end());
    }
    n = records.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kRecordAhead < n) {
            __builtin_prefetch(&records[i + kRecordAhead]->flags);
            __builtin_prefetch(&records[i + kRecordAhead]->owners);
        }
        VrRecord* r = records[i];
        if (Purged(r, mask)) {
            purged.push_back(r);
            holders.push_back(objects[i]);
            continue;
        }
        if (r->flags & VR_MARK_COMBINED) state.marked.push_back(r);
        RedirectOwners(r, mask);
        if (list && NamesPurgeableOwner(r)) state.owned.push_back(r);
    }

    V_End_scan();
    state.clean = state.marked.empty();
    if (list) {
        state.listed = true;
    } else {
        state.marked.clear();
    }
    if (!purges_junctions) {
        // Each record is deleted as if a scan stood on it, so its object is
        // known when it heads a chain; the scan ends where it did.
        for (std::size_t i = 0; i < purged.size(); ++i) {
            vrScanAt(holders[i], purged[i]);
            V_Delete_record(purged[i]);
        }
        V_End_scan();
        return;
    }
    // Combined junctions are not met by the owner walk.
    V_Begin_scan(mask, 0);
    while (VrRecord* r = V_Next_record())
        if (r->flags & VR_MARK_COMBINED) V_Delete_record(r);
    V_End_scan();
}

bool Scan_may_find(std::uint16_t mask) {
    VrRecord* first = V_Get_object_anchor()->next;
    if (!first) return false;
    if (first->next) return true;
    for (int type = 0; type < 15; ++type)
        if ((mask & vrTypeBit(type)) && vrAsObject(first)->chains[type]) return true;
    return false;
}

void Prefetch_objects_after(const VrObject* object) {
    const VrRecord* next = object->next;
    if (!next) return;
    if (const auto* after = reinterpret_cast<const char*>(next->next))
        for (std::size_t at = 0; at < sizeof(VrObject); at += 64) __builtin_prefetch(after + at);
    for (const VrRecord* head : static_cast<const VrObject*>(next)->chains)
        if (head) __builtin_prefetch(head);
}

std::uint32_t Mean_width(VrRecord* const* members, std::int16_t n) {
    std::uint64_t weighted = 0, total = 0;
    for (int i = 0; i < n; ++i) {
        weighted += std::uint64_t{members[i]->pntlength} * members[i]->width;
        total += members[i]->pntlength;
    }
    return total == 0 ? 0 : static_cast<std::uint32_t>(weighted / total);
}

void Reverse_chain_start(VrRecord** members, std::int32_t* flags, std::int16_t n) {
    if (n <= 1) return;
    std::reverse(members, members + n);
    std::reverse(flags, flags + n);
}

int Members_share_junction(VrRecord* a, std::int32_t flag_a, VrRecord* b, std::int32_t flag_b,
                           VrRecord** junction) {
    VrRecord* exit = flag_a ? a->end : a->start;
    VrRecord* entry = flag_b ? b->start : b->end;
    *junction = exit;
    return exit == entry ? 1 : 0;
}

int Candidate_attached(std::int16_t gap, VrRecord* junction, VrRecord* candidate, std::int32_t nx, std::int32_t ny) {
    if (gap != 0) return 1;
    const bool s = candidate->start == junction, t = candidate->end == junction;
    if (s && t) return 1;
    if (nx == candidate->ends.p.x1 && ny == candidate->ends.p.y1) return s ? 1 : 0;
    return t ? 1 : 0;
}

void Mark_line_owned(VrRecord* link) {
    if (link->flags & VR_FLAG_PASS_MARKS) {
        link->flags |= VR_MARK_LINE_OWNED_AGAIN;
    } else {
        link->flags |= VR_MARK_LINE_OWNED;
        vrSetOwnership(link, 1);
    }
}

void Mark_arc_owned(VrRecord* link) {
    if (link->flags & VR_FLAG_PASS_MARKS) {
        link->flags |= VR_MARK_ARC_OWNED_AGAIN;
    } else {
        link->flags |= VR_MARK_ARC_OWNED;
        vrSetOwnership(link, 1);
    }
}

void Set_direction_vector(int end, VrRecord* record, std::uint16_t* px, std::uint16_t* py, std::uint16_t* qx,
                          std::uint16_t* qy) {
    DirectionVector(end, record, px, py, qx, qy, false, 0);
}

void Set_short_direction_vector(int end, VrRecord* record, std::uint16_t* px, std::uint16_t* py,
                                std::uint16_t* qx, std::uint16_t* qy) {
    DirectionVector(end, record, px, py, qx, qy, true, 0);
}

std::int32_t Record_angle_difference(VrRecord* a, int end_a, VrRecord* b, int end_b) {
    std::uint16_t pax, pay, qax, qay, pbx, pby, qbx, qby;
    Set_direction_vector(end_a, a, &pax, &pay, &qax, &qay);
    Set_direction_vector(end_b, b, &pbx, &pby, &qbx, &qby);
    return Fold(Angle_code(pax, pay, qax, qay), Angle_code(pbx, pby, qbx, qby));
}

std::int32_t Record_short_angle_difference(VrRecord* a, int end_a, VrRecord* b, int end_b) {
    std::uint16_t pax, pay, qax, qay, pbx, pby, qbx, qby;
    Set_short_direction_vector(end_a, a, &pax, &pay, &qax, &qay);
    Set_short_direction_vector(end_b, b, &pbx, &pby, &qbx, &qby);
    return Fold(Angle_code(pax, pay, qax, qay), Angle_code(pbx, pby, qbx, qby));
}

std::int32_t Angle_difference(std::uint16_t ax, std::uint16_t ay, std::uint16_t cx, std::uint16_t cy,
                              std::uint16_t ex, std::uint16_t ey) {
    return Fold(Angle_code(cx, cy, ax, ay), Angle_code(cx, cy, ex, ey));
}

std::int32_t Cosine_at_point(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                             std::int32_t ey) {
    const double ux = static_cast<double>(ax) - cx, uy = static_cast<double>(ay) - cy;
    const double vx = static_cast<double>(ex) - cx, vy = static_cast<double>(ey) - cy;
    const double n = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    if (n == 0) return 0;
    return static_cast<std::int32_t>(std::clamp((ux * vx + uy * vy) / n, -1.0, 1.0) * 32767);
}

int Point_in_lens(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                  std::int32_t ey) {
    const std::int64_t ce = Sq(std::int64_t{cx} - ex, std::int64_t{cy} - ey);
    return ce >= Sq(std::int64_t{ax} - cx, std::int64_t{ay} - cy) && ce >= Sq(std::int64_t{ax} - ex, std::int64_t{ay} - ey)
               ? 1
               : 0;
}

int Longest_side_test(std::uint16_t ax, std::uint16_t ay, std::uint16_t cx, std::uint16_t cy, std::uint16_t ex,
                      std::uint16_t ey) {
    const std::int64_t ae = Sq(std::int64_t{ax} - ex, std::int64_t{ay} - ey);
    const std::int64_t ce = Sq(std::int64_t{cx} - ex, std::int64_t{cy} - ey);
    const std::int64_t ac = Sq(std::int64_t{ax} - cx, std::int64_t{ay} - cy);
    return ae > ce && ae > ac ? 0 : 1;
}

void Project_on_line_2pt(std::uint16_t px, std::uint16_t py, std::uint16_t cx, std::uint16_t cy, std::uint16_t ex,
                         std::uint16_t ey, std::uint16_t* ox, std::uint16_t* oy) {
    const std::int64_t mx = (std::int64_t{cx} + ex) / 2, my = (std::int64_t{cy} + ey) / 2;
    const std::int64_t dx = std::int64_t{ex} - cx, dy = std::int64_t{ey} - cy;
    if (dx == 0 && dy == 0) {
        *ox = px;
        *oy = py;
        return;
    }
    const std::int64_t dot = dx * (px - mx) + dy * (py - my);
    const std::int64_t len2 = dx * dx + dy * dy;
    *ox = static_cast<std::uint16_t>(mx + dx * dot / len2);
    *oy = static_cast<std::uint16_t>(my + dy * dot / len2);
}

}  // namespace tw::vr
