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
#include <vector>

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
    const int top = std::max(ay, 0), bottom = std::min(by, f.band->Rows() - 1);
    // Kind 1 drops the line runs, kind 2 the junction runs, that touch the
    // walk's end rows.
    if (kind != 0) {
        PPicture& drop = kind == 1 ? *f.line : *f.junction;
        for (int end : {top, bottom}) {
            const int dir = end == top ? 1 : -1;
            for (int y = end; f.InZone(y) && drop.Row(y); y += dir)
                for (const PSlice* s = drop.Row(y); s; s = drop.Row(y))
                    if (!WhitePSlice(drop, s->first, y, s->last - s->first + 1))
                        return Fail(destination);
        }
        if (f.line->IsEmpty())
            return Fail(destination);
    }
    std::vector<Crossing> crossings;
    if (!CleanupStage(f, course, A) || !CrossingStage(f, course, A, &crossings))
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
    constexpr int kNotFound = 32767;
    int r1 = first, r2 = last;
    if (kind == 1) {
        // Ends on the crossings that the line's outermost runs start from.
        for (const Crossing& c : crossings) {
            if (c.last == first - 1)
                r1 = c.last;
            if (c.first == last + 1)
                r2 = c.first;
        }
    }
    if (kind == 2) {
        // Ends at the outermost crossings, or "not found".
        r1 = r2 = kNotFound;
        // Those reaching the walk's ends are the dropped junctions.
        std::erase_if(crossings, [&](const Crossing& c) { return c.first <= top || c.last >= bottom; });
        if (!crossings.empty()) {
            r1 = crossings.front().first;
            r2 = crossings.back().last;
            if (!f.line->Row(r1))
                r1 = std::max(r1 - m2, top);
            if (!f.line->Row(r2))
                r2 = std::min(r2 + m2, bottom);
        }
    } else {
        r1 += shift;
        r2 -= shift;
    }

    if (!PaintPPicture(*f.line, destination, box.x1, box.y1, transposed))
        return Fail(destination);
    auto end_point = [&](int row, int& x, int& y) {
        if (row == kNotFound) {
            x = y = kNotFound;
            return;
        }
        const int ex = fit.XAt(row) + ox, ey = row + oy;
        x = transposed ? ey : ex;
        y = transposed ? ex : ey;
    };
    result.width = width;
    end_point(r1, result.x1, result.y1);
    end_point(r2, result.x2, result.y2);
    return 1;
}

}  // namespace tw::pick
