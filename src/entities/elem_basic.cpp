// Line, arc, circle and arrowhead bodies.
#include "entities/elem_basic.h"

#include <cmath>
#include <utility>

#include "entities/element_geometry.h"
#include "entities/services.h"
#include "entities/stream_codec.h"

namespace tw {

using namespace codec;

// Angles grow counter-clockwise as seen on the screen: y points down, so its difference is
// negated. A point straight above the centre gives pi/2. The negative half of atan2's range is
// raised by a full turn, so no result is below zero.
double ScreenAngle(const CDPoint& c, const CDPoint& p) {
    double a = std::atan2(-(p.y - c.y), p.x - c.x);
    if (a < 0) a += 2 * kPi;
    return a;
}

// --- line

int CElemLine::WriteBody(FileObject& f) {
    // Three 32-bit values and five doubles make 12 + 40 = 52 bytes. The order of the puts is the
    // record's layout, and ReadBody must take the fields in the same order.
    std::uint8_t b[4 + 48], *p = b;
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    PutPt(p, m_start);
    PutPt(p, m_end);
    PutD(p, m_style.measured);
    f.Write(b, sizeof b);
    return 1;
}

int CElemLine::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 48];
    // The whole record is fetched before the first field is assigned, so the element changes only
    // once this call has returned.
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = Get32(p);
    m_style.type = Get32(p);
    m_style.width = Get32(p);
    m_start = GetPt(p);
    m_end = GetPt(p);
    m_style.measured = GetD(p);
    return 1;
}

int CElemLine::GetBounds(CDRect& box) const {
    const CDPoint pts[2] = {m_start, m_end};
    BoundsOfPoints(2, pts, box);
    return 1;
}

void CElemLine::Move(double dx, double dy) {
    const CDPoint d{dx, dy};
    m_start = m_start + d;
    m_end = m_end + d;
}

void CElemLine::Scale(const CDPoint& base, double k) {
    m_start = ScalePoint(base, k, m_start);
    m_end = ScalePoint(base, k, m_end);
}

void CElemLine::Rotate(const CDPoint& centre, double c, double s) {
    m_start = RotatePointCosSin(centre, c, s, m_start);
    m_end = RotatePointCosSin(centre, c, s, m_end);
}

void CElemLine::Mirror(int kind, int width, int height, double x0, double y0) {
    MirrorPoint(m_start, kind, width, height, x0, y0);
    MirrorPoint(m_end, kind, width, height, x0, y0);
}

// q receives the helper's point even when the result is 0, so callers must test the result before
// using it. A null q asks for the result alone.
int CElemLine::ProjectPoint(const CDPoint& p, CDPoint* q) const {
    CDPoint r;
    int ok = PerpendicularFoot(p, m_start, m_end, r);
    if (q) *q = r;
    return ok;
}

// --- arc

int CElemArc::WriteBody(FileObject& f) {
    std::uint8_t b[4 + 72], *p = b;
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    PutPt(p, m_center);
    PutD(p, m_radius);
    PutPt(p, m_start);
    PutPt(p, m_end);
    PutD(p, m_style.measured);
    f.Write(b, sizeof b);
    return 1;
}

int CElemArc::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 72];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = Get32(p);
    m_style.type = Get32(p);
    m_style.width = Get32(p);
    m_center = GetPt(p);
    m_radius = GetD(p);
    m_start = GetPt(p);
    m_end = GetPt(p);
    m_style.measured = GetD(p);
    // The direction is not part of the record. Resetting it keeps an old value from surviving in a
    // reused object, and ContainsPoint then sweeps from start to end.
    m_direction = 0;
    return 1;
}

// The box of a curve is set by its two ends and by those of the circle's four axis extremes that
// the sweep runs through, so only these are added.
int CElemArc::GetBounds(CDRect& box) const {
    double a1 = ScreenAngle(m_center, m_start);
    double a2 = ScreenAngle(m_center, m_end);
    // The sweep is kept ascending even across angle zero: from 300 to 60 degrees it becomes 300 to
    // 420.
    if (a2 < a1) a2 += 2 * kPi;
    const CDPoint ends[2] = {m_start, m_end};
    BoundsOfPoints(2, ends, box);
    // An axis angle is tried a second time one turn later, for sweeps that run past zero. The
    // comparisons can be strict because an end lying on an axis is already in the box.
    auto passes = [&](double q) { return (a1 < q && q < a2) || (a1 < q + 2 * kPi && q + 2 * kPi < a2); };
    const double cx = m_center.x, cy = m_center.y, r = m_radius;
    // The top of the circle is at cy - r, since y grows downward.
    if (passes(kPi / 2)) box.AddPoint(cx, cy - r);
    if (passes(kPi)) box.AddPoint(cx - r, cy);
    if (passes(3 * kPi / 2)) box.AddPoint(cx, cy + r);
    if (passes(2 * kPi)) box.AddPoint(cx + r, cy);
    return 1;
}

// The whole circle's box and the two ends (which need not lie on it).
int CElemArc::GetCullBounds(CDRect& box) const {
    // Scale with a negative factor leaves a negative radius; without the absolute value the box's
    // corners would change places.
    const double r = std::abs(m_radius);
    // With a NaN or infinite value no usable box exists, so 0 is returned and box stays untouched.
    if (!std::isfinite(r) || !std::isfinite(m_center.x) || !std::isfinite(m_center.y) || !std::isfinite(m_start.x) ||
        !std::isfinite(m_start.y) || !std::isfinite(m_end.x) || !std::isfinite(m_end.y))
        return 0;
    box = CDRect(m_center.x - r, m_center.y - r, m_center.x + r, m_center.y + r);
    box.AddPoint(m_start.x, m_start.y);
    box.AddPoint(m_end.x, m_end.y);
    return 1;
}

void CElemArc::Move(double dx, double dy) {
    const CDPoint d{dx, dy};
    m_center = m_center + d;
    m_start = m_start + d;
    m_end = m_end + d;
}

void CElemArc::Scale(const CDPoint& base, double k) {
    m_center = ScalePoint(base, k, m_center);
    m_start = ScalePoint(base, k, m_start);
    m_end = ScalePoint(base, k, m_end);
    // The radius must follow the same factor as the points, or the ends would no longer lie at its
    // distance from the centre.
    m_radius *= k;
}

// The radius stays as it is, which holds only while c and s are the cosine and sine of one angle.
void CElemArc::Rotate(const CDPoint& centre, double c, double s) {
    m_center = RotatePointCosSin(centre, c, s, m_center);
    m_start = RotatePointCosSin(centre, c, s, m_start);
    m_end = RotatePointCosSin(centre, c, s, m_end);
}

void CElemArc::Mirror(int kind, int width, int height, double x0, double y0) {
    // Leaving here for other kinds also skips the exchange of the ends below, so the arc stays
    // exactly as it was.
    if (kind < 0 || kind > 3) return;
    MirrorPoint(m_center, kind, width, height, x0, y0);
    MirrorPoint(m_start, kind, width, height, x0, y0);
    MirrorPoint(m_end, kind, width, height, x0, y0);
    // A reflection reverses the sense of turn. A quarter from 0 to 90 degrees mirrored left to
    // right has ends at 180 and 90; unswapped, it would sweep the other 270 degrees.
    SwapPoints(m_start, m_end);
}

// Tests the filled sector between the centre and the arc, not nearness to the curve. The margin
// lengthens the radius only and does not widen the angles.
int CElemArc::ContainsPoint(const CDPoint& p, double margin) const {
    CDPoint d = p - m_center;
    double rm = m_radius + margin;
    if (d.x * d.x + d.y * d.y > rm * rm) return 0;
    double a = ScreenAngle(m_center, p);
    double s = ScreenAngle(m_center, m_start);
    double e = ScreenAngle(m_center, m_end);
    // A non-zero direction means the arc runs the other way, so the ends trade roles before the
    // sweep is made ascending.
    if (m_direction != 0) std::swap(s, e);
    if (e < s) e += 2 * kPi;
    return ((s <= a && a <= e) || (s <= a + 2 * kPi && a + 2 * kPi <= e)) ? 1 : 0;
}

// Only the centre and radius enter the reckoning, so the point found is not limited to the sweep
// between the ends.
int CElemArc::ProjectPoint(const CDPoint& p, CDPoint* q) const {
    CDPoint r;
    int ok = PointAtDistance(p, m_center, m_radius, r);
    if (q) *q = r;
    return ok;
}

// --- circle

int CElemCirc::WriteBody(FileObject& f) {
    std::uint8_t b[4 + 40], *p = b;
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    PutPt(p, m_center);
    PutD(p, m_radius);
    PutD(p, m_style.measured);
    f.Write(b, sizeof b);
    return 1;
}

int CElemCirc::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 40];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = Get32(p);
    m_style.type = Get32(p);
    m_style.width = Get32(p);
    m_center = GetPt(p);
    m_radius = GetD(p);
    m_style.measured = GetD(p);
    return 1;
}

int CElemCirc::GetBounds(CDRect& box) const {
    box = CDRect(m_center.x - m_radius, m_center.y - m_radius, m_center.x + m_radius, m_center.y + m_radius);
    return 1;
}

void CElemCirc::Move(double dx, double dy) { m_center = m_center + CDPoint{dx, dy}; }

void CElemCirc::Scale(const CDPoint& base, double k) {
    m_center = ScalePoint(base, k, m_center);
    m_radius *= k;
}

// Turning a circle moves only its centre; the radius needs no change.
void CElemCirc::Rotate(const CDPoint& centre, double c, double s) { m_center = RotatePointCosSin(centre, c, s, m_center); }

void CElemCirc::Mirror(int kind, int width, int height, double x0, double y0) {
    MirrorPoint(m_center, kind, width, height, x0, y0);
}

// The whole disc counts, its widened rim included; comparing squares spares the root.
int CElemCirc::ContainsPoint(const CDPoint& p, double margin) const {
    CDPoint d = p - m_center;
    double rm = m_radius + margin;
    return (d.x * d.x + d.y * d.y <= rm * rm) ? 1 : 0;
}

int CElemCirc::ProjectPoint(const CDPoint& p, CDPoint* q) const {
    CDPoint r;
    int ok = PointAtDistance(p, m_center, m_radius, r);
    if (q) *q = r;
    return ok;
}

// --- arrowhead

int CElemArrow::WriteBody(FileObject& f) {
    std::uint8_t b[4 + 56], *p = b;
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    // The buffer leaves 48 bytes after the three 32-bit values, exactly three points, so m_pts
    // cannot grow without it.
    for (const CDPoint& q : m_pts) PutPt(p, q);
    f.Write(b, sizeof b);
    return 1;
}

// This record carries no measured value, so m_style.measured keeps whatever it held before.
int CElemArrow::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 56];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = Get32(p);
    m_style.type = Get32(p);
    m_style.width = Get32(p);
    for (CDPoint& q : m_pts) q = GetPt(p);
    return 1;
}

int CElemArrow::GetBounds(CDRect& box) const {
    BoundsOfPoints(3, m_pts, box);
    return 1;
}

void CElemArrow::Move(double dx, double dy) {
    for (CDPoint& q : m_pts) q = q + CDPoint{dx, dy};
}

void CElemArrow::Scale(const CDPoint& base, double k) {
    for (CDPoint& q : m_pts) q = ScalePoint(base, k, q);
}

void CElemArrow::Rotate(const CDPoint& centre, double c, double s) {
    for (CDPoint& q : m_pts) q = RotatePointCosSin(centre, c, s, q);
}

// The points keep their places in the array, so their order of turn is reversed by a reflection.
void CElemArrow::Mirror(int kind, int width, int height, double x0, double y0) {
    for (CDPoint& q : m_pts) MirrorPoint(q, kind, width, height, x0, y0);
}

}  // namespace tw
