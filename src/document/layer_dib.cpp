// Rendering layers into a 1-bit bitmap: the start of every raster page of the
// document files and of every raster export. Raster-only content is drawn by
// our own 1-bit back end; content with entities goes through the surface the
// program installs (it draws text and curves).
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "document/internal/save_progress.h"
#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/elem_list.h"
#include "exchange/bmp_writer.h"
#include "platform/gdi/bitmap_surface.h"

namespace tw::document {

namespace {

// The entity pass of a layer bitmap: the entities drawn in one colour into
// dc, whose device rectangle is the drawing size at the given dots per
// millimetre. selectedOnly: only the selected entities; textPass 1 draws only
// the text entities, 0 every other kind; visibleOnly: only entities of
// visible layers; band: the device rows drawn now (none when empty).
void BurnEntities(const CSdrDoc& doc, CElemList& list, gdi::Dc& dc, const gdi::Rect& device, double dotsPerMmX,
                  double dotsPerMmY, int selectedOnly, int textPass, int visibleOnly, const gdi::Rect& band) {
    std::vector<int> visible(static_cast<std::size_t>(doc.GetLayerCount()));
    for (int i = 0; i < doc.GetLayerCount(); ++i) visible[static_cast<std::size_t>(i)] = doc.LayerVisible(i) ? 1 : 0;
    CDrawContext ctx;
    ctx.m_pDC = &dc;
    ctx.m_rcSheet = device;
    ctx.m_dScaleX = dotsPerMmX;
    ctx.m_dScaleY = dotsPerMmY;
    ctx.m_pLayerFlags = visible.data();
    ctx.m_nLayerFlagCount = doc.GetLayerCount();
    ctx.m_nCurLayer = doc.GetCurLayer();
    ctx.m_bVectorMode = doc.m_bVectorMode;
    ctx.m_pfnProgress = StepProgress;
    ctx.m_nCullTop = band.top;
    ctx.m_nCullBottom = band.bottom;
    list.DrawMono(&ctx, selectedOnly, textPass, visibleOnly);
}

bool HasHatching(const CElemList& list) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (const CElement* e = list.GetAt(i); e && e->GetType() == ELEM_FILL) return true;
    return false;
}

}  // namespace

int CSdrDoc::CreateLayerDib(MonoBitmapInfo* info, std::vector<std::uint8_t>* bits, int content, int invert, int all) {
    return CreateLayerDibFor(m_nCurLayer, info, bits, content, invert, all);
}

int CSdrDoc::CreateLayerDibFor(int index, MonoBitmapInfo* info, std::vector<std::uint8_t>* bits, int content,
                               int invert, int all) {
    CRasterLayer* layer = GetLayer(index);
    if (!layer || !info || !bits) return 0;
    double width = 0, height = 0;
    layer->GetPixelSize(&width, &height);
    if (!(width >= 1) || !(height >= 1) || width > 2147483647.0 || height > 2147483647.0) return 0;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
    const std::uint64_t size = stride * static_cast<std::uint64_t>(height);
    if (size > 0xFFFFFFFFull) return 0;

    MonoBitmapInfo mi;
    mi.header.biWidth = static_cast<std::int32_t>(width);
    mi.header.biHeight = static_cast<std::int32_t>(height);
    mi.header.biSizeImage = static_cast<std::uint32_t>(size);
    mi.header.biXPelsPerMeter = static_cast<std::int32_t>(m_dDpiX * 1000 / 25.4);
    mi.header.biYPelsPerMeter = static_cast<std::int32_t>(m_dDpiY * 1000 / 25.4);
    const gdi::RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
    mi.colors[0] = invert ? black : white;
    mi.colors[1] = invert ? white : black;

    gdi::Dib dib;
    dib.width = mi.header.biWidth;
    dib.height = mi.header.biHeight;
    dib.bitCount = 1;
    dib.palette = {mi.colors[0], mi.colors[1]};
    try {
        dib.bits.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::unique_ptr<gdi::BitmapSurface> surface =
        (content & 3) ? gdi::CreateBitmapSurface(dib) : gdi::MakeMonoSurface(dib);
    if (!surface) return 0;
    const bool entities = (content & 3) && !m_elemList.IsEmpty(1);
    // -1 collects the runs of the first layer with raster for the hatching.
    const int firstFill = (content & 1) && HasHatching(m_elemList) ? -1 : -2;
    // In bands the surface holds one band of rows at a time; the hatching
    // draws through the runs the raster pass collects, so with hatching the
    // sheet is drawn whole.
    const int bands = firstFill == -1 ? 1 : std::max(1, surface->BandCount());
    for (int band = 0; band < bands; ++band) {
        ProgressPart bandPart(90 * band / bands, 90 * (band + 1) / bands);
        gdi::Rect rows{0, 0, 0, 0};
        if (bands > 1) rows = surface->BeginBand(band);
        gdi::Dc& dc = surface->GetDc();
        // A raster's pixels are the bitmap's: a band draws only its rows of it.
        auto drawRaster = [&](CRasterLayer& each, int fill) {
            if (bands == 1) {
                each.DrawToDC(dc, nullptr, nullptr, fill);
                return;
            }
            double w = 0, h = 0;
            each.GetPixelSize(&w, &h);
            const double bottom = std::min<double>(rows.bottom, std::trunc(h));
            if (!(rows.top < bottom)) return;
            const gExtents source{0, static_cast<double>(rows.top), std::trunc(w), bottom};
            const gdi::Rect target{0, rows.top, static_cast<std::int32_t>(std::trunc(w)), static_cast<std::int32_t>(bottom)};
            each.DrawToDC(dc, &source, &target, fill);
        };
        if (content & 4) {
            ProgressPart part(0, entities ? 30 : 100);
            int fill = firstFill;
            if (all) {
                for (const LayerPtr& each : m_layers) {
                    if (!(each->m_nVisible & 1)) continue;
                    drawRaster(*each, fill);
                    if (fill == -1 && !each->IsEmpty()) fill = 0;
                }
            } else {
                drawRaster(*layer, fill);
            }
        }
        if (entities) {
            ProgressPart part((content & 4) ? 30 : 0, 100);
            IntSize sheet;
            GetDrawingSize(sheet);
            const double x = m_dDpiX / 25.4, y = m_dDpiY / 25.4;
            const gdi::Rect device{0, 0, static_cast<std::int32_t>(sheet.cx * x), static_cast<std::int32_t>(sheet.cy * y)};
            BurnEntities(*this, m_elemList, dc, device, x, y, (content & 1) ? 0 : 1, invert, all, rows);
        }
        if (bands > 1 && !surface->EndBand()) return 0;
    }
    if (!surface->Flush()) return 0;
    surface.reset();
    *info = mi;
    *bits = std::move(dib.bits);
    return 1;
}

}  // namespace tw::document
