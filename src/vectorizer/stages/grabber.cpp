// The object grabber over a row source and over a kit image.
#include "vectorizer/stages/grabber.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vrobjgb";

[[noreturn]] void Fatal(int line, int code, const char* message) {
    vrReportError(kSource, line, 6, code, message);
    throw VrFatalError(6, code, message);  // not reached: a fatal report throws
}

[[noreturn]] void NoMemory(int line) { Fatal(line, VR_ERR_NO_MEMORY, "VrObjectGrabber - Insufficient memory"); }

// A run of a row. The strip fields are set with the object: a row of
// runs is written with only the first three. The run is the last of its
// strip's last block, so the block's count places it.
struct Entry {
    Entry() = default;  // unset: made in place of a row of runs (Runs)
    Entry(std::int32_t first, std::int32_t last) : start(first), end(last), object(nullptr) {}
    std::int32_t start;
    std::int32_t end;  // inclusive
    VrGrabbedObject* object;
    VrRunStrip* strip;
    VrRunBlock* block;
};

// Entries made without a value, so that a row read in place can size its
// vector to the longest row and back at no cost.
using Runs = std::vector<Entry, VrUnset<std::allocator<Entry>>>;

// The objects of a grab in progress; freed unless handed over.
class Building {
public:
    explicit Building(const VrGrabDrop* drop) : drop_(drop) {}
    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;
    ~Building() {
        vrFreeGrabbedObjects(head);
        ReleaseSpares();
    }

    template <class T>
    T* Check(T* p, int line) {
        if (!p) {
            vrFreeGrabbedObjects(std::exchange(head, nullptr));
            tail = nullptr;
            NoMemory(line);
        }
        return p;
    }

    VrRunStrip* NewStrip(VrGrabbedObject* object, Entry& r, std::int32_t row) {
        auto* strip = TakeStrip();
        strip->next = nullptr;
        strip->first_block = nullptr;
        // Link the strip first, so that a failing block leaves nothing loose.
        if (object->last_strip)
            object->last_strip->next = strip;
        else
            object->first_strip = strip;
        object->last_strip = strip;
        strip->first_row = strip->last_row = row;
        auto* block = TakeBlock(0);
        strip->first_block = block;
        block->runs()[0] = {r.start, r.end - r.start + 1};
        block->count = 1;
        r.strip = strip;
        r.block = block;
        return strip;
    }

    void NewObject(Entry& r, std::int32_t row) {
        auto* object = TakeObject();
        object->prev = tail;
        object->next = nullptr;
        object->first_strip = object->last_strip = nullptr;
        if (tail)
            tail->next = object;
        else
            head = object;
        tail = object;
        ++count;
        made_any = true;
        r.object = object;
        object->pixel_count = r.end - r.start + 1;
        object->min_x = r.start;
        object->max_x = r.end;
        object->min_row = object->max_row = row;
        NewStrip(object, r, row);
    }

    void Unlink(VrGrabbedObject* object) {
        if (object->prev)
            object->prev->next = object->next;
        else
            head = object->next;
        if (object->next)
            object->next->prev = object->prev;
        else
            tail = object->prev;
        --count;
    }

    // A block for the strip's n-th (0 the first), zeroed.
    VrRunBlock* TakeBlock(int n) {
        const int k = n < 3 ? n : 3;
        if (VrRunBlock* b = spare_blocks_[k]) {
            spare_blocks_[k] = b->next;
            b->next = nullptr;
            b->count = 0;
            return b;
        }
        return Check(vrNewRunBlock(vrRunBlockCapacity(k)), __LINE__);
    }

    // An object merged into keep: the entries that still name it are
    // mended once the row is linked (SettleMerges), which beats a search of
    // both rows per merge on a speckled sheet's long rows.
    void Forward(VrGrabbedObject* gone, VrGrabbedObject* keep) {
        gone->min_row = kForwarded;
        gone->next = keep;
        merged_.push_back(gone);
    }
    static VrGrabbedObject* Root(VrGrabbedObject* o) {
        while (o->min_row == kForwarded) o = o->next;
        return o;
    }
    // The live object of an entry of the row above.
    static VrGrabbedObject* Live(Entry& q) {
        if (q.object->min_row == kForwarded) q.object = Root(q.object);
        return q.object;
    }
    // Points the entries of the row at live objects and keeps the memory of
    // the objects merged away. The row above is left as it is: its entries
    // are read only by DropFinished, which passes over the spared objects,
    // and an object merged in this row has a run in it, so is not finished.
    void SettleMerges(Runs& current) {
        if (merged_.empty()) return;
        for (Entry& e : current) e.object = Root(e.object);
        for (VrGrabbedObject* o : merged_) Spare(o);
        merged_.clear();
    }

    // An object that took no part in the grab any more (merged away or
    // dropped): its blocks are kept for the objects still to come, which
    // then write to memory already touched rather than to fresh pages.
    void Spare(VrGrabbedObject* o) {
        // Marks it for the entries of a row that still name it: never
        // ended, nor live.
        o->min_row = -1;
        o->max_row = INT32_MAX;
        o->next = spare_objects_;
        spare_objects_ = o;
    }

    // Drops the objects of row entries whose last row lies before row and
    // that the drop names. Every object of the entries is live or spare.
    void DropFinished(Runs& entries, std::int32_t row) {
        // Which objects end in a row is random on a speckled sheet: they are
        // picked without a branch. An object may be picked twice (two runs in
        // the row); dropped once, it is spare.
        if (ended_.size() < entries.size()) ended_.resize(entries.size());
        VrGrabbedObject** ended = ended_.data();
        std::size_t n = 0;
        for (const Entry& e : entries) {
            VrGrabbedObject* o = e.object;
            ended[n] = o;
            n += o->max_row < row;
        }
        for (std::size_t i = 0; i < n; ++i) {
            VrGrabbedObject* o = ended[i];
            if (o->min_row < 0 || !drop_->drops(*o)) continue;
            Unlink(o);
            for (VrRunStrip* s = o->first_strip; s;) {
                VrRunStrip* next_strip = s->next;
                // A strip's n-th block came from TakeBlock(n).
                int k = 0;
                for (VrRunBlock* blk = s->first_block; blk;) {
                    VrRunBlock* next_block = blk->next;
                    blk->next = spare_blocks_[k];
                    spare_blocks_[k] = blk;
                    blk = next_block;
                    k += k < 3;
                }
                s->next = spare_strips_;
                spare_strips_ = s;
                s = next_strip;
            }
            Spare(o);
        }
    }

    bool dropping() const { return drop_ != nullptr; }

    VrGrabbedObject* head = nullptr;
    VrGrabbedObject* tail = nullptr;
    std::int32_t count = 0;
    bool made_any = false;  // dropped ones too

private:
    // Spares come back as they were left: their takers set every field.
    VrGrabbedObject* TakeObject() {
        if (VrGrabbedObject* o = spare_objects_) {
            spare_objects_ = o->next;
            return o;
        }
        return Check(vrNewGrabbedObject(), __LINE__);
    }

    VrRunStrip* TakeStrip() {
        if (VrRunStrip* s = spare_strips_) {
            spare_strips_ = s->next;
            return s;
        }
        return Check(vrNewRunStrip(), __LINE__);
    }

    void ReleaseSpares() {
        VrHeap& heap = vrCtx().heap;
        for (VrGrabbedObject* o : merged_) heap.release_packed(o);
        while (VrGrabbedObject* o = spare_objects_) {
            spare_objects_ = o->next;
            heap.release_packed(o);
        }
        while (VrRunStrip* s = spare_strips_) {
            spare_strips_ = s->next;
            heap.release_packed(s);
        }
        for (VrRunBlock*& list : spare_blocks_)
            while (VrRunBlock* b = list) {
                list = b->next;
                heap.release_packed(b);
            }
    }

    static constexpr std::int32_t kForwarded = -2;  // in min_row; next is the object merged into

    const VrGrabDrop* drop_;
    std::vector<VrGrabbedObject*> merged_;  // in this row, not yet settled
    std::vector<VrGrabbedObject*> ended_;   // DropFinished's picks
    VrGrabbedObject* spare_objects_ = nullptr;  // linked through next
    VrRunStrip* spare_strips_ = nullptr;
    VrRunBlock* spare_blocks_[4] = {};  // by the block's place in its strip
};

// Copies a row into `out` as inclusive intervals; false for a malformed row.
// Besides the negative columns the row format forbids, an empty or
// descending run is refused: it would store a zero length, which the strip
// blocks read as an unused slot.
bool ReadRow(const std::int32_t* row, Runs& out) {
    out.clear();
    std::int32_t previous_stop = -1;
    for (const std::int32_t* p = row; !(p[0] == -1 && p[1] == -1); p += 2) {
        const std::int32_t start = p[0], stop = p[1];
        if (start < 0 || stop - 1 < 0) return false;
        if (stop <= start || start < previous_stop) return false;
        previous_stop = stop;
        out.emplace_back(start, stop - 1);
    }
    return true;
}

// Closes gaps of exactly one white pixel; each run absorbs at most its successor.
void CloseGaps(Runs& row) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        Entry e = row[i];
        if (i + 1 < row.size() && row[i + 1].start <= e.end + 2) {
            e.end = row[i + 1].end;
            ++i;
        }
        row[w++] = e;
    }
    row.resize(w);
}

void Merge(Building& b, Entry& r, Entry& q) {
    VrGrabbedObject* keep = r.object;
    VrGrabbedObject* gone = q.object;
    if (gone->first_strip) {
        if (keep->last_strip)
            keep->last_strip->next = gone->first_strip;
        else
            keep->first_strip = gone->first_strip;
        keep->last_strip = gone->last_strip;
    }
    keep->pixel_count += gone->pixel_count;
    keep->min_x = std::min(keep->min_x, gone->min_x);
    keep->max_x = std::max(keep->max_x, gone->max_x);
    keep->min_row = std::min(keep->min_row, gone->min_row);
    keep->max_row = std::max(keep->max_row, gone->max_row);
    b.Unlink(gone);
    gone->first_strip = gone->last_strip = nullptr;  // its strips now belong to keep
    b.Forward(gone, keep);
    q.object = keep;
}

void Continue(Building& b, Entry& r, Entry& q, std::int32_t row) {
    VrRunStrip* strip = q.strip;
    strip->last_row = row;
    VrRunBlock* block = q.block;
    int slot = block->count;
    if (slot == block->capacity) {
        // The room tells the block's place in the strip (vrRunBlockCapacity).
        const int after = block->capacity == vrRunBlockCapacity(0) ? 1 : block->capacity == vrRunBlockCapacity(1) ? 2 : 3;
        auto* next = b.TakeBlock(after);
        block->next = next;
        block = next;
        slot = 0;
    }
    block->runs()[slot] = {r.start, r.end - r.start + 1};
    block->count = slot + 1;
    r.object = q.object;
    r.strip = strip;
    r.block = block;
    VrGrabbedObject* o = q.object;
    o->pixel_count += r.end - r.start + 1;
    o->min_x = std::min(o->min_x, r.start);
    o->max_x = std::max(o->max_x, r.end);
    o->max_row = row;
}

void Branch(Building& b, Entry& r, Entry& q, std::int32_t row) {
    VrGrabbedObject* o = q.object;
    r.object = o;
    b.NewStrip(o, r, row);
    o->pixel_count += r.end - r.start + 1;
    o->max_x = std::max(o->max_x, r.end);
}

// Links each run of the row to the runs above that touch it (8-connected),
// in the order of the runs and, for a run, of those above it; a run touching
// none starts an object. Pointers rather than indices: the compiler cannot
// tell that the entries' writes leave the vectors' bounds alone.
void LinkRow(Building& b, Runs& current, Runs& previous, std::int32_t row) {
    // A closing entry past every column ends both scans without a bounds
    // test on the common path; only a run reaching the last int column
    // gets as far as the bounds test.
    previous.emplace_back(INT32_MAX, INT32_MAX);
    Entry* q = previous.data();
    Entry* const q_end = q + previous.size() - 1;
    for (Entry& r : current) {
        // Runs above that end before r can touch no later run either.
        while (q->end < r.start - 1) ++q;
        const std::int32_t reach = r.end + 1;
        Entry* k = q;
        if (k->start > reach || k == q_end) {
            b.NewObject(r, row);
            continue;
        }
        // The first run above gives r its object; a later one with another
        // object is merged into it.
        b.Live(*k);
        if (k->strip->last_row < row)
            Continue(b, r, *k, row);
        else
            Branch(b, r, *k, row);
        for (++k; k->start <= reach && k != q_end; ++k)
            if (b.Live(*k) != r.object) Merge(b, r, *k);
    }
    previous.pop_back();
}

// Rows of a caller's source: copied, checked and their gaps closed.
class SourceRows {
public:
    explicit SourceRows(const VrRowSource& next) : next_(next) {}
    // False past the last row; an empty row leaves out empty.
    bool Next(Runs& out) {
        const std::int32_t* row = next_ ? next_() : nullptr;
        if (!row) return false;
        out.clear();
        if (row[0] == -1 && row[1] == -1) return true;
        if (!ReadRow(row, out)) {
            illegal = true;
            return false;
        }
        CloseGaps(out);
        return true;
    }
    bool illegal = false;
    static constexpr bool erased_any = false;

private:
    const VrRowSource& next_;
};

// An image's rows read straight from its tile words, in the form CloseGaps
// leaves. A speckled sheet has a tile in nearly every place but black in few
// of a tile's rows: each tile row is copied once into row order, listing for
// each pixel row the words that hold black, so a row then visits only those.
//
// A dropping grab's speckle mostly never reaches the rows: a dot that lies
// well inside its tile with nothing near it is erased from the tile's words
// as they are listed (EraseDots), when the drop takes every object of its
// size. Nothing else can tell: the objects left, their runs and their order
// are those of the full rows.
class TileRows {
public:
    // erase_dots: the drop takes every object of at most 4 by 4 pixels.
    TileRows(const TPicture* p, bool erase_dots) : p_(p), columns_(p->tileColumns), erase_dots_(erase_dots) {
        const std::uint32_t inside = static_cast<std::uint32_t>(p->columns) & 31;
        last_mask_ = inside ? ~(0xFFFFFFFFu >> inside) : 0xFFFFFFFFu;
    }

    // False past the last row; an empty row leaves out empty.
    bool Next(Runs& out) {
        if (row_ >= p_->rows) return false;
        Read(row_++, out);
        return true;
    }
    bool illegal = false;  // never: a picture's rows are well formed
    bool erased_any = false;  // a dot was erased: the grab saw black

private:
    // A row word that holds black and its tile column.
    struct Word {
        std::uint32_t column;
        std::uint32_t bits;  // pixel 0 at bit 31
    };

    // The row words an all-black tile reads as.
    static constexpr std::array<std::uint32_t, 32> kBlackTile = [] {
        std::array<std::uint32_t, 32> words{};
        words.fill(0xFFFFFFFFu);
        return words;
    }();

    // Bit y set when row word y of the tile holds black.
    static std::uint32_t RowsWithBlack(const std::uint32_t* t) {
        std::uint32_t m = 0;
#if defined(__SSE2__)
        // The words' white flags packed to a byte each, in row order.
        const __m128i zero = _mm_setzero_si128();
        auto white = [&](int k) {
            return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 4 * k)), zero);
        };
        const __m128i low = _mm_packs_epi16(_mm_packs_epi32(white(0), white(1)), _mm_packs_epi32(white(2), white(3)));
        const __m128i high = _mm_packs_epi16(_mm_packs_epi32(white(4), white(5)), _mm_packs_epi32(white(6), white(7)));
        m = ~(static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
              static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16);
#else
        for (int y = 0; y < 32; ++y) m |= static_cast<std::uint32_t>(t[y] != 0) << y;
#endif
        return m;
    }

    void Load(std::uint32_t tile_row) {
        if (words_.empty()) {
            words_.resize(32 * std::size_t{columns_});
            tiles_.resize(columns_);
        }
        const std::uint32_t* dir = p_->tileRow[tile_row];
        const std::uint32_t left = static_cast<std::uint32_t>(p_->rows) - tile_row * 32;
        const std::uint32_t inside = left >= 32 ? 0xFFFFFFFFu : (1u << left) - 1;
        // The tiles lie in the pool in the order they were drawn, not in
        // rows: all of the row's tiles are asked for before the first is
        // read (fetching a few tiles ahead inside the copy loop kept too few
        // in flight). The pool's chunks are only 16-byte aligned, so most
        // tiles straddle three cache lines.
        for (std::uint32_t c = 0; c < columns_; ++c) {
            const std::uint32_t w = dir[c] & ~kTileUndoMark;
            const std::uint32_t* t = w == kTileWhite ? nullptr : kBlackTile.data();
            if (w != kTileWhite && w != kTileBlack) {
                t = TPictureTile(p_, w);
                __builtin_prefetch(t);
                __builtin_prefetch(t + 16);
                __builtin_prefetch(t + 31);
            }
            tiles_[c] = t;  // also keeps the compiler from dropping the prefetches
        }
        Word* ends[32];
        for (std::size_t y = 0; y < 32; ++y) ends[y] = &words_[y * columns_];
        // Only the rows with black are listed: Read visits no other. Speckle
        // is looked for in a tile row when it was erased from an eighth of
        // the tiles of the one before, or in every sixteenth (a clean sheet
        // then pays little for it); and not in tiles with seven rows of
        // black in a row (a line's).
        const bool dots = erase_dots_ && (dot_tiles_ * 8 >= columns_ || tile_row % 16 == 0);
        dot_tiles_ = 0;
        auto list = [&](std::uint32_t c, const std::uint32_t* t, std::uint32_t m, std::uint32_t keep) {
            const std::uint32_t rows = m & inside;
            for (m = rows; m; m &= m - 1) {
                const auto y = static_cast<std::size_t>(std::countr_zero(m));
                *ends[y]++ = {c, __builtin_bswap32(t[y]) & keep};
            }
            if (dots && !SevenRows(rows)) EraseDots(rows, ends);
        };
        const std::uint32_t last = columns_ - 1;
        for (std::uint32_t c = 0; c < last; ++c)
            if (const std::uint32_t* t = tiles_[c]) list(c, t, RowsWithBlack(t), 0xFFFFFFFFu);
        if (const std::uint32_t* t = tiles_[last]) {
            // Columns past the picture read as white.
            const std::uint32_t in_memory = __builtin_bswap32(last_mask_);
            std::uint32_t m = 0;
            for (int y = 0; y < 32; ++y) m |= static_cast<std::uint32_t>((t[y] & in_memory) != 0) << y;
            list(last, t, m, last_mask_);
        }
        for (std::size_t y = 0; y < 32; ++y) ends_[y] = ends[y];
        tile_row_ = tile_row;
    }

    // Whether seven consecutive rows hold black (a line's tile).
    static bool SevenRows(std::uint32_t m) {
        const std::uint32_t two = m & (m >> 1), four = two & (two >> 2);
        return (four & (four >> 3)) != 0;
    }

    // Erases from the tile just listed (its rows of black in m, the last
    // words of their lists) the black pixels of each window of 4 by 4
    // pixels that no object reaches beyond: pixels take part in one object
    // only if linked by 8-neighbours or by a one-pixel gap in a row, so with
    // white all around the window, two columns at its sides and a row above
    // and below, it holds whole objects, none larger than it. A window at
    // least a row and two columns from the tile's edges needs no other
    // tile. Erasing it leaves every other run as it was: nothing of it lies
    // within two columns of them, so no gap closes differently. Windows are
    // tried from the first row of each band of rows with black, at every
    // column; the work for one is done without a branch, since which ones
    // are white around is random.
    void EraseDots(std::uint32_t m, Word** ends) {
        static constexpr Word kWhite{0, 0};
        // The tile's word of row r, white for a row without one.
        auto word = [&](int r) -> const Word* { return (m >> r) & 1 ? ends[r] - 1 : &kWhite; };
        std::uint32_t erased = 0;
        // Band tops from row 1 to 27: the window's rows and the row under it
        // in the tile.
        for (std::uint32_t tops = m & ~(m << 1) & 0x0FFFFFFEu; tops; tops &= tops - 1) {
            const int y = std::countr_zero(tops);
            const std::uint32_t w0 = word(y)->bits;
            if (w0 & (w0 << 4)) continue;  // the top of a line's band, most likely
            const std::uint32_t w[4] = {w0, word(y + 1)->bits, word(y + 2)->bits, word(y + 3)->bits};
            // Bit 31 - x: black in columns x - 2, x - 1, x + 4 or x + 5, the
            // sides of a window from column x; or in columns x - 1 to x + 4,
            // below it (the row above a band is white).
            auto side = [](std::uint32_t v) { return v >> 2 | v >> 1 | v << 4 | v << 5; };
            auto across = [](std::uint32_t v) { return v >> 1 | v | v << 1 | v << 2 | v << 3 | v << 4; };
            // Windows from columns 2 to 26.
            const std::uint32_t white =
                ~(across(word(y + 4)->bits) | side(w[0]) | side(w[1]) | side(w[2]) | side(w[3])) & 0x3FFFFFE0u;
            const std::uint32_t inside = white | white >> 1 | white >> 2 | white >> 3;
            for (int k = 0; k < 4; ++k) erased |= std::uint32_t{(w[k] & inside) != 0} << (y + k);
            // Rows without a word have no black to erase: they write aside.
            Word aside;
            for (int k = 0; k < 4; ++k) {
                Word* target = (m >> (y + k)) & 1 ? ends[y + k] - 1 : &aside;
                target->bits = w[k] & ~inside;
            }
        }
        erased_any |= erased != 0;
        dot_tiles_ += erased != 0;
        for (; erased; erased &= erased - 1) {
            const int y = std::countr_zero(erased);
            Word* w = ends[y] - 1;
            ends[y] = w + (w->bits != 0);  // listed words are never white
        }
    }

    void Read(std::int32_t row, Runs& out) {
        const std::uint32_t tile_row = static_cast<std::uint32_t>(row) >> 5;
        if (tile_row != tile_row_) Load(tile_row);
        const std::size_t y = static_cast<std::size_t>(row & 31);
        const Word* word = &words_[y * columns_];
        const Word* const end = ends_[y];
        // A row has at most a run for every two columns, and one for the
        // closing entry LinkRow puts below it.
        out.resize(std::size_t{columns_} * 16 + 2);
        Entry* const first = out.data();
        Entry* put = first;
        auto emit = [&put](std::int32_t from, std::int32_t to) {
            put->start = from;
            put->end = to;
            put->object = nullptr;
            ++put;
        };
        std::int32_t start = 0;
        std::int32_t held_start = 0, held_end = 0;
        bool held = false;
        // One-pixel gaps close as CloseGaps does: a run absorbs at most its successor.
        auto end_run = [&](std::int64_t stop) {
            if (held) {
                held = false;
                if (start <= held_end + 2) {
                    emit(held_start, static_cast<std::int32_t>(stop));
                    return;
                }
                emit(held_start, held_end);
            }
            held_start = start;
            held_end = static_cast<std::int32_t>(stop);
            held = true;
        };
        // A step per run rather than per edge: a run's first black pixel,
        // then the black pixels that follow it. Clearing v through the
        // white pixel after a run leaves the rest to read. Listed words are
        // never white.
        while (word != end) {
            std::int64_t base = std::int64_t{word->column} * 32;
            std::uint32_t v = word->bits;
            ++word;
            for (;;) {
                int at = __builtin_clz(v);  // v is not 0
                start = static_cast<std::int32_t>(base + at);
                at += std::countl_one(v << at);
                if (at < 32) {
                    end_run(base + at - 1);
                    v &= 0x7FFFFFFFu >> at;
                    if (v) continue;
                    break;
                }
                // The run reaches the word's end: on through the next words.
                std::int64_t after = base + 32;
                while (word != end && std::int64_t{word->column} * 32 == after && word->bits == 0xFFFFFFFFu) {
                    after += 32;
                    ++word;
                }
                if (word == end || std::int64_t{word->column} * 32 != after) {
                    end_run(after - 1);
                    break;
                }
                base = after;
                v = word->bits;
                ++word;
                at = std::countl_one(v);
                end_run(base + at - 1);
                v &= 0x7FFFFFFFu >> at;
                if (!v) break;
            }
        }
        if (held) emit(held_start, held_end);
        out.resize(static_cast<std::size_t>(put - first));
    }

    const TPicture* p_;
    std::uint32_t columns_;  // tile columns
    std::uint32_t last_mask_;
    std::vector<Word> words_;  // per pixel row of the tile row, columns_ places, used up to ends_[y]
    const Word* ends_[32] = {};
    std::vector<const std::uint32_t*> tiles_;  // the tile row's tiles, null when white
    std::uint32_t tile_row_ = 0xFFFFFFFFu;
    std::int32_t row_ = 0;
    bool erase_dots_;
    std::uint32_t dot_tiles_ = 0;  // tiles of the last tile row speckle was erased from
};

// The top-down pass; rows are numbered from 0 at the first one read.
template <class Rows>
void GrabRows(Building& b, Rows& rows) {
    // The row arrays grow with the rows; their size is never taken from the
    // bounds the caller gives.
    if (!vrCtx().heap.admit()) NoMemory(__LINE__);
    Runs previous, current;
    std::int32_t last_nonempty = -2;
    constexpr std::int32_t kPast = INT32_MAX;  // every object has ended
    for (std::int32_t i = 0; rows.Next(current); ++i) {
        if (current.empty()) continue;
        if (last_nonempty != i - 1) {
            if (b.dropping()) b.DropFinished(previous, kPast);
            previous.clear();
        }
        LinkRow(b, current, previous, i);
        b.SettleMerges(current);
        if (b.dropping()) b.DropFinished(previous, i);
        std::swap(previous, current);
        last_nonempty = i;
    }
    if (b.dropping() && !rows.illegal) b.DropFinished(previous, kPast);
}

// Whether drop takes every object of at most 4 by 4 pixels, as the tile
// rows may then leave them out.
bool DropsDots(const VrGrabDrop* drop) {
    if (drop)
        for (int k = 0; k < 2; ++k)
            if (drop->box_lo[k] <= 1 && drop->box_hi[k] >= 4) return true;
    return false;
}

template <class Rows>
VrGrabbedListPtr Grab(Rows& rows, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      double resolution, const VrGrabDrop* drop) {
    VrGrabbedListPtr list(vrAllocZeroed<VrGrabbedObjectList>());
    if (!list) NoMemory(__LINE__);
    list->x1 = x1;
    list->x2 = x2;
    list->y1 = y1;
    list->y2 = y2;
    list->resolution = resolution;
    bool made_any = false;
    {
        Building b(drop);
        try {
            GrabRows(b, rows);
        } catch (const std::bad_alloc&) {
            vrFreeGrabbedObjects(std::exchange(b.head, nullptr));
            NoMemory(__LINE__);
        }
        if (!rows.illegal) {
            list->first = std::exchange(b.head, nullptr);
            list->object_count = b.count;
        }
        made_any = b.made_any || rows.erased_any;
    }
    if (rows.illegal) {
        list.reset();
        Fatal(__LINE__, 2, "VrObjectGrabber - Indecipherable or illegal raster file");
    }
    if (!list->first && !(drop && made_any)) list.reset();
    return list;
}

}  // namespace

void vrFreeGrabbedObjectList(VrGrabbedObjectList* list) {
    if (!list) return;
    vrFreeGrabbedObjects(list->first);
    vrFreeGrabbedObjects(list->kept_raster);
    vrFree(list);
}

VrGrabbedListPtr VrObjectGrabber(const VrRowSource& next_row, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2, double resolution) {
    SourceRows rows(next_row);
    return Grab(rows, x1, y1, x2, y2, resolution, nullptr);
}

VrGrabDrop vrSearchNoise(const vrRecogParam& param) {
    VrGrabDrop d;
    d.below_pixels = 4;
    d.box_lo[0] = param.noise_min;
    d.box_hi[0] = param.noise_max;
    if (param.small_handling == 0) {
        d.box_lo[1] = param.small_min;
        d.box_hi[1] = param.small_max;
    }
    return d;
}

VrGrabbedListPtr vrGrabObjectsFromImage(const TPicture* image, const VrGrabDrop* drop) {
    if (!image) return nullptr;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    rastGetImageBounds(image, &xmin, &ymin, &xmax, &ymax);
    const double dpi = rastGetImageColumnDPI(image);
    if (rastGetImageWidth(image) <= 0 || rastGetImageHeight(image) <= 0) return nullptr;
    // The rows are those of the kit's row runs over columns 0 to width - 1,
    // read from the tile words without a run list in between.
    TileRows rows(image, DropsDots(drop));
    return Grab(rows, static_cast<std::int32_t>(xmin), static_cast<std::int32_t>(ymin),
                static_cast<std::int32_t>(xmax), static_cast<std::int32_t>(ymax), dpi, drop);
}

}  // namespace tw::vr
