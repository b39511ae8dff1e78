// Stages that sort a band's slices into the picked curve and its junctions.
#include "raster/pick/fit_stages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "raster/pick/pick_error.h"

namespace tw::pick {

namespace {

// Each stage walks the zone rows of a Frame and passes slices between its line and junction
// pictures, judging them against a Course that gives position and thickness. The band picture
// stays as the reference for what was really connected, and is only filled in where pieces of a
// row are joined. The line pick runs split, several pieces, check, fragment, taper, end fragment,
// clean-up and crossing in that order, each working on what the one before left in the pictures. A
// stage returns false as soon as a picture edit fails, leaving the frame partly changed, so the
// caller has to give up the pick.
struct S {
    int first, last;
    int Length() const { return last - first + 1; }
    int Centre() const { return first + Length() / 2; }
};

// Copies the row, because callers blacken and whiten the same row while they go through its
// slices, and walking the picture's own linked list during that would follow nodes that are being
// changed.
std::vector<S> RowOf(const PPicture& p, int y) {
    std::vector<S> out;
    for (const PSlice* s = p.Row(y); s; s = s->next)
        out.push_back({s->first, s->last});
    return out;
}

bool HasRow(const PPicture& p, int y) { return p.Row(y) != nullptr; }

const PSlice* First(const PPicture& p, int y) { return p.Row(y); }

// Consecutive rows of the zone in which pred holds: [first, last] pairs.
template <typename Pred>
std::vector<std::pair<int, int>> RowRuns(const Frame& f, Pred pred) {
    // The runs are a snapshot. Callers edit rows while going through them, so a stage that needs
    // the state after its own moves has to call this again.
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    const int rows = static_cast<int>(f.zone.size());
    // Goes one row past the zone on purpose: there on is false, which closes a run still open at
    // the last row. With a zone of 10 rows and pred true from 7 on, y = 10 pushes {7, 9}.
    for (int y = 0; y <= rows; ++y) {
        bool on = y < rows && f.InZone(y) && pred(y);
        if (on && start < 0)
            start = y;
        if (!on && start >= 0) {
            runs.push_back({start, y - 1});
            start = -1;
        }
    }
    return runs;
}

// The support test: in neighbour row ny, the band must not split into two
// or more slices under s unless that row's line slice (or, without one,
// junction slice) covers them all.
bool Supported(const Frame& f, const S& s, int ny) {
    // Collects the band slices sharing at least one column with s; diagonal contact does not count
    // here.
    std::vector<S> under;
    for (const PSlice* b = f.band->Row(ny); b; b = b->next)
        if (b->last >= s.first && b->first <= s.last)
            under.push_back({b->first, b->last});
    // One slice below means no split, and none at all means the band simply ends; both count as
    // support.
    if (under.size() < 2)
        return true;
    // Only the first slice of the neighbour row is tried as cover. For s = 10..20 over band pieces
    // 8..11 and 15..22 it has to span 8..22, the full pieces and not just the part under s.
    const PSlice* cover = First(*f.line, ny);
    if (!cover)
        cover = First(*f.junction, ny);
    return cover && cover->first <= under.front().first && cover->last >= under.back().last;
}

}  // namespace

// Rounds to nearest rather than down: 5 gives 2 and 8 gives 3. Zero and negative input give 0.
int SqrtR(std::int64_t v) {
    if (v <= 0)
        return 0;
    return static_cast<int>(std::floor(std::sqrt(static_cast<double>(v)) + 0.5));
}

// The >= lets a later index win a tie, and the > 0 keeps empty counters from winning. With three
// slices of length 4 and three of length 5 the result is 6; since a real mode is at least 1,
// callers can read 0 as nothing counted.
int Histogram::Mode() const {
    int best = -1, count = 0;
    for (int k = 0; k < 100; ++k)
        if (counts_[static_cast<std::size_t>(k)] > 0 && counts_[static_cast<std::size_t>(k)] >= count) {
            best = k;
            count = counts_[static_cast<std::size_t>(k)];
        }
    return best < 0 ? 0 : best + 1;
}

// The band is moved in last because its size is needed for everything before. Both row masks start
// at zero, so the stages skip every row until the caller marks walked and zone.
bool InitFrame(Frame& f, std::shared_ptr<PPicture> band) {
    if (!band)
        return false;
    f.line = AllocPPicture(band->Rows(), band->Columns());
    f.junction = AllocPPicture(band->Rows(), band->Columns());
    if (!f.line || !f.junction)
        return false;
    f.walked.assign(static_cast<std::size_t>(band->Rows()), 0);
    f.zone.assign(static_cast<std::size_t>(band->Rows()), 0);
    f.band = std::move(band);
    return true;
}

// Blackens the target before whitening the source, so that if the first edit fails the slice is
// still in the picture it came from.
bool MoveSlice(PPicture& from, PPicture& to, int x, int y, int length) {
    return BlackPSlice(to, x, y, length) && WhitePSlice(from, x, y, length);
}

// Succeeds on an empty row. When it fails part way, the slices already moved stay moved.
bool MoveRow(PPicture& from, PPicture& to, int y) {
    for (const S& s : RowOf(from, y))
        if (!MoveSlice(from, to, s.first, y, s.Length()))
            return false;
    return true;
}

// Distance is tested before thickness, so a far slice is dropped even when it is thin. In the line
// pick A is the mode plus 4: with a mode of 6 a near slice of 10 columns goes to the line and one
// of 11 stays a junction. The band is not touched, so later stages can still see what was dropped.
bool SplitStage(Frame& f, const Course& c, int d, int A) {
    for (int y = 0; y < f.junction->Rows(); ++y) {
        if (!f.InZone(y))
            continue;
        for (const S& s : RowOf(*f.junction, y)) {
            if (!c.Near(s.first, y, s.Length(), d)) {
                if (!WhitePSlice(*f.junction, s.first, y, s.Length()))
                    return false;
            } else if (c.Thickness(s.first, y, s.Length()) <= A) {
                if (!MoveSlice(*f.junction, *f.line, s.first, y, s.Length()))
                    return false;
            }
        }
    }
    return true;
}

// Reduces each zone row to one piece where it can, and counts in h only rows that end up as line,
// so the mode taken afterwards is not pulled up by junctions.
bool SeveralPiecesStage(Frame& f, const Course& c, int A, int near0, Histogram& h) {
    for (int y = 0; y < f.line->Rows(); ++y) {
        if (!f.InZone(y))
            continue;
        std::vector<S> j = RowOf(*f.junction, y), l = RowOf(*f.line, y);
        // Several junction pieces and no line become one junction over their whole extent: 10..14
        // and 20..25 give 10..25. The gap is filled in the band as well, otherwise the support
        // test would still see a split there.
        if (j.size() >= 2 && l.empty()) {
            const int a = j.front().first, b = j.back().last;
            if (!BlackPSlice(*f.band, a, y, b - a + 1) || !BlackPSlice(*f.junction, a, y, b - a + 1))
                return false;
            continue;
        }
        // Line and junction in the same row: one of them has to give way. The extent a..b covers
        // the pieces of both, so a single edit clears either picture.
        if (!j.empty() && !l.empty()) {
            const int a = std::min(j.front().first, l.front().first);
            const int b = std::max(j.back().last, l.back().last);
            // A line extent of 1 or 2 columns is too little to stand against the junction, and the
            // whole extent turns into junction. From 3 columns on the line wins and the junction
            // pieces are erased.
            if (l.back().last - l.front().first + 1 < 3) {
                if (!BlackPSlice(*f.band, a, y, b - a + 1) || !BlackPSlice(*f.junction, a, y, b - a + 1) ||
                    !WhitePSlice(*f.line, a, y, b - a + 1))
                    return false;
                continue;
            }
            if (!WhitePSlice(*f.junction, a, y, b - a + 1))
                return false;
        }
        // Reached with a lone junction slice or an empty row; neither is changed or counted.
        if (l.empty())
            continue;
        if (l.size() == 1) {
            h.Count(c.Thickness(l[0].first, y, l[0].Length()));
            continue;
        }
        const int a = l.front().first, b = l.back().last;
        // Pieces whose joint extent is still no thicker than A are one line slice with a gap.
        // Under a line course with A = 10, 12..14 and 17..20 become 12..20 and count as 9.
        if (c.Thickness(a, y, b - a + 1) <= A) {
            if (!BlackPSlice(*f.band, a, y, b - a + 1) || !BlackPSlice(*f.line, a, y, b - a + 1))
                return false;
            h.Count(c.Thickness(a, y, b - a + 1));
            continue;
        }
        // Too wide to join, but if exactly one of two pieces lies on the course, that one is the
        // line. The other is erased from the line picture without becoming a junction.
        if (l.size() == 2) {
            const bool n0 = c.Near(l[0].first, y, l[0].Length(), near0);
            const bool n1 = c.Near(l[1].first, y, l[1].Length(), near0);
            if (n0 != n1) {
                const S& keep = n0 ? l[0] : l[1];
                const S& drop = n0 ? l[1] : l[0];
                if (!WhitePSlice(*f.line, drop.first, y, drop.Length()))
                    return false;
                h.Count(c.Thickness(keep.first, y, keep.Length()));
                continue;
            }
        }
        // Neither joinable nor decidable: the whole extent becomes a junction and the row is not
        // counted.
        if (!BlackPSlice(*f.junction, a, y, b - a + 1) || !BlackPSlice(*f.band, a, y, b - a + 1) ||
            !WhitePSlice(*f.line, a, y, b - a + 1))
            return false;
    }
    return true;
}

// Distance is checked first for all rows and support second, since the support test uses the
// neighbour rows' line slices as cover and needs them settled.
bool CheckStage(Frame& f, const Course& c, int d, int A) {
    for (int y = 0; y < f.line->Rows(); ++y) {
        if (!f.InZone(y))
            continue;
        if (const PSlice* l = First(*f.line, y)) {
            S s{l->first, l->last};
            if (!c.Near(s.first, y, s.Length(), d) && !MoveSlice(*f.line, *f.junction, s.first, y, s.Length()))
                return false;
        }
        // A row left without a line slice may take one back from the junctions. The break limits
        // this to the first slice that is near and thin enough.
        if (!HasRow(*f.line, y)) {
            for (const S& s : RowOf(*f.junction, y))
                if (c.Near(s.first, y, s.Length(), d) && c.Thickness(s.first, y, s.Length()) <= A) {
                    if (!MoveSlice(*f.junction, *f.line, s.first, y, s.Length()))
                        return false;
                    break;
                }
        }
    }
    // Unsupported slices are gathered first and moved afterwards. Moving them at once would take
    // away the cover that the next row's test looks for, and the result would depend on the
    // walking order.
    std::vector<std::pair<int, S>> unsupported;
    for (int y = 0; y < f.line->Rows(); ++y) {
        if (!f.InZone(y))
            continue;
        for (const S& s : RowOf(*f.line, y))
            if (!Supported(f, s, y - 1) || !Supported(f, s, y + 1))
                unsupported.push_back({y, s});
    }
    for (auto& [y, s] : unsupported)
        if (!MoveSlice(*f.line, *f.junction, s.first, y, s.Length()))
            return false;
    return true;
}

// Works in two passes: short line runs go to the junction, then short junction gaps go to the
// line. The second list of runs is built after the first pass, so it sees the rows just moved.
bool FragmentStage(Frame& f, const Course& c, int m2, int A) {
    auto line_runs = RowRuns(f, [&](int y) { return HasRow(*f.line, y); });
    for (auto [a, b] : line_runs) {
        const int n = b - a + 1;
        // Every row of a run holds a line slice by the predicate, so front() is valid at both
        // ends.
        const int dc = RowOf(*f.line, b).front().Centre() - RowOf(*f.line, a).front().Centre();
        // Length along the slope, not the row count: 3 rows with the centre shifted by 4 columns
        // give SqrtR(9 + 16) = 5.
        const int len = SqrtR(static_cast<std::int64_t>(n) * n + static_cast<std::int64_t>(dc) * dc);
        // One or two nearly upright rows: 2 rows shifted by 1 column still give 2, shifted by 2
        // columns they give 3 and are kept unless boxed.
        const bool short_one = len <= 2;
        // A run no longer than the line is wide, with junction rows directly above and below, is
        // taken as part of the junction around it.
        const bool boxed = len <= m2 && a != 0 && HasRow(*f.junction, a - 1) && HasRow(*f.junction, b + 1);
        if (short_one || boxed)
            for (int y = a; y <= b; ++y)
                if (!MoveRow(*f.line, *f.junction, y))
                    return false;
    }
    auto junction_runs = RowRuns(f, [&](int y) { return HasRow(*f.junction, y) && !HasRow(*f.line, y); });
    for (auto [a, b] : junction_runs) {
        // Only gaps of one or two rows are candidates, and they need line directly above or below
        // to belong to.
        if (b - a + 1 > 2 || a == 0)
            continue;
        if (!HasRow(*f.line, a - 1) && !HasRow(*f.line, b + 1))
            continue;
        int longest = 0;
        bool single = true;
        for (int y = a; y <= b; ++y) {
            auto row = RowOf(*f.junction, y);
            // Both rows must hold a single slice; a row in pieces is no line slice. The thickness
            // limit m2 + A is looser than A alone, for example 16 with m2 = 6 and A = 10, since
            // the gap is so short.
            single &= row.size() == 1;
            for (const S& s : row)
                longest = std::max(longest, c.Thickness(s.first, y, s.Length()));
        }
        if (!single || longest > m2 + A)
            continue;
        const PSlice* top = First(*f.junction, a);
        const PSlice* bottom = First(*f.junction, b);
        // Only the outer sides of the gap are tested: its top row against the row above, its
        // bottom row against the row below.
        if (!Supported(f, {top->first, top->last}, a - 1) || !Supported(f, {bottom->first, bottom->last}, b + 1))
            continue;
        for (int y = a; y <= b; ++y)
            if (!MoveRow(*f.junction, *f.line, y))
                return false;
    }
    return true;
}

// Gives back to a junction the line rows that lead into it while narrowing down to the line's
// width m2.
bool TaperStage(Frame& f, int m2) {
    auto junction_runs = RowRuns(f, [&](int y) { return HasRow(*f.junction, y); });
    for (auto [a, b] : junction_runs) {
        int longest = 0;
        for (int y = a; y <= b; ++y)
            for (const S& s : RowOf(*f.junction, y))
                longest = std::max(longest, s.Length());
        // A junction this wide is left without tapers; with m2 = 6 the limit is 22 columns.
        if (longest >= 2 * m2 + 10)
            continue;
        for (int dir : {-1, +1}) {
            const int edge = dir < 0 ? a : b;
            int prev = dir < 0 ? First(*f.junction, a)->last - First(*f.junction, a)->first + 1
                               : RowOf(*f.junction, b).front().Length();
            // The junction's edge row is no wider than the line, so there is no taper to follow on
            // this side.
            if (prev <= m2)
                continue;
            bool repeated = false;
            for (int y = edge + dir; f.InZone(y); y += dir) {
                const PSlice* l = First(*f.line, y);
                if (!l)
                    break;
                const int len = l->last - l->first + 1;
                // Going outward, a row must stay wider than m2 and be at most 2 columns narrower
                // than the one before, never wider. With m2 = 6 and an edge of 12, rows of 11, 9,
                // 9 and 8 move over and a row of 6 ends the walk.
                if (len <= m2 || len < prev - 2 || len > prev)
                    break;
                // One step without narrowing is allowed on each side. The flag is not reset, so a
                // second equal step ends the walk even after further narrowing, which keeps a line
                // of constant width from being consumed.
                if (len == prev) {
                    if (repeated)
                        break;
                    repeated = true;
                }
                if (!MoveRow(*f.line, *f.junction, y))
                    return false;
                prev = len;
            }
        }
    }
    return true;
}

// Short runs at the ends of the walk are erased outright instead of becoming junctions. Runs of A
// rows or more stay, and without a walked row there is nothing to do.
bool EndFragmentStage(Frame& f, int A) {
    int first = -1, last = -1;
    for (int y = 0; y < static_cast<int>(f.walked.size()); ++y)
        if (f.Walked(y)) {
            if (first < 0)
                first = y;
            last = y;
        }
    if (first < 0)
        return true;
    auto line_runs = RowRuns(f, [&](int y) { return HasRow(*f.line, y); });
    for (auto [a, b] : line_runs) {
        if ((a <= first && b >= first) || (a <= last && b >= last)) {
            if (b - a + 1 >= A)
                continue;
            for (int y = a; y <= b; ++y)
                for (const S& s : RowOf(*f.line, y))
                    if (!WhitePSlice(*f.line, s.first, y, s.Length()))
                        return false;
        }
    }
    return true;
}

namespace {

// The band continues slice s into row ny within 2 columns at both edges.
bool BandContinues(const Frame& f, const S& s, int ny) {
    for (const PSlice* b = f.band->Row(ny); b; b = b->next)
        if (std::abs(b->first - s.first) <= 2 && std::abs(b->last - s.last) <= 2)
            return true;
    return false;
}

// One junction slice has to cover s completely; several that cover it together do not count.
bool JunctionCovers(const Frame& f, const S& s, int y) {
    for (const PSlice* j = f.junction->Row(y); j; j = j->next)
        if (j->first <= s.first && j->last >= s.last)
            return true;
    return false;
}

}  // namespace

// First drops junctions that are thin throughout, then cuts line runs at sideways jumps, rejects
// parts that slope away from the course, and trims the ends of the rest.
bool CleanupStage(Frame& f, const Course& c, int A) {
    auto junction_runs = RowRuns(f, [&](int y) { return HasRow(*f.junction, y); });
    for (auto [a, b] : junction_runs) {
        // One row thicker than A keeps the whole run. Only the first slice of a row is measured.
        // The band keeps the erased pixels, which is why CrossingAt can fall back on it.
        bool thin = true;
        for (int y = a; y <= b && thin; ++y) {
            const PSlice* j = First(*f.junction, y);
            thin = c.Thickness(j->first, y, j->last - j->first + 1) <= A;
        }
        if (thin)
            for (int y = a; y <= b; ++y)
                for (const S& s : RowOf(*f.junction, y))
                    if (!WhitePSlice(*f.junction, s.first, y, s.Length()))
                        return false;
    }

    auto line_runs = RowRuns(f, [&](int y) { return HasRow(*f.line, y); });
    for (auto [a, b] : line_runs) {
        // Cut where the line jumps sideways although the band goes straight on.
        std::vector<std::pair<int, int>> parts;
        int start = a;
        for (int y = a; y < b; ++y) {
            S cur = RowOf(*f.line, y).front(), next = RowOf(*f.line, y + 1).front();
            // More than 2 columns between the two slices: after 10..15 the next must start at 18
            // or later, or end at 7 or earlier.
            bool apart = next.first > cur.last + 2 || next.last < cur.first - 2;
            if (apart && BandContinues(f, cur, y + 1)) {
                parts.push_back({start, y});
                start = y + 1;
            }
        }
        // The rest after the last cut, or the whole run when there was none, so parts is never
        // empty.
        parts.push_back({start, b});
        for (auto [p, q] : parts) {
            const int r = q - p;
            // A part of a single row has no slope; the preset 100 lies outside the limits and
            // sends it to the junction.
            int d = 100;
            if (r > 0) {
                const int c0 = RowOf(*f.line, p).front().Centre(), c1 = RowOf(*f.line, q).front().Centre();
                // Slope difference in hundredths of a column per row. Over 20 rows, a part moving
                // 10 columns gives 50, a course moving 2 gives 10, and the difference of 40
                // exceeds 35.
                d = (c1 - c0) * 100 / r - (c.ColumnAt(q) - c.ColumnAt(p)) * 100 / r;
            }
            if (d < -35 || d > 35) {
                for (int y = p; y <= q; ++y) {
                    // Junction slices already in the row are erased first, so that afterwards it
                    // holds just the former line slices.
                    for (const S& s : RowOf(*f.junction, y))
                        if (!WhitePSlice(*f.junction, s.first, y, s.Length()))
                            return false;
                    if (!MoveRow(*f.line, *f.junction, y))
                        return false;
                }
                continue;
            }
            // Trim ends that run on into the band until the slice sits on
            // the course.
            for (int dir : {+1, -1}) {
                int y = dir > 0 ? p : q;
                const int stop = dir > 0 ? q : p;
                // Valid for both directions: the downward pass stops at q without clearing it, so
                // the upward pass still finds a slice there.
                S s = RowOf(*f.line, y).front();
                // Trimming is needed only where the band goes on past the end and no junction
                // accounts for it.
                if (!BandContinues(f, s, y - dir) || JunctionCovers(f, s, y - dir))
                    continue;
                while (true) {
                    auto row = RowOf(*f.line, y);
                    // The upward pass can run into rows that the downward pass has already
                    // cleared.
                    if (row.empty())
                        break;
                    const int off = row.front().Centre() - c.ColumnAt(y);
                    if (off >= -1 && off <= 1)
                        break;
                    if (y == stop)
                        break;
                    for (const S& t : row)
                        if (!WhitePSlice(*f.line, t.first, y, t.Length()))
                            return false;
                    y += dir;
                }
            }
        }
    }
    return true;
}

namespace {

using Cols = Crossing::Columns;

// The first slice of p in row y that touches columns [a, b] (8-neighbour).
const PSlice* Touching(const PPicture& p, int y, int a, int b) {
    for (const PSlice* s = p.Row(y); s; s = s->next)
        if (s->first <= b + 1 && s->last >= a - 1)
            return s;
    return nullptr;
}

// The crossing's slice in row y touching [a, b]: the junction picture's, or
// where clean-up left none, the band picture's.
const PSlice* CrossingAt(const Frame& f, int y, int a, int b) {
    const PSlice* j = Touching(*f.junction, y, a, b);
    return j ? j : Touching(*f.band, y, a, b);
}

bool Agrees(int a, int b) { return std::abs(a - b) <= 2; }

// Lowest (dir -1) or highest (dir +1) row of the crossing rows that hold a
// slice touching [a, b] from row y on, each touching the one before; that
// row's slice is left in [a, b].
int JunctionEnd(const Frame& f, int y, int dir, int& a, int& b) {
    while (f.InZone(y + dir)) {
        // A line row ends the crossing, because the record is to cover only what lies between two
        // line runs.
        if (f.line->Row(y + dir))
            break;
        const PSlice* j = CrossingAt(f, y + dir, a, b);
        if (!j)
            break;
        a = j->first;
        b = j->last;
        y += dir;
    }
    return y;
}

Cols SliceOf(const PSlice* p) { return {p->first, p->last}; }

// Settles one side of a crossing (side -1 above, +1 below), the side on
// which the junction starts as wide as the line: the line rows beside it
// that already hold pixels of what crosses join the junction. A row holds
// them when its slice reaches beyond the line's straight far edge
// (far_right: the right one) while its near edge keeps to the line; the
// straight edges are those of the line's slice on the crossing's other
// side, carried along the course. A run taken whole makes the record reach
// its neighbour.
bool Settle(Frame& f, const Course& c, Crossing& r, int side, bool far_right) {
    // Rows are taken outward from here, and the first row that fails a test stops the walk, so the
    // crossing stays one unbroken range.
    const int end = side < 0 ? r.first : r.last;  // junction row beside the line
    const Cols ref = side < 0 ? r.after : r.before;
    const int yref = side < 0 ? r.last + 1 : r.first - 1;
    int moved = 0;
    for (int y = end + side; f.InZone(y) && f.line->Row(y); y += side) {
        const PSlice* l = f.line->Row(y);
        // Moves the reference edges from yref to this row. If the slice there was 40..45 and the
        // course lies 4 columns further left here, 36..41 is expected; with far_right, 36..44
        // joins the crossing while 38..44 is off at the near edge and stops the walk.
        const int shift = c.ColumnAt(y) - c.ColumnAt(yref);
        const int near_edge = far_right ? l->first : l->last;
        const int far_edge = far_right ? l->last : l->first;
        const int near_line = (far_right ? ref.first : ref.last) + shift;
        const int far_line = (far_right ? ref.last : ref.first) + shift;
        const bool beyond = far_right ? far_edge > far_line : far_edge < far_line;
        if (l->next || !beyond || std::abs(near_edge - near_line) > 1)
            break;
        if (!MoveRow(*f.line, *f.junction, y))
            return false;
        ++moved;
    }
    if (moved == 0)
        return true;
    if (side < 0) {
        // The range is extended before its new edge slices are read. The junction row exists
        // because MoveRow has just filled it; a missing line row beyond it means the run was used
        // up, so this side becomes open.
        r.first -= moved;
        r.j_first = SliceOf(f.junction->Row(r.first));
        if (f.line->Row(r.first - 1))
            r.before = SliceOf(f.line->Row(r.first - 1));
        else
            r.open_start = true;
    } else {
        r.last += moved;
        r.j_last = SliceOf(f.junction->Row(r.last));
        if (f.line->Row(r.last + 1))
            r.after = SliceOf(f.line->Row(r.last + 1));
        else
            r.open_end = true;
    }
    return true;
}

}  // namespace

bool CrossingStage(Frame& f, const Course& c, int A, std::vector<Crossing>* out) {
    try {
        std::vector<Crossing> records;
        // Records: opened where a line run ends on a junction, closed where
        // the next run starts under one; a run starting under a junction
        // with no record open gets one reaching up to the junction's top.
        auto line_runs = RowRuns(f, [&](int y) { return HasRow(*f.line, y); });
        // True while the last record waits for the line run that closes it from below.
        bool open = false;
        for (auto [a, b] : line_runs) {
            const Cols top = SliceOf(f.line->Row(a));
            if (const PSlice* j = CrossingAt(f, a - 1, top.first, top.last); j && f.InZone(a - 1)) {
                // No run above led into this junction, so its upper end is searched from here and
                // stays open.
                if (!open) {
                    Crossing r;
                    int ja = j->first, jb = j->last;
                    r.first = JunctionEnd(f, a - 1, -1, ja, jb);
                    r.open_start = true;
                    r.j_first = {ja, jb};
                    records.push_back(r);
                }
                // Either the record just added or the one opened below the previous run, whose
                // provisional end is now replaced by the row above this run.
                Crossing& r = records.back();
                r.last = a - 1;
                r.j_last = SliceOf(j);
                r.after = top;
                r.open_end = false;
                open = false;
            } else if (open) {
                open = false;
            }
            const Cols bottom = SliceOf(f.line->Row(b));
            if (const PSlice* j = CrossingAt(f, b + 1, bottom.first, bottom.last); j && f.InZone(b + 1)) {
                Crossing r;
                r.first = b + 1;
                r.j_first = SliceOf(j);
                r.before = bottom;
                r.open_start = false;
                int ja = j->first, jb = j->last;
                // Provisional: the end as far as the junction can be followed, kept if no later
                // run closes the record.
                r.last = JunctionEnd(f, b + 1, +1, ja, jb);
                r.j_last = {ja, jb};
                r.open_end = true;
                records.push_back(r);
                open = true;
            }
        }

        // Settling: where one side agrees with the junction at both edges and
        // the other at exactly one, the first side's rows that already carry
        // what crosses join the crossing.
        for (std::size_t i = 0; i < records.size(); ++i) {
            Crossing& r = records[i];
            // An open side has no line slice to compare, its columns are still the zeros of the
            // default.
            if (r.open_start || r.open_end)
                continue;
            const bool tl = Agrees(r.before.first, r.j_first.first), tr = Agrees(r.before.last, r.j_first.last);
            const bool bl = Agrees(r.after.first, r.j_last.first), br = Agrees(r.after.last, r.j_last.last);
            // far_right is the edge that disagrees on the other side. If the right edge does not
            // fit below, the rows above are searched for slices bulging to the right.
            if (tl && tr && bl != br) {
                if (!Settle(f, c, r, -1, !br))
                    return false;
            } else if (bl && br && tl != tr) {
                if (!Settle(f, c, r, +1, !tr))
                    return false;
            }
        }
        // Records that grew into each other are one.
        std::vector<Crossing> merged;
        for (const Crossing& r : records) {
            // Relies on the records being in row order. Touching ranges merge too: 20..25 and
            // 26..30 become 20..30, with the lower end taken from the later record; one lying
            // wholly inside the other is dropped.
            if (!merged.empty() && r.first <= merged.back().last + 1) {
                Crossing& m = merged.back();
                if (r.last > m.last) {
                    m.last = r.last;
                    m.j_last = r.j_last;
                    m.after = r.after;
                    m.open_end = r.open_end;
                }
                continue;
            }
            merged.push_back(r);
        }
        records.swap(merged);

        // Into each crossing from a side where exactly one edge of the line
        // goes on along the junction's edge: the line is carried in while
        // that edge keeps to the course, its other edge interpolated between
        // the line's slices outside (or, with none beyond, kept at the
        // line's last width along the course).
        for (const Crossing& r : records) {
            for (int side : {-1, +1}) {
                if (side < 0 ? r.open_start : r.open_end)
                    continue;
                // This out hides the parameter of the same name inside the loop; here it is the
                // line's slice just outside the crossing.
                const Cols out = side < 0 ? r.before : r.after;
                const Cols j = side < 0 ? r.j_first : r.j_last;
                const bool left = Agrees(out.first, j.first), right = Agrees(out.last, j.last);
                // With both edges agreeing, or neither, there is no single straight edge to
                // follow.
                if (left == right)
                    continue;
                const int yo = side < 0 ? r.first - 1 : r.last + 1;
                const bool beyond = !(side < 0 ? r.open_end : r.open_start);
                const Cols far = side < 0 ? r.after : r.before;
                const int yf = side < 0 ? r.last + 1 : r.first - 1;
                // Distance of the followed edge from the course where the line enters, used as the
                // reference for every row further in.
                const int shift = (left ? out.first : out.last) - c.ColumnAt(yo);
                Cols cur = out;
                // Steps from the outside row into the crossing, downward for side -1 and upward
                // for +1, for at most 3 * A rows. Meeting a line row also ends it, including rows
                // the other side has already carried in.
                for (int k = 1; k <= 3 * A; ++k) {
                    const int y = yo - side * k;
                    if (!f.InZone(y) || HasRow(*f.line, y) || (side < 0 ? y > r.last : y < r.first))
                        break;
                    const PSlice* jj = CrossingAt(f, y, cur.first, cur.last);
                    if (!jj)
                        break;
                    const int e = left ? jj->first : jj->last;
                    if (std::abs(e - c.ColumnAt(y) - shift) > 5)
                        break;
                    // Both edges of the line's course at row y: interpolated
                    // between the slices outside, or carried along the course.
                    int lo, hi;
                    if (beyond) {
                        // yf and yo lie on opposite sides of the crossing, so the divisor is never
                        // zero. From 10..15 at row 20 to 16..21 at row 32, row 26 gets 13..18.
                        lo = out.first + (far.first - out.first) * (y - yo) / (yf - yo);
                        hi = out.last + (far.last - out.last) * (y - yo) / (yf - yo);
                    } else {
                        lo = out.first + c.ColumnAt(y) - c.ColumnAt(yo);
                        hi = out.last + c.ColumnAt(y) - c.ColumnAt(yo);
                    }
                    // The junction's edge may wander 5 columns; what is taken
                    // stays inside the course (the crossing keeps the rest).
                    cur = left ? Cols{std::max(e, lo), hi} : Cols{lo, std::min(e, hi)};
                    // Clipped to the pixels of the crossing. If nothing is left the row is skipped
                    // but the walk goes on; what is drawn is added to the line without being taken
                    // out of the junction.
                    const int x0 = std::max<int>(cur.first, jj->first), x1 = std::min<int>(cur.last, jj->last);
                    if (x0 <= x1 && !BlackPSlice(*f.line, x0, y, x1 - x0 + 1)) {
                        SetPickError(1, "locate_intersects");
                        return false;
                    }
                }
            }
        }
        // Handed over only on success; after a failure the caller's vector is unchanged.
        if (out)
            *out = std::move(records);
        return true;
    } catch (const std::bad_alloc&) {
        SetPickError(1, "locate_intersects");
        return false;
    }
}

}  // namespace tw::pick
