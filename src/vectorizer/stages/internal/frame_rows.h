// Private helpers of the raster stages: a frame's rows as sorted lists of
// spans, and its values laid out as cells where neighbours are plain reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

#include "vectorizer/stages/frame.h"
#include "vectorizer/store/context.h"

namespace tw::vr::frame_rows {

struct Span {
    std::int32_t start;
    std::int32_t end;  // inclusive
    VrFrameRun* run;
    // In a FrameSpans table: the cells (see FrameSpans) of column start - 1
    // in this row, the row above and the row below.
    std::int32_t cells = 0;
    std::int32_t up = 0;
    std::int32_t down = 0;
};

template <class F>
void ForEachRun(VrFrameRow* row, F&& f) {
    if (!row) return;
    int n = row->run_count;
    for (int i = 0; i < n && i < 7; ++i) f(row->runs[i]);
    int i = 7;
    for (VrFrameRowExt* e = row->ext; e && i < n; e = e->next)
        for (int k = 0; k < 9 && i < n; ++k, ++i) f(e->runs[k]);
}

// A row's spans as a plain array (owned by a RowIndex or by FrameSpans).
struct SpanList {
    const Span* first = nullptr;
    std::size_t n = 0;
    const Span* begin() const { return first; }
    const Span* end() const { return first + n; }
    std::reverse_iterator<const Span*> rbegin() const { return std::reverse_iterator<const Span*>(end()); }
    std::reverse_iterator<const Span*> rend() const { return std::reverse_iterator<const Span*>(begin()); }
    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const Span& operator[](std::size_t i) const { return first[i]; }
};

// The spans of every row of one frame, kept between the stages an object
// goes through (distances to thinning): a frame's runs do not change
// between its creation and the tracer, only their value arrays, and a run
// without one reads as white. The table is checked against the frame's row
// records (address and run count) before each use and built again when
// they differ; freeing or making rows drops it.
//
// The table also lays the frame out as cells: each row gets the columns of
// its own runs and of the rows above and below, one more on each side,
// merged into intervals (or their whole extent, where they fill most of
// it) and stored one after another, white as 0. A run's
// cells and the cells above and below it, from one column before it to
// one after, are then plain arrays, so the stages read neighbours without
// a search or a copy. Rows beyond the frame read from a zero area at the
// end, which also takes the reads of whole vector words past a window.
class FrameSpans {
public:
    static FrameSpans& of(VrFrame* frame) {
        FrameSpans& t = cache();
        if (!t.matches(frame)) t.rebuild(frame);
        return t;
    }
    static void forget() { cache().frame_ = nullptr; }
    // forget, and give back the memory of a large table.
    static void release() {
        FrameSpans& t = cache();
        t.frame_ = nullptr;
        if (t.spans_.capacity() > kKeep) {
            std::vector<Span>().swap(t.spans_);
            std::vector<VrFrameRow*>().swap(t.rows_);
            std::vector<std::int32_t>().swap(t.counts_);
            std::vector<std::size_t>().swap(t.offsets_);
            std::vector<Cover>().swap(t.covers_);
            std::vector<std::int32_t>().swap(t.widths_);
            std::vector<std::size_t>().swap(t.cover_from_);
        }
    }

    std::size_t rows() const { return rows_.size(); }
    VrFrameRow* row(std::size_t i) const { return rows_[i]; }
    SpanList spans(std::size_t i) const { return {spans_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]}; }
    SpanList all() const { return {spans_.data(), spans_.size()}; }
    // The number of cells of the layout, the zero area included.
    std::size_t cells() const { return cells_; }

    static constexpr std::int32_t kOverRead = 64;  // cells a vector loop may read past a window

private:
    static constexpr std::size_t kKeep = 1 << 16;  // spans kept between frames
    static FrameSpans& cache() {
        thread_local FrameSpans table;
        return table;
    }
    bool matches(VrFrame* frame) const {
        if (frame != frame_) return false;
        std::size_t i = 0;
        for (VrFrameRow* r = frame->first_row; r; r = r->next, ++i)
            if (i >= rows_.size() || rows_[i] != r || counts_[i] != r->run_count) return false;
        return i == rows_.size();
    }
    void rebuild(VrFrame* frame) {
        frame_ = nullptr;
        rows_.clear();
        counts_.clear();
        spans_.clear();
        widths_.clear();
        offsets_.assign(1, 0);
        for (VrFrameRow* r = frame->first_row; r; r = r->next) {
            rows_.push_back(r);
            counts_.push_back(r->run_count);
            std::int32_t width = 0;
            ForEachRun(r, [&](VrFrameRun& run) {
                if (!run.length) return;
                spans_.push_back({run.start, run.start + run.length - 1, &run});
                width += run.length + 2;
            });
            widths_.push_back(width);
            offsets_.push_back(spans_.size());
        }
        Lay();
        frame_ = frame;
    }

    // The cells of each span and of its neighbours (see the class comment).
    void Lay() {
        const std::size_t rows = rows_.size();
        covers_.clear();
        cover_from_.assign(1, 0);
        std::int32_t next = 0, longest = 0;
        for (std::size_t y = 0; y < rows; ++y) {
            // Where the three rows' spans fill most of their extent (most
            // rows of an object), the extent is the cover.
            std::int64_t lo = INT32_MAX, hi = INT32_MIN, cells = 0;
            for (std::size_t r = y > 0 ? y - 1 : 0; r <= y + 1 && r < rows; ++r) {
                const SpanList l = spans(r);
                if (l.empty()) continue;
                lo = std::min<std::int64_t>(lo, l[0].start - 1);
                hi = std::max<std::int64_t>(hi, l[l.size() - 1].end + 1);
                cells += widths_[r];
            }
            if (cells && hi - lo + 1 <= 2 * cells + 16) {
                covers_.push_back({static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi), next});
                next += static_cast<std::int32_t>(hi - lo + 1);
                cover_from_.push_back(covers_.size());
                continue;
            }
            // Else the three rows' spans merged by start (a spent row reads
            // as starting at the largest column). Heads stay in locals: an
            // indexed array of them goes through memory on every pick.
            const SpanList l0 = y > 0 ? spans(y - 1) : SpanList{}, l1 = spans(y),
                           l2 = y + 1 < rows ? spans(y + 1) : SpanList{};
            const Span *p0 = l0.begin(), *p1 = l1.begin(), *p2 = l2.begin();
            constexpr std::int32_t kSpent = INT32_MAX;
            auto head = [](const Span* p, const SpanList& l) { return p != l.end() ? p->start : kSpent; };
            std::int32_t h0 = head(p0, l0), h1 = head(p1, l1), h2 = head(p2, l2);
            bool open = false;
            Cover c{};
            for (;;) {
                const Span* s;
                if (h0 <= h1 && h0 <= h2) {
                    if (h0 == kSpent) break;
                    s = p0++;
                    h0 = head(p0, l0);
                } else if (h1 <= h2) {
                    s = p1++;
                    h1 = head(p1, l1);
                } else {
                    s = p2++;
                    h2 = head(p2, l2);
                }
                if (open && s->start - 1 <= c.end + 1) {
                    c.end = std::max(c.end, s->end + 1);
                    continue;
                }
                if (open) {
                    covers_.push_back(c);
                    next += c.end - c.start + 1;
                }
                c = {s->start - 1, s->end + 1, next};
                open = true;
            }
            if (open) {
                covers_.push_back(c);
                next += c.end - c.start + 1;
            }
            cover_from_.push_back(covers_.size());
        }
        const std::int32_t zero = next;
        for (std::size_t y = 0; y < rows; ++y) {
            std::size_t own = cover_from_[y], above = y > 0 ? cover_from_[y - 1] : 0,
                        below = y + 1 < rows ? cover_from_[y + 1] : 0;
            for (Span* s = spans_.data() + offsets_[y]; s != spans_.data() + offsets_[y + 1]; ++s) {
                longest = std::max(longest, s->end - s->start + 1);
                s->cells = Locate(own, s->start - 1);
                s->up = y > 0 ? Locate(above, s->start - 1) : zero;
                s->down = y + 1 < rows ? Locate(below, s->start - 1) : zero;
            }
        }
        cells_ = static_cast<std::size_t>(zero) + static_cast<std::size_t>(longest) + 2 + kOverRead;
    }
    // The cell of column x, walking on from cover i (x lies in a later cover
    // of the same row).
    std::int32_t Locate(std::size_t& i, std::int32_t x) const {
        while (covers_[i].end < x) ++i;
        return covers_[i].cell + (x - covers_[i].start);
    }

    struct Cover {
        std::int32_t start, end;  // columns, inclusive
        std::int32_t cell;        // of the first column
    };

    const VrFrame* frame_ = nullptr;
    std::size_t cells_ = 0;
    std::vector<Cover> covers_;
    std::vector<std::int32_t> widths_;  // per row, its runs' pixels and one more each side
    std::vector<std::size_t> cover_from_;
    std::vector<VrFrameRow*> rows_;
    std::vector<std::int32_t> counts_;
    std::vector<std::size_t> offsets_;
    std::vector<Span> spans_;
};

// The frame's values as layout cells (see FrameSpans) for the span of a
// stage. Where every array sits at its place in the frame's value block
// (as the distance transform lays them) the stage works in the block
// itself; otherwise (frames made by hand) on a copy that goes back into
// the arrays when the stage ends. A run without an array reads as white.
class Cells {
public:
    Cells(VrFrame* frame, const FrameSpans& t, std::vector<std::int16_t>& scratch) : t_(t), scratch_(scratch) {
        auto* block = frame->value_block;
        bool in_place = block != nullptr;
        for (const Span& s : t.all())
            if (s.run->values && s.run->values != block + s.cells + 1) {
                in_place = false;
                break;
            }
        if (in_place) {
            base_ = block;
            for (const Span& s : t.all())
                if (!s.run->values) std::fill(block + s.cells + 1, block + s.cells + 1 + (s.end - s.start + 1), 0);
            return;
        }
        scratch_.assign(t.cells(), 0);
        base_ = scratch_.data();
        copied_ = true;
        for (const Span& s : t.all())
            if (s.run->values) std::copy(s.run->values, s.run->values + (s.end - s.start + 1), base_ + s.cells + 1);
    }
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;
    // Writes a copy back; a stage that throws leaves the arrays as they were.
    void commit() {
        if (!copied_) return;
        for (const Span& s : t_.all())
            if (s.run->values) std::copy(base_ + s.cells + 1, base_ + s.cells + 1 + (s.end - s.start + 1), s.run->values);
    }
    std::int16_t* base() const { return base_; }
    // The span's own cells, its first pixel at index 1.
    std::int16_t* mid(const Span& s) const { return base_ + s.cells; }
    std::int16_t* up(const Span& s) const { return base_ + s.up; }
    std::int16_t* down(const Span& s) const { return base_ + s.down; }

private:
    const FrameSpans& t_;
    std::vector<std::int16_t>& scratch_;
    std::int16_t* base_ = nullptr;
    bool copied_ = false;
};

// Reports out of memory for a stage when the heap's test hook refuses a
// working container; the real failure arrives as std::bad_alloc.
inline bool Admit() { return vrCtx().heap.admit(); }

}  // namespace tw::vr::frame_rows
