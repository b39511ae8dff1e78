// The MAP vectorizer: lines, and curves for stretches that stay in pieces.
#include "vectorizer/stages/vectorizer_fixture.h"
#include "vectorizer/stages/vectorizers.h"
#include "vectorizer/store/recog_params.h"

namespace tw::vr {
namespace {

using namespace vec_testing;

std::vector<VrRecord*> Records(VrObject* o, int type) {
    std::vector<VrRecord*> out;
    for (VrRecord* r = o->chains[type]; r; r = r->next) out.push_back(r);
    return out;
}

// A path through the corners, straight between them.
Path Polyline(const Path& corners) {
    Path p{corners[0]};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        while (p.back() != corners[i]) {
            const int dx = (corners[i].first > p.back().first) - (corners[i].first < p.back().first);
            const int dy = (corners[i].second > p.back().second) - (corners[i].second < p.back().second);
            p.push_back({p.back().first + dx, p.back().second + dy});
        }
    }
    return p;
}

std::vector<Pt> CurvePoints(const VrRecord* c) {
    std::vector<Pt> out;
    const VrPointBlock* b = c->blocks;
    for (int i = 0; i < c->point_total; ++i) {
        if (i > 0 && i % 18 == 0) b = b->next;
        const std::uint32_t v = b->points[i % 18];
        out.push_back({static_cast<int>(v & 0xFFFF), static_cast<int>(v >> 16)});
    }
    return out;
}

class MapVecTest : public VecTest {
protected:
    MapVecTest() : param_(vrCreateVrRecogParam(2)) { param_->small_max = 0; }
    ~MapVecTest() override {
        vrFreeVrObject(obj_);
        vrFreeVrRecogParam(param_);
    }
    VrObject* Run(const Path& corners, int x0, int x1, int y0, int y1) {
        GraphBuilder g(x0, x1, y0, y1);
        const Path p = Polyline(corners);
        VrTraceVertex* a = g.Vertex(p.front().first, p.front().second, 20);
        VrTraceVertex* b = g.Vertex(p.back().first, p.back().second, 20);
        g.PathChain(a, b, 2, p, {20});
        vrFreeVrObject(obj_);
        obj_ = vrMapVectorizer(g.Take(), *param_);
        return obj_;
    }
    vrRecogParam* param_;
    VrObject* obj_ = nullptr;
};

TEST_F(MapVecTest, ThreePiecesMakeOneCurve) {
    const Path corners{{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    VrObject* o = Run(corners, 20, 80, 20, 80);
    EXPECT_TRUE(Records(o, VR_LINE).empty());  // the curve's end lines are its own
    auto curves = Records(o, VR_CURVE);
    ASSERT_EQ(curves.size(), 1u);
    const VrRecord* c = curves[0];
    EXPECT_EQ(c->point_total, 4);
    EXPECT_EQ(CurvePoints(c), corners);
    EXPECT_EQ(std::make_tuple(c->ends.p.x1, c->ends.p.y1, c->ends.p.x2, c->ends.p.y2), std::make_tuple(20, 20, 20, 80));
    EXPECT_EQ(c->pntlength, 181 + 2);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(c->first_piece_count, 61);
    EXPECT_EQ(c->last_piece_count, 61);
    auto blobs = Records(o, VR_BLOB);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(c->start, blobs[0]);
    EXPECT_EQ(c->end, blobs[1]);
    const VrRecord* l1 = c->line1;
    const VrRecord* l2 = c->line2;
    ASSERT_TRUE(l1 && l2);
    EXPECT_EQ(vrType(l1), VR_LINE);
    EXPECT_EQ(l1->start, c);
    EXPECT_EQ(l1->end, blobs[0]);
    EXPECT_EQ(std::make_tuple(l1->ends.p.x1, l1->ends.p.y1, l1->ends.p.x2, l1->ends.p.y2), std::make_tuple(80, 20, 20, 20));
    EXPECT_EQ(l2->start, c);
    EXPECT_EQ(l2->end, blobs[1]);
    EXPECT_EQ(std::make_tuple(l2->ends.p.x1, l2->ends.p.y1), std::make_tuple(80, 80));
    EXPECT_EQ(std::make_tuple(l2->ends.p.x2, l2->ends.p.y2), std::make_tuple(20, 80));
    ASSERT_TRUE(l1->regres && l2->regres);
    EXPECT_EQ(l1->regres->n, 61);
    EXPECT_EQ(blobs[0]->nlinks, 1);
    EXPECT_EQ(blobs[0]->links[0], c);
}

// A partition tolerance of 0 from the parameters would split forever; it
// is taken as 1.
TEST_F(MapVecTest, ZeroToleranceIsTakenAsOne) {
    param_->map_smoothing = 0;
    VrObject* o = Run({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, 20, 80, 20, 80);
    ASSERT_EQ(Records(o, VR_CURVE).size(), 1u);
    EXPECT_EQ(Records(o, VR_CURVE)[0]->point_total, 4);
}

TEST_F(MapVecTest, FortySegmentCurveFillsThreePointBlocks) {
    Path corners{{20, 20}};
    for (int i = 0; i < 40; ++i)
        corners.push_back(i % 2 ? Pt{corners.back().first, corners.back().second + 10}
                                : Pt{corners.back().first + 10, corners.back().second});
    VrObject* o = Run(corners, 20, 220, 20, 220);
    auto curves = Records(o, VR_CURVE);
    ASSERT_EQ(curves.size(), 1u);
    const VrRecord* c = curves[0];
    EXPECT_EQ(c->point_total, 41);
    EXPECT_EQ(CurvePoints(c), corners);
    int blocks = 0;
    for (const VrPointBlock* b = c->blocks; b; b = b->next) ++blocks;
    EXPECT_EQ(blocks, 3);
}

// A 40 x 40 object is small whatever the size: its corner pieces stay lines.
TEST_F(MapVecTest, SmallObjectMakesLinesOnly) {
    for (int size : {0, 100}) {
        param_->small_max = static_cast<std::int16_t>(size);
        VrObject* o = Run({{20, 20}, {59, 20}, {59, 59}, {20, 59}}, 20, 59, 20, 59);
        EXPECT_TRUE(Records(o, VR_CURVE).empty());
        EXPECT_EQ(Records(o, VR_LINE).size(), 3u);
        EXPECT_EQ(Records(o, VR_NODE).size(), 2u);
    }
}

TEST_F(MapVecTest, StraightStretchIsOneLine) {
    for (Pt end : {Pt{150, 20}, Pt{100, 100}}) {
        VrObject* o = Run({{20, 20}, end}, 20, end.first, 20, end.second);
        EXPECT_TRUE(Records(o, VR_CURVE).empty());
        ASSERT_EQ(Records(o, VR_LINE).size(), 1u);
        EXPECT_EQ(Records(o, VR_LINE)[0]->ends.p.x2, end.first);
    }
}

}  // namespace
}  // namespace tw::vr
