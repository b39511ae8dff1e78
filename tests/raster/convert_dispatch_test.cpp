/*
 * Drives the raster commands that pass their work to hooks, namely vectorizing, contouring,
 * snapping and text recognition, and checks the outline used for edges. Fakes stand in for the
 * converters: they note their input in globals and return a chosen code. The tests then compare
 * the fields passed on, the black pixels of the current and selection images, and the command's
 * result. SetUp clears the shared globals and installs the two converter fakes; tests that need
 * other hooks install them in their own body.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine_fixture.h"
#include "raster/command_handlers.h"
#include "raster/convert_hooks.h"

using namespace engine_test;
using tw::raster::Engine;

namespace {

// What the fake vectorizer saw and what it answers.
struct FakeRun {
    int calls = 0;
    int result = 0;
    Pixels image;
    // -1 differs from the values the tests send, so a field that was not passed on shows up.
    int triangles = -1, spatialGap = -1, dashed = -1, spacing = -1;
    double orthoTolerance = 0;
    char units = 0;
    // Keeps the address and not the numbers, to show that the caller's own array is handed on.
    const double* widths = nullptr;
} g_run;

int g_records = 0;
// Goes into the record as its callback. FakeCad calls it once per run, so the count shows that the
// function pointer arrived intact.
int CountRecord(std::int32_t, const void*) { return ++g_records; }

// Collects coordinates by value, so the set stays valid whatever the command later does to the
// picture.
Pixels BlackOf(const TPicture* p) {
    Pixels out;
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x)
            if (TPicturePixelIsBlack(p, x, y)) out.insert({x, y});
    return out;
}

int FakeCad(TPicture* image, const tw::vr::VrCadParams& p) {
    ++g_run.calls;
    g_run.image = BlackOf(image);
    g_run.triangles = p.triangles;
    g_run.spacing = p.spacing_from_data;
    g_run.dashed = p.dashed_lines;
    g_run.spatialGap = p.spatial_gap;
    g_run.orthoTolerance = p.ortho_tolerance;
    // One record to send through the callback; CountRecord ignores its contents.
    std::int32_t line[5] = {0, 0, 1024, 1024, 1024};
    if (p.function) p.function(1, line);
    return g_run.result;
}

int FakeMap(TPicture* image, double, const double* widths, double, int, int, int, double, char units,
            ReditVectorCallback) {
    ++g_run.calls;
    g_run.image = BlackOf(image);
    g_run.units = units;
    g_run.widths = widths;
    return g_run.result;
}

class ConvertDispatch : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Also puts result back to 0, so a failure code set by one test doesn't reach the next.
        g_run = {};
        g_records = 0;
        RasterConvertHooks h;
        h.cadConvert = FakeCad;
        h.mapConvert = FakeMap;
        SetRasterConvertHooks(h);
    }
    // A square (picked) and a bar.
    void Picked() {
        Create(100, 80);
        Fill(Cur(), 10, 10, 19, 19);
        Fill(Cur(), 50, 50, 89, 52);
        StartPick();
        // The window ends at 30 and the bar begins at 50, so the square alone moves to the
        // selection.
        ASSERT_EQ(PickWindow(0, 0, 30, 30), 0);
    }
    // The other fields get nonzero values, so that one lost on the way is noticed; erase is left
    // to the caller.
    static reditConvert ConvertRecord(int erase) {
        reditConvert r{};
        r.orthoTolerance = 2.5;
        r.function = CountRecord;
        r.triangles = 1;
        r.dashedLines = 1;
        r.spacingFromData = 1;
        r.spatialGap = 50;
        r.erase = erase;
        return r;
    }
    const Pixels square = Rect(10, 10, 19, 19);
    const Pixels bar = Rect(50, 50, 89, 52);
};

TEST_F(ConvertDispatch, ConvertWithoutEraseLeavesTheRaster) {
    Picked();
    reditConvert r = ConvertRecord(0);
    ASSERT_EQ(Cmd(REDIT_CONVERT, &r), 0);
    EXPECT_EQ(g_run.image, square);
    EXPECT_EQ(g_records, 1);
    EXPECT_EQ(g_run.orthoTolerance, 2.5);
    EXPECT_EQ(g_run.triangles, 1);
    EXPECT_EQ(g_run.dashed, 1);
    EXPECT_EQ(g_run.spacing, 1);
    EXPECT_EQ(g_run.spatialGap, 50);
    // Without erase the picked square is put back beside the bar.
    EXPECT_EQ(Black(Cur()), Union(square, bar));
    EXPECT_EQ(Black(Sel()), square);  // kept for the previous selection
}

TEST_F(ConvertDispatch, ConvertWithEraseRemovesAndUndoRestores) {
    Picked();
    reditConvert r = ConvertRecord(1);
    ASSERT_EQ(Cmd(REDIT_CONVERT, &r), 0);
    EXPECT_EQ(Black(Cur()), bar);
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Union(square, bar));
}

TEST_F(ConvertDispatch, DriverFailuresComeBackWithTheRasterRestored) {
    for (int code : {20, 24, 27}) {
        SCOPED_TRACE(code);
        // Creates a new picture, so each code starts from the same raster.
        Picked();
        g_run.result = code;
        // Erase is on, yet a failed conversion must not remove anything.
        reditConvert r = ConvertRecord(1);
        EXPECT_EQ(Cmd(REDIT_CONVERT, &r), code);
        EXPECT_EQ(Black(Cur()), Union(square, bar));
        reditContour c{};
        c.erase = 1;
        // The failed convert put the square back into the current image, so it has to be picked
        // again for the contour.
        StartPick();
        ASSERT_EQ(PickWindow(0, 0, 30, 30), 0);
        EXPECT_EQ(Cmd(REDIT_CONTOUR, &c), code);
        EXPECT_EQ(Black(Cur()), Union(square, bar));
    }
}

TEST_F(ConvertDispatch, WithoutAPickNothingIsConverted) {
    Create(64, 64);
    StartPick();
    reditConvert r = ConvertRecord(0);
    EXPECT_EQ(Cmd(REDIT_CONVERT, &r), 0);
    // An empty selection succeeds without reaching the hook.
    EXPECT_EQ(g_run.calls, 0);
}

TEST_F(ConvertDispatch, ContourPassesItsRecordAndErases) {
    Picked();
    double widths[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    reditContour c{};
    c.widths = widths;
    c.units = 'M';
    c.erase = 1;
    ASSERT_EQ(Cmd(REDIT_CONTOUR, &c), 0);
    EXPECT_EQ(g_run.units, 'M');
    EXPECT_EQ(g_run.widths, widths);
    EXPECT_EQ(Black(Cur()), bar);
}

TEST_F(ConvertDispatch, EdgeModeOneKeepsTheBorderOfASquare) {
    Create(100, 80);
    Fill(Cur(), 10, 10, 19, 19);
    Fill(Cur(), 30, 40, 79, 40);  // a one-pixel line stays whole
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, 99, 79), 0);
    reditEdge e{1, nullptr};
    ASSERT_EQ(Cmd(REDIT_EDGE, &e), 0);
    Pixels cur = Black(Cur());
    Pixels border;
    for (auto p : Rect(10, 10, 19, 19))
        if (p.first == 10 || p.first == 19 || p.second == 10 || p.second == 19) border.insert(p);
    // A 10 by 10 square has 4 * 10 - 4 = 36 border pixels, as the corners are shared.
    EXPECT_EQ(border.size(), 36u);
    EXPECT_EQ(cur, Union(border, Rect(30, 40, 79, 40)));
    ASSERT_EQ(Cmd(REDIT_UNDO), 0);
    EXPECT_EQ(Black(Cur()), Union(Rect(10, 10, 19, 19), Rect(30, 40, 79, 40)));
}

// The referenced record's fields go through as they are (the gap of 50
// that the edge vectorization sets included).
TEST_F(ConvertDispatch, EdgeModeTwoVectorizesTheOutlineWithTheRecordsFields) {
    Picked();
    reditConvert r = ConvertRecord(0);
    reditEdge e{2, &r};
    ASSERT_EQ(Cmd(REDIT_EDGE, &e), 0);
    // The hook gets the 36 outline pixels and not the 100 of the full square.
    EXPECT_EQ(g_run.image.size(), 36u);
    EXPECT_EQ(g_run.triangles, 1);
    EXPECT_EQ(g_run.dashed, 1);
    EXPECT_EQ(g_run.spacing, 1);
    EXPECT_EQ(g_run.spatialGap, 50);
    EXPECT_EQ(Black(Cur()), Union(square, bar));
}

// The outline on tile words against the plain definition: black pixels
// with a white neighbour inside the picture, or beyond its size inside the
// last partial tile; neighbours outside the tile grid do not count.
TEST(OutlineImage, MatchesThePixelDefinition) {
    // A fixed seed gives the same rectangles on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // 64 by 64 fills its tiles exactly; the other two sizes leave partial tiles at the right and
    // bottom edges.
    for (const auto& size : {std::pair{70, 45}, std::pair{64, 64}, std::pair{33, 97}}) {
        const int w = size.first, h = size.second;  // plain names: lambdas below capture them
        SCOPED_TRACE(w);
        // Rows come before columns in this call.
        TPicture* s = rastAllocImage(h, w);
        TPicture* out = rastAllocImage(h, w);
        for (int k = 0; k < 40; ++k) {
            int x = rng() % w, y = rng() % h, a = rng() % 30, b = rng() % 30;
            FillRectangleTPicture(s, x, y, x + a, y + b, 1);
        }
        // The whole tile lies inside the picture only at 64 by 64; at 33 by 97 just its column 32
        // does.
        FillRectangleTPicture(s, 32, 32, 63, 63, 1);  // an all-black tile
        ASSERT_TRUE(OutlineImage(s, out));
        auto black = [&](int x, int y) {
            // Rounds up to whole tiles of 32: 70 by 45 gives a grid of 96 by 64. Outside it the
            // lambda answers black, so the edge of the grid doesn't create an outline.
            int gw = (w + 31) / 32 * 32, gh = (h + 31) / 32 * 32;
            if (x < 0 || y < 0 || x >= gw || y >= gh) return true;
            return TPicturePixelIsBlack(s, x, y) != 0;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // One white neighbour at a side is enough; diagonal neighbours don't count.
                bool want = black(x, y) && !(black(x - 1, y) && black(x + 1, y) && black(x, y - 1) && black(x, y + 1));
                ASSERT_EQ(TPicturePixelIsBlack(out, x, y) != 0, want) << x << "," << y;
            }
        rastFreeImage(s);
        rastFreeImage(out);
    }
}

struct SnapSeen {
    int columns = 0, rows = 0;
    gPoint at{};
    // Unlike the other fields, this is what the fake answers with, not what it saw.
    std::uint32_t type = 2;
    int black = 0;
} g_snap;

// Answers with the point moved by (1, 2), so a result can be told from the input and its
// conversion back to picture coordinates can be checked.
int FakeSnap(TPicture* image, const gPoint* point, double, std::uint32_t, gPoint* snap, std::uint32_t* type) {
    g_snap.columns = image->columns;
    g_snap.rows = image->rows;
    g_snap.at = *point;
    g_snap.black = static_cast<int>(BlackOf(image).size());
    *snap = {point->x + 1, point->y + 2};
    *type = g_snap.type;
    return 1;
}

TEST_F(ConvertDispatch, SnapCopiesTheApertureWindowWithTheSelection) {
    RasterConvertHooks h;
    h.objectSnap = FakeSnap;
    SetRasterConvertHooks(h);
    g_snap = {};
    Create(100, 80);
    Fill(Cur(), 0, 35, 5, 35);
    Fill(Sel(), 0, 36, 5, 36);
    reditSnap s{{3, 40}, 15, 10, 2, {}, 0};
    ASSERT_EQ(Cmd(REDIT_SNAP, &s), 0);
    // Ten pixels around (3, 40) span columns -7 to 12 and rows 30 to 49. Clipping at the left edge
    // leaves 13 columns and 20 rows.
    EXPECT_EQ(g_snap.columns, 13);
    EXPECT_EQ(g_snap.rows, 20);
    EXPECT_EQ(g_snap.at.x, 3);
    // Relative to the window, which starts at row 30: 40 - 30 = 10. Its first column is 0, so x
    // stays 3.
    EXPECT_EQ(g_snap.at.y, 10);
    EXPECT_EQ(g_snap.black, 12);  // both images' pixels
    const gPoint found = s.result;  // the packed record's point is misaligned
    const std::uint32_t type = s.type;
    EXPECT_EQ(found.x, 4);
    // The fake answered row 12 of the window; adding the start row 30 gives 42.
    EXPECT_EQ(found.y, 42);
    EXPECT_EQ(type, 2u);
    // Ten pixels around -20 end left of column 0, so no part of the window meets the picture.
    reditSnap far{{-20, 40}, 15, 10, 2, {}, 0};
    EXPECT_EQ(Cmd(REDIT_SNAP, &far), 7);
    g_snap.type = 3;
    // The hook still returns 1, but type 3 turns the answer into result 7, where type 2 was
    // accepted.
    EXPECT_EQ(Cmd(REDIT_SNAP, &s), 7);
}

int g_textResult = 1;
int FakeText(TPicture*, int, double, IcrTextFunction, int, int, int, int, int, const char**, int, IcrVerifyFunction,
             int, int, int, IcrWordVerifyFunction, int) {
    return g_textResult;
}

TEST_F(ConvertDispatch, TextRecognitionResults) {
    RasterRecognizerHooks h;
    h.convertText = FakeText;
    SetRasterRecognizerHooks(h);
    struct Case {
        int recognized, delraster, result;
        bool squareStays;
    };
    // The raster is deleted only when text was recognized and delraster is set; the third case
    // asks for deletion but recognizes nothing.
    for (Case c : {Case{1, 0, 0, true}, Case{1, 1, 0, false}, Case{0, 1, 24, true}}) {
        // Tens digit for recognized, ones digit for delraster.
        SCOPED_TRACE(c.recognized * 10 + c.delraster);
        Picked();
        g_textResult = c.recognized;
        reditConvertText t{};
        t.delraster = c.delraster;
        EXPECT_EQ(Cmd(REDIT_CONVERT_TEXT, &t), c.result);
        EXPECT_EQ(Black(Cur()), c.squareStays ? Union(square, bar) : bar);
    }
}

int Returns(int v) { return v; }
// Each hook's answer sits in a global, so the table below can set it through a pointer.
int g_wordInit = 0, g_touch = 0, g_init = 0, g_wordSave = 0;
int FakeWordInit(int, const char**, std::int32_t*, int, const char*) { return Returns(g_wordInit); }
int FakeTouch(const char*, const char*) { return g_touch; }
int FakeInit(std::int16_t*, int) { return g_init; }
int FakeWordSave(reditWordSave*) { return g_wordSave; }
int FakeClose(std::int32_t* id) {
    *id = -1;
    return 1;
}

TEST_F(ConvertDispatch, RecognizerResultsAreMapped) {
    RasterRecognizerHooks h;
    h.wordInit = FakeWordInit;
    h.touchInit = FakeTouch;
    h.init = FakeInit;
    h.wordSave = FakeWordSave;
    h.close = FakeClose;
    SetRasterRecognizerHooks(h);
    reditWordInit wi{};
    reditTouchInit ti{};
    reditIcrInit ii{};
    reditWordSave ws{};
    struct Case {
        int* var;
        int value;
        std::uint32_t cmd;
        void* rec;
        int result;
    };
    // The hooks differ in what means success: 0 for word init and word save, 1 for init and 3 for
    // touch init. Word init passes 5 through unchanged but maps 1 to 19.
    for (Case c : {Case{&g_wordInit, 0, REDIT_TEXT_WORD_INIT, &wi, 0}, Case{&g_wordInit, 1, REDIT_TEXT_WORD_INIT, &wi, 19},
                   Case{&g_wordInit, 5, REDIT_TEXT_WORD_INIT, &wi, 5}, Case{&g_touch, 1, REDIT_TEXT_TOUCH_INIT, &ti, 19},
                   Case{&g_touch, 2, REDIT_TEXT_TOUCH_INIT, &ti, 1}, Case{&g_touch, 3, REDIT_TEXT_TOUCH_INIT, &ti, 0},
                   Case{&g_init, 0, REDIT_TEXT_ICR_INIT, &ii, 24}, Case{&g_init, 1, REDIT_TEXT_ICR_INIT, &ii, 0},
                   Case{&g_wordSave, 1, REDIT_TEXT_WORD_SAVE, &ws, 6}, Case{&g_wordSave, 0, REDIT_TEXT_WORD_SAVE, &ws, 0}}) {
        *c.var = c.value;
        EXPECT_EQ(Cmd(c.cmd, c.rec), c.result) << c.cmd << " " << c.value;
    }
    reditIcrClose close{4};
    EXPECT_EQ(Cmd(REDIT_TEXT_ICR_CLOSE, &close), 0);
    // The hook wrote -1 through its pointer, which shows that it was given the record's own field.
    EXPECT_EQ(close.fileID, -1);
}

}  // namespace
