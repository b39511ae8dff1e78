#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/qt/font_map.h"
#include "platform/qt/qt_dc.h"
#include "platform/text/cp932.h"

namespace tw::qtgdi {
namespace {

using namespace tw::gdi;

const char kGothic932[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
const char kZumen932[] = "\x90\x7D\x96\xCA";                                        // 図面

TEST(FontMap, JapaneseSystemFacesFallBackToNotoCjk) {
    EXPECT_EQ(MapFaceName("ＭＳ ゴシック", true), "Noto Sans CJK JP");
    EXPECT_EQ(MapFaceName("ＭＳ Ｐゴシック", true), "Noto Sans CJK JP");
    EXPECT_EQ(MapFaceName("ＭＳ 明朝", true), "Noto Serif CJK JP");
    // An installed family stands for itself.
    EXPECT_EQ(MapFaceName("Noto Sans CJK JP", false), "Noto Sans CJK JP");
    // Anything else gets some installed family, never an empty name.
    EXPECT_FALSE(MapFaceName("No Such Face 12345", true).empty());
}

TEST(FontMap, AQFontBecomesALogFont) {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(30);
    font.setWeight(QFont::Bold);
    font.setItalic(true);
    font.setUnderline(true);
    font.setStrikeOut(true);
    const LOGFONT lf = LogFontFromFont(font, 90.0);
    EXPECT_EQ(lf.lfHeight, -30);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(FaceName(lf), "Noto Sans CJK JP");

    // Points count at 96 pixels an inch; a face too long for the record is cut at 31 bytes.
    QFont points(QString(40, QLatin1Char('x')));
    points.setPointSize(12);
    const LOGFONT p = LogFontFromFont(points);
    EXPECT_EQ(p.lfHeight, -16);
    EXPECT_EQ(p.lfWeight, 400);
    EXPECT_EQ(p.lfItalic, 0);
    EXPECT_EQ(FaceName(p), std::string(31, 'x'));
    EXPECT_EQ(p.lfFaceName[31], 0);
}

TEST(FontMap, LogFontFieldsBecomeTheQFont) {
    LOGFONT lf;
    lf.lfHeight = -24;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    SetFaceName(lf, kGothic932);
    const QFont f = FontFromLogFont(lf);
    EXPECT_EQ(f.pixelSize(), 24);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_TRUE(f.strikeOut());
    EXPECT_EQ(QFontInfo(f).family(), "Noto Sans CJK JP");

    // A positive height is the cell height.
    lf.lfHeight = 30;
    EXPECT_NEAR(QFontMetrics(FontFromLogFont(lf)).height(), 30, 1);
    lf.lfHeight = 0;
    EXPECT_GT(FontFromLogFont(lf).pixelSize(), 0);
}

struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

InkBox Ink(const QImage& img) {
    InkBox b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

LOGFONT Gothic(int height, int escapement) {
    LOGFONT lf;
    lf.lfHeight = -height;
    lf.lfEscapement = escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    SetFaceName(lf, kGothic932);
    return lf;
}

TEST(QtDcText, BottomAlignedTextSitsAboveItsReferenceWithinItsExtent) {
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    QtDc dc(img);
    dc.SelectFont(Gothic(32, 0));
    dc.SetTextAlign(TA_BOTTOM);
    dc.SetBkMode(TRANSPARENT);
    const Size extent = dc.GetTextExtent(kZumen932);
    EXPECT_NEAR(extent.cx, 64, 2);  // two full-width characters of 32 pixels
    EXPECT_GE(extent.cy, 32);
    dc.TextOut(20, 80, kZumen932);
    const InkBox ink = Ink(img);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 20);
    EXPECT_LT(ink.right, 20 + extent.cx);
    EXPECT_LT(ink.bottom, 80);
    EXPECT_GE(ink.top, 80 - extent.cy);
}

TEST(QtDcText, EscapementTurnsTheTextCounterClockwise) {
    QImage img(100, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QtDc dc(img);
    dc.SelectFont(Gothic(32, 900));
    dc.SetTextAlign(TA_BOTTOM);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(60, 150, kZumen932);
    const InkBox ink = Ink(img);
    ASSERT_FALSE(ink.Empty());
    // Runs upwards from the reference, the characters' bottom towards +x.
    EXPECT_LT(ink.bottom, 151);
    EXPECT_GT(150 - ink.top, 50);
    EXPECT_LT(ink.right, 60);
    EXPECT_GT(ink.left, 60 - 40);
}

TEST(QtDcText, OpaqueBackgroundFillsTheTextBoxAndTransparentDoesNot) {
    for (int mode : {OPAQUE, TRANSPARENT}) {
        QImage img(100, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        QtDc dc(img);
        dc.SelectFont(Gothic(20, 0));
        dc.SetBkMode(mode);
        dc.SetBkColor(RGB(0, 0, 255));
        dc.SetTextColor(RGB(255, 0, 0));
        dc.SetTextAlign(TA_TOP | TA_LEFT);
        const Size e = dc.GetTextExtent("i");
        dc.TextOut(10, 10, "i");
        const QRgb corner = img.pixel(10, 10);
        EXPECT_EQ(corner, mode == OPAQUE ? qRgb(0, 0, 255) : qRgb(255, 255, 255)) << mode;
        EXPECT_EQ(img.pixel(10 + e.cx, 10), qRgb(255, 255, 255));
    }
}

// Extents are kept per font and text: measured in turn under fonts of two
// heights and with texts of one prefix, each is what Qt measures for its own
// font and text, however often asked, and a text is drawn where it measures.
TEST(QtDcText, ExtentsAreEachFontsAndTextsOwnAcrossSwitches) {
    QImage img(400, 100, QImage::Format_RGB32);
    QtDc dc(img);
    const char* texts[] = {"R1", "R12.5", "R12.50", kZumen932};
    for (int round = 0; round < 3; ++round)
        for (int height : {12, 40})
            for (const char* text : texts) {
                SCOPED_TRACE(::testing::Message() << height << " " << text);
                const LOGFONT lf = Gothic(height, 0);
                dc.SelectFont(lf);
                const QFont font = FontFromLogFont(lf);
                const QFontMetrics m(font);
                const Size e = dc.GetTextExtent(text);
                EXPECT_EQ(e.cx, m.horizontalAdvance(QString::fromStdString(text::Cp932ToUtf8Lossy(text))));
                EXPECT_EQ(e.cy, m.ascent() + m.descent());
                img.fill(Qt::white);
                dc.SetTextAlign(TA_RIGHT | TA_TOP);
                dc.TextOut(390, 10, text);
                const InkBox ink = Ink(img);
                ASSERT_FALSE(ink.Empty());
                EXPECT_GE(ink.left, 390 - e.cx - 2);
                EXPECT_LT(ink.right, 390);
            }
}

// A text drawn through the Dc is, pixel for pixel, the picture Qt's own
// drawText gives of it at the same place, in plain, bold, italic, underlined,
// struck-out, Japanese and mixed text, with spaces and a tab, small and
// large, on a turned line too.
TEST(QtDcText, TextsAreThePicturesOfQtsDrawText) {
    struct Case {
        const char* face;
        int height, weight, italic, underline, strike, escapement;
        const char* text;
    };
    const Case cases[] = {
        {"Arial", 13, FW_NORMAL, 0, 0, 0, 0, "R12.5"},        {"Arial", 29, FW_BOLD, 0, 0, 0, 0, "gjpq| 0.25"},
        {"Arial", 21, FW_NORMAL, 1, 0, 0, 0, "Wave 88"},      {"Arial", 40, FW_NORMAL, 0, 1, 0, 0, "Under"},
        {"Arial", 17, FW_NORMAL, 0, 0, 1, 0, "Struck 7"},     {kGothic932, 30, FW_NORMAL, 0, 0, 0, 0, kZumen932},
        {kGothic932, 24, FW_NORMAL, 0, 0, 0, 0, "A\x90\x7D" "1"}, {"Arial", 26, FW_NORMAL, 0, 0, 0, 300, "Turned 30"},
        {"Arial", 19, FW_NORMAL, 0, 0, 0, 0, " A\tB  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.face << " " << c.height << " " << c.text);
        LOGFONT lf;
        lf.lfHeight = -c.height;
        lf.lfWeight = c.weight;
        lf.lfItalic = static_cast<std::uint8_t>(c.italic);
        lf.lfUnderline = static_cast<std::uint8_t>(c.underline);
        lf.lfStrikeOut = static_cast<std::uint8_t>(c.strike);
        lf.lfEscapement = c.escapement;
        lf.lfCharSet = c.face == kGothic932 ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
        SetFaceName(lf, c.face);
        QImage ours(320, 160, QImage::Format_RGB32), qts(320, 160, QImage::Format_RGB32);
        for (int round = 0; round < 2; ++round) {  // the second time from the Dc's kept measures
            ours.fill(Qt::white);
            QtDc dc(ours);
            dc.SelectFont(lf);
            dc.SetTextAlign(TA_BASELINE | TA_LEFT);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(0, 0, 0));
            dc.TextOut(37, 101, c.text);
        }
        qts.fill(Qt::white);
        {
            QPainter p(&qts);
            p.translate(37, 101);
            p.rotate(-c.escapement / 10.0);
            p.setFont(FontFromLogFont(lf));
            p.setPen(Qt::black);
            p.drawText(QPoint(0, 0), QString::fromStdString(text::Cp932ToUtf8Lossy(c.text)));
        }
        EXPECT_TRUE(ours == qts);
        EXPECT_FALSE(Ink(ours).Empty());
    }
}

}  // namespace
}  // namespace tw::qtgdi
