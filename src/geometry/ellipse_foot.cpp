// Normal feet on an ellipse. The tolerances are coarser than those of
// NearestPointOnEllipse on purpose: the construction solvers iterate on them.
#include "geometry/ellipse_foot.h"

#include <cmath>

#include "geometry/ellipse.h"

namespace tw {

namespace {
// How close to an axis of the ellipse a point counts as lying on it, which sends it past the
// quartic.
constexpr double kTolFoot = 1e-4;
}

// The counterpart of NearestOfCandidates; candidates[0] seeds the search, so n must be at least 1.
double FarthestOfCandidates(const CDPoint& p, const CDPoint& h, CDPoint& chosen, const CDPoint* candidates, int n) {
    int index = 0;
    double best = PointDistance(h, candidates[0]);
    for (int i = 1; i < n; ++i) {
        const double d = PointDistance(h, candidates[i]);
        if (d > best) {
            best = d;
            index = i;
        }
    }
    chosen = candidates[index];
    return PointDistance(p, chosen);
}

double EllipseNormalFoot(const EArcShape& e, const CDPoint& p, const CDPoint& h, CDPoint& foot, int mode) {
    const CDPoint O = e.centre;
    const double a = e.a, b = e.b;
    if (std::fabs(a - b) < kTolGeom) {
        const CDPoint d = p - O;
        const double o = std::hypot(d.x, d.y);
        if (o < kTolZero) {
            foot = e.start;
            return 0;
        }
        // On a circle the two feet are opposite: radius 5 and p at 8 from the centre give
        // distances 3 and 13.
        if (mode == 0) {
            foot = O + d * (a / o);
            return std::fabs(o - a);
        }
        foot = O - d * (a / o);
        return o + a;
    }
    const double sn = std::sin(e.rotation), cs = std::cos(e.rotation);
    const CDPoint P = ToEllipseFrame(p, O, sn, cs);
    const CDPoint H = ToEllipseFrame(h, O, sn, cs);
    const double x0 = P.x, y0 = P.y, a2 = a * a, b2 = b * b;
    if (std::fabs(x0 * x0 / a2 + y0 * y0 / b2 - 1) < kTolCoincide) {
        // For p on the curve the far foot is taken as p mirrored through the centre, yet the
        // answer stays 0 in both modes.
        foot = mode == 0 ? p : O * 2 - p;
        return 0;
    }
    const double A = b2 / a2 - 1;
    const double c2 = (a2 * x0 * x0 + b2 * y0 * y0 - (b2 - a2) * (b2 - a2)) / a2;
    CDPoint cand[4];
    int n = 0;
    const bool onY = std::fabs(x0) < kTolFoot, onX = std::fabs(y0) < kTolFoot;
    if (onY && onX) {
        const CDPoint vertices[4] = {{a, 0}, {-a, 0}, {0, b}, {0, -b}};
        CDPoint chosen;
        NearestOfCandidates(H, H, chosen, vertices, 4);
        cand[n++] = chosen;
    } else if (!onY && !onX) {
        // Off both axes the feet come from the quartic; the axis branches below solve a simpler
        // equation, with h choosing the side.
        n = QuarticFeet(x0, y0, a, b, A, c2, cand, n);
    } else if (onX) {
        cand[n++] = {H.x > 0 ? a : -a, 0};
        const double J = -x0 / A, L = 1 - J * J / a2;
        if (L > 0) cand[n++] = {J, H.y > 0 ? b * std::sqrt(L) : -b * std::sqrt(L)};
    } else {
        cand[n++] = {0, H.y > 0 ? b : -b};
        if (c2 < 0) {
            double x = std::sqrt(-c2) / std::fabs(A);
            if (!(H.x > 0)) x = -x;
            cand[n++] = {x, std::fabs(x) >= kTolFoot ? EllipseFootY(x, x0, y0, a, b) : b};
        }
    }
    if (n > 0) {
        CDPoint chosen;
        // h picks the foot, while the distance returned is measured from p, which may be another
        // point.
        const double dist = mode == 0 ? NearestOfCandidates(P, H, chosen, cand, n)
                                      : FarthestOfCandidates(P, H, chosen, cand, n);
        foot = FromEllipseFrame(chosen, O, sn, cs);
        return dist;
    }
    // Reached when the quartic gives no root: the point on the ray through p serves as the near
    // foot and its mirror image as the far one.
    foot = PointsCoincide(p, O) ? p : RadialProjectToEllipse(p, O, a, b, e.rotation);
    if (mode == 1) foot = O * 2 - foot;
    return 0;
}

}  // namespace tw
