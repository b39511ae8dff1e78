#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/ocr/ocr_lines.h"

using tw::ocr::COcrLines;
using tw::ocr::OcrCharRecord;

namespace {

OcrCharRecord R(std::uint16_t code, int l = 0, int t = 0, int r = 10, int b = 10) {
    OcrCharRecord rec;
    rec.code = code;
    rec.left = l;
    rec.top = t;
    rec.right = r;
    rec.bottom = b;
    return rec;
}

std::vector<std::string> Texts(const COcrLines& lines) {
    std::vector<std::string> out;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        const char* t = lines.GetLineText(i);
        out.emplace_back(t ? t : "<null>");
    }
    return out;
}

constexpr std::uint16_t kEnd = 0x0D0A, kSp = 0x8140;

}  // namespace

TEST(OcrLines, BlocksBecomeLines) {
    struct Case {
        const char* name;
        std::vector<OcrCharRecord> records;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"line end first leaves no empty line", {R(kEnd), R('A'), R(kEnd), R(0)}, {"A"}},
        {"two line ends in a row", {R('A'), R(kEnd), R(kEnd), R('B'), R(0)}, {"A", "B"}},
        {"spaces alone vanish, ends cut, inner kept",
         {R(kSp), R(kSp), R(kEnd), R(kSp), R('A'), R(kSp), R('B'), R(kSp), R(kEnd), R(0)},
         {"A\x81\x40" "B"}},
        {"single byte and full-width space", {R(0x41), R(kSp), R(0x889F), R(0)}, {"A\x81\x40\x88\x9F"}},
        {"lines of half-width blanks, alone or mixed with full-width ones, vanish",
         {R(' '), R(kEnd), R(' '), R(' '), R(kEnd), R(kSp), R(' '), R(kSp), R(kEnd), R('A'), R(' '), R('B'), R(0)},
         {"A B"}},
        {"a tab ends a line", {R('A'), R(9), R('B'), R(0)}, {"A", "B"}},
        {"zero ends the walk", {R('A'), R(0), R('B')}, {"A"}},
        {"no terminating record", {R('A'), R('B')}, {"AB"}},
    };
    for (const Case& c : cases) {
        COcrLines lines;
        lines.Build(c.records, 0, 0, 0);
        EXPECT_EQ(Texts(lines), c.texts) << c.name;
        for (int i = 0; i < lines.GetLineCount(); ++i) {
            EXPECT_EQ(lines.GetLearn(i), 1) << c.name;
            EXPECT_EQ(lines.GetLine(i)->textLength, static_cast<int>(c.texts[i].size() + 1)) << c.name;
        }
    }
}

TEST(OcrLines, BoxesAreTurnedAndOffset) {
    const std::vector<OcrCharRecord> records = {R('A', 10, 20, 30, 40), R(0)};
    COcrLines lines;
    lines.Build(records, 0, -100, -50);
    const tw::ocr::OcrChar* c = lines.GetChar(0, 0);
    ASSERT_NE(c, nullptr);
    const double want[4][2] = {{110, 70}, {110, 90}, {130, 90}, {130, 70}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(c->corners[i].x, want[i][0]) << i;
        EXPECT_DOUBLE_EQ(c->corners[i].y, want[i][1]) << i;
    }
    double length = 0, height = 0, w = 0, h = 0;
    EXPECT_EQ(lines.GetLineSize(0, &length, &height), 1);
    EXPECT_EQ(lines.GetCharSize(0, 0, &w, &h), 1);
    EXPECT_DOUBLE_EQ(length, 20);
    EXPECT_DOUBLE_EQ(height, 20);
    EXPECT_DOUBLE_EQ(w, 20);
    EXPECT_DOUBLE_EQ(h, 20);

    // A quarter turn about the line's centre (20, 30): (10, 20) goes to (10, 40).
    lines.Build(records, 90, 0, 0);
    c = lines.GetChar(0, 0);
    EXPECT_NEAR(c->corners[0].x, 10, 1e-9);
    EXPECT_NEAR(c->corners[0].y, 40, 1e-9);
    EXPECT_EQ(c->angle, 90);
}

TEST(OcrLines, OutOfRangeAndEditing) {
    const std::vector<OcrCharRecord> records = {R('A'), R(kEnd), R('B'), R('C'), R(0)};
    COcrLines lines;
    lines.Build(records, 0, 0, 0);
    EXPECT_EQ(lines.GetLine(2), nullptr);
    EXPECT_EQ(lines.GetChar(0, 1), nullptr);
    EXPECT_EQ(lines.GetLineText(-1), nullptr);
    EXPECT_EQ(lines.GetLearn(5), 0);
    EXPECT_EQ(lines.GetLineSize(9, nullptr, nullptr), 0);
    EXPECT_EQ(lines.AddChar(7, &records[0]), -1);
    EXPECT_EQ(lines.AddChar(0, nullptr), -1);
    EXPECT_EQ(lines.RemoveChar(1, 2), -1);
    EXPECT_EQ(lines.SetLearn(3, 0), 0);

    int length = -1;
    EXPECT_EQ(lines.SetLineText(1, &length, "XYZ!", nullptr), 1);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(lines.GetLineText(1), "XYZ!");
    EXPECT_EQ(lines.SetLineText(4, &length, "X", nullptr), 0);
    EXPECT_EQ(length, 0);

    EXPECT_EQ(lines.RemoveChar(1, 0), 1);
    EXPECT_EQ(lines.RemoveLine(0), 1);
    EXPECT_EQ(lines.GetLineCount(), 1);
    lines.SetLearnAll(0);
    EXPECT_EQ(lines.GetLearn(0), 0);
}

TEST(OcrLines, NewLinesTakeTheDefaultFont) {
    tw::gdi::LOGFONT f{};
    f.lfHeight = -12;
    tw::gdi::SetFaceName(f, "Face");
    COcrLines::SetDefaultFontSource([f] { return f; });
    COcrLines lines;
    lines.AddLine();
    tw::gdi::LOGFONT got{};
    const OcrCharRecord a = R('A');
    lines.AddChar(0, &a);
    lines.BuildTexts();
    ASSERT_NE(lines.GetLineText(0, &got), nullptr);
    EXPECT_EQ(got, f);
    COcrLines::SetDefaultFontSource(nullptr);
}
