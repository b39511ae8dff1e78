// Circle constructions and corners.
#include "geometry/circles.h"

#include <cmath>
#include <utility>

#include "geometry/lines.h"

namespace tw {

// Works relative to the centre, where the tangent points are the meeting of the circle with the
// line dx*x + dy*y = r2; eliminating y leaves a quadratic in x. With r = 3 and p 5 to the right of
// the centre they are (1.8, 2.4) and (1.8, -2.4) from it.
int TangentPointsFromPoint(double cx, double cy, double r, const CDPoint& p, CDPoint pts[2]) {
    double dx = p.x - cx, dy = p.y - cy;
    const double r2 = r * r;
    if (r2 >= dx * dx + dy * dy) return 0;
    // The formulas divide by dy, so a p level with the centre is solved with x and y exchanged and
    // the results are exchanged back.
    const bool swapped = std::fabs(dy) < kTolGeom;
    if (swapped) std::swap(dx, dy);
    const double m = r2 * dx, l = dx * dx + dy * dy;
    const double t = std::sqrt(m * m - l * (r2 * r2 - r2 * dy * dy));
    double x1 = (m + t) / l, x2 = (m - t) / l;
    CDPoint q1{x1, (r2 - dx * x1) / dy}, q2{x2, (r2 - dx * x2) / dy};
    if (swapped) {
        std::swap(q1.x, q1.y);
        std::swap(q2.x, q2.y);
    }
    pts[0] = q1 + CDPoint{cx, cy};
    pts[1] = q2 + CDPoint{cx, cy};
    return 1;
}

int IntersectLineCircle(const CDPoint l[2], const CDPoint& c, double r, CDPoint pts[2]) {
    CDPoint foot;
    const double d = PointLineDistance(l[0], l[1], c, foot);
    // For a line through the centre h / d below would divide by about zero, so the direction comes
    // from an end of l that is not the centre.
    if (d < kTolGeom) {
        CDPoint v = l[0] - c;
        if (VectorLength(v) < kTolGeom) v = l[1] - c;
        const double len = VectorLength(v);
        if (len < kTolGeom) return 0;
        pts[0] = c + v * (r / len);
        pts[1] = c * 2 - pts[0];
        return 2;
    }
    if (std::fabs(d - r) < kTolGeom) {
        pts[0] = pts[1] = foot;
        return 2;
    }
    if (d > r) return 0;
    const double h = std::sqrt(r * r - d * d);
    // foot - c has length d, so h / d stretches the turned vector to the half chord: r = 5 and d =
    // 3 give h = 4.
    pts[0] = foot + RotateVector(foot - c, kPi / 2) * (h / d);
    pts[1] = foot * 2 - pts[0];
    return 2;
}

int FilletCentre(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, double r, CDPoint& centre) {
    const double cosA = DotProduct(a - b, c - d) / (VectorLength(a - b) * VectorLength(c - d));
    if (!(std::fabs(std::fabs(cosA) - 1) >= kTolGeom)) return 0;  // parallel, or a zero-length leg
    CDPoint g;
    if (CountCommonEnds(a, b, c, d, g) != 1) return 0;
    const CDPoint s = OtherEndPoint(a, b, g) - g;
    CDPoint w = OtherEndPoint(c, d, g) - g;
    // Legs of equal length make s + w point along the bisector of the corner; the centre then lies
    // r / sinH along it, about 1.414 r for a right angle.
    w = w * (VectorLength(s) / VectorLength(w));
    const CDPoint h = s + w;
    const double hl = VectorLength(h);
    if (hl < kTolGeom) return 0;
    const double sinH = std::fabs(CrossProduct(s, h)) / (VectorLength(s) * hl);
    centre = g + h * (r / sinH / hl);
    return 1;
}

int FilletCorner(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, double r, CDPoint& corner,
                 CDPoint& centre, CDPoint pts[2]) {
    if (CountCommonEnds(a, b, c, d, corner) != 1) return 0;
    if (!FilletCentre(a, b, c, d, r, centre)) return 0;
    if (!TangentPointsFromPoint(centre.x, centre.y, r, corner, pts)) return 0;
    // A radius too large for the legs puts a tangent point past a leg's end, and the answer is 0
    // although the outputs are already written.
    for (int k = 0; k < 2; ++k)
        if (!IsPointOnSegment(a, b, pts[k]) && !IsPointOnSegment(c, d, pts[k])) return 0;
    if (ArcSweepAngle(corner, pts[0], pts[1]) > kPi) SwapPoints(pts[0], pts[1]);
    return 1;
}

int ChamferPoint(const CDPoint& a, const CDPoint& b, const CDPoint& base, const CDPoint& p, double dist, CDPoint& out) {
    CDPoint foot;
    PointSegmentDistance(a, b, p, foot);
    out = base + UnitVector(foot - base) * dist;
    return 1;
}

int ChamferCorner(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, double dist, CDPoint& corner,
                  CDPoint cuts[2]) {
    if (CountCommonEnds(a, b, c, d, corner) != 1) return 0;
    // Passing a leg's own far end as p makes the foot that end, so the cut is measured along the
    // leg from the corner.
    const CDPoint f1 = OtherEndPoint(a, b, corner), f2 = OtherEndPoint(c, d, corner);
    ChamferPoint(a, b, corner, f1, dist, cuts[0]);
    ChamferPoint(c, d, corner, f2, dist, cuts[1]);
    for (int k = 0; k < 2; ++k)
        if (!IsPointOnSegment(a, b, cuts[k]) && !IsPointOnSegment(c, d, cuts[k])) return 0;
    return 1;
}

}  // namespace tw
