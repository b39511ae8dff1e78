#include "tools/edit/dim_direction_tool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "dialogs/input_dialogs.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_guide.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "geometry/lines.h"
#include "settings/settings.h"
#include "tools/tool_factory.h"

namespace tw::tools {

namespace {

constexpr int kMarkHalfSize = 5;  // logical units
constexpr int kMarkColour = 3;

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The vertex of a hatching's running index over all its loops.
CDPoint* FillVertex(CElemFill& fill, int running) {
    for (auto& loop : fill.m_loops) {
        if (!loop) continue;
        const int n = static_cast<int>(loop->m_pts.size());
        if (running < n) return running >= 0 ? &loop->m_pts[static_cast<std::size_t>(running)] : nullptr;
        running -= n;
    }
    return nullptr;
}

}  // namespace

int COpDimDirection::Mode() const {
    switch (m_nCmdId) {
    case kCmdDimVertical: return 1;
    case kCmdDimFree: return 2;
    default: return 0;
    }
}

std::string COpDimDirection::GetStepCaption() const {
    if (m_bDialogOpen) return "測定変更を設定";
    static const char* const captions[] = {"測定点１を指定", "測定点２を指定", "表示位置を指定",
                                           "影響範囲(1点目)を指定", "影響範囲(2点目)を指定"};
    return m_nStep >= 0 && m_nStep <= 4 ? captions[m_nStep] : captions[3];
}

std::string COpDimDirection::GetStepPrompt() const {
    if (m_bDialogOpen) return "測定変更を設定してください。";
    static const char* const prompts[] = {"測定点１を指定してください。", "測定点２を指定してください。",
                                          "表示位置を指定してください。", "影響範囲(1点目)を指定してください。",
                                          "影響範囲(2点目)を指定してください。"};
    return m_nStep >= 0 && m_nStep <= 4 ? prompts[m_nStep] : prompts[3];
}

int COpDimDirection::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    switch (m_nStep) {
    case 0:
        m_pt1 = m_pt2 = *snapped;
        m_nStep = 1;
        return 1;
    case 1: {
        CDPoint p = *snapped;
        ApplyAngleStep(flags, m_pt1, p, nullptr);
        // A second point only across the measured direction measures 0,
        // and no new length could move anything: it is refused.
        const bool differs = Mode() == 0   ? p.x != m_pt1.x
                             : Mode() == 1 ? p.y != m_pt1.y
                                           : !Same(p, m_pt1);
        m_pt2 = p;
        if (!differs) return 1;
        m_ptD = m_pt2;
        m_nStep = 2;
        return 1;
    }
    case 2:
        m_ptD = *snapped;
        if (Mode() == 2) ApplyAngleStep(flags, m_pt2, m_ptD, nullptr);
        m_nStep = 0;
        if (AddMark()) RunDialog();
        return 1;
    case 3:
        m_ptA = m_ptB = *snapped;
        m_nStep = 4;
        return 1;
    case 4:
        m_ptB = *snapped;
        m_nStep = 5;
        if (m_bAddMode) Collect();
        else Release();
        m_nStep = 3;
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, 1);
        RunDialog();
        return 1;
    default: return 0;
    }
}

int COpDimDirection::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    switch (m_nStep) {
    case 1:
        m_pt2 = *snapped;
        if (Mode() != 0) ApplyAngleStep(flags, m_pt1, m_pt2, &mouse);
        return 1;
    case 2:
        m_ptD = *snapped;
        if (Mode() != 0) ApplyAngleStep(flags, m_pt2, m_ptD, &mouse);
        return 1;
    case 3: m_ptA = *snapped; return 1;
    case 4: m_ptB = *snapped; return 1;
    default: return 0;
    }
}

int COpDimDirection::DrawFeedback(CDrawContext* ctx) {
    if (!Drawable(ctx) || !m_pView) return 1;
    if (m_nStep == 1 || m_nStep == 2) {
        CDPoint pts[4];
        int n = 2;
        const int mode = Mode();
        if (m_nStep == 1) {
            pts[0] = m_pt1;
            pts[1] = mode == 0 ? CDPoint{m_pt2.x, m_pt1.y} : mode == 1 ? CDPoint{m_pt1.x, m_pt2.y} : m_pt2;
        } else {
            n = 4;
            pts[0] = m_pt1;
            pts[3] = m_pt2;
            if (mode == 0) {
                pts[1] = {m_pt1.x, m_ptD.y};
                pts[2] = {m_pt2.x, m_ptD.y};
            } else if (mode == 1) {
                pts[1] = {m_ptD.x, m_pt1.y};
                pts[2] = {m_ptD.x, m_pt2.y};
            } else {
                CDPoint foot;
                const double d = PointLineDistance(m_pt1, m_pt2, m_ptD, foot);
                const CDPoint u = d > 0 ? UnitDirection(foot, m_ptD) : CDPoint{0, 0};
                pts[1] = m_pt1 + u * d;
                pts[2] = m_pt2 + u * d;
            }
        }
        gdi::Point logical[4];
        m_pView->DocToLogicalPoints(n, pts, logical);
        static const int kinds[] = {0, 5, 6};
        DrawMarkRop(*ctx->m_pDC, kinds[mode], n / 2, logical, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    } else if (m_nStep >= 4) {
        XorRect(ctx->m_pDC, m_ptA, m_ptB);
    }
    return 1;
}

int COpDimDirection::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    if (m_nStep == 2) {
        RemoveMarkAndPoints();
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, 1);
    }
    if (m_nStep == 0 && m_pView) m_pView->ReleaseCursorClip();
    return 1;
}

void COpDimDirection::End() {
    VCZOperate::End();
    RemoveMarkAndPoints();
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, 1);
}

bool COpDimDirection::AddMark() {
    if (!m_pDoc) return false;
    auto mark = std::make_unique<CElemMeasure>();
    ApplyCurrentAttributes(mark.get());
    mark->m_mode = Mode();
    mark->m_pts[0] = m_pt1;
    mark->m_pts[1] = m_pt2;
    mark->m_pts[2] = m_ptD;
    if (Mode() != 0) mark->m_length = m_dValue;
    CElemMeasure* raw = mark.get();
    // A mark the list refuses is destroyed here, and no dialog opens on it.
    if (!m_pDoc->m_elemList.AddElement(std::move(mark))) return false;
    m_pMark = raw;
    m_bMarkAdded = 1;
    m_pDoc->UpdateAllViews(nullptr, 1);
    return true;
}

void COpDimDirection::RunDialog() {
    if (!m_pDoc) return;
    if (m_bMarkAdded && m_pMark) {
        m_pMark->DrawNow(nullptr);
        m_dValue = m_pMark->m_length;
        m_bMarkAdded = 0;
    }
    dialogs::CDlgMeasureChange dlg;
    dlg.m_dValue = m_dValue;
    dlg.m_bCanExecute = m_affected.empty() ? 0 : 1;
    m_bDialogOpen = 1;
    RefreshPrompt(0);
    const int answer = dlg.DoModal();
    m_bDialogOpen = 0;
    m_dValue = dlg.m_dValue;
    switch (answer) {
    case dialogs::CDlgMeasureChange::kSetPoints:
    case dialogs::CDlgMeasureChange::kClearPoints:
        m_bAddMode = answer == dialogs::CDlgMeasureChange::kSetPoints ? 1 : 0;
        m_nStep = 3;
        break;
    case dialogs::CDlgMeasureChange::kOk:
        // Only "実行" with points to move: it is disabled without them.
        if (!m_affected.empty()) Apply();
        [[fallthrough]];
    default:
        m_nStep = 0;
        RemoveMarkAndPoints();
        m_pDoc->UpdateAllViews(nullptr);
        m_pDoc->UpdateAllViews(nullptr, 1);
        break;
    }
    RefreshPrompt(1);
}

bool COpDimDirection::Inside(const CDPoint& p) const {
    return p.x >= std::min(m_ptA.x, m_ptB.x) && p.x <= std::max(m_ptA.x, m_ptB.x) &&
           p.y >= std::min(m_ptA.y, m_ptB.y) && p.y <= std::max(m_ptA.y, m_ptB.y);
}

void COpDimDirection::AddPoint(int listIndex, CElement* e, int index, const CDPoint& p) {
    auto it = std::find_if(m_affected.begin(), m_affected.end(), [e](const Affected& a) { return a.entity == e; });
    if (it == m_affected.end()) {
        m_affected.push_back({listIndex, e, {}});
        it = m_affected.end() - 1;
    }
    for (const PointRecord& r : it->points)
        if (r.index == index && Same(r.point, p)) return;
    it->points.push_back({index, p});
}

void COpDimDirection::Collect() {
    if (!m_pDoc) return;
    CElemList& list = m_pDoc->m_elemList;
    for (int i = 0; i < list.GetCount(); ++i) {
        CElement* e = list.GetAt(i);
        if (!e || e->IsGuideline()) continue;
        if (e->GetType() == ELEM_MEASURE) break;
        if (!m_pDoc->LayerVisible(e->m_layer)) continue;
        switch (e->GetType()) {
        case ELEM_LINE: {
            const auto* line = static_cast<const CElemLine*>(e);
            if (Inside(line->m_start)) AddPoint(i, e, 0, line->m_start);
            if (Inside(line->m_end)) AddPoint(i, e, 1, line->m_end);
            break;
        }
        case ELEM_ARC: {
            const auto* arc = static_cast<const CElemArc*>(e);
            if (Inside(arc->m_center) && Inside(arc->m_start) && Inside(arc->m_end)) {
                AddPoint(i, e, 0, arc->m_start);
                AddPoint(i, e, 1, arc->m_end);
            }
            break;
        }
        case ELEM_EARC: {
            const auto* arc = static_cast<const CElemEArc*>(e);
            if (Inside(arc->m_center) && Inside(arc->m_start) && Inside(arc->m_end)) {
                AddPoint(i, e, 0, arc->m_start);
                AddPoint(i, e, 1, arc->m_end);
            }
            break;
        }
        case ELEM_CIRCLE: {
            const auto* circle = static_cast<const CElemCirc*>(e);
            CDPoint q[4];
            for (int k = 0; k < 4; ++k) {
                const double a = k * std::numbers::pi / 2;
                q[k] = circle->m_center + CDPoint{std::cos(a), std::sin(a)} * circle->m_radius;
            }
            if (std::all_of(q, q + 4, [this](const CDPoint& p) { return Inside(p); }))
                for (const CDPoint& p : q) AddPoint(i, e, 0, p);
            break;
        }
        case ELEM_OVAL: {
            const auto* oval = static_cast<const CElemOval*>(e);
            const CDPoint u = RotateVector({oval->m_rx, 0}, oval->m_rotation);
            const CDPoint v = RotateVector({0, oval->m_ry}, oval->m_rotation);
            const CDPoint q[4] = {oval->m_center + u, oval->m_center + v, oval->m_center - u, oval->m_center - v};
            if (std::all_of(q, q + 4, [this](const CDPoint& p) { return Inside(p); }))
                for (const CDPoint& p : q) AddPoint(i, e, 0, p);
            break;
        }
        case ELEM_TEXT: {
            const auto* text = static_cast<const CElemText*>(e);
            if (Inside(text->m_pos)) AddPoint(i, e, 0, text->m_pos);
            break;
        }
        case ELEM_POLY: {
            const auto* poly = static_cast<const CElemPoly*>(e);
            for (int k = 0; k < poly->GetCount(); ++k)
                if (Inside(poly->m_pts[static_cast<std::size_t>(k)]))
                    AddPoint(i, e, k, poly->m_pts[static_cast<std::size_t>(k)]);
            break;
        }
        case ELEM_FILL: {
            int running = 0;
            for (const auto& loop : static_cast<const CElemFill*>(e)->m_loops) {
                if (!loop) continue;
                for (const CDPoint& p : loop->m_pts) {
                    if (Inside(p)) AddPoint(i, e, running, p);
                    ++running;
                }
            }
            break;
        }
        default: break;
        }
    }
}

void COpDimDirection::Release() {
    for (auto it = m_affected.end(); it != m_affected.begin();) {
        --it;
        const int type = it->entity ? it->entity->GetType() : 0;
        auto& pts = it->points;
        bool drop = false;
        if (type == ELEM_LINE || type == ELEM_TEXT || type == ELEM_POLY || type == ELEM_FILL) {
            pts.erase(std::remove_if(pts.begin(), pts.end(), [this](const PointRecord& r) { return Inside(r.point); }),
                      pts.end());
            drop = pts.empty();
        } else {
            drop = std::all_of(pts.begin(), pts.end(), [this](const PointRecord& r) { return Inside(r.point); });
        }
        if (drop) it = m_affected.erase(it);
    }
}

void COpDimDirection::Apply() {
    if (!m_pDoc || !m_pMark) return;
    const CDPoint offset = m_pMark->DeltaForLength(m_dValue);
    CElemList& list = m_pDoc->m_elemList;
    // An entry whose entity is no longer where it was recorded is left alone.
    auto valid = [&list](const Affected& a) {
        return a.index >= 0 && a.index < list.GetCount() && list.GetAt(a.index) == a.entity;
    };
    std::vector<int> indices;
    for (const Affected& a : m_affected)
        if (valid(a)) indices.push_back(a.index);
    indices.push_back(-1);
    const int began = m_pDoc->m_undo.BeginUndo(document::UNDO_DIM_DIRECTION, indices.data());
    for (const Affected& a : m_affected) {
        if (!valid(a)) continue;
        CElement* e = a.entity;
        switch (e->GetType()) {
        case ELEM_LINE: {
            auto* line = static_cast<CElemLine*>(e);
            for (const PointRecord& r : a.points) {
                if (r.index == 0) line->m_start = line->m_start + offset;
                else if (r.index == 1) line->m_end = line->m_end + offset;
            }
            break;
        }
        case ELEM_ARC:
        case ELEM_EARC:
        case ELEM_CIRCLE:
        case ELEM_OVAL:
        case ELEM_TEXT: e->Move(offset.x, offset.y); break;
        case ELEM_POLY: {
            auto* poly = static_cast<CElemPoly*>(e);
            for (const PointRecord& r : a.points)
                if (r.index >= 0 && r.index < poly->GetCount()) {
                    CDPoint& v = poly->m_pts[static_cast<std::size_t>(r.index)];
                    v = v + offset;
                }
            break;
        }
        case ELEM_FILL:
            for (const PointRecord& r : a.points)
                if (CDPoint* v = FillVertex(*static_cast<CElemFill*>(e), r.index)) *v = *v + offset;
            break;
        default: break;
        }
    }
    RemoveMarkAndPoints();
    m_pDoc->SetModifiedFlag(1);
    if (began) m_pDoc->m_undo.EndUndo(1);
}

void COpDimDirection::RemoveMarkAndPoints() {
    m_affected.clear();
    CElemMeasure* mark = std::exchange(m_pMark, nullptr);
    m_bMarkAdded = 0;
    if (!m_pDoc || !mark) return;
    // Our mark, the last measure mark of the list: another's is not ours to take.
    CElemList& list = m_pDoc->m_elemList;
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list.GetAt(i) == mark) {
            list.RemoveAt(i);
            break;
        }
}

void COpDimDirection::DrawMarks(CDrawContext* ctx) {
    if (!ctx || !m_pDoc || m_affected.empty()) return;
    const double g = ctx->LogicalToDocLength(kMarkHalfSize);
    const settings::Settings& s = settings::CurrentSettings();
    CElemLine stroke;
    stroke.m_layer = m_pDoc->GetCurLayer();
    stroke.m_color = kMarkColour;
    stroke.m_style.type = s.lineType;
    stroke.m_style.width = s.lineWidthIndex;
    for (const Affected& a : m_affected)
        for (const PointRecord& r : a.points) {
            const CDPoint& p = r.point;
            stroke.m_start = {p.x - g, p.y - g};
            stroke.m_end = {p.x + g, p.y + g};
            stroke.Draw(ctx);
            stroke.m_start = {p.x - g, p.y + g};
            stroke.m_end = {p.x + g, p.y - g};
            stroke.Draw(ctx);
        }
}

void RegisterDimDirectionTool() { RegisterToolClass<COpDimDirection>("COpDimDirection"); }

}  // namespace tw::tools
