// Mirror copy and move, and the factor scale.
#include "tools/edit/mirror_scale_tools.h"

#include <cmath>

#include "dialogs/input_dialogs.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_list.h"
#include "geometry/angle_snap.h"
#include "geometry/lines.h"
#include "tools/op_cmd_manager.h"

namespace tw::tools {

namespace {

constexpr long kHintRect = 1;

CDPoint MinCorner(const CDRect& r) { return {std::min(r.x1, r.x2), std::min(r.y1, r.y2)}; }

}  // namespace

// --- COpMirrorCopy

COpMirrorCopy::Axis COpMirrorCopy::GetAxis() const {
    switch (m_nCmdId) {
    case 33354: case 33365: return kHorizontal;
    case 33355: case 33366: return kVertical;
    default: return kTwoPoints;
    }
}

std::string COpMirrorCopy::GetToolName() const {
    switch (m_nCmdId) {
    case 33354: return "水平対称コピー";
    case 33355: return "垂直対称コピー";
    case 33356: return "２点対称コピー";
    case 33365: return "水平対称移動";
    case 33366: return "垂直対称移動";
    default: return "２点対称移動";
    }
}

std::string COpMirrorCopy::GetStepCaption() const {
    if (GetAxis() != kTwoPoints) return "対称基準点を指定";
    return m_nStep >= 1 ? "軸点２を指定" : "軸点１を指定";
}

std::string COpMirrorCopy::GetStepPrompt() const {
    if (GetAxis() != kTwoPoints) return "対称基準点を指定してください。";
    return m_nStep >= 1 ? "対称移動軸(２点目)を指定してください。" : "対称移動軸(１点目)を指定してください。";
}

int COpMirrorCopy::Begin(document::CSdrDoc* doc, int commandId) {
    if (doc && doc->m_bVectorMode && doc->m_selection.m_guidelines > 0) {
        doc->m_elemList.DeselectGuidelines(&doc->m_selection);
        doc->UpdateAllViews(nullptr);
    }
    return VCZOperate::Begin(doc, commandId);
}

int COpMirrorCopy::Apply(int apply, CDPoint* corners) {
    if (!m_pDoc) return 0;
    CDPoint dir{1, 0};
    if (GetAxis() == kVertical) {
        dir = {0, 1};
    } else if (GetAxis() == kTwoPoints) {
        if (m_pt1.x == m_pt2.x && m_pt1.y == m_pt2.y) return 0;
        const double length = std::hypot(m_pt2.x - m_pt1.x, m_pt2.y - m_pt1.y);
        dir = {(m_pt2.x - m_pt1.x) / length, (m_pt2.y - m_pt1.y) / length};
    }
    const double sn = dir.y, cs = dir.x;
    CDRect before;
    const int hadBox = m_pDoc->GetSelectionBounds(before, m_pDoc->GetCurLayer());
    if (corners) {
        corners[0] = {before.x1, before.y1};
        corners[1] = {before.x1, before.y2};
        corners[2] = {before.x2, before.y2};
        corners[3] = {before.x2, before.y1};
        MirrorPointsAboutLine(4, corners, m_pt1, sn, cs);
    }
    if (!apply) return 0;
    int result = 0;
    document::CUndoManager& undo = m_pDoc->m_undo;
    if (m_pDoc->m_bVectorMode) {
        CElemList& list = m_pDoc->m_elemList;
        if (!IsMove()) {
            // The originals leave the selection before the record opens; a
            // refused record leaves nothing selected.
            const SheetSize sheet = m_pDoc->GetSheetSize();
            CElemList& clip = GetEntityClipboard();
            list.CopySelected(&sheet, clip);
            list.SelectEvery(1, &m_pDoc->m_selection);
            if (!undo.BeginUndo(document::UNDO_COPY_XFORM_ENTITIES)) return 0;
            list.Paste(&sheet, &m_pDoc->m_selection, 0, 0.0, clip);
        } else if (!undo.BeginUndo(document::UNDO_MOVE_XFORM_ENTITIES)) {
            return 0;
        }
        result = list.MirrorSelectedLine(m_pt1, sn, cs);
    } else {
        const CDPoint p = m_pDoc->MmToDots(m_pt1);
        if (!undo.BeginUndo(document::UNDO_MIRROR_RASTER)) return 0;
        CRasterLayer* layer = m_pDoc->GetActiveLayer();
        result = layer ? layer->MirrorAboutLine({p.x, p.y}, sn, cs, IsMove() ? 1 : 0) : 0;
    }
    undo.EndUndo(result);
    m_pDoc->SetModifiedFlag();
    CDRect after;
    CDRect area = before;
    if (m_pDoc->GetSelectionBounds(after, m_pDoc->GetCurLayer())) {
        if (hadBox) area.Union(after);
        else area = after;
    }
    m_bBusy = 1;
    m_pDoc->UpdateAllViews(nullptr, kHintRect, &area);
    m_bBusy = 0;
    return result;
}

int COpMirrorCopy::DrawFeedback(CDrawContext* ctx) {
    if (!Drawable(ctx) || !m_pDoc) return 1;
    gdi::Dc* dc = ctx->m_pDC;
    CDPoint dir{1, 0};
    if (GetAxis() == kVertical) {
        dir = {0, 1};
    } else if (GetAxis() == kTwoPoints) {
        if (m_nStep == 0) return 1;
        dir = UnitVector(m_pt2 - m_pt1);
    }
    document::IntSize size;
    m_pDoc->GetDrawingSize(size);
    CDPoint e1, e2;
    if (ClipInfiniteLine(size.cx, size.cy, m_pt1, dir, e1, e2)) XorLine(dc, e1, e2);
    if (m_nStep != 1) return 1;
    auto outline = [&](const CDPoint c[4]) {
        for (int i = 0; i < 4; ++i) XorLine(dc, c[i], c[(i + 1) % 4]);
    };
    CDRect box;
    if (!m_pDoc->GetSelectionBounds(box, m_pDoc->GetCurLayer())) return 1;
    const CDPoint corners[4] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}};
    outline(corners);
    CDPoint mirrored[4];
    if (!(m_pt1.x == m_pt2.x && m_pt1.y == m_pt2.y)) {
        Apply(0, mirrored);
        outline(mirrored);
    }
    return 1;
}

int COpMirrorCopy::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (GetAxis() != kTwoPoints) {
        m_pt1 = *snapped;
        SetLastPoint(m_pt1);
        Apply(1, nullptr);
        return 1;
    }
    if (m_nStep == 0) {
        m_pt1 = m_pt2 = *snapped;
        SetLastPoint(m_pt1);
        m_nStep = 1;
        return 1;
    }
    m_pt2 = *snapped;
    ApplyAngleStep(flags, m_pt1, m_pt2, nullptr);
    SetLastPoint(m_pt2);
    if (Apply(1, nullptr)) m_nStep = 0;
    return 1;
}

int COpMirrorCopy::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    --m_nStep;
    return 1;
}

// The axis of the one-click commands follows the unsnapped cursor.
int COpMirrorCopy::OnHover(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (!m_pView) m_pView = view;
    ToggleFeedback();
    const int result = VCZOperate::OnHover(flags, mouse, view);
    m_pt1 = m_ptRaw;
    ToggleFeedback();
    return result;
}

int COpMirrorCopy::OnTrack(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (GetAxis() != kTwoPoints || m_nStep != 1) return 0;
    m_pt2 = *snapped;
    // The axis point is turned; unlike the factor scale the cursor stays.
    ApplyAngleStep(flags, m_pt1, m_pt2, nullptr);
    return 1;
}

int COpMirrorCopy::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

// --- COpScaleCopy

COpScaleCopy::~COpScaleCopy() {
    CDrawXform& xf = GetDrawXform();
    xf.m_dAngle = 0.0;
    xf.m_dScaleX = xf.m_dScaleY = 1.0;
}

std::string COpScaleCopy::GetToolName() const { return IsMove() ? "倍率拡縮移動" : "倍率拡縮コピー"; }

std::string COpScaleCopy::GetStepCaption() const {
    return StepText(m_nStep, {"基準点を指定", IsMove() ? "移動先点を指定" : "コピー先点を指定", "倍率を入力"});
}

std::string COpScaleCopy::GetStepPrompt() const {
    return StepText(m_nStep, {"基準点を指定してください。",
                              IsMove() ? "移動先点を指定してください。" : "コピー先点を指定してください。",
                              "倍率を入力してください。"});
}

int COpScaleCopy::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx)) return 1;
    const CDPoint d = m_ptCur - m_pt1;
    const CDPoint corners[4] = {{m_rcMoved.x1 + d.x, m_rcMoved.y1 + d.y},
                                {m_rcMoved.x2 + d.x, m_rcMoved.y1 + d.y},
                                {m_rcMoved.x2 + d.x, m_rcMoved.y2 + d.y},
                                {m_rcMoved.x1 + d.x, m_rcMoved.y2 + d.y}};
    XorOutline(ctx->m_pDC, corners);
    Preview(ctx->m_pDC, MinCorner(m_rcSel), corners[0], m_dScaleX, m_dScaleY, 0.0);
    return 1;
}

int COpScaleCopy::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (!m_pDoc) return 0;
    if (m_nStep != 1) {
        if (!ReadSelectionBox(m_rcSel)) return 0;
        m_ptCur = m_pt1 = *snapped;
        SetLastPoint(m_pt1);
        m_nStep = 2;
        RefreshPrompt(1);
        dialogs::CDlgScaleFactor dialog;
        dialog.m_bSeparateXY = m_pDoc->m_bVectorMode ? 0 : 1;
        if (dialog.DoModal() != dialogs::CDlgScaleFactor::kOk) {
            m_nStep = 0;
            return 1;
        }
        m_dScaleX = dialog.m_dScaleX / 100.0;
        m_dScaleY = dialog.m_dScaleY / 100.0;
        m_rcMoved = {m_pt1.x + (m_rcSel.x1 - m_pt1.x) * m_dScaleX, m_pt1.y + (m_rcSel.y1 - m_pt1.y) * m_dScaleY,
                     m_pt1.x + (m_rcSel.x2 - m_pt1.x) * m_dScaleX, m_pt1.y + (m_rcSel.y2 - m_pt1.y) * m_dScaleY};
        m_nStep = 1;
        return 1;
    }
    m_ptCur = *snapped;
    ApplyAngleStep(flags, m_pt1, m_ptCur, nullptr);
    m_pt2 = m_ptCur;
    SetLastPoint(m_pt2);
    const CDPoint d = m_pt2 - m_pt1;
    m_rcMoved = {m_rcMoved.x1 + d.x, m_rcMoved.y1 + d.y, m_rcMoved.x2 + d.x, m_rcMoved.y2 + d.y};
    m_bBusy = 1;
    m_pDoc->TransformSelection(MinCorner(m_rcSel), MinCorner(m_rcMoved), m_pt2, 0.0, m_dScaleX, m_dScaleY, 1,
                               IsMove() ? 1 : 0);
    m_bBusy = 0;
    FinishApplication();
    return 1;
}

int COpScaleCopy::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    --m_nStep;
    if (m_nStep == 0 && m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COpScaleCopy::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep == 0) return 0;
    m_ptCur = *snapped;
    ApplyAngleStep(flags, m_pt1, m_ptCur, &mouse);
    return 1;
}

int COpScaleCopy::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

}  // namespace tw::tools
