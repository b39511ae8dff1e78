// Object extraction from run lists: seed fill, polyline joins and the
// component filters.
#include "raster/pick/objects.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <vector>

#include "raster/pick/pick_error.h"

namespace tw::pick {

namespace {

struct Span {
    int left, right, row;
};

}  // namespace

int SeedFillObjects(TPicture* source, TPicture* destination, PickWindow w, int colour, const PickPoint* seeds,
                    int count) {
    if (!ClipToPicture(source, w) || !ClipToPicture(destination, w))
        return 1;
    try {
        RowReader reader;
        std::vector<Run> runs;
        std::vector<Span> stack;
        const int other = colour ? 0 : 1;

        // Steps 5 and 6: the end runs extended beyond the scanned interval,
        // then every run moved out of the source into the destination.
        auto take = [&](int y, int from, int to) {
            if (runs.front().start == from)
                runs.front().start = ExtendLeft(source, from, y, colour, w.x1);
            if (runs.back().stop == to + 1)
                runs.back().stop = ExtendRight(source, to + 1, y, colour, w.x2);
            // Destination first: a failure then leaves every moved pixel in
            // the destination, from which the source is restored.
            return PaintRuns(destination, y, runs, 1) && PaintRuns(source, y, runs, other);
        };
        auto push = [&](int y) {
            for (const Run& r : runs)
                stack.push_back({std::max(r.start - 1, w.x1), std::min(r.stop, w.x2), y});
        };

        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            const PickPoint s = seeds[i];
            if (s.x < w.x1 || s.x > w.x2 || s.y < w.y1 || s.y > w.y2)
                continue;
            reader.Read(source, s.y, s.x, s.x, colour, runs);
            if (runs.empty())
                continue;
            if (!(ok = take(s.y, s.x, s.x)))
                break;
            push(s.y);
            while (!stack.empty() && ok) {
                const Span sp = stack.back();
                stack.pop_back();
                for (int y : {sp.row - 1, sp.row + 1}) {
                    if (y < w.y1 || y > w.y2)
                        continue;
                    reader.Read(source, y, sp.left, sp.right, colour, runs);
                    if (runs.empty())
                        continue;
                    if (!(ok = take(y, sp.left, sp.right)))
                        break;
                    push(y);
                }
            }
        }
        if (ok)
            return 1;
    } catch (const std::bad_alloc&) {
        SetPickError(1, "rastSelectObject");
    }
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
