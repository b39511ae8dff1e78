// The raster-operation primitives: what they draw, and that the pen and the
// operation come back.
#include "entities/rop_draw.h"

#include <gtest/gtest.h>

#include "entities/draw_fixture.h"

namespace tw {
namespace {

using testing::Count;
using testing::Only;
using Calls = std::vector<std::string>;

// Drives the raster-operation drawing calls against a recording device context and compares the
// calls it logged. Each test starts with a fresh context, and its log is cleared wherever a second
// drawing must be judged alone. Filtering the log by call name keeps the expectations independent
// of other calls, such as pen selection.
const gdi::Pen kXor{gdi::PS_DOT, 0, gdi::RGB(255, 0, 0)};

TEST(RopDraw, PenAndOperationAreRestoredAndPrintersCopy) {
    gdi::RecordingDc dc;
    const gdi::Pen before = dc.GetCurrentPen();
    DrawLineRop(dc, 1, 2, 3, 4, gdi::R2_NOTXORPEN, kXor);
    EXPECT_EQ(Only(dc, {"SetROP2", "MoveTo", "LineTo"}),
              (Calls{"SetROP2(10)", "MoveTo(1,2)", "LineTo(3,4)", "SetROP2(13)"}));
    EXPECT_EQ(dc.GetCurrentPen(), before);
    dc.SetPrinting(true);
    dc.ClearCalls();
    DrawRectRop(dc, 0, 0, 5, 6, gdi::R2_NOTXORPEN, kXor);
    // NOTXORPEN was requested, yet the first operation is 13: while printing, the copy operation
    // replaces it. The outline repeats its first corner to close.
    EXPECT_EQ(Only(dc, {"SetROP2", "Polyline"}), (Calls{"SetROP2(13)", "Polyline(0,0 5,0 5,6 0,6 0,0)", "SetROP2(13)"}));
}

TEST(RopDraw, MarksSegmentsAndTheGridFigure) {
    const gdi::Point p[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    struct Case {
        int kind, count;
        // With a count of 2, kinds 1, 2, 10 and 4 still draw a single line, and kind 7 draws none.
        long lines;
    } cases[] = {{0, 2, 3}, {5, 1, 1}, {6, 2, 3}, {1, 2, 1}, {2, 2, 1}, {10, 2, 1},
                 {3, 2, 2}, {3, 1, 1}, {4, 2, 1}, {7, 2, 0}};
    for (const Case& c : cases) {
        gdi::RecordingDc dc;
        DrawMarkRop(dc, c.kind, c.count, p, gdi::R2_COPYPEN, kXor);
        EXPECT_EQ(Count(dc, "LineTo"), c.lines) << c.kind << "," << c.count;
    }
    gdi::RecordingDc dc;
    DrawSegmentsRop(dc, 2, p, gdi::R2_COPYPEN, kXor);
    EXPECT_EQ(Only(dc, {"MoveTo", "LineTo"}), (Calls{"MoveTo(0,0)", "LineTo(1,0)", "MoveTo(0,0)", "LineTo(3,0)"}));
    gdi::Point figure[21];
    for (int i = 0; i < 21; ++i) figure[i] = {i, 0};
    dc.ClearCalls();
    DrawGridFigureRop(dc, figure, gdi::R2_COPYPEN, kXor);
    EXPECT_EQ(Count(dc, "MoveTo"), 6);
    // One term for each of the six MoveTo strokes, 17 lines in all.
    EXPECT_EQ(Count(dc, "LineTo"), 6 + 1 + 1 + 6 + 2 + 1);
}

TEST(RopDraw, EllipticArcs) {
    gdi::RecordingDc dc;
    // Equal start and end points mean a full turn, not an empty arc: 360 / 5 = 72 lines.
    DrawEllipticArcRop(dc, {100, 100}, {150, 100}, {150, 100}, 50, 20, 0, gdi::R2_NOTXORPEN, kXor);
    EXPECT_EQ(Count(dc, "LineTo"), 72);  // the whole ellipse in 5 degree steps
    EXPECT_EQ(Only(dc, {"LineTo"}).back(), "LineTo(150,100)");
    dc.ClearCalls();
    // A quarter on the screen's y-down axes: from +x to +y.
    DrawEllipticArcRop(dc, {100, 100}, {150, 100}, {100, 120}, 50, 20, 0, gdi::R2_NOTXORPEN, kXor);
    // 90 / 5 = 18 steps.
    EXPECT_EQ(Count(dc, "LineTo"), 18);
    EXPECT_EQ(Only(dc, {"LineTo"}).back(), "LineTo(100,120)");
}

TEST(RopDraw, FilledPolygonsCopyAndPutTheBrushBack) {
    gdi::RecordingDc dc;
    const gdi::Point p[3] = {{0, 0}, {9, 0}, {0, 9}};
    const gdi::Brush before = dc.GetCurrentBrush();
    FillPolygonPen(dc, 3, p, kXor, gdi::Brush::Solid(gdi::RGB(1, 1, 1)));
    EXPECT_EQ(Only(dc, {"SetROP2", "Polygon"}), (Calls{"SetROP2(13)", "Polygon(0,0 9,0 0,9)", "SetROP2(13)"}));
    EXPECT_EQ(dc.GetCurrentBrush(), before);
}

}  // namespace
}  // namespace tw
