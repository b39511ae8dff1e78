// Plane points, vectors and axis-parallel boxes in drawing units, with the
// shared angle constants and tolerances of the geometry kernel.
#pragma once

namespace tw {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double RAD_10DEG = 10.0 * kPi / 180.0;
inline constexpr double RAD_HALF_DEG = 0.5 * kPi / 180.0;
inline constexpr double RAD_45DEG = 45.0 * kPi / 180.0;
inline constexpr double RAD_PER_DEG = kPi / 180.0;
inline constexpr double DEG_PER_RAD = 180.0 / kPi;

// Minimum corner of the empty box and start value of nearest-distance searches.
inline constexpr double EMPTY_COORD = 3.4e38;

// The kernel's absolute tolerances.
inline constexpr double kTolZero = 1e-200;       // coincident points, zero-length vectors
inline constexpr double kTolEqual = 1e-10;       // PointsEqual, exact quarter turns
inline constexpr double kTolGeom = 1e-6;         // parallel, tangent, full turn, convergence
inline constexpr double kTolCoincide = 1e-5;     // PointsCoincide
inline constexpr double kTolMinScale = 1e-12;    // TransformPoint
inline constexpr double kTolTiny = 1e-20;

// The value printed with six decimals ("%.6f", C locale whatever LC_NUMERIC
// says) and read back: the form in which unit conversions hand lengths on.
double RoundSixDecimals(double value);

struct CDPoint {
    double x = 0.0;
    double y = 0.0;

    constexpr CDPoint() = default;
    // Integer coordinates convert through this constructor too.
    constexpr CDPoint(double px, double py) : x(px), y(py) {}
    void Set(double px, double py) { x = px; y = py; }
};

inline CDPoint operator+(const CDPoint& a, const CDPoint& b) { return {a.x + b.x, a.y + b.y}; }
inline CDPoint operator-(const CDPoint& a, const CDPoint& b) { return {a.x - b.x, a.y - b.y}; }
inline CDPoint operator*(const CDPoint& v, double s) { return {v.x * s, v.y * s}; }

int PointsEqual(const CDPoint& a, const CDPoint& b);
// Both coordinates equal as doubles, no tolerance.
inline int PointsIdentical(const CDPoint& a, const CDPoint& b) { return (a.x == b.x && a.y == b.y) ? 1 : 0; }
inline int PointsDiffer(const CDPoint& a, const CDPoint& b) { return PointsIdentical(a, b) ? 0 : 1; }
int PointsCoincide(const CDPoint& a, const CDPoint& b);
void SwapPoints(CDPoint& a, CDPoint& b);
inline double DotProduct(const CDPoint& a, const CDPoint& b) { return a.x * b.x + a.y * b.y; }
inline double CrossProduct(const CDPoint& a, const CDPoint& b) { return a.x * b.y - a.y * b.x; }
// 0 when both coordinate differences are below 1e-200.
double Distance(const CDPoint& a, const CDPoint& b);
double VectorLength(const CDPoint& v);
double PointDistance(const CDPoint& a, const CDPoint& b);
double PointDistanceSq(const CDPoint& a, const CDPoint& b);
// (1, 0) for a zero-length vector.
CDPoint UnitVector(const CDPoint& v);
CDPoint UnitDirection(const CDPoint& a, const CDPoint& b);
// Turns v from +x towards +y by angle radians; quarter turns are exact.
CDPoint RotateVector(const CDPoint& v, double angle);
// The same turn made once for many vectors: Rotate(v, TurnBy(a)) is
// RotateVector(v, a) to the bit.
struct Turn {
    double c = 1, s = 0;
    int quarter = 0;  // +1 or -1: an exact quarter turn
};
Turn TurnBy(double angle);
inline CDPoint Rotate(const CDPoint& v, const Turn& t) {
    if (t.quarter > 0) return {-v.y, v.x};
    if (t.quarter < 0) return {v.y, -v.x};
    return {v.x * t.c - v.y * t.s, v.x * t.s + v.y * t.c};
}
// Angle in [0, 2pi) from +x towards +y; coincident points give pi/2.
double DirectionAngle(double x1, double y1, double x2, double y2);
inline double DirectionAngle(const CDPoint& a, const CDPoint& b) { return DirectionAngle(a.x, a.y, b.x, b.y); }
// Sweep in (0, 2pi] from s to e about c in the sense of DirectionAngle.
double ArcSweepAngle(const CDPoint& c, const CDPoint& s, const CDPoint& e);

struct CDRect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;

    constexpr CDRect() = default;
    explicit constexpr CDRect(const CDPoint& p) : x1(p.x), y1(p.y), x2(p.x), y2(p.y) {}
    constexpr CDRect(double l, double t, double r, double b) : x1(l), y1(t), x2(r), y2(b) {}

    CDRect& SetEmpty();
    CDRect& Union(CDRect r);
    // Grows a box that already holds a point; the maximum moves only when the minimum did not.
    void AddPoint(double x, double y);
    int PtInRect(const CDPoint& p, double m) const;
    int RectInRect(const CDRect& r, double m) const;
    int IsValid() const { return (x2 > x1 || y2 > y1) ? 1 : 0; }
    double Width() const { return x2 - x1; }
    double Height() const { return y2 - y1; }
    void GetCorners(CDPoint out[4]) const;
};

// Box of n >= 1 points.
void BoundsOfPoints(int n, const CDPoint* pts, CDRect& out);

// Whether two boxes (x1 <= x2, y1 <= y2) touch or overlap, within 1e-6.
bool RectsOverlap(const CDRect& a, const CDRect& b);

}  // namespace tw
