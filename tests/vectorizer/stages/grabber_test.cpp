#include "vectorizer/stages/grabber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/store.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

struct StripShape {
    int first_row, last_row;
    std::vector<std::pair<int, int>> runs;  // (x, length) per row
    int blocks;
    bool operator==(const StripShape&) const = default;
};

std::vector<StripShape> Strips(const VrGrabbedObject* o) {
    std::vector<StripShape> out;
    for (const VrRunStrip* s = o->first_strip; s; s = s->next) {
        StripShape sh{s->first_row, s->last_row, {}, 0};
        for (const VrRunBlock* b = s->first_block; b; b = b->next) {
            ++sh.blocks;
            for (int i = 0; i < b->count; ++i) sh.runs.push_back({b->runs()[i].x, b->runs()[i].length});
        }
        out.push_back(sh);
    }
    return out;
}

struct ObjectShape {
    int pixels, min_x, max_x, min_row, max_row;
    int strips;
};

std::vector<ObjectShape> Objects(const VrGrabbedObjectList* list) {
    std::vector<ObjectShape> out;
    if (!list) return out;
    for (const VrGrabbedObject* o = list->first; o; o = o->next)
        out.push_back({o->pixel_count, o->min_x, o->max_x, o->min_row, o->max_row,
                       static_cast<int>(Strips(o).size())});
    return out;
}

using Rows = std::vector<std::vector<std::int32_t>>;

struct GrabCase {
    const char* name;
    Rows rows;  // pairs per row, without the end pair
    std::vector<std::tuple<int, int, int, int, int, int>> objects;  // pixels, box, strips
};

class VrGrabTest : public StageTest {
protected:
    VrGrabbedListPtr Run(Rows rows) {
        for (auto& r : rows) {
            r.push_back(-1);
            r.push_back(-1);
        }
        rows_ = std::move(rows);
        return VrObjectGrabber(SourceOf(rows_), 0, 0, 63, static_cast<int>(rows_.size()) - 1, 300.0);
    }
    Rows rows_;
};

TEST_F(VrGrabTest, ObjectsOverARowSource) {
    const std::vector<GrabCase> cases = {
        {"one pixel", {{4, 5}}, {{1, 4, 4, 0, 0, 1}}},
        {"one-pixel gaps close once per run", {{0, 3, 4, 6, 7, 10}}, {{6, 0, 5, 0, 0, 1}, {3, 7, 9, 0, 0, 1}}},
        {"a two-pixel gap stays apart", {{0, 3, 5, 8}}, {{3, 0, 2, 0, 0, 1}, {3, 5, 7, 0, 0, 1}}},
        {"corner contact joins", {{5, 10}, {10, 13}}, {{8, 5, 12, 0, 1, 1}}},
        {"empty rows separate objects", {{0, 4}, {}, {0, 4}}, {{4, 0, 3, 0, 0, 1}, {4, 0, 3, 2, 2, 1}}},
        {"inverted V branches", {{2, 4}, {0, 2, 4, 6}}, {{6, 0, 5, 0, 1, 2}}},
        {"rows below a gap join again", {{0, 2, 5, 7}, {0, 7}}, {{11, 0, 6, 0, 1, 2}}},
    };
    for (const GrabCase& c : cases) {
        SCOPED_TRACE(c.name);
        VrGrabbedListPtr list = Run(c.rows);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->object_count, static_cast<int>(c.objects.size()));
        EXPECT_EQ(list->kept_raster, nullptr);
        EXPECT_EQ(list->resolution, 300.0);
        std::vector<std::tuple<int, int, int, int, int, int>> got;
        for (const ObjectShape& o : Objects(list.get()))
            got.emplace_back(o.pixels, o.min_x, o.max_x, o.min_row, o.max_row, o.strips);
        EXPECT_EQ(got, c.objects);
    }
}

TEST_F(VrGrabTest, NoBlackPixelGivesNullAndHoldsNothing) {
    EXPECT_FALSE(Run({{}, {}, {}}));
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(ctx_.heap.live_blocks(), 0u);
}

TEST_F(VrGrabTest, SinglePixelIsOneStripOfOneRun) {
    VrGrabbedListPtr list = Run({{}, {7, 8}});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->object_count, 1);
    EXPECT_EQ(Strips(list->first), (std::vector<StripShape>{{1, 1, {{7, 1}}, 1}}));
}

TEST_F(VrGrabTest, InvertedVContinuesTheUpperStripAndStartsASecond) {
    VrGrabbedListPtr list = Run({{2, 4}, {0, 2, 4, 6}});
    ASSERT_TRUE(list);
    EXPECT_EQ(Strips(list->first), (std::vector<StripShape>{{0, 1, {{2, 2}, {0, 2}}, 1}, {1, 1, {{4, 2}}, 1}}));
}

TEST_F(VrGrabTest, UMergesIntoTheLeftArmAndKeepsItsPlace) {
    // Left arm, a lone pixel and the right arm start in row 0, left to right.
    VrGrabbedListPtr list = Run({{0, 1, 3, 4, 6, 7}, {0, 1, 6, 7}, {0, 7}});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->object_count, 2);
    auto objects = Objects(list.get());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(std::make_tuple(objects[0].pixels, objects[0].min_x, objects[0].max_x), std::make_tuple(11, 0, 6));
    EXPECT_EQ(std::make_tuple(objects[1].pixels, objects[1].min_x), std::make_tuple(1, 3));
    // The bottom run continues the left arm's strip; the right arm's strip follows.
    EXPECT_EQ(Strips(list->first),
              (std::vector<StripShape>{{0, 2, {{0, 1}, {0, 1}, {0, 7}}, 1}, {0, 1, {{6, 1}, {6, 1}}, 1}}));
    EXPECT_EQ(list->first->next->prev, list->first);
}

// A strip's blocks grow 4, 12, 28, then 60 rows each; every row lands in
// order and the last block holds the last row.
TEST_F(VrGrabTest, StripBlocksGrowAlongTheStrip) {
    const struct {
        int height, blocks, last_count;
    } cases[] = {{1, 1, 1}, {4, 1, 4}, {5, 2, 1}, {16, 2, 12}, {17, 3, 1}, {44, 3, 28},
                 {45, 4, 1}, {104, 4, 60}, {105, 5, 1}, {300, 8, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        Rows rows;
        for (int y = 0; y < c.height; ++y) rows.push_back({y % 3, y % 3 + 2});
        VrGrabbedListPtr list = Run(rows);
        ASSERT_TRUE(list);
        auto strips = Strips(list->first);
        ASSERT_EQ(strips.size(), 1u);
        EXPECT_EQ(strips[0].blocks, c.blocks);
        ASSERT_EQ(static_cast<int>(strips[0].runs.size()), c.height);
        for (int y = 0; y < c.height; ++y) EXPECT_EQ(strips[0].runs[y], std::make_pair(y % 3, 2)) << y;
        EXPECT_EQ(list->first->pixel_count, 2 * c.height);
        const VrRunStrip* s = list->first->first_strip;
        int n = 0;
        for (const VrRunBlock* b = s->first_block; b; b = b->next, ++n) {
            EXPECT_EQ(b->capacity, vrRunBlockCapacity(n));
            if (!b->next) { EXPECT_EQ(b->count, c.last_count); }
        }
    }
}

TEST_F(VrGrabTest, MalformedRowsEndTheGrabWithNothingLeft) {
    const std::vector<Rows> bad = {
        {{0, 4}, {0, 4}, {-3, 2}},
        {{0, 4}, {5, 0}},         // inclusive end negative
        {{0, 4}, {6, 6}},         // empty run
        {{0, 4}, {6, 9, 2, 4}},   // runs out of order
    };
    for (const Rows& rows : bad) {
        try {
            Run(rows);
            ADD_FAILURE() << "no report";
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.severity(), 6);
            EXPECT_EQ(e.code(), 2);
            EXPECT_EQ(e.message(), "VrObjectGrabber - Indecipherable or illegal raster file");
        }
        EXPECT_EQ(ctx_.heap.live_blocks(), 0u);
    }
}

TEST_F(VrGrabTest, OutOfMemoryAnywhereFreesEverything) {
    Rows u = {{0, 1, 3, 4, 6, 7}, {0, 1, 6, 7}, {0, 7}};
    for (int i = 0; i < 20; ++i) u.push_back({0, 1});
    bool completed = false;
    for (long n = 1; !completed && n < 200; ++n) {
        ctx_.heap.fail_allocation(n);
        try {
            VrGrabbedListPtr list = Run(u);
            completed = true;
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
            EXPECT_EQ(e.message(), "VrObjectGrabber - Insufficient memory");
        }
        ctx_.heap.fail_allocation(0);
        EXPECT_EQ(ctx_.heap.live_blocks(), 0u) << n;
    }
    EXPECT_TRUE(completed);
}

// Kit images.
struct Picture {
    explicit Picture(int rows, int columns) : p(rastAllocImage(rows, columns)) { rastSetImageDPI(p, 400, 300); }
    ~Picture() { rastFreeImage(p); }
    void Span(int row, int from, int to) { DrawSpanTPicture(p, row, from, to, 1); }
    TPicture* p;
};

TEST_F(VrGrabTest, KitImages) {
    {
        Picture empty(40, 70);
        EXPECT_FALSE(vrGrabObjectsFromImage(empty.p));
        EXPECT_EQ(ctx_.heap.live_blocks(), 0u);
    }
    {
        Picture one(40, 70);
        one.Span(33, 40, 40);
        VrGrabbedListPtr list = vrGrabObjectsFromImage(one.p);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->object_count, 1);
        EXPECT_EQ(std::make_tuple(list->x1, list->x2, list->y1, list->y2), std::make_tuple(32, 63, 32, 63));
        EXPECT_EQ(list->resolution, 300.0);
        EXPECT_EQ(Strips(list->first), (std::vector<StripShape>{{33, 33, {{40, 1}}, 1}}));
    }
    {
        Picture u(40, 70);
        u.Span(5, 10, 10);
        u.Span(5, 15, 15);
        u.Span(6, 10, 15);
        u.Span(30, 60, 69);  // reaches the last column
        VrGrabbedListPtr list = vrGrabObjectsFromImage(u.p);
        ASSERT_TRUE(list);
        auto objects = Objects(list.get());
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].pixels, 8);
        EXPECT_EQ(std::make_tuple(objects[1].pixels, objects[1].min_x, objects[1].max_x), std::make_tuple(10, 60, 69));
    }
}

// Pixels at every even column of a 64-column row: 32 runs need 66 integers,
// one more than a run list sized by the last column gives. The one-pixel
// gaps then close pairwise.
TEST_F(VrGrabTest, AlternatingPixelsAcrossAFullRow) {
    Picture p(3, 64);
    for (int x = 0; x < 64; x += 2) p.Span(1, x, x);
    VrGrabbedListPtr list = vrGrabObjectsFromImage(p.p);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->object_count, 16);
    int x = 0;
    for (const VrGrabbedObject* o = list->first; o; o = o->next, x += 4)
        EXPECT_EQ(std::make_tuple(o->pixel_count, o->min_x, o->max_x), std::make_tuple(3, x, x + 2));
}

// The image grab reads tile words itself; it must give what the grabber
// makes of the kit's row runs: random speckle, spans and solid blocks, on
// sizes on and off the tile grid, with black tiles (an inverted picture,
// whose black reaches past the last column) and undo-marked words.
TEST_F(VrGrabTest, ImageRowsMatchTheKitsRowRuns) {
    std::mt19937 rng(46);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // 2100 columns: more than 64 tile columns, so a row's tile marks span words.
    const std::pair<int, int> sizes[] = {{70, 100}, {64, 64}, {96, 130}, {33, 31}, {1, 200}, {130, 1}, {75, 2100}};
    int compared = 0;
    for (const auto& [rows, columns] : sizes) {
        for (int variant = 0; variant < 6; ++variant) {
            SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns) + " variant " + std::to_string(variant));
            Picture pic(rows, columns);
            if (variant % 3 == 1) rastUndoEnableImage(pic.p);
            const int dots = rows * columns / (variant < 2 ? 40 : 8);
            for (int i = 0; i < dots; ++i) {
                const int y = pick(rows), x = pick(columns);
                pic.Span(y, x, x + pick(3));
            }
            for (int i = 0; i < 3 + variant; ++i) pic.Span(pick(rows), pick(columns), pick(columns));
            if (variant >= 3) {
                const int y0 = pick(rows), x0 = pick(columns);
                for (int y = y0; y < std::min(rows, y0 + 40); ++y) pic.Span(y, x0, x0 + 40);
            }
            if (variant == 4 || variant == 5) rastNotImage(pic.p);
            if (variant == 5) PackTPicture(pic.p);

            std::int32_t* buffer = alloc_sline(columns + 1);
            int row = 0;
            VrRowSource kit_rows = [&]() -> const std::int32_t* {
                if (row >= rows) return nullptr;
                GetSlineTPicture(pic.p, row++, buffer, 0, columns - 1, nullptr);
                return buffer;
            };
            double x1, y1, x2, y2;
            rastGetImageBounds(pic.p, &x1, &y1, &x2, &y2);
            VrGrabbedListPtr want = VrObjectGrabber(kit_rows, static_cast<int>(x1), static_cast<int>(y1),
                                                    static_cast<int>(x2), static_cast<int>(y2),
                                                    rastGetImageColumnDPI(pic.p));
            free_sline(buffer);
            VrGrabbedListPtr got = vrGrabObjectsFromImage(pic.p);
            ASSERT_EQ(!want, !got);
            if (!want) continue;
            EXPECT_EQ(std::make_tuple(got->x1, got->y1, got->x2, got->y2, got->resolution, got->object_count),
                      std::make_tuple(want->x1, want->y1, want->x2, want->y2, want->resolution, want->object_count));
            const VrGrabbedObject* g = got->first;
            for (const VrGrabbedObject* w = want->first; w; w = w->next, g = g->next) {
                ASSERT_TRUE(g);
                EXPECT_EQ(std::make_tuple(g->pixel_count, g->min_x, g->max_x, g->min_row, g->max_row),
                          std::make_tuple(w->pixel_count, w->min_x, w->max_x, w->min_row, w->max_row));
                EXPECT_EQ(Strips(g), Strips(w));
            }
            EXPECT_FALSE(g);
            ++compared;
        }
    }
    EXPECT_GT(compared, 30);
}

// Drops noise with the grab and checks what it leaves against a full grab
// and the object search: the same objects, strips and order, in the main
// list and in the small ones. Blocks the drop set aside must all go back to
// the heap. Returns how many objects the search freed or moved, or -1 for a
// blank picture.
int ExpectDroppingMatchesSearch(VrContext& ctx, const TPicture* p, const vrRecogParam& param) {
    const std::size_t live = ctx.heap.live_blocks();
    VrGrabbedListPtr want = vrGrabObjectsFromImage(p);
    const VrGrabDrop drop = vrSearchNoise(param);
    VrGrabbedListPtr got = vrGrabObjectsFromImage(p, &drop);
    EXPECT_EQ(!want, !got);
    if (!want || !got) return -1;
    const int before = want->object_count;
    VrObjectSearch* search = vrobjsch(want.get(), param);
    VrObjectSearch* again = vrobjsch(got.get(), param);
    EXPECT_EQ(got->object_count, want->object_count + again->small->object_count - search->small->object_count);
    const int dropped = before - got->object_count;
    auto shapes = [](const VrGrabbedObject* o) {
        std::vector<std::tuple<int, int, int, int, int, std::vector<StripShape>>> out;
        for (; o; o = o->next) out.push_back({o->pixel_count, o->min_x, o->max_x, o->min_row, o->max_row, Strips(o)});
        return out;
    };
    EXPECT_TRUE(shapes(got->first) == shapes(want->first));
    EXPECT_TRUE(shapes(again->small->first) == shapes(search->small->first));
    EXPECT_TRUE(shapes(again->small->kept_raster) == shapes(search->small->kept_raster));
    EXPECT_EQ(std::make_tuple(got->x1, got->y1, got->x2, got->y2), std::make_tuple(want->x1, want->y1, want->x2, want->y2));
    for (VrObjectSearch* s : {search, again}) {
        vrFreeGrabbedObjectList(s->small);
        V_Free(s);
    }
    want.reset();
    got.reset();
    EXPECT_EQ(ctx.heap.live_blocks(), live);
    return dropped;
}

struct NoiseMode {
    int noise_min, noise_max, small_min, small_max, handling;
    void Set(vrRecogParam* param) const {
        param->noise_min = static_cast<std::int16_t>(noise_min);
        param->noise_max = static_cast<std::int16_t>(noise_max);
        param->small_min = static_cast<std::int16_t>(small_min);
        param->small_max = static_cast<std::int16_t>(small_max);
        param->small_handling = static_cast<std::int16_t>(handling);
    }
};

// A grab that drops noise as it goes must leave the list the object search
// leaves of a full grab, under noise boxes, the small-object box of the drop
// mode and the other modes (whose small objects the search keeps); shapes
// that merge late (a U whose arms meet rows after they began, a comb) and
// speckle around them.
TEST_F(VrGrabTest, DroppingNoiseLeavesWhatTheSearchKeeps) {
    std::mt19937 rng(54);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const NoiseMode modes[] = {{0, 4, 0, 0, 0}, {0, 0, 0, 0, 2}, {2, 6, 0, 0, 1}, {0, 3, 5, 9, 0}, {0, 3, 5, 9, 2}};
    vrRecogParam* param = vrCreateVrRecogParam(1);
    int compared = 0, dropped = 0;
    for (int round = 0; round < 40; ++round) {
        modes[round % std::size(modes)].Set(param);
        const int rows = 20 + pick(120), columns = 20 + pick(150);
        Picture pic(rows, columns);
        const int dots = rows * columns / (4 + pick(40));
        for (int i = 0; i < dots; ++i) {
            const int y = pick(rows), x = pick(columns);
            pic.Span(y, x, std::min(columns - 1, x + pick(4)));
        }
        for (int i = 0; i < pick(4); ++i) {  // U shapes
            const int y0 = pick(rows), x0 = pick(columns), w = 3 + pick(30), h = 2 + pick(30);
            for (int y = y0; y < std::min(rows, y0 + h); ++y) {
                pic.Span(y, x0, x0);
                pic.Span(y, std::min(columns - 1, x0 + w), std::min(columns - 1, x0 + w));
            }
            if (y0 + h < rows) pic.Span(y0 + h, x0, std::min(columns - 1, x0 + w));
        }
        if (round % 3 == 0) {  // a comb whose teeth join at its foot
            const int y0 = pick(rows / 2), x0 = pick(columns / 2);
            for (int x = x0; x < std::min(columns, x0 + 40); x += 3)
                for (int y = y0; y < std::min(rows, y0 + 10); ++y) pic.Span(y, x, x);
            if (y0 + 10 < rows) pic.Span(y0 + 10, x0, std::min(columns - 1, x0 + 40));
        }
        if (round == 7) rastNotImage(pic.p);  // white specks in black

        const int n = ExpectDroppingMatchesSearch(ctx_, pic.p, *param);
        if (n < 0) continue;
        dropped += n;
        ++compared;
    }
    vrFreeVrRecogParam(param);
    EXPECT_GT(compared, 35);
    EXPECT_GT(dropped, 1000);
}

// Sparse speckle is dropped before it reaches the rows: blots of up to 5 by
// 5 random pixels, alone or with a neighbour one to three columns or a row
// away (a gap that closes, pairs of gaps of which only the first closes,
// corners that touch), at every place against the tile edges, on pictures
// on and off the tile grid, under drop boxes that take every blot of 4 by 4
// pixels and ones that take only some.
TEST_F(VrGrabTest, DroppingSparseSpeckleLeavesWhatTheSearchKeeps) {
    std::mt19937 rng(63);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const NoiseMode modes[] = {{0, 4, 0, 0, 0}, {0, 3, 5, 9, 2}, {1, 2, 0, 0, 0}, {0, 1, 0, 0, 0},
                               {0, 6, 0, 0, 0}, {2, 4, 0, 0, 0}, {0, 0, 0, 4, 0}, {0, 4, 0, 0, 1}};
    const std::pair<int, int> sizes[] = {{64, 64}, {96, 160}, {70, 75}, {33, 190}, {130, 40}};
    vrRecogParam* param = vrCreateVrRecogParam(1);
    int dropped = 0;
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        modes[round % std::size(modes)].Set(param);
        const auto [rows, columns] = sizes[round % std::size(sizes)];
        Picture pic(rows, columns);
        auto blot = [&](int y0, int x0, int h, int w) {
            for (int y = y0; y < std::min(rows, y0 + h); ++y)
                for (int x = x0; x < std::min(columns, x0 + w); ++x)
                    if (pick(3)) pic.Span(y, x, x);
        };
        // Half of them near a tile edge.
        auto near_edge = [&](int n) { return std::clamp(32 * pick(n / 32 + 1) - 7 + pick(14), 0, n - 1); };
        const int blots = rows * columns / (60 + pick(200));
        for (int i = 0; i < blots; ++i) {
            const int y = pick(2) ? near_edge(rows) : pick(rows), x = pick(2) ? near_edge(columns) : pick(columns);
            const int h = 1 + pick(5), w = 1 + pick(5);
            blot(y, x, h, w);
            switch (pick(4)) {
                case 0:  // a neighbour to the right, two to four columns on
                    blot(y + pick(h), x + w + 1 + pick(3), 1 + pick(3), 1 + pick(3));
                    break;
                case 1:  // one below, at a corner or a row apart
                    blot(y + h + pick(2), x + w - 1 + pick(2), 1 + pick(3), 1 + pick(3));
                    break;
                default:
                    break;
            }
        }
        if (round % 4 == 3) pic.Span(pick(rows), 0, columns - 1);  // a line through the speckle
        const int n = ExpectDroppingMatchesSearch(ctx_, pic.p, *param);
        ASSERT_GE(n, 0);
        dropped += n;
    }
    vrFreeVrRecogParam(param);
    EXPECT_GT(dropped, 1000);
}

// A blot that would be dropped alone but has a neighbour it joins (by a
// gap that closes or a corner) is kept with it, wherever the two lie
// against a tile's edges.
TEST_F(VrGrabTest, SpeckleJoinedAcrossTileEdgesIsKept) {
    struct Neighbour {
        const char* name;
        int dy, dx, h, w;  // from the blot's top left
    };
    // The blot is 3 by 3: each neighbour makes it 6 wide or high.
    const Neighbour neighbours[] = {{"gap", 0, 4, 1, 2}, {"corner", 3, 3, 3, 1}, {"below", 3, 0, 3, 1}};
    vrRecogParam* param = vrCreateVrRecogParam(1);
    NoiseMode{0, 4, 0, 0, 0}.Set(param);
    for (const Neighbour& n : neighbours)
        for (int y0 = 24; y0 <= 34; ++y0)
            for (int x0 = 22; x0 <= 36; ++x0) {
                SCOPED_TRACE(std::string(n.name) + " at " + std::to_string(y0) + "," + std::to_string(x0));
                Picture pic(70, 70);
                for (int y = y0; y < y0 + 3; ++y) pic.Span(y, x0, x0 + 2);
                for (int y = y0 + n.dy; y < y0 + n.dy + n.h; ++y) pic.Span(y, x0 + n.dx, x0 + n.dx + n.w - 1);
                ExpectDroppingMatchesSearch(ctx_, pic.p, *param);
                const VrGrabDrop drop = vrSearchNoise(*param);
                VrGrabbedListPtr got = vrGrabObjectsFromImage(pic.p, &drop);
                ASSERT_TRUE(got);
                ASSERT_EQ(got->object_count, 1);
            }
    vrFreeVrRecogParam(param);
}

// Every object is one connected part of the picture, whatever the order its
// pieces met in: the runs of its strips (one run a row, consecutive rows)
// must be exactly the runs of one 8-connected part, found here by a plain
// union of touching runs. The pictures merge many objects in single rows:
// posts between U arms (an arm's object merged away after a run already
// took it), combs under bars and dense speckle.
TEST_F(VrGrabTest, ObjectsAreTheConnectedParts) {
    std::mt19937 rng(55);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    using Run = std::tuple<int, int, int>;  // row, first column, last column
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int rows = 10 + pick(90), columns = 10 + pick(160);
        std::vector<std::vector<bool>> black(rows, std::vector<bool>(columns, false));
        Picture pic(rows, columns);
        auto span = [&](int y, int x0, int x1) {
            if (y < 0 || y >= rows) return;
            x0 = std::clamp(x0, 0, columns - 1);
            x1 = std::clamp(x1, 0, columns - 1);
            for (int x = x0; x <= x1; ++x) black[y][x] = true;
            pic.Span(y, x0, x1);
        };
        const int dots = rows * columns / (2 + pick(12));
        for (int i = 0; i < dots; ++i) {
            const int y = pick(rows), x = pick(columns);
            span(y, x, x + pick(3));
        }
        for (int i = 0; i < 1 + pick(4); ++i) {  // U shapes with posts between their arms
            const int y0 = pick(rows), x0 = pick(columns), w = 6 + pick(40), h = 3 + pick(20);
            for (int y = y0; y < y0 + h; ++y) {
                span(y, x0, x0);
                span(y, x0 + w, x0 + w);
                for (int x = x0 + 3; x < x0 + w - 2; x += 3)
                    if (y > y0 + (x % 5)) span(y, x, x);
            }
            span(y0 + h, x0, x0 + w);
        }
        for (int i = 0; i < pick(3); ++i) {  // combs hanging from a bar
            const int y0 = pick(rows), x0 = pick(columns);
            span(y0, x0, x0 + 50);
            for (int x = x0; x < x0 + 50; x += 3)
                for (int y = y0 + 1; y < y0 + 2 + pick(8); ++y) span(y, x, x);
        }

        // Runs as the grab sees them: one-pixel gaps closed, each run
        // absorbing at most its successor.
        std::vector<Run> runs;
        std::vector<std::size_t> row_start(rows + 1);
        for (int y = 0; y < rows; ++y) {
            row_start[y] = runs.size();
            std::vector<std::pair<int, int>> raw;
            for (int x = 0; x < columns;) {
                if (!black[y][x]) {
                    ++x;
                    continue;
                }
                int e = x;
                while (e + 1 < columns && black[y][e + 1]) ++e;
                raw.push_back({x, e});
                x = e + 1;
            }
            for (std::size_t i = 0; i < raw.size(); ++i) {
                auto r = raw[i];
                if (i + 1 < raw.size() && raw[i + 1].first == r.second + 2) r.second = raw[++i].second;
                runs.push_back({y, r.first, r.second});
            }
        }
        row_start[rows] = runs.size();
        std::vector<std::size_t> parent(runs.size());
        for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
        auto find = [&](std::size_t i) {
            while (parent[i] != i) i = parent[i] = parent[parent[i]];
            return i;
        };
        for (int y = 1; y < rows; ++y)
            for (std::size_t a = row_start[y]; a < row_start[y + 1]; ++a)
                for (std::size_t b = row_start[y - 1]; b < row_start[y]; ++b) {
                    const auto& [ya, a0, a1] = runs[a];
                    const auto& [yb, b0, b1] = runs[b];
                    if (a0 <= b1 + 1 && b0 <= a1 + 1) parent[find(a)] = find(b);
                }
        std::map<std::size_t, std::vector<Run>> parts;
        for (std::size_t i = 0; i < runs.size(); ++i) parts[find(i)].push_back(runs[i]);
        std::vector<std::vector<Run>> want;
        for (auto& [root, part] : parts) {
            std::sort(part.begin(), part.end());
            want.push_back(part);
        }

        VrGrabbedListPtr list = vrGrabObjectsFromImage(pic.p);
        std::vector<std::vector<Run>> got;
        for (const VrGrabbedObject* o = list ? list->first : nullptr; o; o = o->next) {
            std::vector<Run> part;
            int pixels = 0;
            for (const StripShape& s : Strips(o)) {
                ASSERT_EQ(s.runs.size(), static_cast<std::size_t>(s.last_row - s.first_row + 1));
                for (std::size_t k = 0; k < s.runs.size(); ++k) {
                    part.push_back({s.first_row + static_cast<int>(k), s.runs[k].first,
                                    s.runs[k].first + s.runs[k].second - 1});
                    pixels += s.runs[k].second;
                }
            }
            std::sort(part.begin(), part.end());
            ASSERT_FALSE(part.empty());
            EXPECT_EQ(o->pixel_count, pixels);
            EXPECT_EQ(std::make_tuple(o->min_row, o->max_row), std::make_tuple(std::get<0>(part.front()), std::get<0>(part.back())));
            got.push_back(part);
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        if (list) {
            EXPECT_EQ(list->object_count, static_cast<int>(got.size()));
        }
    }
}

// Speckle alone: the dropping grab gives an empty list, not none, so that
// the conversion still runs its passes over an empty sheet.
TEST_F(VrGrabTest, DroppingEverythingLeavesAnEmptyList) {
    Picture pic(40, 40);
    pic.Span(3, 5, 6);
    pic.Span(20, 10, 12);
    pic.Span(21, 11, 11);
    VrGrabDrop drop;
    drop.box_lo[0] = 0;
    drop.box_hi[0] = 4;
    VrGrabbedListPtr list = vrGrabObjectsFromImage(pic.p, &drop);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->first);
    EXPECT_EQ(list->object_count, 0);
    Picture blank(40, 40);
    EXPECT_FALSE(vrGrabObjectsFromImage(blank.p, &drop));
}

}  // namespace
}  // namespace tw::vr
