// Point, vector, angle and box operations.
#include "geometry/point.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace tw {

// Supplies the arithmetic under the other geometry code: rounding, tolerant comparison, lengths,
// directions, turns and boxes. Lengths below the zero tolerance collapse to exactly 0, and the
// unit vector routines then fall back to (1, 0) instead of dividing. Sweeps are differences of
// direction angles, and vector rotation goes through a prepared turn. Boxes grow either by union,
// which may start from the empty box, or point by point from a first point.
double RoundSixDecimals(double value) {
    if (!std::isfinite(value)) return value;
    // The largest double in fixed notation takes 309 digits, plus sign, point and six decimals, so
    // 400 characters suffice.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return value;
    double out = value;
    std::from_chars(buf, end, out);
    return out;
}


// Each axis is compared by itself, so the tolerance region is a square, not a circle.
int PointsEqual(const CDPoint& a, const CDPoint& b) {
    return (std::fabs(a.x - b.x) < kTolEqual && std::fabs(a.y - b.y) < kTolEqual) ? 1 : 0;
}

int PointsCoincide(const CDPoint& a, const CDPoint& b) {
    return (std::fabs(a.x - b.x) < kTolCoincide && std::fabs(a.y - b.y) < kTolCoincide) ? 1 : 0;
}

void SwapPoints(CDPoint& a, CDPoint& b) { std::swap(a, b); }

double Distance(const CDPoint& a, const CDPoint& b) {
    double dx = a.x - b.x, dy = a.y - b.y;
    // Returns exactly 0.0, which lets callers test for coincident points with ==.
    if (std::fabs(dx) < kTolZero && std::fabs(dy) < kTolZero) return 0.0;
    return std::sqrt(dx * dx + dy * dy);
}

double VectorLength(const CDPoint& v) {
    if (std::fabs(v.x) < kTolZero && std::fabs(v.y) < kTolZero) return 0.0;
    return std::sqrt(v.x * v.x + v.y * v.y);
}

double PointDistance(const CDPoint& a, const CDPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double PointDistanceSq(const CDPoint& a, const CDPoint& b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

CDPoint UnitVector(const CDPoint& v) {
    double len = VectorLength(v);
    if (len < kTolZero) return {1.0, 0.0};
    return {v.x / len, v.y / len};
}

CDPoint UnitDirection(const CDPoint& a, const CDPoint& b) {
    double d = Distance(a, b);
    if (d < kTolZero) return {1.0, 0.0};
    return {(b.x - a.x) / d, (b.y - a.y) / d};
}

Turn TurnBy(double angle) {
    // Only angles within 1e-10 of +pi/2 or -pi/2 get the exact form; pi and 3*pi/2 go through cos
    // and sin.
    if (std::fabs(angle - kPi / 2) < kTolEqual) return {1, 0, 1};
    if (std::fabs(angle + kPi / 2) < kTolEqual) return {1, 0, -1};
    return {std::cos(angle), std::sin(angle), 0};
}

CDPoint RotateVector(const CDPoint& v, double angle) { return Rotate(v, TurnBy(angle)); }

double DirectionAngle(double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1;
    int quadrant;
    if (dx >= 0 && dy >= 0) quadrant = 1;
    else if (dx < 0 && dy >= 0) quadrant = 2;
    else if (dx < 0) quadrant = 3;
    else quadrant = 4;
    // Handled before the division by dx below. Coincident points fall into quadrant 1 and so get
    // pi/2.
    if (std::fabs(dx) <= kTolZero) return (quadrant <= 2) ? kPi / 2 : 3 * kPi / 2;
    if (std::fabs(dy) <= kTolZero) return (quadrant == 1 || quadrant == 4) ? 0.0 : kPi;
    double a = std::atan(std::fabs(dy / dx));
    switch (quadrant) {
    case 1: return a;
    case 2: return kPi - a;
    case 3: return kPi + a;
    default: return 2 * kPi - a;
    }
}

double ArcSweepAngle(const CDPoint& c, const CDPoint& s, const CDPoint& e) {
    double a1 = DirectionAngle(c, s), a2 = DirectionAngle(c, e);
    // The sweep passes the +x direction: from 350 to 10 degrees it is 10 - 350 + 360 = 20.
    if (a1 > a2) return a2 - a1 + 2 * kPi;
    if (std::fabs(a1 - a2) < kTolGeom) return 2 * kPi;
    return a2 - a1;
}

CDRect& CDRect::SetEmpty() {
    // The minimum lies above the maximum, so a union with this box yields the other box unchanged.
    x1 = y1 = EMPTY_COORD;
    x2 = y2 = -EMPTY_COORD;
    return *this;
}

CDRect& CDRect::Union(CDRect r) {
    x1 = std::min(x1, r.x1);
    y1 = std::min(y1, r.y1);
    x2 = std::max(x2, r.x2);
    y2 = std::max(y2, r.y2);
    return *this;
}

void CDRect::AddPoint(double x, double y) {
    if (x < x1) x1 = x;
    else if (x > x2) x2 = x;
    if (y < y1) y1 = y;
    else if (y > y2) y2 = y;
}

int CDRect::PtInRect(const CDPoint& p, double m) const {
    return (x1 - m <= p.x && p.x <= x2 + m && y1 - m <= p.y && p.y <= y2 + m) ? 1 : 0;
}

// r itself is not checked for validity. A positive m widens this box on all sides, a negative one
// shrinks it.
int CDRect::RectInRect(const CDRect& r, double m) const {
    return (x1 - m <= r.x1 && r.x2 <= x2 + m && y1 - m <= r.y1 && r.y2 <= y2 + m) ? 1 : 0;
}

void CDRect::GetCorners(CDPoint out[4]) const {
    out[0] = {x1, y1};
    out[1] = {x2, y1};
    out[2] = {x2, y2};
    out[3] = {x1, y2};
}

void BoundsOfPoints(int n, const CDPoint* pts, CDRect& out) {
    // Seeded with a point because AddPoint on an empty box would move only the minimum at first.
    out = CDRect(pts[0]);
    for (int i = 1; i < n; ++i) out.AddPoint(pts[i].x, pts[i].y);
}

bool RectsOverlap(const CDRect& a, const CDRect& b) {
    constexpr double kTol = 1e-6;
    return b.x1 - kTol <= a.x2 && b.x2 + kTol >= a.x1 && b.y1 - kTol <= a.y2 && b.y2 + kTol >= a.y1;
}

}  // namespace tw
