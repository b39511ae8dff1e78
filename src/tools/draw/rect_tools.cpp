#include "tools/draw/rect_tools.h"

#include <QApplication>
#include <QCursor>
#include <cmath>
#include <numbers>

#include "dialogs/shape_dialogs.h"
#include "dialogs/unit_values.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "entities/element_geometry.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/draw/circle_tools.h"

namespace tw::tools {

namespace {

// The four sides p0-p1, p1-p2, p2-p3, p3-p4 as new lines in one record of kind 26.
void AddSides(VCZOperate& tool, const CDPoint (&p)[5]) {
    CElement* lines[4];
    for (int i = 0; i < 4; ++i) {
        auto* line = new CElemLine;
        line->m_start = p[i];
        line->m_end = p[i + 1];
        tool.ApplyCurrentAttributes(line);
        lines[i] = line;
    }
    tool.AddElements(lines, 4, 0, document::UNDO_KIND_26, 0);
}

}  // namespace

// --- COpRect

std::string COpRect::GetStepCaption() const { return StepEntry(m_nStep, {"１点目を指定", "２点目を指定"}); }
std::string COpRect::GetStepPrompt() const {
    return StepEntry(m_nStep, {"１点目を指定してください。", "２点目を指定してください。"});
}

int COpRect::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx)) return 1;
    XorRect(ctx->m_pDC, m_first, m_second);
    return 1;
}

int COpRect::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep == 0) {
        m_first = m_second = *snapped;
        m_nStep = 1;
        SetLastPoint(m_first);
        return 1;
    }
    m_second = *snapped;
    ApplyAngleStep(flags, m_first, m_second, nullptr);
    if (m_first.x == m_second.x || m_first.y == m_second.y) return 0;
    SetLastPoint(m_second);
    m_nStep = 0;
    const CDPoint& a = m_first;
    const CDPoint& b = m_second;
    const CDPoint outline[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
    AddSides(*this, outline);
    return 1;
}

int COpRect::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_nStep = 0;
    return 1;
}

int COpRect::OnTrack(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_second = *snapped;
    ApplyAngleStep(flags, m_first, m_second, nullptr);
    return 1;
}

int COpRect::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

// --- COpRect2Side

std::string COpRect2Side::GetStepCaption() const { return StepEntry(m_nStep, {"形状値を入力", "配置点指定"}); }
std::string COpRect2Side::GetStepPrompt() const {
    return StepEntry(m_nStep, {"幅、高さ、回転角を指定してください。", "配置点を指定してください。"});
}

int COpRect2Side::Begin(document::CSdrDoc* doc, int commandId) {
    VCZOperate::Begin(doc, commandId);
    if (RunDialog()) m_nStep = 1;
    RefreshPrompt(1);
    return 1;
}

bool COpRect2Side::RunDialog() {
    // The dialog takes what it is given: real lengths in the display unit.
    const int unit = settings::CurrentSettings().unit;
    double dpi = 200.0;
    settings::GetDocResolution(dpi);
    const double inch = settings::kMMPerInch;
    dialogs::CDlgRectangle dialog(QApplication::activeWindow());
    dialog.m_nUnit = unit;
    dialog.m_dWidth = dialogs::SheetToShown(m_width, unit, dpi, inch);
    dialog.m_dHeight = dialogs::SheetToShown(m_height, unit, dpi, inch);
    dialog.m_dAngle = m_angle;
    dialog.m_nLowerLeft = m_lowerLeft;
    if (dialog.DoModal() != dialogs::CDlgRectangle::kOk) return false;
    m_width = dialogs::ShownToSheet(dialog.m_dWidth, unit, dpi, inch);
    m_height = dialogs::ShownToSheet(dialog.m_dHeight, unit, dpi, inch);
    m_angle = dialog.m_dAngle;
    m_lowerLeft = dialog.m_nLowerLeft;
    // The outline stands at the mouse cursor until the next move.
    if (!m_pView) {
        for (CDPoint& p : m_pts) p = {0, 0};
        return true;
    }
    const QPoint screen = QCursor::pos();
    const gdi::Point origin = m_pView->ClientToScreen({0, 0});
    CDPoint at;
    m_pView->ClientToDoc({screen.x() - origin.x, screen.y() - origin.y}, at);
    ComputeOutline(at);
    return true;
}

void COpRect2Side::ComputeOutline(const CDPoint& p) {
    const double t = -m_angle * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    const double w = m_width, h = m_height;
    m_pts[0] = m_lowerLeft ? p : RotatePointCosSin(p, c, -s, {p.x - w / 2, p.y + h / 2});
    m_pts[1] = m_pts[0] + CDPoint{s * h, -c * h};
    m_pts[2] = m_pts[1] + CDPoint{c * w, s * w};
    m_pts[3] = m_pts[2] + CDPoint{-s * h, c * h};
    m_pts[4] = m_pts[0];
}

int COpRect2Side::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx)) return 1;
    CElemPoly outline;
    outline.m_pts.assign(std::begin(m_pts), std::end(m_pts));
    XorDrawElement(ctx->m_pDC, &outline, gdi::R2_NOTXORPEN, nullptr, 0);
    return 1;
}

int COpRect2Side::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep == 0) {
        if (!RunDialog()) return 0;
        m_nStep = 1;
        return 1;
    }
    ComputeOutline(*snapped);
    AddSides(*this, m_pts);
    return 1;
}

int COpRect2Side::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    m_nStep = 0;
    RefreshPrompt(1);
    if (RunDialog()) m_nStep = 1;
    return 1;
}

int COpRect2Side::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep == 1) ComputeOutline(*snapped);
    return 1;
}

int COpRect2Side::OnValueEntered() {
    if (m_nStep == 0) {
        CDPoint none;
        return OnPoint(0, {0, 0}, &none, &none);
    }
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

}  // namespace tw::tools
