// QtDc on an RGB32 image, thresholded into a 1-bit bitmap.
#include "platform/qt/qt_bitmap_surface.h"

#include <sys/mman.h>

#include <QImage>
#include <algorithm>
#include <new>

#include "platform/qt/qt_dc.h"

namespace tw::qtgdi {

namespace {

class QtBitmapSurface : public gdi::BitmapSurface {
public:
    QtBitmapSurface(gdi::Dib& target, QImage image)
        : target_(target), image_(std::move(image)), dc_(std::make_unique<QtDc>(image_)) {}

    gdi::Dc& GetDc() override { return *dc_; }

    bool Flush() override {
        if (target_.bitCount != 1 || !target_.IsValid() || image_.width() != target_.width ||
            image_.height() != target_.Rows())
            return false;
        // A sheet is mostly paper and a few inks: the palette choice of the
        // last colour met is kept, and each byte of the row is made whole.
        QRgb last = 0;
        int lastBit = -1;
        const int width = image_.width();
        for (int y = 0; y < image_.height(); ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            std::uint8_t* row = target_.Row(y);
            for (int x0 = 0; x0 < width; x0 += 8) {
                const int n = std::min(8, width - x0);
                std::uint8_t byte = row[x0 >> 3] & static_cast<std::uint8_t>(0xFF >> n);  // bits past the width kept
                for (int k = 0; k < n; ++k) {
                    const QRgb p = pixels[x0 + k] & 0xFFFFFFu;
                    if (lastBit < 0 || p != last) {
                        last = p;
                        lastBit = gdi::NearestPaletteIndex(target_.palette, gdi::RGB(qRed(p), qGreen(p), qBlue(p)));
                    }
                    if (lastBit) byte |= static_cast<std::uint8_t>(0x80 >> k);
                }
                row[x0 >> 3] = byte;
            }
        }
        return true;
    }

private:
    gdi::Dib& target_;
    QImage image_;
    std::unique_ptr<QtDc> dc_;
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

std::unique_ptr<gdi::BitmapSurface> MakeQtBitmapSurface(gdi::Dib& target) {
    if (target.bitCount != 1 || !target.IsValid() || target.width < 1 || target.Rows() < 1) return nullptr;
    // A sheet's picture is hundreds of megabytes that are all written at
    // once: in huge pages where the system has them, its first touch costs
    // a fault per 2 MB rather than per 4 KB.
    const std::size_t stride = static_cast<std::size_t>(target.width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(target.Rows());
    if (target.width > (1 << 28) || bytes / stride != static_cast<std::size_t>(target.Rows())) return nullptr;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    if (bytes >= kHugePageBytes) madvise(memory, bytes, MADV_HUGEPAGE);
    auto* release = new (std::nothrow) Mapping{memory, bytes};
    if (!release) {
        munmap(memory, bytes);
        return nullptr;
    }
    QImage image(static_cast<uchar*>(memory), target.width, target.Rows(), static_cast<qsizetype>(stride),
                 QImage::Format_RGB32, ReleaseMapping, release);
    if (image.isNull()) {
        ReleaseMapping(release);
        return nullptr;
    }
    const gdi::RGBQUAD& paper = target.palette[0];
    image.fill(QColor(paper.rgbRed, paper.rgbGreen, paper.rgbBlue));
    return std::make_unique<QtBitmapSurface>(target, std::move(image));
}

}  // namespace tw::qtgdi
