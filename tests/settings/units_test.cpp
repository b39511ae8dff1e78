#include "settings/units.h"
#include "support/locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "settings/active_document.h"
#include "settings/settings.h"

extern char** environ;

namespace tw::settings {
namespace {

struct FakeDoc : ActiveDocument {
    double Resolution() const override { return 400; }
    void GetScale(int& n, int& d) const override { n = 1, d = 50; }
    void SetScale(int, int) override {}
    void GetSurveyOrigin(int& x, int& y) const override { x = 1, y = 2; }
    void SetSurveyOrigin(int, int) override {}
    void GetCoordOrigin(double& x, double& y, double& t, int& m) const override { x = y = t = 1, m = 1; }
    void SetCoordOrigin(double, double, double, int) override {}
    void GetGridInterval(int& x, int& y) const override { x = y = 5; }
    void SetGridInterval(int, int) override {}
    void GetInputLimits(double& lo, double& hi) const override { lo = 0.5, hi = 99; }
    tools::VCZOperate* ActiveOperation() const override { return nullptr; }
    int VectorMode() const override { return 1; }
    int CurrentLayer() const override { return 2; }
    int LayerCount() const override { return 3; }
    bool LayerVisible(int layer) const override { return layer != 1; }
};

TEST(Units, ConversionsFollowTheTableAndRoundToSixDecimals) {
    struct Case {
        double (*fn)(int, double, double);
        int from;
        double value, dpi, expected;
    } cases[] = {
        {UnitToMM, kUnitInch, 1, 200, 25.399999},
        {UnitToMM, kUnitPixel, 200, 200, 25.399999},
        {UnitToMM, kUnitCM, 1.5, 0, 15},
        {UnitToMM, kUnitM, 0.0012345678, 0, 1.234568},
        {UnitToPixel, kUnitMM, 25.4, 200, 200.000008},
        {UnitToPixel, kUnitCM, 2.54, 200, 200.000008},
        {UnitToPixel, kUnitInch, 2, 300, 600},
        {UnitToCM, kUnitInch, 1, 0, 2.54},
        {UnitToCM, kUnitPixel, 200, 200, 2.54},
        {UnitToM, kUnitInch, 1000, 0, 25.399999},
        {UnitToInch, kUnitMM, 25.399999, 0, 1},
        {UnitToInch, kUnitPixel, 50, 200, 0.25},
        {UnitToMM, 7, 1.23456789, 200, 1.234568},  // unknown unit: unchanged, rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(c.fn(c.from, c.value, c.dpi), c.expected);
    }
}

TEST(Units, DisplayUnitUsesTheDefaultResolution) {
    ResetSettings();
    FakeDoc doc;
    SetActiveDocumentSource([&] { return &doc; });
    CurrentSettings().unit = kUnitPixel;
    EXPECT_EQ(MMToCurUnit(25.4), 200.000008);
    EXPECT_EQ(CurUnitToMM(200), 25.399999);
    EXPECT_STREQ(GetCurUnitName(), "pixel");
    CurrentSettings().unit = kUnitMM;
    EXPECT_EQ(MMToCurUnit(1.23456789), 1.23456789);  // millimetres are not rounded
    CurrentSettings().unit = kUnitInch;
    EXPECT_EQ(MMToCurUnit(25.399999), 1);
    SetActiveDocumentSource(nullptr);
    ResetSettings();
}

TEST(Units, PaperSizes) {
    EXPECT_EQ(FindPaperSize(298, 211), 1);
    EXPECT_EQ(FindPaperSize(299, 210), 12);
    EXPECT_EQ(FindPaperSize(841, 594), 4);
    EXPECT_EQ(FindPaperSize(1456, 1028), 11);
    EXPECT_EQ(FindPaperSize(210, 297), 12);  // long side first
}

// Runs this test binary's locale check in a child under LC_ALL=de_DE.UTF-8
// (made with localedef when the system has no such locale).
TEST(Units, NumbersIgnoreTheLocale) {
    if (!tw::testing::SetCommaLocale(LC_NUMERIC))
        GTEST_SKIP() << "no de_DE.UTF-8 locale and localedef could not make one";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");  // the locale is really in force
    EXPECT_EQ(UnitToPixel(kUnitMM, 25.4, 200), 200.000008);
    EXPECT_EQ(UnitToMM(kUnitInch, 1, 0), 25.399999);
    EXPECT_EQ(FindPaperSize(298, 211), 1);
    EXPECT_EQ(ToThousandths(12.345), 12345);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Units, LastCharacterInCodePage932Text) {
    const std::string path = "C:\\\x95\x5C\\\x83\x5C";  // "表" and "ソ" end in 0x5C, the backslash byte
    EXPECT_EQ(FindLastCharMB(path, '\\'), 5u);
    EXPECT_EQ(FindLastCharMB("\\abc", '\\'), std::string::npos);  // the first character is never reported
    EXPECT_EQ(FindLastCharMB("a/b/c", '/'), 3u);
    EXPECT_EQ(FindLastCharMB("abc", '/'), std::string::npos);
}

TEST(Units, BitmapColourTables) {
    EXPECT_EQ(DibColorCount(12, 1, 0), 2u);
    EXPECT_EQ(PaletteSize(12, 8, 0), 768u);
    EXPECT_EQ(DibColorCount(40, 8, 16), 16u);
    EXPECT_EQ(PaletteSize(40, 4, 0), 64u);
    // Deep bitmaps have no colour table: 2^24 or 2^32 entries would be read as one.
    EXPECT_EQ(DibColorCount(40, 24, 0), 0u);
    EXPECT_EQ(PaletteSize(40, 32, 0), 0u);
    EXPECT_EQ(PaletteSize(12, 24, 0), 0u);
}

TEST(Facades, NoDocumentValues) {
    ResetSettings();
    SetActiveDocumentSource(nullptr);
    double dpi = 0;
    GetDocResolution(dpi);
    EXPECT_EQ(dpi, 200.0);
    int n = 0, d = 0;
    GetDocScale(n, d);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(d, 1);
    EXPECT_FALSE(SetDocScale(1, 2));
    double x = 9, y = 9, t = 9;
    int mode = 9;
    GetCoordOrigin(x, y, t, mode);
    EXPECT_EQ(x + y + t + mode, 0);
    double lo, hi;
    GetUnitRange(kUnitInch, lo, hi, 200);
    EXPECT_EQ(lo, 0.127);
    EXPECT_EQ(hi, 126999.995);
    std::uint8_t flags[64] = {};
    EXPECT_FALSE(GetLayerVisibility(flags));
    EXPECT_FALSE(IsLayerVisible(0));
    int index = 7;
    EXPECT_FALSE(GetActiveLayerIndex(index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(GetActiveOperation(), nullptr);
}

TEST(Facades, ActiveDocumentValues) {
    FakeDoc doc;
    SetActiveDocumentSource([&] { return &doc; });
    int n = 0, d = 0;
    GetDocScale(n, d);
    EXPECT_EQ(d, 50);
    EXPECT_TRUE(SetGridInterval(1, 1));
    double lo, hi;
    GetUnitRange(kUnitInch, lo, hi, 200);
    EXPECT_EQ(hi, 99);
    std::uint8_t flags[64] = {9, 9, 9, 9};
    EXPECT_FALSE(GetLayerVisibility(nullptr));
    ASSERT_TRUE(GetLayerVisibility(flags));
    EXPECT_EQ(flags[0] * 100 + flags[1] * 10 + flags[2], 101);
    EXPECT_EQ(flags[3], 9);
    EXPECT_TRUE(IsLayerVisible(2));
    EXPECT_FALSE(IsLayerVisible(1));
    EXPECT_FALSE(IsLayerVisible(3));  // past the last layer
    EXPECT_FALSE(IsLayerVisible(-1));
    int mode = 0;
    EXPECT_TRUE(GetSelectMode(mode));
    EXPECT_EQ(mode, 1);
    SetActiveDocumentSource([] { return static_cast<ActiveDocument*>(nullptr); });
    EXPECT_FALSE(GetSelectMode(mode));
    SetActiveDocumentSource(nullptr);
}

}  // namespace
}  // namespace tw::settings
