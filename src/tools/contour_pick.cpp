// The contour and point pick tool: the five pick kinds, the free trace, the
// point list, the back steps and the end button.
#include "tools/contour_pick.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/element.h"
#include "entities/pen_palette.h"
#include "geometry/angle_snap.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

// The status texts of a click of the automatic kinds that found no contour.
constexpr const char* kNoContour = "指定位置を囲む閉じた輪郭が見つかりません。";
// This text is for kind 0, whose clicks can switch to the list kind that takes polylines;
// MissedContourNotice gives the next one to the other automatic kind.
constexpr const char* kPolylineByList = "閉じたポリラインは「ﾎﾟﾘﾗｲﾝと点ﾘｽﾄ」で指定してください。";
constexpr const char* kPolylineExplode = "閉じたポリラインは輪郭になりません。分解してから指定してください。";

// The update hint of a highlighted entity.
constexpr long kHintHilite = 18;
// Room for points grows in blocks of this many, so a long list isn't reallocated at each click.
constexpr std::size_t kPointGrowth = 256;

// Callers compare the square with a squared tolerance: 1e-6 stands for a distance of 0.001, 1e-14
// for 1e-7.
double DistSq(const CDPoint& a, const CDPoint& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Stage 1 of the trace takes only these types; a click on an entity of another type leaves the
// stage as it was.
bool Traceable(const CElement* e) {
    switch (e->GetType()) {
    case ELEM_LINE:
    case ELEM_CLINE:
    case ELEM_ARC:
    case ELEM_CIRCLE:
    case ELEM_OVAL:
    case ELEM_EARC: return true;
    default: return false;
    }
}

}  // namespace

// Both sets read entities through m_source, which gets its list only in Begin.
COpContourPick::COpContourPick() : m_contours(&m_source), m_trace(&m_source) { m_rcBounds.SetEmpty(); }

COpContourPick::~COpContourPick() = default;

std::string COpContourPick::GetToolName() const { return "選択"; }

std::string COpContourPick::GetStepCaption() const {
    static const char* const kStages[3] = {"始点を指定", "要素を指定", "終点を指定"};
    switch (m_nPickKind) {
    case 0:
    case 1: return "輪郭を指定";
    case 2: return m_nTraceStage >= 0 && m_nTraceStage < 3 ? kStages[m_nTraceStage] : "";
    case 3:
    case 4: return "点を指定";
    default: return {};
    }
}

std::string COpContourPick::GetStepPrompt() const {
    static const char* const kStages[3] = {"始点を指定してください。", "要素を指定してください。",
                                           "終点を指定してください。"};
    switch (m_nPickKind) {
    case 0:
    case 1: return "輪郭を指定してください。";
    case 2: return m_nTraceStage >= 0 && m_nTraceStage < 3 ? kStages[m_nTraceStage] : "";
    case 3: return "点を指定してください。";
    case 4: return "ポリライン、点を指定してください。";
    default: return {};
    }
}

// The first option row wins over the second, and the tables turn a row's position into a kind:
// position 1 of the first row gives kind 2, position 0 of the second gives kind 1. A position past
// the table falls back to 0 or 1, and with no bar or no selection the kind is 3.
int COpContourPick::GetPickKind() const {
    const CommandLine* bar = GetCommandLineBar();
    if (!bar) return 3;
    static constexpr int kFirst[4] = {0, 2, 3, 4};
    static constexpr int kSecond[2] = {1, 2};
    const int first = bar->GetOptionSel(kOptionPickKind);
    if (first >= 0) return first < 4 ? kFirst[first] : 0;
    const int second = bar->GetOptionSel(kOptionTraceKind);
    if (second >= 0) return second < 2 ? kSecond[second] : 1;
    return 3;
}

void COpContourPick::PointModeOn() { settings::CurrentSettings().pointMode.on = 1; }

// The kind must be known before the point mode is decided. Without a document the list stays null,
// which the pick methods test before using it.
int COpContourPick::Begin(document::CSdrDoc* doc, int commandId) {
    const int result = VCZOperate::Begin(doc, commandId);
    m_nPickKind = GetPickKind();
    m_pPickList = doc ? &doc->m_elemList : nullptr;
    m_source.list = m_pPickList;
    if (m_nPickKind == 2) PointModeOn();
    return result;
}

// When memory runs out the point is dropped and the list stays as it was, so callers can't assume
// that the size grew.
void COpContourPick::AddPoint(const CDPoint& p) {
    try {
        if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() + kPointGrowth);
        m_points.push_back(p);
    } catch (const std::bad_alloc&) {
    }
}

void COpContourPick::SetPoint(std::size_t i, const CDPoint& p) {
    try {
        if (i >= m_points.size()) {
            // Rounds up to whole blocks: index 300 gives (300 / 256 + 1) * 256 = 512 places.
            if (i >= m_points.capacity()) m_points.reserve((i / kPointGrowth + 1) * kPointGrowth);
            m_points.resize(i + 1);
        }
        m_points[i] = p;
    } catch (const std::bad_alloc&) {
    }
}

// Takes the entity out of the document's selection and has the views redraw it. The pointer and
// index are cleared even without a list or document, so no stale entity remains for stage 2.
void COpContourPick::ClearHilite() {
    if (m_pHilite && m_pPickList && m_pDoc) {
        m_pPickList->DeselectElement(m_pHilite, &m_pDoc->m_selection);
        m_pDoc->UpdateAllViews(nullptr, kHintHilite, m_pHilite);
    }
    m_pHilite = nullptr;
    m_nHilite = -1;
}

// Drops the unfinished input: highlight, trace and points. Finished contours go only when the
// argument is nonzero, so a change of kind can keep them. m_nStep is left alone; callers set it
// where needed.
void COpContourPick::Reset(int contours) {
    ClearHilite();
    m_nPolyPoints = 0;
    if (contours) m_contours.RemoveAll();
    m_trace.RemoveAll();
    m_points.clear();
    m_points.shrink_to_fit();
    m_nTraceStage = 0;
}

// Returns 1 when the input could be finished now, -1 for a point list of one or two points, too
// short for a loop, and 0 otherwise. An open trace counts as complete only where
// NeedsClosedTrace() is 0.
int COpContourPick::CheckInputComplete() {
    switch (m_nPickKind) {
    case 3:
    case 4:
        if (m_points.empty()) return 0;
        return m_points.size() < 3 ? -1 : 1;
    case 2: return m_trace.GetPieceCount() > 0 && NeedsClosedTrace() == 0 ? 1 : 0;
    default: return 0;
    }
}

void COpContourPick::DrawPieces(CDrawContext* ctx, const CContourSet& set) {
    if (!ctx || !ctx->m_pDC) return;
    // The feedback colour is the background's in both schemes, so an XOR
    // in it would leave no mark: the pieces take the guideline colour, the
    // hatching's outline colour. The solid line marks each piece along its
    // whole length, in the gaps of a dashed entity and inside a wide one.
    const int colour = GetPenPalette().m_nGuidelineIndex;
    for (const CContourPiece& piece : set.pieces) {
        std::unique_ptr<CElement> e = piece.BuildElement(&m_source);
        // A piece that yields no entity is still shown, as the straight line between its ends.
        if (!e) {
            auto line = std::make_unique<CElemLine>();
            line->m_start = piece.start;
            line->m_end = piece.end;
            e = std::move(line);
        }
        XorElement(ctx->m_pDC, e.get(), colour, 0);
    }
}

void COpContourPick::DrawPicked(CDrawContext* ctx) {
    DrawPieces(ctx, m_contours);
    DrawPieces(ctx, m_trace);
}

int COpContourPick::DrawFeedback(CDrawContext* ctx) {
    if (!ctx) return 1;
    // The view is remembered before the display test, because ListPoint needs it for the Alt key
    // and OnTrack for moving the pointer.
    if (auto* view = dynamic_cast<ToolView*>(ctx->m_pView)) m_pView = view;
    if (!ctx->IsDisplay()) return 1;
    DrawPicked(ctx);
    if (m_nPickKind == 2) {
        // The cross marks m_points[0], where the next piece of the trace starts.
        if ((m_nTraceStage == 1 || m_nTraceStage == 2) && !m_points.empty()) XorCross(ctx->m_pDC, m_points[0], 0);
    } else if (m_nPickKind == 3 || m_nPickKind == 4) {
        for (std::size_t i = 1; i < m_points.size(); ++i) XorLine(ctx->m_pDC, m_points[i - 1], m_points[i]);
        // The rubber line runs to m_ptCursor, which OnTrack keeps at the snapped pointer position.
        if (!m_points.empty()) XorLine(ctx->m_pDC, m_points.back(), m_ptCursor);
    }
    return 1;
}

// Gives 1 where the click chooses a contour or an entity, and 0 where it gives a point, as in the
// first and last stages of the trace.
int COpContourPick::GetPointKind() {
    if (m_nPickKind == 0 || m_nPickKind == 1) return 1;
    if (m_nPickKind == 2 && m_nTraceStage == 1) return 1;
    return 0;
}

// --- clicks

int COpContourPick::PickContour(unsigned flags, const CDPoint& snapped) {
    // Step 0 means a new pick, so contours and bounds of an earlier one are dropped; at step 1
    // further clicks add to the set, or toggle with Ctrl.
    if (m_nStep == 0) {
        m_contours.RemoveAll();
        m_rcBounds.SetEmpty();
    }
    const int toggle = (flags & document::MK_CONTROL) ? 1 : 0;
    // Cleared before the search so that a flag found set afterwards belongs to this search. An
    // aborted search proves nothing about the contour and so gives no notice.
    m_source.abort = 0;
    if (m_source.FindContourAt(0, snapped, m_contours, &m_rcBounds, toggle, 0)) {
        m_nStep = 1;
        OnPickChanged(1);
        SetLastPoint(snapped);
    } else if (!m_source.abort) {
        m_notice = MissedContourNotice(snapped);
    }
    return 1;
}

// Repeats the search with an empty set and no toggle. If that finds a contour, the earlier miss
// was not for want of one, and the text would be wrong; hence the empty result.
std::string COpContourPick::MissedContourNotice(const CDPoint& p) {
    if (m_contours.GetLoopCount() > 0) {
        CContourSet probe(&m_source);
        if (m_source.FindContourAt(0, p, probe, nullptr, 0, 0) || m_source.abort) return {};
    }
    // The search takes no polyline; the list kind takes it whole, and the
    // offset, which has no list kind, takes its lines once exploded.
    if (InsideClosedPolyline(p)) return m_nPickKind == 0 ? kPolylineByList : kPolylineExplode;
    return kNoContour;
}

// Looks for a closed polyline on a visible layer around the point, by counting how many edges lie
// to the right of it; an odd count means inside.
bool COpContourPick::InsideClosedPolyline(const CDPoint& p) const {
    if (!m_pPickList) return false;
    for (int i = 0; i < m_pPickList->GetCount(); ++i) {
        const auto* poly = dynamic_cast<const CElemPoly*>(m_pPickList->GetAt(i));
        // The limit of three points also guards the front, back and size() - 1 uses below.
        if (!poly || poly->GetType() != ELEM_POLY || poly->m_pts.size() < 3) continue;
        if (!settings::IsLayerVisible(poly->m_layer)) continue;
        const std::vector<CDPoint>& v = poly->m_pts;
        // A polyline flagged open still counts as closed when its first and last points are
        // exactly equal.
        const bool closed = !poly->m_open || (v.front().x == v.back().x && v.front().y == v.back().y);
        if (!closed) continue;
        bool inside = false;
        for (std::size_t k = 0, j = v.size() - 1; k < v.size(); j = k++) {
            // The first test skips horizontal edges, so the division never has a zero divisor. For
            // the square (0,0) (4,0) (4,4) (0,4) and the point (1,2), the edge at x = 4 flips the
            // flag and the one at x = 0 does not: inside.
            if ((v[k].y > p.y) != (v[j].y > p.y) &&
                p.x < (v[j].x - v[k].x) * (p.y - v[k].y) / (v[j].y - v[k].y) + v[k].x)
                inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

// A notice replaces the prompt until the next click, back step, option change or typed value
// clears it.
void COpContourPick::ShowStatusPrompt() {
    if (m_notice.empty()) VCZOperate::ShowStatusPrompt();
    else GetToolHost().ShowStatusText(m_notice);
}

// Hands the trace over to the contours as one contour. The trace is emptied before OnPickChanged,
// so what that call sees is the finished state.
void COpContourPick::CloseTrace() {
    m_contours.ToggleContourAt(0, m_trace, 1, 1);
    m_trace.RemoveAll();
    OnPickChanged(1);
}

// One click per stage: 0 sets the start, 1 chooses the entity, 2 the end of the piece on it.
// Stages 1 and 2 then alternate until the trace closes. m_points[0] is the start of the next piece
// and m_points[1] the picked place on the entity.
int COpContourPick::TracePoint(const CDPoint& raw, const CDPoint& snapped) {
    if (m_nTraceStage == 0) {
        m_points.clear();
        AddPoint(snapped);
        SetLastPoint(snapped);
        m_nTraceStage = 1;
        m_pHilite = nullptr;
        m_nHilite = -1;
        return 1;
    }
    if (!m_pPickList || !m_pDoc || m_points.empty()) return 1;
    if (m_nTraceStage == 1) {
        int index = -1;
        double d = 0.0;
        // The raw point is used, since the entity meant is the one under the pointer, not the one
        // nearest the snapped point.
        if (!m_pPickList->DistanceTo(raw, &index, &d)) return 1;
        CElement* e = m_pPickList->GetAt(index);
        if (!e) return 1;
        m_pPickList->SelectAt(index, &m_pDoc->m_selection);
        bool taken = false;
        if (Traceable(e)) {
            CElement* owner = nullptr;
            CDPoint nearest = m_points[0];
            double distance = 0.0;
            // Pulls the start onto the chosen entity, so the piece begins on it even when the
            // start was clicked beside it.
            if (e->NearestPoint(m_points[0], &owner, &nearest, &distance)) m_points[0] = nearest;
            CDPoint projected;
            // The picked place must differ from the start by at least 1e-7, or the two points
            // would be as good as one when stage 2 matches the piece.
            if (e->ProjectPoint(raw, &projected) && DistSq(m_points[0], projected) >= 1e-14) {
                m_pHilite = e;
                m_nHilite = index;
                SetPoint(1, projected);
                m_nTraceStage = 2;
                m_pDoc->UpdateAllViews(nullptr, kHintHilite, e);
                taken = true;
            }
        }
        // The entity was selected before it was tested, so a refused one must be deselected here.
        if (!taken) m_pPickList->DeselectAt(index, &m_pDoc->m_selection);
        return 1;
    }
    // Stage 2: the piece of the highlighted entity up to the point.
    if (!m_pHilite || m_points.size() < 2) return 1;
    CContourPiece piece;
    // An end point that doesn't match leaves stage 2 and the highlight in place, and the user can
    // click again.
    if (!MatchPointToElement(m_pHilite, m_points[0], m_points[1], snapped, piece)) return 1;
    // The piece refers to its entity by list index, and gets it before its bounds are computed
    // from m_source.
    piece.element = m_nHilite;
    CDRect box;
    const CDRect* bounds = piece.GetBounds(&m_source, box) ? &box : nullptr;
    // A piece covering a whole entity is a contour by itself. Where only closed traces are
    // allowed, the pieces gathered so far are thrown away first.
    if (piece.whole) {
        if (NeedsClosedTrace() == 1) m_trace.RemoveAll();
        m_trace.AddPiece(piece, bounds);
        CloseTrace();
        m_nTraceStage = 0;
    } else {
        m_trace.AddPiece(piece, bounds);
        m_points[0] = piece.end;
        CDPoint start;
        // The trace closes when the new end is within 0.001 of its start: 0.0005 away gives 2.5e-7
        // and closes, 0.002 away gives 4e-6 and goes on to the next entity.
        if (m_trace.GetStartPoint(&start) && DistSq(start, piece.end) <= 1e-6) {
            CloseTrace();
            m_nTraceStage = 0;
        } else {
            m_nTraceStage = 1;
        }
    }
    // The entity of a piece that closed on itself lets go of its highlight too.
    ClearHilite();
    m_nStep = 1;
    SetLastPoint(piece.end);
    return 1;
}

int COpContourPick::ListPoint(unsigned flags, const CDPoint& raw, const CDPoint& snapped) {
    if (m_nStep == 0) {
        m_points.clear();
        m_nStep = 1;
    }
    bool tookPolyline = false;
    // Kind 4 takes a whole polyline under the pointer. Alt or a typed point bypasses this and adds
    // a single point.
    if (m_nPickKind == 4 && m_nStep == 1 && m_pPickList) {
        const bool alt = m_pView && m_pView->IsAltKeyDown();
        int index = -1;
        double d = 0.0;
        if (!alt && !(flags & kTypedPoint) && m_pPickList->DistanceTo(raw, &index, &d)) {
            // The polyline is only read, so it is never left selected.
            const auto* poly = dynamic_cast<const CElemPoly*>(m_pPickList->GetAt(index));
            if (poly && poly->GetType() == ELEM_POLY && !poly->m_pts.empty()) {
                const bool wasEmpty = m_points.empty();
                const std::size_t before = m_points.size();
                for (const CDPoint& v : poly->m_pts) AddPoint(v);
                // Repeats the first vertex to close the outline: a closed polyline of 4 points
                // adds 5.
                if (!poly->m_open) AddPoint(poly->m_pts.front());
                // Remembered so that one back step removes the whole polyline again.
                m_nPolyPoints = static_cast<int>(m_points.size() - before);
                // A closed polyline picked into an empty list is a finished loop and goes straight
                // to the contours. After other points its vertices only extend the list.
                if (!poly->m_open && wasEmpty) {
                    m_contours.AddPointLoop(static_cast<int>(m_points.size()), m_points.data(), -1, 1);
                    m_points.clear();
                    OnPickChanged(1);
                    m_nPolyPoints = 0;
                }
                tookPolyline = true;
            }
        }
    }
    if (!tookPolyline) {
        CDPoint p = snapped;
        if ((flags & document::MK_CONTROL) && !m_points.empty()) SnapAngle(m_points.back(), p);
        AddPoint(p);
        // The last addition is now a single point, so the next back step must take just one.
        m_nPolyPoints = 0;
    }
    if (!m_points.empty()) {
        m_ptCursor = m_points.back();
        SetLastPoint(m_points.back());
    }
    return 1;
}

int COpContourPick::OnPoint(unsigned flags, gdi::Point, CDPoint* raw, CDPoint* snapped) {
    m_notice.clear();
    if (!raw || !snapped) return 0;
    switch (m_nPickKind) {
    case 0:
    case 1: return PickContour(flags, *snapped);
    case 2: return TracePoint(*raw, *snapped);
    case 3:
    case 4: return ListPoint(flags, *raw, *snapped);
    default: return 0;
    }
}

int COpContourPick::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (!snapped) return 1;
    if (m_nPickKind == 2) {
        m_ptCursor = *snapped;
    } else if (m_nPickKind == 3 || m_nPickKind == 4) {
        m_ptCursor = *snapped;
        if ((flags & document::MK_CONTROL) && !m_points.empty()) SnapAngle(m_points.back(), m_ptCursor);
        if (m_pView) {
            gdi::Point client;
            m_pView->DocToClient(m_ptCursor, client);
            // The pointer is moved to the snapped place only when more than 5 pixels off in either
            // direction; smaller differences leave it free.
            if (std::abs(client.x - mouse.x) > 5 || std::abs(client.y - mouse.y) > 5)
                m_pView->WarpCursor(client.x, client.y, nullptr);
        }
    }
    return 1;
}

// --- back steps

bool COpContourPick::RemoveLastLoop() {
    if (m_contours.GetLoopCount() == 0) return false;
    m_contours.RemoveLoop(m_contours.GetLoopCount() - 1, 1, nullptr);
    // With no loop left, step 0 makes the next click start afresh.
    if (m_contours.GetLoopCount() == 0) m_nStep = 0;
    OnPickChanged(0);
    return true;
}

// Undoes the latest input of the current kind and returns 1, or 0 when there was nothing to undo.
int COpContourPick::OnBackStep(unsigned, gdi::Point) {
    m_notice.clear();
    switch (m_nPickKind) {
    case 0:
        if (m_nStep != 1) return 0;
        return RemoveLastLoop() ? 1 : 0;
    case 1:
        if (m_nStep != 1 || m_contours.GetLoopCount() == 0) return 0;
        // This kind goes back piece by piece, unlike kind 0, which drops a whole loop.
        m_contours.RemoveLastPiece(1, nullptr);
        if (m_contours.GetLoopCount() == 0) m_nStep = 0;
        OnPickChanged(0);
        return 1;
    case 2:
        if (m_nTraceStage == 2) {
            m_nTraceStage = 1;
            ClearHilite();
            return 1;
        }
        if (m_nTraceStage == 1) {
            if (m_trace.GetPieceCount() == 0) {
                m_nTraceStage = 0;
                return 1;
            }
            m_trace.RemoveLastPiece(1, nullptr);
            if (m_trace.GetPieceCount() == 0) {
                m_nTraceStage = 0;
            } else if (!m_points.empty()) {
                // The trace goes on from the end of the piece that is now last.
                m_points[0] = m_trace.pieces.back().end;
                SetLastPoint(m_points[0]);
            }
            return 1;
        }
        return RemoveLastLoop() ? 1 : 0;
    case 3:
    case 4: {
        if (m_points.empty()) return RemoveLastLoop() ? 1 : 0;
        // Two points followed by an open polyline of 4 make 6 points: the first back step removes
        // 4, the next one 1. A count larger than the list falls back to 1.
        const std::size_t n =
            m_nPolyPoints > 0 && static_cast<std::size_t>(m_nPolyPoints) <= m_points.size()
                ? static_cast<std::size_t>(m_nPolyPoints)
                : 1;
        m_points.resize(m_points.size() - n);
        m_nPolyPoints = 0;
        if (m_nStep == 2) m_nStep = 1;
        return 1;
    }
    default: return 0;
    }
}

// --- the command line

int COpContourPick::OnOptionChanged(int controlId) {
    m_notice.clear();
    if (controlId == kOptionPickKind || controlId == kOptionTraceKind) {
        const int kind = GetPickKind();
        // Choosing the same kind again keeps the unfinished input; a real change drops it but
        // keeps the finished contours.
        if (kind != m_nPickKind) {
            Reset(0);
            m_nPickKind = kind;
            if (kind == 2) PointModeOn();
        }
        return 1;
    }
    if (controlId != kOptionFinish) return VCZOperate::OnOptionChanged(controlId);
    if ((m_nPickKind == 3 || m_nPickKind == 4) && !m_points.empty()) {
        // Fewer than three points make no loop; they stay in the list so that the user can add
        // more.
        if (m_points.size() >= 3) {
            m_contours.AddPointLoop(static_cast<int>(m_points.size()), m_points.data(), -1, 1);
            m_points.clear();
            OnPickChanged(1);
            Reset(0);
        }
        return 1;
    }
    if (m_nPickKind == 2 && m_trace.GetPieceCount() > 0 && NeedsClosedTrace() == 0) {
        CloseTrace();
        Reset(0);
        // Reset doesn't touch the step, so it is set here to mark that a contour exists.
        m_nStep = 1;
        return 0;
    }
    return 0;
}

int COpContourPick::OnValueEntered() {
    m_notice.clear();
    switch (m_nPickKind) {
    case 0:
    case 1: {
        CDPoint p;
        const int code = ReadPointInput(&p);
        if (code != kInputOk) {
            ShowInputError(code);
            if (code == kInputEmpty && m_contours.GetLoopCount() > 0) OnOptionChanged(kOptionFinish);
            return 0;
        }
        return OnPoint(0, {0, 0}, &p, &p);
    }
    case 2:
        if (CheckInputComplete() == 0) OnOptionChanged(kOptionFinish);
        return 0;
    case 3:
    case 4: {
        CDPoint p;
        const int code = ReadPointInput(&p);
        if (code != kInputOk) {
            ShowInputError(code);
            if (m_points.empty() || (code == kInputEmpty && m_points.size() >= 3)) {
                const int busy = m_bBusy;
                // The busy flag is raised only around the finish call and then gets its former
                // value back, which may already have been set.
                m_bBusy = 1;
                OnOptionChanged(kOptionFinish);
                m_bBusy = busy;
            }
            return 0;
        }
        // The flag keeps kind 4 from taking a polyline that happens to lie at the typed point.
        return OnPoint(kTypedPoint, {0, 0}, &p, &p);
    }
    default: return 0;
    }
}

}  // namespace tw::tools
