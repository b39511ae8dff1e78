/*
 * Runs the eraser over a black block in the raster layer and compares the set of pixels that
 * turned white with the exact set expected. A press first counts as a pending click: expiring it
 * makes a stroke, while a quick release erases nothing. That pending state is shared between
 * tests, so it is reset before and after each one. Further tests cover undo, the pixel editor that
 * opens with the tool, and closing a drawing after its view is gone.
 */
#include <gtest/gtest.h>

#include <QRadioButton>
#include <cstdlib>
#include <set>

#include "document/raster_layer.h"
#include "tools/edit/edit_tools.h"
#include "tools/edit/erase_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// A black block on the sheet, seen through a view of one client pixel per
// raster pixel, with the erase tool started by its command.
class EraseTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        erase_testing::ResetPendingClick();
        RegisterEditTools();
        OpenSheet();
        doc_->m_bVectorMode = 0;
        // The scale is 200 pixels per inch of 25.4 mm. It makes client and raster coordinates
        // equal, so strokes and expected pixels can be written with the same numbers.
        view_ = std::make_unique<FakeView>(doc_.get(), 200.0 / 25.4);
        Manager();
        layer_ = doc_->GetActiveLayer();
        // Both corners belong to the block: columns and rows 60 to 160 are black, 101 each way.
        FillRectangleTPicture(layer_->m_hCurrent, 60, 60, 160, 160, 1);
    }
    void TearDown() override {
        erase_testing::ResetPendingClick();
        ManagerTest::TearDown();
    }
    COpErase& Eraser() { return static_cast<COpErase&>(Tool()); }
    COpErase& StartEraser(int size) {
        // The width is stored in the document before the command starts, so the tool begins with
        // it.
        doc_->m_nEraserWidth = size;
        EXPECT_NE(Start(kCmdErase), nullptr);
        return Eraser();
    }
    // A stroke through client points; held longer than a click unless quick.
    void Stroke(std::initializer_list<gdi::Point> points, bool quick = false) {
        doc_->m_nSnapResult = kSnapMouse;
        auto it = points.begin();
        Manager().OnLButtonDown(kLeftButton, *it, &View());
        if (!quick) PendingClick::Get().Expire();
        for (++it; it != points.end(); ++it) Manager().OnMouseMove(kLeftButton, *it, &View());
        Manager().OnLButtonUp(0, *(points.end() - 1), &View());
    }
    // The white pixels of the block as shown.
    Pixels Erased() {
        Pixels out;
        for (int y = 60; y <= 160; ++y)
            for (int x = 60; x <= 160; ++x)
                if (!ShownBlack(layer_, x, y)) out.insert({x, y});
        return out;
    }
    // Both corners are included, so Rect(97, 97, 104, 104) holds 8 x 8 = 64 pixels.
    static Pixels Rect(int x1, int y1, int x2, int y2) {
        Pixels out;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) out.insert({x, y});
        return out;
    }

    static constexpr unsigned kLeftButton = 1;
    CRasterLayer* layer_ = nullptr;
};

TEST_F(EraseTest, StrokesEraseTheEraserSquaresAlongThem) {
    struct Case {
        const char* what;
        int size;
        std::vector<gdi::Point> stroke;
        Pixels erased;
    };
    // A square of even size has no middle pixel: held still at 100, size 8 covers 97 to 104. The
    // leftward stroke covers x 97 to 124, which is 20 pixels of travel plus 8, and its rows are 96
    // to 103, one higher than when held still.
    const Case cases[] = {
        {"size 8 held still", 8, {{100, 100}}, Rect(97, 97, 104, 104)},
        {"size 1, one pixel path", 1, {{90, 120}, {110, 120}}, Rect(90, 120, 110, 120)},
        {"size 1, upright", 1, {{130, 80}, {130, 95}}, Rect(130, 80, 130, 95)},
        {"size 8 leftward: the previous point is B", 8, {{120, 100}, {100, 100}}, Rect(97, 96, 124, 103)},
    };
    for (const Case& c : cases) {
        // The block is painted black again for each case, because the comparison takes in every
        // white pixel left in it.
        FillRectangleTPicture(layer_->m_hCurrent, 60, 60, 160, 160, 1);
        StartEraser(c.size);
        doc_->m_nSnapResult = kSnapMouse;
        Manager().OnLButtonDown(kLeftButton, c.stroke.front(), &View());
        PendingClick::Get().Expire();
        for (std::size_t i = 1; i < c.stroke.size(); ++i) Manager().OnMouseMove(kLeftButton, c.stroke[i], &View());
        Manager().OnLButtonUp(0, c.stroke.back(), &View());
        EXPECT_EQ(Erased(), c.erased) << c.what;
        EXPECT_EQ(UndoKind(), document::UNDO_ERASE) << c.what;
        EXPECT_FALSE(layer_->HasSelection()) << c.what;
        // This command puts the eraser away, so the next case starts the tool anew with its own
        // size.
        Manager().OnCommand(33101);
    }
}

TEST_F(EraseTest, AQuickClickErasesNothingEvenAfterASmallMove) {
    StartEraser(8);
    // The pending click is not expired here, so the release three pixels on still ends a click and
    // the collected points are dropped.
    Stroke({{100, 100}, {103, 101}}, true);
    EXPECT_TRUE(Erased().empty());
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_TRUE(Eraser().m_points.empty());
    EXPECT_FALSE(PendingClick::Get().Pending());
}

TEST_F(EraseTest, AStrokeOverWhiteOpensNoRecord) {
    StartEraser(8);
    // The stroke lies well outside the block, where no black pixel can change, and so there is
    // nothing to undo.
    Stroke({{400, 400}, {420, 430}});
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_TRUE(Erased().empty());
}

TEST_F(EraseTest, UndoBringsTheStrokeBack) {
    StartEraser(8);
    Stroke({{80, 80}, {140, 140}});
    EXPECT_FALSE(Erased().empty());
    ASSERT_TRUE(Store().Undo());
    // The active layer is fetched again after the undo, so the check does not depend on the
    // earlier pointer.
    layer_ = doc_->GetActiveLayer();
    EXPECT_TRUE(Erased().empty());
}

TEST_F(EraseTest, TheEditorReopensOnTheSameAreaAndSize) {
    StartEraser(8);
    dialogs::CDlgBitmapEraser& editor = Eraser().Editor();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.objectName(), "325");
    editor.findChild<QRadioButton*>(QString::number(dialogs::CDlgBitmapEraser::kArea64))->click();
    EXPECT_EQ(editor.m_nAreaSize, 64);
    // A double click centres the editor's area on the clicked pixel. Area size and centre must
    // both outlast the end of the tool and be found by the next start.
    Manager().OnLButtonDblClk(0, {500, 600}, &View());
    double x = 0, y = 0;
    editor.GetCenter(x, y);
    EXPECT_DOUBLE_EQ(x, 500);
    EXPECT_DOUBLE_EQ(y, 600);
    Manager().OnCommand(33101);
    EXPECT_NE(Manager().GetCurCommandId(), kCmdErase);
    dialogs::CDlgBitmapEraser& again = StartEraser(8).Editor();
    EXPECT_EQ(again.m_nAreaKind, 1);
    EXPECT_EQ(again.m_nAreaSize, 64);
    again.GetCenter(x, y);
    EXPECT_DOUBLE_EQ(x, 500);
    EXPECT_DOUBLE_EQ(y, 600);
}

TEST_F(EraseTest, TheEditorKeepsItsAreaInsideAndBrushesPixels) {
    dialogs::CDlgBitmapEraser& e = StartEraser(8).Editor();
    // The centre is held half an area from the border. That half is 16 here, so (5, 5) becomes
    // (16, 16), and 1599 becomes 1584 on a raster 1600 pixels wide.
    e.SetCenter(5, 5);
    double x = 0, y = 0;
    e.GetCenter(x, y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 16);
    e.SetCenter(1599, 0);
    e.GetCenter(x, y);
    EXPECT_EQ(x, 1600 - 16);
    // Pen width 3 on cell (0, 0) of the area at (76, 76): pixels 59-61 erased where black.
    e.SetCenter(76, 76);
    e.LoadBits();
    e.m_nPenWidth = 3;
    e.OnButtonDown(true, 12, 12);
    e.OnButtonUp();
    // Around (76, 76) the area begins at 60, so cell (0, 0) is pixel (60, 60) and the pen reaches
    // 59 to 61. Pixel 59 was white already, which leaves four pixels to report.
    EXPECT_EQ(Erased(), Rect(60, 60, 61, 61));
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_FALSE(e.CellIsBlack(0, 0));
    if (const char* dir = std::getenv("TW_SHOTS"); dir && *dir) e.grab().save(QString(dir) + "/i78_bitmap_eraser.png");
    // The right button paints.
    e.OnButtonDown(false, 12, 12);
    e.OnButtonUp();
    EXPECT_TRUE(Erased().empty());
    // This pixel lies outside the block and was white at the start, so the right button paints the
    // pen's full width and does not merely restore what was erased.
    EXPECT_TRUE(TPicturePixelIsBlack(layer_->m_hCurrent, 59, 59));
}

TEST_F(EraseTest, ADrawingClosedWithItsViewGoneLeavesTheViewAlone) {
    StartEraser(8);
    Stroke({{100, 100}});
    // The editor does hold a pointer to the view at this point. Without that, the order of closing
    // below would prove nothing.
    ASSERT_EQ(Eraser().Editor().m_pView, &View());
    // The view goes first, as when the drawing's window closes; the tool
    // then goes with the document's manager.
    view_.reset();
    doc_->SetTools(nullptr);
    manager_ = nullptr;
    // Getting here means the tool was taken down without touching the destroyed view. The value
    // shows that the document is still intact.
    EXPECT_EQ(doc_->m_nEraserWidth, 8);
}

}  // namespace
}  // namespace tw::tools::testing
