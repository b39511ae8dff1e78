#include "platform/gdi/deferred_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/bitmap_surface.h"

namespace tw::gdi {
namespace {

// Draws with pens, brushes, raster operations, a clip and a moved origin.
void DrawScene(Dc& dc) {
    dc.SelectPen(Pen{PS_SOLID, 3, RGB(0, 0, 0)});
    dc.MoveTo(2, 3);
    dc.LineTo(40, 9);
    const std::vector<Point> runs = {{1, 20}, {30, 20}, {5, 22}, {50, 22}, {7, 24}, {7, 24}};
    dc.LineSegments(runs);
    dc.SetROP2(R2_NOT);
    dc.PatBlt(10, 0, 8, 30, DSTINVERT);
    dc.SelectBrush(Brush::Solid(RGB(0, 0, 0)));
    dc.FillRect({44, 2, 60, 12}, Brush::Solid(RGB(0, 0, 0)));
    dc.SetViewportOrg(3, 5);
    dc.IntersectClipRect(0, 0, 50, 30);
    dc.SetROP2(R2_COPYPEN);
    dc.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 0)});
    const std::vector<Point> zigzag = {{0, 30}, {10, 25}, {20, 30}, {30, 25}, {70, 30}};
    dc.Polyline(zigzag);
    dc.Rectangle(20, 26, 34, 34);
    dc.Ellipse(36, 24, 52, 36);
    dc.MoveTo(60, 1);
}

// What a DeferredDc keeps, drawn on another Dc later, gives the pixels and
// leaves the state that drawing on that Dc straight away does.
TEST(DeferredDc, ReplayedDrawsGiveThePixelsAndTheStateOfDrawingStraight) {
    Dib straight = Dib::Make(64, 40, 1), replayed = Dib::Make(64, 40, 1);
    for (Dib* d : {&straight, &replayed}) d->palette = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};
    auto direct = MakeMonoSurface(straight), later = MakeMonoSurface(replayed);
    ASSERT_TRUE(direct && later);
    DrawScene(direct->GetDc());
    DeferredDc kept(later->GetDc());
    DrawScene(kept);
    ASSERT_TRUE(kept.Replay(later->GetDc()));
    ASSERT_TRUE(direct->Flush() && later->Flush());
    EXPECT_NE(std::count(straight.bits.begin(), straight.bits.end(), 0), static_cast<long>(straight.bits.size()));
    EXPECT_EQ(replayed.bits, straight.bits);
    const Dc& a = direct->GetDc();
    const Dc& b = later->GetDc();
    EXPECT_EQ(b.GetCurrentPosition(), a.GetCurrentPosition());
    EXPECT_EQ(b.GetCurrentPen().width, a.GetCurrentPen().width);
    EXPECT_EQ(b.GetROP2(), a.GetROP2());
    EXPECT_EQ(b.GetViewportOrg(), a.GetViewportOrg());
    EXPECT_EQ(b.GetClipBox(), a.GetClipBox());
}

// A text that moves the current position by its own width cannot be kept:
// the replay refuses and draws nothing.
TEST(DeferredDc, ATextMovingThePositionIsRefused) {
    Dib d = Dib::Make(16, 16, 1);
    auto surface = MakeMonoSurface(d);
    ASSERT_TRUE(surface);
    DeferredDc kept(surface->GetDc());
    kept.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 0)});
    kept.MoveTo(0, 0);
    kept.LineTo(15, 15);
    kept.SetTextAlign(TA_UPDATECP);
    kept.TextOut(0, 0, "A");
    EXPECT_FALSE(kept.Replay(surface->GetDc()));
    EXPECT_EQ(surface->GetDc().GetCurrentPosition(), (Point{0, 0}));
}

}  // namespace
}  // namespace tw::gdi
