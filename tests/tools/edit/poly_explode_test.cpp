/*
 * Clicks polylines with the explode tool and follows the command from the confirming question
 * through the new lines, undo and redo. The checks read entities by list position, so the order in
 * which a test adds them matters. With no answer queued, the message sink's reply lets the tool go
 * ahead. Undo, redo and the cancelled run are compared through entity records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/poly_explode_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakePoly;
using document::testing::Record;

class PolyExplodeTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
    }
    int Press(const CDPoint& p) {
        doc_->m_nSnapResult = kSnapMouse;
        return Manager().OnLButtonDown(MK_LBUTTON, Client(p), &View());
    }
};

// Three segments when open, and a fourth from (30, 20) back to (10, 10) when closed.
const std::vector<CDPoint> kZigzag = {{10, 10}, {20, 10}, {20, 20}, {30, 20}};

TEST_F(PolyExplodeTest, OneLinePerSegmentWithThePolylinesAttributes) {
    for (int open : {1, 0}) {
        SCOPED_TRACE(open ? "open" : "closed");
        OpenSheet();
        messages_.Clear();
        ASSERT_EQ(doc_->AddLayer("B", 4, 0), 1);
        // Sits at index 0, so the new lines start at index 1, where the polyline was.
        Add(document::testing::MakeLine(100, 100, 110, 100));
        auto poly = MakePoly(kZigzag, open, 1, 9);
        poly->m_style.type = 2;
        poly->m_style.width = 3;
        poly->m_style.measured = 0.5;
        poly->m_elevation = 100000;
        poly->m_hasElevation = 1;
        // Taken before the move below, which leaves the pointer empty.
        const std::string polyRecord = Record(*poly);
        Add(std::move(poly));
        Manager();
        Start(kCmdPolyExplode);
        EXPECT_TRUE(AtStep(Tool(), 0, "ポリラインを選択", "ポリラインを選択してください。"));
        EXPECT_EQ(Press({15, 10}), 1);
        ASSERT_EQ(messages_.Messages().size(), 1u);
        EXPECT_EQ(messages_.Messages()[0].text, "選択したポリラインを直線に分解します。\nよろしいですか？");
        EXPECT_EQ(messages_.Messages()[0].type, message::MB_OKCANCEL | message::MB_ICONQUESTION);
        const int lines = open ? 3 : 4;
        ASSERT_EQ(List().GetCount(), 1 + lines);
        for (int i = 0; i < lines; ++i) {
            // The remainder wraps the end point: for i = 3, reached when closed, the line runs
            // from point 3 to point 0.
            EXPECT_TRUE(LineAt(1 + i, kZigzag[static_cast<std::size_t>(i)], kZigzag[static_cast<std::size_t>((i + 1) % 4)]));
            const auto* line = static_cast<const CElemLine*>(List().GetAt(1 + i));
            EXPECT_EQ(line->m_layer, 1);
            EXPECT_EQ(line->m_color, 9);
            EXPECT_EQ(line->m_style.type, 2);
            EXPECT_EQ(line->m_style.width, 3);
            EXPECT_EQ(line->m_style.measured, 0.5);
            EXPECT_EQ(line->IsSelected(), 0);
        }
        EXPECT_EQ(Tool().GetStep(), 0);
        EXPECT_EQ(UndoKind(), document::UNDO_POLY_EXPLODE);
        // Undo: the lines go, the polyline comes back last and selected.
        ASSERT_TRUE(Store().Undo());
        ASSERT_EQ(List().GetCount(), 2);
        EXPECT_EQ(Record(*Last()), polyRecord);
        EXPECT_EQ(Last()->IsSelected(), 1);
        ASSERT_TRUE(Store().Redo());
        ASSERT_EQ(List().GetCount(), 1 + lines);
        // The last line of the list: from point 2 to 3 when open (lines = 3), from 3 to 0 when
        // closed (lines = 4).
        EXPECT_TRUE(LineAt(lines, kZigzag[static_cast<std::size_t>(lines - 1)], kZigzag[static_cast<std::size_t>(lines % 4)]));
    }
}

// Each entity as compared here: its record plus the origin word, which the
// record leaves out.
std::vector<std::string> Snapshot(const CElemList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(Record(*list.GetAt(i)) + "|origin " + std::to_string(list.GetAt(i)->m_origin));
    return out;
}

// Compares whole snapshots, so a redo that gave the right lines in another order, or lost an
// origin word, would fail.
TEST_F(PolyExplodeTest, RedoRebuildsTheSameLinesAsTheExplode) {
    for (int open : {1, 0}) {
        SCOPED_TRACE(open ? "open" : "closed");
        OpenSheet();
        ASSERT_EQ(doc_->AddLayer("B", 4, 0), 1);
        Add(document::testing::MakeLine(100, 100, 110, 100));
        auto poly = MakePoly(kZigzag, open, 1, 9);
        poly->m_style = {2, 3, 0.5};
        poly->m_origin = 1;
        Add(std::move(poly));
        Manager();
        Start(kCmdPolyExplode);
        ASSERT_EQ(Press({15, 10}), 1);
        const auto exploded = Snapshot(List());
        ASSERT_EQ(exploded.size(), open ? 4u : 5u);
        // The first line has taken over the polyline's origin word, and the polyline that undo
        // puts back still has it.
        EXPECT_EQ(List().GetAt(1)->m_origin, 1);
        ASSERT_TRUE(Store().Undo());
        EXPECT_EQ(List().GetAt(1)->m_origin, 1);
        ASSERT_TRUE(Store().Redo());
        EXPECT_EQ(Snapshot(List()), exploded);
    }
}

TEST_F(PolyExplodeTest, CancelAndClicksBesidePolylinesChangeNothing) {
    OpenSheet();
    Add(MakePoly(kZigzag, 1));
    Add(document::testing::MakeLine(100, 100, 110, 100));
    const auto before = document::testing::Records(List());
    Manager();
    Start(kCmdPolyExplode);
    // Queued before the press, because the question is asked and answered inside it.
    messages_.QueueAnswer(message::IDCANCEL);
    // Returns 1 even when cancelled: the click did hit a polyline. The click on the line further
    // down returns 0.
    EXPECT_EQ(Press({20, 15}), 1);
    EXPECT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(document::testing::Records(List()), before);
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Store().CanUndo(), 0);
    // A line is no polyline: no question.
    EXPECT_EQ(Press({105, 100}), 0);
    EXPECT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(document::testing::Records(List()), before);
    // A typed point explodes as a click (y counts up from the sheet's foot).
    Type("25,234");
    // y is 254 - 234 = 20, so (25, 20) lies on the last segment. The queued cancel is used up, so
    // the three segments become lines beside the one already there, which makes 4.
    EXPECT_EQ(List().GetCount(), 4);
}

}  // namespace
}  // namespace tw::tools::testing
