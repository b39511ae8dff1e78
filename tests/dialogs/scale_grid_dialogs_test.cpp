// The scale and grid-correction dialogs on a real document: coordinate
// management (346) with its result codes and origin reset, the scale as a
// fraction (344), the grid interval (324) and the grid list (384).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "dialogs/grid_dialogs.h"
#include "dialogs/list_ctrl_ex.h"
#include "dialogs/scale_dialogs.h"
#include "document/doc_fixture.h"
#include "platform/rasterkit/rasterkit.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using tw::testing::ScopedModalRunner;

// Expected from the whole-number fields of dialogs 346 and 324. The decimal fields of dialog 344
// give kRealRange instead.
constexpr unsigned kIntRange = 61713;
constexpr unsigned kRealRange = 61716;

// A view that keeps the commands sent to it and counts its repaints.
struct CommandView : document::DocumentView {
    void OnUpdate(DocumentView*, long, const void*) override { ++updates; }
    void OnViewCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
    int updates = 0;
};

// Opens a document before each test. The helpers find controls by their decimal id and read back
// the recorded message ids and the scale, so tests can compare them as plain values.
class ScaleGridDialogTest : public document::testing::DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        Open();
    }
    // Returns null for an unknown id without reporting it. Callers use the result at once, so the
    // id must exist.
    static QLineEdit* Edit(ui::Dialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
    // A missing button fails the test, but the assertion leaves only this helper and the caller
    // carries on.
    static void Click(ui::Dialog& d, int id) {
        auto* b = d.findChild<QAbstractButton*>(QString::number(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    static void Shot(QWidget& w, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) w.grab().save(QDir(folder).filePath(name));
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }
    std::pair<int, int> Scale() const {
        int n = 0, d = 0;
        doc_->GetScale(n, d);
        return {n, d};
    }
};

// --- 346

TEST_F(ScaleGridDialogTest, CoordManageButtonsGiveTheirCodesAndOnlyOkApplies) {
    struct Case {
        // Each case pairs a button id with the code left in m_nResult and the value DoModal
        // returns. The measuring and picking buttons also end with kOk, so only the code tells
        // them from OK.
        int button;
        int code;
        int modal;
    } cases[] = {{1, 0, ui::Dialog::kOk},
                 {CDlgCoordManage::kMeasure, 3, ui::Dialog::kOk},
                 {CDlgCoordManage::kPick, 4, ui::Dialog::kOk},
                 {CDlgCoordManage::kThreePoints, 5, ui::Dialog::kOk},
                 {2, 2, ui::Dialog::kCancel}};
    for (const Case& c : cases) {
        // The OK case changes the document, so every case starts again from scale 1/1 and origin
        // 0, 0.
        doc_->SetScale(1, 1);
        doc_->SetSurveyOrigin(0, 0);
        CDlgCoordManage d(doc_.get());
        ScopedModalRunner run([&](ui::Dialog& dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("座標管理"));
            EXPECT_EQ(Edit(dlg, 3245)->text(), "1");
            // isVisibleTo asks whether the control itself is hidden, whether or not the dialog is
            // on screen.
            EXPECT_FALSE(dlg.findChild<QWidget*>("3268")->isVisibleTo(&dlg));
            EXPECT_FALSE(dlg.findChild<QWidget*>("3019")->isEnabled());
            Edit(dlg, 3246)->setText("2");
            Edit(dlg, 3247)->setText("15");
            if (c.button == 1) Shot(dlg, "i76-346-coord-manage.png");
            // Cleared first, so that the value returned can only come from the click.
            dlg.setResult(0);
            Click(dlg, c.button);
            return dlg.result();
        });
        EXPECT_EQ(d.DoModal(), c.modal) << c.button;
        EXPECT_EQ(d.m_nResult, c.code) << c.button;
        // The four buttons other than cancel read the fields, so m_params holds the typed 2 even
        // where the document is left alone.
        EXPECT_EQ(d.m_params.scaleDen, c.code == 2 ? 1 : 2);
        // Only code 0 writes to the document: scale 1/2 and survey x 15. The other buttons leave
        // it at 1/1 and 0.
        const bool applied = c.code == 0;
        EXPECT_EQ(Scale(), applied ? std::make_pair(1, 2) : std::make_pair(1, 1)) << c.button;
        int x = -1, y = -1;
        doc_->GetSurveyOrigin(x, y);
        EXPECT_EQ(x, applied ? 15 : 0) << c.button;
    }
}

TEST_F(ScaleGridDialogTest, CoordManageRefusesADenominatorOfZeroForEveryButtonThatReads) {
    // Cancel is not in this list, since it does not read the fields.
    for (int button : {1, CDlgCoordManage::kMeasure, CDlgCoordManage::kPick, CDlgCoordManage::kThreePoints}) {
        messages_.Clear();
        CDlgCoordManage d(doc_.get());
        // The zero comes in through SetParams instead of being typed, which also shows that the
        // dialog displays it as given.
        CoordManageParams p;
        p.scaleDen = 0;
        d.SetParams(p);
        ScopedModalRunner run([&](ui::Dialog& dlg) {
            EXPECT_EQ(Edit(dlg, 3246)->text(), "0");
            dlg.setResult(0);
            Click(dlg, button);
            return dlg.result();
        });
        EXPECT_EQ(d.DoModal(), 0) << button;  // still open
        EXPECT_EQ(Ids(), std::vector<unsigned>{kIntRange}) << button;
        EXPECT_EQ(Scale(), std::make_pair(1, 1));
    }
}

// The reset asks first and, once confirmed, writes to the document while the dialog is still open.
// Leaving by cancel afterwards does not undo it. If the question is declined, both origins keep
// their values.
TEST_F(ScaleGridDialogTest, OriginResetAppliesBeforeTheDialogEndsAndCancelKeepsIt) {
    CRasterLayer* layer = doc_->GetActiveLayer();
    // The old picture is freed before its handle is overwritten, as the handle would otherwise be
    // lost.
    rastFreeImage(layer->m_hCurrent);
    layer->m_hCurrent = rastAllocImage(1001, 10);
    // The expected origin follows from this: 1001 / 200 * 25.4 = 127.127 mm, of which 127 is kept.
    doc_->m_dDpiX = 200;
    for (int answer : {message::IDCANCEL, message::IDOK}) {
        doc_->SetSurveyOrigin(7, 8);
        doc_->SetCoordOrigin(3, 4, 0.5, 0);
        messages_.Clear();
        // Queued before the click, because the reset button puts its question during the click.
        messages_.QueueAnswer(answer);
        CDlgCoordManage d(doc_.get());
        // Filled inside the callback, to prove that the reset has reached the document before the
        // dialog ends.
        int xDuring = -1;
        double yDuring = -1;
        ScopedModalRunner run([&](ui::Dialog& dlg) {
            Click(dlg, CDlgCoordManage::kResetOrigin);
            EXPECT_TRUE(dlg.result() == 0);
            int y = 0;
            doc_->GetSurveyOrigin(xDuring, y);
            double x = 0, third = 0;
            int mode = 0;
            doc_->GetCoordOrigin(x, yDuring, third, mode);
            EXPECT_EQ(Edit(dlg, 3247)->text(), answer == message::IDOK ? "0" : "7");
            dlg.OnCancel();
            return dlg.result();
        });
        EXPECT_EQ(d.DoModal(), ui::Dialog::kCancel);
        ASSERT_EQ(messages_.Messages().size(), 1u);
        EXPECT_EQ(messages_.Messages()[0].text, "測量原点を初期化しますか？");
        EXPECT_EQ(messages_.Messages()[0].type, message::MB_OKCANCEL | message::MB_ICONWARNING);
        int x = 0, y = 0;
        doc_->GetSurveyOrigin(x, y);
        double cx = 0, cy = 0, third = 0;
        int mode = 0;
        doc_->GetCoordOrigin(cx, cy, third, mode);
        if (answer == message::IDOK) {
            EXPECT_EQ(xDuring, 0);
            EXPECT_EQ(yDuring, 127);  // 1001 px at 200 dpi: 127.127 mm
            EXPECT_EQ(std::make_tuple(x, y, cx, cy, third, mode), std::make_tuple(0, 0, 0.0, 127.0, 0.0, 1));
        } else {
            EXPECT_EQ(std::make_tuple(x, y, cx, cy, third, mode), std::make_tuple(7, 8, 3.0, 4.0, 0.5, 0));
        }
    }
}

// --- 344

TEST_F(ScaleGridDialogTest, ScaleFieldsRangeMeasureAndTheFractionSet) {
    // The limits are tried from both sides: 0.05 and 32000.5 are refused, 0.1 and 32000 accepted.
    // Accepted pairs are made whole and reduced, so 2.5 / 10 becomes 25 / 100 and then 1 / 4, and
    // 0.125 / 3 becomes 125 / 3000 and then 1 / 24.
    struct Case {
        const char* left;
        const char* right;
        bool refused;
        std::pair<int, int> scale;
    } cases[] = {
        {"0.05", "1", true, {1, 1}},     {"1", "32000.5", true, {1, 1}},   {"0.1", "32000", false, {1, 320000}},
        {"1", "2", false, {1, 2}},       {"2.5", "10", false, {1, 4}},     {"0.125", "3", false, {1, 24}},
        {"12", "8", false, {3, 2}},
        // 123457 / 32000000000 does not fit the drawing's int: five decimals.
        {"0.123457", "32000", false, {6173, 1600000000}},
    };
    for (const Case& c : cases) {
        doc_->SetScale(1, 1);
        // Cleared after SetScale, so that only the dialog can be what marks the drawing as
        // modified.
        doc_->SetModifiedFlag(0);
        messages_.Clear();
        CDlgScale d(doc_.get());
        ScopedModalRunner run([&](ui::Dialog& dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("尺度の設定"));
            Edit(dlg, 3245)->setText(c.left);
            Edit(dlg, 3246)->setText(c.right);
            if (!c.refused && c.scale.second == 2) Shot(dlg, "i76-344-scale.png");
            return ScopedModalRunner::PressOk(dlg);
        });
        EXPECT_EQ(d.DoModal(), c.refused ? 0 : ui::Dialog::kOk) << c.left << "/" << c.right;
        EXPECT_EQ(Ids(), c.refused ? std::vector<unsigned>{kRealRange} : std::vector<unsigned>{});
        // For the last case 0.123457 is cut to 0.12346. That gives 12346 / 3200000000, and halving
        // both yields 6173 / 1600000000, which fits an int.
        EXPECT_EQ(Scale(), c.scale) << c.left << "/" << c.right;
        // A new scale is kept in the drawing file: the drawing must be saved.
        EXPECT_EQ(doc_->IsModified(), c.refused ? 0 : 1) << c.left << "/" << c.right;
        EXPECT_EQ(d.m_bMeasure, 0);
    }
    // The same scale again changes nothing.
    doc_->SetScale(1, 1);
    doc_->SetModifiedFlag(0);
    {
        CDlgScale d(doc_.get());
        ScopedModalRunner run([&](ui::Dialog& dlg) {
            Edit(dlg, 3245)->setText("1");
            Edit(dlg, 3246)->setText("1");
            return ScopedModalRunner::PressOk(dlg);
        });
        EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
        EXPECT_EQ(doc_->IsModified(), 0);
    }

    doc_->SetScale(1, 1);
    CDlgScale d(doc_.get());
    ScopedModalRunner run([&](ui::Dialog& dlg) {
        Edit(dlg, 3245)->setText("0");  // not read: measuring checks nothing
        // Measuring ends the dialog with m_bMeasure set and leaves the scale at 1/1, even though
        // the 0 in the field would be out of range.
        Click(dlg, CDlgScale::kMeasure);
        return dlg.result();
    });
    d.DoModal();
    EXPECT_EQ(d.m_bMeasure, 1);
    EXPECT_EQ(Scale(), std::make_pair(1, 1));
}

// Both numbers are multiplied by the same power of ten until they are whole, then reduced: 1.5 /
// 2.25 becomes 150 / 225 and then 2 / 3.
TEST(ScaleToFraction, WholeWithOnePowerOfTenThenReduced) {
    struct Case {
        double a, b;
        int num, den;
    } cases[] = {{1, 2, 1, 2}, {10, 33, 10, 33}, {0.5, 100, 1, 200}, {1.5, 2.25, 2, 3}, {32000, 0.1, 320000, 1}};
    for (const Case& c : cases) {
        int n = 0, d = 0;
        ASSERT_TRUE(ScaleToFraction(c.a, c.b, n, d)) << c.a << "/" << c.b;
        EXPECT_EQ(std::make_pair(n, d), std::make_pair(c.num, c.den)) << c.a << "/" << c.b;
    }
    int n = 0, d = 0;
    // A zero is refused through the return value.
    EXPECT_FALSE(ScaleToFraction(0, 1, n, d));
    // Seven decimals are more than the fraction keeps: rounded to six.
    ASSERT_TRUE(ScaleToFraction(0.1234567, 1, n, d));
    EXPECT_EQ(std::make_pair(n, d), std::make_pair(123457, 1000000));
}

// --- 324

TEST_F(ScaleGridDialogTest, GridIntervalRefusesZeroAndOkSetsTheDocumentsInterval) {
    // The refused cases come first and must leave 100, 100 alone, which is why each dialog still
    // opens with "100". The accepted case changes the interval and therefore has to stay last.
    doc_->SetGridInterval(100, 100);
    struct Case {
        const char* x;
        const char* y;
        bool refused;
    } cases[] = {{"0", "5", true}, {"5", "0", true}, {"-1", "5", true}, {"1", "25", false}};
    for (const Case& c : cases) {
        messages_.Clear();
        CDlgGridInterval d(doc_.get());
        ScopedModalRunner run([&](ui::Dialog& dlg) {
            EXPECT_EQ(Edit(dlg, 3519)->text(), "100");
            Edit(dlg, 3519)->setText(c.x);
            Edit(dlg, 3520)->setText(c.y);
            if (!c.refused) Shot(dlg, "i76-324-grid-interval.png");
            return ScopedModalRunner::PressOk(dlg);
        });
        EXPECT_EQ(d.DoModal(), c.refused ? 0 : ui::Dialog::kOk) << c.x << " " << c.y;
        int x = 0, y = 0;
        doc_->GetGridInterval(x, y);
        EXPECT_EQ(std::make_pair(x, y), c.refused ? std::make_pair(100, 100) : std::make_pair(1, 25));
        EXPECT_EQ(Ids(), c.refused ? std::vector<unsigned>{kIntRange} : std::vector<unsigned>{});
    }
}

// --- 384

class GridCorrectTest : public ScaleGridDialogTest {
public:
    void SetUp() override {
        ScaleGridDialogTest::SetUp();
        // Makes points 1 to 4. Point 2 is out of use, so the list shows 1, 3 and 4, and a row
        // index is not an index into m_gridPoints.
        for (int i = 0; i < 4; ++i) {
            document::CGridPoint g;
            g.number = i + 1;
            g.surveyX = 100 * i;
            g.surveyY = -50;
            g.flag = i != 1;  // the second takes no part
            // Only point 3 has a correction. Its row shows "197, -48", from 100 * 2 - 3, while the
            // same column is empty for point 1.
            g.correctionWord = i == 2;
            g.correctionPoint = {12.7, 3.2};  // sheet mm, not shown
            g.correctionSurveyX = 100 * i - 3;
            g.correctionSurveyY = -48;
            doc_->m_gridPoints.push_back(g);
        }
        doc_->AddView(&view_);
    }
    void TearDown() override {
        // The view is a member of this fixture, so it is detached before the base class takes the
        // document down.
        doc_->RemoveView(&view_);
        ScaleGridDialogTest::TearDown();
    }
    CommandView view_;
};

TEST_F(GridCorrectTest, ListsThePointsInUseAndDeletingOneTakesItOut) {
    CDlgGridCorrect d(*doc_);
    ScopedModalRunner run([&](ui::Dialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("方眼補正"));
        auto* list = dlg.findChild<CListCtrlEx*>("3275");
        EXPECT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(list->GetItemText(0, 0), "1");
        EXPECT_EQ(list->GetItemText(1, 0), "3");
        EXPECT_EQ(list->GetItemText(0, 1), "");
        EXPECT_EQ(list->GetItemText(1, 1), "197, -48");
        EXPECT_EQ(list->GetItemText(1, 2), "200, -50");
        EXPECT_FALSE(dlg.findChild<QWidget*>("3273")->isEnabled());
        // Row 1 is point 3. Control 3273 is enabled while a row is selected and disabled again
        // once that row is gone.
        list->SetItemSelected(1, true);
        EXPECT_TRUE(dlg.findChild<QWidget*>("3273")->isEnabled());
        Shot(dlg, "i76-384-grid-correct.png");
        Click(dlg, CDlgGridCorrect::kDelete);
        EXPECT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(1, 0), "4");
        EXPECT_FALSE(dlg.findChild<QWidget*>("3273")->isEnabled());
        return ScopedModalRunner::PressOk(dlg);
    });
    EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
    EXPECT_EQ(d.m_nRows, 2);
    std::vector<int> flags;
    for (const auto& g : doc_->m_gridPoints) flags.push_back(g.flag);
    // Deleting clears the point's flag and does not erase the record: four entries remain, with
    // the third now 0 beside the second, which was 0 from the start.
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 1}));
}

TEST_F(GridCorrectTest, TheMoveButtonsGoToTheViewAndLeaveListAndRecords) {
    const auto before = doc_->m_gridPoints.size();
    CDlgGridCorrect d(*doc_);
    ScopedModalRunner run([&](ui::Dialog& dlg) {
        // The order of these clicks must match the commands expected below, one for one: 4089
        // gives 33010, 4088 gives 33011, and 4094 comes last with 33851.
        for (int id : {4089, 4088, 4090, 4091, 4092, 4093, 4094}) Click(dlg, id);
        EXPECT_EQ(dlg.findChild<CListCtrlEx*>("3275")->GetItemCount(), 3);
        EXPECT_TRUE(dlg.isVisible() || dlg.result() == 0);
        dlg.OnCancel();
        return dlg.result();
    });
    EXPECT_EQ(d.DoModal(), ui::Dialog::kCancel);
    EXPECT_EQ(view_.commands, (std::vector<int>{33010, 33011, 33012, 33013, 33852, 33853, 33851}));
    ASSERT_EQ(doc_->m_gridPoints.size(), before);
    // The flags must be as SetUp left them: set for every point except number 2.
    for (const auto& g : doc_->m_gridPoints) EXPECT_EQ(g.flag, g.number != 2);
}

}  // namespace
}  // namespace tw::dialogs
