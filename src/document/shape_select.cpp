// Selection by shape: each pick swaps the layer in, sets the pick mode,
// issues its shape command, puts the engine back in add mode and refreshes
// the layer's selection flag.
#include <cmath>
#include <vector>

#include "document/layer_services.h"
#include "document/raster_layer.h"
#include "raster/edit_records.h"
#include "raster/raster_edit.h"
#include "settings/active_document.h"
#include "settings/settings.h"

namespace {

// The pick frame around one shape command. A refused mode switch fails the
// pick without issuing the shape command (removing must never add).
template <class Issue>
int Pick(CRasterLayer& layer, int remove, Issue issue) {
    // The layer has to be swapped in before the mode switch and the shape command, because both go
    // through RasterLayerCommand, which takes no layer argument.
    layer.SwapIn();
    layer.SetNoDisplay();
    layer.SetFullZoom();
    // The switch's own status is kept so that a refusal becomes the result of the whole pick and
    // issue() is not called.
    int mode = RasterLayerCommand(remove ? REDIT_REMOVE : REDIT_ADD, nullptr);
    int result = mode == REDIT_OK ? issue() : mode;
    // This runs even when the switch or the shape command failed, so a failed removal does not
    // leave the engine in remove mode for the next pick.
    if (remove) RasterLayerCommand(REDIT_ADD, nullptr);
    layer.SwapOut();
    layer.UpdateSelectionFlag();
    // Engine status codes stop here: callers get 1 for REDIT_OK and 0 for anything else, whether
    // the mode switch or the shape command refused.
    return result == REDIT_OK ? 1 : 0;
}

// The corners are taken by value, so clipping adjusts local copies and the caller's points stay as
// given.
gExtents Clipped(const CRasterLayer& layer, gPoint a, gPoint b) {
    layer.ClipToImage(&a.x, &a.y, &b.x, &b.y);
    return {a.x, a.y, b.x, b.y};
}

// Needs n of at least 1, since p[0] seeds all four bounds; PickPolygon rejects smaller counts
// first.
gExtents PolygonExtents(const gPoint* p, int n) {
    gExtents e{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        // Minimum and maximum start equal and only move apart, so one value cannot lie below the
        // first and above the second; that is why an else-if is enough.
        if (p[i].x < e.xmin)
            e.xmin = p[i].x;
        else if (p[i].x > e.xmax)
            e.xmax = p[i].x;
        if (p[i].y < e.ymin)
            e.ymin = p[i].y;
        else if (p[i].y > e.ymax)
            e.ymax = p[i].y;
    }
    return e;
}

// Halves go up for the non-negative sizes used here: 2.4 gives 2 and 2.5 gives 3.
int Round(double v) { return static_cast<int>(std::trunc(v + 0.5)); }

}  // namespace

int CRasterLayer::PickObject(gPoint point, int remove) {
    // The lambda captures the parameter by reference, which works because Pick calls it before
    // returning.
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_OBJECT, &point); });
}

int CRasterLayer::PickWindow(gPoint corner1, gPoint corner2, int remove) {
    gExtents w = Clipped(*this, corner1, corner2);
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_WINDOW, &w); });
}

int CRasterLayer::PickCrossing(gPoint corner1, gPoint corner2, int remove) {
    gExtents w = Clipped(*this, corner1, corner2);
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_CROSSING, &w); });
}

int CRasterLayer::PickTextWindow(gPoint corner1, gPoint corner2, int remove) {
    const tw::settings::Settings& s = tw::settings::CurrentSettings();
    const double minimum = s.selTextMin, maximum = s.selTextMax;
    reditTextWindow r{};
    // The window is clipped to the image, while the character size limits come from the settings
    // and are only rounded to whole numbers.
    r.window = Clipped(*this, corner1, corner2);
    r.charSizeMin = Round(minimum);
    r.charSizeMax = Round(maximum);
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_TEXTWINDOW, &r); });
}

int CRasterLayer::PickTextLine(gPoint corner1, gPoint corner2, int remove) {
    const tw::settings::Settings& s = tw::settings::CurrentSettings();
    const double minimum = s.selTextMin, maximum = s.selTextMax;
    double dpi = 0;
    tw::settings::GetDocResolution(dpi);
    gExtents c = Clipped(*this, corner1, corner2);
    reditTextLine r{};
    r.line = {c.xmin, c.ymin, c.xmax, c.ymax};
    r.charSizeMin = Round(minimum);
    // The upper limit scales with the document resolution: a maximum of 40 gives 40 at 160 dpi and
    // 80 at 320 dpi. The lower limit above is taken from the setting unscaled.
    r.charSizeMax = Round(maximum / 200 * 1.25 * dpi);
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_TEXTLINE, &r); });
}

int CRasterLayer::PickPolygon(int count, const gPoint* vertices, int insideOnly, int remove) {
    // Returns before Pick, so an empty polygon neither swaps the layer nor touches the pick mode,
    // and the extents code can rely on a first vertex.
    if (count <= 0 || !vertices) return 0;
    std::vector<gPoint> copy(vertices, vertices + count);  // BuildPolygon
    gPgon pg{};
    pg.count = count;
    pg.flags1 = 1;
    pg.flags2 = 0;
    // The record borrows the vector's storage, so the copy must stay alive and unresized until
    // Pick returns.
    pg.points = copy.data();
    pg.extents = PolygonExtents(copy.data(), count);
    // insideOnly chooses the engine command; the polygon record is the same for both.
    return Pick(*this, remove, [&] { return RasterLayerCommand(insideOnly ? REDIT_PINSIDE : REDIT_POLYGON, &pg); });
}

int CRasterLayer::PickLine(reditLinePick* line, int remove) {
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_LINE, line); });
}

int CRasterLayer::PickArc(reditArcPick* arc, int remove) {
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_ARC, arc); });
}

int CRasterLayer::PickCircle(reditCirclePick* circle, int remove) {
    // Writes into the caller's record, so the pointer must be valid and any width set beforehand
    // is lost.
    circle->width = 1;
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_CIRCLE, circle); });
}

int CRasterLayer::PickAlongSegment(gPoint first, gPoint second, int remove) {
    gPoint points[2] = {first, second};
    reditPlinePick r{};
    // The extents hold the two points in the order given and are not sorted into minimum and
    // maximum as PolygonExtents does.
    r.source.extents = {first.x, first.y, second.x, second.y};
    r.source.count = 2;
    r.source.points = points;
    r.width = 1;
    return Pick(*this, remove, [&] { return RasterLayerCommand(REDIT_PLINE, &r); });
}

int CRasterLayer::SelectAll(int remove, int refresh) {
    // A removal with nothing selected ends early. With refresh set, the flag is recomputed first,
    // so a stale "no selection" does not suppress a removal that is needed.
    if (remove && !HasSelection()) {
        if (!refresh) return 0;
        UpdateSelectionFlag();
        if (!HasSelection()) return 0;
    }
    // A hidden layer is refused here for both adding and removing; DeselectAll calls SelectWhole
    // directly and so also works on hidden layers.
    if (m_nVisible == 0) return 0;
    return SelectWhole(remove);
}

// The return value tells whether there was a selection to drop; the result of the removal itself
// is not passed on.
int CRasterLayer::DeselectAll() {
    if (!HasSelection()) return 0;
    SelectWhole(1);
    return 1;
}

int CRasterLayer::SelectWhole(int remove) {
    double width = 0, height = 0;
    GetPixelSize(&width, &height);
    // The far corner is the pixel size cut to whole numbers, and PickWindow then clips it to the
    // image like any other window.
    return PickWindow({0, 0}, {std::trunc(width), std::trunc(height)}, remove);
}
