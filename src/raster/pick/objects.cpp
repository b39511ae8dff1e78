// Object extraction from run lists: seed fill, polyline joins and the
// component filters.
#include "raster/pick/objects.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "raster/pick/pick_error.h"

namespace tw::pick {

namespace {

// A run taken in row `row` (columns start..stop-1) whose neighbour rows are
// still to be read over left..right. It was found from the run
// parent_start..parent_stop-1 in row row - dir (dir 0 for a seed).
struct Span {
    int left, right, row;
    int start, stop;
    int dir;
    int parent_start, parent_stop;
};

// The pixels a fill has taken, per tile of the source, as row words with
// the tile's pixel 0 at bit 31. Reading "available" pixels (of the colour
// and not yet taken) straight from the tile directory keeps the fill at a
// few word operations per run; the taken pixels are painted tile by tile
// at the end.
class TakenPixels {
public:
    TakenPixels(const TPicture* p, int colour)
        : p_(p), invert_(colour ? 0u : 0xFFFFFFFFu), slot_(p->tileCount, -1) {}

    // One row's words: the directory row and the taken tiles of that row.
    class Row {
    public:
        // Pixels of the colour not yet taken in tile column c.
        std::uint32_t Available(std::uint32_t c) const {
            const std::uint32_t w = dir_[c] & ~kTileUndoMark;
            std::uint32_t v = w == kTileWhite ? 0u
                              : w == kTileBlack ? 0xFFFFFFFFu
                                                : __builtin_bswap32(TPictureTile(t_.p_, w)[y_]);
            v ^= t_.invert_;
            const std::int32_t s = slots_[c];
            return s < 0 ? v : v & ~t_.Word(s, y_);
        }

    private:
        friend class TakenPixels;
        Row(const TakenPixels& t, int y)
            : t_(t),
              dir_(t.p_->tileRow[static_cast<std::uint32_t>(y) >> 5]),
              slots_(&t.slot_[(static_cast<std::uint32_t>(y) >> 5) * t.p_->tileColumns]),
              y_(y & 31) {}
        const TakenPixels& t_;
        const std::uint32_t* dir_;
        const std::int32_t* slots_;
        int y_;
    };
    Row RowOf(int y) const { return Row(*this, y); }

    // Takes columns a..b-1 of row y.
    void Take(int y, int a, int b) {
        const std::uint32_t r = static_cast<std::uint32_t>(y) >> 5;
        for (int c = a >> 5; c <= (b - 1) >> 5; ++c) {
            const int lo = std::max(a, c * 32) - c * 32, hi = std::min(b - 1, c * 32 + 31) - c * 32;
            const std::uint32_t bits = (0xFFFFFFFFu >> lo) & (0xFFFFFFFFu << (31 - hi));
            std::int32_t& s = slot_[r * p_->tileColumns + static_cast<std::uint32_t>(c)];
            if (s < 0) {
                s = static_cast<std::int32_t>(tiles_.size());
                tiles_.push_back(r * p_->tileColumns + static_cast<std::uint32_t>(c));
                if (tiles_.size() > blocks_.size() * kBlockTiles)
                    blocks_.push_back(std::make_unique<std::uint32_t[]>(kBlockTiles * 32));
            }
            Word(s, y & 31) |= bits;
        }
    }

    // Paints what was taken black into the destination and in the other
    // colour into the source, the destination first, tile by tile. false
    // when a tile cannot be had.
    bool Move(TPicture* source, TPicture* destination) const {
        const bool same = destination->tileColumns == source->tileColumns &&
                          destination->tileRows == source->tileRows;
        std::uint32_t rows[32];
        for (std::size_t s = 0; s < tiles_.size(); ++s) {
            const std::uint32_t r = tiles_[s] / p_->tileColumns, c = tiles_[s] % p_->tileColumns;
            for (int i = 0; i < 32; ++i)
                rows[i] = __builtin_bswap32(Word(static_cast<std::int32_t>(s), i));
            if (same ? !PaintTileTPicture(destination, r, c, rows, 1) : !PaintRows(destination, s, r, c))
                return false;
            if (!PaintTileTPicture(source, r, c, rows, invert_ ? 1 : 0))
                return false;
        }
        return true;
    }

private:
    // Run by run, for a destination whose tiles are not the source's.
    bool PaintRows(TPicture* destination, std::size_t s, std::uint32_t r, std::uint32_t c) const {
        for (int i = 0; i < 32; ++i) {
            const std::uint32_t v = Word(static_cast<std::int32_t>(s), i);
            for (int k = 0; k < 32;) {
                const int zero = std::countl_zero(v << k);
                if (zero >= 32 - k)
                    break;
                k += zero;
                const int one = std::countl_one(v << k);
                const int x = static_cast<int>(c * 32) + k;
                if (!DrawSpanTPicture(destination, static_cast<int>(r * 32) + i, x, x + one - 1, 1))
                    return false;
                k += one;
            }
        }
        return true;
    }

    static constexpr std::size_t kBlockTiles = 512;
    std::uint32_t& Word(std::int32_t s, int i) const {
        const auto k = static_cast<std::size_t>(s);
        return blocks_[k / kBlockTiles][(k % kBlockTiles) * 32 + static_cast<std::size_t>(i)];
    }

    const TPicture* p_;
    std::uint32_t invert_;                // all ones for white regions
    std::vector<std::int32_t> slot_;      // per tile: index into tiles_, or -1
    std::vector<std::uint32_t> tiles_;    // directory index of each taken tile
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;  // 32 words per taken tile
};

// Runs of available pixels of row y within columns from..to (inclusive).
void ReadRuns(const TakenPixels& t, int y, int from, int to, std::vector<Run>& out) {
    out.clear();
    const TakenPixels::Row row = t.RowOf(y);
    bool in = false;
    const int c0 = from >> 5, c1 = to >> 5;
    for (int c = c0; c <= c1; ++c) {
        const std::uint32_t v = row.Available(static_cast<std::uint32_t>(c));
        int pos = c == c0 ? (from & 31) : 0;
        const int end = c == c1 ? (to & 31) + 1 : 32;
        if (!in && v == 0)
            continue;
        if (in && v == 0xFFFFFFFFu && pos == 0 && end == 32)
            continue;
        while (pos < end) {
            const std::uint32_t shifted = v << pos;
            const int len = in ? std::countl_one(shifted) : std::countl_zero(shifted);
            pos += std::min(len, end - pos);
            if (pos < end) {
                if (in)
                    out.back().stop = c * 32 + pos;
                else
                    out.push_back({c * 32 + pos, 0});
                in = !in;
            }
        }
    }
    if (in)
        out.back().stop = to + 1;
}

// First column of the available stretch that ends at x - 1, not below limit.
int ExtendAvailableLeft(const TakenPixels& t, int x, int y, int limit) {
    const TakenPixels::Row row = t.RowOf(y);
    while (x > limit) {
        const int k = (x - 1) & 31;
        const int n = std::countr_one(row.Available(static_cast<std::uint32_t>((x - 1) >> 5)) >> (31 - k));
        const int most = std::min(k + 1, x - limit);
        x -= std::min(n, most);
        if (n < most || most < k + 1)
            break;
    }
    return x;
}

// One past the last column of the available stretch from x on, not beyond
// limit + 1.
int ExtendAvailableRight(const TakenPixels& t, int x, int y, int limit) {
    const TakenPixels::Row row = t.RowOf(y);
    while (x <= limit) {
        const int k = x & 31;
        const int n = std::countl_one(row.Available(static_cast<std::uint32_t>(x >> 5)) << k);
        const int most = std::min(32 - k, limit + 1 - x);
        x += std::min(n, most);
        if (n < most || most < 32 - k)
            break;
    }
    return x;
}

}  // namespace

int SeedFillObjects(TPicture* source, TPicture* destination, PickWindow w, int colour, const PickPoint* seeds,
                    int count) {
    if (!ClipToPicture(source, w))
        return 1;
    bool moved = false;
    try {
        TakenPixels taken(source, colour);
        std::vector<Run> runs;
        std::vector<Span> stack;

        // Steps 5 and 6: the end runs extended beyond the scanned interval,
        // then every run taken; found_from is the span whose reading found
        // them in row y.
        auto take = [&](int y, int from, int to, const Span& found_from) {
            if (runs.front().start == from)
                runs.front().start = ExtendAvailableLeft(taken, from, y, w.x1);
            if (runs.back().stop == to + 1)
                runs.back().stop = ExtendAvailableRight(taken, to + 1, y, w.x2);
            for (const Run& r : runs) {
                taken.Take(y, r.start, r.stop);
                stack.push_back({std::max(r.start - 1, w.x1), std::min(r.stop, w.x2), y, r.start, r.stop,
                                 y - found_from.row, found_from.start, found_from.stop});
            }
        };
        auto read = [&](const Span& sp, int y, int from, int to) {
            if (y < w.y1 || y > w.y2 || from > to)
                return;
            ReadRuns(taken, y, from, to, runs);
            if (!runs.empty())
                take(y, from, to, sp);
        };

        for (int i = 0; i < count; ++i) {
            const PickPoint s = seeds[i];
            if (s.x < w.x1 || s.x > w.x2 || s.y < w.y1 || s.y > w.y2)
                continue;
            ReadRuns(taken, s.y, s.x, s.x, runs);
            if (runs.empty())
                continue;
            take(s.y, s.x, s.x, Span{0, 0, s.y, 0, 0, 0, 0, 0});  // dir 0: both rows in full
            while (!stack.empty()) {
                const Span sp = stack.back();
                stack.pop_back();
                if (sp.dir == 0) {
                    read(sp, sp.row - 1, sp.left, sp.right);
                    read(sp, sp.row + 1, sp.left, sp.right);
                    continue;
                }
                // Onwards in full; back towards the parent row only beside
                // the parent run: the run itself is taken and, runs being
                // maximal, the pixels just beyond its ends are not available.
                read(sp, sp.row + sp.dir, sp.left, sp.right);
                const int back = sp.row - sp.dir;
                read(sp, back, sp.left, std::min(sp.right, sp.parent_start - 2));
                read(sp, back, std::max(sp.left, sp.parent_stop + 1), sp.right);
            }
        }
        moved = true;
        if (taken.Move(source, destination))
            return 1;
    } catch (const std::bad_alloc&) {
        SetPickError(1, "rastSelectObject");
    }
    if (!moved)
        return 0;
    // Put back what was moved; the destination held nothing else.
    if (colour)
        TPictureOrTPicture(source, destination, 1);
    else
        TPictureAndNotTPicture(source, destination, 1);
    return 0;
}

namespace {

bool AnyBlack(TPicture* p) { return !TPictureIsAllWhite(p); }

}  // namespace

int SelectObjectsAlongPolyline(TPicture* source, TPicture* destination, PickWindow w, int colour,
                               const PickPoint* v, int count) {
    if (count < 2)
        return 0;
    PictureOwner scratch(AllocLikeTPicture(source));
    if (!scratch)
        return 0;
    for (int i = 0; i + 1 < count; ++i)
        if (!DrawThinLineTPicture(scratch.get(), v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, 1))
            return 0;
    if (!ClipToPicture(source, w))
        return 0;
    if (!FillRectangleTPicture(destination, w.x1, w.y1, w.x2, w.y2, 1)) {
        ClearTPicture(destination);
        return 0;
    }
    // The scratch keeps the polyline inside the window; the destination is
    // left white again.
    if (!TPictureAndTPicture(scratch.get(), destination, 1)) {
        ClearTPicture(destination);
        return 0;
    }
    PickPoint seed{-1, -1};
    {
        std::vector<std::int32_t> list(static_cast<std::size_t>(w.x2 - w.x1) + 4);
        for (int y = w.y1; y <= w.y2 && seed.y < 0; ++y)
            if (GetSlineTPicture(scratch.get(), y, list.data(), w.x1, w.x2, nullptr) > 0)
                seed = {list[0], y};
    }
    if (seed.y < 0)
        return 0;

    if (colour) {
        if (!TPictureAndNotTPicture(scratch.get(), source, 0) || !TPictureOrTPicture(source, scratch.get(), 0)) {
            TPictureAndNotTPicture(source, scratch.get(), 0);
            return 0;
        }
        int ok = SeedFillObjects(source, destination, w, colour, &seed, 1);
        if (!TPictureAndNotTPicture(source, scratch.get(), 0) ||
            !TPictureAndNotTPicture(destination, scratch.get(), 1) || !ok) {
            TPictureAndNotTPicture(source, scratch.get(), 0);
            return 0;
        }
    } else {
        if (!TPictureAndTPicture(scratch.get(), source, 0) || !TPictureAndNotTPicture(source, scratch.get(), 0)) {
            TPictureOrTPicture(source, scratch.get(), 0);
            return 0;
        }
        int ok = SeedFillObjects(source, destination, w, colour, &seed, 1);
        if (!TPictureOrTPicture(source, scratch.get(), 0) ||
            !TPictureAndNotTPicture(destination, scratch.get(), 1) || !ok) {
            TPictureOrTPicture(source, scratch.get(), 0);
            return 0;
        }
    }
    return AnyBlack(destination) ? 1 : 0;
}

namespace {

struct Piece {
    int row, start, stop;
    int object;  // index into the union-find
};

int Find(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

struct Box {
    int minx = 1 << 30, maxx = -1, miny = 1 << 30, maxy = -1;
};

}  // namespace

int SelectComponents(const TPicture* source, TPicture* destination, PickWindow request, int colour, int min,
                     int max, int size_mode, SizeFilter filter) {
    PickWindow w = request;
    if (max > 0) {
        w.x1 -= max;
        w.y1 -= max;
        w.x2 += max;
        w.y2 += max;
    }
    if (!ClipToPicture(source, w))
        return 0;
    try {
        // Pass one: every run of the extraction window, joined to the runs of
        // the row above that it touches (8-neighbour: stop >= start above and
        // start <= stop above, stops being one past the run).
        std::vector<Piece> pieces;
        std::vector<int> parent;
        RowReader reader;
        std::vector<Run> runs;
        std::size_t above_begin = 0, above_end = 0;
        for (int y = w.y1; y <= w.y2; ++y) {
            reader.Read(source, y, w.x1, w.x2, colour, runs);
            const std::size_t row_begin = pieces.size();
            std::size_t a = above_begin;
            for (const Run& r : runs) {
                int obj = -1;
                while (a < above_end && pieces[a].stop < r.start)
                    ++a;
                for (std::size_t k = a; k < above_end && pieces[k].start <= r.stop; ++k) {
                    int o = Find(parent, pieces[k].object);
                    if (obj < 0) {
                        obj = o;
                    } else if (o != obj) {
                        parent[o] = obj;
                    }
                }
                if (obj < 0) {
                    obj = static_cast<int>(parent.size());
                    parent.push_back(obj);
                }
                pieces.push_back({y, r.start, r.stop, obj});
            }
            above_begin = row_begin;
            above_end = pieces.size();
        }
        if (pieces.empty())
            return 0;

        std::vector<Box> boxes(parent.size());
        for (Piece& p : pieces) {
            p.object = Find(parent, p.object);
            Box& b = boxes[static_cast<std::size_t>(p.object)];
            b.minx = std::min(b.minx, p.start);
            b.maxx = std::max(b.maxx, p.stop - 1);
            b.miny = std::min(b.miny, p.row);
            b.maxy = std::max(b.maxy, p.row);
        }

        // Size test, then position test (inside the request window, clear of
        // the last four rows and columns); either marking nothing selects
        // nothing.
        PickWindow pos = request;
        pos.x1 = std::max(pos.x1, 0);
        pos.y1 = std::max(pos.y1, 0);
        pos.x2 = std::min(pos.x2, source->columns - 5);
        pos.y2 = std::min(pos.y2, source->rows - 5);
        std::vector<char> selected(parent.size(), 0);
        bool any_size = false, any_pos = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            if (b.maxx < 0)
                continue;
            const int bw = b.maxx - b.minx, bh = b.maxy - b.miny;
            bool size_ok;
            if (filter == SizeFilter::Speckles) {
                size_ok = min <= bw && bw <= max && min <= bh && bh <= max;
            } else {
                bool pass = (bw >= min || bh >= min) && bw <= max && bh <= max;
                size_ok = size_mode == 2 ? pass : !pass;
            }
            const bool inside = b.minx >= pos.x1 && b.maxx <= pos.x2 && b.miny >= pos.y1 && b.maxy <= pos.y2;
            any_size |= size_ok;
            any_pos |= inside;
            selected[i] = size_ok && inside;
        }
        if (!any_size || !any_pos)
            return 0;
        bool any = false;
        for (char s : selected)
            any |= s != 0;
        if (!any)
            return 0;

        // Pass two: paint the selected runs.
        for (const Piece& p : pieces)
            if (selected[static_cast<std::size_t>(p.object)] &&
                !DrawSpanTPicture(destination, p.row, p.start, p.stop - 1, 1)) {
                ClearTPicture(destination);
                return 0;
            }
        return 1;
    } catch (const std::bad_alloc&) {
        SetPickError(1, filter == SizeFilter::Speckles ? "rastSelectSpeckles" : "rastSelectWindowObjects");
        return 0;
    }
}

}  // namespace tw::pick
