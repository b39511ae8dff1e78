// Scan-line crossings of elements and loops.
#include "entities/scan_crossings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "entities/crossing_list.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_kind.h"
#include "entities/elem_list.h"
#include "entities/elem_param.h"
#include "geometry/ellipse.h"
#include "geometry/proximity.h"

namespace tw {

namespace {

constexpr double kTwoPi = 2 * kPi;

// Raises t by whole turns until it is at least floor (huge values first reduced).
double RaiseTo(double t, double floor) {
    // An infinite argument would keep the loop below running for ever.
    if (!std::isfinite(t) || !std::isfinite(floor)) return t;
    // Jumps most of the way in one step. Far from the floor, single turns would take very many
    // rounds, and for huge values adding one turn may not change t at all.
    if (t < floor - 1e6) t += std::floor((floor - t) / kTwoPi) * kTwoPi;
    while (t < floor) t += kTwoPi;
    // A t already at or above the floor comes back unchanged. With floor 3, an angle of 0.5
    // becomes about 6.78.
    return t;
}

int CircleCrossings(const CElemCirc& c, double y, ScanCrossing* out) {
    const double r = c.m_radius, d0 = y - c.m_center.y;
    // A line that misses the circle by no more than the tolerance still counts; its root is mended
    // below.
    if (d0 > r + kTolEqual || d0 < -r - kTolEqual) return 0;
    // An exact touch gives one crossing with a mark of size 2, in place of two with marks of size
    // 1: negative at the largest y, positive at the smallest.
    if (d0 == r) {
        out[0] = {c.m_center.x, y, 0, -2};
        return 1;
    }
    if (d0 == -r) {
        out[0] = {c.m_center.x, y, 0, 2};
        return 1;
    }
    double s = r * r - d0 * d0;
    // The line lies just outside the circle. y is moved onto the circle, so the crossings report
    // that y and not the scan line's, and both fall on the centre's x with opposite marks.
    if (s < 0) {
        y = d0 >= 0 ? c.m_center.y + r : c.m_center.y - r;
        s = 0;
    }
    const double h = std::sqrt(s);
    // Left crossing first. For radius 5 about the origin and y = 3, s is 16, so the crossings are
    // at x = -4 with mark 1 and x = 4 with mark -1.
    out[0] = {c.m_center.x - h, y, 0, 1};
    out[1] = {c.m_center.x + h, y, 0, -1};
    return 2;
}

int ArcCrossings(const CElemArc& arc, double y, ScanCrossing* out) {
    const CDPoint c = arc.m_center;
    const double r = arc.m_radius;
    double d = y - c.y;
    if (d > r || d < -r) {
        // Just outside the radius the line is moved onto the arc's extreme point, which also keeps
        // the root below from a negative argument.
        if (std::fabs(std::fabs(d) - r) >= kTolGeom) return 0;
        d = d > 0 ? r : -r;
        y = c.y + d;
    }
    const double h = std::sqrt(r * r - d * d);
    // An arc with direction 0 gets the opposite marks, as it is walked the other way.
    const int first = arc.m_direction != 0 ? 1 : -1;
    const ScanCrossing cand[2] = {{c.x - h, y, 0, first}, {c.x + h, y, 0, -first}};
    double a1 = 0, a2 = 0;
    const bool full = ArcAngles(&arc, &a1, &a2, 1) != 0;
    const double angles[2] = {std::atan2(d, -h), std::atan2(d, h)};
    int n = 0;
    for (int i = 0; i < 2; ++i) {
        bool counts = full;
        if (!counts) {
            // The floor lies a tolerance below a1. Without that, a crossing a rounding error
            // before the start would be raised by a whole turn and miss the range.
            const double t = RaiseTo(angles[i], a1 - kTolEqual);
            // The angle test alone is too strict on a small radius, where a tiny distance is a
            // large angle, so a crossing close to either end point also counts.
            counts = (t >= a1 - kTolEqual && t <= a2 + kTolEqual) ||
                     NearEitherEnd({cand[i].x, cand[i].y}, arc.m_start, arc.m_end, kTolCoincide) != 0;
        }
        if (counts) out[n++] = cand[i];
    }
    return n;
}

// The points of the horizontal line y with the ellipse, sorted by x.
int EllipseLinePoints(const CDPoint& centre, double a, double b, double rotation, double y, CDPoint pts[2]) {
    const int n = IntersectLineEllipse({0, y}, {1, 0}, centre, a, b, rotation, pts);
    // The callers give the marks by position, left point first, so the order matters.
    if (n == 2 && pts[1].x < pts[0].x) std::swap(pts[0], pts[1]);
    return n;
}

int OvalCrossings(const CElemOval& o, double y, ScanCrossing* out) {
    CDPoint pts[2];
    const int n = EllipseLinePoints(o.m_center, o.m_rx, o.m_ry, o.m_rotation, y, pts);
    if (n == 1) {
        out[0] = {pts[0].x, y, 0, 2};
        return 1;
    }
    if (n == 2) {
        out[0] = {pts[0].x, y, 0, 1};
        out[1] = {pts[1].x, y, 0, -1};
    }
    return n;
}

int EArcCrossings(const CElemEArc& e, double y, ScanCrossing* out) {
    CDPoint pts[2];
    const int n = EllipseLinePoints(e.m_center, e.m_rx, e.m_ry, e.m_rotation, y, pts);
    if (n == 0) return 0;
    const double sn = std::sin(e.m_rotation), cs = std::cos(e.m_rotation);
    // The ellipse parameter of a point, not its plain angle; multiplying by the other radius
    // avoids dividing by its own.
    auto param = [&](const CDPoint& q) {
        const CDPoint u = ToEllipseFrame(q, e.m_center, sn, cs);
        return std::atan2(u.y * e.m_rx, u.x * e.m_ry);
    };
    const bool forward = e.m_direction != 0;
    // With the ends swapped for direction 0, the arc runs from F to G with rising parameter in
    // both cases, and one range test is enough.
    const CDPoint& F = forward ? e.m_start : e.m_end;
    const CDPoint& G = forward ? e.m_end : e.m_start;
    double t1 = param(F);
    if (t1 < 0) t1 += kTwoPi;
    const double t2 = RaiseTo(param(G), t1);
    ScanCrossing cand[2];
    if (n == 1) {
        // Where the line touches the ellipse at one point, a forward arc gets the same signs as
        // the circle and a backward one the opposite signs.
        const bool below = e.m_center.y < y;
        cand[0] = {pts[0].x, y, 0, below == forward ? -2 : 2};
    } else {
        cand[0] = {pts[0].x, y, 0, forward ? 1 : -1};
        cand[1] = {pts[1].x, y, 0, forward ? -1 : 1};
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        // With F at 300 degrees and G at 30, the range is 300 to 390: a crossing at 10 is raised
        // to 370 and kept, one at 200 is raised to 560 and dropped.
        const double t = RaiseTo(param(pts[i]), t1 - kTolEqual);
        if (t <= t2 + kTolEqual) out[kept++] = cand[i];
    }
    return kept;
}

// The ray's crossing of a segment, half-open at the ends: an end on the ray
// counts only for a segment whose other end has the larger y, the side the
// trace walks to. So a vertex the ray passes through counts once, for the
// segment the trace can follow, and one it only touches twice or not at all.
int RaySegmentCrossing(double y, const CDPoint& p, const CDPoint& q, ScanCrossing* out) {
    // With y = 5, a segment from 5 up to 8 passes and one from 5 down to 2 does not. A level
    // segment on the ray fails as well, which leaves the vertex count to its neighbours.
    if ((p.y > y) == (q.y > y)) return 0;
    return SegmentScanCrossing(y, p, q, out);
}

}  // namespace

// Lines are taken here without the half-open end rule; only ScanLineCrossings applies that,
// through RaySegmentCrossing.
int ElementScanCrossings(const CElement* e, double y, ScanCrossing* out) {
    if (const auto* line = Kind<CElemLine>(e, ELEM_LINE)) return SegmentScanCrossing(y, line->m_start, line->m_end, out);
    if (const auto* guide = Kind<CElemCLine>(e, ELEM_CLINE)) return SegmentScanCrossing(y, guide->m_p1, guide->m_p2, out);
    if (const auto* c = Kind<CElemCirc>(e, ELEM_CIRCLE)) return CircleCrossings(*c, y, out);
    if (const auto* arc = Kind<CElemArc>(e, ELEM_ARC)) return ArcCrossings(*arc, y, out);
    if (const auto* o = Kind<CElemOval>(e, ELEM_OVAL)) return OvalCrossings(*o, y, out);
    if (const auto* ea = Kind<CElemEArc>(e, ELEM_EARC)) return EArcCrossings(*ea, y, out);
    return 0;
}

int ScanLineCrossings(const CDPoint& p, CElement* const* elements, int n, const int* indices, CCrossingList* list) {
    if (!list) return 0;
    for (int i = 0; i < n; ++i) {
        const CElement* e = elements[indices[i]];
        if (!e) continue;
        CDRect box;
        if (!e->GetBounds(box)) continue;
        const auto* line = Kind<CElemLine>(e, ELEM_LINE);
        const auto* guide = Kind<CElemCLine>(e, ELEM_CLINE);
        const bool segment = line || guide;
        // A segment may end on the ray; other kinds must cross its line.
        if (!(p.x < box.x2 && (segment ? box.y1 <= p.y && p.y <= box.y2 : box.y1 < p.y && p.y < box.y2))) continue;
        ScanCrossing buffer[4];
        const int k = line    ? RaySegmentCrossing(p.y, line->m_start, line->m_end, buffer)
                      : guide ? RaySegmentCrossing(p.y, guide->m_p1, guide->m_p2, buffer)
                              : ElementScanCrossings(e, p.y, buffer);
        int kept = 0;
        // Packs the buffer in place; kept never passes j, so no crossing is overwritten before it
        // is read. A crossing exactly at p.x is dropped.
        for (int j = 0; j < k; ++j)
            if (buffer[j].x > p.x) buffer[kept++] = buffer[j];
        if (kept > 0) list->AddCrossings(indices[i], kept, buffer);
    }
    // The list is not emptied here, so crossings from an earlier call also lead to the answer 1.
    return list->GetCount() > 0 ? 1 : 0;
}

int LoopScanCrossings(int loop, int n, CElement* const* elements, double y, ScanCrossing* arr) {
    if (n <= 0) return 0;
    int count = 0;
    ScanCrossing run[2];
    // Stamps the loop number on the crossings waiting in run and merges them into arr. run is
    // reused for each element and gap, so add must be called before the next search writes to it.
    auto add = [&](int k) {
        for (int i = 0; i < k; ++i) run[i].owner = loop;
        count += InsertCrossingsSorted(count, arr, k, run);
    };
    add(ElementScanCrossings(elements[0], y, run));
    if (n > 1) {
        const CDPoint* s0 = GetStartPoint(elements[0]);
        const CDPoint* end = GetEndPoint(elements[0]);
        for (int i = 1; i < n; ++i) {
            const CDPoint* s = GetStartPoint(elements[i]);
            if (end && s && SegmentScanCrossing(y, *end, *s, run)) add(1);
            add(ElementScanCrossings(elements[i], y, run));
            // An element without an end point leaves the previous end standing, so the next gap is
            // closed from there.
            if (const CDPoint* e = GetEndPoint(elements[i])) end = e;
        }
        if (end && s0 && SegmentScanCrossing(y, *end, *s0, run)) add(1);
    }
    // A single crossing cannot enclose anything. arr has been written by now, so the caller must
    // go by the returned count.
    if (count < 2) return 0;
    return CleanLoopCrossings(count, arr);
}

int ScanLineCrossingsLoops(const CElemList* list, int loops, const int* loopCounts, double y, ScanCrossing* out) {
    if (!list || !loopCounts || !out) return 0;
    const int total = list->GetCount();
    std::vector<CElement*> items(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) items[static_cast<std::size_t>(i)] = list->GetAt(i);
    std::vector<ScanCrossing> scratch;
    int found = 0, offset = 0;
    for (int k = 0; k < loops; ++k) {
        const int n = loopCounts[k];
        // Written as a subtraction so that a huge n cannot overflow a sum. The walk stops here
        // because the offsets of the later loops depend on this count.
        if (n < 0 || n > total - offset) break;
        // Room for two crossings per element and one per closed gap, with some to spare: 9 for two
        // elements.
        scratch.resize(3 * static_cast<std::size_t>(n) + 3);
        const int c = LoopScanCrossings(k, n, items.data() + offset, y, scratch.data());
        if (c > 0) found += InsertCrossingsSorted(found, out, c, scratch.data());
        offset += n;
    }
    return found;
}

}  // namespace tw
