// The measure mark's draw: extension lines, the dimension line with one
// arrowhead, and the label with the measured length in the display unit;
// in measure-only mode the same steps store the value and draw nothing.
#include "entities/measure_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "entities/elem_basic.h"
#include "entities/elem_guide.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "geometry/lines.h"
#include "platform/gdi/dc.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw {

namespace {

// Turns the mark's three points into two extension lines and the ends a and b of the dimension
// line, with one branch per mode. DrawElemMeasure draws the strokes and the arrowhead from these,
// then hands the same a and b to DrawMeasureLabel. FormatMeasureValue, called from there, writes
// m_length, which is why the label step also runs when nothing is to be drawn. Line type,
// dimension style, unit and font come from the current settings at each call.
constexpr int kLabelHeight = 15;  // logical units

// One stroke through a temporary line of the mark's layer and colour in
// the current line type and width.
void DrawStroke(const CElemMeasure& mark, CDrawContext& ctx, const CDPoint& a, const CDPoint& b) {
    const settings::Settings& s = settings::CurrentSettings();
    CElemLine line;
    line.m_layer = mark.m_layer;
    line.m_color = mark.m_color;
    line.m_style.type = s.lineType;
    line.m_style.width = s.lineWidthIndex;
    line.m_start = a;
    line.m_end = b;
    line.Draw(&ctx);
}

// The gap of an extension line from its measured point and its overshoot
// past the dimension line, both pointing from the point to the line.
void Offsets(double d, double gap, double overshoot, double& e, double& s) {
    // Both lengths are cut to whole units, and the gap never exceeds the distance, so an extension
    // line does not start beyond the dimension line. With gap 2.7 and d = -1.5 this gives min(2,
    // 1) = 1, turned to -1 below.
    e = std::min(std::trunc(gap), std::trunc(std::fabs(d)));
    s = overshoot;
    if (d <= 0) {
        e = -e;
        s = -s;
    }
}

}  // namespace

void GetAlignedPoints(const CElemMeasure& mark, CDPoint out[4]) {
    const CDPoint &p1 = mark.m_pts[0], &p2 = mark.m_pts[1], &p3 = mark.m_pts[2];
    CDPoint foot;
    // foot is where the perpendicular from P3 meets the line P1P2. For P1 (0, 0), P2 (10, 0) and
    // P3 (4, 3) it is (4, 0) with d = 3, so out becomes (0, 0), (0, 3), (10, 3), (10, 0).
    double d = PointLineDistance(p1, p2, p3, foot);
    // Coinciding points give no line: the dimension line is P1P2 itself.
    if (!(d > 0) || !std::isfinite(d)) d = 0;
    const CDPoint u = d > 0 ? UnitDirection(foot, p3) : CDPoint{0, 0};
    out[0] = p1;
    out[1] = p1 + u * d;
    out[2] = p2 + u * d;
    out[3] = p2;
}

std::string FormatMeasureValue(CElemMeasure& mark, const CDPoint& a, const CDPoint& b) {
    double length = Distance(a, b);
    const int unit = settings::CurrentSettings().unit;
    if (unit != settings::kUnitPixel) {
        int num = 1, den = 1;
        settings::GetDocScale(num, den);
        // A scale of 1/2 turns a measured 10 into 20; a zero in either part leaves the length
        // unscaled instead of dividing by it.
        if (num != 0 && den != 0) length /= double(num) / double(den);
    }
    switch (unit) {
    case settings::kUnitCM: length = settings::UnitToCM(settings::kUnitMM, length, 1); break;
    case settings::kUnitM: length = settings::UnitToM(settings::kUnitMM, length, 1); break;
    case settings::kUnitInch: length = settings::UnitToInch(settings::kUnitMM, length, 1); break;
    case settings::kUnitPixel: {
        double dpi = 0;
        settings::GetDocResolution(dpi);
        length = settings::UnitToPixel(settings::kUnitMM, length, dpi);
        break;
    }
    default: break;
    }
    mark.m_length = length;
    char text[64];
    // The cast drops the fraction, so 12.9 shows as 12 while m_length keeps 12.9. The clamp comes
    // first because converting a double beyond the range of int is undefined.
    if (unit == settings::kUnitPixel)
        std::snprintf(text, sizeof text, "%d", int(std::clamp(length, -2147483648.0, 2147483647.0)));
    else
        std::snprintf(text, sizeof text, "%.6f", length);
    return text;
}

void OrderLabelPoints(int mode, CDPoint& a, CDPoint& b) {
    if (mode == 0 || mode == 2) {
        // The tolerance keeps rounding noise in x from ordering a vertical line. For a = (5, 0)
        // and b = (5, 10) the y test decides and swaps them.
        if (std::fabs(a.x - b.x) >= 0.00001) {
            if (a.x > b.x) std::swap(a, b);
        } else if (a.y < b.y) {
            std::swap(a, b);
        }
    } else if (mode == 1) {
        if (a.y < b.y) std::swap(a, b);
    }
}

int DrawMeasureArrow(const CElemMeasure& mark, CDrawContext& ctx, const CDPoint& a, const CDPoint& b) {
    const double length = settings::CurrentSettings().dim.terminalLength;
    // v points from the tip b back along the line, so turning it 20 degrees either way gives the
    // two barbs.
    const CDPoint v = UnitDirection(b, a) * length;
    constexpr double kTurn = std::numbers::pi / 9;
    DrawStroke(mark, ctx, b, b + RotateVector(v, kTurn));
    DrawStroke(mark, ctx, b, b + RotateVector(v, -kTurn));
    return 1;
}

int DrawMeasureLabel(CElemMeasure& mark, CDrawContext& ctx, CDPoint a, CDPoint b) {
    const std::string text = FormatMeasureValue(mark, a, b);
    if (text.empty()) return 1;
    OrderLabelPoints(mark.m_mode, a, b);

    gdi::LOGFONT font = settings::CurrentSettings().dimFont;
    font.lfHeight = kLabelHeight;
    const int index = GetDocFontTable().AddFont(font);
    double textWidth = 0;
    if (ctx.m_pDC) {
        const gdi::LOGFONT before = ctx.m_pDC->SelectFont(font);
        textWidth = ctx.LogicalToDocLength(ctx.m_pDC->GetTextExtent(text).cx);
        ctx.m_pDC->SelectFont(before);
    }
    const double length = Distance(a, b);
    // Coinciding ends give no direction: the label runs along the x axis.
    const CDPoint dir = length > 0 ? (b - a) * (1.0 / length) : CDPoint{1, 0};
    // By now the value is stored and the font is in the document's table, so measure-only mode can
    // stop here.
    if (mark.m_drawingNow || !ctx.m_pDC) return 1;

    CElemText label;
    label.m_layer = mark.m_layer;
    label.m_color = mark.m_color;
    label.m_font = index;
    label.m_textWidth = textWidth;
    label.m_height = ctx.LogicalToDocLength(kLabelHeight);
    // Centres the text: on a line of 100, a text 30 wide starts 35 from a; on a line of 20 it
    // starts at -5 and sticks out by 5 at both ends.
    label.m_pos = a + dir * (length / 2 - textWidth / 2);
    label.m_dir = dir;
    label.m_text = text;
    label.Draw(&ctx);
    return 1;
}

int DrawElemMeasure(CElemMeasure& mark, CDrawContext* ctx) {
    CDrawContext none;
    CDrawContext& c = ctx ? *ctx : none;
    const settings::DimensionStyle& dim = settings::CurrentSettings().dim;
    const double gap = dim.distance, overshoot = dim.extension;
    const CDPoint &p1 = mark.m_pts[0], &p2 = mark.m_pts[1], &p3 = mark.m_pts[2];
    CDPoint e1s, e1e, e2s, e2e, a, b;
    double e1, s1, e2, s2;
    if (mark.m_mode == CElemMeasure::Horizontal) {
        // Each point gets its own sign, as P1 and P2 may lie on different sides of P3's level. P1
        // (0, 0), P2 (10, 4), P3 (3, 20) with gap 2 and overshoot 3 give extension lines from (0,
        // 2) to (0, 23) and from (10, 6) to (10, 23).
        Offsets(p3.y - p1.y, gap, overshoot, e1, s1);
        Offsets(p3.y - p2.y, gap, overshoot, e2, s2);
        e1s = {p1.x, p1.y + e1};
        e1e = {p1.x, p3.y + s1};
        e2s = {p2.x, p2.y + e2};
        e2e = {p2.x, p3.y + s2};
        a = {p1.x, p3.y};
        b = {p2.x, p3.y};
    } else if (mark.m_mode == CElemMeasure::Vertical) {
        Offsets(p3.x - p1.x, gap, overshoot, e1, s1);
        Offsets(p3.x - p2.x, gap, overshoot, e2, s2);
        e1s = {p1.x + e1, p1.y};
        e1e = {p3.x + s1, p1.y};
        e2s = {p2.x + e2, p2.y};
        e2e = {p3.x + s2, p2.y};
        a = {p3.x, p1.y};
        b = {p3.x, p2.y};
    } else {
        CDPoint q[4];
        GetAlignedPoints(mark, q);
        // The offsets run from each point towards its foot on the dimension line.
        const double d1 = Distance(q[0], q[1]), d2 = Distance(q[3], q[2]);
        // With P3 on the line P1P2 there is no direction to take; the zero vector then cancels
        // both gap and overshoot.
        const CDPoint u1 = d1 > 0 ? UnitDirection(q[0], q[1]) : CDPoint{0, 0};
        const CDPoint u2 = d2 > 0 ? UnitDirection(q[3], q[2]) : CDPoint{0, 0};
        Offsets(d1, gap, overshoot, e1, s1);
        Offsets(d2, gap, overshoot, e2, s2);
        e1s = q[0] + u1 * e1;
        e1e = q[1] + u1 * s1;
        e2s = q[3] + u2 * e2;
        e2e = q[2] + u2 * s2;
        a = q[1];
        b = q[2];
    }
    if (!mark.m_drawingNow && c.m_pDC) {
        DrawStroke(mark, c, e1s, e1e);
        DrawStroke(mark, c, e2s, e2e);
        DrawStroke(mark, c, a, b);
        DrawMeasureArrow(mark, c, a, b);
    }
    DrawMeasureLabel(mark, c, a, b);
    return 1;
}

}  // namespace tw
