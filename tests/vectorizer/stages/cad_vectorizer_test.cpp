// The CAD vectorizer on analysed graphs built by hand: line and raw
// stretches, cuts at 998 corners, circles, the vertex and closing passes,
// and its clean unwinding from every allocation failure.
#include <cmath>
#include <random>
#include <set>
#include <tuple>

#include "vectorizer/stages/vectorizer_fixture.h"
#include "vectorizer/stages/vectorizers.h"
#include "vectorizer/store/recog_params.h"

namespace tw::vr {
namespace {

using namespace vec_testing;

// Copies the object's list of one record type into a vector in list order; the tests index it to
// tell which record came first. The records stay the object's, so the pointers die with the next
// Run.
std::vector<VrRecord*> Records(VrObject* o, int type) {
    std::vector<VrRecord*> out;
    for (VrRecord* r = o->chains[type]; r; r = r->next) out.push_back(r);
    return out;
}

// Passes a sample count of four per pixel of path length plus one, 121 for a 30 px line, so that
// neighbouring samples are closer than a pixel.
Path Line(int x0, int y0, int x1, int y1) {
    return Trace([&](double t) { return std::pair<double, double>(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t); }, 0, 1,
                 4 * (std::abs(x1 - x0) + std::abs(y1 - y0)) + 1);
}

Path Arc(double cx, double cy, double r, double a0, double a1) {
    return Trace([&](double t) { return std::pair<double, double>(cx + r * std::cos(t), cy + r * std::sin(t)); }, a0,
                 a1, 8000);
}

class CadVecTest : public VecTest {
protected:
    CadVecTest() : param_(vrCreateVrRecogParam(1)) { param_->small_max = 0; }
    ~CadVecTest() override {
        vrFreeVrObject(obj_);
        vrFreeVrRecogParam(param_);
    }
    // Takes the graph out of the builder and keeps the result until the next call or the end of
    // the test. Records of an earlier run are freed here and must not be read after it.
    VrObject* Run(GraphBuilder& g) {
        vrFreeVrObject(obj_);
        obj_ = vrCadVectorizer(g.Take(), *param_);
        return obj_;
    }
    vrRecogParam* param_;
    VrObject* obj_ = nullptr;
};

TEST_F(CadVecTest, StraightChainBetweenTwoEnds) {
    GraphBuilder g(50, 80, 18, 22);
    VrTraceVertex* a = g.Vertex(50, 20, 20);
    VrTraceVertex* b = g.Vertex(80, 20, 20);
    g.PathChain(a, b, 2, Line(50, 20, 80, 20), {20});
    VrObject* o = Run(g);
    EXPECT_EQ(vrType(o), VR_OBJECT);
    EXPECT_EQ(std::make_tuple(o->xmin, o->ymin, o->xmax, o->ymax), std::make_tuple(50, 18, 80, 22));
    auto lines = Records(o, VR_LINE);
    auto blobs = Records(o, VR_BLOB);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_TRUE(Records(o, VR_NODE).empty());
    const VrRecord* l = lines[0];
    EXPECT_EQ(std::make_tuple(l->ends.p.x1, l->ends.p.y1, l->ends.p.x2, l->ends.p.y2), std::make_tuple(50, 20, 80, 20));
    EXPECT_EQ(l->width, 20);
    // Both ends count: x 50 to 80 is 31 pixels, and their mean (50 + 80) / 2 = 65 is the reference
    // point.
    EXPECT_EQ(l->pntlength, 31);
    ASSERT_TRUE(l->regres);
    EXPECT_EQ(l->regres->n, 31);
    EXPECT_EQ(std::make_tuple(l->refx, l->refy), std::make_tuple(65, 20));
    EXPECT_EQ(l->start, blobs[0]);
    EXPECT_EQ(l->end, blobs[1]);
    for (VrRecord* b : blobs) {
        EXPECT_EQ(b->nlinks, 1);
        EXPECT_EQ(b->links[0], l);
        EXPECT_EQ(b->width, 20);
        EXPECT_EQ(b->shapes, nullptr);
    }
}

// A skeleton that ends in a hook (the tip ran into a corner of the stroke):
// a free end, and the blob made of its vertex, go onto the fitted line; an
// end at a vertex that other links share stays where the chains meet.
TEST_F(CadVecTest, FreeEndsLieOnTheFit) {
    for (bool shared : {false, true}) {
        GraphBuilder g(10, 62, 18, 50);
        VrTraceVertex* a = g.Vertex(10, 20, 20);
        VrTraceVertex* b = g.Vertex(62, 22, 20);
        // Fifty-one pixels on row 20 outweigh the two hook pixels, so the fit gives y = 20 at x =
        // 62, while the vertex is at (62, 22).
        Path hooked = Line(10, 20, 60, 20);
        hooked.push_back({61, 21});
        hooked.push_back({62, 22});
        g.PathChain(a, b, 2, hooked, {20});
        // A second chain gives the vertex two links, so it is no longer a free end and the line
        // has to reach (62, 22).
        if (shared) g.PathChain(b, g.Vertex(62, 50, 20), 2, Line(62, 22, 62, 50), {20});
        VrObject* o = Run(g);
        const VrRecord* l = nullptr;
        for (VrRecord* r : Records(o, VR_LINE))
            if (r->ends.p.x1 == 10) l = r;
        ASSERT_NE(l, nullptr) << shared;
        EXPECT_EQ(std::make_tuple(l->ends.p.x1, l->ends.p.y1), std::make_tuple(10, 20)) << shared;
        const auto end = shared ? std::make_tuple(62, 22) : std::make_tuple(62, 20);
        EXPECT_EQ(std::make_tuple(l->ends.p.x2, l->ends.p.y2), end) << shared;
        ASSERT_EQ(vrType(l->end), VR_BLOB);
        EXPECT_EQ(std::make_tuple(static_cast<int>(l->end->cx), static_cast<int>(l->end->cy)), end) << shared;
        EXPECT_EQ(l->end->nlinks, shared ? 2 : 1);
    }
}

// A staircase changes direction at every entry: passes of 998 corners
// joined at nodes; the middle pass keeps the first pass's average width.
TEST_F(CadVecTest, LongStretchIsCutIntoPasses) {
    std::vector<int> codes, widths;
    // Code 0 moves one pixel right, code 1 right and one row on: 2500 steps lead from (10, 10) to
    // (2510, 1260). The width changes at 1000, after the first pass of 998 corners, so that pass
    // averages 20.
    for (int i = 0; i < 2500; ++i) {
        codes.push_back(i % 2);
        widths.push_back(i < 1000 ? 20 : 40);
    }
    GraphBuilder g(10, 2510, 10, 1260);
    VrTraceVertex* a = g.Vertex(10, 10, 20);
    VrTraceVertex* b = g.Vertex(2510, 1260, 40);
    g.Chain(a, b, 2, codes, widths);
    VrObject* o = Run(g);
    auto lines = Records(o, VR_LINE);
    auto nodes = Records(o, VR_NODE);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(lines[0]->width, 20);
    EXPECT_EQ(lines[1]->width, 20);
    // The last pass takes the average over the whole stretch of 2501 entries, with the start's 20
    // included: 80020 / 2501, cut to 31.
    EXPECT_EQ(lines[2]->width, (20 + 1000 * 20 + 1500 * 40) / 2501);
    EXPECT_EQ(nodes[0]->width, 20);
    EXPECT_EQ(nodes[1]->width, 20);
    // Consecutive passes meet at a node: it is linked to the earlier line first, then to the later
    // one, and the two lines share their end point there.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i]->end, nodes[i]);
        EXPECT_EQ(lines[i + 1]->start, nodes[i]);
        EXPECT_EQ(nodes[i]->nlinks, 2);
        EXPECT_EQ(nodes[i]->links[0], lines[i]);
        EXPECT_EQ(nodes[i]->links[1], lines[i + 1]);
        EXPECT_EQ(lines[i]->ends.p.x2, lines[i + 1]->ends.p.x1);
        EXPECT_EQ(lines[i]->ends.p.y2, lines[i + 1]->ends.p.y1);
        EXPECT_EQ(nodes[i]->cx, lines[i]->ends.p.x2);
    }
    EXPECT_EQ(lines[0]->ends.p.x1, 10);
    EXPECT_EQ(lines[2]->ends.p.x2, 2510);
    EXPECT_EQ(lines[2]->ends.p.y2, 1260);
}

// The zigzag of 3 px peak to peak needs 997 segments of a 999-corner
// stretch (lists sized for 500 would overflow); every pixel ends up in a record.
TEST_F(CadVecTest, ZigzagOf999CornersKeepsEverySegment) {
    Path path{{10, 10}};
    // Three steps up and three down, 998 runs in 2992 steps. The 997 turns between them and the
    // two ends make the 999 corners.
    for (int i = 0; i < 2992; ++i) {
        const int dy = (i / 3) % 2 ? -1 : 1;
        path.push_back({path.back().first + 1, path.back().second + dy});
    }
    ASSERT_EQ(CornersOf(path, s_->xs, s_->ys), kVrMaxCorners);
    const int segments = Partition_corners(s_, s_->segs1, s_->xs, s_->ys, kVrMaxCorners);
    ASSERT_GT(segments, 996);

    GraphBuilder g(10, 3002, 10, 13);
    VrTraceVertex* a = g.Vertex(10, 10, 10);
    VrTraceVertex* b = g.Vertex(path.back().first, path.back().second, 10);
    g.PathChain(a, b, 2, path, {10});
    VrObject* o = Run(g);
    int records = 0;
    long points = 0;
    for (int t : {VR_LINE, VR_BENT_LINE, VR_ARC, VR_CIRCLE})
        for (VrRecord* r : Records(o, t)) {
            ++records;
            points += r->regres->n;
        }
    // Pieces share their ends: 2993 pixels plus the shared corners.
    EXPECT_EQ(points, 2993 + segments - 1);
    // The pieces form one open row, so there is one node less than there are records, and the two
    // ends are blobs.
    EXPECT_EQ(Records(o, VR_NODE).size(), static_cast<std::size_t>(records - 1));
    EXPECT_EQ(Records(o, VR_BLOB).size(), 2u);
}

TEST_F(CadVecTest, ClosedLoopFittedAsOneArcIsACircle) {
    Path loop = Arc(100, 100, 30, 0, 2 * M_PI);
    // Start and end angle differ by a full turn; the rounded pixels must coincide for the chain to
    // begin and end at one vertex.
    ASSERT_EQ(loop.front(), loop.back());
    GraphBuilder g(70, 130, 70, 130);
    VrTraceVertex* a = g.Vertex(130, 100, 20);
    g.PathChain(a, a, 2, loop, {20});
    VrObject* o = Run(g);
    auto circles = Records(o, VR_CIRCLE);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_TRUE(Records(o, VR_ARC).empty());
    EXPECT_TRUE(Records(o, VR_LINE).empty());
    const VrRecord* c = circles[0];
    EXPECT_NEAR(c->refx, 100, 1);
    EXPECT_NEAR(c->refy, 100, 1);
    EXPECT_NEAR(c->shape.radius, 30, 1);
    auto blobs = Records(o, VR_BLOB);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(c->start, blobs[0]);
    EXPECT_EQ(c->end, blobs[0]);
    EXPECT_EQ(blobs[0]->nlinks, 2);
}

// An arc whose ends a thick raw chain joins into one blob: a circle only
// when it spans more than half of its circle.
TEST_F(CadVecTest, ClosingPassTurnsArcsOverHalfATurnIntoCircles) {
    for (double span : {300.0, 120.0}) {
        const double a1 = span * M_PI / 180;
        const Path arc = Arc(100, 100, 30, 0, a1);
        GraphBuilder g(60, 140, 60, 140);
        VrTraceVertex* a = g.Vertex(arc.front().first, arc.front().second, 20);
        VrTraceVertex* b = g.Vertex(arc.back().first, arc.back().second, 20);
        g.PathChain(a, b, 2, arc, {20});
        // The class 0 chain bridges the gap between the ends, about 30 px for 300 degrees and 52
        // px for 120. The two vertices merge into one blob, so either arc closes on itself and the
        // span has to tell the cases apart.
        g.PathChain(b, a, 0, Line(arc.back().first, arc.back().second, arc.front().first, arc.front().second), {40});
        VrObject* o = Run(g);
        auto arcs = Records(o, VR_ARC);
        auto circles = Records(o, VR_CIRCLE);
        auto blobs = Records(o, VR_BLOB);
        ASSERT_EQ(blobs.size(), 1u) << span;
        ASSERT_EQ(arcs.size() + circles.size(), 1u) << span;
        VrRecord* r = arcs.empty() ? circles[0] : arcs[0];
        EXPECT_EQ(r->start, blobs[0]);
        EXPECT_EQ(r->end, blobs[0]);
        EXPECT_EQ(circles.size(), span > 180 ? 1u : 0u) << span;
        EXPECT_NEAR(r->shape.radius, 30, 1);
    }
}

// Marks at entries 40 and 90 of a class-1 chain of 150 entries.
TEST_F(CadVecTest, MarksSplitRawAndLineStretches) {
    GraphBuilder g(10, 160, 20, 20);
    VrTraceVertex* a = g.Vertex(10, 20, 30);
    VrTraceVertex* b = g.Vertex(159, 20, 30);
    // Entry i lies at x = 10 + i, so the marks fall at 50 and 100. A class 1 chain begins raw and
    // each mark switches between raw and line: raw to 50, line to 100, raw to 159.
    g.Chain(a, b, 1, std::vector<int>(149, 0), {30}, {40, 90});
    // The passes are called one by one here, so the half-way state can be seen. The container has
    // to be there before the chain pass, as the line records go into it.
    s_->container = static_cast<VrObject*>(V_Calloc(1, sizeof(VrObject)));
    vrVecTakeOver(s_, g.get());
    vrChainPass(s_);
    // Raw chains are put at the head of the list, so the later piece comes first.
    VrvChain* raw2 = s_->chains;
    ASSERT_TRUE(raw2 && raw2->next && !raw2->next->next);
    VrvChain* raw1 = raw2->next;
    EXPECT_EQ(raw1->flags >> 12, 0);
    // Entries 0 to 39 are copied, 39 steps; the marked entry 40 belongs to the new vertex at x 50.
    EXPECT_EQ(raw1->step_count, 39);
    EXPECT_EQ(raw1->start->x, 10);
    EXPECT_EQ(raw1->end->x, 50);
    EXPECT_EQ(raw2->step_count, 59);
    EXPECT_EQ(raw2->start->x, 100);
    EXPECT_EQ(raw2->end->x, 159);
    // The raw copy's first entry carries its start vertex's width, then the codes.
    EXPECT_EQ(raw1->first_block->steps[0].code, 0xFFFF);
    EXPECT_EQ(raw1->first_block->steps[0].value, 30);
    auto lines = Records(s_->container, VR_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::make_tuple(lines[0]->ends.p.x1, lines[0]->ends.p.x2), std::make_tuple(50, 100));
    // At this stage a line's ends still point at vertices, stored in the record pointers; after a
    // full run they are blobs or nodes.
    EXPECT_EQ(lines[0]->start, reinterpret_cast<VrRecord*>(raw1->end));
    EXPECT_EQ(lines[0]->end, reinterpret_cast<VrRecord*>(raw2->start));
    ASSERT_EQ(raw1->end->link_count, 2);
    EXPECT_EQ(raw1->end->links[0].chain, raw1);
    EXPECT_EQ(raw1->end->links[1].record, lines[0]);
}

// A mark on the last entry of a line stretch: a vertex, then an empty raw
// chain from it to the chain's end vertex.
TEST_F(CadVecTest, MarkOnLastEntryGivesEmptyRawChain) {
    GraphBuilder g(10, 40, 20, 20);
    VrTraceVertex* a = g.Vertex(10, 20, 30);
    VrTraceVertex* b = g.Vertex(40, 20, 30);
    // Thirty steps from x 10 end at entry 30, where the mark is. The class 2 chain starts as a
    // line, and the mark ends it there.
    g.Chain(a, b, 2, std::vector<int>(30, 0), {30}, {30});
    s_->container = static_cast<VrObject*>(V_Calloc(1, sizeof(VrObject)));
    vrVecTakeOver(s_, g.get());
    vrChainPass(s_);
    ASSERT_TRUE(s_->chains && !s_->chains->next);
    EXPECT_EQ(s_->chains->step_count, 0);
    EXPECT_EQ(s_->chains->start->x, 40);
    EXPECT_EQ(s_->chains->end->x, 40);
    // Two vertices share the position x 40: the one made for the mark and the chain's own end.
    EXPECT_NE(s_->chains->start, s_->chains->end);
    EXPECT_EQ(Records(s_->container, VR_LINE).size(), 1u);
}

TEST_F(CadVecTest, SmallObjectTests) {
    struct Case {
        bool map;
        int w, h, size;
        bool small;
        int tolerance;
    };
    // A small_max of 0 means the built-in limit: 4 px for CAD, 50 for map. A limit given by the
    // caller counts differently in the two modes: CAD needs the sides below it (4 against 4 is not
    // small, 9 against 10 is), map allows them to equal it (60 against 60 is small).
    const Case cases[] = {
        {false, 4, 4, 0, true, 1},  {false, 5, 4, 0, false, 2}, {false, 4, 4, 4, false, 2},
        {false, 9, 9, 10, true, 1}, {true, 40, 40, 0, true, 1}, {true, 40, 40, 100, true, 1},
        {true, 60, 60, 60, true, 1}, {true, 60, 60, 59, false, 3}, {true, 50, 50, 0, true, 1},
        {true, 51, 50, 0, false, 3},
    };
    for (const Case& c : cases) {
        s_->map = c.map;
        // Set again for each case, as the call may overwrite it: 1 for a small object,
        // map_smoothing for a larger map object, and unchanged for a larger CAD object.
        s_->tolerance = 2;
        param_->small_max = static_cast<std::int16_t>(c.size);
        param_->map_smoothing = 3;
        vrVecSmallObject(s_, c.w, c.h, *param_);
        EXPECT_EQ(s_->small_object, c.small) << c.map << " " << c.w << " " << c.size;
        EXPECT_EQ(s_->tolerance, c.tolerance) << c.map << " " << c.w << " " << c.size;
    }
}

// A small object merges its pieces as lines only: a bow stays a line.
TEST_F(CadVecTest, SmallObjectMakesNoArcs) {
    const Path bow = Arc(10, 40, 36, -M_PI / 2 - 0.06, -M_PI / 2 + 0.06);
    for (int size : {0, 10}) {
        param_->small_max = static_cast<std::int16_t>(size);
        // The box from 6 to 14 is too wide for the built-in limit of 4 and below the limit of 10,
        // so the two rounds cover an ordinary and a small object.
        GraphBuilder g(6, 14, 3, 5);
        VrTraceVertex* a = g.Vertex(bow.front().first, bow.front().second, 10);
        VrTraceVertex* b = g.Vertex(bow.back().first, bow.back().second, 10);
        g.PathChain(a, b, 2, bow, {10});
        VrObject* o = Run(g);
        EXPECT_TRUE(Records(o, VR_ARC).empty());
        EXPECT_TRUE(Records(o, VR_BENT_LINE).empty());
        EXPECT_FALSE(Records(o, VR_LINE).empty());
    }
}

TEST_F(CadVecTest, IsolatedVerticesBecomeDots) {
    GraphBuilder g(10, 30, 10, 10);
    // The value is a radius in tenths of a pixel: 14 rounds to 1 and gives a bare blob, 15 rounds
    // to 2 and gives a disc.
    g.Vertex(10, 10, 14);
    g.Vertex(30, 10, 15);
    g.Vertex(50, 10, 0x8000 | 60);  // the mark is not part of the radius
    VrObject* o = Run(g);
    auto blobs = Records(o, VR_BLOB);
    ASSERT_EQ(blobs.size(), 3u);
    EXPECT_EQ(blobs[0]->shapes, nullptr);
    EXPECT_EQ(blobs[0]->nlinks, 0);
    ASSERT_TRUE(blobs[1]->shapes);
    const VrShape* sh = blobs[1]->shapes;
    EXPECT_EQ(sh->kind, SHAPE_DISC);
    EXPECT_EQ(sh->npoints, 0);
    EXPECT_EQ(std::make_tuple(sh->data()[0], sh->data()[1], sh->data()[2]), std::make_tuple(30, 10, 2));
    for (int i = 3; i < 8; ++i) EXPECT_EQ(sh->data()[i], 0);
    // The width keeps the mark bit, while the radius is taken from the value without it: 60 tenths
    // are 6.
    EXPECT_EQ(blobs[2]->width, 0x8000 | 60);
    EXPECT_EQ(blobs[2]->shapes->data()[2], 6);
}

// A vertex where more than eleven chains meet keeps every link.
TEST_F(CadVecTest, VertexWithManyLinks) {
    GraphBuilder g(0, 200, 0, 200);
    VrTraceVertex* c = g.Vertex(100, 100, 10);
    for (int i = 0; i < 14; ++i) {
        const double t = 2 * M_PI * i / 14;
        const int x = static_cast<int>(std::lround(100 + 60 * std::cos(t)));
        const int y = static_cast<int>(std::lround(100 + 60 * std::sin(t)));
        VrTraceVertex* e = g.Vertex(x, y, 10);
        g.PathChain(c, e, 2, Line(100, 100, x, y), {10});
    }
    VrObject* o = Run(g);
    ASSERT_EQ(Records(o, VR_LINE).size(), 14u);
    VrRecord* hub = nullptr;
    for (VrRecord* b : Records(o, VR_BLOB))
        if (b->cx == 100 && b->cy == 100) hub = b;
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->nlinks, 14);
    ASSERT_TRUE(hub->cont);
    // The record holds eleven links itself, so link 13 is at 13 - 11 = 2 in the continuation.
    EXPECT_EQ(hub->cont->links[2], Records(o, VR_LINE)[13]);
    for (VrRecord* l : Records(o, VR_LINE)) EXPECT_EQ(l->start, hub);
}

// A graph touching every allocation site of both modes.
void BuildFixture(GraphBuilder& g) {
    VrTraceVertex* a = g.Vertex(20, 20, 20);
    VrTraceVertex* b = g.Vertex(120, 20, 20);
    std::vector<int> codes(100, 0);
    g.Chain(a, b, 2, codes, {20}, {50});  // line, mark, raw rest
    VrTraceVertex* c = g.Vertex(160, 100, 20);
    g.PathChain(c, c, 2, Arc(130, 100, 30, 0, 2 * M_PI), {20});
    Path u = Line(20, 60, 80, 60);
    const Path down = Line(80, 60, 80, 120);
    // Skips the first pixel of the second leg, which is the last one of the first; a doubled pixel
    // would be a step of length zero.
    u.insert(u.end(), down.begin() + 1, down.end());
    VrTraceVertex* d = g.Vertex(20, 60, 20);
    VrTraceVertex* e = g.Vertex(80, 120, 20);
    g.PathChain(d, e, 1, u, {20, 60}, {3});
    VrTraceVertex* f = g.Vertex(200, 200, 60);
    g.Chain(f, f, 0, {}, {60});
    g.Vertex(220, 220, 30);
}

// The take-over turns the tracer's records into the vectorizer's in place:
// on random graphs (loops, and vertices of up to fourteen links) the lists
// keep their order and every field, end and link names the same record.
TEST_F(CadVecTest, TakeOverKeepsEveryRecordAndLink) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 40; ++round) {
        GraphBuilder g(0, 200, 0, 200);
        std::vector<VrTraceVertex*> vs;
        const int nv = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < nv; ++i)
            vs.push_back(g.Vertex(static_cast<int>(rng() % 200), static_cast<int>(rng() % 200), 10 + static_cast<int>(rng() % 40)));
        // The take-over rewrites the records where they lie, so the expected fields and addresses
        // have to be copied out before it. The pointers are void because they are compared as
        // addresses and not followed.
        struct Want {
            const void* at;
            int cls, steps, even;
            const void *start, *end, *first;
        };
        std::vector<Want> chains;
        const int nc = static_cast<int>(rng() % 30);
        for (int i = 0; i < nc; ++i) {
            VrTraceVertex* a = vs[rng() % vs.size()];
            VrTraceVertex* b = rng() % 5 == 0 ? a : vs[rng() % vs.size()];
            std::vector<int> codes(rng() % 40);
            for (int& c : codes) c = static_cast<int>(rng() % 8);
            VrTraceChain* c = g.Chain(a, b, static_cast<int>(rng() % 3), codes, {20});
            c->flags |= 0x0123;  // bits the take-over drops
            chains.push_back({c, c->flags >> 12, c->step_count, c->orth_count, a, b, c->first_block});
        }
        struct WantVertex {
            const void* at;
            int x, y, width;
            std::vector<const void*> links;
        };
        std::vector<WantVertex> vertices;
        // Taken after the chains are built, since each chain adds links to its vertices.
        for (VrTraceVertex* v : vs)
            vertices.push_back(
                {v, v->x, v->row, v->value, std::vector<const void*>(v->links, v->links + v->link_count)});

        vrVecTakeOver(s_, g.get());
        // The graph gives up both lists, so its own clean-up cannot free the records a second
        // time.
        EXPECT_EQ(g.get()->first_chain, nullptr);
        EXPECT_EQ(g.get()->first_vertex, nullptr);
        std::size_t k = 0;
        for (VrvChain* c = s_->chains; c; c = c->next, ++k) {
            ASSERT_LT(k, chains.size());
            const Want& w = chains[k];
            EXPECT_EQ(c, w.at);
            EXPECT_EQ(c->prev, k ? chains[k - 1].at : nullptr);
            EXPECT_EQ(c->flags, w.cls << 12);
            EXPECT_EQ(std::make_tuple(c->step_count, c->even_count), std::make_tuple(w.steps, w.even));
            EXPECT_EQ(static_cast<const void*>(c->start), w.start);
            EXPECT_EQ(static_cast<const void*>(c->end), w.end);
            EXPECT_EQ(static_cast<const void*>(c->first_block), w.first);
        }
        EXPECT_EQ(k, chains.size());
        k = 0;
        for (VrvVertex* v = s_->vertices; v; v = v->next, ++k) {
            ASSERT_LT(k, vertices.size());
            const WantVertex& w = vertices[k];
            EXPECT_EQ(v, w.at);
            EXPECT_EQ(v->prev, k ? vertices[k - 1].at : nullptr);
            EXPECT_EQ(std::make_tuple(v->x, v->y, static_cast<int>(v->width)), std::make_tuple(w.x, w.y, w.width));
            ASSERT_EQ(v->link_count, w.links.size()) << "round " << round << " vertex " << k;
            for (std::size_t i = 0; i < w.links.size(); ++i) {
                EXPECT_EQ(static_cast<const void*>(v->links[i].chain), w.links[i]);
                EXPECT_EQ(v->links[i].record, nullptr);
            }
        }
        EXPECT_EQ(k, vertices.size());
        // The state now owns the records; it is emptied before the next round fills it again.
        vrClearVectorizerState(s_);
    }
}

// A vertex keeps its first links in itself and moves them to a list of
// their own as it grows: hubs of one to twenty spokes keep every link.
TEST_F(CadVecTest, HubKeepsEverySpoke) {
    for (int spokes : {1, 3, 4, 5, 8, 9, 20}) {
        GraphBuilder g(50, 150, 50, 150);
        VrTraceVertex* hub = g.Vertex(100, 100, 20);
        for (int i = 0; i < spokes; ++i) {
            const double a = 2 * M_PI * i / spokes;
            const int x = static_cast<int>(std::lround(100 + 45 * std::cos(a)));
            const int y = static_cast<int>(std::lround(100 + 45 * std::sin(a)));
            g.PathChain(hub, g.Vertex(x, y, 20), 2, Line(100, 100, x, y), {20});
        }
        ASSERT_EQ(hub->link_count, spokes);
        VrObject* o = Run(g);
        VrRecord* centre = nullptr;
        for (VrRecord* b : Records(o, VR_BLOB))
            if (b->cx == 100 && b->cy == 100) centre = b;
        ASSERT_NE(centre, nullptr) << spokes;
        EXPECT_EQ(centre->nlinks, spokes);
        const auto lines = Records(o, VR_LINE);
        EXPECT_EQ(static_cast<int>(lines.size()), spokes);
        std::set<const VrRecord*> linked;
        for (int i = 0; i < centre->nlinks; ++i) {
            // Links past VR_INLINE_LINKS lie in the continuation, counted from zero again: with
            // eleven inside, link 19 of the largest hub is cont->links[8].
            const VrRecord* l = i < VR_INLINE_LINKS ? centre->links[i] : centre->cont->links[i - VR_INLINE_LINKS];
            linked.insert(l);
            EXPECT_TRUE(l->start == centre || l->end == centre) << spokes << " spoke " << i;
        }
        // Comparing sets shows a link lost or entered twice, which the counts would not: a doubled
        // link leaves the set one short.
        EXPECT_EQ(linked, std::set<const VrRecord*>(lines.begin(), lines.end())) << spokes;
    }
}

TEST_F(CadVecTest, AllocationFailuresUnwindWithoutLeaks) {
    for (bool map : {false, true}) {
        bool completed = false;
        // Fails the first allocation, then the second and so on, until a run gets through without
        // reaching the failing one. The bound of 2000 ends the loop if that does not happen, and
        // the check on completed after it reports it.
        for (long n = 1; n < 2000 && !completed; ++n) {
            // Counted before the builder exists and compared after it is gone, so the graph's own
            // blocks drop out of the sum.
            const std::size_t base = ctx_.heap.live_blocks();
            {
                GraphBuilder g(0, 250, 0, 250);
                BuildFixture(g);
                // Armed when the graph is complete, so the count covers the vectorizer's
                // allocations and not the builder's.
                ctx_.heap.fail_allocation(n);
                try {
                    VrObject* o = map ? vrMapVectorizer(g.Take(), *param_) : vrCadVectorizer(g.Take(), *param_);
                    completed = true;
                    ctx_.heap.fail_allocation(0);
                    EXPECT_FALSE(Records(o, VR_BLOB).empty());
                    vrFreeVrObject(o);
                } catch (const VrFatalError& e) {
                    EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
                    const std::string m = e.message();
                    EXPECT_TRUE(m.ends_with("- Insufficient memory")) << m;
                }
                ctx_.heap.fail_allocation(0);
            }
            EXPECT_EQ(ctx_.heap.live_blocks(), base) << "failure at allocation " << n << (map ? " MAP" : " CAD");
        }
        EXPECT_TRUE(completed);
    }
}

TEST_F(CadVecTest, ReportsNameTheSiteAndMode) {
    std::string last;
    // The handler writes to a local string by reference, so it has to be taken out again before
    // the string goes away at the end of the test.
    vrSetFatalHandler([&](int, const char* message, const void*, std::uint32_t) { last = message; });
    // The record site reports the CAD name in both modes, the node site follows the mode, and the
    // partition site names its own routine.
    for (bool map : {false, true}) {
        try {
            vrVecNoMemory(map, VrvSite::Record);
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.message(), "vrCadVectorizer - Insufficient memory");
        }
        try {
            vrVecNoMemory(map, VrvSite::Node);
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.message(), map ? "vrMapVectorizer - Insufficient memory" : "vrCadVectorizer - Insufficient memory");
        }
        try {
            vrVecNoMemory(map, VrvSite::Prtition2After);
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.message(), "PRTITION2 - Insufficient memory");
        }
    }
    vrSetFatalHandler(nullptr);
}

}  // namespace
}  // namespace tw::vr
