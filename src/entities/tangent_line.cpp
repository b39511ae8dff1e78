// Common tangents of two curves by iterating their tangent points.
#include "entities/tangent_line.h"

#include <cmath>

#include "entities/solver_kinds.h"
#include "geometry/circle_solvers.h"
#include "geometry/ellipse.h"

namespace tw {

namespace {

// Tests the ellipse equation multiplied through by a²b², in the curve's own frame with a along x,
// so a zero half axis causes no division. With a = 2 and b = 1 the local point (2, 0) gives 0 + 4
// - 4 = 0.
bool OnCurve(const Curve& c, const CDPoint& p) {
    const CDPoint l = ToEllipseFrame(p, c.centre, std::sin(c.rotation), std::cos(c.rotation));
    const double a2 = c.a * c.a, b2 = c.b * c.b;
    return std::fabs(a2 * l.y * l.y + b2 * l.x * l.x - a2 * b2) < kTolGeom;
}

}  // namespace

int TouchTangentLine(const CElement* e1, const CElement* e2, CDPoint out[2]) {
    if (!IsCurveKind(e1) || !IsCurveKind(e2)) return 0;
    const Curve c1 = CurveOf(e1), c2 = CurveOf(e2);
    const bool circles = std::fabs(c1.a - c1.b) < kTolGeom && std::fabs(c2.a - c2.b) < kTolGeom;
    // All points of a circle are equally far from its own centre, so shared centres leave no foot
    // to choose.
    if (circles && WithinEach(c1.centre, c2.centre, kTolGeom)) return 0;
    double aux = 0;
    CDPoint ta, tb;
    NearFootOnElement(e2, c1.centre, out[0], ta, aux);
    NearFootOnElement(e1, c2.centre, out[1], tb, aux);
    if (WithinEach(ta, tb, kTolGeom)) {
        out[0] = ta;
        out[1] = SecondTangentPoint(c1, ta);
        return 1;
    }
    // Covers feet that ended on different sides. Circles of radius 5 at (0, 0) and 2 at (3, 0)
    // touch at (5, 0); ta can be that point while tb is (-5, 0).
    if (OnCurve(c1, ta)) {
        out[0] = ta;
        out[1] = SecondTangentPoint(c1, ta);
        return 1;
    }
    if (OnCurve(c2, tb)) {
        out[0] = tb;
        out[1] = SecondTangentPoint(c2, tb);
        return 1;
    }
    return 0;
}

int GuideTangent(const CDPoint& pick1, const CDPoint& pick2, const CElement* e1, const CElement* e2, CDPoint out[2]) {
    if (!IsCurveKind(e1) || !IsCurveKind(e2)) return 0;
    // A circle centred far out along the normal of a line touches a curve
    // where the curve's tangent is nearly parallel to that line.
    CDPoint f1 = pick1 + Perp(pick2 - pick1) * 1000, f2 = pick2 + Perp(pick1 - pick2) * 1000;
    CDPoint t1, t2;
    double aux = 0;
    // The variant found from the pick is kept for the whole iteration, so later rounds follow the
    // same foot instead of changing to another tangent.
    const int mode1 = ChooseFootOnElement(e1, f1, pick1, t1, aux);
    const int mode2 = ChooseFootOnElement(e2, f2, pick2, t2, aux);
    bool settled = false;
    for (int i = 0; i < 20 && !settled; ++i) {
        const CDPoint prev1 = t1, prev2 = t2;
        f1 = t1 + Perp(t2 - t1) * 1000;
        FootOfVariant(e1, mode1, f1, t1, t1);
        // Uses the t1 just moved in this round, so the order of the two halves matters.
        f2 = t2 + Perp(t1 - t2) * 1000;
        FootOfVariant(e2, mode2, f2, t2, t2);
        settled = WithinEach(t1, prev1, kTolGeom) && WithinEach(t2, prev2, kTolGeom);
    }
    // Coinciding points fix no direction for a line, so that result goes on to the touching case.
    if (settled && !WithinEach(t1, t2, kTolGeom)) {
        out[0] = t1;
        out[1] = t2;
        return 2;
    }
    CDPoint touch[2] = {pick1, pick2};
    // The answer 1 becomes 2 because two points are handed back either way; out stays unwritten on
    // failure.
    if (!TouchTangentLine(e1, e2, touch)) return 0;
    out[0] = touch[0];
    out[1] = touch[1];
    return 2;
}

}  // namespace tw
