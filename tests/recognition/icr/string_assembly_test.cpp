#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "icr_test_support.h"
#include "recognition/icr/string_assembly.h"

namespace {

using namespace icr;

// A hand-built character: the corners of its box as pixels, and its result.
struct Glyph {
    const char* id;  // "" for an empty id
    double x0, y0, x1, y1;
    int size = 10;
    int angle = 0;
};

struct Lists {
    std::vector<IcrChar> chars;
    std::vector<IcrResult> results;
};

Lists Make(const std::vector<Glyph>& glyphs) {
    Lists l;
    for (const Glyph& g : glyphs) {
        IcrChar c;
        c.points = {{g.x0, g.y0}, {g.x1, g.y0}, {g.x0, g.y1}, {g.x1, g.y1}};
        l.chars.push_back(c);
        IcrResult r;
        std::memcpy(r.id, g.id, strnlen(g.id, sizeof r.id));
        r.size = g.size;
        r.angle = g.angle;
        r.height = std::max(1, static_cast<int>(g.angle == 90 ? g.x1 - g.x0 : g.y1 - g.y0));
        l.results.push_back(r);
    }
    ComputeReadingFrames(l.chars, l.results);
    return l;
}

std::vector<std::string> Texts(const std::vector<Glyph>& glyphs, int orientation = 0, int alignment = 50,
                               double spaceSize = 1, int maxSpaces = 3) {
    Lists l = Make(glyphs);
    std::vector<std::string> out;
    for (const IcrString& s : AssembleStrings(l.chars, l.results, orientation, {alignment, spaceSize, maxSpaces}))
        out.push_back(s.text);
    return out;
}

using Strings = std::vector<std::string>;

TEST(StringAssembly, SpacingAlignmentAndParticipation) {
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        int alignment;
        Strings want;
    };
    const std::vector<Case> cases{
        // A gap of exactly maxSpaces (3) units of size 10 keeps one string.
        {"three units", {{"A", 0, 0, 9, 9}, {"B", 39, 0, 48, 9}}, 50, {"A   B"}},
        {"four units", {{"A", 0, 0, 9, 9}, {"B", 49, 0, 58, 9}}, 50, {"A", "B"}},
        {"overlap counts as no gap", {{"A", 0, 0, 9, 9}, {"B", 5, 0, 14, 9}}, 50, {"AB"}},
        // A narrow character (width below 0.3 of its height) makes the unit
        // 1.9 times as wide on either side: a gap of 57 is 1.5 units, not 2.85.
        {"narrow after", {{"A", 0, 0, 19, 20, 20}, {"1", 76, 0, 78, 20, 20}}, 50, {"A 1"}},
        {"narrow before", {{"1", 0, 0, 2, 20, 20}, {"A", 59, 0, 78, 20, 20}}, 50, {"1 A"}},
        {"wide", {{"A", 0, 0, 19, 20, 20}, {"B", 76, 0, 95, 20, 20}}, 50, {"A  B"}},
        // After a close pair the unit is (K + 2) / 3: K = 2 / 10 makes a gap
        // of 8 one space.
        {"close pair shrinks the unit", {{"A", 0, 0, 9, 9}, {"B", 11, 0, 20, 9}, {"C", 28, 0, 37, 9}}, 50, {"AB C"}},
        // Alignment 0: any overlap joins, none starts a new string.
        {"partial overlap", {{"A", 0, 0, 9, 20}, {"B", 11, 15, 20, 35}}, 0, {"AB"}},
        {"no overlap", {{"A", 0, 0, 9, 20}, {"B", 11, 21, 20, 41}}, 0, {"A", "B"}},
        {"dash one pixel high", {{"A", 0, 0, 9, 20}, {"-", 11, 10, 18, 10}}, 0, {"A", "-"}},
        // Alignment 50: the shared part must be half of each height.
        {"half shared", {{"A", 0, 0, 9, 20}, {"B", 11, 10, 20, 30}}, 50, {"AB"}},
        {"less than half", {{"A", 0, 0, 9, 20}, {"B", 11, 11, 20, 31}}, 50, {"A", "B"}},
        // An empty id and another angle neither join nor break a string.
        {"empty id between", {{"A", 0, 0, 9, 9}, {"", 12, 0, 21, 9}, {"B", 24, 0, 33, 9}}, 50, {"A B"}},
        {"other angle between", {{"A", 0, 0, 9, 9}, {"X", 12, 0, 21, 9, 10, 90}, {"B", 24, 0, 33, 9}}, 50, {"A B"}},
        {"only those", {{"", 0, 0, 9, 9}, {"X", 12, 0, 21, 9, 10, 90}}, 50, {}},
        // Reading order: rows first, then columns, whatever the list order.
        {"two lines scrambled",
         {{"D", 13, 30, 22, 39}, {"B", 13, 0, 22, 9}, {"C", 0, 30, 9, 39}, {"A", 0, 0, 9, 9}},
         50,
         {"AB", "CD"}},
        {"several letters in an id", {{"ab", 0, 0, 9, 9}, {"c", 11, 0, 20, 9}}, 50, {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(c.glyphs, 0, c.alignment), c.want) << c.name;
    EXPECT_EQ(Texts({{"A", 0, 0, 9, 9}}, 90), Strings{});  // no character of that orientation
}

TEST(StringAssembly, HeightsOriginsAndBoxes) {
    Lists l = Make({{"A", 10, 5, 19, 25}, {"B", 40, 0, 49, 30, 10}});
    // Heights 20 and 30; "A" then two spaces and "B" at B's height.
    const auto strings = AssembleStrings(l.chars, l.results, 0, {50, 1, 3});
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].text, "A  B");
    EXPECT_EQ(strings[0].height, (20 + 30 + 30 + 30) / 4);
    EXPECT_EQ(strings[0].origin.x, 10);
    EXPECT_EQ(strings[0].origin.y, 25);
    ASSERT_EQ(strings[0].items.size(), 4u);
    EXPECT_TRUE(strings[0].items[1].space);
    EXPECT_EQ(strings[0].items[3].corner1.x, 40);
    EXPECT_EQ(strings[0].items[3].corner2.y, 30);
}

// Lettering turned 90 degrees counter-clockwise reads upward; its origin is
// the lower right corner on the screen and the boxes come back in raster
// coordinates.
TEST(StringAssembly, TurnedLettering) {
    Lists l = Make({{"C", 0, 0, 9, 9, 10, 90}, {"A", 0, 40, 9, 49, 10, 90}, {"B", 0, 20, 9, 29, 10, 90}});
    EXPECT_NEAR(l.results[1].origin.x, 9, 1e-9);
    EXPECT_NEAR(l.results[1].origin.y, 49, 1e-9);
    const auto strings = AssembleStrings(l.chars, l.results, 90, {50, 1, 3});
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].text, "A B C");
    EXPECT_NEAR(strings[0].origin.x, 9, 1e-9);
    const IcrItem& a = strings[0].items[0];
    EXPECT_NEAR(std::min(a.corner1.x, a.corner2.x), 0, 1e-9);
    EXPECT_NEAR(std::max(a.corner1.y, a.corner2.y), 49, 1e-9);
    EXPECT_TRUE(AssembleStrings(l.chars, l.results, 0, {50, 1, 3}).empty());
}

}  // namespace
