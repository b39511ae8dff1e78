// Moving the raster pick click by click, and free and fixed rotation.
#include "tools/edit/move_rotate_tools.h"

#include <cmath>
#include <memory>
#include <vector>

#include "dialogs/input_dialogs.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_list.h"
#include "platform/gdi/dc.h"

namespace tw::tools {

namespace {

}  // namespace

// --- COpMoveSel

// A cross in copy mode: it goes with the next repaint.
int COpMoveSel::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx)) return 1;
    gdi::Dc& dc = *ctx->m_pDC;
    // m_pt1 is already in the view's logical units and is drawn without conversion. The previous
    // drawing mode is put back at the end so that later drawing is not affected.
    const int rop = dc.SetROP2(gdi::R2_COPYPEN);
    dc.MoveTo(m_pt1.x - 8, m_pt1.y);
    dc.LineTo(m_pt1.x + 8, m_pt1.y);
    dc.MoveTo(m_pt1.x, m_pt1.y - 8);
    dc.LineTo(m_pt1.x, m_pt1.y + 8);
    dc.SetROP2(rop);
    return 1;
}

// The first click stores the start; each later one moves the pick from the stored point to the new
// one. Clicks A, B, C thus move it by A to B and then by B to C, with the step staying at 1.
int COpMoveSel::OnPoint(unsigned, gdi::Point mouse, CDPoint*, CDPoint*) {
    if (!m_pView || !m_pDoc) return 0;
    if (m_nStep == 0) {
        m_pView->DeviceToLogical(mouse, m_pt1);
        m_nStep = 1;
        return 1;
    }
    m_pView->DeviceToLogical(mouse, m_pt2);
    CDPoint a, b;
    // Two conversions are needed, from logical units to sheet millimetres and from there to dots,
    // the unit of the raster layer.
    m_pView->LogicalToDoc(m_pt1.x, m_pt1.y, a);
    m_pView->LogicalToDoc(m_pt2.x, m_pt2.y, b);
    a = m_pDoc->MmToDots(a);
    b = m_pDoc->MmToDots(b);
    if (CRasterLayer* layer = m_pDoc->GetActiveLayer()) {
        // The raster moved: closing asks to save it.
        if (layer->MoveSelection({a.x, a.y}, {b.x, b.y}, 0)) m_pDoc->SetModifiedFlag();
    }
    // The destination becomes the next start, even when no layer was there or the move was
    // refused. This comes before the repaint because DrawFeedback draws its cross at m_pt1.
    m_pt1 = m_pt2;
    m_bBusy = 1;
    m_pDoc->UpdateAllViews(nullptr, 0);
    m_bBusy = 0;
    return 1;
}

// --- COpRotate

std::string COpRotate::GetToolName() const { return IsFixed() ? "固定回転" : "自由回転"; }

std::string COpRotate::GetStepCaption() const {
    if (IsFixed()) return StepText(m_nStep, {"角度を指定", "回転実行"});
    return StepText(m_nStep, {"中心点を指定", "開始点を指定", "終了点を指定"});
}

std::string COpRotate::GetStepPrompt() const {
    if (IsFixed()) return StepText(m_nStep, {"角度を指定してください。", "クリックで回転を実行します。"});
    return StepText(m_nStep, {"中心点を指定してください。", "開始点を指定してください。", "終了点を指定してください。"});
}

int COpRotate::Begin(document::CSdrDoc* doc, int commandId) {
    const int result = VCZOperate::Begin(doc, commandId);
    if (IsFixed()) {
        CDPoint zero;
        CDPoint raw = zero, snapped = zero;
        // At step 0 a point of the fixed rotation just opens the angle dialog, so the coordinates
        // passed here do not matter.
        OnPoint(0, {0, 0}, &raw, &snapped);
        RefreshPrompt(1);
    }
    return result;
}

void COpRotate::AskAngle() {
    dialogs::CDlgFixedRotate dialog;
    // Any other answer leaves the step alone: at step 0 the next click asks again, while at step
    // 1, reached through OnBackStep, the rotation stays ready.
    if (dialog.DoModal() == dialogs::CDlgFixedRotate::kOk) m_nStep = 1;
}

int COpRotate::DrawFeedback(CDrawContext* ctx) {
    if (IsFixed() || m_nStep < 1 || !Drawable(ctx)) return 1;
    XorLine(ctx->m_pDC, m_ptCenter, m_ptStart);
    if (m_nStep == 2) XorLine(ctx->m_pDC, m_ptCenter, m_ptEnd);
    return 1;
}

void COpRotate::Perform(const CDPoint& centre, double angle) {
    document::WaitCursor wait;
    m_bBusy = 1;
    m_pDoc->SetModifiedFlag();
    if (m_pDoc->m_bVectorMode) {
        if (m_pDoc->m_undo.BeginUndo(document::UNDO_ROTATE90_ENTITIES)) {
            // The clipboard keeps the unturned copies, as after Copy.
            const SheetSize sheet = m_pDoc->GetSheetSize();
            CElemList& clip = GetEntityClipboard();
            CElemList& list = m_pDoc->m_elemList;
            // The copy has to come before the removal, since Paste brings the entities back from
            // clip. The rotation runs last and its result closes the undo record.
            list.CopySelected(&sheet, clip);
            std::vector<std::unique_ptr<CElement>> gone;
            list.RemoveSelected(&m_pDoc->m_selection, &gone);
            list.Paste(&sheet, &m_pDoc->m_selection, 0, 0.0, clip);
            m_pDoc->m_undo.EndUndo(list.RotateSelected(centre, angle));
        }
    } else if (CRasterLayer* layer = m_pDoc->GetActiveLayer()) {
        // The raster layer counts in dots, so the centre is converted; the angle needs no
        // conversion.
        const CDPoint c = m_pDoc->MmToDots(centre);
        if (m_pDoc->m_undo.BeginUndo(document::UNDO_ROTATE90_RASTER))
            m_pDoc->m_undo.EndUndo(layer->RotateSelection({c.x, c.y}, angle, 0));
    }
    m_pDoc->UpdateAllViews(nullptr, 0);
    m_bBusy = 0;
}

int COpRotate::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (!m_pDoc) return 0;
    if (IsFixed()) {
        if (m_nStep == 0) {
            AskAngle();
            return 1;
        }
        // The centre is taken anew at each click and the step stays at 1, so every further click
        // turns the selection by the same angle again.
        CDPoint centre;
        if (!m_pDoc->GetSelectionCenter(centre)) return 1;
        Perform(centre, dialogs::g_dFixedRotateAngle * kPi / 180.0);
        return 1;
    }
    switch (m_nStep) {
    case 0:
        // The start is put on the centre too, so the line drawn at step 1 has no length until the
        // cursor is tracked.
        m_ptCenter = m_ptStart = *snapped;
        SetLastPoint(*snapped);
        m_nStep = 1;
        return 1;
    case 1:
        m_ptStart = m_ptEnd = *snapped;
        SetLastPoint(*snapped);
        m_nStep = 2;
        return 1;
    default: {
        m_ptEnd = *snapped;
        SetLastPoint(*snapped);
        // Sheet y grows downwards, so it is negated to make counter-clockwise positive. With the
        // centre at (0,0), a start at (10,0) and an end at (0,-10) give a quarter turn of +90
        // degrees.
        const double a1 = std::atan2(-(m_ptStart.y - m_ptCenter.y), m_ptStart.x - m_ptCenter.x);
        const double a2 = std::atan2(-(m_ptEnd.y - m_ptCenter.y), m_ptEnd.x - m_ptCenter.x);
        // The difference can exceed half a turn and is brought back into -180 to 180 degrees: from
        // 170 to -170 it is -340, which becomes +20.
        double angle = a2 - a1;
        while (angle < -kPi) angle += 2 * kPi;
        while (angle > kPi) angle -= 2 * kPi;
        // Reset before Perform, whose repaint would otherwise draw the two arms again.
        m_nStep = 0;
        Perform(m_ptCenter, angle);
        return 1;
    }
    }
}

int COpRotate::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    if (IsFixed()) {
        AskAngle();
        return 1;
    }
    if (m_nStep == 2) {
        m_nStep = 1;
        // The start point is being tracked again, so the cursor is put back on it instead of
        // staying at the end point.
        if (m_pView) {
            gdi::Point at;
            m_pView->DocToClient(m_ptStart, at);
            m_pView->WarpCursor(at.x, at.y, nullptr);
        }
        return 1;
    }
    m_nStep = 0;
    return 1;
}

int COpRotate::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (IsFixed()) return 0;
    if (m_nStep == 1) m_ptStart = *snapped;
    else if (m_nStep == 2) m_ptEnd = *snapped;
    else return 0;
    return 1;
}

int COpRotate::OnValueEntered() {
    if (!IsFixed()) {
        return TypedPointAsClick() ? 1 : 0;
    }
    if (m_nStep == 0) {
        double value = 0.0;
        const int code = ReadValueInput(&value, 1);
        // Codes from 2 up are errors and keep the step. Code 0 stores the typed angle, while code
        // 1 keeps the current one and goes on as well.
        if (code >= 2) {
            ShowInputError(code);
            return 0;
        }
        if (code == 0) dialogs::g_dFixedRotateAngle = value;
        m_nStep = 1;
        return 1;
    }
    // At step 1 the entry acts as a click; the fixed rotation reads neither point.
    CDPoint none;
    OnPoint(0, {0, 0}, &none, &none);
    return 1;
}

}  // namespace tw::tools
