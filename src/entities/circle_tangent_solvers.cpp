// Solvers on one object: tangents to an ellipse from a point, and circles of
// a given radius through a point that touch an object. The radius solvers
// alternate between the object's offset at distance r and the circle of
// radius r about the given point until the centre stops moving.
#include "entities/circle_tangent_solvers.h"

#include <cmath>

#include "entities/solver_kinds.h"
#include "geometry/circle_solvers.h"
#include "geometry/circles.h"
#include "geometry/constructions.h"
#include "geometry/ellipse.h"
#include "geometry/ellipse_foot.h"
#include "geometry/lines.h"

namespace tw {

namespace {

// RadiusPointTangent only separates Line from the rest, to choose how the starting centres are
// built; the element itself decides the feet.
enum class Kind { Circle, Line, Ellipse };

// Newton-like steps from c; 1 with the converged centre in c.
bool Iterate(double r, const CDPoint& b, const CDPoint& n, const CElement* e, CDPoint& c) {
    CDPoint f;
    double aux = 0;
    // The variant is chosen once and kept, so that the steps do not jump between different feet on
    // the same element.
    const int variant = ChooseFootOnElement(e, c, n, f, aux);
    for (int i = 0; i < 500; ++i) {
        const CDPoint prev = c;
        FootOfVariant(e, variant, c, f, f);
        const CDPoint u = c - f;
        const double lu = std::hypot(u.x, u.y);
        // t lies at distance r from the foot, on the side where c is. With c on the element there
        // is no such direction and the foot itself is used.
        const CDPoint t = lu < kTolGeom ? f : f + u * (r / lu);
        const CDPoint w = c - b;
        const double lw = std::hypot(w.x, w.y);
        const CDPoint v = lw < kTolGeom ? b : b + w * (r / lw);
        // The new centre slides from t along the element's tangent direction until it meets the
        // perpendicular to w at v; k solves that equation. With e the x axis, b (0, 8), r 5 and c
        // (3, 5), the step gives about (4.07, 5); the answer is (4, 5).
        const double x = CrossProduct(u, w);
        double k = 1;
        if (std::fabs(x) >= kTolGeom) {
            k = DotProduct(v - t, w) / x;
            // Nearly parallel directions meet very far away or not at all; a step of fixed factor
            // replaces the jump.
            if (std::fabs(k) > 10000) k = 1;
        }
        c = t + Perp(u) * k;
        if (PointsCoincide(c, prev)) return true;
    }
    return false;
}

int RadiusPointTangent(Kind kind, double r, const CDPoint& pick, const CDPoint& b, const CDPoint& n,
                       const CElement* e, CDPoint& out) {
    CDPoint x, y;
    // Swapping n and b gives the circle through both points on the other side of their chord, so
    // both possible solutions get a start.
    const bool hasX = kind == Kind::Line ? CentreFrom2PointsRadius(r, n, b, x) : CentreFromChordRadius(n, b, r, x);
    const bool hasY = kind == Kind::Line ? CentreFrom2PointsRadius(r, b, n, y) : CentreFromChordRadius(b, n, r, y);
    CDPoint cands[2];
    int count = 0;
    if (hasX && hasY) {
        // The two centres fall together when n and b are 2r apart; that circle is taken without
        // iterating.
        if (PointsCoincide(x, y)) {
            out = x;
            return 1;
        }
        cands[count++] = x;
        cands[count++] = y;
    } else {
        // Taken when one of the constructions fails, as when n and b are more than 2r apart.
        cands[count++] = (n + b) * 0.5;
    }
    CDPoint conv[2];
    int nconv = 0;
    for (int i = 0; i < count; ++i) {
        CDPoint c = cands[i];
        if (Iterate(r, b, n, e, c)) conv[nconv++] = c;
    }
    if (nconv == 0) return 0;
    if (nconv == 1) {
        out = conv[0];
        return 1;
    }
    // Of two solutions the one whose circle passes closer to the pick wins: with r 5 and centres
    // 4.9 and 7 from the pick, the errors are 0.1 and 2. A tie takes the second.
    const double e1 = std::fabs(PointDistance(pick, conv[0]) - r);
    const double e2 = std::fabs(PointDistance(pick, conv[1]) - r);
    out = e1 < e2 ? conv[0] : conv[1];
    return 1;
}

}  // namespace

std::vector<CDPoint> CentreTangentEllipse(const CDPoint& p, const CDPoint& q, const CElement* e) {
    EArcShape rec;
    if (!AsEArc(e, rec)) return {};
    CDPoint nearFoot, farFoot;
    EllipseNormalFoot(rec, p, q, nearFoot, 0);
    EllipseNormalFoot(rec, p, q, farFoot, 1);
    return {nearFoot, farFoot};
}

std::vector<CDPoint> TangentPointsToEllipse(const CDPoint& p, const CDPoint& q, const CElement* e) {
    if (!IsEllipseKind(e)) return {};
    CDPoint nearest;
    // NearestPoint does not change the element; the interface is not const.
    if (!const_cast<CElement*>(e)->NearestPoint(q, nullptr, &nearest, nullptr)) return {};
    const Curve c = CurveOf(e);
    if (std::hypot(p.x - c.centre.x, p.y - c.centre.y) < kTolGeom) return {};
    CDPoint t = nearest;
    // The foot of a very distant point lies where the ellipse's tangent is almost parallel to p -
    // t. Repeating this from each new t leads to the tangent that passes through p.
    CDPoint u = t + Perp(p - t) * 1000;
    double aux = 0;
    CDPoint f;
    const int variant = ChooseFootOnElement(e, u, t, f, aux);
    t = f;
    CDPoint onE;
    NearFootOnElement(e, p, p, onE, aux);
    // With p on the ellipse the iteration has no direction to work with, so the tangent at p is
    // given by a second point.
    if (WithinEach(onE, p, kTolGeom)) return {SecondTangentPoint(c, p)};
    bool settled = false;
    for (int i = 0; i < 20 && !settled; ++i) {
        const CDPoint prev = t;
        u = t + Perp(p - t) * 1000;
        FootOfVariant(e, variant, u, t, t);
        settled = WithinEach(t, prev, kTolGeom);
    }
    if (!settled) return {};
    if (!WithinEach(t, p, kTolGeom)) return {t};
    // t has run into p, so a different point is returned to give the line a direction.
    return {t + Perp(u - t) * 0.01};
}

int RadiusPointTangentCircle(double r, const CDPoint& pick, const CDPoint& b, const CDPoint& n, const CElement* e,
                             CDPoint& out) {
    if (!IsCircleKind(e)) return 0;
    if (std::hypot(n.x - b.x, n.y - b.y) < kTolGeom) {
        const Curve c = CurveOf(e);
        if (!(c.a > 0)) return 0;
        // b lies on the circle, so the centre is on the ray through n, outside: radius 10 and r 5
        // scale the vector by 1.5, to distance 15.
        out = c.centre + (n - c.centre) * ((c.a + r) / c.a);
        return 1;
    }
    return RadiusPointTangent(Kind::Circle, r, pick, b, n, e, out);
}

int RadiusPointTangentEllipse(double r, const CDPoint& pick, const CDPoint& b, const CDPoint& n, const CElement* e,
                              CDPoint& out) {
    if (!IsEllipseKind(e)) return 0;
    if (std::hypot(n.x - b.x, n.y - b.y) < kTolGeom) {
        const Curve c = CurveOf(e);
        // b lies on the ellipse. The tangent there is cut at distance r on both sides of b;
        // quarter turns give the two centres on the normal, and the one farther from the ellipse's
        // centre is kept.
        const CDPoint line[2] = {n, SecondTangentPoint(c, n)};
        CDPoint k[2];
        if (IntersectLineCircle(line, b, r, k) != 2) return 0;
        const CDPoint c1 = b + RotateVector(k[0] - b, kPi / 2), c2 = b + RotateVector(k[1] - b, kPi / 2);
        out = PointDistance(c.centre, c1) > PointDistance(c.centre, c2) ? c1 : c2;
        return 1;
    }
    return RadiusPointTangent(Kind::Ellipse, r, pick, b, n, e, out);
}

int RadiusPointTangentLine(double r, const CDPoint& pick, const CDPoint& b, const CDPoint& n, const CElement* e,
                           CDPoint& out) {
    CDPoint seg[2];
    if (!AsSegment(e, seg)) return 0;
    CDPoint foot;
    if (PointLineDistance(seg[0], seg[1], b, foot) < kTolGeom) {
        CDPoint pickFoot;
        const double pickDist = PointLineDistance(seg[0], seg[1], pick, pickFoot);
        if (pickDist < kTolGeom) {
            CDPoint k[2];
            if (IntersectLineCircle(seg, b, r, k) != 2) return 0;
            // A pick on the line names no side, so a fixed rule decides: the centre goes towards
            // +y, or towards +x for a vertical line. For b (0, 0), r 5 and a horizontal line, (5,
            // 0) turns into (0, 5).
            CDPoint kk = k[0].x > k[1].x ? k[0] : k[1];
            if (std::fabs(k[0].x - k[1].x) < kTolGeom) kk = k[0].y < k[1].y ? k[0] : k[1];
            out = b + RotateVector(kk - b, kPi / 2);
            return 1;
        }
        // A circle through b touching the line touches it at b: its centre
        // lies on the normal at b, on the pick's side.
        out = b + (pick - pickFoot) * (r / pickDist);
        return 1;
    }
    return RadiusPointTangent(Kind::Line, r, pick, b, n, e, out);
}

}  // namespace tw
