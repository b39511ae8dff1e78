// The entity list's draws: the two-pass screen and print draw with culling,
// and the one-colour draw into a layer bitmap.
#include <algorithm>
#include <cmath>
#include <vector>

#include "entities/draw_context.h"
#include "entities/elem_list.h"
#include "entities/elem_text.h"
#include "entities/line_tables.h"
#include "entities/pen_palette.h"
#include "platform/gdi/dc.h"

namespace tw {

CElemList* g_pDrawingList = nullptr;

namespace {

// Restores g_pDrawingList on every way out.
class DrawingListScope {
public:
    explicit DrawingListScope(CElemList* list) : outer_(g_pDrawingList) { g_pDrawingList = list; }
    ~DrawingListScope() { g_pDrawingList = outer_; }
    DrawingListScope(const DrawingListScope&) = delete;
    DrawingListScope& operator=(const DrawingListScope&) = delete;
    bool Outermost() const { return outer_ == nullptr; }

private:
    CElemList* outer_;
};

// Without a layer array every layer counts as visible (a tool's own context).
bool LayerShown(const CDrawContext& ctx, int layer) { return !ctx.m_pLayerFlags || ctx.LayerVisible(layer); }

// Whether e's box lies clear of the visible rectangle. The cheap box holds
// the exact one, so it culls only what the exact box would; a kind without
// a box (a measure mark) is never culled.
bool Outside(const CElement& e, const CDRect& visible) {
    CDRect box;
    if (e.GetCullBounds(box) && !RectsOverlap(box, visible)) return true;
    return e.GetBounds(box) && !RectsOverlap(box, visible);
}

// Whether a line or curve kind lies clear of the band's rows by more than its
// pen can reach (margin, device units), or a level text by more than twice
// its height besides (a font's glyphs may leave the text's box). Other kinds
// (fills, marks) are always drawn; the band's clip keeps them to its rows.
bool OutsideBand(const CElement& e, const CDrawContext& ctx, double margin) {
    switch (e.GetType()) {
    case ELEM_LINE: case ELEM_ARC: case ELEM_CIRCLE: case ELEM_ARROW: case ELEM_POLY: case ELEM_OVAL: case ELEM_EARC:
        break;
    case ELEM_TEXT: {
        // Only level texts: a turned one's glyphs may run past its box along the rows.
        const CElemText& text = static_cast<const CElemText&>(e);
        const double height = std::fabs(text.m_height * ctx.m_dScaleY);
        if (text.m_dir.y != 0 || !(height < 1e6)) return false;
        margin += 2 * height + 16;
        break;
    }
    default: return false;
    }
    CDRect box;
    if (!e.GetCullBounds(box) && !e.GetBounds(box)) return false;
    const double top = std::min(box.y1, box.y2) * ctx.m_dScaleY + ctx.m_rcSheet.top - margin;
    const double bottom = std::max(box.y1, box.y2) * ctx.m_dScaleY + ctx.m_rcSheet.top + margin;
    return bottom < ctx.m_nCullTop || top > ctx.m_nCullBottom;
}

// Twice the widest pen of the width table and a few pixels for rounding.
double BandMargin(const CDrawContext& ctx) {
    double widest = 0;
    const CLineWidthTable& widths = LineWidthTable();
    for (int i = 0; i < CLineWidthTable::kCount; ++i) widest = std::max(widest, widths.GetWidth(i));
    return 2 * std::fabs(widest * ctx.m_dScaleX) + 8;
}

}  // namespace

int CElemList::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 1;
    const bool display = ctx->IsDisplay();
    DrawingListScope scope(this);
    const bool filter = scope.Outermost();
    const bool cull = display && ctx->m_pView && !ctx->m_pView->IsWholeSheetVisible() && !GetDrawXform().m_bOn;
    const CDRect visible = cull ? ctx->m_pView->GetVisibleRect() : CDRect{};
    // One walk of the list sorts out what each pass draws (the other layers,
    // then the active layer and the guidelines), in the list's order; the
    // passes then draw only those.
    std::vector<CElement*> passes[2];
    for (CElement* e : m_items) {
        if (!e) continue;
        int pass = 2;
        if (e->IsGuideline()) {
            if (!m_showGuidelines || !display) continue;
        } else {
            if (e->m_layer != ctx->m_nCurLayer) pass = 1;
            if (!LayerShown(*ctx, e->m_layer)) continue;
        }
        if (filter && !ctx->PassesSelectionPass(e->GetFlags())) continue;
        if (cull && Outside(*e, visible)) {
            e->m_bDrawn = 0;
            continue;
        }
        passes[pass - 1].push_back(e);
    }
    for (const std::vector<CElement*>& drawn : passes) {
        for (CElement* e : drawn) {
            e->Draw(ctx);
            e->m_bDrawn = 1;
        }
    }
    return 1;
}

int CElemList::DrawMono(CDrawContext* ctx, int selectedOnly, int textPass, int visibleOnly) {
    if (!ctx || !ctx->m_pDC) return 1;
    gdi::Dc& dc = *ctx->m_pDC;
    DrawingListScope scope(this);
    const CPenPalette& palette = GetPenPalette();
    constexpr gdi::COLORREF kBlack = gdi::RGB(0, 0, 0);
    GetPenCache() = PenCache{kBlack, 1, gdi::PS_SOLID};
    dc.SetBkMode(gdi::TRANSPARENT);
    if (!textPass) {
        dc.SetBkColor(palette.m_background);
        dc.SetTextColor(kBlack);
    } else if (palette.IsDark()) {
        dc.SetBkColor(palette.Color(0));
        dc.SetTextColor(palette.Color(0));
    } else {
        dc.SetBkColor(kBlack);
        dc.SetTextColor(palette.m_background);
    }
    dc.SelectPen(gdi::Pen{gdi::PS_SOLID, 1, kBlack});
    dc.SelectBrush(gdi::Brush::Solid(palette.m_background));
    dc.SelectFont(gdi::SystemFixedFont());
    dc.SetTextAlign(gdi::TA_BOTTOM);
    ctx->m_nSelectionPass = 0;
    ctx->m_bKeepColor = 1;
    if (selectedOnly) DrawMonoSelected(ctx, textPass, visibleOnly);
    else DrawMonoAll(ctx, textPass, visibleOnly);
    ctx->m_bKeepColor = 0;
    dc.SelectFont(gdi::SystemFixedFont());
    dc.SelectBrush(gdi::Brush::Solid(kBlack));
    dc.SelectPen(gdi::Pen{gdi::PS_SOLID, 0, kBlack});
    return 1;
}

void CElemList::DrawMonoAll(CDrawContext* ctx, int textPass, int visibleOnly) {
    DrawMonoWhere(ctx, false, textPass, visibleOnly);
}

void CElemList::DrawMonoSelected(CDrawContext* ctx, int textPass, int visibleOnly) {
    DrawMonoWhere(ctx, true, textPass, visibleOnly);
}

void CElemList::DrawMonoWhere(CDrawContext* ctx, bool selectedOnly, int textPass, int visibleOnly) {
    const long long total = static_cast<long long>(m_items.size());
    long long done = 0;
    const bool band = ctx->m_nCullTop < ctx->m_nCullBottom && !GetDrawXform().m_bOn;
    const double margin = band ? BandMargin(*ctx) : 0;
    for (CElement* e : m_items) {
        if (ctx->m_pfnProgress && (++done & 1023) == 0) {
            // The GUI may paint meanwhile: the pen this draw last selected stays known.
            const PenCache pens = GetPenCache();
            ctx->m_pfnProgress(done, total);
            GetPenCache() = pens;
        }
        if (!e || e->IsGuideline()) continue;
        if (visibleOnly && !LayerShown(*ctx, e->m_layer)) continue;
        if (selectedOnly && !e->IsSelected()) continue;
        if ((e->GetType() == ELEM_TEXT) != (textPass != 0)) continue;
        if (band && OutsideBand(*e, *ctx, margin)) continue;
        e->Draw(ctx);
    }
}

}  // namespace tw
