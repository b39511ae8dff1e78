#include "tools/edit/correction_tools.h"

#include <algorithm>

#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"

namespace tw::tools {

namespace {

std::string StepText(int step, const char* first, const char* second) { return step == 1 ? second : first; }

gPoint Pixels(const document::CSdrDoc& doc, const CDPoint& mm) {
    const CDPoint d = doc.MmToDots(mm);
    return {d.x, d.y};
}

// A typed point is a click there without keys.
}  // namespace

// --- COpDeskew

std::string COpDeskew::GetToolName() const {
    return GetCommandId() == kCmdHorizontalCorrection ? "水平補正" : "垂直補正";
}
std::string COpDeskew::GetStepCaption() const { return StepText(m_nStep, "１点目を指定", "２点目を指定"); }
std::string COpDeskew::GetStepPrompt() const {
    return StepText(m_nStep, "１点目を指定してください。", "２点目を指定してください。");
}

int COpDeskew::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx)) return 1;
    XorLine(ctx->m_pDC, m_ptFirst, m_ptSecond);
    return 1;
}

int COpDeskew::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) {
        m_ptFirst = m_ptSecond = *snapped;
        SetLastPoint(m_ptFirst);
        m_nStep = 1;
        return 1;
    }
    m_ptSecond = *snapped;
    // A pair on one row or one column gives no line to correct.
    if (m_ptFirst.x == m_ptSecond.x || m_ptFirst.y == m_ptSecond.y) return 1;
    SetLastPoint(m_ptSecond);

    document::CSdrDoc& doc = *m_pDoc;
    const gPoint first = Pixels(doc, m_ptFirst), second = Pixels(doc, m_ptSecond);
    document::StraightenArgs args;
    args.first = {first.x, first.y};
    args.second = {second.x, second.y};
    args.vertical = GetCommandId() == kCmdVerticalCorrection ? 1 : 0;

    doc.SetModifiedFlag();
    {
        document::WaitCursor wait;
        if (doc.m_undo.BeginUndo(document::UNDO_STRAIGHTEN, &args, 1)) {
            int result = 0;
            for (int i = 0; i < doc.GetLayerCount(); ++i)
                if (CRasterLayer* layer = doc.GetLayer(i)) result = layer->Straighten(first, second, args.vertical);
            // The record keeps the active layer only: with several layers
            // there is nothing it could put back.
            doc.m_undo.EndUndo(doc.GetLayerCount() == 1 ? result : 0);
        }
    }
    doc.UpdateAllViews(nullptr);
    m_nStep = 0;
    return 1;
}

int COpDeskew::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    m_nStep = 0;
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    return 1;
}

int COpDeskew::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_ptSecond = *snapped;
    return 1;
}

int COpDeskew::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

// --- COp3PtCorrect

std::string COp3PtCorrect::GetStepCaption() const { return StepText(m_nStep, "移動点を指定", "移動先点を指定"); }
std::string COp3PtCorrect::GetStepPrompt() const {
    return StepText(m_nStep, "移動点を指定してください。", "移動先点を指定してください。");
}

int COp3PtCorrect::DrawFeedback(CDrawContext* ctx) {
    if (!Drawable(ctx)) return 1;
    const int shown = m_nPairs + (m_nStep == 1 ? 1 : 0);
    for (int i = 0; i < shown && i < 3; ++i) XorLine(ctx->m_pDC, m_src[i], m_dst[i]);
    return 1;
}

int COp3PtCorrect::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    SetLastPoint(p);
    if (m_nStep != 1) {
        m_src[m_nPairs] = m_dst[m_nPairs] = p;
        m_nStep = 1;
        return 1;
    }
    m_dst[m_nPairs++] = p;
    m_nStep = 0;
    if (m_nPairs == 3) {
        ToggleFeedback();  // the pairs go before the image changes under them
        ApplyWarp();
        m_nPairs = 0;
        ToggleFeedback();
    }
    return 1;
}

void COp3PtCorrect::ApplyWarp() {
    document::CSdrDoc& doc = *m_pDoc;
    CRasterLayer* layer = doc.GetActiveLayer();
    if (!layer) return;
    gPoint src[3], dst[3];
    for (int i = 0; i < 3; ++i) {
        src[i] = Pixels(doc, m_src[i]);
        dst[i] = Pixels(doc, m_dst[i]);
    }
    doc.SetModifiedFlag();
    document::WaitCursor wait;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool before = layer->GetSelectionBounds(&x1, &y1, &x2, &y2);
    doc.m_undo.BeginUndo(document::UNDO_THREE_POINT, 0, 1);
    const int result = layer->Warp(src, dst, 3);
    // The record picks this window again on undo and redo: what the pick
    // covered before and after the warp.
    double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    if (layer->GetSelectionBounds(&a1, &b1, &a2, &b2)) {
        if (before) {
            x1 = std::min(x1, a1), y1 = std::min(y1, b1), x2 = std::max(x2, a2), y2 = std::max(y2, b2);
        } else {
            x1 = a1, y1 = b1, x2 = a2, y2 = b2;
        }
    }
    doc.m_undo.SetWindow({x1, y1}, {x2, y2});
    doc.m_undo.EndUndo(result);
    layer->UpdateSelectionFlag();
    doc.UpdateAllViews(nullptr);
}

int COp3PtCorrect::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    m_nStep = 0;
    return 1;
}

int COp3PtCorrect::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 0;
    m_dst[m_nPairs] = *snapped;
    return 1;
}

int COp3PtCorrect::OnValueEntered() { return TypedPointAsClick() ? 1 : 0; }

}  // namespace tw::tools
