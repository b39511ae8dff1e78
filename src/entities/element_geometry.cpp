// Geometry helpers of the element kinds.
#include "entities/element_geometry.h"

#include <cmath>

namespace tw {

// Plane arithmetic on points and angles: scaling, turning, projecting and mirroring, with no state
// kept between calls. Helpers that can meet a degenerate case either return a status of 0 or fall
// back to a fixed result. The two rotation rules turn opposite ways and take sine and cosine in
// different orders, so they cannot be swapped for each other.
CDPoint ScalePoint(const CDPoint& base, double k, const CDPoint& p) { return base + (p - base) * k; }

CDPoint RotatePointCosSin(const CDPoint& centre, double c, double s, const CDPoint& p) {
    double dx = p.x - centre.x, dy = p.y - centre.y;
    return {centre.x + dx * c + dy * s, centre.y - dx * s + dy * c};
}

CDPoint RotateDirection(double c, double s, const CDPoint& v) {
    CDPoint r{v.x * c + v.y * s, -v.x * s + v.y * c};
    double len = std::sqrt(r.x * r.x + r.y * r.y);
    if (len == 0.0) return r;
    return {r.x / len, r.y / len};
}

CDPoint RotateVectorSinCos(double x, double y, double s, double c) { return {x * c - y * s, x * s + y * c}; }

double ProjectParam(const CDPoint& a, const CDPoint& b, const CDPoint& p) {
    CDPoint d = b - a;
    double len2 = d.x * d.x + d.y * d.y;
    if (len2 == 0.0) return 0.0;
    // The parameter is not clamped to the segment: a=(0,0), b=(4,0), p=(6,3) gives 24/16 = 1.5,
    // beyond b.
    return DotProduct(d, p - a) / len2;
}

CDPoint ProjectOnDirection(const CDPoint& a, const CDPoint& u, const CDPoint& p, double* t) {
    double k = DotProduct(p - a, u);
    if (t) *t = k;
    return a + u * k;
}

int PerpendicularFoot(const CDPoint& p, const CDPoint& a, const CDPoint& b, CDPoint& q) {
    CDPoint d = b - a;
    double len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len < kTolTiny) {
        q = a;
        return 0;
    }
    q = a + d * (DotProduct(p - a, d) / (len * len));
    return 1;
}

int PointAtDistance(const CDPoint& p, const CDPoint& base, double d, CDPoint& q) {
    CDPoint v = p - base;
    double len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len < kTolTiny) {
        q = {base.x + d, base.y};
        return 0;
    }
    q = base + v * (d / len);
    return 1;
}

int ProjectOntoEllipse(const CDPoint& p, const CDPoint& centre, double rx, double ry, double rotation, CDPoint& q) {
    double s = std::sin(rotation), c = std::cos(rotation);
    CDPoint d = p - centre;
    CDPoint v = RotateVectorSinCos(d.x, d.y, -s, c);
    // In the ellipse's own axes g tells how many times farther out p lies than the curve, so
    // dividing by it lands on the curve: radii 4 and 2 with v=(8,0) give g=2 and the point (4,0).
    double g = std::hypot(v.x / rx, v.y / ry);
    if (!(g >= kTolTiny)) return 0;  // also refuses a NaN from a zero radius
    CDPoint back = RotateVectorSinCos(v.x / g, v.y / g, s, c);
    q = centre + back;
    return 1;
}

namespace {
constexpr double kTwoPi = 2 * kPi;
constexpr double kLoopLimit = 1e6;
}  // namespace

double AddTurnsWhileNegative(double a) {
    // fmod keeps the sign, so at most one turn is left for the loop to add.
    if (a < -kLoopLimit) a = std::fmod(a, kTwoPi);
    while (a < 0) a += kTwoPi;
    return a;
}

double ReduceAngle(double a) {
    // Large positive angles come down here too: 7 becomes about 0.717, while AddTurnsWhileNegative
    // returns 7 unchanged.
    if (std::fabs(a) > kLoopLimit) a = std::fmod(a, kTwoPi);
    while (a >= kTwoPi) a -= kTwoPi;
    while (a < 0) a += kTwoPi;
    return a;
}

void MirrorPoint(CDPoint& p, int kind, int width, int height, double x0, double y0) {
    switch (kind) {
    case 0: {
        // Dividing by 2.0 keeps the half of an odd size: width 5 mirrors x=1 to x=4.
        double half = width / 2.0;
        p.x = half + (half - p.x);
        break;
    }
    case 1: {
        double half = height / 2.0;
        p.y = half + (half - p.y);
        break;
    }
    case 2: p.x = 2 * x0 - p.x; break;
    case 3: p.y = 2 * y0 - p.y; break;
    default: break;
    }
}

}  // namespace tw
