/*
 * Runs the point input behind the coordinate dialog and the grid correction. ReturnToDialog is the
 * hub: it shows the dialog with m_params, and the answer either picks a mode for OnPoint, ends the
 * tool or leads through GridDialogs into the grid run. The measure, pick and three-point modes
 * each write their result into m_params and go back to that hub. A grid run works on m_grid,
 * copies of the document's flagged points, with m_nNext as the point to place; after the last one
 * the copies are stored, confirmed in a dialog and used to warp the active layer. m_bGridRunning
 * takes precedence over the mode in the input and text methods.
 */
#include "tools/edit/coord_tool.h"

#include <cmath>

#include "dialogs/measure_dialogs.h"
#include "document/raster_layer.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "geometry/lines.h"
#include "settings/units.h"
#include "tools/manager_services.h"

namespace tw::tools {

namespace {

constexpr int kCmdObjectSelect = 33451;
constexpr int kCmdVectorSelect = 33486;
constexpr int kCursorMeasure = 3417, kCursorPick = 3424, kCursorThreePoints = 3423, kCursorGrid = 3413;
constexpr unsigned kControl = 8;  // MK_CONTROL

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

long NearestWhole(double v) { return std::lround(v); }

}  // namespace

double COpCoord::s_dRememberedZoom = 1.0;

// FromWords and ToWords must mirror each other field by field. ReturnToDialog sends the values
// through both on each round, so a field left out of either would fall back to its default.
CoordParams CoordParams::FromWords(const CoordValues& v) {
    CoordParams p;
    p.scaleDen = v.scaleDen;
    p.scaleNum = v.scaleNum;
    p.unit = v.unit;
    p.originX = v.originX;
    p.originY = v.originY;
    p.surveyOrigin = {v.coordX, v.coordY};
    p.axisAngle = v.coordThird;
    p.yAxisSide = v.coordMode;
    return p;
}

CoordValues CoordParams::ToWords() const {
    CoordValues v;
    v.scaleDen = scaleDen;
    v.scaleNum = scaleNum;
    v.unit = unit;
    v.originX = originX;
    v.originY = originY;
    v.coordX = surveyOrigin.x;
    v.coordY = surveyOrigin.y;
    v.coordThird = axisAngle;
    v.coordMode = yAxisSide;
    return v;
}

COpCoord::COpCoord(int kind, int mode, const CoordValues& values)
    : m_nMode(mode), m_nKind(kind), m_params(CoordParams::FromWords(values)) {
    m_nStep = 1;
}

int COpCoord::Begin(document::CSdrDoc* doc, int commandId) {
    // Without a view of its own the tool takes the first one the document offers, since
    // ZoomToPoint does nothing without a view. StartGrid reads m_pDoc and so comes after the base
    // Begin.
    if (!m_pView && doc)
        for (document::DocumentView* v : doc->GetViews())
            if (ToolView* tv = v ? v->GetToolView() : nullptr) {
                m_pView = tv;
                break;
            }
    VCZOperate::Begin(doc, commandId);
    if (m_nKind == CoordToolStart::kGridCorrection && doc) StartGrid();
    return 1;
}

void COpCoord::End() {
    VCZOperate::End();
    // A tool ended in the middle of a grid run must not leave the document marked as correcting.
    // After a normal finish the flag is already 0 and no extra repaint happens.
    if (m_pDoc && m_pDoc->m_bGridCorrecting) {
        m_pDoc->m_bGridCorrecting = 0;
        RepaintAll();
    }
}

ToolView* COpCoord::ActiveView() const { return m_pView; }

void COpCoord::RepaintAll() {
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

// --- texts

std::string COpCoord::GetToolName() const {
    if (m_bGridRunning) return "方眼補正";
    switch (m_nMode) {
    case 1: return "測定";
    case 2: return "ピック";
    case 3: return m_nStep >= 4 ? "" : "３点指示";
    default: return "座標管理";
    }
}

std::string COpCoord::GetStepCaption() const {
    if (m_bGridRunning) {
        // m_nNext equals the grid size once the last point is placed, while the confirming list is
        // open; indexing m_grid there would run past its end.
        if (m_nNext >= static_cast<int>(m_grid.size())) return "補正中です";
        char text[32];
        std::snprintf(text, sizeof text, "No.%dを指定", m_grid[static_cast<std::size_t>(m_nNext)].number);
        return text;
    }
    switch (m_nMode) {
    case 1: return m_nStep == 2 ? "終点を指定" : "始点を指定";
    case 2: return "移動する原点を指定";
    case 3: return m_nStep == 3 ? "３点目を指定" : m_nStep == 2 ? "２点目を指定" : "１点目を指定";
    default: return "指定して下さい。";
    }
}

std::string COpCoord::GetStepPrompt() const {
    if (m_bGridRunning) return GetStepCaption();
    switch (m_nMode) {
    case 1: return m_nStep == 2 ? "終点を指定してください。" : "始点を指定してください。";
    case 2: return "移動する原点を指定してください。";
    case 3:
        return m_nStep == 3   ? "３点目を指定してください。"
               : m_nStep == 2 ? "２点目を指定してください。"
                              : "１点目を指定してください。";
    default: return "指定して下さい。";
    }
}

// --- feedback and input

int COpCoord::DrawFeedback(CDrawContext* ctx) {
    if ((m_nStep != 2 && m_nStep != 3) || m_bGridRunning || !Drawable(ctx)) return 1;
    XorLine(ctx->m_pDC, m_pt1, m_pt2);
    if (m_nMode == 1 || m_nStep != 3) return 1;
    // The y axis's side: from P1 square to the axis towards the tracked point.
    CDPoint foot;
    // With P1 (0,0), P2 (10,0) and the tracked point (4,3), the foot is (4,0), d is 3 and u is
    // (0,1), so the line runs from (0,0) to (0,3).
    const double d = PointLineDistance(m_pt1, m_pt2, m_pt4, foot);
    const CDPoint u = UnitDirection(foot, m_pt4);
    XorLine(ctx->m_pDC, m_pt1, {m_pt1.x + d * u.x, m_pt1.y + d * u.y});
    return 1;
}

int COpCoord::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    CDPoint p = *snapped;
    if (m_bGridRunning) {
        m_nStep = 2;
        SetLastPoint(p);
        PlaceGridPoint(p);
        return 1;
    }
    if (m_nMode == 1) {
        if (m_nStep != 2) {
            SetLastPoint(p);
            m_pt1 = m_pt2 = p;
            m_nStep = 2;
            return 1;
        }
        // Two equal points have no direction, so the angle step is skipped for them.
        if (!Same(p, m_pt1) && (flags & kControl)) ApplyAngleStep(flags, m_pt1, p, nullptr);
        SetLastPoint(p);
        MeasureEnd(p);
        return 1;
    }
    if (m_nMode == 2) {
        SetLastPoint(p);
        PickOrigin(p);
        return 1;
    }
    switch (m_nStep) {
    case 1:
        SetLastPoint(p);
        m_pt1 = m_pt2 = p;
        // The first of the three points is also the survey origin; the second gives the axis angle
        // and the third only the side of the y axis.
        m_params.surveyOrigin = p;
        m_nStep = 2;
        RepaintAll();
        return 1;
    case 2:
        if (!Same(p, m_pt1) && (flags & kControl)) ApplyAngleStep(flags, m_pt1, p, nullptr);
        SetLastPoint(p);
        m_pt2 = p;
        // The tracked point starts on P1, so the side line has no length until the mouse moves.
        m_pt3 = m_pt4 = m_pt1;
        m_params.axisAngle = DirectionAngle(m_pt1, m_pt2);
        m_nStep = 3;
        RepaintAll();
        return 1;
    default:
        m_pt4 = p;
        ThreePointEnd();
        return 1;
    }
}

void COpCoord::MeasureEnd(const CDPoint& p) {
    m_pt2 = p;
    const double d = Distance(m_pt1, m_pt2);
    // The rubber line is toggled off for the modal dialog and on again afterwards. DrawFeedback
    // draws only in steps 2 and 3, so the step may go back to 1 only after the second toggle.
    ToggleFeedback();
    dialogs::CDlgScaleMeasure measure(d);
    // Cancel leaves the proposed true length standing.
    measure.DoModal();
    ToggleFeedback();
    m_nStep = 1;
    const double m = measure.m_dMeasured, t = measure.m_dReal;
    const bool usable = m > 0 && t > 0;
    // The scale is kept as whole numbers with one side equal to 1. Measured 20 for a true 1000
    // gives 1:50; measured 50 for a true 20 gives 2.5, rounded to 3:1. A length of zero or less
    // gives 1:1 and avoids the division.
    if (m < t) {
        m_params.scaleNum = 1;
        m_params.scaleDen = usable ? static_cast<int>(NearestWhole(t / m)) : 1;
    } else {
        m_params.scaleNum = usable ? static_cast<int>(NearestWhole(m / t)) : 1;
        m_params.scaleDen = 1;
    }
    RepaintAll();
    ReturnToDialog(true);
}

void COpCoord::PickOrigin(const CDPoint& p) {
    m_pt1 = m_pt2 = p;
    m_params.surveyOrigin = p;
    ReturnToDialog();
}

void COpCoord::ThreePointEnd() {
    // The sweep is turned into degrees and split at half a turn: 90 gives side 0, 270 gives side
    // 1, and exactly 180 counts as side 1.
    const double sweep = ArcSweepAngle(m_pt1, m_pt2, m_pt4) * 180.0 / M_PI;
    m_params.yAxisSide = sweep >= 180.0 ? 1 : 0;
    RepaintAll();
    ReturnToDialog(true);
}

// Loops until a point mode is chosen, a grid run starts or the tool ends. Backing out of the grid
// dialogs shows the coordinate dialog again with the values just read back. The step returns to 1
// on each round, so a chosen mode starts at its first point.
void COpCoord::ReturnToDialog(bool afterMeasure) {
    if (!m_pDoc) return;
    ManagerHost& host = GetManagerHost();
    for (;;) {
        CoordValues values = m_params.ToWords();
        const int result = host.RunCoordManageDialog(*m_pDoc, values);
        m_params = CoordParams::FromWords(values);
        m_nStep = 1;
        if (result >= kCoordManageMeasure && result <= kCoordManageThreePoints) {
            static constexpr int cursors[3] = {kCursorMeasure, kCursorPick, kCursorThreePoints};
            // The three results must be consecutive and in the order measure, pick, three points,
            // because the offset from the first selects both the mode (1 to 3) and the cursor.
            m_nMode = result - kCoordManageMeasure + 1;
            m_pDoc->SetCursorResource(cursors[result - kCoordManageMeasure]);
            RepaintAll();
            return;
        }
        if (result != kCoordManageOk || m_nKind == CoordToolStart::kScaleSettings) {
            EndTool(!afterMeasure);
            return;
        }
        if (GridDialogs()) {
            RepaintAll();
            return;
        }
    }
}

void COpCoord::EndTool(bool repaint) {
    document::CSdrDoc& doc = *m_pDoc;
    doc.SetStandardCursor(document::kArrowCursor);
    doc.ClearSelection(0);
    int id = kCmdObjectSelect;
    // Vector mode decides which selection command follows, and it is cleared here so that it
    // counts for one ending only.
    if (doc.m_bVectorMode) {
        doc.m_bVectorMode = 0;
        id = kCmdVectorSelect;
    }
    GetManagerHost().PostCommand(id);
    if (repaint) RepaintAll();
}

int COpCoord::OnBackStep(unsigned, gdi::Point) {
    if (m_bGridRunning) {
        // Back goes to the previous grid point without clearing its stored position; placing it
        // again overwrites it. At the first point there is nothing before, so the list dialog
        // opens instead.
        if (m_nNext > 0) {
            --m_nNext;
            ZoomToPoint(m_nNext, false);
        } else {
            GridListAgain();
        }
        return 1;
    }
    // A started measurement drops only its first point. Three-point input goes back step by step,
    // 3 to 2 to 1, and from its first step to the dialog, as do the other modes.
    if (m_nMode == 1 && m_nStep == 2) m_nStep = 1;
    else if (m_nMode == 1 || m_nMode == 2 || m_nStep <= 1) ReturnToDialog();
    else --m_nStep;
    return 1;
}

int COpCoord::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nMode == 0 && m_pDoc) m_pDoc->SetCursorResource(kCursorGrid);
    if (m_nStep == 1 || m_bGridRunning) return 1;
    if (m_nMode == 1 || m_nStep == 2) m_pt2 = *snapped;
    else m_pt4 = *snapped;
    return 1;
}

int COpCoord::OnValueEntered() {
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    // A typed point takes the same path as a click, with no flags set, so the Ctrl angle step
    // never alters typed values.
    OnPoint(0, {0, 0}, &raw, &snapped);
    return 1;
}

// --- the grid correction

void COpCoord::StartGrid() {
    m_grid.clear();
    m_nNext = 0;
    m_bGridRunning = 1;
    LoadGridPoints();
    m_nStep = 1;
    // The first point sets the remembered zoom; later points are shown relative to it.
    ZoomToPoint(0, true);
}

bool COpCoord::GridDialogs() {
    document::CSdrDoc& doc = *m_pDoc;
    ManagerHost& host = GetManagerHost();
    m_nMode = 0;
    m_bGridRunning = 0;
    // Cancelling the point list returns to the interval dialog, and the grid is rebuilt from each
    // accepted interval. Only cancelling the interval dialog leaves with false.
    while (host.RunGridIntervalDialog(doc)) {
        doc.BuildCorrectionGrid();
        if (host.RunGridCorrectDialog(doc, doc.m_nGridX, doc.m_nGridY)) {
            doc.m_bGridCorrecting = 1;
            StartGrid();
            doc.SetCursorResource(kCursorGrid);
            return true;
        }
        doc.m_bGridCorrecting = 0;
        RepaintAll();
    }
    return false;
}

void COpCoord::LoadGridPoints() {
    m_grid.clear();
    if (!m_pDoc) return;
    for (const document::CGridPoint& g : m_pDoc->m_gridPoints)
        if (g.flag) m_grid.push_back(g);
}

void COpCoord::StoreGridPoints() {
    if (!m_pDoc) return;
    // Copies go back by order: the k-th flagged point takes m_grid[k]. This holds only while the
    // flags are the same as when LoadGridPoints made the copies.
    std::size_t k = 0;
    for (document::CGridPoint& g : m_pDoc->m_gridPoints)
        if (g.flag && k < m_grid.size()) g = m_grid[k++];
}

void COpCoord::ZoomToPoint(int index, bool remember) {
    ToolView* view = ActiveView();
    if (!view || !m_pDoc || index < 0 || index >= static_cast<int>(m_grid.size())) return;
    int gx = 0, gy = 0;
    m_pDoc->GetGridInterval(gx, gy);
    // The cast keeps the fraction: as integers 1/1000 would be 0. At 1:1000 an interval of 100 m
    // is 100 mm on the sheet, so hx is 50 and the rectangle spans one interval centred on the
    // point.
    const double ratio = static_cast<double>(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen;
    double hx = settings::UnitToMM(settings::kUnitM, gx, m_pDoc->m_dDpiX) * ratio / 2;
    double hy = settings::UnitToMM(settings::kUnitM, gy, m_pDoc->m_dDpiX) * ratio / 2;
    if (!remember) {
        // Keeps the zoom the user has now, only centring the next point.
        const double now = view->GetZoom();
        if (now > 0) {
            // A higher current zoom needs a smaller rectangle. With 2.0 remembered and 4.0 now,
            // the half sizes are halved, which keeps the view at about 4.0.
            hx *= s_dRememberedZoom / now;
            hy *= s_dRememberedZoom / now;
        }
    }
    const CDPoint c = m_grid[static_cast<std::size_t>(index)].sheet;
    view->ZoomToRect({c.x - hx, c.y - hy}, {c.x + hx, c.y + hy});
    if (remember) s_dRememberedZoom = view->GetZoom();
}

void COpCoord::PlaceGridPoint(const CDPoint& p) {
    if (m_nNext < 0 || m_nNext >= static_cast<int>(m_grid.size())) return;
    document::CGridPoint& g = m_grid[static_cast<std::size_t>(m_nNext)];
    g.correctionPoint = p;
    m_pDoc->DocToSurveyPoint(p, g.correctionSurveyX, g.correctionSurveyY);
    g.correctionWord = 1;
    ++m_nNext;
    if (m_nNext < static_cast<int>(m_grid.size())) {
        ZoomToPoint(m_nNext, false);
        return;
    }
    // The list dialog is given the document, not m_grid, so the placed points are stored there
    // before it opens.
    StoreGridPoints();
    if (ToolView* view = ActiveView()) view->SaveRestoreZoom(1);
    document::CSdrDoc& doc = *m_pDoc;
    if (!GetManagerHost().RunGridCorrectDialog(doc, doc.m_nGridX, doc.m_nGridY)) {
        --m_nNext;  // the last point is given again
        return;
    }
    m_bGridRunning = 0;
    // Fetches the points again after the dialog, so the warp uses what the document holds once the
    // list is accepted.
    LoadGridPoints();
    ApplyGridCorrection();
    doc.m_bGridCorrecting = 0;
    RepaintAll();
    const int current = doc.Tools().GetCurCommandId();
    // When another command is current, that command is posted again and EndTool with its switch to
    // a selection command is left out.
    if (current != kCmdGridCorrection && current != 0) {
        GetManagerHost().PostCommand(current);
        return;
    }
    EndTool(false);
}

void COpCoord::GridListAgain() {
    document::CSdrDoc& doc = *m_pDoc;
    ManagerHost& host = GetManagerHost();
    for (;;) {
        // Marks the document's points as not placed before the list opens. The copies in m_grid
        // keep their old marks until StartGrid loads them anew.
        for (document::CGridPoint& g : doc.m_gridPoints) g.correctionWord = 0;
        if (host.RunGridCorrectDialog(doc, doc.m_nGridX, doc.m_nGridY)) {
            StartGrid();
            return;
        }
        m_bGridRunning = 0;
        if (!host.RunGridIntervalDialog(doc)) {
            ReturnToDialog();
            return;
        }
        doc.BuildCorrectionGrid();
    }
}

void COpCoord::ApplyGridCorrection() {
    document::CSdrDoc& doc = *m_pDoc;
    CRasterLayer* layer = doc.GetActiveLayer();
    if (!layer) return;
    doc.SetModifiedFlag();
    document::WaitCursor wait;
    std::vector<gPoint> src, dst;
    src.reserve(m_grid.size());
    dst.reserve(m_grid.size());
    // Entries of src and dst belong together by index: src is where the user found an
    // intersection, dst its ideal place. Both are turned from sheet millimetres into raster dots,
    // the layer's own units.
    for (document::CGridPoint& g : m_grid) {
        const double d = Distance(g.correctionPoint, g.sheet);
        const CDPoint u = UnitDirection(g.correctionPoint, g.sheet);
        g.sheet = {g.correctionPoint.x + d * u.x, g.correctionPoint.y + d * u.y};
        const CDPoint a = doc.MmToDots(g.correctionPoint), b = doc.MmToDots(g.sheet);
        src.push_back({a.x, a.y});
        dst.push_back({b.x, b.y});
    }
    layer->SelectAll(0, 0);
    doc.m_undo.BeginUndo(document::UNDO_GRID_CORRECTION, 0, 1);
    // Stays 0 for an empty layer, which EndUndo then treats like a failed warp.
    int result = 0;
    if (!layer->IsEmpty()) result = layer->Warp(src.data(), dst.data(), static_cast<int>(src.size()));
    doc.ClearSelection(0);
    // A warp that did not happen leaves nothing to undo.
    doc.m_undo.EndUndo(result);
}

void RegisterCoordToolClass() {
    RegisterCoordTool([](const CoordToolStart& start) -> std::unique_ptr<VCZOperate> {
        // The start record's origin is passed as the kind and its input as the mode; both are
        // plain ints, so swapping them would compile unnoticed.
        return std::make_unique<COpCoord>(start.origin, start.input, start.values);
    });
}

}  // namespace tw::tools
