// Placement of link ends at one junction: measures, meeting points, the
// simple, multi-link and final placements, new junction blobs and
// replace_junction, which puts the new blobs in the old junction's place.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "vectorizer/passes/junctions_internal.h"
#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

double Sq(double v) { return v * v; }

// ((w / divisor truncated) x 1024)^2, the junction code's usual radius.
double WidthRadiusSq(int width, int divisor, int factor = 1) { return Sq(double(width / divisor) * factor * 1024.0); }

// The sum comes in as 64 bits so that adding two 32-bit coordinates cannot overflow. The division
// truncates toward zero: 7 gives 3 and -7 gives -3.
std::int32_t Half(std::int64_t sum) { return static_cast<std::int32_t>(sum / 2); }

bool NearerEndIsJ(std::int32_t x, std::int32_t y, const VrRecord* r, const VrRecord* j) {
    return V_Nearer_end_junction(x, y, r) == j;
}

// Both sides are squared distances in 1/1024 pixel, as they are wherever a distance meets
// link_tolerance or WidthRadiusSq in this code. A factor on such a limit therefore acts by its
// square root on the distance itself.
bool CarrierWithinTolerance(std::int32_t x, std::int32_t y, const VrRecord* r) {
    return V_Dist_to_record(x, y, r) <= link_tolerance(r);
}

// A firm link with a line carrier is followed along its line; every other
// firm link along its circle. Intvecs carry a direction like lines.
bool LineCarrier(VrRecord* r) { return V_Get_basic_line_type(r) == 1 || vrType(r) == VR_INTVEC; }

// Tries three points on the line through (px, py) along (dx, dy) and takes the first that is in
// range and within both links' tolerances. They are the middle between (px, py) and the projection
// of j's centre, that projection itself, and the middle of the two projected link ends. ox and oy
// are written only on success.
int meeting_point_on_line(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t px, std::int32_t py, std::int32_t dx,
                          std::int32_t dy, std::int32_t* ox, std::int32_t* oy) {
    const double t1 = link_tolerance(l1), t2 = link_tolerance(l2);
    auto accept = [&](std::int32_t x, std::int32_t y) {
        return jpInRange(x, y) && V_Dist_to_record(x, y, l1) <= t1 && V_Dist_to_record(x, y, l2) <= t2;
    };
    std::int32_t fx, fy;
    Project_point_on_line(j->cx, j->cy, px, py, dx, dy, &fx, &fy);
    const std::int32_t mx = Half(std::int64_t{px} + fx), my = Half(std::int64_t{py} + fy);
    // This candidate can lie well away from j, so it must also be near an end of each link. The 16
    // works on squares and so means four tolerances: a link of width 30 and length 60 has a
    // tolerance of 3 pixels and allows 12.
    if (accept(mx, my) && V_Dist_to_nearer_end(mx, my, l1) <= 16 * t1 && V_Dist_to_nearer_end(mx, my, l2) <= 16 * t2) {
        *ox = mx;
        *oy = my;
        return 1;
    }
    if (accept(fx, fy)) {
        *ox = fx;
        *oy = fy;
        return 1;
    }
    std::int32_t e1x, e1y, e2x, e2y, a1x, a1y, a2x, a2y;
    jpEndAt(l1, j, &e1x, &e1y);
    jpEndAt(l2, j, &e2x, &e2y);
    Project_point_on_line(e1x, e1y, px, py, dx, dy, &a1x, &a1y);
    Project_point_on_line(e2x, e2y, px, py, dx, dy, &a2x, &a2y);
    const std::int32_t cx = Half(std::int64_t{a1x} + a2x), cy = Half(std::int64_t{a1y} + a2y);
    if (accept(cx, cy)) {
        *ox = cx;
        *oy = cy;
        return 1;
    }
    return 0;
}

// The circle counterpart of meeting_point_on_line. Both candidates come from Point_toward with the
// circle's centre and radius, first from the point where the two records meet, then from j's
// centre. Only the first has to pass the test of nearness to the link ends. The direction that
// V_Meet_records also returns is not needed here.
int meeting_point_on_arc(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t cx, std::int32_t cy, std::int32_t r,
                         std::int32_t* ox, std::int32_t* oy) {
    const double t1 = link_tolerance(l1), t2 = link_tolerance(l2);
    auto carriers = [&](std::int32_t x, std::int32_t y) {
        return jpInRange(x, y) && V_Dist_to_record(x, y, l1) <= t1 && V_Dist_to_record(x, y, l2) <= t2;
    };
    std::int32_t mx, my, x, y;
    std::int16_t ux, uy;
    if (V_Meet_records(l1, l2, &mx, &my, &ux, &uy) && Point_toward(mx, my, cx, cy, r, &x, &y) && carriers(x, y) &&
        V_Dist_to_nearer_end(x, y, l1) <= 16 * t1 && V_Dist_to_nearer_end(x, y, l2) <= 16 * t2) {
        *ox = x;
        *oy = y;
        return 1;
    }
    if (Point_toward(j->cx, j->cy, cx, cy, r, &x, &y) && carriers(x, y)) {
        *ox = x;
        *oy = y;
        return 1;
    }
    return 0;
}

// With one firm link the point must lie on that link's carrier, so (qx, qy) is projected there and
// the other link has to tolerate the result. With none firm, the middle of the two projections is
// tried. Two firm links give 0, as neither may yield.
int meeting_point_near(VrRecord* l1, VrRecord* l2, std::int32_t qx, std::int32_t qy, std::int32_t* ox,
                       std::int32_t* oy) {
    const bool f1 = jpFirm(l1), f2 = jpFirm(l2);
    if (f1 && f2) return 0;
    auto accept = [&](std::int32_t x, std::int32_t y) {
        return CarrierWithinTolerance(x, y, l1) && CarrierWithinTolerance(x, y, l2);
    };
    bool both_found = false;
    if (f1 || f2) {
        std::int32_t x, y;
        if (V_Project_on_record(qx, qy, f1 ? l1 : l2, &x, &y) && jpInRange(x, y) && accept(x, y)) {
            *ox = x;
            *oy = y;
            return 1;
        }
    } else {
        std::int32_t ax, ay, bx, by;
        if (V_Project_on_record(qx, qy, l1, &ax, &ay) && V_Project_on_record(qx, qy, l2, &bx, &by)) {
            both_found = true;
            const std::int32_t x = Half(std::int64_t{ax} + bx), y = Half(std::int64_t{ay} + by);
            if (jpInRange(x, y) && accept(x, y)) {
                *ox = x;
                *oy = y;
                return 1;
            }
        }
    }
    // The bare point is a fallback for two links that are not firm, and only once both projections
    // existed. With a firm link both_found stays false, because the point need not lie on the firm
    // carrier.
    if (both_found && accept(qx, qy) && jpInRange(qx, qy)) {
        *ox = qx;
        *oy = qy;
        return 1;
    }
    return 0;
}

// Sums the crossings of l with the other links, each multiplied by its weight. With a firm link
// only the crossing with it counts, weighted by l's length; the firm link itself gets weight 0. A
// crossing is dropped unless j is at the other link's nearer end and the point lies in the
// junction.
void AddWeights(VrRecord* j, VrRecord* l, VrRecord* firm, double* wx, double* wy, double* w) {
    *wx = *wy = *w = 0;
    std::int32_t x, y;
    if (firm) {
        if (l == firm) return;
        if (V_Intersect_records(j, l, firm, &x, &y) && NearerEndIsJ(x, y, firm, j) && point_in_junction(x, y, j)) {
            *w = std::sqrt(link_length_sq(l));
            *wx = x * *w;
            *wy = y * *w;
        }
        return;
    }
    for (VrRecord* s : jpState().end_list) {
        if (s == l) continue;
        if (!V_Intersect_records(j, l, s, &x, &y) || !NearerEndIsJ(x, y, s, j) || !point_in_junction(x, y, j))
            continue;
        // The weight is the geometric mean of the two lengths: 100 and 25 pixels give 50 pixels,
        // or 51200 in 1/1024 pixel. A short stub thus pulls less on the centre than a long link
        // does.
        const double ws = std::sqrt(std::sqrt(link_length_sq(s)) * std::sqrt(link_length_sq(l)));
        *wx += x * ws;
        *wy += y * ws;
        *w += ws;
    }
}

void place_weighted_centre(VrRecord* j, VrRecord* firm) {
    std::vector<VrRecord*>& links = jpState().end_list;
    const double reach = WidthRadiusSq(j->width, 10);
    auto weigh = [&](VrRecord* l) {
        JpWeight s;
        AddWeights(j, l, firm, &s.wx, &s.wy, &s.w);
        s.counts = s.w != 0;
        return s;
    };
    auto too_far = [&](VrRecord* l, std::int32_t cx, std::int32_t cy) {
        return !(V_Dist_to_record(cx, cy, l) <= link_tolerance(l) && Sqr_dist(cx, cy, j->cx, j->cy) <= reach);
    };
    std::int32_t cx = 0, cy = 0;
    const bool place = jpWeightedCentre(links, firm ? 1 : 0, weigh, too_far, &cx, &cy) && jpInRange(cx, cy);
    // Links still carrying JP_MARK after the centre was computed keep their ends. The others move
    // to the centre, and all of these but the firm one are queued for a refit.
    if (place)
        for (VrRecord* l : links)
            if (!(l->flags & JP_MARK)) set_link_end(j, l, cx, cy, l != firm, nullptr);
    // The mark is scratch state, so it is cleared on every link even when no centre was placed.
    for (VrRecord* l : links) l->flags &= static_cast<std::uint16_t>(~JP_MARK);
}

void centre_on_link_end(VrRecord* j, VrRecord* l) {
    jpEndAt(l, j, &j->cx, &j->cy);
    j->width = 10;
}

// When both ends already coincide, j itself survives and is moved onto them. Otherwise the
// junction splits: each link gets its own end blob and replace_junction removes j.
void place_two_link_final(VrRecord* j, VrRecord* l1, VrRecord* l2) {
    std::int32_t ax, ay, bx, by;
    jpEndAt(l1, j, &ax, &ay);
    jpEndAt(l2, j, &bx, &by);
    if (ax == bx && ay == by) {
        j->cx = ax;
        j->cy = ay;
        j->width = 10;
        return;
    }
    new_end_blob(j, l1);
    new_end_blob(j, l2);
    replace_junction(j);
}

// Gathers the links already pinned at j in one blob, then finds each remaining link a partner to
// meet or to end on. Links that end on a partner get only a split table entry, so the caller must
// run materialise_splits afterwards, which also puts the new blobs in j's place.
void place_multi_link_final(VrRecord* j) {
    const JpLinkCopy links(jpState().end_list);
    VrRecord* last_pinned = nullptr;
    int pinned = 0;
    for (VrRecord* l : links)
        if (jpPinnedAt(l, j)) {
            last_pinned = l;
            ++pinned;
        }
    if (last_pinned) {
        std::int32_t x, y;
        jpEndAt(last_pinned, j, &x, &y);
        VrRecord* b = new_junction_blob(x, y, pinned);
        for (VrRecord* l : links)
            if (jpPinnedAt(l, j)) V_Add_topo_ref(b, l);
    }
    for (VrRecord* lj : links) {
        // set_link_end pins the ends it places, so a link taken as partner earlier in this loop is
        // skipped when its own turn comes.
        if (jpPinnedAt(lj, j)) continue;
        VrRecord* partner = nullptr;
        bool through = false;
        double best = 0;
        std::int32_t px = 0, py = 0;
        for (VrRecord* lk : links) {
            if (lk == lj) continue;
            std::int32_t x, y;
            if (!V_Intersect_records(j, lj, lk, &x, &y) || !jpInRange(x, y) || !NearerEndIsJ(x, y, lj, j)) continue;
            // The limit follows the wider link: width 30 gives 30 / 5 * 4 = 24 pixels for lj's
            // end. The first partner's own nearer end may be up to twice the squared limit away,
            // about 34 pixels.
            const double t = WidthRadiusSq(std::max(lj->width, lk->width), 5, 4);
            const double d = V_Dist_to_nearer_end(x, y, lj);
            if (!(d < t)) continue;
            bool take = false, as_through = false;
            if (!partner) {
                // The first partner is taken as one met end to end. A later candidate whose body
                // contains the point replaces such a partner at any distance, and replaces a
                // partner already passing through only when it is nearer. A candidate not
                // containing the point can win only by being nearer, and never against a partner
                // passing through.
                take = V_Dist_to_nearer_end(x, y, lk) < 2 * t;
            } else if (V_Point_within_record(x, y, lk)) {
                take = !through || d < best;
                as_through = true;
            } else {
                take = !through && d < best;
            }
            if (!take) continue;
            partner = lk;
            through = as_through;
            best = d;
            px = x;
            py = y;
        }
        if (!partner) {
            place_end_on_own_carrier(j, lj);
            unpin_link_end(j, lj);
            new_end_blob(j, lj);
        } else if (!through) {
            set_link_end(j, lj, px, py, false, nullptr);
            set_link_end(j, partner, px, py, false, nullptr);
            // This must come before new_pair_blob. It looks for a new blob that names the partner
            // exactly once, and the pair blob, inserted at the front of the list, would be found
            // first. Here it finds the blob the partner already belongs to, if there is one, and
            // lets the partner pass through it.
            pass_link_through(partner);
            new_pair_blob(px, py, lj, partner);
        } else {
            set_link_end(j, lj, px, py, false, partner);
        }
    }
}

// Extends the one ending link to the one passing through. On success the end is recorded with its
// target in the split table, and materialise_splits builds the blob from that. Without success the
// end stays on its own carrier and gets a blob of its own.
void attach_single_link(VrRecord* j) {
    JpState& s = jpState();
    VrRecord* l = s.end_list[0];
    VrRecord* x = s.through_list[0];
    const double t = WidthRadiusSq(l->width, 10);
    std::int32_t cx, cy;
    VrRecord* part = nullptr;
    bool found = false;
    if (vrType(x) == VR_CROSSOVER) {
        found = V_Intersect_crossover(j, l, x, &cx, &cy, &part) && NearerEndIsJ(cx, cy, l, j) && jpInRange(cx, cy);
    } else {
        found = V_Intersect_records(j, l, x, &cx, &cy) && NearerEndIsJ(cx, cy, l, j) && jpInRange(cx, cy) &&
                V_Point_within_record(cx, cy, x);
        part = x;
    }
    if (found) {
        const double d = V_Dist_to_end_at(cx, cy, l, j);
        // Two limits hold at once. The factor 400 means 20 times the radius, so a link of width 30
        // may move its end by 60 pixels at most, and by no more than its extension allowance.
        if (d <= 400 * t && d <= extension_allowance(l, x)) set_link_end(j, l, cx, cy, false, part);
    }
    if (!jpPinnedAt(l, j)) {
        place_end_on_own_carrier(j, l);
        unpin_link_end(j, l);
        new_end_blob(j, l);
    }
}

// Junction a reference of j counts through: a curve by its end record at j.
VrRecord* ReferenceAt(VrRecord* ref, VrRecord* j) {
    // A curve is measured by one of its two end records: line1 if that ends at j, otherwise line2.
    // The result may be null, so callers have to test it again.
    if (vrType(ref) != VR_CURVE) return ref;
    if (ref->line1 && ref->line1->end == j) return ref->line1;
    return ref->line2;
}

}  // namespace

// Length in pixels, taken from where the record type keeps it: stored for curve ends, computed
// from the end points for intvecs, and otherwise the number of points in the regression, or 0
// without one. An intvec spanning (3072, 4096) units gives 3 and 4 pixels, so 5.
std::int32_t link_length(const VrRecord* r) {
    if (jpIsCurveEnd(r)) return r->pntlength;
    if (vrType(r) == VR_INTVEC) {
        const std::int64_t dx = (std::int64_t{vrX2(r)} - vrX1(r)) / 1024;
        const std::int64_t dy = (std::int64_t{vrY2(r)} - vrY1(r)) / 1024;
        const std::int64_t sq = dx * dx + dy * dy;
        // Isqrt_round is given a 32-bit value, so larger squares go through floating point below.
        if (sq <= 0xFFFFFFFFll) return static_cast<std::int32_t>(Isqrt_round(static_cast<std::uint32_t>(sq)));
        return static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(sq))));
    }
    return r->regres ? r->regres->n : 0;
}

double link_length_sq(const VrRecord* r) { return Sq(link_length(r) * 1024.0); }

// Squared tolerance for a point's distance to the link: a tenth of the width, widened for links
// that are short for their width. Width 20 and length 9 give h = 2 and a ratio of 4, which adds 2
// and 1, so 5 pixels. The ratio uses h before any addition; a width of 0 gives a tolerance of 0.
double link_tolerance(const VrRecord* r) {
    double h = r->width / 10.0;
    if (h > 0) {
        const double s = std::trunc(link_length(r) / h);
        if (s < 10) h += 2;
        if (s < 6) h += 1;
        if (s < 3) h += 1;
    }
    return Sq(h * 1024.0);
}

// A point belongs to the junction if it lies in the circle of a tenth of j's width round the
// centre, or on the body of a referenced link within that link's tolerance. Crossovers do not
// count.
int point_in_junction(std::int32_t x, std::int32_t y, VrRecord* j) {
    if (Sqr_dist(x, y, j->cx, j->cy) <= WidthRadiusSq(j->width, 10)) return 1;
    const int n = jpRefCount(j);
    for (int i = 0; i < n; ++i) {
        VrRecord* ref = V_Get_topo_ref(j, i);
        if (!ref) continue;
        ref = ReferenceAt(ref, j);
        if (!ref || vrType(ref) == VR_CROSSOVER) continue;
        if (V_Dist_to_record(x, y, ref) <= link_tolerance(ref) && V_Point_within_record(x, y, ref)) return 1;
    }
    return 0;
}

// Squared distance by which l may be extended to reach x: its own length, doubled for two lines
// that cross steeply. A link of 40 pixels may grow by 80 toward a line at right angles, but by 40
// toward one at 30 degrees.
double extension_allowance(const VrRecord* l, const VrRecord* x) {
    double a = link_length(l);
    if (V_Get_basic_line_type(const_cast<VrRecord*>(l)) == 1 && V_Get_basic_line_type(const_cast<VrRecord*>(x)) == 1) {
        // The sine of the angle between the two directions against sin 50 degrees.
        const double ldx = l->shape.dir.dx, ldy = l->shape.dir.dy;
        const double xdx = x->shape.dir.dx, xdy = x->shape.dir.dy;
        const double norms = std::sqrt(ldx * ldx + ldy * ldy) * std::sqrt(xdx * xdx + xdy * xdy);
        if (norms > 0 && std::fabs(ldy * xdx - ldx * xdy) / norms > 0.766044443) a *= 2;
    }
    return Sq(std::trunc(a) * 1024.0);
}

void set_link_end(VrRecord* j, VrRecord* l, std::int32_t x, std::int32_t y, bool refit, VrRecord* target) {
    // The end's point and bits are picked without a branch on which end it
    // is (no pattern a predictor learns); the end bits are the start bits
    // shifted by one.
    const unsigned end = l->start != j;
    const auto place = [end, x, y](auto& e) {
        using T = std::remove_reference_t<decltype(e.x1)>;
        const T px = static_cast<T>(x), py = static_cast<T>(y);
        e.x1 = end ? e.x1 : px;
        e.y1 = end ? e.y1 : py;
        e.x2 = end ? px : e.x2;
        e.y2 = end ? py : e.y2;
    };
    if (vrIsExtended(l))
        place(l->ends.e);
    else
        place(l->ends.p);
    static_assert(JP_END_PINNED == JP_START_PINNED << 1 && JP_END_REFIT == JP_START_REFIT << 1);
    l->flags |= static_cast<std::uint16_t>((JP_START_PINNED | (refit ? JP_START_REFIT : 0)) << end);
    if (refit) jpState().refit.push_back(l);
    // The table holds one entry per link. Placing a link again overwrites its entry, and a null
    // target thereby cancels an earlier split, which materialise_splits then skips. A link without
    // an entry gets one only when it has a target.
    std::vector<JpSplitEntry>& table = jpState().split_table;
    for (JpSplitEntry& e : table) {
        if (e.link != l) continue;
        e.x = x;
        e.y = y;
        e.target = target;
        return;
    }
    if (target) table.push_back({x, y, l, target});
}

// Only the pin goes. The placed position and a queued refit stay.
void unpin_link_end(VrRecord* j, VrRecord* l) {
    l->flags &= static_cast<std::uint16_t>(~(l->start == j ? JP_START_PINNED : JP_END_PINNED));
}

// Result 0 leaves the end where it was and unpinned. Result 2 is clamped to the coordinate range
// and queues a refit; other results are taken as they are.
void place_end_on_own_carrier(VrRecord* j, VrRecord* l) {
    std::int32_t ex, ey, x, y;
    jpEndAt(l, j, &ex, &ey);
    const int res = V_Project_on_record(ex, ey, l, &x, &y);
    if (res == 0) return;
    if (res == 2) jpClamp(&x, &y);
    set_link_end(j, l, x, y, res == 2, nullptr);
}

VrRecord* new_junction_blob(std::int32_t x, std::int32_t y, int n) {
    VrRecord* b = V_Create_record(VR_BLOB);
    b->cx = x;
    b->cy = y;
    b->flags |= VR_FLAG_EXTENDED | JP_BLOB_CREATED;
    // Room for n references; they are added one by one.
    for (int have = VR_INLINE_LINKS; have < n; have += VR_CONTINUE_LINKS) V_Expand_blob_record(b);
    // The newest blob goes first. pass_link_through therefore searches from the newest, and
    // replace_junction hands the old shapes to the blob made last.
    std::vector<VrRecord*>& list = jpState().new_junctions;
    list.insert(list.begin(), b);
    return b;
}

VrRecord* new_end_blob(VrRecord* j, VrRecord* l) {
    std::int32_t x, y;
    jpEndAt(l, j, &x, &y);
    VrRecord* b = new_junction_blob(x, y, 1);
    V_Add_topo_ref(b, l);
    b->width = l->width;
    return b;
}

VrRecord* new_pair_blob(std::int32_t x, std::int32_t y, VrRecord* l1, VrRecord* l2) {
    VrRecord* b = new_junction_blob(x, y, 2);
    V_Add_topo_ref(b, l1);
    V_Add_topo_ref(b, l2);
    return b;
}

// One reference means the link ends at that blob, two mean it passes through. The first new blob
// naming l exactly once gets the second reference and is entered as a split point of l; without
// such a blob nothing changes.
void pass_link_through(VrRecord* l) {
    for (VrRecord* b : jpState().new_junctions) {
        int count = 0;
        for (int i = 0; i < b->nlinks; ++i)
            if (V_Get_topo_ref(b, i) == l) ++count;
        if (count != 1) continue;
        V_Add_topo_ref(b, l);
        add_split_point(l, b);
        return;
    }
}

void materialise_splits(VrRecord* j) {
    // Read in place: nothing below adds to the table or changes it.
    const std::vector<JpSplitEntry>& table = jpState().split_table;
    for (const JpSplitEntry& e : table) {
        if (!e.target) continue;
        // The target is referenced twice because it passes through the blob, the link once because
        // it ends there.
        VrRecord* b = new_junction_blob(e.x, e.y, 3);
        V_Add_topo_ref(b, e.target);
        V_Add_topo_ref(b, e.target);
        V_Add_topo_ref(b, e.link);
        add_split_point(e.target, b);
        e.target->flags |= JP_FIRM;
    }
    replace_junction(j);
}

// Puts the blobs in new_junctions in j's place and deletes j. If there are none, j is deleted too,
// unless it is a blob with shapes; then it stays and only loses its references to the links
// passing through.
void replace_junction(VrRecord* j) {
    JpState& s = jpState();
    std::vector<VrRecord*>& list = s.new_junctions;
    const bool blob = vrType(j) == VR_BLOB;
    if (list.empty()) {
        if (blob && j->shapes) {
            for (VrRecord* r : s.through_list) V_Remove_topo_references(j, r);
        } else {
            V_Delete_record(j);
        }
        return;
    }
    if (blob) {
        list.front()->shapes = j->shapes;
        j->shapes = nullptr;
    }
    auto references = [](VrRecord* t, VrRecord* r) {
        int count = 0;
        for (int i = 0; i < t->nlinks; ++i)
            if (V_Get_topo_ref(t, i) == r) ++count;
        return count;
    };
    for (VrRecord* t : list) {
        for (int i = 0; i < t->nlinks; ++i) {
            VrRecord* r = V_Get_topo_ref(t, i);
            if (!r || (r->start != j && r->end != j)) continue;
            // A link named more than once passes through this blob, so its ends belong elsewhere
            // and are not redirected here.
            if (references(t, r) > 1) continue;
            // Both ends of a loop hang on j. The start goes to the blob lying exactly at the
            // link's start point, otherwise the end moves; the remaining end is left for the other
            // blob that names the link.
            if (r->start == j && r->end == j) {
                if (vrX1(r) == t->cx && vrY1(r) == t->cy)
                    r->start = t;
                else
                    r->end = t;
            } else if (r->start == j) {
                r->start = t;
            } else {
                r->end = t;
            }
            // A curve's end record holds the curve in start and the junction in end. The curve
            // keeps its own junction pointers, so the matching one has to follow.
            if (jpIsCurveEnd(r)) {
                VrRecord* c = r->start;
                if (c->line1 == r)
                    c->start = t;
                else
                    c->end = t;
            }
        }
        t->width = 10;
    }
    // A separate pass, because a loop's second end may be redirected only by a later blob. An end
    // still at j would point to a deleted record, so it is reported.
    for (VrRecord* t : list) {
        for (int i = 0; i < t->nlinks; ++i) {
            VrRecord* r = V_Get_topo_ref(t, i);
            if (r && (r->start == j || r->end == j)) {
                vrSetFaultyRecord(j, 2);
                Err_Rtn("juncproc in replace_junction", 59);
            }
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i]->prev = i ? list[i - 1] : nullptr;
        list[i]->next = i + 1 < list.size() ? list[i + 1] : nullptr;
    }
    jpLinkIntoScanObject(list.front(), list.back());
    list.clear();
    V_Delete_record(j);
}

// Early placement: it moves and pins ends but makes no blobs. Seven or more links are not brought
// together; each end goes to its own carrier and stays unpinned. With links passing through, fewer
// than seven are left to the final placement.
void place_simple_junction(VrRecord* j) {
    if (!classify_junction_links(j)) return;
    JpState& s = jpState();
    s.split_table.clear();
    // Read in place: nothing below classifies a junction again but the
    // multi-link placement, which takes its own copy.
    const std::vector<VrRecord*>& links = s.end_list;
    if (links.size() >= 7) {
        for (VrRecord* l : links) {
            place_end_on_own_carrier(j, l);
            unpin_link_end(j, l);
        }
        return;
    }
    if (!s.through_list.empty()) return;
    if (links.size() == 1)
        place_end_on_own_carrier(j, links[0]);
    else if (links.size() == 2)
        place_two_link_junction(j, links[0], links[1]);
    else if (links.size() >= 3)
        place_multi_link_junction(j);
}

// Returns the result of V_Intersect_records, or 0 if the crossing is unusable at j. A result of 2
// is moved onto the firm carrier when one link is firm, and refused when both are.
int two_link_crossing(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* ox, std::int32_t* oy) {
    std::int32_t x, y;
    const int r = V_Intersect_records(j, l1, l2, &x, &y);
    if (r == 0) return 0;
    if (!NearerEndIsJ(x, y, l1, j) || !NearerEndIsJ(x, y, l2, j) || !jpInRange(x, y)) return 0;
    if (r == 2 && (jpFirm(l1) || jpFirm(l2))) {
        if (jpFirm(l1) && jpFirm(l2)) return 0;
        std::int32_t fx, fy;
        if (V_Project_on_record(x, y, jpFirm(l1) ? l1 : l2, &fx, &fy)) {
            x = fx;
            y = fy;
        }
    }
    bool ok = point_in_junction(x, y, j) != 0;
    if (!ok) {
        ok = true;
        for (VrRecord* l : {l1, l2}) {
            // Outside the junction the crossing may still serve if, for both links, j's end is the
            // nearer one and close enough: width 30 allows 30 / 5 * 2 = 12 pixels.
            const double d = V_Dist_to_end_at(x, y, l, j);
            if (d != V_Dist_to_nearer_end(x, y, l) || d > WidthRadiusSq(l->width, 5, 2)) ok = false;
        }
    }
    if (!ok) return 0;
    *ox = x;
    *oy = y;
    return r;
}

int two_link_meeting_point(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* ox, std::int32_t* oy) {
    const bool f1 = jpFirm(l1), f2 = jpFirm(l2);
    if (f1 && f2) return 0;
    if (f1 || f2) {
        VrRecord* f = f1 ? l1 : l2;
        if (LineCarrier(f))
            return meeting_point_on_line(j, l1, l2, f->refx, f->refy, f->shape.dir.dx, f->shape.dir.dy, ox, oy);
        return meeting_point_on_arc(j, l1, l2, f->refx, f->refy, f->shape.radius, ox, oy);
    }
    std::int32_t px, py;
    std::int16_t ux, uy;
    if (!V_Meet_records(l1, l2, &px, &py, &ux, &uy)) return 0;
    return meeting_point_on_line(j, l1, l2, px, py, ux, uy, ox, oy);
}

int meeting_point_near_centre(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* ox, std::int32_t* oy) {
    return meeting_point_near(l1, l2, j->cx, j->cy, ox, oy);
}

int meeting_point_near_ends(VrRecord* j, VrRecord* l1, VrRecord* l2, std::int32_t* ox, std::int32_t* oy) {
    std::int32_t ax, ay, bx, by;
    jpEndAt(l1, j, &ax, &ay);
    jpEndAt(l2, j, &bx, &by);
    return meeting_point_near(l1, l2, Half(std::int64_t{ax} + bx), Half(std::int64_t{ay} + by), ox, oy);
}

void place_two_link_junction(VrRecord* j, VrRecord* l1, VrRecord* l2) {
    std::int32_t x = 0, y = 0;
    const int r = two_link_crossing(j, l1, l2, &x, &y);
    bool found = r != 0;
    // Only a crossing with result 1 leaves the links as fitted. Any other point may lie off the
    // carriers, so the links that are not firm are refitted to it.
    const bool refit = r != 1;
    if (!found) {
        const bool arcs = V_Get_basic_line_type(l1) == 6 && V_Get_basic_line_type(l2) == 6;
        if (arcs)
            found = meeting_point_near_centre(j, l1, l2, &x, &y) || two_link_meeting_point(j, l1, l2, &x, &y) ||
                    meeting_point_near_ends(j, l1, l2, &x, &y);
        else
            found = two_link_meeting_point(j, l1, l2, &x, &y) || meeting_point_near_centre(j, l1, l2, &x, &y) ||
                    meeting_point_near_ends(j, l1, l2, &x, &y);
    }
    if (found) {
        set_link_end(j, l1, x, y, refit && !jpFirm(l1), nullptr);
        set_link_end(j, l2, x, y, refit && !jpFirm(l2), nullptr);
        return;
    }
    place_end_on_own_carrier(j, l1);
    place_end_on_own_carrier(j, l2);
    unpin_link_end(j, l1);
    unpin_link_end(j, l2);
}

void place_multi_link_junction(VrRecord* j) {
    const JpLinkCopy links(jpState().end_list);
    VrRecord* firm[2] = {};
    int count = 0;
    for (VrRecord* l : links) {
        if (!jpFirm(l)) continue;
        if (count < 2) firm[count] = l;
        ++count;
    }
    // With more than two firm links nothing is placed here, since no single point is sure to suit
    // them all.
    if (count == 0) {
        place_weighted_centre(j, nullptr);
    } else if (count == 1) {
        place_weighted_centre(j, firm[0]);
    } else if (count == 2) {
        std::int32_t x, y;
        if (!two_link_crossing(j, firm[0], firm[1], &x, &y)) return;
        set_link_end(j, firm[0], x, y, false, nullptr);
        set_link_end(j, firm[1], x, y, false, nullptr);
        for (VrRecord* l : links) {
            if (l == firm[0] || l == firm[1]) continue;
            if (link_tolerance(l) >= V_Dist_to_record(x, y, l)) set_link_end(j, l, x, y, true, nullptr);
        }
    }
}

void place_junction_final(VrRecord* j) {
    JpState& s = jpState();
    s.split_table.clear();
    s.new_junctions.clear();
    if (!classify_junction_links(j)) {
        // Removing references changes the list being read, so the search starts again from the
        // first slot after each removal.
        for (;;) {
            VrRecord* x = nullptr;
            for (int i = 0; i < j->nlinks && !x; ++i) {
                VrRecord* r = V_Get_topo_ref(j, i);
                if (r && vrType(r) == VR_CROSSOVER) x = r;
            }
            if (!x) break;
            V_Remove_topo_references(j, x);
        }
        return;
    }
    // Read in place: nothing below classifies a junction again but the
    // multi-link placement, which takes its own copy.
    const std::vector<VrRecord*>& links = s.end_list;
    if (links.size() >= 7) {
        for (VrRecord* l : links) new_end_blob(j, l);
        resolve_through_links(j);
        materialise_splits(j);
        return;
    }
    if (s.through_list.empty()) {
        if (links.size() == 1) {
            centre_on_link_end(j, links[0]);
        } else if (links.size() == 2) {
            place_two_link_final(j, links[0], links[1]);
        } else if (links.size() >= 3) {
            place_multi_link_final(j);
            materialise_splits(j);
        }
        return;
    }
    // Links passing through are resolved first, and only a single ending link facing a single
    // passing one is attached here. materialise_splits runs even with an empty table, because it
    // ends in replace_junction.
    resolve_through_links(j);
    if (links.size() == 1 && s.through_list.size() == 1) attach_single_link(j);
    materialise_splits(j);
}

}  // namespace tw::vr
