// The document's selection, coordinate and size services, the survey
// transforms, the transform of the selection and the undo commands.
#include <cmath>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "settings/units.h"

namespace tw::document {

// --- selection

int CSdrDoc::ClearSelection(int redraw) {
    // DeselectEntities returns 0 when nothing was selected, and that spares the redraw. The raster
    // branch leaves the result at 1, so there a requested redraw happens even if no layer had a
    // pick.
    int result = 1;
    if (m_bVectorMode) {
        result = DeselectEntities();
    } else {
        for (const LayerPtr& layer : m_layers) layer->SelectAll(1, 1);
    }
    if (redraw && result) UpdateAllViews(nullptr);
    return result;
}

void CSdrDoc::OnFrameDeactivate() {
    // Read before ClearSelection, which wipes the counts and picks this answer is drawn from.
    bool selected = m_bVectorMode ? m_selection.m_total > 0 : false;
    if (!m_bVectorMode)
        for (const LayerPtr& layer : m_layers) selected = selected || layer->HasSelection();
    ClearSelection(0);
    // The undo store is emptied only when a selection was really dropped; a frame that loses focus
    // with nothing selected keeps its history.
    if (selected) {
        m_undo.Clear();
        UpdateAllViews(nullptr);
    }
    if (m_bPickFilter) EndFilter();
}

int CSdrDoc::HasSelection(int layer, int withoutGuidelines) const {
    // With three entities selected, all of them guidelines, this is 3 - 3 = 0 when
    // withoutGuidelines is set, and 3 otherwise.
    if (m_bVectorMode) return m_selection.m_total - (withoutGuidelines ? m_selection.m_guidelines : 0) > 0;
    return CRasterLayer::HasSelection(GetLayer(layer));
}

// The result is in mm in both modes; the layer argument counts only in raster mode. On a return of
// 0 the caller's rect is left as it was.
int CSdrDoc::GetSelectionBounds(CDRect& rect, int layer) {
    if (!m_bVectorMode) {
        const CRasterLayer* l = GetLayer(layer);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!l || !l->GetPickImageBounds(&x1, &y1, &x2, &y2)) return 0;
        rect = DotsToMmRect({x1, y1, x2, y2});
        return 1;
    }
    CDRect box;
    if (m_selection.m_total == 0 || !m_elemList.GetSelectedBounds(box)) return 0;
    // A box too thin to grab grows about its centre to the screen factor.
    const double cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
    // Half the side is compared: with a factor of 0.5, a level line at y = 10 gets a box from 9.5
    // to 10.5, while a side of exactly 1 stays as it is.
    if (box.Width() / 2 < m_dScreenFactor) {
        box.x1 = cx - m_dScreenFactor;
        box.x2 = cx + m_dScreenFactor;
    }
    if (box.Height() / 2 < m_dScreenFactor) {
        box.y1 = cy - m_dScreenFactor;
        box.y2 = cy + m_dScreenFactor;
    }
    rect = box;
    return 1;
}

int CSdrDoc::GetSelectionCenter(CDPoint& point) {
    CDRect box;
    if (!GetSelectionBounds(box, m_nCurLayer)) return 0;
    if (!m_bVectorMode) {
        // The pick's box from the kit is whole tiles: turned or flipped about
        // its middle a picked object would wander. Its own pixels give the centre.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // When the pixel bounds cannot be had, the box from GetSelectionBounds stays in use.
        if (GetActiveLayer()->GetPickPixelBounds(&x1, &y1, &x2, &y2)) box = DotsToMmRect({x1, y1, x2, y2});
    }
    const CDPoint a(box.x1, box.y1), b(box.x2, box.y2);
    // Half the diagonal from one corner: for a box from (0, 0) to (6, 8) the distance is 10, the
    // direction (0.6, 0.8), and the centre (3, 4).
    point = a + UnitDirection(a, b) * (Distance(a, b) / 2);
    return 1;
}

void CSdrDoc::SelectEntity(int index) { m_elemList.SelectAt(index, &m_selection); }

int CSdrDoc::DeselectEntities() {
    if (m_selection.m_total <= 0) return 0;
    // Every entity, hidden layers too, so that no mark outlives the record.
    m_elemList.SelectEvery(1, &m_selection);
    return 1;
}

// Works on the active layer alone, whereas ClearSelection goes through every layer.
int CSdrDoc::DeselectRaster() {
    CRasterLayer* layer = GetActiveLayer();
    return layer ? layer->DeselectAll() : 0;
}

void CSdrDoc::UpdateGuidelineCount() { m_elemList.CountGuidelines(); }

int CSdrDoc::IsUndoCommandCurrent() const {
    const int id = GetCurCommandId();
    if (id == m_undo.GetCommandId()) return 1;
    // The accepted ids depend on the mode: 33455 counts as current for the raster but not for
    // vectors.
    if (m_bVectorMode) return id == 33453 || id == 33457 || id == 33462;
    return (id >= 33453 && id <= 33458) || id == 33460 || id == 33462 || id == 33463;
}

// --- coordinates and sizes

CDPoint CSdrDoc::DotsToMm(const CDPoint& dots) const { return {dots.x / m_dDotsPerMmX, dots.y / m_dDotsPerMmY}; }

CDRect CSdrDoc::DotsToMmRect(const CDRect& dots) const {
    return {dots.x1 / m_dDotsPerMmX, dots.y1 / m_dDotsPerMmY, dots.x2 / m_dDotsPerMmX, dots.y2 / m_dDotsPerMmY};
}

CDPoint CSdrDoc::MmToDots(const CDPoint& mm) const { return {mm.x * m_dDotsPerMmX, mm.y * m_dDotsPerMmY}; }

void CSdrDoc::PointsToPixels(int count, const CDPoint* in, CDPoint* out) const {
    // Each point is converted before its slot is written, so in and out may be the same array.
    for (int i = 0; i < count; ++i) out[i] = MmToDots(in[i]);
}

SheetSize CSdrDoc::GetSheetSize() {
    SheetSize sheet;
    if (CRasterLayer* layer = GetActiveLayer()) {
        CRasterLayer::SizeMM mm{};
        layer->GetSizeMM(&mm);
        sheet = {mm.width, mm.height};
    }
    return sheet;
}

void CSdrDoc::GetDrawingSize(IntSize& size) {
    const SheetSize sheet = GetSheetSize();
    size = {sheet.width, sheet.height};
    // Without a usable raster size in either direction, the paper less its margins serves. The
    // casts drop the fraction: 297 - 10.5 - 10 gives 276, not 276.5.
    if (size.cx > 0 && size.cy > 0) return;
    size.cx = static_cast<int>(m_sizePaper.cx - m_dMargin[0] - m_dMargin[2]);
    size.cy = static_cast<int>(m_sizePaper.cy - m_dMargin[1] - m_dMargin[3]);
}

void CSdrDoc::GetRasterExtent(CDPoint& extent) const {
    double width = 0, height = 0;
    if (const CRasterLayer* layer = GetActiveLayer()) layer->GetPixelSize(&width, &height);
    extent = DotsToMm({width, height});
}

void CSdrDoc::GetInputLimits(int unit, double& minimum, double& maximum) const {
    using namespace settings;
    double (*to)(int, double, double) = nullptr;
    switch (unit) {
    case kUnitMM: to = UnitToMM; break;
    case kUnitCM: to = UnitToCM; break;
    case kUnitM: to = UnitToM; break;
    case kUnitInch: to = UnitToInch; break;
    default:
        minimum = 1;
        maximum = 1000000;
        return;
    }
    // The limits are 1 and 1000000 pixels put into the unit. At 254 dpi in mm that is 0.1 to
    // 100000, and a scale ratio of 2 brings the maximum down to 50000.
    minimum = to(kUnitPixel, 1, m_dDpiX);
    maximum = to(kUnitPixel, 1000000, m_dDpiX) / GetScaleRatio();
}

void CSdrDoc::SetScale(int num, int den) {
    // A scale of zero or below would divide by zero in every conversion.
    if (num <= 0 || den <= 0) return;
    // The scale is kept in the drawing file: a new one must be saved.
    if (num != m_nScaleNum || den != m_nScaleDen) SetModifiedFlag(1);
    m_nScaleNum = num;
    m_nScaleDen = den;
}

void CSdrDoc::GetCoordOrigin(double& x, double& y, double& third, int& mode) const {
    x = m_surveyXform.x;
    y = m_surveyXform.y;
    third = m_surveyXform.angle;
    mode = m_surveyXform.mirror;
}

// The third value is an angle in radians, handed straight to cos and sin by the rotations; a
// nonzero mode mirrors y.
void CSdrDoc::SetCoordOrigin(double x, double y, double third, int mode) { m_surveyXform = {x, y, third, mode}; }

// --- survey coordinates

void CSdrDoc::ForwardRotation(double x, double y, double& X, double& Y) const {
    const SurveyXform& t = m_surveyXform;
    // With nothing set the point passes through bit for bit, free of rounding from the
    // trigonometry.
    if (t.x == 0 && t.y == 0 && t.angle == 0 && !t.mirror) {
        X = x;
        Y = y;
        return;
    }
    // The mirror comes before the turn, so InverseRotation must undo it last. With origin (10, 0),
    // a quarter turn and the mirror on, (3, 4) becomes (3, -4), then (14, 3).
    const double y1 = t.mirror ? -y : y;
    X = t.x + (std::cos(t.angle) * x - std::sin(t.angle) * y1);
    Y = t.y + (x * std::sin(t.angle) + std::cos(t.angle) * y1);
}

void CSdrDoc::InverseRotation(double X, double Y, double& x, double& y) const {
    const SurveyXform& t = m_surveyXform;
    if (t.x == 0 && t.y == 0 && t.angle == 0 && !t.mirror) {
        x = X;
        y = Y;
        return;
    }
    // A full turn less the angle is the reverse rotation; angles smaller than 1e-6 count as none.
    const double a = std::fabs(t.angle) >= 1e-6 ? 2 * kPi - t.angle : 0.0;
    const double dx = X - t.x, dy = Y - t.y;
    x = std::cos(a) * dx - std::sin(a) * dy;
    y = dx * std::sin(a) + std::cos(a) * dy;
    if (t.mirror) y = -y;
}

void CSdrDoc::SurveyToDoc(const CDPoint& survey, CDPoint& doc) const {
    using namespace settings;
    const double s = GetScaleRatio();
    // The survey origin is taken off in metres before scaling: at a ratio of 0.01, a point 5 m
    // from it is 5000 mm, then 50 mm on the sheet. DocToSurvey runs these steps backwards.
    const double x = UnitToMM(kUnitM, survey.x - m_ptSurveyOrigin.cx, m_dDpiX) * s;
    const double y = UnitToMM(kUnitM, survey.y - m_ptSurveyOrigin.cy, m_dDpiX) * s;
    ForwardRotation(x, y, doc.x, doc.y);
}

void CSdrDoc::DocToSurvey(const CDPoint& doc, CDPoint& survey) const {
    using namespace settings;
    double x = 0, y = 0;
    InverseRotation(doc.x, doc.y, x, y);
    const double k = 1.0 / GetScaleRatio();
    survey.x = UnitToM(kUnitMM, x * k, m_dDpiX) + m_ptSurveyOrigin.cx;
    survey.y = UnitToM(kUnitMM, y * k, m_dDpiX) + m_ptSurveyOrigin.cy;
}

void CSdrDoc::DocToSurveyPoint(const CDPoint& doc, int& x, int& y) const {
    double lx = 0, ly = 0;
    InverseRotation(doc.x, doc.y, lx, ly);
    LocalToSurveyPoint({lx, ly}, x, y);
}

void CSdrDoc::LocalToSurveyPoint(const CDPoint& local, int& x, int& y) const {
    using namespace settings;
    const double k = 1.0 / GetScaleRatio();
    // The cast cuts toward zero before the origin is added: -1.7 m with an origin of 100 gives 99,
    // where cutting the sum 98.3 would give 98.
    x = static_cast<int>(UnitToM(kUnitMM, local.x * k, m_dDpiX)) + m_ptSurveyOrigin.cx;
    y = static_cast<int>(UnitToM(kUnitMM, local.y * k, m_dDpiX)) + m_ptSurveyOrigin.cy;
}

// --- transform of the selection

int CSdrDoc::TransformSelection(const CDPoint& base, const CDPoint& target, const CDPoint& third, double angle,
                                double xScale, double yScale, int flags, int move) {
    int result = 0;
    if (m_bVectorMode) {
        if (move) {
            if (!m_undo.BeginUndo(UNDO_MOVE_XFORM_ENTITIES)) return 0;
        } else {
            const SheetSize sheet = GetSheetSize();
            CElemList& clip = GetEntityClipboard();
            // The copy must be taken before SelectEvery drops the marks it reads. Paste then
            // updates m_selection, and the transform below works on what is selected after it.
            m_elemList.CopySelected(&sheet, clip);
            m_elemList.SelectEvery(1, &m_selection);
            if (!m_undo.BeginUndo(UNDO_COPY_XFORM_ENTITIES)) return 0;
            m_elemList.Paste(&sheet, &m_selection, 0, m_dScreenFactor, clip);
        }
        // Entities take xScale for both directions; yScale reaches only the raster branch, and
        // flags only this one.
        result = m_elemList.MoveScaleRotateSelected(base, target, third, angle, xScale, flags);
    } else {
        // The layer works in dots, so the three points are converted from mm first.
        const CDPoint from = MmToDots(base), to = MmToDots(target), centre = MmToDots(third);
        if (!m_undo.BeginUndo(move ? UNDO_MOVE_XFORM_RASTER : UNDO_COPY_XFORM_RASTER)) return 0;
        CRasterLayer* layer = GetActiveLayer();
        result = layer ? layer->TransformSelection({from.x, from.y}, {to.x, to.y}, {centre.x, centre.y}, angle,
                                                   xScale, yScale, move)
                       : 0;
    }
    // Closes the step BeginUndo opened, with 0 when the transform failed or there was no layer. A
    // return added between the two would leave the step open.
    m_undo.EndUndo(result);
    return result;
}

// --- undo and redo commands

void CSdrDoc::OnEditUndo() {
    Host().BeginWaitCursor();
    SetModifiedFlag(1);
    const int result = m_undo.Undo();
    Host().EndWaitCursor();
    // The views are redrawn only when the undo store reports a change.
    if (result) UpdateAllViews(nullptr);
}

void CSdrDoc::OnEditRedo() {
    Host().BeginWaitCursor();
    SetModifiedFlag(1);
    const int result = m_undo.Redo();
    Host().EndWaitCursor();
    if (result) UpdateAllViews(nullptr);
}

int CSdrDoc::CanUndo() const {
    if (!m_undo.CanUndo()) return 0;
    // A step with target 2 is held back in vector mode, except while move and resize (33389) is
    // the current command. CanRedo makes no such exception.
    return !(m_undo.GetUndoTarget() == 2 && m_bVectorMode && GetCurCommandId() != 33389);
}

int CSdrDoc::CanRedo() const {
    if (!m_undo.CanRedo()) return 0;
    return !(m_undo.GetRedoTarget() == 2 && m_bVectorMode);
}

}  // namespace tw::document
