#include "entities/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "fixtures.h"

namespace tw {
namespace {

using Segs = std::vector<std::pair<std::uint16_t, std::string>>;

Segs Split(const std::string& text, int* lines = nullptr) {
    std::vector<TextSegment> segments;
    int n = SplitTextLines(text, segments);
    if (lines) *lines = n;
    Segs out;
    for (auto& s : segments) out.emplace_back(s.flags, s.chars);
    return out;
}

TEST(TextLayout, NewlineCodes) {
    EXPECT_EQ(EncodeTextNewlines("A\r\nB"), "A\xF0\xC5" "B");
    EXPECT_EQ(DecodeTextNewlines("A\xF0\xC5" "B"), "A\r\nB");
    EXPECT_EQ(EncodeTextNewlines("\r\n\r\n"), "\xF0\xC5\xF0\xC5");
    EXPECT_EQ(EncodeTextNewlines("\n\r"), "\n\r");
}

TEST(TextLayout, SplitTable) {
    struct Case {
        const char* what;
        std::string text;
        int lines;
        Segs segments;
    } cases[] = {
        {"empty", "", 0, {}},
        {"plain", "AB", 1, {{0x0101, "AB"}}},
        {"superscript", "x\xF0\xC3" "2", 1, {{0x0101, "x"}, {0x0301, "2"}}},
        {"two line feeds", "A\n\nB", 3, {{0x0101, "A"}, {0x0109, "B"}}},
        {"CRLF", "A\r\nB", 2, {{0x0101, "A"}, {0x0109, "B"}}},
        {"F0 C5 break", "A\xF0\xC5" "B", 2, {{0x0101, "A"}, {0x0109, "B"}}},
        {"trail byte 0x0A is no break", "\x82\x0A" "B", 1, {{0x0101, "\x82\x0A" "B"}}},
        {"trail byte F0 C5 inside a character", "\x82\xF0\xC5", 1, {{0x0101, "\x82\xF0\xC5"}}},
        {"F0 with another second byte", "\xF0\x40" "A", 1, {{0x0101, "\xF0\x40" "A"}}},
        {"lead byte at the end", "A\x82", 1, {{0x0101, "A\x82"}}},
        {"tolerance", "10\xF0\xC3+0.1\xF0\xC6\xF0\xC4-0.2\xF0\xC7", 1,
         {{0x0101, "10"}, {0x0301, "+0.1"}, {0x0521, "-0.2"}}},
        {"underline survives F0 C5", "\xF0\xCB" "a\xF0\xC5" "b", 2, {{0x2101, "a"}, {0x2109, "b"}}},
        {"underline ends at a line feed", "\xF0\xCB" "a\nb", 2, {{0x2101, "a"}, {0x0109, "b"}}},
        {"small stays across a line feed", "\xF0\xC8" "a\nb", 2, {{0x0141, "a"}, {0x0149, "b"}}},
        {"only codes", "\xF0\xC3\xF0\xC5", 0, {}},
    };
    for (const Case& c : cases) {
        int lines = -1;
        EXPECT_EQ(Split(c.text, &lines), c.segments) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST(TextLayout, CountLinesAgreesOnBreaks) {
    struct Case {
        std::string text;
        int lines;
    } cases[] = {{"", 0}, {"A\xF0\xC5" "B\nC", 3}, {"A\r\nB", 2}, {"\x82\x0A", 1}, {"\x82\xF0\xC5", 1}};
    for (const Case& c : cases) {
        CElemText t;
        t.m_text = c.text;
        EXPECT_EQ(t.CountLines(), c.lines);
    }
}

class TextDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::FillDocFontTable();
        ResetEntitySettings();
        ctx.m_pDC = &dc;
    }
    void TearDown() override {
        ResetDocFontTable();
        GetDrawXform() = {};
    }
    testing::RecordingDc dc;
    CDrawContext ctx;
};

TEST_F(TextDrawTest, SegmentsAreDrawnInOrderAtTheirPlaces) {
    // Superscript, back, subscript as in a tolerance, then a second line.
    DrawTextBlock(dc, "10\xF0\xC3+1\xF0\xC6\xF0\xC4-2\xF0\xC7\xF0\xC5" "A", 100, 200, {1, 0}, 3, 20);
    ASSERT_EQ(dc.texts.size(), 4u);
    // First line starts one line height above the reference.
    EXPECT_EQ(dc.texts[0].at, (gdi::Point{100, 180}));
    EXPECT_EQ(dc.texts[0].font.lfHeight, -20);
    EXPECT_EQ(dc.texts[0].align, gdi::TA_BOTTOM);
    EXPECT_EQ(dc.texts[0].bkMode, gdi::TRANSPARENT);
    // "10" is 20 wide; the superscript is raised half a line in the small font.
    EXPECT_EQ(dc.texts[1].at, (gdi::Point{120, 170}));
    EXPECT_EQ(dc.texts[1].font.lfHeight, -10);
    // The subscript goes back under the start of the superscript.
    EXPECT_EQ(dc.texts[2].at, (gdi::Point{120, 180}));
    EXPECT_EQ(dc.texts[3].at, (gdi::Point{100, 200}));
    EXPECT_EQ(dc.texts[3].chars, "A");
    // Modes and font are restored.
    EXPECT_EQ(dc.GetTextAlign(), gdi::TA_LEFT | gdi::TA_TOP);
    EXPECT_EQ(dc.GetBkMode(), gdi::OPAQUE);
    EXPECT_EQ(dc.GetCurrentFont().lfHeight, 0);
}

TEST_F(TextDrawTest, EscapementAndDefaultFont) {
    DrawTextBlock(dc, "A", 0, 0, {0, -1}, 3, 10);
    EXPECT_EQ(dc.texts[0].font.lfEscapement, 900);
    DrawTextBlock(dc, "A\nB", 0, 0, {0, -1}, 99, 10);  // no such font
    EXPECT_EQ(dc.texts[1].font.lfEscapement, 450);
    EXPECT_EQ(gdi::FaceName(dc.texts[1].font), testing::kGothic);
    // Upwards text: lines follow towards +x; moves round by adding 0.5 and
    // truncating towards zero, so -10 becomes -9.
    EXPECT_EQ(dc.texts[1].at, (gdi::Point{-9, 0}));
    EXPECT_EQ(dc.texts[2].at, (gdi::Point{1, 0}));
}

TEST_F(TextDrawTest, OverAndUnderlines) {
    dc.SetTextColor(gdi::RGB(1, 2, 3));
    DrawTextBlock(dc, "\xF0\xCB" "ab\xF0\xCD\xF0\xCA" "c", 0, 100, {1, 0}, 0, 10);
    ASSERT_EQ(dc.lines.size(), 2u);
    EXPECT_EQ(dc.lines[0].from, (gdi::Point{0, 100}));
    EXPECT_EQ(dc.lines[0].to, (gdi::Point{10, 100}));
    EXPECT_EQ(dc.lines[0].pen.width, 1);
    EXPECT_EQ(dc.lines[0].pen.color, gdi::RGB(1, 2, 3));
    EXPECT_EQ(dc.lines[1].from, (gdi::Point{10, 90}));
    EXPECT_EQ(dc.lines[1].to, (gdi::Point{15, 90}));
    EXPECT_EQ(dc.GetCurrentPen().width, 0);
}

TEST_F(TextDrawTest, Extent) {
    CElemText t;
    t.m_font = 3;
    t.m_text = "ABCD\xF0\xC5" "EF\xF0\xC3" "GH";
    gdi::Size size;
    EXPECT_EQ(t.CalcExtentForHeight(dc, 10, size), 2);
    EXPECT_EQ(size.cx, 20);
    EXPECT_EQ(size.cy, 20);  // two lines of the height of "WW"
    t.m_text = "";
    EXPECT_EQ(t.CalcExtentForHeight(dc, 10, size), 0);
    EXPECT_EQ(size.cx, 0);
}

TEST_F(TextDrawTest, ElementDrawColourFeedbackAndPreview) {
    CElemText t;
    t.m_font = 3;
    t.m_text = "AB";
    t.m_pos = {10, 20};
    t.m_height = 3;
    t.m_textWidth = 4;
    t.m_color = 2;
    ctx.m_dScaleX = ctx.m_dScaleY = 2;
    ASSERT_EQ(t.Draw(&ctx), 1);
    ASSERT_EQ(dc.texts.size(), 1u);
    EXPECT_EQ(dc.texts[0].at, (gdi::Point{20, 40}));
    EXPECT_EQ(dc.texts[0].font.lfHeight, -6);
    EXPECT_EQ(dc.GetTextColor(), GetPenPalette().Color(10));  // set back afterwards

    ctx.m_bBandPass = 1;  // a raster band of banded printing
    EXPECT_EQ(t.Draw(&ctx), 1);
    EXPECT_EQ(dc.texts.size(), 1u);
    ctx.m_bBandPass = 0;

    ctx.m_dScaleX = ctx.m_dScaleY = 0.1;  // at least two device units high
    t.Draw(&ctx);
    EXPECT_EQ(dc.texts[1].font.lfHeight, -2);

    GetDrawXform().m_bOn = 1;
    GetDrawXform().m_offset = {100, 0};
    ctx.m_dScaleX = ctx.m_dScaleY = 1;
    t.Draw(&ctx);
    ASSERT_EQ(dc.polylines.size(), 1u);
    ASSERT_EQ(dc.polylines[0].size(), 5u);
    EXPECT_EQ(dc.polylines[0][0], (gdi::Point{110, 17}));
    EXPECT_EQ(dc.polylines[0][2], (gdi::Point{114, 20}));
    EXPECT_EQ(dc.polylines[0][4], dc.polylines[0][0]);
    EXPECT_EQ(dc.GetROP2(), gdi::R2_COPYPEN);
}

// Bytes handed to TextOut.
std::size_t DrawnBytes(const testing::RecordingDc& dc) {
    std::size_t n = 0;
    for (const auto& t : dc.texts) n += t.chars.size();
    return n;
}

// A text of a million characters on one line, 5 units a character: a frame
// shapes and draws only the characters that can reach the clip box, wherever
// along the line it lies and whichever way the line runs; the rest is
// neither measured nor drawn, and the text stays whole.
TEST_F(TextDrawTest, ALongLineIsLaidOutOnlyWhereItCanReachTheClipBox) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "0123456789";
    CElemText t;
    t.m_font = 3;
    t.m_text = text;
    t.m_height = 10;
    t.m_textWidth = 5.0 * text.size();
    dc.clip = {0, 0, 1000, 800};
    struct Case {
        const char* what;
        CDPoint pos, dir;
    } cases[] = {
        {"its start in the box", {0, 400}, {1, 0}},
        {"half a million characters left of the box", {-2500000, 400}, {1, 0}},
        {"its end in the box", {-4999500, 400}, {1, 0}},
        {"upwards on the screen, starting below the box", {500, 100000}, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dc.texts.clear();
        dc.measured = 0;
        t.m_pos = c.pos;
        t.m_dir = c.dir;
        ctx.m_dScaleX = ctx.m_dScaleY = 1;
        ASSERT_EQ(t.Draw(&ctx), 1);
        ASSERT_EQ(dc.texts.size(), 1u);
        const auto& run = dc.texts[0];
        // The box is 1000 wide (800 high): 200 characters, and a few each side.
        EXPECT_LE(DrawnBytes(dc), 230u);
        EXPECT_LE(dc.measured, 2 + 8 * 10 + 230u);  // "WW", each digit's run of eight, the drawn run
        // The line starts at the reference point rounded once more; the run
        // where its characters put it.
        const gdi::Point at = ctx.DocToLogical(c.pos);
        const gdi::Point start{static_cast<int>(std::trunc(at.x + 0.5)), static_cast<int>(std::trunc(at.y + 0.5))};
        const bool level = c.dir.x != 0;
        EXPECT_EQ(level ? run.at.y : run.at.x, level ? start.y : start.x);
        // (Points move by adding a half and truncating: one unit more left of 0.)
        const int along = level ? run.at.x - start.x : start.y - run.at.y;
        ASSERT_LE(along % 5, 1);
        const std::size_t first = static_cast<std::size_t>(along / 5);
        EXPECT_EQ(run.chars, text.substr(first, run.chars.size()));
        // From the first character that reaches the box (or the text's
        // start) through the box's far side (or the text's end).
        const int near = level ? run.at.x : 800 - run.at.y, far = near + static_cast<int>(5 * run.chars.size());
        if (first > 0) {
            EXPECT_LE(near, -28);
            EXPECT_GT(near, -28 - 5);
        }
        if (first + run.chars.size() < text.size()) {
            EXPECT_GE(far, level ? 1000 + 28 : 800 + 28);
        }
    }
    EXPECT_EQ(t.m_text, text);

    // Far below the box, nothing at all.
    dc.texts.clear();
    dc.measured = 0;
    t.m_pos = {0, 5000};
    t.m_dir = {1, 0};
    t.Draw(&ctx);
    EXPECT_TRUE(dc.texts.empty());
    EXPECT_LE(dc.measured, 2u);
}

// Many lines: only those that can reach the clip box are laid out, and a
// long line's lengthy markup segments still sit where the whole line puts
// them. Its extent is summed from the characters' advances, not measured
// whole.
TEST_F(TextDrawTest, ManyLinesAndLongSegments) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "ABCDEFGH\xF0\xC5";
    dc.clip = {0, 0, 1000, 200};
    DrawTextBlock(dc, text, 0, 100000 * 10, {1, 0}, 3, 10);
    // 200 units high, lines 10 apart: 20 lines, and two or three each side.
    EXPECT_LE(dc.texts.size(), 28u);
    EXPECT_GE(dc.texts.size(), 20u);
    EXPECT_LE(dc.measured, 28 * 8u);
    for (const auto& run : dc.texts) EXPECT_EQ(run.chars, "ABCDEFGH");

    // A long line whose underlined part starts 3,000 characters in.
    std::string line(3000, 'a');
    line += "\xF0\xCB" + std::string(3000, 'b') + "\xF0\xCD" + std::string(3000, 'c');
    dc.texts.clear();
    dc.lines.clear();
    dc.measured = 0;
    DrawTextBlock(dc, line, -15500, 100, {1, 0}, 3, 10);
    // "a" ends at -500, "b" runs from -500 to 14,500: only it is seen.
    ASSERT_EQ(dc.texts.size(), 1u);
    EXPECT_EQ(dc.texts[0].chars, std::string(dc.texts[0].chars.size(), 'b'));
    EXPECT_LE(dc.texts[0].chars.size(), 215u);
    EXPECT_LE(dc.texts[0].at.x, -28);
    EXPECT_GT(dc.texts[0].at.x, -28 - 5);
    ASSERT_EQ(dc.lines.size(), 1u);  // its underline, along what was drawn
    EXPECT_EQ(dc.lines[0].from, dc.texts[0].at);
    EXPECT_GE(dc.lines[0].to.x, 1000);

    CElemText t;
    t.m_font = 3;
    t.m_text = std::string(1000000, 'x');
    gdi::Size size;
    dc.measured = 0;
    EXPECT_EQ(t.CalcExtentForHeight(dc, 10, size), 1);
    EXPECT_EQ(size.cx, 5000000);
    EXPECT_EQ(size.cy, 10);
    EXPECT_LE(dc.measured, 10u);
}

}  // namespace
}  // namespace tw
