#include "platform/qt/qt_bitmap_surface.h"

#include <gtest/gtest.h>

namespace tw::qtgdi {
namespace {

int SetBits(const gdi::Dib& d, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (d.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    return n;
}

TEST(QtBitmapSurface, DrawsWithQtAndThresholdsToThePalette) {
    for (bool blackFirst : {false, true}) {
        SCOPED_TRACE(blackFirst);
        gdi::Dib d = gdi::Dib::Make(64, 32, 1);
        const gdi::RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
        d.palette = {blackFirst ? black : white, blackFirst ? white : black};
        auto surface = MakeQtBitmapSurface(d);
        ASSERT_NE(surface, nullptr);
        gdi::Dc& dc = surface->GetDc();
        ASSERT_TRUE(dc.FillRect({4, 4, 12, 10}, gdi::Brush::Solid(gdi::RGB(200, 0, 0))));
        ASSERT_TRUE(dc.FillRect({4, 12, 12, 16}, gdi::Brush::Solid(gdi::RGB(230, 230, 230))));
        gdi::LOGFONT font{};
        font.lfHeight = -16;
        dc.SelectFont(font);
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.SetTextColor(gdi::RGB(0, 0, 0));
        ASSERT_TRUE(dc.TextOut(20, 4, "W"));
        ASSERT_TRUE(surface->Flush());
        // Dark red is nearer black, light grey nearer white; the paper
        // keeps palette entry 0.
        const int dark = blackFirst ? 0 : 1;
        EXPECT_EQ(SetBits(d, 4, 4, 12, 10), dark * 48);
        EXPECT_EQ(SetBits(d, 4, 12, 12, 16), (1 - dark) * 32);
        EXPECT_EQ(SetBits(d, 0, 24, 64, 32), 0);
        const int inText = SetBits(d, 20, 0, 40, 24);
        EXPECT_TRUE(blackFirst ? inText == 0 : inText > 0);
    }
}

}  // namespace
}  // namespace tw::qtgdi
