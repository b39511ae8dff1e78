// Overlap resolution of desegmentation records: owned self-loops, shared end
// links, contained records and partial overlaps.
#include "vectorizer/passes/deseg_overlaps.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/internal/owner_counts.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr int kMaxWalk = 20;

bool IsCircleDeseg(const VrRecord* r) { return vrType(r) == VR_CIRCLE_DS; }

OwnerCounts* g_owner_counts = nullptr;  // set during Resolve_deseg_overlaps' pair sweep

bool Passes(VrRecord* owner, VrRecord* junction) {
    if (!junction) return false;
    if (g_owner_counts && vrType(junction) == VR_BLOB && junction->nlinks >= OwnerCounts::kBusy)
        return g_owner_counts->Passes(owner, junction);
    return V_Owner_passes_junction(owner, junction);
}

VrRecord* OtherJunction(const VrRecord* link, const VrRecord* j) { return link->start == j ? link->end : link->start; }

std::int32_t Clamp16(std::int32_t v) { return std::clamp(v, 0, 65535); }

// A copy of link with its own accumulator, linked into the current object.
VrRecord* CopyLink(VrRecord* link) {
    VrRecord* copy = V_Create_record(vrType(link));
    *copy = *link;
    copy->prev = copy->next = nullptr;
    copy->regres = nullptr;
    if (link->regres) {
        copy->regres = V_Create_regres();
        *copy->regres = *link->regres;
    }
    V_Link_record(copy);
    return copy;
}

VrRecord* NewNode(std::int32_t x, std::int32_t y, std::uint16_t width, VrRecord* l0, VrRecord* l1) {
    VrRecord* n = V_Create_record(VR_NODE);
    n->cx = x;
    n->cy = y;
    n->width = width;
    n->links[0] = l0;
    n->links[1] = l1;
    V_Link_record(n);
    return n;
}

void SetStart(VrRecord* r, VrRecord* j, std::int32_t x, std::int32_t y) {
    r->start = j;
    vrSetStartPoint(r, x, y);
}

void SetEnd(VrRecord* r, VrRecord* j, std::int32_t x, std::int32_t y) {
    r->end = j;
    vrSetEndPoint(r, x, y);
}

// The projection on a line record's line, or on the circle of any other
// record carrying a centre and a radius; the point itself when it is the centre.
void ProjectOn(const VrRecord* r, bool line, std::int32_t x, std::int32_t y, std::int32_t* ox, std::int32_t* oy) {
    *ox = x;
    *oy = y;
    if (line)
        Project_point_on_line(x, y, r->refx, r->refy, r->shape.dir.dx, r->shape.dir.dy, ox, oy);
    else
        Point_toward(x, y, r->refx, r->refy, r->shape.radius, ox, oy);
    *ox = Clamp16(*ox);
    *oy = Clamp16(*oy);
}

// The walk over the links owned by both records, from junction `from`: at each
// junction the first reference that is not the link just walked and is owned
// by both. False when it would take more than 20 links.
struct Walk {
    std::vector<VrRecord*> links;
    std::vector<VrRecord*> junctions;  // junctions[k]: reached after links[k]
};

VrRecord* NextCommon(VrRecord* j, VrRecord* prev, VrRecord* p0, VrRecord* p1) {
    for (int i = 0;; ++i) {
        VrRecord* k = V_Get_topo_ref(j, i);
        if (!k) return nullptr;
        if (k != prev && V_Has_owner(k, p0) && V_Has_owner(k, p1)) return k;
    }
}

// A record branching off the common run at j: a reference other than the
// links walked in and out that belongs to p0 or p1.
bool Branches(VrRecord* j, VrRecord* in, VrRecord* out, VrRecord* p0, VrRecord* p1) {
    for (int i = 0;; ++i) {
        VrRecord* k = V_Get_topo_ref(j, i);
        if (!k) return false;
        if (k != in && k != out && (V_Has_owner(k, p0) || V_Has_owner(k, p1))) return true;
    }
}

bool WalkCommon(VrRecord* from, VrRecord* p0, VrRecord* p1, bool branch_test, Walk* w) {
    VrRecord* j = from;
    VrRecord* prev = nullptr;
    for (;;) {
        VrRecord* k = NextCommon(j, prev, p0, p1);
        if (!k) return true;
        if (branch_test && prev && Branches(j, prev, k, p0, p1)) return false;
        if (static_cast<int>(w->links.size()) == kMaxWalk) return false;
        w->links.push_back(k);
        j = OtherJunction(k, j);
        w->junctions.push_back(j);
        prev = k;
    }
}

int PointCount(const VrRecord* r) { return r->pntlength; }

void DeleteDeseg(VrRecord* r) {
    // The walk took the record's own links; anything else still naming it
    // would hold a dangling owner.
    vrPurgeOwner(r);
    V_Delete_record(r);
}

// Both sweeps act on owned lines and arcs only: a lone object without one
// (a speckle, mostly) needs neither.
bool LoneObjectWithoutOwnedLinks() {
    const VrObject* o = V_Lone_object();
    return o && Object_without_owned_links(o);
}

}  // namespace

bool Object_without_owned_links(const VrObject* o) {
    for (int t : {VR_LINE, VR_BENT_LINE, VR_ARC})
        for (const VrRecord* r = o->chains[t]; r; r = r->next)
            if (r->owners[0]) return false;
    return true;
}

void Move_deseg_start(VrRecord* deseg, VrRecord* link, VrRecord* junction) {
    const bool first = link->start == junction;
    SetStart(deseg, junction, first ? vrX1(link) : vrX2(link), first ? vrY1(link) : vrY2(link));
}

void Move_deseg_end(VrRecord* deseg, VrRecord* link, VrRecord* junction) {
    const bool first = link->start == junction;
    SetEnd(deseg, junction, first ? vrX1(link) : vrX2(link), first ? vrY1(link) : vrY2(link));
}

void Orient_link_to_owner(VrRecord* k, VrRecord* owner, std::int32_t cx, std::int32_t cy) {
    bool swap;
    if (vrType(owner) == VR_LINE_DS) {
        const std::int32_t ox1 = vrX1(owner), oy1 = vrY1(owner), ox2 = vrX2(owner), oy2 = vrY2(owner);
        const bool use_x = std::abs(oy1 - oy2) < std::abs(ox1 - ox2);
        const std::int32_t o1 = use_x ? ox1 : oy1, o2 = use_x ? ox2 : oy2;
        const std::int32_t k1 = use_x ? vrX1(k) : vrY1(k), k2 = use_x ? vrX2(k) : vrY2(k);
        swap = (o2 < o1 && k2 > k1) || (o2 > o1 && k2 < k1);
    } else {
        const int q = Point_side_of_line(owner->refx, owner->refy, vrX1(k), vrY1(k), cx, cy);
        if (vrType(k) == VR_ARC)
            swap = q != Point_side_of_line(k->refx, k->refy, vrX1(k), vrY1(k), cx, cy);
        else
            swap = q == 0;
    }
    if (!swap) return;
    const std::int32_t x1 = vrX1(k), y1 = vrY1(k);
    vrSetStartPoint(k, vrX2(k), vrY2(k));
    vrSetEndPoint(k, x1, y1);
    std::swap(k->start, k->end);
}

int Split_shared_end_link(VrRecord* l, VrRecord* p0, VrRecord* p1) {
    if (!V_Records_share_junction(l, p0) || !V_Records_share_junction(l, p1) || V_Records_share_junction(p0, p1) ||
        IsCircleDeseg(p0) || IsCircleDeseg(p1))
        return 0;
    VrRecord* lp = CopyLink(l);
    std::int32_t cx, cy;
    ProjectOn(l, vrType(l) == VR_LINE, (vrX1(l) + vrX2(l)) / 2, (vrY1(l) + vrY2(l)) / 2, &cx, &cy);
    VrRecord* n = NewNode(cx, cy, l->width, l, lp);
    for (VrRecord* p : {p0, p1}) {
        if (p->start == l->start) {
            SetStart(p, n, cx, cy);
            V_Remove_owner(l, p);
        } else if (p->end == l->start) {
            SetEnd(p, n, cx, cy);
            V_Remove_owner(l, p);
        } else if (p->start == l->end) {
            SetStart(p, n, cx, cy);
            V_Remove_owner(lp, p);
        } else if (p->end == l->end) {
            SetEnd(p, n, cx, cy);
            V_Remove_owner(lp, p);
        }
    }
    SetEnd(l, n, cx, cy);
    SetStart(lp, n, cx, cy);
    if (lp->end) V_Replace_first_topo_reference(lp->end, l, lp);
    return 1;
}

int Drop_contained_deseg(VrRecord*, VrRecord* p0, VrRecord* p1) {
    const bool a = Passes(p1, p0->start) && Passes(p1, p0->end);
    const bool b = Passes(p0, p1->start) && Passes(p0, p1->end);
    if (!a && !b) return 0;
    VrRecord* inner = a ? p0 : p1;
    Walk w;
    if (!WalkCommon(inner->start, p0, p1, false, &w)) return 0;
    const VrRecord* last = w.junctions.empty() ? inner->start : w.junctions.back();
    if (last != inner->end || !inner->regres) return 0;
    int points = 0;
    for (VrRecord* k : w.links) points += PointCount(k);
    if (points != inner->regres->n) return 0;
    for (VrRecord* k : w.links) V_Remove_owner(k, inner);
    DeleteDeseg(inner);
    return 1;
}

int Cut_partial_overlap(VrRecord*, VrRecord* p0, VrRecord* p1) {
    if (IsCircleDeseg(p0) || IsCircleDeseg(p1)) return 0;
    const bool t0s = Passes(p1, p0->start), t0e = Passes(p1, p0->end);
    const bool t1s = Passes(p0, p1->start), t1e = Passes(p0, p1->end);
    if (!((t0s || t0e) && (t1s || t1e))) return 0;
    VrRecord* j0 = t0s ? p0->start : p0->end;
    VrRecord* j1 = t1s ? p1->start : p1->end;

    Walk w;
    if (!WalkCommon(j0, p0, p1, true, &w) || w.links.empty() || w.junctions.back() != j1) return 0;
    const int n = static_cast<int>(w.links.size());
    std::int64_t total = 0;
    for (VrRecord* k : w.links) total += PointCount(k);

    // The junction nearest the middle of the run, real (a blob of three or
    // more links) and simple apart; the first on ties.
    int best[2] = {-1, -1};
    std::int64_t best_d[2] = {0, 0};
    std::int64_t c = 0;
    for (int k = 0; k + 1 < n; ++k) {
        c += PointCount(w.links[k]);
        const std::int64_t d = std::llabs(total - 2 * c);
        VrRecord* j = w.junctions[k];
        const int cls = vrType(j) == VR_BLOB && j->nlinks >= 3 ? 0 : 1;
        if (best[cls] < 0 || d < best_d[cls]) {
            best[cls] = k;
            best_d[cls] = d;
        }
    }
    for (int cls = 0; cls < 2; ++cls) {
        if (best[cls] < 0 || 2 * best_d[cls] >= total) continue;
        const int s = best[cls];
        VrRecord* js = w.junctions[s];
        if (t0s)
            Move_deseg_start(p0, w.links[s + 1], js);
        else
            Move_deseg_end(p0, w.links[s + 1], js);
        if (t1s)
            Move_deseg_start(p1, w.links[s], js);
        else
            Move_deseg_end(p1, w.links[s], js);
        for (int k = 0; k <= s; ++k) V_Remove_owner(w.links[k], p0);
        for (int k = s + 1; k < n; ++k) V_Remove_owner(w.links[k], p1);
        return 1;
    }

    // A new node in the middle of the overlap.
    const std::int32_t ax = t0s ? vrX1(p0) : vrX2(p0), ay = t0s ? vrY1(p0) : vrY2(p0);
    const std::int32_t bx = t1s ? vrX1(p1) : vrX2(p1), by = t1s ? vrY1(p1) : vrY2(p1);
    std::int32_t mx, my;
    ProjectOn(p0, vrType(p0) == VR_LINE_DS, (ax + bx) / 2, (ay + by) / 2, &mx, &my);
    int hit = -1;
    std::int32_t cx = 0, cy = 0;
    for (int k = 0; k < n && hit < 0; ++k) {
        VrRecord* l = w.links[k];
        const bool line = vrType(l) == VR_LINE;
        ProjectOn(l, line, mx, my, &cx, &cy);
        if (line ? V_Point_within_line_extent(cx, cy, l) : V_Point_within_arc_extent(cx, cy, l)) hit = k;
    }
    if (hit < 0) return 0;
    VrRecord* k = w.links[hit];
    VrRecord* kp = CopyLink(k);
    VrRecord* node = NewNode(cx, cy, k->width, k, kp);
    Orient_link_to_owner(kp, p0, cx, cy);
    Orient_link_to_owner(k, p1, cx, cy);
    if (t1s) {
        SetStart(p1, node, cx, cy);
        SetStart(k, node, cx, cy);
    } else {
        SetEnd(p1, node, cx, cy);
        SetEnd(k, node, cx, cy);
    }
    V_Remove_owner(kp, p1);
    if (t0s) {
        SetStart(p0, node, cx, cy);
        SetStart(kp, node, cx, cy);
    } else {
        SetEnd(p0, node, cx, cy);
        SetEnd(kp, node, cx, cy);
    }
    V_Remove_owner(k, p0);
    if (VrRecord* other = t0s ? kp->end : kp->start) V_Replace_first_topo_reference(other, k, kp);
    for (int i = 0; i < hit; ++i) V_Remove_owner(w.links[i], p0);
    for (int i = hit + 1; i < n; ++i) V_Remove_owner(w.links[i], p1);
    return 1;
}

void Resolve_owner_pair(VrRecord* l) {
    int a = 0;
    while (a < 3 && l->owners[a]) {
        bool changed = false;
        for (int b = a + 1; b < 4 && l->owners[b]; ++b) {
            VrRecord* p0 = l->owners[a];
            VrRecord* p1 = l->owners[b];
            const int before = vrOwnerCount(l);
            if (Split_shared_end_link(l, p0, p1) || Drop_contained_deseg(l, p0, p1) ||
                Cut_partial_overlap(l, p0, p1)) {
                if (g_owner_counts) g_owner_counts->Clear();
                // Start again from this owner only when this link's list
                // shrank; a rule that left it alone must not repeat for ever.
                if (vrOwnerCount(l) < before) {
                    changed = true;
                    break;
                }
            }
        }
        if (!changed) ++a;
    }
}

void Resolve_deseg_overlaps() {
    if (!Scan_may_find(0x0e) || LoneObjectWithoutOwnedLinks()) {
        V_End_scan();  // where the two scans would leave the store
        return;
    }
    V_Begin_scan(0x0e, 0);
    while (VrRecord* l = V_Next_record()) {
        if (!l->owners[0] || l->start != l->end || !l->start) continue;
        VrRecord* j = l->start;
        bool kept = false;
        for (int i = 0; i < 4 && l->owners[i] && !kept; ++i) kept = l->owners[i]->start == j;
        if (kept) continue;
        if (vrType(j) == VR_BLOB) {
            V_Remove_topo_references(j, l);
        } else {
            for (VrRecord*& ref : j->links)
                if (ref == l) ref = nullptr;
        }
        V_Delete_record(l);
    }
    OwnerCounts counts;
    g_owner_counts = &counts;
    struct Reset {
        ~Reset() { g_owner_counts = nullptr; }
    } reset;
    V_Begin_scan(0x0e, 0);
    while (VrRecord* l = V_Next_record()) Resolve_owner_pair(l);
    V_End_scan();
}

}  // namespace tw::vr
