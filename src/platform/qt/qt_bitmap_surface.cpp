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
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/gdi/parallel.h"
#include "platform/qt/qt_dc.h"

namespace tw::qtgdi {

namespace {

std::size_t g_bandBytes = std::size_t(32) << 20;
std::atomic<int> g_rowsLeft{-1};  // times rows may still be had (a test's limit; < 0: no limit)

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
// but its memory is only reserved: rows are made writable as they are
// painted. Drawn in bands, each band is painted paper, drawn, thresholded
// and given back before the next, so a limit on the process's data sees
// only the bands at hand.
class QtBitmapSurface : public gdi::BitmapSurface {
public:
    // memory: bytes (whole pages) aligned to grain.
    QtBitmapSurface(gdi::Dib& target, QImage image, QRgb paper, uchar* memory, std::size_t bytes, std::size_t grain)
        : target_(target), image_(std::move(image)), dc_(std::make_unique<QtDc>(image_)),
          first_{paper, target.palette, false}, memory_(memory), bytes_(bytes), grain_(grain) {
        UseParallelBands(false);
    }

    void UseParallelBands(bool on) override {
        // Bands drawn side by side share the memory of one.
        parallel_ = on ? ParallelBands() : 1;
        const std::size_t stride = static_cast<std::size_t>(image_.bytesPerLine());
        bandRows_ = static_cast<int>(
            std::clamp<std::size_t>(g_bandBytes / parallel_ / stride, 1, std::size_t(image_.height())));
    }

    gdi::Dc& GetDc() override {
        if (!painted_) {
            // Drawn whole: the whole sheet starts as paper.
            painted_ = true;
            if (!FillRows(0, image_.height(), first_.paper)) dc_->SetDeviceClip(&kNothing);
        }
        return *dc_;
    }

    bool Flush() override {
        if (banded_) return bandsDone_ == BandCount();
        if (!Matches() || failed_) return false;
        GetDc();
        Threshold(0, image_.height(), first_);
        return true;
    }

    int BandCount() const override { return (image_.height() + bandRows_ - 1) / bandRows_; }

    gdi::Rect BeginBand(int band) override {
        PaintBand(band);
        const gdi::Rect rows = BandRows(band);
        top_ = rows.top;
        dc_->SetDeviceClip(failed_ ? &kNothing : &rows);
        return rows;
    }

    bool EndBand() override {
        dc_->SetDeviceClip(nullptr);
        const int band = BandOf(top_);
        if (!PutBand(band)) return false;
        ReleaseBands(band, band);
        return true;
    }

    // A band for each thread and two more: a thread that is done takes the
    // next band while one drawn before it is still drawn. (Thinner bands
    // would draw the entities crossing them more often.)
    int ParallelBands() const override { return std::max(1, gdi::ParallelThreads()) + 2; }

    gdi::Rect BandRows(int band) const override {
        const int top = std::min(band * bandRows_, image_.height());
        return {0, top, image_.width(), std::min(top + bandRows_, image_.height())};
    }

    void PaintBand(int band) override {
        banded_ = painted_ = true;
        const gdi::Rect rows = BandRows(band);
        FillRows(rows.top, rows.bottom, first_.paper);
    }

    std::unique_ptr<gdi::Dc> OpenBandDc(int band) override { return OpenBandsDc(band, band); }

    std::unique_ptr<gdi::Dc> OpenBandsDc(int first, int last) override {
        if (failed_) return nullptr;
        return dc_->OpenBand(BandRows(first).top, BandRows(last).bottom);
    }

    bool PutBand(int band) override {
        if (!Matches() || failed_) return false;
        const gdi::Rect rows = BandRows(band);
        Threshold(rows.top, rows.bottom, first_);
        ++bandsDone_;
        return true;
    }

    bool UseSecondPass(const std::array<gdi::RGBQUAD, 2>& palette) override {
        second_ = {qRgb(palette[0].rgbRed, palette[0].rgbGreen, palette[0].rgbBlue), palette, true};
        return true;
    }

    void PaintBandAgain(int band) override {
        const gdi::Rect rows = BandRows(band);
        FillRows(rows.top, rows.bottom, second_.paper);
    }

    bool PutBandAgain(int band) override {
        if (!Matches() || failed_) return false;
        const gdi::Rect rows = BandRows(band);
        Threshold(rows.top, rows.bottom, second_);
        return true;
    }

    bool SkipBand(int /*band*/) override {
        banded_ = painted_ = true;
        ++bandsDone_;
        return true;
    }

    bool MergeBands() override {
        first_.merge = true;
        return true;
    }

    void ReleaseBands(int first, int last) override {
        // The pages go back to the system and are no longer the process's
        // (every band is painted before it is drawn). A page that holds rows
        // of the next band stays: that band may be in hand.
        const std::size_t from = Span(BandRows(first).top, BandRows(first).top).first;
        const std::size_t to = last + 1 < BandCount() ? Span(BandRows(last + 1).top, BandRows(last + 1).top).first : bytes_;
        if (to <= from) return;
        std::lock_guard<std::mutex> lock(commit_);
        madvise(memory_ + from, to - from, MADV_DONTNEED);
        mprotect(memory_ + from, to - from, PROT_NONE);
        // Bands are given back lowest first; any other order forgets what is writable.
        if (from <= committed_.first && to > committed_.first) committed_.first = to;
        else if (to > committed_.first) committed_ = {0, 0};
        if (committed_.first >= committed_.second) committed_ = {0, 0};
    }

private:
    bool Matches() const {
        return target_.bitCount == 1 && target_.IsValid() && image_.width() == target_.width &&
               image_.height() == target_.Rows();
    }

    // False when the rows cannot be had (the process's limit): they are then
    // not to be drawn.
    bool FillRows(int top, int bottom, QRgb paper) {
        if (top >= bottom) return true;
        if (!Commit(top, bottom)) return false;
        ForRows(top, bottom, [this, paper](int from, int to) {
            for (int y = from; y < to; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
                std::fill(line, line + image_.width(), paper);
            }
        });
        return true;
    }

    // Makes the rows writable unless they are; false when the process's limit
    // does not allow them.
    bool Commit(int top, int bottom) {
        const auto [from, to] = Span(top, bottom);
        std::lock_guard<std::mutex> lock(commit_);
        if (failed_) return false;
        if (from >= committed_.first && to <= committed_.second) return true;
        if (RowsRefused() || mprotect(memory_ + from, to - from, PROT_READ | PROT_WRITE) != 0) {
            failed_ = true;
            return false;
        }
        // Bands are had in order: the writable pages run from the lowest in hand.
        if (committed_.first == committed_.second || from > committed_.second || to < committed_.first)
            committed_ = {from, to};
        else
            committed_ = {std::min(from, committed_.first), std::max(to, committed_.second)};
        return true;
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

    // The bytes of rows top to bottom, widened to whole pages (huge ones on
    // a large sheet: a band that cut one would have it split into small
    // ones, and drawing on small pages is far slower).
    std::pair<std::size_t, std::size_t> Span(int top, int bottom) const {
        const std::size_t stride = static_cast<std::size_t>(image_.bytesPerLine());
        const std::size_t from = static_cast<std::size_t>(top) * stride / grain_ * grain_;
        const std::size_t to = std::min(bytes_, (static_cast<std::size_t>(bottom) * stride + grain_ - 1) / grain_ * grain_);
        return {from, to};
    }

    // What a pass paints its bands with and puts them by: the paper, the
    // palette pixels are put by, and whether they are OR-ed into the bits.
    struct Inks {
        QRgb paper;
        std::array<gdi::RGBQUAD, 2> palette;
        bool merge;
    };

    // A sheet is mostly paper and a few inks: eight pixels of paper make a
    // byte at once; otherwise the palette choice of the last colour met is
    // kept, and each byte of the row is made whole.
    void Threshold(int top, int bottom, const Inks& inks) {
        ForRows(top, bottom, [this, &inks](int from, int to) { ThresholdRows(from, to, inks); });
    }

    void ThresholdRows(int top, int bottom, const Inks& inks) {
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
        const int width = image_.width();
        for (int y = top; y < bottom; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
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
            int x0 = 0;
#ifdef __SSE2__
            // Which of 8 pixels are paper and which the last ink, a bit each
            // (the first pixel the high bit); a byte mixing them is made at once.
            const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
            auto matches = [&](const QRgb* p, QRgb c) {
                const __m128i v = _mm_set1_epi32(static_cast<int>(c));
                const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), colours);
                const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), colours);
                const int low = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, v)));
                const int high = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, v)));
                return kReversed[low | high << 4];
            };
            while (x0 + 32 <= width) {
                std::uint8_t* out = row + (x0 >> 3);
                for (int b = 0; b < 4; ++b, x0 += 8, ++out) {
                    const std::uint8_t onPaper = matches(pixels + x0, paper);
                    if (onPaper == 0xFF) {
                        *out = merge ? *out | paperByte : paperByte;
                        continue;
                    }
                    const std::uint8_t onInk = ink == paper ? 0 : matches(pixels + x0, ink);
                    if ((onPaper | onInk) != 0xFF) {
                        putByte(x0);
                        continue;
                    }
                    const std::uint8_t byte = static_cast<std::uint8_t>((paperBit ? onPaper : 0) | (inkBit ? onInk : 0));
                    *out = merge ? *out | byte : byte;
                }
            }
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
        }
    }

    gdi::Dib& target_;
    QImage image_;
    std::unique_ptr<QtDc> dc_;
    Inks first_, second_{};
    uchar* memory_;
    std::size_t bytes_, grain_;
    int bandRows_ = 1, parallel_ = 1;
    bool painted_ = false, banded_ = false;
    int top_ = 0;
    std::atomic<int> bandsDone_{0};
    std::atomic<bool> failed_{false};
    std::mutex commit_;
    std::pair<std::size_t, std::size_t> committed_{0, 0};  // bytes writable now

    int BandOf(int top) const { return top / bandRows_; }
};

constexpr std::size_t kHugePageBytes = 2u << 20;

struct Mapping {
    void* memory;
    std::size_t bytes;
};

void ReleaseMapping(void* info) {
    auto* m = static_cast<Mapping*>(info);
    munmap(m->memory, m->bytes);
    delete m;
}

}  // namespace

void FailRowsAfterForTesting(int n) { g_rowsLeft = n; }

void SetBandBytesForTesting(std::size_t bytes) { g_bandBytes = bytes ? bytes : std::size_t(16) << 20; }

std::unique_ptr<gdi::BitmapSurface> MakeQtBitmapSurface(gdi::Dib& target) {
    if (target.bitCount != 1 || !target.IsValid() || target.width < 1 || target.Rows() < 1) return nullptr;
    // A sheet's picture is hundreds of megabytes of address space: in huge
    // pages where the system has them, its first touch costs a fault per
    // 2 MB rather than per 4 KB. Nothing is taken until a row is painted.
    const std::size_t stride = static_cast<std::size_t>(target.width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(target.Rows());
    if (target.width > (1 << 28) || bytes / stride != static_cast<std::size_t>(target.Rows())) return nullptr;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes + page - 1) / page * page;
    const std::size_t grain = pages >= kHugePageBytes ? kHugePageBytes : page;
    // Reserved with a huge page of slack, so that its start can lie on one.
    const std::size_t reserved = pages + grain - page;
    void* base = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(base) + grain - 1) / grain * grain;
    auto* memory = reinterpret_cast<uchar*>(start);
    if (const std::size_t head = start - reinterpret_cast<std::uintptr_t>(base)) munmap(base, head);
    if (const std::size_t tail = reinterpret_cast<std::uintptr_t>(base) + reserved - (start + pages))
        munmap(memory + pages, tail);
    if (grain == kHugePageBytes) madvise(memory, pages, MADV_HUGEPAGE);
    auto* release = new (std::nothrow) Mapping{memory, pages};
    if (!release) {
        munmap(memory, pages);
        return nullptr;
    }
    QImage image(memory, target.width, target.Rows(), static_cast<qsizetype>(stride),
                 QImage::Format_RGB32, ReleaseMapping, release);
    if (image.isNull()) {
        ReleaseMapping(release);
        return nullptr;
    }
    const gdi::RGBQUAD& paper = target.palette[0];
    return std::make_unique<QtBitmapSurface>(target, std::move(image), qRgb(paper.rgbRed, paper.rgbGreen, paper.rgbBlue),
                                             memory, pages, grain);
}

}  // namespace tw::qtgdi
