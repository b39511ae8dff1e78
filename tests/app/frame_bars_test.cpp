/*
 * Runs the program's frame and checks how the command line bar and the status bar follow it. The
 * bar's place, its menu switch and its stored visibility are tested first, then the path of a
 * tool's texts into the bar's label and the status pane. Small fakes stand in for the tool, the
 * tool manager and the options dialog, so a test decides what they report. Every test calls Start
 * before it touches the frame or the bar.
 */
#include "app/frame_bars.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QTest>

#include "app/command_line_bar.h"
#include "app/doc_manager.h"
#include "app/options_dialogs.h"
#include "app_fixture.h"
#include "entities/services.h"
#include "platform/ui/action_registry.h"
#include "platform/ui/status_bar.h"
#include "tools/operate.h"
#include "tools/tool_services.h"

namespace tw::app {
namespace {

using testing::AppTest;

// Saves a picture only when TW_SHOTS names a folder, which is made if needed; otherwise it does
// nothing, so the tests can call it freely.
void Shoot(QWidget& w, const char* name) {
    const QString folder = qEnvironmentVariable("TW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.grab().save(folder + "/" + name + ".png");
}

class FrameBarsTest : public AppTest {
protected:
    CCommandLineBar* Bar() { return Frame().GetCommandLineBar(); }
    // Reads the label by its object name, so the program must be started and the bar in place.
    QString Prompt() { return Bar()->findChild<QLabel*>("3513")->text(); }
};

TEST_F(FrameBarsTest, TheCommandLineBarIsDockedBelowTheMenuBar) {
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    CCommandLineBar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), "308");
    EXPECT_EQ(bar->windowTitle(), "ｺﾏﾝﾄﾞﾗｲﾝ");
    EXPECT_EQ(Frame().toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_FALSE(bar->isFloating());
    EXPECT_TRUE(bar->isVisible());
    // QRect's bottom is top + height - 1: a menu bar 22 high at 0 ends at 21, and a bar right
    // below it starts at 22.
    EXPECT_GE(bar->geometry().top(), Frame().menuBar()->geometry().bottom());
    EXPECT_EQ(Prompt(), "ｺﾏﾝﾄﾞﾗｲﾝ");
    Shoot(Frame(), "frame_with_command_bar");

    // The bar keeps no minimum width of its own on the frame.
    Frame().resize(420, 300);
    // Gives the layout time to settle. A minimum width on the bar would hold the frame wider than
    // the 420 asked for.
    QTest::qWait(10);
    EXPECT_LE(Frame().width(), 420);
}

TEST_F(FrameBarsTest, TheViewMenuSwitchHidesAndShowsTheBarWithItsCheck) {
    ASSERT_TRUE(Start());
    Frame().show();
    QAction* toggle = app_->Actions().Find(33842);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "ｺﾏﾝﾄﾞﾊﾞｰ(&C)");
    app_->Actions().UpdateAll();
    EXPECT_TRUE(toggle->isChecked());
    // The layout must be done before the work area's top is measured, as the later comparison
    // depends on it.
    QTest::qWait(20);
    const int workTop = Frame().MdiArea()->geometry().top();
    // The first switch goes through the menu's action and the next through the router, so both
    // ways are covered. UpdateAll comes before each look at the check mark.
    toggle->trigger();
    app_->Actions().UpdateAll();
    EXPECT_TRUE(Bar()->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    QTest::qWait(20);
    EXPECT_LT(Frame().MdiArea()->geometry().top(), workTop) << "the work area takes the bar's place";
    Shoot(Frame(), "frame_command_bar_hidden");
    ASSERT_TRUE(Send(33842));
    app_->Actions().UpdateAll();
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_TRUE(toggle->isChecked());

    // Hidden when the frame closes: hidden at the next start.
    ASSERT_TRUE(Send(33842));
    // The visibility is already in the settings text after the close, before ExitInstance. The old
    // program is then destroyed, so the second start has to take the hidden state from what was
    // stored.
    Frame().close();
    EXPECT_NE(SettingsText().find("[QXToolBar-Bar308]\nVisible=0"), std::string::npos) << SettingsText();
    app_->ExitInstance();
    app_.reset();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Bar()->isHidden());
}

// A tool that says where its steps stand.
class PromptTool : public tools::VCZOperate {
public:
    std::string GetToolName() const override { return "線分"; }
    std::string GetStepCaption() const override { return "1点目指定"; }
    std::string GetStepPrompt() const override { return prompt; }
    // Empty at first and changed by the test in mid-run, to show the status pane with and without
    // a step prompt.
    std::string prompt;
};

// Reports whatever tool the test points it at, without owning it; null means that no tool is
// current.
class OneToolManager : public document::DocumentTools {
public:
    tools::VCZOperate* GetCurOperation() const override { return tool; }
    tools::VCZOperate* tool = nullptr;
};

TEST_F(FrameBarsTest, ToolPromptsReachTheBarAndTheStatusPane) {
    ASSERT_TRUE(Start());
    Frame().show();
    document::CSdrDoc* doc = app_->Documents()->OnFileNew();
    ASSERT_NE(doc, nullptr);
    auto manager = std::make_unique<OneToolManager>();
    // The document takes over the manager, so this plain pointer is kept to reach it afterwards.
    // It is good only while the document lives.
    OneToolManager* tools = manager.get();
    doc->SetTools(std::move(manager));
    PromptTool tool;
    tools->tool = &tool;
    document::SetActiveSdrDoc(doc);
    ASSERT_EQ(tools::GetCommandLineBar(), Bar());

    // Begin puts the tool's name and step caption in the bar, joined by " : ".
    tool.Begin(doc, 33520);
    EXPECT_EQ(Prompt(), "線分 : 1点目指定");
    EXPECT_EQ(Frame().GetStatusBar()->PaneText(0), "ﾚﾃﾞｨ") << "an empty step prompt leaves the idle text";
    tool.prompt = "始点を指定してください。";
    tool.RefreshPrompt(0);
    EXPECT_EQ(Frame().GetStatusBar()->PaneText(0), "始点を指定してください。");
    EXPECT_EQ(document::Host().GetCoordinateMode(), 0);
    Shoot(Frame(), "frame_with_tool_prompt");

    // The drawing closes: the bar forgets its tool.
    Bar()->InputField()->setText("12");
    // The tool lives on the test's stack, so the manager lets go of it before the document closes.
    tools->tool = nullptr;
    ASSERT_TRUE(app_->Documents()->CloseDocument(doc));
    // No event loop runs here to carry out deferred deletes, so they are forced before the bar is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Prompt(), "ｺﾏﾝﾄﾞﾗｲﾝ");
    EXPECT_TRUE(Bar()->InputField()->text().isEmpty());
}

TEST_F(FrameBarsTest, EnterInTheFieldRunsTheEnterCommandOnce) {
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    int enters = 0;
    // Counts each run of the command whichever way it came, so a key handled by both the field and
    // the accelerator would give 2.
    Frame().Commands().On(kCmdEnter, [&] { ++enters; });
    QLineEdit* field = Bar()->InputField();
    field->setEnabled(true);
    field->setFocus();
    QTest::keyClicks(field, "10,20");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(enters, 1) << "the field and the frame's accelerator must not both run it";
}

TEST_F(FrameBarsTest, ThePointModeDialogFeedsTheSearchAreaToTheEntitySnap) {
    ASSERT_TRUE(Start());
    // Takes on command 33805 alone and changes the shared setting itself, as a dialog closed with
    // a new choice would.
    struct PointModeDialog : OptionsDialogs {
        bool Has(int id) const override { return id == 33805; }
        int RunPointMode(QWidget*) override {
            settings::CurrentSettings().pointMode.searchSize = 0;
            return 1;
        }
    } dialog;
    InstallOptionsDialogs(&dialog);
    // The area starts at 1, so the 0 seen after the command can only come from the dialog's
    // searchSize.
    EXPECT_EQ(GetEntitySettings().pointSearchArea, 1);
    ASSERT_TRUE(Send(33805));
    EXPECT_EQ(GetEntitySettings().pointSearchArea, 0);
    // The installed dialog is a local, so it is taken out before it goes out of scope; the reset
    // keeps the changed area from reaching later tests.
    InstallOptionsDialogs(nullptr);
    ResetEntitySettings();
}

}  // namespace
}  // namespace tw::app
