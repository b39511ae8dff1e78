#include "app/screen_capture.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "platform/gdi/recording_dc.h"

namespace tw {
namespace {

TEST(ScreenCapture, CopiesTheClientArea) {
    EXPECT_TRUE(CaptureClientBitmap(nullptr).bits.empty());
    QWidget w;
    w.resize(40, 30);
    w.setAutoFillBackground(true);
    QPalette p = w.palette();
    p.setColor(QPalette::Window, QColor(10, 200, 30));
    w.setPalette(p);
    gdi::Dib dib = CaptureClientBitmap(&w);
    ASSERT_TRUE(dib.IsValid());
    EXPECT_EQ(dib.width, 40);
    EXPECT_EQ(dib.Rows(), 30);
    EXPECT_EQ(dib.Pixel(5, 5), gdi::RGB(10, 200, 30));
}

TEST(ScreenCapture, SystemPaletteSizes) {
    gdi::RecordingDc dc;
    struct Case {
        int bits, asked, expected;
    } cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {32, 0, 256}, {32, 16, 16}, {32, 1000, 256}};
    for (const auto& c : cases) {
        dc.SetDeviceCaps(gdi::BITSPIXEL, c.bits);
        dc.SetDeviceCaps(gdi::PLANES, 1);
        EXPECT_EQ(CreateSystemPalette(&dc, c.asked).size(), static_cast<std::size_t>(c.expected)) << c.bits;
    }
    auto pal = CreateSystemPalette(nullptr, 0);
    EXPECT_EQ(pal.size(), 256u);
    EXPECT_EQ(pal[0].peRed, 0);
    EXPECT_EQ(pal[215].peBlue, 255);
}

}  // namespace
}  // namespace tw
