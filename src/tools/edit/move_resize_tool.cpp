// Move and resize with the selection tracker.
#include "tools/edit/move_resize_tool.h"

#include <QApplication>
#include <algorithm>
#include <cmath>

#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_poly.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "geometry/circle_solvers.h"
#include "platform/gdi/dc.h"
#include "platform/message/message_sink.h"

namespace tw::tools {

namespace {

// Shown when Shift is held on a press in the middle of the tracker and no vector entity is
// selected.
constexpr unsigned kNoEntityMessage = 50030;

// The system cursors over the tracker's hit codes 0-8.
constexpr int kHitCursors[9] = {32642, 32643, 32642, 32643, 32645, 32644, 32645, 32644, 32646};

// Orders two corners dragged in either direction, as Overlap and the band drawing need: (30,5) and
// (10,20) give left 10, top 5, right 30, bottom 20.
gdi::Rect Normalized(gdi::Point a, gdi::Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The comparisons are strict, so rectangles that just touch do not overlap: 0-10 and 10-20 in x
// give 10 < 10, false. A band of zero width or height overlaps nothing for the same reason.
bool Overlap(const gdi::Rect& a, const gdi::Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Nearest of the candidates in order, the first of equals.
bool Nearest(const CDPoint& p, std::initializer_list<CDPoint> candidates, CDPoint& out) {
    bool found = false;
    double best = 0.0;
    for (const CDPoint& c : candidates) {
        const double d = Distance(p, c);
        if (!found || d < best) {
            best = d;
            out = c;
            found = true;
        }
    }
    // False for an empty list; out is then left untouched.
    return found;
}

}  // namespace

namespace move_resize_testing {
// One counter for the whole process rather than one per tool, returned by reference so that a
// caller can also reset it. EndBand raises it.
int& Beeps() {
    static int beeps = 0;
    return beeps;
}
}  // namespace move_resize_testing

// Step 1 is the state in which DrawFeedback shows the tracker. It has to be set here because Begin
// does not set it itself.
COpMoveResize::COpMoveResize() : m_tracker(MakeSelTracker()) { m_nStep = 1; }

COpMoveResize::~COpMoveResize() {
    if (m_tracker && m_tracker->Dragging()) m_tracker->DragCancel();
}

std::string COpMoveResize::GetStepPrompt() const { return "ドラッグで移動、赤枠指示でサイズ変更、ESCで終了します。"; }

int COpMoveResize::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCmdId = commandId;
    CDRect bounds;
    // An inert tool still keeps the document pointer set above, so End can repaint. A false inert_
    // implies a document and a tracker, which DrawFeedback and OnPoint build on.
    inert_ = !doc || !m_tracker || !doc->GetSelectionBounds(bounds, doc->GetCurLayer());
    if (inert_) return 0;
    // Height over width: a selection 40 wide and 20 high gives 0.5.
    m_dAspect = bounds.Height() / bounds.Width();
    m_tracker->SetAspect(m_dAspect);
    m_tracker->SetBounds(bounds);
    return VCZOperate::Begin(doc, commandId);
}

void COpMoveResize::End() {
    if (m_tracker && m_tracker->Dragging()) m_tracker->DragCancel();
    // The band is drawn in XOR, so drawing it a second time with the same corners erases it. The
    // step goes to 0 before the repaint below, which makes DrawFeedback leave the tracker out.
    if (band_) DrawBand();
    band_ = false;
    m_nStep = 0;
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, 0);
}

int COpMoveResize::DrawFeedback(CDrawContext* ctx) {
    if (inert_ || m_nStep != 1 || !Drawable(ctx) || !m_tracker) return 1;
    // A repaint can come before any mouse event has supplied a view; the document's first tool
    // view then stands in.
    if (!m_pView && !(m_pView = m_pDoc->FirstToolView())) return 1;
    m_tracker->SetView(m_pView);
    // Outside a drag the client rectangle is derived anew from the document bounds, because the
    // view may have been scrolled or zoomed since the last call. During a drag the tracker's own
    // rectangle must not be overwritten.
    if (!m_tracker->Dragging()) {
        gdi::Rect r;
        m_pView->DocToClientRect(m_tracker->TrackedBounds(), r);
        m_tracker->SetClientRect(r);
    }
    m_tracker->DrawTracker(*ctx->m_pDC);
    return 1;
}

// Works in two stages: each selected entity offers its own nearest candidate, then the nearest of
// those offers wins. An entity of a type not listed, or without points, is passed over. With equal
// distances the entity met first in the list is kept.
bool COpMoveResize::NearestKeyPoint(const CDPoint& p, CDPoint& out) const {
    const CElemList& list = m_pDoc->m_elemList;
    bool found = false;
    double best = 0.0;
    int i = 0;
    for (CElement* e = list.GetFirstSelected(&i); e; e = list.GetNextSelected(&i)) {
        CDPoint key;
        bool has = false;
        switch (e->GetType()) {
        case ELEM_LINE: {
            const auto* l = static_cast<const CElemLine*>(e);
            // At equal distances the end point wins here, since only a strictly nearer start is
            // taken.
            key = Distance(p, l->m_start) < Distance(p, l->m_end) ? l->m_start : l->m_end;
            has = true;
            break;
        }
        case ELEM_ARC: {
            const auto* a = static_cast<const CElemArc*>(e);
            has = Nearest(p, {a->m_start, a->m_end, a->m_center}, key);
            break;
        }
        case ELEM_EARC: {
            const auto* a = static_cast<const CElemEArc*>(e);
            has = Nearest(p, {a->m_start, a->m_end, a->m_center}, key);
            break;
        }
        // Circles and ovals offer their centre alone, so a press near the rim still grabs the
        // centre.
        case ELEM_CIRCLE:
            key = static_cast<const CElemCirc*>(e)->m_center;
            has = true;
            break;
        case ELEM_OVAL:
            key = static_cast<const CElemOval*>(e)->m_center;
            has = true;
            break;
        case ELEM_POLY: {
            const auto& pts = static_cast<const CElemPoly*>(e)->m_pts;
            // The empty check comes first so that NearestCandidate is not asked about a polyline
            // without points.
            if (!pts.empty()) has = NearestCandidate(p, static_cast<int>(pts.size()), pts.data(), key) >= 0;
            break;
        }
        case ELEM_FILL:
            for (const auto& loop : static_cast<const CElemFill*>(e)->m_loops) {
                if (!loop || loop->m_pts.empty()) continue;
                CDPoint v;
                NearestCandidate(p, loop->GetCount(), loop->m_pts.data(), v);
                // The nearest vertex over all loops. has must be tested first, because key holds
                // no real candidate until one loop has been looked at.
                if (!has || Distance(p, v) < Distance(p, key)) key = v;
                has = true;
            }
            break;
        default: break;
        }
        if (!has) continue;
        const double d = Distance(p, key);
        if (!found || d < best) {
            best = d;
            out = key;
            found = true;
        }
    }
    return found;
}

int COpMoveResize::OnPoint(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint*) {
    if (inert_ || !m_pView || !m_tracker) return 0;
    ToolView& view = *m_pView;
    m_tracker->SetView(&view);
    if (!m_tracker->Dragging()) {
        gdi::Rect r;
        view.DocToClientRect(m_tracker->TrackedBounds(), r);
        m_tracker->SetClientRect(r);
    }
    const int hit = m_tracker->HitAt(mouse);
    if (hit == SelTracker::kNothing) {
        // Both corners start on the press. DrawBand skips a band of no extent, so the first erase
        // in OnMouseMove draws nothing.
        band_ = true;
        bandFrom_ = bandTo_ = mouse;
        return 1;
    }
    // Shift makes the drag start from a key point of the selection instead of the pressed point.
    // If no entity is selected the message appears, and the drag still starts from the press.
    if (hit == SelTracker::kMiddle && (flags & MK_SHIFT)) {
        CDPoint press, key;
        view.ClientToDoc(mouse, press);
        int i = 0;
        if (!m_pDoc->m_elemList.GetFirstSelected(&i)) {
            message::MessageBoxId(kNoEntityMessage, message::MB_ICONERROR);
        } else if (NearestKeyPoint(press, key)) {
            // mouse is this method's own copy: overwriting it hands the key point to DragStart
            // below, and warping the cursor keeps the pointer on that same point.
            view.DocToClient(key, mouse);
            view.WarpCursor(mouse.x, mouse.y, nullptr);
        }
    }
    m_tracker->DragStart(view, mouse);
    return 1;
}

int COpMoveResize::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    // OnPoint works on m_pView, so the view has to be stored before the call.
    m_pView = view;
    lastMouse_ = mouse;
    return OnPoint(flags, mouse, &m_ptRaw, &m_ptSnap);
}

int COpMoveResize::OnMouseMove(unsigned flags, gdi::Point mouse, ToolView* view) {
    lastMouse_ = mouse;
    if (band_) {
        // Erase with the old corner, change the corner, draw with the new one. Changing bandTo_
        // before the first call would leave the old outline on the screen.
        DrawBand();
        bandTo_ = mouse;
        DrawBand();
        return 1;
    }
    if (m_tracker && m_tracker->Dragging()) {
        m_tracker->DragTo(mouse);
        return 1;
    }
    // The manager takes a press only after a move found a point.
    ShowStatusPrompt();
    ComputeSnapPoint(flags, mouse, view);
    return 0;
}

int COpMoveResize::OnLButtonUp(unsigned, gdi::Point mouse, ToolView*) {
    lastMouse_ = mouse;
    if (band_) {
        EndBand(mouse);
        return 1;
    }
    if (!m_tracker || !m_tracker->Dragging()) return 0;
    // When DragEnd returns false nothing is applied to the selection, and the tracker goes back to
    // the bounds it had when the drag started.
    if (m_tracker->DragEnd(mouse)) ApplyDrag();
    else m_tracker->SetBounds(m_tracker->StartBounds());
    return 1;
}

int COpMoveResize::OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    // The right button cancels a drag under way and does nothing else.
    if (m_tracker && m_tracker->Dragging()) {
        m_tracker->DragCancel();
        return 1;
    }
    // The second XOR draw removes the outline. Clearing band_ makes the later button release skip
    // EndBand, so neither its beep nor its overlap test happens.
    if (band_) {
        DrawBand();
        band_ = false;
        return 1;
    }
    return VCZOperate::OnRButtonDown(flags, mouse, view);
}

// The tracker is drawn over the buffer, not in XOR: a repaint takes it away.
int COpMoveResize::OnBackStep(unsigned flags, gdi::Point mouse) {
    const int result = VCZOperate::OnBackStep(flags, mouse);
    if (result && m_pDoc) m_pDoc->UpdateAllViews(nullptr, 0);
    return result;
}

int COpMoveResize::OnSetCursor(ToolView* view, int) {
    if (inert_ || !m_tracker || !view) return 0;
    if (!m_tracker->Dragging()) {
        gdi::Rect r;
        view->DocToClientRect(m_tracker->TrackedBounds(), r);
        m_tracker->SetClientRect(r);
    }
    // The call brings no position, so the hit test uses the point stored by the last button or
    // move event.
    const int hit = m_tracker->HitAt(lastMouse_);
    // Guards the table index; a code outside 0-8 leaves the cursor to the caller.
    if (hit < 0 || hit > 8) return 0;
    view->SetCursor({document::ToolCursor::kStandard, kHitCursors[hit]});
    return 1;
}

void COpMoveResize::TrackSelectionBounds(const CDRect& bounds) {
    if (m_tracker && !inert_) m_tracker->SetBounds(bounds);
}

// Carries a finished drag over to the selection, as a shift or as a uniform scaling depending on
// MoveFlag. The entity list takes millimetres and the raster layer dots, hence the conversions in
// the layer branches.
void COpMoveResize::ApplyDrag() {
    m_pDoc->SetModifiedFlag();
    const CDRect start = m_tracker->StartBounds(), tracked = m_tracker->TrackedBounds();
    CRasterLayer* layer = m_pDoc->GetActiveLayer();
    m_bBusy = 1;
    if (m_tracker->MoveFlag()) {
        if (m_pDoc->m_bVectorMode) {
            // The shift is the travel of one corner: from (10,20) to (15,18) gives 5 and -2.
            m_pDoc->m_elemList.MoveSelected(tracked.x1 - start.x1, tracked.y1 - start.y1);
        } else if (layer) {
            const CDPoint a = m_pDoc->MmToDots({start.x1, start.y1}), b = m_pDoc->MmToDots({tracked.x1, tracked.y1});
            layer->MoveSelection({a.x, a.y}, {b.x, b.y}, 0);
        }
    } else {
        // The ratio of the widths serves both axes: 40 grown to 60 gives 1.5. A factor of zero or
        // below is not applied.
        const double factor = tracked.Width() / start.Width();
        if (factor > 0) {
            const CDPoint fixed = m_tracker->FixedPoint();
            if (m_pDoc->m_bVectorMode) {
                m_pDoc->m_elemList.ScaleSelected(fixed, factor);
            } else if (layer) {
                const CDPoint f = m_pDoc->MmToDots(fixed);
                layer->ScaleSelection(factor, factor, {f.x, f.y}, 0);
            }
        }
    }
    // Undo goes back to the state the tool began with.
    m_pDoc->m_undo.m_bUndoReady = 1;
    m_pDoc->m_undo.m_bRedoReady = 0;
    // The bounds are read back from the selection, so the tracker frames what the edit produced
    // rather than what the drag showed. The start bounds serve if the selection has none.
    CDRect bounds;
    if (m_pDoc->GetSelectionBounds(bounds, m_pDoc->GetCurLayer())) m_tracker->SetBounds(bounds);
    else m_tracker->SetBounds(m_tracker->StartBounds());
    m_pDoc->UpdateAllViews(nullptr, 0);
    m_bBusy = 0;
}

// The band in XOR, client pixels.
void COpMoveResize::DrawBand() {
    // Just a band with both coordinates equal is skipped; one that is flat in a single direction
    // is still drawn. Calls must come in pairs with unchanged corners, the second undoing the
    // first.
    if (!m_pView || (bandFrom_.x == bandTo_.x && bandFrom_.y == bandTo_.y)) return;
    document::ClientDc dc = m_pView->GetClientDc();
    if (!dc) return;
    const int level = dc->SaveDC();
    // The band's corners are client pixels, so the view's viewport origin must not shift them.
    // RestoreDC brings it back.
    dc->SetViewportOrg(0, 0);
    const gdi::Rect r = Normalized(bandFrom_, bandTo_);
    DrawRectRop(*dc, r.left, r.top, r.right, r.bottom, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    dc->RestoreDC(level);
}

void COpMoveResize::EndBand(gdi::Point at) {
    // Must run before bandTo_ changes, since the outline on the screen still ends at the last
    // tracked corner.
    DrawBand();
    band_ = false;
    bandTo_ = at;
    if (bandFrom_.x == bandTo_.x && bandFrom_.y == bandTo_.y) return;
    ++move_resize_testing::Beeps();
    QApplication::beep();
    // m_tracker needs no check: band_ is set in OnPoint alone, after the tracker and the view were
    // found present.
    if (Overlap(Normalized(bandFrom_, bandTo_), m_tracker->ClientRect())) {
        m_pDoc->SetModifiedFlag();
        m_pDoc->UpdateAllViews(nullptr, 0);
    }
}

}  // namespace tw::tools
