// The raster stages read neighbours through dense row windows, later
// thinning passes scan only rows next to a change, and thinning tests a
// row's short spans several to a word. Each is checked here
// against the plain walk it replaced (every pixel, neighbours looked up
// one by one, every row each pass) on random objects, stage by stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <vector>

#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/frame.h"
#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/store/store.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

namespace plain {

// A row's runs that have a value array, with the value cell of a column
// found by search (null where white).
class RowIndex {
public:
    void build(VrFrameRow* row, bool) {
        spans_.clear();
        frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
            if (r.length && r.values) spans_.push_back({r.start, r.start + r.length - 1, &r});
        });
    }
    void clear() { spans_.clear(); }
    std::int16_t* cell(std::int32_t x) {
        auto it = std::upper_bound(spans_.begin(), spans_.end(), x,
                                   [](std::int32_t v, const frame_rows::Span& s) { return v < s.start; });
        if (it == spans_.begin() || x > (--it)->end) return nullptr;
        return it->run->values + (x - it->start);
    }
    std::int16_t value(std::int32_t x) {
        const std::int16_t* c = cell(x);
        return c ? *c : 0;
    }
    const std::vector<frame_rows::Span>& spans() const { return spans_; }

private:
    std::vector<frame_rows::Span> spans_;
};

constexpr std::int32_t kMaxValue = 0x7FFF;
constexpr std::uint16_t kValueMask = 0x7FFF;
enum { kE, kNE, kN, kNW, kW, kSW, kS, kSE };

void DistTransform(VrFrame* frame) {
    RowIndex near;
    for (VrFrameRow* row = frame->first_row; row; row = row->next) {
        frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
            if (!r.length) return;
            if (!r.values) r.values = vrAllocZeroed<std::int16_t>(r.length);
            std::int32_t left = 0;
            for (int i = 0; i < r.length; ++i) {
                const std::int32_t x = r.start + i;
                const std::int32_t v = std::min({left + 10, near.value(x - 1) + 14, near.value(x) + 10,
                                                 near.value(x + 1) + 14, kMaxValue});
                r.values[i] = static_cast<std::int16_t>(v);
                left = v;
            }
        });
        near.build(row, true);
    }
    near.clear();
    std::vector<VrFrameRun*> runs;
    for (VrFrameRow* row = frame->last_row; row; row = row->prev) {
        runs.clear();
        frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
            if (r.length) runs.push_back(&r);
        });
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            VrFrameRun* r = *it;
            std::int32_t right = 0;
            for (int i = r->length - 1; i >= 0; --i) {
                const std::int32_t x = r->start + i;
                const std::int32_t v =
                    std::min({static_cast<std::int32_t>(r->values[i]), right + 10, near.value(x + 1) + 14,
                              near.value(x) + 10, near.value(x - 1) + 14, kMaxValue});
                r->values[i] = static_cast<std::int16_t>(v);
                right = v;
            }
        }
        near.build(row, true);
    }
}

std::uint16_t U(std::int16_t v) { return static_cast<std::uint16_t>(v); }
std::int32_t Val(const std::int16_t* c) { return c ? U(*c) & kValueMask : 0; }
bool Marked(const std::int16_t* c) { return c && (U(*c) & kVrCentreMark); }
void Mark(std::int16_t* c) { *c = static_cast<std::int16_t>(U(*c) | kVrCentreMark); }

void CenterLocate(VrFrame* frame) {
    RowIndex up, down;
    for (VrFrameRow* row = frame->first_row; row; row = row->next) {
        down.clear();
        if (row->next) down.build(row->next, true);
        frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
            if (!r.length || !r.values) return;
            for (int i = 0; i < r.length; ++i) {
                const std::int32_t x = r.start + i;
                const std::int32_t n[8] = {
                    i + 1 < r.length ? r.values[i + 1] : 0, Val(up.cell(x + 1)), Val(up.cell(x)),
                    Val(up.cell(x - 1)), i > 0 ? Val(&r.values[i - 1]) : 0, down.value(x - 1),
                    down.value(x), down.value(x + 1),
                };
                if (vrIsCentreCode(vrCentreCode(r.values[i], n))) Mark(&r.values[i]);
            }
        });
        up.build(row, true);
    }
}

struct Window {
    RowIndex up, mid, down;
    std::int16_t* at(int k, std::int32_t x) {
        switch (k) {
            case kE: return mid.cell(x + 1);
            case kNE: return up.cell(x + 1);
            case kN: return up.cell(x);
            case kNW: return up.cell(x - 1);
            case kW: return mid.cell(x - 1);
            case kSW: return down.cell(x - 1);
            case kS: return down.cell(x);
            default: return down.cell(x + 1);
        }
    }
    void build(VrFrameRow* row) {
        up.clear();
        down.clear();
        if (row->prev) up.build(row->prev, true);
        mid.build(row, true);
        if (row->next) down.build(row->next, true);
    }
};

// Marks the neighbours of x holding e: the lead alone when it was unmarked
// (true), else the sides holding e, else the diagonals holding e.
bool MarkLargest(Window& w, std::int32_t x, std::int32_t e, int lead, std::initializer_list<int> sides,
                 std::initializer_list<int> diagonals) {
    std::int16_t* l = w.at(lead, x);
    const bool lead_eq = l && Val(l) == e;
    if (lead_eq && !Marked(l)) {
        Mark(l);
        return true;
    }
    bool any = lead_eq;
    for (int k : sides)
        if (std::int16_t* c = w.at(k, x); c && Val(c) == e) {
            Mark(c);
            any = true;
        }
    if (!any)
        for (int k : diagonals)
            if (std::int16_t* c = w.at(k, x); c && Val(c) == e) Mark(c);
    return false;
}

void Forward(Window& w, std::int32_t x) {
    std::int16_t* p = w.mid.cell(x);
    const std::int32_t v = Val(p);
    int m = 0;
    std::int32_t e = 0;
    for (int k = 0; k < 8; ++k) {
        m += Marked(w.at(k, x));
        e = std::max(e, Val(w.at(k, x)));
    }
    if (m == 0 && v == 10) {
        *p = static_cast<std::int16_t>(v);
        return;
    }
    if (v >= e) return;
    if (MarkLargest(w, x, e, kW, {kS, kE}, {kSW, kSE})) {
        Forward(w, x - 1);
        Forward(w, x);
    }
}

void Backward(Window& w, std::int32_t x) {
    const std::int32_t v = Val(w.mid.cell(x));
    std::int32_t e = 0;
    for (int k = 0; k < 8; ++k) e = std::max(e, Val(w.at(k, x)));
    if (v >= e) return;
    if (MarkLargest(w, x, e, kE, {kN, kW}, {kNE, kNW})) {
        Backward(w, x + 1);
        Backward(w, x);
    }
}

void Connect(VrFrame* frame) {
    Window w;
    for (VrFrameRow* row = frame->first_row; row; row = row->next) {
        w.build(row);
        for (const frame_rows::Span& s : w.mid.spans())
            for (std::int32_t x = s.start; x <= s.end; ++x)
                if (Marked(s.run->values + (x - s.start))) Forward(w, x);
    }
    for (VrFrameRow* row = frame->last_row; row; row = row->prev) {
        w.build(row);
        const auto& spans = w.mid.spans();
        for (auto it = spans.rbegin(); it != spans.rend(); ++it)
            for (std::int32_t x = it->end; x >= it->start; --x)
                if (Marked(it->run->values + (x - it->start))) Backward(w, x);
    }
    for (VrFrameRow* row = frame->first_row; row; row = row->next) vrKeepCentrePixels(row);
}

bool Deletable(const std::int32_t n[8]) {
    bool black[8];
    int count = 0;
    bool present = false;
    for (int k = 0; k < 8; ++k) {
        black[k] = n[k] != 0;
        count += black[k];
        present = present || n[k] > 0;
    }
    if (black[kE] && black[kN] && black[kW] && black[kS]) return false;
    if (count < 2 || !present || vrConnectivityNumber(black) != 1) return false;
    for (int k : {kN, kW}) {
        if (n[k] >= 0) continue;
        bool b[8];
        std::copy(black, black + 8, b);
        b[k] = false;
        if (vrConnectivityNumber(b) != 1) return false;
    }
    return true;
}

void Thinning(VrFrame* frame) {
    for (bool deleted = true; deleted;) {
        deleted = false;
        RowIndex up, mid, down;
        for (VrFrameRow* row = frame->first_row; row; row = row->next) {
            up.clear();
            down.clear();
            if (row->prev) up.build(row->prev, true);
            mid.build(row, true);
            if (row->next) down.build(row->next, true);
            for (const frame_rows::Span& s : mid.spans()) {
                std::int16_t* v = s.run->values;
                for (std::int32_t x = s.start; x <= s.end; ++x) {
                    const int i = x - s.start;
                    if (v[i] == 0) continue;
                    const std::int32_t n[8] = {
                        x < s.end ? v[i + 1] : 0, up.value(x + 1),   up.value(x),       up.value(x - 1),
                        i > 0 ? v[i - 1] : 0,     down.value(x - 1), down.value(x), down.value(x + 1),
                    };
                    if (Deletable(n)) v[i] = static_cast<std::int16_t>(-v[i]);
                }
            }
            if (row->prev) deleted = vrFinishThinningRow(row->prev) || deleted;
        }
        if (frame->last_row) deleted = vrFinishThinningRow(frame->last_row) || deleted;
    }
}

}  // namespace plain

class VrRasterWalkTest : public StageTest {
protected:
    // Gives every pixel of each object random values, thins them both ways
    // and compares; counts the objects and those thinning changed.
    void ThinEachObjectBothWays(const VrGrabbedObjectList& list, std::mt19937& rng, int trial, int* objects = nullptr,
                                int* thinned = nullptr) {
        for (VrGrabbedObject* o = list.first; o; o = o->next) {
            Values v;
            std::uniform_int_distribution<int> value(1, 40);
            VrFramePtr probe = VrFrameCreator(*o);
            int row = probe->min_row;
            for (VrFrameRow* r = probe->first_row; r; r = r->next, ++row)
                frame_rows::ForEachRun(r, [&](VrFrameRun& run) {
                    for (int i = 0; i < run.length; ++i) v[{run.start + i, row}] = value(rng);
                });
            VrFramePtr fast = FrameWithValues(v);
            VrFramePtr slow = FrameWithValues(v);
            fast = VrThinning(std::move(fast));
            plain::Thinning(slow.get());
            ASSERT_EQ(ValuesOf(fast.get()), ValuesOf(slow.get())) << "trial " << trial << "\n" << Art(NonZero(v));
            if (objects) ++*objects;
            if (thinned) *thinned += ValuesOf(fast.get()) != v;
        }
    }
};

// Thick random strokes, filled blobs and noise: long runs, ridges of every
// slope, holes, single pixels, rows of many runs.
Pixels RandomShape(std::mt19937& rng, int trial) {
    Pixels p;
    std::uniform_int_distribution<int> coin(0, 99);
    const int kind = trial % 3;
    if (kind == 0) {
        const int strokes = 1 + trial % 4;
        for (int s = 0; s < strokes; ++s) {
            double x = 10 + coin(rng) % 40, y = 10 + coin(rng) % 40;
            const double r = 0.5 + (coin(rng) % 40) / 10.0;
            double dx = (coin(rng) - 50) / 50.0, dy = (coin(rng) - 50) / 50.0;
            for (int step = 0; step < 40; ++step) {
                for (int yy = static_cast<int>(y - r - 1); yy <= y + r + 1; ++yy)
                    for (int xx = static_cast<int>(x - r - 1); xx <= x + r + 1; ++xx)
                        if ((xx - x) * (xx - x) + (yy - y) * (yy - y) <= r * r && xx >= 1 && yy >= 0)
                            p.insert({xx, yy});
                x += dx;
                y += dy;
                if (coin(rng) < 20) dx += (coin(rng) - 50) / 100.0, dy += (coin(rng) - 50) / 100.0;
            }
        }
    } else {
        const int w = 6 + trial % 30, h = 6 + (trial * 7) % 31;
        const int density = kind == 1 ? 75 + trial % 20 : 40 + trial % 30;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (coin(rng) < density) p.insert({x + 2, y});
    }
    return p;
}

// Wide and long shapes: rows of runs over 64 pixels, so the stages' eight-
// and 64-pixel blocks meet run ends at every offset and words carry into
// the next; every fourth a near-solid square, where distances grow from
// the left far into long runs.
Pixels WideShape(std::mt19937& rng, int trial) {
    Pixels p;
    std::uniform_int_distribution<int> coin(0, 99);
    const bool square = trial % 4 == 0;
    const int w = 60 + coin(rng) * (square ? 1 : 2), h = square ? w : 3 + trial % 17;
    const int density = square ? 99 : 70 + trial % 30;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (coin(rng) < density || y == h / 2) p.insert({x + 1 + trial % 9, y});
    return p;
}

TEST_F(VrRasterWalkTest, EveryStageMatchesThePlainWalk) {
    std::mt19937 rng(4601);
    int objects = 0, thinned = 0;
    for (int trial = 0; trial < 190; ++trial) {
        const Pixels p = trial < 150 ? RandomShape(rng, trial) : WideShape(rng, trial);
        VrGrabbedListPtr list = Grab(p);
        if (!list) continue;
        for (VrGrabbedObject* o = list->first; o; o = o->next) {
            VrFramePtr fast = VrFrameCreator(*o);
            VrFramePtr slow = VrFrameCreator(*o);
            ++objects;
            fast = VrDistTransform(std::move(fast));
            plain::DistTransform(slow.get());
            ASSERT_EQ(ValuesOf(fast.get()), ValuesOf(slow.get())) << "distances, trial " << trial;
            fast = vrCenterLocate(std::move(fast));
            plain::CenterLocate(slow.get());
            ASSERT_EQ(ValuesOf(fast.get()), ValuesOf(slow.get())) << "centre marks, trial " << trial;
            fast = vrConnect(std::move(fast));
            plain::Connect(slow.get());
            ASSERT_EQ(ValuesOf(fast.get()), ValuesOf(slow.get())) << "connection, trial " << trial;
            const Values before = ValuesOf(fast.get());
            fast = VrThinning(std::move(fast));
            plain::Thinning(slow.get());
            ASSERT_EQ(ValuesOf(fast.get()), ValuesOf(slow.get())) << "thinning, trial " << trial;
            thinned += ValuesOf(fast.get()) != before;
        }
    }
    // The shapes must reach the later thinning passes, not only the first.
    EXPECT_GT(objects, 200);
    EXPECT_GT(thinned, 50) << objects;
}

// The connection passes alone, on arbitrary values and marks (ties, tens
// beside no mark, leftward and rightward repeats) and with some runs'
// arrays dropped, which the passes read as white: they keep three whole rows
// in buffers and write a row back only when they move past it.
TEST_F(VrRasterWalkTest, ConnectionOfArbitraryMarksMatchesThePlainWalk) {
    std::mt19937 rng(4603);
    std::uniform_int_distribution<int> coin(0, 99);
    int dropped = 0, changed = 0;
    for (int trial = 0; trial < 90; ++trial) {
        const Pixels p = RandomShape(rng, trial);
        VrGrabbedListPtr list = Grab(p);
        if (!list) continue;
        for (VrGrabbedObject* o = list->first; o; o = o->next) {
            VrFramePtr fast = VrFrameCreator(*o);
            VrFramePtr slow = VrFrameCreator(*o);
            for (VrFrameRow *f = fast->first_row, *s = slow->first_row; f; f = f->next, s = s->next)
                for (int i = 0; i < f->run_count; ++i) {
                    VrFrameRun* fr = vrFrameRowRun(f, i);
                    VrFrameRun* sr = vrFrameRowRun(s, i);
                    if (trial % 2 == 1 && coin(rng) < 15) {
                        ++dropped;  // no array: white to the passes
                        continue;
                    }
                    fr->values = vrAllocZeroed<std::int16_t>(fr->length);
                    sr->values = vrAllocZeroed<std::int16_t>(sr->length);
                    for (int k = 0; k < fr->length; ++k) {
                        const int value = coin(rng) < 50 ? 10 + coin(rng) % 5 : 1 + coin(rng) % 40;
                        fr->values[k] = sr->values[k] =
                            static_cast<std::int16_t>(coin(rng) < 30 ? value | kVrCentreMark : value);
                    }
                }
            const Values before = ValuesOf(fast.get());
            fast = vrConnect(std::move(fast));
            plain::Connect(slow.get());
            ASSERT_EQ(ValuesOf(fast.get()), ValuesOf(slow.get())) << "trial " << trial;
            changed += ValuesOf(fast.get()) != before;
        }
    }
    EXPECT_GT(dropped, 20);
    EXPECT_GT(changed, 40);
}

// Thinning alone, on sets where every pixel starts present: many passes,
// each deleting a layer, so later passes follow changes far from the first.
TEST_F(VrRasterWalkTest, ThinningOfFilledShapesMatchesThePlainWalk) {
    std::mt19937 rng(4602);
    for (int trial = 0; trial < 80; ++trial) {
        const Pixels p = trial < 60 ? RandomShape(rng, trial * 3 + 1) : WideShape(rng, trial);
        VrGrabbedListPtr list = Grab(p);
        if (!list) continue;
        ASSERT_NO_FATAL_FAILURE(ThinEachObjectBothWays(*list, rng, trial));
    }
}

// Thinning of rows crowded with spans of every length up to past 64, one
// to three pixels apart: the spans packed into one word fill it exactly,
// spill into the next, or take words of their own.
TEST_F(VrRasterWalkTest, ThinningOfCrowdedRowsMatchesThePlainWalk) {
    std::mt19937 rng(4604);
    std::uniform_int_distribution<int> coin(0, 99);
    int objects = 0, thinned = 0;
    for (int trial = 0; trial < 60; ++trial) {
        Pixels p;
        const int rows = 2 + trial % 7, longest = trial % 3 == 0 ? 70 : 8 + trial % 30;
        for (int y = 0; y < rows; ++y)
            for (int x = 1 + coin(rng) % 3; x < 600;) {
                const int len = 1 + coin(rng) % longest;
                for (int k = 0; k < len; ++k) p.insert({x + k, y});
                x += len + 1 + coin(rng) % 3;
            }
        VrGrabbedListPtr list = Grab(p);
        ASSERT_TRUE(list);
        ASSERT_NO_FATAL_FAILURE(ThinEachObjectBothWays(*list, rng, trial, &objects, &thinned));
    }
    EXPECT_GT(objects, 100);
    EXPECT_GT(thinned, 50);
}

// Objects narrow enough for a row to fit one word with a white column each
// side (most of a dirty sheet: dashes, specks, stroke pieces): their first
// pass runs a row a word, and whether a second one deletes anything is
// settled from the first one's deletions alone. Widths run past the limit
// of 62 columns, heights from one row.
TEST_F(VrRasterWalkTest, ThinningOfNarrowObjectsMatchesThePlainWalk) {
    std::mt19937 rng(4605);
    std::uniform_int_distribution<int> coin(0, 99);
    int objects = 0, thinned = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Pixels p;
        const bool edge = trial % 4 == 0;  // about the limit
        const int w = edge ? 58 + trial % 8 : 1 + coin(rng) % 14, h = edge ? 2 + trial % 6 : 1 + coin(rng) % 7;
        const int density = 55 + coin(rng) % 45;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (coin(rng) < density || y == h / 2 || (edge && (x == 0 || x == w - 1))) p.insert({x + 3, y});
        VrGrabbedListPtr list = Grab(p);
        if (!list) continue;
        for (VrGrabbedObject* o = list->first; o; o = o->next) {
            VrFramePtr fast = vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(*o))));
            VrFramePtr slow = VrFrameCreator(*o);
            plain::DistTransform(slow.get());
            plain::CenterLocate(slow.get());
            plain::Connect(slow.get());
            const Values before = ValuesOf(fast.get());
            ASSERT_EQ(before, ValuesOf(slow.get())) << "connection, trial " << trial;
            fast = VrThinning(std::move(fast));
            plain::Thinning(slow.get());
            ASSERT_EQ(ValuesOf(fast.get()), ValuesOf(slow.get())) << "trial " << trial << "\n" << Art(NonZero(before));
            ++objects;
            thinned += ValuesOf(fast.get()) != before;
        }
    }
    EXPECT_GT(objects, 250);
    EXPECT_GT(thinned, 100);
}

}  // namespace
}  // namespace tw::vr
