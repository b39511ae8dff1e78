// The selection tracker in a real view: aspect-keeping resize in document
// millimetres with the fixed point of each handle, moves at scale 1, the
// shared drawing objects, the preview drawn and erased in the back buffer.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "platform/qt/qt_dc.h"
#include "view/sel_tracker.h"
#include "view/view_fixture.h"

namespace tw::view::testing {
namespace {

// Drags a tracker through a real view with pixel points, as the mouse would, and reads the result
// in document millimetres from m_rcDoc. The preview's transform is one shared object behind
// GetDrawXform(), so it is reset on both sides of each test and no drag's scale leaks into the
// next.
class SelTrackerTest : public ViewTest {
public:
    void SetUp() override {
        ViewTest::SetUp();
        GetDrawXform() = {};
        view_->m_dZoom = 3.0;
        view_->UpdateScrollSizes();
        view_->Flush();
    }
    void TearDown() override {
        GetDrawXform() = {};
        ViewTest::TearDown();
    }
    // The tool's start: bounds, aspect and view.
    void Start(CSelTracker& t, const CDRect& bounds) {
        t.m_pView = view_.get();
        t.m_nStyle = CRectTracker::resizeOutside | CRectTracker::dottedLine;
        t.m_rcStart = t.m_rcDoc = bounds;
        // Height over width: 140,95 to 150,115 gives 20 / 10 = 2. A zero width gives infinity, the
        // case ZeroWidthSelectionOnlyMoves relies on.
        t.m_dAspect = bounds.Height() / bounds.Width();
        // Hit tests and handle boxes work from this pixel rectangle, so it must be set from the
        // same bounds before a handle is looked up.
        view_->DocToClientRect(bounds, t.m_rect);
    }
    static gdi::Point Centre(const gdi::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // One screen pixel in millimetres, the unit of the tolerances below: a drag is made of whole
    // pixels and so can miss a millimetre target by a fraction of one.
    double Pixel() const { return 1.0 / view_->m_dc.m_dScaleX; }
    int Pixels(double mm) const {
        int n = 0;
        view_->LengthToPixels(mm, n);
        return n;
    }
};

// A selection twice as high as wide; the bottom-right handle dragged 10 mm right.
TEST_F(SelTrackerTest, CornerDragKeepsTheAspectInDocumentUnits) {
    CSelTracker t;
    Start(t, {140, 95, 150, 115});
    const gdi::Point from = Centre(t.GetHandleRect(CRectTracker::hitBottomRight));
    // Guards the premise: the drag proves something about this corner only if the press lands on
    // its handle.
    ASSERT_EQ(t.HitTest(from), CRectTracker::hitBottomRight);
    ASSERT_TRUE(t.TrackStart(*view_, from));
    t.TrackTo({from.x + Pixels(10), from.y}, false);
    EXPECT_NEAR(t.m_rcDoc.Width(), 20.0, 1.5 * Pixel());
    // The height is twice the width, so the width's pixel error doubles too: 1.5 pixels become 3.
    EXPECT_NEAR(t.m_rcDoc.Height(), 40.0, 3 * Pixel());
    EXPECT_DOUBLE_EQ(t.m_rcDoc.Height(), 2 * t.m_rcDoc.Width());
    EXPECT_DOUBLE_EQ(t.m_rcDoc.x1, 140);
    EXPECT_DOUBLE_EQ(t.m_rcDoc.y1, 95);
    EXPECT_EQ(t.m_bMove, 0);
    // The preview scales by the new width over the start's.
    EXPECT_NEAR(GetDrawXform().m_dScaleX, t.m_rcDoc.Width() / 10.0, 1e-9);
    // The step's scale can still be read from the shared transform, but its on flag is 0 again
    // once TrackTo returns.
    EXPECT_EQ(GetDrawXform().m_bOn, 0);
    EXPECT_TRUE(t.TrackFinish({from.x + Pixels(10), from.y}));
}

// Each drag pulls away from the opposite corner or side, so the rectangle must grow. Side handles
// change the other dimension as well: 9 pixels more height at aspect 0.5 means about 18 more
// width.
TEST_F(SelTrackerTest, EachHandleKeepsItsFixedPoint) {
    const CDRect r{140, 100, 160, 110};  // aspect 0.5
    const double cx = 150, cy = 105;
    struct Case {
        int hit;
        CDPoint fixed;
        int dx, dy;  // the drag in pixels
    } cases[] = {
        {CRectTracker::hitTopLeft, {160, 110}, -12, 0},  {CRectTracker::hitTopRight, {140, 110}, 12, 0},
        {CRectTracker::hitBottomRight, {140, 100}, 12, 0}, {CRectTracker::hitBottomLeft, {160, 100}, -12, 0},
        {CRectTracker::hitTop, {cx, 110}, 0, -9},       {CRectTracker::hitRight, {140, cy}, 12, 0},
        {CRectTracker::hitBottom, {cx, 100}, 0, 9},     {CRectTracker::hitLeft, {160, cy}, -12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        CSelTracker t;
        Start(t, r);
        const gdi::Point from = Centre(t.GetHandleRect(c.hit));
        ASSERT_EQ(t.HitTest(from), c.hit);
        ASSERT_TRUE(t.TrackStart(*view_, from));
        t.TrackTo({from.x + c.dx, from.y + c.dy}, false);
        EXPECT_NEAR(t.m_ptFixed.x, c.fixed.x, 1e-9);
        EXPECT_NEAR(t.m_ptFixed.y, c.fixed.y, 1e-9);
        // The fixed point lies where it was on the new rectangle, which grew and kept the aspect.
        const CDRect& d = t.m_rcDoc;
        // Picks the edge of the new rectangle that the fixed point belongs to: 140 is the left,
        // 160 the right, and 150 the middle of the two.
        const double fx = c.fixed.x == 140 ? d.x1 : c.fixed.x == 160 ? d.x2 : (d.x1 + d.x2) / 2;
        const double fy = c.fixed.y == 100 ? d.y1 : c.fixed.y == 110 ? d.y2 : (d.y1 + d.y2) / 2;
        EXPECT_NEAR(fx, c.fixed.x, 1e-9);
        EXPECT_NEAR(fy, c.fixed.y, 1e-9);
        EXPECT_GT(d.Width(), 20.0);
        EXPECT_NEAR(d.Height() / d.Width(), 0.5, 1e-9);
        t.TrackCancel();
    }
}

TEST_F(SelTrackerTest, DraggingTheMiddleMovesAtScaleOne) {
    CSelTracker t;
    Start(t, {140, 95, 150, 115});
    const gdi::Point from = Centre(t.m_rect);
    ASSERT_EQ(t.HitTest(from), CRectTracker::hitMiddle);
    ASSERT_TRUE(t.TrackStart(*view_, from));
    t.TrackTo({from.x + Pixels(5), from.y + Pixels(3)}, false);
    // Offsets count from the press, not from the previous step: the left edge ends at 140 + 8 =
    // 148, not at 140 + 5 + 8 = 153.
    t.TrackTo({from.x + Pixels(8), from.y + Pixels(6)}, false);
    EXPECT_EQ(t.m_bMove, 1);
    EXPECT_NEAR(t.m_rcDoc.x1, 148, 1.5 * Pixel());
    EXPECT_NEAR(t.m_rcDoc.y1, 101, 1.5 * Pixel());
    EXPECT_NEAR(t.m_rcDoc.Width(), 10, 1e-9);
    EXPECT_NEAR(t.m_rcDoc.Height(), 20, 1e-9);
    EXPECT_EQ(GetDrawXform().m_dScaleX, 1.0);
    EXPECT_EQ(GetDrawXform().m_dScaleY, 1.0);
    t.TrackCancel();
}

TEST_F(SelTrackerTest, ZeroWidthSelectionOnlyMoves) {
    CSelTracker t;
    Start(t, {140, 95, 140, 115});  // one vertical line: no aspect
    for (int hit : {CRectTracker::hitBottomRight, CRectTracker::hitTop, CRectTracker::hitRight}) {
        SCOPED_TRACE(hit);
        // One tracker serves all three handles, so both its document and its pixel rectangle go
        // back to the start before each drag.
        t.m_rcDoc = t.m_rcStart;
        view_->DocToClientRect(t.m_rcStart, t.m_rect);
        const gdi::Point from = Centre(t.GetHandleRect(hit));
        // With no width, which handle answers is left open; it only has to be some hit.
        ASSERT_NE(t.HitTest(from), CRectTracker::hitNothing);
        ASSERT_TRUE(t.TrackStart(*view_, from));
        t.TrackTo({from.x + Pixels(10), from.y + Pixels(4)}, false);
        EXPECT_EQ(t.m_bMove, 1);
        EXPECT_EQ(t.m_rcDoc.Width(), 0.0);
        EXPECT_NEAR(t.m_rcDoc.Height(), 20.0, 1e-9);
        EXPECT_NEAR(t.m_rcDoc.x1, 150, 1.5 * Pixel());
        EXPECT_EQ(GetDrawXform().m_dScaleX, 1.0);
        // An infinite aspect times a zero width would be NaN, which must not reach the position.
        EXPECT_TRUE(std::isfinite(t.m_rcDoc.y1));
        t.TrackCancel();
    }
}

TEST_F(SelTrackerTest, SharedPenAndBrushLiveWhileAnyTrackerDoes) {
    // Counts are compared with this one, since earlier trackers in the same process have already
    // raised it.
    const int before = sel_tracker_testing::SharedObjectsCreated();
    {
        auto first = std::make_unique<CSelTracker>();
        CSelTracker second;
        EXPECT_EQ(sel_tracker_testing::SharedObjectsCreated(), before + 1);
        // The tracker that was there when the objects were made goes first, so they must belong to
        // whichever trackers remain.
        first.reset();
        // The survivor still draws with them.
        EXPECT_EQ(second.Shared().dotted.style, gdi::PS_DOT);
        EXPECT_EQ(second.Shared().brush.color, GetPenPalette().Color(2));
    }
    // Both trackers are gone by now and the objects with them, so this one makes a second set.
    CSelTracker again;
    EXPECT_EQ(sel_tracker_testing::SharedObjectsCreated(), before + 2);
    EXPECT_EQ(again.Shared().dotted.color, GetPenPalette().Color(2));
}

TEST_F(SelTrackerTest, CancelledDragLeavesTheBufferAsItWas) {
    // At 25.4 mm to the inch this is about 141.0 to 148.6 mm across and 96.5 to 114.3 mm down.
    Ink(555, 380, 585, 450);  // raster inside the selection (100 dpi)
    Add(document::testing::MakeLine(142, 97, 148, 113));
    Select(0);
    const QImage before = Rendered();
    CSelTracker t;
    Start(t, {140, 95, 150, 115});
    const gdi::Point from = Centre(t.GetHandleRect(CRectTracker::hitBottomRight));
    ASSERT_TRUE(t.TrackStart(*view_, from));
    t.TrackTo({from.x + 20, from.y}, false);
    EXPECT_NE(view_->BackBuffer(), before);  // frame and preview are showing
    // A second step has to erase the first one's preview before drawing its own, so leftovers from
    // either would show in the comparison after the cancel.
    t.TrackTo({from.x + 45, from.y + 3}, false);
    EXPECT_FALSE(t.TrackCancel());
    EXPECT_EQ(view_->BackBuffer(), before);
    EXPECT_EQ(t.m_rect, ([&] {
                  gdi::Rect r;
                  view_->DocToClientRect({140, 95, 150, 115}, r);
                  return r;
              })());
}

TEST_F(SelTrackerTest, DrawShowsRedHandles) {
    CSelTracker t;
    Start(t, {140, 95, 150, 115});
    QImage image(view_->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the drawing context before the image's pixels are read.
        qtgdi::QtDc dc(image);
        t.Draw(dc);
    }
    const gdi::COLORREF red = GetPenPalette().Color(2);
    // A COLORREF keeps red in its low byte, unlike Qt's packed colours, so the channels are passed
    // one by one.
    const QColor want(gdi::GetRValue(red), gdi::GetGValue(red), gdi::GetBValue(red));
    for (int hit = 0; hit < 4; ++hit) {
        const gdi::Point c = Centre(t.GetHandleRect(hit));
        EXPECT_EQ(image.pixelColor(c.x, c.y), want) << hit;
    }
}

}  // namespace
}  // namespace tw::view::testing
