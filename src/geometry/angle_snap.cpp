// Angle snapping, rounded degrees and point-array transforms.
#include "geometry/angle_snap.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tw {

namespace {

constexpr double kRadPerDegExact = 0.017453292519943295;
double g_lineDeg = 45.0;

// Truncation toward zero of v +- 0.5 into a 32-bit integer; values outside
// its range saturate instead of overflowing.
std::int32_t RoundHalfAway(double v) {
    const double r = v >= 0 ? v + 0.5 : v - 0.5;
    if (!(r > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (!(r < std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

double RadToDegRounded(double x, double scale) {
    const double d = x * 180 / 3.141592653589793;
    return RoundHalfAway(d * scale) / scale;
}

}  // namespace

double GetLineDeg() { return g_lineDeg; }
void SetLineDeg(double degrees) { g_lineDeg = degrees; }
void ResetLineDeg() { g_lineDeg = 45.0; }

void SnapAngle(const CDPoint& base, CDPoint& pt) {
    const double dx = pt.x - base.x, dy = pt.y - base.y;
    const double dist = std::hypot(dx, dy);
    if (dist == 0) return;
    const double step = g_lineDeg;
    // The point-mode dialog accepts any number; a step that is not a positive
    // angle has no multiples to snap to.
    if (!(step > 0) || !std::isfinite(step)) return;
    const double deg = std::atan2(dy, dx) / kRadPerDegExact;
    const std::int32_t n = RoundHalfAway(deg / step);
    const double a = n * step * kRadPerDegExact;
    pt = {base.x + dist * std::cos(a), base.y + dist * std::sin(a)};
}

double RadToDeg3(double radians) { return RadToDegRounded(radians, 1000.0); }
double RadToDeg6(double radians) { return RadToDegRounded(radians, 1000000.0); }

void RotatePoints(int n, CDPoint* pts, const CDPoint& centre, double sn, double cs) {
    for (int i = 0; i < n; ++i) {
        const double dx = pts[i].x - centre.x, dy = pts[i].y - centre.y;
        pts[i] = {centre.x + dx * cs - dy * sn, centre.y + dx * sn + dy * cs};
    }
}

void MirrorPointsY(int n, CDPoint* pts, double c) {
    for (int i = 0; i < n; ++i) pts[i].y = 2 * c - pts[i].y;
}

void MirrorPointsAboutLine(int n, CDPoint* pts, const CDPoint& p, double sn, double cs) {
    RotatePoints(n, pts, p, -sn, cs);
    MirrorPointsY(n, pts, p.y);
    RotatePoints(n, pts, p, sn, cs);
}

}  // namespace tw
