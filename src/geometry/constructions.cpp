// Shared constructions of the solvers.
#include "geometry/constructions.h"

#include <cmath>

#include "geometry/shapes.h"

namespace tw {

double DistanceToLine(const CDPoint& a, const CDPoint& b, const CDPoint& q, CDPoint& foot) {
    const CDPoint s = b - a;
    const double len = std::hypot(s.x, s.y);
    if (len < kTolZero) {
        foot = a;
        return std::hypot(q.x - a.x, q.y - a.y);
    }
    const double t = DotProduct(q - a, s) / (len * len);
    // A component too small to count keeps a's coordinate; the distance comes from the line
    // equation and does not depend on this choice.
    foot.x = std::fabs(s.x) >= kTolGeom ? a.x + t * s.x : a.x;
    foot.y = std::fabs(s.y) >= kTolGeom ? a.y + t * s.y : a.y;
    return std::fabs(s.y * q.x - s.x * q.y + (b.x * a.y - b.y * a.x)) / len;
}

int CentreFromChordRadius(const CDPoint& p1, const CDPoint& p2, double r, CDPoint& centre) {
    const CDPoint h = (p2 - p1) * 0.5;
    const double h2 = h.x * h.x + h.y * h.y;
    if (h2 < kTolZero) return 0;
    // e is the squared distance from the chord's middle to the centre: a chord of 6 with r = 5
    // gives 25 - 9 = 16, so 4. A value slightly below zero becomes 0 before the square root, and
    // the centre is the middle.
    double e = r * r - h2;
    if (e < -kTolGeom) return 0;
    if (e < kTolGeom) e = 0;
    const CDPoint n = UnitVector(RotateVector(h, kPi / 2)) * std::sqrt(e);
    centre = p1 + h + n;
    return 1;
}

int Circumcentre(const CDPoint& a, const CDPoint& b, const CDPoint& c, double& radius, CDPoint& centre) {
    const CDPoint u = b - a, v = c - a;
    const double k = CrossProduct(u, v);
    if (std::fabs(k) < kTolEqual) return 0;
    const double l = 0.5 / k;
    const double uu = u.x * u.x + u.y * u.y, vv = v.x * v.x + v.y * v.y;
    // off is the centre relative to a, equally far from 0, u and v: u = (2, 0) and v = (0, 2) give
    // k = 4 and off = (1, 1).
    const CDPoint off{(v.y * uu - u.y * vv) * l, (u.x * vv - v.x * uu) * l};
    radius = std::hypot(off.x, off.y);
    centre = a + off;
    return 1;
}

ArcShape NormaliseArc(const ArcShape& arc) {
    ArcShape r = arc;
    // Exchanging the ends of a backward arc keeps the same curve when the direction becomes 1.
    if (!RunsForward(r.direction)) SwapPoints(r.start, r.end);
    r.direction = 1;
    return r;
}

EArcShape NormaliseArc(const EArcShape& arc) {
    EArcShape r = arc;
    if (!RunsForward(r.direction)) SwapPoints(r.start, r.end);
    r.direction = 1;
    return r;
}

ArcShape CircleShape(const CDPoint& centre, double radius) {
    ArcShape r;
    r.centre = centre;
    r.radius = radius;
    r.start = r.end = {centre.x + radius, centre.y};
    r.direction = 1;
    return r;
}

EArcShape EllipseShape(const CDPoint& centre, double a, double b, double rotation) {
    EArcShape r;
    r.centre = centre;
    r.a = a;
    r.b = b;
    r.rotation = rotation;
    r.start = r.end = centre + CDPoint{std::cos(rotation), std::sin(rotation)} * a;
    r.direction = 1;
    return r;
}

}  // namespace tw
