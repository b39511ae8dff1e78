// Junction processing driver: link classification, group resolution, the two
// phases over all junctions, refits and the final arc check.
#include "vectorizer/passes/junctions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "vectorizer/passes/extended_conversion.h"
#include "vectorizer/passes/junctions_internal.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr std::uint16_t kJunctions = vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE);
constexpr std::uint16_t kRefit = JP_START_REFIT | JP_END_REFIT;

std::int32_t Mean(std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>((std::int64_t{a} + b) / 2); }

// Runs fn on every record of the mask, absorbed ones included.
template <class F>
void ForEach(std::uint16_t mask, F&& fn) {
    V_Begin_scan(mask, 0);
    while (VrRecord* r = V_Next_record()) {
        // Cold records are fetched ahead while fn works: the one after next,
        // and the first links of the next junction. Only what the chain holds
        // before fn runs is read; fn may free records after that.
        if (const VrRecord* n = r->next) {
            if (const char* after = reinterpret_cast<const char*>(n->next)) {
                __builtin_prefetch(after);
                __builtin_prefetch(after + 64);
            }
            if (const int t = vrType(n); t == VR_BLOB || t == VR_NODE) {
                const int k = t == VR_NODE ? 2 : std::min<int>(n->nlinks, 3);
                for (int i = 0; i < k; ++i)
                    if (const VrRecord* l = n->links[i]) {
                        __builtin_prefetch(l);
                        // A link's fields up to its shape span two lines
                        // wherever its block starts.
                        __builtin_prefetch(reinterpret_cast<const char*>(l) + 64);
                    }
            }
        }
        fn(r);
    }
    V_End_scan();
}

// Runs fn on every record of the mask as ForEach does, from a scan gathered
// a batch at a time: a walk of a long list waits on every record in turn.
// Only for passes whose fn changes no chain ahead of its record (see
// VrBatchedScan): it may free or retype its record, and what it links goes
// to a chain head the scan has passed.
template <class F>
void ForEachGathered(std::uint16_t mask, F&& fn) {
    if (jpWalkOptions().plain)
        ForEach(mask, fn);
    else
        vrForEachGathered(mask, fn);
}

void FitBentLine(VrRecord* r) {
    if (!r->regres) return;
    VrLineFit fit{};
    if (Regres_fit_line(r->regres, VR_FIT_EXTENDED, &fit) == VR_NO_FIT) return;
    r->refx = fit.cx;
    r->refy = fit.cy;
    r->shape.dir = {fit.dx, fit.dy};
}

void PinCrossoverArms(VrRecord* x) {
    VrRecord* bridge = x->intvec;
    if (!bridge) return;
    bridge->flags |= JP_START_PINNED | JP_END_PINNED;
    if (VrRecord* a = x->link1) {
        a->flags |= a->start == bridge->start ? JP_START_PINNED | JP_START_REFIT : JP_END_PINNED | JP_END_REFIT;
        jpState().refit.push_back(a);
    }
    if (VrRecord* a = x->link2) {
        a->flags |= a->start == bridge->end ? JP_START_PINNED | JP_START_REFIT : JP_END_PINNED | JP_END_REFIT;
        jpState().refit.push_back(a);
    }
}

void resolve_owner_junction(VrRecord* j) {
    if (!classify_junction_links(j)) return;
    JpState& s = jpState();
    if (!s.through_list.empty()) return;
    if (std::none_of(s.end_list.begin(), s.end_list.end(), [](VrRecord* r) { return r->owners[0] != nullptr; }))
        return;
    for (VrRecord*& r : s.end_list) {
        if (!r->owners[0]) continue;
        r = r->owners[0];
        if (r->start != j && r->end != j) return;
    }
    if (s.end_list.size() == 2)
        place_two_link_junction(j, s.end_list[0], s.end_list[1]);
    else if (s.end_list.size() >= 3)
        place_multi_link_junction(j);
}

void resolve_owned_records(int type) {
    ForEach(vrTypeBit(type), [](VrRecord* r) {
        if (vrOwnership(r) != 0 && r->owners[0]) adopt_owner_geometry(r, r->owners[0]);
    });
}

// The pinned and refit bits follow the ends they describe.
void SwapEndBits(VrRecord* r) {
    const std::uint16_t f = r->flags;
    const std::uint16_t start = f & (JP_START_PINNED | JP_START_REFIT);
    const std::uint16_t end = f & (JP_END_PINNED | JP_END_REFIT);
    r->flags = static_cast<std::uint16_t>((f & ~(start | end)) | (start << 1) | (end >> 1));
}

void place_junction_ends() {
    ForEach(vrTypeBit(VR_BENT_LINE) | vrTypeBit(VR_BENT_LINE_DS), FitBentLine);
    ForEach(vrTypeBit(VR_CROSSOVER), PinCrossoverArms);
    // Both owner steps act only on records with an owner.
    bool owned = false;
    refit_moved_records(&owned);
    if (owned) ForEachGathered(kJunctions, resolve_owner_junction);
    refit_moved_records();

    if (owned) {
        resolve_owned_records(VR_LINE);
        resolve_owned_records(VR_BENT_LINE);
        resolve_owned_records(VR_ARC);
    }
    for (int t : {VR_LINE_DS, VR_BENT_LINE_DS, VR_ARC_DS, VR_CIRCLE_DS}) V_Free_type_records(t);

    // The through pass acts only on junctions with both end and through
    // links, and the links a junction lists and the junctions they name stay
    // as they are from here until each junction's own turn in that pass
    // (moved ends, pins and arcs turned lines change no classification;
    // the through pass renames only the junction at hand, and a circle it
    // opens or detaches was a through-link wherever else it is listed): so
    // the simple pass's classifications name the junctions it will act on,
    // and only those are visited, in scan order.
    JpState& s = jpState();
    s.through_candidates.clear();
    ForEachGathered(kJunctions, [&s](VrRecord* j) {
        place_simple_junction(j);
        if (s.classified && jpRefCount(j) > 1 && !s.through_list.empty() && !s.end_list.empty())
            s.through_candidates.emplace_back(j, vrAsObject(V_Get_scan_object()));
    });
    refit_moved_records();
    if (jpWalkOptions().plain) {
        ForEach(kJunctions, place_through_junction);
    } else {
        const std::vector<std::pair<VrRecord*, VrObject*>> candidates = std::move(s.through_candidates);
        for (const auto& [j, o] : candidates) {
            vrScanAt(o, j);
            place_through_junction(j);
        }
        V_End_scan();
        // As after a pass that ended on a junction without through-links.
        s.split_table.clear();
        s.new_junctions.clear();
    }
    refit_moved_records();
    ForEachGathered(kJunctions, [](VrRecord* j) {
        if (!(j->flags & JP_BLOB_CREATED)) place_junction_final(j);
    });
    refit_moved_records();
}

// The split records a gathered walk of mask meets, in its order, with their
// objects, found by walking only the chains of the objects noted with them
// (JpState::split_records) and of the list's first object (a sheet's largest,
// which the long lines that other objects' junctions split mostly lie in).
// What is found is a split record of a walked chain, and every record with a
// split type was noted: so when as many are found as were noted with a type
// of mask, they are all that walk meets. False when some lie elsewhere (or
// in no chain): the caller walks every chain then.
bool OrderNotedSplits(const JpState& s, std::uint16_t mask, VrGatheredRecords& records, VrGatheredObjects& objects) {
    records.clear();
    objects.clear();
    if (!s.split_records_usable) return false;
    // Sorted for look-ups only: which objects are noted, not their order.
    std::vector<const VrObject*> noted;
    // Answers most objects of the list without a search.
    VrAddressFilter maybe_noted;
    std::size_t expected = 0;
    for (const auto& [r, o] : s.split_records) {
        if (!vrTypeIn(r, mask)) continue;
        noted.push_back(o);
        maybe_noted.add(o);
        ++expected;
    }
    if (expected == 0) return true;
    std::sort(noted.begin(), noted.end());
    noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
    const auto& list = vrListedObjects();
    if (list.empty()) return false;
    // The objects to walk, in list order.
    std::vector<VrObject*> walked;
    walked.reserve(noted.size() + 1);
    std::size_t listed = 0;
    for (VrObject* o : list) {
        const bool is_noted = maybe_noted.may_hold(o) && std::binary_search(noted.begin(), noted.end(), o);
        if (is_noted || o == list.front()) walked.push_back(o);
        if (is_noted && ++listed == noted.size()) break;
    }
    vrGatherChainsOf(walked, mask, records, objects);
    std::size_t found = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (jpSplitType(s, records[i])) {
            records[found] = records[i];
            objects[found++] = objects[i];
        }
    records.resize(found);
    objects.resize(found);
    return found == expected;
}

// A split record the ordering pass retyped to a group type, with its object
// and new type, in the order the pass met them.
struct JpRetyped {
    VrRecord* record;
    VrObject* object;
    int type;
};

// Runs fn on the split records records[split[k]] (objects[split[k]] theirs),
// in that order; notes in retyped (when given) those fn leaves with a type of
// retype_mask.
template <class F>
void WalkSplits(const VrGatheredRecords& records, const VrGatheredObjects& objects,
                const std::vector<std::uint32_t>& split, F&& fn, std::vector<JpRetyped>* retyped = nullptr,
                std::uint16_t retype_mask = 0) {
    std::vector<const VrRecord*> lanes;
    // Split records lie far apart, and fn reads a record's pieces (a
    // chain, one cold step at a time) and the junctions they start at.
    // Before each window of records, their chains are walked side by
    // side, so that the pieces come in together and the junctions are
    // fetched; what fn changes later is its own.
    constexpr std::size_t kWindow = 32, kRecordAhead = 4;
    for (std::size_t w = 0; w < split.size(); w += kWindow) {
        const std::size_t end = std::min(split.size(), w + kWindow);
        for (std::size_t k = w; k < end; ++k) {
            const char* r = reinterpret_cast<const char*>(records[split[k]]);
            for (int line = 0; line < 3; ++line) __builtin_prefetch(r + 64 * line);
        }
        lanes.clear();
        for (std::size_t k = w; k < end; ++k)
            if (const VrRecord* p = records[split[k]]->owners[0]) {
                __builtin_prefetch(p);
                lanes.push_back(p);
            }
        while (!lanes.empty()) {
            for (std::size_t a = 0; a < lanes.size();) {
                const VrRecord* p = lanes[a];
                if (const char* j = reinterpret_cast<const char*>(p->start)) {
                    __builtin_prefetch(j);
                    __builtin_prefetch(j + 64);
                }
                if ((lanes[a] = p->next) != nullptr) {
                    __builtin_prefetch(lanes[a]);
                    ++a;
                } else {
                    lanes[a] = lanes.back();
                    lanes.pop_back();
                }
            }
        }
        for (std::size_t k = w; k < end; ++k) {
            if (k + kRecordAhead < end) {
                const VrRecord* r = records[split[k + kRecordAhead]];
                for (const VrRecord* j : {r->start, r->end})
                    if (j) __builtin_prefetch(j);
            }
            VrRecord* r = records[split[k]];
            vrScanAt(objects[split[k]], r);
            fn(r);
            if (retyped && vrTypeIn(r, retype_mask)) retyped->push_back({r, objects[split[k]], vrType(r)});
        }
    }
}

// Runs fn on every split record of the mask, in the order ForEachGathered
// meets them. Whether a record was split is told by its address alone, so
// only the split ones are read. With retyped, notes the records fn leaves
// with a type of retype_mask (see WalkSplits); false when the walk was not
// gathered and nothing was noted.
template <class F>
bool ForEachSplit(std::uint16_t mask, F&& fn, std::vector<JpRetyped>* retyped = nullptr,
                  std::uint16_t retype_mask = 0) {
    if (retyped) retyped->clear();
    if (jpState().split.empty()) return true;
    if (jpWalkOptions().plain || !vrListIsLong()) {
        ForEachGathered(mask, [&fn](VrRecord* r) {
            if (jpSplitType(r)) fn(r);
        });
        return false;
    }
    const JpState& s = jpState();
    std::vector<std::uint32_t> split;
    {
        VrGatheredRecords records;
        VrGatheredObjects objects;
        if (OrderNotedSplits(s, mask, records, objects)) {
            split.resize(records.size());
            for (std::size_t i = 0; i < split.size(); ++i) split[i] = static_cast<std::uint32_t>(i);
            WalkSplits(records, objects, split, fn, retyped, retype_mask);
            V_End_scan();
            return true;
        }
    }
    VrBatchedScan scan(mask);
    while (scan.Next()) {
        const VrGatheredRecords& records = scan.records();
        split.clear();
        for (std::size_t i = 0; i < records.size(); ++i)
            if (jpSplitType(s, records[i])) split.push_back(static_cast<std::uint32_t>(i));
        WalkSplits(records, scan.objects(), split, fn, retyped, retype_mask);
    }
    V_End_scan();
    return true;
}

// Runs fn, as ForEachSplit over the group types would, on the records the
// ordering pass retyped (noted in its order). The group chains held none
// before that pass (their records were freed), and each retyped record went
// to the head of its object's chain of its new type: so a scan of those
// chains meets them type by type, object by object in the pass's order, and
// within an object latest first. Every one of them is still split.
template <class F>
void ForEachRetyped(const std::vector<JpRetyped>& retyped, F&& fn) {
    VrGatheredRecords records;
    VrGatheredObjects objects;
    records.resize(retyped.size());
    objects.resize(retyped.size());
    std::size_t out = 0;
    for (std::size_t i = 0; i < retyped.size();) {
        std::size_t end = i + 1;
        while (end < retyped.size() && retyped[end].type == retyped[i].type && retyped[end].object == retyped[i].object)
            ++end;
        for (std::size_t k = end; k-- > i; ++out) {
            records[out] = retyped[k].record;
            objects[out] = retyped[k].object;
        }
        i = end;
    }
    std::vector<std::uint32_t> split(records.size());
    for (std::size_t i = 0; i < split.size(); ++i) split[i] = static_cast<std::uint32_t>(i);
    WalkSplits(records, objects, split, fn);
    V_End_scan();
}

void DissolveCrossover(VrRecord* x) {
    VrRecord* bridge = x->intvec;
    if (bridge) {
        VrRecord* nodes[2] = {bridge->start, bridge->end};
        VrObject* saved = V_Get_current_object();
        if (VrRecord* o = V_Get_scan_object(); o && vrType(o) == VR_OBJECT) V_Set_current_object(vrAsObject(o));
        V_Link_record(bridge);
        for (VrRecord* n : nodes)
            if (n) V_Link_record(n);
        V_Set_current_object(saved);
        VrRecord* arms[2] = {x->link1, x->link2};
        for (int k = 0; k < 2; ++k) {
            VrRecord* arm = arms[k];
            VrRecord* node = nodes[k];
            if (!arm || !node || !jpIsCurveEnd(arm)) continue;
            const int pos = V_Get_topo_ref(node, 0) != bridge ? 0 : 1;
            V_Set_topo_ref(node, pos, arm);
        }
    }
    V_Delete_record(x);
}

void CommitPolylineMembers(VrRecord* p) {
    VrListlink* l = p->first_listlink;
    const int n = p->member_count;
    for (int i = 0; l && i < n; ++i) {
        VrListlink* next = l->next;
        VrRecord* m = l->member;
        if (m && vrType(m) != VR_CURVE && jpSplitType(m)) commit_split_line(m);
        l = next;
    }
}

void split_and_relink() {
    ForEach(vrTypeBit(VR_CROSSOVER), DissolveCrossover);
    ForEach(vrTypeBit(VR_CIRCLE), [](VrRecord* r) { jpSplit(r).circle_opened = 0; });
    // A split record becomes a group record (a type this scan does not walk),
    // or stays where it is as a polyline member.
    constexpr std::uint16_t kGroups =
        vrTypeBit(VR_LINE_DS) | vrTypeBit(VR_BENT_LINE_DS) | vrTypeBit(VR_ARC_DS) | vrTypeBit(VR_CIRCLE_DS);
    std::vector<JpRetyped> retyped;
    const bool noted = ForEachSplit(vrTypeBit(VR_LINE) | vrTypeBit(VR_BENT_LINE) | vrTypeBit(VR_ARC) | vrTypeBit(VR_CIRCLE),
                                    re_order_split_line, &retyped, kGroups);
    ForEach(vrTypeBit(VR_CURVE), [](VrRecord* c) {
        for (VrRecord* e : {c->line1, c->line2}) {
            if (!e) continue;
            if (jpSplitType(e))
                re_order_split_line(e);
            else
                restore_curve_end(c, e);
        }
    });
    // Pieces are linked as plain lines and arcs, merged junctions leave
    // theirs: only the committed record itself leaves a chain of this scan.
    if (noted)
        ForEachRetyped(retyped, commit_split_line);
    else
        ForEachSplit(kGroups, commit_split_line);
    note_member_junctions();
    ForEach(vrTypeBit(VR_POLYLINE), CommitPolylineMembers);
    ForEach(vrTypeBit(VR_CURVE), [](VrRecord* c) {
        for (VrRecord* e : {c->line1, c->line2})
            if (e && jpSplitType(e)) commit_split_line(e);
    });
    ForEach(vrTypeBit(VR_POLYLINE), update_polyline_ends);
}

}  // namespace

JpWalkOptions& jpWalkOptions() { return vrCtx().state<JpWalkOptions>(); }

void jpEndAt(const VrRecord* r, const VrRecord* j, std::int32_t* x, std::int32_t* y) {
    // Both ends are read and one is picked without a branch: which end
    // meets a junction follows no pattern a predictor learns.
    const bool start = r->start == j;
    const std::int32_t x1 = vrX1(r), y1 = vrY1(r), x2 = vrX2(r), y2 = vrY2(r);
    *x = start ? x1 : x2;
    *y = start ? y1 : y2;
}

bool jpInRange(std::int32_t x, std::int32_t y) { return x >= 0 && x <= VR_COORD_MAX && y >= 0 && y <= VR_COORD_MAX; }

void jpClamp(std::int32_t* x, std::int32_t* y) {
    *x = std::clamp(*x, 0, VR_COORD_MAX);
    *y = std::clamp(*y, 0, VR_COORD_MAX);
}

JpSplitState* JpSplitMap::find(const VrRecord* r) {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(r);; i = (i + 1) & mask) {
        if (slots_[i].key == r) return &slots_[i].state;
        if (!slots_[i].key) return nullptr;
    }
}

JpSplitState& JpSplitMap::operator[](const VrRecord* r) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(r);
    while (slots_[i].key && slots_[i].key != r) i = (i + 1) & mask;
    if (!slots_[i].key) {
        slots_[i].key = r;
        ++size_;
    }
    return slots_[i].state;
}

void JpSplitMap::erase(const VrRecord* r) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(r);
    while (slots_[i].key != r) {
        if (!slots_[i].key) return;
        i = (i + 1) & mask;
    }
    // Each later entry of the run moves into the hole unless its home lies
    // cyclically after the hole, up to where it stands.
    for (std::size_t j = (i + 1) & mask; slots_[j].key; j = (j + 1) & mask) {
        const std::size_t home = Home(slots_[j].key);
        const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot{};
    --size_;
}

void JpSplitMap::Grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t n = old.empty() ? 1024 : old.size() * 2;
    slots_.assign(n, Slot{});
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(n));
    size_ = 0;
    for (const Slot& e : old)
        if (e.key) (*this)[e.key] = e.state;
}

JpSplitState& jpSplit(const VrRecord* r) {
    JpState& s = jpState();
    s.split_seen.add(r);
    return s.split[r];
}

std::uint16_t jpSplitTypeListed(const JpState& s, const VrRecord* r) {
    const JpSplitState* st = s.split.find(r);
    return st ? st->split_type : 0;
}

int jpRefCount(VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->nlinks; }

void jpChangeTypeInScanObject(VrRecord* r, int type) {
    if (vrType(r) == type) return;
    VrObject* saved = V_Get_current_object();
    if (VrRecord* o = V_Get_scan_object(); o && vrType(o) == VR_OBJECT && o != V_Get_object_anchor())
        V_Set_current_object(vrAsObject(o));
    V_Change_record_type(r, type);
    V_Set_current_object(saved);
}

void jpLinkIntoScanObject(VrRecord* first, VrRecord* last) {
    VrObject* saved = V_Get_current_object();
    if (VrRecord* o = V_Get_scan_object(); o && vrType(o) == VR_OBJECT && o != V_Get_object_anchor())
        V_Set_current_object(vrAsObject(o));
    V_Link_chain(first, last);
    V_Set_current_object(saved);
}

namespace {

// The references V_Get_topo_ref gives for positions 0 to jpRefCount(j) - 1,
// read from the slots directly; a continue record missing ends them (its
// positions read as empty).
template <class F>
bool ForEachTopoRef(VrRecord* j, F&& fn) {
    if (vrType(j) == VR_NODE) return fn(j->links[0]) && fn(j->links[1]);
    const int n = j->nlinks;
    if (vrType(j) != VR_BLOB) {
        for (int i = 0; i < n; ++i)  // reports the wrong type
            if (!fn(V_Get_topo_ref(j, i))) return false;
        return true;
    }
    int i = 0;
    for (; i < n && i < VR_INLINE_LINKS; ++i)
        if (!fn(j->links[i])) return false;
    // A blob whose links fit its own slots has its continue field unread.
    for (const VrContinueRecord* c = i < n ? j->cont : nullptr; c && i < n; c = c->next)
        for (int k = 0; k < VR_CONTINUE_LINKS && i < n; ++k, ++i)
            if (!fn(c->links[k])) return false;
    return true;
}

}  // namespace

int classify_junction_links(VrRecord* j) {
    JpState& s = jpState();
    // An end link where the link ends, else a through-link. Picked without
    // a branch: the two alternate unpredictably along a speckled sheet.
    const auto list = [&s, j](VrRecord* r) {
        std::vector<VrRecord*>* lists[2] = {&s.through_list, &s.end_list};
        lists[(r->start == j) | (r->end == j)]->push_back(r);
    };
    // A blob of one plain link (a speckle's end, mostly): what the full
    // pass below gives.
    if (vrType(j) == VR_BLOB && j->nlinks == 1) {
        VrRecord* r = j->links[0];
        if (!r || (vrType(r) != VR_CURVE && vrType(r) != VR_CROSSOVER)) {
            s.end_list.clear();
            s.through_list.clear();
            if (r) list(r);
            s.classified = true;
            return 1;
        }
    }
    // Two plain links (a record passing through, or two ending): one listed
    // twice is a through-link. What the full pass below gives, without its
    // searches.
    if ((vrType(j) == VR_BLOB && j->nlinks == 2) || vrType(j) == VR_NODE) {
        VrRecord* a = j->links[0];
        VrRecord* b = j->links[1];
        const auto plain = [](const VrRecord* r) { return vrType(r) != VR_CURVE && vrType(r) != VR_CROSSOVER; };
        if (a && b && plain(a) && plain(b)) {
            s.end_list.clear();
            s.through_list.clear();
            if (a == b) {
                s.through_list.push_back(a);
            } else {
                list(a);
                list(b);
            }
            s.classified = true;
            return 1;
        }
    }
    s.classified = false;
    // The lists are built on the stack, where their bounds make capacity
    // checks needless, and copied out once; the vectors keep their buffers
    // from junction to junction.
    VrRecord* ends[JP_END_LIST_MAX];
    VrRecord* through[JP_THROUGH_LIST_MAX];
    std::size_t ne = 0, nt = 0;
    // Element by element: the lists are short, and a library copy call
    // costs more than the copy.
    const auto publish = [&] {
        s.end_list.clear();
        for (std::size_t i = 0; i < ne; ++i) s.end_list.push_back(ends[i]);
        s.through_list.clear();
        for (std::size_t i = 0; i < nt; ++i) s.through_list.push_back(through[i]);
    };
    const auto find = [](VrRecord* const* v, std::size_t n, const VrRecord* r) __attribute__((always_inline)) {
        std::size_t i = 0;
        while (i < n && v[i] != r) ++i;
        return i;
    };
    const auto remove_at = [](VrRecord** v, std::size_t& n, std::size_t i) __attribute__((always_inline)) {
        for (--n; i < n; ++i) v[i] = v[i + 1];
    };
    bool curves = false, crossovers = false;
    const auto take = [&](VrRecord* r) __attribute__((always_inline)) {
        if (!r) return true;
        const int t = vrType(r);
        if (t == VR_CROSSOVER) {
            crossovers = true;
            if (find(through, nt, r) != nt) return true;
            if (nt >= JP_THROUGH_LIST_MAX) return false;
            through[nt++] = r;
            return true;
        }
        if (t == VR_CURVE) curves = true;
        if (const std::size_t i = find(ends, ne, r); i != ne) {
            remove_at(ends, ne, i);
            if (nt >= JP_THROUGH_LIST_MAX) return false;
            through[nt++] = r;
        } else {
            if (nt) {
                if (const std::size_t k = find(through, nt, r); k != nt) remove_at(through, nt, k);
            }
            if (ne >= JP_END_LIST_MAX) return false;
            ends[ne++] = r;
        }
        return true;
    };
    if (!ForEachTopoRef(j, take)) {
        publish();
        return 0;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ne; ++i) {
        VrRecord* r = ends[i];
        if (r->start != j && r->end != j) {
            if (nt >= JP_THROUGH_LIST_MAX) {
                publish();
                return 0;
            }
            through[nt++] = r;
        } else {
            ends[kept++] = r;
        }
    }
    ne = kept;
    if (curves) {
        for (std::size_t i = 0; i < ne; ++i) {
            VrRecord*& r = ends[i];
            if (vrType(r) != VR_CURVE) continue;
            if (r->line1 && r->line1->end == j)
                r = r->line1;
            else if (r->line2 && r->line2->end == j)
                r = r->line2;
        }
        std::size_t others = 0;
        for (std::size_t i = 0; i < nt; ++i) {
            VrRecord* r = through[i];
            if (vrType(r) != VR_CURVE) {
                through[others++] = r;
                continue;
            }
            for (VrRecord* e : {r->line1, r->line2}) {
                if (!e) continue;
                if (ne >= JP_END_LIST_MAX) {
                    publish();
                    return 0;
                }
                ends[ne++] = e;
            }
        }
        nt = others;
    }
    if (crossovers) {
        for (std::size_t i = 0; i < nt; ++i) {
            const VrRecord* x = through[i];
            if (vrType(x) != VR_CROSSOVER) continue;
            if (const std::size_t k = find(ends, ne, x->link1); k != ne) remove_at(ends, ne, k);
            if (const std::size_t k = find(ends, ne, x->link2); k != ne) remove_at(ends, ne, k);
        }
    }
    publish();
    s.classified = true;
    return 1;
}

void adopt_owner_geometry(VrRecord* r, VrRecord* owner) {
    vrSetOwnership(r, 0);
    r->owners[0] = nullptr;
    const int otype = vrType(owner);
    const bool arc_group = otype == VR_ARC_DS || otype == VR_CIRCLE_DS;
    if (vrType(r) == VR_ARC && arc_group && owner->shape.radius / 10240 > r->shape.radius) return;
    if (otype == VR_LINE_DS) {
        jpChangeTypeInScanObject(r, VR_LINE);
    } else if (otype == VR_BENT_LINE_DS) {
        jpChangeTypeInScanObject(r, VR_BENT_LINE);
    } else {
        const VrRecord* before_start = r->start;
        const std::int32_t x1 = vrX1(r);
        V_Orient_record(r, owner->refx, owner->refy, vrX1(r), vrY1(r), vrX2(r), vrY2(r));
        if (r->start != before_start || vrX1(r) != x1) SwapEndBits(r);
        jpChangeTypeInScanObject(r, VR_ARC);
    }
    r->refx = owner->refx;
    r->refy = owner->refy;
    r->shape = owner->shape;
    if (owner->regres) {
        if (!r->regres) r->regres = V_Create_regres();
        *r->regres = *owner->regres;
    }
    r->flags |= JP_FIRM;
}

namespace {

// Whether a record a junction can list (curve end records included) has an
// owner: without one, resolve_owner_junction has nothing to do anywhere.
bool Owned(const VrRecord* r) {
    return r->owners[0] || (vrType(r) == VR_CURVE && ((r->line1 && r->line1->owners[0]) ||
                                                      (r->line2 && r->line2->owners[0])));
}

}  // namespace

void refit_moved_records(bool* any_owned) {
    constexpr std::uint16_t lines =
        vrTypeBit(VR_LINE) | vrTypeBit(VR_BENT_LINE) | vrTypeBit(VR_LINE_DS) | vrTypeBit(VR_BENT_LINE_DS);
    constexpr std::uint16_t arcs = vrTypeBit(VR_ARC) | vrTypeBit(VR_CURVE) | vrTypeBit(VR_ARC_DS);
    JpState& s = jpState();
    // A line's refit reads and changes that line alone, so lines given a
    // bit since the last refit are refitted from the list in any order
    // (a curve's end records among them); arcs may change type, which moves
    // them in their chains, so they keep the scan's order.
    const bool listed = s.refit_tracked;
    if (listed) {
        for (VrRecord* r : s.refit)
            if (vrTypeIn(r, lines)) refit_line_ends(r);
    }
    s.refit.clear();
    s.refit_tracked = true;
    // An arc that becomes a line goes to a chain the scan has passed. Asked
    // for owners, the walk takes every record a junction can list: a refit
    // changes no owner, and types are walked in order, so the refits keep
    // theirs.
    const std::uint16_t refit = listed ? arcs : lines | arcs;
    if (any_owned) *any_owned = false;
    ForEachGathered(any_owned ? 0x7FFF & ~kJunctions : refit, [refit, any_owned](VrRecord* r) {
        if (any_owned && !*any_owned && Owned(r)) *any_owned = true;
        if (!vrTypeIn(r, refit)) return;
        switch (vrType(r)) {
            case VR_ARC:
            case VR_ARC_DS:
                refit_arc_ends(r);
                break;
            case VR_CURVE:
                for (VrRecord* e : {r->line1, r->line2})
                    if (e) refit_line_ends(e);
                break;
            default:
                refit_line_ends(r);
                break;
        }
    });
}

void refit_line_ends(VrRecord* r) {
    if (!(r->flags & kRefit)) return;
    std::int32_t x, y;
    if (!(r->flags & JP_START_PINNED)) {
        Project_point_on_line(vrX1(r), vrY1(r), r->refx, r->refy, r->shape.dir.dx, r->shape.dir.dy, &x, &y);
        jpClamp(&x, &y);
        vrSetStartPoint(r, x, y);
    } else if (!(r->flags & JP_END_PINNED)) {
        Project_point_on_line(vrX2(r), vrY2(r), r->refx, r->refy, r->shape.dir.dx, r->shape.dir.dy, &x, &y);
        jpClamp(&x, &y);
        vrSetEndPoint(r, x, y);
    }
    r->refx = Mean(vrX1(r), vrX2(r));
    r->refy = Mean(vrY1(r), vrY2(r));
    std::int16_t ux, uy;
    Direction_vector(vrX1(r) - vrX2(r), vrY1(r) - vrY2(r), &ux, &uy);
    r->shape.dir = {ux, uy};
    r->flags &= static_cast<std::uint16_t>(~kRefit);
}

void arc_to_line(VrRecord* r) {
    r->refx = Mean(vrX1(r), vrX2(r));
    r->refy = Mean(vrY1(r), vrY2(r));
    std::int16_t ux, uy;
    Direction_vector(vrX1(r) - vrX2(r), vrY1(r) - vrY2(r), &ux, &uy);
    r->shape.dir = {ux, uy};
    jpChangeTypeInScanObject(r, vrType(r) == VR_ARC ? VR_LINE : VR_LINE_DS);
}

void refit_arc_ends(VrRecord* r) {
    if (r->flags & kRefit) {
        std::int32_t x, y;
        if (!(r->flags & JP_START_PINNED)) {
            if (Point_toward(vrX1(r), vrY1(r), r->refx, r->refy, r->shape.radius, &x, &y)) {
                jpClamp(&x, &y);
                vrSetStartPoint(r, x, y);
            }
        } else if (!(r->flags & JP_END_PINNED)) {
            if (Point_toward(vrX2(r), vrY2(r), r->refx, r->refy, r->shape.radius, &x, &y)) {
                jpClamp(&x, &y);
                vrSetEndPoint(r, x, y);
            }
        }
        const std::int32_t n = r->regres ? r->regres->n : 0;
        // More than 32767 points of its own leave the two ends no weight.
        const unsigned w = static_cast<unsigned>(std::max(0, (32767 - n) / 2));
        VrRegres acc{}, other{};
        Regres_set_weighted_point(static_cast<unsigned>(vrX1(r) / 1024), static_cast<unsigned>(vrY1(r) / 1024), w,
                                  &acc);
        Regres_set_weighted_point(static_cast<unsigned>(vrX2(r) / 1024), static_cast<unsigned>(vrY2(r) / 1024), w,
                                  &other);
        Regres_add(&acc, &other, &acc);
        if (r->regres) Regres_add(&acc, r->regres, &acc);
        VrArcFit fit{};
        if (Regres_fit_arc(&acc, VR_FIT_EXTENDED, &fit) < 0) {
            arc_to_line(r);
            return;
        }
        const std::int32_t x1 = vrX1(r), y1 = vrY1(r), x2 = vrX2(r), y2 = vrY2(r);
        const double chord_sq = Sqr_dist(x1, y1, x2, y2);
        const double diameter = 2.0 * fit.r;
        std::int32_t cx = fit.cx, cy = fit.cy, radius = fit.r;
        std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
        if (chord_sq > diameter * diameter) {
            // Centre on the chord, and the radius that reaches both ends from it.
            cx = static_cast<std::int32_t>((std::int64_t{x1} + x2 + 1) / 2);
            cy = static_cast<std::int32_t>((std::int64_t{y1} + y2 + 1) / 2);
            radius = static_cast<std::int32_t>(std::lround(std::sqrt(chord_sq) / 2));
        } else if (Intersect_circles(x1, y1, fit.r, x2, y2, fit.r, &ax, &ay, &bx, &by)) {
            const bool first = Is_nearer(fit.cx, fit.cy, ax, ay, bx, by) != 0;
            cx = first ? ax : bx;
            cy = first ? ay : by;
        }
        const std::int32_t old_cx = r->refx, old_cy = r->refy;
        r->refx = cx;
        r->refy = cy;
        r->shape.radius = radius;
        r->flags &= static_cast<std::uint16_t>(~kRefit);
        if (Sqr_dist(old_cx, old_cy, cx, cy) >= static_cast<double>(radius) * radius) {
            arc_to_line(r);
            return;
        }
    }
    if (!vrTypeIn(r, VR_MASK_ARC_LIKE)) return;
    if (!Point_side_of_line(r->refx, r->refy, vrX1(r), vrY1(r), vrX2(r), vrY2(r)) &&
        r->shape.radius / 1024 > r->pntlength)
        arc_to_line(r);
}

void juncproc() {
    JpState& s = jpState();
    s = JpState{};
    vrDropBlobIndexes();
    place_junction_ends();
    split_and_relink();
    ForEach(vrTypeBit(VR_ARC) | vrTypeBit(VR_ARC_DS), [](VrRecord* r) {
        if (std::llabs(std::int64_t{vrX1(r)} - vrX2(r)) <= 1024 && std::llabs(std::int64_t{vrY1(r)} - vrY2(r)) <= 1024)
            arc_to_line(r);
    });
    s = JpState{};
}

void VrProcessJunctions(VrDatabase* db) {
    if (db->junctions_done)
        vrReportError("SOURCE\\vrdbutil", 1000, 6, VR_ERR_INVALID,
                      "VR - VrProcessJunctions: Junction processing already done");
    if (db->extended)
        vrReportError("SOURCE\\vrdbutil", 1005, 6, VR_ERR_INVALID,
                      "VR - VrProcessJunctions: Database already converted to extended integer");
    db->junctions_done = 1;
    db->extended = 1;
    VrStoreSaver saver;
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    V_Keep_best_owners();
    V_Convert_to_extended();
    juncproc();
    db->objects = vrAsObject(V_Get_object_anchor()->next);
}

}  // namespace tw::vr
