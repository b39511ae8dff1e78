// Kind tests and foot variants shared by the construction solvers. An arc
// counts as its full circle, an elliptic arc as its full ellipse, and a
// guideline as the infinite line through its two points.
#pragma once

#include <cmath>

#include "entities/element.h"
#include "entities/feet.h"
#include "geometry/circle_solvers.h"
#include "geometry/ellipse.h"

namespace tw {

inline bool IsStraightKind(const CElement* e) {
    CDPoint seg[2];
    return AsSegment(e, seg);
}
inline bool IsCircleKind(const CElement* e) {
    ArcShape arc;
    return AsArc(e, arc);
}
inline bool IsEllipseKind(const CElement* e) {
    EArcShape earc;
    return AsEArc(e, earc);
}
inline bool IsCurveKind(const CElement* e) { return IsCircleKind(e) || IsEllipseKind(e); }
inline bool IsSolverKind(const CElement* e) { return IsStraightKind(e) || IsCurveKind(e); }

// The foot of variant 0 (near) or 1 (far); answers the distance from the foot
// to q. p and q are copies, so foot may be one of them.
inline double FootOfVariant(const CElement* e, int variant, const CDPoint p, const CDPoint q, CDPoint& foot) {
    double aux = 0;
    return variant == 0 ? NearFootOnElement(e, p, q, foot, aux) : FarFootOnElement(e, p, q, foot, aux);
}

inline CDPoint Perp(const CDPoint& v) { return {-v.y, v.x}; }

// Both coordinate differences below tol.
inline bool WithinEach(const CDPoint& a, const CDPoint& b, double tol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

// A circle or ellipse as centre, semi-axes and rotation.
struct Curve {
    CDPoint centre;
    double a = 0, b = 0, rotation = 0;
};

inline Curve CurveOf(const CElement* e) {
    Curve c;
    GetCurveParams(e, &c.centre, nullptr, nullptr, &c.a, &c.b, &c.rotation);
    return c;
}

// The second point of the curve's tangent at p (a point on it).
inline CDPoint SecondTangentPoint(const Curve& c, const CDPoint& p) {
    const double sn = std::sin(c.rotation), cs = std::cos(c.rotation);
    CDPoint x;
    TangentPointLocal(ToEllipseFrame(p, c.centre, sn, cs), x, c.a, c.b);
    return FromEllipseFrame(x, c.centre, sn, cs);
}

}  // namespace tw
