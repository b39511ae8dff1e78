/*
 * Rounds or chamfers the corner where two lines meet. OnLButtonDown takes the first line in step 0
 * and the second in step 1, then repeats the size dialog until Corner succeeds or the user
 * cancels. Round and Chamfer let the geometry helpers compute the cut points first, and only then
 * change the document: both lines are shortened and the joining arc or line is added inside one
 * undo record. The lines are kept as element indices in m_nLines and looked up again for each
 * attempt. Typed points go through the same click handler.
 */
#include "tools/edit/corner_tool.h"

#include <memory>

#include "dialogs/document_dialogs.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/elem_basic.h"
#include "geometry/circles.h"
#include "geometry/lines.h"
#include "platform/message/message_sink.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/edit/edit_points.h"

namespace tw::tools {

namespace {

constexpr unsigned kMsgCornerFailed = 50025;

// The cast relies on EntityOfType having checked for ELEM_LINE. Callers test the result for null
// before using it.
CElemLine* LineAt(document::CSdrDoc* doc, int index) {
    return static_cast<CElemLine*>(EntityOfType(doc, index, ELEM_LINE));
}

// The end of line equal to the corner takes its new point; the other stays.
void CutBack(CElemLine& line, const CDPoint& corner, const CDPoint& to) {
    // Only the start is compared; otherwise the end is taken to be the corner. The corner passed
    // in must therefore be one of the line's two ends.
    if (PointsEqual(line.m_start, corner)) line.m_start = to;
    else line.m_end = to;
}

// The dialog's size, a sheet length in the display unit, in millimetres.
double SizeInMm(double size) {
    const int unit = settings::CurrentSettings().unit;
    if (unit == settings::kUnitMM) return size;
    double dpi = 0;
    settings::GetDocResolution(dpi);
    return settings::UnitToMM(unit, size, dpi);
}

}  // namespace

std::string COpCorner::GetStepCaption() const {
    switch (m_nStep) {
    case 1: return "直線2を指定";
    case 2: return "角処理を実行";
    default: return "直線1を指定";
    }
}

std::string COpCorner::GetStepPrompt() const {
    switch (m_nStep) {
    case 1: return "直線2を指定してください。";
    case 2: return "角処理を実行してください。";
    default: return "直線1を指定してください。";
    }
}

int COpCorner::OnLButtonDown(unsigned, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    if (!m_pDoc || !view) return 0;
    CDPoint p;
    view->ClientToDoc(mouse, p);
    CElemList& list = m_pDoc->m_elemList;
    CElemSelection& sel = m_pDoc->m_selection;
    int index = -1;
    if (m_nStep == 0) {
        if (PickElementKind(p, &index) == ELEM_LINE && list.PickElement(p, 0, &sel)) {
            SetLastPoint(p);
            m_nLines[0] = index;
            m_nStep = 1;
            m_pDoc->UpdateAllViews(nullptr);
            RefreshPrompt(1);
            return 1;
        }
        RefreshPrompt(1);
        return 0;
    }

    // A miss on the second line keeps step 1 and the first line, so the user can simply click
    // again.
    if (PickElementKind(p, &index) != ELEM_LINE) {
        RefreshPrompt(1);
        return 1;
    }
    m_nLines[1] = index;
    const CElemLine* l1 = LineAt(m_pDoc, m_nLines[0]);
    const CElemLine* l2 = LineAt(m_pDoc, m_nLines[1]);
    CDPoint common;
    // Exactly one shared end is required. Lines (0,0)-(10,0) and (0,0)-(0,10) share (0,0) and
    // pass; lines that only cross have no common end, and a line paired with itself has two.
    if (!l1 || !l2 || CountCommonEnds(l1->m_start, l1->m_end, l2->m_start, l2->m_end, common) != 1) {
        RefreshPrompt(1);
        return 0;
    }
    if (!list.PickElement(p, 0, &sel)) {
        RefreshPrompt(1);
        return 1;
    }
    m_pDoc->UpdateAllViews(nullptr);
    dialogs::CornerValues& kept = dialogs::CornerSettings();
    for (;;) {
        dialogs::CDlgCorner dialog(kept.method, kept.sizeMm);
        // Step 2 exists only for the prompt shown while the dialog is open. It is set back to 1 at
        // once.
        m_nStep = 2;
        RefreshPrompt(1);
        m_nStep = 1;
        if (dialog.DoModal() != dialogs::CDlgCorner::kOk) break;
        // The values are kept before the corner is tried, so after a failure the dialog reopens
        // with what was entered, and the next corner starts from it as well.
        kept.method = dialog.m_nMethod;
        kept.sizeMm = SizeInMm(dialog.m_dRadius);
        if (Corner(kept.method, kept.sizeMm)) break;
    }
    m_nStep = 0;
    m_pDoc->ClearSelection(0);
    m_pDoc->UpdateAllViews(nullptr);
    RefreshPrompt(1);
    return 1;
}

// Method 1 chamfers; every other value rounds. A result of 0 makes the caller show the dialog
// again.
int COpCorner::Corner(int method, double size) { return method == 1 ? Chamfer(size) : Round(size); }

int COpCorner::Round(double r) {
    CElemLine* l1 = LineAt(m_pDoc, m_nLines[0]);
    CElemLine* l2 = LineAt(m_pDoc, m_nLines[1]);
    CDPoint corner, centre, pts[2];
    // Failure is reported before the undo record begins, so the lines stay untouched and there is
    // nothing to undo.
    if (!l1 || !l2 || !FilletCorner(l1->m_start, l1->m_end, l2->m_start, l2->m_end, r, corner, centre, pts)) {
        message::MessageBoxId(kMsgCornerFailed, message::MB_OK | message::MB_ICONWARNING);
        return 0;
    }
    m_pDoc->SetModifiedFlag(1);
    m_pDoc->m_undo.BeginUndo(document::UNDO_CORNER, m_nLines, 1);
    // The cut points need not come in the order of the lines. For l1 (0,0)-(10,0), l2 (0,0)-(0,10)
    // and r = 2 they are (2,0) and (0,2); if pts[1] is (2,0), it belongs to l1 and the two are
    // swapped. The test must come before CutBack, which shortens l1.
    const bool secondOnFirst = IsPointOnSegment(l1->m_start, l1->m_end, pts[1]) != 0;
    CutBack(*l1, corner, secondOnFirst ? pts[1] : pts[0]);
    CutBack(*l2, corner, secondOnFirst ? pts[0] : pts[1]);
    auto arc = std::make_unique<CElemArc>();
    ApplyCurrentAttributes(arc.get());
    // Type and width follow the first line, overriding the current attributes; these assignments
    // must therefore come after ApplyCurrentAttributes.
    arc->m_style.type = l1->m_style.type;
    arc->m_style.width = l1->m_style.width;
    arc->m_style.measured = 0.0;
    arc->m_center = centre;
    arc->m_radius = r;
    arc->m_start = pts[0];
    arc->m_end = pts[1];
    arc->m_direction = 0;
    m_pDoc->m_elemList.AddElement(std::move(arc));
    m_pDoc->m_undo.EndUndo(1);
    return 1;
}

int COpCorner::Chamfer(double d) {
    CElemLine* l1 = LineAt(m_pDoc, m_nLines[0]);
    CElemLine* l2 = LineAt(m_pDoc, m_nLines[1]);
    CDPoint corner, cuts[2];
    if (!l1 || !l2 || !ChamferCorner(l1->m_start, l1->m_end, l2->m_start, l2->m_end, d, corner, cuts)) {
        message::MessageBoxId(kMsgCornerFailed, message::MB_OK | message::MB_ICONWARNING);
        return 0;
    }
    m_pDoc->SetModifiedFlag(1);
    m_pDoc->m_undo.BeginUndo(document::UNDO_CORNER, m_nLines, 1);
    // Tested on the uncut first line, as in Round, so that each line is cut at the point lying on
    // it. The new line joins the two cut points in either case.
    const bool secondOnFirst = IsPointOnSegment(l1->m_start, l1->m_end, cuts[1]) != 0;
    CutBack(*l1, corner, secondOnFirst ? cuts[1] : cuts[0]);
    CutBack(*l2, corner, secondOnFirst ? cuts[0] : cuts[1]);
    auto line = std::make_unique<CElemLine>();
    ApplyCurrentAttributes(line.get());
    line->m_style.type = l1->m_style.type;
    line->m_style.width = l1->m_style.width;
    line->m_style.measured = 0.0;
    line->m_start = cuts[0];
    line->m_end = cuts[1];
    m_pDoc->m_elemList.AddElement(std::move(line));
    m_pDoc->m_undo.EndUndo(1);
    return 1;
}

int COpCorner::OnRButtonDown(unsigned, gdi::Point, ToolView* view) {
    if (m_nStep == 0) return 0;
    m_pView = view;
    // Only the wait for the second line is undone: the selection is dropped and the next click
    // picks a first line again.
    if (m_nStep == 1) {
        if (m_pDoc && m_pDoc->ClearSelection(0)) m_pDoc->UpdateAllViews(nullptr);
        m_nStep = 0;
    }
    RefreshPrompt(1);
    return 1;
}

int COpCorner::OnEnter(ToolView* view) {
    m_pView = view;
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    if (!view) return 0;
    gdi::Point client;
    // The typed point is converted to a client pixel and OnLButtonDown converts it back, so the
    // pick happens at pixel precision. The result is 1 even when the click finds no line.
    view->DocToClient(p, client);
    OnLButtonDown(0, client, view);
    RefreshPrompt(1);
    return 1;
}

}  // namespace tw::tools
