// Each kind's distance answer for a pick point and crossing answer for a fence.
#include <algorithm>
#include <cmath>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/element_geometry.h"
#include "entities/pick_tolerance.h"
#include "geometry/circles.h"
#include "geometry/ellipse.h"
#include "geometry/lines.h"

namespace tw {

namespace {

// The element's box widened by the pick tolerance holds p.
bool InWidenedBounds(const CElement& e, const CDPoint& p) {
    CDRect box;
    return e.GetBounds(box) && box.PtInRect(p, GetPickTolerance());
}

bool SegmentsMeet(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d) {
    CDPoint x;
    return IntersectSegments(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, x) != 0;
}

// Each DistanceTo below reports a hit through here, so a miss returns 0 and leaves d and part
// untouched.
int SetDistance(double* d, double value) {
    if (d) *d = value;
    return 1;
}

CDRect BoxOf(const CDPoint& a, const CDPoint& b) {
    return CDRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// Squared distance to the radial projection on the ellipse; false when p lies
// outside the ellipse widened by t. uv receives p in the ellipse's frame.
bool RadialEstimate(const CDPoint& p, const CDPoint& centre, double a, double b, double rotation, double& value,
                    CDPoint& uv, double& s) {
    const double t = GetPickTolerance();
    uv = ToEllipseFrame(p, centre, std::sin(rotation), std::cos(rotation));
    const double ea = uv.x / (a + t), eb = uv.y / (b + t);
    if (ea * ea + eb * eb > 1) return false;
    // Dividing uv by s moves it along its ray from the centre onto the ellipse. With a = 10, b =
    // 5, t = 2 and uv = (12, 0) the widened test gives exactly 1 and passes, s is 1.2, the
    // projection is (10, 0) and the value 4. The result is never below the true squared distance.
    s = std::hypot(uv.x / a, uv.y / b);
    if (s > kTolZero) {
        const double du = uv.x / s - uv.x, dv = uv.y / s - uv.y;
        value = du * du + dv * dv;
    } else {
        // The centre has no ray to follow; the nearest points of the ellipse are the ends of its
        // shorter semi-axis.
        const double m = std::min(a, b);
        value = m * m;
    }
    return true;
}

int CrossesCircle(const CDPoint& centre, double r, const CDPoint& a, const CDPoint& b, const CDRect* arcBox) {
    const CDPoint line[2] = {a, b};
    CDPoint pts[2];
    // The hits belong to the endless line through a and b, so they are held against the fence's
    // box afterwards. A fence from (0, 0) to (5, 0) in a circle of radius 10 about the origin has
    // line hits at x = -10 and x = 10, both outside the box, and crosses nothing.
    if (IntersectLineCircle(line, centre, r, pts) == 0) return 0;
    const CDRect fence = BoxOf(a, b);
    for (const CDPoint& q : pts)
        if (fence.PtInRect(q, 0) && (!arcBox || arcBox->PtInRect(q, 0))) return 1;
    return 0;
}

}  // namespace

// --- line

int CElemLine::DistanceTo(const CDPoint& p, int*, double* d) const {
    double value;
    // A return of 1 does not mean near: for a line from (0, 0) to (10, 10) the point (0, 10) is
    // within the box and gets the value 50, so the caller has to judge the distance.
    if (!InWidenedBounds(*this, p) || !DistSqPointSegment(p, m_start, m_end, value)) return 0;
    return SetDistance(d, value);
}

int CElemLine::CrossesSegment(const CDPoint& a, const CDPoint& b) const { return SegmentsMeet(m_start, m_end, a, b); }

// --- arc and circle

int CElemArc::DistanceTo(const CDPoint& p, int*, double* d) const {
    if (!ContainsPoint(p, GetPickTolerance())) return 0;
    // off is negative inside the circle; squaring removes the sign and gives a squared distance
    // like the line's.
    const double off = PointDistance(p, m_center) - m_radius;
    return SetDistance(d, off * off);
}

int CElemArc::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    CDRect box;
    GetBounds(box);
    return CrossesCircle(m_center, m_radius, a, b, &box);
}

int CElemCirc::DistanceTo(const CDPoint& p, int*, double* d) const {
    if (!ContainsPoint(p, GetPickTolerance())) return 0;
    const double off = PointDistance(p, m_center) - m_radius;
    return SetDistance(d, off * off);
}

int CElemCirc::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    return CrossesCircle(m_center, m_radius, a, b, nullptr);
}

// --- arrowhead

int CElemArrow::DistanceTo(const CDPoint& p, int* part, double* d) const {
    if (!InWidenedBounds(*this, p)) return 0;
    double best = EMPTY_COORD, value;
    int found = -1;
    for (int k = 0; k < 2; ++k) {
        // The strict comparison gives a tie to segment 0, for instance when p is nearest to the
        // shared point m_pts[1].
        if (DistSqPointSegment(p, m_pts[k], m_pts[k + 1], value) && value < best) {
            best = value;
            found = k;
        }
    }
    if (found < 0) return 0;
    if (part) *part = found;
    return SetDistance(d, best);
}

// --- text

int CElemText::DistanceTo(const CDPoint& p, int*, double* d) const {
    CDPoint c[4];
    GetCorners(c);
    // The two triangles share the diagonal from c[0] to c[2]. The pick tolerance is not used here,
    // and a point in either one counts as distance 0.
    if (!PointInTriangle(c[0], c[1], c[2], p) && !PointInTriangle(c[2], c[3], c[0], p)) return 0;
    return SetDistance(d, 0.0);
}

int CElemText::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    CDRect box;
    GetBounds(box);
    // Catches a fence that lies wholly inside the box and so meets none of its edges.
    if (box.PtInRect(a, 0) || box.PtInRect(b, 0)) return 1;
    CDPoint c[4];
    box.GetCorners(c);
    // Bottom, left, right, top.
    return (SegmentsMeet(c[0], c[1], a, b) || SegmentsMeet(c[0], c[3], a, b) || SegmentsMeet(c[1], c[2], a, b) ||
            SegmentsMeet(c[3], c[2], a, b))
               ? 1
               : 0;
}

// --- polyline

int CElemPoly::DistanceTo(const CDPoint& p, int* part, double* d) const {
    if (!InWidenedBounds(*this, p)) return 0;
    int index = 0;
    double value = 0;
    // The last argument is 1 for a closed polyline, so that the edge from the last point back to
    // the first takes part, as it does in CrossesSegment.
    if (!NearestPolySegment(GetCount(), m_pts.data(), p, index, value, m_open ? 0 : 1)) return 0;
    if (part) *part = index;
    return SetDistance(d, value);
}

int CElemPoly::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    const int n = GetCount();
    for (int i = 0; i + 1 < n; ++i)
        if (SegmentsMeet(m_pts[static_cast<std::size_t>(i)], m_pts[static_cast<std::size_t>(i) + 1], a, b)) return 1;
    if (!m_open && n > 1 && SegmentsMeet(m_pts.back(), m_pts.front(), a, b)) return 1;
    return 0;
}

// --- ellipse and elliptic arc

int CElemOval::DistanceTo(const CDPoint& p, int*, double* d) const {
    double value, s;
    CDPoint uv;
    if (!RadialEstimate(p, m_center, m_rx, m_ry, m_rotation, value, uv, s)) return 0;
    return SetDistance(d, value);
}

int CElemOval::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    const CDPoint seg[2] = {a, b};
    CDPoint pts[2];
    return IntersectSegmentEllipse(pts, seg, m_center, m_rx, m_ry, m_rotation, 1) > 0 ? 1 : 0;
}

int CElemEArc::DistanceTo(const CDPoint& p, int*, double* d) const {
    double value, s;
    CDPoint uv;
    if (!RadialEstimate(p, m_center, m_rx, m_ry, m_rotation, value, uv, s)) return 0;
    // At the centre no angle can be told, so the arc reports a miss where the full ellipse answers
    // with its shorter semi-axis squared.
    if (s < kTolZero) return 0;
    double e, f;
    GetSweep(e, f);
    const double u = uv.x / s, v = uv.y / s;
    // t is the ellipse parameter, not the plain angle: with u = rx cos t and v = ry sin t, both
    // arguments carry the same factor rx * ry. For rx = 10 and ry = 5 the point (7.07, 3.54) has t
    // = 45 degrees, though its plain angle is about 26.6.
    double t = std::atan2(v * m_rx, u * m_ry);
    while (t < e) t += 2 * kPi;
    // t was raised by whole turns until it is not below e, so a sweep running past a full turn
    // works: with e = 300 and f = 390 degrees, 15 becomes 375 and hits, while 100 becomes 460 and
    // misses.
    if (t > f) return 0;
    return SetDistance(d, value);
}

int CElemEArc::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    const CDPoint seg[2] = {a, b};
    CDPoint pts[2];
    const int n = IntersectSegmentEllipse(pts, seg, m_center, m_rx, m_ry, m_rotation, 1);
    const double s = DirectionAngle(m_center, m_start), e = DirectionAngle(m_center, m_end);
    const double lo = std::min(s, e), hi = std::max(s, e);
    for (int i = 0; i < n; ++i) {
        const double q = DirectionAngle(m_center, pts[i]);
        if (lo <= q && q <= hi) return 1;
    }
    return 0;
}

// --- hatching

int CElemFill::DistanceTo(const CDPoint& p, int* part, double* d) const {
    const double t = GetPickTolerance();
    double best = EMPTY_COORD;
    int found = -1;
    for (int k = 0; k < GetLoopCount(); ++k) {
        const CElemFillLoop& loop = *m_loops[static_cast<std::size_t>(k)];
        CDRect box;
        if (!loop.GetBounds(box) || !box.PtInRect(p, t)) continue;
        int index = 0;
        double value = EMPTY_COORD;
        bool accepted = NearestPolySegment(loop.GetCount(), loop.m_pts.data(), p, index, value, 0) != 0;
        // Inside a loop the distance is 0 however far away its edges are. If p lies in several
        // loops, the strict comparison below keeps the first of them as the part.
        if (loop.Contains(p)) {
            value = 0;
            accepted = true;
        }
        if (accepted && value < best) {
            best = value;
            found = k;
        }
    }
    if (found < 0) return 0;
    if (part) *part = found;
    return SetDistance(d, best);
}

int CElemFill::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    // A fence wholly inside the hatching meets no edge, so its ends are tested first.
    if (ContainsPoint(a, 0) || ContainsPoint(b, 0)) return 1;
    for (const auto& loop : m_loops) {
        const int n = loop->GetCount();
        // The modulo adds the closing edge, with n = 4 from point 3 to point 0. The test n > 1
        // leaves out a loop of one point, whose edge would run from that point to itself.
        for (int i = 0; i < n && n > 1; ++i)
            if (SegmentsMeet(loop->m_pts[static_cast<std::size_t>(i)], loop->m_pts[static_cast<std::size_t>((i + 1) % n)], a, b))
                return 1;
    }
    return 0;
}

}  // namespace tw
