/*
 * Tests the splitting of one extracted character that consists of several touching glyphs, by
 * comparing its column profile with reference patterns. A touch init command loads the patterns
 * and two cost parameters into the state behind Icr(), where they stay until the next init, so a
 * test loads what it needs before it calls SplitTouching. The first tests use computed shapes,
 * above all triangles whose joint is known; the later ones use pictures of digits, at the end
 * through the whole text conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "conversion_fixture.h"
#include "recognition/icr/classify.h"
#include "recognition/icr/extraction.h"
#include "recognition/icr/touch_split.h"

namespace {

using namespace icr;
using icr_test::ConversionTest;
using icr_test::GlyphFile;
using icr_test::IcrTest;
using Shape = std::function<bool(int x, int y)>;

// Filled triangles w x h: the top edge rising to the right, or falling.
Shape Rise(int w, int h) {
    // Integer division gives the first ink row: h - 1 at x = 0, so one pixel, and 0 at x = w - 1,
    // so a full column. w must be above 1, or the division is by zero.
    return [=](int x, int y) { return y >= (h - 1) - x * (h - 1) / (w - 1); };
}
Shape Fall(int w, int h) {
    // Rise mirrored. A Rise followed by a Fall thus meets in two columns of full height, which is
    // the peak the split tests cut.
    return [=](int x, int y) { return Rise(w, h)(w - 1 - x, y); };
}

// One pattern in the reference file's text format.
std::string Pattern(const std::string& cls, const std::string& orientation, int w, int h, const Shape& ink) {
    // A line with "-" opens a pattern; without one the loader finds nothing, as a case below
    // shows.
    std::string s = "-\nclass '" + cls + "'\norientation: " + orientation + "\npattern\n";
    for (int y = 0; y < h; ++y) {
        s += '|';
        for (int x = 0; x < w; ++x) s += ink(x, y) ? '*' : ' ';
        s += '\n';
    }
    return s;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Pieces side by side from x = 10, y = 5, as one character.
IcrChar Character(const std::vector<std::tuple<int, int, Shape>>& parts) {
    IcrChar c;
    int left = 10;
    for (const auto& [w, h, ink] : parts) {
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (ink(x, y)) c.points.push_back({double(left + x), double(5 + y)});
        // The next piece starts right after the nominal width, so there is no white column between
        // the pieces.
        left += w;
    }
    return c;
}

CrsegBitmap Bitmap(int w, int h, const Shape& ink) {
    CrsegBitmap b;
    b.width = w;
    b.height = h;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) b.pixel[x][y] = ink(x, y) ? 1 : 0;
    return b;
}

int TouchInit(const std::string& cfg, const std::string& refs) {
    // The record borrows the two strings, which outlive the call.
    reditTouchInit r{cfg.c_str(), refs.c_str()};
    return RasterEdit(REDIT_TEXT_TOUCH_INIT, &r);
}

class TouchSplit : public IcrTest {
protected:
    tool_test::ScratchDir dir;
};

TEST_F(TouchSplit, ColumnProfiles) {
    const Shape full = [](int, int) { return true; };
    struct Case {
        const char* name;
        int w, h;
        Shape ink;
        int count;
        int column;
        CrsegColumn want;
    };
    // The number of profile columns is round(w / h * 16 + 2): 30 x 20 gives 26, while 200 x 10
    // would give 322 and is capped at 100. An empty column has min 1 and max 0, the reverse of a
    // full one, and 0.5 is the neutral slope.
    const std::vector<Case> cases{
        {"full 30 x 20", 30, 20, full, 26, 7, {0, 1, 1, 0.5, 0.5, 0}},
        {"200 x 10 caps at 100", 200, 10, full, 100, 0, {0, 1, 1, 0.5, 0.5, 0}},
        // Profile column 5 of 26 scans bitmap column round(5 * 30 / 26) = 6.
        {"empty column", 30, 20, [](int x, int) { return x != 6; }, 26, 5, {1.0, 0, 0, 0.5, 0.5, 0.5}},
        // Rows 5 and 9 of 20: u = 20, max 1 - 5/20, min 1 - 10/20, two
        // pixels over 20 * 0.25, middle row 7 two rows from the ink over an
        // extent of 4. Both neighbours reach lower and higher: the slopes
        // cancel.
        {"two pixels",
         30,
         20,
         [](int x, int y) { return x == 6 ? y == 5 || y == 9 : true; },
         26,
         5,
         {0.5, 0.75, 0.4, 0.5, 0.5, 1.0}},
        // The bottom edge steps down by 10 rows (more than 20 / 4) between
        // the neighbours of column 5: ls 1.0.
        {"steep lower edge",
         30,
         20,
         [](int x, int y) { return x < 6 ? y < 10 : true; },
         26,
         5,
         {0, 1, 1, 1.0, 0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CrsegProfile p = MakeProfile(Bitmap(c.w, c.h, c.ink));
        ASSERT_EQ(p.count, c.count);
        ASSERT_EQ(p.columns.size(), std::size_t(c.count));
        EXPECT_DOUBLE_EQ(p.stepsize * p.count, c.w);
        const CrsegColumn& col = p.columns[c.column];
        EXPECT_NEAR(col.min, c.want.min, 1e-12);
        EXPECT_NEAR(col.max, c.want.max, 1e-12);
        EXPECT_NEAR(col.rho, c.want.rho, 1e-12);
        EXPECT_NEAR(col.ls, c.want.ls, 1e-12);
        EXPECT_NEAR(col.us, c.want.us, 1e-12);
        EXPECT_NEAR(col.md, c.want.md, 1e-12);
    }
}

TEST_F(TouchSplit, ConfigurationAndReferenceFiles) {
    const std::string good = Pattern("R", "0", 20, 30, Rise(20, 30));
    // The turned pattern comes first and does not count towards the limit: of the 51 that follow,
    // p0 to p49 are kept and p50 is dropped.
    std::string many = Pattern("turned", "90", 20, 30, Rise(20, 30));
    for (int i = 0; i < 51; ++i) many += Pattern("p" + std::to_string(i), "0", 20, 30, Fall(20, 30));
    // 75 rows of 249 columns: 199 columns (after the "|") and 70 rows are
    // kept, a profile of round(199 / 70 * 16 + 2) = 47 columns.
    const std::string big = Pattern("a class of twenty ch", "0", 249, 75, [](int, int) { return true; });
    struct Case {
        const char* name;
        // The two numbers are taken together: when the second is missing or unreadable, the first
        // is dropped as well and both defaults stay, so "0.7" alone leaves 0.4 and 1.4.
        std::optional<std::string> cfg;   // none: no such file
        std::optional<std::string> refs;  // none: no such file
        // 19 whenever no usable pattern remains. Incomplete patterns are skipped without spoiling
        // a complete one in the same file.
        int status;
        double penalty = 0.4, weight = 1.4;
        std::size_t patterns = 0;
        std::string firstClass = "";
        // 0 leaves the profile of the first pattern unchecked.
        int firstCount = 0;
    };
    const std::vector<Case> cases{
        {"no configuration file", std::nullopt, good, 0, 0.4, 1.4, 1, "R", 0},
        {"configuration", "0.7\n 2.5\n", good, 0, 0.7, 2.5, 1, "R", 0},
        {"second line no number", "0.7\nabc\n", good, 0, 0.4, 1.4, 1, "R"},
        {"one line only", "0.7\n", good, 0, 0.4, 1.4, 1, "R"},
        {"no reference file", std::nullopt, std::nullopt, 19},
        {"no line beginning with -", std::nullopt, "class 'R'\norientation: 0\n|***\n", 19},
        {"only another orientation", std::nullopt, Pattern("R", "90", 20, 30, Rise(20, 30)), 19},
        {"no orientation", std::nullopt, Pattern("R", "x", 20, 30, Rise(20, 30)), 19},
        {"patterns cut short", std::nullopt, "-\n-\nclass 'x'\n-\n" + good + "-\nclass 'y'\n", 0, 0.4, 1.4, 1, "R"},
        {"the first 50 of orientation 0", std::nullopt, many, 0, 0.4, 1.4, 50, "p0"},
        {"rows, columns and class cut", std::nullopt, big, 0, 0.4, 1.4, 1, "a class of twen", 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        icr_test::ResetAll();
        const std::string cfg = dir.File("touch.cfg"), refs = dir.File("refs.txt");
        // The cases share the two file names, so files left by the case before would stand in for
        // the missing ones.
        std::filesystem::remove(cfg);
        std::filesystem::remove(refs);
        if (c.cfg) Write(cfg, *c.cfg);
        if (c.refs) Write(refs, *c.refs);
        EXPECT_EQ(TouchInit(cfg, refs), c.status);
        const CrsegState& t = Icr().touch;
        EXPECT_EQ(t.penalty, c.penalty);
        EXPECT_EQ(t.weight, c.weight);
        ASSERT_EQ(t.refs.size(), c.patterns);
        EXPECT_EQ(t.Available(), c.patterns > 0);
        if (c.patterns == 0) continue;
        EXPECT_EQ(t.refs[0].cls, c.firstClass);
        if (c.firstCount) {
            EXPECT_EQ(t.refs[0].count, c.firstCount);
            EXPECT_DOUBLE_EQ(t.refs[0].stepsize * t.refs[0].count, 199);
        }
    }

    // An empty reference file name releases the patterns.
    Write(dir.File("refs.txt"), good);
    ASSERT_EQ(TouchInit("", dir.File("refs.txt")), 0);
    // Releasing reports the same 19 as a load that finds no pattern, and the work area goes with
    // the patterns. Null names act like empty ones.
    EXPECT_EQ(TouchInit("", ""), 19);
    EXPECT_FALSE(Icr().touch.Available());
    EXPECT_EQ(Icr().touch.work, nullptr);
    reditTouchInit none{nullptr, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &none), 19);
}

// Two triangles side by side make a peak; its sizes decide whether it is
// treated at all.
TEST_F(TouchSplit, SizeLimits) {
    Write(dir.File("wide.txt"),
          Pattern("rise", "0", 100, 40, Rise(100, 40)) + Pattern("fall", "0", 100, 40, Fall(100, 40)));
    Write(dir.File("tall.txt"),
          Pattern("rise", "0", 50, 70, Rise(50, 70)) + Pattern("fall", "0", 50, 70, Fall(50, 70)));
    struct Case {
        const char* name;
        const char* refs;
        IcrChar ch;
        // Pieces start at x = 10, so a first piece 100 wide ends at 109 and one 50 wide at 59.
        std::vector<int> cuts;  // last column of each piece but the last, empty: whole
    };
    // 200 columns and 70 rows are the largest sizes still treated; one more of either leaves the
    // character whole, although its shape is nearly the same. A shape that matches one pattern is
    // not cut.
    const std::vector<Case> cases{
        {"200 wide", "wide.txt", Character({{100, 40, Rise(100, 40)}, {100, 40, Fall(100, 40)}}), {109}},
        {"201 wide", "wide.txt", Character({{100, 40, Rise(100, 40)}, {101, 40, Fall(101, 40)}}), {}},
        {"70 high", "tall.txt", Character({{50, 70, Rise(50, 70)}, {50, 70, Fall(50, 70)}}), {59}},
        {"71 high", "tall.txt", Character({{50, 71, Rise(50, 71)}, {50, 71, Fall(50, 71)}}), {}},
        {"one pattern", "wide.txt", Character({{100, 40, Rise(100, 40)}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading replaces the patterns of the case before.
        ASSERT_EQ(TouchInit("", dir.File(c.refs)), 0);
        std::vector<IcrChar> chars{c.ch};
        ASSERT_TRUE(SplitTouching(chars, 5, 300));
        ASSERT_EQ(chars.size(), c.cuts.size() + 1);
        if (c.cuts.empty()) {
            EXPECT_EQ(chars[0].points.size(), c.ch.points.size());
            continue;
        }
        for (std::size_t i = 0; i < c.cuts.size(); ++i) {
            const IcrBox left = BoxOf(chars[i].points), right = BoxOf(chars[i + 1].points);
            // The profile is coarser than the pixels, round(200 / 40 * 16 + 2) = 82 columns for
            // 200 pixels, so the cut is compared within 2.
            EXPECT_NEAR(left.xmax, c.cuts[i], 2);
            // The pieces stay in order from left to right, and no pixel column is lost between
            // them.
            EXPECT_EQ(right.xmin, left.xmax + 1);
            // The centre has to belong to the new piece, not to the character it was cut from.
            EXPECT_EQ(chars[i].cx, left.cx);
        }
    }

    // A penalty for each new pattern above what the one pattern costs
    // stretched keeps the peak whole.
    Write(dir.File("touch.cfg"), "1000\n1.4\n");
    ASSERT_EQ(TouchInit(dir.File("touch.cfg"), dir.File("wide.txt")), 0);
    std::vector<IcrChar> peak{cases[0].ch};
    ASSERT_TRUE(SplitTouching(peak, 5, 300));
    EXPECT_EQ(peak.size(), 1u);

    // Outside the conversion's size limits, or 4 pixels or less: whole.
    ASSERT_EQ(TouchInit("", dir.File("wide.txt")), 0);
    std::vector<IcrChar> chars{cases[0].ch};
    // The same peak as in the first case, which is cut under the limits 5 and 300. Here first the
    // maximum and then the minimum is moved so that the peak falls outside.
    ASSERT_TRUE(SplitTouching(chars, 5, 198));
    EXPECT_EQ(chars.size(), 1u);
    ASSERT_TRUE(SplitTouching(chars, 200, 300));
    EXPECT_EQ(chars.size(), 1u);
    // Five columns span 4 from the first to the last. The limits 0 and 300 do not exclude it, so
    // the fixed lower bound is what is tried here.
    std::vector<IcrChar> tiny{Character({{3, 5, Rise(3, 5)}, {2, 5, Fall(2, 5)}})};
    ASSERT_TRUE(SplitTouching(tiny, 0, 300));
    EXPECT_EQ(tiny.size(), 1u);
}

// The black pixels of a glyph picture as extracted characters.
std::vector<IcrChar> Extract(const std::string& picture) {
    tw::PosixFile f(GlyphFile(picture), tw::PosixFile::ReadOnly);
    TPicture* pic = rastImportImage(f, RAST_FMT_DETECT);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. A failed
    // import gives an empty list, which the size check of the first caller catches.
    EXPECT_NE(pic, nullptr);
    std::vector<IcrChar> chars;
    if (pic) ExtractCharacters(pic, 1, &chars);
    rastFreeImage(pic);
    return chars;
}

TEST_F(TouchSplit, CutsTouchingDigitsWhereTheyTouch) {
    ASSERT_EQ(TouchInit("", GlyphFile("refs23.txt")), 0);
    ASSERT_EQ(Icr().touch.refs.size(), 2u);
    std::vector<IcrChar> chars = Extract("touch23.tif");
    ASSERT_EQ(chars.size(), 1u);
    // Taken before the call, because SplitTouching replaces the elements of chars.
    const std::size_t pixels = chars[0].points.size();
    ASSERT_TRUE(SplitTouching(chars, 8, 80));
    ASSERT_EQ(chars.size(), 2u);
    // The notes that go with the picture give the column where the digits touch and their box.
    EXPECT_NEAR(BoxOf(chars[0].points).xmax, icr_test::NoteValue("touch23.txt", "touch"), 2);
    EXPECT_EQ(BoxOf(chars[0].points).xmin, icr_test::NoteValue("touch23.txt", "box", 0));
    // The cut may drop pixels but must not add or double them.
    EXPECT_LE(chars[0].points.size() + chars[1].points.size(), pixels);

    // Each digit on its own matches one pattern and stays whole.
    std::vector<IcrChar> apart = Extract("ab23.tif");
    std::vector<std::size_t> sizes;
    for (const IcrChar& c : apart) sizes.push_back(c.points.size());
    ASSERT_TRUE(SplitTouching(apart, 8, 80));
    std::vector<std::size_t> after;
    for (const IcrChar& c : apart) after.push_back(c.points.size());
    // Names the glyphs in the order of extraction, so the position of a digit is also its index in
    // sizes.
    const std::string order = icr_test::Ab23Order();
    for (char digit : {'2', '3'}) {
        SCOPED_TRACE(digit);
        const std::size_t i = order.find(digit);
        // Searched by pixel count, not by index: the references hold two patterns, so the letters
        // of this picture may be cut and shift the positions.
        EXPECT_NE(std::find(after.begin(), after.end(), sizes[i]), after.end());
    }
}

}  // namespace

namespace {

// Global, because the text callback has no argument for user data. The strings are copied, so they
// outlast the callback.
struct Read {
    std::vector<std::string> strings;
} g_read;

int OnText(int count, char** strings, double*, gPoint*, int, int) {
    for (int i = 0; i < count; ++i) g_read.strings.push_back(strings[i]);
    return 1;
}

class TouchConversion : public ConversionTest {};

TEST_F(TouchConversion, ReadsTouchingDigits) {
    LearnAb23(OnText);
    struct Case {
        const char* name;
        bool init;
        const char* picture;
        // Compared only where init is set.
        std::vector<std::string> want;
    };
    // The order matters: the first case needs a state without patterns, and the init of the second
    // stays in force afterwards. touchflag is set in each case, so the patterns alone decide
    // whether the digits are cut.
    for (const Case& c : {Case{"without touch init", false, "touch23.tif", {}},
                          Case{"split", true, "touch23.tif", {"23"}},
                          Case{"each matches one pattern", true, "ab23.tif", {"AB 23"}}}) {
        SCOPED_TRACE(c.name);
        if (c.init) {
            ASSERT_EQ(TouchInit("", GlyphFile("refs23.txt")), 0);
        }
        g_read = {};
        PickPicture(c.picture);
        reditConvertText t = Record(OnText);
        t.touchflag = 1;
        ASSERT_EQ(Cmd(REDIT_CONVERT_TEXT, &t), 0);
        ASSERT_EQ(g_read.strings.size(), 1u);
        if (c.init) {
            EXPECT_EQ(g_read.strings, c.want);
        } else {
            EXPECT_EQ(g_read.strings[0].size(), 1u);  // one character, whatever it reads as
        }
    }
    // Released again: touchflag has no effect.
    EXPECT_EQ(TouchInit("", ""), 19);
    g_read = {};
    PickPicture("touch23.tif");
    reditConvertText t = Record(OnText);
    t.touchflag = 1;
    ASSERT_EQ(Cmd(REDIT_CONVERT_TEXT, &t), 0);
    ASSERT_EQ(g_read.strings.size(), 1u);
    EXPECT_EQ(g_read.strings[0].size(), 1u);
}

}  // namespace
