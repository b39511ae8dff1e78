// Draw of the line, arc, circle, arrowhead, polyline, ellipse and elliptic
// arc kinds: pen width from the width table, colour by GetDrawColor through
// the pen cache, points mapped by the draw context (through the transform
// preview while it is on), dashes by the dash table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_poly.h"
#include "entities/line_tables.h"
#include "entities/line_types.h"
#include "entities/pen_palette.h"
#include "geometry/lines.h"
#include "platform/gdi/dc.h"

namespace tw {

namespace {

// truncate(v + 0.5) into the 32-bit range.
int Round(double v) {
    v += 0.5;
    if (!(v == v)) return 0;
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

CDPoint ToReal(gdi::Point p) { return {double(p.x), double(p.y)}; }

DeviceRect ClipBox(const gdi::Dc& dc) {
    const gdi::Rect r = dc.GetClipBox();
    return {r.left, r.top, r.right, r.bottom};
}

// Whether a kind's draw draws nothing now: the raster bands of banded
// printing take no vectors (they come in the final pass).
bool InRasterBand(const CDrawContext& ctx) { return ctx.m_bBandPass && !ctx.m_bVectorsAfterBands; }

// The preview's drawing mode; printers only ever copy.
void SetPreviewMode(gdi::Dc& dc, const CDrawXform& x) {
    dc.SetROP2(dc.IsPrinting() ? gdi::R2_COPYPEN : x.m_nDrawMode);
}

// Steps 2 to 4 of every draw: the pen width, the entity's colour, and the
// vector colour back afterwards for an unselected entity.
class DrawFrame {
public:
    DrawFrame(const CElement& e, CDrawContext& ctx, int widthIndex) : e_(e), ctx_(ctx), dc_(*ctx.m_pDC) {
        width_ = ctx.DocToLogicalLength(LineWidthTable().GetWidth(widthIndex));
        if (!ctx.m_bKeepColor) SetPenColor(dc_, e.GetDrawColor(&ctx));
    }
    ~DrawFrame() {
        if (e_.IsSelected() || ctx_.m_bKeepColor) return;
        const CPenPalette& palette = GetPenPalette();
        SetPenColor(dc_, palette.Color(palette.m_nVectorIndex));
    }
    DrawFrame(const DrawFrame&) = delete;
    DrawFrame& operator=(const DrawFrame&) = delete;

    int Width() const { return width_; }
    gdi::Dc& Dc() { return dc_; }

private:
    const CElement& e_;
    CDrawContext& ctx_;
    gdi::Dc& dc_;
    int width_ = 0;
};

int NextDash(int type, int i) {
    switch (type) {
    case 1: case 2: return i ^ 1;
    case 3: return (i + 1) % 4;
    case 4: return (i + 1) % 6;
    default: return 0;
    }
}

// A solid segment; one that goes far beyond what the device can address is
// cut to the clip box first.
void SolidSegment(gdi::Dc& dc, CDPoint s, CDPoint e) {
    constexpr double kSafe = 1 << 24;
    if (std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(e.x), std::fabs(e.y)}) > kSafe) {
        if (!ClipSegmentToRect(ClipBox(dc), s, e)) {
            dc.MoveTo(Round(e.x), Round(e.y));
            return;
        }
    }
    dc.MoveTo(Round(s.x), Round(s.y));
    dc.LineTo(Round(e.x), Round(e.y));
}

// The pattern of line type 1 to 4 from s to e, starting afresh with a dash at
// s. Every table length is turned into device units plus 0.5, so each step
// advances; a type without a row of the table draws solid.
void DashedSegment(const CDrawContext& ctx, int type, const CDPoint& s, const CDPoint& e) {
    gdi::Dc& dc = *ctx.m_pDC;
    if (type < 1 || type >= CDashTable::kTypes) {
        SolidSegment(dc, s, e);
        return;
    }
    const double total = Distance(s, e);
    const CDPoint u = UnitDirection(s, e);
    int i = 0;
    CDPoint p = s;
    dc.MoveTo(Round(s.x), Round(s.y));
    // A segment reaching far outside the clip box skips the whole periods
    // before its visible part (the dashes there draw nothing anyway).
    double period = 0;
    const int used = CDashTable::EntriesUsed(type);
    for (int k = 0; k < used; ++k) period += ctx.DocToLogicalLengthF(GetDashLength(type, k));
    CDPoint cs = s, ce = e;
    if (!ClipSegmentToRect(ClipBox(dc), cs, ce)) {
        dc.MoveTo(Round(e.x), Round(e.y));
        return;
    }
    const double skip = Distance(s, cs);
    if (period > 0 && skip > 2 * period) {
        p = s + u * (std::floor(skip / period - 1) * period);
        dc.MoveTo(Round(p.x), Round(p.y));
    }
    for (;;) {
        const double before = Distance(s, p);
        const double d = ctx.DocToLogicalLengthF(GetDashLength(type, i));
        p = p + u * d;
        const double along = Distance(s, p);
        // A step lost in the coordinates' precision (or not a number) ends the segment.
        const bool last = !(along < total) || !(along > before);
        if (last) p = e;
        const int x = Round(p.x), y = Round(p.y);
        if (i % 2) dc.MoveTo(x, y);
        else dc.LineTo(x, y);
        i = NextDash(type, i);
        if (last) break;
    }
}

// A flattened curve: a solid one as one polyline (the same line as the
// dash-after-dash steps of line type 0, in one call), else dashed.
void DrawCurvePoints(const CDrawContext& ctx, int type, const std::vector<CDPoint>& pts) {
    gdi::Dc& dc = *ctx.m_pDC;
    if (pts.empty()) return;
    if (type != 0) {
        DrawDashedPolyline(&ctx, dc, type, pts.data(), static_cast<int>(pts.size()));
        return;
    }
    // Kept between calls: a frame flattens thousands of curves.
    thread_local std::vector<gdi::Point> device;
    device.resize(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) device[i] = {Round(pts[i].x), Round(pts[i].y)};
    if (device.size() == 1) device.push_back(device[0]);
    dc.Polyline(device);
    dc.MoveTo(device.back().x, device.back().y);
}

// The arc from the first to the second angle point (counter-clockwise on
// the screen), as DrawArcStyled draws it: flattened in the square's circle,
// nothing for a device radius beyond 65535.
void DrawArcBetween(const CDrawContext& ctx, int type, const CDPoint& centre, double r, gdi::Point first,
                    gdi::Point second) {
    const gdi::Point tl = ctx.DocToLogical(centre - CDPoint{r, r});
    const gdi::Point br = ctx.DocToLogical(centre + CDPoint{r, r});
    const gdi::Rect square{tl.x, tl.y, br.x, br.y};
    if (type != 0) {
        DrawArcStyled(&ctx, *ctx.m_pDC, type, square, first, second);
        return;
    }
    const int radius = square.Width() / 2;
    if (radius > 65535) return;
    const CDPoint c{double(square.left) + radius, double(square.top) + radius};
    thread_local std::vector<CDPoint> pts;  // kept between calls; nothing below flattens again
    TessellateArc(&ctx, *ctx.m_pDC, c, ToReal(second), ToReal(first), radius, pts);
    DrawCurvePoints(ctx, type, pts);
}

}  // namespace

void CElemLine::DrawDashedSegment(CDrawContext* ctx, const CDPoint& s, const CDPoint& e) const {
    if (ctx && ctx->m_pDC) DashedSegment(*ctx, m_style.type, s, e);
}

void CElemPoly::DrawDashedSegment(CDrawContext* ctx, const CDPoint& s, const CDPoint& e) const {
    if (ctx && ctx->m_pDC) DashedSegment(*ctx, m_style.type, s, e);
}

int CElemLine::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    if (InRasterBand(*ctx)) return 1;
    DrawFrame frame(*this, *ctx, m_style.width);
    gdi::Dc& dc = frame.Dc();
    const CDrawXform& x = GetDrawXform();
    CDPoint a, b;
    if (x.m_bOn) {
        a = ToReal(ctx->DocToLogical(x.Apply(m_start)));
        b = ToReal(ctx->DocToLogical(x.Apply(m_end)));
        SetPreviewMode(dc, x);
    } else {
        SetPenStyle(dc, 0, frame.Width());
        a = ToReal(ctx->DocToLogical(m_start));
        b = ToReal(ctx->DocToLogical(m_end));
        if (!ClipSegmentToRect(ClipBox(dc), a, b)) return 1;
        a = {std::trunc(a.x), std::trunc(a.y)};
        b = {std::trunc(b.x), std::trunc(b.y)};
    }
    if (m_style.type != 0) {
        DrawDashedSegment(ctx, a, b);
    } else {
        dc.MoveTo(static_cast<int>(a.x), static_cast<int>(a.y));
        dc.LineTo(static_cast<int>(b.x), static_cast<int>(b.y));
    }
    return 1;
}

int CElemPoly::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    if (InRasterBand(*ctx)) return 1;
    DrawFrame frame(*this, *ctx, m_style.width);
    gdi::Dc& dc = frame.Dc();
    SetPenStyle(dc, 0, frame.Width());
    const CDrawXform& x = GetDrawXform();
    const int n = GetCount();
    const int segments = n - (m_open ? 1 : 0);
    for (int i = 0; i < segments; ++i) {
        CDPoint a = m_pts[static_cast<std::size_t>(i)];
        CDPoint b = m_pts[static_cast<std::size_t>((i + 1) % n)];
        if (x.m_bOn) {
            a = x.Apply(a);
            b = x.Apply(b);
            SetPreviewMode(dc, x);
        }
        const CDPoint s = ToReal(ctx->DocToLogical(a));
        const CDPoint e = ToReal(ctx->DocToLogical(b));
        if (m_style.type != 0) DrawDashedSegment(ctx, s, e);
        else SolidSegment(dc, s, e);
    }
    return 1;
}

int CElemArc::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    if (InRasterBand(*ctx)) return 1;
    DrawFrame frame(*this, *ctx, m_style.width);
    gdi::Dc& dc = frame.Dc();
    const CDrawXform& x = GetDrawXform();
    CDPoint c = m_center, s = m_start, e = m_end;
    double r = m_radius;
    if (x.m_bOn) {
        c = x.Apply(c);
        s = x.Apply(s);
        e = x.Apply(e);
        r = x.ScaleLength(r);
        SetPreviewMode(dc, x);
    } else {
        SetPenStyle(dc, 0, frame.Width());
    }
    gdi::Point first = ctx->DocToLogical(s), second = ctx->DocToLogical(e);
    if (m_direction) std::swap(first, second);
    if (first == second) return 1;
    DrawArcBetween(*ctx, m_style.type, c, r, first, second);
    return 1;
}

int CElemCirc::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    if (InRasterBand(*ctx)) return 1;
    DrawFrame frame(*this, *ctx, m_style.width);
    gdi::Dc& dc = frame.Dc();
    const CDrawXform& x = GetDrawXform();
    CDPoint c = m_center;
    double r = m_radius;
    gdi::Point at;
    if (x.m_bOn) {
        c = x.Apply(c);
        r = x.ScaleLength(r);
        at = ctx->DocToLogical(x.Apply({m_center.x + m_radius, m_center.y}));
        SetPreviewMode(dc, x);
    } else {
        SetPenStyle(dc, 0, frame.Width());
        const gdi::Point tl = ctx->DocToLogical(c - CDPoint{r, r});
        const gdi::Point br = ctx->DocToLogical(c + CDPoint{r, r});
        at = {br.x, static_cast<int>((std::int64_t(tl.y) + br.y) / 2)};
    }
    DrawArcBetween(*ctx, m_style.type, c, r, at, at);
    return 1;
}

int CElemArrow::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    if (InRasterBand(*ctx)) return 1;
    DrawFrame frame(*this, *ctx, m_style.width);
    gdi::Dc& dc = frame.Dc();
    // The arrowhead takes its line type's pen style, not the dash table.
    SetPenStyle(dc, m_style.type, frame.Width());
    const CDrawXform& x = GetDrawXform();
    gdi::Point p[3];
    for (int i = 0; i < 3; ++i) p[i] = ctx->DocToLogical(x.m_bOn ? x.Apply(m_pts[i]) : m_pts[i]);
    if (x.m_bOn) SetPreviewMode(dc, x);
    dc.MoveTo(p[1].x, p[1].y);
    dc.LineTo(p[0].x, p[0].y);
    dc.MoveTo(p[1].x, p[1].y);
    dc.LineTo(p[2].x, p[2].y);
    return 1;
}

namespace {

// The ellipse and the elliptic arc: centre and the two angle points mapped,
// radii in device units (plus 0.5), drawn by DrawEllipseStyled.
void DrawEllipseKind(CDrawContext& ctx, gdi::Dc& dc, int width, int type, CDPoint c, CDPoint first, CDPoint second,
                     double rx, double ry, double rotation) {
    const CDrawXform& x = GetDrawXform();
    if (x.m_bOn) {
        c = x.Apply(c);
        first = x.Apply(first);
        second = x.Apply(second);
        rx = x.ScaleLength(rx);
        ry = x.ScaleLength(ry);
        rotation += x.m_dAngle;
        SetPreviewMode(dc, x);
    } else {
        SetPenStyle(dc, 0, width);
    }
    const CDPoint centre = ToReal(ctx.DocToLogical(c));
    const double a = ctx.DocToLogicalLengthF(rx), b = ctx.DocToLogicalLengthF(ry);
    if (type != 0) {
        DrawEllipseStyled(&ctx, dc, type, centre, ToReal(ctx.DocToLogical(first)), ToReal(ctx.DocToLogical(second)), a,
                          b, rotation);
        return;
    }
    // As DrawEllipseStyled flattens it: the step of half the x semi-axis.
    thread_local std::vector<CDPoint> pts;
    TessellateEllipse(&ctx, dc, centre, ToReal(ctx.DocToLogical(first)), ToReal(ctx.DocToLogical(second)), a, b,
                      rotation, a / 2, pts);
    DrawCurvePoints(ctx, type, pts);
}

}  // namespace

int CElemOval::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    if (InRasterBand(*ctx)) return 1;
    DrawFrame frame(*this, *ctx, m_style.width);
    // Start and end at one point: the whole ellipse.
    const CDPoint at{m_center.x + m_rx, m_center.y};
    DrawEllipseKind(*ctx, frame.Dc(), frame.Width(), m_style.type, m_center, at, at, m_rx, m_ry, m_rotation);
    return 1;
}

int CElemEArc::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    if (InRasterBand(*ctx)) return 1;
    DrawFrame frame(*this, *ctx, m_style.width);
    CDPoint first = m_start, second = m_end;
    if (m_direction) std::swap(first, second);
    DrawEllipseKind(*ctx, frame.Dc(), frame.Width(), m_style.type, m_center, first, second, m_rx, m_ry, m_rotation);
    return 1;
}

}  // namespace tw
