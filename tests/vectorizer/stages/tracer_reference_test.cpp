// The tracer against a plain tracing of the same skeleton: pixels looked up
// in a map one at a time, each step appended on its own, then the same
// pruning and merging. Records, their order and every step must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/stages/tracer.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

// Builds the graph run by run, top to bottom and left to right. A pixel is either made a vertex or
// reached by exactly one chain, and its cell remembers which, so that the next row can continue
// from it. The object only fills the graph it is given; pruning and merging are left to the
// caller.
class PlainTracer {
public:
    PlainTracer(VrTraceGraph* g, const Values& values) : g_(g) {
        // Pixels whose value is 0 in 16 bits get no cell, so Has is false for thinned pixels just
        // as for those outside the shape.
        for (const auto& [px, v] : values)
            if (static_cast<std::int16_t>(v) != 0) cells_[{px.second, px.first}] = {kPlain, static_cast<std::int16_t>(v)};
    }

    void Trace() {
        // cells_ is ordered by row and then x, so comparing with the last run of the row is enough
        // to join neighbouring pixels.
        std::map<int, std::vector<std::pair<int, int>>> runs;  // row: (x0, x1)
        for (const auto& [at, cell] : cells_) {
            auto& row = runs[at.first];
            if (!row.empty() && row.back().second == at.second - 1)
                row.back().second = at.second;
            else
                row.push_back({at.second, at.second});
        }
        for (const auto& [row, list] : runs)
            for (auto [x0, x1] : list) TraceRun(row, x0, x1);
    }

private:
    // A cell starts as kPlain and changes once, either to kVertex in MakeVertex or to kReached in
    // Step.
    enum { kPlain = 1, kVertex, kReached };
    struct Cell {
        int state = 0;
        std::int16_t value = 0;
        VrTraceVertex* vertex = nullptr;
        VrTraceChain* chain = nullptr;
    };

    bool Has(int x, int row) const { return cells_.count({row, x}) != 0; }
    // The pixel must exist: a missing one makes map::at throw instead of adding an empty cell that
    // Has would then report.
    Cell& At(int x, int row) { return cells_.at({row, x}); }

    // The graph stores just the head of each list here, so the tail is kept by this class.
    // Appending keeps records in the order of creation, which the comparison depends on.
    template <class T>
    void Append(T*& head, T*& tail, T* r) {
        r->prev = tail;
        (tail ? tail->next : head) = r;
        tail = r;
    }

    // Opens a new zeroed block when there is none or the last one is full, so the places after the
    // last step read as value 0, the mark of the end.
    void AppendStep(VrTraceChain* c, std::uint16_t code, std::uint16_t value) {
        if (!c->last_block || c->last_fill == kVrChainBlockSteps) {
            auto* b = vrAllocZeroed<VrChainBlock>();
            b->prev = c->last_block;
            (c->last_block ? c->last_block->next : c->first_block) = b;
            c->last_block = b;
            c->last_fill = 0;
        }
        c->last_block->steps[c->last_fill] = {code, value};
        // A step of value 0 would not advance the fill and the next one would overwrite it.
        if (value != 0) ++c->last_fill;
    }

    // Does nothing on a pixel that is already a vertex or already reached, so it has to be called
    // before any Step into that pixel.
    void MakeVertex(int x, int row) {
        Cell& c = At(x, row);
        if (c.state != kPlain) return;
        auto* v = vrAllocZeroed<VrTraceVertex>();
        v->x = x;
        v->row = row;
        v->value = c.value;
        Append(g_->first_vertex, vertex_tail_, v);
        c.state = kVertex;
        c.vertex = v;
    }

    // Moves from the source pixel to a neighbour in direction code: 0 right, 1 down-right, 2 down,
    // 3 down-left, 4 left. A vertex as source opens a new chain; any other source must have been
    // reached before, since its chain is the one continued. A vertex as target closes the chain.
    // If both ends are the same vertex, it gets two links to that chain.
    void Step(int sx, int srow, int tx, int trow, std::uint16_t code) {
        Cell& src = At(sx, srow);
        Cell& dst = At(tx, trow);
        VrTraceChain* chain = src.chain;
        if (src.state == kVertex) {
            chain = vrAllocZeroed<VrTraceChain>();
            Append(g_->first_chain, chain_tail_, chain);
            chain->start = src.vertex;
            vrVertexAddLink(src.vertex, chain);
            // Step 0 is no movement: it carries the marker 0xFFFF and the value of the start
            // vertex, and step_count leaves it out.
            AppendStep(chain, 0xFFFF, static_cast<std::uint16_t>(src.vertex->value));
        }
        ++chain->step_count;
        // Even codes are the horizontal and vertical directions, odd ones the diagonals.
        if (code % 2 == 0) ++chain->orth_count;
        std::uint16_t value;
        if (dst.state == kVertex) {
            chain->end = dst.vertex;
            vrVertexAddLink(dst.vertex, chain);
            value = static_cast<std::uint16_t>(dst.vertex->value);
        } else {
            value = static_cast<std::uint16_t>(dst.value);
            dst.state = kReached;
            dst.chain = chain;
        }
        AppendStep(chain, code, value);
    }

    // Links a run to the row above, then along itself; links to the row below are made when that
    // row is traced. The order of the calls fixes the order of chains and links, so swapping two
    // of them changes the graph that is compared.
    void TraceRun(int y, int x0, int x1) {
        const int u = y - 1, d = y + 1;
        // The diagonal neighbours just past the two ends; U and L tell whether anything lies
        // directly above or below the run.
        const bool UL = Has(x0 - 1, u), UR = Has(x1 + 1, u), LL = Has(x0 - 1, d), LR = Has(x1 + 1, d);
        bool U = false, L = false;
        for (int x = x0; x <= x1; ++x) {
            U = U || Has(x, u);
            L = L || Has(x, d);
        }
        if (x0 == x1) {
            const int x = x0;
            if (UL && UR && !U) {
                // Two branches from above meet here and both end in this vertex.
                MakeVertex(x, y);
                Step(x - 1, u, x, y, 1);
                Step(x + 1, u, x, y, 3);
            } else if (!UL && !U && !UR) {
                MakeVertex(x, y);
            } else {
                // Entered from above, the pixel is a vertex if nothing continues below or if two
                // separate branches do; otherwise the chain passes through. This must come before
                // the step, which marks the pixel as reached.
                if ((!LL && !L && !LR) || (LL && LR && !L)) MakeVertex(x, y);
                // One way in is enough: a pixel directly above wins over the diagonal ones, which
                // touch it.
                if (U)
                    Step(x, u, x, y, 2);
                else if (UL)
                    Step(x - 1, u, x, y, 1);
                else
                    Step(x + 1, u, x, y, 3);
            }
            return;
        }
        if (U || L) {
            if (Has(x0, u)) {
                MakeVertex(x0, y);
                Step(x0, u, x0, y, 2);
            } else if (Has(x0, d)) {
                MakeVertex(x0, y);
                if (UL) Step(x0 - 1, u, x0, y, 1);
            } else if (UL && LL) {
                MakeVertex(x0, y);
                Step(x0 - 1, u, x0, y, 1);
            } else if (UL) {
                Step(x0 - 1, u, x0, y, 1);
            } else {
                // The run is walked from left to right, so its first pixel needs a chain to
                // continue or has to be a vertex that starts one.
                MakeVertex(x0, y);
            }
            if (Has(x1, u)) {
                // The step down into x1 is made by the loop below, together with those of the
                // inner pixels.
                MakeVertex(x1, y);
            } else if (Has(x1, d)) {
                MakeVertex(x1, y);
                if (UR) Step(x1 + 1, u, x1, y, 3);
            } else if (UR) {
                MakeVertex(x1, y);
                Step(x1 + 1, u, x1, y, 3);
            } else if (!LR) {
                MakeVertex(x1, y);
            }
            // Vertices go wherever the run touches the row above or below, and each is made before
            // the horizontal step that ends in it.
            for (int x = x0 + 1; x <= x1; ++x) {
                if (Has(x, u)) {
                    MakeVertex(x, y);
                    Step(x, u, x, y, 2);
                } else if (Has(x, d)) {
                    MakeVertex(x, y);
                }
                Step(x - 1, y, x, y, 0);
            }
            return;
        }
        // Nothing lies directly above or below, so vertices can occur at the two ends alone. If
        // both ends come from above, the chains meet at x0; if both lead down, two chains start at
        // x1. A ring thus gets one vertex in its top run and one in its bottom run.
        if ((!LL && !UL) || (LL && UL) || (UL && UR && !LL && !LR)) MakeVertex(x0, y);
        if ((!UR && !LR) || (UR && LR) || (LL && LR && !UL && !UR)) MakeVertex(x1, y);
        // True means walking from right to left. The walk has to start at an end that is a vertex
        // or was just reached from above: with UR alone that is x1, with UL alone x0.
        bool downward;
        if (UL) {
            Step(x0 - 1, u, x0, y, 1);
            if (UR) Step(x1 + 1, u, x1, y, 3);
            downward = UR && !LR;
        } else if (UR) {
            Step(x1 + 1, u, x1, y, 3);
            downward = true;
        } else {
            downward = LL;
        }
        if (downward)
            for (int x = x1; x > x0; --x) Step(x, y, x - 1, y, 4);
        else
            for (int x = x0; x < x1; ++x) Step(x, y, x + 1, y, 0);
    }

    VrTraceGraph* g_;
    std::map<std::pair<int, int>, Cell> cells_;  // (row, x)
    VrTraceVertex* vertex_tail_ = nullptr;
    VrTraceChain* chain_tail_ = nullptr;
};

// Thick strokes and discs at random, some wider than 64 pixels, so that
// skeleton runs and frame runs of every length occur.
Pixels RandomShapes(std::mt19937& rng) {
    // Every draw goes through the one generator, so the seed fixes all shapes and the order of the
    // draws matters.
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    Pixels p;
    const int shapes = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < shapes; ++k) {
        const double x0 = u(5, 195), y0 = u(5, 115), x1 = u(5, 195), y1 = u(5, 115);
        const double r = rng() % 4 == 0 ? u(4, 40) : u(0.5, 4);
        const bool disc = rng() % 5 == 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                double dx = x - x0, dy = y - y0;
                if (!disc) {
                    const double lx = x1 - x0, ly = y1 - y0, len2 = lx * lx + ly * ly;
                    // The nearest point of the stroke's axis, held between its ends, which makes
                    // the ends round; a stroke of length 0 becomes a disc.
                    const double t = len2 > 0 ? std::clamp((dx * lx + dy * ly) / len2, 0.0, 1.0) : 0.0;
                    dx -= t * lx;
                    dy -= t * ly;
                }
                if (dx * dx + dy * dy <= r * r) p.insert({x + 1000, y + 500});
            }
    }
    return p;
}

std::vector<VrTraceChain*> ChainList(VrTraceGraph* g) {
    std::vector<VrTraceChain*> out;
    for (VrTraceChain* c = g->first_chain; c; c = c->next) out.push_back(c);
    return out;
}

// Pointers differ between the two graphs, so chains are compared by their position in the list.
void ExpectSameGraph(VrTraceGraph* a, VrTraceGraph* b) {
    const std::vector<VrTraceChain*> ca = ChainList(a), cb = ChainList(b);
    ASSERT_EQ(ca.size(), cb.size());
    auto index = [](const std::vector<VrTraceChain*>& list, VrTraceChain* c) {
        return std::find(list.begin(), list.end(), c) - list.begin();
    };
    for (std::size_t i = 0; i < ca.size(); ++i) {
        SCOPED_TRACE(i);
        VrTraceChain* x = ca[i];
        VrTraceChain* y = cb[i];
        ASSERT_EQ(x->step_count, y->step_count);
        EXPECT_EQ(x->orth_count, y->orth_count);
        EXPECT_EQ(x->flags, y->flags);
        EXPECT_EQ(std::make_pair(x->start->x, x->start->row), std::make_pair(y->start->x, y->start->row));
        EXPECT_EQ(std::make_pair(x->end->x, x->end->row), std::make_pair(y->end->x, y->end->row));
        // Goes one step past the last, so that both chains must also end alike.
        for (int s = 0; s <= x->step_count + 1; ++s) {
            const VrChainStep* sx = vrChainStep(x, s);
            const VrChainStep* sy = vrChainStep(y, s);
            ASSERT_EQ(sx == nullptr, sy == nullptr) << s;
            if (!sx) break;
            EXPECT_EQ(sx->code, sy->code) << s;
            EXPECT_EQ(sx->value, sy->value) << s;
        }
    }
    VrTraceVertex* v = a->first_vertex;
    VrTraceVertex* w = b->first_vertex;
    for (; v && w; v = v->next, w = w->next) {
        EXPECT_EQ(std::make_pair(v->x, v->row), std::make_pair(w->x, w->row));
        EXPECT_EQ(v->value, w->value);
        EXPECT_EQ(v->flags, w->flags);
        ASSERT_EQ(v->link_count, w->link_count);
        for (int k = 0; k < v->link_count; ++k) EXPECT_EQ(index(ca, v->links[k]), index(cb, w->links[k]));
    }
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(w, nullptr);
}

class VrTraceReferenceTest : public StageTest {};

TEST_F(VrTraceReferenceTest, RandomSkeletonsTraceAsThePlainWalk) {
    std::mt19937 rng(46);
    int objects = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        VrGrabbedListPtr list = Grab(RandomShapes(rng));
        ASSERT_TRUE(list);
        for (VrGrabbedObject* o = list->first; o; o = o->next) {
            VrFramePtr frame = VrThinning(vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(*o)))));
            ASSERT_TRUE(frame);
            // The plain graph is built first because VrTracer takes the frame over.
            VrTraceGraphPtr plain(vrAllocZeroed<VrTraceGraph>());
            plain->pixel_count = frame->pixel_count;
            plain->min_x = frame->min_x;
            plain->max_x = frame->max_x;
            plain->min_row = frame->min_row;
            plain->max_row = frame->max_row;
            PlainTracer(plain.get(), ValuesOf(frame.get())).Trace();
            const int w = frame->max_x - frame->min_x + 1, h = frame->max_row - frame->min_row + 1;
            // The limit for spurs depends on the object's box: 10 up to 50 by 50 pixels, 20 if
            // either side is larger.
            vrPruneSpurs(plain.get(), (w <= 50 && h <= 50) ? 10 : 20);
            vrMergeChains(plain.get());

            VrTraceGraphPtr traced = VrTracer(std::move(frame));
            ASSERT_TRUE(traced);
            ExpectSameGraph(traced.get(), plain.get());
            ++objects;
        }
    }
    // More objects than rounds, so the comparisons cannot pass by having had nothing to compare.
    EXPECT_GT(objects, 60);
}

}  // namespace
}  // namespace tw::vr
