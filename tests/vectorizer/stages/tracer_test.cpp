/*
 * Runs VrTracer on skeletons drawn by hand or produced by the earlier stages and checks the graph
 * of vertices and chains it returns. Chains and Vertices copy a graph into plain values for
 * comparison, while ExpectConsistent walks the records themselves and checks that lists, links and
 * step codes agree. VrTracer prunes and merges before it returns, so the tests of those two steps
 * call vrPruneSpurs and vrMergeChains again on a finished or hand-built graph. The later tests
 * cover the memory side: who owns the value arrays, reads in blocks past the end of a run, and
 * failing allocations.
 */
#include "vectorizer/stages/tracer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

// Offsets for the step codes, with y growing downwards: 0 is right, 2 down, 4 left, 6 up, and the
// odd codes are the diagonals between them.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// A copy of one chain, with its end points as pixels, so that chains of different graphs can be
// compared.
struct ChainView {
    Pixel from, to;
    std::vector<int> codes;
};

std::vector<ChainView> Chains(VrTraceGraph* g) {
    std::vector<ChainView> out;
    for (VrTraceChain* c = g->first_chain; c; c = c->next) {
        ChainView v{{c->start->x, c->start->row}, {c->end->x, c->end->row}, {}};
        // Step 0 holds the start marker and not a direction, so the codes begin at step 1; the top
        // bit is masked off.
        for (int i = 1; i <= c->step_count; ++i) v.codes.push_back(vrChainStep(c, i)->code & 0x7FFF);
        out.push_back(v);
    }
    return out;
}

// Maps each vertex position to its number of links. A closed chain counts twice at its vertex.
std::map<Pixel, int> Vertices(VrTraceGraph* g) {
    std::map<Pixel, int> out;
    for (VrTraceVertex* v = g->first_vertex; v; v = v->next) out[{v->x, v->row}] = v->link_count;
    return out;
}

// The same vertices, and the same chains in the same order.
void ExpectSameGraph(VrTraceGraph* a, VrTraceGraph* b) {
    EXPECT_EQ(Vertices(a), Vertices(b));
    const std::vector<ChainView> ca = Chains(a), cb = Chains(b);
    ASSERT_EQ(ca.size(), cb.size());
    for (std::size_t i = 0; i < ca.size(); ++i) {
        EXPECT_EQ(ca[i].from, cb[i].from);
        EXPECT_EQ(ca[i].to, cb[i].to);
        EXPECT_EQ(ca[i].codes, cb[i].codes);
    }
}

// The graph's records agree with each other, and each chain's codes walk
// from its start vertex to its end vertex.
void ExpectConsistent(VrTraceGraph* g, bool merged) {
    std::set<VrTraceChain*> chains;
    std::set<VrTraceVertex*> vertices;
    for (VrTraceChain* c = g->first_chain; c; c = c->next) {
        chains.insert(c);
        if (c->next) {
            EXPECT_EQ(c->next->prev, c);
        }
    }
    for (VrTraceVertex* v = g->first_vertex; v; v = v->next) {
        vertices.insert(v);
        if (v->next) {
            EXPECT_EQ(v->next->prev, v);
        }
    }
    for (VrTraceChain* c : chains) {
        ASSERT_TRUE(vertices.count(c->start));
        ASSERT_TRUE(vertices.count(c->end));
        // Both ends must list the chain; the loop over the vertices below checks the other
        // direction.
        EXPECT_TRUE(std::count(c->start->links, c->start->links + c->start->link_count, c));
        EXPECT_TRUE(std::count(c->end->links, c->end->links + c->end->link_count, c));
        int x = c->start->x, y = c->start->row, orth = 0;
        const VrChainStep* first = vrChainStep(c, 0);
        EXPECT_EQ(first->code, 0xFFFF);
        EXPECT_EQ(first->value & 0x7FFF, c->start->value);
        for (int i = 1; i <= c->step_count; ++i) {
            const VrChainStep* s = vrChainStep(c, i);
            const int code = s->code & 7;
            // Replays the walk from the start vertex; it has to arrive exactly at the end vertex.
            x += kDx[code];
            y += kDy[code];
            orth += code % 2 == 0;
            // A value of 0 marks the end of the steps, so none may occur inside a chain.
            EXPECT_NE(s->value, 0);
        }
        EXPECT_EQ(orth, c->orth_count);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c->end->x, c->end->row));
        const VrChainStep* after = vrChainStep(c, c->step_count + 1);
        // There is no further step when the last block is exactly full; otherwise the next place
        // must be empty.
        if (after) {
            EXPECT_EQ(after->value, 0);
        }
    }
    for (VrTraceVertex* v : vertices) {
        // A vertex without links is accepted only in a graph without chains, the case of a single
        // pixel.
        EXPECT_GE(v->link_count, chains.empty() ? 0 : 1);
        for (int i = 0; i < v->link_count; ++i) {
            ASSERT_TRUE(chains.count(v->links[i]));
            EXPECT_TRUE(v->links[i]->start == v || v->links[i]->end == v);
        }
        if (merged && v->link_count == 2) {
            // Only the vertex of a closed loop keeps two links.
            EXPECT_EQ(v->links[0], v->links[1]);
            EXPECT_EQ(v->links[0]->start, v->links[0]->end);
        }
    }
}

class VrTraceTest : public StageTest {
protected:
    // Gives all pixels the same value, so differences in value play no part in pruning unless a
    // test builds its own frame.
    VrTraceGraphPtr Trace(const Pixels& skeleton, int value = 10) {
        VrTraceGraphPtr g = VrTracer(FrameWithValues(FrameWithValuesOf(skeleton, value)));
        ExpectConsistent(g.get(), true);
        return g;
    }
};

TEST_F(VrTraceTest, OnePixelIsAVertexWithoutChains) {
    VrTraceGraphPtr g = Trace({{4, 7}});
    EXPECT_EQ(g->first_chain, nullptr);
    EXPECT_EQ(Vertices(g.get()), (std::map<Pixel, int>{{{4, 7}, 0}}));
}

TEST_F(VrTraceTest, StraightLinesAreOneChain) {
    struct Case {
        const char* name;
        Pixels line;
        Pixel from, to;
        int code;
    };
    Pixels h, v, d;
    // Twelve pixels make eleven steps. The diagonal runs down-left, so its chain starts at the
    // top, at (20,1).
    for (int i = 0; i < 12; ++i) {
        h.insert({3 + i, 5});
        v.insert({6, 2 + i});
        d.insert({20 - i, 1 + i});
    }
    const std::vector<Case> cases = {
        {"horizontal", h, {3, 5}, {14, 5}, 0},
        {"vertical", v, {6, 2}, {6, 13}, 2},
        {"down-left diagonal", d, {20, 1}, {9, 12}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrTraceGraphPtr g = Trace(c.line);
        auto chains = Chains(g.get());
        ASSERT_EQ(chains.size(), 1u);
        EXPECT_EQ(chains[0].from, c.from);
        EXPECT_EQ(chains[0].to, c.to);
        EXPECT_EQ(chains[0].codes, std::vector<int>(11, c.code));
        EXPECT_EQ(Vertices(g.get()), (std::map<Pixel, int>{{c.from, 1}, {c.to, 1}}));
        EXPECT_EQ(g->first_chain->step_count, 11);
        EXPECT_EQ(g->first_chain->orth_count, c.code % 2 == 0 ? 11 : 0);
    }
}

TEST_F(VrTraceTest, StepsCarryThePixelValues) {
    // Step 0 takes a place too, so the n pixels fill the first block and put seven steps into the
    // second.
    const int n = kVrChainBlockSteps + 7;  // spans two step blocks
    Values v;
    for (int i = 0; i < n; ++i) v[{i, 0}] = 10 + i;
    VrTraceGraphPtr g = VrTracer(FrameWithValues(v));
    ASSERT_NE(g->first_chain, nullptr);
    VrTraceChain* c = g->first_chain;
    ASSERT_EQ(c->step_count, n - 1);
    for (int i = 0; i < n; ++i) EXPECT_EQ(vrChainStep(c, i)->value, 10 + i);
    EXPECT_EQ(c->first_block->next, c->last_block);
}

TEST_F(VrTraceTest, YJunctionHasThreeChains) {
    VrTraceGraphPtr g =
        Trace(FromArt({"#.......#", ".#.....#.", "..#...#..", "...###...", "....#....", "....#....", "....#...."}));
    EXPECT_EQ(Chains(g.get()).size(), 3u);
    std::map<int, int> by_links;
    for (auto [p, n] : Vertices(g.get())) ++by_links[n];
    // Three ends with one link and one junction with three: the bar ### must not leave extra
    // vertices behind.
    EXPECT_EQ(by_links, (std::map<int, int>{{1, 3}, {3, 1}}));
}

TEST_F(VrTraceTest, RingIsOneClosedChain) {
    VrTraceGraphPtr g = Trace(FromArt({"..####..", ".#....#.", "#......#", "#......#", ".#....#.", "..####.."}));
    auto chains = Chains(g.get());
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].from, chains[0].to);
    // The ring has 16 pixels and, being closed, also 16 steps; an open line of 16 pixels would
    // have 15.
    EXPECT_EQ(chains[0].codes.size(), 16u);
    auto vertices = Vertices(g.get());
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices.begin()->second, 2);
}

// A line with spurs of one and two orthogonal steps above it.
Pixels LineWithSpurs(int length, int one_at, int two_at) {
    Pixels p;
    for (int x = 0; x < length; ++x) p.insert({x, 5});
    if (one_at >= 0) p.insert({one_at, 4});
    if (two_at >= 0) {
        p.insert({two_at, 4});
        p.insert({two_at, 3});
    }
    return p;
}

TEST_F(VrTraceTest, LargeObjectsLoseSpursOfTwoSteps) {
    // The line is 60 columns wide, beyond the 50 up to which the lower limit for spurs holds.
    VrTraceGraphPtr g = Trace(LineWithSpurs(60, -1, 30));
    auto chains = Chains(g.get());
    ASSERT_EQ(chains.size(), 1u);  // the junction's two chains merged
    EXPECT_EQ(chains[0].codes, std::vector<int>(59, 0));
    EXPECT_EQ(Vertices(g.get()), (std::map<Pixel, int>{{{0, 5}, 1}, {{59, 5}, 1}}));
}

TEST_F(VrTraceTest, SmallObjectsLoseOnlySpursOfTenOrLess) {
    // With 46 columns the object counts as small. The one-step spur at 10 goes and its junction is
    // merged away; the two-step spur at 20 stays, which leaves the two halves of the line and the
    // spur as three chains.
    VrTraceGraphPtr g = Trace(LineWithSpurs(46, 10, 20));
    EXPECT_EQ(Chains(g.get()).size(), 3u);
    EXPECT_EQ(Vertices(g.get()),
              (std::map<Pixel, int>{{{0, 5}, 1}, {{45, 5}, 1}, {{20, 5}, 3}, {{20, 3}, 1}}));
    // The value difference counts: a wide junction makes a longer spur go.
    Values v = FrameWithValuesOf(LineWithSpurs(46, -1, 20), 10);
    // The same two-step spur now starts from a junction of value 25 while its tip has 10, and this
    // time it is pruned.
    v[{20, 5}] = 25;
    VrTraceGraphPtr g2 = VrTracer(FrameWithValues(v));
    EXPECT_EQ(Chains(g2.get()).size(), 1u);
}

TEST_F(VrTraceTest, MarkedSpursAreNotPrunedAgain) {
    for (bool marked : {false, true}) {
        VrTraceGraphPtr g = Trace(LineWithSpurs(46, -1, 20));
        VrTraceVertex* tip = nullptr;
        for (VrTraceVertex* v = g->first_vertex; v; v = v->next)
            if (v->x == 20 && v->row == 3) tip = v;
        ASSERT_NE(tip, nullptr);
        // The lowest flag bit on the tip keeps its spur, even at a limit of 100.
        if (marked) tip->flags |= 1;
        vrPruneSpurs(g.get(), 100);
        ExpectConsistent(g.get(), false);
        // Pruning alone does not merge: once the spur is gone, the two halves of the line still
        // meet at (20,5), giving two chains.
        EXPECT_EQ(Chains(g.get()).size(), marked ? 3u : 2u);
        if (!marked) {
            for (VrTraceVertex* v = g->first_vertex; v; v = v->next)
                if (v->x == 20) {
                    // The tip is gone, so this is the junction, which now carries the mark itself.
                    EXPECT_EQ(v->flags & 0x3FF, 1);
                }
        }
    }
}

TEST_F(VrTraceTest, VertexLinksGrowAndRemovalSearchesAll) {
    VrTraceGraphPtr g = Trace(LineWithSpurs(10, -1, -1));
    VrTraceVertex* v = g->first_vertex;
    VrTraceChain* line = g->first_chain;
    // The line only fills the vector for the moment; the loop puts a new chain in every place.
    std::vector<VrTraceChain*> extra(13, line);
    for (int i = 0; i < 13; ++i) {
        extra[i] = vrAllocZeroed<VrTraceChain>();
        vrVertexAddLink(v, extra[i]);
    }
    // The link of the line itself plus 13 added ones, enough to make the link array grow.
    EXPECT_EQ(v->link_count, 14);
    EXPECT_TRUE(vrVertexRemoveLink(v, extra[12]));
    EXPECT_TRUE(vrVertexReplaceLink(v, extra[9], extra[12]));
    EXPECT_EQ(v->link_count, 13);
    // The line holds place 0, so extra[9] sat in place 10; the replacement takes over that place
    // instead of going to the end.
    EXPECT_EQ(v->links[10], extra[12]);
    EXPECT_FALSE(vrVertexRemoveLink(v, extra[9]));
    // The added chains are not in the graph's list, so they are unlinked and freed here. For
    // extra[9], already replaced, the removal finds nothing and changes nothing.
    for (int i = 0; i < 13; ++i) {
        vrVertexRemoveLink(v, extra[i]);
        vrFree(extra[i]);
    }
    EXPECT_EQ(v->link_count, 1);
    EXPECT_EQ(v->links[0], line);
}

// A hand-made junction of six branches whose last link is a one-step spur.
TEST_F(VrTraceTest, SpurPrunedAtAJunctionOfSixBranches) {
    VrTraceGraphPtr g(vrAllocZeroed<VrTraceGraph>());
    g->min_x = 0;
    g->max_x = 99;
    g->min_row = 0;
    g->max_row = 99;
    // Puts the new vertex at the head of the list; the graph owns it from then on.
    auto vertex = [&](int x, int y) {
        auto* v = vrAllocZeroed<VrTraceVertex>();
        v->x = x;
        v->row = y;
        v->value = 10;
        v->next = g->first_vertex;
        if (v->next) v->next->prev = v;
        g->first_vertex = v;
        return v;
    };
    VrTraceVertex* hub = vertex(50, 50);
    // Builds a straight branch of n steps from the hub in one direction. All steps go into a
    // single block, so n + 1 must not exceed the size of a block.
    auto chain = [&](int code, int n) {
        auto* c = vrAllocZeroed<VrTraceChain>();
        c->next = g->first_chain;
        if (c->next) c->next->prev = c;
        g->first_chain = c;
        c->first_block = c->last_block = vrAllocZeroed<VrChainBlock>();
        c->first_block->steps[0] = {0xFFFF, 10};
        for (int i = 1; i <= n; ++i) c->first_block->steps[i] = {static_cast<std::uint16_t>(code), 10};
        c->step_count = n;
        c->orth_count = code % 2 == 0 ? n : 0;
        c->start = hub;
        // The end vertex is placed by the same offsets as the codes, so the walk in
        // ExpectConsistent comes out right.
        c->end = vertex(50 + n * kDx[code], 50 + n * kDy[code]);
        vrVertexAddLink(hub, c);
        vrVertexAddLink(c->end, c);
        return c;
    };
    // Five branches of twelve steps are long enough to stay; the one-step diagonal added after
    // them takes the last link, place 5.
    for (int code : {0, 1, 2, 3, 4}) chain(code, 12);
    VrTraceChain* spur = chain(5, 1);
    ASSERT_EQ(hub->link_count, 6);
    ASSERT_EQ(hub->links[5], spur);
    vrPruneSpurs(g.get(), 20);
    EXPECT_EQ(hub->link_count, 5);
    EXPECT_EQ(hub->flags & 0x3FF, 1);
    EXPECT_EQ(Chains(g.get()).size(), 5u);
    ExpectConsistent(g.get(), false);
    // The hub still has five links and each tip one, so there is nothing to join and the graph
    // must come through intact.
    vrMergeChains(g.get());
    ExpectConsistent(g.get(), true);
}

// Rays drawn from one hub through the whole raster chain: the hub becomes
// junctions of many branches with short spurs among them.
Pixels Star(int spokes, int length, int hub_x, int hub_y) {
    Pixels p;
    for (int k = 0; k < spokes; ++k) {
        const double a = 2 * M_PI * k / spokes;
        for (int t = 0; t <= length; ++t)
            p.insert({hub_x + static_cast<int>(std::lround(t * std::cos(a))),
                      hub_y + static_cast<int>(std::lround(t * std::sin(a)))});
    }
    // Short stubs around the hub.
    for (int k = 0; k < spokes; ++k) {
        // The half step puts each stub midway between two spokes, where it is too short to be a
        // real branch.
        const double a = 2 * M_PI * (k + 0.5) / spokes;
        for (int t = 0; t <= 2; ++t)
            p.insert({hub_x + static_cast<int>(std::lround(t * std::cos(a))),
                      hub_y + static_cast<int>(std::lround(t * std::sin(a)))});
    }
    return p;
}

TEST_F(VrTraceTest, StarWithManySpokesTracesSoundly) {
    for (int spokes : {5, 8, 12, 16}) {
        SCOPED_TRACE(spokes);
        VrFramePtr f = VrThinning(vrConnect(vrCenterLocate(VrDistTransform(FrameOf(Star(spokes, 40, 60, 60))))));
        VrTraceGraphPtr g = VrTracer(std::move(f));
        ExpectConsistent(g.get(), true);
        // Each spoke has a free end of its own, so there is at least one chain for each; how the
        // hub splits into junctions is left open.
        EXPECT_GE(Chains(g.get()).size(), static_cast<std::size_t>(spokes));
    }
    // The skeleton itself, traced as it stands.
    VrTraceGraphPtr g = Trace(Star(12, 40, 60, 60));
    ExpectConsistent(g.get(), true);
}

// A frame's arrays in its value room go with the frame; arrays made on
// their own (frames filled by hand, or a run given one after the
// distances) are freed, whether the frame is traced or only freed.
TEST_F(VrTraceTest, ArraysInAndOutsideTheFramesRoomAreAllFreed) {
    Pixels diagonal;
    for (int i = 0; i < 12; ++i) diagonal.insert({3 + i, 5 + i});
    // The count is taken before any frame exists, and each case must return to it.
    const std::size_t held = ctx_.heap.live_blocks();
    struct Case {
        const char* name;
        int own;  // runs given an array of their own after the distances (-1: all, by hand)
        bool trace;
    };
    for (const Case& c : {Case{"in the room", 0, true}, Case{"first run outside", 1, true},
                          Case{"every run outside", 12, true}, Case{"all by hand", -1, true},
                          Case{"outside, untraced", 3, false}, Case{"by hand, untraced", -1, false}}) {
        SCOPED_TRACE(c.name);
        {
            VrFramePtr f;
            if (c.own < 0) {
                f = FrameWithValues(FrameWithValuesOf(diagonal, 10));
            } else {
                f = VrDistTransform(FrameOf(diagonal));
                // Makes sure the values really lie in the frame's room; otherwise the cases with
                // arrays of their own would test nothing special.
                ASSERT_EQ(f->value_block, f->room);
                int given = 0;
                for (VrFrameRow* r = f->first_row; r; r = r->next)
                    frame_rows::ForEachRun(r, [&](VrFrameRun& run) {
                        // Each row of the diagonal is one run of one pixel, so own is also the
                        // number of rows changed, and 12 means all of them.
                        if (given == c.own) return;
                        ++given;
                        auto* own = vrAllocZeroed<std::int16_t>(run.length);
                        std::copy(run.values, run.values + run.length, own);
                        // The old array is part of the room, so it is not freed here; only the
                        // pointer changes.
                        run.values = own;
                    });
            }
            if (c.trace) {
                VrTraceGraphPtr g = VrTracer(std::move(f));
                ExpectConsistent(g.get(), true);
                ASSERT_EQ(Chains(g.get()).size(), 1u);
                EXPECT_EQ(Chains(g.get())[0].codes, std::vector<int>(11, 1));
            }
        }
        // The inner block has ended, so frame and graph are both gone by now.
        EXPECT_EQ(ctx_.heap.live_blocks(), held);
    }
}

// Short runs in a frame's layout are read a block of eight values at a
// time, past their ends: the graph matches the one from arrays of their
// own, for runs about the block and word sizes and stretches at either end.
TEST_F(VrTraceTest, RunsInTheLayoutTraceAsArraysOfTheirOwn) {
    using Pattern = bool (*)(int x, int w);
    // In turn: a full row, its last pixel, its first pixel, gaps at every third pixel, and a
    // stretch at either end. For width 8 the fourth gives columns 0, 2, 3, 5, 6 and 7.
    const Pattern patterns[] = {
        [](int, int) { return true; },
        [](int x, int w) { return x == w - 1; },
        [](int x, int) { return x == 0; },
        [](int x, int w) { return x % 3 != 1 || x == w - 1; },
        [](int x, int w) { return x >= w - 9 || x < 2; },
    };
    for (int w : {1, 2, 7, 8, 9, 15, 16, 17, 56, 63, 64, 65, 70}) {
        Pixels box;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) box.insert({10 + x, 20 + y});
        for (std::size_t k = 0; k < std::size(patterns); ++k) {
            SCOPED_TRACE(::testing::Message() << "width " << w << " pattern " << k);
            Values v;
            // Only the middle row has values; the rows around it belong to the shape but hold 0,
            // so anything read from them by mistake would change the graph.
            for (const Pixel& px : box) v[px] = (px.second == 21 && patterns[k](px.first - 10, w)) ? 20 : 0;
            VrFramePtr laid = VrDistTransform(FrameOf(box));
            ASSERT_EQ(laid->value_block, laid->room);
            int row = laid->min_row;
            for (VrFrameRow* r = laid->first_row; r; r = r->next, ++row)
                frame_rows::ForEachRun(r, [&](VrFrameRun& run) {
                    // Written through the existing pointers, so the values stay in the frame's
                    // room, where short runs are read in blocks.
                    for (int i = 0; i < run.length; ++i) run.values[i] = static_cast<std::int16_t>(v[{run.start + i, row}]);
                });
            VrTraceGraphPtr a = VrTracer(std::move(laid));
            VrTraceGraphPtr b = VrTracer(FrameWithValues(v));
            ExpectSameGraph(a.get(), b.get());
        }
    }
}

// A row whose runs come out of column order: cells filled a block at a
// time for one stretch must not cover those of a stretch loaded before it
// (the one-pixel stretch at 12 would reach into the run from 15, whose
// first pixel the pixel below it is reached from). A U shape, so that its
// arms are one object.
TEST_F(VrTraceTest, RunsOutOfColumnOrderTraceAsInOrder) {
    Pixels shape;
    for (int y = 0; y < 3; ++y)
        for (int x : {10, 11, 12, 15, 16, 17, 18, 19}) shape.insert({x, 20 + y});
    for (int x = 10; x <= 19; ++x) shape.insert({x, 23});
    Values v;
    for (const Pixel& px : shape) v[px] = px.second == 21 && (px.first == 12 || px.first >= 15) ? 20 : 0;
    // These pixels join (12,21) upwards and downwards, and (15,22) hangs below the first pixel of
    // the run from 15. If that pixel were lost, the chain into (15,22) would be missing.
    v[{12, 20}] = v[{12, 22}] = v[{15, 22}] = 20;
    VrFramePtr laid = VrDistTransform(FrameOf(shape));
    int row = laid->min_row;
    VrFrameRow* swapped = nullptr;
    for (VrFrameRow* r = laid->first_row; r; r = r->next, ++row) {
        frame_rows::ForEachRun(r, [&](VrFrameRun& run) {
            for (int i = 0; i < run.length; ++i) run.values[i] = static_cast<std::int16_t>(v[{run.start + i, row}]);
        });
        if (row == 21) swapped = r;
    }
    ASSERT_NE(swapped, nullptr);
    ASSERT_EQ(swapped->run_count, 2);
    // Each run keeps its own start and values; only their order within the row changes.
    std::swap(swapped->runs[0], swapped->runs[1]);
    VrTraceGraphPtr a = VrTracer(std::move(laid));
    VrTraceGraphPtr b = VrTracer(FrameWithValues(v));
    ExpectConsistent(a.get(), true);
    ExpectSameGraph(a.get(), b.get());
}

TEST_F(VrTraceTest, OutOfMemoryFreesEverything) {
    // Made before the count, since the list outlives all the attempts.
    VrGrabbedListPtr list = Grab(Star(12, 30, 40, 40));
    const std::size_t held = ctx_.heap.live_blocks();
    bool completed = false;
    // Fails the first allocation, then the second and so on, until a run gets through untouched.
    // Every attempt starts again from the grabbed object because the stages consume their frames.
    // The bound stops the loop if that never happens, and the check at the end then reports it.
    for (long n = 1; !completed && n < 3000; n += 1) {
        ctx_.heap.fail_allocation(n);
        try {
            VrTraceGraphPtr g =
                VrTracer(VrThinning(vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(*list->first))))));
            completed = true;
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
        }
        // Switched off before the check, so that a failure left over cannot strike later
        // allocations.
        ctx_.heap.fail_allocation(0);
        ASSERT_EQ(ctx_.heap.live_blocks(), held) << n;
    }
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace tw::vr
