// Straight and circular intersection pairs.
#include "geometry/intersect.h"

#include <cmath>

#include "geometry/circles.h"
#include "geometry/lines.h"

namespace tw {

// Measures both angles from start, so x lies on the sweep when its angle does not exceed the
// total. The slack is angular, the same at any radius.
int PointOnArcSweep(const CDPoint& x, const CDPoint& centre, const CDPoint& start, const CDPoint& end) {
    const double total = ArcSweepAngle(centre, start, end);
    double t = ArcSweepAngle(centre, start, x);
    // A point that rounding puts just before start measures almost a full turn; counting it as 0
    // keeps the start point on the arc.
    if (std::fabs(t - 2 * kPi) <= kTolGeom) t = 0;
    return total - t >= -kTolGeom ? 1 : 0;
}

// The points must already lie on the line through s and e: the dot product is negative between the
// ends, zero at an end and positive beyond. The result sums i + 1 over the hits, so with two
// points 1 is the first, 2 the second and 3 both; a third point would make 3 ambiguous.
int PointsOnSegmentMask(const CDPoint& s, const CDPoint& e, const CDPoint* pts, int n) {
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (DotProduct(s - pts[i], e - pts[i]) <= kTolGeom) m += i + 1;
    return m;
}

int PointsOnArcMask(const CDPoint& centre, const CDPoint& start, const CDPoint& end, int direction,
                    const CDPoint* pts, int n) {
    // A backward arc covers the same points as the forward arc with its ends swapped.
    const bool forward = RunsForward(direction);
    const CDPoint& s = forward ? start : end;
    const CDPoint& e = forward ? end : start;
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (PointOnArcSweep(pts[i], centre, s, e)) m += i + 1;
    return m;
}

// m must be 1 to 3, as 0 would index P[-1]; callers return before that. Writes from points[0],
// replacing rather than appending.
int TakeMaskedPoints(int m, const CDPoint P[2], unsigned short* count, CDPoint* points) {
    if (m == 3) {
        points[0] = P[0];
        points[1] = P[1];
        *count = 2;
    } else {
        points[0] = P[m - 1];
        *count = 1;
    }
    return 1;
}

int IntersectCircles(const CDPoint& c1, double r1, const CDPoint& c2, double r2, CDPoint out[2]) {
    const CDPoint v = c2 - c1;
    const double d = VectorLength(v);
    // e1 is zero when the circles touch from outside, e2 when one touches the other from inside.
    const double e1 = d - (r1 + r2), e2 = d - std::fabs(r1 - r2);
    if (std::fabs(e1) >= kTolGeom && std::fabs(e2) >= kTolGeom) {
        if (!(e1 <= 0 && e2 >= 0)) return 0;
        // l runs from c1 to the common chord and h is half the chord: radii 5 and 5 at distance 6
        // give l = 3, h = 4. Here d cannot be zero, since e2 is at least the tolerance.
        const double l = (d + (r1 + r2) * (r1 - r2) / d) / 2;
        const double h = std::sqrt((r1 + l) * (r1 - l));
        const CDPoint M = c1 + v * (l / d), u = v * (h / d);
        const CDPoint pu{-u.y, u.x};
        out[0] = M + pu;
        out[1] = M - pu;
        return 2;
    }
    // The touching point divides the centre line by the radii, with r2 negated for inside contact:
    // r1 = 5, r2 = 2, centres at 0 and 3 give 15 / 3 = 5.
    const double rho = std::fabs(e2) < kTolGeom ? -r2 : r2;
    const double w = r1 + rho;
    // Equal radii with inside contact mean the same circle, which has no single touching point.
    if (std::fabs(w) < kTolGeom) return 0;
    out[0] = (c2 * r1 + c1 * rho) * (1.0 / w);
    return 1;
}

int IntersectLineLine(const CDPoint l1[2], const CDPoint l2[2], unsigned short* count, CDPoint* points, int onBoth) {
    CDPoint x;
    if (!IntersectLines(l1, l2, x)) return 0;
    // On a return of 0 count is left unset.
    if (onBoth && (DotProduct(l1[0] - x, l1[1] - x) > kTolGeom || DotProduct(l2[0] - x, l2[1] - x) > kTolGeom))
        return 0;
    *count = 1;
    points[0] = x;
    return 1;
}

int IntersectLineArc(const CDPoint line[2], const ArcShape& arcIn, unsigned short* count, CDPoint* points,
                     int onBoth) {
    const ArcShape arc = NormaliseArc(arcIn);
    CDPoint P[2];
    if (IntersectLineCircle(line, arc.centre, arc.radius, P) == 0) return 0;
    const CDPoint& L0 = line[0];
    const CDPoint& L1 = line[1];
    // On a level or upright line the shared coordinate is copied from the line, removing rounding
    // error.
    if (std::fabs(L1.y - L0.y) < kTolGeom) P[0].y = P[1].y = L0.y;
    if (std::fabs(L1.x - L0.x) < kTolGeom) P[0].x = P[1].x = L0.x;
    int m = 0;
    for (int i = 0; i < 2; ++i) {
        // The dot product grows with segment length, so a point a hair past the end of a long line
        // could fail it; the coincidence tests still accept it.
        if (PointsCoincide(P[i], L0) || PointsCoincide(P[i], L1) || !onBoth ||
            DotProduct(L0 - P[i], L1 - P[i]) <= kTolGeom)
            m += i + 1;
    }
    auto onArc = [&](const CDPoint& x) {
        return PointsCoincide(x, arc.start) || PointsCoincide(x, arc.end) || !onBoth ||
               PointOnArcSweep(x, arc.centre, arc.start, arc.end);
    };
    if (m == 0) return 0;
    if (m != 3) {
        const CDPoint x = P[m - 1];
        if (!onArc(x)) return 0;
        points[0] = x;
        *count = 1;
        return 1;
    }
    // Subtracting i + 1 clears a point from the mask: losing the first turns 3 into 2.
    for (int i = 0; i < 2; ++i)
        if (!onArc(P[i])) m -= i + 1;
    if (m == 0) return 0;
    return TakeMaskedPoints(m, P, count, points);
}

int IntersectArcArc(const ArcShape& a1In, const ArcShape& a2In, unsigned short* count, CDPoint* points, int onBoth) {
    const ArcShape a1 = NormaliseArc(a1In), a2 = NormaliseArc(a2In);
    *count = 0;
    CDPoint P[2];
    const int n = IntersectCircles(a1.centre, a1.radius, a2.centre, a2.radius, P);
    auto on1 = [&](const CDPoint& x) { return PointOnArcSweep(x, a1.centre, a1.start, a1.end) != 0; };
    auto on2 = [&](const CDPoint& x) { return PointOnArcSweep(x, a2.centre, a2.start, a2.end) != 0; };
    if (n == 0) {
        if (!(VectorLength(a1.centre - a2.centre) < kTolGeom && std::fabs(a1.radius - a2.radius) < kTolGeom))
            return 0;
        // Arcs on the same circle yield only points where one ends and the other starts, whatever
        // onBoth says; two complementary halves give two points, an overlap by itself none.
        const bool dS = VectorLength(a1.start - a2.end) < kTolGeom;
        const bool dE = VectorLength(a1.end - a2.start) < kTolGeom;
        if (dS) points[(*count)++] = a1.start;
        if (dE) points[(*count)++] = a1.end;
        return *count ? 1 : 0;
    }
    if (n == 1) {
        if (onBoth && !(on1(P[0]) && on2(P[0]))) return 0;
        points[0] = P[0];
        *count = 1;
        return 1;
    }
    int m = 3;
    if (onBoth)
        for (int i = 0; i < 2; ++i)
            if (!on1(P[i])) m -= i + 1;
    if (m == 0) return 0;
    if (m != 3) {
        // Only the point that survived the first arc is tested against the second.
        if (onBoth && !on2(P[m - 1])) return 0;
    } else if (onBoth) {
        for (int i = 0; i < 2; ++i)
            if (!on2(P[i])) m -= i + 1;
        if (m == 0) return 0;
    }
    return TakeMaskedPoints(m, P, count, points);
}

}  // namespace tw
