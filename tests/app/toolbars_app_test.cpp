/*
 * Starts the whole program inside the test process and checks the main window's tool bars: where
 * they first stand, how view commands hide and show them, what survives a restart and how a chosen
 * tool changes its group's button. The fixture finds bars by number, and its restart runs the real
 * save and load path, so a bar must be looked up again afterwards. Menu checks are read after
 * UpdateAll, which brings them in line with the bars. The last test needs no program: it puts the
 * bars' holder on a bare window and counts hook calls, which arrive through the event loop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "app/doc_manager.h"
#include "app/frame_bars.h"
#include "app_fixture.h"
#include "platform/ui/action_registry.h"
#include "platform/ui/command_router.h"
#include "platform/ui/string_table.h"
#include "settings/settings.h"
#include "toolbars/bar_tables.h"
#include "toolbars/tool_bar.h"
#include "toolbars/toolbar_manager.h"
#include "tools/tool_factory.h"

namespace tw::app {
namespace {

using testing::AppTest;
using toolbars::CzqToolBar;

// Does nothing unless TW_SHOTS names a folder, so ordinary runs write no pictures.
void Shoot(QWidget& w, const char* name) {
    const QString folder = qEnvironmentVariable("TW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.grab().save(folder + "/" + name + ".png");
}

class ToolbarsAppTest : public AppTest {
protected:
    DocManager& Docs() { return *app_->Documents(); }
    // A bar's object name is its id in decimal, so Bar(149) finds the bar named "149"; an unknown
    // id gives null.
    QToolBar* Bar(int id) { return Frame().findChild<QToolBar*>(QString::number(id)); }
    // The fixed size decides how the bars wrap into rows, and their geometry is settled only once
    // the window is exposed.
    bool StartShown() {
        if (!Start()) return false;
        Frame().resize(1000, 700);
        Frame().show();
        return QTest::qWaitForWindowExposed(&Frame());
    }
    // Closes the program (saving its state) and starts it again.
    bool Restart(StartOptions options = {}) {
        // Order matters: the window closes and the instance exits while the old program still
        // exists, and only then is it destroyed and a new one started.
        Frame().close();
        app_->ExitInstance();
        app_.reset();
        return Start({}, options);
    }
    // Drags a bar by its handle to a screen point, where it floats.
    // The events go through the window, as the platform's do.
    void DragToFloat(QToolBar* bar, QPoint global) {
        QWindow* window = Frame().windowHandle();
        // Seven pixels in from the left edge at half height lies on the bar's handle. Both ends of
        // the drag are in window coordinates because the events are sent to the window.
        const QPoint handle = bar->mapTo(&Frame(), QPoint(7, bar->height() / 2));
        const QPoint to = Frame().mapFromGlobal(global);
        QTest::mousePress(window, Qt::LeftButton, {}, handle);
        // Qt starts a drag only after the pointer has gone past its start distance, so this first
        // short move begins it and the later ones carry the bar to its target.
        QTest::mouseMove(window, handle + QPoint(20, 20));
        QTest::mouseMove(window, to);
        QTest::mouseMove(window, to + QPoint(5, 5));
        QTest::mouseRelease(window, Qt::LeftButton, {}, to + QPoint(5, 5));
        QTest::qWait(20);
    }
};

TEST_F(ToolbarsAppTest, TheFirstStartStacksTheBarsBelowTheMenuAndAtTheLeft) {
    ASSERT_TRUE(StartShown());
    QTest::qWait(50);
    Shoot(Frame(), "toolbars_first_start");
    const QRect command = Bar(308)->geometry();
    EXPECT_GE(command.top(), Frame().menuBar()->geometry().bottom());
    const std::vector<std::vector<int>> rows = {{140, 141, 142}, {143, 144, 145}, {146, 147}};
    int above = command.top();
    // The first bar of a row must lie strictly lower than the row before, and the others must
    // share its top: 143 below 140, then 144 and 145 level with 143.
    for (const auto& row : rows) {
        const int top = Bar(row[0])->geometry().top();
        EXPECT_GT(top, above) << row[0];
        for (int id : row) EXPECT_EQ(Bar(id)->geometry().top(), top) << id;
        above = top;
    }
    // The left bars form one column against the window's edge, running 148, 149, 150 from top to
    // bottom and starting below the last row.
    for (int id : {148, 149, 150}) {
        EXPECT_EQ(Frame().toolBarArea(Bar(id)), Qt::LeftToolBarArea);
        EXPECT_EQ(Bar(id)->geometry().left(), 0);
    }
    EXPECT_LT(Bar(148)->geometry().top(), Bar(149)->geometry().top());
    EXPECT_LT(Bar(149)->geometry().top(), Bar(150)->geometry().top());
    EXPECT_GT(Bar(148)->geometry().top(), Bar(147)->geometry().bottom());
    EXPECT_TRUE(Frame().statusBar()->isVisible());
    EXPECT_GE(Frame().statusBar()->geometry().top(), Bar(150)->geometry().bottom());
    // The pickers are in place, 22 high.
    for (int id : {kLineWidthPicker, kLineTypePicker, kLayerPicker}) {
        auto* c = Frame().findChild<QComboBox*>(QString::number(id));
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->height(), 22);
    }
}

TEST_F(ToolbarsAppTest, ViewSwitchesFollowTheirOwnBarsOnly) {
    ASSERT_TRUE(StartShown());
    ui::ActionRegistry& actions = app_->Actions();
    std::vector<int> switches = {59392, 33833, 33830, 33835, 33843, 33831, 33839, 33840, 33832, 33836, 33834, 33842, 59393};
    actions.UpdateAll();
    for (int id : switches) EXPECT_TRUE(actions.Find(id)->isChecked()) << id;
    EXPECT_EQ(actions.Find(33836)->text(), "回転・ｺﾋﾟｰﾂｰﾙﾊﾞｰ(&N)");

    ASSERT_TRUE(Send(33836));
    actions.UpdateAll();
    EXPECT_TRUE(Bar(149)->isHidden());
    EXPECT_FALSE(actions.Find(33836)->isChecked());
    ASSERT_TRUE(Send(33836));
    actions.UpdateAll();
    EXPECT_FALSE(Bar(149)->isHidden());
    EXPECT_TRUE(actions.Find(33836)->isChecked());

    // Hidden directly, without its command, so the switch can learn of it only from the bar's own
    // state. Bar 143 belongs to switch 33835, and every other switch must stay checked.
    Bar(143)->hide();
    actions.UpdateAll();
    for (int id : switches) EXPECT_EQ(actions.Find(id)->isChecked(), id != 33835) << id;
    // One command per bar flips each state once: 143 starts hidden and comes back, while the
    // others start shown and go away.
    for (const toolbars::BarToggle& t : toolbars::ToolbarToggles()) {
        ASSERT_TRUE(Send(t.command));
        actions.UpdateAll();
        EXPECT_EQ(Bar(t.bar)->isHidden(), t.bar != 143) << t.bar;
        EXPECT_EQ(actions.Find(t.command)->isChecked(), t.bar == 143) << t.command;
    }
}

TEST_F(ToolbarsAppTest, AMovedBarComesBackAfterARestart) {
    ASSERT_TRUE(StartShown());
    Frame().addToolBar(Qt::BottomToolBarArea, Bar(145));
    Frame().addToolBar(Qt::RightToolBarArea, Bar(148));
    Bar(141)->hide();
    // The saved state is split over numbered keys of at most 254 characters. A shorter state would
    // fit State0 alone and leave the joining of parts untested.
    ASSERT_GT(Frame().saveState().toBase64().size(), 254) << "long enough to need more than one key";
    ASSERT_TRUE(Restart());
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    EXPECT_EQ(Frame().toolBarArea(Bar(145)), Qt::BottomToolBarArea);
    EXPECT_EQ(Frame().toolBarArea(Bar(148)), Qt::RightToolBarArea);
    EXPECT_TRUE(Bar(141)->isHidden());
    EXPECT_FALSE(Bar(142)->isHidden());
    // Every part of the record fits a settings value.
    for (int i = 0;; ++i) {
        const std::string part = settings::ReadSetting("QXToolBar", ("State" + std::to_string(i)).c_str());
        if (part.empty()) break;
        EXPECT_LE(part.size(), 254u);
    }
}

TEST_F(ToolbarsAppTest, FloatingBarsAreHeldOnTheDesktopAndShownWithTheWindow) {
    ASSERT_TRUE(StartShown());
    const QRect desk = Frame().screen()->virtualGeometry();
    DragToFloat(Bar(146), QPoint(500, 450));
    ASSERT_TRUE(Bar(146)->isFloating());
    struct Case {
        QPoint movedTo;
        QPoint expected;  // where the frame's top-left comes back
    };
    const QSize size = Bar(146)->frameGeometry().size();
    // A bar past the right or bottom edge comes back flush with it. QRect's right() is the last
    // pixel inside, hence the + 1: with a desktop ending at x = 1919 and a bar 200 wide, the left
    // edge returns at 1720.
    const Case cases[] = {
        {QPoint(desk.right() + 300, 100), QPoint(desk.right() + 1 - size.width(), 100)},
        {QPoint(120, desk.bottom() + 300), QPoint(120, desk.bottom() + 1 - size.height())},
        {QPoint(-80, -50), desk.topLeft()},
    };
    // With show command 0 the main window stays hidden after the start, which lets the test see
    // that the floating bar waits for it.
    StartOptions hidden = Options();
    hidden.showCommand = 0;
    for (const Case& c : cases) {
        Bar(146)->move(c.movedTo);
        QTest::qWait(10);
        ASSERT_TRUE(Restart(hidden));
        ASSERT_TRUE(Bar(146)->isFloating());
        EXPECT_FALSE(Bar(146)->isVisible()) << "not before the main window shows";
        Frame().show();
        Frame().Bars().ShowFloatingBars();
        EXPECT_TRUE(Bar(146)->isVisible());
        EXPECT_EQ(Bar(146)->frameGeometry().topLeft(), c.expected);
    }
}

// A line tool stands in for the one the line tools' folder registers.
class FakeLineTool : public tools::VCZOperate {
public:
    // The name returned here is what the group button shows as its tool tip once the tool has been
    // chosen.
    std::string GetToolName() const override { return "単直線入力"; }
};

TEST_F(ToolbarsAppTest, AToolChosenFromTheMenuTurnsItsGroupButton) {
    ASSERT_TRUE(StartShown());
    tools::RegisterToolClass<FakeLineTool>("COpLine");
    auto* draw = static_cast<CzqToolBar*>(Bar(150));
    ASSERT_EQ(draw->GetButtonCommand(0), 33522);
    // A command that does not run must leave the group button on its previous tool, so the button
    // changes only with a successful choice.
    EXPECT_FALSE(Send(33521)) << "no drawing: nothing runs";
    EXPECT_EQ(draw->GetButtonCommand(0), 33522);
    ASSERT_NE(Docs().OnFileNew(), nullptr);
    app_->Actions().UpdateAll();
    ASSERT_TRUE(Send(33521));
    EXPECT_EQ(draw->GetButtonCommand(0), 33521);
    EXPECT_EQ(draw->GetButton(0)->toolTip(), "単直線入力");
    // Registrations are global to the process, so the fake is removed before another test can meet
    // it.
    tools::factory_testing::ResetRegistrations();
}

// The holder alone on a window: the pickers are taken once.
TEST(MainFrameBarsTest, PickersAreTakenAndFilledOnce) {
    ui::CommandRouter router;
    ui::ActionRegistry actions(router, ui::StringTable::Program());
    QMainWindow frame;
    auto* status = new QStatusBar(&frame);
    frame.setStatusBar(status);
    CMainFrameBars bars;
    int widths = 0, types = 0, layers = 0, made = 0, typeHeight = 0;
    PickerHooks hooks;
    // The hook stands in for the real picker maker. It tags each box with the id it was asked for,
    // so the test can tell which box ended up in which role; the parent owns the box.
    hooks.make = [&made](int id, QWidget* parent) {
        ++made;
        auto* c = new QComboBox(parent);
        c->addItems({"a", "b", "c"});
        c->setProperty("picker", id);
        return c;
    };
    hooks.fillLineWidths = [&widths](QComboBox*) { ++widths; };
    hooks.fillLineTypes = [&](QComboBox*, int itemHeight) {
        ++types;
        typeHeight = itemHeight;
    };
    bars.SetPickerHooks(hooks);
    bars.SetLayerRefresh([&layers] { ++layers; });
    ASSERT_TRUE(bars.Create(frame, router, &actions, status));
    EXPECT_EQ(bars.LineWidthPicker(), nullptr) << "taken when the bars' notices arrive";
    QCoreApplication::processEvents();
    ASSERT_NE(bars.LineWidthPicker(), nullptr);
    EXPECT_EQ(bars.LineWidthPicker()->property("picker").toInt(), 33801);
    EXPECT_EQ(bars.LineTypePicker()->property("picker").toInt(), 33803);
    EXPECT_EQ(bars.LayerPicker()->property("picker").toInt(), 33804);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(bars.PickerHeight(), 22);
    EXPECT_EQ(typeHeight, 22);
    EXPECT_EQ(bars.LineWidthPicker()->font().pixelSize(), 12);
    EXPECT_EQ(std::vector<int>({widths, types, layers}), std::vector<int>({1, 1, 1}));
    // Further notices from the bars must not fill the pickers again, so all three counts stay at
    // 1.
    bars.OnBarNotify(143, 0);
    bars.OnBarNotify(144, 0);
    EXPECT_EQ(std::vector<int>({widths, types, layers}), std::vector<int>({1, 1, 1}));

    bars.SetLineWidthSel(2);
    bars.SetLineTypeSel(1);
    bars.SetLayerSel(7);  // no such item: nothing changes
    EXPECT_EQ(bars.LineWidthPicker()->currentIndex(), 2);
    EXPECT_EQ(bars.LineTypePicker()->currentIndex(), 1);
    EXPECT_EQ(bars.LayerPicker()->currentIndex(), 0);
}

}  // namespace
}  // namespace tw::app
