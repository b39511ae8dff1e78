/*
 * Marks a rectangle at any angle with three clicks and recognises the raster lettering inside it
 * on the active layer. OnPoint fixes the corners, Complete derives the angle, bounding box and
 * pixel sizes from them, and the run follows within the third click. Both recognisers first pick
 * the upright bounding box and then take away the corner triangles outside the tilted rectangle,
 * so PickRegion must come after PickBoundingBox. Whether a run started or was cancelled comes back
 * through global flags, which are cleared before the run.
 */
#include "tools/edit/char_recog_tool.h"

#include <algorithm>
#include <cmath>

#include "document/raster_commands.h"
#include "document/raster_layer.h"
#include "document/region_recognition.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "geometry/angle_snap.h"
#include "recognition/ocr/ocr_engine.h"
#include "settings/active_document.h"
#include "settings/settings.h"

namespace tw::tools {

namespace {

// The Ctrl bit of the mouse flags. OnTrack and OnPoint both test it, so the click lands on the
// angle the rubber band showed.
constexpr unsigned kCtrl = 8;

// Both tables are indexed by m_nStep; the fourth entry is for step 3, shown while recognition
// runs.
const char* const kCaptions[] = {"文字選択1点目", "文字選択2点目", "文字認識範囲", "認識文字を確認、配置"};
const char* const kPrompts[] = {"文字選択1点目を指定してください。", "文字選択2点目を指定してください。",
                                "文字認識範囲を指定してください。", "認識した文字を確認、配置します。"};

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The region's values and pictures are freed on every path out of a run.
struct RegionReset {
    ~RegionReset() { document::CurrentRegion().Reset(); }
};

}  // namespace

// A step outside the table falls back to the first entry instead of reading past the end.
std::string COpCharRecog::GetStepCaption() const { return kCaptions[m_nStep >= 0 && m_nStep < 4 ? m_nStep : 0]; }
std::string COpCharRecog::GetStepPrompt() const { return kPrompts[m_nStep >= 0 && m_nStep < 4 ? m_nStep : 0]; }

// Drops q onto the perpendicular through the first side's end, with d counted in side lengths. For
// p1 (0,0), p2 (0,5) and q (3,9), n is (5,0), d is 15/25 = 0.6 and the result is (3,5). A q on the
// other side, or a side without length, gives p2, so the rectangle opens to one side only.
CDPoint COpCharRecog::Project(const CDPoint& q) const {
    const CDPoint& p1 = m_pt[0];
    const CDPoint& p2 = m_pt[1];
    const CDPoint n{p2.y - p1.y, p1.x - p2.x};
    const double nn = n.x * n.x + n.y * n.y;
    double d = nn > 0 ? ((q.x - p2.x) * n.x + (q.y - p2.y) * n.y) / nn : 0.0;
    if (d < 0) d = 0;
    return {p2.x + d * n.x, p2.y + d * n.y};
}

// Needs the first three corners in their final place. CornerTriangles, the picks and both
// recognisers read what is set here, so it must run again after any change of a corner.
void COpCharRecog::Complete() {
    m_pt[4] = m_pt[0];
    m_pt[3] = {m_pt[0].x + m_pt[2].x - m_pt[1].x, m_pt[0].y + m_pt[2].y - m_pt[1].y};
    // y is negated because it grows downwards, and the result is brought into 0 to 2 pi. A side
    // running straight down gives -pi/2 and becomes 3 pi/2.
    m_dAngle = std::atan2(-(m_pt[1].y - m_pt[0].y), m_pt[1].x - m_pt[0].x);
    if (m_dAngle < 0) m_dAngle += 2 * kPi;
    m_dMinX = m_dMaxX = m_pt[0].x;
    m_dMinY = m_dMaxY = m_pt[0].y;
    for (const CDPoint& p : m_pt) {
        m_dMinX = std::min(m_dMinX, p.x);
        m_dMaxX = std::max(m_dMaxX, p.x);
        m_dMinY = std::min(m_dMinY, p.y);
        m_dMaxY = std::max(m_dMaxY, p.y);
    }
    // Without a view the pixel sizes keep their earlier values.
    if (m_pView) {
        m_pView->LengthToPixels(m_dMaxX - m_dMinX, m_nBoxWidth);
        m_pView->LengthToPixels(m_dMaxY - m_dMinY, m_nBoxHeight);
        m_pView->LengthToPixels(std::hypot(m_pt[1].x - m_pt[0].x, m_pt[1].y - m_pt[0].y), m_nSide[0]);
        m_pView->LengthToPixels(std::hypot(m_pt[2].x - m_pt[1].x, m_pt[2].y - m_pt[1].y), m_nSide[1]);
    }
}

int COpCharRecog::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep == 0 || m_nStep >= 3 || !Drawable(ctx) || !m_pView) return 1;
    int n = 2;
    if (m_nStep == 2) {
        m_pt[4] = m_pt[0];
        m_pt[3] = {m_pt[0].x + m_pt[2].x - m_pt[1].x, m_pt[0].y + m_pt[2].y - m_pt[1].y};
        n = 5;
    }
    // With n = 2 only the first two points are read, so corners not yet set do no harm at step 1.
    const CDPoint outline[5] = {m_pt[0], m_pt[1], m_pt[2], m_pt[3], m_pt[0]};
    gdi::Point pts[5];
    m_pView->DocToLogicalPoints(n, outline, pts);
    DrawPolylineRop(*ctx->m_pDC, n, pts, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    return 1;
}

int COpCharRecog::OnPoint(unsigned flags, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = *snapped;
    if (m_nStep == 0) {
        // A pick left from earlier would otherwise be recognised along with the new region.
        if (CRasterLayer* layer = m_pDoc->GetActiveLayer()) layer->DeselectAll();
        m_pt[0] = m_pt[1] = p;
        m_nStep = 1;
        return 1;
    }
    if (m_nStep == 1) {
        m_pt[1] = p;
        if (flags & kCtrl) SnapAngle(m_pt[0], m_pt[1]);
        // Without a length the side has no direction to build the rectangle on, so the tool waits
        // for another second point.
        if (!Same(m_pt[1], m_pt[0])) {
            m_pt[2] = m_pt[1];
            m_nStep = 2;
        }
        return 1;
    }
    if (m_nStep != 2) return 1;
    if (Same(p, m_pt[0]) || Same(p, m_pt[1])) return 1;
    m_pt[2] = Project(p);
    Complete();
    m_nStep = 3;
    // The prompt changes before the run, because the recognisers below do not return until they
    // are done.
    RefreshPrompt(1);
    // Cleared first, so that the test after the run does not see the outcome of an earlier one.
    document::g_bRecognitionNotStarted = 0;
    if (settings::IsOcrAvailable()) RecognizeOcr();
    else RecognizeBuiltIn();
    // A run that could not start changed nothing and keeps the region picked
    // for another try; any other may have placed texts or erased lettering.
    const bool started = !document::g_bRecognitionNotStarted;
    if (started) m_pDoc->SetModifiedFlag();
    if (CRasterLayer* layer = m_pDoc->GetActiveLayer()) {
        layer->UpdateSelectionFlag();
        if (started) layer->DeselectAll();
    }
    m_nStep = 0;
    return 1;
}

// Returns 0 at the first step, where there is nothing to take back. From step 2 the cursor goes
// back to the side's end, the point that is movable again.
int COpCharRecog::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    if (m_nStep == 1) {
        m_nStep = 0;
    } else if (m_nStep == 2) {
        m_nStep = 1;
        if (m_pView) {
            gdi::Point c;
            m_pView->DocToClient(m_pt[1], c);
            m_pView->WarpCursor(c.x, c.y, nullptr);
        }
    }
    return 1;
}

int COpCharRecog::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep >= 3) return 1;
    CDPoint p = *snapped;
    if (m_nStep == 0) {
        m_pt[0] = p;
        return 1;
    }
    if (m_nStep == 1) {
        // Without Ctrl the end follows the snapped point as it is, and the cursor needs no
        // correction.
        if (!(flags & kCtrl)) {
            m_pt[1] = p;
            return 1;
        }
        SnapAngle(m_pt[0], p);
        m_pt[1] = p;
    } else {
        p = Project(p);
        m_pt[2] = p;
    }
    if (m_pView) {
        gdi::Point c;
        m_pView->DocToClient(p, c);
        // The point was moved by the angle snap or the projection. The cursor follows it only when
        // more than 5 pixels off in x or y, so small differences do not tug at the mouse.
        if (std::abs(c.x - mouse.x) > 5 || std::abs(c.y - mouse.y) > 5) m_pView->WarpCursor(c.x, c.y, nullptr);
    }
    return 1;
}

int COpCharRecog::OnValueEntered() {
    return TypedPointAsClick() ? 1 : 0;
}

// Fills out with the triangles between the bounding box and the tilted rectangle, each closed by
// repeating its first point, and returns how many are valid. With corners (2,4), (4,2), (2,0) and
// (0,2), box corner (0,0) shares y with (2,0) and x with (0,2), which gives the triangle (0,0),
// (2,0), (0,2). Exact comparison works because Complete copied the box limits from these same
// coordinates.
int COpCharRecog::CornerTriangles(CDPoint out[4][4]) const {
    // A level first side makes the rectangle its own bounding box, so there are no corners to cut
    // off.
    if (m_pt[0].y == m_pt[1].y) return 0;
    const CDPoint corners[4] = {{m_dMinX, m_dMinY}, {m_dMinX, m_dMaxY}, {m_dMaxX, m_dMinY}, {m_dMaxX, m_dMaxY}};
    for (int k = 0; k < 4; ++k) {
        const CDPoint& c = corners[k];
        int n = 0;
        out[k][n++] = c;
        for (int i = 0; i < 4; ++i) {
            // A third point means the sides run along the axes, or the
            // rectangle has no height: nothing more to remove.
            if (m_pt[i].x == c.x) {
                if (n == 3) return k;
                out[k][n++] = m_pt[i];
            }
            if (m_pt[i].y == c.y) {
                if (n == 3) return k;
                out[k][n++] = m_pt[i];
            }
        }
        if (n != 3) return k;
        out[k][3] = c;
    }
    return 4;
}

void COpCharRecog::PickBoundingBox() {
    CRasterLayer* layer = m_pDoc->GetActiveLayer();
    if (!layer) return;
    const CDPoint a = m_pDoc->MmToDots({m_dMinX, m_dMinY}), b = m_pDoc->MmToDots({m_dMaxX, m_dMaxY});
    // The text window leaves out letters its edge meets, as cut by it: a
    // rectangle clicked snugly round the lettering, its sides on the ink,
    // picked nothing. The window reaches two screen pixels further, at
    // least one raster pixel.
    double reach = 0;
    if (m_pView) m_pView->LogicalToDocLength(2, reach);
    // Subtracting the converted origin turns two positions into a length, so an offset in the
    // conversion cancels out.
    const CDPoint r = m_pDoc->MmToDots({reach, reach}), o = m_pDoc->MmToDots({0, 0});
    const double dx = std::max(1.0, std::fabs(r.x - o.x)), dy = std::max(1.0, std::fabs(r.y - o.y));
    // The converted corners are put in order again, as the conversion to dots may reverse an axis.
    layer->PickTextWindow({std::min(a.x, b.x) - dx, std::min(a.y, b.y) - dy},
                          {std::max(a.x, b.x) + dx, std::max(a.y, b.y) + dy}, 0);
}

// Takes the lettering in the corner triangles out of the pick made by PickBoundingBox. For an
// upright rectangle the count is 0 and that pick stays whole.
void COpCharRecog::PickRegion() {
    CRasterLayer* layer = m_pDoc->GetActiveLayer();
    if (!layer) return;
    CDPoint triangles[4][4];
    const int count = CornerTriangles(triangles);
    for (int k = 0; k < count; ++k) {
        CDPoint pixels[4];
        m_pDoc->PointsToPixels(4, triangles[k], pixels);
        gPoint polygon[4];
        for (int i = 0; i < 4; ++i) polygon[i] = {pixels[i].x, pixels[i].y};
        layer->PickPolygon(4, polygon, 0, 1);
    }
}

// Returns 0 when the undo step cannot be opened or there is no active layer.
int COpCharRecog::RecognizeOcr() {
    document::CSdrDoc& doc = *m_pDoc;
    PickBoundingBox();
    PickRegion();
    int result = 0;
    // The step before is kept because the run may turn out not to start; RestorePrevious can then
    // bring it back.
    if (doc.m_undo.BeginUndoKeepingPrevious(document::UNDO_VECTORIZE_TEXT, 0, 1)) {
        // The engine takes degrees, while m_dAngle is in radians: pi/2 becomes 90.
        ocr::TheOcrEngine().SetSkewAngle(m_dAngle * 180.0 / kPi);
        doc.UpdateAllViews(nullptr);
        m_nStep = 0;
        if (CRasterLayer* layer = doc.GetActiveLayer())
            result = document::TextDrivers().RecognizeRegionOcr(*layer, &doc.m_elemList);
        // A run that never started leaves the step before it to undo.
        if (document::g_bRecognitionNotStarted) doc.m_undo.RestorePrevious();
        else doc.m_undo.EndUndo(result);
    }
    doc.UpdateAllViews(nullptr);
    m_nStep = 0;
    return result;
}

// Returns 1 whatever the outcome; cancelling and failure are settled here through the undo record.
int COpCharRecog::RecognizeBuiltIn() {
    document::CSdrDoc& doc = *m_pDoc;
    RegionReset reset;
    PickBoundingBox();
    PickRegion();

    document::RegionRecognition& region = document::CurrentRegion();
    // Clears what an earlier run left before the new values go in; the guard above clears them
    // again on leaving.
    region.Reset();
    region.angle = m_dAngle;
    region.width = m_nBoxWidth;
    region.height = m_nBoxHeight;
    if (m_pView) {
        m_pView->DocToLogical({m_dMinX, m_dMinY}, region.leastCorner);
        gdi::Point at;
        m_pView->DocToClient({m_dMinX, m_dMinY}, at);
        // Copies the screen under the bounding box, from the least corner over the pixel size
        // Complete worked out. Without a view the region gets no pictures.
        region.before = m_pView->CopyClientArea({at.x, at.y, at.x + m_nBoxWidth, at.y + m_nBoxHeight});
        region.base = region.before;
    }

    // The whole client area without the outline, for the suppressed layer display.
    document::ViewCapture& capture = document::CurrentViewCapture();
    // Releases the capture on every way out. On the normal path Release has already been called
    // below, so it must bear a second call.
    struct Release {
        document::ViewCapture& capture;
        ~Release() { capture.Release(); }
    } release{capture};
    ToggleFeedback();
    capture.Capture(doc.GetViews().empty() ? nullptr : doc.GetViews().front());
    ToggleFeedback();

    CRasterLayer* layer = doc.GetActiveLayer();
    if (layer) {
        layer->UpdateSelectionFlag();
        // If cutting the corners left nothing picked, the whole bounding box is picked again, so a
        // letter reaching into a corner is not lost.
        if (!layer->HasSelection()) {
            PickBoundingBox();
            layer->UpdateSelectionFlag();
        }
    }
    if (layer && layer->HasSelection()) {
        // Cleared so that only a cancel during this run counts below.
        document::g_bRecognitionCancelled = 0;
        if (doc.m_undo.BeginUndo(document::UNDO_VECTORIZE_TEXT, 0, 1)) {
            const int result = document::TextDrivers().VectorizeRegionText(*layer, &doc.m_elemList);
            // The step is closed as done even for a failed run, so that there is a record to
            // retract.
            doc.m_undo.EndUndo(1);
            // A cancelled run is always taken back. A run without result is taken back only when
            // the settings erase the lettering, since it may have removed raster without placing
            // text.
            const bool rollBack =
                document::g_bRecognitionCancelled || (!result && settings::CurrentSettings().textConvert.erase);
            if (rollBack)
                if (document::CUndoRecord* record = doc.m_undo.GetRecord()) record->Retract();
        }
    }
    capture.Release();
    doc.UpdateAllViews(nullptr);
    m_nStep = 0;
    return 1;
}

}  // namespace tw::tools
