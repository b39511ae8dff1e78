/*
 * Checks the drawing state that a RecordingDc keeps: selected objects and modes, the stack of
 * saved states, the viewport origin and the clip. Calls that change a setting answer the old
 * value, which lets a caller put it back. The clip is held in device units and GetClipBox turns it
 * into logical ones, so moving the origin changes the answer but not the clipped area. The last
 * test also reads the text log of calls.
 */
#include "platform/gdi/recording_dc.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tw::gdi {
namespace {

TEST(DcState, SelectAndSetCallsAnswerThePreviousValue) {
    RecordingDc dc;
    const Pen red{PS_DASHDOT, 0, RGB(255, 0, 0)};
    const Pen old = dc.SelectPen(red);
    EXPECT_EQ(old, (Pen{PS_SOLID, 0, RGB(0, 0, 0)}));
    EXPECT_EQ(dc.SelectPen(old), red);
    EXPECT_EQ(dc.SetROP2(R2_XORPEN), R2_COPYPEN);
    EXPECT_EQ(dc.SetROP2(R2_NOT), R2_XORPEN);
    EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(dc.SetTextAlign(TA_BOTTOM | TA_CENTER), TA_TOP | TA_LEFT);
    EXPECT_EQ(dc.SetTextColor(RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetTextColor(), 0x030201u);
    EXPECT_EQ(dc.SelectBrush(Brush::Null()), Brush::Solid(RGB(255, 255, 255)));
    EXPECT_EQ(dc.MoveTo(4, 5), (Point{0, 0}));
    EXPECT_EQ(dc.MoveTo(6, 7), (Point{4, 5}));
}

TEST(DcState, SaveAndRestoreLevels) {
    RecordingDc dc;
    const int first = dc.SaveDC();
    dc.SetROP2(R2_XORPEN);
    const int second = dc.SaveDC();
    dc.SetROP2(R2_NOTXORPEN);
    dc.SelectPen(Pen{PS_DOT, 1, RGB(0, 255, 0)});
    EXPECT_EQ(second, first + 1);

    // -1 undoes the latest save, here second, and takes it off the stack.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
    EXPECT_EQ(dc.GetCurrentPen().style, PS_SOLID);

    dc.SaveDC();
    dc.SaveDC();
    // Three saves are on the stack by now; going back to the first removes all of them, so the
    // next two calls find nothing to restore.
    EXPECT_TRUE(dc.RestoreDC(first));  // drops every later save
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
    EXPECT_FALSE(dc.RestoreDC(-1));
    EXPECT_FALSE(dc.RestoreDC(first));
    EXPECT_FALSE(dc.RestoreDC(0));
}

TEST(DcState, ClipBoxIsTheDeviceCutByTheClipInLogicalUnits) {
    RecordingDc dc;
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 1024, 768}));
    dc.SetViewportOrg(100, 50);
    // Logical is device minus origin: 0 - 100 = -100 and 1024 - 100 = 924 across, -50 and 718
    // down.
    EXPECT_EQ(dc.GetClipBox(), (Rect{-100, -50, 924, 718}));
    EXPECT_EQ(dc.LPtoDP(Point{1, 2}), (Point{101, 52}));
    EXPECT_EQ(dc.DPtoLP(Point{101, 52}), (Point{1, 2}));

    dc.IntersectClipRect(0, 0, 200, 100);
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 200, 100}));
    dc.IntersectClipRect(150, 80, 400, 300);  // intersects with the clip so far
    EXPECT_EQ(dc.GetClipBox(), (Rect{150, 80, 200, 100}));
    dc.SetViewportOrg(0, 0);  // the clip stays where it is on the device
    // The clip was 150,80 to 200,100 with the origin at 100,50, which is 250,130 to 300,150 on the
    // device.
    EXPECT_EQ(dc.GetClipBox(), (Rect{250, 130, 300, 150}));
    dc.IntersectClipRect(0, 0, 10, 10);
    EXPECT_TRUE(dc.GetClipBox().IsEmpty());
    dc.SelectClipRect(nullptr);
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 1024, 768}));
    const Rect r{2000, 0, 3000, 10};  // off the device
    dc.SelectClipRect(&r);
    EXPECT_TRUE(dc.GetClipBox().IsEmpty());
}

TEST(DcState, RegionClipReplacesTheRectangleAndIsRecorded) {
    RecordingDc dc;
    dc.SetViewportOrg(-100, -50);  // logical = device + (100, 50)
    const Rect r{0, 0, 400, 400};
    dc.SelectClipRect(&r);
    // The region's points are device units, unlike the rectangle above, which is logical.
    const Region region{{{10, 10}, {60, 10}, {10, 40}}, ALTERNATE};
    dc.SelectClipRegion(&region);
    // The box of the region in logical units, the rectangle gone.
    EXPECT_EQ(dc.GetClipBox(), (Rect{110, 60, 161, 91}));
    const int saved = dc.SaveDC();
    dc.SelectClipRect(nullptr);  // removes the region too
    EXPECT_EQ(dc.GetClipBox(), (Rect{100, 50, 1124, 818}));
    dc.RestoreDC(saved);
    // The region is part of the saved state, so restoring brings it back after its removal.
    EXPECT_TRUE(dc.State().regionClipped);
    dc.FillRegion(region, Brush::Solid(RGB(1, 2, 3)));
    dc.SelectClipRegion(nullptr);
    const auto& calls = dc.Calls();
    // Searched for because later calls follow it in the log. The points appear as given, not
    // shifted by the origin.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SelectClipRegion(10,10 60,10 10,40)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FillRegion(10,10 60,10 10,40,solid,color=0x030201)"), calls.end());
    EXPECT_EQ(calls.back(), "SelectClipRegion(null)");
    EXPECT_FALSE(dc.State().regionClipped);
}

}  // namespace
}  // namespace tw::gdi
