// The tool manager's scale and grid-correction commands reach their dialogs
// through the program's host: 33813 opens "座標管理" while survey mode is on
// (the scale dialog while it is off), and 33765 runs the coordinate
// management, the grid interval and the grid list in turn; a wheel turn
// over the grid list scrolls the drawing's view behind it.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/child_frame.h"
#include "app_fixture.h"
#include "dialogs/scale_dialogs.h"
#include "settings/settings.h"
#include "support/modal_runner.h"
#include "tools/op_cmd_manager.h"

namespace tw::app {
namespace {

using testing::AppTest;
using tw::testing::ScopedModalRunner;

class ScaleCommandsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Send(57600));
        auto* child = dynamic_cast<CChildFrame*>(Frame().MdiArea()->activeSubWindow());
        ASSERT_NE(child, nullptr);
        doc_ = &child->Document();
        view_ = qobject_cast<QAbstractScrollArea*>(child->View());
        manager_ = dynamic_cast<tools::COpCmdManager*>(&doc_->Tools());
        ASSERT_NE(manager_, nullptr);
    }
    document::CSdrDoc* doc_ = nullptr;
    QAbstractScrollArea* view_ = nullptr;
    tools::COpCmdManager* manager_ = nullptr;
};

TEST_F(ScaleCommandsTest, TheScaleCommandSetsTheScaleThroughCoordinateManagementOrTheScaleDialog) {
    settings::CurrentSettings().surveyMode = 1;
    QString title;
    {
        ScopedModalRunner run([&](ui::Dialog& d) {
            title = d.windowTitle();
            d.findChild<QLineEdit*>("3245")->setText("1");
            d.findChild<QLineEdit*>("3246")->setText("2");
            return ScopedModalRunner::PressOk(d);
        });
        manager_->OnCommand(33813);
        EXPECT_EQ(run.runs, 1);
    }
    EXPECT_EQ(title, QStringLiteral("座標管理"));
    int num = 0, den = 0;
    doc_->GetScale(num, den);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 2);

    settings::CurrentSettings().surveyMode = 0;
    {
        ScopedModalRunner run([&](ui::Dialog& d) {
            title = d.windowTitle();
            EXPECT_EQ(d.objectName(), "344");
            EXPECT_EQ(d.findChild<QLineEdit*>("3246")->text(), "2");
            d.findChild<QLineEdit*>("3245")->setText("1");
            d.findChild<QLineEdit*>("3246")->setText("250");
            return ScopedModalRunner::PressOk(d);
        });
        manager_->OnCommand(33813);
        EXPECT_EQ(run.runs, 1);
    }
    doc_->GetScale(num, den);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 250);
}

TEST_F(ScaleCommandsTest, GridCorrectionRunsCoordinatesIntervalAndListInTurn) {
    settings::CurrentSettings().surveyMode = 1;
    // OK through to the list, then cancel back out: 384 goes back to 324,
    // 324 back to 346, whose cancel ends the command.
    std::vector<std::string> shown;
    ScopedModalRunner run([&](ui::Dialog& d) {
        shown.push_back(d.objectName().toStdString());
        if (d.objectName() == "324") d.findChild<QLineEdit*>("3519")->setText("50");
        if (shown.size() >= 3) {
            d.OnCancel();
            return d.result();
        }
        return ScopedModalRunner::PressOk(d);
    });
    manager_->OnGridCorrection();
    EXPECT_EQ(shown, (std::vector<std::string>{"346", "324", "384", "324", "346"}));
    int x = 0, y = 0;
    doc_->GetGridInterval(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(doc_->m_bGridCorrecting, 0);
}

TEST_F(ScaleCommandsTest, AWheelTurnOverTheGridListScrollsTheViewBehindIt) {
    ASSERT_NE(view_, nullptr);
    settings::CurrentSettings().surveyMode = 1;
    bool turned = false, accepted = false;
    int before = 0, after = 0, minimum = 0, maximum = 0;
    ScopedModalRunner run([&](ui::Dialog& d) {
        // Through to the list, then cancel back out.
        if (turned) {
            d.OnCancel();
            return d.result();
        }
        if (d.objectName() == "324") d.findChild<QLineEdit*>("3519")->setText("50");
        if (d.objectName() != "384") return ScopedModalRunner::PressOk(d);
        // Zoomed in, so that the view has somewhere to scroll.
        for (int i = 0; i < 4; ++i) d.findChild<QPushButton*>("4092")->click();
        QScrollBar* bar = view_->verticalScrollBar();
        bar->setValue(bar->minimum());
        before = bar->value();
        minimum = bar->minimum(), maximum = bar->maximum();
        const QPointF at(5, 5);
        QWheelEvent e(at, d.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&d, &e);
        accepted = e.isAccepted();
        after = bar->value();
        turned = true;
        d.OnCancel();
        return d.result();
    });
    manager_->OnGridCorrection();
    ASSERT_TRUE(turned);
    ASSERT_LT(minimum, maximum) << "the zoomed view cannot scroll";
    EXPECT_TRUE(accepted);
    EXPECT_GT(after, before) << "a turn towards the user scrolls down";
}

}  // namespace
}  // namespace tw::app
