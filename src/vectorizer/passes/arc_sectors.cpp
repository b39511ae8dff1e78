// Sector tests of the arc chains.
#include "vectorizer/passes/arc_sectors.h"

#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"

namespace tw::vr {

namespace {

// Decides whether a candidate can extend a chain at one end and sorts the candidate's end points
// into near and far. Get_near_and_far_points settles straight candidates by distance and one test
// around the centre. Arcs are split by how many of their ends lie inside the chain's own sector,
// and the harder case of one end inside is resolved by crossing the candidate with the radial
// lines through both chain ends. The near and far outputs count only when the result is 1.
std::int64_t Sq(VrPoint16 a, VrPoint16 b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x, dy = std::int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

VrPoint16 First(const VrRecord* r) { return {r->ends.p.x1, r->ends.p.y1}; }
VrPoint16 Second(const VrRecord* r) { return {r->ends.p.x2, r->ends.p.y2}; }

// side(P; A -> B)
bool Side(std::int32_t px, std::int32_t py, VrPoint16 a, VrPoint16 b) {
    return Point_side_of_line(px, py, a.x, a.y, b.x, b.y) != 0;
}
bool Side(VrPoint16 p, std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
    return Point_side_of_line(p.x, p.y, ax, ay, bx, by) != 0;
}

// Whether f lies ahead of E at the side being grown, seen from the centre.
bool Ahead(const VrRecord* c, int side, VrPoint16 e, VrPoint16 f) {
    // Exchanging e and f reverses the directed line, so one side test serves growth in both
    // directions around the centre.
    return side ? !Side(c->refx, c->refy, e, f) : !Side(c->refx, c->refy, f, e);
}

bool InSector(VrPoint16 p, const VrRecord* arc) { return V_Point_within_arc_extent(p.x, p.y, arc) != 0; }

}  // namespace

void Near_far_by_distance(VrPoint16 r, VrPoint16 a, VrPoint16 b, VrPoint16* near_pt, VrPoint16* far_pt) {
    if (Sq(r, b) >= Sq(r, a)) {
        *near_pt = a;
        *far_pt = b;
    } else {
        *near_pt = b;
        *far_pt = a;
    }
}

int Points_beyond_end(const VrRecord* c, int side, const VrRecord* x, VrPoint16* first, VrPoint16* second) {
    const VrPoint16 e = side ? First(c) : Second(c);
    int n = 0;
    for (VrPoint16 p : {First(x), Second(x)}) {
        if (!Ahead(c, side, e, p)) continue;
        *(n == 0 ? first : second) = p;
        ++n;
    }
    return n;
}

int arc_intersect_points_line(const VrRecord* x, VrPoint16 p, VrPoint16 q, VrPoint16 out[2]) {
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    const auto r = static_cast<std::int16_t>(x->shape.radius);
    const int k = Intersect_line_circle(x->refx, x->refy, r, p.x, p.y, q.x, q.y, &ax, &ay, &bx, &by);
    const VrPoint16 a{static_cast<std::uint16_t>(ax), static_cast<std::uint16_t>(ay)};
    const VrPoint16 b{static_cast<std::uint16_t>(bx), static_cast<std::uint16_t>(by)};
    switch (k) {
        case 0:
        case 5:
            return 0;
        // These three codes are treated as a single crossing, held in a; b is not read.
        case 1:
        case 2:
        case 4:
            if (!InSector(a, x)) return 0;
            out[0] = a;
            return 1;
        case 3: {
            // The crossings are filtered one by one, so when a falls outside the sector, b moves
            // up to out[0].
            int n = 0;
            if (InSector(a, x)) out[n++] = a;
            if (InSector(b, x)) out[n++] = b;
            return n;
        }
        default:
            Err_Rtn("arc_intersect_points_line", 62);
    }
}

void Arc_crossings_at_ends(VrPoint16 e, VrPoint16 o, std::int32_t cx, std::int32_t cy, const VrRecord* x,
                           int* ne, VrPoint16 e_points[2], int* no, VrPoint16 o_points[2]) {
    const VrPoint16 c{static_cast<std::uint16_t>(cx), static_cast<std::uint16_t>(cy)};
    *ne = arc_intersect_points_line(x, e, c, e_points);
    *no = arc_intersect_points_line(x, o, c, o_points);
}

int Case_of_zero_points_in_sector(const VrRecord* c, const VrRecord* x, int side, VrPoint16* n_pt, VrPoint16* f_pt) {
    VrPoint16 b1{}, b2{};
    const int n = Points_beyond_end(c, side, x, &b1, &b2);
    if (n == 0) return 0;
    // The end that lies ahead becomes near without any distance test, even if the other end is
    // closer to E.
    if (n == 1) {
        *n_pt = b1;
        *f_pt = b1 == First(x) ? Second(x) : First(x);
        return 1;
    }
    Near_far_by_distance(side ? First(c) : Second(c), b1, b2, n_pt, f_pt);
    return 1;
}

int Case_of_one_point_in_sector(const VrRecord* c, const VrRecord* x, int side, int first_inside, VrPoint16* n_pt,
                                VrPoint16* f_pt) {
    // E is the chain end being grown and O the opposite one; i is the candidate's end inside the
    // chain's sector and j the one outside.
    const VrPoint16 e = side ? First(c) : Second(c), o = side ? Second(c) : First(c);
    const VrPoint16 i = first_inside ? First(x) : Second(x), j = first_inside ? Second(x) : First(x);
    VrPoint16 b1{}, b2{};
    const int n = Points_beyond_end(c, side, x, &b1, &b2);
    if (n == 0) {
        // With neither end ahead, the candidate is accepted only if its inside end is strictly
        // closer to E than to O.
        if (Sq(i, o) <= Sq(i, e)) return 0;
        *n_pt = i;
        *f_pt = j;
        return 1;
    }
    if (n == 2) {
        Near_far_by_distance(e, b1, b2, n_pt, f_pt);
        return 1;
    }
    int ne = 0, no = 0;
    VrPoint16 ep[2]{}, op[2]{};
    Arc_crossings_at_ends(e, o, c->refx, c->refy, x, &ne, ep, &no, op);
    // The end nearer O is inside the chain; the other one is taken as near.
    auto by_o = [&] {
        // Only i's own distances to O and E are compared; a tie makes j the near end.
        if (Sq(i, o) > Sq(i, e)) {
            *n_pt = i;
            *f_pt = j;
        } else {
            *n_pt = j;
            *f_pt = i;
        }
    };
    // Both counts run from 0 to 2, so the key is unique from 0 to 8: one crossing at E and two at
    // O give 5.
    switch (ne * 3 + no) {
        case 0:  // 0, 0
            *n_pt = i;
            *f_pt = j;
            return Sq(i, o) > Sq(i, e) ? 1 : 0;
        case 1: {  // 0, 1
            *n_pt = i;
            *f_pt = j;
            const VrPoint16 q = op[0];
            // The line's direction is reversed with the side, mirroring the test for the two ends
            // of the chain.
            const bool s = side ? Side(q, c->refx, c->refy, e.x, e.y) : Side(q, e.x, e.y, c->refx, c->refy);
            return s ? 0 : 1;
        }
        case 2:  // 0, 2
        case 6:  // 2, 0
            return 0;
        case 3:  // 1, 0
            by_o();
            // After the ends are ordered, the far one must still lie farther from E than the near
            // one, or the chain would gain nothing here.
            return Sq(*f_pt, e) > Sq(*n_pt, e) ? 1 : 0;
        case 4:  // 1, 1
        case 8:  // 2, 2
            by_o();
            return 1;
        case 5:  // 1, 2
            *n_pt = j;
            *f_pt = i;
            // The outside end joins the chain, and the inside end is accepted as the new end only
            // if it is closer to O than to E.
            return Sq(*f_pt, e) > Sq(*f_pt, o) ? 1 : 0;
        case 7:  // 2, 1
            *n_pt = i;
            *f_pt = j;
            return Sq(*n_pt, o) > Sq(*n_pt, e) ? 1 : 0;
        default:
            Err_Rtn("Case_of_one_point_in_sector", 62);
    }
}

int Get_near_and_far_points(const VrRecord* c, const VrRecord* x, int side, VrPoint16* n_pt, VrPoint16* f_pt) {
    const VrPoint16 e = side ? First(c) : Second(c);
    switch (vrType(x)) {
        case VR_LINE:
        case VR_BENT_LINE:
        case VR_LINE_DS:
            Near_far_by_distance(e, First(x), Second(x), n_pt, f_pt);
            // Only the far end has to lie ahead of E. The near end may lie behind it, so a
            // candidate that overlaps the chain's end is still accepted.
            return Ahead(c, side, e, *f_pt) ? 1 : 0;
        case VR_ARC:
        case VR_ARC_DS: {
            const bool in1 = InSector(First(x), c), in2 = InSector(Second(x), c);
            const int k = (in1 ? 1 : 0) + (in2 ? 1 : 0);
            if (k == 0) return Case_of_zero_points_in_sector(c, x, side, n_pt, f_pt);
            if (k == 1) return Case_of_one_point_in_sector(c, x, side, in1 ? 1 : 0, n_pt, f_pt);
            // With both ends inside the sector, distance to E alone orders them and there is no
            // test for lying ahead.
            Near_far_by_distance(e, First(x), Second(x), n_pt, f_pt);
            return 1;
        }
        default:
            Err_Rtn("Get_near_and_far_points()", 62);
    }
}

}  // namespace tw::vr
