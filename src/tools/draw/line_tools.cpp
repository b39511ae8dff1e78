#include "tools/draw/line_tools.h"

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"

namespace tw::tools {

namespace {

// A step beyond the table shows its first entry.
std::string StepText(int step, const char* first, const char* second) { return step == 1 ? second : first; }

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// --- shared

int CLineToolBase::Begin(document::CSdrDoc* doc, int commandId) {
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_line);
    return VCZOperate::Begin(doc, commandId);
}

int CLineToolBase::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_nStep = 0;
    ClearPicks();
    return 1;
}

int CLineToolBase::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    OnPoint(0, {0, 0}, &raw, &snapped);
    return 1;
}

int CLineToolBase::AddLine() {
    // Attributes again: the layer or line style may have changed since the last line.
    ApplyCurrentAttributes(&m_line);
    const int result = AddElement(&m_line, 1, document::UNDO_ADD_ENTITY, 0);
    SetLastPoint(m_line.m_end);
    return result;
}

// --- COpLine

std::string COpLine::GetToolName() const { return GetCommandId() == kCmdSingleLine ? "単直線" : "連続直線"; }
std::string COpLine::GetStepCaption() const { return StepText(m_nStep, "始点を指定", "終点を指定"); }
std::string COpLine::GetStepPrompt() const {
    return StepText(m_nStep, "始点を指定してください。", "終点を指定してください。");
}

int COpLine::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    XorDrawElement(ctx->m_pDC, &m_line, gdi::R2_NOTXORPEN, nullptr, 0);
    return 1;
}

int COpLine::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_line.m_start = m_line.m_end = p;
        SetLastPoint(p);
        m_nStep = 1;
        return 1;
    }
    m_line.m_end = p;
    if (Same(m_line.m_end, m_line.m_start)) return 1;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, nullptr);
    AddLine();
    if (GetCommandId() == kCmdContinuousLine) m_line.m_start = m_line.m_end;
    else m_nStep = 0;
    return 1;
}

int COpLine::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    m_line.m_end = *snapped;
    ApplyAngleStep(flags, m_line.m_start, m_line.m_end, &mouse);
    return 1;
}

}  // namespace tw::tools
