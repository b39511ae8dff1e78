// The kinds' snapping answers: nearest end point, nearest point and key points.
#include <cmath>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_poly.h"
#include "geometry/ellipse.h"
#include "geometry/lines.h"

namespace tw {

namespace {

// Keeps the first of equal candidates: a later one wins only when strictly nearer.
struct Nearest {
    // Keeps a reference to the point, so the point must outlive this object; here it is the
    // caller's argument, used within one call.
    explicit Nearest(const CDPoint& point) : p(point) {}

    const CDPoint& p;
    CDPoint best;
    double dist = EMPTY_COORD;
    bool found = false;

    void Offer(const CDPoint& q) {
        const double d = PointDistanceSq(p, q);
        // The found flag, not the start value of dist, admits the first candidate, so that one is
        // taken at whatever distance it lies.
        if (!found || d < dist) {
            best = q;
            dist = d;
            found = true;
        }
    }
    // With nothing offered it answers 0 and leaves the outputs untouched. The distance handed out
    // is squared, as in AnswerPoint, so answers of different kinds can be compared.
    int Answer(CElement* self, CElement** e, CDPoint* q, double* d) const {
        if (!found) return 0;
        if (e) *e = self;
        if (q) *q = best;
        if (d) *d = dist;
        return 1;
    }
};

// The counterpart of Nearest::Answer for kinds with a single candidate: it cannot fail, and each
// output may be null.
int AnswerPoint(CElement* self, const CDPoint& p, const CDPoint& q, CElement** e, CDPoint* out, double* d) {
    if (e) *e = self;
    if (out) *out = q;
    if (d) *d = PointDistanceSq(p, q);
    return 1;
}

// Nearest point of the edges between consecutive points; the first of equals.
bool NearestOnEdges(const CDPoint& p, const std::vector<CDPoint>& pts, bool closed, Nearest& best) {
    const int n = static_cast<int>(pts.size());
    // Four points give 3 edges when open and 4 when closed; a single point gives none, so nothing
    // is offered for it.
    const int edges = n < 2 ? 0 : (closed ? n : n - 1);
    for (int i = 0; i < edges; ++i) {
        const CDPoint& a = pts[static_cast<std::size_t>(i)];
        // The remainder matters for the closing edge only: with n = 4, i = 3 joins point 3 to
        // point 0.
        const CDPoint& b = pts[static_cast<std::size_t>((i + 1) % n)];
        CDPoint foot;
        PointSegmentDistance(a, b, p, foot);
        // Offer measures the squared distance to the foot itself, so the result of
        // PointSegmentDistance is not needed.
        best.Offer(foot);
    }
    // Tells whether best holds anything at all, including points offered before this call.
    return best.found;
}

// Where the segment from the centre to (cx + a, cy) meets the ellipse.
CDPoint EllipseFallback(const CDPoint& centre, double a, double b, double rotation) {
    const CDPoint seg[2] = {centre, {centre.x + a, centre.y}};
    CDPoint pts[2];
    if (IntersectSegmentEllipse(pts, seg, centre, a, b, rotation, 1) > 0) return pts[0];
    // No crossing reported: the far end of the segment serves instead. Without rotation it is the
    // end of the first axis and so lies on the ellipse.
    return seg[1];
}

}  // namespace

// --- line

int CElemLine::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    Nearest n(p);
    // The start goes first, so it wins when both ends are equally far from p.
    n.Offer(m_start);
    n.Offer(m_end);
    return n.Answer(this, e, q, d);
}

int CElemLine::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    CDPoint foot;
    PointSegmentDistance(m_start, m_end, p, foot);
    return AnswerPoint(this, p, foot, e, q, d);
}

int CElemLine::GetKeyPoints(CDPoint* out) const {
    if (out) {
        out[0] = m_start;
        out[1] = m_end;
    }
    return 2;
}

// --- arc

int CElemArc::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    Nearest n(p);
    // The centre counts as a snapping point beside the two ends; being offered first, it wins a
    // tie.
    n.Offer(m_center);
    n.Offer(m_start);
    n.Offer(m_end);
    return n.Answer(this, e, q, d);
}

int CElemArc::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    CDPoint r;
    PointAlongLine(m_center, p, m_radius, r);
    // The candidate was found from the centre and radius alone, without regard to the sweep. When
    // ContainsPoint refuses it there is no answer; the arc's ends are not tried instead.
    if (!ContainsPoint(r, 2.0)) return 0;
    return AnswerPoint(this, p, r, e, q, d);
}

int CElemArc::GetKeyPoints(CDPoint* out) const {
    if (out) {
        out[0] = m_center;
        out[1] = m_start;
        out[2] = m_end;
    }
    return 3;
}

// --- circle

int CElemCirc::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    // A circle has no ends, so its centre is the one answer, however far p is from it.
    return AnswerPoint(this, p, m_center, e, q, d);
}

int CElemCirc::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    CDPoint r;
    PointAlongLine(m_center, p, m_radius, r);
    return AnswerPoint(this, p, r, e, q, d);
}

// A given out needs room for five points: the centre, then the ends of the axes. Centre (10, 10)
// with radius 5 gives (10, 10), (5, 10), (10, 15), (15, 10) and (10, 5).
int CElemCirc::GetKeyPoints(CDPoint* out) const {
    if (out) {
        const double cx = m_center.x, cy = m_center.y, r = m_radius;
        out[0] = m_center;
        out[1] = {cx - r, cy};
        out[2] = {cx, cy + r};
        out[3] = {cx + r, cy};
        out[4] = {cx, cy - r};
    }
    return 5;
}

// --- polyline

int CElemPoly::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    Nearest n(p);
    // Each vertex counts, not just the two ends; with an empty list Answer gives 0.
    for (const CDPoint& v : m_pts) n.Offer(v);
    return n.Answer(this, e, q, d);
}

// Fewer than two vertices: no segment, no answer.
int CElemPoly::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    Nearest n(p);
    // The closing segment takes part only when m_open is 0.
    if (!NearestOnEdges(p, m_pts, m_open == 0, n)) return 0;
    return n.Answer(this, e, q, d);
}

int CElemPoly::GetKeyPoints(CDPoint* out) const {
    // A single vertex still gives two key points, which are then equal.
    if (m_pts.empty()) return 0;
    if (out) {
        out[0] = m_pts.front();
        out[1] = m_pts.back();
    }
    return 2;
}

// --- ellipse

int CElemOval::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    return AnswerPoint(this, p, m_center, e, q, d);
}

int CElemOval::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    CDPoint r;
    // The second argument is a point found for the curve by EllipseFallback, since a full ellipse
    // stores none; the elliptic arc passes its m_start there.
    NearestPointOnEllipse(m_center, EllipseFallback(m_center, m_rx, m_ry, m_rotation), m_rx, m_ry, m_rotation, p, p,
                          r);
    return AnswerPoint(this, p, r, e, q, d);
}

int CElemOval::GetKeyPoints(CDPoint* out) const {
    if (out) {
        const CDPoint c = m_center;
        out[0] = c;
        if (m_rotation != 0.0) {
            // u runs along the first axis and v is u turned by a quarter, so no second cosine and
            // sine are needed. A rotation of 90 degrees gives u = (0, 1) and v = (-1, 0), up to
            // rounding.
            const CDPoint u{std::cos(m_rotation), std::sin(m_rotation)}, v{-u.y, u.x};
            out[1] = c + u * m_rx;
            out[2] = c + v * m_ry;
            out[3] = c - u * m_rx;
            out[4] = c - v * m_ry;
        } else {
            out[1] = {c.x - m_rx, c.y};
            out[2] = {c.x, c.y + m_ry};
            out[3] = {c.x + m_rx, c.y};
            out[4] = {c.x, c.y - m_ry};
        }
    }
    return 5;
}

// --- elliptic arc

int CElemEArc::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    Nearest n(p);
    // The same order as for a circular arc: the centre first, then start and end.
    n.Offer(m_center);
    n.Offer(m_start);
    n.Offer(m_end);
    return n.Answer(this, e, q, d);
}

// The sweep plays no part: the point may lie outside the arc.
int CElemEArc::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    CDPoint r;
    NearestPointOnEllipse(m_center, m_start, m_rx, m_ry, m_rotation, p, p, r);
    return AnswerPoint(this, p, r, e, q, d);
}

int CElemEArc::GetKeyPoints(CDPoint* out) const {
    if (out) {
        out[0] = m_center;
        out[1] = m_start;
        out[2] = m_end;
    }
    return 3;
}

// --- hatching

int CElemFill::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    Nearest n(p);
    // One Nearest runs through the loops, skipping null ones, so the nearest vertex of the whole
    // hatching wins and the earlier loop wins a tie.
    for (const auto& loop : m_loops)
        if (loop)
            for (const CDPoint& v : loop->m_pts) n.Offer(v);
    return n.Answer(this, e, q, d);
}

// A hatching without points has no answer.
int CElemFill::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    Nearest n(p);
    // Loops are passed as open, so only edges between stored neighbours count; a loop whose last
    // point repeats its first is covered all round. The single answers are ignored because n
    // gathers the result over the loops.
    for (const auto& loop : m_loops)
        if (loop) NearestOnEdges(p, loop->m_pts, false, n);
    return n.Answer(this, e, q, d);
}

}  // namespace tw
