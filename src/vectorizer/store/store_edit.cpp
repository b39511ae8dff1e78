// Owner, junction and ring editing over the record store.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

std::uint16_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::uint16_t>(std::min<std::int64_t>(a + b, 32767));
}

// The point of q at junction j: its start point when j is its start junction.
void PointAt(VrRecord* q, VrRecord* j, std::int32_t* x, std::int32_t* y) {
    if (q->start == j) {
        *x = vrX1(q);
        *y = vrY1(q);
    } else {
        *x = vrX2(q);
        *y = vrY2(q);
    }
}

// Relabels a shape list into the other family: joint discs become discs,
// everything else a polygon.
void Relabel(VrShape* s) {
    for (; s; s = s->next) s->kind = s->kind == SHAPE_JOINT_DISC ? SHAPE_DISC : SHAPE_POLYGON;
}

bool PlainFamily(const VrShape* s) { return s->kind == SHAPE_POLYGON || s->kind == SHAPE_DISC; }

}  // namespace

// ---- owners ----

int V_Has_owner(VrRecord* r, VrRecord* owner) {
    if (vrIsExtended(r)) return r->owners[0] == owner ? 1 : 0;
    for (int i = 0; i < 4 && r->owners[i]; ++i)
        if (r->owners[i] == owner) return 1;
    return 0;
}

void V_Remove_owner(VrRecord* r, VrRecord* owner) {
    if (vrIsExtended(r)) {
        if (r->owners[0] == owner) r->owners[0] = nullptr;
        return;
    }
    const int n = vrOwnerCount(r);
    for (int i = 0; i < n; ++i) {
        if (r->owners[i] != owner) continue;
        for (int k = i; k + 1 < n; ++k) r->owners[k] = r->owners[k + 1];
        r->owners[n - 1] = nullptr;
        if (!r->owners[0] && !r->polyline) vrSetOwnership(r, 0);
        return;
    }
}

int V_Owner_passes_junction(VrRecord* owner, VrRecord* junction) {
    if (vrIsExtended(owner) || owner->start == junction || owner->end == junction) return 0;
    int count = 0;
    for (int i = 0;; ++i) {
        VrRecord* link = V_Get_topo_ref(junction, i);
        if (!link) return 0;
        for (int k = 0; k < 4 && link->owners[k]; ++k)
            if (link->owners[k] == owner && ++count == 2) return 1;
    }
}

int V_Records_share_junction(VrRecord* a, VrRecord* b) {
    return a->start == b->start || a->start == b->end || a->end == b->start || a->end == b->end ? 1 : 0;
}

class VrOwnerTable {
public:
    // Purges owner through the table; false when the caller must walk the list.
    bool Purge(VrRecord* owner) {
        if (state_ == kOff) return false;
        if (state_ == kFirst) {
            state_ = kSecond;  // one walk costs less than taking the table
            return false;
        }
        if (state_ == kSecond && !Build()) return false;
        auto [lo, hi] = std::equal_range(named_.begin(), named_.end(), std::pair<VrRecord*, VrRecord*>(owner, nullptr),
                                         [](const auto& a, const auto& b) { return std::less<VrRecord*>()(a.first, b.first); });
        for (auto it = lo; it != hi; ++it) {
            VrRecord* r = it->second;
            if (freed_.count(r)) continue;
            while (V_Has_owner(r, owner)) V_Remove_owner(r, owner);
        }
        return true;
    }

    void Note(VrRecord* record) {
        if (state_ != kBuilt) return;
        if (!record) {
            Drop();  // a new record may take a freed one's address
            return;
        }
        try {
            freed_.insert(record);
        } catch (const std::bad_alloc&) {
            Drop();
        }
    }

private:
    enum State { kFirst, kSecond, kBuilt, kOff };

    bool Build() {
        try {
            for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next)
                for (int t = 0; t < 15; ++t)
                    for (VrRecord* r = vrAsObject(o)->chains[t]; r; r = r->next)
                        for (VrRecord* owner : r->owners)
                            if (owner) named_.emplace_back(owner, r);
            std::sort(named_.begin(), named_.end(), [](const auto& a, const auto& b) {
                return std::less<VrRecord*>()(a.first, b.first);
            });
        } catch (const std::bad_alloc&) {
            Drop();
            return false;
        }
        state_ = kBuilt;
        return true;
    }

    void Drop() {
        state_ = kOff;
        named_ = {};
        freed_ = {};
    }

    State state_ = kFirst;
    std::vector<std::pair<VrRecord*, VrRecord*>> named_;  // (owner, record) by owner, as taken
    std::unordered_set<const VrRecord*> freed_;
};

VrOwnerScope::VrOwnerScope() {
    VrStoreState& s = vrCtx().store;
    if (s.owners) return;
    try {
        table_ = new VrOwnerTable;
    } catch (const std::bad_alloc&) {
        return;
    }
    s.owners = table_;
}

VrOwnerScope::~VrOwnerScope() {
    if (!table_) return;
    vrCtx().store.owners = nullptr;
    delete table_;
}

void vrOwnerTableNote(VrRecord* record) {
    if (VrOwnerTable* t = vrCtx().store.owners) t->Note(record);
}

void vrPurgeOwner(VrRecord* owner) {
    if (VrOwnerTable* t = vrCtx().store.owners; t && t->Purge(owner)) return;
    for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next) {
        for (int t = 0; t < 15; ++t) {
            for (VrRecord* r = vrAsObject(o)->chains[t]; r; r = r->next)
                while (V_Has_owner(r, owner)) V_Remove_owner(r, owner);
        }
    }
}

// ---- rings and curve points ----

VrRecord* V_Get_member(VrRecord* ring_owner, int n) {
    VrListlink* l = ring_owner->first_listlink;
    for (int i = 0; l && i < n; ++i) l = l->next;
    return l ? l->member : nullptr;
}

VrRecord* V_Get_member_from_end(VrRecord* ring_owner, int n) {
    VrListlink* l = ring_owner->first_listlink ? ring_owner->first_listlink->prev : nullptr;
    for (int i = 0; l && i < n; ++i) l = l->prev;
    return l ? l->member : nullptr;
}

int V_Member_forward(VrRecord* ring_owner, int n) {
    VrRecord* m = V_Get_member(ring_owner, n);
    return m && m->listlink ? (m->listlink->flags & 1) : 0;
}

int V_Member_forward_from_end(VrRecord* ring_owner, int n) {
    VrRecord* m = V_Get_member_from_end(ring_owner, n);
    return m && m->listlink ? (m->listlink->flags & 1) : 0;
}

VrPointBlock* V_Get_lnpoints_block(VrRecord* curve, int k) {
    VrPointBlock* b = curve->blocks;
    for (int i = 0; b && i < k; ++i) b = b->next;
    return b;
}

namespace {
std::uint32_t* PointSlot(VrRecord* curve, std::int16_t i, int forward) {
    const auto index = static_cast<std::int16_t>(forward ? i : curve->point_total - i - 1);
    if (index < 0) return nullptr;
    VrPointBlock* b = V_Get_lnpoints_block(curve, index / 18);
    return b ? &b->points[index % 18] : nullptr;
}
}  // namespace

std::uint32_t V_Get_lnpoints_pnt(VrRecord* curve, std::int16_t i, int forward) {
    const std::uint32_t* p = PointSlot(curve, i, forward);
    return p ? *p : 0;
}

void V_Set_lnpoints_pnt(VrRecord* curve, std::int16_t i, int forward, std::uint32_t point) {
    std::uint32_t* p = PointSlot(curve, i, forward);
    if (!p) Err_Rtn("V_Set_lnpoints_pnt()", 58);
    *p = point;
}

// ---- junction editing ----

namespace {
// A blob's fields over a former node, which keeps its two links.
void BlobFieldsOverNode(VrRecord* node) {
    VrRecord* l0 = node->links[0];
    VrRecord* l1 = node->links[1];
    node->merged_chains = 0;
    node->shapes = nullptr;
    std::fill(std::begin(node->links), std::end(node->links), nullptr);
    node->links[0] = l0;
    node->links[1] = l1;
    node->cont = nullptr;
    node->nlinks = 2;
    vrBlobLinksChanged(node);
}
}  // namespace

void V_Node_to_blob(VrRecord* node) {
    V_Change_record_type(node, VR_BLOB);
    BlobFieldsOverNode(node);
}

void V_Node_to_blob_in_place(VrRecord* node) {
    node->flags = static_cast<std::uint16_t>((node->flags & ~VR_FLAG_TYPE) | (VR_BLOB << 12));
    BlobFieldsOverNode(node);
}

void V_Merge_blobs(VrRecord* keep, VrRecord* gone) {
    if (vrType(keep) == VR_NODE) V_Node_to_blob(keep);
    if (vrType(gone) == VR_NODE) V_Node_to_blob(gone);
    keep->merged_chains = static_cast<std::int16_t>(keep->merged_chains + gone->merged_chains);

    const int kept = keep->nlinks;
    if (std::int64_t{kept} + gone->nlinks > INT32_MAX) Err_Rtn("Error: V_Merge_blobs(): too many links", 58);
    const int total = kept + gone->nlinks;
    for (int blocks = vrContinueCount(keep); VR_INLINE_LINKS + VR_CONTINUE_LINKS * blocks < total; ++blocks)
        V_Expand_blob_record(keep);
    // Walked slot by slot: both lists may be long.
    BlobSlots to(keep), from(gone);
    for (int i = 0; i < kept; ++i) to.next();
    for (int i = kept; i < total; ++i, to.next(), from.next()) {
        VrRecord** slot = from.get();
        *to.get() = slot ? *slot : nullptr;
    }
    keep->nlinks = total;
    vrBlobLinksChanged(keep);

    BlobSlots walk(keep);
    for (int i = 0; i < total; ++i, walk.next()) {
        VrRecord* link = *walk.get();
        if (!link) continue;
        if (link->start == gone) link->start = keep;
        if (link->end == gone) link->end = keep;
        if (vrType(link) == VR_CROSSOVER) {
            // A crossover names its blob: it must not keep naming the deleted one.
            if (link->blob == gone) link->blob = keep;
        } else if (vrType(link) == VR_CURVE) {
            for (VrRecord* line : {link->line1, link->line2})
                if (line && line->end == gone) line->end = keep;
        } else {
            for (int k = 0; k < 4 && link->owners[k]; ++k) {
                VrRecord* o = link->owners[k];
                if (o->start == gone) o->start = keep;
                if (o->end == gone) o->end = keep;
            }
        }
    }

    keep->width = std::max(keep->width, gone->width);
    keep->cx = static_cast<std::int32_t>((std::int64_t(keep->cx) + gone->cx) / 2);
    keep->cy = static_cast<std::int32_t>((std::int64_t(keep->cy) + gone->cy) / 2);
    keep->pntlength = SaturatingAdd(keep->pntlength, gone->pntlength);

    if (gone->shapes) {
        if (!keep->shapes) {
            keep->shapes = gone->shapes;
        } else {
            const bool keep_plain = PlainFamily(keep->shapes);
            const bool gone_plain = PlainFamily(gone->shapes);
            if (keep_plain && !gone_plain) Relabel(gone->shapes);
            if (gone_plain && !keep_plain) Relabel(keep->shapes);
            VrShape* tail = keep->shapes;
            while (tail->next) tail = tail->next;
            tail->next = gone->shapes;
        }
        gone->shapes = nullptr;
    }
    V_Delete_record(gone);
}

void V_Collapse_link(VrRecord* link) {
    VrRecord* start = link->start;
    VrRecord* end = link->end;
    if (vrType(start) == VR_NODE) V_Node_to_blob(start);
    if (vrType(end) == VR_NODE) V_Node_to_blob(end);
    V_Remove_topo_references(start, link);
    V_Remove_topo_references(end, link);
    start->pntlength = SaturatingAdd(start->pntlength, std::int64_t(link->pntlength) * link->width);
    V_Merge_blobs(start, end);
    V_Delete_record(link);
}

void V_Remove_link(VrRecord* link) {
    // The owners as they stand: removing one clears slots of the others' links.
    VrRecord* owners[4] = {};
    const int count = vrOwnerCount(link);
    std::copy(link->owners, link->owners + count, owners);
    VrRecord* released[4] = {};
    int nreleased = 0;

    for (int k = 0; k < count; ++k) {
        VrRecord* o = owners[k];
        if (std::find(released, released + nreleased, o) != released + nreleased) continue;
        const bool os_ls = o->ends.p.x1 == link->ends.p.x1 && o->ends.p.y1 == link->ends.p.y1;
        const bool os_le = o->ends.p.x1 == link->ends.p.x2 && o->ends.p.y1 == link->ends.p.y2;
        const bool oe_ls = o->ends.p.x2 == link->ends.p.x1 && o->ends.p.y2 == link->ends.p.y1;
        const bool oe_le = o->ends.p.x2 == link->ends.p.x2 && o->ends.p.y2 == link->ends.p.y2;
        VrRecord* j;
        bool alone = false, move_start = false;
        if (os_ls && oe_le) {
            j = link->start;
            alone = true;
        } else if (os_ls) {
            j = link->end;
            move_start = true;
        } else if (os_le) {
            j = link->start;
            move_start = true;
        } else if (oe_ls) {
            j = link->end;
        } else if (oe_le) {
            j = link->start;
        } else {
            continue;
        }

        if (alone) {
            // The owner disappears: no record may go on naming it, and the
            // remaining owners close up so none hides behind an empty slot.
            while (V_Has_owner(link, o)) V_Remove_owner(link, o);
            for (int i = 0;; ++i) {
                VrRecord* q = V_Get_topo_ref(j, i);
                if (!q) break;
                if (q != link && q->start != q->end && vrTypeIn(q, 0x45ee)) V_Remove_owner(q, o);
            }
            vrPurgeOwner(o);
            V_Delete_record(o);
            released[nreleased++] = o;
            continue;
        }
        for (int i = 0;; ++i) {
            VrRecord* q = V_Get_topo_ref(j, i);
            if (!q) break;
            if (q == link || q->start == q->end || !vrTypeIn(q, 0x45ee) || !V_Has_owner(q, o)) continue;
            std::int32_t x, y;
            PointAt(q, j, &x, &y);
            if (move_start) {
                o->start = j;
                vrSetStartPoint(o, x, y);
            } else {
                o->end = j;
                vrSetEndPoint(o, x, y);
            }
        }
    }
    V_Collapse_link(link);
}

void V_Orient_record(VrRecord* r, std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1,
                     std::int32_t x2, std::int32_t y2) {
    const int side = Point_side_of_line(px, py, x1, y1, x2, y2);
    const bool flip = vrType(r) == VR_ARC ? side != Point_side_of_line(r->refx, r->refy, x1, y1, x2, y2) : side == 0;
    if (!flip) return;
    if (vrIsExtended(r)) {
        std::swap(r->ends.e.x1, r->ends.e.x2);
        std::swap(r->ends.e.y1, r->ends.e.y2);
    } else {
        std::swap(r->ends.p.x1, r->ends.p.x2);
        std::swap(r->ends.p.y1, r->ends.p.y2);
    }
    std::swap(r->start, r->end);
}

}  // namespace tw::vr
