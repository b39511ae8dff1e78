// QtDc on an RGB32 image, thresholded into a 1-bit bitmap.
#include "platform/qt/qt_bitmap_surface.h"

#include <QImage>
#include <algorithm>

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

}  // namespace

std::unique_ptr<gdi::BitmapSurface> MakeQtBitmapSurface(gdi::Dib& target) {
    if (target.bitCount != 1 || !target.IsValid() || target.width < 1 || target.Rows() < 1) return nullptr;
    QImage image(target.width, target.Rows(), QImage::Format_RGB32);
    if (image.isNull()) return nullptr;
    const gdi::RGBQUAD& paper = target.palette[0];
    image.fill(QColor(paper.rgbRed, paper.rgbGreen, paper.rgbBlue));
    return std::make_unique<QtBitmapSurface>(target, std::move(image));
}

}  // namespace tw::qtgdi
