// The tool base's snapping (the point mode applied to a mouse point, on the
// raster with Shift held, else on the entities), its cursors, and typed
// point and value input.
#include <algorithm>

#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "entities/pick_tolerance.h"
#include "raster/edit_records.h"
#include "raster/raster_edit.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/operate.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

// The engine's search modes.
constexpr std::uint32_t kRasterKeyPoints = 1;
// These bits are ORed into one mask, so a single engine call can search for several kinds.
constexpr std::uint32_t kRasterIntersections = 2;
constexpr std::uint32_t kRasterOnLines = 4;
// The found type of a point on a raster line or arc.
constexpr std::uint32_t kRasterFoundOnLine = 4;

// The engine commands of one snap run on the active layer, swapped in and
// prepared (no display, whole image as viewport, so points are pixels).
class LayerFrame {
public:
    explicit LayerFrame(CRasterLayer& layer) : layer_(layer) {
        layer_.SwapIn();
        layer_.SetNoDisplay();
        layer_.SetFullZoom();
    }
    // Swaps the layer out when the scope ends, after the last engine command of the run.
    ~LayerFrame() { layer_.SwapOut(); }
    // A copy would swap the same layer out a second time.
    LayerFrame(const LayerFrame&) = delete;
    LayerFrame& operator=(const LayerFrame&) = delete;

private:
    CRasterLayer& layer_;
};

// Also works without a document, from the scale in the settings. The cast keeps the fraction, so 1
// over 50 gives 0.02 instead of 0.
double ScaleRatio(const document::CSdrDoc* doc) {
    if (doc) return doc->GetScaleRatio();
    int num = 1, den = 1;
    settings::GetDocScale(num, den);
    return den != 0 ? static_cast<double>(num) / den : 1.0;
}

}  // namespace

// An index outside 0..2 becomes 1, since UpdateCursor adds the result to a cursor resource id.
int PointSearchArea() {
    const int index = settings::CurrentSettings().pointMode.searchSize;
    return index >= 0 && index <= 2 ? index : 1;
}

// With the point mode off the result is 0 for any point kind, so ComputeSnapPoint keeps the mouse
// point. The free bit is also what SnapToRaster returns as its result when it finds nothing.
int VCZOperate::GetSnapFlags() {
    const settings::PointModeSettings& mode = settings::CurrentSettings().pointMode;
    if (!mode.on) return 0;
    const int kinds = static_cast<int>(mode.kinds);
    switch (GetPointKind()) {
    case 1:
    case 2:
    case 5: return kPointFree;
    case 3:
    case 6: return 0;
    case 4: return kinds | kPointFree;
    default: return kinds;
    }
}

// The order matters: the tolerance is refreshed before the search that reads it, m_ptSnap starts
// as the raw point so that a raster miss leaves it there, and the result is stored before
// UpdateCursor reads it.
void VCZOperate::ComputeSnapPoint(unsigned flags, gdi::Point mouse, ToolView* view) {
    if (m_pDoc) m_pDoc->m_nSnapResult = kSnapNone;
    UpdatePickTolerance(view);
    if (view) view->ClientToDoc(mouse, m_ptRaw);
    m_ptSnap = m_ptRaw;
    const int bits = GetSnapFlags();
    const int result =
        (bits & kPointSnapKinds) ? SnapPoint(bits, &m_ptRaw, &m_ptSnap, (flags & MK_SHIFT) != 0) : kSnapMouse;
    if (m_pDoc) m_pDoc->m_nSnapResult = result;
    UpdateCursor(view);
}

int VCZOperate::SnapPoint(int kindBits, CDPoint* raw, CDPoint* snapped, int raster) {
    return raster ? SnapToRaster(kindBits, raw, snapped) : SnapToElements(kindBits, raw, snapped);
}

int VCZOperate::SnapToRaster(int kindBits, CDPoint* raw, CDPoint* snapped) {
    if (!m_pDoc || !raw || !snapped) return kSnapNone;
    std::uint32_t mode = 0;
    if (kindBits & (kPointEnd | kPointVertex)) mode |= kRasterKeyPoints;
    if (kindBits & kPointIntersection) mode |= kRasterIntersections;
    if (kindBits & kPointOnElement) mode |= kRasterOnLines;
    CRasterLayer* layer = m_pDoc->GetActiveLayer();
    // Nothing to search for or on: *snapped stays as the caller set it.
    if (mode == 0 || !layer) return kindBits & kPointFree;

    reditSnap record{};
    int rc = 0;
    {
        LayerFrame frame(*layer);
        RasterLayerCommand(REDIT_PICK_SELECT, nullptr);
        RasterLayerCommand(REDIT_ADD, nullptr);
        // The radius is in sheet mm. With a pick tolerance of 0.5, areas 0, 1 and 2 give 2, 1 and
        // 0.5 mm; at 10 dots per mm the apertures are 20, 10 and 5 pixels.
        double r = 2 * GetPickTolerance();
        const int area = PointSearchArea();
        if (area == 0) r = 2 * r;
        else if (area == 2) r = r / 2.0;
        const CDPoint pixel = m_pDoc->MmToDots(*raw);
        record.source = {pixel.x, pixel.y};
        record.mode = mode;
        record.aperture = r * m_pDoc->m_dDotsPerMmX;
        record.tolerance = record.aperture / 2.0;
        record.result = {0.0, 0.0};
        // A preset that differs from kRasterFoundOnLine, so a type left unfilled reads as a key
        // point.
        record.type = 999;
        rc = RasterLayerCommand(REDIT_SNAP, &record);
        // These two commands run whether or not the snap succeeded; rc keeps its code for the
        // check below.
        RasterLayerCommand(REDIT_ADD, nullptr);
        RasterLayerCommand(REDIT_PREVIOUS, nullptr);
    }
    if (rc != REDIT_OK) return kindBits & kPointFree;
    const gPoint found = record.result;
    *snapped = m_pDoc->DotsToMm({found.x, found.y});
    // Intersections are reported as key points too; only the on-line type is told apart.
    return record.type == kRasterFoundOnLine ? kSnapOnElement : kSnapKeyPoint;
}

int VCZOperate::SnapToElements(int kindBits, CDPoint* raw, CDPoint* snapped) {
    if (!m_pDoc || !raw) return kSnapNone;
    // Entries past the layer count stay 0, and the loop bound keeps the index inside the array.
    std::uint8_t layers[document::kMaxLayers] = {};
    for (int i = 0; i < std::min(m_pDoc->GetLayerCount(), document::kMaxLayers); ++i)
        layers[i] = m_pDoc->LayerVisible(i) ? 1 : 0;
    // The reference element is asked for only when intersections are wanted.
    const CElement* reference = (kindBits & kPointIntersection) ? GetSnapReference() : nullptr;
    return m_pDoc->m_elemList.SnapToElements(kindBits, *raw, snapped, layers, m_pDoc->m_elemList.GetShowGuideline(),
                                             reference);
}

void VCZOperate::UpdateCursor(ToolView* view) {
    // A nonzero OnSetCursor means the tool has dealt with the cursor itself.
    if (!view || OnSetCursor(view, 1) || !m_pDoc) return;
    document::ToolCursor cursor = m_pDoc->m_hToolCursor;
    switch (m_pDoc->m_nSnapResult) {
    case kSnapKeyPoint:
    case kSnapIntersection:
    case kSnapVertex: cursor = {document::ToolCursor::kResource, kCursorSnapKey + PointSearchArea()}; break;
    case kSnapOnElement: cursor = {document::ToolCursor::kResource, kCursorSnapOnElement + PointSearchArea()}; break;
    default: break;
    }
    if (cursor.kind != document::ToolCursor::kNone) view->SetCursor(cursor);
}

int VCZOperate::ReadPointInput(CDPoint* out) {
    if (!m_pDoc || !out) return kInputNoBar;
    CDPoint extent;
    m_pDoc->GetRasterExtent(extent);
    CommandLine* bar = GetCommandLineBar();
    if (!bar) return kInputNoBar;
    double typed[2] = {0, 0};
    // A parse error goes back unchanged and leaves *out untouched.
    if (const int code = bar->ParsePointInput(typed)) return code;
    const int mode = bar->GetCoordMode();
    // Survey coordinates go to the document's own conversion without the scale or unit factor
    // applied below.
    if (mode == 2) {
        m_pDoc->SurveyToDoc({typed[0], typed[1]}, *out);
        return kInputOk;
    }
    // Typed y grows upwards, sheet y downwards. At ratio 1 in millimetres, typing 10,20 on a
    // raster 297 high gives (10, 277); relative to a last point (100, 100) it gives (110, 80).
    const double k = m_pDoc->GetScaleRatio();
    const double x = settings::CurUnitToMM(typed[0] * k), y = settings::CurUnitToMM(typed[1] * k);
    if (mode == 1) *out = {m_pDoc->m_ptLast.x + x, m_pDoc->m_ptLast.y - y};
    else *out = {x, extent.y - y};
    return kInputOk;
}

// With raw set the number is returned as typed. Otherwise it is scaled and converted: 500 typed in
// millimetres at ratio 0.02 becomes 10.
int VCZOperate::ReadValueInput(double* value, int raw) {
    CommandLine* bar = GetCommandLineBar();
    if (!bar || !value) return kInputNoBar;
    double typed = 0;
    if (const int code = bar->ParseValueInput(&typed)) return code;
    *value = raw ? typed : settings::CurUnitToMM(typed * ScaleRatio(m_pDoc));
    return kInputOk;
}

}  // namespace tw::tools
