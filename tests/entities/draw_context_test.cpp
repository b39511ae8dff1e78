// Conversions of the draw context, its polygon regions and selection passes.
#include "entities/draw_context.h"

#include <gtest/gtest.h>

#include "entities/draw_fixture.h"

namespace tw {
namespace {

TEST(DrawContext, ConversionsTruncateAfterAddingAHalf) {
    CDrawContext ctx;
    EXPECT_EQ(ctx.m_bDrawFeedback, 1);
    EXPECT_EQ(ctx.m_bKeepColor, 0);
    EXPECT_EQ(ctx.DocToLogical({-0.7, 0}).x, 0);  // truncate(-0.2)
    // -1.7 + 0.5 = -1.2 is cut to -1, and 2.5 + 0.5 is 3.
    EXPECT_EQ(ctx.DocToLogical({-1.7, 2.5}), (gdi::Point{-1, 3}));
    ctx.m_dScaleX = 2;
    ctx.m_dScaleY = 3;
    ctx.m_rcSheet = {10, 20, 500, 400};
    ctx.m_dDotsPerUnitX = ctx.m_dDotsPerUnitY = 4;
    // x is 1.2 * 2 + 10 + 0.5 = 12.9, cut to 12, and y is 1.2 * 3 + 20 + 0.5 = 24.1, cut to 24.
    EXPECT_EQ(ctx.DocToLogical({1.2, 1.2}), (gdi::Point{12, 24}));
    EXPECT_EQ(ctx.DocToLogicalRect({1, 1, 2, 2}), (gdi::Rect{12, 23, 14, 26}));
    // The way back adds no half: (14 - 10) / 2 = 2 and (26 - 20) / 3 = 2.
    EXPECT_EQ(ctx.LogicalToDoc(14, 26).x, 2.0);
    EXPECT_EQ(ctx.LogicalToDoc(14, 26).y, 2.0);
    // Dots use their own factor in place of the scale: (14 - 10) * 4 = 16.
    EXPECT_EQ(ctx.LogicalToDots(14, 26).x, 16.0);
    // Lengths leave out the sheet origin but keep the half: 1.2 * 2 + 0.5 = 2.9, cut to 2 here and
    // kept whole by the F form.
    EXPECT_EQ(ctx.DocToLogicalLength(1.2), 2);
    EXPECT_DOUBLE_EQ(ctx.DocToLogicalLengthF(1.2), 2.9);
    EXPECT_EQ(ctx.LogicalToDocLength(5), 2.5);
    // Far beyond the device's range the points saturate.
    EXPECT_EQ(ctx.DocToLogical({1e300, 0}).x, 2147483647);
}

TEST(DrawContext, PolygonRegionsAreInDeviceUnits) {
    gdi::RecordingDc dc;
    testing::FakeView view;
    view.scroll = {100, 50};
    CDrawContext ctx;
    const CDPoint pts[] = {{200, 100}, {300, 100}, {300, 200}};
    EXPECT_EQ(ctx.CreatePolygonRgn(pts, 3), nullptr);  // no device context, no view
    ctx.m_pDC = &dc;
    ctx.m_pView = &view;
    EXPECT_EQ(ctx.CreatePolygonRgn(pts, 0), nullptr);
    struct Case {
        const char* what;
        bool printing;
        int keepColor;
        gdi::Point first;
    } cases[] = {
        {"screen: less the scroll position", false, 0, {100, 50}},
        {"printer: as they are", true, 0, {200, 100}},
        {"one-colour draw: as on a printer", false, 1, {200, 100}},
    };
    // The context and dc carry over between cases, so each round sets both switches. Only the
    // screen case takes off the scroll: (200,100) less (100,50).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dc.SetPrinting(c.printing);
        ctx.m_bKeepColor = c.keepColor;
        auto region = ctx.CreatePolygonRgn(pts, 3);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->fillMode, gdi::ALTERNATE);
        ASSERT_EQ(region->points.size(), 3u);
        EXPECT_EQ(region->points[0], c.first);
    }
}

TEST(DrawContext, SelectionPassesAndLayerFlags) {
    CDrawContext ctx;
    struct Case {
        int pass;
        int unselected, selected;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 1}, {3, 1, 1}, {-1, 1, 1}};
    // The bit 0x10000 decides, and 0x4000 is set on both sides to show that it has no say. Pass 0
    // takes the unselected, 1 and 2 the selected, while 3 and -1 let both through.
    for (const Case& c : cases) {
        ctx.m_nSelectionPass = c.pass;
        EXPECT_EQ(ctx.PassesSelectionPass(0x4000), c.unselected) << c.pass;
        EXPECT_EQ(ctx.PassesSelectionPass(0x10000 | 0x4000), c.selected) << c.pass;
    }
    // The context keeps only a pointer, so the array must outlive its use and the count must be
    // set along with it.
    const int flags[] = {1, 0};
    ctx.m_pLayerFlags = flags;
    ctx.m_nLayerFlagCount = 2;
    EXPECT_TRUE(ctx.LayerVisible(0));
    EXPECT_FALSE(ctx.LayerVisible(1));
    EXPECT_FALSE(ctx.LayerVisible(2));  // beyond the array: never read
    EXPECT_FALSE(ctx.LayerVisible(-1));
}

TEST(DrawXform, TransformsPointsAndLengths) {
    CDrawXform x;
    x.m_origin = {10, 0};
    x.m_offset = {0, 5};
    x.m_dScaleX = 2;
    // The origin comes off before scaling and the offset is added after it: (11 - 10) * 2 + 0 = 2.
    EXPECT_EQ(x.Apply({11, 0}).x, 2.0);
    EXPECT_EQ(x.Apply({11, 0}).y, 5.0);
    EXPECT_EQ(x.ScaleLength(3), 6.0);
    x.m_dScaleX = 0;  // below 1e-12: no scaling
    EXPECT_EQ(x.ScaleLength(3), 3.0);
}

}  // namespace
}  // namespace tw
