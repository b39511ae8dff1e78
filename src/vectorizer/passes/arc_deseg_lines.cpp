// Arcs from three lines: rows of three short lines of one width whose ends
// and middles lie on one circle seed arc chains in the spatial passes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vectorizer/passes/arc_deseg.h"
#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

// Grows arc chains from slender lines. For each scanned line, TryLine picks a neighbour at both
// ends, puts the three in one turning order and tests them against a common circle. A trio that
// passes becomes a three-member chain, which Process_arc_chain extends from a temporary seed
// record. The locational type mask has to be set to lines before any neighbour read, and combined
// lines are purged only once the scan has ended.
std::int32_t Count(const VrRecord* r) { return r->regres ? r->regres->n : 0; }

}  // namespace

// Width is in fifths of a pixel and the quotients are truncated. Width 15 gives p = 3, so 30
// points give 10 and pass, 77 give 25 and pass, and 78 give 26 and fail. A line without an
// accumulator counts as 0 points and fails.
int Three_line_slender(const VrRecord* r) {
    const std::int32_t p = std::max(r->width / 5, 1);
    const std::int32_t q = Count(r) / p;
    return q >= 7 && q <= 25 ? 1 : 0;
}

namespace {

VrPoint16 First(const VrRecord* r) { return {r->ends.p.x1, r->ends.p.y1}; }
VrPoint16 Second(const VrRecord* r) { return {r->ends.p.x2, r->ends.p.y2}; }

std::int64_t Sq(VrPoint16 a, VrPoint16 b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x, dy = std::int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

VrRecord* Three_line_neighbour(VrRecord* l, int end, const VrRecord* other) {
    const VrPoint16 e = end ? First(l) : Second(l);
    const std::int32_t w = l->width;
    VrPolyPoint poly[VR_QUERY_POLYGON_ROOM];
    std::int16_t n = 0;
    Line_end_search_region(l, end, poly, &n, static_cast<std::int16_t>(2 * Count(l)));
    Open_locational_read(nullptr, poly, n, 1, 0, nullptr);
    VrRecord* best = nullptr;
    std::int64_t best_d = 0;
    while (VrRecord* q = Next_locational_read()) {
        if (q == l || q == other) continue;
        if (!Three_line_slender(q)) continue;
        // The allowed difference is half the line's width but at least 20 units, or 4 pixels:
        // width 15 accepts a difference of 20, width 60 one of 30.
        if (std::abs(std::int32_t{q->width} - w) > std::max(w / 2, 20)) continue;
        if (q->owners[0]) continue;
        const std::int64_t d = std::min(Sq(First(q), e), Sq(Second(q), e));
        // The strict comparison keeps the first line read when two are equally near.
        if (!best || d < best_d) {
            best = q;
            best_d = d;
        }
    }
    Close_locational_read();
    return best;
}

std::int64_t Three_line_tolerance(std::uint16_t width) {
    // This is half the width in pixels, rounded: width 20 gives 2, so the tolerance is 4 square
    // pixels. Widths below 5 give 0, and a squared distance below 1 still passes because the
    // caller truncates it.
    const std::int64_t k = (std::int64_t{width} + 5) / 10;
    return k * k;
}

int Three_line_on_circle(const VrRecord* r, std::int32_t cx, std::int32_t cy, std::int32_t rad, std::int64_t t) {
    const std::int32_t xs[3] = {r->ends.p.x1, r->refx, r->ends.p.x2};
    const std::int32_t ys[3] = {r->ends.p.y1, r->refy, r->ends.p.y2};
    for (int i = 0; i < 3; ++i) {
        const double d = Sqr_dist_to_circle(xs[i], ys[i], cx, cy, rad);
        // The negated comparison also rejects a NaN, and the bound keeps the conversion to 64 bits
        // in range.
        if (!(d < 9.0e18) || static_cast<std::int64_t>(d) > t) return 0;
    }
    return 1;
}

namespace {

// Seeds and grows one chain from line l.
void TryLine(VrRecord* l, std::int16_t gap) {
    if (!Three_line_slender(l)) return;
    VrRecord* q1 = Three_line_neighbour(l, 1, nullptr);
    if (!q1) return;
    // Passing q1 as the excluded record keeps one line from serving as the neighbour at both ends.
    VrRecord* q2 = Three_line_neighbour(l, 0, q1);
    if (!q2) return;

    VrPoint16 a, f0, b, unused, c, f2;
    Near_far_by_distance(First(l), First(q1), Second(q1), &a, &f0);
    Near_far_by_distance(a, First(l), Second(l), &b, &unused);
    Near_far_by_distance(Second(l), First(q2), Second(q2), &c, &f2);
    const std::int64_t cross =
        (std::int64_t{l->ends.p.x1} - q1->ends.p.x1) * (std::int64_t{q2->ends.p.y1} - l->ends.p.y1) -
        (std::int64_t{l->ends.p.y1} - q1->ends.p.y1) * (std::int64_t{q2->ends.p.x1} - l->ends.p.x1);
    // A negative cross product means the row turns the other way. First ends (0,0), (10,0), (20,5)
    // give 50 and stay; with (20,-5) the result is -50 and the neighbours swap. Their near and far
    // ends must then be taken again, because q1 now sits at l's second end.
    if (cross < 0) {
        std::swap(q1, q2);
        Near_far_by_distance(Second(l), First(q1), Second(q1), &a, &f0);
        Near_far_by_distance(First(l), First(q2), Second(q2), &c, &f2);
    }
    const std::int32_t flag0 = a == First(q1) ? 1 : 0;
    const std::int32_t flag1 = b == First(l) ? 1 : 0;
    const std::int32_t flag2 = c == Second(q2) ? 1 : 0;

    std::int32_t cx = 0, cy = 0, rad = 0;
    if (!Circle_through_3_points_int(f0.x, f0.y, l->refx, l->refy, f2.x, f2.y, &cx, &cy, &rad)) return;
    const std::int64_t t = Three_line_tolerance(q1->width);
    for (const VrRecord* m : {q1, l, q2})
        if (!Three_line_on_circle(m, cx, cy, rad, t)) return;

    VrArcChainRecord chain{};
    VrRecord& h = chain.header;
    h.flags = static_cast<std::uint16_t>(VR_ARC << 12);
    h.width = q1->width;
    Regres_clear(&chain.regres);
    for (const VrRecord* m : {q1, l, q2})
        if (m->regres) Regres_add(&chain.regres, m->regres, &chain.regres);
    h.regres = &chain.regres;
    h.refx = cx;
    h.refy = cy;
    h.shape.radius = rad;
    // A set flag0 means q1 touches l with its first end, so the chain ends at q1's second end and
    // takes the junction there.
    if (flag0) {
        h.end = q1->end;
        vrSetEndPoint(&h, q1->ends.p.x2, q1->ends.p.y2);
    } else {
        h.end = q1->start;
        vrSetEndPoint(&h, q1->ends.p.x1, q1->ends.p.y1);
    }
    if (flag2) {
        h.start = q2->start;
        vrSetStartPoint(&h, q2->ends.p.x1, q2->ends.p.y1);
    } else {
        h.start = q2->end;
        vrSetStartPoint(&h, q2->ends.p.x2, q2->ends.p.y2);
    }
    chain.members[0] = q1;
    chain.members[1] = l;
    chain.members[2] = q2;
    chain.flags[0] = flag0;
    chain.flags[1] = flag1;
    chain.flags[2] = flag2;
    chain.count = 3;
    chain.start_count = 1;
    chain.circle_jump = 0;
    Set_arc_state(&h);

    // Set_arc_state must run first, as the limit comes from its radius. 64 r - 256 is the squared
    // chord whose arc rises 8 pixels: for r = 100 it is 6144, so a member may span about 78
    // pixels.
    const std::int64_t chord = vrArcState().chord_limit;
    for (const VrRecord* m : {q1, l, q2})
        if (Sq(First(m), Second(m)) > chord) return;

    VrRecord* seed = Make_arc_deseg_record(&chain, 3, 0);
    Process_arc_chain(seed, &chain, 3, vrTypeBit(VR_LINE), gap, 10);
    if (seed->flags & VR_MARK_COMBINED) Forget_combined_record(seed);
    V_Free_record(seed);
}

}  // namespace

void Deseg_arcs_from_lines(std::int16_t gap) {
    Set_locational_type_mask(vrTypeBit(VR_LINE));
    V_Begin_scan(vrTypeBit(VR_LINE), 1);
    while (VrRecord* l = V_Next_record()) TryLine(l, gap);
    V_End_scan();
    // The links merged into their neighbours go now, so that no junction
    // keeps naming them between passes.
    Purge_combined_records(vrTypeBit(VR_LINE));
}

}  // namespace tw::vr
