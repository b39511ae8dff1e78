// Double-precision circle, arc and segment helpers.
#include "vectorizer/store/circle_helpers.h"

#include <cmath>

namespace tw::vr {

namespace {

// Answers incidence, intersection, tangency and nearest-point questions on segments, circles and
// arcs. The arc functions mostly run the circle version and then filter its points by angle, with
// Normalize_angle folding angles before the range tests. Nearest-point functions gather
// candidates, compare squared distances and return the squared distance, not the distance. Nothing
// is kept between calls. The tolerance is absolute and serves lengths, squared lengths and radians
// alike, so it does not grow with the size of the geometry.
bool Equal(double a, double b) { return std::fabs(a - b) < kDgeomEps; }

double SqDist(const DPoint& a, const DPoint& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

double Dist(const DPoint& a, const DPoint& b) { return std::sqrt(SqDist(a, b)); }

DCircle CircleOf(const DArc& arc) { return {arc.cx, arc.cy, arc.r}; }

}  // namespace

// fmod only when the magnitude reaches a full turn, so that -2π stays 2π
// while 2π itself becomes 0.
double Normalize_angle(double angle) {
    // Works on the magnitude and mirrors negative input at the end: -π/2 gives 2π - π/2 = 3π/2,
    // and 5π is reduced by fmod to π.
    double a = std::fabs(angle);
    if (a > kTwoPi - kDgeomEps) a = std::fmod(a, kTwoPi);
    return angle <= -kDgeomEps ? kTwoPi - a : a;
}

double Angle_of(const DCircle& c, const DPoint& p) {
    if (p.x == c.cx && p.y == c.cy) return 0;
    return Normalize_angle(std::atan2(p.y - c.cy, p.x - c.cx));
}

// With low 6 and high 1 the range wraps: 0.5 passes because it is below 1, while 3 fails both
// tests. When low equals high, each value passes.
bool Angle_within(double low, double high, double value) {
    if (low < high) return value >= low - kDgeomEps && value <= high + kDgeomEps;
    return value >= low - kDgeomEps || value <= high + kDgeomEps;
}

bool Angle_strictly_within(double low, double high, double value) {
    if (low < high) return value >= low + kDgeomEps && value <= high - kDgeomEps;
    return value >= low + kDgeomEps || value <= high - kDgeomEps;
}

bool Angle_in_arc(const DArc& arc, double angle) {
    const double a = Normalize_angle(angle);
    if (arc.end > arc.start) return Angle_within(arc.start, arc.end, a);
    // Not Angle_within(0, end): with end 0 its wrapping branch takes every angle.
    return a <= arc.end + kDgeomEps || Angle_within(arc.start, kTwoPi, a);
}

bool On_circle(const DCircle& c, const DPoint& p) { return Equal(Dist({c.cx, c.cy}, p), c.r); }

bool On_arc(const DArc& arc, const DPoint& p) {
    const DCircle c = CircleOf(arc);
    return On_circle(c, p) && Angle_in_arc(arc, Angle_of(c, p));
}

DPoint Point_at_angle(double cx, double cy, double r, double angle) {
    return {cx + r * std::cos(angle), cy + r * std::sin(angle)};
}

void Arc_end_points(const DArc& arc, DPoint& start, DPoint& end) {
    start = Point_at_angle(arc.cx, arc.cy, arc.r, arc.start);
    end = Point_at_angle(arc.cx, arc.cy, arc.r, arc.end);
}

DPoint Arc_mid_point(const DArc& arc) {
    double m = (arc.start + arc.end) / 2;
    // For a wrapping arc the plain mean falls on the opposite side. From 3π/2 to π/2 the mean is
    // π, which is off the arc; adding π gives 2π, normalised to 0.
    if (!Angle_in_arc(arc, m)) m += kPi;
    return Point_at_angle(arc.cx, arc.cy, arc.r, Normalize_angle(m));
}

int Circle_side(const DCircle& c, const DPoint& p) {
    // The tolerance applies to squared distances here, unlike On_circle. At radius 1000 a point
    // counts as on the circle only within about 5e-12 of it.
    const double d = SqDist({c.cx, c.cy}, p);
    const double r2 = c.r * c.r;
    if (Equal(d, r2)) return 1;
    return d < r2 ? 2 : 3;
}

double Mirror_angle(double a, double b) { return Normalize_angle(2 * b - a); }

int Circle_through_3_points(const DPoint& p1, const DPoint& p2, const DPoint& p3, DCircle& out) {
    const double c = p2.x - p1.x;
    const double b = p2.y - p1.y;
    const double d = p3.x - p1.x;
    const double a = p3.y - p1.y;
    // Coordinates are taken relative to p1, and e is four times the signed triangle area, so it
    // vanishes for collinear points. For (0,0), (2,0), (0,2): e = -8, f = g = 4, the centre is
    // (1,1) and the radius √2.
    const double e = 2 * (b * d - c * a);
    if (std::fabs(e) < kDgeomEps) return 0;
    const double f = d * d + a * a;
    const double g = c * c + b * b;
    const double ux = (b * f - a * g) / e;
    const double uy = (d * g - c * f) / e;
    out = {p1.x + ux, p1.y + uy, std::sqrt(ux * ux + uy * uy)};
    return 1;
}

int Arc_through_3_points(const DPoint& p1, const DPoint& p2, const DPoint& p3, DArc& out) {
    DCircle c;
    if (!Circle_through_3_points(p1, p2, p3, c)) return 0;
    double start = Angle_of(c, p1);
    double end = Angle_of(c, p3);
    // An arc runs only in the positive sense. For (1,0), (0,-1), (-1,0) the angles are 0, 3π/2 and
    // π; p2 is not within 0 to π, so the arc becomes π to 0.
    if (!Angle_within(start, end, Angle_of(c, p2))) std::swap(start, end);
    out = {c.cx, c.cy, c.r, start, end};
    return 1;
}

int Line_circle_intersections(const DSegment& line, const DCircle& c, DPoint& o1, DPoint& o2) {
    const double x1 = line.p1.x, y1 = line.p1.y, x2 = line.p2.x, y2 = line.p2.y;
    const double r2 = c.r * c.r;
    if (std::fabs(x2 - x1) < kDgeomEps) {
        const double e = r2 - (x1 - c.cx) * (x1 - c.cx);
        if (e < 0) return 0;
        if (std::fabs(e) < kDgeomEps) {
            o1 = {x1, c.cy};
            return 1;
        }
        const double h = std::sqrt(e);
        o1 = {x1, c.cy - h};
        o2 = {x1, c.cy + h};
        return 2;
    }
    const double l = (y2 - y1) / (x2 - x1);
    const double m = l * l + 1;
    const double g = (y1 - c.cy) - l * (x1 - c.cx);
    // Putting y = c.cy + l·X + g into the circle equation gives a quadratic in X, the offset from
    // the centre, and e is a quarter of its discriminant. For radius 5 at the origin and the line
    // y = 3: g = 3, e = 16, X = -4 and 4.
    const double e = r2 * m - g * g;
    if (e < 0) return 0;
    auto at = [&](double X) { return DPoint{c.cx + X, c.cy + l * X + g}; };
    if (std::fabs(e) < kDgeomEps) {
        o1 = at(-l * g / m);
        return 1;
    }
    const double o = std::sqrt(e);
    o1 = at((-l * g - o) / m);
    o2 = at((-l * g + o) / m);
    return 2;
}

int Radial_intersections(const DCircle& c, const DPoint& p, DPoint& o1, DPoint& o2) {
    if (p.x == c.cx && p.y == c.cy) return 0;
    return Line_circle_intersections({p, {c.cx, c.cy}}, c, o1, o2);
}

int Radial_points_on_arc(const DArc& arc, const DPoint& p, DPoint out[2]) {
    DPoint r[2];
    const int n = Radial_intersections(CircleOf(arc), p, r[0], r[1]);
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (On_arc(arc, r[i])) out[k++] = r[i];
    return k;
}

double Nearest_on_circle(const DCircle& c, const DPoint& p, DPoint& out) {
    DPoint a, b;
    const int n = Radial_intersections(c, p, a, b);
    if (n == 0) {
        // At the centre each point of the circle is equally near, so the one at angle 0 is chosen.
        out = {c.cx + c.r, c.cy};
        return c.r * c.r;
    }
    if (n == 1) b = a;
    const double d1 = SqDist(p, a);
    const double d2 = SqDist(p, b);
    out = d1 < d2 ? a : b;
    return d1 < d2 ? d1 : d2;
}

double Nearest_on_arc(const DArc& arc, const DPoint& p, DPoint& out) {
    DPoint cand[4];
    int n = Radial_points_on_arc(arc, p, cand);
    // Two radial points on the arc already include the nearest one. With fewer, the nearest may be
    // an end of the arc, so both ends join the candidates; at most three of the four places are
    // used.
    if (n < 2) {
        Arc_end_points(arc, cand[n], cand[n + 1]);
        n += 2;
    }
    int best = 0;
    double bestD = SqDist(p, cand[0]);
    for (int i = 1; i < n; ++i) {
        const double d = SqDist(p, cand[i]);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    out = cand[best];
    return bestD;
}

int Tangent_points(const DCircle& c, const DPoint& p, DPoint& o1, DPoint& o2) {
    const double dx = p.x - c.cx;
    const double dy = p.y - c.cy;
    const double a = dx * dx + dy * dy;
    const double r2 = c.r * c.r;
    if (Equal(a, r2)) {
        o1 = p;
        return 1;
    }
    if (a < r2) return 0;
    // k is the share of the way from the centre to p at which the line joining the tangent points
    // crosses. For radius 1 at the origin and p = (2,0), k = 0.25 and s ≈ 0.433, giving (0.5,
    // ±0.866). The test above keeps k below 1 and the root real.
    const double k = r2 / a;
    const double s = std::sqrt(k - k * k);
    o1 = {c.cx + dx * k - dy * s, c.cy + dy * k + dx * s};
    o2 = {c.cx + dx * k + dy * s, c.cy + dy * k - dx * s};
    return 2;
}

int Tangent_points_on_arc(const DArc& arc, const DPoint& p, DPoint out[2]) {
    DPoint t[2];
    const DCircle c = CircleOf(arc);
    const int n = Tangent_points(c, p, t[0], t[1]);
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (Angle_in_arc(arc, Angle_of(c, t[i]))) out[k++] = t[i];
    return k;
}

int Clamp_angle_to_arc(const DArc& arc, double& angle) {
    if (Angle_in_arc(arc, angle)) return 0;
    const double a = Normalize_angle(angle);
    // The gaps are measured in the positive sense, from the angle on to the start and from the end
    // on to the angle. For an arc from 1 to 2 and angle 2.5 they are about 4.78 and 0.5, so the
    // end is taken.
    const double toStart = Normalize_angle(arc.start - a);
    const double toEnd = Normalize_angle(a - arc.end);
    if (toEnd < toStart) {
        angle = arc.end;
        return 2;
    }
    angle = arc.start;
    return 1;
}

bool Point_on_segment(const DSegment& s, const DPoint& p) {
    // The sum of distances grows slowly sideways: 0.0005 beside the middle of a segment 100 long
    // adds only about 5e-9 and still passes.
    return Equal(Dist(s.p1, p) + Dist(p, s.p2), Dist(s.p1, s.p2));
}

double Foot_on_line(const DSegment& s, const DPoint& p, DPoint& out) {
    const double x1 = s.p1.x, y1 = s.p1.y, x2 = s.p2.x, y2 = s.p2.y;
    if (std::fabs(x2 - x1) < kDgeomEps) {
        out = {x1, p.y};
    } else if (std::fabs(y2 - y1) < kDgeomEps) {
        out = {p.x, y1};
    } else {
        // The two branches above keep this slope and its negative reciprocal finite. For (0,0) to
        // (2,2) and p = (2,0): f = 1, g = -1, h = 2, so the foot is (1,1).
        const double f = (y2 - y1) / (x2 - x1);
        const double g = -1 / f;
        const double h = p.y - g * p.x;
        const double x = (h - (y1 - x1 * f)) / (f - g);
        out = {x, g * x + h};
    }
    return SqDist(p, out);
}

DPoint Nearer_point(const DPoint& a, const DPoint& b, const DPoint& ref) {
    return SqDist(a, ref) - SqDist(b, ref) >= kDgeomEps ? b : a;
}

DPoint Farther_point(const DPoint& a, const DPoint& b, const DPoint& ref) {
    return SqDist(b, ref) - SqDist(a, ref) >= kDgeomEps ? b : a;
}

double Nearest_on_segment(const DSegment& s, const DPoint& p, DPoint& out) {
    DPoint foot;
    Foot_on_line(s, p, foot);
    out = Point_on_segment(s, foot) ? foot : Nearer_point(s.p1, s.p2, p);
    return SqDist(p, out);
}

DPoint Segment_mid_point(const DSegment& s) { return {(s.p1.x + s.p2.x) / 2, (s.p1.y + s.p2.y) / 2}; }

int Side_of_line(const DSegment& s, const DPoint& p) {
    // For a segment from (0,0) to (1,0) and p = (0,1) the product is -1, hence 3. It scales with
    // the segment's length, so the "on" band narrows for long segments.
    const double cross = (p.x - s.p1.x) * (s.p2.y - s.p1.y) - (s.p2.x - s.p1.x) * (p.y - s.p1.y);
    if (Equal(cross, 0)) return 1;
    return cross > 0 ? 2 : 3;
}

int Side_by_slope(double slope, double intercept, const DPoint& p) {
    const double v = p.y - slope * p.x - intercept;
    return (v > 0) - (v < 0);
}

int Clamp_to_segment(const DSegment& s, DPoint& p) {
    if (Point_on_segment(s, p)) return 0;
    const DPoint n = Nearer_point(s.p1, s.p2, p);
    // Must be worked out before p is overwritten. It uses the same threshold as Nearer_point, so
    // the result names the end p moves to.
    const bool second = SqDist(s.p1, p) - SqDist(s.p2, p) >= kDgeomEps;
    p = n;
    return second ? 2 : 1;
}

}  // namespace tw::vr
