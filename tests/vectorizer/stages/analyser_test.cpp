/*
 * Checks the analyser's chain classes and section marks on trace graphs built by hand. A test
 * makes an empty graph of a given size, hangs chains with chosen step values on it, runs
 * VrAnalyzer and reads the outcome back from the same records: the class from the chain's flags,
 * the marks from bits in its steps. Values are in tenths of a width class, so 320 is class 32. The
 * graph's size matters, as a small object takes its class by other rules and gets no marks.
 */
#include "vectorizer/stages/analyser.h"

#include <gtest/gtest.h>

#include <vector>

#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

class VrAnalyzTest : public StageTest {
protected:
    VrAnalyzTest() { param_.max_line_width = 64; }

    // The box is inclusive: size 100 gives x 10 to 109 and rows 5 to 104. Section tests use 100,
    // since 50 already counts as small.
    VrTraceGraphPtr Graph(int size) {
        VrTraceGraphPtr g(vrAllocZeroed<VrTraceGraph>());
        g->min_x = 10;
        g->max_x = static_cast<std::int16_t>(10 + size - 1);
        g->min_row = 5;
        g->max_row = static_cast<std::uint16_t>(5 + size - 1);
        return g;
    }
    VrTraceVertex* Vertex(VrTraceGraph* g, int value) {
        auto* v = vrAllocZeroed<VrTraceVertex>();
        v->value = static_cast<std::int16_t>(value);
        v->next = g->first_vertex;
        if (v->next) v->next->prev = v;
        g->first_vertex = v;
        return v;
    }
    // A chain over the given step values (the first is the start vertex's,
    // the last the end vertex's) with code 0 steps unless codes are given.
    VrTraceChain* Chain(VrTraceGraph* g, const std::vector<int>& values, VrTraceVertex* a = nullptr,
                        VrTraceVertex* b = nullptr, std::vector<int> codes = {}) {
        // The codes run parallel to the values; codes[0] is a filler, since entry 0 stores 0xFFFF
        // instead.
        if (codes.empty()) codes.assign(values.size(), 0);
        auto* c = vrAllocZeroed<VrTraceChain>();
        // New chains go to the head of the list, so the chain built first is analysed last.
        c->next = g->first_chain;
        if (c->next) c->next->prev = c;
        g->first_chain = c;
        c->start = a ? a : Vertex(g, values.front());
        c->end = b ? b : Vertex(g, values.back());
        vrVertexAddLink(c->start, c);
        vrVertexAddLink(c->end, c);
        VrChainBlock* block = nullptr;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i % kVrChainBlockSteps == 0) {
                auto* nb = vrAllocZeroed<VrChainBlock>();
                nb->prev = block;
                (block ? block->next : c->first_block) = nb;
                block = c->last_block = nb;
            }
            block->steps[i % kVrChainBlockSteps] = {static_cast<std::uint16_t>(i == 0 ? 0xFFFF : codes[i]),
                                    static_cast<std::uint16_t>(values[i])};
        }
        // Entry 0 belongs to the start vertex and is not a step: 19 values make 18 steps.
        c->step_count = static_cast<int>(values.size()) - 1;
        for (std::size_t i = 1; i < values.size(); ++i) c->orth_count += codes[i] % 2 == 0;
        return c;
    }
    // Starts at step 1: entry 0's code is 0xFFFF, which has the mark bit set without being a mark.
    static std::vector<int> SectionMarks(VrTraceChain* c) {
        std::vector<int> marks;
        for (int i = 1; i <= c->step_count; ++i)
            if (vrChainStep(c, i)->code & kVrStepMark) marks.push_back(i);
        return marks;
    }
    // Looks at values as well as codes, since transition marks sit on values. At entry 0 the value
    // counts but the code does not.
    static bool AnyMark(VrTraceChain* c) {
        for (int i = 0; i <= c->step_count; ++i) {
            const VrChainStep* s = vrChainStep(c, i);
            if ((i > 0 && (s->code & kVrStepMark)) || (s->value & kVrStepMark)) return true;
        }
        return false;
    }
    vrRecogParam param_{};
};

// Lays out head, then the pattern the given number of times, then tail. Repeat({10, 10, 10, 10,
// 20, 40}, 3, {40}) gives 19 values, with the patterns starting at 1, 7 and 13.
std::vector<int> Repeat(std::vector<int> pattern, int times, std::vector<int> head = {}, std::vector<int> tail = {}) {
    std::vector<int> v = head;
    for (int k = 0; k < times; ++k) v.insert(v.end(), pattern.begin(), pattern.end());
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

TEST_F(VrAnalyzTest, GraphWithoutChainsIsUnchanged) {
    VrTraceGraphPtr g = Graph(100);
    VrTraceVertex* v = Vertex(g.get(), 30);
    EXPECT_EQ(VrAnalyzer(g.get(), param_), g.get());
    EXPECT_EQ(g->first_vertex, v);
    EXPECT_EQ(v->flags, 0);
    EXPECT_EQ(VrAnalyzer(nullptr, param_), nullptr);
}

TEST_F(VrAnalyzTest, SmallObjectsGetClassTwoOrZeroAndNoMarks) {
    VrTraceGraphPtr g = Graph(50);
    VrTraceChain* thin = Chain(g.get(), std::vector<int>(11, 10));
    VrTraceChain* thick = Chain(g.get(), {60, 60, 60, 60, 60, 60});
    // The class is the top four bits of the flags; the low bits 0x0123 must survive, hence 0x2123
    // for class 2.
    thin->flags = thick->flags = 0x0123;
    VrAnalyzer(g.get(), param_);
    EXPECT_EQ(thin->flags, 0x2123);
    EXPECT_EQ(thick->flags, 0x0123);
    EXPECT_FALSE(AnyMark(thin));
    EXPECT_FALSE(AnyMark(thick));
    // A caller's small-object maximum covering the object: class 2 throughout.
    param_.small_max = 60;
    VrAnalyzer(g.get(), param_);
    EXPECT_EQ(vrChainClass(thick), 2);
}

TEST_F(VrAnalyzTest, ShortChainsAndUnclearWidthsGetClassZero) {
    struct Case {
        const char* name;
        std::vector<int> values;
    };
    // The second case has 100, 150, 200 and 250 three times each, so no class occurs more than
    // three times. In the third, 330 is class 33, one above the limit of 64 / 2 = 32.
    const std::vector<Case> cases = {
        {"no longer than its end widths", std::vector<int>(9, 50)},
        {"mode count of three", {50, 100, 100, 100, 150, 150, 150, 200, 200, 200, 250, 250, 250, 50}},
        {"mode class above half the line width", std::vector<int>(80, 330)},
        {"too few steps in the width range", Repeat({40, 40, 200, 200, 200, 200, 200}, 3, {40})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrTraceGraphPtr g = Graph(100);
        VrTraceChain* chain = Chain(g.get(), c.values);
        VrAnalyzer(g.get(), param_);
        EXPECT_EQ(vrChainClass(chain), 0);
        EXPECT_FALSE(AnyMark(chain));
    }
}

TEST_F(VrAnalyzTest, SectionFromTheFirstStepToTheEndKeepsClassTwoWithoutMarks) {
    VrTraceGraphPtr g = Graph(100);
    VrTraceChain* c = Chain(g.get(), std::vector<int>(80, 320));  // class 32: just within 64 / 2
    VrAnalyzer(g.get(), param_);
    EXPECT_EQ(vrChainClass(c), 2);
    EXPECT_FALSE(AnyMark(c));
}

// Sections of width class 1 between steps of class 4: marks at each
// section's first step and, for an ending step with code 0, its last step.
TEST_F(VrAnalyzTest, SectionMarks) {
    {
        VrTraceGraphPtr g = Graph(100);
        // Steps 1 to 5 form the first section: four of 10 and the 20 that leads out of it. Step 6
        // at 40 lies outside, and the pattern restarts at 7 and 13.
        VrTraceChain* c = Chain(g.get(), Repeat({10, 10, 10, 10, 20, 40}, 3, {40}));
        VrAnalyzer(g.get(), param_);
        EXPECT_EQ(vrChainClass(c), 1);
        EXPECT_EQ(SectionMarks(c), (std::vector<int>{1, 5, 7, 11, 13, 17}));
    }
    {
        // The same with vertical steps out of the sections: the marks move onto them.
        std::vector<int> values = Repeat({10, 10, 10, 10, 20, 40}, 3, {40});
        std::vector<int> codes(values.size(), 0);
        // These are the steps at 40 right after each section, so the closing marks move from 5, 11
        // and 17 to 6, 12 and 18.
        for (int i : {6, 12, 18}) codes[i] = 2;
        VrTraceGraphPtr g = Graph(100);
        VrTraceChain* c = Chain(g.get(), values, nullptr, nullptr, codes);
        VrAnalyzer(g.get(), param_);
        EXPECT_EQ(SectionMarks(c), (std::vector<int>{1, 6, 7, 12, 13, 18}));
    }
    {
        // Widths changing by 3 tenths per unit length: no section, class 0.
        VrTraceGraphPtr g = Graph(100);
        VrTraceChain* c = Chain(g.get(), Repeat({10, 10, 10, 10, 24, 40}, 3, {40}));
        VrAnalyzer(g.get(), param_);
        EXPECT_EQ(vrChainClass(c), 0);
        EXPECT_EQ(SectionMarks(c), std::vector<int>{});
    }
}

TEST_F(VrAnalyzTest, JunctionZonesButNotOnALoop) {
    const std::vector<int> values = Repeat({10, 10, 10, 10, 20, 40}, 3, {40});
    {
        // A junction at the start: the first mark moves past its zone (28 units).
        VrTraceGraphPtr g = Graph(100);
        VrTraceVertex* junction = Vertex(g.get(), 40);
        VrTraceChain* c = Chain(g.get(), values, junction);
        // Two more chains bring the vertex to three links, which makes it a junction. The first
        // mark goes from 1 to 3, and the later ones stay.
        for (int i = 0; i < 2; ++i) Chain(g.get(), {40, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, junction);
        VrAnalyzer(g.get(), param_);
        EXPECT_EQ(vrChainClass(c), 1);
        EXPECT_EQ(SectionMarks(c), (std::vector<int>{3, 5, 7, 11, 13, 17}));
    }
    {
        VrTraceGraphPtr g = Graph(100);
        VrTraceVertex* loop = Vertex(g.get(), 40);
        // One chain linked twice to its vertex is no junction, so the marks equal those of the
        // plain chain.
        VrTraceChain* c = Chain(g.get(), values, loop, loop);
        ASSERT_EQ(loop->link_count, 2);
        VrAnalyzer(g.get(), param_);
        EXPECT_EQ(SectionMarks(c), (std::vector<int>{1, 5, 7, 11, 13, 17}));
    }
}

TEST_F(VrAnalyzTest, TransitionMarksStayOnValues) {
    VrTraceGraphPtr g = Graph(100);
    VrTraceChain* c = Chain(g.get(), Repeat({10, 10, 10, 10, 20, 40, 40, 40}, 3, {40}));
    VrAnalyzer(g.get(), param_);
    for (int i = 0; i <= c->step_count; ++i) {
        const VrChainStep* s = vrChainStep(c, i);
        // A mark goes into the top bit of a value. With that bit removed, the width must still be
        // one of the three put in.
        const int v = s->value & 0x7FFF;
        EXPECT_TRUE(v == 10 || v == 20 || v == 40) << i;
    }
    EXPECT_EQ(vrChainStep(c, 0)->code, 0xFFFF);
}

// The histogram keeps 366 width classes: a class first met after that many
// others is not counted, however long it runs. A chain that overflowed
// leaves nothing behind for the next one.
TEST_F(VrAnalyzTest, WidthClassesMetPastTheHistogramsRoomAreNotCounted) {
    auto values = [](int distinct) {
        std::vector<int> v;
        for (int k = 0; k < distinct; ++k) v.push_back(10 * (100 + k));  // one step of each class from 100 on
        v.insert(v.end(), 30, 20);  // then a run of class 2
        return v;
    };
    for (const int distinct : {365, 366}) {
        SCOPED_TRACE(distinct);
        VrTraceGraphPtr g = Graph(100);
        VrTraceChain* after = Chain(g.get(), values(365));  // analysed last
        VrTraceChain* c = Chain(g.get(), values(distinct));
        VrAnalyzer(g.get(), param_);
        // Class 2 is the 366th class after 365 others and still fits; after 366 it is the 367th
        // and is left out. No counted class then occurs more than once, so there is no section.
        EXPECT_EQ(vrChainClass(c), distinct == 365 ? 1 : 0);
        // The run starts at entry 365 and goes on to the chain's end, so it has an opening mark
        // and no closing one.
        EXPECT_EQ(SectionMarks(c), distinct == 365 ? std::vector<int>{365} : std::vector<int>{});
        EXPECT_EQ(vrChainClass(after), 1);
        EXPECT_EQ(SectionMarks(after), std::vector<int>{365});
    }
}

TEST_F(VrAnalyzTest, OutOfMemoryForTheHistogram) {
    VrTraceGraphPtr g = Graph(100);
    Chain(g.get(), std::vector<int>(30, 100));
    // Armed after the graph is built, so the first allocation to fail is one the analyser makes.
    ctx_.heap.fail_allocation(1);
    try {
        VrAnalyzer(g.get(), param_);
        ADD_FAILURE();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "VrAnalyzer - Insufficient memory");
    }
}

}  // namespace
}  // namespace tw::vr
