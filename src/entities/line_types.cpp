// Dashed drawing and curve flattening.
#include "entities/line_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "entities/draw_context.h"
#include "geometry/lines.h"
#include "platform/gdi/dc.h"

namespace tw {

// --- dashed polylines

namespace {

// Flattens arcs and ellipses into point lists and draws point lists in dashes. The styled draws
// pick a step angle from the device and the radius, flatten with it, and give the points to
// DrawDashedPolyline. That walk carries the dash index and the unfinished rest of a piece over
// each vertex, so a flattened curve shows an even pattern. When memory runs out, flattening leaves
// an empty list and the styled draws draw nothing.
int Round(double v) { return static_cast<int>(v + 0.5); }

// Even entries are dashes and odd ones gaps, so types 1 and 2 alternate between two entries, type
// 3 cycles through four and type 4 through six. Type 0 stays on entry 0 and is drawn throughout.
int NextPatternIndex(int type, int i) {
    switch (type) {
    case 1: case 2: return i ^ 1;
    case 3: return (i + 1) % 4;
    case 4: return (i + 1) % 6;
    default: return 0;
    }
}

// Unrounded: the dash phase and the arc step follow the exact device length.
double ToDevice(const CDrawContext* ctx, double mm) { return ctx ? mm * ctx->m_dScaleX : mm; }

}  // namespace

void DrawDashedPolyline(const CDrawContext* ctx, gdi::Dc& dc, int type, const CDPoint* pts, int count) {
    if (count < 1) return;
    if (type < 0 || type >= CDashTable::kTypes) type = 0;
    const gdi::Rect clip = dc.GetClipBox();
    const DeviceRect box{clip.left, clip.top, clip.right, clip.bottom};
    // What is left of the current entry after a vertex; 0 means the next piece takes a fresh entry
    // from the table.
    double r = 0.0;
    int i = 0;
    dc.MoveTo(Round(pts[0].x), Round(pts[0].y));
    for (int k = 1; k < count; ++k) {
        const CDPoint a = pts[k - 1], b = pts[k];
        const double len = Distance(a, b);
        const CDPoint u = UnitDirection(a, b);
        CDPoint ca = a, cb = b;
        // Clipping works on copies and just its verdict is used: the dash phase has to run over
        // the whole segment from a to b.
        const bool visible = ClipSegmentToRect(box, ca, cb) != 0;
        CDPoint c = a;
        double previous = -1.0;
        for (;;) {
            double piece = r == 0.0 ? ToDevice(ctx, GetDashLength(type, i)) : r;
            c = c + u * piece;
            double d = Distance(a, c);
            // A length that does not advance (0, negative, NaN, or lost in the
            // coordinates' precision) ends the segment as this piece.
            if (!(piece > 0.0) || !(d > previous)) d = len;
            previous = d;
            if (d >= len) {
                // With a dash of 5 on a segment of 3, 2 is carried over and i stays, so the dash
                // goes on round the corner.
                r = d - len;
                if (!(r > 0.0)) r = 0.0;
                c = b;
            } else {
                r = 0.0;
            }
            // A segment outside the clip box still moves the pen, which leaves it at the vertex
            // where the next segment starts.
            if (i % 2 == 1 || !visible) dc.MoveTo(Round(c.x), Round(c.y));
            else dc.LineTo(Round(c.x), Round(c.y));
            if (r == 0.0) i = NextPatternIndex(type, i);
            if (d >= len) break;
        }
    }
}

// --- flattening

double DeviceArcStep(const CDrawContext* ctx, const gdi::Dc& dc, double radius) {
    const int tech = dc.GetDeviceCaps(gdi::TECHNOLOGY);
    if (tech != gdi::DT_PLOTTER && tech != gdi::DT_RASPRINTER) {
        const double c = ToDevice(ctx, radius);
        static constexpr struct {
            double upTo, degrees;
        } kSteps[] = {{1, 90},    {2, 45},     {8, 22.5},    {16, 18},    {32, 15},     {102, 10},
                      {410, 6},   {1230, 4.5}, {4981, 2.5}, {9341, 2},   {18682, 1.5}};
        // Holds for radii above the last row. A device radius of 50 passes the row of 32, stops at
        // 102 and gives 10 degrees.
        double degrees = 1;
        for (const auto& s : kSteps) {
            if (c <= s.upTo) {
                degrees = s.degrees;
                break;
            }
        }
        return degrees * kPi / 180;
    }
    const int res = dc.GetDeviceCaps(gdi::VERTRES);
    const int m = res != 0 ? dc.GetDeviceCaps(gdi::VERTSIZE) / res : 0;
    // Keeps the division below from having a zero divisor.
    if (radius == 0) radius = 1e-8;
    double step = 2 * kPi * m / radius;
    // The step is held between 0.5 and 5 degrees.
    if (step > kPi / 36) step = kPi / 36;
    if (step < kPi / 360) step = kPi / 360;
    return step;
}

namespace {

// The turns j * s for j = 1 to n - 1 of this thread's last steps: a
// sheet's arcs share a few steps, and a band draws its arcs again.
const Turn* TurnsOf(double s, int n) {
    constexpr int kMost = 1024, kSteps = 4;  // a device step turns at most 720 times
    // A caller's own step may be as fine as 0.00001, some 628,000 turns for a full circle;
    // ArcPoints then rotates each point by itself and nothing is kept.
    if (n > kMost) return nullptr;
    struct Turns {
        double step = 0;
        std::vector<Turn> turns;  // turns[j] for j = 1, 2, ...
    };
    // One set per thread needs no lock. The pointer handed out holds until this thread's next
    // call, which may grow or refill the list.
    thread_local Turns kept[kSteps];
    thread_local int next = 0;
    Turns* t = nullptr;
    for (Turns& k : kept)
        if (k.step == s && !k.turns.empty()) t = &k;
    if (!t) {
        t = &kept[next];
        next = (next + 1) % kSteps;
        t->step = s;
        // A filler at index 0 makes turns[j] match j, and a list that is not empty marks the slot
        // as in use.
        t->turns.assign(1, Turn{});
    }
    // Adds just the missing turns: after a call with n = 24, one with n = 40 appends turns 24 to
    // 39.
    for (int j = static_cast<int>(t->turns.size()); j < n; ++j) t->turns.push_back(TurnBy(j * s));
    return t->turns.data();
}

int ArcPoints(const CDPoint& centre, const CDPoint& start, const CDPoint& end, double s, std::vector<CDPoint>& out) {
    out.clear();
    try {
        const double sweep = ArcSweepAngle(centre, start, end);
        // Truncated, and the loop stops at n - 1, so no sliver is left before the end point. A
        // sweep of 1.0 in steps of 0.3 gives n = 3, points at 0.3 and 0.6, then the end 0.4
        // further on.
        const int n = static_cast<int>(sweep / s);
        out.reserve(static_cast<std::size_t>(n) + 2);
        out.push_back(start);
        const Turn* turns = n > 1 ? TurnsOf(s, n) : nullptr;
        for (int j = 1; j <= n - 1; ++j) {
            CDPoint p = (turns ? Rotate(start - centre, turns[j]) : RotateVector(start - centre, j * s)) + centre;
            if (p.x != out.back().x || p.y != out.back().y) out.push_back(p);
        }
        if (end.x != out.back().x || end.y != out.back().y) out.push_back(end);
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return static_cast<int>(out.size());
}

// Turns p into the ellipse's own axes and takes the angle of (x / a, y / b), multiplied out to
// avoid dividing by a half-axis. With a = 2, b = 1 and no rotation, the point (0, 1) gives
// atan2(2, 0), a quarter turn.
double EllipseParameter(const CDPoint& p, const CDPoint& c, double a, double b, double rotation) {
    const CDPoint d = p - c;
    const double cs = std::cos(rotation), sn = std::sin(rotation);
    const CDPoint q{cs * d.x + sn * d.y, -sn * d.x + cs * d.y};
    return std::atan2(q.y * a, q.x * b);
}

int EllipsePoints(const CDPoint& c, const CDPoint& start, const CDPoint& end, double a, double b, double rotation,
                  double s, std::vector<CDPoint>& out) {
    out.clear();
    double t0 = EllipseParameter(start, c, a, b, rotation);
    double t1 = EllipseParameter(end, c, a, b, rotation);
    if (t0 < 0) t0 += 2 * kPi;
    if (t1 < 0) t1 += 2 * kPi;
    // The parameter runs downwards, so t0 must lie above t1. From pi/2 to pi, t0 becomes 5 pi/2
    // and the sweep 3 pi/2; equal ends gain a full turn.
    if (t0 <= t1) t0 += 2 * kPi;
    long n = static_cast<long>(std::fabs(t1 - t0) / s);
    if (n < 1) n = 1;
    const double cs = std::cos(rotation), sn = std::sin(rotation);
    auto at = [&](double u) {
        const double x = a * std::cos(u), y = b * std::sin(u);
        return CDPoint{x * cs - y * sn + c.x, x * sn + y * cs + c.y};
    };
    try {
        out.reserve(static_cast<std::size_t>(n) + 2);
        auto keep = [&](const CDPoint& p) {
            if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
        };
        // Both ends are computed from their parameters, not copied from start and end, so they lie
        // on the ellipse even if the given points do not.
        for (long j = 0; j < n; ++j) keep(at(t0 - j * s));
        keep(at(t1));
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return static_cast<int>(out.size());
}

}  // namespace

int TessellateArc(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                  const CDPoint& end, double radius, std::vector<CDPoint>& out) {
    return ArcPoints(centre, start, end, DeviceArcStep(ctx, dc, radius), out);
}

int TessellateArcFixed(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                       const CDPoint& end, double radius, double step, std::vector<CDPoint>& out) {
    // Written as a negation so that NaN falls back to the device step, as a zero or tiny step
    // does.
    if (!(step >= 0.00001)) step = DeviceArcStep(ctx, dc, radius);
    return ArcPoints(centre, start, end, step, out);
}

// The signature has end before start while TessellateArc takes start first, so the two are passed
// on crossed. Centre and radius come from the width alone: rect has to be square.
void DrawArcStyled(const CDrawContext* ctx, gdi::Dc& dc, int type, const gdi::Rect& rect, gdi::Point end, gdi::Point start) {
    const int radius = rect.Width() / 2;
    if (radius > 65535) return;
    const CDPoint centre{double(rect.left) + radius, double(rect.top) + radius};
    std::vector<CDPoint> pts;
    const int n = TessellateArc(ctx, dc, centre, {double(start.x), double(start.y)}, {double(end.x), double(end.y)}, radius, pts);
    if (n > 0) DrawDashedPolyline(ctx, dc, type, pts.data(), n);
}

int TessellateEllipse(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                      const CDPoint& end, double a, double b, double rotation, double stepRadius,
                      std::vector<CDPoint>& out) {
    return EllipsePoints(centre, start, end, a, b, rotation, DeviceArcStep(ctx, dc, stepRadius), out);
}

int TessellateEllipseFixed(const CDrawContext* ctx, const gdi::Dc& dc, const CDPoint& centre, const CDPoint& start,
                           const CDPoint& end, double a, double b, double rotation, double step,
                           std::vector<CDPoint>& out) {
    // The fallback step is chosen for the mean half-axis, 20 for half-axes of 30 and 10.
    if (!(step >= 0.00001)) step = DeviceArcStep(ctx, dc, (a + b) / 2);
    return EllipsePoints(centre, start, end, a, b, rotation, step, out);
}

void DrawEllipseStyled(const CDrawContext* ctx, gdi::Dc& dc, int type, const CDPoint& centre, const CDPoint& start,
                       const CDPoint& end, double a, double b, double rotation) {
    std::vector<CDPoint> pts;
    const int n = TessellateEllipse(ctx, dc, centre, start, end, a, b, rotation, a / 2, pts);
    if (n > 0) DrawDashedPolyline(ctx, dc, type, pts.data(), n);
}

double ArcStepAngle(double r) {
    if (!(r > 0)) return kPi / 4;
    // A chord over angle t leaves the arc by r - r cos(t / 2); setting that to 0.001 gives this
    // cosine. For r = 1 it is 0.999 and the angle about 0.089. Below r = 0.0005 the quotient drops
    // under -1, which acos cannot take, hence the clamp.
    const double c = std::clamp((r - 0.001) / r, -1.0, 1.0);
    return std::min(2 * std::acos(c), kPi / 4);
}

}  // namespace tw
