// Private helpers of the raster stages: a row's runs seen as a sorted list of
// (start, end, values), with lookups by column.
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

// The row's runs in ascending order; with `with_values` only those that
// still have a value array (a view of a FrameSpans row may hold runs without
// one: they read as white). Lookups remember the last hit, so walking a row
// in either direction costs a constant per pixel.
class RowIndex {
public:
    void build(VrFrameRow* row, bool with_values) {
        own_.clear();
        ForEachRun(row, [&](VrFrameRun& r) {
            if (r.length == 0 || (with_values && !r.values)) return;
            own_.push_back({r.start, r.start + r.length - 1, &r});
        });
        spans_ = {own_.data(), own_.size()};
        last_ = 0;
        hint_ = 0;
    }
    void view(SpanList spans) {
        spans_ = spans;
        last_ = 0;
        hint_ = 0;
    }
    void clear() {
        spans_ = {};
        last_ = 0;
        hint_ = 0;
    }
    // The value cell at column x, null when x is white (or has no array).
    std::int16_t* cell(std::int32_t x) {
        const Span* s = find(x);
        return s && s->run->values ? s->run->values + (x - s->start) : nullptr;
    }
    std::int16_t value(std::int32_t x) {
        std::int16_t* c = cell(x);
        return c ? *c : 0;
    }
    const Span* find(std::int32_t x) {
        if (spans_.empty()) return nullptr;
        if (last_ < spans_.size()) {
            const Span& s = spans_[last_];
            if (x >= s.start && x <= s.end) return &s;
            if (x > s.end && last_ + 1 < spans_.size() && x < spans_[last_ + 1].start) return nullptr;
            if (x < s.start && last_ > 0 && x > spans_[last_ - 1].end) return nullptr;
        }
        const Span* it =
            std::upper_bound(spans_.begin(), spans_.end(), x, [](std::int32_t v, const Span& s) { return v < s.start; });
        if (it == spans_.begin()) return nullptr;
        --it;
        last_ = static_cast<std::size_t>(it - spans_.begin());
        return x <= it->end ? it : nullptr;
    }
    SpanList spans() const { return spans_; }
    // Values of columns x0 .. x0 + n - 1 into out, 0 where white or without
    // an array: a dense window, so a pixel loop reads its neighbours by index.
    void fill(std::int32_t x0, std::int32_t n, std::int16_t* out) const {
        const std::int32_t x1 = x0 + n - 1;
        const Span* it = spans_.begin() + first_reaching(x0);
        std::int32_t x = x0;  // first column not yet written
        for (; it != spans_.end() && it->start <= x1; ++it) {
            if (!it->run->values) continue;  // white as far as values go
            const std::int32_t a = std::max(it->start, x0);
            const std::int32_t b = std::min(it->end, x1);
            for (; x < a; ++x) out[x - x0] = 0;
            std::copy(it->run->values + (a - it->start), it->run->values + (b - it->start + 1), out + (a - x0));
            x = b + 1;
        }
        for (; x <= x1; ++x) out[x - x0] = 0;
    }
    void swap(RowIndex& o) noexcept {
        own_.swap(o.own_);  // buffers move with their vectors, so the views stay right
        std::swap(spans_, o.spans_);
        std::swap(last_, o.last_);
        std::swap(hint_, o.hint_);
    }

private:
    // The first span that ends at or after x; windows are asked for in column
    // order (either way), so the search walks on from the last answer.
    std::size_t first_reaching(std::int32_t x) const {
        std::size_t c = std::min(hint_, spans_.size());
        while (c > 0 && spans_[c - 1].end >= x) --c;
        while (c < spans_.size() && spans_[c].end < x) ++c;
        hint_ = c;
        return c;
    }

    std::vector<Span> own_;
    SpanList spans_;
    std::size_t last_ = 0;
    mutable std::size_t hint_ = 0;
};

// The spans of every row of one frame, kept between the stages an object
// goes through (distances to thinning): a frame's runs do not change
// between its creation and the tracer, only their value arrays, and a run
// without one reads as white. The table is checked against the frame's row
// records (address and run count) before each use and built again when
// they differ; freeing or making rows drops it.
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
        }
    }

    std::size_t rows() const { return rows_.size(); }
    VrFrameRow* row(std::size_t i) const { return rows_[i]; }
    SpanList spans(std::size_t i) const { return {spans_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]}; }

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
        offsets_.assign(1, 0);
        for (VrFrameRow* r = frame->first_row; r; r = r->next) {
            rows_.push_back(r);
            counts_.push_back(r->run_count);
            ForEachRun(r, [&](VrFrameRun& run) {
                if (run.length) spans_.push_back({run.start, run.start + run.length - 1, &run});
            });
            offsets_.push_back(spans_.size());
        }
        frame_ = frame;
    }

    const VrFrame* frame_ = nullptr;
    std::vector<VrFrameRow*> rows_;
    std::vector<std::int32_t> counts_;
    std::vector<std::size_t> offsets_;
    std::vector<Span> spans_;
};

// Points the three row indexes at rows y - 1, y and y + 1 of the table.
inline void Rows(const FrameSpans& t, std::size_t y, RowIndex& up, RowIndex& mid, RowIndex& down) {
    if (y > 0)
        up.view(t.spans(y - 1));
    else
        up.clear();
    mid.view(t.spans(y));
    if (y + 1 < t.rows())
        down.view(t.spans(y + 1));
    else
        down.clear();
}

// Reports out of memory for a stage when the heap's test hook refuses a
// working container; the real failure arrives as std::bad_alloc.
inline bool Admit() { return vrCtx().heap.admit(); }

}  // namespace tw::vr::frame_rows
