/*
 * Drives the pop-up button families of the toolbars with simulated mouse input and real waits, and
 * checks when a pop-up opens, where its frame lands and what closes it. Each test starts with
 * Build(), looks up bars and pop-ups by number and moves the pointer, then lets the event loop run
 * so that the delays can pass. The manager supplies the one frame whose label and position are
 * checked, and tells which pop-up counts as open. The waits are chosen around an opening delay of
 * 600 ms and a closing delay of 400 ms, so a change to either delay affects them.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "bars_fixture.h"

namespace tw::toolbars {
namespace {

using testing::BarsTest;

// Does nothing when TW_SHOTS is unset or empty; otherwise the folder is made first, since saving
// does not create it.
void Shoot(QWidget& w, const char* name) {
    const QString folder = qEnvironmentVariable("TW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.grab().save(folder + "/" + name + ".png");
}

class PopupTest : public BarsTest {
protected:
    CzqPopupFrame* Frame() { return manager_->PopupFrame(); }
    QRect GlobalButton(CzqToolBar* bar, int index) {
        const QRect r = bar->GetButtonRect(index);
        // Only the corner needs mapping: going from bar to screen coordinates shifts the rectangle
        // and keeps its size.
        return QRect(bar->mapToGlobal(r.topLeft()), r.size());
    }
    // Rests on a bar's button long enough for the pop-up to open.
    void Rest(CzqToolBar* bar, int index, int ms = 700) {
        // The detour over the central widget makes the pointer arrive on the button anew, even if
        // it was resting there before. The default wait is 100 ms longer than the opening delay.
        MoveTo(frame_.centralWidget(), QPoint(5, 5));
        MoveTo(bar, Centre(bar, index));
        QTest::qWait(ms);
    }
};

TEST_F(PopupTest, RestingOnAGroupButtonOpensItsFamilyBesideTheBar) {
    Build();
    CzqToolBar* draw = Bar(150);  // docked at the left
    MoveTo(draw, Centre(draw, 0));
    QTest::qWait(300);
    EXPECT_FALSE(Popup(161)->IsOpen()) << "not before 600 ms";
    EXPECT_EQ(manager_->OpenPopup(), Popup(161)) << "a pending opening counts as open";
    // 300 + 400 = 700 ms since the pointer arrived, now past the delay.
    QTest::qWait(400);
    ASSERT_TRUE(Popup(161)->IsOpen());
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(Frame()->Label()->text(), "直線");
    const QRect button = GlobalButton(draw, 0);
    // right() is the last pixel inside the button, so the frame starts one further: a button at x
    // 10 and 20 wide ends at 29 and the frame begins at 30.
    EXPECT_EQ(Frame()->pos(), QPoint(button.right() + 1, button.top())) << "to the right of the button";
    Shoot(*Frame(), "popup_161");

    // Over one of its buttons the label gives that button's tooltip.
    CzqToolBarPopup* popup = Popup(161);
    MoveTo(popup, Centre(popup, 1));
    EXPECT_EQ(Frame()->Label()->text(), "単直線入力");
}

TEST_F(PopupTest, BelowTheButtonWhenTheBarIsDockedAtTheTop) {
    Build();
    CzqToolBar* draw = Bar(150);
    frame_.addToolBar(Qt::TopToolBarArea, draw);
    // Lets the main window lay out the moved bar before button positions are read.
    QTest::qWait(50);
    Rest(draw, 1);
    ASSERT_TRUE(Popup(163)->IsOpen());
    const QRect button = GlobalButton(draw, 1);
    EXPECT_EQ(Frame()->pos(), QPoint(button.left(), button.bottom() + 1));
    EXPECT_EQ(Frame()->Label()->text(), "円");
}

TEST_F(PopupTest, MovingToAPlainButtonBeforeTheDelayOpensNothing) {
    Build();
    CzqToolBar* draw = Bar(150);
    MoveTo(draw, Centre(draw, 0));
    QTest::qWait(300);
    MoveTo(draw, Centre(draw, 4));  // 33610, not a group button
    // 300 + 500 = 800 ms after the first button was reached, so an opening still pending from it
    // would have shown by now.
    QTest::qWait(500);
    for (int id = 161; id <= 170; ++id) EXPECT_FALSE(Popup(id)->IsOpen()) << id;
    // A pending opening would be returned here too, so null means that nothing is waiting either.
    EXPECT_EQ(manager_->OpenPopup(), nullptr);
    EXPECT_FALSE(Frame()->isVisible());
}

TEST_F(PopupTest, RowsHoldAtMostFiveButtons) {
    Build();
    struct Case {
        int popup;
        std::vector<int> rows;
    } cases[] = {{161, {5, 3}}, {164, {5}}, {162, {5, 5, 2}}};
    for (const Case& c : cases) {
        CzqToolBarPopup* p = Popup(c.popup);
        std::map<int, int> perRow;
        // Buttons with the same top edge form a row. The map is sorted by that edge, so the counts
        // come out from the top row down: 8 buttons give 5 and 3, 12 give 5, 5 and 2.
        for (int i = 0; i < p->GetButtonCount(); ++i) ++perRow[p->GetButton(i)->geometry().top()];
        std::vector<int> rows;
        for (auto [top, n] : perRow) rows.push_back(n);
        EXPECT_EQ(rows, c.rows) << c.popup;
    }
}

TEST_F(PopupTest, ARightClickOpensAtOnceWithoutTheBarListMenu) {
    Build();
    CzqToolBar* rotate = Bar(149);
    bool menuSeen = false;
    QTimer probe;
    // A menu run modally would hold the test inside RightClick, but the timer still fires in the
    // menu's event loop, notes it and closes it. The frame itself must not be a Qt popup window,
    // or the probe would report it.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activePopupWidget()) {
            menuSeen = true;
            w->close();
        }
    });
    probe.start(10);
    RightClick(rotate->GetButton(1));
    // Far shorter than the opening delay, so a right click that merely started the delay would
    // fail.
    QTest::qWait(50);
    EXPECT_TRUE(Popup(168)->IsOpen());
    EXPECT_FALSE(menuSeen);
    EXPECT_EQ(Frame()->Label()->text(), "コピー");
}

TEST_F(PopupTest, MovingToTheNextGroupButtonSwitchesAtOnce) {
    Build();
    CzqToolBar* draw = Bar(150);
    Rest(draw, 0);
    ASSERT_TRUE(Popup(161)->IsOpen());
    // There is no wait after this move: once one family is open, the next one does not go through
    // the delay again.
    MoveTo(draw, Centre(draw, 1));
    EXPECT_FALSE(Popup(161)->IsOpen());
    EXPECT_TRUE(Popup(163)->IsOpen());
    EXPECT_EQ(manager_->OpenPopup(), Popup(163));
}

TEST_F(PopupTest, LeavingAndComingBackWithinTheDelayStillCloses) {
    Build();
    CzqToolBar* draw = Bar(150);
    Rest(draw, 0);
    CzqToolBarPopup* popup = Popup(161);
    ASSERT_TRUE(popup->IsOpen());
    MoveTo(frame_.centralWidget(), frame_.centralWidget()->rect().center());
    QTest::qWait(200);
    MoveTo(popup, Centre(popup, 2));
    EXPECT_TRUE(popup->IsOpen());
    // 200 + 300 = 500 ms since the pointer left. Coming back at 200 ms did not call off the
    // closing.
    QTest::qWait(300);
    EXPECT_FALSE(popup->IsOpen()) << "closed 400 ms after the pointer left";
    EXPECT_FALSE(Frame()->isVisible());
}

TEST_F(PopupTest, AnOpenPopupHoldsThePointerWhileThePointerIsOffIt) {
    Build();
    CzqToolBar* draw = Bar(150);
    Rest(draw, 0);
    CzqToolBarPopup* popup = Popup(161);
    ASSERT_TRUE(popup->IsOpen());
    EXPECT_EQ(QWidget::mouseGrabber(), popup) << "opened under the pointer on its group button";
    // Over the pop-up its buttons take the pointer.
    MoveTo(popup, Centre(popup, 1));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(Frame()->Label()->text(), "単直線入力");
    MoveTo(frame_.centralWidget(), QPoint(5, 5));
    EXPECT_EQ(QWidget::mouseGrabber(), popup);
    // Leaving starts the closing delay, and until it ends the pop-up stays open and holds the
    // mouse.
    EXPECT_TRUE(Frame()->HasPending());
    QTest::qWait(500);
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "closing lets go";

    // A modal window closes it: the window needs the pointer.
    Rest(draw, 0);
    ASSERT_TRUE(popup->IsOpen());
    ASSERT_EQ(QWidget::mouseGrabber(), popup);
    QDialog modal(&frame_);
    bool open = true;
    // Both variables start with the values that fail the checks, so the test cannot pass if the
    // timer's function never runs.
    QWidget* grabber = popup;
    // exec() blocks, so the state is read from inside the dialog's own event loop, and reject()
    // then ends it.
    QTimer::singleShot(50, &modal, [&] {
        open = popup->IsOpen();
        grabber = QWidget::mouseGrabber();
        modal.reject();
    });
    modal.exec();
    EXPECT_FALSE(open);
    EXPECT_EQ(grabber, nullptr);
}

TEST_F(PopupTest, AClickElsewhereClosesAndStillReachesItsWindow) {
    Build();
    auto* target = new QPushButton(QStringLiteral("target"), frame_.centralWidget());
    target->setGeometry(300, 300, 100, 30);
    target->show();
    int clicks = 0;
    QObject::connect(target, &QPushButton::clicked, [&clicks] { ++clicks; });
    Rest(Bar(150), 0);
    ASSERT_TRUE(Popup(161)->IsOpen());
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_FALSE(Popup(161)->IsOpen());
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupTest, AChosenCommandClosesThePopupAndTheGroupButtonTakesIt) {
    Build();
    CzqToolBar* draw = Bar(150);
    // The router tells the bars of every command a drawing is about to run.
    QObject::connect(&router_, &ui::CommandRouter::commandRan, [this](int id) { manager_->OnCommandExecuted(id); });
    Rest(draw, 0);
    CzqToolBarPopup* popup = Popup(161);
    ASSERT_TRUE(popup->IsOpen());
    QTest::mouseClick(popup->GetButton(1), Qt::LeftButton);
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_EQ(ran_, std::vector<int>{33521});
    // The button takes over the chosen command but keeps its family: a click now sends 33521,
    // while resting on it still opens 161.
    EXPECT_EQ(draw->GetButtonCommand(0), 33521);
    EXPECT_EQ(draw->GetPopupId(0), 161);
    QToolButton* b = draw->GetButton(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objectName(), "33521");
    EXPECT_EQ(b->toolTip(), "単直線入力");
    // The picture is the new command's group variant, so the pop-up mark survives the change.
    EXPECT_EQ(b->icon().pixmap(16, 16).toImage(), CommandImage(51, true).toImage());
    EXPECT_EQ(draw->HitTest(Centre(draw, 0)), 0);
    // It still opens its family, and sends its new command.
    Rest(draw, 0);
    EXPECT_TRUE(popup->IsOpen());
    popup->ShowPopup(false, nullptr, -1, false);
    // Drops the command chosen from the pop-up, so the list shows just what the group button
    // sends.
    ran_.clear();
    QTest::mouseClick(draw->GetButton(0), Qt::LeftButton);
    EXPECT_EQ(ran_, std::vector<int>{33521});
    // A command of no family changes no group button.
    manager_->OnCommandExecuted(33851);
    EXPECT_EQ(draw->GetButtonCommand(0), 33521);
}

}  // namespace
}  // namespace tw::toolbars
