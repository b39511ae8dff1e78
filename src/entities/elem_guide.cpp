// Guideline and measure-mark bodies.
#include "entities/elem_guide.h"

#include "entities/draw_context.h"
#include "entities/element_geometry.h"
#include "entities/pen_palette.h"
#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "entities/stream_codec.h"
#include "geometry/lines.h"
#include "platform/gdi/dc.h"

namespace tw {

using namespace codec;

// The body is 36 bytes, flags then both points, and GetSize adds 12 to that. ReadBody depends on
// the same order.
int CElemCLine::WriteBody(FileObject& f) {
    std::uint8_t b[4 + 32], *p = b;
    Put32(p, m_flags);
    PutPt(p, m_p1);
    PutPt(p, m_p2);
    f.Write(b, sizeof b);
    return 1;
}

int CElemCLine::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 32];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = Get32(p);
    m_p1 = GetPt(p);
    m_p2 = GetPt(p);
    return 1;
}

int CElemCLine::GetBounds(CDRect& box) const {
    const CDPoint pts[2] = {m_p1, m_p2};
    BoundsOfPoints(2, pts, box);
    return 1;
}

void CElemCLine::Move(double dx, double dy) {
    m_p1 = m_p1 + CDPoint{dx, dy};
    m_p2 = m_p2 + CDPoint{dx, dy};
}

void CElemCLine::Scale(const CDPoint& base, double k) {
    m_p1 = ScalePoint(base, k, m_p1);
    m_p2 = ScalePoint(base, k, m_p2);
}

void CElemCLine::Rotate(const CDPoint& centre, double c, double s) {
    m_p1 = RotatePointCosSin(centre, c, s, m_p1);
    m_p2 = RotatePointCosSin(centre, c, s, m_p2);
}

int CElemCLine::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    const CPenPalette& palette = GetPenPalette();
    const gdi::COLORREF colour = palette.Color(DrawnSelected(ctx) ? palette.m_nSelectionIndex : palette.m_nGuidelineIndex);
    gdi::Dc& dc = *ctx->m_pDC;
    // The previous pen is kept and selected again at the end, so that later drawing on this device
    // context does not inherit the dash-dot pen.
    const gdi::Pen old = dc.SelectPen(gdi::Pen{gdi::PS_DASHDOT, 0, colour});
    // Cut near the window first: ends clamped apart turned a far line.
    CDPoint a, b;
    if (ctx->SegmentToDevice(m_p1, m_p2, a, b)) {
        dc.MoveTo(static_cast<int>(a.x), static_cast<int>(a.y));
        dc.LineTo(static_cast<int>(b.x), static_cast<int>(b.y));
    }
    dc.SelectPen(old);
    return 1;
}

int CElemCLine::CrossesSegment(const CDPoint& a, const CDPoint& b) const {
    CDPoint x;
    return IntersectSegments(a.x, a.y, b.x, b.y, m_p1.x, m_p1.y, m_p2.x, m_p2.y, x);
}

int CElemCLine::DistanceTo(const CDPoint& p, int*, double* d) const {
    CDRect box;
    GetBounds(box);
    // A cheap box test, widened by the pick tolerance, rejects far points before the exact
    // distance is computed. *d stays unset on a miss.
    if (!box.PtInRect(p, GetPickTolerance())) return 0;
    double dist = 0;
    if (!DistSqPointSegment(p, m_p1, m_p2, dist)) return 0;
    // A squared distance of 4 is reported as 4.4, so a line measured at 4 is preferred.
    if (d) *d = 1.1 * dist;
    return 1;
}

int CElemCLine::NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    // Squared distances suffice for comparing. On a tie m_p1 is chosen, because m_p2 must be
    // strictly nearer.
    double d1 = PointDistanceSq(p, m_p1), d2 = PointDistanceSq(p, m_p2);
    if (e) *e = this;
    if (q) *q = d2 < d1 ? m_p2 : m_p1;
    if (d) *d = d2 < d1 ? d2 : d1;
    return 1;
}

int CElemCLine::NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d) {
    CDPoint foot;
    // Called for the foot only. Unlike DistanceTo, this method applies neither the tolerance nor
    // the 1.1 factor.
    PointSegmentDistance(m_p1, m_p2, p, foot);
    if (e) *e = this;
    if (q) *q = foot;
    if (d) *d = PointDistanceSq(p, foot);
    return 1;
}

int CElemCLine::GetKeyPoints(CDPoint* out) const {
    // A null out just asks for the count; otherwise it needs room for two points.
    if (out) {
        out[0] = m_p1;
        out[1] = m_p2;
    }
    return 2;
}

int CElemCLine::ProjectPoint(const CDPoint& p, CDPoint* q) const {
    CDPoint r;
    int ok = PerpendicularFoot(p, m_p1, m_p2, r);
    // *q is written even when no foot was found, so the caller must look at the return value
    // before using it.
    if (q) *q = r;
    return ok;
}

// --- measure mark

int CElemMeasure::Draw(CDrawContext* ctx) { return CallDrawBody(*this, ctx); }

CDPoint CElemMeasure::DeltaForLength(double length) const {
    // Guards the division below.
    if (m_length == 0.0) return {0.0, 0.0};
    CDPoint v = m_pts[1] - m_pts[0];
    if (m_mode == Horizontal) v.y = 0.0;
    else if (m_mode == Vertical) v.x = 0.0;
    // Scales the measured vector by the relative change. In Free mode, points (0, 0) and (30, 40)
    // with a measured length of 50 and a wanted length of 100 give (30, 40), which takes the
    // second point to (60, 80). Horizontal and Vertical keep only their own axis.
    return v * ((length - m_length) / m_length);
}

int CElemMeasure::DrawNow(CDrawContext* ctx) {
    // The flag holds only during this Draw, so ordinary redraws run with it at 0.
    m_drawingNow = 1;
    int result = Draw(ctx);
    m_drawingNow = 0;
    return result;
}

}  // namespace tw
