// Rendering layers into a 1-bit bitmap: the start of every raster page of the
// document files and of every raster export. Raster-only content is drawn by
// our own 1-bit back end; content with entities goes through the surface the
// program installs (it draws text and curves).
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "document/internal/save_progress.h"
#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/elem_list.h"
#include "entities/kept_draws.h"
#include "entities/pen_palette.h"
#include "exchange/bmp_writer.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/gdi/parallel.h"
#include "platform/gdi/deferred_dc.h"

namespace tw::document {

namespace {

// The context of the entity pass of a layer bitmap: the entities drawn in
// one colour into a device whose rectangle is the drawing size at the given
// dots per millimetre; visible holds the layers' visibility for it.
CDrawContext MonoContext(const CSdrDoc& doc, const gdi::Rect& device, double dotsPerMmX, double dotsPerMmY,
                         std::vector<int>& visible) {
    visible.assign(static_cast<std::size_t>(doc.GetLayerCount()), 0);
    for (int i = 0; i < doc.GetLayerCount(); ++i) visible[static_cast<std::size_t>(i)] = doc.LayerVisible(i) ? 1 : 0;
    CDrawContext ctx;
    ctx.m_rcSheet = device;
    ctx.m_dScaleX = dotsPerMmX;
    ctx.m_dScaleY = dotsPerMmY;
    ctx.m_pLayerFlags = visible.data();
    ctx.m_nLayerFlagCount = doc.GetLayerCount();
    ctx.m_nCurLayer = doc.GetCurLayer();
    ctx.m_bVectorMode = doc.m_bVectorMode;
    return ctx;
}

// Bands drawn side by side on the pool, each painted and drawn by the thread
// that took it, but for what only the calling thread may draw, which it
// keeps for them a few bands ahead, in order (only where the pool has other
// threads: gdi::ParallelAvailable()). A band may be drawn twice, the second
// pass on the calling thread, a few neighbouring bands at a time, and put by
// whichever thread of the pool is free. No more than
// `held` bands are in hand at once: a band is had once all but held - 1
// before it are done.
class BandFlow {
public:
    enum Painted { kFailed, kPainted, kSkipped };

    BandFlow(int bands, int held, int group)
        : state_(static_cast<std::size_t>(bands), kWaiting), kept_(static_cast<std::size_t>(bands), 0),
          held_(std::max(1, held)), group_(std::max(1, group)) {}

    // The steps of a band, each false when it could not be done:
    struct Steps {
        std::function<Painted(int)> paint;  // paints it (kSkipped: it stays as it is, and put)
        std::function<bool(int)> here;      // keeps for it what only the calling thread may draw
        std::function<bool(int)> draw;      // draws what was kept and the rest, and puts it
        std::function<bool(int)> twice;     // whether it has a second pass (not a step)
        std::function<void(int)> again;     // paints it for the second pass
        std::function<bool(int, int)> drawAgain;  // draws the second pass of bands first to last, on this thread
        std::function<bool(int)> putAgain;  // puts the second pass
        std::function<void(int)> ready;     // on the pool's threads: the bands before this one are done
        std::function<bool(int)> readyInPart;  // as ready, on this thread, a little: false when that was all
        std::function<void()> idle;         // work ahead for this thread once the pool has its first bands
    };

    // False when a band could not be had, drawn or put.
    bool Run(const Steps& steps) {
        const int bands = static_cast<int>(state_.size());
        gdi::ParallelForAlongside(
            bands,
            [&](int band) {
                Band(steps, band);
                // The newest rows done are left to this thread's spare time.
                if (steps.ready) steps.ready(std::max(0, Lowest() - kLeftToCaller));
            },
            [&] {
                // What only this thread draws, kept as far ahead as twice the
                // bands in hand; the second passes as their bands are put;
                // and, rather than wait, the puts of second passes drawn and
                // the bands done told (steps.ready).
                for (int next = 0, toldFor = 0;;) {
                    int first = -1, end = -1, put = -1, tell = -1;
                    bool keep = false;
                    if (!WaitFor([&] {
                            keep = next < bands && next < lowest_ + 2 * held_;
                            if (keep || Claim(first, end) || (next >= bands && AllClaimed())) return true;
                            if (!pending_.empty()) {
                                put = pending_.front();
                                pending_.pop_front();
                                return true;
                            }
                            if (steps.readyInPart && lowest_ > toldFor) tell = lowest_;
                            return tell >= 0;
                        }))
                        break;
                    if (put >= 0) {
                        PutAgain(put, steps);
                    } else if (tell >= 0) {
                        if (!steps.readyInPart(tell)) toldFor = tell;
                    } else if (keep) {
                        ProgressPart part(90 * next / bands, 90 * (next + 1) / bands);
                        if (!steps.here(next)) return Fail();
                        std::lock_guard<std::mutex> lock(mutex_);
                        kept_[static_cast<std::size_t>(next++)] = 1;
                        changed_.notify_all();
                        if (next == std::min(bands, 2 * held_) && steps.idle) steps.idle();
                    } else if (first >= 0) {
                        if (!DrawAgain(first, end, steps)) return Fail();
                    } else {
                        break;
                    }
                }
            });
        PutPending(steps);
        return !failed_;
    }

private:
    enum State : char { kWaiting, kPut, kDrawingAgain, kDrawnAgain, kDone };

    // A band taken by a thread of the pool.
    void Band(const Steps& steps, int band) {
        if (!Help(steps, [&] { return band < lowest_ + held_; })) return;
        const Painted painted = steps.paint(band);
        if (painted == kFailed) return Fail();
        if (painted == kPainted) {
            if (!Help(steps, [&] { return kept_[static_cast<std::size_t>(band)] != 0; })) return;
            if (!steps.draw(band)) return Fail();
        }
        if (!steps.twice(band)) return Done(band);
        steps.again(band);
        Set(band, kPut);
        PutPending(steps);
    }

    // The first band not done.
    int Lowest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_ ? 0 : lowest_;
    }

    State At(int band) const { return state_[static_cast<std::size_t>(band)]; }

    // False when a band failed meanwhile.
    template <typename Ready>
    bool WaitFor(const Ready& ready) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || ready(); });
        return !failed_;
    }

    // A thread of the pool waits until ready (a test under the lock),
    // putting second passes drawn meanwhile. False when a band failed.
    template <typename Ready>
    bool Help(const Steps& steps, const Ready& ready) {
        for (;;) {
            int put = -1;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return failed_ || ready() || !pending_.empty(); });
                if (failed_) return false;
                if (pending_.empty()) return true;
                put = pending_.front();
                pending_.pop_front();
            }
            PutAgain(put, steps);
        }
    }

    // Under the lock: takes the next bands put for their second pass
    // [first, end) to be drawn; false when none are ready.
    bool Claim(int& first, int& end) {
        const int bands = static_cast<int>(state_.size());
        while (againFrom_ < bands && At(againFrom_) == kDone) ++againFrom_;  // no second pass
        int e = againFrom_;
        for (; e < bands && e - againFrom_ < group_ && At(e) == kPut; ++e) {}
        if (e == againFrom_ || (e - againFrom_ < group_ && e < bands && At(e) != kDone)) return false;
        first = againFrom_;
        end = againFrom_ = e;
        for (int band = first; band < end; ++band) state_[static_cast<std::size_t>(band)] = kDrawingAgain;
        return true;
    }

    // Under the lock: every second pass is taken.
    bool AllClaimed() {
        const int bands = static_cast<int>(state_.size());
        while (againFrom_ < bands && At(againFrom_) == kDone) ++againFrom_;
        return againFrom_ >= bands;
    }

    bool DrawAgain(int first, int end, const Steps& steps) {
        if (!steps.drawAgain(first, end - 1)) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        for (int band = first; band < end; ++band) {
            state_[static_cast<std::size_t>(band)] = kDrawnAgain;
            pending_.push_back(band);
        }
        changed_.notify_all();
        return true;
    }

    void Set(int band, State state) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_[static_cast<std::size_t>(band)] = state;
        changed_.notify_all();
    }

    void Fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }

    void PutAgain(int band, const Steps& steps) {
        if (steps.putAgain(band)) Done(band);
        else Fail();
    }

    // Puts the second passes drawn and not yet put.
    void PutPending(const Steps& steps) {
        for (;;) {
            int band = -1;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (failed_ || pending_.empty()) return;
                band = pending_.front();
                pending_.pop_front();
            }
            PutAgain(band, steps);
        }
    }

    void Done(int band) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_[static_cast<std::size_t>(band)] = kDone;
        const int bands = static_cast<int>(state_.size());
        while (lowest_ < bands && state_[static_cast<std::size_t>(lowest_)] == kDone) ++lowest_;
        changed_.notify_all();
    }

    // Bands the pool's threads leave to the calling thread to tell done.
    static constexpr int kLeftToCaller = 2;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<State> state_;
    std::vector<char> kept_;  // bands whose part of this thread is kept
    std::deque<int> pending_;  // bands drawn a second time, to be put
    int held_, group_, lowest_ = 0;
    int againFrom_ = 0;  // the first band whose second pass is not taken
    bool failed_ = false;
};

// In pieces on all cores, asking for the next entities ahead: the entities
// of a large drawing lie all over the heap, and the first walk over them
// after a while waits on memory.
bool HasHatching(const CElemList& list) {
    const int n = list.GetCount(), pieces = n >= 8192 ? 32 : 1;
    std::atomic<bool> found{false};
    gdi::ParallelFor(pieces, [&](int p) {
        const int end = static_cast<int>(std::int64_t(n) * (p + 1) / pieces);
        for (int i = static_cast<int>(std::int64_t(n) * p / pieces); i < end && !found.load(std::memory_order_relaxed);
             ++i) {
            if (i + 8 < end) __builtin_prefetch(list.GetAt(i + 8));
            if (const CElement* e = list.GetAt(i); e && e->GetType() == ELEM_FILL) found = true;
        }
    });
    return found;
}

// A sheet's bits in memory of their own, zeros until written: each page is
// had from the system at its first write.
struct MappedSheet {
    std::uint8_t* bits = nullptr;
    std::size_t bytes = 0;

    MappedSheet() = default;
    MappedSheet(const MappedSheet&) = delete;
    MappedSheet& operator=(const MappedSheet&) = delete;
    ~MappedSheet() {
        if (bits) munmap(bits, bytes);
    }

    // In huge pages where the system has them: a fault per 2 MB.
    bool Map(std::size_t size) {
        constexpr std::size_t kHuge = std::size_t(2) << 20;
        if (size > std::numeric_limits<std::size_t>::max() - 2 * kHuge) return false;
        const std::size_t held = (size + kHuge - 1) / kHuge * kHuge, reserved = held + kHuge;
        void* at = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return false;
        const auto base = reinterpret_cast<std::uintptr_t>(at);
        const std::uintptr_t start = (base + kHuge - 1) / kHuge * kHuge;
        if (start > base) munmap(at, start - base);
        if (base + reserved > start + held) munmap(reinterpret_cast<void*>(start + held), base + reserved - start - held);
        bits = reinterpret_cast<std::uint8_t*>(start);
        bytes = held;
        madvise(bits, bytes, MADV_HUGEPAGE);  // advice only
        return true;
    }
};

}  // namespace

int CSdrDoc::CreateLayerDib(MonoBitmapInfo* info, std::vector<std::uint8_t>* bits, int content, int invert, int all) {
    return CreateLayerDibFor(m_nCurLayer, info, bits, content, invert, all);
}

int CSdrDoc::CreateLayerDibFor(int index, MonoBitmapInfo* info, std::vector<std::uint8_t>* bits, int content,
                               int invert, int all, bool merge, int textContent, bool* textsDrawn,
                               MonoRowsSink* sink) {
    if (textsDrawn) *textsDrawn = false;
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
    // The sheet's bits, zeros. In huge pages where the system has them: the
    // first touch of a sheet's bits in small pages cost tens of milliseconds
    // of faults.
    auto allocate = [&] {
        try {
            dib.bits.reserve(static_cast<std::size_t>(size));
            const auto start = reinterpret_cast<std::uintptr_t>(dib.bits.data());
            constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
            const std::uintptr_t from = (start + kHuge - 1) / kHuge * kHuge, to = (start + size) / kHuge * kHuge;
            if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
#ifdef MADV_POPULATE_WRITE
            // The system clears each new page: had on all cores before the
            // bits are zeroed here (advice too: where it fails, the zeroing
            // has them).
            const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
            const std::uintptr_t first = (start + page - 1) / page * page, last = (start + size) / page * page;
            constexpr std::uintptr_t kPiece = std::uintptr_t(4) << 20;
            if (last > first + kPiece)
                gdi::ParallelFor(static_cast<int>((last - first + kPiece - 1) / kPiece), [&](int k) {
                    const std::uintptr_t a = first + static_cast<std::uintptr_t>(k) * kPiece;
                    madvise(reinterpret_cast<void*>(a), std::min(kPiece, last - a), MADV_POPULATE_WRITE);
                });
#endif
            dib.bits.resize(static_cast<std::size_t>(size));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    if (merge) {
        if (bits->size() != size) return 0;
        dib.bits = std::move(*bits);
    }
    MappedSheet mapped;
    // Merged into, the caller's bits go back to it whatever happens.
    struct GiveBack {
        std::vector<std::uint8_t>& from;
        std::vector<std::uint8_t>* to;
        bool on;
        ~GiveBack() {
            if (on) *to = std::move(from);
        }
    } giveBack{dib.bits, bits, merge};
    // For a sink, the bits may be mapped once the bands are known: the
    // program's surface takes them before its first band (ours needs them
    // to be made).
    if (!merge && !sink && !allocate()) return 0;
    std::unique_ptr<gdi::BitmapSurface> surface = (content & 3) ? gdi::CreateBitmapSurface(dib) : nullptr;
    if (!surface && dib.bits.empty() && !merge && !allocate()) return 0;
    if (!surface) surface = (content & 3) ? gdi::CreateBitmapSurface(dib) : gdi::MakeMonoSurface(dib);
    if (!surface) return 0;
    if (merge && !surface->MergeBands()) return -1;
    const bool entities = (content & 3) && !m_elemList.IsEmpty(1);
    // -1 collects the runs of the first layer with raster for the hatching
    // (each band its own rows': a one-colour draw of a hatching fills its
    // loops and does not draw the raster again through them).
    const int firstFill = (content & 1) && HasHatching(m_elemList) ? -1 : -2;
    // In bands the surface holds a few bands of rows at a time. They are
    // drawn side by side unless they draw texts: texts drawn on other
    // threads took tens of megabytes more (each thread's own font data), and
    // the texts of a save are drawn in its bands on this thread.
    const int selectedOnly = (content & 1) ? 0 : 1, textPass = invert;
    bool parallel = !(entities && textPass) && surface->ParallelBands() > 1 && gdi::ParallelAvailable();
    surface->UseParallelBands(parallel);
    int bands = std::max(1, surface->BandCount());
    if (bands == 1) parallel = false;

    std::vector<int> visible;
    CDrawContext entityContext;
    if (entities) {
        IntSize sheet;
        GetDrawingSize(sheet);
        const double x = m_dDpiX / 25.4, y = m_dDpiY / 25.4;
        const gdi::Rect device{0, 0, static_cast<std::int32_t>(sheet.cx * x), static_cast<std::int32_t>(sheet.cy * y)};
        entityContext = MonoContext(*this, device, x, y, visible);
    }
    // Each band's entities, sorted out once for all bands.
    std::vector<std::vector<std::uint32_t>> bandItems;
    std::vector<std::uint32_t> reached;  // bands listing each entity
    bool sideBySide = true;
    auto rowsOfBands = [&] {
        std::vector<std::pair<int, int>> rows;
        for (int band = 0; band < bands; ++band) {
            const gdi::Rect r = surface->BandRows(band);
            rows.push_back({r.top, r.bottom});
        }
        return rows;
    };
    // The text pass in the same bands once each is put, its texts drawn on
    // this thread, where the bands are drawn side by side: sorted in the
    // same walk.
    const int textSelectedOnly = (textContent & 1) ? 0 : 1;
    bool texts = parallel && entities && !merge && textContent >= 0 && (textContent & 3);
    CElemList::TextBands textBands;
    textBands.selectedOnly = textSelectedOnly;
    auto sortBands = [&] {
        bandItems = m_elemList.SortMonoBands(entityContext, selectedOnly, textPass, all, rowsOfBands(), &sideBySide,
                                             &reached, texts ? &textBands : nullptr);
        return bandItems.size() == static_cast<std::size_t>(bands);
    };
    if (entities && bands > 1) {
        if (!sortBands()) return 0;
        if (parallel && !sideBySide) {
            // A kind that must be drawn on this thread: one band at a time.
            parallel = texts = false;
            surface->UseParallelBands(false);
            bands = std::max(1, surface->BandCount());
            if (bands > 1 && !sortBands()) return 0;
        }
    }
    // Without raster a band no entity reaches stays paper.
    auto blank = [&](int band) {
        return bands > 1 && !(content & 4) && (!entities || bandItems[static_cast<std::size_t>(band)].empty());
    };
    std::vector<std::vector<std::uint32_t>> textItems = std::move(textBands.items);
    if (texts) texts = textItems.size() == static_cast<std::size_t>(bands) && surface->UseSecondPass({black, white});
    // With the texts drawn in the bands, a band done is final: a sink that
    // takes every row needs no bits kept, and the sheet's pages are had as
    // the bands first write them, on the threads that draw them, rather
    // than all before the first band (tens of milliseconds on some systems).
    // Where the sink takes rows in a ring, the sheet is a ring of the rows
    // of the bands in hand and of those before them the sink has not taken
    // yet (a band waits for the sink before it writes its rows).
    bool streamed = false;
    int ringRows = 0;
    if (sink && texts && dib.bits.empty()) {
        const std::int64_t piece = sink->RowsAtOnce(mi), band = surface->BandRows(0).bottom - surface->BandRows(0).top;
        if (piece > 0) {
            const std::int64_t want = (std::int64_t(surface->ParallelBands()) + 2) * band + 2 * piece;
            if (const std::int64_t ring = (want + piece - 1) / piece * piece; ring < mi.header.biHeight)
                ringRows = static_cast<int>(ring);
        }
        if (mapped.Map(ringRows ? static_cast<std::size_t>(stride) * static_cast<std::size_t>(ringRows)
                                : static_cast<std::size_t>(size))) {
            dib.lent = mapped.bits;
            dib.lentRows = ringRows;
            streamed = sink->Begin(mi, dib.lent, ringRows);
            if (!streamed) dib.lent = nullptr, dib.lentRows = ringRows = 0;  // it writes them all once drawn
        }
    }
    if (!streamed && dib.bits.empty() && !allocate()) return 0;
    if (sink && texts && !streamed && !mapped.bits) sink->Begin(mi, dib.bits.data());
    // An entity reaching several bands drawn side by side is drawn once and put again.
    std::unique_ptr<CKeptDraws> kept;
    try {
        if (parallel && entities && bands > 1)
            kept = std::make_unique<CKeptDraws>(reached);
    } catch (const std::bad_alloc&) {
        // An economy only: each band draws its entities itself.
    }
    auto drawEntities = [&](gdi::Dc& dc, const gdi::Rect& rows, const std::vector<std::uint32_t>* items, int only,
                            int pass, bool progress, CKeptDraws* keep) {
        CDrawContext ctx = entityContext;
        ctx.m_pDC = &dc;
        ctx.m_pfnProgress = progress ? StepProgress : nullptr;
        ctx.m_nCullTop = rows.top;
        ctx.m_nCullBottom = rows.bottom;
        ctx.m_pBandItems = items;
        ctx.m_pKept = keep;
        m_elemList.DrawMono(&ctx, only, pass, all);
    };
    auto burn = [&](gdi::Dc& dc, int band, const gdi::Rect& rows, bool progress, CKeptDraws* keep) {
        if (!entities) return;
        drawEntities(dc, rows, bands > 1 ? &bandItems[static_cast<std::size_t>(band)] : nullptr, selectedOnly,
                     textPass, progress, keep);
    };
    // A raster's pixels are the bitmap's: a band draws only its rows of it.
    auto drawRaster = [&](gdi::Dc& dc, const gdi::Rect& rows, CRasterLayer& each, int fill) {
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
    auto drawRasters = [&](gdi::Dc& dc, const gdi::Rect& rows) {
        if (!(content & 4)) return;
        if (!all) {
            drawRaster(dc, rows, *layer, firstFill);
            return;
        }
        int fill = firstFill;
        for (const LayerPtr& each : m_layers) {
            if (!(each->m_nVisible & 1)) continue;
            drawRaster(dc, rows, *each, fill);
            if (fill == -1 && !each->IsEmpty()) fill = 0;
        }
    };

    if (parallel) {
        // Bands are painted and drawn on the pool, their raster kept here
        // (the raster display is this thread's) and their texts drawn here
        // (each thread that draws texts keeps font data of its own); at
        // most the surface's bands are in hand at once.
        std::vector<std::unique_ptr<gdi::Dc>> dcs(static_cast<std::size_t>(bands));  // the bands in hand's
        auto dc = [&](int band) -> std::unique_ptr<gdi::Dc>& { return dcs[static_cast<std::size_t>(band)]; };
        surface->NarrowFirstPass();
        BandFlow::Steps steps;
        steps.paint = [&](int band) {
            if (blank(band) && surface->SkipBand(band)) return BandFlow::kSkipped;
            surface->PaintBand(band);
            dc(band) = surface->OpenFirstPassDc(band);
            return dc(band) ? BandFlow::kPainted : BandFlow::kFailed;
        };
        // The raster is kept as draws to be made on its band's own Dc: this
        // thread need not wait for the band, nor the band for this thread.
        std::vector<std::unique_ptr<gdi::DeferredDc>> rasters(static_cast<std::size_t>(bands));
        const std::unique_ptr<gdi::Dc> like = (content & 4) ? surface->OpenBandDc(0) : nullptr;
        if ((content & 4) && !like) return 0;
        steps.here = [&](int band) {
            if (!(content & 4)) return true;
            try {
                auto kept = std::make_unique<gdi::DeferredDc>(*like);
                drawRasters(*kept, surface->BandRows(band));
                rasters[static_cast<std::size_t>(band)] = std::move(kept);
                return true;
            } catch (const std::bad_alloc&) {
                return false;  // the pool's threads draw on: this thread's frame must not unwind
            }
        };
        steps.draw = [&](int band) {
            const std::unique_ptr<gdi::DeferredDc> raster = std::move(rasters[static_cast<std::size_t>(band)]);
            if (raster && !raster->Replay(*dc(band))) return false;
            burn(*dc(band), band, surface->BandRows(band), false, kept.get());
            if (surface->RedrawBand(band, *dc(band))) {
                // Every entity of it was counted as drawn: none is kept or put again.
                dc(band).reset();
                surface->PaintBand(band);
                dc(band) = surface->OpenFirstPassDc(band);
                if (!dc(band) || (raster && !raster->Replay(*dc(band)))) return false;
                burn(*dc(band), band, surface->BandRows(band), false, nullptr);
            }
            dc(band).reset();
            if (ringRows) {
                // The rows whose places its rows take are final (their bands
                // are done): taken here where no other thread has.
                const int taken = surface->BandRows(band).bottom - ringRows;
                if (sink->RowsTaken() < taken) {
                    sink->RowsReady(taken);
                    while (sink->RowsTaken() < taken) std::this_thread::yield();
                }
            }
            // A band with texts is painted for them as it is put.
            return steps.twice(band) ? surface->PutBandPaintingAgain(band) : surface->PutBand(band);
        };
        steps.twice = [&](int band) { return texts && !textItems[static_cast<std::size_t>(band)].empty(); };
        steps.again = [&](int band) { surface->PaintBandAgain(band); };
        steps.drawAgain = [&](int from, int to) {
            // One draw over the rows of bands joined: a text reaching several is drawn once.
            for (int first = from, last; first <= to; first = last + 1) {
                last = std::max(first, surface->JoinedBands(first, to));
                std::vector<std::uint32_t> items;
                for (int band = first; band <= last; ++band) {
                    const std::vector<std::uint32_t>& own = textItems[static_cast<std::size_t>(band)];
                    const std::size_t middle = items.size();
                    items.insert(items.end(), own.begin(), own.end());
                    std::inplace_merge(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(middle), items.end());
                    items.erase(std::unique(items.begin(), items.end()), items.end());
                }
                std::unique_ptr<gdi::Dc> group = surface->OpenBandsDc(first, last);
                if (!group) return false;
                const gdi::Rect rows{0, surface->BandRows(first).top, 0, surface->BandRows(last).bottom};
                const PenCache pens = GetPenCache();
                drawEntities(*group, rows, &items, textSelectedOnly, 1, false, nullptr);
                if (surface->RedrawBandsAgain(first, last, *group)) {
                    group.reset();
                    group = surface->OpenBandsDc(first, last);
                    if (!group) return false;
                    GetPenCache() = pens;
                    drawEntities(*group, rows, &items, textSelectedOnly, 1, false, nullptr);
                }
                GetPenCache() = pens;
            }
            return true;
        };
        steps.putAgain = [&](int band) { return surface->PutBandAgain(band); };
        if (sink && texts) {
            steps.ready = [&](int lowest) {
                sink->RowsReady(lowest < bands ? surface->BandRows(lowest).top : mi.header.biHeight);
            };
            steps.readyInPart = [&](int lowest) {
                return sink->RowsReadyInPart(lowest < bands ? surface->BandRows(lowest).top : mi.header.biHeight);
            };
        }
        // The fonts of the first texts are had while the pool draws the
        // first bands (a font's first use on a thread takes tens of
        // milliseconds): they are drawn where nothing can be.
        std::unique_ptr<gdi::Dc> nowhere = texts ? surface->OpenBandDc(0) : nullptr;
        if (nowhere) nowhere->IntersectClipRect(0, 0, 0, 0);
        steps.idle = [&] {
            for (int band = 0; nowhere && band < bands; ++band) {
                const std::vector<std::uint32_t>& own = textItems[static_cast<std::size_t>(band)];
                if (own.empty()) continue;
                const std::vector<std::uint32_t> first(own.begin(), own.begin() + std::min<std::ptrdiff_t>(8, own.size()));
                const PenCache pens = GetPenCache();
                drawEntities(*nowhere, surface->BandRows(band), &first, textSelectedOnly, 1, false, nullptr);
                GetPenCache() = pens;
                return;
            }
        };
        // Texts are drawn a few bands at a time, fewer of them twice.
        const bool ok = BandFlow(bands, surface->ParallelBands(), 2).Run(steps);
        // The rows of the last bands done, told on all cores (the sink
        // takes them on each thread that tells it: a few strips each).
        if (ok && steps.ready) gdi::ParallelFor(gdi::ParallelThreads(), [&](int) { steps.ready(bands); });
        // What the other threads freed stays with them otherwise, and the
        // save goes on to write the bits; where the sink took every row as
        // it was drawn, it has nothing more to write, and the trim would
        // only keep it waiting (a few milliseconds).
        if (!streamed) malloc_trim(0);
        if (!ok) return 0;
        if (textsDrawn) *textsDrawn = texts;
    } else {
        for (int band = 0; band < bands; ++band) {
            ProgressPart bandPart(90 * band / bands, 90 * (band + 1) / bands);
            if (blank(band) && surface->SkipBand(band)) continue;
            gdi::Rect rows{0, 0, 0, 0};
            if (bands > 1) rows = surface->BeginBand(band);
            gdi::Dc& dc = surface->GetDc();
            {
                ProgressPart part(0, entities ? 30 : 100);
                drawRasters(dc, rows);
            }
            if (entities) {
                ProgressPart part((content & 4) ? 30 : 0, 100);
                burn(dc, band, rows, true, kept.get());
            }
            if (bands > 1 && !surface->EndBand()) return 0;
        }
    }
    if (!surface->Flush()) return 0;
    surface.reset();
    *info = mi;
    giveBack.on = false;
    *bits = std::move(dib.bits);  // none where the sink took every row
    return 1;
}

int CSdrDoc::CreateLayerDibWithTexts(MonoBitmapInfo& info, std::vector<std::uint8_t>& bits, int content,
                                     int textContent, int all, MonoRowsSink* sink) {
    bool textsDrawn = false;
    {
        ProgressPart part(0, 70);
        if (!CreateLayerDibFor(m_nCurLayer, &info, &bits, content, 0, all, false, textContent, &textsDrawn, sink))
            return 0;
    }
    if (textsDrawn || m_elemList.IsEmpty(1)) return 1;
    ProgressPart part(70, 100);
    // Bits 1 are black in the drawing and drawn in the text pass: drawn into
    // the same bits where the surface can, as a second sheet of bits would be
    // tens of megabytes more.
    MonoBitmapInfo textInfo;
    const int merged = CreateLayerDibFor(m_nCurLayer, &textInfo, &bits, textContent, 1, all, true);
    if (merged >= 0) return merged;
    std::vector<std::uint8_t> texts;
    if (!CreateLayerDib(&textInfo, &texts, textContent, 1, all) || texts.size() != bits.size()) return 0;
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] |= texts[i];
    return 1;
}

}  // namespace tw::document
