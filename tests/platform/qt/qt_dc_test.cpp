/*
 * Draws through QtDc onto small pictures and checks the pixels, either against values worked out
 * by hand or against the same picture drawn directly with a QPainter. The expected side takes care
 * to match the Dc's conventions: lines leave out their end pixel, clip rectangles leave out their
 * right and bottom edges, and COLORREF and QRgb hold red and blue in opposite places. Where two
 * ways of drawing must agree, both start from equal pictures and are compared byte for byte. Many
 * tests end the Dc's block before reading the picture, so that what is compared is the finished
 * drawing.
 */
#include "platform/qt/qt_dc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <random>
#include <set>
#include <vector>

#include "platform/gdi/rubber_band_drawing.h"

namespace tw::qtgdi {
namespace {

using namespace tw::gdi;

QImage WhiteImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Some content under the rubber band, so the restore is not trivially white.
QImage PatternedImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // Since 7 and 13 are odd, x * 7 and y * 13 do not repeat within 256 columns or rows, so in
    // these small pictures no two pixels share a colour. Content that lands one pixel off
    // therefore shows. Pixel (5, 6), for example, is (35, 78, 3).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255));
    return img;
}

// Size and format are compared first, so memcmp reads the same length from both pictures.
// Comparing memory is stricter than comparing pixel() results: for RGB32, pixel() reports the
// unused top byte as 255 whatever is stored there, while this sees a change in it.
bool SameBytes(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.format() == b.format() &&
           std::memcmp(a.constBits(), b.constBits(), std::size_t(a.sizeInBytes())) == 0;
}

// The scan follows the bounds of before, so after must be at least as large. A pixel that was
// drawn over with the colour it already had is not reported.
std::set<std::pair<int, int>> ChangedPixels(const QImage& before, const QImage& after) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) s.insert({x, y});
    return s;
}

TEST(QtDc, RubberBandDrawnTwiceWithNotXorLeavesTheImageByteIdentical) {
    const QImage original = PatternedImage(64, 48);
    QImage img = original;
    {
        QtDc dc(img);
        testing::DrawRubberBand(dc, Rect{5, 7, 50, 40});
    }
    // Without this check a rubber band that drew nothing would pass the final comparison as well.
    EXPECT_FALSE(SameBytes(img, original));
    {
        // A new QtDc draws the second band, so the restore has to come from the pixels alone and
        // not from state left in the first one.
        QtDc dc(img);
        testing::DrawRubberBand(dc, Rect{5, 7, 50, 40});
    }
    EXPECT_TRUE(SameBytes(img, original));
}

TEST(QtDc, RubberBandTouchesEveryOutlinePixelExactlyOnce) {
    // With a black pen NOT-XOR inverts, so every outline pixel turns black;
    // a pixel combined twice (a corner) would stay white.
    const QImage white = WhiteImage(40, 30);
    QImage img = white;
    {
        QtDc dc(img);
        testing::DrawRubberBand(dc, Rect{3, 4, 20, 15});
    }
    std::set<std::pair<int, int>> expected;
    // Right 20 and bottom 15 belong to the outline. That makes 18 columns twice and 12 rows twice,
    // less the 4 corners counted in both, or 56 pixels; the set absorbs the repeated corners.
    for (int x = 3; x <= 20; ++x) expected.insert({x, 4}), expected.insert({x, 15});
    for (int y = 4; y <= 15; ++y) expected.insert({3, y}), expected.insert({20, y});
    EXPECT_EQ(ChangedPixels(white, img), expected);
    for (const auto& [x, y] : expected) EXPECT_EQ(img.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

TEST(QtDc, LineToLeavesOutTheEndPixelAndMovesThePosition) {
    QImage img = WhiteImage(20, 5);
    QtDc dc(img);
    dc.SelectPen(Pen{PS_SOLID, 0, RGB(255, 0, 0)});
    dc.MoveTo(2, 1);
    dc.LineTo(6, 1);
    // This line starts at (6, 1), the pixel the line before left out, so a chain of LineTo calls
    // sets each joint once. It ends by leaving out (6, 4), which makes (6, 3) its last pixel.
    dc.LineTo(6, 4);
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{6, 4}));
    for (int x = 2; x < 6; ++x) EXPECT_EQ(img.pixel(x, 1), qRgb(255, 0, 0)) << x;
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(6, 3), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(6, 4), qRgb(255, 255, 255));
}

TEST(QtDc, BinaryRasterOperationsCombinePenAndPixel) {
    // In each channel the two colours contain all four pairs of pen bit and picture bit, so no two
    // of the sixteen operations give the same result. In red, 0x0F over 0x5A has 0 with 0 at bit
    // 7, 0 with 1 at bit 6, 1 with 1 at bit 3 and 1 with 0 at bit 2.
    const COLORREF pen = RGB(0x0F, 0x33, 0xC6);
    const COLORREF dst = RGB(0x5A, 0xF0, 0x81);
    // The complement also sets the top byte, which RGB() leaves at zero, so it is masked off. For
    // R2_NOT, 0x0081F05A becomes 0xFF7E0FA5 and then 0x7E0FA5.
    auto bits = [](COLORREF c) { return c & 0xFFFFFFu; };
    const struct {
        int rop;
        COLORREF expected;
    } cases[] = {
        {R2_BLACK, 0},
        {R2_NOTMERGEPEN, bits(~(pen | dst))},
        {R2_MASKNOTPEN, bits(~pen & dst)},
        {R2_NOTCOPYPEN, bits(~pen)},
        {R2_MASKPENNOT, bits(pen & ~dst)},
        {R2_NOT, bits(~dst)},
        {R2_XORPEN, bits(pen ^ dst)},
        {R2_NOTMASKPEN, bits(~(pen & dst))},
        {R2_MASKPEN, pen & dst},
        {R2_NOTXORPEN, bits(~(pen ^ dst))},
        {R2_NOP, dst},
        {R2_MERGENOTPEN, bits(~pen | dst)},
        {R2_COPYPEN, pen},
        {R2_MERGEPENNOT, bits(pen | ~dst)},
        {R2_MERGEPEN, pen | dst},
        {R2_WHITE, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        QImage img(4, 1, QImage::Format_RGB32);
        img.fill(qRgb(GetRValue(dst), GetGValue(dst), GetBValue(dst)));
        {
            QtDc dc(img);
            dc.SetROP2(c.rop);
            dc.SelectPen(Pen{PS_SOLID, 1, pen});
            dc.MoveTo(1, 0);
            // From x 1 to x 2 with the end left out is a single pixel. Pixels 0 and 2 keep the
            // picture's colour and serve as the untouched neighbours below.
            dc.LineTo(2, 0);
        }
        const QRgb got = img.pixel(1, 0);
        EXPECT_EQ(RGB(qRed(got), qGreen(got), qBlue(got)), c.expected) << "rop " << c.rop;
        // The stored word is read directly because pixel() would report 255 for the alpha of an
        // RGB32 picture in any case. An operation applied to the whole word, such as NOT, would
        // clear that byte.
        EXPECT_EQ(qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(0))[1]), 255) << "rop " << c.rop;
        EXPECT_EQ(img.pixel(2, 0), img.pixel(0, 0)) << "rop " << c.rop;
    }
}

TEST(QtDc, FilledShapesCombineEachPixelOnceUnderXor) {
    const QImage original = PatternedImage(50, 50);
    QImage img = original;
    // Combining a value twice with the same colour gives it back, as x ^ c ^ c is x. The second
    // pass uses the same pens, brushes and rectangles, so it has to undo the first.
    for (int pass = 0; pass < 2; ++pass) {
        QtDc dc(img);
        dc.SetROP2(R2_XORPEN);
        dc.SelectPen(Pen{PS_SOLID, 1, RGB(200, 100, 50)});
        dc.SelectBrush(Brush::Solid(RGB(10, 20, 30)));
        dc.Rectangle(2, 2, 20, 15);
        dc.SelectBrush(Brush::Null());
        dc.Rectangle(25, 25, 45, 40);
    }
    EXPECT_TRUE(SameBytes(img, original));
}

TEST(QtDc, PatternBrushFillsARowWithTextAndBackgroundColours) {
    QImage img = WhiteImage(16, 4);
    QtDc dc(img);
    dc.SetTextColor(RGB(255, 0, 0));
    dc.SetBkColor(RGB(0, 0, 255));
    // The rows change from 0xF0 to 0x0F between row 1 and row 2. Filling row 2 therefore also
    // shows whether the pattern is taken from the right row: one row too early would swap the two
    // colours.
    dc.SelectBrush(Brush::Pattern({0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F}));
    EXPECT_TRUE(dc.PatBlt(0, 2, 16, 1, PATCOPY));
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(img.pixel(x, 2), (x & 4) ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) << x;  // row 2 is 0x0F
    EXPECT_EQ(img.pixel(0, 1), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(0, 3), qRgb(255, 255, 255));

    dc.SelectBrush(Brush::Solid(RGB(0, 128, 0)));
    dc.PatBlt(0, 0, 16, 1, PATCOPY);
    EXPECT_EQ(img.pixel(15, 0), qRgb(0, 128, 0));
    // DSTINVERT uses only what is already in the picture, so the green (0, 128, 0) just laid down
    // becomes (255, 127, 255).
    dc.PatBlt(0, 0, 4, 1, DSTINVERT);
    EXPECT_EQ(img.pixel(3, 0), qRgb(255, 127, 255));
    // SRCCOPY needs a source picture, and PatBlt has only a brush, so the call must report
    // failure.
    EXPECT_FALSE(dc.PatBlt(0, 0, 4, 1, SRCCOPY));
}

TEST(QtDc, OneBitDibIsDrawnThroughItsPaletteTopRowFirst) {
    // Nine pixels of one bit do not fit in one byte, so column 8 tests the step to the next byte
    // of a row. The rows given to SetBit count from the top although the bitmap is stored
    // bottom-up: (0, 0) shows at (3, 4) and (8, 1) at (11, 5).
    Dib dib = Dib::Make(9, 2, 1);  // bottom-up
    dib.palette = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};
    dib.SetBit(0, 0, true);
    dib.SetBit(8, 1, true);
    QImage img = WhiteImage(20, 10);
    QtDc dc(img);
    // The result is the number of rows drawn, here the bitmap's height of 2; the stretched call
    // further down takes one source row and returns 1.
    EXPECT_EQ(dc.BitBltDib(3, 4, dib, SRCCOPY), 2);
    EXPECT_EQ(img.pixel(3, 4), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(4, 4), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(11, 5), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(3, 5), qRgb(255, 255, 255));

    // Stretched 2x: each source pixel covers a 2x2 block.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 2, 0, 0, 2, 1, dib, SRCCOPY), 1);
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(2, 1), qRgb(255, 255, 255));
    // Columns 8 and 9 are asked for and the bitmap ends at column 8, so a source that is only
    // partly outside is refused as a whole.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 2, 8, 0, 2, 1, dib, SRCCOPY), 0);  // source outside the bitmap
}

TEST(QtDc, CapturedPixelsBlitBackWithSourceInvertTwiceAsBefore) {
    const QImage original = PatternedImage(32, 32);
    QImage img = original;
    QtDc dc(img);
    Dib dib;
    // The rest of the test reads the bitmap, so a failed capture stops it here. The rectangle
    // leaves out its right and bottom edges, and its corner (4, 4) becomes the bitmap's (0, 0),
    // which is why Pixel(1, 2) is compared with picture pixel (5, 6).
    ASSERT_TRUE(dc.CaptureDib(Rect{4, 4, 12, 10}, dib));
    EXPECT_EQ(dib.bitCount, 32);
    EXPECT_GT(dib.height, 0);  // bottom-up
    const QRgb c = original.pixel(5, 6);
    EXPECT_EQ(dib.Pixel(1, 2), RGB(qRed(c), qGreen(c), qBlue(c)));

    dc.BitBltDib(20, 20, dib, SRCCOPY);
    EXPECT_EQ(img.pixel(21, 22), c);
    // At (1, 2) the picture holds (7, 26, 3) and the bitmap (35, 78, 3), so the first inversion
    // leaves (36, 84, 0). The change is certain to be visible before the second inversion takes it
    // back.
    dc.BitBltDib(0, 0, dib, SRCINVERT);
    EXPECT_NE(img.pixel(1, 2), original.pixel(1, 2));
    dc.BitBltDib(0, 0, dib, SRCINVERT);
    EXPECT_EQ(img.pixel(1, 2), original.pixel(1, 2));
}

TEST(QtDc, ClipAndViewportOriginApplyToDrawing) {
    QImage img = WhiteImage(30, 30);
    QtDc dc(img);
    dc.SetViewportOrg(10, 10);
    dc.IntersectClipRect(0, 0, 5, 5);  // device 10..14
    dc.SelectPen(Pen{PS_SOLID, 0, RGB(0, 0, 0)});
    // Under the moved origin this line covers device columns 0 to 29 of row 12, so it crosses both
    // sides of the clip and each side can be checked with one pixel inside and one outside.
    dc.MoveTo(-10, 2);
    dc.LineTo(20, 2);
    EXPECT_EQ(img.pixel(9, 12), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(10, 12), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(14, 12), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(15, 12), qRgb(255, 255, 255));
    // The clip box is reported in logical units, with the origin taken off again, and so equals
    // the rectangle that was passed in.
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 5, 5}));
}

TEST(QtDc, ImagesAreDisplaysAndPdfWritersArePrinters) {
    QImage img = WhiteImage(300, 200);
    {
        QtDc dc(img);
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
        EXPECT_FALSE(dc.IsPrinting());
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 300);
        EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 200);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 96);
        EXPECT_NEAR(dc.GetDeviceCaps(HORZSIZE), 300 * 25.4 / 96, 1.0);
    }
    // Declared before the writer and the painter, the directory is destroyed after them, so the
    // PDF is finished and closed before its folder is removed.
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath("page.pdf"));
    // The resolution has to be set before DeviceInfoFor reads the writer, because the sizes in
    // device units depend on it: a width of 210 mm at 300 dots per inch is 210 / 25.4 * 300, about
    // 2480.
    pdf.setResolution(300);
    const DeviceInfo info = DeviceInfoFor(pdf);
    EXPECT_EQ(info.technology, DT_RASPRINTER);
    EXPECT_TRUE(info.printing);
    // A4 by default: the printable area inside the margins, and the whole sheet.
    EXPECT_LT(info.horzSizeMm, 210);
    EXPECT_GT(info.horzSizeMm, 150);
    EXPECT_NEAR(info.physicalWidth, 2480, 2);
    EXPECT_GT(info.physicalOffsetX, 0);
    EXPECT_EQ(info.horzRes + 2 * info.physicalOffsetX, info.physicalWidth);

    QPainter painter(&pdf);
    QtDc dc(painter, info);
    EXPECT_TRUE(dc.IsPrinting());
    dc.SetROP2(R2_XORPEN);
    testing::DrawRubberBand(dc, Rect{10, 10, 200, 200});
    // A printer offers no pixels to read back, so the capture must fail. The temporary Dib only
    // gives the call something to refer to and lives until the statement ends.
    EXPECT_FALSE(dc.CaptureDib(Rect{0, 0, 10, 10}, *std::make_unique<Dib>()));
}

TEST(QtDc, PrintingDrawsRasterOperationsAsCopy) {
    QImage img = WhiteImage(10, 3);
    QPainter painter(&img);
    // An ordinary picture is described as a printer, which lets the test read back pixels that a
    // real print device would not return.
    DeviceInfo info = DeviceInfoFor(img);
    info.technology = DT_RASPRINTER;
    info.printing = true;
    QtDc dc(painter, info);
    dc.SetROP2(R2_XORPEN);
    dc.SelectPen(Pen{PS_SOLID, 0, RGB(255, 0, 0)});
    dc.MoveTo(0, 1);
    dc.LineTo(5, 1);
    EXPECT_EQ(img.pixel(2, 1), qRgb(255, 0, 0));  // XOR would have given cyan
}

}  // namespace
}  // namespace tw::qtgdi

namespace tw::qtgdi {
namespace {

using namespace tw::gdi;

// The range leaves out to. Only exact black counts as ink, so a gap reads as '.' whatever other
// colour it has.
std::string RowInk(const QImage& img, int y, int from, int to) {
    std::string s;
    for (int x = from; x < to; ++x) s += img.pixel(x, y) == qRgb(0, 0, 0) ? '#' : '.';
    return s;
}

TEST(QtDcPens, CosmeticDashPatternsArePixelExact) {
    // Each string is 30 pixels long, the length of the line without its end. Dots are 3 on and 3
    // off, dashes 18 on and 6 off, and dash-dot is 9 on, 6 off, 3 on, 6 off, so the last two also
    // show the pattern starting over after 24 pixels.
    const struct {
        int style;
        const char* ink;
    } cases[] = {
        {PS_SOLID, "##############################"},
        {PS_DOT, "###...###...###...###...###..."},
        {PS_DASHDOT, "#########......###......######"},
        {PS_DASH, "##################......######"},
    };
    for (const auto& c : cases) {
        QImage img(40, 3, QImage::Format_RGB32);
        img.fill(Qt::white);
        QtDc dc(img);
        dc.SetBkMode(TRANSPARENT);
        dc.SelectPen(Pen{c.style, 0, RGB(0, 0, 0)});
        dc.MoveTo(0, 1);
        dc.LineTo(30, 1);
        EXPECT_EQ(RowInk(img, 1, 0, 30), c.ink) << "style " << c.style;
    }
}

TEST(QtDcPens, ArcRunsCounterClockwiseFromStartRayToEndRay) {
    QImage img(60, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QtDc dc(img);
    // Circle of radius 20 around (30, 30); from the ray to the right to the ray upwards.
    dc.Arc(10, 10, 51, 51, 60, 30, 30, 0);
    int upperRight = 0, elsewhere = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (img.pixel(x, y) == qRgb(0, 0, 0)) {
                EXPECT_NEAR(std::hypot(x - 30, y - 30), 20, 1.5) << x << "," << y;
                (x >= 30 && y <= 30 ? upperRight : elsewhere)++;
            }
    // A quarter circle of radius 20 drawn with pixels touching at their corners takes about 28 of
    // them, so 25 requires nearly the whole quarter. An arc run the other way round would put its
    // pixels in the other three quarters and be counted in elsewhere.
    EXPECT_GT(upperRight, 25);
    EXPECT_EQ(elsewhere, 0);
}

TEST(QtDcBrushes, HatchGapsTakeTheBackgroundOnlyWhenOpaque) {
    for (int mode : {OPAQUE, TRANSPARENT}) {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::white);
        QtDc dc(img);
        dc.SetBkMode(mode);
        dc.SetBkColor(RGB(0, 0, 255));
        dc.FillRect(Rect{0, 0, 16, 16}, Brush::Hatched(HS_CROSS, RGB(255, 0, 0)));
        std::set<QRgb> colours;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) colours.insert(img.pixel(x, y));
        const QRgb gap = mode == OPAQUE ? qRgb(0, 0, 255) : qRgb(255, 255, 255);
        // Comparing whole sets demands that both the hatch and the gaps appear and that no third,
        // blended colour does.
        EXPECT_EQ(colours, (std::set<QRgb>{qRgb(255, 0, 0), gap})) << mode;
    }
}

TEST(QtDc, PolygonRegionsClipAndFillByTheEvenOddRule) {
    QImage img = WhiteImage(40, 40);
    {
        QtDc dc(img);
        dc.SetViewportOrg(-10, 0);  // regions stay in device units
        // A bow tie (its left and right triangles inside), and a square filled through it.
        const Region tie{{{0, 0}, {20, 20}, {20, 0}, {0, 20}}, ALTERNATE};
        dc.SelectClipRegion(&tie);
        dc.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
        dc.SelectPen(Pen{PS_NULL, 0, 0});
        // With the origin at -10 this covers device columns -10 to 49, more than the picture's
        // width, so only the clip region decides which pixels turn blue.
        dc.Rectangle(0, 0, 60, 60);
        // The frame lies outside the bow tie, so with that clip still selected nothing of it would
        // be drawn.
        dc.SelectClipRegion(nullptr);
        // A frame whose hole stays white under the even-odd fill.
        const Region frame{{{25, 25}, {39, 25}, {39, 39}, {25, 39}, {25, 25}, {29, 29}, {35, 29}, {35, 35}, {29, 35}, {29, 29}},
                           ALTERNATE};
        // The frame is one list of points: the outer square, then a step from (25, 25) to (29, 29)
        // and round the inner one. The closing edge returns along that same step, so the seam
        // encloses nothing. A point in the hole is inside both squares, an even count, and stays
        // unfilled.
        dc.FillRegion(frame, Brush::Solid(RGB(255, 0, 0)));
    }
    EXPECT_EQ(img.pixel(4, 10), qRgb(0, 0, 255));      // inside the left triangle
    EXPECT_EQ(img.pixel(10, 4), qRgb(255, 255, 255));  // between the triangles
    EXPECT_EQ(img.pixel(26, 30), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(32, 32), qRgb(255, 255, 255));  // the hole
}

}  // namespace
}  // namespace tw::qtgdi

namespace tw::qtgdi {
namespace {

// Many lines in one call are the pixels of the same lines drawn one by one,
// under copy and under XOR (where a pixel combined twice would show), with
// thin and wide pens, zero-length pairs and crossing lines among them.
TEST(QtDc, LineSegmentsDrawWhatMoveToAndLineToDrawOneByOne) {
    // Two entries make one line, the start at an even index and the end after it. Here every
    // seventh line has no length and the rest are level or sloped: i = 3 gives (9, 111) to (12,
    // 114). The ranges keep all ends within the 200 by 160 picture.
    std::vector<Point> pairs;
    for (int i = 0; i < 300; ++i) {
        const int y = (i * 37) % 120, x = (i * 53) % 150;
        pairs.push_back({x, y});
        pairs.push_back(i % 7 == 0 ? Point{x, y} : i % 3 ? Point{x + 1 + i % 40, y} : Point{x + i % 9, y + i % 30});
    }
    for (int rop : {R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN}) {
        for (int width : {0, 1, 3}) {
            QImage one = PatternedImage(200, 160), all = PatternedImage(200, 160);
            {
                QtDc a(one), b(all);
                for (Dc* dc : {static_cast<Dc*>(&a), static_cast<Dc*>(&b)}) {
                    dc->SelectPen(Pen{PS_SOLID, width, RGB(200, 30, 90)});
                    dc->SetROP2(rop);
                }
                for (std::size_t i = 0; i < pairs.size(); i += 2) {
                    a.MoveTo(pairs[i].x, pairs[i].y);
                    a.LineTo(pairs[i + 1].x, pairs[i + 1].y);
                }
                b.LineSegments(pairs);
                // LineSegments must also leave the current position at the end of its last pair,
                // as the single calls do, or a LineTo after it would start elsewhere.
                EXPECT_EQ(a.GetCurrentPosition(), b.GetCurrentPosition());
            }
            EXPECT_TRUE(SameBytes(one, all)) << "rop " << rop << " width " << width;
        }
    }
}

// Short sloped lines with runs among them (a small curve's chords), near
// the picture's edges and across them, under a moved origin and a clip: on
// a 32-bit picture, handed over together, the pixels each line drawn alone
// sets.
TEST(QtDc, ShortSlopedLineSegmentsDrawWhatLineToDrawsOneByOne) {
    for (int set = 0; set < 3; ++set) {
        std::vector<Point> pairs;
        for (int i = 0; i < 400; ++i) {
            // Starts run from -5 to 204 across and from -5 to 164 down, just over each edge of the
            // picture. The ends lie up to 16 away: in set 0, i = 1 goes from (48, 32) to (39, 27).
            const int x = (i * 53 + set * 7) % 210 - 5, y = (i * 37 + set * 11) % 170 - 5;
            const int dx = (i * 7) % 33 - 16, dy = (i * 11) % 33 - 16;
            pairs.push_back({x, y});
            pairs.push_back(i % 9 == 0 ? Point{x, y} : i % 5 == 0 ? Point{x + dx, y} : Point{x + dx, y + dy});
        }
        QImage one = PatternedImage(200, 160), all = PatternedImage(200, 160);
        {
            QtDc a(one), b(all);
            for (Dc* dc : {static_cast<Dc*>(&a), static_cast<Dc*>(&b)}) {
                dc->SelectPen(Pen{PS_SOLID, set == 2 ? 1 : 0, RGB(200, 30, 90)});
                dc->SetViewportOrg(set, -set);
                // Set 0 runs with neither clip nor moved origin, so a failure there points at the
                // plain drawing and not at the clipping or the translation.
                if (set > 0) dc->IntersectClipRect(7, 3, 150, 140);
            }
            for (std::size_t i = 0; i < pairs.size(); i += 2) {
                a.MoveTo(pairs[i].x, pairs[i].y);
                a.LineTo(pairs[i + 1].x, pairs[i + 1].y);
            }
            b.LineSegments(pairs);
            EXPECT_EQ(a.GetCurrentPosition(), b.GetCurrentPosition());
        }
        EXPECT_TRUE(SameBytes(one, all)) << "set " << set;
    }
}

// Runs along rows and columns alone (as a raster layer hands them over),
// either way round, of no length, across the edges, under a moved origin
// and a clip: on a 32-bit picture, the pixels Qt's own lines set, handed
// over together or drawn one by one.
TEST(QtDc, RowAndColumnRunsAreThePixelsQtDraws) {
    std::vector<Point> pairs;
    for (int i = 0; i < 400; ++i) {
        // The remainder of i by 4 picks the direction: left, down, up or right. Runs of no length
        // come from multiples of 11 and also from n being 0, as at i = 45.
        const int x = (i * 53) % 230 - 20, y = (i * 37) % 190 - 20, n = i % 45;
        pairs.push_back({x, y});
        pairs.push_back(i % 11 == 0 ? Point{x, y} : i % 4 == 0 ? Point{x - n, y} : i % 4 == 1 ? Point{x, y + n}
                        : i % 4 == 2 ? Point{x, y - n} : Point{x + n, y});
    }
    const struct {
        Point org;
        bool clipped;
    } cases[] = {{{0, 0}, false}, {{-7, 12}, false}, {{5, -3}, true}};
    for (const auto& c : cases) {
        for (int width : {0, 1}) {
            for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
                QImage drawn = PatternedImage(200, 160).convertToFormat(format), qt = drawn.copy(), one = drawn.copy();
                for (QImage* image : {&drawn, &one}) {
                    QtDc dc(*image);
                    dc.SetViewportOrg(c.org.x, c.org.y);
                    if (c.clipped) dc.IntersectClipRect(20, 10, 150, 120);
                    dc.SelectPen(Pen{PS_SOLID, width, RGB(200, 30, 90)});
                    if (image == &drawn) {
                        dc.LineSegments(pairs);
                        continue;
                    }
                    for (std::size_t i = 0; i < pairs.size(); i += 2) {
                        dc.MoveTo(pairs[i].x, pairs[i].y);
                        dc.LineTo(pairs[i + 1].x, pairs[i + 1].y);
                    }
                }
                QPainter p(&qt);
                // The clip is set before the translation and so is in device units, with the
                // origin added by hand; set afterwards it would be moved twice. QRect takes a
                // width and a height, so 20..150 by 10..120 becomes 130 by 110.
                if (c.clipped) p.setClipRect(QRect(20 + c.org.x, 10 + c.org.y, 130, 110));
                p.translate(c.org.x, c.org.y);
                p.setPen(QPen(QColor(200, 30, 90), 0, Qt::SolidLine, Qt::FlatCap));
                // Pairs of equal points are passed over on Qt's side because LineTo leaves out its
                // end pixel, so a run of no length has to leave the picture as it was.
                for (std::size_t i = 0; i < pairs.size(); i += 2)
                    if (pairs[i] != pairs[i + 1]) p.drawLine(pairs[i].x, pairs[i].y, pairs[i + 1].x, pairs[i + 1].y);
                p.end();
                EXPECT_TRUE(SameBytes(drawn, qt)) << "origin " << c.org.x << "," << c.org.y << " clipped " << c.clipped
                                                 << " width " << width << " format " << format;
                EXPECT_TRUE(SameBytes(one, qt)) << "one by one: origin " << c.org.x << "," << c.org.y << " clipped "
                                               << c.clipped << " width " << width << " format " << format;
            }
        }
    }
}

}  // namespace
}  // namespace tw::qtgdi

namespace tw::qtgdi {
namespace {

// A wide pen's polyline reaching far outside the image: drawn through Dc it
// is the picture Qt draws of the whole polyline, with every cap and join
// style, closed or open, under a moved origin, with segments far beyond
// every edge and back.
TEST(QtDc, WidePolylinesPartlyFarOutsideAreThePictureOfTheWholeLine) {
    constexpr int kW = 160, kH = 120;
    std::mt19937 rng(88);
    std::uniform_int_distribution<int> radius(20, 400), centre(-300, 460);
    struct Style {
        int gdi;
        Qt::PenCapStyle cap;
        Qt::PenJoinStyle join;
    };
    const Style styles[] = {{gdi::PS_SOLID, Qt::RoundCap, Qt::RoundJoin},
                            {gdi::PS_GEOMETRIC | gdi::PS_ENDCAP_FLAT | gdi::PS_JOIN_MITER, Qt::FlatCap, Qt::MiterJoin},
                            {gdi::PS_GEOMETRIC | gdi::PS_ENDCAP_SQUARE | gdi::PS_JOIN_BEVEL, Qt::SquareCap, Qt::BevelJoin}};
    int inked = 0;
    for (int i = 0; i < 300; ++i) {
        const Style& style = styles[i % 3];
        const int width = 2 + i % 9;
        const gdi::Point org{(i % 5) * 7 - 14, (i % 3) * 11 - 11};
        // A circle or an arc, flattened at 6 degrees, or a wandering line.
        std::vector<gdi::Point> pts;
        const double cx = centre(rng), cy = centre(rng), r = radius(rng);
        // The remainder of i by 4 picks the shape: 0 and 1 are closed circles, 2 is an open arc of
        // 4.5 radians, and 3 is a wandering line of 41 points.
        const int steps = i % 4 == 3 ? 40 : 60;
        for (int k = 0; k <= steps; ++k) {
            if (i % 4 == 3) {
                // The braces fix the order of the two draws, x before y, so the fixed seed does
                // not give different points depending on how a compiler orders them.
                pts.push_back({static_cast<int>(rng() % 900) - 370, static_cast<int>(rng() % 900) - 390});
                continue;
            }
            const double a = (i % 4 == 2 ? 4.5 : 6.2831853) * k / steps;
            pts.push_back({static_cast<int>(std::lround(cx + r * std::cos(a))), static_cast<int>(std::lround(cy - r * std::sin(a)))});
        }
        // The closing point is copied rather than left to rounding, so the ends are exactly equal
        // and the line counts as closed.
        if (i % 4 != 2 && i % 4 != 3) pts.back() = pts.front();
        QImage ours(kW, kH, QImage::Format_RGB32), qts(kW, kH, QImage::Format_RGB32);
        ours.fill(Qt::white);
        qts.fill(Qt::white);
        {
            QtDc dc(ours);
            dc.SetViewportOrg(org.x, org.y);
            dc.SelectPen(gdi::Pen{style.gdi, width, gdi::RGB(0, 0, 0)});
            dc.Polyline(pts);
        }
        {
            QPainter p(&qts);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.translate(org.x, org.y);
            p.setPen(QPen(Qt::black, width, Qt::SolidLine, style.cap, style.join));
            QPolygon poly;
            for (const gdi::Point& q : pts) poly.append(QPoint(q.x, q.y));
            p.drawPolyline(poly);
        }
        EXPECT_TRUE(ours == qts) << "polyline " << i;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) inked += qts.pixel(x, y) != qRgb(255, 255, 255);
    }
    // Two blank pictures are equal as well, so this makes sure that enough of the lines crossed
    // the picture for the comparisons to mean something.
    EXPECT_GT(inked, 20000);
}

// What a plain painter draws with the Dc's thin solid pen, clipped and
// moved as the Dc is.
QImage PainterDrawn(QImage image, const QRect& clip, QPoint org, const std::function<void(QPainter&)>& draw) {
    QPainter p(&image);
    p.setClipRect(clip);
    p.translate(org);
    QPen pen(QColor(0, 0, 255), 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    draw(p);
    return image;
}

// Short slanted lines set without Qt's rasterizer, and curves flattened
// with their points repeated many times, give Qt's pixels: across the
// picture, at its edges and beyond them, under any clip.
TEST(QtDc, ShortLinesAndRepeatedPointsGiveQtsPixels) {
    std::mt19937 random(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round) {
        const QImage under = PatternedImage(60, 50);
        const QRect clip(pick(0, 30), pick(0, 30), pick(1, 40), pick(1, 40));
        const QPoint org(pick(-8, 8), pick(-8, 8));
        std::vector<Point> points;
        Point at{pick(-4, 64), pick(-4, 54)};
        for (int n = pick(2, 9); n > 0; --n) {
            // Each position is stored one to four times in a row, which gives steps of no length
            // at the start, between lines and at the end.
            for (int again = pick(1, 4); again > 0; --again) points.push_back(at);
            at = {at.x + pick(-20, 20), at.y + pick(-20, 20)};
        }
        if (pick(0, 2) == 0) points.push_back(points.front());
        QImage image = under;
        {
            QtDc dc(image);
            dc.SetViewportOrg(org.x(), org.y());
            // The clip is chosen in device units and must be given in logical ones, so the origin
            // is taken off. QRect's right() is its last column, hence the + 1: columns 10 to 14
            // with an origin of 3 become 7 to 12, which covers device columns 10 to 14 again.
            dc.IntersectClipRect(clip.left() - org.x(), clip.top() - org.y(), clip.right() + 1 - org.x(),
                                 clip.bottom() + 1 - org.y());
            dc.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 255)});
            if (round % 2) {
                dc.Polyline(points);
            } else {
                dc.MoveTo(points[0].x, points[0].y);
                for (const Point& p : points) dc.LineTo(p.x, p.y);
            }
        }
        const QImage expected = PainterDrawn(under, clip, org, [&](QPainter& p) {
            QPolygon polygon;
            for (const Point& q : points) polygon << QPoint(q.x, q.y);
            if (round % 2) {
                p.drawPolyline(polygon);
                return;
            }
            for (qsizetype i = 1; i < polygon.size(); ++i)
                if (polygon[i] != polygon[i - 1]) p.drawLine(polygon[i - 1], polygon[i]);
        });
        // A mismatch ends the test at its first round, so the round number reported is the one to
        // reproduce.
        ASSERT_TRUE(SameBytes(image, expected)) << "round " << round;
    }
}

}  // namespace
}  // namespace tw::qtgdi
