#include "platform/qt/qt_bitmap_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace tw::qtgdi {
namespace {

int SetBits(const gdi::Dib& d, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (d.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    return n;
}

// Every pixel takes the palette entry nearer its own colour, whatever the
// colours before it (greys on the line between the entries, colours a step
// either side of it, and scattered ones), for palettes of black and white
// either way round and of two colours; the bits past the width in a row's
// last byte stay.
TEST(QtBitmapSurface, EachPixelIsThresholdedOnItsOwnAndThePaddingIsKept) {
    constexpr int kWidth = 61, kRows = 6;
    const gdi::RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
    const std::array<gdi::RGBQUAD, 2> palettes[] = {
        {white, black}, {black, white}, {gdi::RGBQUAD{30, 200, 10, 0}, gdi::RGBQUAD{90, 40, 250, 0}}};
    auto colour = [](int x, int y) -> gdi::COLORREF {
        const auto c = [](int v) { return static_cast<std::uint8_t>(v & 255); };
        switch (y) {
        case 0: return gdi::RGB(c(100 + x), c(100 + x), c(100 + x));
        case 1: return gdi::RGB(c(127 + x % 2), c(127 + x % 3), c(127 + x % 5));  // S of 381 to 387
        case 2: return gdi::RGB(c(x * 4), c(255 - x * 4), c(x * 7));
        default: {
            const unsigned h = static_cast<unsigned>(x * 73856093 ^ y * 19349663) * 2654435761u;
            return gdi::RGB(c(static_cast<int>(h >> 8)), c(static_cast<int>(h >> 16)), c(static_cast<int>(h >> 24)));
        }
        }
    };
    for (const auto& palette : palettes) {
        SCOPED_TRACE(static_cast<int>(palette[0].rgbGreen));
        gdi::Dib d = gdi::Dib::Make(kWidth, kRows, 1);
        d.palette = palette;
        std::fill(d.bits.begin(), d.bits.end(), 0xA5);
        auto surface = MakeQtBitmapSurface(d);
        ASSERT_NE(surface, nullptr);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kWidth; x += 1 + (x % 3 == 0))  // runs of one colour and single pixels
                surface->GetDc().FillRect({x, y, x + 1 + (x % 3 == 0), y + 1}, gdi::Brush::Solid(colour(x, y)));
        ASSERT_TRUE(surface->Flush());
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int painted = x % 3 == 1 && (x - 1) % 3 == 0 ? x - 1 : x;
                EXPECT_EQ((d.Row(y)[x >> 3] >> (7 - (x & 7))) & 1,
                          gdi::NearestPaletteIndex(d.palette, colour(painted, y)))
                    << x << "," << y;
            }
            EXPECT_EQ(d.Row(y)[kWidth >> 3] & 0x07, 0xA5 & 0x07) << y;
        }
    }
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
