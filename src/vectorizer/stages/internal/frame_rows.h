// Private helpers of the raster stages: a frame's rows as sorted lists of
// spans, and its values laid out as cells where neighbours are plain reads.
#pragma once

#include <algorithm>
#include <cstddef>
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

// Memory kept between objects and grown in large steps, huge pages when
// large: on this engine's inputs the first touch of fresh memory costs more
// than the work done in it. Its contents do not survive a grow.
class WarmBuffer {
public:
    WarmBuffer() = default;
    WarmBuffer(const WarmBuffer&) = delete;
    WarmBuffer& operator=(const WarmBuffer&) = delete;
    ~WarmBuffer() { drop(); }
    // False when the memory cannot be had.
    bool reserve(std::size_t bytes) { return bytes <= size_ || grow(bytes); }
    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }
    void drop();
    // Hands the memory to the run heap, whose records can then reuse it warm.
    void give_to_heap();
    // Keeps the first `bytes` and hands the rest to the heap as above; the
    // heap then owns the memory.
    void shrink(std::size_t bytes);

private:
    bool grow(std::size_t bytes);
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    VrHeap* lent_to_ = nullptr;  // the heap that owns the memory, once shrunk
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
    // Whether the stage chain vouches for the frame (see Vouch).
    static bool vouched(const VrFrame* frame) { return frame && cache().vouched_ == frame; }
    // The table of a frame built in memory the caller lends (at least
    // bytes_for its rows and runs, aligned to 16; it must outlive the use
    // of the table). Returns the end of what the table took. rows and runs:
    // the frame's rows and the sum of their run counts.
    static std::byte* build_in(VrFrame* frame, std::byte* memory, std::size_t rows, std::size_t runs) {
        return cache().build(frame, memory, rows, runs);
    }
    // The cells of the table built last.
    static std::size_t built_cells() { return cache().cells_; }
    static std::size_t bytes_for(std::size_t rows, std::size_t runs) {
        return (sizeof(VrFrameRow*) + 3 * sizeof(std::int32_t) + 2 * sizeof(std::uint32_t)) * rows +
               sizeof(std::int32_t) + 2 * sizeof(std::uint32_t) + sizeof(Span) * runs + sizeof(Cover) * (3 * runs + rows) +
               64;
    }
    // A frame's table as the frame creator built it (in the frame's own
    // buffer), so that several frames can go through the stages in turn:
    // take it right after VrFrameCreator, put it back before each stage of
    // that frame. Valid while the frame lives and its rows stay as made.
    struct Snapshot {
        const VrFrame* frame;
        std::size_t cells, rows_count, spans_count;
        bool one_span_rows;
        VrFrameRow** rows;
        std::int32_t* counts;
        std::uint32_t* offsets;
        std::int32_t* widths;
        std::uint32_t* cover_from;
        std::int32_t* row_cells;
        Span* spans;
        void* covers;
    };
    static Snapshot save() {
        const FrameSpans& t = cache();
        return {t.frame_,  t.cells_,  t.rows_count_, t.spans_count_, t.one_span_rows_, t.rows_, t.counts_,
                t.offsets_, t.widths_, t.cover_from_, t.row_cells_,  t.spans_,          t.covers_};
    }
    static void restore(const Snapshot& s) {
        FrameSpans& t = cache();
        t.frame_ = s.frame;
        t.cells_ = s.cells;
        t.rows_count_ = s.rows_count;
        t.spans_count_ = s.spans_count;
        t.one_span_rows_ = s.one_span_rows;
        t.rows_ = s.rows;
        t.counts_ = s.counts;
        t.offsets_ = s.offsets;
        t.widths_ = s.widths;
        t.cover_from_ = s.cover_from;
        t.row_cells_ = s.row_cells;
        t.spans_ = s.spans;
        t.covers_ = static_cast<Cover*>(s.covers);
    }
    // forget, and give back the memory of a very large table.
    static void release() {
        FrameSpans& t = cache();
        t.frame_ = nullptr;
        if (t.memory_.size() > kKeep) t.memory_.drop();
    }

    std::size_t rows() const { return rows_count_; }
    VrFrameRow* row(std::size_t i) const { return rows_[i]; }
    SpanList spans(std::size_t i) const { return {spans_ + offsets_[i], offsets_[i + 1] - offsets_[i]}; }
    SpanList all() const { return {spans_, spans_count_}; }
    // Whether every row has exactly one span.
    bool one_span_rows() const { return one_span_rows_; }
    // The number of cells of the layout, the zero area included.
    std::size_t cells() const { return cells_; }
    // The first cell of row i's layout (rows() for the zero area): a row's
    // cells lie between its own and the next row's.
    std::int32_t row_cell(std::size_t i) const { return row_cells_[i]; }

    static constexpr std::int32_t kOverRead = 64;  // cells a vector loop may read past a window

private:
    static constexpr std::size_t kKeep = std::size_t{64} << 20;  // bytes kept between frames
    // Kept by the context, so its memory stays warm from frame to frame.
    static FrameSpans& cache() { return vrCtx().state<FrameSpans>(); }
    bool matches(VrFrame* frame) const {
        if (frame != frame_) return false;
        if (frame == vouched_) return true;
        std::size_t i = 0;
        for (VrFrameRow* r = frame->first_row; r; r = r->next, ++i)
            if (i >= rows_count_ || rows_[i] != r || counts_[i] != r->run_count) return false;
        return i == rows_count_;
    }
    void rebuild(VrFrame* frame);
    std::byte* build(VrFrame* frame, std::byte* memory, std::size_t rows, std::size_t runs);
    std::byte* Lay(std::int32_t longest);  // longest: of the spans
    std::byte* LaySingle(std::int32_t longest);
    // The cell of column x, walking on from cover i (x lies in a later cover
    // of the same row).
    std::int32_t Locate(std::uint32_t& i, std::int32_t x) const {
        while (covers_[i].end < x) ++i;
        return covers_[i].cell + (x - covers_[i].start);
    }

    struct Cover {
        std::int32_t start, end;  // columns, inclusive
        std::int32_t cell;        // of the first column
    };

    friend class Vouch;
    const VrFrame* frame_ = nullptr;
    const VrFrame* vouched_ = nullptr;
    std::size_t cells_ = 0;
    std::size_t rows_count_ = 0;
    std::size_t spans_count_ = 0;
    bool one_span_rows_ = false;
    // Arrays cut from memory_: per row (offsets_ and cover_from_ one more).
    VrFrameRow** rows_ = nullptr;
    std::int32_t* counts_ = nullptr;
    std::uint32_t* offsets_ = nullptr;
    std::int32_t* widths_ = nullptr;  // its runs' pixels and one more each side
    std::uint32_t* cover_from_ = nullptr;
    std::int32_t* row_cells_ = nullptr;  // one more: the zero area
    Span* spans_ = nullptr;
    Cover* covers_ = nullptr;  // room for every span three times and every row once
    WarmBuffer memory_;
};

// Held by the stage chain while one frame goes from stage to stage with
// nothing else touching it: its rows and their run counts stay as its table
// has them, its arrays are those the distance transform laid out, and a
// stage frees a run's array only once every cell of the run is 0. The
// stages then skip checking the table and the layout against the frame
// (a walk of every row and run, in each stage of a small object).
class Vouch {
public:
    explicit Vouch(const VrFrame* frame) : t_(FrameSpans::cache()) { t_.vouched_ = frame; }
    Vouch(const Vouch&) = delete;
    Vouch& operator=(const Vouch&) = delete;
    ~Vouch() { t_.vouched_ = nullptr; }

private:
    FrameSpans& t_;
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
        if (block && FrameSpans::vouched(frame)) {
            base_ = block;  // in place, and a run without an array reads 0 already
            return;
        }
        bool in_place = block != nullptr;
        bool without = false;  // a run without an array
        for (const Span& s : t.all()) {
            const std::int16_t* v = s.run->values;
            if (!v) {
                without = true;
            } else if (v != block + s.cells + 1) {
                in_place = false;
                break;
            }
        }
        if (in_place) {
            base_ = block;
            if (without)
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
    // A frame whose every run has its array at its place in the frame's
    // value block (as the distance transform has just laid them).
    struct LaidOut {};
    Cells(VrFrame* frame, const FrameSpans& t, std::vector<std::int16_t>& scratch, LaidOut)
        : t_(t), scratch_(scratch), base_(frame->value_block) {}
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

// Small frames may go through the raster stages together, each stage over
// all of them in turn, so that a stage's code and tables stay warm. While a
// batch is open, the frames made are cut one after another from one buffer
// of the pool (those that do not fit take their own); a frame's part goes
// back when the frame is freed.
void OpenBatch();
void CloseBatch();
// A frame of a batch between its stages: its table, taken right after
// VrFrameCreator, and its value block, taken right after its distance
// transform (the block laid out last then).
struct Held {
    FrameSpans::Snapshot table;
    std::uintptr_t block_begin = 0, block_end = 0;
};
void HoldBlock(Held& held);
// Makes a frame of a batch the current one before a stage.
void Resume(const Held& held);

// Reports out of memory for a stage when the heap's test hook refuses a
// working container; the real failure arrives as std::bad_alloc.
inline bool Admit() { return vrCtx().heap.admit(); }

}  // namespace tw::vr::frame_rows
