// QtDc on an RGB32 image, thresholded into a 1-bit bitmap.
#include "platform/qt/qt_bitmap_surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <limits>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/gdi/parallel.h"
#include "platform/qt/qt_dc.h"

namespace tw::qtgdi {

namespace {

// The 32-bit rows of the bands in hand (a quarter of it in grey pictures).
// Each band pays again for the entities that reach it from another, which
// outweighs the first touch of more memory: an A0 at 400 dpi in bands of 67
// rows took less processor time than in bands of 44 or 22.
constexpr std::size_t kBandBytes = std::size_t(48) << 20;
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
std::size_t g_bandBytes = kBandBytes;
std::atomic<int> g_rowsLeft{-1};  // times rows may still be had (a test's limit; < 0: no limit)
std::atomic<int> g_narrowPut{0}, g_redrawn{0}, g_redrawnAgain{0};  // TakeNarrowCountsForTesting's

bool RowsRefused() {
    int left = g_rowsLeft.load();
    while (left > 0 && !g_rowsLeft.compare_exchange_weak(left, left - 1)) {}
    return left == 0;
}

const gdi::Rect kNothing{0, 0, 0, 0};

#ifdef __SSE2__
// Each byte with its bits in the other order.
constexpr auto kReversed = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 8; ++k)
            if (i & (1 << k)) t[static_cast<std::size_t>(i)] |= static_cast<std::uint8_t>(0x80 >> k);
    return t;
}();
#endif

// The image spans the whole sheet, so that Qt places every line as it would
// on one sheet-sized picture (it cuts lines at the device's edges before
// stepping along them, and a smaller device moves pixels of steep lines),
// but only a ring of band slots is memory. A band's rows lie in its slot,
// seen through an image whose first row lies as far before the slot as the
// band's first row lies below the sheet's top; band b and band b + slots
// share a slot, never held at once. The slots are had once and reused warm,
// not given back and made anew by the system for each band. Drawn whole, the
// one slot is the sheet.
//
// The address space holds every such image (twice the sheet at most) and
// only the ring is writable: a draw that strayed out of its band's rows
// would fault rather than meet another band.
//
// Grey pictures of a byte a pixel (a band's first pass in the palette's
// two greys, its second in the greys of black and white texts) have a ring
// of their own, laid out alike: the 32-bit ring is then only touched by a
// band that must be drawn there.
class QtBitmapSurface : public gdi::BitmapSurface {
public:
    // memory: bytes (whole pages) reserved, aligned to grain.
    QtBitmapSurface(gdi::Dib& target, QRgb paper, uchar* memory, std::size_t bytes, std::size_t grain)
        : target_(target), first_{paper, target.palette, false}, memory_(memory), bytes_(bytes), grain_(grain),
          stride_(static_cast<std::size_t>(target.width) * 4) {
        UseParallelBands(false);
    }

    ~QtBitmapSurface() override {
        bandDc_.reset();
        dc_.reset();
        image_ = QImage();
        narrowDc_.reset();
        narrowImage_ = QImage();
        greyDc_.reset();
        greyImage_ = QImage();
        if (greyMemory_) munmap(greyMemory_, greyBytes_);
        munmap(memory_, bytes_);
    }

    void UseParallelBands(bool on) override {
        // Bands drawn side by side share the memory of one.
        parallel_ = on ? ParallelBands() : 1;
        bandRows_ = static_cast<int>(std::clamp<std::size_t>(g_bandBytes / parallel_ / stride_, 1, Height()));
    }

    gdi::Dc& GetDc() override {
        if (banded_) return bandDc_ ? *bandDc_ : Sheet();
        if (!painted_) {
            // Drawn whole: the whole sheet starts as paper.
            if (Have(false) && !RowsRefused()) {
                FillRows(Base(0), 0, Height(), first_.paper);
            } else {
                failed_ = true;
                Sheet().SetDeviceClip(&kNothing);
            }
        }
        return Sheet();
    }

    bool Flush() override {
        if (banded_) return bandsDone_ == BandCount();
        if (!Matches() || failed_) return false;
        GetDc();
        if (failed_) return false;
        Threshold(Base(0), 0, Height(), first_);
        return true;
    }

    int BandCount() const override { return (Height() + bandRows_ - 1) / bandRows_; }

    gdi::Rect BeginBand(int band) override {
        PaintBand(band);
        const gdi::Rect rows = BandRows(band);
        top_ = rows.top;
        if (!failed_) bandDc_ = Sheet().OpenBandOver(Base(band), rows.top, rows.bottom);
        if (!bandDc_) Sheet().SetDeviceClip(&kNothing);
        return rows;
    }

    bool EndBand() override {
        if (bandDc_) Sheet().TakeState(bandDc_->State());  // one band after another, as one Dc
        bandDc_.reset();
        return PutBand(top_ / bandRows_);
    }

    // A band for each thread and two more: a thread that is done takes the
    // next band while one drawn before it is still drawn. (Thinner bands
    // would draw the entities crossing them more often.)
    int ParallelBands() const override { return std::max(1, gdi::ParallelThreads()) + 2; }

    gdi::Rect BandRows(int band) const override {
        const int top = std::min(band * bandRows_, Height());
        return {0, top, Width(), std::min(top + bandRows_, Height())};
    }

    // A grey picture whose pixels are the palette's two, black and white:
    // each colour is drawn as the nearer (QtDc::DrawInPalette), which is how
    // it would be put. Its band lies in the band's slot of the grey ring.
    bool NarrowFirstPass() override {
        std::lock_guard<std::mutex> lock(layout_);
        const auto& palette = first_.palette;
        if (dc_ || parallel_ < 2 || !BlackAndWhite(palette)) return false;
        narrow_ = true;
        return true;
    }

    void PaintBand(int band) override {
        const gdi::Rect rows = BandRows(band);
        if (!Have(true) || RowsRefused()) {
            failed_ = true;
            return;
        }
        // Once a band had to be drawn again, the drawing is one the narrower
        // picture holds badly: the bands still to come are drawn whole.
        if (Narrow(band) && redrawn_.load(std::memory_order_relaxed)) wide_[static_cast<std::size_t>(band)] = 1;
        if (Narrow(band)) {
            // Small enough to stay in the cache for the draws that follow.
            std::memset(GreyBase(band) + static_cast<std::size_t>(rows.top) * greyStride_, first_.palette[0].rgbRed,
                        static_cast<std::size_t>(rows.bottom - rows.top) * greyStride_);
            return;
        }
        FillRows(Base(band), rows.top, rows.bottom, first_.paper);
    }

    std::unique_ptr<gdi::Dc> OpenFirstPassDc(int band) override {
        if (!Have(true) || failed_) return nullptr;
        if (!Narrow(band)) return OpenBandDc(band);
        const gdi::Rect rows = BandRows(band);
        return narrowDc_->OpenBandOver(GreyBase(band), rows.top, rows.bottom);
    }

    bool RedrawBand(int band, const gdi::Dc& dc) override {
        if (!Narrow(band)) return false;
        const auto* drawn = dynamic_cast<const QtDc*>(&dc);
        if (drawn && !drawn->Inexact()) return false;
        wide_[static_cast<std::size_t>(band)] = 1;
        redrawn_ = true;
        g_redrawn.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    std::unique_ptr<gdi::Dc> OpenBandDc(int band) override { return OpenBandsDc(band, band); }

    std::unique_ptr<gdi::Dc> OpenBandsDc(int first, int last) override {
        if (!Have(true) || failed_ || JoinedBands(first, last) != last) return nullptr;
        const bool grey = GreyAgain(first);
        std::unique_ptr<QtDc> dc = grey ? greyDc_->OpenBandOver(GreyBase(first), BandRows(first).top, BandRows(last).bottom)
                                        : Sheet().OpenBandOver(Base(first), BandRows(first).top, BandRows(last).bottom);
        if (dc && !again_.empty() && again_[static_cast<std::size_t>(first)]) {
            // A second pass: only what its draws reached is put.
            auto drawn = std::make_shared<std::vector<QRect>>();
            for (int band = first; band <= last; ++band) drawnAgain_[static_cast<std::size_t>(band)] = drawn;
            dc->RecordDrawn(drawn.get(), true);  // painted as paper whole
        }
        return dc;
    }

    // Bands of one lap of the ring lie in one piece (in one picture: whole
    // or grey).
    int JoinedBands(int first, int last) const override {
        int end = std::min(last, (first / slots_ + 1) * slots_ - 1);
        for (int band = first + 1; band <= end; ++band)
            if (GreyAgain(band) != GreyAgain(first)) return band - 1;
        return end;
    }

    bool PutBand(int band) override {
        if (!Matches() || failed_) return false;
        const gdi::Rect rows = BandRows(band);
        if (Narrow(band))
            ThresholdNarrow(band);
        else
            Threshold(Base(band), rows.top, rows.bottom, first_);
        ++bandsDone_;
        return true;
    }

    // Second passes of black and white are drawn in a grey picture of
    // their own (DrawInGreys): a quarter of the memory to paint and put.
    bool UseSecondPass(const std::array<gdi::RGBQUAD, 2>& palette) override {
        std::lock_guard<std::mutex> lock(layout_);
        second_ = {qRgb(palette[0].rgbRed, palette[0].rgbGreen, palette[0].rgbBlue), palette, true};
        again_.assign(static_cast<std::size_t>(BandCount()), 0);
        drawnAgain_.assign(static_cast<std::size_t>(BandCount()), nullptr);
        greyAgain_ = !dc_ && parallel_ > 1 && BlackAndWhite(palette);
        againGrey_.assign(static_cast<std::size_t>(BandCount()), 0);
        for (int g = 0; g < 256; ++g)
            greyBits_[static_cast<std::size_t>(g)] =
                static_cast<std::uint8_t>(gdi::NearestPaletteIndex(palette, gdi::RGB(std::uint8_t(g), std::uint8_t(g),
                                                                                     std::uint8_t(g))));
        return true;
    }

    void PaintBandAgain(int band) override {
        if (failed_ || again_.empty() || again_[static_cast<std::size_t>(band)]) return;
        PaintAgain(band);
        again_[static_cast<std::size_t>(band)] = 1;
    }

    bool RedrawBandsAgain(int first, int last, const gdi::Dc& dc) override {
        if (!GreyAgain(first)) return false;
        const auto* drawn = dynamic_cast<const QtDc*>(&dc);
        if (drawn && !drawn->Inexact()) return false;
        g_redrawnAgain.fetch_add(last - first + 1, std::memory_order_relaxed);
        for (int band = first; band <= last; ++band) {
            againGrey_[static_cast<std::size_t>(band)] = 0;
            const gdi::Rect rows = BandRows(band);
            FillRows(Base(band), rows.top, rows.bottom, second_.paper);
        }
        return true;
    }

    // The second pass's paper is painted over each piece of row as it is
    // read: a band's pixels are then still in the cache.
    bool PutBandPaintingAgain(int band) override {
        if (!Matches() || failed_) return false;
        if (again_.empty()) return PutBand(band);
        const gdi::Rect rows = BandRows(band);
        if (Narrow(band)) {
            // Put whole before the paper, which lies over it, is painted.
            ThresholdNarrow(band);
            PaintAgain(band);
        } else if (greyAgain_) {
            Threshold(Base(band), rows.top, rows.bottom, first_);
            PaintAgain(band);
        } else {
            ForRows(rows.top, rows.bottom, [&](int from, int to) {
                ThresholdRows(Base(band), from, to, first_, 0, -1, &second_.paper);
            });
        }
        again_[static_cast<std::size_t>(band)] = 1;
        ++bandsDone_;
        return true;
    }

    // The paper of the second pass puts nothing (it is OR-ed in as zeros):
    // only the pieces of rows its draws reached are put.
    bool PutBandAgain(int band) override {
        if (!Matches() || failed_ || again_.empty()) return false;
        const gdi::Rect rows = BandRows(band);
        std::shared_ptr<std::vector<QRect>> drawn = std::move(drawnAgain_[static_cast<std::size_t>(band)]);
        const bool grey = GreyAgain(band);
        if (!drawn) {
            if (grey)
                ForRows(rows.top, rows.bottom, [&](int top, int bottom) { OrGreyRows(band, top, bottom, 0, Width()); });
            else
                Threshold(Base(band), rows.top, rows.bottom, second_);
            return true;
        }
        constexpr int kTileRows = 8, kTileColumns = 32;
        const int across = (Width() + kTileColumns - 1) / kTileColumns;
        const int down = (rows.bottom - rows.top + kTileRows - 1) / kTileRows;
        std::vector<char> reached(static_cast<std::size_t>(across) * static_cast<std::size_t>(down), 0);
        for (const QRect& r : *drawn) {
            const int top = std::max(r.top(), rows.top), bottom = std::min(r.bottom() + 1, rows.bottom);
            const int left = std::max(r.left(), 0), right = std::min(r.right() + 1, Width());
            if (top >= bottom || left >= right) continue;
            for (int ty = (top - rows.top) / kTileRows; ty <= (bottom - 1 - rows.top) / kTileRows; ++ty)
                std::fill_n(reached.begin() + ty * across + left / kTileColumns,
                            (right - 1) / kTileColumns - left / kTileColumns + 1, 1);
        }
        for (int ty = 0; ty < down; ++ty) {
            const int top = rows.top + ty * kTileRows, bottom = std::min(top + kTileRows, rows.bottom);
            const char* line = reached.data() + ty * across;
            for (int tx = 0; tx < across;) {
                if (!line[tx]) {
                    ++tx;
                    continue;
                }
                const int first = tx;
                while (tx < across && line[tx]) ++tx;
                if (grey)
                    OrGreyRows(band, top, bottom, first * kTileColumns, std::min(tx * kTileColumns, Width()));
                else
                    ThresholdRows(Base(band), top, bottom, second_, first * kTileColumns,
                                  std::min(tx * kTileColumns, Width()));
            }
        }
        return true;
    }

    bool SkipBand(int /*band*/) override {
        // Rows in a ring hold what was there before: each band writes its own.
        if (target_.lent && target_.lentRows > 0) return false;
        if (!Have(true)) return false;
        ++bandsDone_;
        return true;
    }

    bool MergeBands() override {
        first_.merge = true;
        return true;
    }

private:
    int Width() const { return target_.width; }
    int Height() const { return target_.Rows(); }

    bool Matches() const { return target_.bitCount == 1 && target_.IsValid(); }

    // The sheet's Dc, over the first lap's image (drawn whole: the sheet).
    QtDc& Sheet() { return *dc_; }

    // The ring laid out for bands or for the sheet whole, once, at the first
    // use; false when its memory cannot be had (the process's limit).
    bool Have(bool banded) {
        std::lock_guard<std::mutex> lock(layout_);
        if (dc_) return !failed_ && banded_ == banded;
        banded_ = banded;
        painted_ = true;
        const int bands = banded ? BandCount() : 1;
        const int rows = banded ? bandRows_ : Height();
        slots_ = banded ? std::min(parallel_, bands) : 1;
        const int laps = (bands + slots_ - 1) / slots_;
        ringBytes_ = static_cast<std::size_t>(slots_) * static_cast<std::size_t>(rows) * stride_;
        // The first lap's image starts where the last one's ends before the ring.
        const std::size_t before = static_cast<std::size_t>(laps - 1) * ringBytes_;
        ring_ = memory_ + (before + grain_ - 1) / grain_ * grain_;
        const std::size_t writable = std::min((ringBytes_ + grain_ - 1) / grain_ * grain_,
                                              bytes_ - static_cast<std::size_t>(ring_ - memory_));
        if (mprotect(ring_, writable, PROT_READ | PROT_WRITE) != 0) failed_ = true;
        image_ = QImage(Base(0), Width(), Height(), static_cast<qsizetype>(stride_), QImage::Format_RGB32);
        dc_ = std::make_unique<QtDc>(image_);
        if (image_.isNull()) failed_ = true;
        // The grey ring holds both: a band's first pass is put before its
        // second is painted.
        if (banded && (narrow_ || greyAgain_) && !failed_ && !HaveGreyRing(bands)) narrow_ = greyAgain_ = false;
        if (narrow_ && banded) {
            narrowImage_ = QImage(GreyBase(0), Width(), Height(), static_cast<qsizetype>(greyStride_),
                                  QImage::Format_Grayscale8);
            narrowDc_ = std::make_unique<QtDc>(narrowImage_);
            narrowDc_->DrawInPalette(first_.palette);
            wide_.assign(static_cast<std::size_t>(bands), 0);
            if (narrowImage_.isNull()) failed_ = true;
        } else {
            narrow_ = false;
        }
        return !failed_;
    }

    // The grey pictures' address space, laid out as the whole one's (every
    // lap's image, only the ring writable, in huge pages where it is large);
    // false when it cannot be had.
    bool HaveGreyRing(int bands) {
        greyStride_ = (static_cast<std::size_t>(Width()) + 3) / 4 * 4;
        greyRingBytes_ = static_cast<std::size_t>(slots_) * static_cast<std::size_t>(bandRows_) * greyStride_;
        const std::size_t laps = static_cast<std::size_t>((bands + slots_ - 1) / slots_);
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t grain = greyRingBytes_ >= kHugePageBytes ? kHugePageBytes : page;
        const auto up = [&](std::size_t n, std::size_t to) { return (n + to - 1) / to * to; };
        const std::size_t before = up((laps - 1) * greyRingBytes_, grain), writable = up(greyRingBytes_, grain);
        const std::size_t bytes =
            before + std::max(writable, up(static_cast<std::size_t>(Height()) * greyStride_, page)) + grain;
        void* memory = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) return false;
        greyMemory_ = static_cast<uchar*>(memory);
        greyBytes_ = bytes;
        greyRing_ = reinterpret_cast<uchar*>(up(reinterpret_cast<std::uintptr_t>(greyMemory_) + before, grain));
        if (mprotect(greyRing_, writable, PROT_READ | PROT_WRITE) != 0) return false;
        if (grain == kHugePageBytes) madvise(greyRing_, writable, MADV_HUGEPAGE);  // advice only
        greyImage_ = QImage(GreyBase(0), Width(), Height(), static_cast<qsizetype>(greyStride_),
                            QImage::Format_Grayscale8);
        if (greyImage_.isNull()) return false;
        greyDc_ = std::make_unique<QtDc>(greyImage_);
        greyDc_->DrawInGreys();
        return true;
    }

    // One entry black, the other white.
    static bool BlackAndWhite(const std::array<gdi::RGBQUAD, 2>& palette) {
        const auto pure = [](const gdi::RGBQUAD& q) {
            return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue && (q.rgbRed == 0 || q.rgbRed == 255);
        };
        return pure(palette[0]) && pure(palette[1]) && palette[0].rgbRed != palette[1].rgbRed;
    }

    // The band's second pass is drawn into the grey picture.
    bool GreyAgain(int band) const {
        return greyAgain_ && static_cast<std::size_t>(band) < againGrey_.size() &&
               againGrey_[static_cast<std::size_t>(band)];
    }

    // Where the grey picture of band's lap starts: its rows land in the
    // band's slot of the grey ring.
    uchar* GreyBase(int band) const {
        const std::size_t lap = static_cast<std::size_t>(band / slots_);
        return greyRing_ - lap * greyRingBytes_;
    }

    // Paints the band's rows with the second pass's paper, in the grey
    // picture where it has one.
    void PaintAgain(int band) {
        const gdi::Rect rows = BandRows(band);
        if (greyAgain_) {
            std::memset(GreyBase(band) + static_cast<std::size_t>(rows.top) * greyStride_, qRed(second_.paper),
                        static_cast<std::size_t>(rows.bottom - rows.top) * greyStride_);
            againGrey_[static_cast<std::size_t>(band)] = 1;
            return;
        }
        FillRows(Base(band), rows.top, rows.bottom, second_.paper);
    }

    // ORs columns from (a multiple of 8) to to of the grey picture's rows
    // into the target's bits, each pixel by the nearer palette entry.
    void OrGreyRows(int band, int top, int bottom, int from, int to) {
        const uchar* base = GreyBase(band);
        for (int y = top; y < bottom; ++y) {
            const uchar* pixels = base + static_cast<std::size_t>(y) * greyStride_;
            std::uint8_t* row = target_.Row(y);
            int x = from;
#ifdef __SSE2__
            // Black and white: a grey is the upper entry's from 128 on.
            const int flip = greyBits_[0] ? 0xFFFF : 0;
            for (; x + 16 <= to; x += 16) {
                const int bits =
                    _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x))) ^ flip;
                row[x >> 3] |= kReversed[static_cast<std::size_t>(bits & 0xFF)];
                row[(x >> 3) + 1] |= kReversed[static_cast<std::size_t>(bits >> 8)];
            }
#endif
            for (; x < to; x += 8) {
                const int n = std::min(8, to - x);
                std::uint8_t byte = 0;
                for (int k = 0; k < n; ++k)
                    if (greyBits_[pixels[x + k]]) byte |= static_cast<std::uint8_t>(0x80 >> k);
                row[x >> 3] |= byte;
            }
        }
    }

    // The band's first pass is drawn into the narrower picture.
    bool Narrow(int band) const {
        return narrow_ && static_cast<std::size_t>(band) < wide_.size() && !wide_[static_cast<std::size_t>(band)];
    }


    // The narrower picture's rows of the band into the target's bits: each
    // pixel is the palette's first entry or its second.
    void ThresholdNarrow(int band) {
        g_narrowPut.fetch_add(1, std::memory_order_relaxed);
        const gdi::Rect rows = BandRows(band);
        const uchar* base = GreyBase(band);
        const std::uint8_t paper = first_.palette[0].rgbRed;
        const bool merge = first_.merge;
        const int width = Width();
        ForRows(rows.top, rows.bottom, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                const uchar* pixels = base + static_cast<std::size_t>(y) * greyStride_;
                std::uint8_t* row = target_.Row(y);
                auto put = [&](std::uint8_t& out, std::uint8_t byte) { out = merge ? out | byte : byte; };
                int x = 0;
#ifdef __SSE2__
                const __m128i onPaper = _mm_set1_epi8(static_cast<char>(paper));
                for (; x + 16 <= width; x += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
                    const int ink = ~_mm_movemask_epi8(_mm_cmpeq_epi8(v, onPaper)) & 0xFFFF;
                    put(row[x >> 3], kReversed[static_cast<std::size_t>(ink & 0xFF)]);
                    put(row[(x >> 3) + 1], kReversed[static_cast<std::size_t>(ink >> 8)]);
                }
#endif
                for (; x < width; x += 8) {
                    const int n = std::min(8, width - x);
                    // Bits past the width are kept.
                    std::uint8_t byte = n == 8 || merge ? 0 : row[x >> 3] & static_cast<std::uint8_t>(0xFF >> n);
                    for (int k = 0; k < n; ++k)
                        if (pixels[x + k] != paper) byte |= static_cast<std::uint8_t>(0x80 >> k);
                    put(row[x >> 3], byte);
                }
            }
        });
    }

    // Where the image of band's lap starts: its rows land in its slot.
    uchar* Base(int band) const {
        const std::size_t lap = static_cast<std::size_t>(band / slots_);
        return ring_ - lap * ringBytes_;
    }

    void FillRows(uchar* base, int top, int bottom, QRgb paper) {
        if (top >= bottom) return;
        ForRows(top, bottom, [&](int from, int to) {
            for (int y = from; y < to; ++y) {
                auto* line = reinterpret_cast<QRgb*>(base + static_cast<std::size_t>(y) * stride_);
                int x = 0;
#ifdef __SSE2__
                // Straight to memory: a band is larger than a core's cache,
                // and reading each line in before painting it over doubled
                // the traffic.
                const __m128i four = _mm_set1_epi32(static_cast<int>(paper));
                for (; x < Width() && (reinterpret_cast<std::uintptr_t>(line + x) & 15); ++x) line[x] = paper;
                for (; x + 4 <= Width(); x += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(line + x), four);
#endif
                std::fill(line + x, line + Width(), paper);
            }
#ifdef __SSE2__
            _mm_sfence();
#endif
        });
    }

    // Rows top to bottom in pieces on all cores: a band drawn on this thread
    // alone (its texts) is still painted and put side by side. Within a band
    // drawn on a thread of its own, on that thread.
    template <typename Body>
    void ForRows(int top, int bottom, const Body& body) {
        constexpr int kRows = 32;
        const int pieces = (bottom - top + kRows - 1) / kRows;
        if (pieces < 2) {
            body(top, bottom);
            return;
        }
        gdi::ParallelFor(pieces, [&](int k) { body(top + k * kRows, std::min(bottom, top + (k + 1) * kRows)); });
    }

    // What a pass paints its bands with and puts them by: the paper, the
    // palette pixels are put by, and whether they are OR-ed into the bits.
    struct Inks {
        QRgb paper;
        std::array<gdi::RGBQUAD, 2> palette;
        bool merge;
    };

    // A sheet is mostly paper: eight pixels of paper make a byte at once;
    // otherwise each pixel takes the nearer palette entry (one at a time,
    // the choice for the last colour met is kept), and each byte of the row
    // is made whole.
    void Threshold(const uchar* base, int top, int bottom, const Inks& inks) {
        ForRows(top, bottom, [&](int from, int to) { ThresholdRows(base, from, to, inks); });
    }

    // Columns from (a multiple of 8) to to (one too or the width) of the rows.
    // repaint, where given: the pixels read are then painted so.
    void ThresholdRows(const uchar* base, int top, int bottom, const Inks& inks, int from = 0, int to = -1,
                       const QRgb* repaint = nullptr) {
        const QRgb paper = inks.paper & 0xFFFFFFu;
        const bool merge = inks.merge;
        auto nearest = [&](QRgb p) {
            return gdi::NearestPaletteIndex(inks.palette, gdi::RGB(qRed(p), qGreen(p), qBlue(p)));
        };
        const int paperBit = nearest(paper);
        const std::uint8_t paperByte = paperBit ? 0xFF : 0;
        // The choice for the last colour met other than paper (a sheet has
        // few: ink, and the greys of lettering's edges).
        QRgb ink = paper;
        int inkBit = paperBit;
        auto bit = [&](QRgb pixel) {
            const QRgb p = pixel & 0xFFFFFFu;
            if (p == paper) return paperBit;
            if (p != ink) {
                ink = p;
                inkBit = nearest(p);
            }
            return inkBit;
        };
        const std::uint64_t paper2 = std::uint64_t(paper) << 32 | paper;
        constexpr std::uint64_t kColours = 0x00FFFFFF00FFFFFFull;
        // Whether n pixels (an even count) are all paper.
        auto allPaper = [&](const QRgb* pixels, int n) {
            std::uint64_t differ = 0;
            for (int k = 0; k < n; k += 2) {
                std::uint64_t two;
                std::memcpy(&two, pixels + k, sizeof two);
                differ |= two ^ paper2;
            }
            return (differ & kColours) == 0;
        };
        const int width = to < 0 ? Width() : to;
        for (int y = top; y < bottom; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(base + static_cast<std::size_t>(y) * stride_);
            std::uint8_t* row = target_.Row(y);
            // Eight pixels make a byte, at once where they are paper; four
            // bytes of paper at once.
            auto putByte = [&](int x0) {
                std::uint8_t& out = row[x0 >> 3];
                if (allPaper(pixels + x0, 8)) {
                    out = merge ? out | paperByte : paperByte;
                    return;
                }
                std::uint8_t byte = merge ? out : 0;
                for (int k = 0; k < 8; ++k)
                    if (bit(pixels[x0 + k])) byte |= static_cast<std::uint8_t>(0x80 >> k);
                out = byte;
            };
            int x0 = from;
            int paintedTo = from;  // pixels painted again as they were read
#ifdef __SSE2__
            // Eight pixels at once: a byte of paper as it is, any other by
            // the nearer palette entry, which is a side of a plane in RGB:
            // |p - q1|^2 < |p - q0|^2 where w . p > t.
            const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
            const __m128i zero = _mm_setzero_si128();
            const __m128i onPaperValue = _mm_set1_epi32(static_cast<int>(paper));
            const gdi::RGBQUAD& q0 = inks.palette[0];
            const gdi::RGBQUAD& q1 = inks.palette[1];
            const auto w = [](int a, int b) { return static_cast<short>(2 * (a - b)); };
            const short wb = w(q1.rgbBlue, q0.rgbBlue), wg = w(q1.rgbGreen, q0.rgbGreen), wr = w(q1.rgbRed, q0.rgbRed);
            const __m128i weights = _mm_setr_epi16(wb, wg, wr, 0, wb, wg, wr, 0);
            const auto square = [](int v) { return v * v; };
            const __m128i limit = _mm_set1_epi32(square(q1.rgbBlue) - square(q0.rgbBlue) + square(q1.rgbGreen) -
                                                 square(q0.rgbGreen) + square(q1.rgbRed) - square(q0.rgbRed));
            auto paperOf = [&](__m128i a, __m128i b) {
                auto four = [&](__m128i v) {
                    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, colours), onPaperValue)));
                };
                return four(a) | four(b) << 4;
            };
            // w . p of four pixels (the alpha's weight is 0).
            auto dot = [&](__m128i v) {
                const __m128 x = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights));
                const __m128 y = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights));
                return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
                                     _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
            };
            const __m128i again = _mm_set1_epi32(static_cast<int>(repaint ? *repaint : 0));
            auto* const writable = const_cast<QRgb*>(pixels);
            while (x0 + 8 <= width) {
                std::uint8_t* out = row + (x0 >> 3);
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x0));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x0 + 4));
                if (repaint) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(writable + x0), again);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(writable + x0 + 4), again);
                }
                x0 += 8;
                if (paperOf(a, b) == 0xFF) {
                    *out = merge ? *out | paperByte : paperByte;
                    continue;
                }
                const int low = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(dot(a), limit)));
                const int high = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(dot(b), limit)));
                const std::uint8_t byte = kReversed[static_cast<std::size_t>(low | high << 4)];
                *out = merge ? *out | byte : byte;
            }
            paintedTo = x0;
#else
            while (x0 + 32 <= width) {
                if (allPaper(pixels + x0, 32)) {
                    for (int b = 0; b < 4; ++b) row[(x0 >> 3) + b] = merge ? row[(x0 >> 3) + b] | paperByte : paperByte;
                    x0 += 32;
                    continue;
                }
                for (int b = 0; b < 4; ++b, x0 += 8) putByte(x0);
            }
#endif
            for (; x0 + 8 <= width; x0 += 8) putByte(x0);
            if (x0 < width) {
                const int n = width - x0;
                // Bits past the width are kept.
                std::uint8_t byte = row[x0 >> 3] & static_cast<std::uint8_t>(merge ? 0xFF : 0xFF >> n);
                for (int k = 0; k < n; ++k)
                    if (bit(pixels[x0 + k])) byte |= static_cast<std::uint8_t>(0x80 >> k);
                row[x0 >> 3] = byte;
            }
            // What the loop above did not paint.
            if (repaint)
                std::fill(const_cast<QRgb*>(pixels) + paintedTo, const_cast<QRgb*>(pixels) + width, *repaint);
        }
    }

    gdi::Dib& target_;
    Inks first_, second_{};
    uchar* memory_;
    std::size_t bytes_, grain_, stride_;
    int bandRows_ = 1, parallel_ = 1;
    int top_ = 0;
    std::mutex layout_;
    uchar* ring_ = nullptr;
    std::size_t ringBytes_ = 0;
    int slots_ = 1;
    bool painted_ = false, banded_ = false;
    bool narrow_ = false;           // first passes in a grey picture (NarrowFirstPass)
    QImage narrowImage_;            // its first lap's
    std::unique_ptr<QtDc> narrowDc_;  // over narrowImage_
    std::vector<char> wide_;        // bands drawn in the whole picture
    bool greyAgain_ = false;        // second passes in a grey picture of their own
    uchar* greyMemory_ = nullptr;   // its address space, greyBytes_ of it
    std::size_t greyBytes_ = 0;
    uchar* greyRing_ = nullptr;     // its writable slots
    std::size_t greyRingBytes_ = 0, greyStride_ = 0;
    QImage greyImage_;              // its first lap's
    std::unique_ptr<QtDc> greyDc_;  // over greyImage_
    std::vector<char> againGrey_;   // bands whose second pass is drawn there
    std::array<std::uint8_t, 256> greyBits_{};  // the palette entry of each grey
    std::atomic<bool> redrawn_{false};
    QImage image_;               // the first lap's (drawn whole: the sheet)
    std::unique_ptr<QtDc> dc_;   // over image_; each band's Dc starts from its state
    std::unique_ptr<QtDc> bandDc_;  // the band begun, one at a time
    std::vector<char> again_;       // bands painted for the second pass
    std::vector<std::shared_ptr<std::vector<QRect>>> drawnAgain_;  // what their second pass reached
    std::atomic<int> bandsDone_{0};
    std::atomic<bool> failed_{false};
};


}  // namespace

void FailRowsAfterForTesting(int n) { g_rowsLeft = n; }

NarrowCounts TakeNarrowCountsForTesting() {
    return {g_narrowPut.exchange(0), g_redrawn.exchange(0), g_redrawnAgain.exchange(0)};
}

void SetBandBytesForTesting(std::size_t bytes) { g_bandBytes = bytes ? bytes : kBandBytes; }

std::unique_ptr<gdi::BitmapSurface> MakeQtBitmapSurface(gdi::Dib& target) {
    // The target's bits may come later, before the first band: every put
    // checks them.
    if (target.bitCount != 1 || target.width < 1 || target.Rows() < 1) return nullptr;
    // A sheet's picture is hundreds of megabytes of address space: in huge
    // pages where the system has them, its first touch costs a fault per
    // 2 MB rather than per 4 KB. Nothing is taken until the first band is painted.
    const std::size_t stride = static_cast<std::size_t>(target.width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(target.Rows());
    if (target.width > (1 << 28) || bytes / stride != static_cast<std::size_t>(target.Rows())) return nullptr;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes + page - 1) / page * page;
    const std::size_t grain = pages >= kHugePageBytes ? kHugePageBytes : page;
    // Every lap's image (twice the sheet at most, the ring's start on a whole
    // grain), with a huge page of slack so that the start can lie on one.
    if (pages > (std::numeric_limits<std::size_t>::max() - 2 * grain) / 2) return nullptr;
    const std::size_t bytesHeld = 2 * pages + grain, reserved = bytesHeld + grain - page;
    void* base = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(base) + grain - 1) / grain * grain;
    auto* memory = reinterpret_cast<uchar*>(start);
    if (const std::size_t head = start - reinterpret_cast<std::uintptr_t>(base)) munmap(base, head);
    if (const std::size_t tail = reinterpret_cast<std::uintptr_t>(base) + reserved - (start + bytesHeld))
        munmap(memory + bytesHeld, tail);
    if (grain == kHugePageBytes) madvise(memory, bytesHeld, MADV_HUGEPAGE);
    const gdi::RGBQUAD& paper = target.palette[0];
    return std::make_unique<QtBitmapSurface>(target, qRgb(paper.rgbRed, paper.rgbGreen, paper.rgbBlue), memory,
                                             bytesHeld, grain);
}

}  // namespace tw::qtgdi
