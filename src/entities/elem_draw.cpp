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
#include "entities/elem_list_testing.h"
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

// truncate(v) into the 32-bit range.
int Whole(double v) { return Round(std::trunc(v) - 0.5); }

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
        if (e_.DrawnSelected(&ctx_) || ctx_.m_bKeepColor) return;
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

// The period of a line type's pattern in device units (0 for none).
double DashPeriod(const CDrawContext& ctx, int type) {
    if (type < 1 || type >= CDashTable::kTypes) return 0;
    double period = 0;
    const int used = CDashTable::EntriesUsed(type);
    for (int k = 0; k < used; ++k) period += ctx.DocToLogicalLengthF(GetDashLength(type, k));
    return period;
}

// The start of a dashed segment whose first lead device units were cut
// away: moved back to where its pattern would begin a period, so that the
// dashes stay where the whole segment puts them.
CDPoint PatternStart(const CDrawContext& ctx, int type, const CDPoint& s, const CDPoint& e, double lead) {
    const double period = DashPeriod(ctx, type);
    if (!(lead > 0) || !(period > 0)) return s;
    const double back = std::fmod(lead, period);
    if (!(back < 65536)) return s;
    return s - UnitDirection(s, e) * back;
}

// Calls draw with each run of a flattened curve (device units) that lies
// near the window, its chords cut to the near box; the whole curve where
// all of it is near.
template <typename Draw>
void ForEachNearRun(const CDrawContext& ctx, const std::vector<CDPoint>& pts, Draw draw) {
    double l, t, r, b;
    ctx.NearBox(l, t, r, b);
    auto near = [&](const CDPoint& p) { return p.x >= l && p.x <= r && p.y >= t && p.y <= b; };
    if (std::all_of(pts.begin(), pts.end(), near)) {
        draw(pts);
        return;
    }
    const CDRect box{l, t, r, b};
    thread_local std::vector<CDPoint> run;
    run.clear();
    for (std::size_t i = 1; i < pts.size(); ++i) {
        CDPoint p = pts[i - 1], q = pts[i];
        if (!CutSegmentToBox(box, p, q)) continue;
        if (!run.empty() && (run.back().x != p.x || run.back().y != p.y)) {
            draw(run);
            run.clear();
        }
        if (run.empty()) run.push_back(p);
        run.push_back(q);
    }
    if (!run.empty()) draw(run);
}

// A flattened curve: a solid one as one polyline (the same line as the
// dash-after-dash steps of line type 0, in one call), else dashed. Chords
// reaching far out are cut near the window first.
void DrawCurvePoints(const CDrawContext& ctx, int type, const std::vector<CDPoint>& all) {
    gdi::Dc& dc = *ctx.m_pDC;
    if (all.empty()) return;
    ForEachNearRun(ctx, all, [&](const std::vector<CDPoint>& pts) {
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
    });
}

bool g_coarseSmallCurves = true;

// On the screen, a solid thin curve less than 16 pixels across is
// flattened at the display's step for the radius it has there (never more
// chords than the step of elsewhere gives), and each chord is set as a
// short line: a few pixels through Qt's polygon path cost more than their
// flattening. Printing and the raster burns flatten as before.
constexpr double kSmallCurve = 8;  // device radius

bool SmallOnScreen(const CDrawContext& ctx, int type, double radius) {
    if (!ctx.m_bScreen || type != 0 || !g_coarseSmallCurves || GetDrawXform().m_bOn || !(radius < kSmallCurve))
        return false;
    const gdi::Pen& pen = ctx.m_pDC->GetCurrentPen();
    return (pen.style & gdi::PS_STYLE_MASK) == gdi::PS_SOLID && !(pen.style & gdi::PS_GEOMETRIC) && pen.width <= 1;
}

double SmallCurveStep(const CDrawContext& ctx, double radius, double stepRadius) {
    const double step = radius < 1 ? kPi / 2 : radius < 2 ? kPi / 4 : kPi / 8;
    return std::max(step, DeviceArcStep(&ctx, *ctx.m_pDC, stepRadius));
}

// The chords one after the other; a curve within one pixel as before (a dot).
void DrawSmallCurve(const CDrawContext& ctx, const std::vector<CDPoint>& pts) {
    gdi::Dc& dc = *ctx.m_pDC;
    thread_local std::vector<gdi::Point> device;
    device.clear();
    for (const CDPoint& p : pts) {
        const gdi::Point q{Round(p.x), Round(p.y)};
        if (device.empty() || q != device.back()) device.push_back(q);
    }
    if (device.size() < 2) {
        DrawCurvePoints(ctx, 0, pts);
        return;
    }
    // Each chord as a line of its own, handed over at once.
    thread_local std::vector<gdi::Point> pairs;
    pairs.clear();
    for (std::size_t i = 1; i < device.size(); ++i) {
        pairs.push_back(device[i - 1]);
        pairs.push_back(device[i]);
    }
    dc.LineSegments(pairs);
}

// The arc from the first to the second angle point (counter-clockwise on
// the screen), as DrawArcStyled draws it: flattened in the square's circle,
// nothing for a device radius beyond 65535.
void DrawArcBetween(const CDrawContext& ctx, int type, const CDPoint& centre, double r, gdi::Point first,
                    gdi::Point second) {
    // Past that radius nothing is drawn (reckoned before the square's
    // corners are clamped), nor an arc whose centre lies far from the
    // window: it cannot reach it.
    if (!(r * std::fabs(ctx.m_dScaleX) < 65540)) return;
    double l, t, rr, b;
    ctx.NearBox(l, t, rr, b);
    const CDPoint at = ctx.DocToDevice(centre);
    if (!(at.x >= l && at.x <= rr && at.y >= t && at.y <= b)) return;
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
    const double device = r * std::fabs(ctx.m_dScaleX);
    if (SmallOnScreen(ctx, type, device)) {
        TessellateArcFixed(&ctx, *ctx.m_pDC, c, ToReal(second), ToReal(first), radius,
                           SmallCurveStep(ctx, device, radius), pts);
        DrawSmallCurve(ctx, pts);
        return;
    }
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
    // Cut near the window in document units first: ends clamped apart to
    // the 32-bit range turned a far line.
    double lead = 0;
    if (!ctx->SegmentToDevice(x.m_bOn ? x.Apply(m_start) : m_start, x.m_bOn ? x.Apply(m_end) : m_end, a, b, &lead))
        return 1;
    if (x.m_bOn) {
        SetPreviewMode(dc, x);
        a = PatternStart(*ctx, m_style.type, a, b, lead);
    } else {
        SetPenStyle(dc, 0, frame.Width());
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
        CDPoint s, e;
        double lead = 0;
        if (!ctx->SegmentToDevice(a, b, s, e, &lead)) continue;
        if (m_style.type != 0) DrawDashedSegment(ctx, PatternStart(*ctx, m_style.type, s, e, lead), e);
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
    CDPoint p[3];
    for (int i = 0; i < 3; ++i) p[i] = x.m_bOn ? x.Apply(m_pts[i]) : m_pts[i];
    if (x.m_bOn) SetPreviewMode(dc, x);
    for (int end : {0, 2}) {
        CDPoint s, e;
        if (!ctx->SegmentToDevice(p[1], p[end], s, e)) continue;
        dc.MoveTo(Whole(s.x), Whole(s.y));
        dc.LineTo(Whole(e.x), Whole(e.y));
    }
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
    // Unclamped: a far centre or a long axis is cut chord by chord.
    const CDPoint centre = ctx.DocToDevice(c);
    const double a = ctx.DocToLogicalLengthF(rx), b = ctx.DocToLogicalLengthF(ry);
    // One that cannot reach the window is not flattened.
    double l, t, r, bottom;
    ctx.NearBox(l, t, r, bottom);
    const double reach = std::max(std::fabs(a), std::fabs(b));
    if (!(centre.x + reach >= l && centre.x - reach <= r && centre.y + reach >= t && centre.y - reach <= bottom)) return;
    // As DrawEllipseStyled flattens it: the step of half the x semi-axis.
    thread_local std::vector<CDPoint> pts;
    if (SmallOnScreen(ctx, type, reach)) {
        TessellateEllipseFixed(&ctx, dc, centre, ctx.DocToDevice(first), ctx.DocToDevice(second), a, b, rotation,
                               SmallCurveStep(ctx, reach, a / 2), pts);
        DrawSmallCurve(ctx, pts);
        return;
    }
    TessellateEllipse(&ctx, dc, centre, ctx.DocToDevice(first), ctx.DocToDevice(second), a, b, rotation, a / 2, pts);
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

namespace elem_list_testing {
void CoarseSmallCurves(bool on) { g_coarseSmallCurves = on; }
}  // namespace elem_list_testing

}  // namespace tw
