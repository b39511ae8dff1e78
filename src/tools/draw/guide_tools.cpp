/*
 * Turns clicks and typed values into construction lines stored as segments cut at the drawing
 * border. COpGuide holds what the kinds share: a point in m_ptCur, a direction in m_vDir, and a
 * step number telling which input is awaited. Apart from the cross, whose AddPair has its two
 * directions built in, a kind settles m_vDir, hands a point on the line to AddGuide, and lets
 * Series or RunIntervals add parallels at distances from a modal dialog. AddGuide and Series both
 * read m_vDir, so it must be set before either is called. The tangent kinds keep picked objects in
 * handles that are looked up in the element list at each use.
 */
#include "tools/draw/guide_tools.h"

#include <cmath>
#include <memory>
#include <vector>

#include "dialogs/input_dialogs.h"
#include "document/undo_records.h"
#include "entities/circle_tangent_solvers.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_guide.h"
#include "entities/elem_poly.h"
#include "entities/element_geometry.h"
#include "entities/tangent_line.h"
#include "geometry/circle_solvers.h"
#include "geometry/lines.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

// The two-tangent tool refuses these types as first and as second object.
bool IsStraight(const CElement* e) {
    const int type = e->GetType();
    return type == ELEM_LINE || type == ELEM_POLY || type == ELEM_CLINE;
}

// n is used as it stands, without normalising; the cross relies on this when it passes (1, -1) to
// move by d along both axes.
CDPoint Plus(const CDPoint& p, const CDPoint& n, double d) { return {p.x + d * n.x, p.y + d * n.y}; }

}  // namespace

// A line has two opposite unit directions. Settling on one fixes the side to which intervals step,
// whichever way round the points were picked: the normal (y, -x) of (1, 0) is (0, -1), up with y
// growing downwards, and that of (0, 1) is (1, 0), to the right.
CDPoint NormalizeGuideDirection(CDPoint d) { return OrientUpward(d); }

// --- COpGuide

const int* COpGuide::GetInputFields(int* count) const {
    static const int ids[] = {kOptionCoordType, kOptionGuideMode};
    if (count) *count = 2;
    return ids;
}

std::string COpGuide::GetStepCaption() const {
    // The interval step has its own text in all kinds; any other step except 1 falls back to the
    // text of step 0.
    if (m_nStep == kGuideIntervalStep) return "間隔を入力";
    const char *caption = "", *prompt = "";
    StepTexts(m_nStep == 1 ? 1 : 0, caption, prompt);
    return caption;
}

std::string COpGuide::GetStepPrompt() const {
    if (m_nStep == kGuideIntervalStep) return "間隔を入力してください。";
    const char *caption = "", *prompt = "";
    StepTexts(m_nStep == 1 ? 1 : 0, caption, prompt);
    return prompt;
}

int COpGuide::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx)) return 1;
    CDPoint e1, e2;
    // Clipping comes first, so a line with no part in the drawing shows nothing and answers 0.
    if (!ClipToDrawing(m_ptCur, m_vDir, e1, e2)) return 0;
    XorLine(ctx->m_pDC, e1, e2);
    return 1;
}

// Takes the first input only: it stores the point and moves to step 1 without adding a guideline.
// The kinds call it for that and do the adding in their own overrides.
int COpGuide::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_ptCur = *snapped;
    SetLastPoint(m_ptCur);
    m_nStep = 1;
    return 1;
}

int COpGuide::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 0) m_ptCur = *snapped;
    return 1;
}

int COpGuide::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    // OnPoint is virtual, so the call below reaches the kind's own version. Forcing step 1 first
    // makes that version add the guideline instead of just storing the point.
    if (TypedPointMakesGuide()) m_nStep = 1;
    CDPoint raw = p, snapped = p;
    OnPoint(0, {0, 0}, &raw, &snapped);
    return 1;
}

int COpGuide::GetInputMode() const {
    const CommandLine* bar = GetCommandLineBar();
    const int mode = bar ? bar->GetOptionSel(kOptionGuideMode) : 0;
    // No command line, no selection or an unexpected item all count as single mode.
    return mode == 1 || mode == 2 ? mode : 0;
}

int COpGuide::ClipToDrawing(const CDPoint& p, const CDPoint& d, CDPoint& e1, CDPoint& e2) {
    if (!m_pDoc) return 0;
    // The size is read again on every call, so a guideline is cut at the present border even if
    // the drawing was resized while the tool was active.
    m_pDoc->GetDrawingSize(m_szDrawing);
    return ClipInfiniteLine(m_szDrawing.cx, m_szDrawing.cy, p, d, e1, e2);
}

int COpGuide::PickReferenceFoot(const CDPoint& p, CDPoint segment[2], CDPoint& foot) {
    if (!m_pDoc) return 0;
    const int filter = m_pDoc->m_elemList.GetShowGuideline() ? 0 : 1;
    if (PickReferenceLine(p, segment, filter) < 0) return 0;
    PerpendicularFoot(p, segment[0], segment[1], foot);
    return 1;
}

bool COpGuide::AddGuide(const CDPoint& q) {
    CDPoint e1, e2;
    // Returning before the element is created leaves nothing to release when the line misses the
    // drawing.
    if (!ClipToDrawing(q, m_vDir, e1, e2)) return false;
    auto guide = std::make_unique<CElemCLine>();
    guide->m_p1 = e1;
    guide->m_p2 = e2;
    // The list takes the guideline over, or destroys it when it refuses.
    if (!AddElement(guide.release(), 0, document::UNDO_ADD_ENTITY, 0)) return false;
    SetLastPoint(q);
    return true;
}

// Blocks until the dialog is ended. The step found on entry is put back afterwards, so a caller
// that wants to start over must set step 0 after this returns, not before.
void COpGuide::RunIntervals(const std::function<void(double)>& make, bool once) {
    const int step = m_nStep;
    m_nStep = kGuideIntervalStep;
    RefreshPrompt(1);
    dialogs::CDlgInterval dialog;
    do {
        if (dialog.DoModal() != dialogs::CDlgInterval::kOk) break;
        make(dialog.m_dInterval);
    } while (!once);
    m_nStep = step;
}

// The mode is read once, before the first dialog, and holds for the whole series. Entering 10 and
// then 20 gives parallels at 10 and 20 from r in mode 1, but at 10 and 30 in mode 2, where r
// itself moves.
void COpGuide::Series(CDPoint r, bool moveFirst) {
    const int mode = GetInputMode();
    if (mode == 0) return;
    // The normal is fixed here while AddGuide reads m_vDir for each parallel, so m_vDir must stay
    // unchanged as long as the series runs.
    const CDPoint n{m_vDir.y, -m_vDir.x};
    RunIntervals([&](double d) {
        if (mode == 1) {
            AddGuide(Plus(r, n, d));
            return;
        }
        r = Plus(r, n, d);
        if (moveFirst) m_ptFirst = Plus(m_ptFirst, n, d);
        AddGuide(r);
    });
}

// Going through a whole pixel moves the point slightly, so m_ptCur may end up a little off foot; a
// caller that needs the exact foot must use foot itself. Without a view m_ptCur is exactly foot.
void COpGuide::WarpOnto(const CDPoint& foot) {
    m_ptCur = foot;
    if (!m_pView) return;
    gdi::Point px;
    m_pView->DocToClient(foot, px);
    m_pView->ClientToDoc(px, m_ptCur);
    m_pView->WarpCursor(px.x, px.y, nullptr);
}

// --- horizontal, vertical

void COpGuideHorz::StepTexts(int, const char*& caption, const char*& prompt) const {
    caption = "通過点を指定";
    prompt = "通過点を指定してください。";
}

// The vertical tool shares this code through Axis(). The step stays 1 after a guideline, so each
// further click adds another.
int COpGuideHorz::OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    if (m_nStep != 1) {
        m_vDir = Axis();
        return COpGuide::OnPoint(flags, mouse, raw, snapped);
    }
    m_vDir = Axis();
    m_ptCur = *snapped;
    // AddGuide records the last point only on success. The horizontal tool records it here as
    // well, so there it moves even when no guideline could be added.
    if (Axis().x == 1) SetLastPoint(m_ptCur);
    AddGuide(m_ptCur);
    Series(m_ptCur, false);
    return 1;
}

// --- cross

void COpGuideCross::StepTexts(int, const char*& caption, const char*& prompt) const {
    caption = "通過点を指定";
    prompt = "通過点を指定してください。";
}

int COpGuideCross::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx)) return 1;
    CDPoint e1, e2;
    if (ClipToDrawing(m_ptCur, {1, 0}, e1, e2)) XorLine(ctx->m_pDC, e1, e2);
    if (ClipToDrawing(m_ptCur, {0, 1}, e1, e2)) XorLine(ctx->m_pDC, e1, e2);
    return 1;
}

bool COpGuideCross::AddPair(const CDPoint& p) {
    CElement* pair[2] = {};
    int count = 0;
    for (const CDPoint& d : {CDPoint{1, 0}, CDPoint{0, 1}}) {
        CDPoint e1, e2;
        // A line that misses the drawing is left out, so the record may hold one guideline instead
        // of two; count keeps the array packed from the front.
        if (!ClipToDrawing(p, d, e1, e2)) continue;
        auto* guide = new CElemCLine;
        guide->m_p1 = e1;
        guide->m_p2 = e2;
        pair[count++] = guide;
    }
    if (!count) return false;
    if (!AddElements(pair, count, 0, document::UNDO_OFFSET, count)) return false;
    SetLastPoint(p);
    return true;
}

int COpGuideCross::OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    if (m_nStep != 1) return COpGuide::OnPoint(flags, mouse, raw, snapped);
    m_ptCur = *snapped;
    AddPair(m_ptCur);
    if (const int mode = GetInputMode()) {
        // The pair's point steps up (horizontal line) and right (vertical line) at once.
        CDPoint r = m_ptCur;
        // From (100, 100), intervals of 10 and 10 give pairs through (110, 90) and (120, 80) in
        // mode 2. In mode 1 both go through (110, 90), because r stays where it was.
        RunIntervals([&](double d) {
            const CDPoint q = Plus(r, {1, -1}, d);
            if (mode == 2) r = q;
            AddPair(q);
        });
    }
    return 1;
}

// --- two points

void COpGuide2Pt::StepTexts(int step, const char*& caption, const char*& prompt) const {
    caption = step == 1 ? "２点目を指定" : "１点目を指定";
    prompt = step == 1 ? "２点目を指定してください。" : "１点目を指定してください。";
}

int COpGuide2Pt::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx)) return 1;
    m_vDir = NormalizeGuideDirection(UnitDirection(m_ptCur, m_ptFirst));
    CDPoint e1, e2;
    if (ClipToDrawing(m_ptCur, m_vDir, e1, e2)) XorLine(ctx->m_pDC, e1, e2);
    return 1;
}

int COpGuide2Pt::OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    m_ptCur = *snapped;
    // The first point must be kept in m_ptFirst, because m_ptCur follows the cursor from here on.
    if (m_nStep != 1) {
        m_ptFirst = *snapped;
        return COpGuide::OnPoint(flags, mouse, raw, snapped);
    }
    // Worked out again rather than taken from the feedback, since a typed point can arrive without
    // a redraw in between.
    m_vDir = NormalizeGuideDirection(UnitDirection(m_ptCur, m_ptFirst));
    AddGuide(m_ptCur);
    Series(m_ptCur, true);
    // Comes after Series, which restores step 1 when it ends; the next click then gives a new
    // first point.
    m_nStep = 0;
    return 1;
}

// --- angle

void COpGuideAngle::StepTexts(int step, const char*& caption, const char*& prompt) const {
    caption = step == 1 ? "通過点を指定" : "角度を入力";
    prompt = step == 1 ? "通過点を指定してください" : "角度を入力してください。";
}

// The sine is negated because y grows downwards: 30 degrees gives (0.866, -0.5), rising to the
// right.
CDPoint COpGuideAngle::AngleDirection(double degrees) {
    const double r = degrees * 3.14159265358979323846 / 180.0;
    double x = std::cos(r), y = -std::sin(r);
    // The cosine of 90 degrees comes out near 6e-17, not 0. Left so, it would count as x > 0 and
    // keep (0, -1) instead of (0, 1), which would send the parallels to the other side.
    if (std::fabs(x) < 1e-10) x = 0;
    if (std::fabs(y) < 1e-10) y = 0;
    return NormalizeGuideDirection({x, y});
}

int COpGuideAngle::Begin(document::CSdrDoc* doc, int commandId) {
    const int result = COpGuide::Begin(doc, commandId);
    CDPoint origin{0, 0};
    CDPoint raw = origin;
    // The origin is only a filler: at step 0 OnPoint ignores where it is and opens the angle
    // dialog, so the tool asks for its angle as soon as it starts.
    OnPoint(0, {0, 0}, &raw, &origin);
    RefreshPrompt(1);
    return result;
}

void COpGuideAngle::AskAngle() {
    dialogs::CDlgFixedRotate dialog;
    dialog.SetCaption("角度入力");
    if (dialog.DoModal() == dialogs::CDlgFixedRotate::kOk) {
        m_vDir = AngleDirection(dialog.m_dAngle);
        m_nStep = 1;
    } else {
        m_nStep = 0;
    }
}

// At step 0 a click serves only to bring the dialog back after a cancel. At step 1 the angle is
// kept from click to click, each adding a guideline.
int COpGuideAngle::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_ptCur = *snapped;
    if (m_nStep == 0) {
        AskAngle();
        return 1;
    }
    AddGuide(m_ptCur);
    Series(m_ptCur, false);
    return 1;
}

int COpGuideAngle::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    // Going back from the through point means a new angle, so the dialog opens at once; cancelling
    // it leaves step 0.
    if (--m_nStep == 0) {
        RefreshPrompt(1);
        AskAngle();
    }
    return 1;
}

int COpGuideAngle::OnValueEntered() {
    // Typed input is an angle at step 0 and a point later, hence the two ways of reading it.
    if (m_nStep != 0) return COpGuide::OnValueEntered();
    double degrees = 0;
    if (const int code = ReadValueInput(&degrees, 1)) {
        ShowInputError(code);
        return 0;
    }
    m_vDir = AngleDirection(degrees);
    m_nStep = 1;
    return 1;
}

// --- reference

void COpGuideRef::StepTexts(int, const char*& caption, const char*& prompt) const {
    caption = "基準要素を指定";
    prompt = "基準要素を指定してください。";
}

int COpGuideRef::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_ptCur = *snapped;
    CDPoint segment[2], foot;
    if (!PickReferenceFoot(m_ptCur, segment, foot)) return 0;
    WarpOnto(foot);
    // The last point is the one under the warped cursor, while the guidelines below are measured
    // from the exact foot.
    SetLastPoint(m_ptCur);
    m_vDir = NormalizeGuideDirection(UnitDirection(segment[0], segment[1]));
    m_nStep = 1;
    // Every mode asks for the distance: once in mode 0, as a series otherwise.
    m_ptCur = foot;
    const int mode = GetInputMode();
    // For a horizontal reference at y = 100 an interval of 10 gives y = 90. The side depends on
    // the line's direction alone, not on the side that was clicked.
    const CDPoint n{m_vDir.y, -m_vDir.x};
    CDPoint r = foot;
    RunIntervals(
        [&](double d) {
            if (mode == 2) {
                r = Plus(r, n, d);
                AddGuide(r);
            } else {
                AddGuide(Plus(r, n, d));
            }
        },
        mode == 0);
    m_nStep = 0;
    return 1;
}

// --- perpendicular

void COpGuidePerp::StepTexts(int step, const char*& caption, const char*& prompt) const {
    caption = step == 1 ? "通過点を指定" : "基準要素を指定";
    prompt = step == 1 ? "通過点を指定してください。" : "基準要素を指定してください。";
}

int COpGuidePerp::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_ptCur = *snapped;
    if (m_nStep == 0) {
        CDPoint s[2], foot;
        if (!PickReferenceFoot(m_ptCur, s, foot)) return 0;
        WarpOnto(foot);
        // The segment's vector turned by a quarter: (0,0)-(10,0) gives (0, -10), then (0, -1), and
        // (0, 1) once normalised.
        m_vDir = NormalizeGuideDirection(UnitVector({s[1].y - s[0].y, s[0].x - s[1].x}));
        m_nStep = 1;
        SetLastPoint(m_ptCur);
        return 1;
    }
    // The step is left at 1, so further clicks add more perpendiculars to the same reference.
    AddGuide(m_ptCur);
    Series(m_ptCur, false);
    return 1;
}

// --- point and tangent

void COpGuidePtTan::StepTexts(int step, const char*& caption, const char*& prompt) const {
    caption = step == 1 ? "接物を指定" : "通過点を指定";
    prompt = step == 1 ? "接物を指定してください。" : "通過点を指定してください。";
}

CElement* COpGuidePtTan::Picked() { return m_pDoc ? m_first.Get(m_pDoc->m_elemList) : nullptr; }

// Gathers the possible touching points for the object's type and keeps the one nearest p. The
// handle is cleared first, so a refused pick leaves no earlier object held.
int COpGuidePtTan::PickObject(const CDPoint& p, CDPoint& touch) {
    m_first.Clear();
    CElement* o = PickTouchObject(p, nullptr);
    if (!o) return -1;
    // No tangent passes through a point inside a circle, so this is refused before the object is
    // held.
    if (o->GetType() == ELEM_CIRCLE && o->ContainsPoint(m_ptFirst, 0.0)) return -1;
    m_first.Hold(m_pDoc->m_elemList, o);
    std::vector<CDPoint> candidates;
    switch (o->GetType()) {
    case ELEM_CIRCLE: {
        const auto* c = static_cast<const CElemCirc*>(o);
        candidates = TangentPointsToCircle(m_ptFirst, c->m_radius, c->m_center);
        break;
    }
    case ELEM_ARC: {
        const auto* a = static_cast<const CElemArc*>(o);
        // Only the radius and centre go in, so the touching point may lie on a part of the circle
        // that the arc does not draw.
        candidates = TangentPointsToCircle(m_ptFirst, a->m_radius, a->m_center);
        break;
    }
    case ELEM_OVAL:
    case ELEM_EARC: candidates = TangentPointsToEllipse(m_ptFirst, p, o); break;
    case ELEM_CLINE: {
        const auto* g = static_cast<const CElemCLine*>(o);
        const CDPoint ends[2] = {g->m_p1, g->m_p2};
        // For straight objects the touching point is the foot of a perpendicular, so the guideline
        // crosses them at a right angle.
        candidates = PerpendicularFeet(m_ptFirst, ends, 1);
        break;
    }
    case ELEM_LINE: {
        const auto* l = static_cast<const CElemLine*>(o);
        const CDPoint ends[2] = {l->m_start, l->m_end};
        candidates = PerpendicularFeet(m_ptFirst, ends, 1);
        break;
    }
    case ELEM_POLY: {
        const auto* poly = static_cast<const CElemPoly*>(o);
        std::vector<CDPoint> v = poly->m_pts;
        // Closing the ring adds the last side: three vertices become four points and three
        // segments.
        if (!poly->IsOpen() && !v.empty()) v.push_back(v.front());
        if (v.size() >= 2) candidates = PerpendicularFeet(m_ptFirst, v.data(), static_cast<int>(v.size()) - 1);
        break;
    }
    default: break;
    }
    if (candidates.empty()) return 0;
    // The cursor chooses between tangents. With a through point (5, 0) and a circle of radius 3
    // about the origin the points are (1.8, 2.4) and (1.8, -2.4); a cursor at (2, 2) takes the
    // first.
    NearestCandidate(p, static_cast<int>(candidates.size()), candidates.data(), touch);
    // A through point on the picked line is its own foot: no direction follows.
    if (PointsEqual(touch, m_ptFirst)) return 0;
    return 1;
}

int COpGuidePtTan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx)) return 1;
    m_vDir = NormalizeGuideDirection(UnitDirection(m_ptCur, m_ptFirst));
    CDPoint e1, e2;
    if (ClipToDrawing(m_ptCur, m_vDir, e1, e2)) XorLine(ctx->m_pDC, e1, e2);
    if (CElement* o = Picked()) XorElement(ctx->m_pDC, o, -1, 0);
    return 1;
}

int COpGuidePtTan::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 1;
    m_ptCur = *snapped;
    ApplyAngleStep(flags, m_ptFirst, m_ptCur, &mouse);
    CDPoint touch;
    const int picked = PickObject(m_ptCur, touch);
    if (picked < 0) return 0;
    // With an object but no touching point, the line simply runs through the cursor.
    if (picked == 1) m_ptCur = touch;
    return 1;
}

int COpGuidePtTan::OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    if (m_nStep != 1) {
        m_ptFirst = *snapped;
        return COpGuide::OnPoint(flags, mouse, raw, snapped);
    }
    m_ptCur = *snapped;
    CDPoint touch;
    if (PickObject(m_ptCur, touch) != 1) {
        m_first.Clear();
        return 0;
    }
    m_ptCur = touch;
    m_vDir = NormalizeGuideDirection(UnitDirection(m_ptCur, m_ptFirst));
    // AddGuide records the through point as the last point; on success the touching point replaces
    // it.
    if (AddGuide(m_ptFirst)) SetLastPoint(m_ptCur);
    Series(m_ptCur, true);
    m_nStep = 0;
    m_first.Clear();
    return 1;
}

// --- two tangents

void COpGuide2Tan::StepTexts(int step, const char*& caption, const char*& prompt) const {
    caption = step == 1 ? "接物2を指定" : "接物1を指定";
    prompt = step == 1 ? "接物2を指定してください。" : "接物1を指定してください。";
}

CElement* COpGuide2Tan::FirstObject() { return m_pDoc ? m_first.Get(m_pDoc->m_elemList) : nullptr; }
CElement* COpGuide2Tan::SecondObject() { return m_pDoc ? m_second.Get(m_pDoc->m_elemList) : nullptr; }

int COpGuide2Tan::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || !Drawable(ctx)) return 1;
    CElement* first = FirstObject();
    if (first) XorElement(ctx->m_pDC, first, -1, 0);
    // While the interval dialog is open only the first object is marked, and m_vDir is left alone
    // for the parallels.
    if (m_nStep != 1) return 1;
    CElement* second = SecondObject();
    if (second) XorElement(ctx->m_pDC, second, -1, 0);
    m_vDir = NormalizeGuideDirection(UnitDirection(m_ptCur, m_ptFirst));
    if (second && second != first && !IsStraight(second)) {
        CDPoint e1, e2;
        if (ClipToDrawing(m_ptCur, m_vDir, e1, e2)) XorLine(ctx->m_pDC, e1, e2);
    }
    return 1;
}

int COpGuide2Tan::TouchSecond() {
    CElement* first = FirstObject();
    CDPoint nearest;
    CElement* o = PickTouchObject(m_ptCur, &nearest);
    // A first object that went (an undo, a delete) counts as none.
    if (!first || !o || o == first || IsStraight(o)) {
        m_second.Clear();
        return 0;
    }
    // A first object found above implies that m_pDoc is set.
    m_second.Hold(m_pDoc->m_elemList, o);
    m_ptCur = nearest;
    CDPoint touching[2];
    // The two points tell the solver which tangent is meant. On failure m_ptFirst and m_vDir keep
    // their values, but m_ptCur has already moved onto the object.
    if (GuideTangent(m_ptFirst, m_ptCur, first, o, touching) != 2) return 2;
    // This replaces the original pick, so the next mouse move starts from the last touching point.
    m_ptFirst = touching[0];
    m_ptCur = touching[1];
    m_vDir = NormalizeGuideDirection(UnitDirection(m_ptCur, m_ptFirst));
    return 1;
}

int COpGuide2Tan::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1) return 1;
    m_ptCur = *snapped;
    ApplyAngleStep(flags, m_ptFirst, m_ptCur, &mouse);
    return TouchSecond() ? 1 : 0;
}

int COpGuide2Tan::OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep != 1) {
        m_ptCur = p;
        CDPoint nearest;
        CElement* o = PickTouchObject(p, &nearest);
        m_first.Clear();
        m_second.Clear();
        if (!o || IsStraight(o)) return 0;
        m_first.Hold(m_pDoc->m_elemList, o);
        if (!m_first.IsHeld()) return 0;
        m_ptFirst = nearest;
        return COpGuide::OnPoint(flags, mouse, raw, snapped);
    }
    // A refused click changes nothing the user sees.
    const CDPoint shownFirst = m_ptFirst, shownCur = m_ptCur, shownDir = m_vDir;
    const CPickHandle shownSecond = m_second;
    m_ptCur = p;
    ApplyAngleStep(flags, m_ptFirst, m_ptCur, nullptr);
    if (TouchSecond() != 1) {
        m_ptFirst = shownFirst;
        m_ptCur = shownCur;
        m_vDir = shownDir;
        m_second = shownSecond;
        return 0;
    }
    if (AddGuide(m_ptFirst)) SetLastPoint(m_ptCur);
    Series(m_ptCur, true);
    m_nStep = 0;
    m_first.Clear();
    m_second.Clear();
    return 1;
}

}  // namespace tw::tools
