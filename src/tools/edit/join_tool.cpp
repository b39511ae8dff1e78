#include "tools/edit/join_tool.h"

#include <memory>
#include <vector>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "platform/message/message_sink.h"
#include "settings/settings.h"

namespace tw::tools {

namespace {

constexpr unsigned kMsgJoinHeights = 50216;

// The joined end (far 0) or the other one (far 1) of a line or polyline.
CDPoint EndOf(const CElement* e, int end, bool far) {
    if (e->GetType() == ELEM_LINE) {
        const auto* line = static_cast<const CElemLine*>(e);
        const bool start = (end == 0) != far;
        return start ? line->m_start : line->m_end;
    }
    const auto* poly = static_cast<const CElemPoly*>(e);
    const bool first = (end == 0) != far;
    return first ? poly->m_pts.front() : poly->m_pts.back();
}

double HeightOf(const CElement* e) {
    return e->GetType() == ELEM_POLY ? static_cast<const CElemPoly*>(e)->m_elevation : 0.0;
}

}  // namespace

int COpJoin::NearestEnd(const CElement* e, const CDPoint& p) {
    if (!e) return -1;
    if (e->GetType() == ELEM_LINE) {
        const auto* line = static_cast<const CElemLine*>(e);
        return Distance(p, line->m_end) <= Distance(p, line->m_start) ? 1 : 0;
    }
    if (e->GetType() == ELEM_POLY) {
        const auto* poly = static_cast<const CElemPoly*>(e);
        const int n = poly->GetCount();
        if (!poly->IsOpen() || n < 2) return -1;
        return Distance(p, poly->m_pts.back()) <= Distance(p, poly->m_pts.front()) ? n - 1 : 0;
    }
    return -1;
}

std::string COpJoin::GetStepCaption() const { return m_nStep == 1 ? "連結先点を指定" : "連結元点を指定"; }

std::string COpJoin::GetStepPrompt() const {
    return m_nStep == 1 ? "連結先点を指定してください。" : "連結元点を指定してください。";
}

int COpJoin::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx) || !m_pDoc) return 1;
    CElemList& list = m_pDoc->m_elemList;
    if (m_nFirst < 0 || m_nFirst >= list.GetCount()) return 1;
    const CElement* e = list.GetAt(m_nFirst);
    if (e->GetType() == ELEM_LINE) {
        const auto* line = static_cast<const CElemLine*>(e);
        DrawXMark(ctx->m_pDC, line->m_start);
        DrawXMark(ctx->m_pDC, line->m_end);
    } else if (e->GetType() == ELEM_POLY) {
        for (const CDPoint& p : static_cast<const CElemPoly*>(e)->m_pts) DrawXMark(ctx->m_pDC, p);
    }
    return 1;
}

int COpJoin::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (!m_pDoc) return 0;
    return m_nStep == 0 ? PickFirst(*snapped) : Join(*snapped);
}

void COpJoin::ShowPoint(const CDPoint& p, bool warp) {
    if (!m_pView) return;
    const CDrawContext& ctx = m_pView->GetDrawContext();
    if (ctx.m_pView) {
        const CDRect r = ctx.m_pView->GetVisibleRect();
        if (p.x < r.x1 || p.x > r.x2 || p.y < r.y1 || p.y > r.y2) {
            const double w = r.Width(), h = r.Height();
            m_pView->CenterOnRect({p.x - w / 2, p.y - h / 2}, {p.x + w / 2, p.y + h / 2});
        }
    }
    if (!warp) return;
    gdi::Point at;
    m_pView->DocToClient(p, at);
    m_pView->WarpCursor(at.x, at.y, nullptr);
}

void COpJoin::Restart() {
    m_nStep = 0;
    m_pDoc->ClearSelection(0);
    m_pDoc->UpdateAllViews(nullptr);
}

int COpJoin::PickFirst(const CDPoint& p) {
    CElemList& list = m_pDoc->m_elemList;
    CElemSelection& sel = m_pDoc->m_selection;
    if (!list.PickElement(p, 1, &sel)) return 0;
    // One element alone: a group would take its other members out of the drawing with it.
    if (sel.m_total != 1 || (sel.m_lines != 1 && sel.m_polys != 1)) {
        Restart();
        return 0;
    }
    int i = -1;
    const CElement* e = list.GetFirstSelected(&i);
    const int end = NearestEnd(e, p);
    if (end < 0) {
        Restart();
        return 0;
    }
    m_nFirst = i;
    m_nFirstEnd = end;
    ShowPoint(EndOf(e, end, false), true);
    // From here on the change before the join can no longer be undone.
    m_pDoc->m_undo.m_bUndoReady = 0;
    m_pDoc->m_undo.m_bRedoReady = 0;
    SetLastPoint(p);
    m_nStep = 1;
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COpJoin::Join(const CDPoint& p) {
    CElemList& list = m_pDoc->m_elemList;
    CElemSelection& sel = m_pDoc->m_selection;
    if (m_nFirst < 0 || m_nFirst >= list.GetCount()) return 0;
    int index = -1;
    const int kind = PickElementKind(p, &index);
    if (index == m_nFirst) return 0;
    SetLastPoint(p);
    if (kind != ELEM_LINE && kind != ELEM_POLY) return 0;
    const CElement* second = list.GetAt(index);
    const int secondEnd = NearestEnd(second, p);
    // A closed polyline or a grouped element is not taken (nor left selected,
    // where the next join would remove it).
    if (secondEnd < 0 || second->IsInGroup()) return 0;
    list.PickElement(p, 0, &sel);
    const CElement* first = list.GetAt(m_nFirst);

    const bool lines = first->GetType() == ELEM_LINE && second->GetType() == ELEM_LINE;
    const bool lineResult = lines && settings::CurrentSettings().convert.mapMode == 0;
    if (!lines && HeightOf(first) != HeightOf(second)) {
        m_pDoc->UpdateAllViews(nullptr);
        if (message::MessageBoxId(kMsgJoinHeights, message::MB_OKCANCEL | message::MB_ICONWARNING) != message::IDOK) {
            Restart();
            return 1;
        }
    }

    std::unique_ptr<CElement> joined;
    if (lineResult) {
        auto line = std::make_unique<CElemLine>();
        const auto* l1 = static_cast<const CElemLine*>(first);
        line->m_layer = l1->m_layer;
        line->m_color = l1->m_color;
        line->m_style.type = l1->m_style.type;
        line->m_style.width = l1->m_style.width;
        line->m_style.measured = 0.0;
        line->m_start = EndOf(first, m_nFirstEnd, true);
        line->m_end = EndOf(second, secondEnd, true);
        joined = std::move(line);
    } else {
        auto poly = std::make_unique<CElemPoly>();
        poly->m_layer = first->m_layer;
        poly->m_color = first->m_color;
        int type = 0, width = 0;
        first->GetLineStyle(&type, &width);
        poly->m_style.type = type;
        poly->m_style.width = width;
        if (first->GetType() == ELEM_POLY) {
            const auto* p1 = static_cast<const CElemPoly*>(first);
            poly->m_elevation = p1->m_elevation;
            poly->m_hasElevation = p1->m_hasElevation;
        }
        auto append = [&poly](const CDPoint& v) { poly->AppendVertex(v.x, v.y, 0); };
        // The first element runs up to its picked end, the second away from its own.
        if (first->GetType() == ELEM_LINE) {
            append(EndOf(first, m_nFirstEnd, true));
            append(EndOf(first, m_nFirstEnd, false));
        } else {
            const auto& v = static_cast<const CElemPoly*>(first)->m_pts;
            if (m_nFirstEnd != 0) for (const CDPoint& q : v) append(q);
            else for (auto it = v.rbegin(); it != v.rend(); ++it) append(*it);
        }
        if (second->GetType() == ELEM_LINE) {
            append(EndOf(second, secondEnd, false));
            append(EndOf(second, secondEnd, true));
        } else {
            const auto& v = static_cast<const CElemPoly*>(second)->m_pts;
            if (secondEnd != 0) for (auto it = v.rbegin(); it != v.rend(); ++it) append(*it);
            else for (const CDPoint& q : v) append(q);
        }
        joined = std::move(poly);
    }

    m_pDoc->SetModifiedFlag(1);
    m_pDoc->m_undo.BeginUndo(document::UNDO_JOIN);
    std::vector<std::unique_ptr<CElement>> taken;
    list.RemoveSelected(&sel, &taken);
    list.AddElement(std::move(joined));
    m_nFirst = list.GetCount() - 1;
    m_pDoc->SelectEntity(m_nFirst);
    m_pDoc->m_undo.EndUndo(1);

    m_nFirstEnd = 1;
    ShowPoint(EndOf(list.GetAt(m_nFirst), 1, false), false);
    m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COpJoin::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    m_nStep = 0;
    if (m_pDoc && m_pDoc->ClearSelection(0)) m_pDoc->UpdateAllViews(nullptr, 0);
    return 1;
}

int COpJoin::OnValueEntered() {
    int answer = 0;
    return TypedPointAsClick(&answer) ? answer : 0;
}

}  // namespace tw::tools
