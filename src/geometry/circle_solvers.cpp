// Circle constructions on points.
#include "geometry/circle_solvers.h"

#include <cmath>

#include "geometry/circles.h"
#include "geometry/lines.h"

namespace tw {

namespace {

// The perpendicular bisectors of p1-p2 and p2-p3 as a x + b y + c = 0.
int BisectorCentre(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, CDPoint& centre) {
    // A bisector holds the points q with u·(q - m1) = 0, so the chord is its normal and -u·m1 its
    // constant. For (0,0), (2,0), (2,2) the lines are 2x - 2 = 0 and 2y - 2 = 0, which meet at
    // (1,1).
    const CDPoint u = p2 - p1, w = p3 - p2;
    const CDPoint m1 = (p1 + p2) * 0.5, m2 = (p2 + p3) * 0.5;
    return SolveLinePair(u.x, u.y, -DotProduct(u, m1), w.x, w.y, -DotProduct(w, m2), centre.x, centre.y);
}

}  // namespace

void CircleThrough3Points(double x1, double y1, double x2, double y2, double x3, double y3, CDPoint& centre,
                          double& radius, int& status, int& cw) {
    cw = 0;
    const CDPoint p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    // Equal end points make both bisectors parallel, so this case is settled before the
    // collinearity test: the circle is centred on the shared point and passes through p2.
    if (x1 == x3 && y1 == y3) {
        radius = std::hypot(x2 - x1, y2 - y1);
        centre = p3;
        status = radius == 0 ? 16 : 0;
        return;
    }
    // The cross product is twice the triangle's area, so the tolerance is on area, not on an
    // angle. On status 32 centre and radius keep the caller's values.
    const double t = CrossProduct(p2 - p1, p3 - p2);
    if (std::fabs(t) <= kTolTiny) {
        status = 32;
        return;
    }
    if (t < 0) cw = 1;
    CDPoint c;
    if (!BisectorCentre(p1, p2, p3, c)) {
        status = 32;
        return;
    }
    centre = c;
    radius = std::hypot(c.x - x1, c.y - y1);
    status = 0;
}

int CircleFrom3Points(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, CDPoint& centre, double& radius) {
    CDPoint c;
    // There is no area tolerance here, so nearly collinear points can give a huge radius.
    if (!BisectorCentre(p1, p2, p3, c)) return 0;
    centre = c;
    radius = std::hypot(c.x - p1.x, c.y - p1.y);
    return 1;
}

int CentreFrom2PointsRadius(double r, const CDPoint& p1, const CDPoint& p2, CDPoint& centre) {
    const CDPoint d = p2 - p1;
    const double a = std::hypot(d.x, d.y);
    if (a < kTolGeom) return 0;
    // Squared distance from the chord's midpoint to the centre: r = 5 and a chord of 6 give 25 - 9
    // = 16, so the centre lies 4 away. Swapping p1 and p2 gives the centre on the other side.
    const double x = r * r - a * a / 4;
    if (x < 0) return 0;
    const CDPoint m = (p1 + p2) * 0.5;
    if (x != 0) {
        const double s = std::sqrt(x);
        centre = {m.x - (d.y / a) * s, m.y + (d.x / a) * s};
    } else {
        centre = m;
    }
    return 1;
}

int NearestCandidate(const CDPoint& p, int n, const CDPoint* candidates, CDPoint& chosen) {
    int best = 0;
    double bestDist = Distance(candidates[0], p);
    for (int i = 1; i < n; ++i) {
        const double d = Distance(candidates[i], p);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    chosen = candidates[best];
    return best;
}

std::vector<CDPoint> CentreTangentCircle(const CDPoint& c, double R, const CDPoint& k) {
    if (std::hypot(c.x - k.x, c.y - k.y) < kTolGeom) return {};
    // Touching points lie on the line through both centres. With c 5 from k and R = 2, the
    // touching circles have radii 3 and 7.
    const CDPoint line[2] = {c, k};
    CDPoint pts[2];
    if (IntersectLineCircle(line, k, R, pts) != 2) return {};
    return {pts[0], pts[1]};
}

std::vector<CDPoint> PerpendicularFeet(const CDPoint& p, const CDPoint* pts, int m) {
    std::vector<CDPoint> feet;
    if (m <= 0) return feet;
    feet.resize(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) PointLineDistance(pts[i], pts[i + 1], p, feet[static_cast<std::size_t>(i)]);
    return feet;
}

std::vector<CDPoint> TangentPointsToCircle(const CDPoint& p, double R, const CDPoint& k) {
    CDPoint pts[2];
    if (!TangentPointsFromPoint(k.x, k.y, R, p, pts)) return {};
    return {pts[0], pts[1]};
}

void TangentPointLocal(const CDPoint& p, CDPoint& out, double a, double b) {
    const double x = p.x, y = p.y;
    // The tangent x X / a^2 + y Y / b^2 = 1 is solved for Y at X = x + 10, which needs y away from
    // zero. With a = 5, b = 4, the point (3, 3.2) gives (13, -2.8).
    if (std::fabs(x) >= kTolGeom && std::fabs(y) >= kTolGeom) {
        out = {x + 10, (b * b / (a * a)) * (a * a - x * (x + 10)) / y};
    } else if (std::fabs(x) >= kTolGeom) {
        // At the ends of the x axis the tangent is vertical, so only Y may differ from p.
        out = {x > 0 ? a : -a, b};
    } else {
        out = {a, y > 0 ? b : -b};
    }
}

}  // namespace tw
