// The hatching tool through the tool manager: loops from the picked
// boundaries, the fixed preview grid, the pattern of the command line's
// list on placing, the back steps and the flattening of arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>

#include "entities/elem_basic.h"
#include "entities/elem_fill.h"
#include "entities/entity_settings.h"
#include "entities/line_types.h"
#include "settings/settings.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/hatch_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;

// A fake view that also answers as the drawing's view, as the program's
// does: the pattern painter clips through it.
class PaintingView : public FakeView, public CDrawView {
public:
    using FakeView::FakeView;
    void SetupDrawContext(gdi::Dc* dc, CDrawContext& ctx) override {
        FakeView::SetupDrawContext(dc, ctx);
        ctx.m_pView = this;
    }
    int IsWholeSheetVisible() const override { return 1; }
    CDRect GetVisibleRect() const override { return {0, 0, 40, 25}; }
    gdi::Point GetScrollPosition() const override { return {0, 0}; }
    gdi::Size GetClientSize() const override { return {160, 100}; }
    double GetZoom() const override { return 1.0; }
    void SetZoom(double) override {}
    void GetCenter(double& x, double& y) const override { x = y = 0.5; }
    void SetCenter(double, double) override {}
    int GetFitFlag() const override { return 1; }
    void SetFitFlag(int) override {}
    void GetExtent(double& x, double& y) const override { x = y = 0; }
    void SetExtent(double, double) override {}
};

class HatchToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        view_ = std::make_unique<PaintingView>(doc_.get());
        Manager();
        RegisterDrawTools();
    }
    void TearDown() override {
        if (doc_) doc_->SetTools(nullptr);
        ManagerTest::TearDown();
    }
    void Box(double x1, double y1, double x2, double y2) {
        Add(MakeLine(x1, y1, x2, y1));
        Add(MakeLine(x2, y1, x2, y2));
        Add(MakeLine(x2, y2, x1, y2));
        Add(MakeLine(x1, y2, x1, y1));
    }
    // Automatic closed loops, pattern item `pattern`.
    COpHatch& Begin(int pattern) {
        SetOption(kOptionPickKind, 0);
        SetOption(kOptionHatchPattern, pattern);
        Start(33611);
        auto* t = dynamic_cast<COpHatch*>(&Tool());
        EXPECT_NE(t, nullptr);
        return *t;
    }
    const CElemFill* Placed() { return dynamic_cast<const CElemFill*>(Last()); }
};

TEST_F(HatchToolTest, NestedBoundariesGiveOneHatchingOfTwoLoopsInOneRecord) {
    Box(10, 10, 110, 60);
    Box(40, 25, 60, 45);
    COpHatch& t = Begin(1);
    Click({20, 20});
    Click({50, 35});
    ASSERT_NE(t.m_pFill, nullptr);
    EXPECT_EQ(t.m_pFill->GetLoopCount(), 2);
    int n = 0;
    const int* ids = t.GetInputFields(&n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(ids[3], kOptionPlace);
    ChangeOption(kOptionPlace, 0);
    ASSERT_EQ(List().GetCount(), 9);
    const CElemFill* fill = Placed();
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(fill->GetLoopCount(), 2);
    for (const auto& loop : fill->m_loops) {
        EXPECT_EQ(loop->m_kind, 1);
        EXPECT_EQ(loop->m_params, (std::vector<double>{45, 10}));
        EXPECT_GE(loop->GetCount(), 4);
    }
    EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
    EXPECT_TRUE(UndoTakesBackLast(1));
    EXPECT_EQ(t.m_pFill, nullptr);
    EXPECT_EQ(t.m_contours.GetLoopCount(), 0);
    EXPECT_EQ(t.GetStep(), 0);
}

TEST_F(HatchToolTest, SolidFillTakesTheCurrentTransparency) {
    settings::CurrentSettings().hatch[27] = 30;
    InstallEntitySettings();
    Box(10, 10, 110, 60);
    Begin(0);
    Click({20, 20});
    ChangeOption(kOptionFinish, 0);
    const CElemFill* fill = Placed();
    ASSERT_NE(fill, nullptr);
    for (const auto& loop : fill->m_loops) {
        EXPECT_EQ(loop->m_kind, 15);
        EXPECT_EQ(loop->m_params, (std::vector<double>{30}));
    }
}

TEST_F(HatchToolTest, PlacingWithoutLoopsDoesNothing) {
    Box(10, 10, 110, 60);
    Begin(1);
    ChangeOption(kOptionPlace, 0);
    ChangeOption(kOptionFinish, 0);
    EXPECT_EQ(List().GetCount(), 4);
    EXPECT_EQ(UndoKind(), 0);
}

// The grid lines of the preview, in client pixels (4 a millimetre).
struct Grid {
    std::set<int> rows, columns;
    int other = 0;
};
Grid PreviewLines(const std::vector<std::string>& calls) {
    Grid g;
    bool after = false;
    int x0 = 0, y0 = 0;
    for (const std::string& c : calls) {
        if (c == "SetROP2(10)") after = true;
        if (!after) continue;
        int x = 0, y = 0;
        if (std::sscanf(c.c_str(), "MoveTo(%d,%d)", &x, &y) == 2) {
            x0 = x;
            y0 = y;
        } else if (std::sscanf(c.c_str(), "LineTo(%d,%d)", &x, &y) == 2) {
            if (y == y0) g.rows.insert(y);
            else if (x == x0) g.columns.insert(x);
            else ++g.other;
        }
    }
    return g;
}

TEST_F(HatchToolTest, ThePreviewIsTheFiveMillimetreGridWhateverThePattern) {
    Box(10, 10, 110, 60);
    for (int pattern : {1, 9}) {
        SCOPED_TRACE(pattern);
        COpHatch& t = Begin(pattern);
        Click({20, 20});
        ChangeOption(kOptionHatchPattern, pattern == 1 ? 2 : 0);
        View().record = true;
        View().recorded.clear();
        t.ToggleFeedback();
        View().record = false;
        const Grid g = PreviewLines(View().recorded);
        EXPECT_EQ(g.other, 0);
        ASSERT_GE(g.rows.size(), 5u);
        ASSERT_GE(g.columns.size(), 10u);
        for (const std::set<int>* lines : {&g.rows, &g.columns}) {
            int prev = *lines->begin();
            for (int v : *lines) {
                if (v != prev) {
                    EXPECT_EQ(v - prev, 20);
                }
                prev = v;
            }
        }
        t.ToggleFeedback();
    }
}

TEST_F(HatchToolTest, RightClicksTakeTheLoopsBackOneByOne) {
    Box(10, 10, 110, 60);
    Box(40, 25, 60, 45);
    COpHatch& t = Begin(1);
    Click({20, 20});
    Click({50, 35});
    RightClick();
    ASSERT_NE(t.m_pFill, nullptr);
    EXPECT_EQ(t.m_pFill->GetLoopCount(), 1);
    RightClick();
    EXPECT_EQ(t.m_pFill, nullptr);
}

TEST_F(HatchToolTest, ArcsAreFlattenedWithinAThousandthOfAMillimetre) {
    struct Case {
        double r, degrees;
    } cases[] = {{0.01, 45}, {1, 5.1252}, {100, 0.51247}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_NEAR(ArcStepAngle(c.r) * 180 / std::numbers::pi, c.degrees, 1e-3);
        auto circle = std::make_unique<CElemCirc>();
        circle->m_center = {50, 50};
        circle->m_radius = c.r;
        CElemList list;
        list.AddElement(std::move(circle));
        CContourSource source;
        source.list = &list;
        CContourPiece piece;
        piece.element = 0;
        piece.whole = 1;
        std::vector<CDPoint> pts;
        PieceToPoints(piece, &source, true, pts);
        ASSERT_GE(pts.size(), 3u);
        const double a = std::atan2(-(pts[1].y - 50), pts[1].x - 50) - std::atan2(-(pts[0].y - 50), pts[0].x - 50);
        EXPECT_NEAR(std::fabs(a) * 180 / std::numbers::pi, c.degrees, 1e-3);
    }
}

// Radii under half a thousandth once gave no step at all.
TEST_F(HatchToolTest, ATinyArcStillGivesFinitePoints) {
    EXPECT_EQ(ArcStepAngle(0.0004), std::numbers::pi / 4);
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = {50, 50};
    arc->m_radius = 0.0004;
    arc->m_start = {50.0004, 50};
    arc->m_end = {49.9996, 50};
    CElemList list;
    list.AddElement(std::move(arc));
    CContourSource source;
    source.list = &list;
    CContourPiece piece;
    piece.element = 0;
    piece.start = {50.0004, 50};
    piece.end = {49.9996, 50};
    std::vector<CDPoint> pts;
    PieceToPoints(piece, &source, true, pts);
    EXPECT_GE(pts.size(), 2u);
    for (const CDPoint& p : pts) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

}  // namespace
}  // namespace tw::tools::testing
