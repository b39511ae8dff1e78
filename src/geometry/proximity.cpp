// Directions and tolerance matching.
#include "geometry/proximity.h"

#include <cmath>

#include "geometry/ellipse.h"

namespace tw {

// Derives unit directions and tangents at points, and matches points within a tolerance. Direction
// routines answer 0 and set (1, 0) when no direction exists, so out is usable either way. Matching
// rests on one square-shaped test, tried in order so that the first hit wins.
int UnitVectorTo(const CDPoint& a, const CDPoint& b, CDPoint& out) {
    const CDPoint d = a - b;
    const double len = std::hypot(d.x, d.y);
    if (len < kTolZero) {
        out = {1, 0};
        return 0;
    }
    out = d * (1 / len);
    return 1;
}

int UnitNormalTo(const CDPoint& p, const CDPoint& centre, CDPoint& out) {
    if (!UnitVectorTo(p, centre, out)) return 0;
    // A quarter turn from +x towards +y: at (5,0) about (0,0), (1,0) becomes (0,1).
    out = {-out.y, out.x};
    return 1;
}

int EllipseTangentAt(const CDPoint& p, const CDPoint& centre, double a, double b, double rotation, CDPoint& out) {
    const double sn = std::sin(rotation), cs = std::cos(rotation);
    const CDPoint q = ToEllipseFrame(p, centre, sn, cs);
    out = {1, 0};
    if (std::hypot(q.x / a, q.y / b) < kTolTiny) return 0;
    // The derivative (-a*y/b, b*x/a) of the ellipse's parametric form, multiplied by a*b to avoid
    // the divisions.
    const CDPoint t{-a * a * q.y, b * b * q.x};
    const double len = std::hypot(t.x, t.y);
    if (len < kTolTiny) return 0;
    out = FromEllipseFrame(t * (1 / len), {0, 0}, sn, cs);
    return 1;
}

// With d = (1,0), points with y <= a.y give 1, including those on the line.
int IsLeftOf(const CDPoint& p, const CDPoint& a, const CDPoint& d) { return CrossProduct(p - a, d) >= 0 ? 1 : -1; }

int NearPoint(const CDPoint& p, const CDPoint& q, double tolerance) {
    const double dx = p.x - q.x, dy = p.y - q.y;
    return (-tolerance < dx && dx < tolerance && -tolerance < dy && dy < tolerance) ? 1 : 0;
}

int NearEitherEnd(const CDPoint& p, const CDPoint& q1, const CDPoint& q2, double tolerance) {
    if (NearPoint(p, q1, tolerance)) return 1;
    if (NearPoint(p, q2, tolerance)) return 2;
    return 0;
}

int NearAnyPoint(const CDPoint& p, int n, const CDPoint* pts, double tolerance) {
    for (int i = 0; i < n; ++i)
        if (NearPoint(p, pts[i], tolerance)) return i + 1;
    return 0;
}

}  // namespace tw
