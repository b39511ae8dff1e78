// The selection tracker: aspect-keeping resize in document millimetres, the
// XOR preview of the selection at the tracked place, the red frame.
#include "view/sel_tracker.h"

#include <cmath>

#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "platform/gdi/dc.h"

namespace tw::view {

namespace {

constexpr int kTrackerColour = 2;  // red in both schemes

int g_sharedCreated = 0;

// Hands out one pen and brush pair for all living trackers. The static weak_ptr does not keep the
// pair alive, so it goes with its last tracker and the next call builds a new one. The palette
// colour is read only at that moment.
std::shared_ptr<CSelTracker::SharedObjects> AcquireShared() {
    // Held by every living tracker; made again after the last one went.
    static std::weak_ptr<CSelTracker::SharedObjects> shared;
    if (auto alive = shared.lock()) return alive;
    const gdi::COLORREF red = GetPenPalette().Color(kTrackerColour);
    auto made = std::make_shared<CSelTracker::SharedObjects>(
        CSelTracker::SharedObjects{gdi::Pen{gdi::PS_DOT, 0, red}, gdi::Brush::Solid(red)});
    ++g_sharedCreated;
    shared = made;
    return made;
}

gdi::Rect Normalized(gdi::Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

CSelTracker::CSelTracker() : shared_(AcquireShared()) {}

CSelTracker::~CSelTracker() = default;

// Turns a handle hit into the one that can really be tracked: resizes that the aspect arithmetic
// cannot carry out become plain moves (hitMiddle).
int CSelTracker::TrackedHit(int hit) const {
    if (hit == hitNothing) return hit;
    // A zero width gives the preview scale nothing to divide by, and an infinite or NaN aspect
    // would spoil the edges AdjustRect computes, so such a selection can only be moved.
    if (!(m_rcStart.Width() != 0.0) || !std::isfinite(m_dAspect)) return hitMiddle;
    // A flat selection (aspect 0) cannot grow from its top or bottom edge.
    if (m_dAspect == 0.0 && (hit == hitTop || hit == hitBottom)) return hitMiddle;
    return hit;
}

// Takes the client rectangle the mouse asks for, updates m_rcDoc from it in document units at
// aspect m_dAspect (height over width), and writes the corrected rectangle back. Corner, left and
// right hits use only the width and ignore the height asked for; top and bottom use only the
// height. Example: aspect 0.5, bottom right dragged to a width of 60 gives a height of 30,
// whatever the mouse's y.
void CSelTracker::AdjustRect(int hit, gdi::Rect* rect) {
    if (!rect || !m_pView) return;
    gdi::Rect logical = *rect;
    m_pView->ClientToLogicalRect(logical);
    double w = 0.0, h = 0.0;
    m_pView->LogicalToDocLength(logical.Width(), w);
    m_pView->LogicalToDocLength(logical.Height(), h);
    m_bMove = 0;
    // References into m_rcDoc: each assignment below changes the tracked bounds at once, so
    // m_ptFixed has to be taken before the edges it depends on move.
    double& x1 = m_rcDoc.x1;
    double& y1 = m_rcDoc.y1;
    double& x2 = m_rcDoc.x2;
    double& y2 = m_rcDoc.y2;
    const double a = m_dAspect;
    switch (hit) {
    case hitTopLeft:
        m_ptFixed = {x2, y2};
        x1 = x2 - w;
        y1 = y2 - w * a;
        break;
    case hitTopRight:
        m_ptFixed = {x1, y2};
        x2 = x1 + w;
        y1 = y2 - w * a;
        break;
    case hitBottomRight:
        m_ptFixed = {x1, y1};
        x2 = x1 + w;
        y2 = y1 + w * a;
        break;
    case hitBottomLeft:
        m_ptFixed = {x2, y1};
        x1 = x2 - w;
        y2 = y1 + w * a;
        break;
    case hitTop:
        // The middle of the opposite edge stays put and the width grows evenly about it: with h =
        // 30 and aspect 0.5 each side gets 30, so the width is 60. The division needs a non-zero
        // aspect, which is why TrackedHit turns this hit into a move for a flat selection.
        m_ptFixed = {(x1 + x2) / 2, y2};
        y1 = y2 - h;
        x1 = m_ptFixed.x - h / (2 * a);
        x2 = m_ptFixed.x + h / (2 * a);
        break;
    case hitRight:
        m_ptFixed = {x1, (y1 + y2) / 2};
        x2 = x1 + w;
        y1 = m_ptFixed.y - w * a / 2;
        y2 = m_ptFixed.y + w * a / 2;
        break;
    case hitBottom:
        m_ptFixed = {(x1 + x2) / 2, y1};
        y2 = y1 + h;
        x1 = m_ptFixed.x - h / (2 * a);
        x2 = m_ptFixed.x + h / (2 * a);
        break;
    case hitLeft:
        m_ptFixed = {x2, (y1 + y2) / 2};
        x1 = x2 - w;
        y1 = m_ptFixed.y - w * a / 2;
        y2 = m_ptFixed.y + w * a / 2;
        break;
    // A move takes only the top-left corner from the client rectangle and shifts all four edges by
    // the same amount, so rounding to pixels cannot alter the document size. m_ptFixed keeps its
    // former value.
    case hitMiddle: {
        m_bMove = 1;
        CDPoint topLeft;
        m_pView->ClientToDoc({rect->left, rect->top}, topLeft);
        // Both differences are taken before x1 and y1 change, since these are the live edges.
        const double dx = topLeft.x - x1, dy = topLeft.y - y1;
        x1 += dx;
        x2 += dx;
        y1 += dy;
        y2 += dy;
        break;
    }
    // Any other hit leaves the rectangle and the bounds alone, though m_bMove is already 0.
    default:
        return;
    }
    // The pixels follow from the document bounds, not the reverse, so the frame shown has the
    // corrected aspect.
    m_pView->DocToClientRect(m_rcDoc, *rect);
    CRectTracker::AdjustRect(hit, rect);
}

// Draws the selection's preview in R2_NOTXORPEN, where a second identical drawing restores the
// pixels, then lets the base class draw its rectangle. Without a view or document only the latter
// happens.
void CSelTracker::DrawTrackerRect(const gdi::Rect& rect, gdi::Dc& dc) {
    const gdi::Pen pen = dc.GetCurrentPen();
    // SetROP2 returns the previous mode, so setting and resetting it reads the current one.
    const int rop = dc.SetROP2(gdi::R2_NOTXORPEN);
    dc.SetROP2(rop);
    document::CSdrDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (doc) {
        const gdi::Rect r = Normalized(rect);
        CDrawXform& xf = GetDrawXform();
        // Stays 1 only until DrawPreview returns; a way out added in between must clear it too.
        xf.m_bOn = 1;
        xf.m_origin = {m_rcStart.x1, m_rcStart.y1};
        m_pView->DocToLogical(xf.m_origin, xf.m_ptRasterOrigin);
        // The corner of the rectangle drawn last (without a hatched border's
        // growth) or of the new one; the raster preview wants it logical.
        gdi::Rect corner = r;
        if (m_bErase) {
            corner = m_rectLast;
            if (m_nStyle & hatchedBorder)
                corner = {m_rectLast.left + m_sizeLast.cx, m_rectLast.top + m_sizeLast.cy, m_rectLast.right,
                          m_rectLast.bottom};
        }
        m_pView->ClientToDoc({corner.left, corner.top}, xf.m_offset);
        gdi::Rect logical = corner;
        m_pView->ClientToLogicalRect(logical);
        xf.m_ptRasterOffset = {logical.left, logical.top};
        if (m_bErase) {
            // The scale is not recomputed here: an erase has to repeat the earlier drawing, not
            // follow the new rectangle.
            xf.m_bTracker = 1;
        } else {
            xf.m_bTracker = 0;
            double width = 0.0;
            gdi::Rect l = r;
            m_pView->ClientToLogicalRect(l);
            m_pView->LogicalToDocLength(l.Width(), width);
            // A selection without width keeps its size.
            const double scale = m_rcStart.Width() != 0.0 ? width / m_rcStart.Width() : 1.0;
            // One factor serves both axes, as the aspect is kept: a start width of 40 tracked to
            // 60 gives 1.5.
            xf.m_dScaleX = xf.m_dScaleY = scale;
        }
        if (m_bMove || !(m_rcStart.Width() != 0.0)) xf.m_dScaleX = xf.m_dScaleY = 1.0;
        xf.m_nDrawMode = gdi::R2_NOTXORPEN;
        doc->DrawPreview(&dc);
        xf.m_bOn = 0;
    }
    dc.SelectPen(pen);
    dc.SetROP2(rop);
    CRectTracker::DrawTrackerRect(rect, dc);
}

void CSelTracker::Draw(gdi::Dc& dc) {
    const int level = dc.SaveDC();
    // m_rect is in client pixels, so a scrolled origin must not shift it; RestoreDC brings the
    // origin back.
    dc.SetViewportOrg(0, 0);
    const gdi::Rect r = Normalized(m_rect);
    const gdi::Pen oldPen = dc.GetCurrentPen();
    const gdi::Brush oldBrush = dc.SelectBrush(gdi::Brush::Null());
    if (m_nStyle & (dottedLine | solidLine)) {
        dc.SelectPen(m_nStyle & dottedLine ? shared_->dotted : gdi::Pen{gdi::PS_SOLID, 0, gdi::RGB(0, 0, 0)});
        dc.SelectBrush(gdi::Brush::Null());
        dc.SetROP2(gdi::R2_COPYPEN);
        // Rectangle leaves out its right and bottom edges: for 10 to 101 the frame lies on pixels
        // 9 and 101, just outside the selection.
        dc.Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    }
    if (m_nStyle & hatchInside) {
        dc.SelectPen(gdi::Pen{gdi::PS_NULL, 0, 0});
        dc.SelectBrush(shared_->brush);
        dc.SetBkMode(gdi::TRANSPARENT);
        // Each pixel is ANDed with the inverse of the brush colour, so what lies beneath still
        // shows through.
        dc.SetROP2(gdi::R2_MASKNOTPEN);
        dc.Rectangle(r.left + 1, r.top + 1, r.right, r.bottom);
    }
    if (m_nStyle & hatchedBorder) {
        dc.SelectBrush(shared_->brush);
        dc.SetBkMode(gdi::OPAQUE);
        const gdi::Rect t = GetTrueRect();
        // The top and bottom strips span the full outer width, corners included; the side strips
        // cover only the inner height, so no corner is painted twice.
        dc.PatBlt(t.left, t.top, t.Width(), r.top - t.top, gdi::PATCOPY);
        dc.PatBlt(t.left, r.bottom, t.Width(), t.bottom - r.bottom, gdi::PATCOPY);
        dc.PatBlt(t.left, r.top, r.left - t.left, r.Height(), gdi::PATCOPY);
        dc.PatBlt(r.right, r.top, t.right - r.right, r.Height(), gdi::PATCOPY);
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const gdi::Brush red = gdi::Brush::Solid(GetPenPalette().Color(kTrackerColour));
        const unsigned mask = GetHandleMask();
        for (int i = 0; i < 8; ++i)
            if (mask & (1u << i)) dc.FillRect(GetHandleRect(i), red);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    dc.RestoreDC(level);
}

namespace {

// Adapts CSelTracker to the interface the tools use. Bounds and aspect are set first, then a drag
// runs from DragStart through DragTo to DragEnd or DragCancel, and TrackedBounds, FixedPoint and
// MoveFlag tell the result.
class ToolSelTracker final : public tools::SelTracker {
public:
    ToolSelTracker() {
        t_.m_nStyle = CRectTracker::dottedLine | CRectTracker::resizeInside;
        t_.m_rect = {10, 10, 101, 101};
    }
    void SetView(document::ToolView* view) override { t_.m_pView = view; }
    void SetAspect(double aspect) override { t_.m_dAspect = aspect; }
    // Start and tracked bounds begin equal. DragStart does not reset them, so a new drag goes on
    // from the last tracked bounds unless this is called again.
    void SetBounds(const CDRect& bounds) override { t_.m_rcStart = t_.m_rcDoc = bounds; }
    CDRect StartBounds() const override { return t_.m_rcStart; }
    CDRect TrackedBounds() const override { return t_.m_rcDoc; }
    CDPoint FixedPoint() const override { return t_.m_ptFixed; }
    int MoveFlag() const override { return t_.m_bMove; }
    void SetClientRect(const gdi::Rect& rect) override { t_.m_rect = rect; }
    gdi::Rect ClientRect() const override { return t_.m_rect; }
    int HitAt(gdi::Point client) const override { return t_.HitTest(client); }
    // Keeps the view's address, so the view must outlive the tracker's use of it.
    bool DragStart(document::ToolView& view, gdi::Point client) override {
        t_.m_pView = &view;
        t_.m_bMove = 0;
        return t_.TrackStart(view, client);
    }
    void DragTo(gdi::Point client) override {
        if (t_.IsTracking()) t_.TrackTo(client, false);
    }
    bool DragEnd(gdi::Point client) override { return t_.IsTracking() && t_.TrackFinish(client); }
    // Puts the tracked bounds back to the start; outside a drag it does nothing, so a finished
    // result survives.
    void DragCancel() override {
        if (!t_.IsTracking()) return;
        t_.TrackCancel();
        t_.m_rcDoc = t_.m_rcStart;
    }
    bool Dragging() const override { return t_.IsTracking(); }
    void DrawTracker(gdi::Dc& dc) override { t_.Draw(dc); }

private:
    CSelTracker t_;
};

}  // namespace

std::unique_ptr<tools::SelTracker> MakeToolSelTracker() { return std::make_unique<ToolSelTracker>(); }

namespace sel_tracker_testing {
// Counts how often the shared pair was built, not how many trackers exist: two alive together add
// at most one.
int SharedObjectsCreated() { return g_sharedCreated; }
}  // namespace sel_tracker_testing

}  // namespace tw::view
