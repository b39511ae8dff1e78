#include "platform/qt/qt_bitmap_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "platform/gdi/parallel.h"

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
            const unsigned h = (unsigned(x) * 73856093u ^ unsigned(y) * 19349663u) * 2654435761u;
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

// The draws on a fresh bitmap in palette: drawn whole and flushed, or (narrow)
// in bands of 17 rows side by side, each band's first pass in the narrower
// picture, drawn again where the surface asks it. The bits start as 0xA5,
// so that what is kept past each row's width shows.
gdi::Dib Drawn(const std::array<gdi::RGBQUAD, 2>& palette, bool narrow, const std::function<void(gdi::Dc&)>& draw,
               NarrowCounts* counts = nullptr) {
    constexpr int kWidth = 203, kRows = 120;
    gdi::Dib d = gdi::Dib::Make(kWidth, kRows, 1);
    d.palette = palette;
    std::fill(d.bits.begin(), d.bits.end(), 0xA5);
    auto surface = MakeQtBitmapSurface(d);
    EXPECT_NE(surface, nullptr);
    if (!surface) return d;
    if (!narrow) {
        draw(surface->GetDc());
        EXPECT_TRUE(surface->Flush());
        return d;
    }
    SetBandBytesForTesting(std::size_t(17) * std::size_t(surface->ParallelBands()) * kWidth * 4);
    surface->UseParallelBands(true);
    EXPECT_TRUE(surface->NarrowFirstPass());
    TakeNarrowCountsForTesting();
    for (int band = 0; band < surface->BandCount(); ++band) {
        surface->PaintBand(band);
        std::unique_ptr<gdi::Dc> dc = surface->OpenFirstPassDc(band);
        EXPECT_NE(dc, nullptr);
        if (!dc) return d;
        draw(*dc);
        if (surface->RedrawBand(band, *dc)) {
            dc.reset();
            surface->PaintBand(band);
            dc = surface->OpenFirstPassDc(band);
            draw(*dc);
        }
        dc.reset();
        EXPECT_TRUE(surface->PutBand(band));
    }
    EXPECT_TRUE(surface->Flush());
    SetBandBytesForTesting(0);
    if (counts) *counts = TakeNarrowCountsForTesting();
    return d;
}

// A first pass in the narrower picture, where each colour is drawn as the
// nearer palette entry, gives the bits of the whole picture: wide strokes
// (stamps), greys either side of the middle, hatches and patterns over an
// opaque grey, one-pixel runs either way and past the edges under a moved
// origin and a clip, black and white whatever the pen, and a one-bit picture
// in greys. A draw whose pixels the palette's colours would change (a raster
// operation, a text's blended edges, a picture in colours of its own) or
// that Qt draws slowly there (a one-pixel sloped line) has its band drawn
// again in the whole picture, and the bands after it are drawn there.
TEST(QtBitmapSurface, FirstPassesInTheNarrowerPictureGiveTheBitsOfTheWholeOne) {
    gdi::parallel_testing::SetThreads(2);
    using gdi::Dc;
    const gdi::COLORREF dark = gdi::RGB(100, 110, 120), light = gdi::RGB(200, 190, 180);
    auto background = [&](Dc& dc) {
        dc.FillRect({0, 0, 203, 120}, gdi::Brush::Solid(light));
        dc.FillRect({30, 20, 170, 100}, gdi::Brush::Solid(dark));
    };
    struct Case {
        const char* name;
        bool exact;
        std::function<void(Dc&)> draw;
    };
    const Case cases[] = {
        {"wide strokes", true,
         [&](Dc& dc) {
             background(dc);
             dc.SelectPen({gdi::PS_SOLID, 5, light});
             dc.MoveTo(10, 10);
             dc.LineTo(180, 100);
             dc.SelectPen({gdi::PS_SOLID, 3, gdi::RGB(90, 90, 90)});
             const gdi::Point points[] = {{5, 110}, {60, 15}, {120, 90}, {190, 4}, {200, 118}};
             dc.Polyline(points);
         }},
        {"greys", true,
         [&](Dc& dc) {
             background(dc);
             dc.SelectPen({gdi::PS_SOLID, 2, gdi::RGB(140, 140, 140)});
             dc.SelectBrush(gdi::Brush::Solid(gdi::RGB(110, 130, 120)));
             dc.Rectangle(20, 10, 120, 70);
             dc.SelectBrush(gdi::Brush::Solid(gdi::RGB(160, 130, 120)));
             dc.Ellipse(60, 30, 190, 115);
             const gdi::Point triangle[] = {{0, 119}, {100, 0}, {202, 119}};
             dc.SelectPen({gdi::PS_NULL, 0, 0});
             dc.Polygon(triangle);
         }},
        {"hatches and patterns", true,
         [&](Dc& dc) {
             background(dc);
             dc.SetBkMode(gdi::OPAQUE);
             dc.SetBkColor(gdi::RGB(60, 60, 60));
             dc.FillRect({5, 5, 150, 90}, gdi::Brush::Hatched(gdi::HS_DIAGCROSS, gdi::RGB(220, 220, 220)));
             dc.SetTextColor(gdi::RGB(250, 240, 230));
             dc.SelectBrush(gdi::Brush::Pattern({0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}));
             dc.PatBlt(100, 40, 90, 70, gdi::PATCOPY);
         }},
        {"runs", true,
         [&](Dc& dc) {
             background(dc);
             dc.SetViewportOrg(3, -2);
             dc.IntersectClipRect(-1, 8, 190, 105);
             dc.SelectPen({gdi::PS_SOLID, 0, light});
             const gdi::Point runs[] = {{150, 30}, {20, 30}, {40, 5},   {40, 115}, {199, 50}, {250, 50},
                                        {-20, 60}, {5, 60},  {70, 118}, {70, 0},   {33, 33},  {33, 33}};
             dc.LineSegments(runs);
         }},
        {"black and white", true,
         [&](Dc& dc) {
             background(dc);
             dc.PatBlt(10, 10, 80, 80, gdi::BLACKNESS);
             dc.PatBlt(20, 20, 40, 40, gdi::WHITENESS);
             dc.SetROP2(gdi::R2_WHITE);
             dc.SelectPen({gdi::PS_SOLID, 4, gdi::RGB(0, 0, 0)});
             dc.MoveTo(0, 0);
             dc.LineTo(202, 119);
         }},
        {"one-bit picture", true,
         [&](Dc& dc) {
             gdi::Dib picture = gdi::Dib::Make(16, 16, 1);
             picture.palette = {gdi::RGBQUAD{190, 200, 210, 0}, gdi::RGBQUAD{40, 50, 60, 0}};
             for (int y = 0; y < 16; ++y) picture.Row(y)[0] = picture.Row(y)[1] = static_cast<std::uint8_t>(0x5A ^ y);
             dc.StretchDIBits(10, 5, 150, 100, 0, 0, 16, 16, picture, gdi::SRCCOPY);
         }},
        {"xor pen", false,
         [&](Dc& dc) {
             background(dc);
             dc.SetROP2(gdi::R2_XORPEN);
             dc.SelectPen({gdi::PS_SOLID, 6, gdi::RGB(120, 120, 120)});
             dc.MoveTo(0, 60);
             dc.LineTo(202, 64);
         }},
        {"text", false,
         [&](Dc& dc) {
             background(dc);
             gdi::LOGFONT font{};
             font.lfHeight = -30;
             dc.SelectFont(font);
             dc.SetBkMode(gdi::TRANSPARENT);
             dc.SetTextColor(light);
             dc.TextOut(40, 50, "Wy");
         }},
        {"thin sloped line", false,
         [&](Dc& dc) {
             background(dc);
             dc.SelectPen({gdi::PS_SOLID, 0, light});
             dc.MoveTo(10, 60);
             dc.LineTo(190, 110);
         }},
        {"inverted rectangle", false,
         [&](Dc& dc) {
             background(dc);
             dc.PatBlt(10, 50, 150, 40, gdi::DSTINVERT);
         }},
        {"colour picture", false,
         [&](Dc& dc) {
             gdi::Dib picture = gdi::Dib::Make(4, 4, 32);
             for (int y = 0; y < 4; ++y)
                 for (int x = 0; x < 4; ++x) picture.SetPixel(x, y, gdi::RGB(60 * x, 255 - 60 * y, 128));
             dc.StretchDIBits(0, 55, 203, 40, 0, 0, 4, 4, picture, gdi::SRCCOPY);
         }},
    };
    const gdi::RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
    for (const auto& palette : {std::array<gdi::RGBQUAD, 2>{white, black}, std::array<gdi::RGBQUAD, 2>{black, white}})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", paper " << int(palette[0].rgbRed));
            const gdi::Dib whole = Drawn(palette, false, c.draw);
            NarrowCounts counts;
            const gdi::Dib narrow = Drawn(palette, true, c.draw, &counts);
            EXPECT_TRUE(narrow.bits == whole.bits);
            // Each band draws every draw: the first band is drawn again
            // where one is not exact, and no other.
            EXPECT_EQ(counts.redrawn, c.exact ? 0 : 1);
            if (c.exact) {
                EXPECT_EQ(counts.narrow, 8);
            }
            else EXPECT_LT(counts.narrow, 8);
        }
    gdi::parallel_testing::SetThreads(0);
}

// A palette of other colours than black and white has no narrower picture.
TEST(QtBitmapSurface, OnlyBlackAndWhiteHaveTheNarrowerPicture) {
    gdi::Dib d = gdi::Dib::Make(64, 32, 1);
    d.palette = {gdi::RGBQUAD{255, 255, 255, 0}, gdi::RGBQUAD{0, 0, 200, 0}};
    auto surface = MakeQtBitmapSurface(d);
    ASSERT_NE(surface, nullptr);
    surface->UseParallelBands(true);
    EXPECT_FALSE(surface->NarrowFirstPass());
}

}  // namespace
}  // namespace tw::qtgdi
