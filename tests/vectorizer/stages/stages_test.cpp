// The raster stages run end to end over random shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "vectorizer/stages/analyser.h"
#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/stages/tracer.h"
#include "vectorizer/stages/vectorizers.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/record_print.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

class VrStagesTest : public StageTest {};

Pixels RandomShape(std::mt19937& rng, int w, int h) {
    Pixels p;
    std::uniform_int_distribution<int> cx(0, w - 1), cy(0, h - 1), r(1, 6), kind(0, 2);
    for (int k = 0; k < 10; ++k) {
        const int x = cx(rng), y = cy(rng), rr = r(rng);
        switch (kind(rng)) {
            case 0:  // disc
                for (int dy = -rr; dy <= rr; ++dy)
                    for (int dx = -rr; dx <= rr; ++dx)
                        if (dx * dx + dy * dy <= rr * rr) p.insert({x + dx + 20, y + dy + 20});
                break;
            case 1: {  // thick line to another point
                const int x2 = cx(rng), y2 = cy(rng), n = std::max(std::abs(x2 - x), std::abs(y2 - y)) + 1;
                for (int t = 0; t <= n; ++t)
                    for (int d = 0; d < rr / 2 + 1; ++d)
                        p.insert({x + (x2 - x) * t / n + d + 20, y + (y2 - y) * t / n + 20});
                break;
            }
            default:  // ring
                for (int a = 0; a < 360; a += 2) {
                    const double rad = a * 3.14159265358979 / 180;
                    p.insert({x + 20 + static_cast<int>(std::lround(rr * 2 * std::cos(rad))),
                              y + 20 + static_cast<int>(std::lround(rr * 2 * std::sin(rad)))});
                }
        }
    }
    return p;
}

std::string Dump(VrTraceGraph* g) {
    std::ostringstream out;
    for (VrTraceChain* c = g->first_chain; c; c = c->next) {
        out << "C " << c->flags << ' ' << c->start->x << ',' << c->start->row << ' ' << c->end->x << ',' << c->end->row
            << ' ' << c->step_count << ':';
        for (int i = 0; i <= c->step_count; ++i) out << ' ' << vrChainStep(c, i)->code << '/' << vrChainStep(c, i)->value;
        out << '\n';
    }
    for (VrTraceVertex* v = g->first_vertex; v; v = v->next)
        out << "V " << v->x << ',' << v->row << ' ' << v->value << ' ' << v->link_count << ' ' << v->flags << '\n';
    return out.str();
}

// An object through every raster stage, the tracer and the analyser.
VrTraceGraphPtr Traced(const VrGrabbedObject& o, const vrRecogParam& param) {
    VrTraceGraphPtr g = VrTracer(VrThinning(vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(o))))));
    VrAnalyzer(g.get(), param);
    return g;
}

// Every object of the pixels traced and handed to fn(graph, param), which
// gives the object's text.
template <class F>
std::vector<std::string> PerObject(const Pixels& p, F&& fn) {
    vrRecogParam param{};
    param.max_line_width = 64;
    std::vector<std::string> out;
    VrGrabbedListPtr list = Grab(p);
    if (!list) return out;
    for (VrGrabbedObject* o = list->first; o; o = o->next) out.push_back(fn(Traced(*o, param), param));
    return out;
}

std::vector<std::string> RunAll(const Pixels& p) {
    return PerObject(p, [](VrTraceGraphPtr g, const vrRecogParam&) {
        // Every chain ends at vertices that list it; after merging a vertex
        // has one link or three and more, a loop's vertex two.
        for (VrTraceChain* c = g->first_chain; c; c = c->next) {
            EXPECT_TRUE(std::count(c->start->links, c->start->links + c->start->link_count, c));
            EXPECT_TRUE(std::count(c->end->links, c->end->links + c->end->link_count, c));
        }
        for (VrTraceVertex* v = g->first_vertex; v; v = v->next) {
            if (v->link_count == 2) {
                EXPECT_EQ(v->links[0], v->links[1]);
                EXPECT_EQ(v->links[0]->start, v->links[0]->end);
            }
            for (int i = 0; i < v->link_count; ++i)
                EXPECT_TRUE(v->links[i]->start == v || v->links[i]->end == v);
        }
        return Dump(g.get());
    });
}

TEST_F(VrStagesTest, RandomShapesGiveSoundAndRepeatableGraphs) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 60; ++trial) {
        const int size = trial % 3 == 0 ? 120 : 40;
        const Pixels p = RandomShape(rng, size, size);
        const auto first = RunAll(p);
        EXPECT_EQ(RunAll(p), first);
    }
    EXPECT_EQ(ctx_.heap.live_blocks(), 0u);
}

// The object pipeline vouches for a frame while it goes from stage to
// stage, and the stages then skip checking their span table and value
// layout against it: every object traces as it does checked.
TEST_F(VrStagesTest, VouchedFramesTraceAsCheckedOnes) {
    std::mt19937 rng(5907);
    vrRecogParam param{};
    param.max_line_width = 64;
    int objects = 0;
    for (int trial = 0; trial < 30; ++trial) {
        VrGrabbedListPtr list = Grab(RandomShape(rng, trial % 3 == 0 ? 120 : 40, 40));
        ASSERT_TRUE(list);
        for (VrGrabbedObject* o = list->first; o; o = o->next, ++objects) {
            const std::string checked = Dump(Traced(*o, param).get());
            VrFramePtr f = VrFrameCreator(*o);
            VrTraceGraphPtr g;
            {
                const frame_rows::Vouch vouch(f.get());
                g = VrTracer(VrThinning(vrConnect(vrCenterLocate(VrDistTransform(std::move(f))))));
            }
            VrAnalyzer(g.get(), param);
            EXPECT_EQ(Dump(g.get()), checked) << trial;
        }
    }
    EXPECT_GT(objects, 30);
}

// Every object of the pixels through all stages and the CAD vectorizer: the
// traced graph and the records made, as text.
std::vector<std::string> Vectorized(const Pixels& p) {
    return PerObject(p, [](VrTraceGraphPtr g, const vrRecogParam& param) {
        std::string text = Dump(g.get());
        VrObject* obj = vrCadVectorizer(std::move(g), param);
        for (VrRecord* const chain : obj->chains)
            for (const VrRecord* r = chain; r; r = r->next) text += vrFormatRecord(r) + '\n';
        vrFreeVrObject(obj);
        return text;
    });
}

// The frame creator, the tracer and the vectorizer keep buffers in the
// context between objects: objects of every size in one context, also
// right after a trace or a vectorizing that failed half way, come out as
// each does in a context of its own.
TEST_F(VrStagesTest, BuffersKeptBetweenObjectsChangeNothing) {
    std::mt19937 rng(4647);
    std::vector<Pixels> shapes;
    for (int i = 0; i < 40; ++i) shapes.push_back(RandomShape(rng, i % 5 == 0 ? 160 : 6 + i, 10 + i % 7));
    std::vector<std::vector<std::string>> alone;
    for (const Pixels& p : shapes) {
        VrContext own(Config());
        VrContextScope scope(own);
        alone.push_back(Vectorized(p));
    }
    vrRecogParam param{};
    param.max_line_width = 64;
    int failed = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (i % 4 == 1) {
            // A wide object whose trace or vectorizing runs out of memory.
            VrGrabbedListPtr list = Grab(shapes[(i + 3) % shapes.size()]);
            ASSERT_TRUE(list);
            VrFramePtr f = VrThinning(vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(*list->first)))));
            try {
                if (i % 8 == 1) {
                    ctx_.heap.fail_allocation(6);
                    VrTracer(std::move(f));
                } else {
                    VrTraceGraphPtr g = VrTracer(std::move(f));
                    VrAnalyzer(g.get(), param);
                    ctx_.heap.fail_allocation(4);
                    vrCadVectorizer(std::move(g), param);
                }
            } catch (const VrFatalError&) {
                ++failed;
            }
            ctx_.heap.fail_allocation(0);
        }
        EXPECT_EQ(Vectorized(shapes[i]), alone[i]) << i;
    }
    EXPECT_GT(failed, 5);
    EXPECT_EQ(ctx_.heap.live_blocks(), 0u);
}

// Columns past 32767 wrap the frame's signed 16-bit bounds; the stages read
// them as unsigned columns.
TEST_F(VrStagesTest, ObjectsBeyondColumn32767) {
    for (int x0 : {32700, 40000, 65400}) {
        SCOPED_TRACE(x0);
        Pixels p;
        for (int x = x0; x < x0 + 120; ++x)
            for (int y = 3; y < 6; ++y) p.insert({x, y});
        VrGrabbedListPtr list = Grab(p);
        ASSERT_TRUE(list);
        VrTraceGraphPtr g =
            VrTracer(VrThinning(vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(*list->first))))));
        vrRecogParam param{};
        param.max_line_width = 64;
        VrAnalyzer(g.get(), param);
        ASSERT_NE(g->first_chain, nullptr);
        for (VrTraceVertex* v = g->first_vertex; v; v = v->next) {
            EXPECT_GE(v->x, x0);
            EXPECT_LT(v->x, x0 + 120);
            EXPECT_EQ(v->row, 4);
        }
    }
}

// The tracer on shapes that did not go through thinning (every pixel a
// skeleton pixel): the graph must still hang together.
TEST_F(VrStagesTest, TracerOnUnthinnedShapes) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 400; ++trial) {
        Pixels p;
        std::bernoulli_distribution black(0.2 + 0.1 * (trial % 7));
        const int n = 5 + trial % 25;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (black(rng)) p.insert({x + 2, y});
        VrGrabbedListPtr list = Grab(p);
        if (!list) continue;
        for (VrGrabbedObject* o = list->first; o; o = o->next) {
            VrFramePtr f = VrFrameCreator(*o);
            for (VrFrameRow* r = f->first_row; r; r = r->next)
                frame_rows::ForEachRun(r, [](VrFrameRun& run) {
                    run.values = vrAllocZeroed<std::int16_t>(run.length);
                    std::fill(run.values, run.values + run.length, std::int16_t{10});
                });
            VrTraceGraphPtr g = VrTracer(std::move(f));
            std::set<VrTraceChain*> chains;
            for (VrTraceChain* c = g->first_chain; c; c = c->next) chains.insert(c);
            for (VrTraceChain* c = g->first_chain; c; c = c->next) {
                ASSERT_TRUE(c->start && c->end);
                EXPECT_TRUE(std::count(c->start->links, c->start->links + c->start->link_count, c));
                EXPECT_TRUE(std::count(c->end->links, c->end->links + c->end->link_count, c));
            }
            for (VrTraceVertex* v = g->first_vertex; v; v = v->next)
                for (int i = 0; i < v->link_count; ++i) EXPECT_TRUE(chains.count(v->links[i]));
        }
    }
    EXPECT_EQ(ctx_.heap.live_blocks(), 0u);
}

}  // namespace
}  // namespace tw::vr
