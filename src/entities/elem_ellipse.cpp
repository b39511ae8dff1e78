// Ellipse and elliptic-arc bodies.
#include "entities/elem_ellipse.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "entities/element_geometry.h"
#include "entities/services.h"
#include "entities/stream_codec.h"

namespace tw {

using namespace codec;

namespace {

// Stores, transforms and tests the full ellipse and the arc cut from one, both held as a centre,
// two semi-axes and the angle m_rotation. Containment tests and EllipseParam first go through
// ToOwnAxes, which makes the ellipse axis-parallel about the origin. The arc also keeps two end
// points, which GetSweep turns into a parameter range for GetBounds and ContainsPoint. That range
// is worked out afresh on each call, so an edit must change centre, ends, radii and rotation
// together.
constexpr double kTwoPi = 2 * kPi;

// (p - centre) turned by -rotation.
CDPoint ToOwnAxes(const CDPoint& p, const CDPoint& centre, double rotation) {
    CDPoint d = p - centre;
    // Negating only the sine reverses the turn; PointAt uses the plain sine for the way back. At
    // rotation pi/2, a point 4 along y from the centre becomes (4, 0).
    return RotateVectorSinCos(d.x, d.y, -std::sin(rotation), std::cos(rotation));
}

// The edge counts as inside. With rx 4, ry 2 and m 1, (5, 0) passes and (0, 3.1) fails.
int InsideWidened(const CDPoint& uv, double rx, double ry, double m) {
    double a = uv.x / (rx + m), b = uv.y / (ry + m);
    return (a * a + b * b <= 1.0) ? 1 : 0;
}

}  // namespace

// Gives the parameter t of (rx cos t, ry sin t), not the geometric angle. With rx 4 and ry 2, the
// own-axes point (2, 1) yields atan2(4, 4) = pi/4, though it lies at about 27 degrees.
double EllipseParam(const CDPoint& q, const CDPoint& centre, double rx, double ry, double rotation) {
    CDPoint uv = ToOwnAxes(q, centre, rotation);
    return std::atan2(uv.y * rx, uv.x * ry);
}

// --- ellipse

int CElemOval::WriteBody(FileObject& f) {
    // Three 4-byte integers, a 16-byte centre and four doubles make 60 bytes. The Put calls take
    // no offset, so their order is the layout and ReadBody must repeat it.
    std::uint8_t b[4 + 56], *p = b;
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    PutPt(p, m_center);
    PutD(p, m_style.measured);
    PutD(p, m_rx);
    PutD(p, m_ry);
    PutD(p, m_rotation);
    f.Write(b, sizeof b);
    return 1;
}

int CElemOval::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 56];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = Get32(p);
    m_style.type = Get32(p);
    m_style.width = Get32(p);
    m_center = GetPt(p);
    m_style.measured = GetD(p);
    m_rx = GetD(p);
    m_ry = GetD(p);
    m_rotation = GetD(p);
    return 1;
}

int CElemOval::GetBounds(CDRect& box) const {
    double c = std::cos(m_rotation), s = std::sin(m_rotation);
    // Half the extent along x, exact for a turned ellipse: rx 4 and ry 2 at pi/2 give ax 2 and ay
    // 4.
    double ax = std::sqrt(m_rx * m_rx * c * c + m_ry * m_ry * s * s);
    double ay = std::sqrt(m_rx * m_rx * s * s + m_ry * m_ry * c * c);
    box = CDRect(m_center.x - ax, m_center.y - ay, m_center.x + ax, m_center.y + ay);
    return 1;
}

// The circle of the longer axis holds the ellipse however it is turned.
int CElemOval::GetCullBounds(CDRect& box) const {
    const double r = std::max(std::abs(m_rx), std::abs(m_ry));
    // Infinite or NaN geometry returns 0 and leaves box untouched.
    if (!std::isfinite(r) || !std::isfinite(m_center.x) || !std::isfinite(m_center.y)) return 0;
    box = CDRect(m_center.x - r, m_center.y - r, m_center.x + r, m_center.y + r);
    return 1;
}

void CElemOval::Move(double dx, double dy) { m_center = m_center + CDPoint{dx, dy}; }

void CElemOval::Scale(const CDPoint& base, double k) {
    m_center = ScalePoint(base, k, m_center);
    m_rx *= k;
    m_ry *= k;
}

void CElemOval::Rotate(const CDPoint& centre, double c, double s) {
    m_center = RotatePointCosSin(centre, c, s, m_center);
    m_rotation = AddTurnsWhileNegative(m_rotation - std::atan2(s, c));
}

void CElemOval::Mirror(int kind, int width, int height, double x0, double y0) {
    if (kind < 0 || kind > 3) return;
    MirrorPoint(m_center, kind, width, height, x0, y0);
    // A left-right mirror would strictly give pi minus the angle, but a half turn maps an ellipse
    // onto itself, so negating it serves every kind. The added whole turns change only the number
    // kept.
    m_rotation = (kind == 0 || kind == 2) ? kTwoPi - m_rotation : 2 * kTwoPi - m_rotation;
}

void CElemOval::FlipY(double y0) {
    m_center.y = 2 * y0 - m_center.y;
    // Reflects about y = y0 without going through Mirror. An angle of pi/6 becomes 11pi/6, and a
    // second flip restores it.
    m_rotation = kTwoPi - m_rotation;
}

int CElemOval::ContainsPoint(const CDPoint& p, double margin) const {
    return InsideWidened(ToOwnAxes(p, m_center, m_rotation), m_rx, m_ry, margin);
}

int CElemOval::ProjectPoint(const CDPoint& p, CDPoint* q) const {
    CDPoint r;
    if (!ProjectOntoEllipse(p, m_center, m_rx, m_ry, m_rotation, r)) return 0;
    if (q) *q = r;
    return 1;
}

// --- elliptic arc

int CElemEArc::WriteBody(FileObject& f) {
    // 92 bytes, with the two ends between the measured width and the radii; m_direction is not
    // written.
    std::uint8_t b[4 + 88], *p = b;
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    PutPt(p, m_center);
    PutD(p, m_style.measured);
    PutPt(p, m_start);
    PutPt(p, m_end);
    PutD(p, m_rx);
    PutD(p, m_ry);
    PutD(p, m_rotation);
    f.Write(b, sizeof b);
    return 1;
}

int CElemEArc::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 88];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = Get32(p);
    m_style.type = Get32(p);
    m_style.width = Get32(p);
    m_center = GetPt(p);
    m_style.measured = GetD(p);
    m_start = GetPt(p);
    m_end = GetPt(p);
    m_rx = GetD(p);
    m_ry = GetD(p);
    m_rotation = GetD(p);
    // The body carries no direction, so an object being reused must drop its old one.
    m_direction = 0;
    return 1;
}

CDPoint CElemEArc::PointAt(double t) const {
    CDPoint v = RotateVectorSinCos(m_rx * std::cos(t), m_ry * std::sin(t), std::sin(m_rotation), std::cos(m_rotation));
    return m_center + v;
}

// Yields e in [0, 2pi) and f at or above e. Parameters grow clockwise on the screen while the arc
// runs counter-clockwise, so the range opens at the arc's end and closes at its start. A start at
// 0 and an end at the top (-pi/2) give 3pi/2 to 2pi.
void CElemEArc::GetSweep(double& e, double& f) const {
    const CDPoint& a = m_direction ? m_end : m_start;
    const CDPoint& b = m_direction ? m_start : m_end;
    e = EllipseParam(b, m_center, m_rx, m_ry, m_rotation);
    if (e < 0) e += kTwoPi;
    f = EllipseParam(a, m_center, m_rx, m_ry, m_rotation);
    while (f < e) f += kTwoPi;
}

int CElemEArc::GetBounds(CDRect& box) const {
    const CDPoint ends[2] = {m_start, m_end};
    BoundsOfPoints(2, ends, box);
    double e, f;
    GetSweep(e, f);
    const double c = std::cos(m_rotation), s = std::sin(m_rotation);
    // Parameters of the smallest x, largest y, largest x and smallest y of the whole ellipse,
    // where the derivative of PointAt's coordinate is zero.
    const double extremes[4] = {std::atan2(m_ry * s, -m_rx * c), std::atan2(m_ry * c, m_rx * s),
                                std::atan2(-m_ry * s, m_rx * c), std::atan2(-m_ry * c, -m_rx * s)};
    for (double t : extremes) {
        while (t < e) t += kTwoPi;
        // Only extremes within the sweep widen the box of the ends. For rx 4, ry 2, no rotation
        // and a sweep of pi/4 to 3pi/4, just pi/2 counts and raises the largest y from 1.41 to 2.
        if (t < f) {
            CDPoint q = PointAt(t);
            box.AddPoint(q.x, q.y);
        }
    }
    return 1;
}

void CElemEArc::Move(double dx, double dy) {
    const CDPoint d{dx, dy};
    m_center = m_center + d;
    m_start = m_start + d;
    m_end = m_end + d;
}

void CElemEArc::Scale(const CDPoint& base, double k) {
    m_center = ScalePoint(base, k, m_center);
    m_start = ScalePoint(base, k, m_start);
    m_end = ScalePoint(base, k, m_end);
    m_rx *= k;
    m_ry *= k;
}

void CElemEArc::Rotate(const CDPoint& centre, double c, double s) {
    m_center = RotatePointCosSin(centre, c, s, m_center);
    m_start = RotatePointCosSin(centre, c, s, m_start);
    m_end = RotatePointCosSin(centre, c, s, m_end);
    // The ends were turned above, and GetSweep measures them in the ellipse's own axes, so the
    // axes must turn by the same amount.
    m_rotation = AddTurnsWhileNegative(m_rotation - std::atan2(s, c));
}

void CElemEArc::Mirror(int kind, int width, int height, double x0, double y0) {
    if (kind < 0 || kind > 3) return;
    MirrorPoint(m_center, kind, width, height, x0, y0);
    MirrorPoint(m_start, kind, width, height, x0, y0);
    MirrorPoint(m_end, kind, width, height, x0, y0);
    // A reflection reverses the running sense; exchanging the ends keeps the same piece of curve
    // under either value of m_direction.
    std::swap(m_start, m_end);
    m_rotation = (kind == 0 || kind == 2) ? kPi - m_rotation : kTwoPi - m_rotation;
    m_rotation = ReduceAngle(m_rotation);
}

void CElemEArc::FlipY(double y0) {
    m_center.y = 2 * y0 - m_center.y;
    m_start.y = 2 * y0 - m_start.y;
    m_end.y = 2 * y0 - m_end.y;
    m_rotation = kTwoPi - m_rotation;
    std::swap(m_start, m_end);
}

// Tests the sector between centre and curve. The margin widens the outer edge, not the two ends of
// the sweep.
int CElemEArc::ContainsPoint(const CDPoint& p, double margin) const {
    CDPoint uv = ToOwnAxes(p, m_center, m_rotation);
    if (!InsideWidened(uv, m_rx, m_ry, margin)) return 0;
    double g = std::hypot(uv.x / m_rx, uv.y / m_ry);
    // At the centre no direction exists to compare with the sweep, and the divisions by g below
    // would fail.
    if (g < kTolZero) return 0;
    double e, f;
    GetSweep(e, f);
    double t = std::atan2((uv.y / g) * m_rx, (uv.x / g) * m_ry);
    while (t < e) t += kTwoPi;
    return t <= f ? 1 : 0;
}

// Projects onto the whole ellipse without consulting the sweep, so the point may lie beyond the
// arc's ends. On failure q is left as it was.
int CElemEArc::ProjectPoint(const CDPoint& p, CDPoint* q) const {
    CDPoint r;
    if (!ProjectOntoEllipse(p, m_center, m_rx, m_ry, m_rotation, r)) return 0;
    if (q) *q = r;
    return 1;
}

}  // namespace tw
