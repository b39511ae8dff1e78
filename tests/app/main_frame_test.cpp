/*
 * Runs the application's main frame and checks what it shows and what it stores. Each test starts
 * the program, drives the frame by command id, mouse or key event or window call, then reads back
 * panes, title, menus or settings. Settings in memory and settings in the file are checked
 * separately, because some actions change only the first. Replacement dialogs and modal runners
 * are installed for one test and taken out again at its end. Posted commands and deferred
 * deletions take effect only when the test runs the event loop or sends them on.
 */
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "app/doc_manager.h"
#include "app/options_dialogs.h"
#include "app_fixture.h"
#include "platform/ui/action_registry.h"
#include "platform/ui/dialog_data.h"
#include "platform/ui/status_bar.h"

namespace tw::app {
namespace {

using testing::AppTest;

class MainFrameTest : public AppTest {
protected:
    // Each indicator is a label whose object name is its id in decimal, so the lookup gives null
    // for an id without a pane. PaneShown doesn't check for that, so pass it only ids that exist.
    QWidget* Pane(unsigned id) { return Frame().GetStatusBar()->findChild<QLabel*>(QString::number(id)); }
    QString PaneShown(unsigned id) { return static_cast<QLabel*>(Pane(id))->text(); }
    // Commands that reach the end of the chain, after the frame and the application.
    std::vector<int> ran_;
    // Call this after Start, because it connects to the router of the current app_; an application
    // created later would need a new call.
    void RecordRuns() {
        QObject::connect(&app_->Router(), &ui::CommandRouter::commandRan, [this](int id) { ran_.push_back(id); });
    }
};

TEST_F(MainFrameTest, PanesWithNoDrawing) {
    ASSERT_TRUE(Start());
    Frame().UpdatePanes();
    EXPECT_EQ(PaneShown(59144), "選択ﾓｰﾄﾞ ラスタ");
    EXPECT_EQ(PaneShown(59145), "変換ﾓｰﾄﾞ CAD");
    EXPECT_EQ(PaneShown(59146), "単位 mm");
    EXPECT_EQ(PaneShown(59143), "尺度 1/1");
    EXPECT_EQ(Frame().GetStatusBar()->PaneText(0), "ﾚﾃﾞｨ");
    // The panes keep their order: message pane, then the four indicators.
    ui::StatusBar* bar = Frame().GetStatusBar();
    EXPECT_EQ(bar->CommandToIndex(59144), 1);
    EXPECT_EQ(bar->CommandToIndex(59145), 2);
    EXPECT_EQ(bar->CommandToIndex(59146), 3);
    EXPECT_EQ(bar->CommandToIndex(59143), 4);
}

// With no drawing left, no tool's prompt stays: 閉じる and 全て閉じる leave
// the idle text, as at start-up.
TEST_F(MainFrameTest, ClosingTheLastDrawingLeavesTheIdleText) {
    ASSERT_TRUE(Start());
    Frame().show();
    // 57602 closes one drawing and 33301 closes all of them. Each round must end with no drawing,
    // or the next would not start from the idle state.
    for (int close : {57602, 33301}) {
        SCOPED_TRACE(close);
        ASSERT_TRUE(Send(57600));
        // The close-all round opens a second drawing, so that the command has more than one to
        // close.
        if (close == 33301) {
            ASSERT_TRUE(Send(57600));
        }
        QCoreApplication::processEvents();
        // Object selection, the drawing's first tool, asks for a zone.
        ASSERT_EQ(Frame().GetStatusBar()->PaneText(0), "ゾーン1点目を指定してください。");
        ASSERT_TRUE(Send(close));
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions waiting here, so they are sent by name before
        // the document list is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(app_->Documents()->Documents().empty());
        EXPECT_EQ(Frame().GetStatusBar()->PaneText(0), "ﾚﾃﾞｨ");
    }
}

TEST_F(MainFrameTest, APressOnTheUnitPaneOffersTheUnitsAndSetsOneInMemory) {
    ASSERT_TRUE(Start());
    Frame().show();
    QStringList offered;
    // The timer is set before the click because the click doesn't return while the menu is open;
    // the lambda runs inside the menu's own event loop. Without it the test would hang there.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) offered << a->text();
        for (QAction* a : menu->actions())
            if (a->text() == "inch") menu->setActiveAction(a);
        // Return triggers the active action and closes the menu, which lets the mouse click below
        // return.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(Pane(59146), Qt::LeftButton);
    EXPECT_EQ(offered, (QStringList{"mm", "cm", "m", "inch", "pixel"}));
    Frame().UpdatePanes();
    EXPECT_EQ(PaneShown(59146), "単位 inch");
    // Units count from zero in the order offered: mm 0, cm 1, m 2, inch 3.
    EXPECT_EQ(settings::CurrentSettings().unit, 3);
    EXPECT_EQ(SettingsText().find("Unit="), std::string::npos);
}

TEST_F(MainFrameTest, DoubleClicksOnThePanes) {
    ASSERT_TRUE(Start());
    Frame().show();
    RecordRuns();
    // Conversion mode: switched in memory only.
    QTest::mouseDClick(Pane(59145), Qt::LeftButton);
    // The pane is read without a call to UpdatePanes, so the double click itself has to refresh
    // the text.
    EXPECT_EQ(PaneShown(59145), "変換ﾓｰﾄﾞ MAP");
    EXPECT_EQ(settings::CurrentSettings().convert.mapMode, 1);
    EXPECT_EQ(SettingsText().find("Convert="), std::string::npos);
    QTest::mouseDClick(Pane(59145), Qt::LeftButton);
    EXPECT_EQ(PaneShown(59145), "変換ﾓｰﾄﾞ CAD");

    // Selection mode without a drawing: nothing is posted.
    QTest::mouseDClick(Pane(59144), Qt::LeftButton);
    // A posted command would reach ran_ only once the loop runs; without this line the check below
    // would pass even if one had been posted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran_.empty());
}

TEST_F(MainFrameTest, WithADrawingThePanesFollowItAndADoubleClickPostsTheOtherMode) {
    ASSERT_TRUE(Start());
    Frame().show();
    document::CSdrDoc* doc = app_->Documents()->OnFileNew();
    ASSERT_NE(doc, nullptr);
    // The selection-mode commands are the tool manager's: they switch the drawing's mode.
    doc->m_bVectorMode = 1;
    doc->SetScale(1, 50);
    Frame().UpdatePanes();
    EXPECT_EQ(PaneShown(59144), "選択ﾓｰﾄﾞ ベクタ");
    EXPECT_EQ(PaneShown(59143), "尺度 1/50");
    // The double click posts the other mode's command, which the drawing's
    // tool manager carries out.
    QTest::mouseDClick(Pane(59144), Qt::LeftButton);
    EXPECT_EQ(doc->m_bVectorMode, 1) << "posted, not sent";
    // Delivers the posted command, which takes the mode from 1 to 0. The second double click then
    // has to choose the opposite command and bring it back to 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->m_bVectorMode, 0);
    QTest::mouseDClick(Pane(59144), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->m_bVectorMode, 1);
}

// The drawing menu comes with the first drawing and goes with the last, and the title follows the
// newest drawing. Numbers count up while drawings stay open: TraceWrt1, then TraceWrt2.
TEST_F(MainFrameTest, TheTitleNamesTheActiveDrawing) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().windowTitle(), "Tracewright");
    EXPECT_FALSE(Frame().ShowsDrawingMenu());
    ASSERT_TRUE(Send(57600));
    EXPECT_EQ(Frame().windowTitle(), "Tracewright - TraceWrt1");
    EXPECT_TRUE(Frame().ShowsDrawingMenu());
    ASSERT_TRUE(Send(57600));
    EXPECT_EQ(Frame().windowTitle(), "Tracewright - TraceWrt2");
    ASSERT_TRUE(Send(57602));
    ASSERT_TRUE(Send(57602));
    // Finishes the pending deletions, so that title, menu and document count are read with both
    // drawings gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Frame().windowTitle(), "Tracewright");
    EXPECT_FALSE(Frame().ShowsDrawingMenu());
    EXPECT_EQ(document::GetOpenDocumentCount(), 0);
}

TEST_F(MainFrameTest, TheStatusBarSwitchFollowsTheBarAndItsStateIsSavedOnClose) {
    ASSERT_TRUE(Start());
    QAction* toggle = app_->Actions().Find(59393);
    ASSERT_NE(toggle, nullptr);
    // The action's check mark is brought up to date by UpdateAll, so it is called before each
    // reading of isChecked.
    app_->Actions().UpdateAll();
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(Send(59393));
    app_->Actions().UpdateAll();
    EXPECT_TRUE(Frame().GetStatusBar()->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    Frame().close();
    // The search text spans the line break, so Visible=0 must be the first key under its section
    // heading.
    EXPECT_NE(SettingsText().find("[QXToolBar-Bar59393]\nVisible=0"), std::string::npos) << SettingsText();
}

TEST_F(MainFrameTest, OptionsCommandsWaitForTheirDialogs) {
    ASSERT_TRUE(Start());
    // A plain OptionsDialogs provides none of the dialogs, so the commands that depend on one are
    // disabled. Those in the second list stay enabled because they do their work without it.
    OptionsDialogs none;
    InstallOptionsDialogs(&none);
    for (int id : {33808, 33806, 33807, 33809, 33810, 33811, 33492, 33805, 34011})
        EXPECT_FALSE(app_->Router().Update(id).Enabled()) << id;
    for (int id : {33812, 33814, 33800, 33030, 33034, 33040, 33043, 59393, 33842})
        EXPECT_TRUE(app_->Router().Update(id).Enabled()) << id;
    // The installed pointer refers to a local object, so it has to be withdrawn before the test
    // returns.
    InstallOptionsDialogs(nullptr);
}

TEST_F(MainFrameTest, TheHatchIntervalCommandOpensItsDialog) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(app_->Router().Update(34011).Enabled());
    std::vector<std::string> opened;
    // The runner takes the place of the modal loop: it notes the dialog's object name and title
    // and answers 2, which is cancel. Send still reports true, since the command was handled.
    const ui::Dialog::ModalRunner before = ui::Dialog::InstallModalRunner([&](ui::Dialog& d) {
        opened.push_back(d.objectName().toStdString() + " " + d.windowTitle().toStdString());
        return 2;
    });
    EXPECT_TRUE(Send(34011));
    ui::Dialog::InstallModalRunner(before);
    EXPECT_EQ(opened, std::vector<std::string>{"1073 ハッチング間隔"});
}

TEST_F(MainFrameTest, TheFrameCommandsChangeTheirValues) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Send(33812));
    // The check mark is the inverse of the value: fitToPage 0 means real size, which shows as
    // checked.
    EXPECT_EQ(GetFrameValues().fitToPage, 0);
    EXPECT_EQ(app_->Router().Update(33812).Check(), 1) << "checked while printing at real size";
    // The starting state is read, not assumed, so the test holds whichever way point mode begins.
    const bool on = GetPointModeOn();
    ASSERT_TRUE(Send(33800));
    EXPECT_EQ(GetPointModeOn(), !on);
    EXPECT_EQ(app_->Router().Update(33800).Check(), !on ? 1 : 0);
    for (int id = 33040; id <= 33043; ++id) {
        ASSERT_TRUE(Send(id));
        // Each command sets a single bit and replaces the one before: 33040 gives 1, 33041 gives
        // 2, 33042 gives 4 and 33043 gives 8.
        EXPECT_EQ(GetFrameValues().pointKind, 1 << (id - 33040));
    }
    ASSERT_TRUE(Send(33034));
    EXPECT_EQ(settings::CurrentSettings().unit, 4);
}

// Dialogs that answer as a test tells them.
struct FakeDialogs : OptionsDialogs {
    // What the dialogs return: 1 for OK, 2 for cancel, 3019 for save.
    int result = 1;
    ColorChoice color;
    int lineTypeRuns = 0;
    // Saying yes to every id is what enables the options commands, so that Send can reach the
    // dialogs.
    bool Has(int) const override { return true; }
    // The choice is filled in even when the result is cancel, so a caller that ignored the result
    // would be caught by the cancel case.
    int RunColor(QWidget*, ColorChoice& v) override {
        v = color;
        return result;
    }
    // The size is the same on every run, so a second run stands for a user who confirms without
    // changing it.
    int RunFilterSize(QWidget*, double& w, double& h) override {
        w = 7.5;
        h = 2.0;
        return result;
    }
};

TEST_F(MainFrameTest, ColourSettingsTakeEffectAsTheirButtonSays) {
    ASSERT_TRUE(Start());
    FakeDialogs dialogs;
    InstallOptionsDialogs(&dialogs);
    settings::Settings& s = settings::CurrentSettings();
    const int initial[5] = {0, 0, 4, 12, 0};
    struct Case {
        int result;
        ColorChoice choice;
        bool message;
        const char* written;  // the "Colors" value in the file, "" when none is written
        int selection;        // in memory afterwards
    };
    // The first two members of a choice are stored doubled and the order differs: {3, 5, 1, 0, 0}
    // is written as 1,0,6,10,0, where 3 becomes the 6 in third place, 5 the 10 in fourth, and the
    // 1 moves to the front. The first case therefore equals the initial colours.
    const Case cases[] = {
        // Nothing changed: no message, no write.
        {1, {2, 6, 0, 0, 0}, false, "", 4},
        // A new background with 了解: the message, only the background written.
        {1, {2, 6, 0, 0, 1}, true, "0,0,4,12,1", 4},
        // 保存: all five written.
        {3019, {3, 5, 1, 0, 0}, false, "1,0,6,10,0", 6},
        // Cancel changes nothing.
        {2, {7, 7, 1, 1, 1}, false, "", 4},
    };
    for (const Case& c : cases) {
        // Memory, file and message sink are all reset, so that no case sees what the one before it
        // left; writing null removes the key.
        std::copy(initial, initial + 5, s.colors);
        settings::WriteSetting(settings::kSettingsSection, "Colors", nullptr);
        sink_.Clear();
        dialogs.result = c.result;
        dialogs.color = c.choice;
        ASSERT_TRUE(Send(33806));
        ASSERT_EQ(sink_.Messages().size(), c.message ? 1u : 0u) << c.result;
        if (c.message) {
            EXPECT_EQ(sink_.Messages()[0].id, 50212u);
        }
        EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "Colors"), c.written) << c.result;
        EXPECT_EQ(s.colors[4], 0) << "the background in use changes at the next start";
        EXPECT_EQ(s.colors[2], c.selection);
    }
    InstallOptionsDialogs(nullptr);
}

TEST_F(MainFrameTest, AChangedFilterSizeRestartsTheDrawingsFilter) {
    ASSERT_TRUE(Start());
    FakeDialogs dialogs;
    InstallOptionsDialogs(&dialogs);
    int restarts = 0;
    Hooks().restartPickFilter = [&](document::CSdrDoc&) { ++restarts; };
    // The filter belongs to a drawing, so one must be open for the restart hook to be called.
    ASSERT_NE(app_->Documents()->OnFileNew(), nullptr);
    dialogs.result = 3019;
    ASSERT_TRUE(Send(33492));
    EXPECT_EQ(restarts, 1);
    EXPECT_DOUBLE_EQ(settings::CurrentSettings().speckleWidth, 7.5);
    // The file holds thousandths as whole numbers: 7.5 becomes 7500 and 2.0 becomes 2000.
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "Speckle"), "7500,2000");
    ASSERT_TRUE(Send(33492));
    EXPECT_EQ(restarts, 1) << "the same size again restarts nothing";
    InstallOptionsDialogs(nullptr);
}

// The title must match in full, including its & mnemonic; the result is null if no top-level menu
// has it.
QMenu* MenuTitled(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->title() == title) return a->menu();
    return nullptr;
}

// Lists the visible items with ids from firstId up to but not including firstId + count, and marks
// checked ones with " *". Separators and pop-ups without a numeric name read as 0 and fall outside
// the range.
QStringList Texts(QMenu* menu, int firstId, int count) {
    QStringList texts;
    for (QAction* a : menu->actions()) {
        const int id = a->objectName().toInt();
        if (id >= firstId && id < firstId + count && a->isVisible()) texts << a->text() + (a->isChecked() ? " *" : "");
    }
    return texts;
}

TEST_F(MainFrameTest, RecentFilesAndOpenDrawingsShowInTheirMenus) {
    // Makes each open succeed, because the paths used below name files that the test never
    // creates.
    Hooks().openDocument = [](document::CSdrDoc&, const std::string&) { return true; };
    ASSERT_TRUE(Start());
    QMenu* file = MenuTitled(Frame().menuBar(), "ﾌｧｲﾙ(&F)");
    ASSERT_NE(file, nullptr);
    // The lists are filled when their menu is about to show; emitting the signal does that without
    // opening a pop-up that would have to be closed.
    emit file->aboutToShow();
    EXPECT_EQ(Texts(file, 57616, 8), QStringList{"最近使ったﾌｧｲﾙ"});
    EXPECT_FALSE(app_->Actions().Find(57616)->isEnabled());

    const QString a = QString::fromStdString(root_ + "/a&b.rvx"), b = QString::fromStdString(root_ + "/b.rvx");
    ASSERT_NE(app_->Documents()->OpenDocumentFile(a.toStdString()), nullptr);
    ASSERT_NE(app_->Documents()->OpenDocumentFile(b.toStdString()), nullptr);
    // Opening a drawing switches the menu bar to the drawing menu, so the file menu is looked up
    // again.
    file = MenuTitled(Frame().menuBar(), "ﾌｧｲﾙ(&F)");
    emit file->aboutToShow();
    // The newest file comes first, and the & in the file name is doubled so that it shows as a
    // character and isn't taken for a mnemonic.
    EXPECT_EQ(Texts(file, 57616, 8), (QStringList{"&1 " + b, "&2 " + QString(a).replace("&", "&&")}));
    EXPECT_TRUE(app_->Actions().Find(57617)->isEnabled());

    QMenu* window = MenuTitled(Frame().menuBar(), "ウィンドウ(&W)");
    ASSERT_NE(window, nullptr);
    emit window->aboutToShow();
    // Open drawings are listed in the order they were opened, by name without folder, with the
    // active one checked.
    EXPECT_EQ(Texts(window, 65280, 100), (QStringList{"&1 a&&b.rvx", "&2 b.rvx *"}));
    app_->Actions().Find(65280)->trigger();
    EXPECT_EQ(app_->Documents()->Title(app_->Documents()->ActiveDocument()), "a&b.rvx");
    emit window->aboutToShow();
    EXPECT_EQ(Texts(window, 65280, 100), (QStringList{"&1 a&&b.rvx *", "&2 b.rvx"}));
}

TEST_F(MainFrameTest, TheWorkFolderIsChosenAndWritten) {
    ASSERT_TRUE(Start());
    const QString folder = QString::fromStdString(root_ + "/work");
    QDir().mkpath(folder);
    bool shown = false;
    // Runs inside the dialog's modal loop; Send below returns only after this lambda has accepted
    // the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->objectName() == "386";
        dialog->selectFile(folder);
        // QFileDialog's accept is protected, so it is called by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(Send(33814));
    EXPECT_TRUE(shown);
    // The chosen folder gets a closing slash, in memory and in the file alike.
    EXPECT_EQ(settings::CurrentSettings().workDirectory, folder.toStdString() + "/");
    EXPECT_EQ(settings::ReadSetting(settings::kSettingsSection, "WorkDirectory"), folder.toStdString() + "/");
}

// A view that takes the wheel the frame hands on.
struct WheelView : QWidget, ViewWheelTarget {
    using QWidget::QWidget;
    std::vector<std::pair<unsigned, int>> wheels;
    bool OnMouseWheel(unsigned flags, int delta, const QPoint&) override {
        wheels.emplace_back(flags, delta);
        return true;
    }
};

TEST_F(MainFrameTest, TheWheelGoesToTheActiveView) {
    WheelView* view = nullptr;
    Hooks().createView = [&view](document::CSdrDoc&, QWidget* parent) { return view = new WheelView(parent); };
    ASSERT_TRUE(Start());
    auto wheel = [this](Qt::KeyboardModifiers modifiers) {
        // Sends an angle delta of -120, one notch, and no pixel delta.
        QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&Frame(), &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(wheel(Qt::NoModifier)) << "without a drawing the wheel goes nowhere";
    ASSERT_TRUE(Send(57600));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(wheel(Qt::ControlModifier));
    // Ctrl arrives as flag 0x8, and the delta is passed on unchanged.
    EXPECT_EQ(view->wheels, (std::vector<std::pair<unsigned, int>>{{0x8u, -120}}));
}

class WindowPosTest : public MainFrameTest {
protected:
    // A missing entry gives one element, 0, because splitting an empty string yields one empty
    // part. Check for a size of ten before indexing.
    std::vector<long long> WrittenPlacement() {
        std::vector<long long> v;
        const QStringList parts =
            QString::fromStdString(settings::ReadSetting(settings::kPlacementSection, "WindowPos")).split(',');
        for (const QString& p : parts) v.push_back(p.toLongLong());
        return v;
    }
};

TEST_F(WindowPosTest, ClosingWritesTenNumbersAndAMinimisedFrameIsWrittenRestored) {
    ASSERT_TRUE(Start());
    Frame().setGeometry(100, 80, 700, 500);
    Frame().showMinimized();
    Frame().close();
    const std::vector<long long> v = WrittenPlacement();
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v[0], 0) << "flags";
    EXPECT_EQ(v[1], 1) << "restored, not minimised";
    // The last four numbers are edges, not a size: left 100 plus width 700 gives right 800, and
    // top 80 plus height 500 gives bottom 580.
    EXPECT_EQ(std::vector<long long>(v.begin() + 6, v.end()), (std::vector<long long>{100, 80, 800, 580}));
    EXPECT_NE(SettingsText().find("Font="), std::string::npos);
}

TEST_F(WindowPosTest, AMaximisedFrameComesBackMaximised) {
    ASSERT_TRUE(Start());
    Frame().showMaximized();
    QCoreApplication::processEvents();
    Frame().close();
    const std::vector<long long> v = WrittenPlacement();
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v[0], 2) << "restore to maximised";
    EXPECT_EQ(v[1], 3);
    app_->ExitInstance();
    app_.reset();

    // Drops the settings held in memory, so that the second start depends on what the first one
    // wrote to the file.
    settings::ReloadSettingsFile();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().isMaximized());
}

TEST_F(WindowPosTest, AStoredPlacementIsAppliedAndAShortOneGivesTheDefault) {
    // The edges 50,60,650,460 must come back as a frame of 600 by 400 at 50,60.
    settings::WriteSetting(settings::kPlacementSection, "WindowPos", "0,1,-1,-1,-1,-1,50,60,650,460");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().normalGeometry(), QRect(50, 60, 600, 400));
    EXPECT_FALSE(Frame().isMaximized());
    app_->ExitInstance();
    app_.reset();

    // The 3 would maximise the frame if it were used, so a normal frame shows that the whole entry
    // is set aside, not just its missing number.
    settings::WriteSetting(settings::kPlacementSection, "WindowPos", "0,3,-1,-1,-1,-1,50,60,650");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Frame().isMaximized()) << "fewer than ten numbers: the default placement";
    EXPECT_EQ(Frame().size(), QSize(1024, 768));
    app_->ExitInstance();
    app_.reset();

    // A hidden start stays hidden whatever placement is stored.
    settings::WriteSetting(settings::kPlacementSection, "WindowPos", "0,3,-1,-1,-1,-1,50,60,650,460");
    StartOptions hidden = Options();
    hidden.showCommand = 0;
    ASSERT_TRUE(Start({}, hidden));
    EXPECT_FALSE(Frame().isVisible());
}

}  // namespace
}  // namespace tw::app
