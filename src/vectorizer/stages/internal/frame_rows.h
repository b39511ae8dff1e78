// Private helpers of the raster stages: a row's runs seen as a sorted list of
// (start, end, values), with lookups by column.
#pragma once

#include <algorithm>
#include <cstdint>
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

// The row's runs in ascending order; with `with_values` only those that
// still have a value array. Lookups remember the last hit, so walking a row
// in either direction costs a constant per pixel.
class RowIndex {
public:
    void build(VrFrameRow* row, bool with_values) {
        spans_.clear();
        last_ = 0;
        ForEachRun(row, [&](VrFrameRun& r) {
            if (r.length == 0 || (with_values && !r.values)) return;
            spans_.push_back({r.start, r.start + r.length - 1, &r});
        });
    }
    void clear() {
        spans_.clear();
        last_ = 0;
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
        auto it = std::upper_bound(spans_.begin(), spans_.end(), x,
                                   [](std::int32_t v, const Span& s) { return v < s.start; });
        if (it == spans_.begin()) return nullptr;
        --it;
        last_ = static_cast<std::size_t>(it - spans_.begin());
        return x <= it->end ? &*it : nullptr;
    }
    const std::vector<Span>& spans() const { return spans_; }

private:
    std::vector<Span> spans_;
    std::size_t last_ = 0;
};

// Reports out of memory for a stage when the heap's test hook refuses a
// working container; the real failure arrives as std::bad_alloc.
inline bool Admit() { return vrCtx().heap.admit(); }

}  // namespace tw::vr::frame_rows
