// The entity list's draws: the two-pass screen and print draw with culling,
// and the one-colour draw into a layer bitmap.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "entities/draw_context.h"
#include "entities/elem_list.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "entities/kept_draws.h"
#include "entities/line_tables.h"
#include "entities/pen_palette.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/parallel.h"

namespace tw {

thread_local CElemList* g_pDrawingList = nullptr;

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

double WidestPen() {
    double widest = 0;
    const CLineWidthTable& widths = LineWidthTable();
    for (int i = 0; i < CLineWidthTable::kCount; ++i) widest = std::max(widest, widths.GetWidth(i));
    return widest;
}

// Twice a pen of mm millimetres and a few pixels for rounding.
double PenReach(double mm, const CDrawContext& ctx) { return 2 * std::fabs(mm * ctx.m_dScaleX) + 8; }

// The logical rectangle [left, right] x [top, bottom] a line or curve kind
// can reach with its own pen (the widest pen of the table held every entity
// in three or four more bands of a saved sheet than it reaches), or a level
// text with twice the height of its font besides (a font's glyphs may leave
// the text's box); false for every other kind (fills, marks), which a band
// always draws and its clip keeps to its rows.
bool Reached(const CElement& e, const CDrawContext& ctx, double& left, double& top, double& right, double& bottom) {
    double margin = 0;
    switch (e.GetType()) {
    case ELEM_LINE: case ELEM_ARC: case ELEM_CIRCLE: case ELEM_ARROW: case ELEM_POLY: case ELEM_OVAL: case ELEM_EARC: {
        int type = 0, width = 0;
        margin = PenReach(e.GetLineStyle(&type, &width) ? LineWidthTable().GetWidth(width) : WidestPen(), ctx);
        break;
    }
    case ELEM_TEXT: {
        // Only level texts: a turned one's glyphs may run past its box along the rows.
        const CElemText& text = static_cast<const CElemText&>(e);
        double height = std::fabs(text.m_height * ctx.m_dScaleY);
        if (text.m_dir.y != 0 || !(height < 1e6)) return false;
        if (text.m_font < 0 || text.m_font >= GetDocFontTable().GetCount()) {
            // Drawn in the text style's font, whatever the text's height.
            const gdi::LOGFONT style = CFontTable::DefaultLogFont();
            if (style.lfHeight == 0 || style.lfEscapement != 0) return false;
            height = std::max(height, std::fabs(static_cast<double>(style.lfHeight)));
        }
        margin = 2 * height + 16 + 8;
        break;
    }
    default: return false;
    }
    CDRect box;
    if (!e.GetCullBounds(box) && !e.GetBounds(box)) return false;
    left = std::min(box.x1, box.x2) * ctx.m_dScaleX + ctx.m_rcSheet.left - margin;
    right = std::max(box.x1, box.x2) * ctx.m_dScaleX + ctx.m_rcSheet.left + margin;
    top = std::min(box.y1, box.y2) * ctx.m_dScaleY + ctx.m_rcSheet.top - margin;
    bottom = std::max(box.y1, box.y2) * ctx.m_dScaleY + ctx.m_rcSheet.top + margin;
    return true;
}

// The logical rows [top, bottom] that Reached gives.
bool RowsReached(const CElement& e, const CDrawContext& ctx, double& top, double& bottom) {
    double left = 0, right = 0;
    return Reached(e, ctx, left, top, right, bottom);
}

// Whether e stays clear of the band's rows.
bool OutsideBand(const CElement& e, const CDrawContext& ctx) {
    double top = 0, bottom = 0;
    return RowsReached(e, ctx, top, bottom) && (bottom < ctx.m_nCullTop || top > ctx.m_nCullBottom);
}

// Kinds whose draw reads nothing but the entity, the context and the
// program's tables, so that bands of a frame may draw them side by side.
bool DrawsInBands(const CElement& e) {
    switch (e.GetType()) {
    case ELEM_LINE: case ELEM_ARC: case ELEM_CIRCLE: case ELEM_ARROW: case ELEM_POLY: case ELEM_OVAL: case ELEM_EARC:
    case ELEM_TEXT:
        return true;
    default: return false;
    }
}

// Below this many entities a frame is drawn on one thread.
constexpr std::size_t kBandDrawMinimum = 256;
// A band's fewest rows, and the bands per thread: threads take the next band
// as they free up, so that the slowest band does not set the frame, but an
// entity reaching several bands is drawn in each.
constexpr int kBandRows = 8;
constexpr int kBandsPerThread = 2;

// Draws the passes in bands of the clip's device rows, each on a device
// context of its own, taken by the threads as they free up; false (nothing
// drawn) where the device or the entities do not allow it. A band draws, in
// the list's order, the entities that reach its rows, so every pixel sees
// the draws it saw on one thread.
bool DrawPassesInBands(CDrawContext& ctx, const std::vector<CElement*> (&passes)[2]) {
    const std::size_t first = passes[0].size(), count = first + passes[1].size();
    const int threads = gdi::ParallelThreads();
    if (count < kBandDrawMinimum || count > 0xFFFFFFFFu || threads < 2 || GetDrawXform().m_bOn) return false;
    auto at = [&](std::size_t i) { return i < first ? passes[0][i] : passes[1][i - first]; };
    gdi::Dc& dc = *ctx.m_pDC;
    const int height = dc.GetDeviceCaps(gdi::VERTRES);
    const int orgY = dc.GetViewportOrg().y;
    const gdi::Rect clip = dc.GetClipBox();
    const int firstRow = std::clamp(clip.top + orgY, 0, height), endRow = std::clamp(clip.bottom + orgY, 0, height);
    const int bands = std::min(threads * kBandsPerThread, (endRow - firstRow) / kBandRows);
    if (bands < 2) return false;
    const int rows = (endRow - firstRow + bands - 1) / bands;
    auto cullTop = [&](int b) { return firstRow + b * rows - orgY; };
    auto cullBottom = [&](int b) { return std::min(endRow, firstRow + (b + 1) * rows) - orgY; };
    // Each piece of the passes lists, per band, the entities reaching the
    // band's rows; a band then draws its lists piece after piece, which is
    // the passes' order.
    std::atomic<bool> alone{true};
    const int pieces = threads * 4;
    std::vector<std::vector<std::uint32_t>> lists(static_cast<std::size_t>(pieces) * bands);
    gdi::ParallelFor(pieces, [&](int p) {
        std::vector<std::uint32_t>* own = &lists[static_cast<std::size_t>(p) * bands];
        for (std::size_t i = count * p / pieces, end = count * (p + 1) / pieces; i < end; ++i) {
            const CElement& e = *at(i);
            if (!DrawsInBands(e)) alone = false;
            double top = 0, bottom = 0;
            int b0 = 0, b1 = bands - 1;
            if (RowsReached(e, ctx, top, bottom)) {
                if (!(top <= bottom)) continue;
                b0 = static_cast<int>(std::clamp(std::floor((top + orgY - firstRow) / rows) - 1, 0.0, bands - 1.0));
                b1 = static_cast<int>(std::clamp(std::floor((bottom + orgY - firstRow) / rows) + 1, 0.0, bands - 1.0));
                for (; b0 <= b1 && top > cullBottom(b0); ++b0) {}
                for (; b1 >= b0 && bottom < cullTop(b1); --b1) {}
            }
            for (int b = b0; b <= b1; ++b) own[b].push_back(static_cast<std::uint32_t>(i));
        }
    });
    if (!alone) return false;
    std::vector<std::unique_ptr<gdi::Dc>> dcs(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        dcs[static_cast<std::size_t>(b)] = dc.OpenBand(cullTop(b) + orgY, cullBottom(b) + orgY);
        if (!dcs[static_cast<std::size_t>(b)]) return false;
    }
    const PenCache pens = GetPenCache();
    gdi::ParallelFor(bands, [&](int b) {
        CDrawContext band = ctx;
        band.m_pDC = dcs[static_cast<std::size_t>(b)].get();
        band.m_nCullTop = cullTop(b);
        band.m_nCullBottom = cullBottom(b);
        band.m_pfnProgress = nullptr;
        GetPenCache() = pens;  // the band's Dc starts with the caller's pen
        for (int p = 0; p < pieces; ++p)
            for (std::uint32_t i : lists[static_cast<std::size_t>(p) * bands + b]) at(i)->Draw(&band);
    });
    return true;
}

// What a frame's draw culls against: the visible rectangle, and where the
// clip (a strip a scroll uncovered) is smaller than the window, the clip's
// logical rectangle, which an entity must reach to be drawn.
struct Culling {
    bool visible = false;
    CDRect rect;
    bool clipped = false;
    gdi::Rect clip;
};

Culling FrameCulling(const CDrawContext& ctx, bool display) {
    Culling cull;
    if (!display || !ctx.m_pView || GetDrawXform().m_bOn) return cull;
    cull.visible = !ctx.m_pView->IsWholeSheetVisible();
    if (cull.visible) cull.rect = ctx.m_pView->GetVisibleRect();
    const gdi::Point scroll = ctx.m_pView->GetScrollPosition();
    const gdi::Size client = ctx.m_pView->GetClientSize();
    cull.clip = ctx.m_pDC->GetClipBox();
    cull.clipped = cull.clip.left > scroll.x || cull.clip.top > scroll.y || cull.clip.right < scroll.x + client.cx ||
                   cull.clip.bottom < scroll.y + client.cy;
    return cull;
}

// Whether e's reach lies clear of the clip.
bool OutsideClip(const CElement& e, const CDrawContext& ctx, const gdi::Rect& clip) {
    double left = 0, top = 0, right = 0, bottom = 0;
    return Reached(e, ctx, left, top, right, bottom) &&
           (right < clip.left || left > clip.right || bottom < clip.top || top > clip.bottom);
}

// Sorts the items [from, to) into the two passes (the other layers, then the
// active layer and the guidelines), in the list's order; an entity culled
// as lying outside the visible rectangle is marked not drawn, one culled as
// lying only outside the clip is left as it was (it may be on the screen).
void SortIntoPasses(const CDrawContext& ctx, CElement* const* from, CElement* const* to, bool display, bool showGuides,
                    bool filter, const Culling& cull, std::vector<CElement*> (&passes)[2]) {
    for (; from != to; ++from) {
        CElement* e = *from;
        if (!e) continue;
        int pass = 2;
        if (e->IsGuideline()) {
            if (!showGuides || !display) continue;
        } else {
            if (e->m_layer != ctx.m_nCurLayer) pass = 1;
            if (!LayerShown(ctx, e->m_layer)) continue;
        }
        if (filter && !ctx.PassesSelectionPass(e->GetFlags())) continue;
        if (cull.clipped && OutsideClip(*e, ctx, cull.clip)) {
            if (cull.visible && Outside(*e, cull.rect)) e->m_bDrawn = 0;
            continue;
        }
        if (cull.visible && Outside(*e, cull.rect)) {
            e->m_bDrawn = 0;
            continue;
        }
        passes[pass - 1].push_back(e);
    }
}

// Above this many entities the sorting walk runs in pieces side by side.
constexpr std::size_t kParallelWalkMinimum = 8192;

}  // namespace

int CElemList::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 1;
    const bool display = ctx->IsDisplay();
    DrawingListScope scope(this);
    const bool filter = scope.Outermost();
    const Culling cull = FrameCulling(*ctx, display);
    // One walk of the list sorts out what each pass draws, in the list's
    // order; the passes then draw only those.
    std::vector<CElement*> passes[2];
    const int threads = gdi::ParallelThreads();
    CElement* const* items = m_items.data();
    const std::size_t n = m_items.size();
    if (n >= kParallelWalkMinimum && threads > 1) {
        const int pieces = threads * 4;
        std::vector<std::vector<CElement*>> parts(static_cast<std::size_t>(pieces) * 2);
        gdi::ParallelFor(pieces, [&](int p) {
            std::vector<CElement*> own[2];
            SortIntoPasses(*ctx, items + n * p / pieces, items + n * (p + 1) / pieces, display, m_showGuidelines,
                           filter, cull, own);
            parts[static_cast<std::size_t>(p) * 2] = std::move(own[0]);
            parts[static_cast<std::size_t>(p) * 2 + 1] = std::move(own[1]);
        });
        for (int k = 0; k < 2; ++k)
            for (int p = 0; p < pieces; ++p) {
                const std::vector<CElement*>& part = parts[static_cast<std::size_t>(p) * 2 + k];
                passes[k].insert(passes[k].end(), part.begin(), part.end());
            }
    } else {
        SortIntoPasses(*ctx, items, items + n, display, m_showGuidelines, filter, cull, passes);
    }
    if (display && filter && DrawPassesInBands(*ctx, passes)) {
        for (const std::vector<CElement*>& drawn : passes)
            for (CElement* e : drawn) e->m_bDrawn = 1;
        return 1;
    }
    for (const std::vector<CElement*>& drawn : passes) {
        for (CElement* e : drawn) {
            e->Draw(ctx);
            e->m_bDrawn = 1;
        }
    }
    return 1;
}

namespace {

// A moment items of one parallel loop wait for: they sleep until it comes.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void Await() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Whether e's draw only sets pixels, whatever lay under them, so that drawn
// over a cleared layer and put over the frame it leaves what it leaves
// drawn over the frame. A text's edges are blended with what lies under them.
bool CoversWhatLiesUnder(const CElement& e) { return e.GetType() != ELEM_TEXT; }

}  // namespace

bool CElemList::DrawBeside(const CDrawContext& ctx, const gdi::DcState& state, const PenCache& pens,
                           gdi::COLORREF selection, FrameLayer& layer, const std::function<void()>& beside,
                           const FrameRows* under) {
    const int threads = gdi::ParallelThreads();
    const std::size_t n = m_items.size();
    if (!ctx.m_pDC || g_pDrawingList || n < kBandDrawMinimum || n > 0xFFFFFFFFu || threads < 2 ||
        GetDrawXform().m_bOn || !ctx.IsDisplay() || !gdi::ParallelAvailable()) {
        beside();
        return false;
    }
    gdi::Dc& dc = *ctx.m_pDC;
    DrawingListScope scope(this);
    const gdi::DcState frameState = dc.State();  // the rows' own
    // The clip, the culling and the bands' device contexts as the entities'
    // state gives them; the frame's device context then goes back to its own.
    const int level = dc.SaveDC();
    dc.TakeState(state);
    const Culling cull = FrameCulling(ctx, true);
    const int height = dc.GetDeviceCaps(gdi::VERTRES), width = dc.GetDeviceCaps(gdi::HORZRES);
    const gdi::Point org = dc.GetViewportOrg();
    const gdi::Rect clip = dc.GetClipBox();
    const int firstRow = std::clamp(clip.top + org.y, 0, height), endRow = std::clamp(clip.bottom + org.y, 0, height);
    const int left = std::clamp(clip.left + org.x, 0, width), right = std::clamp(clip.right + org.x, 0, width);
    const int bands = std::min(threads * kBandsPerThread, (endRow - firstRow) / kBandRows);
    const int rows = bands > 0 ? (endRow - firstRow + bands - 1) / bands : 0;
    auto cullTop = [&](int b) { return firstRow + b * rows - org.y; };
    auto cullBottom = [&](int b) { return std::min(endRow, firstRow + (b + 1) * rows) - org.y; };
    // Per band: a device context over the layer and one over the frame.
    std::vector<std::unique_ptr<gdi::Dc>> layers(static_cast<std::size_t>(std::max(bands, 0)));
    std::vector<std::unique_ptr<gdi::Dc>> frames(layers.size());
    bool opened = bands >= 2 && left < right;
    for (int b = 0; opened && b < bands; ++b) {
        const std::size_t i = static_cast<std::size_t>(b);
        layers[i] = layer.OpenBand(cullTop(b) + org.y, cullBottom(b) + org.y);
        frames[i] = dc.OpenBand(cullTop(b) + org.y, cullBottom(b) + org.y);
        opened = layers[i] && frames[i];
        if (!opened) break;
        layers[i]->TakeState(state);
        frames[i]->TakeState(state);
    }
    dc.RestoreDC(level);
    if (!opened) {
        beside();
        return false;
    }

    // The items: pieces of the list sorted into both passes and their
    // bands; each band's rows on the frame, where given; each band drawn
    // into the layer as far as it may; then, after beside() or its rows,
    // each band put over the frame and ended there. Items are taken in
    // order, so an item waits only for those taken before it.
    constexpr int kSequences = 4;  // per selection pass, the other layers' entities, then the active layer's
    const int pieces = threads * 4;
    std::vector<std::vector<CElement*>> lists(static_cast<std::size_t>(pieces) * kSequences * bands);
    auto list = [&](int p, int s, int b) -> std::vector<CElement*>& {
        return lists[(static_cast<std::size_t>(p) * kSequences + static_cast<std::size_t>(s)) * bands +
                     static_cast<std::size_t>(b)];
    };
    std::atomic<bool> alone{true};
    std::atomic<std::size_t> sorted{0};
    std::atomic<int> piecesLeft{pieces};
    Gate sortedAll, besideDone;
    // Where each band's draw into the layer stopped, and the state it left.
    struct Stop {
        int s = kSequences, p = 0;
        std::size_t i = 0;
        gdi::DcState state;
        PenCache pens;
        bool drawn = false;  // anything drawn into the layer
    };
    std::vector<Stop> stops(static_cast<std::size_t>(bands));
    const std::unique_ptr<Gate[]> intoLayerDone(new Gate[static_cast<std::size_t>(bands)]);
    const std::unique_ptr<Gate[]> rowsDone(new Gate[static_cast<std::size_t>(bands)]);
    // The frame's rows of band b: all the raster draws there lies in the
    // entities' clip, which the bands cover.
    auto frameRows = [&](int b) {
        gdi::Dc& on = *frames[static_cast<std::size_t>(b)];
        const int saved = on.SaveDC();
        on.TakeState(frameState);
        under->DrawRows(on, cullTop(b) + org.y, cullBottom(b) + org.y);
        on.RestoreDC(saved);
        rowsDone[static_cast<std::size_t>(b)].Open();
    };
    auto passContext = [&](int b, gdi::Dc* on) {
        CDrawContext band = ctx;
        band.m_pDC = on;
        band.m_nCullTop = cullTop(b);
        band.m_nCullBottom = cullBottom(b);
        band.m_pfnProgress = nullptr;
        band.m_nSelectionPass = 0;
        return band;
    };
    // The second selection pass starts as the frame's would: from the
    // entities' state, its pen in the colour of selection.
    auto startSelected = [&](CDrawContext& band, int savedLevel) {
        band.m_pDC->RestoreDC(savedLevel);
        GetPenCache() = pens;
        SetPenColor(*band.m_pDC, selection);
        band.m_nSelectionPass = 1;
    };
    auto sortPiece = [&](int p) {
        CElement* const* items = m_items.data();
        for (int k = 0; k < 2; ++k) {
            CDrawContext pass = ctx;
            pass.m_nSelectionPass = k;
            std::vector<CElement*> own[2];
            SortIntoPasses(pass, items + n * p / pieces, items + n * (p + 1) / pieces, true, m_showGuidelines, true,
                           cull, own);
            for (int q = 0; q < 2; ++q) {
                sorted += own[q].size();
                for (CElement* e : own[q]) {
                    e->m_bDrawn = 1;
                    if (!DrawsInBands(*e)) alone = false;
                    double top = 0, bottom = 0;
                    int b0 = 0, b1 = bands - 1;
                    if (RowsReached(*e, ctx, top, bottom)) {
                        if (!(top <= bottom)) continue;
                        b0 = static_cast<int>(std::clamp(std::floor((top + org.y - firstRow) / rows) - 1, 0.0, bands - 1.0));
                        b1 = static_cast<int>(std::clamp(std::floor((bottom + org.y - firstRow) / rows) + 1, 0.0, bands - 1.0));
                        for (; b0 <= b1 && top > cullBottom(b0); ++b0) {}
                        for (; b1 >= b0 && bottom < cullTop(b1); --b1) {}
                    }
                    for (int b = b0; b <= b1; ++b) list(p, 2 * k + q, b).push_back(e);
                }
            }
        }
        if (piecesLeft.fetch_sub(1) == 1) sortedAll.Open();
    };
    // Too few entities for bands, or a kind that bands may not draw side by
    // side: the caller draws the passes.
    auto banded = [&] { return alone.load() && sorted.load() >= kBandDrawMinimum; };
    auto intoLayer = [&](int b) {
        const std::size_t at = static_cast<std::size_t>(b);
        struct Done {
            Gate& gate;
            ~Done() { gate.Open(); }
        } done{intoLayerDone[at]};
        sortedAll.Await();
        if (!banded()) return;
        gdi::Dc& on = *layers[at];
        layer.Clear({left, cullTop(b) + org.y, right, cullBottom(b) + org.y});
        CDrawContext band = passContext(b, &on);
        const int saved = on.SaveDC();
        GetPenCache() = pens;
        Stop& stop = stops[at];
        for (int s = 0; s < kSequences; ++s) {
            if (s == 2) startSelected(band, saved);
            for (int p = 0; p < pieces; ++p) {
                const std::vector<CElement*>& items = list(p, s, b);
                for (std::size_t i = 0; i < items.size(); ++i) {
                    // The entities lie all over the heap: the next ones are asked for meanwhile.
                    if (i + 4 < items.size()) __builtin_prefetch(items[i + 4]);
                    if (!CoversWhatLiesUnder(*items[i])) {
                        stop = {s, p, i, on.State(), GetPenCache(), stop.drawn};
                        return;
                    }
                    items[i]->Draw(&band);
                    stop.drawn = true;
                }
            }
        }
    };
    auto overFrame = [&](int b) {
        const std::size_t at = static_cast<std::size_t>(b);
        if (under) rowsDone[at].Await();
        else besideDone.Await();
        intoLayerDone[at].Await();
        if (!banded()) return;
        const Stop& stop = stops[at];
        if (stop.drawn) layer.Put({left, cullTop(b) + org.y, right, cullBottom(b) + org.y});
        if (stop.s == kSequences) return;
        gdi::Dc& on = *frames[at];
        CDrawContext band = passContext(b, &on);
        const int saved = on.SaveDC();
        on.TakeState(stop.state);
        GetPenCache() = stop.pens;
        band.m_nSelectionPass = stop.s >= 2 ? 1 : 0;
        for (int s = stop.s; s < kSequences; ++s) {
            if (s == 2 && stop.s < 2) startSelected(band, saved);
            for (int p = s == stop.s ? stop.p : 0; p < pieces; ++p) {
                const std::vector<CElement*>& items = list(p, s, b);
                for (std::size_t i = s == stop.s && p == stop.p ? stop.i : 0; i < items.size(); ++i)
                    items[i]->Draw(&band);
            }
        }
    };
    if (under) {
        gdi::ParallelFor(pieces + 3 * bands, [&](int k) {
            if (k < pieces) sortPiece(k);
            else if (k < pieces + bands) frameRows(k - pieces);
            else if (k < pieces + 2 * bands) intoLayer(k - pieces - bands);
            else overFrame(k - pieces - 2 * bands);
        });
    } else {
        gdi::ParallelForAlongside(
            pieces + 2 * bands,
            [&](int k) {
                if (k < pieces) sortPiece(k);
                else if (k < pieces + bands) intoLayer(k - pieces);
                else overFrame(k - pieces - bands);
            },
            [&] {
                beside();
                besideDone.Open();
            });
    }
    if (banded()) return true;
    // Drawn again by the caller, which sets them anew.
    return false;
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

namespace {

// Whether DrawMono draws e at all (its band aside).
bool DrawnInMono(const CElement* e, const CDrawContext& ctx, bool selectedOnly, int textPass, int visibleOnly) {
    if (!e || e->IsGuideline()) return false;
    if (visibleOnly && !LayerShown(ctx, e->m_layer)) return false;
    if (selectedOnly && !e->IsSelected()) return false;
    return (e->GetType() == ELEM_TEXT) == (textPass != 0);
}

}  // namespace

void CElemList::DrawMonoWhere(CDrawContext* ctx, bool selectedOnly, int textPass, int visibleOnly) {
    // Where the entities are is asked for further ahead than the entities:
    // the list's pointers of a band's entities are not in the cache either.
    // Each step of the kept draws' prefetch reads what the one before asked for.
    constexpr long long kFarAhead = 16, kAhead = 6, kKeptAhead = 4, kPutAhead = 2;
    const std::vector<std::uint32_t>* only = ctx->m_pBandItems;
    const long long total = only ? static_cast<long long>(only->size()) : static_cast<long long>(m_items.size());
    long long done = 0;
    const bool band = !only && ctx->m_nCullTop < ctx->m_nCullBottom && !GetDrawXform().m_bOn;
    for (long long k = 0; k < total; ++k) {
        if (ctx->m_pfnProgress && (++done & 1023) == 0) {
            // The GUI may paint meanwhile: the pen this draw last selected stays known.
            const PenCache pens = GetPenCache();
            ctx->m_pfnProgress(done, total);
            GetPenCache() = pens;
        }
        const std::size_t index = only ? (*only)[static_cast<std::size_t>(k)] : static_cast<std::size_t>(k);
        CElement* e = m_items[index];
        if (only) {
            // A band's entities lie all over the heap: the next ones are
            // asked for while this one is drawn.
            if (k + kFarAhead < total) __builtin_prefetch(&m_items[(*only)[static_cast<std::size_t>(k + kFarAhead)]]);
            if (k + kAhead < total) {
                const std::size_t next = (*only)[static_cast<std::size_t>(k + kAhead)];
                __builtin_prefetch(m_items[next]);
                if (ctx->m_pKept) ctx->m_pKept->Prefetch(static_cast<std::uint32_t>(next));
            }
            if (ctx->m_pKept && k + kKeptAhead < total)
                ctx->m_pKept->PrefetchKept((*only)[static_cast<std::size_t>(k + kKeptAhead)]);
            if (ctx->m_pKept && k + kPutAhead < total)
                ctx->m_pKept->PrefetchPut((*only)[static_cast<std::size_t>(k + kPutAhead)], ctx->m_nCullTop);
            if (ctx->m_pKept) ctx->m_pKept->Draw(*e, static_cast<std::uint32_t>(index), *ctx);
            else e->Draw(ctx);
            continue;
        }
        if (!DrawnInMono(e, *ctx, selectedOnly, textPass, visibleOnly)) continue;
        if (band && OutsideBand(*e, *ctx)) continue;
        e->Draw(ctx);
    }
}

std::vector<std::vector<std::uint32_t>> CElemList::SortMonoBands(const CDrawContext& ctx, int selectedOnly,
                                                                 int textPass, int visibleOnly,
                                                                 const std::vector<std::pair<int, int>>& bands,
                                                                 bool* sideBySide, std::vector<std::uint32_t>* reached,
                                                                 TextBands* texts) const {
    const std::size_t n = m_items.size(), count = bands.size();
    if (count == 0 || n > 0xFFFFFFFFu) return {};
    if (texts && textPass) texts = nullptr;  // one pass then
    const bool cull = !GetDrawXform().m_bOn;
    const int passes = texts ? 2 : 1;
    // Each entity's bands found in pieces of the list side by side; each
    // band's list is then made once and filled piece after piece, side by
    // side (lists grown entity by entity cost tens of thousands of
    // allocations on a large drawing).
    const int pieces = n >= 8192 ? gdi::ParallelThreads() * 4 : 1;
    constexpr std::size_t kAhead = 8;
    auto from = [&](int p) { return n * static_cast<std::size_t>(p) / static_cast<std::size_t>(pieces); };
    // Each entity's bands [first, end) (none where equal) and the pass that
    // draws it (0 the first, 1 the text pass): set for every entity in the
    // walk, so that their pages are first touched on all cores, not zeroed
    // on this thread.
    struct Reach {
        std::uint32_t first, end;
        std::uint8_t pass;
    };
    const std::unique_ptr<Reach[]> reach(new Reach[n]);
    // A piece's entities in a band, for each pass.
    std::vector<std::uint32_t> at(static_cast<std::size_t>(passes) * static_cast<std::size_t>(pieces) * count, 0);
    auto counts = [&](int k, int p) { return &at[(static_cast<std::size_t>(k) * pieces + static_cast<std::size_t>(p)) * count]; };
    std::atomic<bool> alone{true};
    // The walk's threads find the bands; this one meanwhile sizes reached.
    gdi::ParallelForAlongside(pieces, [&](int p) {
        for (std::size_t i = from(p), end = from(p + 1); i < end; ++i) {
            reach[i] = {0, 0, 0};
            // The entities lie all over the heap: the next ones are asked for meanwhile.
            if (i + kAhead < end) __builtin_prefetch(m_items[i + kAhead]);
            const CElement* e = m_items[i];
            int k = 0;
            if (!DrawnInMono(e, ctx, selectedOnly != 0, textPass, visibleOnly)) {
                if (!texts || !DrawnInMono(e, ctx, texts->selectedOnly != 0, 1, visibleOnly)) continue;
                k = 1;
            } else if (!DrawsInBands(*e)) {
                alone = false;
            }
            double top = 0, bottom = 0;
            std::size_t b0 = 0, b1 = count;
            if (cull && RowsReached(*e, ctx, top, bottom)) {
                if (!(top <= bottom)) continue;
                // A band draws e unless e lies clear of [top, bottom] of its rows.
                auto clearAbove = [&](const std::pair<int, int>& band) { return top > band.second; };
                b0 = static_cast<std::size_t>(std::partition_point(bands.begin(), bands.end(), clearAbove) -
                                              bands.begin());
                for (b1 = b0; b1 < count && bottom >= bands[b1].first; ++b1) {}
            }
            reach[i] = {static_cast<std::uint32_t>(b0), static_cast<std::uint32_t>(b1), static_cast<std::uint8_t>(k)};
            std::uint32_t* own = counts(k, p);
            for (std::size_t b = b0; b < b1; ++b) ++own[b];
        }
    }, [&] {
        try {
            if (reached) reached->resize(n);
        } catch (const std::bad_alloc&) {
            // Not thrown through the pool's threads: sized again below.
        }
    });
    if (reached && reached->size() != n) reached->resize(n);
    // Where each piece's entities start in each band's list; the lists
    // made side by side (tens of thousands of new pages).
    std::vector<std::vector<std::uint32_t>> lists[2];
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(passes) * count);
    for (int k = 0; k < passes; ++k) {
        lists[k].resize(count);
        for (std::size_t b = 0; b < count; ++b) {
            std::uint32_t size = 0;
            for (int p = 0; p < pieces; ++p) {
                std::uint32_t& first = counts(k, p)[b];
                const std::uint32_t mine = first;
                first = size;
                size += mine;
            }
            sizes[static_cast<std::size_t>(k) * count + b] = size;
        }
    }
    gdi::ParallelFor(static_cast<int>(sizes.size()), [&](int i) {
        const std::size_t k = static_cast<std::size_t>(i) / count, b = static_cast<std::size_t>(i) % count;
        lists[k][b].resize(sizes[static_cast<std::size_t>(i)]);
    });
    gdi::ParallelFor(pieces, [&](int p) {
        for (std::size_t i = from(p), end = from(p + 1); i < end; ++i) {
            if (reached) (*reached)[i] = reach[i].pass == 0 ? reach[i].end - reach[i].first : 0;
            std::uint32_t* next = counts(reach[i].pass, p);
            std::vector<std::vector<std::uint32_t>>& into = lists[reach[i].pass];
            for (std::uint32_t b = reach[i].first; b < reach[i].end; ++b)
                into[b][next[b]++] = static_cast<std::uint32_t>(i);
        }
    });
    if (sideBySide) *sideBySide = alone;
    if (texts) texts->items = std::move(lists[1]);
    return std::move(lists[0]);
}

}  // namespace tw
