// The raster-operation drawing primitives.
#include "entities/rop_draw.h"

#include <cmath>
#include <vector>

#include "geometry/point.h"
#include "platform/gdi/dc.h"

namespace tw {

namespace {

// Selects pen and operation for its lifetime.
class RopScope {
public:
    // Both setters hand back the state they replace, and the members keep it for the destructor,
    // so constructing the object is the whole set-up. The printing test sits here once, so a
    // caller's rop is replaced by copy on a printer without a test in each primitive.
    RopScope(gdi::Dc& dc, int rop, const gdi::Pen& pen)
        : dc_(dc), pen_(dc.SelectPen(pen)), rop_(dc.SetROP2(dc.IsPrinting() ? gdi::R2_COPYPEN : rop)) {}
    ~RopScope() {
        dc_.SelectPen(pen_);
        dc_.SetROP2(rop_);
    }
    // Not copyable: a second object would put the old pen and operation back a second time,
    // perhaps after other code had selected its own.
    RopScope(const RopScope&) = delete;
    RopScope& operator=(const RopScope&) = delete;

private:
    // Held by reference, so the context must outlive the scope.
    gdi::Dc& dc_;
    gdi::Pen pen_;
    int rop_;
};

void Segment(gdi::Dc& dc, gdi::Point a, gdi::Point b) {
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
}

// The first index moves the pen and each later one draws, so {0, 1, 2} gives a move to p0 and
// lines to p1 and p2. Nothing checks the indices against the array; the caller must hold as many
// points as the largest index needs.
void Through(gdi::Dc& dc, const gdi::Point* pts, std::initializer_list<int> order) {
    bool first = true;
    for (int i : order) {
        if (first) dc.MoveTo(pts[i].x, pts[i].y);
        else dc.LineTo(pts[i].x, pts[i].y);
        first = false;
    }
}

}  // namespace

void DrawLineRop(gdi::Dc& dc, int x1, int y1, int x2, int y2, int rop, const gdi::Pen& pen) {
    RopScope scope(dc, rop, pen);
    Segment(dc, {x1, y1}, {x2, y2});
}

void DrawArcRop(gdi::Dc& dc, const gdi::Rect& box, int x3, int y3, int x4, int y4, int rop, const gdi::Pen& pen) {
    RopScope scope(dc, rop, pen);
    dc.Arc(box.left, box.top, box.right, box.bottom, x3, y3, x4, y4);
}

void DrawRectRop(gdi::Dc& dc, int x1, int y1, int x2, int y2, int rop, const gdi::Pen& pen) {
    RopScope scope(dc, rop, pen);
    // Polyline leaves a figure open, so the first corner is repeated to close it: corners (0, 0)
    // and (4, 3) give (0,0), (4,0), (4,3), (0,3), (0,0).
    const gdi::Point pts[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    dc.Polyline(pts);
}

void DrawPolylineRop(gdi::Dc& dc, int n, const gdi::Point* pts, int rop, const gdi::Pen& pen) {
    // This also keeps a negative n from the conversion to size_t below, where it would become a
    // huge length.
    if (!pts || n < 2) return;
    RopScope scope(dc, rop, pen);
    dc.Polyline({pts, static_cast<std::size_t>(n)});
}

void FillPolygonPen(gdi::Dc& dc, int n, const gdi::Point* pts, const gdi::Pen& pen, const gdi::Brush& brush) {
    if (!pts || n < 2) return;
    RopScope scope(dc, gdi::R2_COPYPEN, pen);
    const gdi::Brush previous = dc.SelectBrush(brush);
    dc.Polygon({pts, static_cast<std::size_t>(n)});
    // RopScope knows nothing of the brush, so it is put back by hand; the scope then restores pen
    // and operation as it ends.
    dc.SelectBrush(previous);
}

// The points that must exist follow from kind and count: with count 2, four for kinds 0, 5 and 6
// and three for kind 3, otherwise two. A count other than 2 is drawn as the single segment.
void DrawMarkRop(gdi::Dc& dc, int kind, int count, const gdi::Point* pts, int rop, const gdi::Pen& pen) {
    if (!pts) return;
    RopScope scope(dc, rop, pen);
    switch (kind) {
    case 0: case 5: case 6:
        if (count == 2) Through(dc, pts, {0, 1, 2, 3});
        else Through(dc, pts, {0, 1});
        break;
    case 1: case 2: case 4: case 10: Through(dc, pts, {0, 1}); break;
    case 3:
        if (count == 2) Through(dc, pts, {0, 1, 2});
        else Through(dc, pts, {0, 1});
        break;
    default: break;
    }
}

void DrawSegmentsRop(gdi::Dc& dc, int count, const gdi::Point* pts, int rop, const gdi::Pen& pen) {
    if (!pts) return;
    RopScope scope(dc, rop, pen);
    Segment(dc, pts[0], pts[1]);
    // The array needs four points here although p2 is not read.
    if (count == 2) Segment(dc, pts[0], pts[3]);
}

// The 21 is not enforced, since an array parameter is a plain pointer; that is also why it can be
// tested for null. The highest index used is 20.
void DrawGridFigureRop(gdi::Dc& dc, const gdi::Point pts[21], int rop, const gdi::Pen& pen) {
    if (!pts) return;
    RopScope scope(dc, rop, pen);
    Through(dc, pts, {0, 1, 2, 3, 4, 5, 6});
    Through(dc, pts, {7, 8});
    Through(dc, pts, {9, 10});
    Through(dc, pts, {0, 11, 12, 13, 14, 15, 16});
    Through(dc, pts, {17, 18, 19});
    Through(dc, pts, {18, 20});
}

void DrawEllipticArcRop(gdi::Dc& dc, gdi::Point centre, gdi::Point start, gdi::Point end, double a, double b,
                        double rotation, int rop, const gdi::Pen& pen) {
    constexpr double kStep = 5 * kPi / 180;
    const double cs = std::cos(rotation), sn = std::sin(rotation);
    // Turns the offset from the centre back by the rotation and finds the ellipse parameter.
    // Scaling by a and b replaces a division by each radius, and the point need not lie on the
    // curve. With a = 20, b = 10 and no rotation, an offset of (0, 10) gives atan2(200, 0), a
    // quarter turn.
    auto parameter = [&](gdi::Point p) {
        const double x = p.x - centre.x, y = p.y - centre.y;
        return std::atan2((-sn * x + cs * y) * a, (cs * x + sn * y) * b);
    };
    auto at = [&](double t) {
        const double x = a * std::cos(t), y = b * std::sin(t);
        // The cast cuts the offset towards zero before the centre is added, so 7.9 and -7.9 become
        // 7 and -7, evenly about the centre.
        return gdi::Point{static_cast<int>(x * cs - y * sn) + centre.x, static_cast<int>(x * sn + y * cs) + centre.y};
    };
    double t0 = parameter(start), t1 = parameter(end);
    if (t0 >= 2 * kPi) t0 -= 2 * kPi;
    if (t1 > 2 * kPi) t1 -= 2 * kPi;
    // Keeps the sweep positive: a start at 90 degrees and an end at 0 run on to 360, a sweep of
    // 270. Equal angles get a whole turn.
    if (t0 >= t1) t1 += 2 * kPi;
    // A rotation that is not finite gives NaN, which must not reach the conversions to int. The
    // context is still untouched at this point.
    if (!std::isfinite(t0) || !std::isfinite(t1)) return;
    RopScope scope(dc, rop, pen);
    const gdi::Point first = at(t0);
    dc.MoveTo(first.x, first.y);
    // Counted steps: a sum of 5 degree steps may miss the end by a rounding.
    const int n = static_cast<int>(std::ceil((t1 - t0) / kStep - 1e-9));
    for (int k = 1; k <= n; ++k) {
        // The last step is cut to the end angle: a sweep of 12 degrees takes three steps, to 5, 10
        // and 12.
        const gdi::Point p = at(std::fmin(t0 + k * kStep, t1));
        dc.LineTo(p.x, p.y);
    }
}

}  // namespace tw
