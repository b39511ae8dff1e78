// Straight-line geometry on doubles.
#include "geometry/lines.h"

#include <cmath>

namespace tw {

namespace {

// Solves plane problems on lines, segments and point lists, keeping no state between calls.
// Two-point lines become coefficients of a*x + b*y + c = 0, and their determinant separates a
// single crossing from the parallel case. Segment crossing and both clipping routines build on
// that solver, then test or choose among the points it gives. Several routines leave their outputs
// untouched when they answer 0, so callers must look at the answer first.
struct LineCoef {
    double a, b, c;
};

// (a, b) is normal to the line and as long as the segment. Differences below 1e-6 are flattened to
// 0, which makes nearly axis-parallel lines exactly so, while c still comes from the raw ends.
LineCoef CoefOf(const CDPoint l[2]) {
    LineCoef k{l[1].y - l[0].y, l[0].x - l[1].x, l[1].x * l[0].y - l[1].y * l[0].x};
    if (std::fabs(k.a) < kTolGeom) k.a = 0.0;
    if (std::fabs(k.b) < kTolGeom) k.b = 0.0;
    return k;
}

double ZeroBelow(double v, double tol) { return std::fabs(v) < tol ? 0.0 : v; }

}  // namespace

int IntersectLines(const CDPoint l1[2], const CDPoint l2[2], CDPoint& out) {
    LineCoef k1 = CoefOf(l1), k2 = CoefOf(l2);
    double det = k1.a * k2.b - k1.b * k2.a;
    // The determinant is the product of both lengths and the sine of the angle between them, so
    // this limit also catches very short segments.
    if (std::fabs(det) < kTolGeom) {
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                if (Distance(l1[i], l2[j]) >= kTolGeom) continue;
                if (Distance(l1[1 - i], l2[1 - j]) < kTolGeom) return 0;
                // A negative product means the other two ends lie on opposite sides of the shared
                // one: (0,0)-(1,0) and (1,0)-(3,0) give -1 * 2 = -2 and the point (1,0). Segments
                // that fold back over each other answer 0.
                if (DotProduct(l1[1 - i] - l1[i], l2[1 - j] - l1[i]) < 0) {
                    out = l1[i];
                    return 1;
                }
                return 0;
            }
        }
        return 0;
    }
    double a1 = ZeroBelow(k1.a, kTolEqual), b1 = ZeroBelow(k1.b, kTolEqual), c1 = ZeroBelow(k1.c, kTolEqual);
    double a2 = ZeroBelow(k2.a, kTolEqual), b2 = ZeroBelow(k2.b, kTolEqual), c2 = ZeroBelow(k2.c, kTolEqual);
    // Cramer's rule: (0,0)-(2,0) and (1,-1)-(1,1) have coefficients 0, -2, 0 and 2, 0, -2, so det
    // is 4 and the result is (4/4, 0/4) = (1,0).
    out = {(c2 * b1 - c1 * b2) / det, (c1 * a2 - c2 * a1) / det};
    return 1;
}

int IntersectSegments(double x1, double y1, double x2, double y2,
                      double x3, double y3, double x4, double y4, CDPoint& out) {
    const CDPoint s1[2] = {{x1, y1}, {x2, y2}};
    const CDPoint s2[2] = {{x3, y3}, {x4, y4}};
    CDPoint x;
    if (!IntersectLines(s1, s2, x)) return 0;
    // The product is negative for x between the ends and 0 at an end. The allowance applies to a
    // product of lengths, so the overshoot it admits shrinks as the segment grows.
    if (DotProduct(s1[0] - x, s1[1] - x) > kTolGeom) return 0;
    if (DotProduct(s2[0] - x, s2[1] - x) > kTolGeom) return 0;
    out = x;
    return 1;
}

int SolveLinePair(double a1, double b1, double c1, double a2, double b2, double c2, double& x, double& y) {
    double e = a1 * b2 - b1 * a2;
    if (e == 0.0) return 0;
    x = (b1 * c2 - b2 * c1) / e;
    y = (a2 * c1 - a1 * c2) / e;
    return 1;
}

namespace {

// Steps shared by the segment and line distances; answers false for a zero-length segment.
bool FootAndPerpendicular(const CDPoint& a, const CDPoint& b, const CDPoint& p, CDPoint& foot, double& dist) {
    CDPoint s = b - a;
    double len = VectorLength(s);
    if (len < kTolZero) {
        foot = a;
        dist = VectorLength(p - a);
        return false;
    }
    // t is the unclamped fraction of the way from a to b: a = (0,0), b = (4,0), p = (1,3) give t =
    // 4/16, foot (1,0) and distance 12/4 = 3.
    double t = DotProduct(p - a, s) / (len * len);
    foot.x = std::fabs(s.x) >= kTolGeom ? a.x + t * s.x : a.x;
    foot.y = std::fabs(s.y) >= kTolGeom ? a.y + t * s.y : a.y;
    dist = std::fabs(s.y * p.x - s.x * p.y + (b.x * a.y - b.y * a.x)) / len;
    return true;
}

}  // namespace

double PointSegmentDistance(const CDPoint& a, const CDPoint& b, const CDPoint& p, CDPoint& foot) {
    double dist;
    if (!FootAndPerpendicular(a, b, p, foot, dist)) return dist;
    // A positive product puts the foot outside the segment. If it is farther from a than from b it
    // lies beyond b, so b becomes the foot, and the distance is measured anew.
    if (DotProduct(a - foot, b - foot) > kTolGeom) {
        foot = (VectorLength(foot - a) >= VectorLength(foot - b)) ? b : a;
        dist = Distance(foot, p);
    }
    return dist;
}

double PointLineDistance(const CDPoint& a, const CDPoint& b, const CDPoint& p, CDPoint& foot) {
    double dist;
    FootAndPerpendicular(a, b, p, foot, dist);
    return dist;
}

int DistSqPointSegment(const CDPoint& p, const CDPoint& a, const CDPoint& b, double& out) {
    CDPoint d = b - a;
    double len2 = d.x * d.x + d.y * d.y;
    if (len2 <= kTolZero) return 0;
    if (DotProduct(p - a, b - p) > 0) {
        double cr = CrossProduct(d, p - a);
        out = cr * cr / len2;
    } else {
        double eb = PointDistanceSq(p, b), ea = PointDistanceSq(a, p);
        out = eb < ea ? eb : ea;
    }
    return 1;
}

int NearestPolySegment(int n, const CDPoint* pts, const CDPoint& p, int& index, double& dist, int closed) {
    double best = EMPTY_COORD, d;
    int found = -1;
    for (int i = 0; i + 1 < n; ++i) {
        // d is filled in only when the call answers 1, so the comparison must come second. Being
        // strict, it keeps the lowest index on a tie.
        if (DistSqPointSegment(p, pts[i], pts[i + 1], d) && d < best) {
            best = d;
            found = i;
        }
    }
    if (closed && n > 0 && DistSqPointSegment(p, pts[n - 1], pts[0], d) && d < best) {
        best = d;
        found = n - 1;
    }
    if (found < 0) return 0;
    index = found;
    dist = best;
    return 1;
}

int NearestPolyVertex(const CDPoint& p, int n, const CDPoint* pts, double* dist) {
    double best = PointDistanceSq(p, pts[0]);
    int index = 0;
    for (int i = 1; i < n; ++i) {
        double d = PointDistanceSq(p, pts[i]);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    if (dist) *dist = best;
    return index;
}

double PointAlongLine(const CDPoint& a, const CDPoint& b, double d, CDPoint& out) {
    CDPoint v = a - b;
    double len = VectorLength(v);
    if (len >= kTolZero) {
        // Measures d from a towards b: a = (0,0), b = (10,0), d = 3 give the point (3,0) and the
        // answer 7, the distance between it and b.
        out = b + v * ((len - d) / len);
        return VectorLength(b - out);
    }
    out = {a.x + d, a.y};
    return d;
}

void PerpendicularPoint(const CDPoint& a, const CDPoint& b, double d, CDPoint& out) {
    double len = Distance(a, b);
    if (len == 0.0) {
        out = b;  // no direction to be square to
        return;
    }
    out = {b.x + (b.y - a.y) * d / len, b.y - (b.x - a.x) * d / len};
}

// Counts over all four pairings, so coincident ends can count more than once, up to 4; out keeps
// the last match.
int CountCommonEnds(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d, CDPoint& out) {
    int count = 0;
    if (PointsEqual(a, c)) { out = a; ++count; }
    if (PointsEqual(a, d)) { out = a; ++count; }
    if (PointsEqual(b, c)) { out = b; ++count; }
    if (PointsEqual(b, d)) { out = b; ++count; }
    return count;
}

int IsPointOnSegment(const CDPoint& a, const CDPoint& b, const CDPoint& p) {
    double da = Distance(a, p), db = Distance(b, p);
    double sum = da + db;
    if (sum == 0.0) return 1;  // zero-length segment and p on it
    // Weighting each end by the distance to the other rebuilds p when it lies between them. With a
    // = (0,0), b = (4,0), p = (1,0) gives 4/4 = 1, but p = (6,0) gives 24/8 = 3 and fails.
    CDPoint q = (a * db + b * da) * (1.0 / sum);
    return PointsEqual(p, q);
}

CDPoint OtherEndPoint(const CDPoint& a, const CDPoint& b, const CDPoint& c) { return PointsEqual(c, a) ? b : a; }

// Compares the side of p against the three edges taken in a ring, so either vertex order works and
// points on an edge count as inside.
int PointInTriangle(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& p) {
    double g = CrossProduct(b - a, p - b);
    double m = CrossProduct(c - b, p - c);
    double o = CrossProduct(a - c, p - a);
    if (g > 0) return (m >= 0 && o >= 0) ? 1 : 0;
    if (g < 0) return (m <= 0 && o <= 0) ? 1 : 0;
    return ((m > 0 && o < 0) || (m < 0 && o > 0)) ? 0 : 1;
}

CDPoint TransformPoint(const CDPoint& p, const CDPoint& origin, const CDPoint& offset, double scale, double angle) {
    // origin is not added back at the end: to turn a point about origin in place, pass origin as
    // offset too.
    CDPoint v = p - origin;
    if (scale >= kTolMinScale) v = v * scale;
    v = RotateVector(v, angle);
    return v + offset;
}

void RotateIntPoint(int cx, int cy, int px, int py, int& ox, int& oy, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    double dx = double(px) - double(cx), dy = double(py) - double(cy);
    ox = static_cast<int>(double(cx) + dx * c - dy * s);
    oy = static_cast<int>(double(cy) + dx * s + dy * c);
}

// Cuts by top, bottom, right and left in turn, replacing the end outside that edge by the
// crossing. p and q change only on answer 1. A segment that merely touches an edge from outside,
// or lies along it, answers 0.
int ClipSegmentToRect(const DeviceRect& rect, CDPoint& p, CDPoint& q) {
    // Work on the two ends by index so that each result returns to its own end.
    CDPoint e[2] = {p, q};
    CDPoint x;
    auto edge = [&](double ax, double ay, double bx, double by) {
        const CDPoint l1[2] = {e[0], e[1]};
        const CDPoint l2[2] = {{ax, ay}, {bx, by}};
        return IntersectLines(l1, l2, x);
    };
    const double top = rect.top, bottom = rect.bottom, left = rect.left, right = rect.right;

    double yMin = std::fmin(e[0].y, e[1].y), yMax = std::fmax(e[0].y, e[1].y);
    if (yMin < top && top < yMax) {
        if (edge(left, top, right, top)) {
            e[e[0].y < e[1].y ? 0 : 1] = x;
            yMin = x.y;
        }
    } else if (top >= yMax) {
        return 0;
    }
    if (yMin < bottom && bottom < yMax) {
        if (edge(right, bottom, left, bottom)) {
            e[e[0].y > e[1].y ? 0 : 1] = x;
            yMax = x.y;
        }
    } else if (bottom <= yMin) {
        return 0;
    }
    // Must follow the top and bottom cuts: in a 0..10 square, (-4,2)-(2,-4) is first cut to
    // (-4,2)-(-2,0), and only the new xMax of -2 shows that it misses.
    double xMin = std::fmin(e[0].x, e[1].x), xMax = std::fmax(e[0].x, e[1].x);
    if (xMin < right && right < xMax) {
        if (edge(right, top, right, bottom)) {
            e[e[0].x > e[1].x ? 0 : 1] = x;
            xMax = x.x;
        }
    } else if (right <= xMin) {
        return 0;
    }
    if (xMin < left && left < xMax) {
        if (edge(left, bottom, left, top)) {
            e[e[0].x < e[1].x ? 0 : 1] = x;
            xMin = x.x;
        }
    } else if (left >= xMax) {
        return 0;
    }
    p = e[0];
    q = e[1];
    return 1;
}

int FindCrossedSegment(const CDPoint& a, const CDPoint& b, int n, const CDPoint* pts, int& index, CDPoint& at) {
    if (!pts) return 0;
    const CDPoint d1 = b - a;
    for (int i = n - 2; i >= 0; --i) {
        const CDPoint& p = pts[i];
        const CDPoint& q = pts[i + 1];
        const CDPoint d2 = q - p;
        // a + s d1 = p + t d2, by Cramer's rule.
        const double det = d1.x * -d2.y - d1.y * -d2.x;
        if (det == 0.0) continue;
        const CDPoint r = p - a;
        const double s = (r.x * -d2.y - r.y * -d2.x) / det;
        const CDPoint x = a + d1 * s;
        // Ends count as crossed. At a shared vertex the later segment answers, since the search
        // runs backwards.
        if (DotProduct(x - a, x - b) <= 0.0 && DotProduct(x - p, x - q) <= 0.0) {
            index = i;
            at = x;
            return 1;
        }
    }
    return 0;
}

}  // namespace tw

namespace tw {

int ClipInfiniteLine(int w, int h, const CDPoint& p, const CDPoint& d, CDPoint& e1, CDPoint& e2) {
    const double W = w, H = h;
    if (std::fabs(d.x) == 1.0) {
        if (p.y < 0 || p.y > H) return 0;
        e1 = {0, p.y};
        e2 = {W, p.y};
        return 1;
    }
    if (std::fabs(d.y) == 1.0) {
        if (p.x < 0 || p.x > W) return 0;
        e1 = {p.x, 0};
        e2 = {p.x, H};
        return 1;
    }
    const CDPoint line[2] = {p, {p.x + d.x, p.y + d.y}};
    auto cut = [&line](CDPoint a, CDPoint b) {
        const CDPoint border[2] = {a, b};
        CDPoint at{0, 0};
        if (!IntersectLines(line, border, at)) at = {0, 0};
        return at;
    };
    const CDPoint top = cut({0, 0}, {W, 0});
    const CDPoint bottom = cut({0, H}, {W, H});
    const CDPoint left = cut({0, 0}, {0, H});
    const CDPoint right = cut({W, 0}, {W, H});
    // Opposite signs mean x falls as y grows, so the line can pass the top beyond the right side
    // and the bottom beyond the left. In a 10 by 10 drawing x = 12 - y has top.x = 12, so e1 is
    // (10,2) and e2 is (2,10).
    if (d.x * d.y < 0) {
        e1 = top.x > W ? right : top;
        e2 = bottom.x < 0 ? CDPoint{0, left.y} : bottom;
    } else {
        e1 = top.x < 0 ? CDPoint{0, left.y} : CDPoint{top.x, 0};
        e2 = bottom.x > W ? right : bottom;
    }
    // A line that misses the drawing has been given a side point whose y lies outside 0..h.
    if (e1.y < 0 || e1.y > H || e2.y < 0 || e2.y > H) return 0;
    if (e1.x == e2.x && e1.y == e2.y) return 0;
    return 1;
}

// Brings opposite directions to one form: (-3,4) becomes (3,-4), and (3,-4) stays.
CDPoint OrientUpward(const CDPoint& v) {
    if (v.x < 0 || (v.x == 0 && v.y < 0)) return {-v.x, -v.y};
    return v;
}

}  // namespace tw
