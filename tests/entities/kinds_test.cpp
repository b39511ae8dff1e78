// Bodies particular to each kind: containment, projection, vertex and loop
// operations, text lines, guideline queries and drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "fixtures.h"
#include "platform/fileio/file.h"

namespace tw {
namespace {

CDPoint OnCircle(double deg, double r = 10) {
    double a = deg * kPi / 180;
    return {r * std::cos(a), -r * std::sin(a)};  // counter-clockwise on the screen
}

CElemArc MakeArc(double fromDeg, double toDeg) {
    CElemArc a;
    a.m_radius = 10;
    a.m_start = OnCircle(fromDeg);
    a.m_end = OnCircle(toDeg);
    return a;
}

TEST(Arc, BoundsFollowTheCounterClockwiseSweep) {
    CDRect box;
    MakeArc(350, 10).GetBounds(box);
    EXPECT_EQ(box.x2, 10);
    EXPECT_LT(box.x1, 10);
    EXPECT_GT(box.x1, 9);
    MakeArc(10, 350).GetBounds(box);
    EXPECT_EQ(box.x1, -10);
    EXPECT_EQ(box.y1, -10);
    EXPECT_EQ(box.y2, 10);
    EXPECT_LT(box.x2, 10);
    // The direction word does not change the box.
    CElemArc a = MakeArc(10, 350);
    a.m_direction = 1;
    CDRect same;
    a.GetBounds(same);
    EXPECT_EQ(same.x2, box.x2);
}

TEST(Arc, ContainmentHonoursTheDirectionWord) {
    CElemArc a = MakeArc(0, 90);
    EXPECT_EQ(a.ContainsPoint(OnCircle(45, 5), 0), 1);
    EXPECT_EQ(a.ContainsPoint(OnCircle(200, 5), 0), 0);
    EXPECT_EQ(a.ContainsPoint(OnCircle(45, 11), 0), 0);
    EXPECT_EQ(a.ContainsPoint(OnCircle(45, 11), 1.5), 1);
    a.m_direction = 1;
    EXPECT_EQ(a.ContainsPoint(OnCircle(45, 5), 0), 0);
    EXPECT_EQ(a.ContainsPoint(OnCircle(200, 5), 0), 1);
    CDPoint q;
    EXPECT_EQ(a.ProjectPoint({0, -20}, &q), 1);
    EXPECT_DOUBLE_EQ(q.y, -10);
}

TEST(Circle, ContainmentOnAndJustOutside) {
    CElemCirc c;
    c.m_center = {1, 1};
    c.m_radius = 2;
    EXPECT_EQ(c.ContainsPoint({3, 1}, 0), 1);
    EXPECT_EQ(c.ContainsPoint({3.0001, 1}, 0), 0);
    EXPECT_EQ(c.ContainsPoint({3.0001, 1}, 0.001), 1);
}

TEST(Line, ProjectsOnTheInfiniteLine) {
    CElemLine l;
    l.m_end = {10, 0};
    CDPoint q;
    EXPECT_EQ(l.ProjectPoint({20, 5}, &q), 1);
    EXPECT_EQ(q.x, 20);
    EXPECT_EQ(q.y, 0);
}

TEST(Poly, VertexOperations) {
    CElemPoly p;
    EXPECT_EQ(p.IsOpen(), 1);
    EXPECT_EQ(p.AppendVertex(1, 1, 0), 1);
    EXPECT_EQ(p.AppendVertex(1, 1, 0), 1);
    EXPECT_EQ(p.AppendVertex(1, 1, 1), 2);
    EXPECT_EQ(p.RemoveVertex(0), 2);  // two vertices: refused
    EXPECT_EQ(p.InsertVertex(2, 5, 5), 3);
    EXPECT_EQ(p.InsertVertex(4, 6, 6), 3);
    EXPECT_EQ(p.InsertVertex(-1, 6, 6), 3);
    EXPECT_EQ(p.InsertVertex(0, 0, 0), 4);
    EXPECT_EQ(p.RemoveVertex(4), 4);
    EXPECT_EQ(p.RemoveVertex(1), 3);
    EXPECT_EQ(p.m_pts[0].x, 0);
    EXPECT_EQ(p.m_pts[1].x, 1);
    EXPECT_EQ(p.m_pts[2].x, 5);
    CDPoint a, b;
    p.GetSegment(2, a, b);
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(p.SetVertex(1, 9, 9), 3);
    int n = 0;
    EXPECT_EQ(p.GetVertices(&n), p.m_pts.data());
    EXPECT_EQ(n, 3);
    p.FreeData();
    EXPECT_EQ(p.GetCount(), 0);
    CDRect box;
    EXPECT_EQ(p.GetBounds(box), 0);
}

TEST(Poly, ProjectionUsesTheNearestSegment) {
    CElemPoly p;
    p.m_pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    CDPoint q;
    // Open: the first and third segments are equally near (by their ends); the first wins.
    ASSERT_EQ(p.ProjectPoint({-1, 5}, &q), 1);
    EXPECT_EQ(q.x, -1);
    EXPECT_EQ(q.y, 0);
    p.SetOpen(0);
    ASSERT_EQ(p.ProjectPoint({-1, 5}, &q), 1);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 5);
}

TEST(Text, CountLinesAndBox) {
    struct Case {
        const char* text;
        int lines;
    } cases[] = {
        {"", 0}, {"A", 1}, {"A\xf0\xc5" "B\nC", 3}, {"\x82\x0a", 1},  // 0x0A as a trail byte is no break
        {"A\n", 2},
    };
    for (const Case& c : cases) {
        CElemText t;
        t.m_text = c.text;
        EXPECT_EQ(t.CountLines(), c.lines) << c.text;
    }
    CElemText t;
    t.m_text = "a\nb\nc";
    t.m_textWidth = 5;
    t.m_height = 2;
    t.m_pos = {10, 20};
    CDRect box;
    t.GetBounds(box);
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.x2, 15);
    EXPECT_EQ(box.y1, 14);  // three lines above the position
    EXPECT_EQ(box.y2, 20);
}

TEST(Text, ReadStopsAtAZeroByte) {
    CElemText t;
    t.m_text = std::string("AB\0CD", 5);
    MemoryFile f;
    t.WriteBody(f);
    f.Seek(0, FileObject::Begin);
    CElemText back;
    ASSERT_EQ(back.ReadBody(f), 1);
    EXPECT_EQ(back.m_text, "AB");
}

TEST(Ellipse, ContainmentAndProjection) {
    CElemOval o;
    o.m_center = {0, 0};
    o.m_rx = 4;
    o.m_ry = 2;
    o.m_rotation = kPi / 2;  // own x axis along +y of the sheet
    EXPECT_EQ(o.ContainsPoint({0, 3.9}, 0), 1);
    EXPECT_EQ(o.ContainsPoint({3.9, 0}, 0), 0);
    EXPECT_EQ(o.ContainsPoint({2.2, 0}, 0.5), 1);
    CDPoint q;
    ASSERT_EQ(o.ProjectPoint({0, 10}, &q), 1);
    EXPECT_NEAR(q.y, 4, 1e-12);
    EXPECT_EQ(o.ProjectPoint({0, 0}, &q), 0);
}

TEST(EllipticArc, ContainmentFollowsTheSweep) {
    CElemEArc a;
    a.m_rx = 4;
    a.m_ry = 2;
    a.m_start = {4, 0};
    a.m_end = {0, -2};  // a quarter counter-clockwise on the screen
    EXPECT_EQ(a.ContainsPoint({1, -0.5}, 0), 1);
    EXPECT_EQ(a.ContainsPoint({-1, 0.5}, 0), 0);
    EXPECT_EQ(a.ContainsPoint({0, 0}, 0), 0);
    a.m_direction = 1;
    EXPECT_EQ(a.ContainsPoint({1, -0.5}, 0), 0);
    EXPECT_EQ(a.ContainsPoint({-1, 0.5}, 0), 1);
    CDRect box;
    a.m_direction = 0;
    a.GetBounds(box);
    EXPECT_NEAR(box.x1, 0, 1e-12);
    EXPECT_NEAR(box.y1, -2, 1e-12);
    EXPECT_NEAR(box.x2, 4, 1e-12);
    EXPECT_NEAR(box.y2, 0, 1e-12);
}

CElemFillLoop Square(bool closed) {
    CElemFillLoop l;
    for (CDPoint p : {CDPoint{0, 0}, CDPoint{10, 0}, CDPoint{10, 10}, CDPoint{0, 10}}) l.AppendPoint(p.x + 5, p.y);
    if (closed) l.AppendPoint(5, 0);
    return l;
}

TEST(Fill, LoopContainment) {
    EXPECT_EQ(Square(true).Contains({10, 5}), 1);
    EXPECT_EQ(Square(true).Contains({20, 5}), 0);
    EXPECT_EQ(Square(false).Contains({10, 5}), 0);  // the closing side is not tested
    CElemFillLoop far;
    for (CDPoint p : {CDPoint{-10, 0}, CDPoint{-5, 0}, CDPoint{-5, 10}, CDPoint{-10, 10}, CDPoint{-10, 0}}) far.AppendPoint(p.x, p.y);
    EXPECT_EQ(far.Contains({-7, 5}), 0);  // left of x = 1e-200 nothing is inside
    CElemFill fill;
    fill.AddLoop(std::make_unique<CElemFillLoop>(Square(true)));
    EXPECT_EQ(fill.ContainsPoint({10, 5}, 0), 1);
    EXPECT_EQ(fill.ContainsPoint({30, 5}, 100), 0);
}

TEST(Fill, PatternsAndParameterBlocks) {
    ResetEntitySettings();
    CElemFillLoop l;
    l.SetPattern(1);
    EXPECT_EQ(l.m_params, (std::vector<double>{45, 10}));
    EXPECT_EQ(l.SetPattern(2), 2);
    EXPECT_EQ(l.m_params, (std::vector<double>{45, 135, 10, 10}));
    l.SetPattern(4);
    EXPECT_TRUE(l.m_params.empty());
    l.SetPattern(15);
    EXPECT_EQ(l.m_params, (std::vector<double>{50}));
    GetEntitySettings().hatchDefaults[12] = {5, 6, 7, 8, 9};
    l.SetPattern(12);
    EXPECT_EQ(l.m_params, (std::vector<double>{5, 6, 7, 8, 9}));
    ResetEntitySettings();

    l.SetPattern(14);
    const double block3[3] = {1, 2, 3};
    EXPECT_EQ(l.SetParamsDouble(block3), 0);  // same size, other kind
    EXPECT_EQ(l.SetParamsTriple(block3), 1);
    EXPECT_EQ(l.m_params, (std::vector<double>{1, 2, 3}));
    l.SetPattern(13);
    const double block5[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(l.SetParamsBlocks(block5), 1);
}

TEST(Fill, LoopPointAndLoopArrayEdits) {
    CElemFillLoop l = Square(false);
    EXPECT_EQ(l.InsertPoint(4, 0, 0), 4);  // use AppendPoint to add at the end
    EXPECT_EQ(l.InsertPoint(0, 1, 1), 5);
    EXPECT_EQ(l.RemovePoint(5), 5);
    EXPECT_EQ(l.RemovePoint(0), 4);
    CElemFill f;
    EXPECT_EQ(f.AddLoop(nullptr), 0);
    f.AddLoop(std::make_unique<CElemFillLoop>(l));
    EXPECT_EQ(f.InsertLoop(std::make_unique<CElemFillLoop>(), 1), 1);
    EXPECT_EQ(f.InsertLoop(std::make_unique<CElemFillLoop>(), 0), 2);
    std::unique_ptr<CElemFillLoop> out;
    EXPECT_EQ(f.RemoveLoop(1, &out), 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetCount(), 4);
    CDRect box;
    EXPECT_EQ(f.GetBounds(box), 0);  // the remaining loop has no points
}

TEST(Fill, KindsWriteTheirBlockSizes) {
    CElemFill f;
    for (int kind : {1, 4, 15}) {
        auto l = std::make_unique<CElemFillLoop>();
        l->SetPattern(kind);
        l->AppendPoint(1, 1);
        f.AddLoop(std::move(l));
    }
    MemoryFile m;
    f.WriteBody(m);
    EXPECT_EQ(m.Bytes().size(), 4u + 24 + (32 + 16) + 32 + (32 + 8));
    m.Seek(0, FileObject::Begin);
    CElemFill back;
    ASSERT_EQ(back.ReadBody(m), 1);
    ASSERT_EQ(back.GetLoopCount(), 3);
    EXPECT_EQ(back.m_loops[0]->m_params.size(), 2u);
    EXPECT_TRUE(back.m_loops[1]->m_params.empty());
    EXPECT_EQ(back.m_loops[2]->m_params, (std::vector<double>{50}));
}

class GuidelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.m_p1 = {0, 0};
        g.m_p2 = {10, 0};
        ResetPickTolerance();
    }
    CElemCLine g;
};

TEST_F(GuidelineTest, Queries) {
    double d = 0;
    int part = 77;
    EXPECT_EQ(g.DistanceTo({5, 1}, &part, &d), 1);
    EXPECT_DOUBLE_EQ(d, 1.1);
    EXPECT_EQ(part, 77);
    EXPECT_EQ(g.DistanceTo({5, 2.5}, &part, &d), 0);  // outside the widened box
    CElemLine line;
    line.m_end = {10, 0};
    // Same distance: the guideline's answer is larger, so the line wins a pick.
    EXPECT_EQ(g.HitTest({5, 1}, &part, &d), 1);
    EXPECT_GT(d, 1.0);

    CElement* e = nullptr;
    CDPoint q;
    EXPECT_EQ(g.NearestEndPoint({5, 3}, &e, &q, &d), 1);
    EXPECT_EQ(e, &g);
    EXPECT_EQ(q.x, 0);  // halfway: the first point
    EXPECT_EQ(g.NearestPoint({15, 3}, &e, &q, &d), 1);
    EXPECT_EQ(q.x, 10);
    EXPECT_DOUBLE_EQ(d, 34);
    EXPECT_EQ(g.ProjectPoint({15, 3}, &q), 1);
    EXPECT_EQ(q.x, 15);
    EXPECT_EQ(q.y, 0);
    CDPoint keys[2];
    EXPECT_EQ(g.GetKeyPoints(keys), 2);
    EXPECT_EQ(keys[1].x, 10);
    EXPECT_EQ(g.CrossesSegment({5, -1}, {5, 1}), 1);
    EXPECT_EQ(g.CrossesSegment({11, -1}, {11, 1}), 0);
    CElemCLine dot;
    EXPECT_EQ(dot.DistanceTo({0, 0}, &part, &d), 0);
}

TEST_F(GuidelineTest, DrawsDashDotInItsColour) {
    ResetEntitySettings();
    testing::RecordingDc dc;
    CDrawContext ctx;
    ctx.m_pDC = &dc;
    ctx.m_dScaleX = ctx.m_dScaleY = 2;
    ctx.m_rcSheet.left = 100;
    ASSERT_EQ(g.Draw(&ctx), 1);
    ASSERT_EQ(dc.lines.size(), 1u);
    EXPECT_EQ(dc.lines[0].from, (gdi::Point{100, 0}));
    EXPECT_EQ(dc.lines[0].to, (gdi::Point{120, 0}));
    EXPECT_EQ(dc.lines[0].pen.style, gdi::PS_DASHDOT);
    EXPECT_EQ(dc.lines[0].pen.width, 0);
    EXPECT_EQ(dc.lines[0].pen.color, GetPenPalette().Color(12));
    EXPECT_EQ(dc.GetCurrentPen().style, gdi::PS_SOLID);  // restored
    g.OrFlags(EF_SELECTED);
    g.Draw(&ctx);
    EXPECT_EQ(dc.lines[1].pen.color, GetPenPalette().Color(4));
    EXPECT_EQ(g.Draw(nullptr), 0);
}

TEST(MeasureMark, DeltaForLength) {
    CElemMeasure m;
    m.m_pts[0] = {0, 0};
    m.m_pts[1] = {3, 4};
    m.m_length = 5;
    struct Case {
        int mode;
        CDPoint delta;
    } cases[] = {{0, {3, 0}}, {1, {0, 4}}, {2, {3, 4}}};
    for (const Case& c : cases) {
        m.m_mode = c.mode;
        CDPoint d = m.DeltaForLength(10);
        EXPECT_DOUBLE_EQ(d.x, c.delta.x);
        EXPECT_DOUBLE_EQ(d.y, c.delta.y);
    }
    m.m_length = 0;
    CDPoint d = m.DeltaForLength(10);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
}

TEST(MeasureMark, DrawNowSetsTheFlagWhileDrawing) {
    int seen = -1;
    InstallDrawBody(ELEM_MEASURE, [&](CElement& e, CDrawContext*) {
        seen = static_cast<CElemMeasure&>(e).m_drawingNow;
        return 1;
    });
    CElemMeasure m;
    EXPECT_EQ(m.DrawNow(nullptr), 1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m.m_drawingNow, 0);
    ResetDrawBodies();
}

}  // namespace
}  // namespace tw
