// Ellipse geometry.
#include "geometry/ellipse.h"

#include <cmath>

#include "geometry/lines.h"

namespace tw {

// Shifts to the origin and turns by minus the angle whose sine and cosine are given.
// FromEllipseFrame undoes it with the same origin, sn and cs; with a zero origin either one turns
// a direction.
CDPoint ToEllipseFrame(const CDPoint& p, const CDPoint& origin, double sn, double cs) {
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    return {cs * dx + sn * dy, -sn * dx + cs * dy};
}

CDPoint FromEllipseFrame(const CDPoint& p, const CDPoint& origin, double sn, double cs) {
    return {cs * p.x - sn * p.y + origin.x, sn * p.x + cs * p.y + origin.y};
}

int SolveQuadratic(double r, double s, double* roots, int count) {
    if (std::fabs(r) < kTolGeom) r = 0;
    if (std::fabs(s) < kTolGeom) s = 0;
    const double disc = r * r - 4 * s, g = -r / 2;
    // A discriminant near zero counts as one double root. For r = -5, s = 6 it is 1 and the roots
    // are 3 and 2.
    if (std::fabs(disc) < kTolGeom) {
        roots[count++] = g;
    } else if (disc > 0) {
        roots[count++] = g + std::sqrt(disc) / 2;
        roots[count++] = g - std::sqrt(disc) / 2;
    }
    return count;
}

// Divides the quartic by the factor: b[0..2] is the quotient and b[3], b[4] measure the remainder,
// while d divides again to get the derivatives for a Newton step on r and s. b belongs to the r
// and s held before the correction.
void BairstowStep(const double c[5], double b[5], double d[5], double& r, double& s, double& dr, double& ds) {
    b[0] = c[0];
    d[0] = b[0];
    b[1] = c[1] - r * b[0];
    d[1] = b[1] - r * d[0];
    for (int i = 2; i <= 4; ++i) {
        b[i] = c[i] - r * b[i - 1] - s * b[i - 2];
        d[i] = b[i] - r * d[i - 1] - s * d[i - 2];
    }
    const double den = d[2] * d[2] - d[1] * (d[3] - b[3]);
    if (std::fabs(den) >= kTolGeom) {
        dr = (b[3] * d[2] - b[4] * d[1]) / den;
        ds = (b[4] * d[2] - b[3] * (d[3] - b[3])) / den;
    } else {
        dr = ds = 0;
    }
    r += dr;
    s += ds;
}

int SolveQuartic(const double c[5], double roots[4]) {
    double r = 1.0, s = 1.0, b[5], d[5], dr, ds;
    int steps = 0;
    for (;;) {
        BairstowStep(c, b, d, r, s, dr, ds);
        if (std::fabs(dr) + std::fabs(ds) < kTolGeom) break;
        if (++steps >= 100) return 0;
    }
    int n = SolveQuadratic(r, s, roots, 0);
    // The quotient left in b is the other quadratic factor; b[0] equals c[0], so the quartic must
    // be monic.
    return SolveQuadratic(b[1], b[2], roots, n);
}

double NearestOfCandidates(const CDPoint& p, const CDPoint& q, CDPoint& chosen, const CDPoint* candidates, int n) {
    double best = EMPTY_COORD;
    int index = 0;
    for (int i = 0; i < n; ++i) {
        const double dist = PointDistance(q, candidates[i]);
        if (dist < best) {
            best = dist;
            index = i;
        }
    }
    // n must be at least 1, because candidates[0] is read even if no distance beats the starting
    // value.
    chosen = candidates[index];
    return PointDistance(p, chosen);
}

// Follows from the normal at (x, y) passing through (X, Y), which ties y to x.
double EllipseFootY(double x, double X, double Y, double a, double b) {
    return b * b * x * Y / (x * (b * b - a * a) + a * a * X);
}

int QuarticFeet(double X, double Y, double a, double b, double k, double c2, CDPoint* cand, int n) {
    const double a2 = a * a, b2 = b * b, k2 = k * k;
    // Putting that y into the ellipse equation gives this quartic, divided by k2 to make it monic;
    // k must not be zero, so the callers handle near-circles first.
    const double quartic[5] = {1, 2 * X * k / k2, c2 / k2, -2 * X * (b2 - a2) / k2, -a2 * X * X / k2};
    double roots[4];
    const int m = SolveQuartic(quartic, roots);
    // For a lone root at 0 EllipseFootY would give y = 0, which is not on the ellipse, so both
    // ends of the b axis are offered.
    if (m == 1 && std::fabs(roots[0]) < kTolZero) {
        cand[n++] = {0, b};
        cand[n++] = {0, -b};
    } else {
        for (int i = 0; i < m; ++i) cand[n++] = {roots[i], EllipseFootY(roots[i], X, Y, a, b)};
    }
    return n;
}

CDPoint RadialProjectToEllipse(const CDPoint& p, const CDPoint& centre, double a, double b, double angle) {
    const double sn = std::sin(angle), cs = std::cos(angle);
    const CDPoint local = ToEllipseFrame(p, centre, sn, cs);
    // Dividing by f moves the point along its ray from the centre onto the ellipse. At the centre
    // there is no ray, and p comes back unchanged.
    const double f = std::hypot(local.x / a, local.y / b);
    if (!(std::fabs(f) > kTolZero)) return p;
    return FromEllipseFrame({local.x / f, local.y / f}, centre, sn, cs);
}

double NearestPointOnEllipse(const CDPoint& centre, const CDPoint& fallback, double a, double b, double angle,
                             const CDPoint& p, const CDPoint& q, CDPoint& out) {
    if (std::fabs(a - b) < kTolGeom) {
        const CDPoint v = p - centre;
        const double d = std::hypot(v.x, v.y);
        if (std::fabs(d) < kTolZero) {
            out = fallback;
            return 0;
        }
        out = centre + v * (a / d);
        return std::fabs(d - a);
    }
    const double sn = std::sin(angle), cs = std::cos(angle);
    const CDPoint P = ToEllipseFrame(p, centre, sn, cs);
    const CDPoint Q = ToEllipseFrame(q, centre, sn, cs);
    const double X = P.x, Y = P.y, a2 = a * a, b2 = b * b;
    if (std::fabs(X * X / a2 + Y * Y / b2 - 1) < kTolGeom) {
        out = p;
        return 0;
    }
    const double k = b2 / a2 - 1;
    const double c2 = (a2 * X * X + b2 * Y * Y - (b2 - a2) * (b2 - a2)) / a2;
    CDPoint cand[4];
    int n = 0;
    if (std::fabs(X) < kTolGeom && std::fabs(Y) < kTolGeom) {
        const CDPoint vertices[4] = {{a, 0}, {-a, 0}, {0, b}, {0, -b}};
        CDPoint chosen;
        NearestOfCandidates(Q, Q, chosen, vertices, 4);
        cand[n++] = chosen;
    } else if (std::fabs(X) < kTolGeom) {
        cand[n++] = {0, Q.y > 0 ? b : -b};
        // c2 < 0 means two more feet lie off the axis, mirrored in it, and q's side decides which
        // one is taken. With a = 4, b = 2, Y = 3: c2 = -6.75, k = -0.75, x = 3.464 and y = -1.
        if (c2 < 0) {
            double x = std::sqrt(-c2) / std::fabs(k);
            if (!(Q.x > 0)) x = -x;
            cand[n++] = {x, std::fabs(x) < kTolGeom ? b : EllipseFootY(x, X, Y, a, b)};
        }
    } else if (std::fabs(Y) < kTolGeom) {
        cand[n++] = {Q.x > 0 ? a : -a, 0};
        const double x = -X / k, w = 1 - x * x / a2;
        if (w > 0) cand[n++] = {x, Q.y > 0 ? b * std::sqrt(w) : -b * std::sqrt(w)};
    } else {
        n = QuarticFeet(X, Y, a, b, k, c2, cand, n);
    }
    if (n > 0) {
        CDPoint chosen;
        const double dist = NearestOfCandidates(P, Q, chosen, cand, n);
        out = FromEllipseFrame(chosen, centre, sn, cs);
        return dist;
    }
    // With no foot from the quartic, out is the point on the ray from the centre through p, and
    // the answer 0 is not a distance.
    if (std::fabs(p.x - centre.x) < kTolGeom && std::fabs(p.y - centre.y) < kTolGeom) out = p;
    else out = RadialProjectToEllipse(p, centre, a, b, angle);
    return 0;
}

int IntersectLineEllipse(const CDPoint& p0, const CDPoint& u, const CDPoint& centre, double a, double b, double angle,
                         CDPoint pts[2]) {
    const bool rotate = angle != 0;
    const double sn = std::sin(angle), cs = std::cos(angle);
    CDPoint off = p0 - centre, dir = u;
    if (rotate) {
        off = ToEllipseFrame(p0, centre, sn, cs);
        dir = ToEllipseFrame(u, {0, 0}, sn, cs);
    }
    const double px = off.x, py = off.y, ux = dir.x, uy = dir.y;
    // In the frame the line is ux * y - uy * x = f, and it meets the ellipse when f * f is at most
    // L. A slightly negative D is taken as touching.
    const double f = ux * py - uy * px;
    const double L = uy * uy * a * a + ux * ux * b * b;
    double D = L - f * f;
    if (D < 0) {
        if (D <= -kTolGeom) return 0;
        D = 0;
    }
    CDPoint local[2];
    int n = 0;
    // The general case divides by ux; lines nearly parallel to an axis read their points directly
    // from the ellipse equation.
    if (std::fabs(uy) >= kTolGeom && std::fabs(ux) >= kTolGeom) {
        const double G = -a * a * uy * f / L, H = a * b * ux * std::sqrt(D) / L;
        if (std::fabs(H) >= kTolGeom) {
            local[n++].x = G - H;
            local[n++].x = G + H;
        } else {
            local[n++].x = G;
        }
        for (int i = 0; i < n; ++i) local[i].y = (f + uy * local[i].x) / ux;
    } else if (std::fabs(uy) >= kTolGeom) {
        const double F = a * a - px * px;
        if (F < -kTolGeom) return 0;
        if (F >= kTolGeom) {
            local[n++] = {px, std::sqrt(F) * b / a};
            local[n++] = {px, -std::sqrt(F) * b / a};
        } else {
            local[n++] = {px, 0};
        }
    } else {
        const double E = b * b - py * py;
        if (E < -kTolGeom) return 0;
        if (E >= kTolGeom) {
            local[n++] = {std::sqrt(E) * a / b, py};
            local[n++] = {-std::sqrt(E) * a / b, py};
        } else {
            local[n++] = {0, py};
        }
    }
    for (int i = 0; i < n; ++i) pts[i] = rotate ? FromEllipseFrame(local[i], centre, sn, cs) : local[i] + centre;
    return n;
}

int IntersectSegmentEllipse(CDPoint pts[2], const CDPoint seg[2], const CDPoint& centre, double a, double b,
                            double angle, int onSegment) {
    const CDPoint v = seg[1] - seg[0];
    const double len = std::hypot(v.x, v.y);
    if (len < kTolTiny) return 0;
    CDPoint found[2];
    // The direction is scaled to length 1 because the tolerances in IntersectLineEllipse are
    // compared with its components.
    const int n = IntersectLineEllipse(seg[0], v * (1.0 / len), centre, a, b, angle, found);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (!onSegment || IsPointOnSegment(seg[0], seg[1], found[i])) pts[kept++] = found[i];
    return kept;
}

}  // namespace tw
