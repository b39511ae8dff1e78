// Ellipse with line, arc and ellipse.
//
// Notes:
// 1. Two conics meet in up to four points and no closed form serves, so the
//    ellipse pair is seeded from chains of circular arcs (vertex circles of
//    curvature and a transition circle) and refined by intersecting tangents.
// 2. The chain construction keeps its scratch records on the stack of each
//    call, so nested or repeated calls cannot disturb one another.
#include "geometry/ellipse_intersect.h"

#include <algorithm>
#include <cmath>

#include "geometry/constructions.h"
#include "geometry/ellipse.h"
#include "geometry/ellipse_foot.h"
#include "geometry/intersect.h"

namespace tw {

namespace {

// Append drops points beyond this count without notice, and an array passed down to it needs four
// slots.
constexpr int kMaxPoints = 4;
// Marks a missing point. IsMarker compares exactly, so a marker must not be rotated or shifted.
constexpr double kMarker = 1e300;
const CDPoint kNoPoint{kMarker, kMarker};

bool IsMarker(const CDPoint& p) { return p.x == kMarker && p.y == kMarker; }

void Append(unsigned short* count, CDPoint* points, const CDPoint& p) {
    if (*count < kMaxPoints) points[(*count)++] = p;
}

// Brings t into 0 to 2 pi, both ends possible. A value that is not finite becomes 0 and a huge one
// goes through fmod first, since repeated steps of 2 pi would take too long or never end.
double NormaliseAngle2Pi(double t) {
    if (!std::isfinite(t)) return 0;
    if (std::fabs(t) > 1e6) t = std::fmod(t, 2 * kPi);
    while (t < 0) t += 2 * kPi;
    while (t > 2 * kPi) t -= 2 * kPi;
    return t;
}

}  // namespace

// An ellipse maps onto itself under a half turn, so phi can be folded into -pi/2 to pi/2 without
// changing the curve: 200 degrees becomes 20 and 300 becomes -60. Infinity must leave first, as
// the loop could not bring it into range.
void NormaliseAxisAngle(double& phi) {
    if (!std::isfinite(phi)) {
        phi = 0;
        return;
    }
    if (std::fabs(phi) > 1e6) phi = std::fmod(phi, 2 * kPi);
    while (phi < -kPi / 2 || phi > kPi / 2) {
        if (phi > kPi / 2 && phi <= 3 * kPi / 2) phi -= kPi;
        else if (phi > 3 * kPi / 2) phi -= 2 * kPi;
        else if (phi >= -3 * kPi / 2 && phi < -kPi / 2) phi += kPi;
        else phi += 2 * kPi;
    }
}

// --- line with ellipse

int IntersectLineEllipseLocal(const CDPoint L[2], const CDPoint& C, double a, double b, double theta, CDPoint out[2]) {
    if (PointsCoincide(L[0], L[1])) return 0;
    CDPoint foot;
    const double d = DistanceToLine(L[0], L[1], C, foot);
    const double sn = std::sin(theta), cs = std::cos(theta);
    const CDPoint Q0 = ToEllipseFrame(L[0], C, sn, cs), Q1 = ToEllipseFrame(L[1], C, sn, cs);
    // In the ellipse frame the line is A x + B y + K = 0. Touching and axis-parallel lines are
    // taken before the general formula, which divides by B.
    const double A = Q1.y - Q0.y, B = -(Q1.x - Q0.x), K = Q1.x * Q0.y - Q1.y * Q0.x;
    const double a2 = a * a, b2 = b * b;
    CDPoint local[2];
    int n = 0;
    // A line parallel to the a axis at distance b from the centre touches at an end of the b axis;
    // the sign of Q0.y tells which one.
    if (std::fabs(A) <= kTolGeom && std::fabs(d - b) < kTolGeom) {
        local[n++] = {0, Q0.y > 0 ? b : -b};
    } else if (std::fabs(B) <= kTolGeom && std::fabs(d - a) < kTolGeom) {
        local[n++] = {Q0.x > 0 ? a : -a, 0};
    } else {
        // The line crosses the ellipse when K * K is less than N, so D is the discriminant: near
        // zero gives the single touching point, clearly negative gives none.
        const double D = b2 * B * B + a2 * A * A - K * K, N = a2 * A * A + b2 * B * B;
        if (std::fabs(D) <= kTolCoincide) {
            local[n++] = {-a2 * A * K / N, -b2 * B * K / N};
        } else if (D < -kTolCoincide) {
            return 0;
        } else if (std::fabs(A) < kTolGeom) {
            const double y0 = Q1.y;
            if (std::fabs(b - y0) < kTolGeom) {
                local[n++] = {0, y0};
            } else {
                // The product (b + y0) * (b - y0) loses less precision near the vertex than a
                // difference of squares. With a = 10, b = 5, y0 = 3 it is 16 and x = 2 * 4 = 8.
                const double x = (a / b) * std::sqrt((b + y0) * (b - y0));
                local[n++] = {x, y0};
                local[n++] = {-x, y0};
            }
        } else if (std::fabs(B) < kTolGeom) {
            const double x0 = Q1.x;
            if (std::fabs(a - x0) < kTolGeom) {
                local[n++] = {x0, 0};
            } else {
                const double y = (b / a) * std::sqrt((a + x0) * (a - x0));
                local[n++] = {x0, y};
                local[n++] = {x0, -y};
            }
        } else {
            const double s = std::sqrt(D);
            const double x1 = (-a2 * A * K - a * b * B * s) / N, x2 = (-a2 * A * K + a * b * B * s) / N;
            local[n++] = {x1, -(A * x1 + K) / B};
            local[n++] = {x2, -(A * x2 + K) / B};
        }
    }
    for (int i = 0; i < n; ++i) out[i] = FromEllipseFrame(local[i], C, sn, cs);
    return n;
}

// Intersects the infinite line with the full ellipse first; onBoth then drops points off the
// segment or outside the arc. *count is 0 from the start, so the early returns leave an empty
// result.
int IntersectLineEArc(const CDPoint line[2], const EArcShape& earc, unsigned short* count, CDPoint* points,
                      int onBoth) {
    *count = 0;
    CDPoint P[2];
    const int n = IntersectLineEllipseLocal(line, earc.centre, earc.a, earc.b, earc.rotation, P);
    if (n == 0) return 0;
    auto segMask = [&](const CDPoint* pts, int k) { return PointsOnSegmentMask(line[0], line[1], pts, k); };
    auto arcMask = [&](const CDPoint* pts, int k) {
        return PointsOnArcMask(earc.centre, earc.start, earc.end, earc.direction, pts, k);
    };
    if (n == 1) {
        if (onBoth && !(segMask(P, 1) && arcMask(P, 1))) return 0;
        points[0] = P[0];
        *count = 1;
        return 1;
    }
    // Bit 0 of the mask stands for P[0] and bit 1 for P[1], so 3 means both and, for 1 or 2, m - 1
    // is the index of the surviving point.
    const int m = onBoth ? segMask(P, 2) : 3;
    if (m == 0) return 0;
    if (m != 3) {
        points[0] = P[m - 1];
        if (onBoth && !arcMask(points, 1)) return 0;
        *count = 1;
        return 1;
    }
    const int m2 = onBoth ? arcMask(P, 2) : 3;
    if (m2 == 0) return 0;
    return TakeMaskedPoints(m2, P, count, points);
}

// --- circle with ellipse

namespace {

// Real roots in [lo, hi] of the polynomial c[0] x^n + ... + c[n] (n <= 4),
// in ascending order: the critical points (roots of the derivative, found the
// same way) split the range into monotonic pieces, each bisected; a critical
// point where the value nearly vanishes is a double root. Serves where
// Bairstow's iteration cycles instead of converging.
int PolynomialRootsIn(const double* c, int n, double lo, double hi, double* roots) {
    auto value = [&](double x) {
        double v = c[0];
        for (int i = 1; i <= n; ++i) v = v * x + c[i];
        return v;
    };
    if (n <= 0) return 0;
    if (n == 1) {
        if (c[0] == 0) return 0;
        const double x = -c[1] / c[0];
        if (x < lo || x > hi) return 0;
        roots[0] = x;
        return 1;
    }
    double deriv[4];
    // Derivative coefficients: x^2 - 5x + 6 gives 2 and -5. The recursion on them ends at degree
    // 1, which is solved directly.
    for (int i = 0; i < n; ++i) deriv[i] = c[i] * (n - i);
    double crit[4];
    const int nc = PolynomialRootsIn(deriv, n - 1, lo, hi, crit);
    double scale = 0;
    const double xm = std::max(std::fabs(lo), std::fabs(hi));
    // An upper bound for the polynomial's size on the range, so that tol grows with the
    // coefficients.
    for (int i = 0; i <= n; ++i) scale = scale * std::max(1.0, xm) + std::fabs(c[i]);
    const double tol = 1e-9 * scale;
    double edges[6];
    int ne = 0;
    edges[ne++] = lo;
    for (int i = 0; i < nc; ++i) edges[ne++] = crit[i];
    edges[ne++] = hi;
    int count = 0;
    // A piece adds at most one root. Degree n has at most n pieces, so roots needs n slots and
    // edges holds at most five values.
    for (int i = 0; i + 1 < ne; ++i) {
        double u = edges[i], v = edges[i + 1];
        double fu = value(u), fv = value(v);
        // The piece to the right of such a critical point is not bisected: rounding would decide
        // the sign there and could report the same root again.
        if (i > 0 && std::fabs(fu) <= tol) {
            if (count == 0 || roots[count - 1] != u) roots[count++] = u;
            continue;
        }
        if ((fu < 0) == (fv < 0) || fu == 0 || fv == 0) continue;
        // Halves the interval until the midpoint equals one of its ends, when no double lies
        // between them; 200 is a backstop.
        for (int k = 0; k < 200 && u < v; ++k) {
            const double m = 0.5 * (u + v);
            if (m <= u || m >= v) break;
            const double fm = value(m);
            if ((fm < 0) == (fu < 0)) {
                u = m;
                fu = fm;
            } else {
                v = m;
            }
        }
        roots[count++] = 0.5 * (u + v);
    }
    return count;
}

// A root of the monic quartic c refined by Newton steps. Bairstow stops at a
// 1e-6 correction and the quotient's roots lag one step behind, which can
// leave a real crossing just outside the 1e-6 test on the ellipse below.
double PolishQuarticRoot(const double c[5], double x) {
    auto value = [&](double t) { return (((c[0] * t + c[1]) * t + c[2]) * t + c[3]) * t + c[4]; };
    double fx = value(x);
    // A step is kept if it shrinks the polynomial's value. One that does not, or yields NaN, fails
    // the negated test and leaves the last good x.
    for (int i = 0; i < 4 && fx != 0; ++i) {
        const double d = ((4 * c[0] * x + 3 * c[1]) * x + 2 * c[2]) * x + c[3];
        if (d == 0) break;
        const double next = x - fx / d, fn = value(next);
        if (!(std::fabs(fn) < std::fabs(fx))) break;
        x = next;
        fx = fn;
    }
    return x;
}

// Roots of x^2 + u x + v, each turned into a point of the ellipse frame with
// y from the conic's linear form; kept when on the ellipse within 1e-6.
void QuadraticFactorPoints(const double quartic[5], double u, double v, double a, double b, double P, double Q,
                           double K, double S, unsigned short* count, CDPoint* points) {
    if (std::fabs(u) < kTolGeom) u = 0;
    if (std::fabs(v) < kTolGeom) v = 0;
    const double D = u * u - 4 * v, m = -u / 2;
    double roots[2];
    int n = 0;
    if (std::fabs(D) >= kTolGeom) {
        if (D > kTolGeom) {
            roots[n++] = m + std::sqrt(D) / 2;
            roots[n++] = m - std::sqrt(D) / 2;
        }
    } else {
        roots[n++] = m;
    }
    for (int i = 0; i < n; ++i) {
        if (!(std::fabs(Q) > kTolGeom)) continue;
        // y comes from K x^2 + P x + Q y + S = 0, the circle's equation with y^2 replaced through
        // the ellipse's. Solving it for y needs Q away from zero.
        const double x = PolishQuarticRoot(quartic, roots[i]), y = -(K * x * x + P * x + S) / Q;
        if (std::fabs(x * x / (a * a) + y * y / (b * b) - 1) < kTolGeom) Append(count, points, {x, y});
    }
}

// t is the coordinate along the axis of radius beta and w the half width of the ellipse at t. kind
// 1 makes that axis y, kind 2 makes it x.
void AxisRootPoints(int kind, double t, double alpha, double beta, unsigned short* count, CDPoint* points) {
    if (std::fabs(t) - beta >= kTolGeom) return;
    double rad = 1 - t * t / (beta * beta);
    // A t just past the vertex makes rad slightly negative; setting it to 0 keeps the square root
    // real. The two points appended then coincide on the axis.
    if (rad < 1e-4) rad = 0;
    const double w = alpha * std::sqrt(rad);
    if (kind == 1) {
        Append(count, points, {w, t});
        Append(count, points, {-w, t});
    } else {
        Append(count, points, {t, w});
        Append(count, points, {t, -w});
    }
}

// The circle's centre lies on the frame axis of radius beta at coordinate c.
void CircleOnAxisEllipse(double alpha, double beta, double c, int kind, double R, unsigned short* count,
                         CDPoint* points) {
    // With the other coordinate eliminated, the axis coordinate t satisfies g t^2 - 2 c t + e = 0.
    // For equal radii g vanishes and the equation is linear; c is not zero there because the
    // caller handles the concentric case.
    const double g = 1 - alpha * alpha / (beta * beta), e = alpha * alpha + c * c - R * R;
    if (std::fabs(g) < kTolEqual) {
        AxisRootPoints(kind, e / (2 * c), alpha, beta, count, points);
        return;
    }
    const double m1 = c / g, m2 = e / g, D = m1 * m1 - m2;
    if (D > kTolGeom) {
        AxisRootPoints(kind, m1 + std::sqrt(D), alpha, beta, count, points);
        AxisRootPoints(kind, m1 - std::sqrt(D), alpha, beta, count, points);
    } else if (D >= -kTolGeom) {
        // A double root: the circle touches where the axis coordinate is m1.
        AxisRootPoints(kind, m1, alpha, beta, count, points);
    }
}

}  // namespace

// Treats both curves as full turns and appends to what points already holds. The circle's centre
// in the ellipse frame selects the method: concentric, on one axis, or a quartic in x for a
// general position.
void IntersectCircleEllipse(const ArcShape& arc, const EArcShape& earc, unsigned short* count, CDPoint* points) {
    const double sn = std::sin(earc.rotation), cs = std::cos(earc.rotation);
    const CDPoint O = earc.centre;
    const CDPoint Ca = ToEllipseFrame(arc.centre, O, sn, cs);
    const double X = Ca.x, Y = Ca.y, R = arc.radius, a = earc.a, b = earc.b;
    const unsigned short first = *count;
    if (std::fabs(X) < kTolGeom && std::fabs(Y) < kTolGeom) {
        if (std::fabs(R - a) < kTolGeom) {
            Append(count, points, {a, 0});
            Append(count, points, {-a, 0});
        } else if (std::fabs(R - b) < kTolGeom) {
            Append(count, points, {0, b});
            Append(count, points, {0, -b});
        } else if ((R > a && R < b) || (R > b && R < a)) {
            // A concentric circle with radius between a and b meets the ellipse in four mirrored
            // points: a = 2, b = 1, R = 1.5 give x = 1.291 and y = 0.764.
            const double x = a * std::sqrt((R * R - b * b) / (a * a - b * b));
            const double y = b * std::sqrt((a * a - R * R) / (a * a - b * b));
            Append(count, points, {x, y});
            Append(count, points, {x, -y});
            Append(count, points, {-x, y});
            Append(count, points, {-x, -y});
        }
    } else if (std::fabs(X) < kTolGeom) {
        CircleOnAxisEllipse(a, b, Y, 1, R, count, points);
    } else if (std::fabs(Y) < kTolGeom) {
        CircleOnAxisEllipse(b, a, X, 2, R, count, points);
    } else {
        const double l = b * b / (a * a), K = 1 - l;
        if (std::fabs(K) < 1e-12) {
            // An ellipse with equal radii is a circle: the quartic would divide by 0.
            CDPoint P[2];
            const int n = IntersectCircles({0, 0}, a, Ca, R, P);
            for (int i = 0; i < n; ++i) Append(count, points, P[i]);
        } else {
            const double P = -2 * X, Q = -2 * Y, S = b * b + X * X + Y * Y - R * R;
            // Inserting the linear form for y into the ellipse equation gives the quartic;
            // dividing by K * K makes it monic, so that bb[1] and bb[2] form the second quadratic
            // factor.
            const double c[5] = {1, 2 * P / K, 2 * S / K + P * P / (K * K) + l * Q * Q / (K * K), 2 * P * S / (K * K),
                                 (S * S - b * b * Q * Q) / (K * K)};
            double r = 1.0, s = 1.0, bb[5], dd[5], dr = 0, ds = 0;
            bool converged = false;
            for (int step = 0; step < 101; ++step) {
                BairstowStep(c, bb, dd, r, s, dr, ds);
                if (std::fabs(dr) + std::fabs(ds) < kTolGeom) {
                    converged = true;
                    break;
                }
            }
            if (converged) {
                QuadraticFactorPoints(c, r, s, a, b, P, Q, K, S, count, points);
                QuadraticFactorPoints(c, bb[1], bb[2], a, b, P, Q, K, S, count, points);
            } else if (std::fabs(Q) > kTolGeom) {
                // Bairstow cycled: the frame x of a point on the ellipse lies within [-a, a].
                double roots[4];
                // The margin keeps a crossing at the end of the a axis inside the range when
                // rounding puts its root slightly past a.
                const double reach = std::fabs(a) * (1 + 1e-6) + 1e-9;
                const int n = PolynomialRootsIn(c, 4, -reach, reach, roots);
                for (int i = 0; i < n; ++i) {
                    const double x = roots[i], y = -(K * x * x + P * x + S) / Q;
                    if (std::fabs(x * x / (a * a) + y * y / (b * b) - 1) < kTolGeom) Append(count, points, {x, y});
                }
            }
        }
    }
    // Points before first were in the array already and are in world coordinates, so they are left
    // alone.
    for (unsigned short i = first; i < *count; ++i) points[i] = FromEllipseFrame(points[i], O, sn, cs);
}

// Angles are measured from the forward start of the arc, so a backward arc has its ends exchanged
// first. Kept points move to the front in place, which works since kept never passes i.
void KeepPointsOnEArc(const EArcShape& earc, unsigned short* count, CDPoint* points) {
    const CDPoint& s = RunsForward(earc.direction) ? earc.start : earc.end;
    const CDPoint& e = RunsForward(earc.direction) ? earc.end : earc.start;
    const double total = ArcSweepAngle(earc.centre, s, e);
    unsigned short kept = 0;
    for (unsigned short i = 0; i < *count; ++i) {
        double t = ArcSweepAngle(earc.centre, s, points[i]);
        // The start point can read as a full turn instead of 0; without this it would be rejected
        // on a partial arc.
        if (t == 2 * kPi) t = 0;
        if (t <= total) points[kept++] = points[i];
    }
    *count = kept;
}

// KeepPointsOnEArc reads the centre, ends and direction, so the radii of the temporary can stay
// unset.
void KeepPointsOnArc(const ArcShape& arc, unsigned short* count, CDPoint* points) {
    EArcShape e;
    e.centre = arc.centre;
    e.start = arc.start;
    e.end = arc.end;
    e.direction = arc.direction;
    KeepPointsOnEArc(e, count, points);
}

// Answers whether points remain, while *count carries their number. The points come from the full
// curves; onBoth trims them by the elliptic arc and then by the circular one.
int IntersectArcEArc(const ArcShape& arc, const EArcShape& earcIn, unsigned short* count, CDPoint* points,
                     int onBoth) {
    *count = 0;
    EArcShape earc = earcIn;
    NormaliseAxisAngle(earc.rotation);
    IntersectCircleEllipse(arc, earc, count, points);
    if (*count > 0 && onBoth) {
        KeepPointsOnEArc(earc, count, points);
        if (*count > 0) KeepPointsOnArc(arc, count, points);
    }
    return *count > 0 ? 1 : 0;
}

// --- arc chains

namespace {

struct ChainRecord {
    CDPoint first, second, centre;
    double from = 0, to = 0, radius = 0;
};

// The scratch of one chain construction, owned by the call that builds it.
struct ChainWork {
    // Eight records close the chain. arcs can receive nine entries, when a nearly full turn starts
    // and ends within the same record and splits it in two.
    ChainRecord rec[8];
    ArcShape arcs[10];
    int count = 0;
};

CDPoint RotateAbout(const CDPoint& p, const CDPoint& q, double phi) { return RotateVector(p - q, phi) + q; }

// Distances along the ray are p minus and plus sqrt(s), where c is the offset of the circle's
// centre from the ray. Of the crossings ahead of O the farther is taken: centre 3 ahead and radius
// 2 give 1 and 5, so 5. A ray that misses gives the marker.
CDPoint RayCircleFarPoint(const CDPoint& Q, double rho, const CDPoint& O, double t) {
    const CDPoint u{std::cos(t), std::sin(t)};
    const CDPoint D = Q - O;
    const double c = CrossProduct(u, D), s = rho * rho - c * c, p = DotProduct(u, D);
    if (s < -kTolGeom) return kNoPoint;
    if (s >= kTolGeom) {
        const double lm = p - std::sqrt(s), lp = p + std::sqrt(s);
        if (lm > 0) {
            if (lp <= 0) return O + u * lm;
            return std::fabs(lm) > std::fabs(lp) ? O + u * lm : O + u * lp;
        }
        if (lp > 0) return O + u * lp;
        return kNoPoint;
    }
    return p > 0 ? O + u * p : kNoPoint;
}

// Centre of the circle at distance ra from P0 and rb from P1, the one nearer the origin.
CDPoint TransitionCentre(const CDPoint& P0, double ra, const CDPoint& P1, double rb) {
    const double dx = P1.x - P0.x, dy = P1.y - P0.y, D = dx * dx + dy * dy;
    if (D < kTolGeom) return kNoPoint;
    const double delta = rb * rb - ra * ra;
    // H is 16 times the squared area of the triangle with sides ra, rb and P0-P1; clearly negative
    // means the two circles do not meet. P0 = (0, 0), ra = 3, P1 = (5, 0), rb = 4 give H = 576, M
    // = (1.8, 0) and centres 2.4 above and below it.
    const double H = 2 * (ra * ra + rb * rb) * D - D * D - delta * delta;
    if (H < -kTolGeom) return kNoPoint;
    const double t = 0.5 - delta * (0.5 / D);
    const CDPoint M{P0.x + t * dx, P0.y + t * dy};
    if (H < kTolGeom) return M;
    const double h = std::sqrt(H) * (0.5 / D);
    const CDPoint c1{M.x - dy * h, M.y + dx * h}, c2{M.x + dy * h, M.y - dx * h};
    return (c1.x * c1.x + c1.y * c1.y) < (c2.x * c2.x + c2.y * c2.y) ? c1 : c2;
}

int ArcPointAtAngle(const ChainWork& w, double t, CDPoint& p) {
    const double tt = NormaliseAngle2Pi(t);
    int k = -1;
    // Record 0 spans the zero direction, from 2 pi - phi1 up to phi1, so one of its two tests is
    // enough while the others need both. Ranges exclude their end, which gives a joint to one
    // record.
    if (tt >= w.rec[0].from || tt < w.rec[0].to) {
        k = 0;
    } else {
        for (int i = 1; i < 8; ++i)
            if (w.rec[i].from <= tt && tt < w.rec[i].to) {
                k = i;
                break;
            }
    }
    if (k < 0) return -1;
    p = RayCircleFarPoint(w.rec[k].centre, w.rec[k].radius, {0, 0}, tt);
    return k;
}

ArcShape MakeArc(const CDPoint& centre, double radius, const CDPoint& s, const CDPoint& e) {
    ArcShape arc;
    arc.centre = centre;
    arc.radius = radius;
    arc.start = s;
    arc.end = e;
    arc.direction = 1;
    return arc;
}

// Arcs approximating the ellipse (a >= b) from polar angle w to e about C,
// measured from the major axis, into w.arcs; answers their number.
int EllipseArcChain(ChainWork& work, double a, double b, const CDPoint& C, double theta, double w, double e) {
    work.count = 0;
    if (std::fabs(a) < kTolGeom || std::fabs(b) < kTolGeom || a < b) return 0;
    // Nearly equal radii give a single circular arc. On a full turn the marker as end point tells
    // EArcToArcs to close the circle.
    if (a - b < kTolGeom) {
        const CDPoint us{std::cos(w + theta), std::sin(w + theta)}, ue{std::cos(e + theta), std::sin(e + theta)};
        const CDPoint s = C + us * a;
        // A full turn only: a half turn keeps its end point.
        const bool full = std::fabs(CrossProduct(us, ue)) < kTolGeom && DotProduct(us, ue) > 0;
        work.arcs[0] = MakeArc(C, a, s, full ? kNoPoint : C + ue * a);
        work.count = 1;
        return 1;
    }
    // r0 and r2 are the radii of curvature at the ends of the a and b axes, and r1 is their
    // geometric mean: a = 4, b = 2 give 1, 8 and 2.828, with C0 = (3, 0) and C2 = (0, -6).
    const double r0 = b * b / a, r2 = a * a / b, r1 = std::sqrt(a * b);
    const CDPoint C0{a - r0, 0}, C2{0, b - r2};
    // The transition circle encloses the small vertex circle and lies inside the large one,
    // touching both, so its centre is r1 - r0 from C0 and r2 - r1 from C2. Neighbouring arcs then
    // share a tangent at T1 and T2.
    const CDPoint C1 = TransitionCentre(C0, r1 - r0, C2, r2 - r1);
    const double alpha = std::atan2(C0.y - C1.y, C0.x - C1.x);
    const CDPoint T1 = RotateAbout({a, 0}, C0, alpha);
    const double phi1 = std::atan2(T1.y, T1.x);
    const double beta = std::atan2(C1.y - C2.y, C1.x - C2.x) - alpha;
    const CDPoint T2 = RotateAbout(T1, C1, beta);
    const double phi2 = std::atan2(T2.y, T2.x);
    const double twoPi = 2 * kPi;
    ChainRecord* r = work.rec;
    // The records run counterclockwise and mirror the first quadrant. One record's end angle is
    // the next one's start, so together they cover the full turn without a gap; ArcPointAtAngle
    // relies on that.
    r[0] = {{T1.x, -T1.y}, T1, C0, twoPi - phi1, phi1, r0};
    r[1] = {T1, T2, C1, phi1, phi2, r1};
    r[2] = {T2, {-T2.x, T2.y}, C2, phi2, kPi - phi2, r2};
    r[3] = {{-T2.x, T2.y}, {-T1.x, T1.y}, {-C1.x, C1.y}, kPi - phi2, kPi - phi1, r1};
    r[4] = {{-T1.x, T1.y}, {-T1.x, -T1.y}, {-C0.x, 0}, kPi - phi1, kPi + phi1, r0};
    r[5] = {{-T1.x, -T1.y}, {-T2.x, -T2.y}, {-C1.x, -C1.y}, kPi + phi1, kPi + phi2, r1};
    r[6] = {{-T2.x, -T2.y}, {T2.x, -T2.y}, {0, -C2.y}, kPi + phi2, twoPi - phi2, r2};
    r[7] = {{T2.x, -T2.y}, {T1.x, -T1.y}, {C1.x, -C1.y}, twoPi - phi2, twoPi - phi1, r1};
    CDPoint Ps, Pe;
    const int iS = ArcPointAtAngle(work, w, Ps), iE = ArcPointAtAngle(work, e, Pe);
    if (iS < 0 || iE < 0) return 0;
    bool single = false;
    // Start and end in the same record mean either a short piece of it or a trip round the whole
    // ellipse. With w <= e the piece suffices; equal angles count as a full turn with the end set
    // exactly on the start.
    if (iS == iE && iS != 0) {
        if (std::fabs(w - e) < kTolGeom) Pe = Ps;
        else single = w <= e;
    } else if (iS == iE) {
        // In record 0 the angles jump from 2 pi to 0, so both are moved a quarter turn before
        // comparing: 350 and 10 degrees become 80 and 100, and the arc is a short one.
        const double w2 = NormaliseAngle2Pi(w + kPi / 2), e2 = NormaliseAngle2Pi(e + kPi / 2);
        if (std::fabs(w2 - e2) < kTolGeom) Pe = Ps;
        else single = !(e2 < w2);
    }
    int n = 0;
    if (single) {
        work.arcs[n++] = MakeArc(r[iS].centre, r[iS].radius, Ps, Pe);
    } else {
        work.arcs[n++] = MakeArc(r[iS].centre, r[iS].radius, Ps, r[iS].second);
        for (int k = (iS + 1) % 8; k != iE; k = (k + 1) % 8)
            work.arcs[n++] = MakeArc(r[k].centre, r[k].radius, r[k].first, r[k].second);
        work.arcs[n++] = MakeArc(r[iE].centre, r[iE].radius, r[iE].first, Pe);
    }
    const double sn = std::sin(theta), cs = std::cos(theta);
    auto place = [&](CDPoint& p) {
        // Rotating the marker would change its coordinates and IsMarker would no longer recognise
        // it.
        if (!IsMarker(p)) p = FromEllipseFrame(p, C, sn, cs);
    };
    for (int i = 0; i < n; ++i) {
        place(work.arcs[i].start);
        place(work.arcs[i].end);
        place(work.arcs[i].centre);
    }
    work.count = n;
    return n;
}

}  // namespace

// Describes an elliptic arc by up to nine forward circular arcs. It puts the larger radius first,
// adding a quarter turn to keep the same ellipse, turns the ends into polar angles from the major
// axis, and filters what EllipseArcChain builds.
int EArcToArcs(const CDPoint& C, const CDPoint& startIn, const CDPoint& endIn, double theta, double a, double b,
               double direction, ArcShape out[9]) {
    if (a < b) {
        std::swap(a, b);
        theta += kPi / 2;
    }
    CDPoint start = startIn, end = endIn;
    if (direction < 1.0) SwapPoints(start, end);
    const CDPoint M = C + CDPoint{std::cos(theta), std::sin(theta)};
    double w = ArcSweepAngle(C, M, start);
    if (std::fabs(w - 2 * kPi) < kTolGeom) w = 0;
    const double e = ArcSweepAngle(C, M, end);
    ChainWork work;
    const int k = EllipseArcChain(work, a, b, C, theta, w, e);
    // Must come before the loop: a full circle ends where it starts, and the loop drops arcs with
    // coincident ends.
    if (k == 1 && work.arcs[0].radius > 0 && IsMarker(work.arcs[0].end)) {
        out[0] = work.arcs[0];
        out[0].end = out[0].start;
        return 1;
    }
    int n = 0;
    for (int i = 0; i < k; ++i) {
        const ArcShape& arc = work.arcs[i];
        if (!(arc.radius >= 0)) continue;
        if (std::fabs(arc.start.x - arc.end.x) < kTolGeom && std::fabs(arc.start.y - arc.end.y) < kTolGeom) continue;
        out[n++] = arc;
    }
    return n;
}

// --- refinement

int IntersectTangentLines(const CDPoint& p1, const CDPoint& p2, const CDPoint& q1, const CDPoint& q2, CDPoint& x) {
    // Writes both lines as a x + b y + c = 0 and solves them by Cramer's rule; a determinant near
    // zero means parallel lines and leaves x untouched.
    double a1 = p2.y - p1.y, b1 = p1.x - p2.x, c1 = p2.x * p1.y - p2.y * p1.x;
    double a2 = q2.y - q1.y, b2 = q1.x - q2.x, c2 = q2.x * q1.y - q2.y * q1.x;
    const double det = a1 * b2 - b1 * a2;
    if (std::fabs(det) < kTolEqual) return 0;
    for (double* v : {&a1, &b1, &c1, &a2, &b2, &c2})
        if (std::fabs(*v) < kTolEqual) *v = 0;
    x = {(c2 * b1 - c1 * b2) / det, (c1 * a2 - c2 * a1) / det};
    return 1;
}

namespace {

// The near foot of p on the full ellipse, q choosing among the feet; answers
// the distance from p to the foot.
double NearFoot(const EArcShape& e, const CDPoint& p, const CDPoint& q, CDPoint& foot) {
    return EllipseNormalFoot(e, p, q, foot, 0);
}

CDPoint TangentSecondPoint(const EArcShape& e, const CDPoint& q) {
    const double sn = std::sin(e.rotation), cs = std::cos(e.rotation);
    const CDPoint f = ToEllipseFrame(q, e.centre, sn, cs);
    const double ra = e.a, rb = e.b;
    CDPoint s;
    // At an end of an axis the tangent is parallel to the other axis. Elsewhere x f.x / ra^2 + y
    // f.y / rb^2 = 1 is solved for y at a point 10 further in x: for ra = 2, rb = 1, f = (1.2,
    // 0.8) that is (11.2, -2.95).
    if (std::fabs(f.x) < kTolGeom) s = {ra, f.y > 0 ? rb : -rb};
    else if (std::fabs(f.y) < kTolGeom) s = {f.x > 0 ? ra : -ra, rb};
    else s = {f.x + 10, (ra * ra - (f.x + 10) * f.x) * (rb * rb / (ra * ra)) / f.y};
    return FromEllipseFrame(s, e.centre, sn, cs);
}

}  // namespace

// Moves p to a common point of both ellipses and answers 1 on success. Contacts of a circle and at
// a vertex are tried first; then p is replaced repeatedly by the crossing of the tangents at its
// two feet.
int RefineEllipsePair(const EArcShape& e1, const EArcShape& e2, CDPoint& p) {
    const EArcShape* pair[2] = {&e1, &e2};
    bool leave = false;
    for (int i = 0; i < 2 && !leave; ++i) {
        const EArcShape& ei = *pair[i];
        const EArcShape& ej = *pair[1 - i];
        const CDPoint c = ei.centre;
        if (std::fabs(ei.a - ei.b) < kTolEqual) {
            CDPoint f;
            const double aux = NearFoot(ej, c, p, f);
            // Where the circle touches the other ellipse, the normal from its centre to that
            // ellipse is as long as the radius, so the foot is the contact.
            if (std::fabs(aux - ei.a) < kTolGeom) {
                p = f;
                return 1;
            }
        }
        const double sn = std::sin(ei.rotation), cs = std::cos(ei.rotation);
        const CDPoint vertices[4] = {{ei.a, 0}, {0, ei.b}, {-ei.a, 0}, {0, -ei.b}};
        for (const CDPoint& local : vertices) {
            const CDPoint V = FromEllipseFrame(local, c, sn, cs);
            CDPoint F;
            NearFoot(ej, V, V, F);
            if (std::fabs(F.x - V.x) < kTolGeom && std::fabs(F.y - V.y) < kTolGeom) {
                CDPoint G;
                EllipseNormalFoot(ej, V, V, G, 1);
                // G is the far side of the other ellipse seen from V. A product at or below zero
                // means G and the centre c lie at least a right angle apart, and V is accepted;
                // otherwise both loops end and the iteration decides.
                if (DotProduct(G - V, c - V) <= kTolGeom) {
                    p = V;
                    return 1;
                }
                leave = true;
                break;
            }
        }
    }
    CDPoint q1, q2;
    double d1 = NearFoot(e1, p, p, q1), d2 = NearFoot(e2, p, p, q2);
    for (int iter = 0; iter < 50; ++iter) {
        CDPoint x;
        const bool crossing = IntersectTangentLines(q1, TangentSecondPoint(e1, q1), q2, TangentSecondPoint(e2, q2), x);
        if (crossing) {
            p = x;
        } else {
            // Parallel tangents with p on both curves leave nothing to improve. Otherwise p moves
            // to its foot on a curve it is not on yet.
            if (d1 + d2 < kTolGeom) return 0;
            p = d1 < kTolGeom ? q2 : q1;
        }
        const CDPoint s1 = q1, s2 = q2;
        // The previous feet act as selectors, so that a step keeps to the feet nearest the last
        // ones.
        d1 = NearFoot(e1, p, s1, q1);
        d2 = NearFoot(e2, p, s2, q2);
        if (crossing && d1 + d2 < kTolGeom) return 1;
    }
    return 0;
}

// --- two ellipses

namespace {

// Newton steps on the two implicit equations. The refinement above accepts a
// point once both feet report it on their ellipse, which their 1e-5 test on
// the implicit value allows up to about a * 5e-6 away; a crossing (not a
// touching) pair converges from there to rounding in two or three steps.
// Answers whether the point reached lies on both within about 1e-9 of the
// curves' size.
bool PolishOnBoth(const EArcShape& e1, const EArcShape& e2, CDPoint& p) {
    struct Frame {
        double sn, cs, ia, ib;
    };
    const Frame f1{std::sin(e1.rotation), std::cos(e1.rotation), 1 / (e1.a * e1.a), 1 / (e1.b * e1.b)};
    const Frame f2{std::sin(e2.rotation), std::cos(e2.rotation), 1 / (e2.a * e2.a), 1 / (e2.b * e2.b)};
    // Gives the ellipse's implicit value, 0 on the curve and negative inside, and its gradient
    // turned back to world axes; the zero origin leaves out the shift.
    auto eval = [](const EArcShape& e, const Frame& f, const CDPoint& q, CDPoint& grad) {
        const CDPoint l = ToEllipseFrame(q, e.centre, f.sn, f.cs);
        grad = FromEllipseFrame({2 * l.x * f.ia, 2 * l.y * f.ib}, {0, 0}, f.sn, f.cs);
        return l.x * l.x * f.ia + l.y * l.y * f.ib - 1;
    };
    CDPoint q = p, g1, g2;
    double r1 = eval(e1, f1, q, g1), r2 = eval(e2, f2, q, g2);
    const double start = std::fabs(r1) + std::fabs(r2);
    for (int i = 0; i < 8; ++i) {
        const double det = g1.x * g2.y - g1.y * g2.x;
        const double scale = std::hypot(g1.x, g1.y) * std::hypot(g2.x, g2.y);
        // det over scale is the sine of the angle between the gradients. Nearly parallel ones, as
        // at a touch, would make the step huge, so the loop stops.
        if (!(std::fabs(det) > 1e-6 * scale)) break;
        const CDPoint step{(r1 * g2.y - r2 * g1.y) / det, (r2 * g1.x - r1 * g2.x) / det};
        q = q - step;
        r1 = eval(e1, f1, q, g1);
        r2 = eval(e2, f2, q, g2);
        if (std::fabs(step.x) + std::fabs(step.y) < 1e-14 * (1 + std::fabs(q.x) + std::fabs(q.y))) break;
    }
    if (!(std::isfinite(q.x) && std::isfinite(q.y))) return false;
    // Newton's result is taken if it lowers the total residual; otherwise p stays as it was and is
    // judged by the final test.
    if (std::fabs(r1) + std::fabs(r2) < start) p = q;
    else q = p;
    r1 = eval(e1, f1, q, g1);
    r2 = eval(e2, f2, q, g2);
    const double size = std::max(std::max(e1.a, e1.b), std::max(e2.a, e2.b));
    const double tol = 1e-9 * (1 + size);
    // A residual divided by the gradient's length approximates the distance to the curve. With a
    // largest radius of 9 the limit is 1e-8.
    return std::fabs(r1) <= tol * std::hypot(g1.x, g1.y) && std::fabs(r2) <= tol * std::hypot(g2.x, g2.y);
}

// Identical curves whatever their representation: radii in either order,
// rotations a half turn apart, a circle at any rotation.
bool SameEllipse(EArcShape e1, EArcShape e2) {
    if (!PointsCoincide(e1.centre, e2.centre)) return false;
    for (EArcShape* e : {&e1, &e2}) {
        if (e->a < e->b) {
            std::swap(e->a, e->b);
            e->rotation += kPi / 2;
        }
        NormaliseAxisAngle(e->rotation);
    }
    if (std::fabs(e1.a - e2.a) >= kTolGeom || std::fabs(e1.b - e2.b) >= kTolGeom) return false;
    if (e1.a - e1.b < kTolGeom) return true;
    const double d = std::fabs(e1.rotation - e2.rotation);
    // Rotations near -pi/2 and pi/2 describe the same axis although they differ by pi.
    return d < kTolGeom || std::fabs(d - kPi) < kTolGeom;
}

}  // namespace

// Approximates both arcs by circular chains, takes the chains' crossings as candidates, refines
// them on the true ellipses and removes repeats. If no point is left, the full ellipses are solved
// algebraically and onBoth trims the result to the arcs. Identical ellipses give 0 and no points.
int IntersectEArcEArc(const EArcShape& e1In, const EArcShape& e2In, unsigned short* count, CDPoint* points,
                      int onBoth) {
    *count = 0;
    EArcShape E1 = e1In, E2 = e2In;
    NormaliseAxisAngle(E1.rotation);
    NormaliseAxisAngle(E2.rotation);
    if (SameEllipse(E1, E2)) return 0;
    ArcShape chain1[9], chain2[9];
    const int k1 = EArcToArcs(E1.centre, E1.start, E1.end, E1.rotation, E1.a, E1.b,
                              RunsForward(E1.direction) ? 1.0 : 0.0, chain1);
    const int k2 = EArcToArcs(E2.centre, E2.start, E2.end, E2.rotation, E2.a, E2.b,
                              RunsForward(E2.direction) ? 1.0 : 0.0, chain2);
    constexpr int kMaxCandidates = 100;
    CDPoint cand[kMaxCandidates];
    int nc = 0;
    if (k1 > 0 && k2 > 0) {
        for (int i = 0; i < k1 && nc < kMaxCandidates; ++i) {
            for (int j = 0; j < k2 && nc < kMaxCandidates; ++j) {
                unsigned short n = 0;
                CDPoint pts[4];
                IntersectArcArc(chain1[i], chain2[j], &n, pts, 1);
                for (int q = 0; q < n && nc < kMaxCandidates; ++q) cand[nc++] = pts[q];
            }
        }
    }
    if (nc > 0) {
        const double r = std::min(std::min(E1.a, E1.b), std::min(E2.a, E2.b));
        // A point nearer than half the smallest radius to an accepted one counts as a repeat; the
        // limit is squared to match PointDistanceSq. A smallest radius of 4 gives limit 4, so a
        // distance under 2.
        const double limit = (r / 2) * (r / 2);
        for (int i = 0; i < nc && *count < kMaxPoints; ++i) {
            CDPoint P = cand[i];
            if (RefineEllipsePair(E1, E2, P)) {
                PolishOnBoth(E1, E2, P);
            } else {
                // The tangent iteration can run away near the tip of a slender
                // ellipse; Newton's method from the candidate still finds the crossing.
                P = cand[i];
                if (!PolishOnBoth(E1, E2, P)) continue;
            }
            bool apart = true;
            for (int j = 0; j < *count; ++j)
                if (PointDistanceSq(points[j], P) < limit) apart = false;
            if (apart) points[(*count)++] = P;
        }
        if (*count > 0) return 1;
    }
    IntersectEllipsesAlgebraic(E1, E2, count, points, PointsCoincide(E1.centre, E2.centre));
    for (unsigned short i = 0; i < *count; ++i) PolishOnBoth(E1, E2, points[i]);
    if (*count > 0 && onBoth) {
        KeepPointsOnEArc(E1, count, points);
        if (*count > 0) KeepPointsOnEArc(E2, count, points);
    }
    return *count > 0 ? 1 : 0;
}

// --- algebraic fallback

namespace {

void QuadraticFactorPointsConic(double u, double v, double a1, double b1, double D, double E, double B, double P0,
                                double P1, unsigned short* count, CDPoint* points) {
    if (std::fabs(u) < kTolGeom) u = 0;
    if (std::fabs(v) < kTolGeom) v = 0;
    const double Dq = u * u - 4 * v, m = -u / 2;
    double roots[2];
    int n = 0;
    if (std::fabs(Dq) >= kTolGeom) {
        if (Dq > kTolGeom) {
            roots[n++] = m + std::sqrt(Dq) / 2;
            roots[n++] = m - std::sqrt(Dq) / 2;
        }
    } else {
        roots[n++] = m;
    }
    for (int i = 0; i < n; ++i) {
        // The equation that gives y is P0 x^2 + D x + P1 + (E + B x) y = 0, so the divisor depends
        // on the root; where it vanishes the root yields no point.
        const double x = roots[i], den = E + B * x;
        if (!(std::fabs(den) > kTolGeom)) continue;
        const double y = -(P0 * x * x + D * x + P1) / den;
        if (std::fabs(x * x / (a1 * a1) + y * y / (b1 * b1) - 1) < kTolGeom) Append(count, points, {x, y});
    }
}

// Exact 0 and 1 for axes a quarter turn apart make the cross term B vanish exactly.
double Snap(double v) {
    for (double target : {0.0, 1.0, -1.0})
        if (std::fabs(v - target) < kTolEqual) return target;
    return v;
}

}  // namespace

// Writes the second ellipse as a conic in the first one's frame, replaces y^2 through the first
// ellipse and eliminates y, leaving a quartic in x. Points are appended to those already there and
// converted to world coordinates at the end.
void IntersectEllipsesAlgebraic(const EArcShape& e1, const EArcShape& e2, unsigned short* count, CDPoint* points,
                                int sameCentre) {
    double a1 = e1.a, b1 = e1.b, a2 = e2.a, b2 = e2.b;
    // Degenerate or damaged radii would make the scaling below loop for ever.
    for (double v : {a1, b1, a2, b2})
        if (!std::isfinite(v) || std::fabs(v) < kTolGeom) return;
    CDPoint off = e2.centre - e1.centre;
    const double s = std::max(b1, b2);
    double f = 1.0;
    int n = 0;
    if (s > 100 || s < 10) {
        f = s > 100 ? 0.1 : 10.0;
        double scaled = s;
        // Scales by tens because the tolerances are absolute: a larger b of 2500 takes two steps
        // to 25, and 0.5 takes two to 50. n remembers the steps for the way back.
        while (n < 400 && (f < 1 ? !(scaled < 100) : !(scaled > 10))) {
            scaled *= f;
            a1 *= f;
            b1 *= f;
            a2 *= f;
            b2 *= f;
            off = off * f;
            ++n;
        }
    }
    // Concentric ellipses are solved with the second shifted by a hundredth of its b. The points
    // are then approximate, and the last loop moves them onto the true curves with
    // RefineEllipsePair or drops them.
    if (sameCentre) off.x += b2 / 100;
    const double sn1 = std::sin(e1.rotation), cs1 = std::cos(e1.rotation);
    const CDPoint XY = ToEllipseFrame(off, {0, 0}, sn1, cs1);
    const double X = XY.x, Y = XY.y;
    double delta = e2.rotation - e1.rotation;
    if (delta > kPi) delta -= 2 * kPi;
    const double c = Snap(std::cos(delta)), sd = Snap(std::sin(delta));
    const double l = c * X + sd * Y, g = sd * X - c * Y;
    const double ia = 1 / (a2 * a2), ib = 1 / (b2 * b2);
    // Coefficients of x^2, xy and y^2 in the second ellipse's equation; D, E and F below belong to
    // x, y and the constant.
    const double A = c * c * ia + sd * sd * ib, B = 2 * c * sd * (ia - ib), Cc = sd * sd * ia + c * c * ib;
    const double D = -2 * (c * l * ia + sd * g * ib), E = 2 * (-sd * l * ia + c * g * ib);
    const double F = l * l * ia + g * g * ib - 1;
    const double w = b1 * b1 / (a1 * a1);
    // With y^2 = b1^2 - w x^2 the equation becomes linear in y: P0 x^2 + D x + P1 = -(E + B x) y.
    // Squaring it and replacing y^2 again gives coef; squaring can add roots, hence the later
    // tests on the points.
    const double P0 = A - w * Cc, P1 = Cc * b1 * b1 + F;
    double coef[5] = {P0 * P0 + w * B * B, 2 * (P0 * D + w * B * E),
                      D * D + w * E * E - b1 * b1 * B * B + 2 * P0 * P1, 2 * (D * P1 - b1 * b1 * B * E),
                      P1 * P1 - b1 * b1 * E * E};
    int lead = 0;
    while (lead < 4 && std::fabs(coef[lead]) <= 1e-12) ++lead;
    const int degree = 4 - lead;
    if (degree == 0) return;
    double mono[5] = {1, 0, 0, 0, 0};
    for (int i = 1; i <= degree; ++i) {
        mono[i] = coef[lead + i] / coef[lead];
        if (std::fabs(mono[i]) < kTolEqual) mono[i] = 0;
    }
    const unsigned short first = *count;
    // With B and E gone y drops out of that equation, so x comes from a quadratic, or a linear
    // equation if P0 is small too, and an x within the ellipse gives two points mirrored in its a
    // axis.
    if (std::fabs(B) < kTolGeom && std::fabs(E) < kTolGeom) {
        double roots[2];
        int nr = 0;
        if (std::fabs(P0) >= kTolGeom) {
            const double Dq = D * D - 4 * P0 * P1, m = -D / (2 * P0);
            if (Dq > kTolGeom) {
                roots[nr++] = m + std::sqrt(Dq) / (2 * P0);
                roots[nr++] = m - std::sqrt(Dq) / (2 * P0);
            } else if (std::fabs(Dq) < kTolGeom) {
                roots[nr++] = m;
            }
        } else if (std::fabs(D) > kTolGeom) {
            roots[nr++] = -P1 / D;
        }
        for (int i = 0; i < nr; ++i) {
            const double x = roots[i];
            if (std::fabs(x) > a1) continue;
            const double y = (b1 / a1) * std::sqrt((a1 + x) * (a1 - x));
            Append(count, points, {x, y});
            Append(count, points, {x, -y});
        }
    } else if (degree == 2) {
        QuadraticFactorPointsConic(mono[1], mono[2], a1, b1, D, E, B, P0, P1, count, points);
    } else {
        // Degrees 1 and 3 are solved as x^(4 - degree) times the polynomial.
        double r = 1.0, sq = 1.0, bb[5], dd[5], dr = 0, ds = 0;
        bool converged = false;
        for (int step = 0; step < 200; ++step) {
            BairstowStep(mono, bb, dd, r, sq, dr, ds);
            if (std::fabs(dr) + std::fabs(ds) < kTolGeom) {
                converged = true;
                break;
            }
        }
        if (!converged) {
            // Bairstow cycled: a point on the first ellipse has |x| <= a1.
            double roots[4];
            const double reach = a1 * (1 + 1e-6) + 0.002;
            const int nr = PolynomialRootsIn(mono, degree, -reach, reach, roots);
            for (int i = 0; i < nr; ++i) {
                const double x = roots[i], den = E + B * x;
                if (!(std::fabs(den) > kTolGeom)) continue;
                const double y = -(P0 * x * x + D * x + P1) / den;
                if (std::fabs(x * x / (a1 * a1) + y * y / (b1 * b1) - 1) < kTolGeom) Append(count, points, {x, y});
            }
        } else {
            QuadraticFactorPointsConic(r, sq, a1, b1, D, E, B, P0, P1, count, points);
            if (degree == 4) {
                QuadraticFactorPointsConic(bb[1], bb[2], a1, b1, D, E, B, P0, P1, count, points);
            } else if (degree == 3 && std::fabs(bb[0]) > 0.002) {
                // With the root 0 added by the padding in the quotient, its other root is -bb[1] /
                // bb[0].
                const double x = -bb[1] / bb[0];
                const double den = B * x + E;
                if (std::fabs(x) < a1 + 0.002 && std::fabs(den) > kTolGeom)
                    Append(count, points, {x, -(P0 * x * x + D * x + P1) / den});
            }
        }
    }
    // f to the power -n undoes the scaling: f = 0.1 and n = 2 give 100.
    const double back = std::pow(f, -n);
    for (unsigned short i = first; i < *count; ++i)
        points[i] = FromEllipseFrame(points[i] * back, e1.centre, sn1, cs1);
    if (sameCentre && *count > first) {
        unsigned short kept = first;
        for (unsigned short i = first; i < *count; ++i) {
            CDPoint p = points[i];
            if (RefineEllipsePair(e1, e2, p)) points[kept++] = p;
        }
        *count = kept;
    }
}

}  // namespace tw
