// The entity list's draws: the two-pass screen and print draw with culling,
// and the one-colour draw into a layer bitmap.
#include "entities/draw_context.h"
#include "entities/elem_list.h"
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

}  // namespace

int CElemList::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 1;
    const bool display = ctx->IsDisplay();
    DrawingListScope scope(this);
    const bool filter = scope.Outermost();
    const bool cull = display && ctx->m_pView && !ctx->m_pView->IsWholeSheetVisible() && !GetDrawXform().m_bOn;
    const CDRect visible = cull ? ctx->m_pView->GetVisibleRect() : CDRect{};
    for (int pass = 1; pass <= 2; ++pass) {
        for (CElement* e : m_items) {
            if (!e) continue;
            if (e->IsGuideline()) {
                if (pass != 2 || !m_showGuidelines || !display) continue;
            } else {
                if ((e->m_layer == ctx->m_nCurLayer) != (pass == 2)) continue;
                if (!LayerShown(*ctx, e->m_layer)) continue;
            }
            if (filter && !ctx->PassesSelectionPass(e->GetFlags())) continue;
            if (cull) {
                CDRect box;
                // A kind without a box (a measure mark) is never culled.
                if (e->GetBounds(box) && !RectsOverlap(box, visible)) {
                    e->m_bDrawn = 0;
                    continue;
                }
            }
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
        e->Draw(ctx);
    }
}

}  // namespace tw
