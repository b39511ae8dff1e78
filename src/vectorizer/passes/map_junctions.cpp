// MAP junction preparation: crossing connectors are removed (their two
// junctions merge) and the links of four-link junctions are paired as each
// other's continuations, so that polyline chaining runs straight through
// crossings.
#include <algorithm>
#include <cstdint>

#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/map_deseg.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// A record with no junction at either end also counts as a loop here, since two null pointers
// compare equal.
bool IsLoop(const VrRecord* r) { return r->start == r->end; }

bool SingleShapeAtMost(const VrRecord* j) {
    return vrType(j) == VR_NODE || !j->shapes || !j->shapes->next;
}

// The junction's four links with what the pairing needs of them.
struct FourWay {
    VrRecord* j;
    VrRecord* l[4];
    // 1 when the link starts at the junction, 0 when it ends there. Set_continuations uses the
    // flag to pick between start_cont and end_cont.
    int d[4];
};

// The caller must pass one of the four stored links. Owners have already replaced their member
// records in w.l, so a raw junction reference may not be found, and a miss goes to Err_Rtn.
int IndexIn(const FourWay& w, const VrRecord* r) {
    for (int i = 0; i < 4; ++i)
        if (w.l[i] == r) return i;
    Err_Rtn("Get_index_in_4_junc", 63);
}

void Pair(const FourWay& w, int p, int q) { Set_continuations(w.l[p], w.d[p], w.l[q], w.d[q]); }

// Accepts links i and j when they are geometric opposites across the junction, or else when the
// two links left over form an angle above VR_ANGLE_100 and so could still pass as a line of their
// own. If no opposite can be determined for i, the pair is refused.
int Pair_acceptable(const FourWay& w, int i, int j) {
    VrRecord* o = nullptr;
    int of = 0;
    if (!Opposite_link(w.j, w.l[i], w.d[i], &o, &of)) return 0;
    if (o == w.l[j]) return 1;
    int k[2], n = 0;
    for (int x = 0; x < 4; ++x)
        if (x != i && x != j) k[n++] = x;
    return Record_angle_difference(w.l[k[0]], w.d[k[0]], w.l[k[1]], w.d[k[1]]) > VR_ANGLE_100 ? 1 : 0;
}

// Read by column, the two tables list the six unordered pairs of four links with the smaller index
// first: column 3 is the pair (1, 2). The match and err arrays of Pair_four_way_junction use the
// same column numbers.
constexpr int kPairP[6] = {0, 0, 0, 1, 1, 2};
constexpr int kPairQ[6] = {1, 2, 3, 2, 3, 3};

int PairIndex(int p, int q) {
    // The tables hold p < q, so the arguments are put in that order first: (3, 1) becomes (1, 3)
    // and gives 4.
    if (p > q) std::swap(p, q);
    for (int i = 0; i < 6; ++i)
        if (kPairP[i] == p && kPairQ[i] == q) return i;
    return -1;
}

}  // namespace

void Prepare_map_junctions(std::uint16_t read_mask, std::int32_t angle_limit, std::int32_t ambiguity_limit) {
    Set_locational_type_mask(read_mask);
    // Connectors go first because their removal creates four-link junctions: two junctions of
    // three links each lose the connector and merge into one with 3 + 3 - 2 = 4 links, which the
    // blob scan below can then pair.
    V_Begin_scan(vrTypeBit(VR_LINE), 0);
    while (VrRecord* l = V_Next_record()) {
        std::int16_t width = 0;
        if (Is_crossing_connector(l, &width)) V_Remove_link(l);
    }
    V_Begin_scan(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* b = V_Next_record())
        if (b->nlinks == 4 && SingleShapeAtMost(b)) Pair_four_way_junction(b, angle_limit, ambiguity_limit);
    V_End_scan();
}

// Tries two tests. A short connector between two three-link junctions passes if both ends look
// like corners. Otherwise both ends must fork into two side links that Through_pair accepts and
// that lie close enough together for the connector's length. The corner route leaves through_width
// untouched; the fork route sets it to the wider of the two ends.
int Is_crossing_connector(VrRecord* l, std::int16_t* through_width) {
    if (IsLoop(l) || !l->start || !l->end) return 0;
    const std::int32_t x1 = vrX1(l), y1 = vrY1(l), x2 = vrX2(l), y2 = vrY2(l);
    if (vrJunctionLinkCount(l->start) == 3 && vrJunctionLinkCount(l->end) == 3) {
        const int points = l->regres ? l->regres->n : l->pntlength;
        // Widths are in fifths of a pixel, so points * 5.0 / width is length over width. With
        // width 30 (6 pixels), 8 points give 1.33 and count as short, while 10 points give 1.67
        // and do not.
        const bool is_short = points < 5 || (l->width > 0 && points * 5.0 / l->width < 1.5);
        if (is_short && Corner_crossing(l->start, l, x1, y1, x2, y2) && Corner_crossing(l->end, l, x2, y2, x1, y1))
            return 1;
    }
    const double limit = Side_cos_limit(l);
    std::int16_t w1 = 0, w2 = 0;
    double c1 = 0, c2 = 0;
    if (!Through_pair(l->start, l, limit, x1, y1, x2, y2, &w1, &c1) || !Straight_through_enough(c1, l->pntlength))
        return 0;
    *through_width = w1;
    if (!Through_pair(l->end, l, limit, x2, y2, x1, y1, &w2, &c2) || !Straight_through_enough(c2, l->pntlength))
        return 0;
    *through_width = std::max(w1, w2);
    return 1;
}

int Corner_crossing(VrRecord* j, VrRecord* l, std::int32_t ex, std::int32_t ey, std::int32_t fx, std::int32_t fy) {
    VrRecord* others[3];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (r && r != l && !IsLoop(r)) others[n++] = r;
    }
    if (n != 2) return 0;
    std::int32_t ax, ay, bx, by;
    Direction_point_at(others[0], j, &ax, &ay);
    Direction_point_at(others[1], j, &bx, &by);
    // Cosines are scaled by 32767, so this bound is about -0.985. Two side links that meet at
    // roughly 170 degrees or more are one straight line past the connector, not a corner.
    if (Cosine_at_point(ax, ay, ex, ey, bx, by) < -32268) return 0;
    std::int32_t xx, xy;
    // The connector must meet the line through the two side links' direction points in a single
    // point, and that point must lie outside the lens spanned by the connector's ends.
    if (Intersect_lines(ex, ey, fx, fy, ax, ay, bx, by, &xx, &xy) != 1) return 0;
    return Point_in_lens(xx, xy, ex, ey, fx, fy) == 0 ? 1 : 0;
}

// Finds the two side links at junction j that lead away from the connector, meaning that their
// cosine with it is at or below the limit. It returns the cosine between those two and the sum of
// their widths in whole pixels: widths 12 and 13 give 5. Outputs are written only on success.
int Through_pair(VrRecord* j, VrRecord* l, double limit, std::int32_t ex, std::int32_t ey, std::int32_t fx,
                 std::int32_t fy, std::int16_t* width, double* cosine) {
    if (vrJunctionLinkCount(j) != 3) return 0;
    VrRecord* picked[20];
    double cosines[20];
    int n = 0;
    const int links = std::min(vrJunctionLinkCount(j), 20);
    for (int i = 0; i < links; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (!r || r == l || IsLoop(r)) continue;
        const double c = Cos_at_end(r, j, ex, ey, fx, fy);
        if (c <= limit) {
            picked[n] = r;
            cosines[n++] = c;
        }
    }
    if (n < 2) return 0;
    int a = 0, b = 1;
    if (n > 2) {
        // The two smallest cosines, the smaller first; ties keep reference order.
        a = 0;
        for (int i = 1; i < n; ++i)
            if (cosines[i] < cosines[a]) a = i;
        b = a == 0 ? 1 : 0;
        for (int i = 0; i < n; ++i)
            if (i != a && cosines[i] < cosines[b]) b = i;
    }
    std::int32_t ax, ay, bx, by;
    Direction_point_at(picked[a], j, &ax, &ay);
    Direction_point_at(picked[b], j, &bx, &by);
    *cosine = Cosine_at_point(ax, ay, ex, ey, bx, by) / 32767.0;
    *width = static_cast<std::int16_t>((picked[a]->width + picked[b]->width) / 5);
    return 1;
}

// The longer the connector, the closer to straight on its side links must leave it: the limits
// correspond to about 99, 120 and 131 degrees.
double Side_cos_limit(const VrRecord* l) {
    if (l->pntlength <= 5) return -0.15;
    if (l->pntlength <= 12) return -0.5;
    return -0.65;
}

// Two lines crossing at a shallow angle share a long stretch, so a long connector is believed only
// if the side links at its end enclose a small angle. For 30 points k is 10, the first larger
// bound is 12, and the cosine must reach 0.72, about 44 degrees. Below 18 points the minimum is
// -1.0.
int Straight_through_enough(double cosine, std::int16_t points) {
    struct Row {
        std::int32_t bound;
        double min_cos;
    };
    static constexpr Row kRows[] = {
        {6, -1.0},    {9, 0.61},    {12, 0.72},   {15, 0.784},  {18, 0.853},  {21, 0.877},  {24, 0.906},
        {27, 0.908},  {30, 0.92},   {35, 0.931},  {40, 0.931},  {45, 0.948},  {50, 0.958},  {55, 0.958},
        {60, 0.962},  {70, 0.972},  {80, 0.976},  {90, 0.976},  {100, 0.984}, {110, 0.985}, {120, 0.987},
        {130, 0.989}, {150, 0.989}, {175, 0.989}, {200, 0.989}, {250, 0.994}, {500, 0.994}, {2147483647, 0.997},
    };
    const std::int32_t k = points / 3;
    for (const Row& r : kRows)
        if (r.bound > k) return cosine >= r.min_cos ? 1 : 0;
    return 0;
}

void Direction_point_at(VrRecord* r, VrRecord* j, std::int32_t* x, std::int32_t* y) {
    std::uint16_t px, py, qx, qy;
    // The second point returned lies inside the record and the first is its end. For a link with
    // both ends at j, the start is used.
    Set_direction_vector(r->start == j ? 1 : 0, r, &px, &py, &qx, &qy);
    *x = qx;
    *y = qy;
}

double Cos_at_end(VrRecord* r, VrRecord* j, std::int32_t ex, std::int32_t ey, std::int32_t fx, std::int32_t fy) {
    std::int32_t dx, dy;
    Direction_point_at(r, j, &dx, &dy);
    return Cosine_at_point(dx, dy, ex, ey, fx, fy) / 32767.0;
}

// Adds the two regressions into a local sum and fits one line to it, so the error tells how well
// both records lie on a common line. Errors from 0 to 511 pass. The error is handed back because
// Pair_four_way_junction compares it between rival partners.
int Pair_fits_line(VrRecord* s1, VrRecord* s2, std::int16_t* error) {
    if (!s1 || !s2 || !s1->regres || !s2->regres) {
        *error = VR_NO_FIT;
        return 0;
    }
    VrRegres sum;
    Regres_add(s1->regres, s2->regres, &sum);
    VrLineFit fit{};
    *error = Regres_fit_line(&sum, VR_FIT_ERROR, &fit);
    return *error >= 0 && *error <= 511 ? 1 : 0;
}

// Tells whether b and c lie on different sides of the line through p and a. Opposite_link uses it
// to find the link that has one neighbour on either side.
int Separates_points(std::int32_t px, std::int32_t py, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                     std::int32_t by, std::int32_t cx, std::int32_t cy) {
    const bool b_pos = Point_side_of_line(bx, by, px, py, ax, ay);
    const bool b_neg = Point_side_of_line(bx, by, ax, ay, px, py);
    const bool c_pos = Point_side_of_line(cx, cy, px, py, ax, ay);
    const bool c_neg = Point_side_of_line(cx, cy, ax, ay, px, py);
    return (b_pos && c_neg) || (b_neg && c_pos) ? 1 : 0;
}

// Works on the ends that touch the junction, not the far ends: the opposite link is the one whose
// near end, joined to l's near end, separates the other two. Links owned by exactly one record are
// replaced by that owner; a loop, a shared link or a missing link makes it give up with 0.
int Opposite_link(VrRecord* j, VrRecord* l, int flag, VrRecord** opposite, int* opposite_flag) {
    if (vrJunctionLinkCount(j) != 4 || !SingleShapeAtMost(j)) return 0;
    const std::int32_t px = flag ? vrX1(l) : vrX2(l);
    const std::int32_t py = flag ? vrY1(l) : vrY2(l);
    VrRecord* counted[4];
    int flags[4];
    std::int32_t x[4], y[4];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (!r || r == l || r->owners[0] == l) continue;
        if (vrOwnership(r) != 0) {
            if (!r->owners[0] || r->owners[1]) return 0;
            r = r->owners[0];
        }
        if (IsLoop(r) || n == 3) return 0;
        flags[n] = r->start == j ? 1 : 0;
        x[n] = flags[n] ? vrX1(r) : vrX2(r);
        y[n] = flags[n] ? vrY1(r) : vrY2(r);
        counted[n++] = r;
    }
    if (n != 3) return 0;
    int pick = -1;
    if (Separates_points(px, py, x[0], y[0], x[1], y[1], x[2], y[2])) pick = 0;
    else if (Separates_points(px, py, x[1], y[1], x[0], y[0], x[2], y[2])) pick = 1;
    else if (Separates_points(px, py, x[2], y[2], x[0], y[0], x[1], y[1])) pick = 2;
    if (pick < 0) return 0;
    *opposite = counted[pick];
    *opposite_flag = flags[pick];
    return 1;
}

// Both directions are stored, so a chain grown from either link passes through the junction to the
// other.
void Set_continuations(VrRecord* a, int fa, VrRecord* b, int fb) {
    (fa ? a->start_cont : a->end_cont) = b;
    (fb ? b->start_cont : b->end_cont) = a;
}

void Pair_four_way_junction(VrRecord* j, std::int32_t angle_limit, std::int32_t ambiguity_limit) {
    FourWay w{};
    w.j = j;
    VrRecord* s[4];
    for (int i = 0; i < 4; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (!r || IsLoop(r)) return;
        if (vrOwnership(r) != 0) {
            VrRecord* o = r->owners[0];
            if (!o || (o->start != j && o->end != j)) return;
            r = o;
        }
        w.l[i] = r;
        w.d[i] = r->start == j ? 1 : 0;
        // A curve takes part in the common line fit through the line at its junction end, line1 at
        // the start or line2 at the end. A null there simply counts as no fit.
        s[i] = vrType(r) == VR_CURVE ? (w.d[i] ? r->line1 : r->line2) : r;
    }
    bool match[6] = {};
    std::int16_t err[6] = {};
    int c[4] = {};
    int m = 0;
    for (int k = 0; k < 6; ++k) {
        const int p = kPairP[k], q = kPairQ[k];
        // The angle is tested first, so err stays 0 for a pair that fails it. Later code must
        // compare err only between matched pairs.
        if (Record_short_angle_difference(w.l[p], w.d[p], w.l[q], w.d[q]) > VR_ANGLE_160 &&
            Pair_fits_line(s[p], s[q], &err[k])) {
            match[k] = true;
            ++m;
            ++c[p];
            ++c[q];
        }
    }
    auto finish_if = [&](int p, int q) {
        if (!Pair_acceptable(w, p, q)) return false;
        Pair(w, p, q);
        return true;
    };
    switch (m) {
        case 1: {
            const int k = static_cast<int>(std::find(match, match + 6, true) - match);
            if (finish_if(kPairQ[k], kPairP[k])) return;
            break;
        }
        case 2: {
            // Two matches without a common link, such as 0-2 and 1-3, are two lines running
            // through, and both are paired. Otherwise one link h occurs in both and needs one
            // partner chosen.
            if (std::all_of(c, c + 4, [](int v) { return v == 1; })) {
                for (int k = 0; k < 6; ++k)
                    if (match[k]) Pair(w, kPairP[k], kPairQ[k]);
                return;
            }
            const int h = static_cast<int>(std::find(c, c + 4, 2) - c);
            int u[2], nu = 0;
            for (int i = 0; i < 4; ++i)
                if (c[i] == 1) u[nu++] = i;
            int partner = u[0];
            // The first partner is kept unless its error is at least 100 worse: against 40, an
            // error of 150 switches to the second and 130 does not.
            if (err[PairIndex(h, u[0])] >= err[PairIndex(h, u[1])] + 100) partner = u[1];
            if (finish_if(h, partner)) return;
            break;
        }
        case 3: {
            const int h = static_cast<int>(std::find(c, c + 4, 3) - c);
            // No link is in all three matches. With 0-1, 1-2 and 2-3 the counts are 1, 2, 2, 1, so
            // the outer pairs 0-1 and 2-3 are linked and the middle one is skipped. Three links
            // all matching one another leave no count of 1, and nothing is paired.
            if (h == 4) {
                for (int k = 0; k < 6; ++k)
                    if (match[k] && (c[kPairP[k]] == 1 || c[kPairQ[k]] == 1)) Pair(w, kPairP[k], kPairQ[k]);
                return;
            }
            VrRecord* o = nullptr;
            int of = 0;
            if (Opposite_link(j, w.l[h], w.d[h], &o, &of)) Pair(w, h, IndexIn(w, o));
            return;
        }
        case 4: {
            VrRecord* o = nullptr;
            int of = 0;
            if (!Opposite_link(j, w.l[0], w.d[0], &o, &of)) return;
            if (!match[PairIndex(0, 1)]) Pair(w, 0, o == w.l[2] ? 3 : 2);
            else if (o != w.l[1]) Pair(w, 0, 1);
            else Pair(w, 0, match[PairIndex(0, 2)] ? 2 : 3);
            return;
        }
        default:
            break;
    }
    // Reached when the matches decided nothing. The chaining rules are asked for a mutual best
    // partner instead. Three links suffice, because a pair containing the fourth is also met from
    // its other member.
    for (int i = 0; i < 3; ++i) {
        VrPolyChain chain;
        Start_polyline_chain(w.l[i], &chain);
        VrRecord* k = nullptr;
        int dir = 0;
        if (Next_chain_link(j, w.l[i], w.d[i], 0, &chain, angle_limit, ambiguity_limit, &k, &dir) == 1) {
            if (finish_if(i, IndexIn(w, k))) return;
        }
    }
    VrRecord* o = nullptr;
    int of = 0;
    if (!Opposite_link(j, w.l[0], w.d[0], &o, &of)) return;
    const int c0 = IndexIn(w, o);
    // With 0 and its opposite c0 set aside, k and n are the two remaining links: c0 = 2 gives k =
    // 1 and n = 3. Those two must be opposites as well before either pair is linked, and each pair
    // must still meet the angle limit.
    const int k = c0 != 1 ? 1 : 2;
    const int n = (2 != c0 && 2 != k) ? 2 : 3;
    VrRecord* ok = nullptr;
    int okf = 0;
    if (Opposite_link(j, w.l[k], w.d[k], &ok, &okf) && ok == w.l[n]) {
        if (Record_angle_difference(w.l[0], w.d[0], w.l[c0], w.d[c0]) >= angle_limit) Pair(w, 0, c0);
        if (Record_angle_difference(w.l[k], w.d[k], w.l[n], w.d[n]) >= angle_limit) Pair(w, k, n);
    }
}

}  // namespace tw::vr
