// The document's command routing and map: the order of the routing, the
// point modes, the update rules, Esc, the raster paste, array copy and the
// scaling of the pick.
#include "document/doc_commands.h"
#include "document/doc_fixture.h"
#include "document/layer_services.h"

namespace tw::document::testing {
namespace {

// Opens a document for each test and resets the command state on both sides of it, because the
// point mode and the paste kind are globals that would otherwise carry over.
class DocCommandsTest : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ResetCommandState();
        Open();
    }
    void TearDown() override {
        ResetCommandState();
        DocTest::TearDown();
    }
    // Asks for a command's state as a menu would. The command must be claimed by someone, so for
    // ids that may pass on, call OnCmdMsg directly.
    CmdState Update(int id) {
        CmdState s;
        EXPECT_EQ(doc_->OnCmdMsg(id, kCmdUpdate, &s), 1) << id;
        return s;
    }
    void Run(int id) { EXPECT_EQ(doc_->OnCmdMsg(id, kCmdExecute), 1) << id; }
    CRasterLayer& Layer() { return *doc_->GetActiveLayer(); }
    // Both corners are included: 2, 2 to 5, 4 blackens 4 * 3 = 12 pixels. The layer's empty flag
    // is cleared by hand, since filling the image does not do it.
    void Black(int x1, int y1, int x2, int y2) {
        ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, x1, y1, x2, y2, 1));
        Layer().m_bEmpty = 0;
    }
    // Picked pixels live in the pick image, apart from the current image.
    static int Count(const TPicture* p) {
        // A null image counts as 0, so a layer without a pick image needs no check by the caller.
        int n = 0;
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        return n;
    }
    // Adds both images, so picking or dropping pixels does not change the sum; only drawing and
    // erasing do.
    int BlackPixels() { return Count(Layer().m_hCurrent) + Count(Layer().m_hSelection); }
};

TEST_F(DocCommandsTest, RoutingGoesToTheBarHolderThenTheToolsThenTheMap) {
    // The tool manager claims 33481, so the document's own handler is not reached, yet the host
    // still notes the command.
    tools_->handles = {33481};
    Run(33481);
    EXPECT_EQ(tools_->routed, std::vector<int>{33481});
    EXPECT_EQ(host_.executed, std::vector<int>{33481});
    EXPECT_FALSE(Update(33481).enabled);  // the manager's update wins too
    // A query neither notes nor runs.
    EXPECT_EQ(doc_->OnCmdMsg(33790, kCmdExecute, nullptr, 1), 1);
    // Command 33790 would have set the mode to 1; it still has its value from the reset, and the
    // host's list has not grown.
    EXPECT_EQ(g_wPointMode, 2);
    EXPECT_EQ(host_.executed.size(), 1u);
    // Commands whose handlers come with their own parts, and unknown ids, pass on.
    for (int id : {33480, 12345}) EXPECT_EQ(doc_->OnCmdMsg(id, kCmdExecute), 0) << id;
    // The conversion needs an entity or a raster.
    CmdState s;
    EXPECT_EQ(doc_->OnCmdMsg(33306, kCmdUpdate, &s), 1);
    EXPECT_FALSE(s.enabled);
    List().AddElement(MakeLine(0, 0, 1, 1));
    EXPECT_TRUE(Update(33306).enabled);
    // Takes the line out again so that the checks below depend on the mode and the raster only.
    List().RemoveAt(0);
    // The view's area pick: only its update is the document's.
    EXPECT_FALSE(Update(33480).enabled);  // vector mode
    // The area pick needs three things at once: raster mode, a layer that is not empty and a pick
    // action other than 2. They are met one after another, and then the last is broken.
    doc_->m_bVectorMode = 0;
    Layer().m_bEmpty = 0;
    EXPECT_TRUE(Update(33480).enabled);
    doc_->m_nPickAction = 2;
    EXPECT_FALSE(Update(33480).enabled);
}

TEST_F(DocCommandsTest, PointModes) {
    struct Step {
        int id;
        int mode;
    } const steps[] = {{33790, 1}, {33791, 2}, {33792, 4}, {33793, 8}, {33795, 2}, {33795, 4},
                       {33795, 8}, {33795, 2}, {33790, 1}, {33795, 2}};
    // Commands 33790 to 33793 set one bit each, so 33792 gives 1 << 2 = 4, and only the command of
    // the current mode is checked. Command 33795 steps through 2, 4, 8 and back to 2; from 1 it
    // goes to 2 and does not return to 1. It has no check mark of its own.
    for (const Step& s : steps) {
        Run(s.id);
        EXPECT_EQ(g_wPointMode, s.mode) << s.id;
        for (int id = 33790; id <= 33793; ++id) EXPECT_EQ(Update(id).check, (1 << (id - 33790)) == s.mode) << id;
        EXPECT_EQ(Update(33795).check, 0);
    }
}

// Each case sets up a selection, a mode or a tool and names the expected state of four sets of
// commands. Cut, copy and delete (57635, 57634, 33351) share one rule, 33384 groups, 33385
// ungroups, and 33481 and 33483 go together.
TEST_F(DocCommandsTest, UpdateRulesOfTheSelection) {
    Add(MakeLine(1, 1, 2, 2));
    Add(MakeLine(3, 3, 4, 4));
    Add(MakeLine(5, 5, 6, 6));
    struct Case {
        const char* what;
        std::function<void(DocCommandsTest&)> set;
        bool cut, group, ungroup, select;
    } const cases[] = {
        {"nothing selected", [](DocCommandsTest&) {}, false, false, false, true},
        {"one line", [](DocCommandsTest& t) { t.Select(0); }, true, false, false, true},
        {"two lines", [](DocCommandsTest& t) { t.Select(0), t.Select(1); }, true, true, false, true},
        {"two lines, free end-point move",
         [](DocCommandsTest& t) {
             t.Select(0), t.Select(1);
             t.tools_->command = 33744;
         },
         false, false, false, true},
        {"two lines, another tool",
         [](DocCommandsTest& t) {
             // The same two lines as before: this tool blocks grouping but leaves cut available,
             // where the end-point move blocks both.
             t.Select(0), t.Select(1);
             t.tools_->command = 33521;
         },
         true, false, false, true},
        {"one group",
         [](DocCommandsTest& t) {
             t.Select(0), t.Select(1);
             t.List().Group(&t.Sel());
             t.Select(1);  // the whole group, moved to the end
         },
         true, false, true, true},
        {"a group and a line",
         [](DocCommandsTest& t) {
             t.Select(0), t.Select(1);
             t.List().Group(&t.Sel());
             // Grouping puts the group at the end, so element 0 is now the line that stayed out
             // and element 2 is in the group. A group with something beside it can be grouped
             // again but not ungrouped.
             t.Select(0);
             t.Select(2);
         },
         true, true, false, true},
        {"with a guideline",
         [](DocCommandsTest& t) {
             // A guideline in the selection rules out grouping, though several lines are selected
             // with it.
             t.Add(MakeGuide(0, 0, 5, 5));
             t.SelectAll();
         },
         true, false, false, true},
        {"raster mode without a pick", [](DocCommandsTest& t) { t.doc_->m_bVectorMode = 0; }, false, false, false,
         false},
        {"raster mode with a pick",
         [](DocCommandsTest& t) {
             t.doc_->m_bVectorMode = 0;
             t.Black(1, 1, 3, 3);
             t.Layer().SelectAll(0, 1);
         },
         true, false, false, true},
        {"raster mode, pick action 2",
         [](DocCommandsTest& t) {
             t.doc_->m_bVectorMode = 0;
             t.Black(1, 1, 3, 3);
             // The layer has black pixels here, so it is the pick action that turns everything
             // off.
             t.doc_->m_nPickAction = 2;
         },
         false, false, false, false},
    };
    for (const Case& c : cases) {
        // Every case starts from three loose lines, vector mode, no pick action and a neutral
        // tool. Only the layer's empty flag is not put back, so the raster case that wants an
        // untouched layer has to stand before those that call Black.
        List().RemoveAll();
        Sel().Reset();
        for (int i = 0; i < 3; ++i) Add(MakeLine(i, i, i + 1, i + 1));
        doc_->m_bVectorMode = 1;
        doc_->m_nPickAction = 0;
        tools_->command = 33453;
        c.set(*this);
        for (int id : {57635, 57634, 33351}) EXPECT_EQ(Update(id).enabled, c.cut) << c.what << " " << id;
        EXPECT_EQ(Update(33384).enabled, c.group) << c.what;
        EXPECT_EQ(Update(33385).enabled, c.ungroup) << c.what;
        for (int id : {33481, 33483}) EXPECT_EQ(Update(id).enabled, c.select) << c.what;
        // The pick is dropped first, which puts its pixels back into the current image; only then
        // does the white rectangle reach them.
        Layer().SelectAll(1, 1);
        ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, 0, 0, 38, 19, 0));
    }
}

TEST_F(DocCommandsTest, EscEndsTheSelectionWork) {
    Add(MakeLine(1, 1, 2, 2));
    // Makes a change that can be undone, so that the check after Esc shows the record was really
    // discarded.
    ASSERT_EQ(Store().BeginUndo(UNDO_ADD_ENTITY), 1);
    Add(MakeLine(3, 3, 4, 4));
    Store().EndUndo(1);
    Select(0);
    doc_->m_nPickAction = 2;
    doc_->m_bPickFilter = 1;
    tools_->command = 33458;
    auto* view = new RecordingView;
    // The test owns the view and the document only refers to it, so it is removed from the
    // document before this pointer deletes it.
    std::unique_ptr<RecordingView> owned(view);
    doc_->AddView(view);
    Run(33482);
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_EQ(Store().CanUndo(), 0);  // something was cleared: nothing to undo
    EXPECT_EQ(doc_->m_nPickAction, 0);
    EXPECT_EQ(doc_->m_bPickFilter, 0);
    EXPECT_EQ(tools_->command, 33451);
    EXPECT_FALSE(view->updates.empty());
    doc_->RemoveView(view);

    // Nothing selected: the last change can still be undone.
    ASSERT_EQ(Store().BeginUndo(UNDO_ADD_ENTITY), 1);
    Add(MakeLine(5, 5, 6, 6));
    Store().EndUndo(1);
    Run(33482);
    // Esc throws the undo record away only when it has a selection to clear.
    EXPECT_EQ(Store().CanUndo(), 1);
}

TEST_F(DocCommandsTest, RasterPasteLeavesThePasteAndOneUndoRemovesIt) {
    doc_->m_bVectorMode = 0;
    Black(2, 2, 5, 4);
    Layer().SelectAll(0, 1);
    Run(57634);
    // A raster copy sets the paste kind to 1; cutting entities sets it to 2.
    EXPECT_EQ(g_nPasteKind, 1);
    Layer().SelectAll(1, 1);
    // With the original wiped out, every black pixel counted below comes from the paste.
    ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, 0, 0, 38, 19, 0));
    EXPECT_TRUE(Update(57637).enabled);
    Run(57637);
    EXPECT_EQ(doc_->m_bVectorMode, 0);
    EXPECT_EQ(BlackPixels(), 4 * 3);
    // The pasted pixels stay picked, so the user can still place them.
    EXPECT_EQ(Layer().HasSelection(), 1);
    EXPECT_EQ(tools_->command, 33389);  // placed by move and resize
    EXPECT_EQ(doc_->CanUndo(), 1);
    doc_->OnEditUndo();
    EXPECT_EQ(BlackPixels(), 0);
}

TEST_F(DocCommandsTest, CutAndDeleteInBothModesUndo) {
    Add(MakeLine(1, 1, 2, 2));
    Add(MakeLine(3, 3, 4, 4));
    Select(1);
    Run(57635);
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_EQ(g_nPasteKind, 2);
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 2);
    // Leaves element 0 as the only one selected for the delete that follows.
    DeselectAll();
    Select(0);
    Run(33351);
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_EQ(tools_->syncs > 0, true);

    doc_->m_bVectorMode = 0;
    tools_->command = 33451;
    Black(2, 2, 5, 4);
    Layer().SelectAll(0, 1);
    Run(33351);
    EXPECT_EQ(BlackPixels(), 0);
    doc_->OnEditUndo();
    EXPECT_EQ(BlackPixels(), 12);
    // Cuts without picking again, which works only because the undo brought the pixels back as a
    // pick.
    Run(57635);
    EXPECT_EQ(BlackPixels(), 0);
    EXPECT_EQ(g_nPasteKind, 1);
}

// With a vector passed in, the removed elements are handed to the caller, who then owns them. No
// undo record is made in either mode, so a caller that wants undo has to provide it.
TEST_F(DocCommandsTest, RemoveSelectionTakesTheSelectionOutWithoutARecord) {
    Add(MakeLine(1, 1, 2, 2));
    Add(MakeLine(3, 3, 4, 4));
    Select(0);
    std::vector<std::unique_ptr<CElement>> taken;
    EXPECT_EQ(doc_->RemoveSelection(0, &taken), 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(Record(*taken[0]), Record(*MakeLine(1, 1, 2, 2)));
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_EQ(Record(*List().GetAt(0)), Record(*MakeLine(3, 3, 4, 4)));
    EXPECT_EQ(Sel().m_total, 0);
    EXPECT_EQ(doc_->CanUndo(), 0);

    doc_->m_bVectorMode = 0;
    Black(2, 2, 5, 4);
    Layer().SelectAll(0, 1);
    doc_->RemoveSelection(0);
    EXPECT_EQ(BlackPixels(), 0);
    EXPECT_EQ(doc_->CanUndo(), 0);
}

// Calls DocTest::SetUp directly, not that of DocCommandsTest, because the settings have to be in
// place before Open creates the document from them.
class ArrayCopyTest : public DocCommandsTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ResetCommandState();
        // An A4 landscape sheet at one pixel per half millimetre.
        settings::Settings& s = settings::CurrentSettings();
        // 50.8 dpi over 25.4 mm per inch makes 2 pixels per millimetre.
        s.dpi = 50.8;
        s.paper.width = 297;
        s.paper.height = 210;
        Open();
    }
};

TEST_F(ArrayCopyTest, ColumnsAndRowsStayOnTheSheet) {
    ASSERT_EQ(doc_->GetSheetSize().width, 297);
    ASSERT_EQ(doc_->GetSheetSize().height, 210);
    Add(MakeLine(10, 10, 20, 20));
    Select(0);
    // Asks for 5 columns 100 apart and 3 rows 5 apart. Columns start at 10, 110 and 210, and the
    // next at 310 is beyond the 297 mm sheet; rows start at 10, 5 and 0. That leaves 3 * 3 = 9
    // places, one of them the original, so 8 copies.
    host_.arrayAnswer = std::make_unique<ArrayCopyValues>(ArrayCopyValues{5, 3, 100.0, 5.0});
    Run(33357);
    EXPECT_NEAR(host_.shownArray.rangeX, 297, 0.5);
    EXPECT_EQ(List().GetCount(), 9);
    EXPECT_EQ(Sel().m_total, 8);
    EXPECT_EQ(Store().GetRecord()->GetKind(), UNDO_ARRAY_ENTITIES);
    std::set<std::pair<int, int>> starts;
    for (int i = 1; i < 9; ++i) {
        const auto* line = static_cast<const CElemLine*>(List().GetAt(i));
        EXPECT_TRUE(line->IsSelected());
        starts.insert({static_cast<int>(line->m_start.x), static_cast<int>(line->m_start.y)});
    }
    const std::set<std::pair<int, int>> expected = {{110, 10}, {210, 10}, {10, 5},  {110, 5},
                                                    {210, 5},  {10, 0},   {110, 0}, {210, 0}};
    EXPECT_EQ(starts, expected);
    // One undo takes back all 8 copies.
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 1);
}

// Rows go up the sheet, as in vector mode; the last copy stays picked. The
// second case has the pick in the bottom tile row, where the paste point is
// raised by one. Undo gives back the pick afloat over nothing.
TEST_F(ArrayCopyTest, RasterCopiesLandOnTheirGridAndUndoGivesBackThePick) {
    // A fresh document for each position, so the first round's pixels cannot enter the second
    // round's counts.
    for (int top : {100, 412}) {
        SCOPED_TRACE(top);
        Open();
        doc_->m_bVectorMode = 0;
        Black(10, top, 13, top + 3);
        Layer().SelectAll(0, 1);
        doc_->ArrayCopy(3, 2, 20.0, 20.0);  // 40 pixels at 2 pixels per mm
        // Three columns times two rows of a 4 by 4 block, the original included.
        EXPECT_EQ(BlackPixels(), 6 * 16);
        for (int x : {10, 50, 90})
            for (int y : {top - 40, top}) {
                // Both images are searched, because the last copy is still in the pick image while
                // the others are in the current one.
                int n = 0;
                for (int v = y; v < y + 4; ++v)
                    for (int u = x; u < x + 4; ++u)
                        for (const TPicture* p : {Layer().m_hCurrent, Layer().m_hSelection})
                            n += p && TPicturePixelIsBlack(p, u, v) ? 1 : 0;
                EXPECT_EQ(n, 16) << x << "," << y;
            }
        EXPECT_EQ(Store().GetRecord()->GetKind(), UNDO_ARRAY_RASTER);
        doc_->OnEditUndo();
        // The block was picked before the copy, so it must return to the pick image and leave the
        // current image empty, not be set down in it.
        EXPECT_EQ(Count(Layer().m_hCurrent), 0);
        EXPECT_EQ(Count(Layer().m_hSelection), 16);
        EXPECT_TRUE(TPicturePixelIsBlack(Layer().m_hSelection, 10, top));
        EXPECT_TRUE(TPicturePixelIsBlack(Layer().m_hSelection, 13, top + 3));
    }
}

TEST_F(DocCommandsTest, ScalingThePickLeavesNothingToUndo) {
    doc_->m_bVectorMode = 0;
    tools_->command = 33451;
    Black(2, 2, 4, 4);
    Layer().SelectAll(0, 1);
    Run(33351);
    // Makes sure there is a record to lose; otherwise the zeros below would prove nothing.
    ASSERT_EQ(Store().CanUndo(), 1);
    // The delete above erased the block, so it is drawn and picked again for the scaling.
    Black(2, 2, 4, 4);
    Layer().SelectAll(0, 1);
    Run(33734);
    EXPECT_EQ(Store().CanUndo(), 0);
    EXPECT_EQ(doc_->CanUndo(), 0);
}

}  // namespace
}  // namespace tw::document::testing
