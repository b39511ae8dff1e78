// Hole filling and the merge of adjacent blobs.
#include "vectorizer/passes/hole_filling.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr std::uint16_t kBentLines = 0x4;
constexpr std::uint16_t kLinesBentArcs = 0xe;
constexpr std::uint16_t kGroups = 0x5a0;  // types 5, 7, 8, 10
constexpr int kSmall = 10;

// Group records removed by the current pass. Each is purged from every
// record's owner slots as it goes, so the table only drives the purge passes.
using RemovedTable = std::vector<VrRecord*>;

void AddWeight(VrRecord* blob, const VrRecord* link) {
    const std::int64_t sum = std::int64_t(blob->pntlength) + std::int64_t(link->pntlength) * link->width;
    blob->pntlength = static_cast<std::uint16_t>(std::min<std::int64_t>(sum, 32767));
}

bool SamePoint(std::uint16_t ax, std::uint16_t ay, std::uint16_t bx, std::uint16_t by) { return ax == bx && ay == by; }

bool SameEnds(const VrRecord* a, const VrRecord* b) {
    const VrPlainEnds& p = a->ends.p;
    const VrPlainEnds& q = b->ends.p;
    return (SamePoint(p.x1, p.y1, q.x1, q.y1) && SamePoint(p.x2, p.y2, q.x2, q.y2)) ||
           (SamePoint(p.x1, p.y1, q.x2, q.y2) && SamePoint(p.x2, p.y2, q.x1, q.y1));
}

bool AtEitherEnd(std::uint16_t x, std::uint16_t y, const VrRecord* r) {
    return SamePoint(x, y, r->ends.p.x1, r->ends.p.y1) || SamePoint(x, y, r->ends.p.x2, r->ends.p.y2);
}

void Absorb_parallel_pair(VrRecord* l, VrRecord* r, VrRecord* a, VrRecord* b) {
    V_Remove_topo_references(a, l);
    V_Remove_topo_references(a, r);
    V_Remove_topo_references(b, l);
    V_Remove_topo_references(b, r);
    AddWeight(a, l);
    AddWeight(a, r);
    V_Merge_blobs(a, b);
    V_Delete_record(l);
    V_Delete_record(r);
}

void Drop_duplicate_owners(VrRecord* r, RemovedTable& removed) {
    int i = 0;
    while (i < 4 && r->owners[i]) {
        VrRecord* o = r->owners[i];
        if (!SameEnds(o, r)) {
            ++i;
            continue;
        }
        V_Remove_owner(r, o);
        vrPurgeOwner(o);
        V_Delete_record(o);
        removed.push_back(o);
        if (!r->owners[0]) {
            vrSetOwnership(r, 0);
            return;
        }
    }
}

// The table's entries are already gone from every owner slot (the drop purges
// them at once); this keeps the pass for records listed after the fact.
// sorted is the table in address order: it passes over the records that name
// none of them without a walk of the whole table each.
void Purge_removed_owners(VrRecord* r, const RemovedTable& removed, const std::vector<VrRecord*>& sorted) {
    const auto listed = [&](VrRecord* o) {
        return o && std::binary_search(sorted.begin(), sorted.end(), o, std::less<VrRecord*>());
    };
    if (std::none_of(std::begin(r->owners), std::end(r->owners), listed)) return;
    for (VrRecord* o : removed)
        while (V_Has_owner(r, o)) V_Remove_owner(r, o);
}

std::vector<VrRecord*> Sorted(const RemovedTable& removed) {
    std::vector<VrRecord*> v(removed);
    std::sort(v.begin(), v.end(), std::less<VrRecord*>());
    return v;
}

// Loop members leave a large junction's link list without a compaction of
// the list each: the junction's links are held aside, the removed ones
// marked, and the list is written back once the sweep is over. The continue
// records the shorter list no longer needs are freed at the moment each
// compaction would have freed them, so the heap hands out the same blocks
// afterwards and the records come out the same.
class LoopRemoval {
public:
    static constexpr int kLarge = 64;
    static constexpr int kScans = 16;

    LoopRemoval() = default;
    LoopRemoval(const LoopRemoval&) = delete;
    LoopRemoval& operator=(const LoopRemoval&) = delete;
    ~LoopRemoval() { Flush(); }  // a fatal report on the way leaves the lists whole

    // As V_Remove_topo_references(j, r).
    void Remove(VrRecord* j, VrRecord* r) {
        Held* h = Hold(j);
        if (!h) {
            V_Remove_topo_references(j, r);
            return;
        }
        int removed = 0;
        const auto take = [&](int i) {
            if (!h->dead[i]) {
                h->dead[i] = 1;
                ++removed;
            }
        };
        // A few removals scan the held list; more sort it by link first.
        if (h->where.empty() && ++h->scans > kScans) IndexWhere(*h);
        if (h->where.empty()) {
            const auto begin = h->links.begin(), end = h->links.end();
            for (auto it = std::find(begin, end, r); it != end; it = std::find(it + 1, end, r))
                take(static_cast<int>(it - begin));
        } else {
            auto [lo, hi] =
                std::equal_range(h->where.begin(), h->where.end(), std::pair<VrRecord*, int>(r, 0), ByRecord);
            for (auto it = lo; it != hi; ++it) take(it->second);
        }
        if (!removed) return;
        h->live -= removed;
        j->nlinks = h->live;
        const int n = h->live;
        const std::size_t keep =
            n <= VR_INLINE_LINKS ? 0 : (n - VR_INLINE_LINKS + VR_CONTINUE_LINKS - 1) / VR_CONTINUE_LINKS;
        if (keep >= h->blocks.size()) return;
        (keep == 0 ? j->cont : h->blocks[keep - 1]->next) = nullptr;
        for (std::size_t k = keep; k < h->blocks.size(); ++k) V_Free(h->blocks[k]);
        h->blocks.resize(keep);
    }

    // Whether j's list is held aside: its slots are not to be read or changed directly.
    bool Holds(VrRecord* j) const {
        auto it = index_.find(j);
        return it != index_.end() && it->second >= 0;
    }

    // Of the links of j that the walk with V_Get_topo_ref sees (in order up
    // to the first empty one) and that pass keep, the last one listing o
    // among its owners; null when none does. A held junction answers from a
    // table of its links by owner, taken on the first question: owners only
    // leave during the sweep, so the table lists every pair still standing,
    // and each is checked again.
    template <class F>
    VrRecord* LastOwnedBy(VrRecord* j, VrRecord* o, F&& keep) {
        if (auto it = index_.find(j); it != index_.end() && it->second >= 0) {
            Held& h = held_[it->second];
            if (!h.owned_built) BuildOwned(h);
            auto [lo, hi] =
                std::equal_range(h.owned.begin(), h.owned.end(), std::pair<VrRecord*, int>(o, 0), ByRecord);
            for (auto at = hi; at != lo;) {
                const int i = (--at)->second;
                VrRecord* q = h.links[i];
                if (i < h.stop && !h.dead[i] && keep(q) && V_Has_owner(q, o)) return q;
            }
            return nullptr;
        }
        VrRecord* last = nullptr;
        ForEach(j, [&](VrRecord* q) {
            if (keep(q) && V_Has_owner(q, o)) last = q;
        });
        return last;
    }

    // The links of j in order up to the first empty one, as the walk with
    // V_Get_topo_ref sees them.
    template <class F>
    void ForEach(VrRecord* j, F&& f) {
        if (auto it = index_.find(j); it != index_.end() && it->second >= 0) {
            const Held& h = held_[it->second];
            for (std::size_t i = 0; i < h.links.size(); ++i) {
                if (h.dead[i]) continue;
                if (!h.links[i]) return;
                f(h.links[i]);
            }
            return;
        }
        for (int i = 0;; ++i) {
            VrRecord* q = V_Get_topo_ref(j, i);
            if (!q) return;
            f(q);
        }
    }

    // Writes the held lists back: the kept links from position 0 on, the
    // positions they leave behind cleared.
    void Flush() {
        for (Held& h : held_) {
            int at = 0;
            for (std::size_t i = 0; i < h.links.size(); ++i)
                if (!h.dead[i]) *Slot(h, at++) = h.links[i];
            const int capacity = VR_INLINE_LINKS + VR_CONTINUE_LINKS * static_cast<int>(h.blocks.size());
            for (; at < h.count && at < capacity; ++at) *Slot(h, at) = nullptr;
            vrBlobLinksChanged(h.blob);
        }
        held_.clear();
        index_.clear();
    }

private:
    struct Held {
        VrRecord* blob;
        int count;  // links when held
        int live;
        std::vector<VrRecord*> links;
        std::vector<char> dead;
        int scans = 0;                                 // removals by a scan of links
        std::vector<std::pair<VrRecord*, int>> where;  // (link, position), by link; empty until indexed
        std::vector<VrContinueRecord*> blocks;         // the chain as it stands
        int stop = 0;                                  // the first empty position, or count
        bool owned_built = false;
        std::vector<std::pair<VrRecord*, int>> owned;  // (owner, position), by owner then position
    };

    static void IndexWhere(Held& h) {
        try {
            h.where.resize(h.count);
        } catch (const std::bad_alloc&) {
            h.where.clear();  // the scans go on
            return;
        }
        for (int i = 0; i < h.count; ++i) h.where[i] = {h.links[i], i};
        std::sort(h.where.begin(), h.where.end(), [](const auto& a, const auto& b) {
            return std::less<VrRecord*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
        });
    }

    static void BuildOwned(Held& h) {
        h.owned_built = true;
        h.stop = static_cast<int>(std::find(h.links.begin(), h.links.end(), nullptr) - h.links.begin());
        for (int i = 0; i < h.stop; ++i)
            if (!h.dead[i]) {  // a dead link is freed
                for (VrRecord* o : h.links[i]->owners)
                    if (o) h.owned.emplace_back(o, i);
            }
        std::sort(h.owned.begin(), h.owned.end(), [](const auto& a, const auto& b) {
            return std::less<VrRecord*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
        });
    }

    static bool ByRecord(const std::pair<VrRecord*, int>& a, const std::pair<VrRecord*, int>& b) {
        return std::less<VrRecord*>()(a.first, b.first);
    }

    static VrRecord** Slot(Held& h, int position) {
        if (position < VR_INLINE_LINKS) return &h.blob->links[position];
        const int p = position - VR_INLINE_LINKS;
        return &h.blocks[p / VR_CONTINUE_LINKS]->links[p % VR_CONTINUE_LINKS];
    }

    // The held state of j, taken on its first removal; null for a small
    // junction, a node or a list whose continue records fall short of its
    // count (those take the store's own removal).
    Held* Hold(VrRecord* j) {
        if (auto it = index_.find(j); it != index_.end()) return it->second >= 0 ? &held_[it->second] : nullptr;
        if (vrType(j) != VR_BLOB || j->nlinks < kLarge) return nullptr;  // stays small while links only leave
        try {
            Held h;
            h.blob = j;
            h.count = h.live = j->nlinks;
            for (VrContinueRecord* c = j->cont; c; c = c->next) h.blocks.push_back(c);
            if (VR_INLINE_LINKS + VR_CONTINUE_LINKS * static_cast<int>(h.blocks.size()) < h.count) {
                index_.emplace(j, -1);
                return nullptr;
            }
            h.links.resize(h.count);
            h.dead.assign(h.count, 0);
            BlobSlots read(j);
            for (int i = 0; i < h.count; ++i, read.next()) h.links[i] = *read.get();
            held_.push_back(std::move(h));
            try {
                index_.emplace(j, static_cast<int>(held_.size()) - 1);
            } catch (const std::bad_alloc&) {
                held_.pop_back();
                throw;
            }
            return &held_.back();
        } catch (const std::bad_alloc&) {
            return nullptr;  // nothing held yet: the store's removal does
        }
    }

    std::unordered_map<VrRecord*, int> index_;  // junction -> its held state, -1: the store's removal
    std::vector<Held> held_;
};

void Fix_owner_ends_at_loop(VrRecord* r, LoopRemoval& removal) {
    VrRecord* j = r->start;
    for (int k = 0; k < 4 && r->owners[k]; ++k) {
        VrRecord* o = r->owners[k];
        bool start_side;
        if (AtEitherEnd(o->ends.p.x1, o->ends.p.y1, r))
            start_side = true;
        else if (AtEitherEnd(o->ends.p.x2, o->ends.p.y2, r))
            start_side = false;
        else
            continue;
        // The last such link sets the end.
        VrRecord* q = removal.LastOwnedBy(j, o, [&](const VrRecord* q) { return q != r && q->start != q->end; });
        if (!q) continue;
        const bool at_start = q->start == j;
        const std::uint16_t x = at_start ? q->ends.p.x1 : q->ends.p.x2;
        const std::uint16_t y = at_start ? q->ends.p.y1 : q->ends.p.y2;
        if (start_side) {
            o->ends.p.x1 = x;
            o->ends.p.y1 = y;
        } else {
            o->ends.p.x2 = x;
            o->ends.p.y2 = y;
        }
    }
}

void Absorb_loop(VrRecord* link, VrRecord* blob, LoopRemoval& removal) {
    removal.Remove(blob, link);
    AddWeight(blob, link);
    V_Delete_record(link);
}

bool Remove_loop_member(VrRecord* r, LoopRemoval& removal) {
    VrRecord* j = r->start;
    if (j != r->end || !r->owners[0]) return false;
    Fix_owner_ends_at_loop(r, removal);
    removal.Remove(j, r);
    V_Delete_record(r);
    return true;
}

void Close_group_loop(VrRecord* g) {
    VrRecord* j = g->start;
    for (int i = 0;; ++i) {
        VrRecord* q = V_Get_topo_ref(j, i);
        if (!q) break;
        if (V_Has_owner(q, g)) return;
    }
    static constexpr int kPlain[] = {0, 0, 0, 0, 0, VR_LINE, 0, VR_BENT_LINE, VR_ARC, 0, VR_CIRCLE};
    V_Change_record_type(g, kPlain[vrType(g)]);
    V_Add_topo_ref(j, g);
    V_Add_topo_ref(j, g);
}

}  // namespace

void Fill_holes() {
    // A busy junction loses its small loops from a list held aside, written
    // back before the pair search reads it or a pair merge changes it.
    LoopRemoval removal;
    V_Begin_scan(kBentLines, 0);
    while (VrRecord* l = V_Next_record()) {
        if (l->pntlength > kSmall) continue;
        VrRecord* a = l->start;
        VrRecord* b = l->end;
        if (!a || !b) continue;
        if (a == b) {
            Absorb_loop(l, a, removal);
            continue;
        }
        if (vrType(a) != VR_BLOB || vrType(b) != VR_BLOB || a->nlinks >= 50) continue;
        if (removal.Holds(a)) removal.Flush();
        for (int i = 0;; ++i) {
            VrRecord* r = V_Get_topo_ref(a, i);
            if (!r) break;
            if (r == l || r->pntlength > kSmall) continue;
            if ((r->start == a && r->end == b) || (r->start == b && r->end == a)) {
                if (removal.Holds(b)) removal.Flush();
                Absorb_parallel_pair(l, r, a, b);
                break;
            }
        }
    }
    V_End_scan();
    removal.Flush();
}

namespace {

// Kept for the run: topological desegmentation merges blobs object by object.
struct VrMergeScratch {
    RemovedTable removed;
};

// Whether the sweeps below would change nothing on object o alone: no link
// with a second owner (the only ones the owner checks touch), no owned loop
// link and no closed group. The scan set-up costs more than a speckle's few
// records.
bool LeftAlone(const VrObject* o) {
    for (int t : {VR_LINE, VR_BENT_LINE, VR_ARC})
        for (const VrRecord* r = o->chains[t]; r; r = r->next)
            if (r->owners[1] || (r->start == r->end && r->owners[0])) return false;
    for (int t : {5, 7, 8, 10}) {  // kGroups
        for (const VrRecord* g = o->chains[t]; g; g = g->next)
            if (g->start == g->end) return false;
    }
    return true;
}

static_assert(kGroups == (1 << 5 | 1 << 7 | 1 << 8 | 1 << 10));

bool LoneObjectLeftAlone() {
    const VrObject* o = V_Lone_object();
    return o && LeftAlone(o);
}

// The pass's table, emptied, with its room asked for as every run asks.
RemovedTable& MergeScratch() {
    RemovedTable& removed = vrCtx().state<VrMergeScratch>().removed;
    removed.clear();
    try {
        if (!vrCtx().heap.admit()) throw std::bad_alloc();
        removed.reserve(500);
    } catch (const std::bad_alloc&) {
        vrReportError("SOURCE\\vrfilhol", 231, 6, VR_ERR_NO_MEMORY, "Merge_adjacent_blobs - Insufficient memory");
    }
    return removed;
}

}  // namespace

bool Merge_leaves_object_alone(const VrObject* object) { return LeftAlone(object); }

void Merge_adjacent_blobs_left_alone() { MergeScratch(); }

// A lone object's scans that cannot find anything are not started; each one
// is followed by another or by V_End_scan, so the store ends the same.
void Merge_adjacent_blobs() {
    RemovedTable& removed = MergeScratch();

    if (LoneObjectLeftAlone()) {
        V_End_scan();  // where the sweeps would leave the store
        return;
    }

    // Owners only go from here to the group sweep.
    std::optional<VrOwnerScope> owners_only_go(std::in_place);
    if (Scan_may_find(kBentLines)) {
        V_Begin_scan(kBentLines, 0);
        while (VrRecord* l = V_Next_record()) {
            if (l->owners[1]) Drop_duplicate_owners(l, removed);
            if (l->owners[1] && l->pntlength > 0 && l->width / l->pntlength >= 2 && l->start != l->end)
                V_Remove_link(l);
        }
        const std::vector<VrRecord*> first_sorted = Sorted(removed);
        if (!removed.empty()) {
            V_Begin_scan(kBentLines, 0);
            while (VrRecord* l = V_Next_record()) Purge_removed_owners(l, removed, first_sorted);
        }
    }

    removed.clear();
    if (Scan_may_find(kLinesBentArcs)) {
        {
            LoopRemoval removal;
            V_Begin_scan(kLinesBentArcs, 0);
            while (VrRecord* r = V_Next_record())
                if (!Remove_loop_member(r, removal) && r->owners[1]) Drop_duplicate_owners(r, removed);
            removal.Flush();
        }
        const std::vector<VrRecord*> second_sorted = Sorted(removed);
        if (!removed.empty()) {
            V_Begin_scan(kLinesBentArcs, 0);
            while (VrRecord* r = V_Next_record()) Purge_removed_owners(r, removed, second_sorted);
        }
    }
    owners_only_go.reset();

    if (Scan_may_find(kGroups)) {
        V_Begin_scan(kGroups, 0);
        while (VrRecord* g = V_Next_record())
            if (g->start == g->end) Close_group_loop(g);
    }
    V_End_scan();
}

void vrFillHoles(VrDatabase* db) {
    VrStoreSaver saved;
    VrDatabaseScope use(db);
    Fill_holes();
}

void vrFillObjectHoles(VrObject* object) {
    VrStoreSaver saved;
    VrWorkingCopy work(object);
    work.Use();
    Fill_holes();
}

}  // namespace tw::vr
