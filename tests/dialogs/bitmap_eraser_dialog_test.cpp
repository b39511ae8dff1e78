// The erase tool's zoomed pixel editor (325) on images of its own: the
// area kept inside the image, the brush and its outline, the scroll pages
// of a wide image, the two sizes and their checks, and an image smaller
// than the area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include "dialogs/bitmap_eraser_dialog.h"
#include "document/doc_fixture.h"
#include "platform/rasterkit/rasterkit.h"

namespace tw::dialogs {
namespace {

class BitmapEraserTest : public document::testing::DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        Open();
        doc_->m_nEraserWidth = 8;
        doc_->m_nEraserMode = 1;
        doc_->SetModifiedFlag(0);
        gc_ = rastAllocGC();
    }
    void TearDown() override {
        editor_.reset();
        if (image_) rastFreeImage(image_);
        rastFreeGC(gc_);
        DocTest::TearDown();
    }
    // An editor over a fresh image of width x height, all black when filled.
    CDlgBitmapEraser& Editor(int width, int height, bool filled = false) {
        image_ = rastAllocImage(height, width);
        if (filled) FillRectangleTPicture(image_, 0, 0, width - 1, height - 1, 1);
        editor_ = std::make_unique<CDlgBitmapEraser>();
        CDlgBitmapEraser& e = *editor_;
        e.m_pDoc = doc_.get();
        e.m_hImage = image_;
        e.m_hGC = gc_;
        e.m_nImageWidth = width;
        e.m_nImageHeight = height;
        e.m_dCenterX = e.m_dCenterY = 16;
        e.InitScroll();
        return e;
    }
    static std::pair<double, double> Center(const CDlgBitmapEraser& e) {
        double x = 0, y = 0;
        e.GetCenter(x, y);
        return {x, y};
    }
    // The client point of the area's cell (i, j).
    static int At(int cell) { return CDlgBitmapEraser::kMargin + CDlgBitmapEraser::kCell * cell + 3; }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }

    TPicture* image_ = nullptr;
    RastGC* gc_ = nullptr;
    std::unique_ptr<CDlgBitmapEraser> editor_;
};

TEST_F(BitmapEraserTest, TheAreaStaysInsideTheImage) {
    CDlgBitmapEraser& e = Editor(100, 60);
    FillRectangleTPicture(image_, 0, 0, 0, 0, 1);
    FillRectangleTPicture(image_, 31, 31, 31, 31, 1);
    FillRectangleTPicture(image_, 32, 0, 32, 0, 1);
    e.LoadBits();
    // Centred at (16, 16) the area shows pixels 0..31.
    EXPECT_TRUE(e.CellIsBlack(0, 0));
    EXPECT_TRUE(e.CellIsBlack(31, 31));
    EXPECT_FALSE(e.CellIsBlack(31, 0));
    e.SetCenter(5, 5);
    EXPECT_EQ(Center(e), std::make_pair(16.0, 16.0));
    e.SetCenter(99, 0);
    EXPECT_EQ(Center(e), std::make_pair(84.0, 16.0));
}

TEST_F(BitmapEraserTest, APenOfThreeOnTheFirstCellErasesAroundItAndItsOutlineKeepsToTheGrid) {
    CDlgBitmapEraser& e = Editor(100, 100, true);
    e.SetCenter(50, 50);
    e.LoadBits();
    e.m_nPenWidth = 3;
    e.OnButtonDown(true, At(0), At(0));
    e.OnButtonUp();
    // cx - half - 1 .. cx - half + 1: pixels 33..35 in both axes.
    for (int y = 32; y <= 36; ++y)
        for (int x = 32; x <= 36; ++x)
            EXPECT_EQ(TPicturePixelIsBlack(image_, x, y) != 0, x < 33 || x > 35 || y < 33 || y > 35) << x << "," << y;
    EXPECT_EQ(e.BrushOutline(), QRect(QPoint(10, 10), QPoint(25, 25)));
    EXPECT_EQ(doc_->IsModified(), 1);
    e.OnMove(At(5), At(40 / 8));
    EXPECT_EQ(e.BrushOutline(), QRect(QPoint(10 + 4 * 8, 10 + 4 * 8), QSize(24, 24)));
    e.OnMove(400, 400);
    EXPECT_TRUE(e.BrushOutline().isEmpty());
    if (const char* dir = std::getenv("TW_SHOTS")) e.grab().save(QDir(dir).filePath("i76-325-bitmap-eraser.png"));
}

TEST_F(BitmapEraserTest, AStrokeThatChangesNothingLeavesTheDocumentUnmodified) {
    CDlgBitmapEraser& e = Editor(100, 100);
    e.OnButtonDown(true, At(3), At(3));
    e.OnMove(At(6), At(6));
    e.OnButtonUp();
    EXPECT_EQ(doc_->IsModified(), 0);
    EXPECT_EQ(e.m_bFrameRedraw, 0);
}

TEST_F(BitmapEraserTest, AnAxisOfTwoPagesScrollsTwoPixelsAUnit) {
    // 40031 columns: n = 40000 positions, between 32760 and 65519.
    CDlgBitmapEraser& e = Editor(40031, 40);
    EXPECT_EQ(e.m_nPagesX, 2);
    EXPECT_EQ(e.m_nPagesY, 1);
    auto* bar = e.findChild<QScrollBar*>(QString::number(CDlgBitmapEraser::kHScroll));
    e.SetCenter(1000, 16);
    e.UpdateScrollPos(1);
    EXPECT_EQ(bar->value(), 500);
    e.OnScroll(false, 1, 0);  // one unit on
    EXPECT_EQ(Center(e).first, 1002);
    EXPECT_EQ(bar->value(), 501);
    e.OnScroll(false, 4, 700);  // the thumb
    EXPECT_EQ(Center(e).first, 1400);
    e.OnScroll(false, 2, 0);  // a page back
    EXPECT_EQ(Center(e).first, 1368);
}

TEST_F(BitmapEraserTest, SizesOutsideTheirRangesAreRefusedAndResetFromTheDocument) {
    CDlgBitmapEraser& e = Editor(100, 100);
    auto* size = e.findChild<QLineEdit*>(QString::number(CDlgBitmapEraser::kEraserSize));
    auto* pen = e.findChild<QLineEdit*>(QString::number(CDlgBitmapEraser::kPenWidth));
    EXPECT_EQ(size->text(), "8");
    EXPECT_EQ(pen->text(), "1");
    for (const char* text : {"1", "100"}) {
        messages_.Clear();
        size->setText(text);
        e.OnOK();
        EXPECT_EQ(Ids(), std::vector<unsigned>{61713}) << text;
        EXPECT_EQ(size->text(), "8") << text;
        EXPECT_EQ(doc_->m_nEraserWidth, 8);
    }
    // Enter reaches the hidden OK, which checks.
    messages_.Clear();
    size->setText("0");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&e, &enter);
    EXPECT_EQ(Ids(), std::vector<unsigned>{61713});
    EXPECT_EQ(size->text(), "8");
    // A check's own message box deactivates the window: no second check
    // starts while one is under way.
    struct Reentering : message::MessageSink {
        CDlgBitmapEraser* editor = nullptr;
        int shown = 0;
        int Show(const message::Message&) override {
            ++shown;
            editor->OnOK();
            return message::IDOK;
        }
    } nested;
    nested.editor = &e;
    {
        message::ScopedSink scope(nested);
        size->setText("100");
        e.OnOK();
    }
    EXPECT_EQ(nested.shown, 1);
    EXPECT_EQ(size->text(), "8");
    // A pen width typed and then the pointer moved: taken when in range.
    for (auto [text, kept] : {std::pair{"9", 1}, std::pair{"3", 3}}) {
        pen->setText(text);
        emit pen->textEdited(text);
        e.OnMove(At(2), At(2));
        EXPECT_EQ(doc_->m_nEraserMode, kept) << text;
        EXPECT_EQ(pen->text().toInt(), kept) << text;
    }
}

TEST_F(BitmapEraserTest, OnASmallImageThePixelsOutsideAreWhiteAndUntouched) {
    CDlgBitmapEraser& e = Editor(20, 20, true);
    EXPECT_EQ(Center(e), std::make_pair(16.0, 16.0));
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(e.CellIsBlack(i, 5), i < 20) << i;
        EXPECT_EQ(e.CellIsBlack(5, i), i < 20) << i;
    }
    // Painting outside changes nothing and marks nothing.
    e.m_nPenWidth = 8;
    e.OnButtonDown(false, At(27), At(27));
    e.OnButtonUp();
    EXPECT_EQ(doc_->IsModified(), 0);
    EXPECT_FALSE(e.CellIsBlack(27, 27));
    // A brush over the edge erases only the pixels inside.
    e.m_nPenWidth = 4;
    e.OnButtonDown(true, At(20), At(20));
    e.OnButtonUp();
    EXPECT_EQ(doc_->IsModified(), 1);
    for (int y = 17; y < 20; ++y)
        for (int x = 17; x < 20; ++x) EXPECT_EQ(TPicturePixelIsBlack(image_, x, y), x < 18 || y < 18) << x << "," << y;
}

}  // namespace
}  // namespace tw::dialogs
