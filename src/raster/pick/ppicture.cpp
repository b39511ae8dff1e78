// Run-slice picture: slice lists, dilate, erode and transpose.
#include "raster/pick/ppicture.h"

#include <algorithm>
#include <new>

#include "raster/pick/pick_error.h"

namespace tw::pick {

namespace {

// Keeps a picture as one sorted linked list of black slices per row and edits the lists in place.
// BlackPSlice adds columns and WhitePSlice removes them; dilate, erode and transpose write their
// output through BlackPSlice, which does the clipping and merging for them. Slice records come
// from the picture's own pool and return to it when slices merge or vanish. A function that runs
// out of memory sets error 1 and gives false or null, and slices written before that stay in the
// target.
struct Span {
    int first, last;
};

// Columns first..last of the run of length at (x, y) that lie in p; false
// when none do.
bool ClipSlice(const PPicture& p, int x, int y, int length, long& first, long& last) {
    if (y < 0 || y >= p.Rows() || length <= 0)
        return false;
    first = x;
    last = static_cast<long>(x) + length - 1;
    if (last < 0 || first >= p.Columns())
        return false;
    // With 100 columns, x = -3 and length 5 span -3..1, which is cut here to 0..1.
    first = std::max(first, 0L);
    last = std::min(last, static_cast<long>(p.Columns()) - 1);
    return true;
}

// Spans of a row, each shrunk by one column at both ends.
void ShrunkRow(const PPicture& p, int y, std::vector<Span>& out) {
    // Row gives null for a row outside the picture, so out stays empty there; this is how
    // ErodePPicture treats the outside as white.
    out.clear();
    for (const PSlice* s = p.Row(y); s; s = s->next) {
        // A slice of one or two columns gives f > l and drops out, while 4..8 becomes 5..7.
        int f = s->first + 1;
        int l = s->last - 1;
        if (f <= l)
            out.push_back({f, l});
    }
}

void Intersect(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out) {
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int f = std::max(a[i].first, b[j].first);
        int l = std::min(a[i].last, b[j].last);
        if (f <= l)
            out.push_back({f, l});
        // Drop the span that ends first, as the other may still meet what follows. With a = 2..9
        // and b = 0..3, 6..12 the result is 2..3 and 6..9.
        if (a[i].last < b[j].last)
            ++i;
        else
            ++j;
    }
}

}  // namespace

// The sizes must already lie in 1..32767, which AllocPPicture checks, because they are narrowed to
// 16 bits here.
PPicture::PPicture(int rows, int columns)
    : rows_(static_cast<std::int16_t>(rows)),
      columns_(static_cast<std::int16_t>(columns)),
      heads_(static_cast<std::size_t>(rows), nullptr) {}

void PPicture::Clear() {
    // Heads and walk position are reset together with the pool, since they would otherwise point
    // at released records.
    std::fill(heads_.begin(), heads_.end(), nullptr);
    pool_.ReleaseAll();
    empty_ = true;
    walk_row_ = -1;
    walk_slice_ = nullptr;
}

void PPicture::StartWalk(int row) {
    if (row < 0) {
        walk_row_ = -1;
        walk_slice_ = nullptr;
        return;
    }
    // A row past the end is held at rows_, where Next finds nothing more to visit.
    walk_row_ = static_cast<std::int16_t>(std::min(row, static_cast<int>(rows_)));
    walk_slice_ = walk_row_ < rows_ ? heads_[static_cast<std::size_t>(walk_row_)] : nullptr;
}

// The walk keeps a pointer to the slice it will give next. An edit that merges or removes that
// slice hands its record back to the pool, so start the walk again after such an edit.
bool PPicture::Next(int& x, int& y, int& length) {
    if (empty_)
        return false;
    while (!walk_slice_) {
        if (walk_row_ + 1 >= rows_) {
            // Parking the walk at rows_ makes further calls return false too.
            walk_row_ = rows_;
            return false;
        }
        ++walk_row_;
        walk_slice_ = heads_[static_cast<std::size_t>(walk_row_)];
    }
    x = walk_slice_->first;
    y = walk_row_;
    length = walk_slice_->last - walk_slice_->first + 1;
    walk_slice_ = walk_slice_->next;
    return true;
}

std::unique_ptr<PPicture> AllocPPicture(int rows, int columns) {
    // Slices store columns as 16-bit values, and MirrorPPicture exchanges rows and columns, so
    // both sizes share the same limit.
    if (rows < 1 || columns < 1 || rows > 32767 || columns > 32767) {
        SetPickError(1, "AllocPPicture");
        return nullptr;
    }
    try {
        return std::make_unique<PPicture>(rows, columns);
    } catch (const std::bad_alloc&) {
        SetPickError(1, "AllocPPicture");
        return nullptr;
    }
}

bool BlackPSlice(PPicture& p, int x, int y, int length) {
    long first, last;
    if (!ClipSlice(p, x, y, length, first, last))
        return true;

    PSlice** link = &p.heads_[static_cast<std::size_t>(y)];
    // The + 1 stops at a slice that merely touches the new columns, so that it is merged and the
    // row keeps no touching slices.
    while (*link && (*link)->last + 1 < first)
        link = &(*link)->next;
    PSlice* s = *link;
    if (!s || s->first > last + 1) {
        PSlice* n = p.pool_.Take();
        if (!n) {
            SetPickError(1, "BlackPSlice");
            return false;
        }
        n->first = static_cast<std::int16_t>(first);
        n->last = static_cast<std::int16_t>(last);
        n->next = s;
        *link = n;
    } else {
        s->first = static_cast<std::int16_t>(std::min<long>(s->first, first));
        s->last = static_cast<std::int16_t>(std::max<long>(s->last, last));
        // The grown slice may now reach its followers. Adding 5..7 to 2..4 and 8..9 first gives
        // 2..7, then takes in 8..9 and leaves 2..9.
        while (s->next && s->next->first <= s->last + 1) {
            PSlice* gone = s->next;
            s->last = std::max(s->last, gone->last);
            s->next = gone->next;
            p.pool_.Give(gone);
        }
    }
    p.empty_ = false;
    return true;
}

bool WhitePSlice(PPicture& p, int x, int y, int length) {
    long first, last;
    if (!ClipSlice(p, x, y, length, first, last))
        return true;

    PSlice** link = &p.heads_[static_cast<std::size_t>(y)];
    while (*link && (*link)->first <= last) {
        PSlice* s = *link;
        if (s->last < first) {
            link = &s->next;
        } else if (s->first >= first && s->last <= last) {
            *link = s->next;
            // link stays put, as it already leads to the following slice, which the loop tests
            // next.
            p.pool_.Give(s);
        } else if (s->first < first && s->last > last) {
            // A hole inside a slice needs a second record: 2..9 without 4..6 leaves 2..3 and 7..9.
            // It is taken before s changes, so a failure leaves the row as it was.
            PSlice* right = p.pool_.Take();
            if (!right) {
                SetPickError(1, "WhitePSlice");
                return false;
            }
            right->first = static_cast<std::int16_t>(last + 1);
            right->last = s->last;
            right->next = s->next;
            s->last = static_cast<std::int16_t>(first - 1);
            s->next = right;
            return true;
        } else if (s->first < first) {
            s->last = static_cast<std::int16_t>(first - 1);
            link = &s->next;
        } else {
            s->first = static_cast<std::int16_t>(last + 1);
            link = &s->next;
        }
    }
    return true;
}

bool DilatePPicture(const PPicture& a, PPicture& b) {
    for (int y = 0; y < a.Rows(); ++y)
        for (const PSlice* s = a.Row(y); s; s = s->next) {
            // Two columns more than the slice: 4..6 becomes 3..7, written to three rows. b must be
            // another picture than a, or the walk would meet its own output.
            int len = s->last - s->first + 3;
            for (int dy = -1; dy <= 1; ++dy)
                if (!BlackPSlice(b, s->first - 1, y + dy, len))
                    return false;
        }
    return true;
}

bool ErodePPicture(const PPicture& a, PPicture& b) {
    try {
        std::vector<Span> up, mid, down, t, r;
        for (int y = 0; y < a.Rows(); ++y) {
            if (!a.Row(y))
                continue;
            // A pixel survives when its column and both neighbours are black in three rows.
            // Shrinking before intersecting is exact because slices of a row do not touch, so
            // three black columns side by side lie in one slice.
            ShrunkRow(a, y - 1, up);
            ShrunkRow(a, y, mid);
            ShrunkRow(a, y + 1, down);
            Intersect(up, mid, t);
            Intersect(t, down, r);
            for (const Span& s : r)
                if (!BlackPSlice(b, s.first, y, s.last - s.first + 1))
                    return false;
        }
    } catch (const std::bad_alloc&) {
        SetPickError(1, "ErodePPicture");
        return false;
    }
    return true;
}

std::unique_ptr<PPicture> MirrorPPicture(const PPicture& a) {
    auto b = AllocPPicture(a.Columns(), a.Rows());
    if (!b)
        return nullptr;
    try {
        // Open run per column of a (row of b): first and last row.
        std::vector<int> start(static_cast<std::size_t>(a.Columns()), -1);
        std::vector<int> end(static_cast<std::size_t>(a.Columns()), -2);
        auto flush = [&](int x) {
            if (start[x] >= 0 && !BlackPSlice(*b, start[x], x, end[x] - start[x] + 1))
                return false;
            start[x] = -1;
            return true;
        };
        for (int y = 0; y < a.Rows(); ++y)
            for (const PSlice* s = a.Row(y); s; s = s->next)
                for (int x = s->first; x <= s->last; ++x) {
                    // Black in rows 2..4 and 7 of a column: row 7 finds the run ended at 4, writes
                    // 2..4 as a slice and opens a new run at 7.
                    if (start[x] >= 0 && end[x] == y - 1) {
                        end[x] = y;
                    } else {
                        if (!flush(x))
                            goto failed;
                        start[x] = end[x] = y;
                    }
                }
        // Runs that reach down to the last rows have had no later pixel to close them.
        for (int x = 0; x < a.Columns(); ++x)
            if (!flush(x))
                goto failed;
        return b;
    } catch (const std::bad_alloc&) {
    }
failed:
    SetPickError(1, "MirrorPPicture");
    return nullptr;
}

// In a single row, 2..4 and 7..9 dilate to 1..5 and 6..10, which merge, and erosion leaves 2..9. A
// gap of three columns stays open.
bool ClosePPicture(PPicture& a, PPicture& scratch) {
    if (!DilatePPicture(a, scratch))
        return false;
    // a is not cleared: keeping its own pixels under the eroded result undoes
    // what the border clipped from the dilation (outside counts as white).
    bool ok = ErodePPicture(scratch, a);
    // Emptied whether or not the erosion worked, so the caller can use scratch again.
    scratch.Clear();
    return ok;
}

}  // namespace tw::pick
