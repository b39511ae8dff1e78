// The solid-triangle pass: candidates per blob by its shape kind and link
// count, the triangle's corners, and the area match against the records the
// triangle replaces, drawn into run bitmaps.
#include "vectorizer/passes/blob_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "vectorizer/stages/run_bitmap.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Replaces a blob's shapes with one filled triangle where the blob and its neighbouring records
// together cover nearly the same area. Blob_shape_pass starts a VrShapeContext for a blob, and a
// handler chosen by shape kind and link count finds the axis, the base point p and the apex q. The
// records to be covered gather in the list held by St(), blob first. TryTriangle then computes the
// corners, compares drawn areas and stores the triangle on a match. Joint axes live in shared
// scratch records, so a context's fit may point into that state.
struct Pt {
    std::int32_t x, y;
};

// The working set of one candidate: fit is the triangle's axis, p the middle of its base and q its
// apex. link is the record the triangle runs along, far_blob the junction at its other end, and
// partner the record on the base side; any of these may be null. Copies serve as trials, but they
// share the records they point to.
struct VrShapeContext {
    VrRecord* blob;
    VrRecord* fit;
    VrRecord* partner;
    VrRecord* link;
    VrRecord* far_blob;
    Pt p, q;
    std::int32_t blob_width;     // pixels
    std::int32_t partner_width;  // pixels
    std::int32_t length;
};

// Module state of the pass, kept in the conversion's context: the candidate's
// records (the blob first) and two scratch fit records with their accumulators.
struct VrBlobShapeState {
    VrRecord* list[VR_SHAPE_LIST_ROOM];
    int count;
    VrRecord scratch;
    VrRegres scratch_regres;
    VrRecord scratch2;
    VrRegres scratch2_regres;
};

VrBlobShapeState& St() { return vrCtx().state<VrBlobShapeState>(); }

// A full list refuses the record and stays unchanged. The blob is appended first, so a link added
// next has index 1, which PolygonMany relies on.
bool Append(VrRecord* r) {
    VrBlobShapeState& s = St();
    if (s.count >= VR_SHAPE_LIST_ROOM) return false;
    s.list[s.count++] = r;
    return true;
}

bool Listed(const VrRecord* r) {
    const VrBlobShapeState& s = St();
    return std::find(s.list, s.list + s.count, r) != s.list + s.count;
}

int RefCount(const VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->nlinks; }

// A link covered by a longer record is represented by its first owner, otherwise by itself.
// Handlers that use this as an axis first turn away links with a second owner, except PolygonMany,
// which does not test for one.
VrRecord* Owner(VrRecord* l) { return l->owners[0] ? l->owners[0] : l; }
bool SecondOwner(const VrRecord* l) { return l->owners[1] != nullptr; }

std::int32_t Clamp16(double v) { return static_cast<std::int32_t>(std::clamp(v, 0.0, 65535.0)); }
std::int32_t Clamp16(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 65535)); }

std::int64_t Sq(Pt a, Pt b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x, dy = std::int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

Pt First(const VrRecord* r) { return {r->ends.p.x1, r->ends.p.y1}; }
Pt Second(const VrRecord* r) { return {r->ends.p.x2, r->ends.p.y2}; }
Pt Centre(const VrRecord* j) { return {j->cx, j->cy}; }
// A record that does not start at the blob yields its second end, whether or not it ends there. A
// loop yields its first end.
Pt EndAt(const VrRecord* r, const VrRecord* blob) { return r->start == blob ? First(r) : Second(r); }
bool Anchored(const VrRecord* r, const VrRecord* blob) { return r->start == blob || r->end == blob; }
VrRecord* OtherBlob(const VrRecord* r, const VrRecord* blob) { return r->start == blob ? r->end : r->start; }
bool Circular(const VrRecord* r) { return vrTypeIn(r, VR_MASK_ARC_LIKE); }

Pt Project(Pt p, const VrRecord* fit) {
    // The outputs start as the point itself, so a projection that writes nothing leaves it in
    // place. Clamping keeps the result within 16-bit coordinates.
    std::int32_t x = p.x, y = p.y;
    V_Project_on_record(p.x, p.y, fit, &x, &y);
    return {Clamp16(std::int64_t{x}), Clamp16(std::int64_t{y})};
}

double Dist2(Pt p, const VrRecord* fit) { return V_Dist_to_record(p.x, p.y, fit); }

// The fit's direction: its own for a line, the tangent at `at` for a circle.
void FitDirection(const VrRecord* fit, Pt at, double* ux, double* uy) {
    if (!Circular(fit)) {
        *ux = fit->shape.dir.dx;
        *uy = fit->shape.dir.dy;
        return;
    }
    // The tangent is the radius turned by a quarter and scaled to 32767 like a line's stored
    // direction. A radius of (3,4) gives about (-26214, 19660). At the centre itself there is no
    // tangent, so the x axis is used.
    const double rx = at.x - fit->refx, ry = at.y - fit->refy;
    const double len = std::hypot(rx, ry);
    *ux = len > 0 ? -ry / len * 32767 : 32767;
    *uy = len > 0 ? rx / len * 32767 : 0;
}

void SetScratchType(VrRecord* r, int type) {
    r->flags = static_cast<std::uint16_t>((r->flags & ~VR_FLAG_TYPE) | (type << 12));
}

// Joint fit of two records into the scratch record; the error, or -1 when it fails.
std::int32_t JointFit(const VrRecord* a, const VrRecord* b, VrRecord* into) {
    VrRegres* g = into->regres;
    Regres_clear(g);
    if (a->regres) Regres_add(g, a->regres, g);
    if (b->regres) Regres_add(g, b->regres, g);
    VrLineFit lf{};
    VrArcFit af{};
    std::int32_t le = Regres_fit_line(g, VR_FIT_ERROR, &lf);
    std::int32_t ce = Regres_fit_arc(g, VR_FIT_ERROR, &af);
    // Failed fits become 32767 so that they lose the comparisons below. A line error of 0 is
    // valid, but a circle error of 0 counts as a failure.
    if (le & 0x8000 || le < 0) le = 32767;
    if (ce <= 0) ce = 32767;
    // Errors are in 1/256 pixel, so 512 is 2 pixels rms. The line must be strictly better: 300
    // against a circle's 200 gives the arc, and a tie also goes to the arc.
    if (le < 512 && le < ce) {
        SetScratchType(into, VR_LINE);
        into->refx = lf.cx;
        into->refy = lf.cy;
        into->shape.dir.dx = lf.dx;
        into->shape.dir.dy = lf.dy;
        return le;
    }
    if (ce < 512) {
        SetScratchType(into, VR_ARC);
        into->refx = af.cx;
        into->refy = af.cy;
        into->shape.radius = af.r;
        return ce;
    }
    return -1;
}

bool RelativelyApart(std::int64_t a, std::int64_t b) {
    const std::int64_t m = std::min(a, b);
    if (m <= 0) return a != b;
    // The difference must exceed half the smaller value, in truncated fixed point. Widths 20 and
    // 30 give 16383 and do not count as apart; 20 and 31 give 18021 and do.
    return std::llabs(a - b) * 32767 / m >= 16384;
}

// Roles by width: the wider record is the link.
bool Wider(VrRecord* a, VrRecord* b, VrRecord** link, VrRecord** partner) {
    if (!RelativelyApart(a->width, b->width)) return false;
    *link = a->width > b->width ? a : b;
    *partner = *link == a ? b : a;
    return true;
}

bool WiderOrStubby(VrRecord* a, VrRecord* b, VrRecord** link, VrRecord** partner) {
    if (Wider(a, b, link, partner)) return true;
    if (a->width == b->width) return false;
    VrRecord* w = a->width > b->width ? a : b;
    VrRecord* o = w == a ? b : a;
    // With widths too similar for Wider, the wider record can still be the link if it is also the
    // shorter one and less than 5 times as long as it is wide. Length 20 passes at width 22 (100 /
    // 22 = 4) and fails at width 20 (5).
    if (!(w->pntlength < o->pntlength) || w->width == 0) return false;
    if (std::int64_t{w->pntlength} * 5 / w->width > 4) return false;
    *link = w;
    *partner = o;
    return true;
}

bool CloserEnd(Pt t, VrRecord* a, VrRecord* b, const VrRecord* blob, VrRecord** link, VrRecord** partner) {
    const std::int64_t c = Sq(t, EndAt(a, blob)), d = Sq(t, EndAt(b, blob));
    const std::int64_t m = std::min(c, d);
    // The values are squared distances, so the half-again margin means about 1.22 times the
    // distance: 100 against 150 fails, 100 against 151 passes. An end exactly at t gets the
    // largest ratio, which avoids dividing by zero.
    const std::int64_t rel = m == 0 ? 32767 : std::llabs(c - d) * 32767 / m;
    if (rel < 16384) return false;
    *link = c < d ? a : b;
    *partner = *link == a ? b : a;
    return true;
}

// The farthest point of a polygon shape near the fit; M gets the largest
// squared distance of the shape's points from the fit.
bool FarthestShapePoint(const VrRecord* blob, const VrRecord* fit, Pt* out, double* m_out = nullptr) {
    // Only the first shape in the blob's list is examined, and it must be a polygon.
    const VrShape* sh = blob->shapes;
    if (!sh || (sh->kind != SHAPE_POLYGON && sh->kind != SHAPE_JOINT_POLYGON) || !fit) return false;
    const int n = sh->npoints;
    const std::uint16_t* d = sh->data();
    double m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, Dist2({d[2 * i], d[2 * i + 1]}, fit));
    if (m_out) *m_out = m;
    bool found = false;
    Pt best{};
    std::int64_t best_d = 0;
    for (int i = 0; i < n; ++i) {
        const Pt p{d[2 * i], d[2 * i + 1]};
        // Points near the axis are wanted here, so those at half the largest squared distance or
        // more are left out. If all points lie on the axis, m is 0 and none qualifies.
        if (!(Dist2(p, fit) < m / 2)) continue;
        const std::int64_t dc = Sq(p, Centre(blob));
        if (!found || dc > best_d) {
            found = true;
            best = p;
            best_d = dc;
        }
    }
    // The tip must reach farther from the blob's centre than the shape reaches sideways from the
    // axis. With m = 100, candidates lie within about 7 pixels of the axis and the tip must be
    // more than 10 pixels from the centre.
    if (!found || !(static_cast<double>(best_d) > std::floor(m))) return false;
    *out = best;
    return true;
}

void ApexFromFarBlob(VrShapeContext& c) {
    if (c.far_blob && c.fit) c.q = Project(Centre(c.far_blob), c.fit);
}

void PushBack(VrShapeContext& c) {
    double ux, uy;
    FitDirection(c.fit, c.p, &ux, &uy);
    // The stored direction may point either way along the axis, so its signs are dropped and taken
    // from p towards q. Base (100,100), apex (200,100) and blob width 10 on a horizontal axis move
    // the base to (90,100). Both p and q must therefore be set before this call.
    ux = std::fabs(ux);
    uy = std::fabs(uy);
    const std::int32_t sx = c.q.x - c.p.x, sy = c.q.y - c.p.y;
    if (sx < 0) ux = -ux;
    if (sy < 0) uy = -uy;
    c.p.x = Clamp16(static_cast<double>(c.p.x) - ux * c.blob_width / 32767);
    c.p.y = Clamp16(static_cast<double>(c.p.y) - uy * c.blob_width / 32767);
}

void AddFarBlob(const VrShapeContext& c) {
    VrRecord* f = c.far_blob;
    if (!f || vrType(f) != VR_BLOB || Listed(f)) return;
    bool all = true;
    for (int i = 0; i < f->nlinks && all; ++i) all = Listed(V_Get_topo_ref(f, i));
    // The far blob joins the covered records only if it has a single link or all its links are
    // already listed, since otherwise other lines still need it. Callers therefore append their
    // links first.
    if (f->nlinks == 1 || all) Append(f);
}

// |cross(fit direction, R's direction)| against the axis, for R seen from the far blob.
bool CrossesAxis(VrRecord* r, const VrShapeContext& c) {
    VrRecord* o = r->owners[0];
    // An owner that runs on through the far blob gives the direction; one that ends there is
    // passed over in favour of the link itself.
    VrRecord* rec = o && !Anchored(o, c.far_blob) ? o : r;
    double fx, fy;
    FitDirection(c.fit, Centre(c.far_blob), &fx, &fy);
    if (Circular(rec)) {
        const Pt e = EndAt(r, c.far_blob);
        const double dx = e.x - rec->refx, dy = e.y - rec->refy;
        const double len = std::hypot(dx, dy);
        if (len == 0) return false;
        // For a circle the radius is measured instead of the tangent. A radius within 10 degrees
        // of the axis (sine 0.174) means the arc crosses it nearly at right angles.
        return std::fabs(fx * dy / len - fy * dx / len) < 5690;
    }
    // 32269 / 32767 is the sine of 80 degrees, so a line counts as crossing when it stands within
    // 10 degrees of perpendicular to the axis.
    return std::fabs(fx * rec->shape.dir.dy - fy * rec->shape.dir.dx) / 32767 > 32269;
}

bool Corners(const VrShapeContext& c, VrShapePoint* b1, VrShapePoint* b2) {
    return Triangle_corners(c.blob, c.fit, {c.p.x, c.p.y}, {c.q.x, c.q.y}, b1, b2) != 0;
}

void ExtendAlongChain(VrShapeContext& ctx) {
    // Steps are tried on the copy w and reach ctx only after the longer triangle has valid
    // corners, so a failed step leaves the last good state.
    VrShapeContext w = ctx;
    bool through_other = false;
    VrRecord* crossing = nullptr;
    VrRecord* mark_link = nullptr;
    VrRecord* mark_far = nullptr;
    int mark_count = 0;
    VrRecord* found_at_other = nullptr;
    for (;;) {
        VrRecord* f = w.far_blob;
        // A zero blob width stops here, before it is used as a divisor below.
        if (!f || !w.link || w.blob_width == 0) break;
        VrRecord* next = nullptr;
        const int n = RefCount(f);
        if (vrType(f) == VR_NODE || n == 2) {
            for (int i = 0; i < n; ++i) {
                VrRecord* l = V_Get_topo_ref(f, i);
                if (l && l != w.link) next = l;
            }
            if (next && Owner(next) != w.fit) {
                if (JointFit(w.fit, next, &St().scratch) >= 0)
                    w.fit = &St().scratch;
                else
                    next = nullptr;
            }
        } else if (!through_other) {
            for (int i = 0; i < n; ++i) {
                VrRecord* l = V_Get_topo_ref(f, i);
                if (!l || l == w.link) continue;
                if (!next && (l->owners[0] == w.fit || l->owners[1] == w.fit)) next = l;
                if (!crossing && CrossesAxis(l, w)) {
                    crossing = l;
                    mark_link = w.link;
                    mark_far = f;
                    mark_count = St().count;
                }
            }
            if (next) {
                through_other = true;
                found_at_other = next;
            }
        }
        if (!next) break;
        // The chain must taper or keep its width towards the apex, so a wider next link ends it.
        if (w.link->width < next->width) break;
        // The total must stay below 4 blob widths. With blob width 10 and length 25, a link of 14
        // gives 39 / 10 = 3 and goes on, while 15 gives 4 and stops.
        if ((next->pntlength + w.length) / w.blob_width > 3) break;
        w.length += next->pntlength;
        w.link = next;
        w.far_blob = OtherBlob(next, f);
        ApexFromFarBlob(w);
        VrShapePoint b1, b2;
        if (!Corners(w, &b1, &b2)) break;
        ctx = w;
        if (!Append(next)) break;  // the list is full: stop extending
    }
    // Having passed a crossing line, the longer chain stands only if another line crosses at its
    // new far end and the link found beyond the junction is over one and a half times the
    // partner's width. A partner of 10 needs at least 16. A missing partner always leads to the
    // undo.
    if (through_other && crossing) {
        bool crosses = false;
        if (ctx.far_blob)
            for (int i = 0; i < RefCount(ctx.far_blob) && !crosses; ++i) {
                VrRecord* l = V_Get_topo_ref(ctx.far_blob, i);
                crosses = l && l != ctx.link && CrossesAxis(l, ctx);
            }
        const bool keep = crosses && ctx.partner && found_at_other &&
                          std::int64_t{ctx.partner->width} * 3 / 2 < found_at_other->width;
        if (!keep) {
            ctx.link = mark_link;
            ctx.far_blob = mark_far;
            ApexFromFarBlob(ctx);
            // Shortening the count drops the links appended since the junction, so the area match
            // no longer covers them.
            St().count = mark_count;
        }
    }
}

void StoreTriangle(VrRecord* blob, VrShapePoint b1, VrShapePoint b2, VrShapePoint q) {
    // Seven words hold three coordinate pairs and the closing 0xFFFF.
    VrShape* t = vrCreateShape(SHAPE_POLYGON, 3, 7);
    std::uint16_t* d = t->data();
    const VrShapePoint pts[3] = {b1, b2, q};
    for (int i = 0; i < 3; ++i) {
        d[2 * i] = static_cast<std::uint16_t>(pts[i].x);
        d[2 * i + 1] = static_cast<std::uint16_t>(pts[i].y);
    }
    d[6] = 0xFFFF;
    for (VrShape* s = blob->shapes; s;) {
        // The successor is read before its shape is freed. The whole old list goes, and the
        // triangle becomes the blob's only shape.
        VrShape* next = s->next;
        V_Free(s);
        s = next;
    }
    blob->shapes = t;
}

void TryTriangle(const VrShapeContext& c) {
    VrShapePoint b1, b2;
    if (!c.fit || !Corners(c, &b1, &b2)) return;
    VrBlobShapeState& s = St();
    if (Triangle_match(b1, b2, {c.q.x, c.q.y}, {c.p.x, c.p.y}, s.list, s.count))
        StoreTriangle(c.blob, b1, b2, {c.q.x, c.q.y});
}

bool NearFit(const VrShapeContext& c, std::int64_t limit) {
    return Dist2(Centre(c.blob), c.fit) < static_cast<double>(limit);
}

void DiscOneLink(VrShapeContext& c) {
    VrRecord* l = V_Get_topo_ref(c.blob, 0);
    if (!l || SecondOwner(l)) return;
    c.fit = Owner(l);
    c.q = l->start == c.blob ? Second(l) : First(l);
    c.p = Centre(c.blob);
    // PushBack reads the axis, p and q, so it follows their assignment, and the length is then
    // measured from the moved base.
    PushBack(c);
    c.length = static_cast<std::int32_t>(std::sqrt(static_cast<double>(Sq(c.p, c.q))));
    // The link must be more than about a third as wide as the blob: for a blob width of 30, a link
    // of 10 is refused and one of 11 goes on.
    if (c.blob->width / 3 >= l->width) return;
    c.far_blob = OtherBlob(l, c.blob);
    c.partner = nullptr;
    c.link = l;
    Append(l);
    ExtendAlongChain(c);
    AddFarBlob(c);
    TryTriangle(c);
}

void PolygonOneLink(VrShapeContext& c) {
    VrRecord* l = V_Get_topo_ref(c.blob, 0);
    if (!l || SecondOwner(l)) return;
    c.fit = Owner(l);
    if (!NearFit(c, std::int64_t{c.blob_width} * c.blob_width)) return;
    Pt t;
    if (!FarthestShapePoint(c.blob, c.fit, &t)) return;
    const Pt tp = Project(t, c.fit), cp = Project(Centre(c.blob), c.fit);
    const Pt e = c.fit->start == c.blob ? First(c.fit) : Second(c.fit);
    // If the shape's tip lies beyond the blob's centre as seen from the record's end, the triangle
    // points away from the record. The base is then that end and the apex the projected tip.
    // Otherwise the triangle runs along the record, with its apex at the far blob and its base
    // behind the centre.
    if (Sq(e, cp) < Sq(e, tp)) {
        c.partner = c.fit;
        c.link = nullptr;
        c.far_blob = nullptr;
        c.q = tp;
        c.p = e;
    } else {
        c.link = c.fit;
        c.partner = nullptr;
        c.far_blob = OtherBlob(c.fit, c.blob);
        ApexFromFarBlob(c);
        c.p = cp;
        PushBack(c);
        Append(c.link);
        ExtendAlongChain(c);
    }
    AddFarBlob(c);
    TryTriangle(c);
}

void TwoLinksTail(VrShapeContext& c) {
    c.p = EndAt(c.partner, c.blob);
    c.far_blob = OtherBlob(c.link, c.blob);
    ApexFromFarBlob(c);
    c.length = c.link->pntlength;
    c.partner_width = c.partner->width / 5;
    Append(c.link);
    // Extension is tried only for a thin partner and a link shorter than 8 blob widths. For a blob
    // 20 pixels wide, a partner of 13 gives 19 and passes, while 14 gives 21 and does not. The
    // first test guards the division.
    if (c.blob_width > 0 && c.partner_width * 3 / 2 < c.blob_width && c.length / c.blob_width < 8)
        ExtendAlongChain(c);
    AddFarBlob(c);
    TryTriangle(c);
}

void TwoLinks(VrShapeContext& c, bool polygon) {
    VrRecord* l0 = V_Get_topo_ref(c.blob, 0);
    VrRecord* l1 = V_Get_topo_ref(c.blob, 1);
    // A loop at the blob can appear as the same record twice, which leaves no second link to take
    // the other role.
    if (!l0 || !l1 || l0 == l1 || SecondOwner(l0) || SecondOwner(l1)) return;
    VrRecord* fit = nullptr;
    // Links under one owner already share an axis; otherwise both owners must fit one line or
    // circle together.
    if (Owner(l0) == Owner(l1))
        fit = Owner(l0);
    else if (JointFit(Owner(l0), Owner(l1), &St().scratch) >= 0)
        fit = &St().scratch;
    if (!polygon) {
        if (!fit) return;
        c.fit = fit;
        if (!WiderOrStubby(l0, l1, &c.link, &c.partner)) return;
        TwoLinksTail(c);
        return;
    }
    if (fit) {
        c.fit = fit;
        Pt t;
        // The roles are decided by the first test that succeeds: a clear difference in width, then
        // the link end closer to the shape's tip, then a short, wide link.
        if (!Wider(l0, l1, &c.link, &c.partner) &&
            !(FarthestShapePoint(c.blob, fit, &t) && CloserEnd(t, l0, l1, c.blob, &c.link, &c.partner)) &&
            !WiderOrStubby(l0, l1, &c.link, &c.partner))
            return;
        TwoLinksTail(c);
        return;
    }
    // Without a common axis, one link must pass within half the blob width of the centre and the
    // other must miss it. For blob width 20 the squared limit is 100, so distances of 64 and 400
    // choose the first. Only the blob is listed on this path, so the triangle is matched against
    // the blob alone.
    const std::int64_t h = std::int64_t{c.blob_width / 2} * (c.blob_width / 2);
    const double s0 = Dist2(Centre(c.blob), l0), s1 = Dist2(Centre(c.blob), l1);
    if (s0 < h && h < s1)
        c.partner = l0;
    else if (s1 < h && h < s0)
        c.partner = l1;
    else
        return;
    c.fit = Owner(c.partner);
    c.link = nullptr;
    Pt t;
    if (!FarthestShapePoint(c.blob, c.fit, &t)) return;
    const Pt tp = Project(t, c.fit), cp = Project(Centre(c.blob), c.fit);
    const Pt e = EndAt(c.fit, c.blob);
    if (!(Sq(e, cp) < Sq(e, tp))) return;
    c.q = tp;
    c.p = e;
    TryTriangle(c);
}

void DiscMany(VrShapeContext& c) {
    const int n = c.blob->nlinks;
    VrRecord* link = nullptr;
    for (int i = 0; i < n; ++i) {
        VrRecord* l = V_Get_topo_ref(c.blob, i);
        if (l && (!link || l->width > link->width)) link = l;
    }
    if (!link || c.blob->width / 3 >= link->width || SecondOwner(link)) return;
    VrRecord* o = Owner(link);
    // If the widest link's owner ends at the blob, the axis must come from a joint fit with
    // another link, and the first that fits is used. If the owner runs on through the blob, it is
    // the axis itself and the partner is another link it covers.
    if (Anchored(o, c.blob)) {
        for (int i = 0; i < n && !c.fit; ++i) {
            VrRecord* li = V_Get_topo_ref(c.blob, i);
            if (!li || li == link || li == o || V_Has_owner(li, o) || SecondOwner(li)) continue;
            if (JointFit(o, Owner(li), &St().scratch) >= 0) {
                c.fit = &St().scratch;
                c.partner = li;
            }
        }
        if (!c.fit) return;
    } else {
        c.fit = o;
        for (int i = 0; i < n && !c.partner; ++i) {
            VrRecord* li = V_Get_topo_ref(c.blob, i);
            if (li && li != link && V_Has_owner(li, o)) c.partner = li;
        }
        if (!c.partner) return;
    }
    if (!NearFit(c, std::int64_t{c.blob_width} * c.blob_width)) return;
    VrRecord* wl = nullptr;
    VrRecord* wp = nullptr;
    const bool wider = Wider(link, c.partner, &wl, &wp) && wl == link;
    // The relaxed width test is open to a single disc only; a joint disc needs the clear width
    // difference.
    const bool stubby = c.blob->shapes->kind == SHAPE_DISC && WiderOrStubby(link, c.partner, &wl, &wp) && wl == link;
    if (!wider && !stubby) return;
    c.link = link;
    Append(link);
    c.p = EndAt(c.partner, c.blob);
    c.far_blob = OtherBlob(link, c.blob);
    ApexFromFarBlob(c);
    AddFarBlob(c);
    TryTriangle(c);
}

void PolygonMany(VrShapeContext& ctx) {
    VrBlobShapeState& s = St();
    const int n = ctx.blob->nlinks;
    const Pt centre = Centre(ctx.blob);
    const std::int64_t half2 = std::int64_t{ctx.blob_width / 2} * (ctx.blob_width / 2);
    bool accepted = false, accepted_with_link = false;
    double best_m = 0;
    VrShapeContext best{};
    bool best_in_scratch2 = false;
    for (int i = 0; i < n; ++i) {
        VrRecord* li = V_Get_topo_ref(ctx.blob, i);
        if (!li || (li->start == ctx.blob && li->end == ctx.blob)) continue;
        VrRecord* oi = Owner(li);
        if (oi->width == 0) continue;
        const std::int64_t cnt = oi->regres ? oi->regres->n : 0;
        // The record must be at least twice as long as wide. At width 50, or 10 pixels, 20 points
        // give 400 * 25 / 2500 = 4 and pass, while 19 give 3 and fail. Zero width was skipped
        // above because it is the divisor.
        if (cnt * cnt * 25 / (std::int64_t{oi->width} * oi->width) <= 3) continue;
        if (!(Dist2(centre, oi) < static_cast<double>(half2))) continue;

        VrShapeContext c = ctx;
        bool from_step2 = true;
        bool in_scratch = false;
        if (Anchored(oi, ctx.blob)) {
            std::int32_t best_err = -1;
            for (int k = 0; k < n; ++k) {
                VrRecord* lj = V_Get_topo_ref(ctx.blob, k);
                if (!lj || lj == li || (lj->start == ctx.blob && lj->end == ctx.blob)) continue;
                const std::int32_t e = JointFit(oi, Owner(lj), &s.scratch);
                if (e >= 0 && (best_err < 0 || e < best_err)) {
                    best_err = e;
                    // JointFit overwrites scratch on the next try, so the best fit so far is
                    // copied aside. The copied regres pointer would still name scratch's
                    // accumulator and has to be redirected to scratch2's own.
                    s.scratch2 = s.scratch;
                    s.scratch2.regres = &s.scratch2_regres;
                    s.scratch2_regres = s.scratch_regres;
                    c.link = lj;
                }
            }
            if (best_err >= 0) {
                c.fit = &s.scratch2;
                c.partner = li;
                in_scratch = true;
            } else {
                from_step2 = false;
            }
        } else {
            c.fit = oi;
            c.partner = li;
            c.link = nullptr;
            for (int k = 0; k < n && !c.link; ++k) {
                VrRecord* lj = V_Get_topo_ref(ctx.blob, k);
                if (lj && lj != li && V_Has_owner(lj, oi)) c.link = lj;
            }
        }
        if (!from_step2) {
            // With no joint partner, the link serves as both axis and partner. This marks the
            // one-link case tested further down.
            c.fit = li;
            c.partner = li;
            c.link = nullptr;
        }
        Pt t;
        double m = 0;
        if (!FarthestShapePoint(ctx.blob, c.fit, &t, &m)) continue;
        if (!(Dist2(t, c.fit) < static_cast<double>(half2))) continue;
        VrShapePoint b1, b2;
        // A candidate with a link replaces any one-link result, and replaces an earlier linked one
        // only if the shape spreads less far from its axis.
        if (from_step2 && c.link && (!accepted_with_link || m < best_m)) {
            VrRecord* wl = nullptr;
            VrRecord* wp = nullptr;
            if (Wider(c.link, c.partner, &wl, &wp) || CloserEnd(t, c.link, c.partner, ctx.blob, &wl, &wp)) {
                c.p = EndAt(c.partner, ctx.blob);
                c.far_blob = OtherBlob(c.link, ctx.blob);
                ApexFromFarBlob(c);
                if (Corners(c, &b1, &b2)) {
                    best = c;
                    best_in_scratch2 = in_scratch;
                    if (in_scratch) {
                        s.scratch = s.scratch2;
                        s.scratch.regres = &s.scratch_regres;
                        s.scratch_regres = s.scratch2_regres;
                        best.fit = &s.scratch;
                    }
                    best_m = m;
                    accepted = accepted_with_link = true;
                }
            }
        } else if (!accepted_with_link && c.fit == li) {
            c.partner = c.fit;
            c.link = nullptr;
            c.p = EndAt(c.fit, ctx.blob);
            c.q = Project(t, c.fit);
            if (Corners(c, &b1, &b2)) {
                best = c;
                best_in_scratch2 = false;
                best_m = m;
                accepted = true;
            }
        }
    }
    (void)best_in_scratch2;
    if (!accepted) return;
    ctx = best;
    if (ctx.link) Append(ctx.link);
    // A joint polygon must meet stricter terms: a link has to be listed, and the partner must be
    // less than half as wide as both the blob and that link. A partner of 10 needs both to be at
    // least 21.
    if (ctx.blob->shapes->kind != SHAPE_POLYGON) {
        if (s.count < 2) return;
        if (!(std::int64_t{ctx.partner->width} * 2 < ctx.blob->width &&
              std::int64_t{ctx.partner->width} * 2 < s.list[1]->width))
            return;
    }
    if (ctx.link) {
        ctx.length = ctx.link->pntlength;
        ctx.partner_width = ctx.partner->width / 5;
        if (ctx.blob_width > 0 && ctx.partner_width * 3 / 2 < ctx.blob_width && ctx.length / ctx.blob_width < 8)
            ExtendAlongChain(ctx);
    }
    AddFarBlob(ctx);
    TryTriangle(ctx);
}

// ---- area match ----

struct YRange {
    // The limits start crossed, so the first value sets both, and lo > hi marks a range that
    // received nothing.
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    void Add(double y) {
        const std::int32_t v = Clamp16(y);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

void RecordRange(const VrRecord* r, YRange& z) {
    const int type = vrType(r);
    if (type == VR_BLOB && r->shapes) {
        for (const VrShape* s = r->shapes; s; s = s->next) {
            const std::uint16_t* d = s->data();
            if (s->kind == SHAPE_DISC || s->kind == SHAPE_JOINT_DISC) {
                z.Add(static_cast<double>(d[1]) - d[2]);
                z.Add(static_cast<double>(d[1]) + d[2]);
            } else {
                for (int i = 0; i < s->npoints; ++i) z.Add(d[2 * i + 1]);
            }
        }
        // Shapes describe the filled outline already, so no stroke width is added for them.
        return;
    }
    const double w = r->width / 5;
    YRange own;
    if (type == VR_BLOB || type == VR_NODE) {
        own.Add(r->cy);
    } else if (type == VR_CIRCLE || type == VR_CIRCLE_DS) {
        own.Add(static_cast<double>(r->refy) - r->shape.radius);
        own.Add(static_cast<double>(r->refy) + r->shape.radius);
    } else if (type == VR_ARC || type == VR_ARC_DS) {
        own.Add(r->ends.p.y1);
        own.Add(r->ends.p.y2);
        for (int sgn : {-1, 1}) {
            const std::int32_t y = r->refy + sgn * r->shape.radius;
            // The top and bottom of the full circle count only where the arc really passes through
            // them; otherwise its end points bound it.
            if (V_Point_within_arc_extent(r->refx, y, r)) own.Add(y);
        }
    } else {
        own.Add(r->ends.p.y1);
        own.Add(r->ends.p.y2);
    }
    // The margin is the full stroke width in pixels, on both sides.
    z.Add(own.lo - w);
    z.Add(own.hi + w);
}

void Draw(const VrRecord* r, VrRaster* band, std::int32_t base) {
    const int type = vrType(r);
    if (type == VR_BLOB && r->shapes) {
        for (const VrShape* s = r->shapes; s; s = s->next) {
            const std::uint16_t* d = s->data();
            if (s->kind == SHAPE_DISC || s->kind == SHAPE_JOINT_DISC) {
                // The disc's third value is a radius, while the drawing call is given a diameter,
                // as it is for nodes further down. Rows are shifted by base because the bitmap
                // holds just the band being compared.
                VrRaster_disc(1, band, d[0], d[1] - base, 2 * d[2]);
            } else if (s->npoints <= 256) {
                std::vector<VrRasterPoint> pts;
                for (int i = 0; i < s->npoints; ++i) pts.push_back({d[2 * i], d[2 * i + 1] - base});
                VrRaster_polygon(1, band, pts.data(), pts.size());
            }
        }
        return;
    }
    if (type == VR_BLOB || type == VR_NODE) {
        VrRaster_disc(1, band, r->cx, r->cy - base, r->width / 5);
    } else if (vrTypeIn(r, VR_MASK_ARC_LIKE)) {
        VrRaster_arc(1, band, r->refx, r->refy - base, r->ends.p.x1, r->ends.p.y1 - base, r->ends.p.x2,
                     r->ends.p.y2 - base, r->width / 5);
    } else if (type == VR_LINE || type == VR_BENT_LINE || type == VR_LINE_DS || type == VR_BENT_LINE_DS ||
               type == VR_INTVEC) {
        VrRaster_thick_line(1, band, r->ends.p.x1, r->ends.p.y1 - base, r->ends.p.x2, r->ends.p.y2 - base,
                            r->width / 5);
    }
}

std::int64_t Area(const VrRaster& b) {
    std::int64_t n = 0;
    for (const auto& row : b.row_runs)
        for (const VrRasterRun& r : row) n += r.end - r.start + 1;
    return n;
}

std::int64_t Overlap(const VrRaster& a, const VrRaster& b) {
    std::int64_t n = 0;
    for (std::size_t y = 0; y < a.row_runs.size() && y < b.row_runs.size(); ++y) {
        const auto& ra = a.row_runs[y];
        const auto& rb = b.row_runs[y];
        std::size_t i = 0, j = 0;
        // Runs in a row must be sorted and disjoint for this merge. The run that ends first is
        // passed, since it cannot meet later ones: 0 to 9 against 5 to 14 adds 5 pixels.
        while (i < ra.size() && j < rb.size()) {
            const int lo = std::max(ra[i].start, rb[j].start), hi = std::min(ra[i].end, rb[j].end);
            if (hi >= lo) n += hi - lo + 1;
            if (ra[i].end < rb[j].end)
                ++i;
            else
                ++j;
        }
    }
    return n;
}

}  // namespace

// Draws lines from the apex past both sides of the blob to the base line. Take apex (200,100),
// base (100,100), blob centre (120,100), width 100 and a horizontal axis: r is 11, t is 1.25, and
// the corners are (100,114) and (100,86). Base 28 over height 100 gives 0.28 and is accepted. b1
// and b2 are written only on success.
int Triangle_corners(const VrRecord* blob, const VrRecord* fit, VrShapePoint p, VrShapePoint q, VrShapePoint* b1,
                     VrShapePoint* b2) {
    if (p.x == q.x && p.y == q.y) return 0;
    if (Circular(fit)) {
        std::int64_t d = std::llabs(std::int64_t{Angle_code(fit->refx, fit->refy, p.x, p.y)} -
                                    Angle_code(fit->refx, fit->refy, q.x, q.y));
        // A full turn is 2147483647, so differences above half a turn are measured the other way
        // round. The limit below is about 40 degrees of arc between base and apex.
        if (d > 1073741823) d = 2147483647 - d;
        if (d > 238609280) return 0;
    }
    const Pt c = Project(Centre(blob), fit);
    double nx, ny;
    if (Circular(fit)) {
        const double dx = c.x - fit->refx, dy = c.y - fit->refy, len = std::hypot(dx, dy);
        if (len == 0) return 0;
        nx = dx / len;
        ny = dy / len;
    } else {
        const double ux = fit->shape.dir.dx, uy = fit->shape.dir.dy, len = std::hypot(ux, uy);
        if (len == 0) return 0;
        nx = -uy / len;
        ny = ux / len;
    }
    const double r = blob->width / 10 + 1;
    VrShapePoint out[2];
    for (int k = 0; k < 2; ++k) {
        const double sx = c.x + (k ? -r : r) * nx, sy = c.y + (k ? -r : r) * ny;
        // Side line Q + t (S - Q) meets the base line P + u n.
        const double ax = sx - q.x, ay = sy - q.y;
        const double det = ax * ny - ay * nx;
        // A zero determinant means the side line runs parallel to the base line and never meets
        // it.
        if (det == 0) return 0;
        const double t = ((p.x - q.x) * ny - (p.y - q.y) * nx) / det;
        const double x = q.x + t * ax, y = q.y + t * ay;
        const double rx = std::round(x), ry = std::round(y);  // half away from zero
        // Corners are stored as 16-bit values, so one outside that range refuses the triangle
        // rather than being clamped.
        if (!(rx >= 0 && rx <= 65535 && ry >= 0 && ry <= 65535)) return 0;
        out[k] = {static_cast<std::int32_t>(rx), static_cast<std::int32_t>(ry)};
    }
    const double base = std::hypot(out[0].x - out[1].x, out[0].y - out[1].y);
    const double height = std::hypot(p.x - q.x, p.y - q.y);
    const double ratio = base / height;
    if (ratio < 0.2 || ratio > 1.5) return 0;
    *b1 = out[0];
    *b2 = out[1];
    return 1;
}

// Both areas are drawn into bitmaps of equal height and compared pixel by pixel. p must differ
// from q, because their distance is a divisor; TryTriangle gets this from Triangle_corners.
int Triangle_match(VrShapePoint b1, VrShapePoint b2, VrShapePoint q, VrShapePoint p, VrRecord* const* records,
                   int count) {
    YRange t;
    for (const VrShapePoint& v : {b1, b2, q}) t.Add(v.y);
    YRange z;
    for (int i = 0; i < count; ++i) RecordRange(records[i], z);
    if (t.hi - t.lo >= 200 || z.lo > z.hi || z.hi - z.lo >= 200) return 0;
    // The triangle and the records share one base row, so equal row indexes mean the same image
    // row in Overlap.
    const std::int32_t base = std::min(t.lo, z.lo);
    const auto rows = static_cast<std::uint16_t>(std::max(t.hi, z.hi) - base + 1);
    VrRasterPtr tb = VrRaster_create(rows, 65535);
    VrRasterPtr sb = VrRaster_create(rows, 65535);
    const VrRasterPoint tri[3] = {{b1.x, b1.y - base}, {b2.x, b2.y - base}, {q.x, q.y - base}};
    VrRaster_polygon(1, tb.get(), tri, 3);
    const std::int64_t at = Area(*tb);
    if (!(at > 100 && at < 10000)) return 0;
    for (int i = 0; i < count; ++i) Draw(records[i], sb.get(), base);
    const std::int64_t as = Area(*sb);
    if (as == 0) return 0;
    const std::int64_t diff = std::llabs(as - at);
    if (!(diff < 2000 && diff * 100 / as < 50)) return 0;
    const std::int64_t both = Overlap(*tb, *sb);
    // d1 is area in the triangle alone, d2 area in the records alone and u their union.
    const std::int64_t d1 = at - both, d2 = as - both, u = at + as - both;
    if (!(d1 + d2 < 2000)) return 0;
    const double k = std::sqrt(static_cast<double>(Sq({b2.x, b2.y}, {b1.x, b1.y})) /
                               static_cast<double>(Sq({q.x, q.y}, {p.x, p.y})));
    // The mismatch is scaled by base over height, so slim triangles are judged more mildly. Areas
    // 1400 and 1500 with 1300 shared give a mismatch of 300 and a union of 1600; at k = 0.28 that
    // is about 5 percent, below the limit of 20.
    return static_cast<std::int64_t>(static_cast<double>(d1 + d2) * k) * 100 / u < 20 ? 1 : 0;
}

void Blob_shape_pass() {
    VrBlobShapeState& s = St();
    s.scratch = VrRecord{};
    // JointFit writes through this pointer, so both scratch records need their own accumulators
    // attached before the scan begins.
    s.scratch.regres = &s.scratch_regres;
    s.scratch2 = VrRecord{};
    s.scratch2.regres = &s.scratch2_regres;
    V_Begin_scan(vrTypeBit(VR_BLOB), 1);
    while (VrRecord* blob = V_Next_record()) {
        // The handlers read blob->shapes without testing it, so blobs without shapes must be
        // skipped here.
        if (blob->pntlength >= 10000 || !blob->shapes) continue;
        VrShapeContext c{};
        c.blob = blob;
        c.blob_width = blob->width / 5;
        // The list is shared by the whole pass and has to be emptied for the next blob before that
        // blob is appended.
        s.count = 0;
        Append(blob);
        // The first shape alone decides between disc and polygon handling; other kinds, and blobs
        // without links, are left as they are.
        const int kind = blob->shapes->kind;
        const bool disc = kind == SHAPE_DISC || kind == SHAPE_JOINT_DISC;
        const bool polygon = kind == SHAPE_POLYGON || kind == SHAPE_JOINT_POLYGON;
        if (!disc && !polygon) continue;
        const int n = blob->nlinks;
        if (n == 1) {
            if (disc)
                DiscOneLink(c);
            else
                PolygonOneLink(c);
        } else if (n == 2) {
            TwoLinks(c, polygon);
        } else if (n > 2) {
            if (disc)
                DiscMany(c);
            else
                PolygonMany(c);
        }
    }
    V_End_scan();
}

}  // namespace tw::vr
