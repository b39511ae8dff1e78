/*
 * Replaces a polyline by separate line elements after asking the user. A mouse click and a typed
 * point both end in ExplodeAt, which picks, asks, removes and rebuilds in one call. While the
 * question is open, step 1 and m_nPoly let DrawFeedback mark the vertices.
 */
#include "tools/edit/poly_explode_tool.h"

#include <memory>
#include <vector>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "platform/message/message_sink.h"
#include "tools/tool_factory.h"

namespace tw::tools {

int COpPolyExplode::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx) || !m_pDoc) return 1;
    const CElemList& list = m_pDoc->m_elemList;
    // m_nPoly keeps its value after an explode, so range and type are checked again before the
    // cast.
    if (m_nPoly < 0 || m_nPoly >= list.GetCount()) return 1;
    const CElement* e = list.GetAt(m_nPoly);
    if (!e || e->GetType() != ELEM_POLY) return 1;
    for (const CDPoint& v : static_cast<const CElemPoly*>(e)->m_pts) DrawXMark(ctx->m_pDC, v);
    return 1;
}

int COpPolyExplode::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    return ExplodeAt(m_ptSnap);
}

int COpPolyExplode::OnEnter(ToolView* view) {
    m_pView = view;
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    return ExplodeAt(p);
}

// The result is 1 also when the user declines; 0 means no document or no polyline at p.
int COpPolyExplode::ExplodeAt(const CDPoint& p) {
    if (!m_pDoc) return 0;
    m_pDoc->ClearSelection(0);
    int index = -1;
    if (PickElementKind(p, &index) != ELEM_POLY) {
        RefreshPrompt(1);
        return 0;
    }
    SetLastPoint(p);
    m_pDoc->SelectEntity(index);
    m_nPoly = index;
    m_nStep = 1;
    m_pDoc->UpdateAllViews(nullptr);
    ToggleFeedback();
    if (message::MessageBox("選択したポリラインを直線に分解します。\nよろしいですか？",
                            message::MB_OKCANCEL | message::MB_ICONQUESTION) != message::IDOK) {
        m_nStep = 0;
        m_pDoc->ClearSelection(0);
        m_pDoc->UpdateAllViews(nullptr);
        RefreshPrompt(1);
        return 1;
    }
    ToggleFeedback();
    // The record keeps its own copy: the polyline as it was, unselected.
    std::unique_ptr<CElement> copy = m_pDoc->m_elemList.GetAt(index)->Clone();
    copy->AndFlags(~EF_SELECTED);
    // Refers to the copy, not to the list's element, which is removed below while the loop still
    // needs its vertices and attributes.
    const auto& poly = static_cast<const CElemPoly&>(*copy);
    const int n = poly.GetCount();
    const int lines = poly.IsOpen() ? n - 1 : n;
    std::vector<std::unique_ptr<CElement>> gone;
    // Removes whatever is selected, which is why the selection was cleared and this one polyline
    // selected above. Afterwards index no longer names it.
    m_pDoc->RemoveSelection(0, &gone);
    m_pDoc->SetModifiedFlag(1);
    m_pDoc->m_undo.BeginUndo(document::UNDO_POLY_EXPLODE, copy.get(), 1);
    m_pDoc->m_undo.EndUndo(1);
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<CElemLine>();
        line->m_style = poly.m_style;
        // An open polyline with 4 vertices gives 3 lines. A closed one gives 4, the last from
        // vertex 3 to (3 + 1) % 4 = 0.
        line->m_start = poly.m_pts[static_cast<std::size_t>(i % n)];
        line->m_end = poly.m_pts[static_cast<std::size_t>((i + 1) % n)];
        line->m_layer = poly.m_layer;
        line->m_color = poly.m_color;
        line->m_origin = poly.m_origin;
        m_pDoc->m_elemList.AddElement(std::move(line));
    }
    m_nStep = 0;
    m_pDoc->UpdateAllViews(nullptr);
    RefreshPrompt(1);
    return 1;
}

void RegisterPolyExplodeTool() { RegisterToolClass<COpPolyExplode>("COpPolyExplode"); }

}  // namespace tw::tools
