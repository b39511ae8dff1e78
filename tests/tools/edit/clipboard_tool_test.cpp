/*
 * Checks the tool that copies a rectangle of the view to the system clipboard as an image. Two
 * corners, clicked or typed, complete a copy and return the tool to its first step, ready for
 * another. The expected picture is cut straight from the fake view's image and compared with what
 * the clipboard holds. The clipboard and the busy switch are shared by the process, so the fixture
 * resets them around the tests.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include "tools/edit/clipboard_tool.h"
#include "transform_fixture.h"

namespace tw::tools::testing {
namespace {

constexpr int kCmdCopyToClipboard = 33360;

class ClipboardTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        // Something to tell the pixels apart.
        QPainter p(&View().image);
        // Blocks of changing hue, 9 pixels apart and dropping 37 each time, wrapped at 300, so
        // that a crop taken from the wrong place is likely to look different.
        for (int i = 0; i < 40; ++i) p.fillRect(i * 9, (i * 37) % 300, 13, 17, QColor::fromHsv(i * 9 % 360, 200, 200));
        p.end();
        QGuiApplication::clipboard()->clear();
        clipboard_tool_testing::ClipboardBusy() = false;
    }
    void TearDown() override {
        clipboard_tool_testing::ClipboardBusy() = false;
        TransformTest::TearDown();
    }
    // Brought to one pixel format for comparing; an empty clipboard stays a null image through the
    // conversion.
    QImage Clip() { return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32); }
    // Accepts the corners in either order. Width and height are plain differences, so the far row
    // and column are left out.
    QImage Shown(const CDPoint& a, const CDPoint& b) {
        const gdi::Point p = Client(a), q = Client(b);
        return View().image.copy(std::min(p.x, q.x), std::min(p.y, q.y), std::abs(q.x - p.x), std::abs(q.y - p.y));
    }
};

TEST_F(ClipboardTest, CornersInEitherOrderCopyTheViewsPixels) {
    const QImage view = View().image;
    Start(kCmdCopyToClipboard);
    EXPECT_TRUE(AtStep(Tool(), 0, "1点目指定", "ゾーン1点目を指定してください。"));
    Click({10, 12});
    EXPECT_TRUE(AtStep(Tool(), 1, "2点目指定", "ゾーン2点目を指定してください。"));
    Move({40, 30});
    Click({40, 30});
    EXPECT_EQ(Tool().GetStep(), 0);
    const QImage first = Clip();
    // The view shows 4 pixels to the millimetre: 30 mm by 18 mm gives 120 by 72.
    EXPECT_EQ(first.size(), QSize(120, 72));
    EXPECT_TRUE(SameImage(first, Shown({10, 12}, {40, 30})));
    EXPECT_TRUE(SameImage(View().image, view));  // the rubber rectangle is gone

    // Emptied so that the second comparison cannot pass on the first copy.
    QGuiApplication::clipboard()->clear();
    Click({40, 30});
    Click({10, 12});
    EXPECT_TRUE(SameImage(Clip(), first));
}

TEST_F(ClipboardTest, ATypedSecondCornerActsAsAClick) {
    Start(kCmdCopyToClipboard);
    Click({10, 12});
    // 254 - 224 = 30, so the typed point is the (40, 30) of the click test.
    EXPECT_EQ(Type("40,224"), 1);  // typed y counts up from the sheet's foot (254 mm)
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(SameImage(Clip(), Shown({10, 12}, {40, 30})));
}

TEST_F(ClipboardTest, RightClickDropsTheFirstCorner) {
    Start(kCmdCopyToClipboard);
    Click({10, 12});
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_TRUE(Clip().isNull());
    // Two fresh clicks are needed; were (10, 12) still remembered, the copy would already be made
    // at the first of them.
    Click({20, 20});
    Click({30, 25});
    EXPECT_TRUE(SameImage(Clip(), Shown({20, 20}, {30, 25})));
}

TEST_F(ClipboardTest, ABusyClipboardTakesNothing) {
    QGuiApplication::clipboard()->setText("kept");
    // Set after the text is placed, so the text is what a refused copy has to leave alone.
    clipboard_tool_testing::ClipboardBusy() = true;
    Start(kCmdCopyToClipboard);
    Click({10, 12});
    Click({40, 30});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(Clip().isNull());
}

}  // namespace
}  // namespace tw::tools::testing
