// The contour and point pick tool through two tools that derive from it, one
// that needs a closed free trace and one that takes an open one: the pick
// kinds, the free trace, the end button and the back steps, and what the
// status bar says of a click that finds no contour.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "entities/elem_poly.h"
#include "tools/contour_pick.h"
#include "tools/tool_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;
using document::testing::MakePoly;

// A minimal concrete tool. It answers whether a trace must be closed and logs the argument of each
// OnPickChanged call, so tests see how often the base class reports as well as what: 1 for an
// added loop, 0 for one taken back.
class PickTool : public COpContourPick {
public:
    explicit PickTool(int closed) : closed_(closed) {}
    int NeedsClosedTrace() override { return closed_; }
    void OnPickChanged(int added) override { changes.push_back(added); }
    std::vector<int> changes;

private:
    int closed_;
};

// Reports Alt as held at all times, so a click can be tested with it without any keyboard state.
class AltView : public FakeView {
public:
    using FakeView::FakeView;
    bool IsAltKeyDown() const override { return true; }
};

// A command line whose option lists show a chosen item.
class OptionsLine : public FakeCommandLine {
public:
    // -1 stands for a list that is not there or has no choice. Leaving an id out of the map is how
    // a test says so.
    int GetOptionSel(int id) const override {
        const auto it = options.find(id);
        return it == options.end() ? -1 : it->second;
    }
    std::map<int, int> options;
};

class OptionsHost : public ToolHost {
public:
    // The method is const but has to hand out a non-const pointer to a member, hence the cast.
    CommandLine* GetCommandLineBar() const override { return const_cast<OptionsLine*>(&bar); }
    bool ShowStatusText(const std::string& text) override {
        // Keeps the latest text only, which is what a status bar would show.
        status = text;
        return true;
    }
    OptionsLine bar;
    std::string status;
};

class ContourPick : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        InstallToolHost(&options_);
        Open();
        // The view is built on the document, so it comes after Open() here and is destroyed before
        // the base class's TearDown.
        view_ = std::make_unique<FakeView>(doc_.get());
    }
    void TearDown() override {
        view_.reset();
        ToolTest::TearDown();
    }
    // A tool begun with the option control 104 on item `item` (kinds 0, 2, 3, 4).
    std::unique_ptr<PickTool> Make(int closed, int item) {
        // Begin works out the pick kind from the option lists, so the item must be set before it.
        // The view is attached afterwards and has to be there before the first click.
        options_.bar.options = {{kOptionPickKind, item}};
        auto tool = std::make_unique<PickTool>(closed);
        tool->Begin(doc_.get(), 33611);
        tool->m_pView = view_.get();
        return tool;
    }
    // Calls OnPoint directly with chosen flags and the same raw and snapped point, so no snapping
    // takes part. It hides ToolTest::Click, which tests name in full when they want that one.
    static void Click(PickTool& t, CDPoint p, unsigned flags = 0) {
        CDPoint raw = p, snapped = p;
        t.OnPoint(flags, {0, 0}, &raw, &snapped);
    }
    int Selected() const {
        int n = 0;
        for (int i = 0; i < doc_->m_elemList.GetCount(); ++i) n += doc_->m_elemList.GetAt(i)->IsSelected();
        return n;
    }
    void Rectangle() {
        Add(MakeLine(2, 2, 12, 2));
        Add(MakeLine(12, 2, 12, 8));
        Add(MakeLine(12, 8, 2, 8));
        Add(MakeLine(2, 8, 2, 2));
    }
    // Three separate lines from (2, 2) round to (2, 2); two pieces of the
    // trace along them from (2, 2).
    void Triangle() {
        Add(MakeLine(2, 2, 12, 2));
        Add(MakeLine(12, 2, 7, 8));
        Add(MakeLine(7, 8, 2, 2));
    }
    // The first click sets the start and leads to stage 1. Each piece then takes two clicks: one
    // on the line, which gives stage 2, and one at its end, which adds the piece and gives stage 1
    // again, or 0 if the end is the start. A failed ASSERT leaves this helper, not the test that
    // called it.
    static void TracePieces(PickTool& t, int pieces) {
        const CDPoint on[3] = {{6, 2}, {9.5, 5}, {4.5, 5}};
        const CDPoint ends[3] = {{12, 2}, {7, 8}, {2, 2}};
        Click(t, {2, 2});
        for (int i = 0; i < pieces; ++i) {
            ASSERT_EQ(t.m_nTraceStage, 1) << i;
            Click(t, on[i]);
            ASSERT_EQ(t.m_nTraceStage, 2) << i;
            Click(t, ends[i]);
        }
    }

    OptionsHost options_;
    std::unique_ptr<FakeView> view_;
};

TEST_F(ContourPick, PickKindFollowsTheOptionControls) {
    struct Case {
        std::map<int, int> options;
        int kind;
    } cases[] = {{{{104, 0}}, 0}, {{{104, 1}}, 2}, {{{104, 2}}, 3}, {{{104, 3}}, 4},
                 {{{105, 0}}, 1}, {{{105, 1}}, 2}, {{}, 3}};
    // Two controls can give the kind. Items 0 to 3 of 104 mean kinds 0, 2, 3 and 4, and items 0
    // and 1 of 105 mean 1 and 2, so the same item number differs by control. With neither list the
    // kind is 3.
    for (const Case& c : cases) {
        options_.bar.options = c.options;
        PickTool t(1);
        t.Begin(doc_.get(), 33611);
        EXPECT_EQ(t.m_nPickKind, c.kind);
    }
    // Having no host at all leads to the same default as having no option lists.
    InstallToolHost(nullptr);
    PickTool none(1);
    none.Begin(doc_.get(), 33611);
    EXPECT_EQ(none.m_nPickKind, 3);
}

TEST_F(ContourPick, ClosedLoopClickedInsideTogglesOnlyWithCtrl) {
    Rectangle();
    // Both sorts of tool must act alike here, because the loop is found from a point inside it and
    // no trace is involved.
    for (int closed : {1, 0}) {
        SCOPED_TRACE(closed);
        auto t = Make(closed, 0);
        Click(*t, {5, 5});
        EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
        EXPECT_EQ(t->m_contours.GetPieceCount(), 4);
        EXPECT_EQ(t->GetStep(), 1);
        EXPECT_EQ(t->changes, std::vector<int>{1});
        Click(*t, {6, 4});  // plain click inside the picked loop
        EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
        // The repeated click sends no second report either, so a derived tool does not redo its
        // work for it.
        EXPECT_EQ(t->changes.size(), 1u);
        Click(*t, {6, 4}, document::MK_CONTROL);
        EXPECT_EQ(t->m_contours.GetLoopCount(), 0);
    }
}

// A click of the automatic kinds that finds no closed contour says so in the
// status bar, and names the way to pick a closed polyline it lies in; the
// text stays while the mouse moves, until the next input.
TEST_F(ContourPick, AClickThatFindsNoContourSaysWhy) {
    const std::string none = "指定位置を囲む閉じた輪郭が見つかりません。";
    const std::string byList = "閉じたポリラインは「ﾎﾟﾘﾗｲﾝと点ﾘｽﾄ」で指定してください。";
    const std::string explode = "閉じたポリラインは輪郭になりません。分解してから指定してください。";
    const std::string prompt = "輪郭を指定してください。";
    struct Case {
        const char* what;
        std::map<int, int> options;
        CDPoint click;
        std::string status;
    } cases[] = {
        {"hatching, an empty place", {{kOptionPickKind, 0}}, {30, 20}, none},
        {"hatching, inside the closed polyline", {{kOptionPickKind, 0}}, {20, 4}, byList},
        {"hatching, inside the polyline whose ends meet", {{kOptionPickKind, 0}}, {34, 4}, byList},
        {"hatching, by the open polyline's missing side", {{kOptionPickKind, 0}}, {46, 4}, none},
        {"offset, inside the closed polyline", {{kOptionTraceKind, 0}}, {20, 4}, explode},
        {"offset, an empty place", {{kOptionTraceKind, 0}}, {30, 20}, none},
        {"inside the rectangle: found", {{kOptionPickKind, 0}}, {5, 5}, prompt},
    };
    // The four figures stand side by side without touching: x 2 to 12, 16 to 26, 30 to 38 and 42
    // to 50. The third is flagged as open but ends on its first point and gets the message for
    // closed ones. The last lacks its left side, so (46, 4) counts as not enclosed.
    Rectangle();
    Add(MakePoly({{16, 2}, {26, 2}, {26, 8}, {16, 8}}, 0));
    Add(MakePoly({{30, 2}, {38, 2}, {38, 8}, {30, 8}, {30, 2}}, 1));
    Add(MakePoly({{42, 2}, {50, 2}, {50, 8}, {42, 8}}, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options_.bar.options = c.options;
        // A fresh tool for each case, so that the status starts from the prompt and no picked loop
        // carries over.
        PickTool t(1);
        t.Begin(doc_.get(), 33611);
        ASSERT_EQ(options_.status, prompt);
        ToolTest::Click(t, c.click);
        EXPECT_EQ(options_.status, c.status);
        ToolTest::Move(t, {0, 0});
        EXPECT_EQ(options_.status, c.status) << "a move keeps it";
    }

    // One tool goes through the whole sequence, because here the text depends on what was picked
    // before.
    auto t = Make(1, 0);
    ToolTest::Click(*t, {30, 20});
    ASSERT_EQ(options_.status, none);
    ToolTest::Click(*t, {5, 5});
    EXPECT_EQ(options_.status, prompt) << "a found contour";
    ToolTest::Click(*t, {6, 4});
    EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
    EXPECT_EQ(options_.status, prompt) << "inside the loop already picked: nothing is missing";
    ToolTest::Click(*t, {30, 20});
    ASSERT_EQ(options_.status, none);
    // The back step takes away the message of the failed click and shows the prompt again.
    t->OnRButtonDown(0, {0, 0}, view_.get());
    EXPECT_EQ(options_.status, prompt) << "a back step";
}

TEST_F(ContourPick, RightClickWithoutALoopIsNotHandled) {
    Rectangle();
    auto t = Make(1, 0);
    // 0 tells the caller that there was nothing to take back, 1 that a step was undone. After the
    // single loop is gone, the answer is 0 again.
    EXPECT_EQ(t->OnBackStep(0, {0, 0}), 0);
    Click(*t, {5, 5});
    EXPECT_EQ(t->OnBackStep(0, {0, 0}), 1);
    EXPECT_EQ(t->m_contours.GetLoopCount(), 0);
    EXPECT_EQ(t->GetStep(), 0);
    EXPECT_EQ(t->changes.back(), 0);
    EXPECT_EQ(t->OnBackStep(0, {0, 0}), 0);
}

TEST_F(ContourPick, FreeTraceClosesAtTheThirdEndAndClearsTheHighlight) {
    Triangle();
    for (int closed : {1, 0}) {
        SCOPED_TRACE(closed);
        auto t = Make(closed, 1);
        ASSERT_EQ(t->m_nPickKind, 2);
        // The third end is (2, 2), where the trace began, so the loop closes by itself without the
        // finish option.
        TracePieces(*t, 3);
        EXPECT_EQ(t->m_nTraceStage, 0);
        EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
        EXPECT_EQ(t->m_contours.GetPieceCount(), 3);
        // The pieces have moved into the contours, and the trace is empty for the next loop.
        EXPECT_EQ(t->m_trace.GetPieceCount(), 0);
        EXPECT_EQ(t->m_pHilite, nullptr);
        EXPECT_EQ(Selected(), 0);
        // One report for the finished loop, not one for each of its three pieces.
        EXPECT_EQ(t->changes, std::vector<int>{1});
    }
}

TEST_F(ContourPick, WholeCirclePieceLeavesNoHighlight) {
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = {10, 5};
    circle->m_radius = 3;
    Add(std::move(circle));
    auto t = Make(1, 1);
    // With centre (10, 5) and radius 3, both (13, 5) and (10, 8) lie on the circle. The trace
    // starts at the first, picks the circle at the second and ends where it began, a full turn.
    Click(*t, {13, 5});
    Click(*t, {10, 8});  // on the circle
    ASSERT_EQ(t->m_nTraceStage, 2);
    // The highlight works by selecting the element, so it must be deselected again once the piece
    // is taken.
    ASSERT_EQ(Selected(), 1);
    Click(*t, {13, 5});  // back at the start: the whole circle
    EXPECT_EQ(t->m_nTraceStage, 0);
    EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
    EXPECT_EQ(t->m_pHilite, nullptr);
    EXPECT_EQ(Selected(), 0);
}

TEST_F(ContourPick, FinishAfterTwoPiecesTakesTheOpenTraceOnlyWhenAllowed) {
    Triangle();
    struct Case {
        int closed;
        int loops;
        int tracePieces;
        int complete;
    } cases[] = {{0, 1, 0, 1}, {1, 0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closed);
        auto t = Make(c.closed, 1);
        // Two sides lead from (2, 2) to (7, 8), so the trace is still open when the finish option
        // comes.
        TracePieces(*t, 2);
        ASSERT_EQ(t->m_trace.GetPieceCount(), 2);
        EXPECT_EQ(t->CheckInputComplete(), c.complete);
        // The result is 0 whether or not the trace was taken; the difference shows in the loops
        // and pieces. A refused trace keeps both pieces, so the third side can still be added.
        EXPECT_EQ(t->OnOptionChanged(kOptionFinish), 0);
        EXPECT_EQ(t->m_contours.GetLoopCount(), c.loops);
        EXPECT_EQ(t->m_trace.GetPieceCount(), c.tracePieces);
    }
}

TEST_F(ContourPick, PolylinesAndPointsInKindFour) {
    // The last argument of MakePoly decides: 0 makes a closed polyline, 1 an open one.
    Add(MakePoly({{2, 2}, {8, 2}, {8, 6}, {2, 6}}, 0));     // closed
    Add(MakePoly({{12, 2}, {18, 2}, {18, 8}}, 1));          // open
    auto t = Make(1, 3);
    ASSERT_EQ(t->m_nPickKind, 4);
    Click(*t, {5, 2});
    EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
    EXPECT_TRUE(t->m_points.empty());
    EXPECT_EQ(Selected(), 0);

    Click(*t, {15, 2});
    // An open polyline gives its three vertices to the point list instead of a loop. m_nPolyPoints
    // remembers how many came in together, which is why the single back step below removes all
    // three.
    EXPECT_EQ(t->m_points.size(), 3u);
    EXPECT_EQ(t->m_nPolyPoints, 3);
    EXPECT_TRUE(SamePoint(t->m_ptCursor, {18, 8}));
    EXPECT_EQ(t->OnBackStep(0, {0, 0}), 1);
    EXPECT_TRUE(t->m_points.empty());

    // A typed point on the polyline is a point, and so is a click with Alt held.
    CDPoint p{15, 2};
    t->OnPoint(kTypedPoint, {0, 0}, &p, &p);
    EXPECT_EQ(t->m_points.size(), 1u);
    EXPECT_EQ(t->m_nPolyPoints, 0);
    AltView alt(doc_.get());
    t->m_pView = &alt;
    Click(*t, {15, 2});
    EXPECT_EQ(t->m_points.size(), 2u);
    EXPECT_EQ(t->m_nPolyPoints, 0);
}

TEST_F(ContourPick, PointListNeedsThreePointsToFinish) {
    auto t = Make(1, 2);
    ASSERT_EQ(t->m_nPickKind, 3);
    Click(*t, {1, 1});
    Click(*t, {5, 1});
    // -1 means too few points, unlike the 0 of an open trace that has to be closed.
    EXPECT_EQ(t->CheckInputComplete(), -1);
    // The finish option is handled even though it makes no loop, and the two points stay for a
    // third to join them.
    EXPECT_EQ(t->OnOptionChanged(kOptionFinish), 1);
    EXPECT_EQ(t->m_contours.GetLoopCount(), 0);
    EXPECT_EQ(t->m_points.size(), 2u);
    Click(*t, {5, 4});
    EXPECT_EQ(t->CheckInputComplete(), 1);
    EXPECT_EQ(t->OnOptionChanged(kOptionFinish), 1);
    EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
    // Three points give three pieces: the side from the last point back to the first is added.
    EXPECT_EQ(t->m_contours.GetPieceCount(), 3);
    EXPECT_TRUE(t->m_points.empty());
    EXPECT_EQ(t->changes, std::vector<int>{1});
}

TEST_F(ContourPick, KindChangeKeepsTheLoopsAndTypedPointsCarryTheFlag) {
    Rectangle();
    auto t = Make(1, 0);
    Click(*t, {5, 5});
    // The new item is set before the tool is told, since it reads the kind from the list again:
    // item 2 means kind 3.
    options_.bar.options = {{kOptionPickKind, 2}};
    EXPECT_EQ(t->OnOptionChanged(kOptionPickKind), 1);
    EXPECT_EQ(t->m_nPickKind, 3);
    EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
    // Enter with a typed point adds it; with a bad one the popup shows.
    options_.bar.text = "3,4";
    t->OnValueEntered();
    ASSERT_EQ(t->m_points.size(), 1u);
    CDPoint extent;
    doc_->GetRasterExtent(extent);  // typed y counts up from the raster's bottom edge
    EXPECT_DOUBLE_EQ(t->m_points[0].x, 3.0);
    // With a raster 100 high, a typed y of 4 would be stored as 96.
    EXPECT_NEAR(t->m_points[0].y, extent.y - 4.0, 1e-9);
    options_.bar.text = "x";
    t->OnValueEntered();
    // Text that is no point leads to an error on the command line and leaves the list as it was.
    EXPECT_FALSE(options_.bar.errors.empty());
    EXPECT_EQ(t->m_points.size(), 1u);
}

}  // namespace
}  // namespace tw::tools::testing
