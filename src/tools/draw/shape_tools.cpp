/*
 * Turns dialog values, typed values and clicks into polygons, polylines and pairs of parallel
 * chains. PolygonVertices and OffsetPath do the geometry without touching tool state, and both the
 * rubber-band drawing and the finished elements are built from them. m_nStep decides how the next
 * click, typed value or back step is read; in the polygon and parallel tools the dialog's OK jumps
 * over the steps that would take the same values by typing. Typed points are passed to OnPoint
 * like clicks. The path tools keep m_path as the fixed points followed by one moving point, which
 * is left out when the path is finished.
 */
#include "tools/draw/shape_tools.h"

#include <QApplication>
#include <cmath>
#include <memory>
#include <numbers>

#include "dialogs/shape_dialogs.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "geometry/lines.h"
#include "tools/draw/circle_tools.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

// A typed number the tool takes no further: the popup's generic "入力エラー".
constexpr int kInputRefused = 6;
// The typed number of sides, as the dialog takes it.
constexpr int kMinSides = 3;
constexpr int kMaxSides = 360;

// Exact comparison without a tolerance: points that differ only in the last bit count as
// different.
bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

double Length(const CDPoint& a, const CDPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The shift of segment a->b offset by d: right of the direction of travel
// as shown for a positive d.
CDPoint Shift(const CDPoint& a, const CDPoint& b, double d) {
    // The direction (dx, dy) / len is turned to (-dy, dx) / len and scaled by d. For a = (0, 0), b
    // = (10, 0) and d = 2 the shift is (0, 2), below the line on a y-down screen and so to its
    // right.
    const double len = Length(a, b);
    if (len < 1e-200) return {0.0, d};  // the direction (1, 0)
    return {d * -(b.y - a.y) / len, d * (b.x - a.x) / len};
}

struct Seg {
    CDPoint a, b;
};

Seg Offset(const CDPoint& a, const CDPoint& b, double d) {
    const CDPoint s = Shift(a, b, d);
    return {a + s, b + s};
}

// Where the lines of two offset segments meet; fallback when they do not.
CDPoint Join(const Seg& first, const Seg& second, const CDPoint& fallback) {
    const CDPoint l1[2] = {first.a, first.b}, l2[2] = {second.a, second.b};
    CDPoint out;
    return IntersectLines(l1, l2, out) ? out : fallback;
}

// One line per neighbouring pair of points, plus one from the last back to the first when closed:
// three points give two lines open and three closed. For an empty q, n - 1 wraps round to a huge
// count, so the n >= 2 test in the loop condition has to stay.
std::vector<std::unique_ptr<CElement>> ChainLines(const std::vector<CDPoint>& q, bool closed) {
    std::vector<std::unique_ptr<CElement>> lines;
    const std::size_t n = q.size();
    const std::size_t count = closed ? n : n - 1;
    for (std::size_t i = 0; n >= 2 && i < count; ++i) {
        auto line = std::make_unique<CElemLine>();
        line->m_start = q[i];
        line->m_end = q[(i + 1) % n];
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

// Each segment is shifted sideways by d and each inner point becomes the meeting point of its two
// shifted neighbours. The path (0, 0), (10, 0), (10, 10) with d = 2 has the shifted segments y = 2
// and x = 8, so the result is (0, 2), (8, 2), (8, 10).
std::vector<CDPoint> OffsetPath(const std::vector<CDPoint>& p, double d, bool closed) {
    const std::size_t n = p.size();
    if (n < 2) return {};
    // Closed with two points the path would run there and back over the same line, leaving no
    // corner to join, so only the one shifted segment is returned.
    if (n == 2 && closed) {
        const Seg s = Offset(p[0], p[1], d);
        return {s.a, s.b};
    }
    std::vector<CDPoint> q(n);
    const Seg first = Offset(p[0], p[1], d);
    // A closed path has a corner at its first point as well, between the closing segment and the
    // first one. An open path simply starts at the shifted end.
    q[0] = closed ? Join(Offset(p[n - 1], p[0], d), first, first.a) : first.a;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        const Seg in = Offset(p[i], p[i + 1], d);
        // A next segment this short has no usable direction, so no corner is computed and the end
        // of the incoming segment stands.
        if (Length(p[i + 1], p[i + 2]) < 1e-6) {
            q[i + 1] = in.b;
            continue;
        }
        const Seg out = Offset(p[i + 1], p[i + 2], d);
        // Segments in one straight line have no single meeting point; the fallback out.a then
        // equals the shifted common point.
        q[i + 1] = Join(in, out, out.a);
    }
    const Seg last = Offset(p[n - 2], p[n - 1], d);
    if (closed) {
        const Seg back = Offset(p[n - 1], p[0], d);
        q[n - 1] = Join(last, back, back.a);
    } else if (Length(p[n - 2], p[n - 1]) < 1e-6 && n > 2) {
        // The last segment is too short to give a direction, so the one before it supplies the
        // shift. The loop did the same for q[n - 2], and the last two offset points coincide.
        q[n - 1] = Offset(p[n - 3], p[n - 2], d).b;
    } else {
        q[n - 1] = last.b;
    }
    return q;
}

// Returns n + 1 points, or none for n below 1. A negative r puts each vertex on the opposite side
// of c, which turns the shape by 180 degrees.
std::vector<CDPoint> PolygonVertices(const CDPoint& c, double r, int n, double degrees, int mode) {
    std::vector<CDPoint> v;
    if (n < 1) return v;
    // Vertices lie at c minus R * (cos, sin), so with y down an angle of 90 is straight up and 0
    // is to the left. Without rotation an odd polygon starts at the top and an even one at the
    // left. Subtracting the rotation turns counter-clockwise: a triangle at 90 degrees has a0 = 0
    // and its first vertex moves from top to left.
    const double a0 = n % 2 == 0 ? -degrees : 90.0 - degrees;
    // In mode 1, r is the distance from the centre to a side, so the vertices lie further out: for
    // r = 100, a square has R = 141.42 and a triangle R = 200.
    const double R = mode == 1 ? r / std::cos(std::numbers::pi / n) : r;
    for (int k = 0; k <= n; ++k) {
        double a = 360.0 * k / n + a0;
        // For a0 = 90 the closing vertex k = n comes to 450 and falls back to 90, the angle of k =
        // 0. For a0 = -30 it ends at 330, the same direction one turn on.
        if (a >= 360.0) a -= 360.0;
        const double t = a * std::numbers::pi / 180.0;
        v.push_back({c.x - R * std::cos(t), c.y - R * std::sin(t)});
    }
    return v;
}

// --- COpPolygon

std::string COpPolygon::GetStepCaption() const { return StepEntry(m_nStep, {"形状値を入力", "", "", "中心点を指定"}); }
std::string COpPolygon::GetStepPrompt() const {
    return StepEntry(m_nStep, {"半径、角数、回転角を入力してください。", "", "", "中心点を指定してください。"});
}

// Cancelling the dialog does not end the tool: it still returns 1, and the values can be typed or
// the dialog reopened with a click.
int COpPolygon::Begin(document::CSdrDoc* doc, int commandId) {
    VCZOperate::Begin(doc, commandId);
    if (RunDialog()) m_nStep = 3;
    RefreshPrompt(1);
    return 1;
}

bool COpPolygon::RunDialog() {
    dialogs::CDlgPolygon dialog(QApplication::activeWindow());
    dialog.SetValues(m_radius, m_sides, m_angle, m_mode);
    const bool ok = dialog.DoModal() == dialogs::CDlgPolygon::kOk;
    // Cancel puts the sides and the rotation back as they came and the
    // circle mode to "内接円"; the radius is taken only on OK.
    if (ok) m_radius = dialog.RadiusMm();
    m_sides = dialog.m_nSides;
    m_angle = dialog.m_dAngle;
    m_mode = dialog.m_nMode;
    return ok;
}

// The circle of the given radius is drawn along with the sides: it runs through the vertices in
// mode 0 and touches the sides in mode 1. A negative radius is allowed for the polygon, hence the
// absolute value for the circle.
int COpPolygon::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 0 || !Drawable(ctx)) return 1;
    const std::vector<CDPoint> v = PolygonVertices(m_center, m_radius, m_sides, m_angle, m_mode);
    for (std::size_t k = 1; k < v.size(); ++k) XorLine(ctx->m_pDC, v[k - 1], v[k]);
    CElemCirc circle;
    circle.m_center = m_center;
    circle.m_radius = std::abs(m_radius);
    XorDrawElement(ctx->m_pDC, &circle, gdi::R2_NOTXORPEN, nullptr, 0);
    return 1;
}

// The vertex list already repeats its first point, so pairing neighbours closes the shape: 6 sides
// give 7 vertices and 6 lines.
void COpPolygon::AddPolygon() {
    const std::vector<CDPoint> v = PolygonVertices(m_center, m_radius, m_sides, m_angle, m_mode);
    std::vector<CElement*> lines;
    for (std::size_t k = 1; k < v.size(); ++k) {
        auto* line = new CElemLine;
        line->m_start = v[k - 1];
        line->m_end = v[k];
        ApplyCurrentAttributes(line);
        lines.push_back(line);
    }
    // AddElements owns the lines from here, refused ones included.
    const int n = static_cast<int>(lines.size());
    AddElements(lines.data(), n, 0, document::UNDO_OFFSET, n);
}

// Before step 3 a click only brings up the dialog and its position is not used. At step 3 each
// click adds a polygon and the step stays, so the same shape can be placed again.
int COpPolygon::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep < 3) {
        if (!RunDialog()) return 0;
        m_nStep = 3;
        return 1;
    }
    m_center = *snapped;
    SetLastPoint(m_center);
    AddPolygon();
    return 1;
}

int COpPolygon::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    // Step 3 may have been reached straight from the dialog, so going back from it leads to the
    // start of the values, not to step 2. Cancelling the dialog opened there leaves step 0, ready
    // for a typed radius.
    m_nStep = m_nStep == 3 ? 0 : m_nStep - 1;
    if (m_nStep == 0) {
        RefreshPrompt(1);
        if (RunDialog()) m_nStep = 3;
    }
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    return 1;
}

int COpPolygon::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    m_center = *snapped;
    return 1;
}

int COpPolygon::OnValueEntered() {
    if (m_nStep >= 3) {
        CDPoint p;
        if (const int code = ReadPointInput(&p)) {
            ShowInputError(code);
            return 0;
        }
        CDPoint raw = p, snapped = p;
        return OnPoint(0, {0, 0}, &raw, &snapped);
    }
    double value = 0;
    // The radius is a length in the display unit at the drawing's scale,
    // as the dialog shows it; the sides and the rotation are plain numbers.
    // A negative radius turns the polygon by 180 degrees; only one too
    // small for a polygon (or too large) is refused.
    int code = ReadValueInput(&value, m_nStep == 0 ? 0 : 1);
    if (code == kInputOk && m_nStep == 0 && !TypedRadiusInRange(std::abs(value))) code = kInputRadius;
    if (code != kInputOk) {
        ShowInputError(code);
        return 0;
    }
    switch (m_nStep) {
    case 0: m_radius = value; break;
    case 1: {
        // Fractions are cut off, so 5.9 gives 5 sides and 2.9 is refused as 2. The range is tested
        // on the double, before the cast, because converting a value outside the range of int is
        // undefined; the negated form also refuses NaN.
        const double sides = std::trunc(value);
        if (!(sides >= kMinSides && sides <= kMaxSides)) {
            ShowInputError(kInputRefused);
            return 0;
        }
        m_sides = static_cast<int>(sides);
        break;
    }
    // Only step 2 gets here, as steps from 3 on have returned above. The increment below then
    // leads to the centre point.
    default: m_angle = value; break;
    }
    ++m_nStep;
    return 1;
}

// --- the path tools

bool CPathToolBase::Closed() {
    const CommandLine* bar = GetCommandLineBar();
    // Without a command line bar the path counts as open.
    return bar && bar->GetOptionSel(kOptionOpenClosed) == 1;
}

const int* CPathToolBase::GetInputFields(int* count) const {
    static const int ids[] = {kOptionCoordType, kOptionOpenClosed, kOptionFinish};
    // The finish button is hidden by shortening the count, so kOptionFinish must remain the last
    // entry of ids.
    if (count) *count = Enough(FixedPoints()) ? 3 : 2;
    return ids;
}

int CPathToolBase::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= FirstPathStep() || !Drawable(ctx) || m_path.m_pts.size() < 2) return 1;
    // Drawn open with its moving point, whatever the choice.
    XorDrawElement(ctx->m_pDC, &m_path, gdi::R2_NOTXORPEN, nullptr, 0);
    return 1;
}

int CPathToolBase::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep <= FirstPathStep() || m_path.m_pts.size() < 2) return 0;
    CDPoint p = *snapped;
    // The element before the last is the newest fixed point, from which the angle step is
    // measured; only the moving point behind it is changed.
    ApplyAngleStep(flags, m_path.m_pts[m_path.m_pts.size() - 2], p, &mouse);
    m_path.m_pts.back() = p;
    return 1;
}

int CPathToolBase::OnOptionChanged(int controlId) {
    if (controlId == kOptionFinish) return Finish() ? 1 : 0;
    return 0;
}

// Keeps m_path one point longer than the fixed path. A first click at A gives {A, A}; a second at
// B overwrites the moving point and appends a new one, giving {A, B, B}, with m_nStep up by one
// each time.
int CPathToolBase::PathPoint(unsigned flags, const CDPoint& p) {
    if (m_nStep == FirstPathStep()) {
        m_path.m_pts = {p, p};
        SetLastPoint(p);
        ++m_nStep;
        return 1;
    }
    if (m_path.m_pts.size() < 2) return 0;
    CDPoint q = p;
    const CDPoint last = m_path.m_pts[m_path.m_pts.size() - 2];
    ApplyAngleStep(flags, last, q, nullptr);
    // Tested after the angle step, since that can move q. A repeated point is refused because it
    // would make a segment without length.
    if (Same(q, last)) return 0;
    m_path.m_pts.back() = q;
    m_path.m_pts.push_back(q);
    SetLastPoint(q);
    ++m_nStep;
    return 1;
}

void CPathToolBase::WarpTo(const CDPoint& p) {
    if (!m_pView) return;
    gdi::Point at;
    m_pView->DocToClient(p, at);
    m_pView->WarpCursor(at.x, at.y, nullptr);
}

// --- COpPolyline

std::string COpPolyline::GetStepCaption() const { return m_nStep == 0 ? "開始点を指定" : "頂点を指定"; }
std::string COpPolyline::GetStepPrompt() const {
    return m_nStep == 0 ? "開始点を指定してください。" : "頂点を指定してください。";
}

int COpPolyline::Begin(document::CSdrDoc* doc, int commandId) {
    // Set ahead of the base Begin so that the document is already in place when
    // ApplyCurrentAttributes runs.
    m_pDoc = doc;
    ApplyCurrentAttributes(&m_path);
    return VCZOperate::Begin(doc, commandId);
}

int COpPolyline::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) { return PathPoint(flags, *snapped); }

bool COpPolyline::Finish() {
    if (m_nStep < 1 || !Enough(m_nStep)) return false;
    // Drops the moving point: after three clicks {A, B, C, C} becomes {A, B, C}. The checks come
    // first, so a refused finish leaves the path as it was.
    m_path.m_pts.pop_back();
    m_path.m_open = Closed() ? 0 : 1;
    ApplyCurrentAttributes(&m_path);
    AddElement(&m_path, 1, document::UNDO_ADD_ENTITY, 0);
    m_path.m_pts.clear();
    m_path.m_open = 1;
    m_nStep = 0;
    return true;
}

int COpPolyline::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    // Going back from {A, B, B} leaves {A, B}: B is no longer fixed but the moving point, and the
    // cursor is put on it. {A, A} is not shortened; step 0 clears it.
    if (m_path.m_pts.size() > 2) m_path.m_pts.pop_back();
    --m_nStep;
    if (m_nStep == 0) m_path.m_pts.clear();
    else WarpTo(m_path.m_pts.back());
    return 1;
}

int COpPolyline::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        // An empty entry serves as the finish command once a point is fixed. With too few points
        // Finish refuses and the path goes on.
        if (code == kInputEmpty && m_nStep >= 1) return Finish() ? 1 : 0;
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

// --- COpParallelLine

std::string COpParallelLine::GetStepCaption() const {
    if (m_nStep <= 1) return "幅を指定";
    return m_nStep == 2 ? "通過点を指定" : "通過点を指定又は、終了";
}
std::string COpParallelLine::GetStepPrompt() const {
    if (m_nStep <= 1) return "全幅、線幅を入力してください。";
    return m_nStep == 2 ? "通過点を指定してください。" : "通過点を指定してください、又は終了してください。";
}

int COpParallelLine::Begin(document::CSdrDoc* doc, int commandId) {
    VCZOperate::Begin(doc, commandId);
    if (RunDialog()) m_nStep = 2;
    RefreshPrompt(1);
    return 1;
}

bool COpParallelLine::RunDialog() {
    dialogs::CDlgParallel dialog(QApplication::activeWindow());
    dialog.SetValues(m_total, m_line);
    if (dialog.DoModal() != dialogs::CDlgParallel::kOk) return false;
    m_total = dialog.TotalMm();
    m_line = dialog.LineMm();
    return true;
}

int COpParallelLine::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep <= 2 || !Drawable(ctx) || m_path.m_pts.size() < 2) return 1;
    const std::vector<CDPoint>& p = m_path.m_pts;
    for (std::size_t i = 1; i < p.size(); ++i) XorLine(ctx->m_pDC, p[i - 1], p[i]);
    for (double d : {-m_line, m_total - m_line}) {
        const std::vector<CDPoint> q = OffsetPath(p, d, false);
        for (std::size_t i = 1; i < q.size(); ++i) XorLine(ctx->m_pDC, q[i - 1], q[i]);
    }
    return 1;
}

int COpParallelLine::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep < 2) {
        if (!RunDialog()) return 0;
        m_nStep = 2;
        return 1;
    }
    return PathPoint(flags, *snapped);
}

bool COpParallelLine::Finish() {
    const int m = m_nStep - 2;
    const bool closed = Closed();
    // A closed path needs three fixed points, an open one two. Refusing here, before anything is
    // built, keeps the path usable.
    if (m < 2 || (m == 2 && closed)) return false;
    // Copies only the fixed points, without the moving one. Four of them give 6 lines open and 8
    // closed, both chains in one undo record.
    std::vector<CDPoint> fixed(m_path.m_pts.begin(), m_path.m_pts.begin() + m);
    std::vector<CElement*> lines;
    for (double d : {-m_line, m_total - m_line}) {
        for (std::unique_ptr<CElement>& line : ChainLines(OffsetPath(fixed, d, closed), closed)) {
            ApplyCurrentAttributes(line.get());
            lines.push_back(line.release());
        }
    }
    // AddElements owns the lines from here; its record counts those the
    // list took.
    const int n = static_cast<int>(lines.size());
    AddElements(lines.data(), n, 0, document::UNDO_OFFSET, n);
    m_path.m_pts.clear();
    // Back to the first path point, not to the widths, so the next double line uses the same
    // values.
    m_nStep = 2;
    return true;
}

int COpParallelLine::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep <= 0) return 0;
    --m_nStep;
    std::vector<CDPoint>& p = m_path.m_pts;
    CDPoint first;
    bool emptied = false;
    if (p.size() >= 3) {
        p.pop_back();
    } else if (!p.empty()) {
        // Remembered before the clear so that the cursor can still be sent back to the start point
        // when the path's only fixed point is taken away.
        first = p.front();
        p.clear();
        emptied = true;
    }
    if (m_nStep >= 2) {
        if (!p.empty()) WarpTo(p.back());
        else if (emptied) WarpTo(first);
        return 1;
    }
    RefreshPrompt(1);
    p.clear();
    // Cancelling leaves the tool at a width step, where the value can be typed or a click opens
    // the dialog again.
    if (RunDialog()) m_nStep = 2;
    return 1;
}

int COpParallelLine::OnValueEntered() {
    if (m_nStep < 2) {
        double value = 0;
        // Lengths in the display unit at the drawing's scale, as the dialog
        // shows them. Any width makes lines (a line width of 0 puts one chain
        // on the path, a negative one moves it across); only one that is no
        // length at all in millimetres is refused.
        int code = ReadValueInput(&value, 0);
        if (code == kInputOk && !std::isfinite(value)) code = kInputRefused;
        if (code != kInputOk) {
            ShowInputError(code);
            return 0;
        }
        (m_nStep == 0 ? m_total : m_line) = value;
        ++m_nStep;
        return 1;
    }
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        if (code == kInputEmpty && m_nStep >= 3) return Finish() ? 1 : 0;
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

}  // namespace tw::tools
