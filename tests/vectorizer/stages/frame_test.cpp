#include "vectorizer/stages/frame.h"

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <tuple>
#include <random>

#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/stages/run_bitmap.h"
#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

class VrFrameTest : public StageTest {};

VrFramePtr DistanceFrame(const Pixels& p) { return VrDistTransform(FrameOf(p)); }

// 10/14 chamfer distance of every pixel to the nearest pixel not in the set.
Values BruteChamfer(const Pixels& black) {
    Values d;
    using Item = std::pair<int, Pixel>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    for (const Pixel& p : black) {
        int best = 1 << 30;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && !black.count({p.first + dx, p.second + dy})) best = std::min(best, dx && dy ? 14 : 10);
        d[p] = best;
        if (best < (1 << 30)) q.push({best, p});
    }
    while (!q.empty()) {
        auto [v, p] = q.top();
        q.pop();
        if (v != d[p]) continue;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                Pixel n{p.first + dx, p.second + dy};
                if ((!dx && !dy) || !black.count(n)) continue;
                int nv = v + (dx && dy ? 14 : 10);
                if (nv < d[n]) {
                    d[n] = nv;
                    q.push({nv, n});
                }
            }
    }
    return d;
}

TEST_F(VrFrameTest, DistanceValuesOfSmallShapes) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
        std::vector<std::string> expected;  // digit d stands for the value 10 * d
    };
    const std::vector<Case> cases = {
        {"one pixel", {"#"}, {"1"}},
        {"3 x 3 square", {"###", "###", "###"}, {"111", "121", "111"}},
        {"horizontal line", {"#######"}, {"1111111"}},
        {"diagonal line", {"#...", ".#..", "..#.", "...#"}, {"1...", ".1..", "..1.", "...1"}},
        {"5 x 5 square", {"#####", "#####", "#####", "#####", "#####"},
         {"11111", "12221", "12321", "12221", "11111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrFramePtr f = DistanceFrame(FromArt(c.art, 3, 2));
        Values expected;
        for (std::size_t r = 0; r < c.expected.size(); ++r)
            for (std::size_t x = 0; x < c.expected[r].size(); ++x)
                if (c.expected[r][x] != '.') expected[{static_cast<int>(x) + 3, static_cast<int>(r) + 2}] = 10 * (c.expected[r][x] - '0');
        EXPECT_EQ(ValuesOf(f.get()), expected);
    }
}

TEST_F(VrFrameTest, OnePixelFrame) {
    VrFramePtr f = FrameOf({{5, 9}});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->first_row, f->last_row);
    EXPECT_EQ(f->first_row->run_count, 1);
    EXPECT_EQ(f->first_row->runs[0].start, 5);
    EXPECT_EQ(f->first_row->runs[0].length, 1);
    EXPECT_EQ(f->first_row->runs[0].values, nullptr);
    EXPECT_EQ(std::make_tuple(f->pixel_count, f->min_x, f->max_x, f->min_row, f->max_row),
              std::make_tuple(1, std::int16_t{5}, std::int16_t{5}, std::uint16_t{9}, std::uint16_t{9}));
}

TEST_F(VrFrameTest, RowsBeyondSevenRunsUseExtensionBlocks) {
    for (int runs : {7, 8, 16, 17, 25}) {
        SCOPED_TRACE(runs);
        Pixels p;
        for (int k = 0; k < runs; ++k) p.insert({3 * k, 0});  // two-pixel gaps stay open
        for (int x = 0; x <= 3 * (runs - 1); ++x) p.insert({x, 1});
        VrFramePtr f = DistanceFrame(p);
        ASSERT_TRUE(f);
        VrFrameRow* row = f->first_row;
        EXPECT_EQ(row->run_count, runs);
        int blocks = 0;
        void* before = row;
        for (VrFrameRowExt* e = row->ext; e; e = e->next) {
            ++blocks;
            EXPECT_EQ(e->back, before);
            before = e;
        }
        EXPECT_EQ(blocks, runs <= 7 ? 0 : (runs - 7 + 8) / 9);
        for (int k = 0; k < runs; ++k) {
            VrFrameRun* r = vrFrameRowRun(row, k);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->start, 3 * k);
            EXPECT_EQ(r->length, 1);
            ASSERT_NE(r->values, nullptr);
            EXPECT_EQ(r->values[0], 10);
        }
        VrFrameRun* after = vrFrameRowRun(row, runs);
        if (after) {
            EXPECT_EQ(after->length, 0);
        }
    }
}

TEST_F(VrFrameTest, RandomBlobsMatchABruteForceChamfer) {
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 40; ++trial) {
        Pixels p;
        const int w = 5 + trial % 20, h = 5 + (trial * 7) % 23;
        std::bernoulli_distribution black(0.45 + 0.01 * (trial % 40));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (black(rng)) p.insert({x + 2, y + 1});
        VrGrabbedListPtr list = Grab(p);
        if (!list) continue;
        for (VrGrabbedObject* o = list->first; o; o = o->next) {
            VrFramePtr f = VrDistTransform(VrFrameCreator(*o));
            Values got = ValuesOf(f.get());
            Pixels pixels;
            for (const auto& [px, v] : got) pixels.insert(px);
            EXPECT_EQ(static_cast<int>(pixels.size()), o->pixel_count);
            EXPECT_EQ(got, BruteChamfer(pixels)) << Art(pixels);
        }
    }
}

// Strokes of one run a row, as most small objects are: each row's run one
// to ten pixels long, moved left or right by up to its length so the rows
// stay joined. Runs of up to four pixels next to one another take the
// register way between rows, the others the cells.
TEST_F(VrFrameTest, StrokesOfOneRunARowMatchABruteForceChamfer) {
    std::mt19937 rng(2718);
    for (int trial = 0; trial < 60; ++trial) {
        const int longest = 1 + trial % 10;  // 1 to 4: every row in registers
        std::uniform_int_distribution<int> width(1, longest);
        Pixels p;
        int x = 40, w = width(rng);
        const int h = 1 + trial % 17;
        for (int y = 0; y < h; ++y) {
            for (int k = 0; k < w; ++k) p.insert({x + k, y + 1});
            const int next = width(rng);
            x += std::uniform_int_distribution<int>(-next, w)(rng);  // keeps the rows 8-connected
            w = next;
        }
        VrFramePtr f = DistanceFrame(p);
        ASSERT_TRUE(f);
        EXPECT_EQ(ValuesOf(f.get()), BruteChamfer(p)) << Art(p);
    }
}

TEST_F(VrFrameTest, TouchingRunsOfTwoStripsBecomeOneRun) {
    // An inverted V whose lower runs are later joined: strips meet in row 2.
    VrFramePtr f = FrameOf(FromArt({"..##..", "##..##", "######"}));
    ASSERT_TRUE(f);
    VrFrameRow* last = f->last_row;
    EXPECT_EQ(last->run_count, 1);
    EXPECT_EQ(last->runs[0].start, 0);
    EXPECT_EQ(last->runs[0].length, 6);
    EXPECT_EQ(last->prev->next, last);
}

// A grabbed object from strips of (first row, runs as x and length), in the
// given order; a length of 0 is an unused slot that takes no row.
struct StripSpec {
    int first_row;
    std::vector<VrRunBlock::Run> runs;
};

VrGrabbedObject* MakeObject(const std::vector<StripSpec>& strips, int min_x, int max_x, int min_row, int max_row) {
    VrGrabbedObject* o = vrNewGrabbedObject();
    o->min_x = min_x;
    o->max_x = max_x;
    o->min_row = min_row;
    o->max_row = max_row;
    for (const StripSpec& spec : strips) {
        VrRunStrip* s = vrNewRunStrip();
        s->first_row = spec.first_row;
        (o->last_strip ? o->last_strip->next : o->first_strip) = s;
        o->last_strip = s;
        VrRunBlock* last_block = nullptr;
        for (std::size_t i = 0; i < spec.runs.size(); i += 3) {
            VrRunBlock* b = vrNewRunBlock(3);
            for (std::size_t k = i; k < spec.runs.size() && k < i + 3; ++k) {
                b->runs()[b->count++] = spec.runs[k];
                o->pixel_count += std::max(0, spec.runs[k].length);
            }
            (last_block ? last_block->next : s->first_block) = b;
            last_block = b;
        }
    }
    return o;
}

// The frame the bitmap way: every run ORed into a run bitmap, then one row
// record per bitmap row.
VrFramePtr BitmapFrame(const VrGrabbedObject& o) {
    VrFramePtr frame(vrAllocZeroed<VrFrame>());
    const auto rows = static_cast<std::uint16_t>(o.max_row - o.min_row + 1);
    VrRasterPtr bitmap = VrRaster_create(rows, static_cast<std::uint16_t>(o.max_x + 1));
    for (const VrRunStrip* s = o.first_strip; s; s = s->next) {
        int row = s->first_row - o.min_row;
        for (const VrRunBlock* b = s->first_block; b; b = b->next)
            for (int i = 0; i < b->count; ++i) {
                if (b->runs()[i].length == 0) continue;
                if (!VrRaster_set_run(bitmap.get(), b->runs()[i].x, row, b->runs()[i].length)) return nullptr;
                ++row;
            }
    }
    for (int i = 0; i < rows; ++i) {
        VrFrameRow* row = CreateFrameRecd(bitmap.get(), i);
        row->prev = frame->last_row;
        (frame->last_row ? frame->last_row->next : frame->first_row) = row;
        frame->last_row = row;
    }
    return frame;
}

std::vector<std::vector<std::pair<int, int>>> RunsOf(const VrFrame* f) {
    std::vector<std::vector<std::pair<int, int>>> rows;
    for (VrFrameRow* r = f->first_row; r; r = r->next) {
        rows.emplace_back();
        for (int i = 0; i < r->run_count; ++i)
            rows.back().push_back({vrFrameRowRun(r, i)->start, vrFrameRowRun(r, i)->length});
    }
    return rows;
}

// Strips that overlap, touch and come in any row order, with unused slots:
// the frame holds each row's union, as the bitmap way gives it, and both
// refuse a row left empty.
TEST_F(VrFrameTest, RowsAreTheUnionOfTheStripsRuns) {
    std::mt19937 rng(4646);
    int compared = 0, empty_rows = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int rows = 1 + trial % 12, min_row = 5 + trial % 7, width = 8 + trial % 50;
        std::uniform_int_distribution<int> row_of(min_row, min_row + rows - 1), x_of(0, width - 1);
        std::vector<StripSpec> strips;
        const int count = 1 + trial % 5;
        for (int k = 0; k < count; ++k) {
            StripSpec spec{row_of(rng), {}};
            const int n = std::uniform_int_distribution<int>(1, min_row + rows - spec.first_row)(rng);
            for (int i = 0; i < n; ++i) {
                if (rng() % 9 == 0) spec.runs.push_back({0, 0});
                const int x = x_of(rng);
                spec.runs.push_back({x, std::uniform_int_distribution<int>(1, width - x)(rng)});
            }
            strips.push_back(spec);
        }
        if (trial % 4 != 3) {  // one run in every row: no row left empty
            StripSpec all{min_row, {}};
            for (int i = 0; i < rows; ++i) all.runs.push_back({x_of(rng), 1});
            strips.insert(strips.begin() + static_cast<std::ptrdiff_t>(rng() % (strips.size() + 1)), all);
        }
        VrGrabbedObject* o = MakeObject(strips, 0, width - 1, min_row, min_row + rows - 1);
        std::string want_error, got_error;
        std::vector<std::vector<std::pair<int, int>>> want, got;
        try {
            want = RunsOf(BitmapFrame(*o).get());
        } catch (const VrFatalError& e) {
            want_error = e.message();
        }
        try {
            got = RunsOf(VrFrameCreator(*o).get());
        } catch (const VrFatalError& e) {
            got_error = e.message();
        }
        EXPECT_EQ(got_error, want_error) << trial;
        EXPECT_EQ(got, want) << trial;
        compared += want_error.empty();
        empty_rows += !want_error.empty();
        vrFreeGrabbedObject(o);
    }
    EXPECT_GT(compared, 200);
    EXPECT_GT(empty_rows, 10);
    EXPECT_EQ(ctx_.heap.live_blocks(), 0u);
}

// The distance transform cuts every run's values from one block of its
// frame: freeing a run's array early leaves the block alone, an array made
// on its own is freed at once, and the block goes with its frame, whichever
// of two frames goes first.
TEST_F(VrFrameTest, ValueArraysShareOneBlockPerFrame) {
    const std::size_t held = ctx_.heap.live_blocks();
    const Pixels ring = FromArt({".####.", "##..##", "#....#", "##..##", ".####."}, 10, 3);
    VrFramePtr a = DistanceFrame(ring);
    VrFramePtr b = DistanceFrame(FromArt({"########", "########"}, 40, 7));
    VrFramePtr own = FrameWithValues(FrameWithValuesOf(FromArt({"###"}), 10));
    // In row order, each with a white cell on either side (the stages read
    // a run's neighbours in the block).
    for (VrFrame* f : {a.get(), b.get()}) {
        ASSERT_NE(f->value_block, nullptr);
        const std::int16_t* after = f->value_block;  // the first cell not yet taken
        std::int32_t cells = 0;
        for (VrFrameRow* r = f->first_row; r; r = r->next)
            frame_rows::ForEachRun(r, [&](VrFrameRun& run) {
                ASSERT_GT(run.values, after);
                EXPECT_EQ(run.values[-1], 0);
                EXPECT_EQ(run.values[run.length], 0);
                after = run.values + run.length + 1;
                cells += run.length;
            });
        EXPECT_EQ(cells, f->pixel_count);
    }
    const std::size_t live = ctx_.heap.live_blocks();
    vrFreeRunValues(a->first_row->runs[0]);
    vrFreeRunValues(b->last_row->runs[0]);
    EXPECT_EQ(a->first_row->runs[0].values, nullptr);
    EXPECT_EQ(ctx_.heap.live_blocks(), live);
    vrFreeRunValues(own->first_row->runs[0]);
    EXPECT_EQ(own->first_row->runs[0].values, nullptr);
    EXPECT_EQ(ctx_.heap.live_blocks(), live - 1);
    a.reset();
    // b's arrays are still its own, and a transform of its frame again
    // keeps them.
    EXPECT_EQ(b->first_row->runs[0].values[0], 10);
    std::int16_t* block = b->value_block;
    b = VrDistTransform(std::move(b));
    EXPECT_EQ(b->value_block, block);
    b.reset();
    own.reset();
    EXPECT_EQ(ctx_.heap.live_blocks(), held);
}

// The span table a frame is made with lays every row over the columns of
// its own runs and its neighbours' with a white cell either side: seen from
// any span (its own row, the row above, the row below), one (row, column)
// is always the same cell and two never share one, everything fits in the
// table's cells and the room the frame keeps for them, and building the
// table again from the rows gives the same. Shapes: random blobs, rings,
// columns of bars (rows whose spans line up), scattered dots, slanted
// strokes (one span a row, shifted up to two columns a row).
TEST_F(VrFrameTest, CellLayoutGivesEveryNeighbourItsOwnCell) {
    std::mt19937 rng(5505);
    int frames = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Pixels p;
        const int kind = trial % 5, w = kind == 2 ? 150 + trial % 90 : 6 + trial % 70, h = 3 + (trial * 5) % 40;
        const int gap = 45 + trial % 30;  // between bars, wide enough that their rows are not laid whole
        std::bernoulli_distribution coin(kind == 3 ? 0.12 : 0.5);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::int64_t cx = x - w / 2, cy = y - h / 2, r2 = cx * cx * h * h + cy * cy * w * w,
                                   big = std::int64_t{w} * w * h * h / 4;
                const int at = w / 3 + y * (trial % 9 - 4) / 2;  // a stroke's left edge
                const bool black = kind == 0   ? coin(rng)
                                   : kind == 1 ? (r2 <= big && r2 >= big * 3 / 4) || (y == h / 2 && coin(rng))
                                   : kind == 2 ? (x + y / 4 * (trial % 3)) % gap < 1 + (y + trial) % 3 || y == 0
                                   : kind == 3 ? coin(rng) || y == h - 1
                                               : x >= at && x < at + 1 + trial / 5 % 5;
                if (black) p.insert({x + 3 + trial % 5, y});
            }
        VrGrabbedListPtr list = Grab(p);
        if (!list) continue;
        for (VrGrabbedObject* o = list->first; o; o = o->next) {
            VrFramePtr f = VrFrameCreator(*o);
            ++frames;
            struct Seen {
                std::size_t y;
                std::int32_t x;
                std::int32_t cell;
            };
            std::vector<Seen> seen;
            std::vector<std::tuple<int, int, int, int, int>> laid;
            const frame_rows::FrameSpans& t = frame_rows::FrameSpans::of(f.get());
            for (std::size_t y = 0; y < t.rows(); ++y)
                for (const frame_rows::Span& s : t.spans(y)) {
                    laid.emplace_back(s.start, s.end, s.cells, s.up, s.down);
                    for (std::int32_t x = s.start - 1; x <= s.end + 1; ++x) {
                        const std::int32_t k = x - (s.start - 1);
                        seen.push_back({y + 1, x, s.cells + k});
                        if (y > 0) seen.push_back({y, x, s.up + k});
                        if (y + 1 < t.rows()) seen.push_back({y + 2, x, s.down + k});
                    }
                }
            ASSERT_NE(f->room, nullptr);
            EXPECT_LE(t.cells(), f->room_cells);
            std::map<std::pair<std::size_t, std::int32_t>, std::int32_t> cell_of;
            std::map<std::int32_t, std::pair<std::size_t, std::int32_t>> place_of;
            for (const Seen& v : seen) {
                ASSERT_GE(v.cell, 0);
                ASSERT_LT(static_cast<std::size_t>(v.cell), t.cells());
                auto [a, fresh_place] = cell_of.insert({{v.y, v.x}, v.cell});
                EXPECT_EQ(a->second, v.cell) << "row " << v.y << " column " << v.x;
                auto [b, fresh_cell] = place_of.insert({v.cell, {v.y, v.x}});
                EXPECT_EQ(b->second, std::make_pair(v.y, v.x)) << "cell " << v.cell;
            }
            frame_rows::FrameSpans::forget();
            const frame_rows::FrameSpans& again = frame_rows::FrameSpans::of(f.get());
            std::vector<std::tuple<int, int, int, int, int>> relaid;
            for (const frame_rows::Span& s : again.all()) relaid.emplace_back(s.start, s.end, s.cells, s.up, s.down);
            EXPECT_EQ(relaid, laid);
        }
    }
    EXPECT_GT(frames, 150);
}

TEST_F(VrFrameTest, BadSlicesAndRowsAreReported) {
    VrGrabbedListPtr list = Grab({{1, 0}, {2, 0}});
    ASSERT_TRUE(list);
    VrGrabbedObject o = *list->first;
    o.max_x = 1;  // the run reaches column 2, outside the box
    try {
        VrFrameCreator(o);
        ADD_FAILURE();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.code(), VR_ERR_INVALID);
        EXPECT_EQ(e.message(), "VrFrameCreator - BlackSlice");
    }
    // A one-strip object whose box does not match its strip.
    VrGrabbedListPtr line = Grab({{1, 4}, {1, 5}, {1, 6}});
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->first->first_strip && !line->first->first_strip->next);
    struct Case {
        int min_row, max_row;
        const char* message;
    };
    for (const Case& c : {Case{4, 7, "VrFrameCreator - illegal offset in CreateFrameRecd"},
                          Case{3, 6, "VrFrameCreator - illegal offset in CreateFrameRecd"},
                          Case{4, 5, "VrFrameCreator - BlackSlice"}, Case{5, 6, "VrFrameCreator - BlackSlice"}}) {
        SCOPED_TRACE(::testing::Message() << c.min_row << ".." << c.max_row);
        VrGrabbedObject b = *line->first;
        b.min_row = c.min_row;
        b.max_row = c.max_row;
        try {
            VrFrameCreator(b);
            ADD_FAILURE();
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.code(), VR_ERR_INVALID);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    VrRasterPtr bitmap = VrRaster_create(2, 10);
    VrRaster_set_run(bitmap.get(), 1, 0, 3);
    try {
        CreateFrameRecd(bitmap.get(), 1);
        ADD_FAILURE();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.code(), VR_ERR_INVALID);
        EXPECT_EQ(e.message(), "VrFrameCreator - illegal offset in CreateFrameRecd");
    }
}

TEST_F(VrFrameTest, OutOfMemoryLeavesOnlyTheGrabbedObjects) {
    Pixels p;
    for (int k = 0; k < 20; ++k) p.insert({3 * k, 0});
    for (int x = 0; x < 60; ++x)
        for (int y = 1; y < 25; ++y) p.insert({x, y});
    VrGrabbedListPtr list = Grab(p);
    ASSERT_TRUE(list);
    const std::size_t held = ctx_.heap.live_blocks();
    bool completed = false;
    for (long n = 1; !completed && n < 400; ++n) {
        ctx_.heap.fail_allocation(n);
        try {
            VrFramePtr f = VrDistTransform(VrFrameCreator(*list->first));
            completed = true;
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
            EXPECT_TRUE(e.message() == "VrFrameCreator - Insufficient memory" ||
                        e.message() == "VrDistTransform - Insufficient memory" ||
                        e.message() == "VrRaster - Insufficient memory")
                << e.message();
        }
        ctx_.heap.fail_allocation(0);
        EXPECT_EQ(ctx_.heap.live_blocks(), held) << n;
    }
    EXPECT_TRUE(completed);
}

// A black square whose centre lies 3285 px from white: its distances
// would pass 32767 and reach the centre-mark bit.
TEST_F(VrFrameTest, DistancesSaturateBelowTheMarkBit) {
    const int side = 6570;
    VrFramePtr f(vrAllocZeroed<VrFrame>());
    f->pixel_count = side * side;
    f->min_x = 0;
    f->max_x = side - 1;
    f->min_row = 0;
    f->max_row = side - 1;
    for (int y = 0; y < side; ++y) {
        auto* r = vrAllocZeroed<VrFrameRow>();
        r->run_count = 1;
        r->runs[0] = {0, static_cast<std::uint16_t>(side), nullptr};
        r->prev = f->last_row;
        (f->last_row ? f->last_row->next : f->first_row) = r;
        f->last_row = r;
    }
    f = VrDistTransform(std::move(f));
    // Rows across the middle and near the rim, every pixel of each.
    int row = 0, saturated = 0, wrong = 0;
    for (VrFrameRow* r = f->first_row; r; r = r->next, ++row) {
        if (row % 997 != 3 && row != side / 2) continue;
        for (int x = 0; x < side; ++x) {
            const std::int16_t v = r->runs[0].values[x];
            const int d = 10 * (1 + std::min(std::min(x, side - 1 - x), std::min(row, side - 1 - row)));
            wrong += v != std::min(d, 0x7FFF);
            saturated += v == 0x7FFF;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(saturated, 0);
}

}  // namespace
}  // namespace tw::vr
