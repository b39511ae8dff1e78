// Shapes drawn into the raster outside a pick phase, and the scaled
// selection written to a file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine_fixture.h"
#include "raster/rasterize_commands.h"

namespace {

using engine_test::EngineTest;
using engine_test::Pixels;
namespace fs = std::filesystem;

// Adds the commands these tests repeat. Begin must come before the shapes, and REDIT_END_RASTERIZE
// puts the shapes into the current image.
class Rasterize : public EngineTest {
protected:
    // Colour 1 draws black pixels and 0 draws white ones, so with 0 a shape erases.
    int Begin(int colour) {
        reditBeginRasterize b{colour};
        return Cmd(REDIT_BEGIN_RASTERIZE, &b);
    }
    int Line(double x1, double y1, double x2, double y2, int width) {
        reditLinePick l{};
        l.source = {x1, y1, x2, y2};
        l.width = width;
        return Cmd(REDIT_LINE, &l);
    }
};

TEST_F(Rasterize, BlackShapesGoIntoTheImageAndStayInTheSelection) {
    Create(60, 40);
    Fill(Cur(), 59, 39, 59, 39);  // not blank: the shapes are put back into it
    ASSERT_EQ(Begin(1), 0);
    ASSERT_EQ(Line(5, 5, 30, 5, 0), 0);
    reditCirclePick c{};
    // Centre (40, 20) and radius 8 put the right edge at column 48; the check below also accepts
    // 47 to allow for rounding. The centre must stay white because the circle is drawn as an
    // outline.
    c.source = {40, 20, 8};
    c.width = 1;
    ASSERT_EQ(Cmd(REDIT_CIRCLE, &c), 0);
    ASSERT_EQ(Cmd(REDIT_END_RASTERIZE), 0);
    Pixels cur = Black(Cur());
    // A width of 0 draws one pixel wide.
    EXPECT_TRUE(cur.count({5, 5}) && cur.count({30, 5}));
    EXPECT_FALSE(cur.count({15, 4}) || cur.count({15, 6}));
    EXPECT_TRUE(cur.count({48, 20}) || cur.count({47, 20}));
    EXPECT_FALSE(cur.count({40, 20}));
    Pixels sel = Black(Sel());
    EXPECT_TRUE(sel.count({5, 5}));
}

TEST_F(Rasterize, WhitePolygonErasesItsArea) {
    Create(40, 40);
    Fill(Cur(), 0, 0, 39, 39);
    ASSERT_EQ(Begin(0), 0);
    // The polygon lists its four corners without repeating the first, so closing it is left to the
    // command. The points checked at (5, 5) and (25, 15) lie outside and must stay black.
    gPoint pts[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    gPgon pg{{10, 10, 20, 20}, 4, 0, 0, pts};
    ASSERT_EQ(Cmd(REDIT_POLYGON, &pg), 0);
    ASSERT_EQ(Cmd(REDIT_END_RASTERIZE), 0);
    Pixels cur = Black(Cur());
    EXPECT_FALSE(cur.count({15, 15}));
    EXPECT_TRUE(cur.count({5, 5}));
    EXPECT_TRUE(cur.count({25, 15}));
}

TEST_F(Rasterize, PolygonWithAnIslandLeavesTheInnerSquareWhite) {
    Create(100, 100);
    ASSERT_EQ(Begin(1), 0);
    // Two closed rings share one point list, and each ends by repeating its first point. The area
    // between them is filled: (20, 20) lies between the outer edge at 10 and the inner edge at 30,
    // while (50, 50) is inside the island.
    gPoint pts[10] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10},
                      {30, 30}, {70, 30}, {70, 70}, {30, 70}, {30, 30}};
    gPgon pg{{10, 10, 90, 90}, 10, 0, 0, pts};
    ASSERT_EQ(Cmd(REDIT_POLYGON_ISLANDS, &pg), 0);
    ASSERT_EQ(Cmd(REDIT_END_RASTERIZE), 0);
    Pixels cur = Black(Cur());
    EXPECT_TRUE(cur.count({20, 20}));
    EXPECT_TRUE(cur.count({80, 50}));
    EXPECT_FALSE(cur.count({50, 50}));
    EXPECT_FALSE(cur.count({95, 50}));
}

TEST_F(Rasterize, QuarterTurnedScaledSelectionIsSavedTurned) {
    Create(300, 300);
    reditScaleSelection s{};
    s.window = {0, 0, 100, 200};
    s.scanline = s.pixel = 1;
    s.rowDpi = s.columnDpi = 200;
    s.nrows = 100;
    s.ncols = 200;
    s.angle = 1.5707963267948966;
    ASSERT_EQ(Cmd(REDIT_SCALE_SELECTION, &s), 0);
    // Work image A holds the selection upright, 200 rows by 100 columns. The turn is applied when
    // it is saved, so the file comes out 200 wide and 100 long.
    TPicture* a = tw::raster::Engine().workA();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rows, 200);
    EXPECT_EQ(a->columns, 100);
    // Shapes now go into the scaled image.
    ASSERT_EQ(Line(10, 10, 10, 150, 1), 0);
    EXPECT_TRUE(TPicturePixelIsBlack(a, 10, 100));
    EXPECT_FALSE(TPicturePixelIsBlack(Cur(), 10, 100));

    // The process id in the name keeps test processes running at the same time from writing to one
    // file.
    fs::path out = fs::temp_directory_path() / ("tw-scaled-" + std::to_string(getpid()) + ".tif");
    reditSaveSelection save{};
    std::snprintf(save.fn, sizeof save.fn, "%s", out.c_str());
    save.fmt = RAST_FMT_TIFF;
    ASSERT_EQ(Cmd(REDIT_SAVE_SELECTION, &save), 0);
    ASSERT_TRUE(fs::exists(out));
    if (std::system("command -v tiffinfo >/dev/null 2>&1") == 0) {
        std::string info;
        if (FILE* p = popen(("tiffinfo '" + out.string() + "' 2>&1").c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p)) info += buf;
            pclose(p);
        }
        EXPECT_NE(info.find("Image Width: 200 Image Length: 100"), std::string::npos) << info;
    }
    fs::remove(out);
    // A fresh A like the current image afterwards.
    EXPECT_EQ(tw::raster::Engine().workA()->rows, 300);
}

TEST_F(Rasterize, ScaledSelectionRefusesEmptyWindowsAndUnwritableFiles) {
    Create(50, 50);
    reditScaleSelection s{};
    // The window runs from column 5 to column 5, so it has no width that could be scaled to the
    // canvas.
    s.window = {5, 5, 5, 30};
    s.fit = 1;
    s.nrows = s.ncols = 10;
    EXPECT_EQ(Cmd(REDIT_SCALE_SELECTION, &s), REDIT_ERR_SCALE_SELECTION);
    reditSaveSelection save{};
    EXPECT_EQ(Cmd(REDIT_SAVE_SELECTION, &save), REDIT_ERR_FILE);
    std::snprintf(save.fn, sizeof save.fn, "/nonexistent-folder/x.tif");
    EXPECT_EQ(Cmd(REDIT_SAVE_SELECTION, &save), REDIT_ERR_FILE);
}

}  // namespace
