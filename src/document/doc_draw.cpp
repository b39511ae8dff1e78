// The document's drawing: raster layers, the survey axes and correction
// grid, the entity passes and the tool's feedback; the layer preview.
#include <cstdio>
#include <string>
#include <vector>

#include "document/layer_display.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "entities/services.h"
#include "geometry/lines.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/parallel.h"
#include "settings/settings.h"

namespace tw::document {

namespace {

// Commands whose tools show the survey grid, and the measurement-change tools.
constexpr int kCmdScaleSetting = 33813;
constexpr int kCmdGridCorrection = 33765;
constexpr int kCmdDimDirectionFirst = 33758;
constexpr int kCmdDimDirectionLast = 33760;

// The command-line bar's coordinate mode of survey coordinates.
constexpr int kSurveyCoordinates = 2;

// The pen of the survey axes, the grid lines and the grid labels.
gdi::Pen GridPen() { return gdi::Pen{gdi::PS_SOLID, 1, GetPenPalette().m_xorColor}; }

gdi::LOGFONT GridLabelFont() {
    gdi::LOGFONT lf;
    lf.lfHeight = 14;
    lf.lfWeight = gdi::FW_NORMAL;
    lf.lfCharSet = gdi::SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = gdi::FIXED_PITCH | gdi::FF_MODERN;
    gdi::SetFaceName(lf, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");  // "ＭＳ ゴシック"
    return lf;
}

// The survey axes symbol as offsets from the origin, with y upwards (mirror set).
constexpr int kAxes[21][2] = {{0, 0},    {80, 0},    {80, 10},  {96, -10},  {80, -30}, {80, -20}, {0, -20},
                              {72, -4},  {84, -16},  {72, -16}, {84, -4},   {0, -80},  {-10, -80}, {10, -96},
                              {30, -80}, {20, -80},  {20, 0},   {4, -84},   {10, -80}, {16, -84}, {10, -72}};

// The raster colour of a layer for this drawing (its own index is restored
// afterwards). Dimmed forms exist for the colours 0 to 15 only.
int RasterColour(int c, bool active, bool printing, int vectorMode, bool dimming, bool dark) {
    if (!printing) {
        if (vectorMode) return 25;
        if (dimming && !active && c >= 0 && c < 16) return c / 2 + 18;
        return c;
    }
    if (dark) {
        if (c == 0 || c == 1) return 14;
        if (c == 14 || c == 15) return 0;
    }
    return c;
}

// Saves the device context's state and puts it back on every way out.
class DcStateScope {
public:
    explicit DcStateScope(gdi::Dc& dc) : dc_(dc), level_(dc.SaveDC()) {}
    ~DcStateScope() { dc_.RestoreDC(level_); }
    DcStateScope(const DcStateScope&) = delete;
    DcStateScope& operator=(const DcStateScope&) = delete;

private:
    gdi::Dc& dc_;
    int level_;
};

// The pen, brush, colours, modes and font the entity passes start from.
void PrepareForEntities(gdi::Dc& dc) {
    const CPenPalette& palette = GetPenPalette();
    const gdi::COLORREF pen = palette.Color(palette.m_nVectorIndex);
    ResetPenCache(dc, pen, 1, gdi::PS_SOLID);
    dc.SelectBrush(gdi::Brush::Solid(palette.m_background));
    dc.SetBkColor(palette.m_background);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(pen);
    dc.SetTextAlign(gdi::TA_BOTTOM);
    dc.SelectFont(gdi::SystemFont());
}

// The view as the layer preview's context names it: the whole sheet is shown
// in a device context of its own, so nothing is culled and nothing scrolled.
class PreviewDrawView : public CDrawView {
public:
    PreviewDrawView(CDrawView* view, const CDRect& sheet) : view_(view), sheet_(sheet) {}
    int IsWholeSheetVisible() const override { return 1; }
    CDRect GetVisibleRect() const override { return sheet_; }
    gdi::Point GetScrollPosition() const override { return {}; }
    gdi::Size GetClientSize() const override { return view_ ? view_->GetClientSize() : gdi::Size{}; }
    double GetZoom() const override { return view_ ? view_->GetZoom() : 1.0; }
    void SetZoom(double zoom) override {
        if (view_) view_->SetZoom(zoom);
    }
    void GetCenter(double& x, double& y) const override {
        x = y = 0.5;
        if (view_) view_->GetCenter(x, y);
    }
    void SetCenter(double x, double y) override {
        if (view_) view_->SetCenter(x, y);
    }
    int GetFitFlag() const override { return view_ ? view_->GetFitFlag() : 1; }
    void SetFitFlag(int fit) override {
        if (view_) view_->SetFitFlag(fit);
    }
    void GetExtent(double& x, double& y) const override {
        x = y = 0;
        if (view_) view_->GetExtent(x, y);
    }
    void SetExtent(double x, double y) override {
        if (view_) view_->SetExtent(x, y);
    }

private:
    CDrawView* view_;
    CDRect sheet_;
};

}  // namespace

void CSdrDoc::Draw(CDrawContext& ctx, int previewOff, FrameLayer* layer) {
    if (!ctx.m_pDC) return;
    gdi::Dc& dc = *ctx.m_pDC;
    CDrawXform& preview = GetDrawXform();
    const std::uint8_t previewWas = preview.m_bOn;
    if (previewOff) preview.m_bOn = 0;
    ctx.m_bRasterPresent = 0;

    int hatching = m_elemList.HoldsFill() ? 1 : -1;

    // Raster layers: the others from the last to the first, then the active one.
    const bool printing = dc.IsPrinting();
    const ColorSettings& colours = GetEntitySettings().colors;
    const bool dimming = colours.vectorColorMode != 0;
    const bool dark = colours.darkBackground != 0;
    auto drawLayer = [&](CRasterLayer& layer, bool active) {
        const int own = layer.m_nColor;
        layer.m_nColor = RasterColour(own, active, printing, m_bVectorMode, dimming, dark);
        layer.Draw(ctx, hatching);
        if (hatching == 1 && !layer.m_bEmpty) hatching = 0;
        layer.m_nColor = own;
    };
    const bool screen = !printing && ctx.IsDisplay();
    bool rastersShown = false;
    for (int i = 0; i < GetLayerCount(); ++i) {
        const CRasterLayer& layer = *m_layers[static_cast<std::size_t>(i)];
        if (!layer.m_bEmpty && (layer.m_nVisible & 1)) rastersShown = true;
    }
    auto drawLayers = [&] {
        for (int i = GetLayerCount() - 1; i >= 0; --i) {
            CRasterLayer& layer = *m_layers[static_cast<std::size_t>(i)];
            if (!layer.m_bEmpty) ctx.m_bRasterPresent = 1;
            if (i == m_nCurLayer || !(layer.m_nVisible & 1)) continue;
            drawLayer(layer, false);
        }
        if (CRasterLayer* active = GetActiveLayer(); active && (active->m_nVisible & 1)) drawLayer(*active, true);
    };
    const bool surveyGrid = screen && settings::CurrentSettings().surveyMode == 1;
    auto gridDrawn = [&] {
        const int command = GetCurCommandId();
        return command == kCmdScaleSetting || command == kCmdGridCorrection ||
               Host().GetCoordinateMode() == kSurveyCoordinates || m_bGridCorrecting;
    };
    auto drawRasters = [&] {
        drawLayers();
        if (surveyGrid) {
            m_bGridShown = 1;
            if (gridDrawn()) DrawCorrectionGrid(ctx);
        }
    };

    std::vector<int> visible(static_cast<std::size_t>(GetLayerCount()));
    bool present = false;
    for (int i = 0; i < GetLayerCount(); ++i) {
        const CRasterLayer& layer = *m_layers[static_cast<std::size_t>(i)];
        visible[static_cast<std::size_t>(i)] = layer.m_nVisible & 1;
        if (!layer.m_bEmpty) present = true;
    }
    // The context the entity passes draw through.
    auto forEntities = [&](CDrawContext& c) {
        if (present) c.m_bRasterPresent = 1;
        c.m_nSelectionPass = 0;
        c.m_bVectorMode = m_bVectorMode;
        c.m_pLayerFlags = visible.data();
        c.m_nLayerFlagCount = GetLayerCount();
        c.m_nCurLayer = m_nCurLayer;
        // The vectors over printed bands: the runs collected are the last
        // band's, in its own rows, and must not be drawn again on the page.
        const bool afterBands = c.m_bBandPass && c.m_bVectorsAfterBands;
        c.m_pRunStarts = RunStarts();
        c.m_pRunEnds = RunEnds();
        c.m_pRunColors = RunColors();
        c.m_nRunCount = afterBands ? 0 : g_nRunCount;
    };
    const CPenPalette& palette = GetPenPalette();
    const int command = GetCurCommandId();
    const bool marks = screen && command >= kCmdDimDirectionFirst && command <= kCmdDimDirectionLast;

    // On the screen, with no fill to read the raster's runs, the layers'
    // draws are kept and drawn in pieces of rows on the drawing pool, each
    // piece's grid over its raster.
    CRasterFrame raster;
    bool rasterKept = false;
    if (screen && rastersShown && hatching == -1 && !preview.m_bOn && gdi::ParallelAvailable()) {
        {
            RasterFrameRecording recording(raster, dc);
            drawLayers();
        }
        rasterKept = raster.Kept();
        if (rasterKept && surveyGrid) {
            m_bGridShown = 1;
            if (gridDrawn())
                raster.SetOver([this, &ctx](gdi::Dc& band) {
                    CDrawContext on = ctx;
                    on.m_pDC = &band;
                    DrawCorrectionGrid(on);
                });
        }
    }
    auto drawRastersNow = [&] {
        if (rasterKept) raster.Draw(dc);
        else drawRasters();
    };

    // A frame of the screen whose raster is shown and whose entities hold
    // no fill (a fill reads the raster's runs): the entities are drawn on
    // the drawing pool beside the raster.
    bool entitiesDrawn = false;
    if (layer && screen && rastersShown && hatching == -1 && !marks && !preview.m_bOn) {
        CDrawContext entities = ctx;
        gdi::DcState state;
        PenCache pens;
        {
            DcStateScope scope(dc);
            PrepareForEntities(dc);
            dc.IntersectClipRect(ctx.m_rcSheet.left, ctx.m_rcSheet.top, ctx.m_rcSheet.right, ctx.m_rcSheet.bottom);
            state = dc.State();
            pens = GetPenCache();
        }
        forEntities(entities);
        entities.m_nRunCount = 0;  // each raster drawn collects none
        entitiesDrawn = m_elemList.DrawBeside(entities, state, pens, palette.Color(palette.m_nSelectionIndex),
                                              *layer, drawRastersNow, rasterKept ? &raster : nullptr);
    } else {
        drawRastersNow();
    }

    DcStateScope state(dc);
    PrepareForEntities(dc);
    dc.IntersectClipRect(ctx.m_rcSheet.left, ctx.m_rcSheet.top, ctx.m_rcSheet.right, ctx.m_rcSheet.bottom);
    forEntities(ctx);
    if (!entitiesDrawn) m_elemList.Draw(&ctx);

    if (marks) Tools().DrawDirectionMarks(&ctx);

    SetPenColor(dc, palette.Color(palette.m_nSelectionIndex));
    ctx.m_nSelectionPass = 1;
    if (!entitiesDrawn) m_elemList.Draw(&ctx);

    ctx.m_pLayerFlags = nullptr;
    ctx.m_nLayerFlagCount = 0;
    ctx.m_pRunStarts = ctx.m_pRunEnds = nullptr;
    ctx.m_pRunColors = nullptr;
    ctx.m_nRunCount = 0;
    if (previewOff) preview.m_bOn = previewWas;
    if (ctx.m_bDrawFeedback) Tools().DrawFeedback(&ctx);
}

void CSdrDoc::DrawCorrectionGrid(CDrawContext& ctx) {
    if (!ctx.m_pDC) return;
    gdi::Dc& dc = *ctx.m_pDC;
    // The symbol stands at the survey origin, wherever the view is scrolled.
    const gdi::Point o = ctx.DocToLogical({m_surveyXform.x, m_surveyXform.y});
    const bool up = m_surveyXform.mirror != 0;
    gdi::Point pts[21];
    for (int i = 0; i < 21; ++i) {
        const int dx = kAxes[i][0] - 10;
        const int dy = up ? kAxes[i][1] + 10 : -kAxes[i][1] - 10;
        pts[i] = {o.x + dx, o.y + dy};
        if (m_surveyXform.angle != 0)
            RotateIntPoint(o.x, o.y, pts[i].x, pts[i].y, pts[i].x, pts[i].y, m_surveyXform.angle);
    }
    DrawGridFigureRop(dc, pts, gdi::R2_COPYPEN, GridPen());
    if (!m_bGridCorrecting) return;

    if (!m_gridPoints.empty()) {
        DcStateScope state(dc);
        const CPenPalette& palette = GetPenPalette();
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.SetBkColor(palette.m_background);
        dc.SetTextColor(GridPen().color);
        dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        dc.SelectFont(GridLabelFont());
        const gdi::Point scroll = ctx.m_pView ? ctx.m_pView->GetScrollPosition() : gdi::Point{};
        const gdi::Size client = ctx.m_pView ? ctx.m_pView->GetClientSize() : gdi::Size{};
        auto inside = [&](int x, int y) { return x > 0 && x < client.cx && y > 0 && y < client.cy; };
        for (const CGridPoint& g : m_gridPoints) {
            if (g.flag != 1) continue;
            char text[16];
            std::snprintf(text, sizeof text, "%d", g.number);
            const gdi::Point at = ctx.DocToLogical(g.sheet);
            const int a = at.x - scroll.x, b = at.y - scroll.y;
            const gdi::Size ext = dc.GetTextExtent(text);
            const gdi::Point boxes[4] = {{a + 2, b + 2},
                                         {a - 2 - ext.cx, b + 2},
                                         {a + 2, b - 2 - ext.cy},
                                         {a - 2 - ext.cx, b - 2 - ext.cy}};
            gdi::Point chosen = boxes[0];
            for (const gdi::Point& box : boxes) {
                const int r = box.x + ext.cx, bottom = box.y + ext.cy;
                if (inside(box.x, box.y) && inside(r, box.y) && inside(box.x, bottom) && inside(r, bottom)) {
                    chosen = box;
                    break;
                }
            }
            dc.TextOut(chosen.x + scroll.x, chosen.y + scroll.y, text);
        }
    }
    const gdi::Pen previous = dc.SelectPen(GridPen());
    const int rop = dc.SetROP2(gdi::R2_COPYPEN);
    for (const CGridLine& line : m_gridLines) {
        CDPoint a, b;
        ForwardRotation(line.p1.x, line.p1.y, a.x, a.y);
        ForwardRotation(line.p2.x, line.p2.y, b.x, b.y);
        const gdi::Point p = ctx.DocToLogical(a), q = ctx.DocToLogical(b);
        dc.MoveTo(p.x, p.y);
        dc.LineTo(q.x, q.y);
    }
    dc.SetROP2(rop);
    dc.SelectPen(previous);
}

void CSdrDoc::DrawLayerPreview(gdi::Dc& dc, const gdi::Rect& device, int layerIndex) {
    CDrawView* view = m_views.empty() ? nullptr : m_views.front()->GetDrawView();
    // The view shows the whole sheet while its context serves the preview.
    struct ViewScope {
        CDrawView* view;
        double zoom = 1, cx = 0.5, cy = 0.5;
        int fit = 0;
        explicit ViewScope(CDrawView* v) : view(v) {
            if (!view) return;
            zoom = view->GetZoom();
            view->GetCenter(cx, cy);
            fit = view->GetFitFlag();
            view->SetZoom(1.0);
            view->SetCenter(0.5, 0.5);
            view->SetFitFlag(1);
        }
        ~ViewScope() {
            if (!view) return;
            view->SetZoom(zoom);
            view->SetCenter(cx, cy);
            view->SetFitFlag(fit);
        }
    } scope(view);

    if (layerIndex < 0) return;
    CRasterLayer* layer = GetLayer(layerIndex);
    if (!layer) return;
    const gdi::Point tl = dc.DPtoLP({device.left + 2, device.top + 2});
    const gdi::Point br = dc.DPtoLP({device.right - 2, device.bottom - 2});
    const gdi::Rect r{tl.x, tl.y, br.x, br.y};
    if (view) {
        double ex = 0, ey = 0;
        view->GetExtent(ex, ey);
        if (ex == 0.0) view->SetExtent(r.Width(), r.Height());
    }
    IntSize drawing;
    GetDrawingSize(drawing);
    if (drawing.cx <= 0 || drawing.cy <= 0 || r.Width() <= 0 || r.Height() <= 0) return;
    const double fx = static_cast<double>(r.Width()) / drawing.cx;
    const double fy = static_cast<double>(r.Height()) / drawing.cy;
    const double k = (fx < fy ? fx : fy) * (view ? view->GetZoom() : 1.0);
    const int w = static_cast<int>(drawing.cx * k), h = static_cast<int>(drawing.cy * k);
    const int left = r.left + (r.Width() - w) / 2 + 7, top = r.top + (r.Height() - h) / 2 + 7;

    PreviewDrawView previewView(view, CDRect(0, 0, drawing.cx, drawing.cy));
    CDrawContext ctx;
    ctx.m_pView = &previewView;
    ctx.m_pDC = &dc;
    ctx.m_rcSheet = {left, top, left + w, top + h};
    ctx.m_dScaleX = ctx.m_dScaleY = k;
    ctx.m_dDotsPerUnitX = m_dDotsPerMmX / k;
    ctx.m_dDotsPerUnitY = m_dDotsPerMmY / k;
    ctx.m_nCurLayer = m_nCurLayer;

    layer->Draw(ctx, -1);  // in its own colour, collecting no runs

    DcStateScope state(dc);
    PrepareForEntities(dc);
    dc.IntersectClipRect(ctx.m_rcSheet.left, ctx.m_rcSheet.top, ctx.m_rcSheet.right, ctx.m_rcSheet.bottom);
    std::vector<int> visible(static_cast<std::size_t>(GetLayerCount()), 0);
    visible[static_cast<std::size_t>(layerIndex)] = 1;
    ctx.m_pLayerFlags = visible.data();
    ctx.m_nLayerFlagCount = GetLayerCount();
    for (int i = 0; i < GetLayerCount(); ++i)
        if (!m_layers[static_cast<std::size_t>(i)]->m_bEmpty) ctx.m_bRasterPresent = 1;
    ctx.m_bVectorMode = 1;
    ctx.m_nSelectionPass = 0;
    m_elemList.Draw(&ctx);
    ctx.m_nSelectionPass = 2;
    m_elemList.Draw(&ctx);
}

}  // namespace tw::document
