/*
 * Drives CDlgWarping through its Qt widgets and checks both what the list shows and what comes
 * back in the WarpingPairs. The tests fill pairs_, pass it to the dialog and set up a
 * ScopedModalRunner whose callback works the controls while DoModal runs, so the runner has to
 * exist before DoModal is called. The callback closes the dialog with OK or Cancel, and the
 * outcome is then read from pairs_. The drawing's scale reaches the dialog through the
 * active-document source, which the fixture points at its own document for the length of one test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>

#include "dialogs/warping_dialog.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

struct ScaledDocument : settings::ActiveDocument {
    int num = 1, den = 1;
    void GetScale(int& n, int& d) const override {
        n = num;
        d = den;
    }
};

// The source lambda captures nothing, so it finds the running fixture's document through this
// global.
ScaledDocument* g_doc = nullptr;

class WarpingDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::ResetSettings();
        ui::InstallProgramStrings();
        g_doc = &doc_;
        settings::SetActiveDocumentSource([] { return static_cast<settings::ActiveDocument*>(g_doc); });
    }
    void TearDown() override {
        // The source is taken out before g_doc is cleared, so nothing can ask for a document that
        // dies with the fixture.
        settings::SetActiveDocumentSource(nullptr);
        g_doc = nullptr;
        settings::ResetSettings();
    }
    // The list's cells of row as the dialog shows them, the dialog run by act.
    static QTreeWidget* List(ui::Dialog& d) {
        // The dialog's widgets carry their control id in decimal as object name; findChild yields
        // null when no widget of that name and type exists.
        return d.findChild<QTreeWidget*>(QString::number(CDlgWarping::kList));
    }

    ScaledDocument doc_;
    WarpingPairs pairs_;
};

TEST_F(WarpingDialogTest, PairsAreShownInTheDisplayUnitFromTheRastersFoot) {
    struct Case {
        int unit, num, den;
        double refY;
        CDPoint point;
        const char* shown;
    };
    // The drawing at 200 dpi, the settings' default resolution 300: pixels
    // count at the drawing's.
    const Case cases[] = {
        {settings::kUnitCM, 1, 2, 297, {100, 97}, "20.000000, 40.000000"},
        {settings::kUnitPixel, 1, 2, 0, {25.4, 0}, "200.000000, 0.000000"},
        {settings::kUnitMM, 1, 1, 100, {15, 30}, "15.000000, 70.000000"},
    };
    // In the first case 100 mm is 10 cm, which the 1:2 scale makes 20, and y counts up from the
    // reference: 297 - 97 = 200 mm, shown as 40. In the pixel case 25.4 mm is one inch, so 200
    // pixels, and the scale does not enter.
    for (const Case& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        settings::CurrentSettings().dpi = 300;
        doc_.num = c.num;
        doc_.den = c.den;
        pairs_ = {};
        pairs_.m_nCount = 1;
        pairs_.m_dRefY = c.refY;
        pairs_.m_ptOld[0] = pairs_.m_ptNew[0] = c.point;
        CDlgWarping dialog(pairs_, nullptr);
        QString cell;
        tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
            cell = List(d)->topLevelItem(0)->text(1);
            return tw::testing::ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(dialog.DoModal(), ui::Dialog::kOk);
        EXPECT_EQ(cell.toStdString(), c.shown) << "unit " << c.unit;
        // OK hands back the same sheet points.
        EXPECT_NEAR(pairs_.m_ptOld[0].x, c.point.x, 1e-9);
        EXPECT_NEAR(pairs_.m_ptOld[0].y, c.point.y, 1e-9);
    }
}

TEST_F(WarpingDialogTest, AfterAnOriginMovePointsAreRelativeToIt) {
    pairs_.m_nCount = 1;
    pairs_.m_dRefY = 297;
    pairs_.m_ptOld[0] = pairs_.m_ptNew[0] = {15, 30};
    pairs_.m_bOriginMoved = 1;
    // The moved origin is subtracted and y is turned round: 15 - 10 = 5 and 20 - 30 = -10. OK has
    // to undo both, so the stored point is 15, 30 again and the moved flag is cleared.
    pairs_.MoveOrigin({10, 20});
    CDlgWarping dialog(pairs_, nullptr);
    QString cell;
    tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
        cell = List(d)->topLevelItem(0)->text(1);
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    dialog.DoModal();
    EXPECT_EQ(cell.toStdString(), "5.000000, -10.000000");
    EXPECT_EQ(pairs_.m_bOriginMoved, 0);
    EXPECT_NEAR(pairs_.m_ptOld[0].x, 15, 1e-9);
    EXPECT_NEAR(pairs_.m_ptOld[0].y, 30, 1e-9);
}

TEST_F(WarpingDialogTest, DeleteRenumbersAndReflectMovesARow) {
    pairs_.m_nCount = 3;
    pairs_.m_dRefY = 100;
    for (int i = 0; i < 3; ++i) pairs_.m_ptOld[i] = pairs_.m_ptNew[i] = {10.0 * (i + 1), 10};
    CDlgWarping dialog(pairs_, nullptr);
    tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
        QTreeWidget* list = List(d);
        // Item 1 is the second pair, whose x is 10 * 2 = 20; the edit field shows it without the
        // six decimals of the list.
        list->topLevelItem(1)->setSelected(true);
        EXPECT_TRUE(d.findChild<QPushButton*>(QString::number(CDlgWarping::kDelete))->isEnabled());
        EXPECT_EQ(d.findChild<QLineEdit*>(QString::number(CDlgWarping::kOldX))->text(), "20");
        d.findChild<QPushButton*>(QString::number(CDlgWarping::kDelete))->click();
        EXPECT_EQ(list->topLevelItemCount(), 2);
        // The former third pair has moved up, so its number has to change from 3 to 2.
        EXPECT_EQ(list->topLevelItem(1)->text(0), "2");
        // The row left alone: the Delete key still removes it.
        list->topLevelItem(1)->setSelected(true);
        d.findChild<QLineEdit*>(QString::number(CDlgWarping::kNewX))->setText("33");
        d.findChild<QPushButton*>(QString::number(CDlgWarping::kReflect))->click();
        EXPECT_EQ(list->topLevelItem(1)->text(2), "33.000000, 90.000000");
        // Only row 0 may be picked when the key arrives, or the edited row could go with it.
        list->topLevelItem(1)->setSelected(false);
        list->topLevelItem(0)->setSelected(true);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &del);
        EXPECT_EQ(list->topLevelItemCount(), 1);
        // With TW_SHOTS naming a folder, a picture of the dialog in this state is saved there;
        // unset or empty, nothing is written.
        if (const char* dir = std::getenv("TW_SHOTS"); dir && *dir) d.grab().save(QString(dir) + "/i76-383-warping.png");
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    dialog.DoModal();
    ASSERT_EQ(pairs_.m_nCount, 1);
    // The pair left over is the one edited to 33, which shows that the key removed the row above
    // it.
    EXPECT_NEAR(pairs_.m_ptNew[0].x, 33, 1e-9);
}

TEST_F(WarpingDialogTest, TheDeleteKeyRemovesASingleLastRow) {
    pairs_.m_nCount = 1;
    pairs_.m_ptOld[0] = pairs_.m_ptNew[0] = {5, 5};
    CDlgWarping dialog(pairs_, nullptr);
    tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
        QTreeWidget* list = List(d);
        list->topLevelItem(0)->setSelected(true);
        // The button stays off for the only row; the key still deletes it.
        EXPECT_FALSE(d.findChild<QPushButton*>(QString::number(CDlgWarping::kDelete))->isEnabled());
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &del);
        EXPECT_EQ(list->topLevelItemCount(), 0);
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(dialog.DoModal(), ui::Dialog::kOk);
    EXPECT_EQ(pairs_.m_nCount, 0);
}

TEST_F(WarpingDialogTest, AMagnificationOutOfRangeKeepsTheDialogAndCancelDropsThePairs) {
    pairs_.m_nCount = 2;
    CDlgWarping dialog(pairs_, nullptr);
    // Starts at -1 so that the 0 expected below can come only from PressOk, which returns 0 when
    // the dialog refuses to close.
    int afterBadOk = -1;
    tw::testing::ScopedModalRunner runner([&](ui::Dialog& d) {
        d.findChild<QLineEdit*>(QString::number(CDlgWarping::kScale))->setText("0");
        afterBadOk = tw::testing::ScopedModalRunner::PressOk(d);
        d.OnCancel();
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(), ui::Dialog::kCancel);
    EXPECT_EQ(afterBadOk, 0);
    // Cancel does not restore the two pairs the dialog was given: the count itself goes to 0.
    EXPECT_EQ(pairs_.m_nCount, 0);
}

}  // namespace
}  // namespace tw::dialogs
