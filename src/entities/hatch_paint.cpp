// The hatching's draw, its shared clip region and the sixteen pattern painters.
#include "entities/hatch_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "entities/elem_fill.h"
#include "entities/line_tables.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "geometry/lines.h"
#include "platform/gdi/dc.h"
#include "platform/message/message_sink.h"

namespace tw {

namespace {

// IntersectLineRect puts one coordinate exactly on a side, so this tolerance mostly decides
// whether the other, which carries rounding, still counts as within the side near a corner.
constexpr double kBorderTolerance = 1e-10;
// A sweep with more lines than this would paint far below a device pixel:
// its block is refused like a step of 0 (a tiny positive step would not
// end in any useful time either).
constexpr double kMaxSweepLines = 1e6;

// NaN fails the comparison and infinity the second test, so a value that passes can be used as a
// divisor or a loop step.
bool Positive(double v) { return v > 0 && std::isfinite(v); }

// Whether a sweep over the bounds with this step ends soon.
bool SweepStepOk(const CDRect& b, double step) {
    if (!Positive(step)) return false;
    // The diagonal bounds the distance a sweep can cover: a 300 by 400 box with step 0.5 gives 500
    // / 0.5 = 1000 lines, while step 0.0001 gives 5,000,000 and is refused.
    return std::hypot(b.Width(), b.Height()) / step <= kMaxSweepLines;
}

// One line of a painter, mapped by the context: cut near the window in
// document units first (ends clamped apart turned a far line). The cut
// ends lie within the 32-bit range. false when nothing of it is near.
bool DrawDocLine(CDrawContext& ctx, const CDPoint& a, const CDPoint& b) {
    CDPoint p, q;
    if (!ctx.SegmentToDevice(a, b, p, q)) return false;
    ctx.m_pDC->MoveTo(static_cast<int>(p.x), static_cast<int>(p.y));
    ctx.m_pDC->LineTo(static_cast<int>(q.x), static_cast<int>(q.y));
    return true;
}

// Edge by edge; an edge that follows one drawn whole goes on from its end.
void DrawDocPolyline(CDrawContext& ctx, const std::vector<CDPoint>& pts) {
    if (pts.size() < 2) return;
    bool joined = false;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        CDPoint p, q;
        const bool near = ctx.SegmentToDevice(pts[i - 1], pts[i], p, q) != 0;
        const CDPoint a = ctx.DocToDevice(pts[i - 1]), b = ctx.DocToDevice(pts[i]);
        // An edge is whole when cutting left both ends exactly where the plain mapping puts them.
        const bool whole = near && a.x == p.x && a.y == p.y && b.x == q.x && b.y == q.y;
        if (near) {
            // LineTo may go on from the pen's position only if the last edge ended at the shared
            // point and this one starts there; after a cut on either side the pen stands elsewhere
            // and must be moved.
            if (!joined || !whole) ctx.m_pDC->MoveTo(static_cast<int>(p.x), static_cast<int>(p.y));
            ctx.m_pDC->LineTo(static_cast<int>(q.x), static_cast<int>(q.y));
        }
        // An edge that is away from the window is not whole either, so the next one drawn starts
        // with its own MoveTo.
        joined = whole;
    }
}

// The angle in radians reduced into [0, pi].
double SweepAngle(double degrees) {
    // A line's direction repeats every 180 degrees, so 225 becomes 45 and -30 becomes 150, while
    // 180 itself stays pi. An infinite angle would keep the loops below from ending; Sweep and
    // PaintCylinder test for that before they call.
    double a = degrees * kPi / 180.0;
    while (a < 0) a += kPi;
    while (a > kPi) a -= kPi;
    return a;
}

// The chord of the line through p along d: its first two border points;
// false when fewer than two remain.
bool Chord(const CDRect& b, const CDPoint& p, const CDPoint& d, CDPoint& s, CDPoint& e) {
    std::vector<CDPoint> pts = IntersectLineRect(b, p, d);
    // A line through a corner meets two sides there and yields the corner twice. Entering at (x1,
    // y1) and leaving through the right side gives corner, corner, exit; without this step the
    // first two points would be a chord of no length.
    if (pts.size() > 2) RemoveAdjacentDuplicates(pts);
    if (pts.size() < 2) return false;
    s = pts[0];
    e = pts[1];
    return true;
}

// Parallel lines at the angle, swept from the far corner with the given
// spacings in turn, until a line misses the bounds.
void Sweep(CDrawContext& ctx, const CDRect& b, double degrees, std::initializer_list<double> spacings) {
    // All spacings are tested before anything is drawn, so one bad value refuses the whole set and
    // no partial pattern appears.
    for (double s : spacings)
        if (!SweepStepOk(b, s)) return;
    if (!std::isfinite(degrees)) return;
    const double a = SweepAngle(degrees);
    // The y part is negated because y grows downward on the sheet; n, at right angles to d, is the
    // direction in which the lines are spaced.
    const CDPoint d{std::cos(a), -std::sin(a)};
    const CDPoint n{std::sin(a), std::cos(a)};
    // Up to 90 degrees n points right and down, so the bottom right corner lies farthest along it;
    // beyond that n points right and up and the top right corner does. From there a falling t
    // moves the lines across the whole box.
    const CDPoint corner = a > kPi / 2 ? CDPoint{b.x2, b.y1} : CDPoint{b.x2, b.y2};
    const std::vector<double> steps(spacings);
    double t = 0;
    // Spacings {5, 1} put lines at 5, 6, 11, 12 and so on from the corner. The first line lies one
    // spacing in, not on the corner.
    for (std::size_t i = 0;; i = (i + 1) % steps.size()) {
        const double next = t - steps[i];
        if (!(next < t)) return;  // a step lost in the precision of t
        t = next;
        CDPoint s, e;
        // The box is convex, so once a line misses it the lines further on miss it too.
        if (!Chord(b, corner + n * t, d, s, e)) return;
        DrawDocLine(ctx, s, e);
    }
}

// Sides of the rectangle, turned by the angle (reduced into [0, pi/2)),
// that circumscribes the bounds.
void GetRotatedExtent(const CDRect& b, double degrees, double& w, double& h) {
    // Within a quarter turn sine and cosine are both non-negative, so the two sums below are true
    // lengths. A 100 by 50 box at 45 degrees gives about 106 by 106.
    double a = std::fmod(degrees * kPi / 180.0, kPi / 2);
    if (a < 0) a += kPi / 2;
    const double bw = b.Width(), bh = b.Height();
    w = bw * std::cos(a) + bh * std::sin(a);
    h = bw * std::sin(a) + bh * std::cos(a);
    // With 0 by 0 the loops of PaintBonds and PaintGround draw nothing.
    if (!std::isfinite(w) || !std::isfinite(h)) w = h = 0;
}

CDPoint CenterPoint(const CDRect& b) { return {(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2}; }

// (u, v) in the pattern's frame placed at the centre, turned by angle b.
CDPoint Place(const CDPoint& c, double cosb, double sinb, double u, double v) {
    // At angle 0 this is c plus (u, v); at 90 degrees a positive u leads up the sheet, that is
    // toward smaller y.
    return {c.x + u * cosb + v * sinb, c.y - u * sinb + v * cosb};
}

// Random dots (kinds 4, 5) or strokes with squares (kinds 6, 7).
void PaintRandom(CDrawContext& ctx, const CDRect& b, double k, bool strokes) {
    const double w = b.Width(), h = b.Height();
    // The count follows the square root of the area: a 100 by 100 box with k = 5 gets 500 marks.
    const double count = std::floor(k * std::sqrt(w * h));
    // Written as a negation so that a NaN count is refused too; the upper limit also keeps the
    // conversion to long in range.
    if (!(count >= 1) || count > 1e7) return;
    const long n = long(count);
    HatchRandom r;
    // A fixed seed repeats the same marks at every repaint. The order of the Next calls is
    // therefore part of the pattern, and an added or moved call shifts all later marks.
    r.Seed(0);
    for (long i = 0; i < n; ++i) {
        const double x = r.Next() * w / 32767 + b.x1;
        const double y = r.Next() * h / 32767 + b.y1;
        double dx = 0.5, dy = 0.5;
        if (strokes) {
            dx = (2 * r.Next()) / 32767;
            dy = (2 * r.Next()) / 32767;
        }
        DrawDocLine(ctx, {x, y}, {x + dx, y + dy});
    }
    if (!strokes) return;
    // The squares go on with the same random sequence after the strokes, one for every ten: 57
    // strokes bring 5 squares, fewer than ten bring none.
    for (long i = 0; i < n / 10; ++i) {
        const double x = r.Next() * w / 32767 + b.x1;
        const double y = r.Next() * h / 32767 + b.y1;
        DrawDocPolyline(ctx, {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}});
    }
}

// One attempt of the wavy rows: true when some row was drawn.
bool WavyRows(CDrawContext& ctx, const CDRect& b, bool fromBottom, double spacing, double growth, double segment) {
    HatchRandom r;
    r.Seed(0);
    const CDPoint d{1, 0};
    bool drew = false;
    double offset = 0, s = spacing;
    for (;;) {
        const double next = offset + s;
        // Ends the rows when the step is too small to change offset.
        if (!(next > offset)) break;
        offset = next;
        // A growth of 1.6 from a spacing of 1.6 puts rows at 1.6, 4.16 and 8.256 from the edge; a
        // growth of 1 keeps them even.
        s *= growth;
        const CDPoint p{b.x1, fromBottom ? b.y2 - offset : b.y1 + offset};
        CDPoint from, to;
        if (!Chord(b, p, d, from, to)) break;
        const double length = Distance(from, to);
        const double m = std::floor(length / segment);
        // A row shorter than one segment is passed over without setting drew; if that holds for
        // every row, the caller tries again with shorter segments.
        if (!(m >= 1)) continue;
        if (m > 1e6) return drew;
        // The row is split into equal parts no shorter than the segment: a length of 60 with
        // segment 25 gives two parts of 30.
        const int count = int(m);
        std::vector<CDPoint> pts(std::size_t(count) + 1);
        for (int i = 0; i <= count; ++i) {
            const CDPoint at = from + (to - from) * (double(i) / count);
            // Each point, the ends included, gets its own random offset in y, which makes the
            // wave; a Next value of 32767 shifts it by 6 units.
            pts[std::size_t(i)] = {at.x, at.y + r.Next() * 6.0 / 32767};
        }
        DrawDocPolyline(ctx, pts);
        drew = true;
    }
    return drew;
}

// Wood grain has evenly spaced rows counted from the bottom, water has rows counted from the top
// with growing gaps. Both go through WavyRows, which is repeated with smaller measures until a row
// fits the box.
void PaintWavy(CDrawContext& ctx, const CDRect& b, bool water) {
    // No row of a box without width can ever get a segment.
    if (!(b.Width() > 0)) return;
    double segment = 25.0;
    double spacing = water ? 1.6 : 10.0;
    // A box 5 high is missed by a wood row at spacing 10 and met at 5 on the second attempt. The
    // limit, and Positive once halving has reached 0, end the search for a box that gets no row.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        if (!Positive(segment) || !Positive(spacing)) return;
        if (WavyRows(ctx, b, !water, spacing, water ? 1.6 : 1.0, segment)) return;
        // For a row 10 wide the segment goes 25, 12.5, 6.25, and the third attempt draws it as one
        // part.
        segment /= 2;
        if (water) spacing = 1.6;
        else spacing /= 2;
    }
}

// The block holds the angle, the brick's height and width, then the gap along a row and the gap
// between rows. Bricks are laid in a frame turned about the centre of the bounds, large enough to
// cover them, and the clip set by PaintClipped trims the excess.
void PaintBonds(CDrawContext& ctx, const CDRect& b, const double* block, bool running) {
    if (!block) return;
    const double angle = block[0], height = block[1], width = block[2];
    // The pitch is brick plus gap: a width of 200 with a gap of 10 repeats every 210. A negative
    // gap is accepted as long as the pitch stays positive; a pitch of 0 would keep the loops from
    // ending.
    const double sx = width + block[3], sy = height + block[4];
    if (!Positive(height) || !Positive(width) || !Positive(sx) || !Positive(sy) || !std::isfinite(angle)) return;
    double w = 0, h = 0;
    GetRotatedExtent(b, angle, w, h);
    // Odd rows start half a brick later, and with w widened by a full width that start falls on
    // the unwidened left edge, so no empty strip is left there.
    if (running) w += width;
    // Estimates the number of bricks and refuses the pattern above a million.
    if ((w / sx) * (h / sy) > kMaxSweepLines) return;
    const CDPoint c = CenterPoint(b);
    const double rad = angle * kPi / 180.0, cosb = std::cos(rad), sinb = std::sin(rad);
    int row = 0;
    // Rows are counted from the top of the frame, and the parity of row decides the shift, so row
    // must advance together with v.
    for (double v = -h / 2; v < h / 2; v += sy, ++row) {
        const double start = running && (row % 2) ? -w / 2 + width / 2 : -w / 2;
        for (double u = start; u < w / 2; u += sx) {
            DrawDocPolyline(ctx, {Place(c, cosb, sinb, u, v), Place(c, cosb, sinb, u, v + height),
                                  Place(c, cosb, sinb, u + width, v + height), Place(c, cosb, sinb, u + width, v),
                                  Place(c, cosb, sinb, u, v)});
        }
    }
}

// Background and fill colour of a tinted fill.
void TintColours(const CDrawContext& ctx, gdi::COLORREF pen, gdi::COLORREF& background, gdi::COLORREF& fill) {
    const CPenPalette& palette = GetPenPalette();
    fill = pen;
    if (ctx.IsPrinting()) {
        background = gdi::RGB(255, 255, 255);
        // On paper the background is white, so with a black screen background a white or mid-grey
        // pen is turned to black.
        if (palette.m_background == 0 && (pen == gdi::RGB(255, 255, 255) || pen == 0x808080)) fill = 0;
    } else {
        background = palette.m_background;
    }
}

// Black and white count as grey too.
bool IsGrey(gdi::COLORREF c) { return gdi::GetRValue(c) == gdi::GetGValue(c) && gdi::GetGValue(c) == gdi::GetBValue(c); }

// The raster runs of this paint drawn again through the tint.
void RedrawRunsTinted(CDrawContext& ctx, gdi::COLORREF pen) {
    // The arrays are checked here, and a count above 0 is also what makes colours[0] below valid.
    if (ctx.m_nRunCount <= 0 || !ctx.m_pRunStarts || !ctx.m_pRunEnds || !ctx.m_pRunColors) return;
    std::vector<gdi::Point> starts, ends;
    std::vector<gdi::COLORREF> colours;
    try {
        const std::size_t n = std::size_t(ctx.m_nRunCount);
        starts.assign(ctx.m_pRunStarts, ctx.m_pRunStarts + n);
        ends.assign(ctx.m_pRunEnds, ctx.m_pRunEnds + n);
        colours.assign(ctx.m_pRunColors, ctx.m_pRunColors + n);
    } catch (const std::bad_alloc&) {
        message::MessageBox("エラー", message::MB_OK | message::MB_ICONERROR);
        return;
    }
    gdi::Dc& dc = *ctx.m_pDC;
    gdi::COLORREF fill = pen;
    // Printing from a black screen background, a pen that is grey or equals the first run's colour
    // tints the runs with black instead.
    if (ctx.IsPrinting() && GetPenPalette().m_background == 0 && (pen == colours[0] || IsGrey(pen))) fill = 0;
    const gdi::Pen before = dc.GetCurrentPen();
    const int width = before.width;
    bool chosen = false;
    gdi::COLORREF last = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const gdi::COLORREF c = colours[i];
        // The pen is changed only where the colour changes between runs. The chosen flag is needed
        // for the first run, whose colour may be 0 like the initial value of last.
        if (!chosen || c != last) {
            // Pure green runs keep their colour; others become the mean of run and fill, since
            // mode 0 at 50 weighs both by half: 200 and 100 give 150.
            const gdi::COLORREF ink = c == gdi::RGB(0, 255, 0) ? c : TintColor(c, fill, 50, 0);
            dc.SelectPen(gdi::Pen{gdi::PS_SOLID, width, ink});
            chosen = true;
            last = c;
        }
        dc.MoveTo(starts[i].x, starts[i].y);
        // LineTo leaves out its end pixel, hence the + 1. The start's y is used for both ends,
        // which keeps each run horizontal.
        dc.LineTo(ends[i].x + 1, starts[i].y);
    }
    dc.SelectPen(before);
}

}  // namespace

// --- helpers

CDRect GetPointsBounds(const CDPoint* pts, int n) {
    CDRect r;
    if (!pts || n <= 0) return r;
    // Starting from a real point keeps the box tight even when all coordinates lie on one side of
    // the origin.
    r = CDRect(pts[0]);
    for (int i = 1; i < n; ++i) {
        r.x1 = std::min(r.x1, pts[i].x);
        r.y1 = std::min(r.y1, pts[i].y);
        r.x2 = std::max(r.x2, pts[i].x);
        r.y2 = std::max(r.y2, pts[i].y);
    }
    return r;
}

// Each side is tested as a segment: near its line and also within its length, so a point on the
// extension of a side does not count.
bool IsPointOnRectBorder(const CDRect& b, const CDPoint& p) {
    const double t = kBorderTolerance;
    const bool inX = p.x >= b.x1 - t && p.x <= b.x2 + t;
    const bool inY = p.y >= b.y1 - t && p.y <= b.y2 + t;
    const bool onH = std::fabs(p.y - b.y1) <= t || std::fabs(p.y - b.y2) <= t;
    const bool onV = std::fabs(p.x - b.x1) <= t || std::fabs(p.x - b.x2) <= t;
    return (onH && inX) || (onV && inY);
}

// Meets the endless line through p along d with the lines of the four sides and keeps the points
// that lie on the border. The order is top, bottom, left, right, not the order along the line, and
// a corner can come up twice. A zero d gives an empty result.
std::vector<CDPoint> IntersectLineRect(const CDRect& b, const CDPoint& p, const CDPoint& d) {
    std::vector<CDPoint> out;
    out.reserve(4);
    auto keep = [&](const CDPoint& q) {
        if (std::isfinite(q.x) && std::isfinite(q.y) && IsPointOnRectBorder(b, q)) out.push_back(q);
    };
    // A line parallel to the horizontal sides has no single crossing with them and would divide by
    // zero; the test on d.x does the same for the vertical sides.
    if (d.y != 0) {
        for (double y : {b.y1, b.y2}) keep({p.x + d.x * (y - p.y) / d.y, y});
    }
    if (d.x != 0) {
        for (double x : {b.x1, b.x2}) keep({x, p.y + d.y * (x - p.x) / d.x});
    }
    return out;
}

void RemoveAdjacentDuplicates(std::vector<CDPoint>& pts) {
    if (pts.empty()) return;
    std::vector<CDPoint> kept{pts[0]};
    // Each point is compared with its predecessor in the input, not with the last one kept, so a
    // chain of points each closer than 1e-6 shrinks to its first. The last and the first point are
    // not compared.
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (Distance(pts[i], pts[i - 1]) >= 1e-6) kept.push_back(pts[i]);
    pts.swap(kept);
}

// Mode 1 lets fill b give way to background a as p grows; other modes add p percent of both
// colours.
gdi::COLORREF TintColor(gdi::COLORREF a, gdi::COLORREF b, double p, int mode) {
    const double g = p / 100.0;
    const int bc[3] = {gdi::GetRValue(b), gdi::GetGValue(b), gdi::GetBValue(b)};
    const int ac[3] = {gdi::GetRValue(a), gdi::GetGValue(a), gdi::GetBValue(a)};
    const bool grey = bc[0] == bc[1] && bc[1] == bc[2];
    int out[3];
    for (int i = 0; i < 3; ++i) {
        double v;
        // A background with a non-zero red part is treated as light: pure red at 60 gives (255,
        // 153, 153) and black at 30 gives 76 in each part, so rising p leads to white.
        if (mode == 1 && ac[0] != 0) v = grey ? 255 * g : (bc[i] != 0 ? 255 : 255 * g);
        else if (mode == 1) v = grey ? 255 * (1 - g) : bc[i] * (1 - g);
        else v = (ac[i] / 255.0 * g + bc[i] / 255.0 * g) * 255;
        // The fraction is cut off, and the clamp catches sums above 255, which mode 0 can reach
        // once p exceeds 50.
        out[i] = std::clamp(int(v), 0, 255);
    }
    return gdi::RGB(std::uint8_t(out[0]), std::uint8_t(out[1]), std::uint8_t(out[2]));
}

// --- painters

int PaintSolidFill(CDrawContext& ctx, const CDRect& bounds, const double* block) {
    gdi::Dc& dc = *ctx.m_pDC;
    // Cut to near the window in doubles: a far-out fill's corners clamped
    // to the 32-bit range made a box wider than it can say, which wrapped.
    CDPoint a = ctx.DocToDevice({bounds.x1, bounds.y1}), b = ctx.DocToDevice({bounds.x2, bounds.y2});
    // The mapping may turn the box over, so the corners are put in order before it is widened and
    // cut.
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
    double l, t, rr, bt;
    ctx.NearBox(l, t, rr, bt);
    // The box is widened by 2 on each side, and the clip region cuts it back to the outline.
    // Written as a negation, the test also leaves when a coordinate is NaN.
    if (!(a.x - 2 <= rr && b.x + 2 >= l && a.y - 2 <= bt && b.y + 2 >= t)) return 1;
    const gdi::Rect r{static_cast<int>(std::max(a.x - 2, l)), static_cast<int>(std::max(a.y - 2, t)),
                      static_cast<int>(std::min(b.x + 2, rr)), static_cast<int>(std::min(b.y + 2, bt))};
    const gdi::COLORREF pen = dc.GetCurrentPen().color;
    double p = block ? block[0] : 0;
    // Without a block, or with a tint of 0 or no finite number, the fill is solid in the pen's
    // colour. DrawFillPattern relies on this when it passes null for a selected fill.
    if (!block || p == 0 || !std::isfinite(p)) {
        dc.FillRect(r, gdi::Brush::Solid(pen));
        return 1;
    }
    // At exactly 100 a tint on white would be white itself; 99.999 gives 254.997 for a grey fill,
    // cut to 254.
    if (p == 100) p = 99.999;
    gdi::COLORREF background, fill;
    TintColours(ctx, pen, background, fill);
    dc.FillRect(r, gdi::Brush::Solid(TintColor(background, fill, p, 1)));
    // Must come after FillRect, which would otherwise cover the redrawn runs.
    if (ctx.m_bRasterPresent) RedrawRunsTinted(ctx, pen);
    return 1;
}

int PaintSingleHatch(CDrawContext& ctx, const CDRect& b, const double* block) {
    if (block) Sweep(ctx, b, block[0], {block[1]});
    return 1;
}

int PaintCrossHatch(CDrawContext& ctx, const CDRect& b, const double* block) {
    if (!block) return 1;
    // The block holds both angles first, then both spacings. Each set is checked on its own, so a
    // refused first set still lets the second be drawn.
    Sweep(ctx, b, block[0], {block[2]});
    Sweep(ctx, b, block[1], {block[3]});
    return 1;
}

int PaintDoubleHatch(CDrawContext& ctx, const CDRect& b, const double* block) {
    if (block) Sweep(ctx, b, block[0], {block[1], block[2]});
    return 1;
}

int PaintTripleHatch(CDrawContext& ctx, const CDRect& b, const double* block) {
    // The inner spacing is used twice, so 5 and 1 put lines at 5, 6, 7, then 12, 13, 14 from the
    // corner.
    if (block) Sweep(ctx, b, block[0], {block[1], block[2], block[2]});
    return 1;
}

int PaintFineSand(CDrawContext& ctx, const CDRect& b, const double*) {
    PaintRandom(ctx, b, 5, false);
    return 1;
}

int PaintCoarseSand(CDrawContext& ctx, const CDRect& b, const double*) {
    PaintRandom(ctx, b, 1, false);
    return 1;
}

int PaintFineConcrete(CDrawContext& ctx, const CDRect& b, const double*) {
    // A 100 by 100 box gets 400 strokes and 40 squares, against 100 and 10 in the coarse kind.
    PaintRandom(ctx, b, 4, true);
    return 1;
}

int PaintCoarseConcrete(CDrawContext& ctx, const CDRect& b, const double*) {
    PaintRandom(ctx, b, 1, true);
    return 1;
}

int PaintGround(CDrawContext& ctx, const CDRect& b, const double* block) {
    if (!block || !std::isfinite(block[0])) return 1;
    const double cell = block[1];
    if (!Positive(cell)) return 1;
    double w = 0, h = 0;
    GetRotatedExtent(b, block[0], w, h);
    // The + 1 allows for the partly covered cells at the edges when the number of cells is
    // estimated.
    if ((w / cell + 1) * (h / cell + 1) > kMaxSweepLines) return 1;
    // Each cell holds four lines a quarter apart and three quarters long: a cell of 40 has them at
    // 0, 10, 20 and 30, each 30 long, which leaves a gap of 10 to the next cell.
    const double q = cell / 4;
    const CDPoint c = CenterPoint(b);
    const double rad = block[0] * kPi / 180.0, cosb = std::cos(rad), sinb = std::sin(rad);
    int rowPhase = 0;
    for (double v = h / 2; v >= -h / 2; v -= cell) {
        // The phase picks the direction of a cell's four lines. It flips from cell to cell and its
        // start flips from row to row, so neighbouring cells stand crosswise like a weave.
        int phase = rowPhase;
        for (double u = -w / 2; u < w / 2; u += cell) {
            for (int k = 0; k < 4; ++k) {
                if (phase == 0)
                    DrawDocLine(ctx, Place(c, cosb, sinb, u + k * q, v), Place(c, cosb, sinb, u + k * q, v - 3 * q));
                else
                    DrawDocLine(ctx, Place(c, cosb, sinb, u, v - k * q), Place(c, cosb, sinb, u + 3 * q, v - k * q));
            }
            phase ^= 1;
        }
        rowPhase ^= 1;
    }
    return 1;
}

int PaintWoodGrain(CDrawContext& ctx, const CDRect& b, const double*) {
    PaintWavy(ctx, b, false);
    return 1;
}

int PaintWater(CDrawContext& ctx, const CDRect& b, const double*) {
    PaintWavy(ctx, b, true);
    return 1;
}

// The block holds the angle, the first gap and the factor by which gaps grow. Lines start at the
// outermost vertex as seen across the hatching and move back over the box with widening gaps.
int PaintCylinder(CDrawContext& ctx, const CDRect& b, const double* block, const std::vector<CDPoint>& vertices) {
    if (!block || !std::isfinite(block[0])) return 1;
    const double first = block[1], growth = block[2];
    // A growth of at least 1 keeps the gaps from shrinking, so checking the first one is enough to
    // bound the number of lines.
    if (!SweepStepOk(b, first) || !(growth >= 1) || !std::isfinite(growth)) return 1;
    const double a = SweepAngle(block[0]);
    const CDPoint d{std::cos(a), -std::sin(a)};
    const CDPoint n{std::sin(a), std::cos(a)};
    CDPoint pa{b.x1, b.y1}, pb{b.x1, b.y2};
    for (const CDPoint& v : vertices) {
        for (const CDPoint& q : IntersectLineRect(b, v, d)) {
            // pa moves from the top left corner toward the bottom right, pb from the bottom left
            // toward the top right. A border point replaces the one held only if it is at least as
            // far in both coordinates.
            if (q.x >= pa.x && q.y >= pa.y) pa = q;
            if (q.x >= pb.x && q.y <= pb.y) pb = q;
        }
    }
    // The choice follows n: up to 90 degrees it points right and down, where pa lies, beyond that
    // right and up, where pb lies.
    const CDPoint start = a <= kPi / 2 ? pa : pb;
    double s = first, t = 0;
    for (;;) {
        const double next = t + s;
        if (!(next > t)) return 1;
        t = next;
        // The gap grows after each line: a first gap of 2 with growth 1.5 puts lines at 2, 5 and
        // 9.5 from the start.
        s *= growth;
        CDPoint from, to;
        if (!Chord(b, start - n * t, d, from, to)) return 1;
        DrawDocLine(ctx, from, to);
    }
}

int PaintStackBond(CDrawContext& ctx, const CDRect& b, const double* block) {
    PaintBonds(ctx, b, block, false);
    return 1;
}

int PaintRunningBond(CDrawContext& ctx, const CDRect& b, const double* block) {
    PaintBonds(ctx, b, block, true);
    return 1;
}

int PaintHatchKind(CDrawContext& ctx, int kind, const CDRect& b, const double* block,
                   const std::vector<CDPoint>& vertices) {
    // Painters cover the bounds, not the outline, so the clip must be set before this call. Kinds
    // 0 and 15 share the solid painter, kind 0 without a block; an unknown kind draws nothing and
    // still answers 1.
    switch (kind) {
    case 0: return PaintSolidFill(ctx, b, nullptr);
    case 1: return PaintSingleHatch(ctx, b, block);
    case 2: return PaintCrossHatch(ctx, b, block);
    case 3: return PaintDoubleHatch(ctx, b, block);
    case 4: return PaintFineSand(ctx, b, block);
    case 5: return PaintCoarseSand(ctx, b, block);
    case 6: return PaintFineConcrete(ctx, b, block);
    case 7: return PaintCoarseConcrete(ctx, b, block);
    case 8: return PaintGround(ctx, b, block);
    case 9: return PaintWoodGrain(ctx, b, block);
    case 10: return PaintCylinder(ctx, b, block, vertices);
    case 11: return PaintWater(ctx, b, block);
    case 12: return PaintStackBond(ctx, b, block);
    case 13: return PaintRunningBond(ctx, b, block);
    case 14: return PaintTripleHatch(ctx, b, block);
    case 15: return PaintSolidFill(ctx, b, block);
    default: return 1;
    }
}

// --- the hatching's draw

namespace {

// A block the painter may read in full: the loop's own, or null when it is
// shorter than the kind needs (a damaged or hand-made loop).
const double* BlockOf(const CElemFillLoop& loop) {
    const int need = HatchParamCount(loop.m_kind);
    // The painters index the block without knowing its length, so a short one must not reach them.
    // The pointer returned belongs to the loop and holds only while m_params is unchanged.
    if (need == 0 || int(loop.m_params.size()) < need) return nullptr;
    return loop.m_params.data();
}

// Clip to the region, run the painter, and leave the clip as the box it was.
void PaintClipped(CDrawContext& ctx, const gdi::Region& region, int kind, const CDRect& bounds, const double* block,
                  const std::vector<CDPoint>& vertices, const gdi::Rect& saved) {
    gdi::Dc& dc = *ctx.m_pDC;
    // Selecting a region replaces the clip in force, so the saved box is intersected again right
    // after; without it the pattern could paint outside the area being drawn.
    dc.SelectClipRegion(&region);
    if (!saved.IsEmpty()) dc.IntersectClipRect(saved.left, saved.top, saved.right, saved.bottom);
    PaintHatchKind(ctx, kind, bounds, block, vertices);
    dc.SelectClipRegion(nullptr);
    if (!saved.IsEmpty()) dc.IntersectClipRect(saved.left, saved.top, saved.right, saved.bottom);
}

}  // namespace

void DrawFillPattern(CElemFill& fill, CDrawContext& ctx, int kind, const double* block) {
    if (fill.m_loops.empty()) return;
    // Read before any clip change, since PaintClipped needs the box that was in force on entry.
    const gdi::Rect saved = ctx.m_pDC->GetClipBox();
    const CElemFillLoop& first = *fill.m_loops[0];
    std::unique_ptr<gdi::Region> region = ctx.CreatePolygonRgn(first.m_pts.data(), first.GetCount());
    // Without a region for the first loop nothing is drawn, while a later loop that gets none is
    // just left out.
    if (!region) return;
    CDRect bounds = GetPointsBounds(first.m_pts.data(), first.GetCount());
    std::vector<CDPoint> vertices = first.m_pts;
    // XOR makes a loop inside another a hole, and a loop inside that hole is filled again. Bounds
    // and vertices gather all loops, so one pattern runs unbroken across them.
    for (std::size_t i = 1; i < fill.m_loops.size(); ++i) {
        const CElemFillLoop& loop = *fill.m_loops[i];
        std::unique_ptr<gdi::Region> more = ctx.CreatePolygonRgn(loop.m_pts.data(), loop.GetCount());
        if (!more) continue;
        *region = gdi::CombineRgnXor(*region, *more);
        bounds.Union(GetPointsBounds(loop.m_pts.data(), loop.GetCount()));
        vertices.insert(vertices.end(), loop.m_pts.begin(), loop.m_pts.end());
    }
    // A selected tinted fill shows solid in the selection colour.
    if (kind == 15 && fill.DrawnSelected(&ctx)) block = nullptr;
    PaintClipped(ctx, *region, kind, bounds, block, vertices, saved);
}

// Here each loop is clipped to its own outline with its own kind and block, so nested loops paint
// over each other and cut no holes.
void DrawFillLoop(const CElemFillLoop& loop, CDrawContext& ctx) {
    const gdi::Rect saved = ctx.m_pDC->GetClipBox();
    std::unique_ptr<gdi::Region> region = ctx.CreatePolygonRgn(loop.m_pts.data(), loop.GetCount());
    if (!region) return;
    PaintClipped(ctx, *region, loop.m_kind, GetPointsBounds(loop.m_pts.data(), loop.GetCount()), BlockOf(loop),
                 loop.m_pts, saved);
}

int DrawElemFill(CElemFill& fill, CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    // In a band pass that does not draw vectors the fill is skipped, but reported as done.
    if (ctx->m_bBandPass && !ctx->m_bVectorsAfterBands) return 1;
    gdi::Dc& dc = *ctx->m_pDC;
    const int width = ctx->DocToLogicalLength(LineWidthTable().GetWidth(fill.m_style.width));
    ColorSettings& colours = GetEntitySettings().colors;
    // colours refers to the shared settings, and the mode may be set to 0 below. It is put back
    // near the end, so a return added in between would leave the change in force for later
    // elements.
    const int dimming = colours.vectorColorMode;
    if (!ctx->m_bKeepColor) {
        // A tinted fill keeps its own colour off the current layer.
        if (!fill.DrawnSelected(ctx) && !fill.m_loops.empty() && fill.m_loops[0]->m_kind == 15) colours.vectorColorMode = 0;
        SetPenColor(dc, fill.GetDrawColor(ctx));
    }

    const CDrawXform& x = GetDrawXform();
    // While the transform is on, only the moved outlines are drawn, without a pattern; the points
    // are copied, so the fill itself stays as it is.
    if (x.m_bOn) {
        for (const auto& loop : fill.m_loops) {
            if (loop->m_pts.empty()) continue;
            std::vector<CDPoint> pts(loop->m_pts.size());
            for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = x.Apply(loop->m_pts[i]);
            // The transform's draw mode is used on screen only; a printer gets plain pen drawing.
            dc.SetROP2(dc.IsPrinting() ? gdi::R2_COPYPEN : x.m_nDrawMode);
            // DrawDocPolyline does nothing with fewer than two points, so a single point only
            // moves the pen.
            if (pts.size() == 1) {
                const gdi::Point p = ctx->DocToLogical(pts[0]);
                dc.MoveTo(p.x, p.y);
            }
            DrawDocPolyline(*ctx, pts);
        }
    } else {
        SetPenStyle(dc, 0, width);
        if (!fill.m_loops.empty()) {
            const int kind = fill.m_loops[0]->m_kind;
            // Loops of one kind are painted together as one XOR region with the first loop's
            // block; mixed kinds are painted loop by loop.
            const bool oneKind = std::all_of(fill.m_loops.begin(), fill.m_loops.end(),
                                             [&](const auto& loop) { return loop->m_kind == kind; });
            if (oneKind) {
                DrawFillPattern(fill, *ctx, kind, BlockOf(*fill.m_loops[0]));
            } else {
                for (const auto& loop : fill.m_loops) DrawFillLoop(*loop, *ctx);
            }
        }
    }

    colours.vectorColorMode = dimming;
    // The pen goes back to the palette's vector colour, except after a selected fill or when the
    // context keeps its colour.
    if (!fill.DrawnSelected(ctx) && !ctx->m_bKeepColor) {
        const CPenPalette& palette = GetPenPalette();
        SetPenColor(dc, palette.Color(palette.m_nVectorIndex));
    }
    return 1;
}

}  // namespace tw
