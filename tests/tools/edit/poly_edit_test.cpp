/*
 * Drives the polyline editor through the tool manager with presses, menu commands, double clicks
 * and typed points, and checks vertices, steps and undo records. StartWith puts polylines on a new
 * sheet and starts the tool; a click on a polyline then takes it from step 0 to step 1, where
 * dragging, the right-click menu and double clicks edit it. Step 2 is a drag in progress, step 3 a
 * move begun from the menu. Vertices are compared exactly, since an edited one takes the very
 * point clicked.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include "entities/elem_poly.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/poly_edit_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakePoly;
using Points = std::vector<CDPoint>;

// Left open this has two segments; closed, a third runs along the diagonal from (10, 10) back to
// (0, 0).
const Points kBend = {{0, 0}, {10, 0}, {10, 10}};
const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

class PolyEditTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
        // The double-click timer and permission are reached without a tool object, so they can
        // outlive a tool. They are cleared on both sides of a test to keep one test's timer from
        // reaching the next.
        poly_edit_testing::ResetModuleState();
    }
    void TearDown() override {
        poly_edit_testing::ResetModuleState();
        ManagerTest::TearDown();
    }
    // A fresh sheet holding the polylines, the editor current.
    COpPolyEdit& StartWith(std::initializer_list<std::pair<Points, int>> polys) {
        OpenSheet();
        // The second of the pair is the open flag: 1 leaves the ends apart, 0 adds the closing
        // segment.
        for (const auto& [points, open] : polys) Add(MakePoly(points, open));
        Manager();
        auto* tool = dynamic_cast<COpPolyEdit*>(Start(kCmdPolyEdit));
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    int Press(const CDPoint& p) {
        doc_->m_nSnapResult = kSnapMouse;
        return Manager().OnLButtonDown(MK_LBUTTON, Client(p), &View());
    }
    int Release(const CDPoint& p) { return Manager().OnLButtonUp(0, Client(p), &View()); }
    // On the polyline already current this is a drag that ends where it began, so it changes no
    // vertex and records no undo.
    void Pick(const CDPoint& p) {
        Press(p);
        Release(p);
    }
    // Sends the double-click message alone; callers use Pick first, since a window gets a press
    // and a release before it.
    int DoubleClick(const CDPoint& p) { return Manager().OnLButtonDblClk(MK_LBUTTON, Client(p), &View()); }
    const CElemPoly* PolyAt(int i) {
        return i < List().GetCount() ? dynamic_cast<const CElemPoly*>(List().GetAt(i)) : nullptr;
    }
    ::testing::AssertionResult HasVertices(int i, const Points& expected) {
        const CElemPoly* poly = PolyAt(i);
        if (!poly) return ::testing::AssertionFailure() << "entity " << i << " is no polyline";
        // With both end iterators given, std::equal also compares the lengths, so a missing or
        // surplus vertex fails as well.
        const bool same = std::equal(poly->m_pts.begin(), poly->m_pts.end(), expected.begin(), expected.end(),
                                     [](const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; });
        if (same) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "polyline " << i << ":";
        for (const CDPoint& p : poly->m_pts) failure << " (" << p.x << ", " << p.y << ")";
        return failure;
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& m : messages_.Messages()) out.push_back(m.text);
        return out;
    }
};

TEST_F(PolyEditTest, MenuCommandsAtTheRightClick) {
    struct Case {
        const char* what;
        Points poly;
        int open;
        CDPoint at;  // the right click that opens the menu
        int command;
        std::vector<Points> after;  // the polylines the list then holds
        // Null where the command is expected to work; a text marks a refusal, which must leave the
        // list and the undo store as they were.
        const char* message;
    };
    // Adding inserts the clicked point itself, not its foot on the line: (5, 1) goes between (0,
    // 0) and (10, 0). (4, 6) is about 1.4 from the closing diagonal and 6 from both other
    // segments, so it goes after the last vertex. Delete and split take the nearest vertex: (10,
    // 1) means (10, 0). A closed square cut at vertex 2 gives vertices 0, 1, 2 and then 2, 3, 0,
    // so the closing segment survives as an ordinary one.
    const Case cases[] = {
        {"add, open", kBend, 1, {5, 1}, kCmdVertexAdd, {{{0, 0}, {5, 1}, {10, 0}, {10, 10}}}, nullptr},
        {"add on the closing segment", kBend, 0, {4, 6}, kCmdVertexAdd, {{{0, 0}, {10, 0}, {10, 10}, {4, 6}}}, nullptr},
        {"delete", kBend, 1, {10, 1}, kCmdVertexDelete, {{{0, 0}, {10, 10}}}, nullptr},
        {"split at vertex 1", kBend, 1, {10, 1}, kCmdPolySplit, {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}}, nullptr},
        {"split a closed square at vertex 2", kSquare, 0, {10, 9}, kCmdPolySplit,
         {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}}, nullptr},
        {"split at the start", kBend, 1, {1, 0}, kCmdPolySplit, {kBend}, "始点での分割は出来ません"},
        {"split at the end of an open one", kBend, 1, {10, 9}, kCmdPolySplit, {kBend}, "終点での分割は出来ません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COpPolyEdit& tool = StartWith({{c.poly, c.open}});
        messages_.Clear();
        Pick(c.poly[1]);
        ASSERT_EQ(tool.GetStep(), 1);
        managerHost_.menus.clear();
        EXPECT_EQ(RightClick(c.at), 1);
        ASSERT_EQ(managerHost_.menus, std::vector<int>{kPolyEditMenu});
        EXPECT_EQ(managerHost_.at.x, Client(c.at).x);
        EXPECT_EQ(managerHost_.at.y, Client(c.at).y);
        EXPECT_TRUE(Manager().OnCommand(c.command));
        ASSERT_EQ(List().GetCount(), static_cast<int>(c.after.size()));
        for (std::size_t i = 0; i < c.after.size(); ++i) EXPECT_TRUE(HasVertices(static_cast<int>(i), c.after[i]));
        EXPECT_EQ(tool.GetStep(), 1);
        if (c.message) {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            // The type packs buttons and icon into one number, so the mask keeps the icon bits
            // alone for the comparison.
            EXPECT_EQ(messages_.Messages().at(0).type & message::MB_ICONMASK, message::MB_ICONWARNING);
            EXPECT_EQ(UndoKind(), 0);
            continue;
        }
        EXPECT_TRUE(Messages().empty());
        if (c.command == kCmdPolySplit) {
            // Two open parts; the second current and selected.
            EXPECT_EQ(PolyAt(0)->IsOpen(), 1);
            EXPECT_EQ(PolyAt(1)->IsOpen(), 1);
            // m_nPoly is an index into the list. After the undo below it has to return to 0,
            // because index 1 is then past the end.
            EXPECT_EQ(tool.m_nPoly, 1);
            EXPECT_EQ(PolyAt(1)->IsSelected(), 1);
            EXPECT_EQ(PolyAt(0)->IsSelected(), 0);
        }
        // One undo brings the polyline back as it was.
        ASSERT_TRUE(Store().Undo());
        ASSERT_EQ(List().GetCount(), 1);
        EXPECT_TRUE(HasVertices(0, c.poly));
        EXPECT_EQ(PolyAt(0)->IsOpen(), c.open);
        EXPECT_EQ(tool.m_nPoly, 0);
    }
}

TEST_F(PolyEditTest, SplitPartsKeepTheAttributesAndRedoSplitsAgain) {
    auto poly = MakePoly(kSquare, 0, 0, 5);
    poly->m_style.type = 2;
    poly->m_style.width = 3;
    poly->m_elevation = 12500;
    poly->m_hasElevation = 1;
    poly->m_origin = 7;
    COpPolyEdit& tool = StartWith({});
    Add(std::move(poly));
    Pick({10, 5});
    RightClick({10, 9});
    Manager().OnCommand(kCmdPolySplit);
    ASSERT_EQ(List().GetCount(), 2);
    for (int i : {0, 1}) {
        const CElemPoly* part = PolyAt(i);
        EXPECT_EQ(part->m_color, 5);
        EXPECT_EQ(part->m_style.type, 2);
        EXPECT_EQ(part->m_style.width, 3);
        EXPECT_EQ(part->m_elevation, 12500);
        EXPECT_EQ(part->m_hasElevation, 1);
        EXPECT_EQ(part->m_origin, 7);
    }
    ASSERT_TRUE(Store().Undo());
    ASSERT_TRUE(Store().Redo());
    // The second part is the telling one: it holds the old closing segment, and the tool's current
    // index must follow the redo back to 1.
    EXPECT_TRUE(HasVertices(1, {{10, 10}, {0, 10}, {0, 0}}));
    EXPECT_EQ(tool.m_nPoly, 1);
}

TEST_F(PolyEditTest, OpenAndCloseCarryTheirCheckMarks) {
    for (int open : {1, 0}) {
        COpPolyEdit& tool = StartWith({{kBend, open}});
        Pick({5, 0});
        auto check = [this](int id) {
            ui::CmdUI ui(id);
            EXPECT_TRUE(Manager().OnUpdateCommand(ui));
            EXPECT_TRUE(ui.Enabled());
            // -1 stands for a check state that was not set, which would otherwise look like an
            // unchecked 0.
            return ui.Check().value_or(-1);
        };
        EXPECT_EQ(check(kCmdPolyOpen), open);
        EXPECT_EQ(check(kCmdPolyClose), 1 - open);
        RightClick({5, 0});
        Manager().OnCommand(open ? kCmdPolyClose : kCmdPolyOpen);
        EXPECT_EQ(PolyAt(0)->IsOpen(), 1 - open);
        EXPECT_EQ(check(kCmdPolyOpen), 1 - open);
        EXPECT_EQ(UndoKind(), document::UNDO_POLY_VERTEX);
        EXPECT_EQ(tool.GetStep(), 1);
    }
}

TEST_F(PolyEditTest, DoubleClickDeletesOnlyAfterTheDoubleClickTime) {
    COpPolyEdit& tool = StartWith({{kBend, 1}, {{{50, 50}, {60, 50}, {60, 60}}, 1}});
    // The double click that picks the polyline deletes nothing.
    Pick({5, 0});
    EXPECT_EQ(DoubleClick({5, 0}), 1);
    EXPECT_TRUE(HasVertices(0, kBend));
    EXPECT_TRUE(poly_edit_testing::DoubleClickTimerActive());
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    EXPECT_EQ(poly_edit_testing::DoubleClickTimerInterval(), interval);
    // qWait keeps the event loop running, which the timer needs in order to fire; a plain sleep
    // would not do. The 100 ms are a margin over the system's double-click interval.
    QTest::qWait(interval + 100);
    EXPECT_TRUE(poly_edit_testing::DoubleClickAllowed());
    // Later, on the current polyline: the vertex nearest the click goes.
    Pick({10, 1});
    EXPECT_EQ(DoubleClick({10, 1}), 1);
    EXPECT_TRUE(HasVertices(0, {{0, 0}, {10, 10}}));
    EXPECT_EQ(UndoKind(), document::UNDO_POLY_VERTEX);
    // A quick double click on another polyline only picks it.
    Pick({55, 50});
    EXPECT_EQ(DoubleClick({55, 50}), 1);
    EXPECT_TRUE(HasVertices(1, {{50, 50}, {60, 50}, {60, 60}}));
    EXPECT_EQ(tool.m_nPoly, 1);
    EXPECT_EQ(tool.GetStep(), 1);
    // A click on nothing forgets the polyline and refuses double clicks again.
    poly_edit_testing::ElapseDoubleClickTime();
    // The waiting time was ended just before without a real delay, so the refusal checked here
    // comes from the click on nothing and not from a running timer.
    Pick({100, 100});
    EXPECT_EQ(tool.GetStep(), 0);
    EXPECT_FALSE(poly_edit_testing::DoubleClickAllowed());
}

TEST_F(PolyEditTest, DragMovesTheNearestVertexUnlessReleasedWhereItStarted) {
    COpPolyEdit& tool = StartWith({{kBend, 1}});
    Pick({5, 0});
    Press({9, 1});
    EXPECT_EQ(tool.GetStep(), 2);
    EXPECT_EQ(tool.m_nVertex, 1);
    Release({9, 1});
    EXPECT_EQ(tool.GetStep(), 1);
    EXPECT_TRUE(HasVertices(0, kBend));
    EXPECT_EQ(Store().CanUndo(), 0);

    Press({9, 1});
    Move({20, 3});
    // The vertex lands on the release point itself. Had the offset of the grab been kept, (10, 0)
    // would have moved by (11, 2) to (21, 2).
    Release({20, 3});
    EXPECT_TRUE(HasVertices(0, {{0, 0}, {20, 3}, {10, 10}}));
    EXPECT_EQ(UndoKind(), document::UNDO_POLY_VERTEX);
    ASSERT_TRUE(Store().Undo());
    EXPECT_TRUE(HasVertices(0, kBend));
}

TEST_F(PolyEditTest, MoveFromTheMenuPlacesTheVertexAtTheNextPress) {
    COpPolyEdit& tool = StartWith({{kBend, 1}});
    Pick({5, 0});
    RightClick({10, 9});
    Manager().OnCommand(kCmdVertexMove);
    EXPECT_EQ(tool.GetStep(), 3);
    EXPECT_EQ(tool.m_nVertex, 2);
    Move({15, 15});
    // No release follows: in step 3 the press alone places the vertex and leads back to step 1.
    Press({15, 15});
    EXPECT_TRUE(HasVertices(0, {{0, 0}, {10, 0}, {15, 15}}));
    EXPECT_EQ(tool.GetStep(), 1);
    // A right click off the polyline steps back to no polyline.
    managerHost_.menus.clear();
    RightClick({100, 100});
    EXPECT_TRUE(managerHost_.menus.empty());
    EXPECT_TRUE(AtStep(tool, 0, "ポリラインを選択", "ポリラインを選択してください。"));
    EXPECT_EQ(Sel().m_total, 0);
}

// Two vertices are the least that remain here. The delete still writes its record, so an undo kind
// alone does not prove that the geometry changed.
TEST_F(PolyEditTest, DeletingAVertexOfTwoChangesNothingButIsRecorded) {
    StartWith({{{{0, 0}, {10, 0}}, 1}});
    Pick({5, 0});
    RightClick({1, 0});
    Manager().OnCommand(kCmdVertexDelete);
    EXPECT_TRUE(HasVertices(0, {{0, 0}, {10, 0}}));
    EXPECT_EQ(UndoKind(), document::UNDO_POLY_VERTEX);
}

TEST_F(PolyEditTest, TypedPointPicksAndVerticesAreMarked) {
    COpPolyEdit& tool = StartWith({{kBend, 1}});
    EXPECT_EQ(tool.GetPointKind(), 2);
    // Typed y counts up from the sheet's foot (254 mm).
    Type("5,254");
    // The typed y of 254 is 254 - 254 = 0 on the sheet, so the point is (5, 0), on the first
    // segment, and picks as a click there would.
    EXPECT_TRUE(AtStep(tool, 1, "点をドラッグ",
                       "点をドラッグして移動してください。右クリックでメニューが表示されます。"));
    EXPECT_EQ(tool.GetPointKind(), 0);
    View().image.fill(Qt::white);
    tool.ToggleFeedback();
    // A cross at each vertex: strokes towards the points 3 units out diagonally
    // (the last pixel of a stroke is left out).
    const QRgb white = QColor(Qt::white).rgb();
    for (const CDPoint& v : kBend) {
        const gdi::Point c = Client(v);
        for (int dx : {-2, 2})
            for (int dy : {-2, 2}) {
                const int x = c.x + dx, y = c.y + dy;
                // Vertices on the sheet's edge have arms outside the image, where no pixel can be
                // read.
                if (x < 0 || y < 0) continue;
                EXPECT_NE(View().image.pixel(x, y), white) << v.x << "," << v.y;
            }
        EXPECT_EQ(View().image.pixel(c.x + 5, c.y + 1), white);
    }
}

}  // namespace
}  // namespace tw::tools::testing
