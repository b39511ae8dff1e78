/*
 * Collects pairs of source and destination points and warps the active raster layer with them.
 * Finished pairs fill the slots below m_nCount in m_dlgList, and slot m_nCount holds the pair
 * being placed while the step is 1. PlacePoint, fed by clicks and typed points, fills that slot,
 * and OnTrackRaw moves its destination with the cursor. A right click or an empty entry drops a
 * pending pair, or else opens the dialog if there are pairs. RunDialog then leads to ApplyWarp, to
 * a wait for a new origin, or to discarding the pairs.
 */
#include "tools/edit/multi_point_tool.h"

#include <cstdlib>

#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "geometry/point.h"

namespace tw::tools {

namespace {

constexpr int kMaxPairs = dialogs::WarpingPairs::kMaxPairs;
constexpr int kPickReach = 3;  // client pixels about a pair's end
// A COLORREF holds red in its lowest byte.
constexpr gdi::COLORREF kRed = 0x0000FF;

}  // namespace

std::string COpMultiPtCorrect::GetStepCaption() const {
    // Step 2 lasts just while RunDialog has the dialog open.
    switch (m_nStep) {
    case 1: return "移動先点を指定";
    case 2: return "ワーピング実行";
    default: return "移動点を指定";
    }
}

std::string COpMultiPtCorrect::GetStepPrompt() const {
    switch (m_nStep) {
    case 1: return "移動先点を指定してください。";
    case 2: return "ワーピングを実行します。";
    default: return "移動点を指定してください。";
    }
}

void COpMultiPtCorrect::DrawPairs(gdi::Dc& dc) {
    if (!m_pView) return;
    const CPenPalette& palette = GetPenPalette();
    const gdi::Pen solid{gdi::PS_SOLID, 0, palette.Color(2)};
    const gdi::Brush mark = gdi::Brush::Solid(kRed);
    for (int i = 0; i < m_dlgList.m_nCount; ++i) {
        CDPoint ends[2] = {m_dlgList.m_ptOld[i], m_dlgList.m_ptNew[i]};
        // While a new origin is awaited the pairs are shown shifted by m_ptOrigin. ends is a copy,
        // so the stored points do not change.
        if (m_bOriginPending)
            for (CDPoint& e : ends) e = e + m_dlgList.m_ptOrigin;
        gdi::Point p[2];
        m_pView->DocToLogicalPoints(2, ends, p);
        // Finished pairs are drawn in copy mode, so drawing them again does not erase them; taking
        // one away needs a repaint.
        DrawLineRop(dc, p[0].x, p[0].y, p[1].x, p[1].y, gdi::R2_COPYPEN,
                    i == m_dlgList.m_nSel ? solid : palette.m_xorPen);
        for (const gdi::Point& c : p) {
            const gdi::Point square[4] = {{c.x - 3, c.y - 3}, {c.x + 3, c.y - 3}, {c.x + 3, c.y + 3}, {c.x - 3, c.y + 3}};
            FillPolygonPen(dc, 4, square, solid, mark);
        }
    }
}

int COpMultiPtCorrect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 && !m_bOriginPending && m_dlgList.m_nCount < 1) return 1;
    if (!Drawable(ctx)) return 1;
    DrawPairs(*ctx->m_pDC);
    if (m_nStep == 1) XorLine(ctx->m_pDC, m_dlgList.m_ptOld[m_dlgList.m_nCount], m_dlgList.m_ptNew[m_dlgList.m_nCount]);
    return 1;
}

void COpMultiPtCorrect::PlacePoint(const CDPoint& p) {
    dialogs::WarpingPairs& l = m_dlgList;
    // A full list has no slot for another pair. A point for the origin takes no slot and still
    // goes through.
    if (l.m_nCount >= kMaxPairs && !m_bOriginPending) return;
    if (m_bOriginPending) {
        l.MoveOrigin(p);
        SetLastPoint(p);
        RunDialog();
    } else if (m_nStep == 1) {
        ToggleFeedback();
        l.m_ptNew[l.m_nCount] = p;
        // PickPair stores a pair held by its source the wrong way round, so that the moving end is
        // always m_ptNew. If A to B was picked at A, the slot holds B and A; a click at C makes it
        // B and C, and the swap gives C to B.
        if (m_bReversed) {
            std::swap(l.m_ptOld[l.m_nCount], l.m_ptNew[l.m_nCount]);
            m_bReversed = 0;
        }
        ++l.m_nCount;
        m_nStep = 0;
        ToggleFeedback();
    } else {
        ToggleFeedback();
        m_nStep = 1;
        // Both ends start on the same point, so the pending line has no length until the cursor
        // moves.
        l.m_ptOld[l.m_nCount] = l.m_ptNew[l.m_nCount] = p;
        SetLastPoint(p);
        ToggleFeedback();
    }
    RefreshPrompt(1);
}

int COpMultiPtCorrect::OnLButtonDown(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    // The destination last tracked completes a pending pair.
    const CDPoint p = m_nStep == 1 && !m_bOriginPending ? m_dlgList.m_ptNew[m_dlgList.m_nCount] : m_ptSnap;
    PlacePoint(p);
    return 1;
}

int COpMultiPtCorrect::OnLButtonDblClk(unsigned, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    if (m_nStep == 0) return 0;
    dialogs::WarpingPairs& l = m_dlgList;
    if (l.m_nCount >= kMaxPairs) return 1;
    // A pair under the cursor takes precedence: it is picked up, and the source just placed by the
    // first click is given up.
    if (PickPair(mouse)) return 1;
    // The first click placed a source here: the pair keeps the point in place.
    ToggleFeedback();
    l.m_ptNew[l.m_nCount] = m_ptSnap;
    ++l.m_nCount;
    m_nStep = 0;
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

int COpMultiPtCorrect::PickPair(gdi::Point mouse) {
    if (!m_pView) return 0;
    dialogs::WarpingPairs& l = m_dlgList;
    // Compares in client pixels, which keeps the reach the same at every zoom.
    auto near = [&](const CDPoint& p) {
        gdi::Point c;
        m_pView->DocToClient(p, c);
        return std::abs(c.x - mouse.x) <= kPickReach && std::abs(c.y - mouse.y) <= kPickReach;
    };
    for (int i = 0; i < l.m_nCount; ++i) {
        const bool source = near(l.m_ptOld[i]);
        if (!source && !near(l.m_ptNew[i])) continue;
        ToggleFeedback();
        // The pending slot takes the pair, the picked end following the cursor.
        const CDPoint from = l.m_ptOld[i], to = l.m_ptNew[i];
        // Closes the gap and frees the last slot. With three pairs and pair 1 picked, slot 2 moves
        // to 1 and the pending slot 3 to 2; the count drops to 2, and the picked pair then
        // overwrites slot 2.
        for (int k = i; k < l.m_nCount; ++k) {
            l.m_ptOld[k] = l.m_ptOld[k + 1];
            l.m_ptNew[k] = l.m_ptNew[k + 1];
        }
        --l.m_nCount;
        l.m_ptOld[l.m_nCount] = source ? to : from;
        l.m_ptNew[l.m_nCount] = source ? from : to;
        m_bReversed = source ? 1 : 0;
        m_nStep = 1;
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    return 0;
}

int COpMultiPtCorrect::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (m_nStep == 0) return 0;
    ToggleFeedback();
    m_pView = view;
    CDPoint& dst = m_dlgList.m_ptNew[m_dlgList.m_nCount];
    dst = m_ptSnap;
    // The angle step may change the destination, which is why OnLButtonDown places this stored
    // point and not m_ptSnap.
    ApplyAngleStep(flags, m_dlgList.m_ptOld[m_dlgList.m_nCount], dst, &mouse);
    ToggleFeedback();
    return 1;
}

int COpMultiPtCorrect::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    // Drops the pending pair without touching m_nCount. A pair taken up by PickPair has already
    // left the list, so this deletes it.
    if (m_nStep != 0) {
        m_pView = view;
        ToggleFeedback();
        m_nStep = 0;
        m_bReversed = 0;
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    if (m_dlgList.m_nCount < 1) {
        RefreshPrompt(1);
        return 0;
    }
    if (view) m_pView = view;
    if (CRasterLayer* layer = m_pDoc ? m_pDoc->GetActiveLayer() : nullptr) {
        double w = 0, h = 0;
        layer->GetPixelSize(&w, &h);
        // The pairs are in sheet millimetres, so the layer's size is handed to the dialog in the
        // same unit.
        const CDPoint mm = m_pDoc->DotsToMm({w, h});
        m_dlgList.m_dRefX = mm.x;
        m_dlgList.m_dRefY = mm.y;
    }
    RunDialog();
    return 1;
}

int COpMultiPtCorrect::OnEnter(ToolView* view) {
    m_pView = view;
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        // An empty line opens the list as a right click does.
        if (code == 1) {
            OnRButtonDown(0, {0, 0}, view);
            return 1;
        }
        return 0;
    }
    PlacePoint(p);
    return 1;
}

void COpMultiPtCorrect::RunDialog() {
    const int saved = m_nStep;
    m_nStep = 2;
    RefreshPrompt(1);
    dialogs::CDlgWarping dialog(m_dlgList, m_pDoc);
    const int result = dialog.DoModal();
    // OK with a moved origin does not warp yet: the pairs and the step are kept, and the next
    // point goes through PlacePoint to MoveOrigin and opens the dialog again.
    if (result == dialogs::CDlgWarping::kOk && m_dlgList.m_bOriginMoved) {
        m_bOriginPending = 1;
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
        m_nStep = saved;
        RefreshPrompt(1);
        return;
    }
    if (result == dialogs::CDlgWarping::kOk) ApplyWarp();
    m_bOriginPending = 0;
    // The pairs are cleared after a cancel as well as after a warp.
    m_dlgList.m_nCount = 0;
    m_dlgList.m_nSel = -1;
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    m_nStep = 0;
    RefreshPrompt(1);
}

void COpMultiPtCorrect::ApplyWarp() {
    document::CSdrDoc& doc = *m_pDoc;
    CRasterLayer* layer = doc.GetActiveLayer();
    if (!layer) return;
    doc.SetModifiedFlag();
    document::WaitCursor wait;
    dialogs::WarpingPairs& l = m_dlgList;
    gPoint src[kMaxPairs], dst[kMaxPairs];
    // Keeps the count within the two local arrays.
    const int n = std::min(l.m_nCount, kMaxPairs);
    for (int i = 0; i < n; ++i) {
        const double d = Distance(l.m_ptOld[i], l.m_ptNew[i]);
        const CDPoint u = UnitDirection(l.m_ptOld[i], l.m_ptNew[i]);
        // Stretches each displacement by the dialog's scale, the source staying put: from (10,10)
        // to (14,13) the distance is 5, and a scale of 2 gives (18,16). The stored destination is
        // overwritten, but RunDialog empties the list right afterwards, so the scale is not
        // applied twice.
        l.m_ptNew[i] = {l.m_ptOld[i].x + d * l.m_dScale * u.x, l.m_ptOld[i].y + d * l.m_dScale * u.y};
        const CDPoint a = doc.MmToDots(l.m_ptOld[i]), b = doc.MmToDots(l.m_ptNew[i]);
        src[i] = {a.x, a.y};
        dst[i] = {b.x, b.y};
    }
    doc.m_undo.BeginUndo(document::UNDO_MULTIPOINT, 0, 1);
    // A failed warp leaves the image as it was: its record would undo nothing.
    doc.m_undo.EndUndo(layer->Warp(src, dst, n));
    layer->UpdateSelectionFlag();
}

}  // namespace tw::tools
