// What the view hands to the tools and the program: mouse events with
// their key flags, the cursor clip and pointer moves, the keys, activation,
// the wheel, and the text and guideline commands.
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "dialogs/text_dialogs.h"
#include "dialogs/text_edit_dialog.h"
#include "document/undo_records.h"
#include "support/modal_runner.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "settings/text_style.h"
#include "tools/tool_services.h"
#include "view/cursors.h"
#include "view_fixture.h"

namespace tw::view::testing {
namespace {

using Event = XorTools::Event;

// A double click as the window system delivers it: press, release, double click, release.
void DoubleClick(QWidget* w, Qt::MouseButton button, QPoint at) {
    QTest::mousePress(w, button, Qt::NoModifier, at);
    QTest::mouseRelease(w, button, Qt::NoModifier, at);
    // This event takes the place of the second press, so a left double click gives LDown, LUp,
    // LDbl, LUp and no second LDown.
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), w->mapToGlobal(QPointF(at)), button, button,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QTest::mouseRelease(w, button, Qt::NoModifier, at);
}

TEST_F(ViewTest, MouseEventsReachTheToolsWithTheirKeyFlags) {
    QWidget* area = view_->viewport();
    QTest::mousePress(area, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mousePress(area, Qt::RightButton, Qt::ControlModifier, QPoint(30, 40));
    QTest::mouseRelease(area, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(31, 41));
    DoubleClick(area, Qt::LeftButton, QPoint(50, 60));
    DoubleClick(area, Qt::RightButton, QPoint(52, 62));
    QTest::mousePress(area, Qt::MiddleButton, Qt::NoModifier, QPoint(60, 60));
    QTest::mouseMove(area, QPoint(70, 80));
    QTest::mouseRelease(area, Qt::MiddleButton, Qt::NoModifier, QPoint(70, 80));
    // The flags describe the state after the event: a press includes its own button, a release no
    // longer does. Shift with the left button gives 0x1 | 0x4 = 5 on the press and 4 on the
    // release. Control adds 0x8 and the right button is 0x2.
    const std::vector<Event> expected = {
        {"LDown", 0x1 | 0x4, {10, 20}}, {"LUp", 0x4, {10, 20}},
        {"RDown", 0x2 | 0x8, {30, 40}}, {"RUp", 0x4 | 0x8, {31, 41}},
        {"LDown", 0x1, {50, 60}},       {"LUp", 0x0, {50, 60}},
        {"LDbl", 0x1, {50, 60}},        {"LUp", 0x0, {50, 60}},
        // The right button's double click is the framework's alone.
        {"RDown", 0x2, {52, 62}},       {"RUp", 0x0, {52, 62}},
        {"RUp", 0x0, {52, 62}},
        // The middle button reaches no tool but is in the flags.
        {"Move", 0x10, {70, 80}},
    };
    // The whole list is compared, so an extra, missing or reordered event fails as well as a wrong
    // flag.
    EXPECT_EQ(tool_->events, expected);
}

TEST_F(ViewTest, EveryMoveAsksForTheCursor) {
    QWidget* area = view_->viewport();
    doc_->m_hToolCursor = {document::ToolCursor::kStandard, 32515};  // the cross
    tool_->command = 33457;
    QTest::mouseMove(area, QPoint(100, 100));
    EXPECT_EQ(tool_->cursorQueries, std::vector<int>{1});
    // Even when the tool answers that it has set the cursor, the next move must ask again, hence
    // the second entry below.
    tool_->ownCursor = 1;  // the tool sets its own
    QTest::mouseMove(area, QPoint(101, 100));
    EXPECT_EQ(tool_->cursorQueries, (std::vector<int>{1, 1}));
}

TEST_F(ViewTest, TheCursorClipKeepsToolPointsOnTheVisibleSheet) {
    view_->ClipCursorToSheet();
    QWidget* area = view_->viewport();
    const gdi::Rect& s = view_->m_dc.m_rcSheet;  // rows 8 to 289 at zoom 1
    // Row 2 lies above the sheet and row 299 below it, while both columns are inside. The rows are
    // therefore moved to s.top and s.bottom and the columns stay as they are.
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(100, 2));
    QTest::mouseMove(area, QPoint(120, 299));
    ASSERT_EQ(tool_->events.size(), 2u);
    EXPECT_EQ(tool_->events[0].point, (gdi::Point{100, s.top}));
    EXPECT_EQ(tool_->events[1].point, (gdi::Point{120, s.bottom}));
    // With the clip gone, the same row 299 comes through unchanged.
    ReleaseViewCursorClip();
    QTest::mouseMove(area, QPoint(121, 299));
    EXPECT_EQ(tool_->events.back().point, (gdi::Point{121, 299}));
}

TEST_F(ViewTest, AWarpedPointerDropsTheMoveItCauses) {
    gdi::Point screen;
    // The position is given in viewport pixels; the last argument receives the same point in
    // screen coordinates.
    view_->WarpCursor(40, 50, &screen);
    EXPECT_EQ(QPoint(screen.x, screen.y), view_->viewport()->mapToGlobal(QPoint(40, 50)));
    EXPECT_EQ(QCursor::pos(), QPoint(screen.x, screen.y));
    // Plays the move that the warp itself causes, at exactly the warped position, and it must not
    // reach the tool.
    QTest::mouseMove(view_->viewport(), QPoint(40, 50));
    EXPECT_TRUE(tool_->events.empty());
    QTest::mouseMove(view_->viewport(), QPoint(41, 50));
    // Back at the warped position, but this time as a real move. It must be reported, which shows
    // that the drop is used up by one event and is not tied to the point.
    QTest::mouseMove(view_->viewport(), QPoint(40, 50));
    EXPECT_EQ(tool_->events.size(), 2u) << "only the one move";
}

TEST_F(ViewTest, KeysForTheToolsAndThePreview) {
    // All five ids end in the same keys list, so the comparison checks their order across
    // OnCtrlArrow and OnEnter.
    for (int id : {33020, 33021, 33022, 33023, 33024}) EXPECT_TRUE(view_->OnCommand(id));
    EXPECT_EQ(tool_->keys, (std::vector<int>{33020, 33021, 33022, 33023, 33024}));
    // No tool command is set here, so these three must be enabled without one.
    for (int id = 33851; id <= 33853; ++id) {
        ui::CmdUI ui(id);
        ASSERT_TRUE(view_->OnUpdateCommand(ui));
        EXPECT_TRUE(ui.Enabled());
    }
}

// The command-line bar and the status pane as the tools reach them.
struct PromptRecord : tools::CommandLine, tools::ToolHost {
    std::vector<int> updates;
    std::vector<std::string> status;
    void UpdatePrompt(int focus) override { updates.push_back(focus); }
    void SetMessage(const char*) override {}
    int GetCoordMode() const override { return 0; }
    int GetOptionSel(int) const override { return -1; }
    int GetChangedOption() const override { return 0; }
    // Both parsers report empty input, so the bar never supplies a point or a value.
    int ParsePointInput(double*) override { return tools::kInputEmpty; }
    int ParseValueInput(double*) override { return tools::kInputEmpty; }
    int ShowInputError(int) override { return 0; }
    // The object is host and command line in one. The getter is const but has to return a bar that
    // can be changed, hence the cast.
    tools::CommandLine* GetCommandLineBar() const override { return const_cast<PromptRecord*>(this); }
    bool ShowStatusText(const std::string& text) override {
        status.push_back(text);
        return true;
    }
};

TEST_F(ViewTest, ActivationRefreshesThePickerAndThePrompt) {
    PromptRecord bar;
    tools::InstallToolHost(&bar);
    // No tool: the command line's prompt without the focus, and "ﾚﾃﾞｨ".
    view_->OnActivateView(true, view_.get(), nullptr);
    EXPECT_EQ(host_.pickerRefills, 1);
    // With command at 0, RefreshPrompt returns false, and the bar gets the update with focus 0.
    EXPECT_EQ(bar.updates, std::vector<int>{0});
    EXPECT_EQ(bar.status, std::vector<std::string>{"ﾚﾃﾞｨ"});
    EXPECT_TRUE(tool_->activations.empty());
    // A tool: its own prompt, and it hears of the activation both ways.
    tool_->command = 33457;
    view_->OnActivateView(true, view_.get(), nullptr);
    view_->OnActivateView(false, nullptr, view_.get());
    // Three calls of OnActivateView leave two refills and two prompt requests, so the deactivation
    // adds neither. It does reach the tool, as the 0 after the 5 in activations.
    EXPECT_EQ(host_.pickerRefills, 2);
    EXPECT_EQ(bar.updates.size(), 1u);
    EXPECT_EQ(tool_->prompts, (std::vector<int>{0, 0}));
    EXPECT_EQ(tool_->activations, (std::vector<int>{5, 0}));
    // The host is a local of this test, so it has to be uninstalled before it goes out of scope.
    // The checks above are all EXPECTs, which do not return early and skip this.
    tools::InstallToolHost(nullptr);
}

TEST_F(ViewTest, TheWheelScrollsTheViewButNotWithShiftOrCtrl) {
    // Sends one notch towards the user (-120) and returns whether the view took the event.
    auto wheel = [this](Qt::KeyboardModifiers modifiers) {
        QWheelEvent e(QPointF(50, 50), view_->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_->viewport(), &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(wheel(Qt::NoModifier)) << "nothing to scroll at zoom 1";
    // Makes the drawing larger than the window, so that there is something to scroll.
    for (int i = 0; i < 3; ++i) view_->OnViewZoomIn();
    const int y = view_->GetScrollPosition().y;
    EXPECT_TRUE(wheel(Qt::NoModifier));
    // Three lines of a hundredth of the area, at most a tenth.
    const int total = view_->TotalSize().height();
    // The division is in whole pixels, and the order matters: a total of 1250 gives 3 * 12 = 36,
    // not 37, and the limit of 125 is not reached.
    EXPECT_EQ(view_->GetScrollPosition().y - y, std::min(3 * (total / 100), total / 10));
    const int after = view_->GetScrollPosition().y;
    // A refused event must also leave the position alone, which the last check confirms for both
    // modifiers together.
    EXPECT_FALSE(wheel(Qt::ControlModifier));
    EXPECT_FALSE(wheel(Qt::ShiftModifier));
    EXPECT_EQ(view_->GetScrollPosition().y, after);
}

TEST_F(ViewTest, GuidelineDisplayFollowsTheListAndTheCommand) {
    ui::CmdUI none(33838);
    view_->OnUpdateCommand(none);
    EXPECT_FALSE(none.Enabled());
    List().AddElement(document::testing::MakeGuide(0, 0, 10, 10));
    // Counted after the guide is added, so that the list knows of it before the command is tried.
    List().CountGuidelines();
    const int shown = List().GetShowGuideline();
    view_->OnCommand(33838);
    // The command toggles, so the expectation is built from the state read before it rather than
    // from an assumed default.
    EXPECT_EQ(List().GetShowGuideline(), shown ? 0 : 1);
    ui::CmdUI ui(33838);
    view_->OnUpdateCommand(ui);
    EXPECT_TRUE(ui.Enabled());
    // An unset check mark becomes -1, which matches neither state, so the command must really have
    // set one.
    EXPECT_EQ(ui.Check().value_or(-1), shown ? 0 : 1);
}

class TextEditTest : public ViewTest {
public:
    // Adds three texts 30 mm apart to the list, so that Text(i) holds "Ti" for i from 0 to 2, and
    // selects them all. Vector mode is switched on because ViewTest leaves it off.
    void SetUp() override {
        ViewTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto text = std::make_unique<CElemText>();
            text->m_text = "T" + std::to_string(i);
            text->m_height = 5.0;
            text->m_textWidth = 10.0;
            text->m_pos = {20.0 + 30 * i, 50.0};
            List().AddElement(std::move(text));
        }
        doc_->m_bVectorMode = 1;
        SelectAll();
    }
    void TearDown() override {
        // The dialog hook and the text style are shared beyond this fixture, and a hook left
        // installed would refer to locals of a finished test.
        dialogs::InstallTextEditDialog(nullptr);
        settings::ResetTextStyle();
        ViewTest::TearDown();
    }
    // The cast is unchecked, so the index must be that of a text. One test below adds a line at
    // index 3.
    CElemText& Text(int i) { return *static_cast<CElemText*>(List().GetAt(i)); }
};

TEST_F(TextEditTest, ThreeTextsKeepTheirTextsTakeTheFontAndOneUndoRestoresThem) {
    ui::CmdUI ui(33754);
    view_->OnUpdateCommand(ui);
    ASSERT_TRUE(ui.Enabled());
    const auto before = document::testing::Records(List());
    // Starts as something other than empty, so that the empty text checked below proves that the
    // dialog ran.
    std::string offered = "?";
    dialogs::InstallTextEditDialog([&](QWidget*, dialogs::TextEditValues& v) {
        offered = v.text;
        // With several texts selected, this must not reach any of them; only the font is taken.
        v.text = "ignored";
        gdi::SetFaceName(v.font, "Serif");
        // A negative height is the character height in device units. The view's scale turns it
        // into mm: at 400 / 297 pixels per mm, 40 becomes about 29.7 mm.
        v.font.lfHeight = -40;
        return 1;
    });
    view_->OnCommand(33754);
    EXPECT_EQ(offered, "") << "several texts: the dialog opens empty";
    const double s = view_->m_dc.m_dScaleX;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(i).m_text, "T" + std::to_string(i));
        EXPECT_EQ(gdi::FaceName(GetDocFontTable().GetAt(Text(i).m_font)), "Serif");
        EXPECT_NEAR(Text(i).m_height, 40 / s, 1e-9);
        // The width has to be measured again for the new font; 10.0 is the value from SetUp.
        EXPECT_NE(Text(i).m_textWidth, 10.0);
    }
    // One sync for the whole edit, not one for each text.
    EXPECT_EQ(tool_->syncs, 1);
    EXPECT_EQ(doc_->IsModified(), 1);
    ASSERT_TRUE(doc_->CanUndo());
    // A single undo must bring back all three texts, so the edit has to be one record.
    doc_->OnEditUndo();
    EXPECT_EQ(document::testing::Records(List()), before);
}

TEST_F(TextEditTest, TheRealDialogGivesTwoTextsANewFontUnderOneRecord) {
    DeselectAll();
    // Texts 0 and 2 are selected and text 1 between them is not.
    Select(0);
    Select(2);
    const auto before = document::testing::Records(List());
    dialogs::InstallTextEditDialog(dialogs::RunTextEditDialogBox);
    std::vector<QString> ran;
    // Called for each modal dialog as it opens. The font dialog opens from within the click below,
    // so this function is entered again before the outer call has returned, and ran lists "354"
    // before "font".
    tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
        ran.push_back(d.objectName());
        if (d.objectName() == QStringLiteral("font")) {
            auto* styles = d.findChild<QListWidget*>(QStringLiteral("1137"));
            styles->setCurrentRow(2);  // 太字
            return tw::testing::ScopedModalRunner::PressOk(d);
        }
        // Several texts are selected, so the text box must be disabled.
        EXPECT_FALSE(d.findChild<QPlainTextEdit*>(QStringLiteral("3032"))->isEnabled());
        // Returns only once the font dialog has been closed with OK; the outer dialog is confirmed
        // after that.
        d.findChild<QPushButton*>(QStringLiteral("3031"))->click();
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    view_->OnCommand(33754);
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("354"), QStringLiteral("font")}));
    for (int i : {0, 2}) {
        EXPECT_EQ(Text(i).m_text, "T" + std::to_string(i));
        // The bold style chosen in the font dialog arrives as weight 700.
        EXPECT_EQ(GetDocFontTable().GetAt(Text(i).m_font).lfWeight, 700) << i;
    }
    // The newest record is the text edit, and undoing it alone must restore both texts.
    EXPECT_EQ(doc_->m_undo.GetRecord()->GetKind(), document::UNDO_TEXT_EDIT);
    doc_->OnEditUndo();
    EXPECT_EQ(document::testing::Records(List()), before);
}

TEST_F(TextEditTest, OneTextTakesTheTextAndAFixedSize) {
    DeselectAll();
    Select(1);
    // The fixed size wins over the text's own height: the dialog leaves the font as offered, yet
    // the height goes from 5.0 to 7.5.
    settings::CurrentTextStyle().bFixedTextSize = 1;
    settings::CurrentTextStyle().dFixedTextSize = 7.5;
    std::string offered;
    dialogs::InstallTextEditDialog([&](QWidget*, dialogs::TextEditValues& v) {
        offered = v.text;
        v.text = "new";
        return 1;
    });
    view_->OnCommand(33754);
    EXPECT_EQ(offered, "T1");
    EXPECT_EQ(Text(1).m_text, "new");
    EXPECT_EQ(Text(1).m_height, 7.5);
    // A text outside the selection keeps its content.
    EXPECT_EQ(Text(0).m_text, "T0");

    // Cancel changes nothing; a selection that is not all texts disables it.
    dialogs::InstallTextEditDialog([](QWidget*, dialogs::TextEditValues&) { return 2; });
    const auto before = document::testing::Records(List());
    view_->OnCommand(33754);
    EXPECT_EQ(document::testing::Records(List()), before);
    List().AddElement(document::testing::MakeLine(0, 0, 5, 5));
    // Index 3 is the line just added after the three texts, so the selection now holds something
    // that is not a text.
    Select(3);
    ui::CmdUI ui(33754);
    view_->OnUpdateCommand(ui);
    EXPECT_FALSE(ui.Enabled());
}

}  // namespace
}  // namespace tw::view::testing
