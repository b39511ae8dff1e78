/*
 * Takes two corners of a rectangle and zooms the view to them. m_nStep carries the state: 0 waits
 * for the first corner, 1 for the second. Clicks and typed points both end in OnPoint, while
 * OnTrack moves the second corner that DrawFeedback shows as a band. After the zoom a posted
 * command ends the tool.
 */
#include "tools/zoom_window.h"

#include <algorithm>

#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "tools/manager_services.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {
constexpr int kCmdObjectSelect = 33451;
constexpr int kCmdDxfAdd = 33613;
}  // namespace

int COpZoomWindow::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !ctx) return 1;
    // The document's paint hands its own view; the band follows it there.
    if (auto* view = dynamic_cast<ToolView*>(ctx->m_pView)) m_pView = view;
    if (ctx->IsDisplay()) XorRect(ctx->m_pDC, m_ptFirst, m_ptSecond);
    return 1;
}

int COpZoomWindow::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_nStep = 1;
        m_ptFirst = m_ptSecond = p;
        return 1;
    }
    m_ptSecond = p;
    // A rectangle without width or height has nothing to fill the window with.
    if (m_ptFirst.x == m_ptSecond.x || m_ptFirst.y == m_ptSecond.y) return 1;
    // The corners may come in either order: (30, 5) and (10, 20) give (10, 5) and (30, 20).
    const CDPoint topLeft(std::min(m_ptFirst.x, m_ptSecond.x), std::min(m_ptFirst.y, m_ptSecond.y));
    const CDPoint bottomRight(std::max(m_ptFirst.x, m_ptSecond.x), std::max(m_ptFirst.y, m_ptSecond.y));
    // Reset before the zoom, so a DrawFeedback call during it draws no band.
    m_nStep = 0;
    if (m_pView) m_pView->ZoomToRect(topLeft, bottomRight);
    const int current = m_pDoc ? m_pDoc->GetCurCommandId() : 0;
    GetManagerHost().PostCommand(current == kCmdDxfAdd ? kCmdObjectSelect : kCmdEndTemporary);
    return 1;
}

int COpZoomWindow::OnBackStep(unsigned, gdi::Point) {
    // With no corner taken there is nothing to step back from, and 0 reports that.
    if (m_nStep == 0) return 0;
    m_nStep = 0;
    return 1;
}

int COpZoomWindow::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_ptSecond = *snapped;
    return 1;
}

int COpZoomWindow::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p); code != kInputOk) {
        ShowInputError(code);
        return 0;
    }
    return OnPoint(0, {0, 0}, &p, &p);
}

}  // namespace tw::tools
