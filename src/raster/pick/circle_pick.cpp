// Circle and arc pick: the line pick's stages run on four quarters of the
// curve, each in the orientation in which its slices cross the curve, with a
// circle fit in place of the straight one.
//
// Notes:
// 1. The left and right quarters read the band's rows, the top and bottom
//    ones its columns (a transposed run-slice picture), so a slice always
//    crosses the curve steeply where a quarter works (within 8/10 of the
//    radius of the centre's row or column).
// 2. The plausibility test (a given point at most 30 pixels outside the
//    fitted circle) is one-sided: a point far inside still passes.
#include "raster/pick/circle_pick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "raster/pick/band.h"
#include "raster/pick/fit_stages.h"
#include "raster/pick/pick_error.h"

namespace tw::pick {

namespace {

constexpr double kTwoPi = 6.283185307179586;
enum Quarter { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

// A quarter's circle in its frame: side -1 keeps slices before the centre
// column (left, top), +1 after it.
class CircleCourse : public Course {
public:
    CircleCourse(int fcx, int fcy, int R, int side) : fcx_(fcx), fcy_(fcy), R_(R), side_(side) {}
    int Thickness(int x, int, int length) const override {
        const long c = std::abs(static_cast<long>(fcx_) - (x + length / 2));
        return std::max(1, static_cast<int>(length * c / std::max(R_, 1)));
    }
    bool Near(int x, int y, int length, int d) const override {
        const int last = x + length - 1;
        if (side_ < 0 ? last >= fcx_ : x <= fcx_)
            return false;
        const long dy = y - fcy_, d1 = Sq(x - fcx_) + dy * dy, d2 = Sq(last - fcx_) + dy * dy;
        const long lo = R_ - d < 0 ? 0 : Sq(R_ - d), hi = Sq(R_ + d);
        return (d1 >= lo || d2 >= lo) && (d1 <= hi || d2 <= hi);
    }
    int ColumnAt(int y) const override {
        const long dy = y - fcy_;
        return fcx_ + side_ * SqrtR(std::max(0L, Sq(R_) - dy * dy));
    }

private:
    static long Sq(long v) { return v * v; }
    int fcx_, fcy_, R_, side_;
};

long RoundHalfAway(double v) { return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

double Angle(double x, double y, double cx, double cy) {
    double a = std::atan2(y - cy, x - cx);
    return a < 0 ? a + kTwoPi : a;
}

struct Point {
    int x, y;
};

// One pick over a ring (and, for an arc, a sector of it) around the given
// circle. Everything is relative to the box's corner inside.
class CurvePick {
public:
    CurvePick(const TPicture* source, TPicture* destination) : source_(source), destination_(destination) {}

    int Run(int cx, int cy, int r, Point S, Point M, Point E, bool arc, int kind, int closing, int tolerance);

    CircleFit fit;  // image coordinates
    int width = 0;
    Point start{}, mid{}, end{};

private:
    bool Fail() {
        ClearTPicture(destination_);
        return false;
    }
    bool BuildBand(int cx, int cy, int r, bool arc, Point S, Point E);
    // Frame coordinates of an image-relative point in quarter q.
    static Point ToFrame(int q, int x, int y) { return q < 2 ? Point{x, y} : Point{y, x}; }
    CircleCourse FittedCourse(int q) const {
        const Point c = ToFrame(q, fit.cx - box_.x1, fit.cy - box_.y1);
        return CircleCourse(c.x, c.y, fit.R, q == kLeft || q == kTop ? -1 : 1);
    }
    // Thickness in the first collection, against the given circle.
    int FirstThickness(int q, int x, int length) const {
        const int c = q < 2 ? gcx_ : gcy_;
        const int inner = q == kLeft || q == kTop ? c - (x + length - 1) : x - c;
        return std::max(1, static_cast<int>(static_cast<long>(length) * std::max(inner, 0) / gr_));
    }
    bool Fit(bool second, int limit, Point S, Point M, Point E);
    bool OnLine(double x, double y) const;
    bool SearchEnd(Point from, int direction, Point& found) const;
    bool TrimArcEnd(Point p);

    const TPicture* source_;
    TPicture* destination_;
    PickWindow box_{};
    std::shared_ptr<PPicture> rows_, columns_;
    Frame q_[4];
    bool built_[4] = {};
    int gcx_ = 0, gcy_ = 0, gr_ = 1;  // given circle, relative to the box
    int A_ = 0;                       // length limit of the current stage
};

bool CurvePick::BuildBand(int cx, int cy, int r, bool arc, Point S, Point E) {
    const long half = static_cast<long>(r) + kBandHalfWidth;
    if (2 * half + 1 >= 32768)
        return false;
    box_ = {static_cast<int>(cx - half), static_cast<int>(cy - half), static_cast<int>(cx + half),
            static_cast<int>(cy + half)};
    if (!ClipToPicture(source_, box_) || !ClipToPicture(destination_, box_))
        return false;
    if (!DrawFilledCircleTPicture(destination_, cx, cy, r + kBandHalfWidth, 1))
        return false;
    if (r > kBandHalfWidth && !DrawFilledCircleTPicture(destination_, cx, cy, r - kBandHalfWidth, 0))
        return false;
    if (arc) {
        // The sector from E's angle to S's angle (growing towards y down),
        // widened by 30 pixels at both ends, as a fan from the centre.
        const double margin = static_cast<double>(kBandHalfWidth) / r;
        double a = Angle(E.x, E.y, cx, cy) - margin, b = Angle(S.x, S.y, cx, cy) + margin;
        while (b < a)
            b += kTwoPi;
        if (b - a < kTwoPi) {
            const int steps = std::max(4, static_cast<int>((b - a) / 0.1) + 1);
            const double rr = (r + kBandHalfWidth) / std::cos((b - a) / steps / 2) + 2;
            std::vector<RastPoint> poly;
            poly.push_back({cx, cy});
            for (int i = 0; i <= steps; ++i) {
                const double t = a + (b - a) * i / steps;
                poly.push_back({static_cast<std::int32_t>(RoundHalfAway(cx + rr * std::cos(t))),
                                static_cast<std::int32_t>(RoundHalfAway(cy + rr * std::sin(t)))});
            }
            PictureOwner sector(AllocLikeTPicture(destination_));
            if (!sector || !FillPolygonTPicture(sector.get(), poly.data(), static_cast<int>(poly.size()), 1) ||
                !TPictureAndTPicture(destination_, sector.get(), 0))
                return false;
        }
    }
    // Row spans of the outer disc.
    const long outer = static_cast<long>(r) + kBandHalfWidth;
    auto span = [cx, cy, outer](int y, int& from, int& to) {
        const long dy = y - cy, d2 = outer * outer - dy * dy;
        if (d2 < 0)
            return false;
        const int dx = static_cast<int>(std::sqrt(static_cast<double>(d2))) + 2;
        from = cx - dx;
        to = cx + dx;
        return true;
    };
    std::unique_ptr<PPicture> band = ReadBand(source_, destination_, box_, span);
    if (!band)
        return false;
    rows_ = std::move(band);
    columns_ = MirrorPPicture(*rows_);
    if (!columns_)
        return false;

    // A full circle has all four quarters; an arc only those that the
    // band's box, clipped to the picture, reaches beyond half the radius.
    built_[kLeft] = !arc || box_.x1 < cx - r / 2;
    built_[kRight] = !arc || box_.x2 > cx + r / 2;
    built_[kTop] = !arc || box_.y1 < cy - r / 2;
    built_[kBottom] = !arc || box_.y2 > cy + r / 2;
    for (int q = 0; q < 4; ++q)
        if (built_[q] && !InitFrame(q_[q], q < 2 ? rows_ : columns_))
            return false;
    return true;
}


bool CurvePick::Fit(bool second, int limit, Point S, Point M, Point E) {
    MomentSums sums;
    sums.Reset(0);
    for (int q = 0; q < 4; ++q) {
        if (!built_[q])
            continue;
        const PPicture& p = second ? *q_[q].line : *q_[q].junction;
        const CircleCourse course = FittedCourse(q);
        for (int y = 0; y < p.Rows(); ++y)
            for (const PSlice* s = p.Row(y); s; s = second ? nullptr : s->next) {
                const int len = s->last - s->first + 1;
                const int thick = second ? course.Thickness(s->first, y, len) : FirstThickness(q, s->first, len);
                if (thick < 1 || thick > limit)
                    continue;
                const int c = s->first + len / 2;
                if (q < 2)
                    sums.Add(c, y);
                else
                    sums.Add(y, c);
            }
    }
    CircleFit rel;
    if (!sums.FitCircle(rel))
        return false;
    fit = {rel.cx + box_.x1, rel.cy + box_.y1, rel.R};
    if (fit.R < 1)
        return false;
    for (Point p : {S, M, E}) {
        const long dx = p.x - fit.cx, dy = p.y - fit.cy;
        if (SqrtR(dx * dx + dy * dy) - fit.R > kBandHalfWidth)
            return false;
    }
    return true;
}

// Whether a line slice of a quarter holds the image-relative point.
bool CurvePick::OnLine(double x, double y) const {
    const int rx = static_cast<int>(RoundHalfAway(x)), ry = static_cast<int>(RoundHalfAway(y));
    for (int q = 0; q < 4; ++q) {
        if (!built_[q])
            continue;
        const Point f = ToFrame(q, rx, ry);
        for (const PSlice* s = q_[q].line->Row(f.y); s; s = s->next)
            if (s->first - 1 <= f.x && f.x <= s->last + 1)
                return true;
    }
    return false;
}

// Walks the fitted circle from the point's angle (direction -1: towards
// smaller angles, anticlockwise as the image is seen) to the first line
// pixel.
bool CurvePick::SearchEnd(Point from, int direction, Point& found) const {
    const double cx = fit.cx - box_.x1, cy = fit.cy - box_.y1;
    const double a0 = Angle(from.x - box_.x1, from.y - box_.y1, cx, cy);
    const double step = 0.5 / fit.R;
    for (double d = 0; d < kTwoPi; d += step) {
        const double t = a0 + direction * d;
        const double x = cx + fit.R * std::cos(t), y = cy + fit.R * std::sin(t);
        if (OnLine(x, y)) {
            found = {static_cast<int>(RoundHalfAway(x)) + box_.x1, static_cast<int>(RoundHalfAway(y)) + box_.y1};
            return true;
        }
    }
    return false;
}

// A short fragment of line rows at a given end point of an arc is dropped.
bool CurvePick::TrimArcEnd(Point p) {
    const int lim = fit.R * 8 / 10;
    for (int q = 0; q < 4; ++q) {
        if (!built_[q])
            continue;
        const bool holds = q == kLeft ? p.x < fit.cx : q == kRight ? p.x > fit.cx : q == kTop ? p.y < fit.cy : p.y > fit.cy;
        const int off = q < 2 ? p.y - fit.cy : p.x - fit.cx;
        if (!holds || std::abs(off) > lim)
            continue;
        Frame& f = q_[q];
        const Point fp = ToFrame(q, p.x - box_.x1, p.y - box_.y1);
        if (!f.line->Row(fp.y))
            continue;
        int a = fp.y, b = fp.y;
        while (f.line->Row(a - 1))
            --a;
        while (f.line->Row(b + 1))
            ++b;
        if (b - a + 1 >= A_)
            continue;
        for (int y = a; y <= b; ++y)
            for (const PSlice* s = f.line->Row(y); s; s = f.line->Row(y))
                if (!WhitePSlice(*f.line, s->first, y, s->last - s->first + 1))
                    return false;
    }
    return true;
}

int CurvePick::Run(int cx, int cy, int r, Point S, Point M, Point E, bool arc, int kind, int closing,
                   int tolerance) {
    const int t = tolerance == 0 ? 7 : std::max(tolerance, 3);
    if (!BuildBand(cx, cy, r, arc, S, E))
        return Fail();
    gcx_ = cx - box_.x1;
    gcy_ = cy - box_.y1;
    gr_ = r;

    // Walked rows of each quarter: those of the arc's part inside it.
    {
        const double a = arc ? Angle(E.x, E.y, cx, cy) : 0;
        double b = arc ? Angle(S.x, S.y, cx, cy) : kTwoPi;
        while (b < a)
            b += kTwoPi;
        const double step = 0.5 / r;
        for (double th = a; th <= b; th += step) {
            const double x = gcx_ + r * std::cos(th), y = gcy_ + r * std::sin(th);
            const int ix = static_cast<int>(RoundHalfAway(x)), iy = static_cast<int>(RoundHalfAway(y));
            const bool in[4] = {x < gcx_, x > gcx_, y < gcy_, y > gcy_};
            for (int q = 0; q < 4; ++q) {
                const int row = q < 2 ? iy : ix;
                if (built_[q] && in[q] && row >= 0 && row < static_cast<int>(q_[q].walked.size()))
                    q_[q].walked[static_cast<std::size_t>(row)] = 1;
            }
        }
    }

    if (closing) {
        for (auto* p : {&rows_, &columns_}) {
            auto scratch = AllocPPicture((*p)->Rows(), (*p)->Columns());
            if (!scratch || !ClosePPicture(**p, *scratch))
                return Fail();
        }
    }

    // First collection around the given circle.
    Histogram h;
    h.Reset();
    for (int q = 0; q < 4; ++q) {
        if (!built_[q])
            continue;
        Frame& f = q_[q];
        const Point c = ToFrame(q, gcx_, gcy_);
        const CircleCourse given(c.x, c.y, r, q == kLeft || q == kTop ? -1 : 1);
        for (int y = 0; y < f.band->Rows(); ++y) {
            if (!f.Walked(y))
                continue;
            for (const PSlice* s = f.band->Row(y); s; s = s->next) {
                const int len = s->last - s->first + 1;
                if (!given.Near(s->first, y, len, t))
                    continue;
                if (!BlackPSlice(*f.junction, s->first, y, len))
                    return Fail();
                h.Count(FirstThickness(q, s->first, len));
            }
        }
    }
    const int m1 = h.Mode();
    if (m1 == 0 || m1 > kMaxWidth)
        return Fail();
    A_ = m1 + 4;
    if (!Fit(false, A_, S, M, E))
        return Fail();

    // Zones: rows within 8/10 of the fitted radius of the centre.
    auto markZones = [&] {
        const int lim = fit.R * 8 / 10;
        for (int q = 0; q < 4; ++q) {
            if (!built_[q])
                continue;
            const int c = q < 2 ? fit.cy - box_.y1 : fit.cx - box_.x1;
            for (std::size_t y = 0; y < q_[q].zone.size(); ++y)
                q_[q].zone[y] = q_[q].walked[y] && std::abs(static_cast<int>(y) - c) <= lim;
        }
    };
    markZones();

    const int half = (m1 + 1) / 2;
    for (int q = 0; q < 4; ++q)
        if (built_[q] && !SplitStage(q_[q], FittedCourse(q), half + 4, A_))
            return Fail();
    h.Reset();
    for (int q = 0; q < 4; ++q)
        if (built_[q] && !SeveralPiecesStage(q_[q], FittedCourse(q), A_, half, h))
            return Fail();
    const int m2 = h.Mode();
    if (m2 == 0 || m2 > kMaxWidth)
        return Fail();
    A_ = m2 + 4;
    if (!Fit(true, m2, S, M, E))
        return Fail();
    // The zones follow the new fit.
    markZones();

    for (int q = 0; q < 4; ++q) {
        if (!built_[q])
            continue;
        const CircleCourse course = FittedCourse(q);
        if (!CheckStage(q_[q], course, (m2 + 1) / 2 + 3, A_) || !FragmentStage(q_[q], course, m2, A_) ||
            !TaperStage(q_[q], m2))
            return Fail();
    }
    if (arc && (!TrimArcEnd(S) || !TrimArcEnd(E)))
        return Fail();
    for (int q = 0; q < 4; ++q)
        if (built_[q] && !CleanupStage(q_[q], FittedCourse(q), A_))
            return Fail();
    if (arc && kind <= 1) {
        if (!SearchEnd(S, -1, start) || !SearchEnd(E, +1, end))
            return Fail();
    } else {
        start = S;
        end = E;
    }
    for (int q = 0; q < 4; ++q)
        if (built_[q] && !CrossingStage(q_[q], FittedCourse(q), A_))
            return Fail();

    width = m2;
    if (arc) {
        const double dx = M.x - fit.cx, dy = M.y - fit.cy, d = std::sqrt(dx * dx + dy * dy);
        if (d == 0)
            return Fail();
        mid = {static_cast<int>(RoundHalfAway(fit.cx + fit.R * dx / d)),
               static_cast<int>(RoundHalfAway(fit.cy + fit.R * dy / d))};
        if ((mid.x == start.x && mid.y == start.y) || (mid.x == end.x && mid.y == end.y))
            return Fail();
    }
    for (int q = 0; q < 4; ++q)
        if (built_[q] && !PaintPPicture(*q_[q].line, destination_, box_.x1, box_.y1, q >= 2))
            return Fail();
    return 1;
}

}  // namespace

bool CircleThroughPoints(int x1, int y1, int x2, int y2, int x3, int y3, int& cx, int& cy, int& r) {
    using ll = long long;
    const ll D = 2 * ((static_cast<ll>(y1) - y3) * (static_cast<ll>(x2) - x3) -
                      (static_cast<ll>(x1) - x3) * (static_cast<ll>(y2) - y3));
    if (D == 0)
        return false;
    // In doubles: the products of nearly collinear far points overflow 64
    // bits; a centre beyond the pixel range counts as collinear.
    const double p1 = std::pow(static_cast<double>(x1) - x3, 2) + std::pow(static_cast<double>(y1) - y3, 2);
    const double p2 = std::pow(static_cast<double>(x2) - x3, 2) + std::pow(static_cast<double>(y2) - y3, 2);
    const double ux = std::trunc(((static_cast<double>(y1) - y3) * p2 - (static_cast<double>(y2) - y3) * p1) / D);
    const double uy = std::trunc((p1 * (static_cast<double>(x2) - x3) - p2 * (static_cast<double>(x1) - x3)) / D);
    const double fx = x3 + ux, fy = y3 + uy;
    constexpr double kLimit = 1 << 30;
    if (!(std::fabs(fx) < kLimit && std::fabs(fy) < kLimit))
        return false;
    cx = static_cast<int>(fx);
    cy = static_cast<int>(fy);
    const double dx = x3 - fx, dy = y3 - fy, rr = std::sqrt(dx * dx + dy * dy);
    if (!(rr < kLimit))
        return false;
    r = static_cast<int>(rr);
    return true;
}

int SelectCircleTPicture(const TPicture* source, TPicture* destination, int cx, int cy, int radius, int closing,
                         int tolerance, CirclePickResult& result) {
    if (radius <= 1) {
        SetPickError(2, "SelectCircleTPicture");
        return 0;
    }
    CurvePick pick(source, destination);
    if (!pick.Run(cx, cy, radius, {cx + radius, cy}, {cx - radius, cy}, {cx, cy + radius}, false, 0, closing,
                  tolerance))
        return 0;
    result = {pick.fit.cx, pick.fit.cy, pick.fit.R, pick.width};
    return 1;
}

int SelectArcTPicture(const TPicture* source, TPicture* destination, int sx, int sy, int mx, int my, int ex,
                      int ey, int kind, int closing, int tolerance, ArcPickResult& result) {
    // The arc runs from S to E anticlockwise as the image is seen. The
    // circle is computed after the exchange so that both orders give the
    // same integer centre.
    const long long turn = static_cast<long long>(ey - sy) * mx + static_cast<long long>(my) * (sx - ex) +
                           static_cast<long long>(sx) * (sy - ey) - static_cast<long long>(sy) * (sx - ex);
    if (turn > 0) {
        std::swap(sx, ex);
        std::swap(sy, ey);
    }
    int cx, cy, r;
    if (!CircleThroughPoints(sx, sy, mx, my, ex, ey, cx, cy, r) || r <= 1) {
        SetPickError(2, "SelectArcTPicture");
        return 0;
    }
    CurvePick pick(source, destination);
    if (!pick.Run(cx, cy, r, {sx, sy}, {mx, my}, {ex, ey}, true, kind, closing, tolerance))
        return 0;
    result = {pick.start.x, pick.start.y, pick.mid.x, pick.mid.y, pick.end.x, pick.end.y, pick.width};
    return 1;
}

}  // namespace tw::pick
