/*
 * Drives the raster editor through its single entry point, RasterEdit, with a command code and a
 * request record, and checks the return codes, the engine's images and the files written. The
 * helpers fill the records for the frequent commands; the tests then look directly into Engine(),
 * which is shared state and is therefore reset around every test. Drawing is observed through two
 * callbacks that append to g_calls. For those tests the order matters: create and draw the image,
 * install the display, which empties the record, then issue the command and compare what was
 * called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/tool_runner.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"
#include "support/fifo_guard.h"

using namespace tool_test;
using tw::raster::Engine;

namespace {

class RasterEditTest : public testing::Test {
protected:
    void SetUp() override { tw::raster::ResetEngine(); }
    void TearDown() override {
        // Disarms the write failure here as well, so a test that ends early cannot make the saves
        // of later tests fail.
        tw::fileio_testing::FailWritesAfter(-1);
        tw::raster::ResetEngine();
    }
};

// Takes the sizes as doubles, so a test can ask for half a pixel or for 5e9 columns and see the
// command refuse them.
int Create(double w, double h, double rowDpi = 200, double colDpi = 200) {
    reditCreate c{w, h, rowDpi, colDpi};
    return RasterEdit(REDIT_CREATE, &c);
}

// The angle is in radians and turns the image for writing; the image in memory keeps its
// orientation.
int Save(const std::string& path, int fmt = 10, double angle = 0) {
    reditSave s{};
    // The record starts zeroed and the copy stops one short of the array, so the name stays
    // terminated; a longer path would be cut off.
    std::strncpy(s.fn, path.c_str(), sizeof s.fn - 1);
    s.angle = angle;
    s.fmt = fmt;
    return RasterEdit(REDIT_SAVE, &s);
}

// With fmt 0 the file name can decide the format, as the .RLC case below shows; an explicit number
// overrides it.
int Load(const std::string& path, int fmt = 0) {
    reditLoad l{};
    std::strncpy(l.fn, path.c_str(), sizeof l.fn - 1);
    l.fmt = fmt;
    return RasterEdit(REDIT_LOAD, &l);
}

// Rows are packed one bit per pixel into 32-bit words, rounded up: 77 pixels need (77 + 31) / 32 =
// 3 words. The buffer is prefilled with a pattern so that a word the command fails to write shows
// up in the comparison.
std::vector<std::uint32_t> ReadRow(int row, int width) {
    std::vector<std::uint32_t> buf((width + 31) / 32, 0xDEADBEEF);
    reditRow r{row, buf.data()};
    EXPECT_EQ(RasterEdit(REDIT_READ_ROW, &r), 0);
    return buf;
}

// Takes the row by value because the record needs a writable pointer; the caller's rows stay
// untouched for comparing later. The buffer must cover the image width, for example 10 words for
// 300 pixels.
void WriteRow(int row, std::vector<std::uint32_t> buf) {
    reditRow r{row, buf.data()};
    EXPECT_EQ(RasterEdit(REDIT_WRITE_ROW, &r), 0);
}

// Makes about a quarter of the pixels black. The fixed seed gives the same picture on each run,
// and the bits beyond the width stay zero, so whole words can be compared with what ReadRow
// returns.
std::vector<std::vector<std::uint32_t>> RandomRows(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<std::uint32_t>> rows(height, std::vector<std::uint32_t>((width + 31) / 32));
    for (auto& r : rows)
        for (int x = 0; x < width; ++x)
            if (rng() % 4 == 0) r[x / 32] |= TPixelBit(x % 32);
    return rows;
}

struct Calls {
    std::vector<std::tuple<int, int, int>> runs;
    std::vector<std::pair<int, int>> colours;
    std::vector<std::string> order;  // "c" colour, "z" zoom
};
// Global because the callbacks are plain functions without a context argument, so they have
// nowhere else to record.
Calls g_calls;
// Receives one run of black pixels: a and b are its first and last canvas columns, both included.
void ZoomFn(int a, int b, int row) {
    g_calls.runs.emplace_back(a, b, row);
    if (g_calls.order.empty() || g_calls.order.back() != "z") g_calls.order.push_back("z");
}
void ColourFn(int c, int f) {
    g_calls.colours.emplace_back(c, f);
    g_calls.order.push_back("c");
}

void InstallDisplay(int rows, int cols, gExtents view) {
    reditFunction f{};
    f.zoom = ZoomFn;
    RasterEdit(REDIT_FUNCTION, &f);
    reditZoom z{view, rows, cols, 0, 0};
    RasterEdit(REDIT_ZOOM, &z);
    // The order is foreground 1, background 14, highlight 4. Tests recognise from these values
    // which image is being drawn.
    reditColor c{1, 14, 4, ColourFn};
    RasterEdit(REDIT_COLOR, &c);
    // Cleared last, so that any callback made during the setup does not count as drawing by the
    // command under test.
    g_calls = {};
}

}  // namespace

TEST_F(RasterEditTest, CreateWriteSaveCloseLoadReadGiveTheSameImage) {
    ScratchDir dir;
    // A width of 77 leaves 19 unused bits in the third word, and the two unequal resolutions given
    // to Create would reveal a swap of rows and columns.
    const int w = 77, h = 45;
    ASSERT_EQ(Create(w, h, 300, 150), 0);
    auto rows = RandomRows(w, h, 1);
    for (int y = 0; y < h; ++y) WriteRow(y, rows[y]);
    std::string path = dir.File("round.tif");
    ASSERT_EQ(Save(path), 0);
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    reditStatus st{};
    RasterEdit(REDIT_STATUS, &st);
    // The width must drop to 0 here, or the sizes checked after the load could be left over from
    // the created image.
    EXPECT_EQ(st.width, 0);
    ASSERT_EQ(Load(path), 0);
    RasterEdit(REDIT_STATUS, &st);
    EXPECT_EQ(st.width, w);
    EXPECT_EQ(st.height, h);
    EXPECT_EQ(st.rowDpi, 300);
    EXPECT_EQ(st.columnDpi, 150);
    ASSERT_TRUE(st.reader);
    const char* name = nullptr;
    // The status hands out a function that yields the name of the loaded file through a pointer.
    st.reader(0, &name);
    EXPECT_EQ(std::string(name), path);
    for (int y = 0; y < h; ++y) EXPECT_EQ(ReadRow(y, w), rows[y]) << y;
    // A second TIFF reader must accept the file without complaint. It is optional, so the test
    // still runs where the tool is not installed.
    if (HaveTool("tiffinfo")) {
        ToolResult r = RunTool({"tiffinfo", "-D", path}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
    // Companions exist after a load, the selection protected for undo.
    EXPECT_TRUE(Engine().selection());
    EXPECT_TRUE(Engine().workA());
    EXPECT_TRUE(Engine().workB());
    EXPECT_TRUE(Engine().gc);
}

TEST_F(RasterEditTest, SaveOverTheLoadedFileIsAtomic) {
    ScratchDir dir;
    std::string path = dir.File("loaded.tif");
    ASSERT_EQ(Create(300, 200), 0);
    auto rows = RandomRows(300, 200, 2);
    for (int y = 0; y < 200; ++y) WriteRow(y, rows[y]);
    ASSERT_EQ(Save(path), 0);
    ASSERT_EQ(Load(path), 0);
    std::string before = ReadAll(path);
    // Blackens row 5 (300 pixels fit in 10 words), so the image in memory now differs from the
    // file and a successful save must change its bytes.
    WriteRow(5, std::vector<std::uint32_t>(10, 0xFFFFFFFFu));
    tw::fileio_testing::FailWritesAfter(100);
    EXPECT_EQ(Save(path), REDIT_ERR_WRITE);
    tw::fileio_testing::FailWritesAfter(-1);
    // The failed save must leave the old file byte for byte as it was, although it was saving to
    // that same path.
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Save(dir.File("missing/folder/x.tif")), REDIT_ERR_FILE);
    EXPECT_EQ(Save(""), REDIT_ERR_FILE);
    // Counts the .tif files left behind: the three failed saves may not add one, so loaded.tif
    // must be the sole match.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().extension() == ".tif";
    EXPECT_EQ(files, 1);
    // And a save that works replaces it.
    ASSERT_EQ(Save(path), 0);
    EXPECT_NE(ReadAll(path), before);
}

TEST_F(RasterEditTest, SaveWritesTheSelectionMergedInAndKeepsIt) {
    ScratchDir dir;
    ASSERT_EQ(Create(40, 40), 0);
    // DrawSpanTPicture takes the row first and then the first and last column, whereas
    // TPicturePixelIsBlack takes the column before the row. The span in row 2 is therefore tested
    // as (5, 2).
    DrawSpanTPicture(Engine().current(), 1, 0, 9, 1);
    DrawSpanTPicture(Engine().selection(), 2, 5, 14, 1);  // lifted out by a pick
    TPicture* sel = Engine().selection();
    std::string path = dir.File("merged.tif");
    ASSERT_EQ(Save(path), 0);
    // Merging may happen in the written file but not in the engine: the selection stays the same
    // object with its pixels, and the current image does not gain them.
    EXPECT_EQ(Engine().selection(), sel);
    EXPECT_TRUE(TPicturePixelIsBlack(sel, 5, 2));
    EXPECT_FALSE(TPicturePixelIsBlack(Engine().current(), 5, 2));
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    TPicture* back = rastImportImage(f, 0);
    ASSERT_TRUE(back);
    EXPECT_TRUE(TPicturePixelIsBlack(back, 0, 1));
    EXPECT_TRUE(TPicturePixelIsBlack(back, 14, 2));
    // An image returned by rastImportImage belongs to the test, not to the engine, so it is freed
    // here.
    rastFreeImage(back);

    // Turned for writing only.
    ASSERT_EQ(Save(path, 10, std::acos(-1.0) / 2), 0);
    EXPECT_EQ(Engine().current()->rows, 40);
    tw::PosixFile g(path, tw::PosixFile::ReadOnly);
    TPicture* turned = rastImportImage(g, 0);
    ASSERT_TRUE(turned);
    // The quarter turn sends column x, row y to column y, row 39 - x, so the span in row 1 becomes
    // a vertical line in column 1.
    EXPECT_TRUE(TPicturePixelIsBlack(turned, 1, 39));  // (0, 1) -> (1, 39)
    rastFreeImage(turned);
}

TEST_F(RasterEditTest, LoadChecksAndDefaults) {
    ScratchDir dir;
    EXPECT_EQ(Load(dir.File("none.tif")), REDIT_ERR_FILE);
    EXPECT_EQ(Load(""), REDIT_ERR_FILE);
    std::string rlc = dir.File("DRAWING.RLC");
    {
        // The block ends the file object's life before the engine opens the same path.
        TPicture* p = rastAllocImage(10, 10);
        tw::PosixFile f(rlc, tw::PosixFile::CreateTruncate);
        rastExportImage(f, p, RAST_FMT_TIFF);  // a TIFF, but the name asks for format 7
        rastFreeImage(p);
    }
    ASSERT_EQ(Create(20, 20), 0);
    TPicture* kept = Engine().current();
    // The file opens without trouble, so the mismatch between its content and the format taken
    // from its name is a read error, not a file error.
    EXPECT_EQ(Load(rlc), REDIT_ERR_READ);
    EXPECT_EQ(Engine().current(), kept);  // a failed load keeps the image in memory
    EXPECT_EQ(Load(rlc, 10), 0);          // explicit TIFF format reads it

    // A file without resolution gets the defaults last set.
    std::string plain = dir.File("nores.bmp");
    {
        TPicture* p = rastAllocImage(10, 10);
        tw::PosixFile f(plain, tw::PosixFile::CreateTruncate);
        rastExportImage(f, p, RAST_FMT_BMP);
        rastFreeImage(p);
    }
    // 300 by 150 differs from the 200 by 200 used by Create above, so the values checked below
    // cannot come from that image.
    reditDefaults d{300, 150};
    RasterEdit(REDIT_SET_DEFAULTS, &d);
    ASSERT_EQ(Load(plain), 0);
    reditStatus st{};
    RasterEdit(REDIT_STATUS, &st);
    EXPECT_EQ(st.rowDpi, 300);
    EXPECT_EQ(st.columnDpi, 150);
}

// Damaged image data is a read warning with the part read loaded; a coding
// that cannot be decoded, a picture beyond the memory budget and anything
// that is not a regular file are refused and leave the images as they were.
TEST_F(RasterEditTest, LoadWarnsOfDamageAndRefusesWhatItCannotRead) {
    auto fixture = [](const char* name) { return std::string(TW_TEST_DATA_DIR) + "/raster/import/" + name; };
    // Unlike the refusals that follow, a warning does replace the current image; the test keeps
    // its pointer to prove that they do not.
    ASSERT_EQ(Load(fixture("strip_past_end.tif")), REDIT_ERR_READ_WARNING);
    TPicture* loaded = Engine().current();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->columns, 64);
    EXPECT_TRUE(TPicturePixelIsBlack(loaded, 5, 0));     // the first strips are there
    EXPECT_FALSE(TPicturePixelIsBlack(loaded, 5, 23));   // the last one is not

    EXPECT_EQ(Load(fixture("unknown_compression.tif")), REDIT_ERR_READ);
    EXPECT_EQ(Load(fixture("grey_bomb.tif")), REDIT_ERR_MEMORY);
    ScratchDir dir;
    std::ifstream in(fixture("drawing.tif"), std::ios::binary);
    std::vector<std::uint8_t> drawing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pipe is set up with the bytes of a drawing file, so the refusal concerns the kind of
    // file rather than its content.
    test_support::FifoGuard fifo(dir.File("fifo.tif"), drawing);
    ASSERT_TRUE(fifo.Made());
    EXPECT_EQ(Load(fifo.Path()), REDIT_ERR_FILE);
    EXPECT_EQ(Load(dir.path()), REDIT_ERR_FILE);
    // The same pointer after four refused loads shows that the image was neither replaced nor
    // reallocated.
    EXPECT_EQ(Engine().current(), loaded);
}

TEST_F(RasterEditTest, CreateAndStatusEdges) {
    EXPECT_EQ(Create(0.5, 10), REDIT_ERR_CREATE);
    EXPECT_EQ(Create(10, 10, 0, 200), REDIT_ERR_CREATE);
    // 5e9 does not fit a 32-bit int, so the size has to be checked while it is still a double;
    // converting it first would be undefined.
    EXPECT_EQ(Create(5e9, 10), REDIT_ERR_CREATE);
    // Starts with non-zero fields, so the zero sum below proves that the command overwrote them
    // although there is no image.
    reditStatus st{1, 2, 3, 4, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    EXPECT_EQ(st.width + st.height + st.rowDpi + st.columnDpi, 0);
    EXPECT_EQ(Save("x.tif"), REDIT_ERR_NO_IMAGE);
}

TEST_F(RasterEditTest, BoundsAreTileAlignedAndLimitedToTheImage) {
    ASSERT_EQ(Create(50, 1000), 0);
    reditBounds b{};
    RasterEdit(REDIT_BOUNDS, &b);
    EXPECT_EQ(b.current.xmin + b.current.ymin + b.current.xmax + b.current.ymax, 0);
    // One pixel at column 40, row 70 widens to its 32-pixel tile: columns 32 to 63 and rows 64 to
    // 95. The image is 50 wide, so xmax is cut to 49, while 95 lies well within the 1000 rows.
    DrawSpanTPicture(Engine().current(), 70, 40, 40, 1);
    RasterEdit(REDIT_BOUNDS, &b);
    EXPECT_EQ(b.current.xmin, 32);
    EXPECT_EQ(b.current.ymin, 64);
    EXPECT_EQ(b.current.xmax, 49);
    EXPECT_EQ(b.current.ymax, 95);
    EXPECT_EQ(b.selection.xmax, 0);
}

TEST_F(RasterEditTest, RoundedSquareRootAndLineWidth) {
    // The pairs sit on both sides of a rounding step: the root of 12 is 3.46 and gives 3, that of
    // 13 is 3.61 and gives 4. A negative argument is taken by its magnitude, so -16 gives 4.
    for (auto [n, r] : {std::pair{0L, 0L}, {1L, 1L}, {2L, 1L}, {3L, 2L}, {12L, 3L}, {13L, 4L}, {-16L, 4L}, {200L, 14L}})
        EXPECT_EQ(RoundedSqrt(n), r) << n;

    ASSERT_EQ(Create(200, 200, 100, 100), 0);
    FillRectangleTPicture(Engine().current(), 50, 20, 52, 180, 1);  // vertical line 3 wide
    reditZoom z{{0, 0, 199, 199}, 200, 200, 0, 0};
    RasterEdit(REDIT_ZOOM, &z);
    // The point lies 8 columns to the right of the line, whose last column is 52, so the command
    // has to find the line near the point.
    reditPointQuery q{{60, 100}, 0};
    ASSERT_EQ(RasterEdit(REDIT_LINE_WIDTH, &q), 0);
    EXPECT_EQ(q.result, 3);

    ClearTPicture(Engine().current());
    // The width is measured across the line, not along the row: 4 columns at 45 degrees are 4 x
    // 0.707 = 2.83 pixels, which rounds to 3.
    for (int k = 0; k < 150; ++k) DrawSpanTPicture(Engine().current(), 20 + k, 20 + k, 23 + k, 1);  // 45 degrees, 4 across
    q = {{90.5, 85}, 0};
    ASSERT_EQ(RasterEdit(REDIT_LINE_WIDTH, &q), 0);
    EXPECT_EQ(q.result, 3);

    ClearTPicture(Engine().current());
    // Once every pixel is white there is no line to measure, and the command answers with the
    // no-image code although an image exists.
    EXPECT_EQ(RasterEdit(REDIT_LINE_WIDTH, &q), REDIT_ERR_NO_IMAGE);
}

TEST_F(RasterEditTest, UnknownAndEmptyCodesChangeNothing) {
    ASSERT_EQ(Create(30, 30), 0);
    // Keeps the four image pointers. Each code runs with a null record, so it must return 0
    // without reading one and without exchanging or replacing an image.
    TPicture* images[4];
    std::copy(std::begin(Engine().images), std::end(Engine().images), images);
    for (std::uint32_t code : {0u, 1u, 18u, 20u, 24u, 40u, 43u, 44u, 60u, 65u, 83u, 106u, 1000u}) {
        EXPECT_EQ(RasterEdit(code, nullptr), 0) << code;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Engine().images[i], images[i]) << code;
    }
}

TEST_F(RasterEditTest, DisabledEngineServesOnlyTheReducedCommands) {
    ScratchDir dir;
    ASSERT_EQ(Create(30, 30), 0);
    DrawSpanTPicture(Engine().current(), 3, 3, 9, 1);
    // Disabling returns 1 rather than 0. It drops the selection and work image A but keeps the
    // current image, which can still be saved and closed.
    EXPECT_EQ(RasterEdit(REDIT_DISABLE, nullptr), 1);
    EXPECT_EQ(Engine().selection(), nullptr);
    EXPECT_EQ(Engine().workA(), nullptr);
    TPicture* current = Engine().current();
    std::string other = dir.File("other.tif");
    {
        TPicture* p = rastAllocImage(5, 5);
        tw::PosixFile f(other, tw::PosixFile::CreateTruncate);
        rastExportImage(f, p, RAST_FMT_TIFF);
        rastFreeImage(p);
    }
    // Load and Create report success here without doing anything, so the return code alone does
    // not tell a caller that a new image exists; the unchanged pointer does.
    EXPECT_EQ(Load(other), 0);
    EXPECT_EQ(Engine().current(), current);
    EXPECT_EQ(Create(10, 10), 0);
    EXPECT_EQ(Engine().current(), current);
    std::string path = dir.File("saved.tif");
    ASSERT_EQ(Save(path), 0);
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    TPicture* back = rastImportImage(f, 0);
    ASSERT_TRUE(back);
    EXPECT_TRUE(TPicturePixelIsBlack(back, 9, 3));
    rastFreeImage(back);
    // Colours in the reduced form store -1 like any value.
    reditColor c{-1, -1, 5, nullptr};
    RasterEdit(REDIT_COLOR, &c);
    EXPECT_EQ(Engine().foreground, -1);
    EXPECT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_EQ(Engine().current(), nullptr);
}

TEST_F(RasterEditTest, RedrawAtOneToOneGivesTheImageRuns) {
    const int w = 90, h = 50;
    ASSERT_EQ(Create(w, h), 0);
    auto rows = RandomRows(w, h, 3);
    for (int y = 0; y < h; ++y) WriteRow(y, rows[y]);
    // The view covers the whole image and the canvas has one pixel for each image pixel, so the
    // runs must match the rows exactly, including their order.
    InstallDisplay(h, w, {0, 0, w, h});
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    std::vector<std::tuple<int, int, int>> expect;
    for (int y = 0; y < h; ++y) {
        int start = -1;
        // Goes one step past the last column, where black is false by definition, so a run
        // touching the right edge is closed too. Runs end at x - 1 because both ends are included.
        for (int x = 0; x <= w; ++x) {
            bool black = x < w && (rows[y][x / 32] & TPixelBit(x % 32));
            if (black && start < 0) start = x;
            if (!black && start >= 0) {
                expect.emplace_back(start, x - 1, y);
                start = -1;
            }
        }
    }
    EXPECT_EQ(g_calls.runs, expect);
    ASSERT_FALSE(g_calls.colours.empty());
    EXPECT_EQ(g_calls.colours[0], std::make_pair(1, 1));

    // Half size: the runs cover what a reference reduction covers.
    InstallDisplay(h / 2, w / 2, {0, 0, w, h});
    RasterEdit(REDIT_REDRAW, nullptr);
    std::vector<std::string> got(h / 2, std::string(w / 2, '.')), ref = got;
    for (auto [a, b, row] : g_calls.runs)
        for (int x = a; x <= b; ++x) got[row][x] = '#';
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x / 32] & TPixelBit(x % 32)) ref[y / 2][x / 2] = '#';
    EXPECT_EQ(got, ref);
}

TEST_F(RasterEditTest, ColourZoomAndDisplaySwitch) {
    ASSERT_EQ(Create(20, 20), 0);
    DrawSpanTPicture(Engine().current(), 3, 3, 9, 1);
    InstallDisplay(20, 20, {0, 0, 20, 20});
    // In the normal form -1 keeps a colour and a null function keeps the callback, so the
    // highlight is all that changes.
    reditColor keep{-1, -1, 5, nullptr};
    RasterEdit(REDIT_COLOR, &keep);
    EXPECT_EQ(Engine().foreground, 1);
    EXPECT_EQ(Engine().background, 14);
    EXPECT_EQ(Engine().highlight, 5);
    EXPECT_EQ(Engine().colourFn, &ColourFn);

    // Canvas without rows: no display, but the colours are still announced.
    reditZoom none{{0, 0, 20, 20}, 0, 20, 0, 0};
    RasterEdit(REDIT_ZOOM, &none);
    g_calls = {};
    RasterEdit(REDIT_REDRAW, nullptr);
    EXPECT_TRUE(g_calls.runs.empty());
    EXPECT_FALSE(g_calls.colours.empty());

    // Display switched off by REDIT_LAYER: nothing is called at all.
    reditZoom full{{0, 0, 20, 20}, 20, 20, 0, 0};
    RasterEdit(REDIT_ZOOM, &full);
    RasterEdit(REDIT_LAYER, nullptr);
    g_calls = {};
    RasterEdit(REDIT_REDRAW, nullptr);
    RasterEdit(REDIT_DRAW_CURRENT, nullptr);
    EXPECT_TRUE(g_calls.runs.empty());
    EXPECT_TRUE(g_calls.colours.empty());
    // The command is a toggle. Switching the display back on also redraws at once, which is why
    // runs appear without a REDIT_REDRAW.
    RasterEdit(REDIT_LAYER, nullptr);
    EXPECT_FALSE(g_calls.runs.empty());

    // Code 104 without a pick only sets the colours.
    g_calls = {};
    RasterEdit(REDIT_DRAW_SELECTION, nullptr);
    EXPECT_TRUE(g_calls.runs.empty());
    EXPECT_EQ(g_calls.colours.size(), 1u);
}

TEST_F(RasterEditTest, RedrawInAPickPhaseDrawsCurrentThenSelectionInHighlight) {
    ASSERT_EQ(Create(20, 20), 0);
    DrawSpanTPicture(Engine().current(), 3, 3, 9, 1);
    DrawSpanTPicture(Engine().selection(), 10, 2, 4, 1);
    InstallDisplay(20, 20, {0, 0, 20, 20});
    Engine().phaseOpen = true;  // as two window picks in add mode leave it
    Engine().pickMode = tw::raster::kModeAdd;
    Engine().pickCount = 2;
    Engine().lastPickCommand = REDIT_WINDOW;
    RasterEdit(REDIT_REDRAW, nullptr);
    ASSERT_GE(g_calls.colours.size(), 2u);
    // Colour 1 is the foreground and 4 the highlight set by InstallDisplay. The run in row 3 comes
    // from the current image and must precede the run in row 10 from the selection.
    EXPECT_EQ(g_calls.colours[0].first, 1);
    EXPECT_EQ(g_calls.colours[1].first, 4);
    ASSERT_EQ(g_calls.runs.size(), 2u);
    EXPECT_EQ(std::get<2>(g_calls.runs[0]), 3);
    EXPECT_EQ(std::get<2>(g_calls.runs[1]), 10);
}

TEST_F(RasterEditTest, EngineLayerTable) {
    // Choosing layer 2 in an empty table grows it to three slots, 0 to 2, and the image created
    // next goes into slot 2.
    reditLayerNumber n{2};
    ASSERT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &n), 0);
    EXPECT_EQ(Engine().layers.size(), 3u);
    ASSERT_EQ(Create(40, 30, 300, 300), 0);
    TPicture* first = Engine().current();
    n.layer = 0;
    RasterEdit(REDIT_SET_CUR_RAST_LAYER, &n);
    EXPECT_EQ(Engine().current(), nullptr);
    ASSERT_EQ(Create(10, 10), 0);
    reditLayerStatus st{};
    // layerNum is both input and output: the query goes in with 0 and comes back with 2,
    // describing the 40-wide image there and not the 10-wide one in slot 0.
    st.layerNum = 0;
    EXPECT_EQ(RasterEdit(REDIT_LAYER_STATUS, &st), 1);
    EXPECT_EQ(st.layerNum, 2);
    EXPECT_EQ(st.imageWidth, 40);
    n.layer = 2;
    RasterEdit(REDIT_SET_CUR_RAST_LAYER, &n);
    // The same pointer returns, so switching layers parks the images instead of copying them.
    EXPECT_EQ(Engine().current(), first);
    EXPECT_TRUE(Engine().selection());
    // Closing empties slot 2, and slot 1 never held an image. Both go, while slot 0 stays because
    // it still holds the 10 x 10 image.
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_EQ(Engine().layers.size(), 1u);  // trailing empty slots go
}

TEST_F(RasterEditTest, ZoomSelectionShowsTheSelectionAtTheGivenResolutionAndPutsItBack) {
    ASSERT_EQ(Create(40, 30, 200, 200), 0);
    DrawSpanTPicture(Engine().current(), 1, 0, 5, 1);
    DrawSpanTPicture(Engine().selection(), 29, 0, 39, 1);  // the last row, full width
    InstallDisplay(30, 40, {0, 0, 40, 30});
    // 400 against the image's 200 dots per inch doubles both directions.
    reditZoomSelection z{400, 400, ZoomFn};
    EXPECT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), 0);  // no pick: nothing
    EXPECT_TRUE(g_calls.runs.empty());

    // Sets up by hand the state of an open add-mode pick with one counted step; without it the
    // same command has just drawn nothing.
    Engine().phaseOpen = true;
    Engine().pickMode = tw::raster::kModeAdd;
    Engine().pickCount = 1;
    Engine().lastPickCommand = REDIT_WINDOW;
    Engine().lastPickMode = tw::raster::kModeAdd;
    g_calls = {};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), 0);
    EXPECT_FALSE(Engine().phaseOpen);
    // The selection at twice its resolution: a canvas of 80 x 60, the last
    // row's run covering canvas rows 58 and 59 across all 80 columns.
    ASSERT_GE(g_calls.runs.size(), 2u);
    auto [a, b, row] = g_calls.runs.back();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 79);
    EXPECT_EQ(row, 59);
    // Put back: the current image holds the selection again, which keeps it.
    EXPECT_TRUE(TPicturePixelIsBlack(Engine().current(), 20, 29));
    EXPECT_TRUE(TPicturePixelIsBlack(Engine().selection(), 20, 29));
}

TEST_F(RasterEditTest, SegmentSizeIsTheLargerExtentOfTheSegmentAtThePoint) {
    ASSERT_EQ(Create(200, 100), 0);
    // Columns 20 to 89 make 70 and rows 40 to 42 make 3, both ends included, so the larger extent
    // is 70.
    FillRectangleTPicture(Engine().current(), 20, 40, 89, 42, 1);  // 70 x 3
    reditZoom z{{0, 0, 199, 99}, 100, 200, 0, 0};
    RasterEdit(REDIT_ZOOM, &z);
    reditPointQuery q{{50, 41}, 0};
    ASSERT_EQ(RasterEdit(REDIT_SEGMENT_SIZE, &q), 0);
    EXPECT_EQ(q.result, 70);
    EXPECT_TRUE(TPicturePixelIsBlack(Engine().workA(), 50, 41));  // A keeps the segment
    EXPECT_TRUE(TPicturePixelIsBlack(Engine().current(), 50, 41));
    // This point is 61 columns and 48 rows away from the rectangle; no segment is found there,
    // which is an error rather than a size of 0.
    reditPointQuery far{{150, 90}, 0};
    EXPECT_EQ(RasterEdit(REDIT_SEGMENT_SIZE, &far), REDIT_ERR_EMPTY);
}
