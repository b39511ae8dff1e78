/*
 * Checks that a RecordingDc can take the place of a real device: drawing calls become readable
 * strings in call order, while state such as the position and raster operation is still tracked.
 * Questions a device would answer, such as capabilities, text size and captured pixels, are
 * answered from values or functions the test sets beforehand.
 */
#include "platform/gdi/recording_dc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gdi/rubber_band_drawing.h"

namespace tw::gdi {
namespace {

using ::testing::ElementsAre;

TEST(RecordingDc, RubberBandDrawnTwiceRecordsEveryCallInOrder) {
    RecordingDc dc;
    testing::DrawRubberBand(dc, Rect{10, 20, 40, 50});
    testing::DrawRubberBand(dc, Rect{10, 20, 40, 50});
    const std::vector<std::string> once = {
        "SetROP2(10)",
        "SelectPen(style=0,width=1,color=0x000000)",
        "Polyline(10,20 40,20 40,50 10,50 10,20)",
        "SelectPen(style=0,width=0,color=0x000000)",
        "SetROP2(13)",
    };
    // The second half matches the first only because the drawing puts the old pen and raster
    // operation back; otherwise its last two calls would record other values.
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(dc.Calls(), twice);
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
}

TEST(RecordingDc, RecordsLinesTextAndBlitsReadably) {
    RecordingDc dc;
    dc.MoveTo(1, 2);
    dc.LineTo(3, 4);
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{3, 4}));
    dc.SetTextAlign(TA_BOTTOM);
    dc.SetBkMode(TRANSPARENT);
    // The literal is split before A because A is a hex digit and would otherwise be read as part
    // of \xCA. The record holds the text as UTF-8.
    dc.TextOut(5, 6, "\x90\x7D\x96\xCA" "A");  // 図面A in code page 932
    dc.SelectBrush(Brush::Pattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
    dc.PatBlt(0, 7, 100, 1, PATCOPY);
    dc.BitBltDib(2, 3, Dib::Make(16, -8, 1), SRCCOPY);
    EXPECT_THAT(dc.Calls(), ElementsAre("MoveTo(1,2)", "LineTo(3,4)", "SetTextAlign(8)", "SetBkMode(1)",
                                        "TextOut(5,6,\"図面A\")", "SelectBrush(pattern=AA55AA55AA55AA55)",
                                        "PatBlt(0,7,100,1,PATCOPY)",
                                        "StretchDIBits(2,3,16,8,0,0,16,8,16x-8x1,SRCCOPY)"));
}

TEST(RecordingDc, DeviceCapsAndTextExtentComeFromSettableValues) {
    RecordingDc dc;
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 1024);
    EXPECT_FALSE(dc.IsPrinting());
    dc.SetDeviceCaps(TECHNOLOGY, DT_RASPRINTER);
    dc.SetDeviceCaps(VERTSIZE, 297);
    dc.SetDeviceCaps(VERTRES, 7016);
    dc.SetPrinting(true);
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    // Integer division: 297 / 7016 is 0, so a scale in millimetres per pixel must multiply before
    // it divides.
    EXPECT_EQ(dc.GetDeviceCaps(VERTSIZE) / dc.GetDeviceCaps(VERTRES), 0);
    EXPECT_TRUE(dc.IsPrinting());

    LOGFONT lf;
    lf.lfHeight = -20;
    dc.SelectFont(lf);
    EXPECT_EQ(dc.GetTextExtent("WW"), (Size{20, 20}));
    // Three bytes at 7 give 21, and height -20 gives 20 + 3 = 23.
    dc.SetTextExtentFunction([](std::string_view s, const LOGFONT& f) { return Size{int(s.size()) * 7, -f.lfHeight + 3}; });
    EXPECT_EQ(dc.GetTextExtent("abc"), (Size{21, 23}));
}

TEST(RecordingDc, CaptureAnswersTheSetPixels) {
    RecordingDc dc;
    // The function gets the device's coordinates, not the bitmap's: bitmap pixel (3,1) of a
    // capture starting at (5,6) asks for (8,7).
    dc.SetCapturePixel([](int x, int y) { return RGB(std::uint8_t(x), std::uint8_t(y), 0); });
    Dib dib;
    ASSERT_TRUE(dc.CaptureDib(Rect{5, 6, 9, 8}, dib));
    EXPECT_EQ(dib.width, 4);
    EXPECT_EQ(dib.Rows(), 2);
    EXPECT_EQ(dib.Pixel(0, 0), RGB(5, 6, 0));
    EXPECT_EQ(dib.Pixel(3, 1), RGB(8, 7, 0));
    EXPECT_FALSE(dc.CaptureDib(Rect{5, 6, 5, 8}, dib));
}

}  // namespace
}  // namespace tw::gdi
