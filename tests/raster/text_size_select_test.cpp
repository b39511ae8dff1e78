/*
 * Tests two commands that pick letters by size, one inside a window and one along a line. The
 * fixture installs a fake vectorizer that reports a single vertical line, so the window test can
 * check that a drawing line crossing the text stays in the raster. Picked letters leave the
 * current raster and appear in the selection, and StartPick comes before the pick in every test.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "raster/convert_hooks.h"

using namespace engine_test;
using tw::raster::Engine;

namespace {

// The fake vectorizer reports the one long vertical line the tests draw.
int g_lineX = 61;
int g_progressSet = 0;
int FakeCad(TPicture*, const tw::vr::VrCadParams& p) {
    // Coordinates and width are given in 1/1024 pixel: x 61, y 30 to 70, width 3, which matches
    // the bar over columns 60 to 62 in the first test.
    std::int32_t line[5] = {g_lineX * 1024, 30 * 1024, g_lineX * 1024, 70 * 1024, 3 * 1024};
    p.function(1, line);
    return 0;
}
void FakeProgress(void (*)(int)) { ++g_progressSet; }

class TextSizeSelect : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RasterConvertHooks h;
        h.cadConvert = FakeCad;
        h.setProgressCallback = FakeProgress;
        SetRasterConvertHooks(h);
        // The counter is a global, so without this reset a count would carry over into the next
        // test.
        g_progressSet = 0;
    }
    static int TextWindow(gExtents w, std::uint32_t lo, std::uint32_t hi, reditTextWindow* out = nullptr) {
        reditTextWindow r{w, lo, hi};
        int result = RasterEdit(REDIT_TEXTWINDOW, &r);
        if (out) *out = r;
        return result;
    }
};

TEST_F(TextSizeSelect, LettersArePickedAndALongLineThroughThemStays) {
    Create(140, 100);
    Pixels letters;
    for (int x : {20, 35, 80, 95}) {
        Fill(Cur(), x, 45, x + 5, 54);
        letters = Union(letters, Rect(x, 45, x + 5, 54));
    }
    Fill(Cur(), 60, 5, 62, 95);       // a drawing line across the text
    Fill(Cur(), 8, 45, 13, 54);       // a letter cut by the window's left edge
    Pixels all = Black(Cur());
    StartPick();
    ASSERT_EQ(TextWindow({10, 30, 110, 70}, 4, 15), 0);
    EXPECT_EQ(g_progressSet, 1);
    EXPECT_EQ(Black(Sel()), letters);
    Pixels rest = all;
    for (auto p : letters) rest.erase(p);
    EXPECT_EQ(Black(Cur()), rest);
    // The step can be undone like any other.
    ASSERT_EQ(Cmd(REDIT_UNPICK), 0);
    EXPECT_EQ(Black(Cur()), all);
    EXPECT_TRUE(Black(Sel()).empty());
}

TEST_F(TextSizeSelect, SizeAdjustments) {
    Create(100, 100);
    StartPick();
    reditTextWindow r{};
    ASSERT_EQ(TextWindow({10, 10, 60, 60}, 10, 10, &r), 0);
    EXPECT_EQ(r.charSizeMin, 10u);
    EXPECT_EQ(r.charSizeMax, 11u);
    // The window is 8 wide and 30 high, so 12 is cut to 7 and 40 to 29.
    ASSERT_EQ(TextWindow({10, 10, 18, 40}, 12, 40, &r), 0);
    EXPECT_EQ(r.charSizeMin, 7u);   // width - 1
    EXPECT_EQ(r.charSizeMax, 29u);  // the larger side - 1
    // The exchange comes before the cut: 30 and 5 become 5 and 30, then 30 is cut to 29. Cutting
    // first would have given 5 and 7.
    ASSERT_EQ(TextWindow({10, 10, 18, 40}, 30, 5, &r), 0);
    EXPECT_EQ(r.charSizeMin, 5u);  // exchanged
    EXPECT_EQ(r.charSizeMax, 29u);
}

TEST_F(TextSizeSelect, AnEmptyWindowChangesNothing) {
    Create(64, 64);
    Fill(Cur(), 10, 10, 15, 15);
    StartPick();
    // Left and right are both 12, so the window has no width; the call still returns 0.
    ASSERT_EQ(TextWindow({12, 0, 12, 63}, 2, 10), 0);
    EXPECT_EQ(Black(Cur()), Rect(10, 10, 15, 15));
    EXPECT_TRUE(Black(Sel()).empty());
}

TEST_F(TextSizeSelect, LinePicksTheLettersInsideItsBand) {
    SetRasterConvertHooks({});
    Create(120, 120);
    Pixels onLine;
    for (int c : {30, 50, 70}) {
        Fill(Cur(), c - 3, c - 3, c + 2, c + 2);
        onLine = Union(onLine, Rect(c - 3, c - 3, c + 2, c + 2));
    }
    Fill(Cur(), 80, 20, 85, 25);  // a letter away from the line
    StartPick();
    reditTextLine r{{20, 20, 90, 90}, 4, 15};
    ASSERT_EQ(Cmd(REDIT_TEXTLINE, &r), 0);
    EXPECT_EQ(Black(Sel()), onLine);
    EXPECT_EQ(Black(Cur()), Rect(80, 20, 85, 25));
}

}  // namespace
