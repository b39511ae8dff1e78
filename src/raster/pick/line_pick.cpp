// Line pick: band around the given line, slices sorted into line and
// junctions against a fitted centre line, the line's pixels painted.
//
// Notes:
// 1. Inside the pick the line runs mostly down the rows (a mostly
//    horizontal band is transposed as a run-slice picture, never as a
//    picture of the source's size), so every row crosses it in a short slice.
// 2. The mode of the slice lengths (one more than the most frequent length)
//    stands for the width; slices much longer than it are junctions.
#include "raster/pick/line_pick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "raster/pick/band.h"
#include "raster/pick/fit_stages.h"

namespace tw::pick {

namespace {

int Fail(TPicture* destination) {
    ClearTPicture(destination);
    return 0;
}

}  // namespace

int SelectLineTPicture(const TPicture* source, TPicture* destination, int x1, int y1, int x2, int y2, int kind,
                       int closing, int tolerance, LinePickResult& result) {
    const int t = tolerance == 0 ? 7 : std::max(tolerance, 3);
    const bool transposed = std::abs(y2 - y1) < std::abs(x2 - x1);
    // Working frame: (along the row, down the main axis).
    int ax = transposed ? y1 : x1, ay = transposed ? x1 : y1;
    int bx = transposed ? y2 : x2, by = transposed ? x2 : y2;
    if (ay == by)
        return Fail(destination);
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }

    // Band: the given line extended by 30 along the main axis, 30 x L / dy
    // to either side.
    const long dx = bx - ax, dy = by - ay;
    const long L = static_cast<long>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    const long W = kBandHalfWidth * L / dy;
    const long ext = kBandHalfWidth * dx / dy;
    const long px[4] = {ax - ext - W, ax - ext + W, bx + ext + W, bx + ext - W};
    const long py[4] = {ay - kBandHalfWidth, ay - kBandHalfWidth, by + kBandHalfWidth, by + kBandHalfWidth};
    const long minx = std::min({px[0], px[1], px[2], px[3]}), maxx = std::max({px[0], px[1], px[2], px[3]});
    const long miny = py[0], maxy = py[2];
    if (maxx - minx + 1 > 32767 || maxy - miny + 1 > 32767)
        return Fail(destination);
    RastPoint poly[4];
    for (int i = 0; i < 4; ++i)
        poly[i] = transposed ? RastPoint{static_cast<std::int32_t>(py[i]), static_cast<std::int32_t>(px[i])}
                             : RastPoint{static_cast<std::int32_t>(px[i]), static_cast<std::int32_t>(py[i])};
    PickWindow box = transposed ? PickWindow{static_cast<int>(miny), static_cast<int>(minx),
                                             static_cast<int>(maxy), static_cast<int>(maxx)}
                                : PickWindow{static_cast<int>(minx), static_cast<int>(miny),
                                             static_cast<int>(maxx), static_cast<int>(maxy)};
    if (!ClipToPicture(source, box) || !ClipToPicture(destination, box))
        return Fail(destination);
    if (!FillPolygonTPicture(destination, poly, 4, 1))
        return Fail(destination);
    // Row spans of the parallelogram, from its four edges.
    auto span = [&poly](int y, int& from, int& to) {
        double lo = 1e18, hi = -1e18;
        for (int i = 0; i < 4; ++i) {
            const RastPoint a = poly[i], b = poly[(i + 1) % 4];
            if ((y < a.y && y < b.y) || (y > a.y && y > b.y))
                continue;
            if (a.y == b.y) {
                lo = std::min({lo, static_cast<double>(a.x), static_cast<double>(b.x)});
                hi = std::max({hi, static_cast<double>(a.x), static_cast<double>(b.x)});
                continue;
            }
            const double x = a.x + static_cast<double>(b.x - a.x) * (y - a.y) / (b.y - a.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo > hi)
            return false;
        from = static_cast<int>(std::max(std::floor(lo) - 2, -1e9));
        to = static_cast<int>(std::min(std::ceil(hi) + 2, 1e9));
        return true;
    };
    std::unique_ptr<PPicture> band = ReadBand(source, destination, box, span);
    if (!band)
        return Fail(destination);
    if (transposed && !(band = MirrorPPicture(*band)))
        return Fail(destination);
    // Working-frame origin of the box.
    const int ox = transposed ? box.y1 : box.x1, oy = transposed ? box.x1 : box.y1;
    ax -= ox;
    bx -= ox;
    ay -= oy;
    by -= oy;

    Frame f;
    if (!InitFrame(f, std::move(band)))
        return Fail(destination);
    for (int y = std::max(ay, 0); y <= std::min(by, f.band->Rows() - 1); ++y)
        f.walked[static_cast<std::size_t>(y)] = f.zone[static_cast<std::size_t>(y)] = 1;

    if (closing) {
        auto scratch = AllocPPicture(f.band->Rows(), f.band->Columns());
        if (!scratch || !ClosePPicture(*f.band, *scratch))
            return Fail(destination);
    }

    // First collection near the given line.
    Histogram h;
    h.Reset();
    for (int y = 0; y < f.band->Rows(); ++y) {
        if (!f.Walked(y))
            continue;
        const int gx = ax + static_cast<int>(static_cast<long>(bx - ax) * (y - ay) / (by - ay));
        for (const PSlice* s = f.band->Row(y); s; s = s->next) {
            const int len = s->last - s->first + 1;
            if (s->first - t <= gx && gx <= s->last + t) {
                if (!BlackPSlice(*f.junction, s->first, y, len))
                    return Fail(destination);
                h.Count(len);
            }
        }
    }
    const int m1 = h.Mode();
    if (m1 == 0 || m1 > kMaxWidth)
        return Fail(destination);
    int A = m1 + 4;

    MomentSums sums;
    sums.Reset(255);
    for (int y = 0; y < f.junction->Rows(); ++y)
        for (const PSlice* s = f.junction->Row(y); s; s = s->next) {
            const int len = s->last - s->first + 1;
            if (len <= A)
                sums.Add(s->first + len / 2, y);
        }
    LineFit fit;
    if (!sums.FitLine(fit) || fit.P == 0)
        return Fail(destination);

    if (!SplitStage(f, LineCourse(fit), 4, A))
        return Fail(destination);
    h.Reset();
    if (!SeveralPiecesStage(f, LineCourse(fit), A, 0, h))
        return Fail(destination);
    const int m2 = h.Mode();
    if (m2 == 0 || m2 > kMaxWidth)
        return Fail(destination);
    A = m2 + 4;

    sums.Reset(255);
    for (int y = 0; y < f.line->Rows(); ++y)
        if (const PSlice* s = f.line->Row(y)) {
            const int len = s->last - s->first + 1;
            if (len >= 1 && len <= m2)
                sums.Add(s->first + len / 2, y);
        }
    if (!sums.FitLine(fit) || fit.P == 0)
        return Fail(destination);
    const LineCourse course(fit);

    if (!CheckStage(f, course, 3, A) || !FragmentStage(f, course, m2, A) || !TaperStage(f, m2))
        return Fail(destination);
    if (kind == 0 && !EndFragmentStage(f, A))
        return Fail(destination);
    if (kind == 1) {
        // The line slices in the walk's end rows are dropped with their runs.
        for (int end : {ay, by}) {
            if (!f.line->Row(end))
                continue;
            int a = end, b = end;
            while (f.line->Row(a - 1) && f.InZone(a - 1))
                --a;
            while (f.line->Row(b + 1) && f.InZone(b + 1))
                ++b;
            for (int y = a; y <= b; ++y)
                for (const PSlice* s = f.line->Row(y); s; s = f.line->Row(y))
                    if (!WhitePSlice(*f.line, s->first, y, s->last - s->first + 1))
                        return Fail(destination);
        }
    }
    if (kind == 2) {
        for (int end : {ay, by})
            for (const PSlice* s = f.junction->Row(end); s; s = f.junction->Row(end))
                if (!WhitePSlice(*f.junction, s->first, end, s->last - s->first + 1))
                    return Fail(destination);
    }
    if (!CleanupStage(f, course, A) || !CrossingStage(f, course, A))
        return Fail(destination);

    int first = -1, last = -1;
    for (int y = 0; y < f.line->Rows(); ++y)
        if (f.line->Row(y)) {
            if (first < 0)
                first = y;
            last = y;
        }
    if (first < 0)
        return Fail(destination);

    const long P = std::abs(static_cast<long>(fit.P)), Q = fit.Q;
    const long U = SqrtR(P * P + Q * Q);
    const long w10 = m2 * 10L * P / U;
    const int width = static_cast<int>(w10 / 10 + (w10 % 10 > 4 ? 1 : 0));
    const int shift = static_cast<int>(w10 * P / U / 20);
    const int r1 = first + shift, r2 = last - shift;

    if (!PaintPPicture(*f.line, destination, box.x1, box.y1, transposed))
        return Fail(destination);
    const int e1x = fit.XAt(r1) + ox, e1y = r1 + oy, e2x = fit.XAt(r2) + ox, e2y = r2 + oy;
    result = transposed ? LinePickResult{e1y, e1x, e2y, e2x, width} : LinePickResult{e1x, e1y, e2x, e2y, width};
    return 1;
}

}  // namespace tw::pick
