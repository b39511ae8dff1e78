// The layer commands and the object panel on the tool manager: dialogs
// answered by a fake host, the real document, undo store and raster engine.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "document/layer_services.h"
#include "manager_fixture.h"
#include "raster/raster_edit.h"

namespace tw::tools::testing {
namespace {

// Answers the layer dialogs from fields a test sets beforehand, and keeps what each command passed
// in so that it can be checked after the command returns.
class LayerHost : public FakeManagerHost {
public:
    // The proposed name is recorded and left as it is, so accepting the dialog gives the new layer
    // that name.
    bool RunLayerAddDialog(std::string& name, int& swatch) override {
        addNames.push_back(name);
        swatch = addSwatch;
        return addOk;
    }
    // The answer is a layer index counted from 0, unlike the number in RunLayerSetDialog.
    int RunLayerSelectDialog(document::CSdrDoc&, const char* caption) override {
        captions.push_back(caption);
        return choice;
    }
    // The number goes both ways and counts from 1: it arrives as the active layer and leaves as
    // the chosen one, so index 2 is answered as 3.
    bool RunLayerSetDialog(document::CSdrDoc&, int& activeNumber) override {
        shownActive = activeNumber;
        activeNumber = setActive;
        return true;
    }
    // The lists are copied, but the entities themselves still belong to the document and are valid
    // only as long as it holds them.
    int RunObjectPanel(document::CSdrDoc&, const std::vector<CElement*>& e, const std::vector<int>& i,
                       ToolView*) override {
        entities = e;
        indices = i;
        return 1;
    }

    std::vector<std::string> addNames;
    int addSwatch = 3;
    bool addOk = true;
    std::vector<std::string> captions;
    int choice = -1;
    int shownActive = 0;
    int setActive = 1;
    std::vector<CElement*> entities;
    std::vector<int> indices;
};

// Fails the paste of the layer move once, when armed.
int g_failPastes = 0;
// The counter is global because the engine entry is a plain function with no object to keep it in.
// A failed paste returns 24 without reaching the engine; the other commands go through unchanged.
int FailingPaste(std::uint32_t command, void* handle) {
    if (command == REDIT_PASTE && g_failPastes > 0) {
        --g_failPastes;
        return 24;
    }
    return RasterEdit(command, handle);
}

// Picked pixels may lie in the selection picture instead of the current one, so both are joined
// into one set. A layer therefore compares equal before and after whichever picture holds a pixel,
// and a null picture adds nothing.
std::set<std::pair<int, int>> Shown(const CRasterLayer* layer) {
    std::set<std::pair<int, int>> out;
    for (const TPicture* p : {layer->m_hCurrent, layer->m_hSelection})
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x)
                if (TPicturePixelIsBlack(p, x, y)) out.insert({x, y});
    return out;
}

class LayerCommandTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        // Must follow the base SetUp, which installs its own host and would replace this one.
        InstallManagerHost(&layers_);
        g_failPastes = 0;
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body early and skips its own reset, so the engine entry
        // is put back here too.
        raster_layer_testing::SetEngineEntry(document::testing::SpyEntry);
        ManagerTest::TearDown();
    }
    // Manager() opens the document if there is none and gives it its tools. Layers are only added,
    // so asking for fewer than there are changes nothing.
    document::CSdrDoc& Doc(int layers) {
        Manager();
        while (doc_->GetLayerCount() < layers) EXPECT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
        return *doc_;
    }
    bool Run(int id) { return Manager().OnCommand(id); }
    bool Enabled(int id) {
        ui::CmdUI ui(id);
        Manager().OnUpdateCommand(ui);
        return ui.Enabled();
    }
    // The current tool of the given command id, as the correction tools would be.
    void FakeCurrentTool(int id) { Manager().SetOperation(std::make_unique<FakeTool>("fake"), id, 0, 0); }

    LayerHost layers_;
};

TEST_F(LayerCommandTest, AddingALayerNamesItByTheCountAndKeepsTheActiveLayer) {
    struct Case {
        int layers;
        bool dialog;
        // 64 layers is the limit: with 63 the dialog still opens and makes the last one, with 64
        // the message comes in its place.
        int message;
    } cases[] = {{1, true, 0}, {63, true, 0}, {64, false, 50032}};
    for (const Case& c : cases) {
        document::CSdrDoc& doc = Doc(c.layers);
        doc.SetActiveLayer(0, 0);
        layers_.addNames.clear();
        messages_.Clear();
        // The command stays enabled even at the limit; the refusal comes from running it.
        EXPECT_TRUE(Enabled(33782));
        Run(33782);
        const int after = c.dialog ? c.layers + 1 : c.layers;
        EXPECT_EQ(doc.GetLayerCount(), after) << c.layers;
        EXPECT_EQ(layers_.addNames.size(), c.dialog ? 1u : 0u) << c.layers;
        if (c.dialog) {
            // The name uses the count after adding, so a document with one layer proposes LAYER2.
            EXPECT_EQ(layers_.addNames[0], "LAYER" + std::to_string(c.layers + 1));
            EXPECT_EQ(doc.GetLayer(after - 1)->m_nColor, 6);  // twice the swatch
        }
        EXPECT_EQ(doc.GetCurLayer(), 0);
        ASSERT_EQ(messages_.Messages().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages_.Messages()[0].id, 50032u);
        }
        // The manager goes before its document, and the kept pointer is cleared so that the next
        // Doc() builds a new manager instead of comparing with a dead address.
        doc_->SetTools(nullptr);
        manager_ = nullptr;
        doc_.reset();
    }
}

TEST_F(LayerCommandTest, DeletingAsksByNameAndOneUndoBringsTheLayerBack) {
    document::CSdrDoc& doc = Doc(3);
    std::strcpy(doc.GetLayer(1)->m_szName, "PARTS");
    Add(document::testing::MakeLine(1, 1, 5, 5, 1, 2));
    Add(document::testing::MakeLine(2, 2, 6, 6, 0, 0));
    layers_.choice = 1;
    EXPECT_TRUE(Enabled(33780));

    // The answer is queued before the command runs, since the question is asked and answered
    // inside Run. No must leave both the layers and the objects untouched.
    messages_.QueueAnswer(message::IDNO);
    Run(33780);
    EXPECT_EQ(layers_.captions.back(), "ﾚｲﾔ削除");
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].text, "レイヤ「PARTS」とそのレイヤに属するオブジェクトを削除しますか？");
    EXPECT_EQ(doc.GetLayerCount(), 3);
    EXPECT_EQ(List().GetCount(), 2);

    messages_.QueueAnswer(message::IDYES);
    Run(33780);
    EXPECT_EQ(doc.GetLayerCount(), 2);
    ASSERT_EQ(List().GetCount(), 1);
    // A single undo has to restore the layer, its name and the line deleted with it; separate undo
    // steps would leave one of them missing.
    doc.OnEditUndo();
    EXPECT_EQ(doc.GetLayerCount(), 3);
    EXPECT_STREQ(doc.GetLayer(1)->m_szName, "PARTS");
    EXPECT_EQ(List().GetCount(), 2);
}

TEST_F(LayerCommandTest, TheUpdateRulesFollowTheLayerCountAndTheSelection) {
    document::CSdrDoc& doc = Doc(1);
    // With one layer there is no other to delete to, move to or copy to, while the layer dialog of
    // 33785 is still available.
    for (int id : {33780, 33781, 33783, 33784}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(33785));
    Doc(2);
    EXPECT_TRUE(Enabled(33780));
    EXPECT_TRUE(Enabled(33781));
    EXPECT_FALSE(Enabled(33783));  // nothing selected
    EXPECT_FALSE(Enabled(33390));
    Add(document::testing::MakeLine(1, 1, 5, 5));
    Select(0);
    EXPECT_TRUE(Enabled(33783));
    EXPECT_TRUE(Enabled(33784));
    EXPECT_TRUE(Enabled(33390));
    // The selection and both layers are still there, so it is the current tool alone that disables
    // moving and copying.
    FakeCurrentTool(33763);
    EXPECT_FALSE(Enabled(33783));
    EXPECT_FALSE(Enabled(33784));
    (void)doc;
}

TEST_F(LayerCommandTest, MovingAndCopyingEntitiesTakeTheTargetLayersNumberAndColour) {
    document::CSdrDoc& doc = Doc(2);
    doc.GetLayer(1)->m_nColor = 8;
    Add(document::testing::MakeLine(1, 1, 5, 5));
    Add(document::testing::MakeLine(2, 1, 6, 5));
    Add(document::testing::MakeGuide(0, 0, 9, 9));
    SelectAll();
    layers_.choice = 1;

    Run(33784);
    EXPECT_EQ(layers_.captions.back(), "ﾚｲﾔｺﾋﾟｰ");
    ASSERT_EQ(List().GetCount(), 5);  // the guideline is not copied
    // The three originals keep indices 0 to 2 and the copies are appended as 3 and 4, selected and
    // in the target's colour.
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(List().GetAt(i)->m_layer, 1);
        EXPECT_EQ(List().GetAt(i)->m_color, 8);
        EXPECT_TRUE(List().GetAt(i)->IsSelected());
    }
    EXPECT_EQ(List().GetAt(0)->m_layer, 0);
    EXPECT_EQ(doc.GetCurLayer(), 1);
    doc.OnEditUndo();
    EXPECT_EQ(List().GetCount(), 3);

    // The copy made layer 1 current, so layer 0 is activated again; otherwise the last check could
    // pass without the move doing anything.
    doc.SetActiveLayer(0, 0);
    DeselectAll();
    Select(0);
    Run(33783);
    EXPECT_EQ(layers_.captions.back(), "ﾚｲﾔ移動");
    EXPECT_EQ(List().GetAt(0)->m_layer, 1);
    EXPECT_EQ(List().GetAt(0)->m_color, 8);
    EXPECT_EQ(List().GetAt(1)->m_layer, 0);
    EXPECT_EQ(doc.GetCurLayer(), 1);
}

TEST_F(LayerCommandTest, RasterMovesGoToTheTargetAndAFailedPasteLeavesTheSource) {
    struct Case {
        int target;
        int failPastes;
        bool moved;
    } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
    // A sheet whose raster is taller than the pick's tile row: the pick's
    // place is not clamped to the image.
    settings::CurrentSettings().paper.width = 60;
    settings::CurrentSettings().paper.height = 40;
    for (const Case& c : cases) {
        document::CSdrDoc& doc = Doc(2);
        doc.m_bVectorMode = 0;
        doc.SetActiveLayer(0, 0);
        CRasterLayer* source = doc.GetLayer(0);
        ASSERT_TRUE(FillRectangleTPicture(source->m_hCurrent, 3, 2, 8, 6, 1));
        // This second rectangle lies outside the pick window and must stay on the source whatever
        // happens to the first.
        ASSERT_TRUE(FillRectangleTPicture(source->m_hCurrent, 20, 3, 22, 9, 1));
        source->m_bEmpty = 0;
        ASSERT_EQ(source->PickWindow({2, 1}, {9, 7}, 0), 1);
        source->UpdateSelectionFlag();
        const auto before = Shown(source);
        layers_.choice = c.target;
        g_failPastes = c.failPastes;
        raster_layer_testing::SetEngineEntry(FailingPaste);
        document::testing::RecordingView view;
        doc.AddView(&view);

        Run(33783);
        // Zero shows that the armed failure was used up, so the third case did reach the paste.
        EXPECT_EQ(g_failPastes, 0);
        EXPECT_FALSE(view.updates.empty());
        if (c.moved) {
            std::set<std::pair<int, int>> picked;
            // The filled rectangle includes both corners, which makes 6 columns by 5 rows, 30
            // pixels, at the same coordinates on the target.
            for (int x = 3; x <= 8; ++x)
                for (int y = 2; y <= 6; ++y) picked.insert({x, y});
            EXPECT_EQ(Shown(doc.GetLayer(1)), picked);
            EXPECT_FALSE(Shown(source).count({5, 4}));
            EXPECT_TRUE(Shown(source).count({21, 5}));
            EXPECT_EQ(doc.GetCurLayer(), 1);
        } else {
            // The picked pixels must be back after a failure, and no undo step may remain for a
            // move that did not happen.
            EXPECT_EQ(Shown(source), before) << c.target << " " << c.failPastes;
            EXPECT_TRUE(Shown(doc.GetLayer(1)).empty());
            EXPECT_EQ(doc.GetCurLayer(), 0);
            EXPECT_FALSE(doc.CanUndo());
        }
        // The view is local to this pass of the loop, so the document has to let go of it before
        // it is destroyed.
        doc.RemoveView(&view);
        raster_layer_testing::SetEngineEntry(document::testing::SpyEntry);
        doc_->SetTools(nullptr);
        manager_ = nullptr;
        doc_.reset();
    }
}

TEST_F(LayerCommandTest, ARasterCopyLandsOnTheTargetInPlaceAndUndoesThere) {
    settings::CurrentSettings().paper.width = 60;
    settings::CurrentSettings().paper.height = 40;
    document::CSdrDoc& doc = Doc(2);
    doc.m_bVectorMode = 0;
    CRasterLayer* source = doc.GetLayer(0);
    ASSERT_TRUE(FillRectangleTPicture(source->m_hCurrent, 3, 2, 8, 6, 1));
    ASSERT_TRUE(FillRectangleTPicture(source->m_hCurrent, 40, 3, 42, 9, 1));
    source->m_bEmpty = 0;
    ASSERT_EQ(source->PickWindow({2, 1}, {9, 7}, 0), 1);
    source->UpdateSelectionFlag();
    const auto before = Shown(source);
    layers_.choice = 1;
    Run(33784);
    EXPECT_EQ(layers_.captions.back(), "ﾚｲﾔｺﾋﾟｰ");
    std::set<std::pair<int, int>> picked;
    for (int x = 3; x <= 8; ++x)
        for (int y = 2; y <= 6; ++y) picked.insert({x, y});
    EXPECT_EQ(Shown(doc.GetLayer(1)), picked);
    // Unlike a move, the copy leaves the picked pixels on the source; the undo below then clears
    // the target without touching them.
    EXPECT_EQ(Shown(source), before);
    EXPECT_EQ(doc.GetCurLayer(), 1);
    doc.OnEditUndo();
    EXPECT_TRUE(Shown(doc.GetLayer(1)).empty());
    EXPECT_EQ(Shown(source), before);
}

TEST_F(LayerCommandTest, TheActiveLayerCannotChangeDuringTheCorrections) {
    struct Case {
        int command;
        int tool;
    } cases[] = {{33781, 33763}, {33783, 33763}, {33784, 33763}, {33785, 33763},
                 {33781, 33765}, {33783, 33765}, {33784, 33765}, {33785, 33765}};
    for (const Case& c : cases) {
        document::CSdrDoc& doc = Doc(2);
        // The second layer holds no raster: grid correction refuses it too.
        doc.GetLayer(1)->m_bEmpty = 1;
        doc.SetActiveLayer(0, 0);
        // A selected line gives the move and copy commands something to act on, so a missing
        // selection cannot be the reason they stop.
        Add(document::testing::MakeLine(1, 1, 5, 5));
        Select(0);
        FakeCurrentTool(c.tool);
        // Both answers mean the second layer, index 1 and number 2, so whichever dialog a command
        // opened would change the active layer if it were let through.
        layers_.choice = 1;
        layers_.setActive = 2;
        messages_.Clear();
        // The command is run without asking for its enabled state, so the handler has to refuse by
        // itself and warn.
        Run(c.command);
        EXPECT_EQ(doc.GetCurLayer(), 0) << c.command << " " << c.tool;
        ASSERT_FALSE(messages_.Messages().empty()) << c.command << " " << c.tool;
        // The mask leaves only the icon bits, so the buttons of the message do not matter.
        EXPECT_EQ(messages_.Messages()[0].type & message::MB_ICONMASK, message::MB_ICONWARNING);
        doc_->SetTools(nullptr);
        manager_ = nullptr;
        doc_.reset();
    }
}

TEST_F(LayerCommandTest, TheObjectPanelGetsTheFirstSelectedEntityFirst) {
    Doc(1);
    for (int i = 0; i < 9; ++i) Add(document::testing::MakeLine(i, 0, i + 1, 1));
    // Selected against the list order on purpose: the panel must get 7 before 3, in the order of
    // selection, with entities and indices running in parallel.
    Select(7);
    Select(3);
    Run(33390);
    ASSERT_EQ(layers_.indices, (std::vector<int>{7, 3}));
    EXPECT_EQ(layers_.entities[0], List().GetAt(7));
    EXPECT_EQ(layers_.entities[1], List().GetAt(3));
}

TEST_F(LayerCommandTest, TheLayerImageCommandActivatesTheChosenLayer) {
    document::CSdrDoc& doc = Doc(3);
    // Index 1 is shown to the dialog as number 2, and its answer 3 activates index 2.
    doc.SetActiveLayer(1, 0);
    layers_.setActive = 3;
    Run(33785);
    EXPECT_EQ(layers_.shownActive, 2);
    EXPECT_EQ(doc.GetCurLayer(), 2);
}

}  // namespace
}  // namespace tw::tools::testing
