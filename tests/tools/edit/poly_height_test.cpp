/*
 * Drags a line across polylines with the height tool, answers the dialog that follows from inside
 * the modal runner, and checks elevations, contour layers and undo records. A drag gives a series
 * that grows from the polyline nearest its start; a click gives one polyline a height. Heights are
 * shown in metres and stored in thousandths, so 12500 shows as 12.5. The last two tests call the
 * multiple test, the number reading and the crossing distance directly.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <clocale>

#include "dialogs/input_dialogs.h"
#include "document/raster_layer.h"
#include "entities/elem_poly.h"
#include "platform/text/cp932.h"
#include "support/modal_runner.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/poly_height_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakePoly;
using tw::testing::ScopedModalRunner;

// What the height dialog showed, and what it is answered with.
struct HeightDialog {
    // -1 means that no dialog has run; the modes checked below are 0 for a click and 1 for a drag.
    int mode = -1;
    double height = 0;
    QString heightText, heightLabel;
    bool incrementEnabled = false, indexEnabled = false;
    // An empty answer leaves the field as the dialog filled it.
    QString answerHeight, answerIncrement, answerIndex;
    bool cancel = false;
};

class PolyHeightTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterEditTools();
    }
    void StartTool() {
        Manager();
        Start(kCmdPolyHeight);
    }
    int Press(const CDPoint& p) {
        doc_->m_nSnapResult = kSnapMouse;
        return Manager().OnLButtonDown(MK_LBUTTON, Client(p), &View());
    }
    int Release(const CDPoint& p) { return Manager().OnLButtonUp(0, Client(p), &View()); }
    void Drag(const CDPoint& from, const CDPoint& to) {
        Press(from);
        Manager().OnMouseMove(MK_LBUTTON, Client(to), &View());
        Release(to);
    }
    const CElemPoly& PolyAt(int i) { return static_cast<const CElemPoly&>(*List().GetAt(i)); }
    std::string LayerName(int i) { return text::Cp932ToUtf8Lossy(doc_->GetLayer(i)->m_szName); }

    HeightDialog dialog_;
    // Declared after dialog_, so it is destroyed first, while the record its callback writes to
    // still exists. The cast is to a reference: another kind of dialog throws instead of being
    // answered by mistake.
    ScopedModalRunner runner_{[this](ui::Dialog& d) {
        auto& h = dynamic_cast<dialogs::CDlgHeight&>(d);
        auto edit = [&h](int id) { return h.findChild<QLineEdit*>(QString::number(id)); };
        dialog_.mode = h.m_nMode;
        dialog_.height = h.m_dHeight;
        dialog_.heightText = edit(3311)->text();
        dialog_.heightLabel = h.findChild<QLabel*>(QString::number(3313))
                                  ? h.findChild<QLabel*>(QString::number(3313))->text()
                                  : QString();
        dialog_.incrementEnabled = edit(3312)->isEnabled();
        dialog_.indexEnabled = edit(3490)->isEnabled();
        if (dialog_.cancel) return static_cast<int>(ui::Dialog::kCancel);
        if (!dialog_.answerHeight.isEmpty()) edit(3311)->setText(dialog_.answerHeight);
        if (!dialog_.answerIncrement.isEmpty()) edit(3312)->setText(dialog_.answerIncrement);
        if (!dialog_.answerIndex.isEmpty()) edit(3490)->setText(dialog_.answerIndex);
        return ScopedModalRunner::PressOk(h);
    }};
};

TEST_F(PolyHeightTest, SeriesFromTheDragStartOntoTheContourLayers) {
    struct Case {
        const char* index;
        int layers[3];  // of the polylines at y 70, 60 and 50
    };
    // Layers: 0 the sheet's, 1 "主曲線レイヤ", 2 "計曲線レイヤ" when made.
    const Case cases[] = {{"", {1, 1, 1}}, {"10", {2, 1, 2}}};
    // With "10" in the index field the heights 100 and 110 are multiples and go to layer 2, while
    // 105 goes to layer 1. An empty field sends all three to layer 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        OpenSheet();
        for (double y : {50.0, 60.0, 70.0}) Add(MakePoly({{10, y}, {60, y}, {100, y}}, 1, 0, 3));
        // Crossed first, at y 80, but no polyline: if it counted, the one at y 70 would get 105
        // instead of 100.
        Add(document::testing::MakeLine(40, 80, 60, 80));
        StartTool();
        EXPECT_TRUE(AtStep(Tool(), 0, "開始点を指定", "開始点を指定してください。"));
        runner_.runs = 0;
        dialog_ = {};
        dialog_.answerHeight = "100";
        dialog_.answerIncrement = "5";
        dialog_.answerIndex = c.index;
        Press({50, 90});
        EXPECT_TRUE(AtStep(Tool(), 1, "終了点を指定", "終了点を指定してください。"));
        Manager().OnMouseMove(MK_LBUTTON, Client({50, 40}), &View());
        Release({50, 40});
        ASSERT_EQ(runner_.runs, 1);
        EXPECT_EQ(dialog_.mode, 1);
        EXPECT_EQ(dialog_.height, 0.0);
        EXPECT_TRUE(dialog_.incrementEnabled);
        EXPECT_TRUE(dialog_.indexEnabled);
        // From the nearest to the start on: 100 m, 105 m, 110 m.
        const double heights[] = {110000, 105000, 100000};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(PolyAt(i).m_elevation, heights[i]) << i;
            EXPECT_EQ(PolyAt(i).m_hasElevation, 1);
            // The layers array starts at y 70 and the list at y 50, so entity 0 reads layers[2].
            const int layer = c.layers[2 - i];
            EXPECT_EQ(PolyAt(i).m_layer, layer) << i;
            EXPECT_EQ(PolyAt(i).m_color, doc_->LayerColor(layer));
        }
        EXPECT_EQ(List().GetAt(3)->m_layer, 0);
        EXPECT_EQ(LayerName(1), "主曲線レイヤ");
        EXPECT_EQ(doc_->m_nMainContourLayer, 1);
        if (*c.index) {
            EXPECT_EQ(LayerName(2), "計曲線レイヤ");
            EXPECT_EQ(doc_->m_nIndexContourLayer, 2);
        } else {
            EXPECT_EQ(doc_->GetLayerCount(), 2);
        }
        EXPECT_EQ(UndoKind(), document::UNDO_POLY_HEIGHT);
        EXPECT_EQ(Tool().GetStep(), 0);
        // The tool keeps the values: the next line starts from them.
        Drag({55, 90}, {55, 65});
        // Opens at 100, the height typed for the first line, and not at 110, the last one given
        // out.
        EXPECT_EQ(dialog_.height, 100.0);
        EXPECT_EQ(PolyAt(2).m_elevation, 100000);
    }
}

TEST_F(PolyHeightTest, ClickShowsTheHeightAndANewLineForgetsTheUndo) {
    OpenSheet();
    auto poly = MakePoly({{10, 50}, {100, 50}}, 1);
    poly->m_elevation = 12500;
    Add(std::move(poly));
    StartTool();
    dialog_.answerHeight = "20";
    Press({40, 50});
    Release({40, 50});
    ASSERT_EQ(runner_.runs, 1);
    EXPECT_EQ(dialog_.mode, 0);
    EXPECT_EQ(dialog_.height, 12.5);
    EXPECT_EQ(dialog_.heightText, "12.5");
    EXPECT_FALSE(dialog_.incrementEnabled);
    EXPECT_EQ(PolyAt(0).m_elevation, 20000);
    EXPECT_EQ(UndoKind(), document::UNDO_POLY_HEIGHT);
    ASSERT_EQ(Store().CanUndo(), 1);
    Press({120, 120});
    // The press alone drops the earlier record, before it is known whether the line will meet
    // anything.
    EXPECT_EQ(Store().CanUndo(), 0);
    Release({120, 120});
    EXPECT_EQ(runner_.runs, 1);  // nothing there: no dialog
}

TEST_F(PolyHeightTest, HiddenPolylinesAndCancelChangeNothing) {
    OpenSheet();
    ASSERT_EQ(doc_->AddLayer("hidden", 2, 0), 1);
    doc_->GetLayer(1)->m_nVisible = 0;
    Add(MakePoly({{10, 50}, {100, 50}}, 1, 1));
    Add(MakePoly({{10, 60}, {100, 60}}, 1, 0));
    const auto before = document::testing::Records(List());
    StartTool();
    // Meets only the polyline at y 50, on the hidden layer, so no dialog opens. The next drag also
    // crosses the visible one at y 60.
    Drag({30, 55}, {30, 40});
    EXPECT_EQ(runner_.runs, 0);
    dialog_.cancel = true;
    Drag({30, 70}, {30, 40});
    EXPECT_EQ(runner_.runs, 1);
    EXPECT_EQ(document::testing::Records(List()), before);
    // A cancelled dialog must not leave new contour layers behind, so the count stays at two.
    EXPECT_EQ(doc_->GetLayerCount(), 2);
    EXPECT_EQ(Store().CanUndo(), 0);
    // A right click while dragging drops the line.
    Press({30, 70});
    EXPECT_EQ(RightClick({30, 40}), 1);
    EXPECT_EQ(Tool().GetStep(), 0);
}

TEST_F(PolyHeightTest, SixtyThreeLayersLeaveRoomForTheMainContourLayerOnly) {
    Open();  // the small sheet: 20 x 10 mm
    while (doc_->GetLayerCount() < 63) ASSERT_EQ(doc_->AddLayer("", 0, 0), 1);
    Add(MakePoly({{2, 5}, {18, 5}}, 1));
    StartTool();
    dialog_.answerHeight = "7";
    Press({10, 5});
    Release({10, 5});
    ASSERT_EQ(runner_.runs, 1);
    EXPECT_FALSE(dialog_.indexEnabled);
    // The main contour layer takes the 64th place, index 63. The index field was disabled, and -1
    // records that there is no index contour layer.
    ASSERT_EQ(doc_->GetLayerCount(), 64);
    EXPECT_EQ(LayerName(63), "主曲線レイヤ");
    EXPECT_EQ(doc_->m_nMainContourLayer, 63);
    EXPECT_EQ(doc_->m_nIndexContourLayer, -1);
    EXPECT_EQ(PolyAt(0).m_layer, 63);
}

TEST(PolyHeightNumbers, MultiplesAndTheIndexFieldInTheCLocale) {
    // True means a whole multiple, in spite of the name: 110000 is 11 times 10000, 105000 is not
    // one. A divisor of 0 matches the value 0 but not 5.
    EXPECT_TRUE(MultipleRemainder(110000, 10000));
    EXPECT_TRUE(MultipleRemainder(-20000, 10000));
    EXPECT_FALSE(MultipleRemainder(105000, 10000));
    EXPECT_TRUE(MultipleRemainder(0, 0));
    EXPECT_FALSE(MultipleRemainder(5, 0));
    // A comma is no decimal point, whatever the program's locale.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the text behind the returned pointer.
    const std::string keep = saved ? saved : "C";
    // If this locale is not installed the call changes nothing; the checks then still apply but no
    // longer show that the locale's decimal comma is ignored.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Leading blanks are skipped and reading stops at the first character that cannot belong to
    // the number; with no number at all the result is 0.
    EXPECT_EQ(ReadCNumber(" 2.5m"), 2.5);
    EXPECT_EQ(ReadCNumber("2,5"), 2.0);
    EXPECT_EQ(ReadCNumber("+10"), 10.0);
    EXPECT_EQ(ReadCNumber("abc"), 0.0);
    EXPECT_EQ(ReadCNumber(""), 0.0);
    std::setlocale(LC_NUMERIC, keep.c_str());
}

TEST(PolyHeightNumbers, CrossingDistanceIsTheNearestCrossing) {
    CElemPoly poly;
    poly.m_pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    poly.m_open = 1;
    CDPoint at;
    // The line also meets the side y = 10, at distance 15; the nearer crossing, at 5, is the one
    // returned.
    EXPECT_EQ(COpPolyHeight::CrossingDistance(poly, {5, -5}, {5, 20}, &at), 5.0);
    EXPECT_TRUE(SamePoint(at, {5, 0}));
    // The closing segment counts only on a closed polyline.
    EXPECT_EQ(COpPolyHeight::CrossingDistance(poly, {-5, 5}, {5, 5}, nullptr), -1.0);
    // Now the side x = 0, the only one this line meets, exists, and the result goes from -1, no
    // crossing, to 5. -1 cannot be a distance, while 0 could.
    poly.m_open = 0;
    EXPECT_EQ(COpPolyHeight::CrossingDistance(poly, {-5, 5}, {5, 5}, nullptr), 5.0);
}

}  // namespace
}  // namespace tw::tools::testing
