// Segment tracking.
//
// Notes:
// 1. A tracker walks a "view" of the source: rows of the source where the
//    stroke runs mostly vertically, columns where it runs mostly
//    horizontally, so each step crosses the stroke in one short run.
// 2. A step that widens the run on one side only is a bend: the walk
//    switches views there after checking that the stroke does not also
//    continue the other way (which would be a T junction).
// 3. Where runs fork or merge, each branch is probed without painting; a
//    branch that goes on for T steps is long. Two long branches make a
//    junction and the walk stops; short ones (spurs) are taken along.
#include "raster/pick/segment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "raster/pick/pick_error.h"

namespace tw::pick {

namespace {

// Pixels taken in one view: runs per view row. Row and column walks each
// check only their own output, as the row walk paints the destination and
// the column walk a transposed picture merged at the end.
class Painted {
public:
    void Add(int r, int start, int stop) { rows_[r].push_back({start, stop}); }
    // Any pixel of view row r in columns first..last (inclusive).
    bool Any(int r, int first, int last) const {
        auto it = rows_.find(r);
        if (it == rows_.end())
            return false;
        for (const Run& s : it->second)
            if (s.start <= last && s.stop > first)
                return true;
        return false;
    }
    const std::unordered_map<int, std::vector<Run>>& Rows() const { return rows_; }

private:
    std::unordered_map<int, std::vector<Run>> rows_;
};

struct Tracker {
    bool transposed = false;  // view rows are source columns
    int dir = 1;              // +1 down the view rows, -1 up
    int row = 0;
    Run cur{0, 0};
    // Column limit, active while the row lies in r0..r1.
    bool limited = false;
    int lo = 0, hi = 0, r0 = 0, r1 = 0;
};

bool Touches(const Run& a, const Run& b) { return a.stop >= b.start && a.start <= b.stop; }

std::vector<Run> TouchingRuns(const std::vector<Run>& runs, const Run& cur) {
    std::vector<Run> out;
    for (const Run& r : runs)
        if (Touches(r, cur))
            out.push_back(r);
    return out;
}

class SegmentTracker {
public:
    SegmentTracker(const TPicture* source, PickWindow w, int b, int T) : src_(source), w_(w), b_(b), T_(T) {}

    int Pick(int x, int y, TPicture* destination);

private:
    int RowLo(bool t) const { return t ? w_.x1 : w_.y1; }
    int RowHi(bool t) const { return t ? w_.x2 : w_.y2; }
    int ColLo(bool t) const { return t ? w_.y1 : w_.x1; }
    int ColHi(bool t) const { return t ? w_.y2 : w_.x2; }

    // Black runs of view row r over columns from..to, clipped to the window
    // and to the tracker's column limit.
    void Read(const Tracker& t, int r, int from, int to, std::vector<Run>& out);
    void ReadAround(const Tracker& t, int r, const Run& around, std::vector<Run>& out) {
        Read(t, r, around.start - b_ / 2, around.stop + b_ / 2, out);
    }
    int Classify(const Run& cur, const Run& next) const;
    int Spread(Tracker t, int rows);
    bool Probe(Tracker t, int allowance, Painted& scratch);
    void Walk(Tracker t, int depth);
    void Turn(const Tracker& t, int kind, int depth);
    Painted& Output(const Tracker& t) { return painted_[t.transposed ? 1 : 0]; }
    void Take(const Tracker& t) { Output(t).Add(t.row, t.cur.start, t.cur.stop); }

    const TPicture* src_;
    PickWindow w_;
    int b_, T_;
    Painted painted_[2];  // row view, column view
    Painted scratch_[2];
    std::vector<std::int32_t> list_;
};

void SegmentTracker::Read(const Tracker& t, int r, int from, int to, std::vector<Run>& out) {
    out.clear();
    if (r < RowLo(t.transposed) || r > RowHi(t.transposed))
        return;
    from = std::max(from, ColLo(t.transposed));
    to = std::min(to, ColHi(t.transposed));
    if (t.limited && r >= t.r0 && r <= t.r1) {
        from = std::max(from, t.lo);
        to = std::min(to, t.hi);
    }
    if (from > to)
        return;
    if (!t.transposed) {
        if (list_.size() < static_cast<std::size_t>(to - from) + 4)
            list_.resize(static_cast<std::size_t>(to - from) + 4);
        GetSlineTPicture(src_, r, list_.data(), from, to, nullptr);
        for (std::size_t i = 0; list_[i] >= 0; i += 2)
            out.push_back({list_[i], list_[i + 1]});
        return;
    }
    // A column of the source, pixel by pixel over the short stretch read.
    int start = -1;
    for (int c = from; c <= to + 1; ++c) {
        const bool black = c <= to && TPicturePixelIsBlack(src_, r, c);
        if (black && start < 0)
            start = c;
        if (!black && start >= 0) {
            out.push_back({start, c});
            start = -1;
        }
    }
}

int SegmentTracker::Classify(const Run& cur, const Run& next) const {
    const int W = cur.stop - cur.start, N = next.stop - next.start;
    const int D = std::max(T_, W);
    if (std::abs(N - W) <= D)
        return 0;
    if (N > W) {
        const bool left = cur.start - next.start > D, right = next.stop - cur.stop > D;
        return left && right ? 3 : left ? 1 : 2;
    }
    const bool left = next.start - cur.start > D, right = cur.stop - next.stop > D;
    return left && right ? 48 : left ? 32 : 16;
}

// Largest stop minus smallest start over a few rows each way.
int SegmentTracker::Spread(Tracker t, int rows) {
    int lo = t.cur.start, hi = t.cur.stop;
    std::vector<Run> runs;
    for (int dir : {-1, 1}) {
        Tracker s = t;
        for (int i = 0; i < rows; ++i) {
            ReadAround(s, s.row + dir, s.cur, runs);
            auto it = std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return Touches(r, s.cur); });
            if (it == runs.end())
                break;
            s.cur = *it;
            s.row += dir;
            lo = std::min(lo, s.cur.start);
            hi = std::max(hi, s.cur.stop);
        }
    }
    return hi - lo;
}

// Follows a branch without taking it; true when it is long (goes on for the
// allowance in steps plus sideways drift, or forks again).
bool SegmentTracker::Probe(Tracker t, int allowance, Painted& scratch) {
    const int s0 = t.cur.start, e0 = t.cur.stop;
    int left = 0, right = 0;
    std::vector<Run> runs;
    for (int steps = 1;; ++steps) {
        const int nr = t.row + t.dir;
        ReadAround(t, nr, t.cur, runs);
        const std::vector<Run> ahead = TouchingRuns(runs, t.cur);
        if (ahead.empty())
            return false;
        if (ahead.size() > 1)
            return true;
        const Run& r = ahead[0];
        if (Output(t).Any(nr, r.start, r.stop) || scratch.Any(nr, r.start, r.stop))
            return false;
        scratch.Add(nr, r.start, r.stop);
        left = std::max(left, s0 - r.start);
        right = std::max(right, r.stop - e0);
        if (steps + left + right >= allowance)
            return true;
        t.cur = r;
        t.row = nr;
    }
}

void SegmentTracker::Turn(const Tracker& t, int kind, int depth) {
    Tracker n;
    n.transposed = !t.transposed;
    n.dir = kind == 1 ? -1 : 1;
    n.row = kind == 1 ? t.cur.stop - 1 : t.cur.start;
    // Only the side of the old row that the walk was heading to, over the
    // old run's columns.
    n.limited = true;
    n.lo = t.dir > 0 ? t.row + 1 : ColLo(n.transposed);
    n.hi = t.dir > 0 ? ColHi(n.transposed) : t.row - 1;
    n.r0 = t.cur.start;
    n.r1 = t.cur.stop - 1;
    std::vector<Run> runs;
    Read(n, n.row, n.lo, n.hi, runs);
    if (runs.empty())
        return;
    n.cur = t.dir > 0 ? runs.front() : runs.back();

    // The stroke must not go on the other way: walking back it ends within
    // the old run's extent plus 4 and stays narrow.
    const int W = t.cur.stop - t.cur.start;
    const int max_rows = W + 4, max_spread = std::max(3, 2 * W);
    Tracker c = n;
    c.dir = -n.dir;
    int lo = c.cur.start, hi = c.cur.stop;
    if (hi - lo > max_spread)
        return;
    bool ended = false;
    for (int i = 0; i < max_rows; ++i) {
        ReadAround(c, c.row + c.dir, c.cur, runs);
        auto it = std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return Touches(r, c.cur); });
        if (it == runs.end()) {
            ended = true;
            break;
        }
        c.cur = *it;
        c.row += c.dir;
        lo = std::min(lo, c.cur.start);
        hi = std::max(hi, c.cur.stop);
        if (hi - lo > max_spread)
            return;
    }
    if (!ended || Output(c).Any(c.row, c.cur.start, c.cur.stop - 1))
        return;
    c.dir = n.dir;
    Take(c);
    Walk(c, depth + 1);
}

void SegmentTracker::Walk(Tracker t, int depth) {
    if (depth > 64)
        return;
    std::vector<Run> runs, behind;
    while (true) {
        const int nr = t.row + t.dir;
        ReadAround(t, nr, t.cur, runs);
        const std::vector<Run> ahead = TouchingRuns(runs, t.cur);
        if (ahead.empty())
            return;
        const Run next = ahead[0];
        if (Output(t).Any(nr, next.start, next.stop))
            return;
        const int kind = Classify(t.cur, next);
        if (kind == 3)
            return;
        if (kind == 1 || kind == 2) {
            Turn(t, kind, depth);
            return;
        }

        // Branches behind: other runs of the current row touching the next
        // run (the run the walk came from left out).
        Tracker back = t;
        back.row = nr;
        back.cur = next;
        ReadAround(back, t.row, next, behind);
        std::vector<Run> merging;
        for (const Run& r : behind)
            if (Touches(r, next) && !Touches(r, t.cur))
                merging.push_back(r);
        Painted& scratch = scratch_[t.transposed ? 1 : 0];
        int long_behind = 0;
        for (const Run& r : merging) {
            Tracker p = t;
            p.dir = -t.dir;
            p.cur = r;
            if (Probe(p, T_, scratch))
                ++long_behind;
        }
        if (long_behind > 1)
            return;
        int long_ahead = 0;
        if (ahead.size() > 1 || long_behind == 1) {
            for (const Run& r : ahead) {
                Tracker p = t;
                p.row = nr;
                p.cur = r;
                if (Probe(p, T_, scratch))
                    ++long_ahead;
            }
            if (long_behind + long_ahead > 1)
                return;
        }
        // Spurs behind are taken along.
        for (const Run& r : merging) {
            if (Output(t).Any(t.row, r.start, r.stop))
                continue;
            Tracker s = t;
            s.dir = -t.dir;
            s.cur = r;
            Take(s);
            Walk(s, depth + 1);
        }
        if (ahead.size() > 1) {
            for (const Run& r : ahead) {
                if (Output(t).Any(nr, r.start, r.stop))
                    continue;
                Tracker s = t;
                s.row = nr;
                s.cur = r;
                Take(s);
                Walk(s, depth + 1);
            }
            return;
        }
        t.row = nr;
        t.cur = next;
        Take(t);
    }
}

int SegmentTracker::Pick(int x, int y, TPicture* destination) {
    // Start: the black pixel nearest the seed within b / 4.
    const int e = b_ / 4;
    int best = 1000, bx = -1, by = -1;
    {
        Tracker rows;
        std::vector<Run> runs;
        for (int r = std::max(w_.y1, y - e), n = 0; n < 2 * e && r < w_.y2; ++r, ++n) {
            Read(rows, r, std::max(w_.x1, x - e) - b_ / 2, std::min(w_.x2, x + e) + b_ / 2, runs);
            for (const Run& run : runs) {
                const int px = std::clamp(x, run.start, run.stop - 1);
                const int d = std::abs(r - y) + std::abs(px - x);
                if (d < best) {
                    best = d;
                    bx = px;
                    by = r;
                }
            }
        }
    }
    if (bx < 0)
        return 0;

    // The start run in each view: the run through the start pixel.
    Tracker views[2];
    std::vector<Run> runs;
    for (int v = 0; v < 2; ++v) {
        Tracker& t = views[v];
        t.transposed = v == 1;
        t.row = t.transposed ? bx : by;
        const int c = t.transposed ? by : bx;
        Read(t, t.row, c - b_ / 2, c + b_ / 2, runs);
        for (const Run& r : runs)
            if (r.start <= c && c < r.stop)
                t.cur = r;
    }
    const bool columns = Spread(views[1], 5) < Spread(views[0], 5);
    Tracker start = views[columns ? 1 : 0];
    Take(start);
    start.dir = -1;
    Walk(start, 0);
    start.dir = 1;
    Walk(start, 0);

    for (const auto& [row, spans] : painted_[0].Rows())
        for (const Run& s : spans)
            if (!DrawSpanTPicture(destination, row, s.start, s.stop - 1, 1))
                return 0;
    for (const auto& [column, spans] : painted_[1].Rows())
        for (const Run& s : spans)
            for (int y = s.start; y < s.stop; ++y)
                if (!DrawSpanTPicture(destination, y, column, column, 1))
                    return 0;
    return 1;
}

}  // namespace

int SelectSegmentTPicture(const TPicture* source, TPicture* destination, int x, int y, PickWindow w) {
    if (x < w.x1 || x >= w.x2 || y < w.y1 || y > w.y2)
        return 0;
    if (!ClipToPicture(source, w) || !ClipToPicture(destination, w))
        return 0;
    const double rdpi = source->rowDpi;
    const int dpi = rdpi > 0 ? static_cast<int>(std::fmin(rdpi, 1e6)) : 0;
    const int b = std::min({dpi, w.x2 - w.x1, w.y2 - w.y1});
    const int T = dpi / 10 > b / 2 ? b / 2 : dpi / 10;
    try {
        SegmentTracker tracker(source, w, b, T);
        return tracker.Pick(x, y, destination);
    } catch (const std::bad_alloc&) {
        SetPickError(1, "rastSelectSegment");
        return 0;
    }
}

}  // namespace tw::pick
