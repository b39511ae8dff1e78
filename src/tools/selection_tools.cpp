// The selection tools. Points are sheet mm (y down); raster picks take
// raster pixels and a remove flag (the document's pick mode, inverted by
// Ctrl, or by Shift in the line, arc and circle tools). A point typed on the
// command line completes a raster pick that adds, whatever the pick mode
// (but in the cross tool).
#include "tools/selection_tools.h"

#include <cmath>

#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "platform/gdi/dc.h"
#include "entities/pen_palette.h"
#include "entities/pick_tolerance.h"
#include "entities/rop_draw.h"
#include "geometry/angle_snap.h"
#include "geometry/circle_solvers.h"
#include "geometry/lines.h"
#include "raster/edit_records.h"
#include "settings/settings.h"

namespace tw::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

using document::WaitCursor;

std::string Pick3(int step, const char* a, const char* b, const char* c = nullptr) {
    if (step == 1) return b;
    if (step == 2 && c) return c;
    return a;
}

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

double Angle(const CDPoint& centre, const CDPoint& p) {
    double a = std::atan2(centre.y - p.y, p.x - centre.x);
    if (a < 0) a += 2 * kPi;
    if (a >= 2 * kPi) a -= 2 * kPi;
    return a;
}

}  // namespace

// --- common

void CSelectionTool::TakePoint(unsigned flags, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
}

CRasterLayer* CSelectionTool::PickLayer() const {
    CRasterLayer* layer = m_pDoc ? m_pDoc->GetActiveLayer() : nullptr;
    return layer && layer->m_hCurrent && layer->m_hSelection ? layer : nullptr;
}

gPoint CSelectionTool::ToPixels(const CDPoint& mm) const {
    const CDPoint d = m_pDoc->MmToDots(mm);
    return {d.x, d.y};
}

void CSelectionTool::VectorizeAfterPick(int adding, int whenBegun) {
    if (m_pDoc->m_nPickAction != 2 || !adding || !CRasterLayer::HasSelection(m_pDoc->GetActiveLayer())) return;
    m_pDoc->VectorizePick(whenBegun);
}

void CSelectionTool::UpdateViews() { m_pDoc->UpdateAllViews(nullptr); }

void CSelectionTool::XorLineIn(CDrawContext* ctx, const CDPoint& a, const CDPoint& b) {
    const gdi::Point p = ctx->DocToLogical(a), q = ctx->DocToLogical(b);
    DrawLineRop(*ctx->m_pDC, p.x, p.y, q.x, q.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
}

void CSelectionTool::WarpTo(const CDPoint& p) {
    if (!m_pView) return;
    gdi::Point at;
    m_pView->DocToClient(p, at);
    m_pView->WarpCursor(at.x, at.y, nullptr);
}

bool CSelectionTool::TypedPoint(ToolView* view, CDPoint& p) {
    m_pView = view;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return false;
    }
    return true;
}

int CSelectionTool::BackStep() {
    if (m_nStep == 0) return 0;
    ToggleFeedback();
    m_nStep = 0;
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

// --- object selection

std::string COpObjectSelect::GetToolName() const { return "オブジェクト選択"; }
std::string COpObjectSelect::GetStepCaption() const { return Pick3(m_nStep, "1点目指定", "2点目指定"); }
std::string COpObjectSelect::GetStepPrompt() const {
    return Pick3(m_nStep, "ゾーン1点目を指定してください。", "ゾーン2点目を指定してください。");
}

int COpObjectSelect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    const gdi::Point p = ctx->DocToLogical(m_pt1), q = ctx->DocToLogical(m_pt2);
    DrawRectRop(*ctx->m_pDC, p.x, p.y, q.x, q.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    return 1;
}

int COpObjectSelect::Press(const CDPoint& p) {
    m_nStep = 1;
    m_pt1 = m_pt2 = p;
    SetLastPoint(p);
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

int COpObjectSelect::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    TakePoint(flags, mouse, view);
    if (m_nStep == 0) return Press(m_ptSnap);
    // After a typed first corner the press completes the window.
    ToggleFeedback();
    m_nStep = 0;
    m_pt2 = m_ptSnap;
    return Complete(flags, 0);
}

int COpObjectSelect::OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (m_nStep != 1) return 0;
    ToggleFeedback();
    TakePoint(flags, mouse, view);
    m_nStep = 0;
    m_pt2 = m_ptSnap;
    return Complete(flags, 0);
}

int COpObjectSelect::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    return BackStep();
}

int COpObjectSelect::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    TakePoint(flags, mouse, view);
    m_pt2 = m_ptSnap;
    ToggleFeedback();
    RefreshPrompt(0);
    return 1;
}

int COpObjectSelect::OnEnter(ToolView* view) {
    CDPoint p;
    if (!TypedPoint(view, p)) return 0;
    if (m_nStep == 0) return Press(p);
    ToggleFeedback();
    m_nStep = 0;
    m_pt2 = p;
    return Complete(0, 1);
}

int COpObjectSelect::Complete(unsigned flags, int typed) {
    SetLastPoint(m_pt2);
    UpdatePickTolerance(m_pView);
    const bool drag = PointDistanceSq(m_pt1, m_pt2) > GetPickToleranceSq() / 4;
    if (m_pDoc->m_bVectorMode) {
        CElemList& list = m_pDoc->m_elemList;
        if (list.GetCount() > 0) {
            int changed = 0;
            const int toggle = (flags & MK_CONTROL) ? 1 : 0;
            if (!(flags & (MK_CONTROL | MK_SHIFT))) changed = m_pDoc->DeselectEntities();
            if (drag) {
                const settings::Settings& s = settings::CurrentSettings();
                if (m_pDoc->m_bPickFilter)
                    list.SelectSmallInWindow(m_pt1, m_pt2, toggle, s.speckleWidth, s.speckleHeight, &m_pDoc->m_selection);
                else
                    list.SelectInWindow(m_pt1, m_pt2, toggle, &m_pDoc->m_selection);
            } else {
                changed = list.PickElement(m_pt2, toggle, &m_pDoc->m_selection) || changed;
            }
            if (changed || drag) UpdateViews();
        }
    } else if (CRasterLayer* layer = PickLayer()) {
        WaitCursor wait;
        const int remove = typed ? 0 : (m_pDoc->m_bPickRemove ^ ((flags & MK_CONTROL) ? 1 : 0));
        const gPoint a = ToPixels(m_pt1), b = ToPixels(m_pt2);
        const int picked = drag ? layer->PickCrossing(a, b, remove) : layer->PickObject(b, remove);
        if (picked) VectorizeAfterPick(!remove, drag ? 0 : 1);
        UpdateViews();
    }
    RefreshPrompt(1);
    return 1;
}

// --- crossing selection

std::string COpCrossSelect::GetToolName() const { return "クロス選択"; }
std::string COpCrossSelect::GetStepCaption() const { return Pick3(m_nStep, "始点を指定", "終点を指定"); }
std::string COpCrossSelect::GetStepPrompt() const {
    return Pick3(m_nStep, "始点を指定してください。", "終点を指定してください。");
}

int COpCrossSelect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep > 0 && Drawable(ctx)) XorLineIn(ctx, m_pt1, m_pt2);
    return 1;
}

int COpCrossSelect::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    TakePoint(flags, mouse, view);
    return m_nStep == 0 ? Press(m_ptSnap) : 0;
}

int COpCrossSelect::Complete(unsigned flags, int typed) {
    (void)typed;  // typed points follow the pick mode here
    SetLastPoint(m_pt2);
    UpdatePickTolerance(m_pView);
    const bool drag = PointDistanceSq(m_pt1, m_pt2) > GetPickToleranceSq() / 4;
    if (m_pDoc->m_bVectorMode) {
        CElemList& list = m_pDoc->m_elemList;
        if (list.GetCount() > 0) {
            int changed = 0;
            const int toggle = (flags & MK_CONTROL) ? 1 : 0;
            if (!(flags & (MK_CONTROL | MK_SHIFT))) changed = m_pDoc->DeselectEntities();
            if (drag)
                list.SelectCrossing(m_pt1, m_pt2, toggle, &m_pDoc->m_selection);
            else
                changed = list.PickElement(m_pt2, toggle, &m_pDoc->m_selection) || changed;
            if (changed || drag) UpdateViews();
        }
    } else if (CRasterLayer* layer = PickLayer()) {
        WaitCursor wait;
        const int remove = m_pDoc->m_bPickRemove ^ ((flags & MK_CONTROL) ? 1 : 0);
        const gPoint a = ToPixels(m_pt1), b = ToPixels(m_pt2);
        const int picked = drag ? layer->PickAlongSegment(a, b, remove) : layer->PickObject(b, remove);
        if (picked) VectorizeAfterPick(!remove, drag ? 0 : 1);
        UpdateViews();
    }
    RefreshPrompt(1);
    return 1;
}

// --- rectangle selection

std::string COpRectSelect::GetToolName() const {
    if (m_nCmdId == 33462) return "矩形内文字列選択";
    if (m_nCmdId == 33463) return "直線上文字列選択";
    return "矩形内選択";
}
std::string COpRectSelect::GetStepCaption() const {
    if (m_nCmdId == 33463) return Pick3(m_nStep, "始点を指定", "終点を指定");
    return Pick3(m_nStep, "1点目指定", "2点目指定");
}
std::string COpRectSelect::GetStepPrompt() const {
    if (m_nCmdId == 33463) return Pick3(m_nStep, "始点を指定してください。", "終点を指定してください。");
    return Pick3(m_nStep, "ゾーン1点目を指定してください。", "ゾーン2点目を指定してください。");
}

int COpRectSelect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    if (m_nCmdId == 33463) {
        XorLineIn(ctx, m_pt1, m_pt2);
    } else {
        const gdi::Point p = ctx->DocToLogical(m_pt1), q = ctx->DocToLogical(m_pt2);
        DrawRectRop(*ctx->m_pDC, p.x, p.y, q.x, q.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    }
    return 1;
}

int COpRectSelect::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    TakePoint(flags, mouse, view);
    return Click(flags, m_ptSnap, 0);
}

int COpRectSelect::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    return BackStep();
}

int COpRectSelect::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    TakePoint(flags, mouse, view);
    m_pt2 = m_ptSnap;
    ToggleFeedback();
    return 1;
}

int COpRectSelect::OnEnter(ToolView* view) {
    CDPoint p;
    if (!TypedPoint(view, p)) return 0;
    return Click(0, p, 1);
}

int COpRectSelect::Click(unsigned flags, const CDPoint& p, int typed) {
    if (m_nStep == 0) {
        m_nStep = 1;
        m_pt1 = m_pt2 = p;
        SetLastPoint(p);
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    ToggleFeedback();
    m_nStep = 0;
    m_pt2 = p;
    SetLastPoint(p);
    // A window without width or height selects nothing.
    if (m_pt1.x != m_pt2.x && m_pt1.y != m_pt2.y) {
        if (!m_pDoc->m_bVectorMode) {
            if (CRasterLayer* layer = PickLayer()) {
                WaitCursor wait;
                const int remove = typed ? 0 : (m_pDoc->m_bPickRemove ^ ((flags & MK_CONTROL) ? 1 : 0));
                const gPoint a = ToPixels(m_pt1), b = ToPixels(m_pt2);
                switch (m_nCmdId) {
                case 33459: layer->PickCrossing(a, b, remove); break;
                case 33462: layer->PickTextWindow(a, b, remove); break;
                case 33463: layer->PickTextLine(a, b, remove); break;
                default: layer->PickWindow(a, b, remove); break;
                }
                VectorizeAfterPick(!remove, 0);
            }
        } else if (m_pDoc->m_elemList.GetCount() > 0) {
            CElemList& list = m_pDoc->m_elemList;
            if (m_nCmdId == 33462) {
                const int toggle = (flags & MK_CONTROL) ? 1 : 0;
                if (!(flags & (MK_CONTROL | MK_SHIFT))) m_pDoc->DeselectEntities();
                list.SelectTextInWindow(m_pt1, m_pt2, toggle, &m_pDoc->m_selection);
            } else {
                list.SelectInWindow(m_pt1, m_pt2, m_pDoc->m_bPickRemove, &m_pDoc->m_selection);
            }
        }
        UpdateViews();
    }
    RefreshPrompt(1);
    return 1;
}

// --- polygon selection

std::string COpPolygonSelect::GetToolName() const { return "多辺形内選択"; }
std::string COpPolygonSelect::GetStepCaption() const { return m_nStep >= 1 ? "点を指定" : "始点を指定"; }
std::string COpPolygonSelect::GetStepPrompt() const {
    return m_nStep >= 1 ? "点を指定してください。" : "始点を指定してください。";
}

int COpPolygonSelect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || m_vertices.empty() || !Drawable(ctx)) return 1;
    std::vector<gdi::Point> pts;
    for (const CDPoint& v : m_vertices) pts.push_back(ctx->DocToLogical(v));
    pts.push_back(ctx->DocToLogical(m_ptCur));
    DrawPolylineRop(*ctx->m_pDC, static_cast<int>(pts.size()), pts.data(), gdi::R2_NOTXORPEN,
                    GetPenPalette().m_xorPen);
    return 1;
}

int COpPolygonSelect::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    TakePoint(flags, mouse, view);
    return Click(flags, m_ptSnap, 0);
}

int COpPolygonSelect::OnEnter(ToolView* view) {
    CDPoint p;
    if (!TypedPoint(view, p)) return 0;
    return Click(0, p, 1);
}

int COpPolygonSelect::Click(unsigned flags, const CDPoint& p, int typed) {
    ToggleFeedback();
    SetLastPoint(p);
    if (m_nStep == 0) {
        m_nStep = 1;
        m_vertices = {p};
        m_ptCur = p;
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    m_ptCur = p;
    const std::size_t n = m_vertices.size();
    if (n > 2 && ((flags & MK_SHIFT) || Same(p, m_vertices.front()))) {
        m_ptCur = m_vertices.front();
        Close(flags, typed);
        return 1;
    }
    // A segment that crosses an earlier edge closes the polygon at the crossing.
    const CDPoint segment[2] = {m_vertices.back(), p};
    for (int i = static_cast<int>(n) - 3; i >= 0; --i) {
        const CDPoint edge[2] = {m_vertices[static_cast<std::size_t>(i)], m_vertices[static_cast<std::size_t>(i) + 1]};
        CDPoint x;
        if (!IntersectLines(edge, segment, x)) continue;
        if (!IsPointOnSegment(edge[0], edge[1], x) || !IsPointOnSegment(segment[0], segment[1], x)) continue;
        std::vector<CDPoint> polygon{x};
        polygon.insert(polygon.end(), m_vertices.begin() + i + 1, m_vertices.end());
        polygon.push_back(x);
        Pick(flags, std::move(polygon), typed);
        return 1;
    }
    const CDPoint& last = m_vertices.back();
    if (p.x != last.x && p.y != last.y) {
        m_vertices.push_back(p);
        ++m_nStep;
    }
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

void COpPolygonSelect::Execute(unsigned flags) { Close(flags, 0); }

void COpPolygonSelect::Close(unsigned flags, int typed) {
    std::vector<CDPoint> polygon = m_vertices;
    polygon.push_back(m_ptCur);
    Pick(flags, std::move(polygon), typed);
}

void COpPolygonSelect::Pick(unsigned flags, std::vector<CDPoint> polygon, int typed) {
    m_nStep = 0;
    m_vertices.clear();
    if (!m_pDoc->m_bVectorMode) {
        if (CRasterLayer* layer = PickLayer()) {
            WaitCursor wait;
            const int remove = typed ? 0 : (m_pDoc->m_bPickRemove ^ ((flags & MK_CONTROL) ? 1 : 0));
            std::vector<gPoint> pixels;
            for (const CDPoint& v : polygon) pixels.push_back(ToPixels(v));
            layer->PickPolygon(static_cast<int>(pixels.size()), pixels.data(), m_nCmdId == 33461, remove);
            VectorizeAfterPick(!remove, 0);
        }
        UpdateViews();
    }
    RefreshPrompt(1);
}

int COpPolygonSelect::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    if (m_nStep == 0) return 0;
    ToggleFeedback();
    if (m_nStep == 1) {
        m_vertices.clear();
        m_nStep = 0;
    } else {
        const CDPoint removed = m_vertices.back();
        m_vertices.pop_back();
        --m_nStep;
        m_ptCur = removed;
        WarpTo(removed);
    }
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

int COpPolygonSelect::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    TakePoint(flags, mouse, view);
    m_ptCur = m_ptSnap;
    ToggleFeedback();
    return 1;
}

// --- line selection

std::string COpLineSelect::GetToolName() const { return "直線選択"; }
std::string COpLineSelect::GetStepCaption() const { return Pick3(m_nStep, "始点を指定", "終点を指定"); }
std::string COpLineSelect::GetStepPrompt() const {
    return Pick3(m_nStep, "始点を指定してください。", "終点を指定して下さい。");
}

int COpLineSelect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep > 0 && Drawable(ctx)) XorLineIn(ctx, m_pt1, m_pt2);
    return 1;
}

int COpLineSelect::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    TakePoint(flags, mouse, view);
    CDPoint p = m_ptSnap;
    if (m_nStep == 1 && (flags & MK_CONTROL)) SnapAngle(m_pt1, p);
    return Click(flags, p, 0);
}

int COpLineSelect::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    return BackStep();
}

int COpLineSelect::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    TakePoint(flags, mouse, view);
    m_pt2 = m_ptSnap;
    if (flags & MK_CONTROL) {
        SnapAngle(m_pt1, m_pt2);
        gdi::Point at;
        view->DocToClient(m_pt2, at);
        // The cursor follows the turned point once it is visibly apart.
        if (std::abs(at.x - mouse.x) > 5 || std::abs(at.y - mouse.y) > 5) view->WarpCursor(at.x, at.y, nullptr);
    }
    ToggleFeedback();
    return 1;
}

int COpLineSelect::OnEnter(ToolView* view) {
    CDPoint p;
    if (!TypedPoint(view, p)) return 0;
    return Click(0, p, 1);
}

int COpLineSelect::Click(unsigned flags, const CDPoint& p, int typed) {
    ToggleFeedback();
    SetLastPoint(p);
    if (m_nStep == 0) {
        m_nStep = 1;
        m_pt1 = m_pt2 = p;
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    m_nStep = 0;
    m_pt2 = p;
    int remove = typed ? 0 : (m_pDoc->m_bPickRemove ^ ((flags & MK_SHIFT) ? 1 : 0));
    if (!Same(m_pt1, m_pt2) && !m_pDoc->m_bVectorMode) {
        if (CRasterLayer* layer = PickLayer()) {
            WaitCursor wait;
            if (m_pDoc->m_nPickAction == 2) remove = 0;
            const gPoint a = ToPixels(m_pt1), b = ToPixels(m_pt2);
            reditLinePick line{};
            line.source = {a.x, a.y, b.x, b.y};
            line.width = 1;
            if (layer->PickLine(&line, remove)) VectorizeAfterPick(!remove, 1);
        }
        UpdateViews();
    }
    RefreshPrompt(1);
    return 1;
}

// --- arc selection

std::string COpArcSelect::GetToolName() const { return "円弧選択"; }
std::string COpArcSelect::GetStepCaption() const {
    return Pick3(m_nStep, "始点を指定", "終点を指定", "円弧上の点を指定");
}
std::string COpArcSelect::GetStepPrompt() const {
    return Pick3(m_nStep, "始点を指定してください。", "終点を指定してください。", "円弧上の点を指定してください。");
}

int COpArcSelect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    if (m_nStep == 1) {
        XorLineIn(ctx, m_pt[0], m_pt[1]);
        return 1;
    }
    CDPoint centre;
    double radius = 0;
    int status = 0, cw = 0;
    CircleThrough3Points(m_pt[0].x, m_pt[0].y, m_pt[2].x, m_pt[2].y, m_pt[1].x, m_pt[1].y, centre, radius, status, cw);
    if (status != 0) {
        XorLineIn(ctx, m_pt[0], m_pt[1]);
        return 1;
    }
    const gdi::Point c = ctx->DocToLogical(centre);
    const int r = ctx->DocToLogicalLength(radius);
    const gdi::Rect box{c.x - r, c.y - r, c.x + r, c.y + r};
    gdi::Point from = ctx->DocToLogical(m_pt[0]), to = ctx->DocToLogical(m_pt[1]);
    if (cw == 0) std::swap(from, to);
    DrawArcRop(*ctx->m_pDC, box, from.x, from.y, to.x, to.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    return 1;
}

int COpArcSelect::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    TakePoint(flags, mouse, view);
    return Click(flags, m_ptSnap, 0);
}

int COpArcSelect::OnEnter(ToolView* view) {
    CDPoint p;
    if (!TypedPoint(view, p)) return 0;
    return Click(0, p, 1);
}

int COpArcSelect::Click(unsigned flags, const CDPoint& p, int typed) {
    if (m_nStep == 0) {
        ToggleFeedback();
        m_pt[0] = m_pt[1] = m_pt[2] = p;
        m_nStep = 1;
        SetLastPoint(p);
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    if (m_nStep == 1) {
        if (Same(p, m_pt[0])) return 1;
        ToggleFeedback();
        m_pt[1] = m_pt[2] = p;
        m_nStep = 2;
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    CDPoint centre;
    double radius = 0;
    int status = 0, cw = 0;
    CircleThrough3Points(m_pt[0].x, m_pt[0].y, p.x, p.y, m_pt[1].x, m_pt[1].y, centre, radius, status, cw);
    if (status != 0) return 1;  // no circle: the tool waits for another point
    ToggleFeedback();
    m_pt[2] = p;
    m_centre = centre;
    m_radius = radius;
    m_nStep = 0;
    SetLastPoint(p);
    if (!m_pDoc->m_bVectorMode) {
        if (CRasterLayer* layer = PickLayer()) {
            WaitCursor wait;
            int remove = typed ? 0 : (m_pDoc->m_bPickRemove ^ ((flags & MK_SHIFT) ? 1 : 0));
            if (m_pDoc->m_nPickAction == 2) remove = 0;
            double start = Angle(centre, m_pt[0]), end = Angle(centre, m_pt[1]);
            if (cw == 0) std::swap(start, end);
            const gPoint c = ToPixels(centre);
            reditArcPick arc{};
            arc.source = {c.x, c.y, radius * m_pDoc->m_dDotsPerMmX, start, end};
            arc.width = 1;
            if (layer->PickArc(&arc, remove)) VectorizeAfterPick(!remove, 1);
        }
        UpdateViews();
    }
    RefreshPrompt(1);
    return 1;
}

int COpArcSelect::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    if (m_nStep == 0) return 0;
    ToggleFeedback();
    --m_nStep;
    if (m_nStep == 1) WarpTo(m_pt[1]);
    ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

int COpArcSelect::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    TakePoint(flags, mouse, view);
    if (m_nStep == 1) m_pt[1] = m_ptSnap;
    if (m_nStep == 2) m_pt[2] = m_ptSnap;
    ToggleFeedback();
    return 1;
}

// --- circle selection

std::string COpCircleSelect::GetToolName() const { return "円選択"; }
std::string COpCircleSelect::GetStepCaption() const { return "円周上の点を指定"; }
std::string COpCircleSelect::GetStepPrompt() const { return "円周上の点を指定してください。"; }

int COpCircleSelect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    const CDPoint centre{(m_pt1.x + m_pt2.x) / 2, (m_pt1.y + m_pt2.y) / 2};
    const gdi::Point c = ctx->DocToLogical(centre);
    const int r = ctx->DocToLogicalLength(std::sqrt(PointDistanceSq(m_pt1, m_pt2)) / 2);
    const gdi::Rect box{c.x - r, c.y - r, c.x + r, c.y + r};
    DrawArcRop(*ctx->m_pDC, box, c.x + r, c.y, c.x + r, c.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    return 1;
}

int COpCircleSelect::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    TakePoint(flags, mouse, view);
    return Click(flags, m_ptSnap, 0);
}

int COpCircleSelect::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    return BackStep();
}

int COpCircleSelect::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    ToggleFeedback();
    TakePoint(flags, mouse, view);
    m_pt2 = m_ptSnap;
    ToggleFeedback();
    return 1;
}

int COpCircleSelect::OnEnter(ToolView* view) {
    CDPoint p;
    if (!TypedPoint(view, p)) return 0;
    return Click(0, p, 1);
}

int COpCircleSelect::Click(unsigned flags, const CDPoint& p, int typed) {
    ToggleFeedback();
    SetLastPoint(p);
    if (m_nStep == 0) {
        m_nStep = 1;
        m_pt1 = m_pt2 = p;
        ToggleFeedback();
        RefreshPrompt(1);
        return 1;
    }
    m_nStep = 0;
    m_pt2 = p;
    if (!Same(m_pt1, m_pt2) && !m_pDoc->m_bVectorMode) {
        if (CRasterLayer* layer = PickLayer()) {
            WaitCursor wait;
            int remove = typed ? 0 : (m_pDoc->m_bPickRemove ^ ((flags & MK_SHIFT) ? 1 : 0));
            if (m_pDoc->m_nPickAction == 2) remove = 0;
            const gPoint c = ToPixels({(m_pt1.x + m_pt2.x) / 2, (m_pt1.y + m_pt2.y) / 2});
            reditCirclePick circle{};
            circle.source = {c.x, c.y, std::sqrt(PointDistanceSq(m_pt1, m_pt2)) / 2 * m_pDoc->m_dDotsPerMmX};
            if (layer->PickCircle(&circle, remove)) VectorizeAfterPick(!remove, 1);
        }
        UpdateViews();
    }
    RefreshPrompt(1);
    return 1;
}

}  // namespace tw::tools
