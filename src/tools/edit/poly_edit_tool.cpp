/*
 * Edits the vertices of one polyline, held as an index into the document's element list, through
 * mouse steps and a pop-up menu. A first press makes the polyline current, a second press on it
 * starts dragging the nearest vertex, and the release writes the new position. A right click
 * stores its snapped point in m_ptCur, and the menu commands then work on the vertex or segment
 * nearest to that point. Changes made in place are recorded for undo before the polyline is
 * touched. A split instead appends two new polylines and takes the old one out of the list.
 */
#include "tools/edit/poly_edit_tool.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "geometry/lines.h"
#include "platform/message/message_sink.h"
#include "tools/edit/edit_points.h"
#include "tools/manager_services.h"
#include "tools/tool_factory.h"

namespace tw::tools {

namespace {

// The double click that picks a polyline must not also delete a vertex: a
// double click counts only once the double-click time has passed since the
// last pick. One guard serves the whole program.
class DoubleClickGuard {
public:
    // A pick: double clicks are refused until the timer runs out.
    void Arm() {
        // Refused first, so that without an application, and therefore without a timer, double
        // clicks simply stay refused.
        allowed_ = 0;
        QTimer* t = Timer();
        if (!t) return;
        // Starting a timer that already runs restarts it, so a second pick soon after the first
        // prolongs the refusal by a full interval.
        t->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }
    void Refuse() { allowed_ = 0; }
    bool Allowed() const { return allowed_ != 0; }
    void Elapse() {
        // Needed when Elapse is called directly: the pending timeout would otherwise still fire
        // later and lift a newer refusal.
        if (timer_) timer_->stop();
        allowed_ = 1;
    }
    void Reset() {
        if (timer_) timer_->stop();
        allowed_ = 0;
    }
    QTimer* Existing() const { return timer_; }

private:
    QTimer* Timer() {
        if (!timer_ && QCoreApplication::instance()) {
            // Owned by the application: it goes before Qt does.
            timer_ = new QTimer(QCoreApplication::instance());
            timer_->setSingleShot(true);
            // The captured this stays valid because Guard() keeps its instance in a function
            // static.
            QObject::connect(timer_, &QTimer::timeout, [this] { Elapse(); });
        }
        return timer_;
    }
    // QPointer turns null when the application deletes the timer, so the null checks above hold
    // and Timer() can make a new one under a later application.
    QPointer<QTimer> timer_;
    int allowed_ = 0;
};

DoubleClickGuard& Guard() {
    static DoubleClickGuard guard;
    return guard;
}

bool Differ(const CDPoint& a, const CDPoint& b) { return a.x != b.x || a.y != b.y; }

// A split at the start, or at the end of an open polyline, would leave a
// part of one vertex: refused with its message.
bool SplitRefused(const CElemPoly& poly, int k) {
    const char* refusal = nullptr;
    // With 5 vertices an open polyline may be split at 1 to 3, a closed one at 1 to 4, because its
    // closing segment still follows the last vertex.
    if (k <= 0) refusal = "始点での分割は出来ません";
    else if (k >= poly.GetCount() - 1 && poly.IsOpen()) refusal = "終点での分割は出来ません";
    if (refusal) message::MessageBox(refusal, message::MB_OK | message::MB_ICONWARNING);
    return refusal != nullptr;
}

}  // namespace

COpPolyEdit::COpPolyEdit() {
    // The six menu ids are consecutive, 33370 to 33375, and are routed as one range. A new command
    // must lie inside the range and have a case in OnVertexCommand, whose default ignores it.
    OnRange(kCmdVertexMove, kCmdPolySplit, [this](int id) { OnVertexCommand(id); });
    OnUpdateRange(kCmdVertexMove, kCmdPolySplit, [this](ui::CmdUI& ui) { OnUpdateVertexCommand(ui); });
}

std::string COpPolyEdit::GetStepCaption() const { return m_nStep == 0 ? "ポリラインを選択" : "点をドラッグ"; }

std::string COpPolyEdit::GetStepPrompt() const {
    return m_nStep == 0 ? "ポリラインを選択してください。"
                        : "点をドラッグして移動してください。右クリックでメニューが表示されます。";
}

CElemPoly* COpPolyEdit::Poly() const {
    // The static_cast relies on EntityOfType having checked the kind against ELEM_POLY. The index
    // can go stale when the list changes, so callers test for null each time.
    return static_cast<CElemPoly*>(EntityOfType(m_pDoc, m_nPoly, ELEM_POLY));
}

int COpPolyEdit::NearestVertex() const {
    const CElemPoly* poly = Poly();
    return poly ? tools::NearestVertex(*poly, m_ptCur) : 0;
}

// Measures m_ptCur against each segment and keeps the first of equal distances. A closed polyline
// has one segment more than an open one: 4 vertices give 4 segments instead of 3. Without a
// polyline the result is 0, the same as for the first segment, so callers check Poly() themselves.
int COpPolyEdit::NearestSegment() const {
    const CElemPoly* poly = Poly();
    if (!poly) return 0;
    const int n = poly->GetCount();
    const int segments = poly->IsOpen() ? n - 1 : n;
    int best = 0;
    double d = 3.4e38;
    for (int i = 0; i < segments; ++i) {
        CDPoint a, b, foot;
        poly->GetSegment(i, a, b);
        const double di = PointSegmentDistance(a, b, m_ptCur, foot);
        if (di < d) {
            d = di;
            best = i;
        }
    }
    return best;
}

bool COpPolyEdit::PickPoly(int* index) {
    int found = -1;
    // The kind is tested before PickElement, which works on the document's selection, so an entity
    // of another kind is turned away before it gets that far. The caller's index is written only
    // on success.
    if (PickElementKind(m_ptCur, &found) != ELEM_POLY) return false;
    if (!m_pDoc->m_elemList.PickElement(m_ptCur, 0, &m_pDoc->m_selection)) return false;
    *index = found;
    return true;
}

// Must run before the vertices change: the record is opened and closed here at once, so it can
// hold only the state found at this moment.
void COpPolyEdit::RecordVertexChange() {
    m_pDoc->SetModifiedFlag(1);
    m_pDoc->m_undo.BeginUndo(document::UNDO_POLY_VERTEX, &m_nPoly);
    m_pDoc->m_undo.EndUndo(1);
}

void COpPolyEdit::Repaint() {
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

int COpPolyEdit::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx)) return 1;
    const CElemPoly* poly = Poly();
    if (!poly) return 1;
    for (const CDPoint& v : poly->m_pts) DrawXMark(ctx->m_pDC, v);
    const int n = poly->GetCount();
    if (m_nStep > 1 && m_nVertex >= 0 && m_nVertex < n) {
        const bool open = poly->IsOpen() != 0;
        // The modulo joins the ends of a closed polyline: with 4 vertices, vertex 0 has neighbours
        // 3 and 1, and vertex 3 has 2 and 0. An open polyline has no such neighbour at its ends,
        // so that line is left out.
        if (!(open && m_nVertex == 0))
            XorLine(ctx->m_pDC, poly->m_pts[static_cast<std::size_t>((m_nVertex + n - 1) % n)], m_ptCur);
        if (!(open && m_nVertex == n - 1))
            XorLine(ctx->m_pDC, m_ptCur, poly->m_pts[static_cast<std::size_t>((m_nVertex + 1) % n)]);
    }
    return 1;
}

int COpPolyEdit::OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    m_ptCur = m_ptSnap;
    SetLastPoint(m_ptCur);
    ToggleFeedback();
    if (!m_pDoc) return 1;
    // Step 3 comes from the menu's move command: the vertex was chosen there, and this press only
    // sets it down. No new pick is made.
    if (m_nStep == 3) {
        if (CElemPoly* poly = Poly()) {
            RecordVertexChange();
            poly->SetVertex(m_nVertex, m_ptCur.x, m_ptCur.y);
        }
        m_nStep = 1;
        m_bDragging = 0;
        Repaint();
    } else {
        m_pDoc->ClearSelection(0);
        int index = -1;
        if (PickPoly(&index)) {
            // The step is tested as well because m_nPoly starts at 0, a valid index. Without it
            // the first click on entity 0 would start a drag instead of a pick.
            if (index == m_nPoly && m_nStep != 0) {
                m_ptDragStart = m_ptCur;
                m_bDragging = 1;
                m_nStep = 2;
                m_nVertex = NearestVertex();
                ToggleFeedback();
            } else {
                // The pick may be the first half of a double click, so the guard is armed before
                // the second half arrives.
                Guard().Arm();
                m_nStep = 1;
                m_nPoly = index;
                Repaint();
            }
        } else {
            Guard().Refuse();
            m_nStep = 0;
            Repaint();
        }
    }
    RefreshPrompt(1);
    return 1;
}

int COpPolyEdit::OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) {
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    m_ptCur = m_ptSnap;
    SetLastPoint(m_ptCur);
    if (m_nStep == 2) {
        CElemPoly* poly = Poly();
        // A plain click on a vertex ends here with both points equal and leaves neither an undo
        // record nor a modified document.
        if (poly && Differ(m_ptCur, m_ptDragStart)) {
            RecordVertexChange();
            poly->SetVertex(m_nVertex, m_ptCur.x, m_ptCur.y);
        }
        m_nStep = 1;
        m_bDragging = 0;
        Repaint();
    }
    RefreshPrompt(1);
    return 1;
}

int COpPolyEdit::OnLButtonDblClk(unsigned, gdi::Point, ToolView* view) {
    m_pView = view;
    if (!Guard().Allowed()) return 1;
    // The vertex nearest the press that preceded the double click.
    if (CElemPoly* poly = Poly()) {
        const int k = NearestVertex();
        RecordVertexChange();
        poly->RemoveVertex(k);
        m_nStep = 1;
        Repaint();
        RefreshPrompt(1);
    }
    return 1;
}

int COpPolyEdit::OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (m_nStep == 0) return 0;
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    m_ptCur = m_ptSnap;
    int index = -1;
    // The menu opens only in step 1 and over the current polyline itself. Any other right click
    // goes one step back.
    if (m_nStep == 1 && PickElementKind(m_ptCur, &index) == ELEM_POLY && index == m_nPoly) {
        GetManagerHost().ShowContextMenu(kPolyEditMenu, view ? view->ClientToScreen(mouse) : mouse);
        ToggleFeedback();
        return 1;
    }
    // Step 3 falls to 2 and is then set to 1, since 2 means a drag with the button held. Step 2
    // also gives 1, and step 1 gives 0, which drops the selection. The vertex is not written, so a
    // cancelled move changes nothing.
    --m_nStep;
    m_bDragging = 0;
    if (m_nStep >= 1) {
        m_nStep = 1;
    } else {
        m_nStep = 0;
        if (m_pDoc) m_pDoc->ClearSelection(0);
    }
    Repaint();
    RefreshPrompt(1);
    return 1;
}

int COpPolyEdit::OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) {
    // m_bDragging is set both in step 2 and in step 3, so a held drag and a menu move share this
    // code.
    if (!m_bDragging) return 1;
    ToggleFeedback();
    m_bBusy = 1;
    m_pView = view;
    ComputeSnapPoint(flags, mouse, view);
    m_ptCur = m_ptSnap;
    m_bBusy = 0;
    ToggleFeedback();
    return 1;
}

int COpPolyEdit::OnEnter(ToolView* view) {
    m_pView = view;
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    m_ptCur = p;
    if (m_nStep == 0 && m_pDoc) {
        m_pDoc->ClearSelection(0);
        int index = -1;
        if (PickPoly(&index)) {
            m_nPoly = index;
            m_nStep = 1;
        }
        Repaint();
    }
    RefreshPrompt(1);
    return 1;
}

// The command carries no position: vertex and segment are looked up from m_ptCur, which the right
// click has set. Cases that break fall back to step 1 and repaint.
void COpPolyEdit::OnVertexCommand(int id) {
    CElemPoly* poly = Poly();
    if (!poly) return;
    switch (id) {
    case kCmdVertexMove:
        m_nVertex = NearestVertex();
        ToggleFeedback();
        m_nStep = 3;
        m_bDragging = 1;
        ToggleFeedback();
        // Returns instead of breaking, because the common end would set the step back to 1 and
        // drop the move just begun.
        return;
    case kCmdVertexAdd: {
        const int k = NearestSegment();
        RecordVertexChange();
        // Segment k runs from vertex k to its successor, so the new vertex goes in at k + 1. On
        // the closing segment of a closed polyline with 4 vertices, k is 3 and the vertex is added
        // at index 4, behind the last.
        poly->InsertVertex(k + 1, m_ptCur.x, m_ptCur.y);
        break;
    }
    case kCmdVertexDelete: {
        const int k = NearestVertex();
        RecordVertexChange();
        poly->RemoveVertex(k);
        break;
    }
    case kCmdPolyOpen:
    case kCmdPolyClose:
        RecordVertexChange();
        poly->SetOpen(id == kCmdPolyOpen ? 1 : 0);
        break;
    case kCmdPolySplit: {
        const int k = NearestVertex();
        // Asked before the undo record is opened, so a refusal leaves no record begun. SplitAt
        // asks again for callers that come to it directly; a k that passed here passes there
        // without a second message.
        if (SplitRefused(*poly, k)) break;
        // The record keeps the polyline before the split; its undo puts it back.
        m_pDoc->m_undo.BeginUndo(document::UNDO_POLY_VERTEX_MOVE, static_cast<const CElement*>(poly));
        const int split = SplitAt(k);
        if (split) {
            // Only the polyline split may go.
            if (!poly->IsSelected()) m_pDoc->SelectEntity(m_nPoly);
            std::vector<std::unique_ptr<CElement>> gone;
            // Runs after SplitAt, which still reads the old polyline. From here on poly must not
            // be used, since the element has left the list.
            m_pDoc->m_elemList.RemoveSelected(&m_pDoc->m_selection, &gone);
        }
        m_pDoc->m_undo.EndUndo(split);
        if (!split) break;
        m_pDoc->SetModifiedFlag(1);
        // The removal shifts the indices behind it, so the second part is found as the last
        // element. With 10 elements, two parts make 12, the removal leaves 11, and index 10
        // becomes current.
        m_nPoly = m_pDoc->m_elemList.GetCount() - 1;
        m_pDoc->m_elemList.SelectAt(m_nPoly, &m_pDoc->m_selection);
        break;
    }
    default: return;
    }
    m_nStep = 1;
    Repaint();
}

void COpPolyEdit::OnUpdateVertexCommand(ui::CmdUI& ui) {
    ui.Enable(true);
    const CElemPoly* poly = Poly();
    if (ui.Id() == kCmdPolyOpen) ui.SetCheck(poly && poly->IsOpen() ? 1 : 0);
    if (ui.Id() == kCmdPolyClose) ui.SetCheck(poly && !poly->IsOpen() ? 1 : 0);
}

int COpPolyEdit::SplitAt(int k) {
    const CElemPoly* poly = Poly();
    if (!poly) return 0;
    const int n = poly->GetCount();
    int result = 0;
    if (!SplitRefused(*poly, k)) {
        auto part = [poly] {
            auto p = std::make_unique<CElemPoly>();
            p->m_layer = poly->m_layer;
            p->m_color = poly->m_color;
            p->m_origin = poly->m_origin;
            p->m_style = poly->m_style;
            p->m_elevation = poly->m_elevation;
            p->m_hasElevation = poly->m_hasElevation;
            p->m_open = 1;
            return p;
        };
        auto first = part(), second = part();
        // Vertex k goes into both parts so that they meet there. Open with 5 vertices and k = 2: 0
        // 1 2 and 2 3 4. A closed polyline also needs vertex 0 again at the end: with 4 vertices
        // and k = 1 the parts are 0 1 and 1 2 3 0.
        for (int i = 0; i <= k; ++i) first->AppendVertex(poly->m_pts[static_cast<std::size_t>(i)].x, poly->m_pts[static_cast<std::size_t>(i)].y, 1);
        for (int i = k; i < n; ++i) second->AppendVertex(poly->m_pts[static_cast<std::size_t>(i)].x, poly->m_pts[static_cast<std::size_t>(i)].y, 1);
        if (!poly->IsOpen()) second->AppendVertex(poly->m_pts[0].x, poly->m_pts[0].y, 1);
        CElemList& list = m_pDoc->m_elemList;
        result = list.AddElement(std::move(first)) && list.AddElement(std::move(second)) ? 1 : 0;
    }
    RefreshPrompt(1);
    return result;
}

void RegisterPolyEditTool() { RegisterToolClass<COpPolyEdit>("COpPolyEdit"); }

namespace poly_edit_testing {
void ResetModuleState() { Guard().Reset(); }
void ElapseDoubleClickTime() { Guard().Elapse(); }
bool DoubleClickAllowed() { return Guard().Allowed(); }
bool DoubleClickTimerActive() { return Guard().Existing() && Guard().Existing()->isActive(); }
int DoubleClickTimerInterval() { return Guard().Existing() ? Guard().Existing()->interval() : 0; }
}  // namespace poly_edit_testing

}  // namespace tw::tools
