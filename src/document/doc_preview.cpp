// The selection drawn at a provisional place for the transforming tools and
// the tracker, and the start of the move-and-resize tool.
#include <vector>

#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/tool_view.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/log_font.h"

namespace tw::document {

namespace {
constexpr int kCmdMoveResize = 33389;
// The pen colour the entity pass starts from; drawn with the callers' XOR
// mode it stands out from the raster and the unselected entities.
constexpr gdi::COLORREF kPreviewPenColour = gdi::RGB(128, 64, 255);
}  // namespace

ToolView* CSdrDoc::FirstToolView() const {
    for (DocumentView* v : m_views)
        if (ToolView* tv = v ? v->GetToolView() : nullptr) return tv;
    return nullptr;
}

void CSdrDoc::DrawPreview(gdi::Dc* dc) {
    if (!dc) return;
    ToolView* view = FirstToolView();
    if (!view) return;
    CDrawContext ctx;
    view->SetupDrawContext(dc, ctx);
    ctx.m_pDC = dc;
    // The raster display leaves a pen of its own behind: the caller's is
    // taken before it.
    const gdi::Pen oldPen = dc->GetCurrentPen();

    // Fill value -1: the raster is drawn as it is, without a run collection.
    if (CRasterLayer* layer = GetActiveLayer()) layer->Draw(ctx, -1);

    const CPenPalette& palette = GetPenPalette();
    const gdi::COLORREF vector = palette.Color(palette.m_nVectorIndex);
    GetPenCache() = PenCache{vector, 1, gdi::PS_SOLID};
    dc->SetBkColor(palette.m_background);
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetTextColor(vector);
    dc->SetTextAlign(gdi::TA_BOTTOM);
    dc->SelectPen(gdi::Pen{gdi::PS_SOLID, 1, vector});
    const gdi::Brush oldBrush = dc->SelectBrush(gdi::Brush::Solid(palette.m_background));
    const gdi::LOGFONT oldFont = dc->SelectFont(gdi::SystemFont());

    std::vector<int> visible(static_cast<std::size_t>(GetLayerCount()));
    ctx.m_bRasterPresent = 0;
    for (int i = 0; i < GetLayerCount(); ++i) {
        const CRasterLayer& layer = *m_layers[static_cast<std::size_t>(i)];
        visible[static_cast<std::size_t>(i)] = layer.m_nVisible & 1;
        if (!layer.m_bEmpty) ctx.m_bRasterPresent = 1;
    }
    ctx.m_pLayerFlags = visible.data();
    ctx.m_nLayerFlagCount = GetLayerCount();
    ctx.m_nCurLayer = m_nCurLayer;
    ctx.m_bVectorMode = 1;
    ctx.m_nSelectionPass = 1;

    SetPenColor(*dc, kPreviewPenColour);
    m_elemList.Draw(&ctx);

    ctx.m_pLayerFlags = nullptr;
    ctx.m_nLayerFlagCount = 0;
    dc->SelectClipRect(nullptr);
    dc->SelectFont(oldFont);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

int CSdrDoc::StartOperation() { return m_opCmdManager ? m_opCmdManager->CreateOperation(kCmdMoveResize, 0) : 0; }

}  // namespace tw::document
