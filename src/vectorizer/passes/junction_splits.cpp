// Split records: split points collected during placement become ordered
// pieces, junctions are relinked to them and the pieces are committed,
// into polylines too; curve and polyline ends are repaired afterwards.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vectorizer/passes/junctions_internal.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

// While a record is being split, its first owner slot holds the head of its chain of pieces.
// add_split_point empties the slot and starts the chain, and commit_split_line clears it once the
// pieces are committed.
VrRecord* ChainHead(const VrRecord* r) { return r->owners[0]; }

// A piece starts with no length: both ends sit at the split point and both end pointers name its
// junction. Its real far end is known only after sorting, when re_order_split_line joins each
// piece to the next one.
VrRecord* NewPiece(VrRecord* r, int split_type, std::int32_t x, std::int32_t y, VrRecord* junction) {
    const int type = split_type == 1 ? VR_LINE : split_type == 3 ? VR_ARC : VR_BENT_LINE;
    VrRecord* p = V_Create_record(type);
    p->flags |= VR_FLAG_EXTENDED;
    p->ends.e = {x, y, x, y};
    p->start = p->end = junction;
    p->refx = r->refx;
    p->refy = r->refy;
    p->shape = r->shape;
    p->width = r->width;
    return p;
}

// The first slot of junction j that holds r becomes p; a junction that does
// not hold r is an internal error.
void RelinkSlot(VrRecord* j, VrRecord* r, VrRecord* p) {
    // A small junction is searched once, its slots read directly: r must be
    // among the counted slots, and its first slot is replaced unless, in a
    // blob, an empty slot comes before it.
    if (j && r && (vrType(j) == VR_NODE || (vrType(j) == VR_BLOB && j->nlinks < 64))) {
        int first = -1;
        bool gap = false;
        const int n = jpRefCount(j);
        for (int i = 0; i < n && first < 0; ++i) {
            VrRecord* q = i < VR_INLINE_LINKS ? j->links[i] : V_Get_topo_ref(j, i);
            if (q == r)
                first = i;
            else if (!q && vrType(j) == VR_BLOB)
                gap = true;  // a node's second slot is replaced past an empty first
        }
        if (first >= 0) {
            // Each call replaces one slot at most, which matters at an inner split point where r
            // is listed twice. The piece ending there turns slots [r, r] into [p1, r], and the
            // piece starting there then makes them [p1, p2].
            if (!gap) V_Set_topo_ref(j, first, p);
            return;
        }
    } else if (j && V_Junction_references_record(j, r)) {
        V_Replace_first_topo_reference(j, r, p);
        return;
    }
    vrSetFaultyRecord(j, 1);
    Err_Rtn("counter overflow in re_order_split_line", 59);
}

VrRecord* ChainLast(VrRecord* head) {
    VrRecord* last = head;
    while (last && last->next) last = last->next;
    return last;
}

// Ends of q at junction a, moved to (x, y); records passing the owner or
// polyline of q along.
void ForEachEndAt(VrRecord* q, VrRecord* a, const auto& fn) {
    // A record with both ends at the junction gets two calls, one per end, so its ends count twice
    // in an average taken this way.
    if (q->start == a) fn(q, true);
    if (q->end == a) fn(q, false);
}

void MoveEnd(VrRecord* r, bool start, std::int32_t x, std::int32_t y) {
    if (start)
        vrSetStartPoint(r, x, y);
    else
        vrSetEndPoint(r, x, y);
}

}  // namespace

// Collects one split point at junction b. New pieces go to the front of the chain, so it stands in
// reverse order of the calls until re_order_split_line sorts it.
void add_split_point(VrRecord* r, VrRecord* b) {
    JpSplitState& s = jpSplit(r);
    // A closed circle has no end to cut from, so its first point only opens it: both ends move to
    // b and no piece is made. The second point finds split_type still 0 with circle_opened set,
    // and falls through to start the chain as for an arc.
    if (vrType(r) == VR_CIRCLE && s.split_type == 0 && s.circle_opened == 0) {
        vrSetStartPoint(r, b->cx, b->cy);
        vrSetEndPoint(r, b->cx, b->cy);
        r->start = r->end = b;
        s.circle_opened = 1;
        return;
    }
    if (s.split_type == 0) {
        r->owners[0] = nullptr;
        s.circle_opened = 0;
        const int type = vrType(r);
        s.split_type = type == VR_LINE ? 1 : (type == VR_ARC || type == VR_CIRCLE) ? 3 : 2;
        JpState& st = jpState();
        // The list pairs each split record with the object being scanned. One record that cannot
        // be paired marks the whole list unusable, because an incomplete list would miss a record.
        if (st.split_records_usable) {
            const VrRecord* o = V_Get_scan_object();
            if (o && vrType(o) == VR_OBJECT &&
                vrTypeIn(r, vrTypeBit(VR_LINE) | vrTypeBit(VR_BENT_LINE) | vrTypeBit(VR_ARC) | vrTypeBit(VR_CIRCLE)))
                st.split_records.emplace_back(r, vrAsObject(const_cast<VrRecord*>(o)));
            else
                st.split_records_usable = false;
        }
        // The piece for the record's own beginning carries r itself in place of a junction.
        // re_order_split_line finds it by that mark and then gives it the real start, so the mark
        // must survive until then.
        VrRecord* first = NewPiece(r, s.split_type, vrX1(r), vrY1(r), r);
        first->prev = first->next = nullptr;
        r->owners[0] = first;
    }
    VrRecord* p = NewPiece(r, s.split_type, b->cx, b->cy, b);
    VrRecord* head = r->owners[0];
    p->prev = nullptr;
    p->next = head;
    if (head) head->prev = p;
    r->owners[0] = p;
}

// Maps the direction from the reference point to the record's start onto 0 to 2147483647 for a
// full turn. A point with dx 0 and dy above 0 gives a quarter of the range, about 536870912. A
// start lying on the reference point gets the same key.
std::int32_t angle_key(const VrRecord* r) {
    const double dx = static_cast<double>(std::int64_t{vrX1(r)} - r->refx);
    const double dy = static_cast<double>(std::int64_t{vrY1(r)} - r->refy);
    float a;
    if (dx == 0) {
        a = dy >= 0 ? kHalfPiFloat : kThreeHalfPiFloat;
    } else {
        a = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
        if (a < 0) a += kTwoPiFloat;
    }
    // The angle is a float, so one just below a full turn can round up past the range. The clamp
    // keeps the conversion to 32 bits defined.
    const double key = std::trunc(static_cast<double>(a) / (2 * kPi) * 2147483647.0);
    return static_cast<std::int32_t>(std::clamp(key, 0.0, 2147483647.0));
}

// The key is the distance from the record's start, so ascending order follows the record whichever
// way it runs. With a start at x 100, pieces at 40 and 70 get keys 60 and 30, and the one at 70
// comes first.
std::int32_t split_key_x(const VrRecord* p) {
    return static_cast<std::int32_t>(std::llabs(std::int64_t{vrX1(p)} - jpState().sort_reference));
}

std::int32_t split_key_y(const VrRecord* p) {
    return static_cast<std::int32_t>(std::llabs(std::int64_t{vrY1(p)} - jpState().sort_reference));
}

// Measures how far the angle has fallen from the arc's start, so pieces are ordered by decreasing
// angle. With a reference of 500, a key of 300 gives 200, while a key of 700 gives -200, which
// wraps to 2147483447 and sorts near the end.
std::int32_t split_key_angle(const VrRecord* p) {
    std::int32_t k = jpState().sort_reference - angle_key(p);
    if (k < 0) k += 2147483647;
    return k;
}

// Compares instead of subtracting, since the difference of two 32-bit keys could overflow.
int compare_key_ascending(std::int32_t a, std::int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int compare_key_descending(std::int32_t a, std::int32_t b) { return compare_key_ascending(b, a); }

namespace {

// Rewrites both links of each record to match the vector, which must not be empty.
VrRecord* Relink(std::vector<VrRecord*>& order) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i]->prev = i ? order[i - 1] : nullptr;
        order[i]->next = i + 1 < order.size() ? order[i + 1] : nullptr;
    }
    return order.front();
}

}  // namespace

// Returns the new head, and the old head pointer may afterwards name any piece in the chain. The
// angle and distance keys read jpState().sort_reference, so it must be set before the call.
VrRecord* sort_list_by_key(VrRecord* head, JpKeyFn key, JpCompareFn compare) {
    if (!head) return nullptr;
    if (!head->next) {
        head->prev = nullptr;
        return head;
    }
    if (!head->next->next) {
        VrRecord* second = head->next;
        if (compare(key(head), key(second)) > 0) {
            std::vector<VrRecord*> order{second, head};
            return Relink(order);
        }
        return head;
    }
    std::vector<std::pair<VrRecord*, std::int32_t>>& pairs = jpState().sort_buffer;
    pairs.clear();
    // Each key is computed once here, so an angle key does not repeat its arctangent at every
    // comparison.
    for (VrRecord* p = head; p; p = p->next) pairs.emplace_back(p, key(p));
    // Stable: pieces with equal keys keep their chain order. Most records
    // have a few pieces, which an insertion sort orders without a buffer.
    if (pairs.size() <= 32) {
        for (std::size_t i = 1; i < pairs.size(); ++i) {
            const auto v = pairs[i];
            std::size_t k = i;
            // Only a strictly greater key is shifted, which is what keeps equal keys in chain
            // order.
            for (; k > 0 && compare(pairs[k - 1].second, v.second) > 0; --k) pairs[k] = pairs[k - 1];
            pairs[k] = v;
        }
    } else {
        std::stable_sort(pairs.begin(), pairs.end(),
                         [compare](const auto& x, const auto& y) { return compare(x.second, y.second) < 0; });
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairs[i].first->prev = i ? pairs[i - 1].first : nullptr;
        pairs[i].first->next = i + 1 < pairs.size() ? pairs[i + 1].first : nullptr;
    }
    return pairs.front().first;
}

VrRecord* sort_list(VrRecord* head, int (*compare)(VrRecord* const*, VrRecord* const*)) {
    if (!head) return nullptr;
    std::vector<VrRecord*> order;
    for (VrRecord* p = head; p; p = p->next) order.push_back(p);
    std::stable_sort(order.begin(), order.end(),
                     [compare](VrRecord* const& a, VrRecord* const& b) { return compare(&a, &b) < 0; });
    return Relink(order);
}

// Turns the loose chain of split points into consecutive pieces that cover r from start to end,
// and gives them r's slots in the junctions. commit_split_line expects the chain in this state.
void re_order_split_line(VrRecord* r) {
    if (!r->start && !r->end) return;
    JpState& st = jpState();
    JpSplitState& s = jpSplit(r);
    s.curve_end = jpIsCurveEnd(r);
    JpKeyFn key;
    if (s.split_type == 3) {
        st.sort_reference = angle_key(r);
        // A straight or bent record is sorted along the axis its direction covers most, where the
        // split points lie furthest apart. On a nearly level line the y values could be almost
        // equal and give no usable order.
        key = split_key_angle;
    } else if (std::abs(int{r->shape.dir.dx}) > std::abs(int{r->shape.dir.dy})) {
        st.sort_reference = vrX1(r);
        key = split_key_x;
    } else {
        st.sort_reference = vrY1(r);
        key = split_key_y;
    }
    VrRecord* head = sort_list_by_key(ChainHead(r), key, compare_key_ascending);

    VrRecord* first = head;
    while (first && first->start != r) first = first->next;
    // The beginning piece has key 0, but so has a split point at the same coordinate. Being the
    // oldest, the beginning piece stands last in the unsorted chain, and the stable sort leaves it
    // behind its equals, so it is moved to the front by hand.
    if (first && first != head) {
        first->prev->next = first->next;
        if (first->next) first->next->prev = first->prev;
        first->prev = nullptr;
        first->next = head;
        head->prev = first;
        head = first;
    }
    if (!head) return;
    head->start = r->start;
    vrSetStartPoint(head, vrX1(r), vrY1(r));

    const bool curve_end = s.curve_end;
    // For a record that ends a curve, the start pointer names the curve and not a junction.
    VrRecord* curve = curve_end ? r->start : nullptr;
    for (VrRecord* p = head; p; p = p->next) {
        p->width = r->width;
        // Inner ends lie on split points and stay pinned. The outermost ends are unpinned further
        // down if r itself was not pinned there.
        p->flags |= JP_START_PINNED | JP_END_PINNED;
        if (curve_end) {
            if (curve->polyline || r->polyline) vrSetOwnership(p, 1);
        } else {
            // Outside a polyline r lives on as the owner of its pieces. Inside one it is replaced
            // by them, so they must not point back to it.
            if (!r->polyline) p->owners[0] = r;
            vrSetOwnership(p, 1);
        }
        // The first piece of a curve end starts at the curve, which has no junction slots to
        // relink.
        if (!(curve_end && p == head)) RelinkSlot(p->start, r, p);
        if (p->next) {
            p->end = p->next->start;
            vrSetEndPoint(p, vrX1(p->next), vrY1(p->next));
        } else {
            p->end = r->end;
            vrSetEndPoint(p, vrX2(r), vrY2(r));
        }
        RelinkSlot(p->end, r, p);
    }

    if (curve_end) {
        // The curve takes over the first piece: its end on this side moves out to the first split
        // junction, r is shortened to the same point, and only the remaining pieces stay in the
        // chain.
        if (r == curve->line1) {
            curve->start = head->end;
            vrSetStartPoint(curve, vrX2(head), vrY2(head));
            curve->flags |= JP_START_PINNED;
        } else {
            curve->end = head->end;
            vrSetEndPoint(curve, vrX2(head), vrY2(head));
            curve->flags |= JP_END_PINNED;
        }
        r->end = head->end;
        vrSetEndPoint(r, vrX2(head), vrY2(head));
        // The loop above has put the first piece in this slot. The slot must pass to the curve
        // before the piece is freed, or the junction would list a freed record.
        RelinkSlot(head->end, head, curve);
        VrRecord* second = head->next;
        V_Free_record(head);
        // With a single piece nothing is left, the chain becomes empty, and commit_split_line then
        // has nothing to link.
        head = second;
        if (head) head->prev = nullptr;
        if (!(r->flags & JP_END_PINNED) && head)
            ChainLast(head)->flags &= static_cast<std::uint16_t>(~JP_END_PINNED);
    } else {
        if (!r->polyline) {
            const int type = vrType(r);
            jpChangeTypeInScanObject(r, type == VR_LINE ? VR_LINE_DS
                                        : type == VR_BENT_LINE ? VR_BENT_LINE_DS
                                        : type == VR_ARC ? VR_ARC_DS
                                                         : VR_CIRCLE_DS);
        }
        if (!(r->flags & JP_END_PINNED)) ChainLast(head)->flags &= static_cast<std::uint16_t>(~JP_END_PINNED);
        if (!(r->flags & JP_START_PINNED)) head->flags &= static_cast<std::uint16_t>(~JP_START_PINNED);
    }
    r->owners[0] = head;
}

// Moves everything b lists into a and deletes b, so callers must go on with a. Nodes become blobs
// first, so that a can take the added slots.
void merge_junctions(VrRecord* a, VrRecord* b) {
    if (vrType(a) == VR_NODE) V_Node_to_blob(a);
    if (vrType(b) == VR_NODE) V_Node_to_blob(b);
    a->merged_chains = static_cast<std::int16_t>(a->merged_chains + b->merged_chains);
    for (int i = 0; i < b->nlinks; ++i) V_Add_topo_ref(a, V_Get_topo_ref(b, i));
    if (b->shapes) {
        VrShape** tail = &a->shapes;
        while (*tail) tail = &(*tail)->next;
        *tail = b->shapes;
        // The shapes now hang on a, so b must let go of them before it is deleted.
        b->shapes = nullptr;
    }
    // a now lists what b listed, the members noted at b among them.
    JpState& s = jpState();
    if (const auto it = s.junction_members.find(b); it != s.junction_members.end()) {
        // The list is moved out before the erase, and adding an entry for a below may rehash the
        // table, so no reference into it is kept. A member noted at both junctions then names a
        // twice, which is harmless: RelistPieces finds no slot left the second time.
        const std::vector<const VrRecord*> members = std::move(it->second);
        s.junction_members.erase(it);
        for (const VrRecord* q : members) {
            if (const auto at = s.member_junctions.find(q); at != s.member_junctions.end())
                std::replace(at->second.begin(), at->second.end(), b, a);
            s.junction_members[a].push_back(q);
        }
    }
    // From here on b is only an address to compare with and must not be read.
    V_Delete_record(b);

    // The walks below change records a lists, never its slots: its links are
    // read once, in one pass over the slots, where each position read on its
    // own would walk the continue records up to it.
    std::vector<VrRecord*>& listed = s.merge_links;
    listed.clear();
    {
        const int count = a->nlinks;
        BlobSlots slots(a);
        for (int i = 0; i < count; ++i, slots.next()) {
            VrRecord** slot = slots.get();
            if (!slot) break;  // a missing continue record: the positions after it read as empty
            if (*slot) listed.push_back(*slot);
        }
    }
    auto rename = [&](VrRecord* r) {
        if (!r) return;
        if (r->start == b) r->start = a;
        if (r->end == b) r->end = a;
    };
    for (VrRecord* q : listed) {
        // These are noted before rename, which overwrites the pointers they test. A curve's end
        // lines also carry the junction, in their end pointer, and need the same change.
        const bool start_b = q->start == b, end_b = q->end == b;
        rename(q);
        if (vrType(q) == VR_CURVE) {
            if (start_b && q->line1) q->line1->end = a;
            if (end_b && q->line2) q->line2->end = a;
        } else {
            rename(q->owners[0]);
            rename(q->polyline);
        }
    }

    // The new centre is the mean of the ends meeting at a: ends at (10, 0), (20, 0) and (30, 6)
    // give (20, 2). Sums are 64-bit because many 32-bit coordinates could overflow, and the
    // division drops any fraction.
    std::int64_t sx = 0, sy = 0, count = 0;
    for (VrRecord* q : listed) {
        ForEachEndAt(q, a, [&](VrRecord* r, bool start) {
            sx += start ? vrX1(r) : vrX2(r);
            sy += start ? vrY1(r) : vrY2(r);
            ++count;
        });
    }
    // With no end at a there is nothing to average, so a keeps its old centre.
    if (count == 0) return;
    a->cx = static_cast<std::int32_t>(sx / count);
    a->cy = static_cast<std::int32_t>(sy / count);
    const std::int32_t cx = a->cx, cy = a->cy;
    for (VrRecord* q : listed) {
        ForEachEndAt(q, a, [&](VrRecord* r, bool start) { MoveEnd(r, start, cx, cy); });
        if (vrType(q) == VR_CURVE) {
            if (q->start == a && q->line1) vrSetEndPoint(q->line1, cx, cy);
            if (q->end == a && q->line2) vrSetEndPoint(q->line2, cx, cy);
        } else {
            for (VrRecord* o : {q->owners[0], q->polyline})
                if (o) ForEachEndAt(o, a, [&](VrRecord* r, bool start) { MoveEnd(r, start, cx, cy); });
        }
    }
}

namespace {

// Must agree with the test in commit_split_line and with the replace case of
// insert_pieces_in_polyline, since both decide on the same deletion.
bool DeletedForItsPieces(const VrRecord* r) {
    return vrType(r) != VR_CURVE && jpSplitType(r) && !jpSplit(r).curve_end && r->polyline && r->listlink;
}

// Treats the piece as the straight segment between its ends, so an arc is measured by its chord.
// From (13, 4) to the segment (0, 0) to (10, 0), t is 1.3, clamped to 1, and the result is 9 + 16
// = 25. A piece without length counts as its start point.
double DistanceSqToPiece(std::int32_t x, std::int32_t y, const VrRecord* p) {
    const double ax = vrX1(p), ay = vrY1(p), dx = vrX2(p) - ax, dy = vrY2(p) - ay;
    const double len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0.0;
    const double ex = ax + t * dx - x, ey = ay + t * dy - y;
    return ex * ex + ey * ey;
}

// Every junction still listing r, a member about to be deleted for its
// pieces, lists the piece that passes nearest to it instead.
void RelistPieces(VrRecord* r, const std::vector<VrRecord*>& pieces) {
    JpState& s = jpState();
    const auto it = s.member_junctions.find(r);
    if (it == s.member_junctions.end()) return;
    for (VrRecord* j : it->second) {
        VrRecord* nearest = nullptr;
        double best = 0;
        for (VrRecord* p : pieces) {
            const double d = DistanceSqToPiece(j->cx, j->cy, p);
            if (!nearest || d < best) {
                nearest = p;
                best = d;
            }
        }
        for (int i = 0, n = jpRefCount(j); i < n; ++i)
            if (V_Get_topo_ref(j, i) == r) V_Set_topo_ref(j, i, nearest);
    }
    s.member_junctions.erase(it);
}

}  // namespace

// Fills two tables in opposite directions: member to junctions for RelistPieces, and junction to
// members for merge_junctions, which keeps the first one right when a junction disappears. It has
// to run before the members are deleted.
void note_member_junctions() {
    JpState& s = jpState();
    s.member_junctions.clear();
    s.junction_members.clear();
    // Such a member is a split record not ending a curve. The records are not
    // read here: a key may name a record freed since it was split.
    std::unordered_set<const VrRecord*> split;
    s.split.for_each([&split](const VrRecord* r, const JpSplitState& st) {
        if (st.split_type && !st.curve_end) split.insert(r);
    });
    if (split.empty()) return;
    // What is noted does not depend on the order junctions are met in: each
    // junction notes its own members, and only look-ups read the tables.
    V_Begin_scan(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), 0);
    while (VrRecord* j = V_Next_record()) {
        for (int i = 0, n = jpRefCount(j); i < n; ++i) {
            VrRecord* q = V_Get_topo_ref(j, i);
            if (!q || !split.count(q) || !DeletedForItsPieces(q)) continue;
            std::vector<VrRecord*>& at = s.member_junctions[q];
            // All slots of one junction are read in a row, so looking at the last entry is enough
            // to avoid noting it twice.
            if (!at.empty() && at.back() == j) continue;
            at.push_back(j);
            s.junction_members[j].push_back(q);
        }
    }
    V_End_scan();
}

// Puts the pieces into the ring of the polyline that holds r or, for a curve end, the curve. A
// member that is replaced is deleted here, so the caller must not touch r afterwards.
void insert_pieces_in_polyline(VrRecord* r) {
    VrRecord* head = ChainHead(r);
    if (!head) return;
    // Most split records are in no polyline: their pieces are not gathered.
    const bool curve_end = jpSplit(r).curve_end;
    if (curve_end ? !r->start->polyline : !r->polyline) return;
    JpState& s = jpState();
    std::vector<VrRecord*>& pieces = s.polyline_pieces;
    pieces.clear();
    for (VrRecord* p = head; p; p = p->next) pieces.push_back(p);
    const int count = static_cast<int>(pieces.size());

    VrRecord* poly = nullptr;
    VrListlink* anchor = nullptr;
    VrRecord* anchor_member = nullptr;
    bool chain_order = true, after = true, replace = false;
    if (curve_end && r->start->polyline) {
        VrRecord* curve = r->start;
        poly = curve->polyline;
        anchor = curve->listlink;
        anchor_member = curve;
        const bool forward = anchor && (anchor->flags & 1);
        const bool first_end = r == curve->line1;
        // Pieces of a curve end run outward from the curve. In a forward curve, those of line2
        // follow it in chain order, while those of line1 go before it, outermost first and marked
        // as running backward. A backward curve swaps the two cases.
        chain_order = forward ? !first_end : first_end;
        after = chain_order;
        poly->member_count += count;
    } else if (!curve_end && r->polyline) {
        poly = r->polyline;
        anchor = r->listlink;
        anchor_member = r;
        chain_order = anchor && (anchor->flags & 1);
        replace = true;
        // The pieces take the place of r, so three pieces add two members.
        poly->member_count += count - 1;
    } else {
        return;
    }
    if (!anchor) return;

    // Ring order of the new links.
    std::vector<VrListlink*>& links = s.polyline_links;
    links.clear();
    for (int i = 0; i < count; ++i) {
        VrRecord* p = chain_order ? pieces[static_cast<std::size_t>(i)] : pieces[static_cast<std::size_t>(count - 1 - i)];
        VrListlink* l = V_Create_listlink();
        l->member = p;
        l->flags = chain_order ? 1 : 0;
        p->listlink = l;
        p->polyline = poly;
        links.push_back(l);
    }
    VrListlink* before = after ? anchor : anchor->prev;
    VrListlink* behind = after ? anchor->next : anchor;
    if (replace) {
        before = anchor->prev;
        behind = anchor->next;
    }
    // The lone link points to itself and is about to be freed, so the new links are closed into a
    // ring among themselves.
    if (replace && before == anchor) {
        // The member was alone in its ring.
        before = links.back();
        behind = links.front();
    }
    for (int i = 0; i < count; ++i) {
        links[static_cast<std::size_t>(i)]->prev = i ? links[static_cast<std::size_t>(i - 1)] : before;
        links[static_cast<std::size_t>(i)]->next = i + 1 < count ? links[static_cast<std::size_t>(i + 1)] : behind;
    }
    before->next = links.front();
    behind->prev = links.back();

    // The first link changes if its member is replaced or if pieces go in front of it. Pieces
    // placed behind a curve leave it first.
    if (poly->first_listlink == anchor) {
        if (chain_order && replace)
            poly->first_listlink = links.front();
        else if (!chain_order && (anchor_member == r || vrType(anchor_member) == VR_CURVE))
            poly->first_listlink = links.front();
    }
    if (replace) {
        // The order matters: other junctions are switched to a piece while r still exists, and the
        // split state, keyed by r's address, is dropped before r is deleted.
        RelistPieces(r, pieces);
        V_Free_listlink(anchor);
        r->listlink = nullptr;
        jpState().split.erase(r);
        V_Delete_record(r);
    }
}

// Expects a chain ordered by re_order_split_line. It drops pieces without length, puts the rest
// into a polyline if there is one, links them into the store and ends the split state of r. The
// current object is changed meanwhile and restored on both ways out.
void commit_split_line(VrRecord* r) {
    VrObject* saved = V_Get_current_object();
    if (VrRecord* o = V_Get_scan_object(); o && vrType(o) == VR_OBJECT && o != V_Get_object_anchor())
        V_Set_current_object(vrAsObject(o));

    VrRecord* head = ChainHead(r);
    for (VrRecord* p = head; p;) {
        VrRecord* next = p->next;
        // Such a piece joins two junctions at the same point, so they are merged and the piece is
        // removed from the survivor's slots before it is freed. The merge can move the ends of
        // neighbouring pieces, and later ones are tested with their moved ends.
        if (vrX1(p) == vrX2(p) && vrY1(p) == vrY2(p)) {
            if (p->start && p->end && p->start != p->end) merge_junctions(p->start, p->end);
            if (p->start) {
                if (vrType(p->start) == VR_NODE) V_Node_to_blob(p->start);
                V_Remove_topo_references(p->start, p);
            }
            if (p->prev) p->prev->next = p->next;
            if (p->next) p->next->prev = p->prev;
            if (p == head) head = p->next;
            V_Free_record(p);
        }
        p = next;
    }
    r->owners[0] = head;
    if (head) {
        VrRecord* last = ChainLast(head);
        const bool arcs = vrType(head) == VR_ARC;
        std::vector<VrRecord*>& pieces = jpState().arc_pieces;
        pieces.clear();
        if (arcs)
            for (VrRecord* p = head; p; p = p->next) pieces.push_back(p);
        // Worked out beforehand, because the next call may delete r and its fields could then no
        // longer be read.
        const bool deletes_r = !jpSplit(r).curve_end && r->polyline && r->listlink;
        insert_pieces_in_polyline(r);
        V_Link_chain(head, last);
        // Arcs spanning at most 3072 units on both axes become lines. This comes after linking and
        // uses the list gathered earlier, so it does not depend on the chain links.
        if (arcs)
            for (VrRecord* p : pieces)
                if (std::llabs(std::int64_t{vrX1(p)} - vrX2(p)) <= 3072 &&
                    std::llabs(std::int64_t{vrY1(p)} - vrY2(p)) <= 3072)
                    arc_to_line(p);
        // r no longer exists here and its split state is already erased, so the clean-up below
        // must be skipped.
        if (deletes_r) {
            V_Set_current_object(saved);
            return;
        }
    }
    r->owners[0] = nullptr;
    jpState().split.erase(r);
    V_Set_current_object(saved);
}

// Copies the outer end of end line e back to its curve c: line1 gives the curve's start, otherwise
// its end is set. The junction there then lists the curve in place of the line. Pin flags are only
// added, never cleared.
void restore_curve_end(VrRecord* c, VrRecord* e) {
    if (e == c->line1) {
        c->start = e->end;
        vrSetStartPoint(c, vrX2(e), vrY2(e));
        if (e->flags & JP_END_PINNED) c->flags |= JP_START_PINNED;
    } else {
        c->end = e->end;
        vrSetEndPoint(c, vrX2(e), vrY2(e));
        if (e->flags & JP_END_PINNED) c->flags |= JP_END_PINNED;
    }
    if (e->end && V_Junction_references_record(e->end, e)) V_Replace_first_topo_reference(e->end, e, c);
}

// Takes a polyline's ends from the first and last links of its ring, the last being the one before
// the first. With one member both are the same link.
void update_polyline_ends(VrRecord* p) {
    VrListlink* first = p->first_listlink;
    if (!first || !first->prev) return;
    VrRecord* m1 = first->member;
    VrRecord* mn = first->prev->member;
    if (m1) {
        if (first->flags & 1) {
            p->start = m1->start;
            vrSetStartPoint(p, vrX1(m1), vrY1(m1));
            if (m1->flags & JP_START_PINNED) p->flags |= JP_START_PINNED;
        } else {
            // A member running backward meets the polyline's start with its own end, so position,
            // junction and pin flag all come from that end. The last member is mirrored in the
            // same way below.
            p->start = m1->end;
            vrSetStartPoint(p, vrX2(m1), vrY2(m1));
            if (m1->flags & JP_END_PINNED) p->flags |= JP_START_PINNED;
        }
    }
    if (mn) {
        if (first->prev->flags & 1) {
            p->end = mn->end;
            vrSetEndPoint(p, vrX2(mn), vrY2(mn));
            if (mn->flags & JP_END_PINNED) p->flags |= JP_END_PINNED;
        } else {
            p->end = mn->start;
            vrSetEndPoint(p, vrX1(mn), vrY1(mn));
            if (mn->flags & JP_START_PINNED) p->flags |= JP_END_PINNED;
        }
    }
}

}  // namespace tw::vr
