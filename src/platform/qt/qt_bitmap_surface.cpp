// QtDc on an RGB32 image, thresholded into a 1-bit bitmap.
#include "platform/qt/qt_bitmap_surface.h"

#include <QImage>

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
        for (int y = 0; y < image_.height(); ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            std::uint8_t* row = target_.Row(y);
            for (int x = 0; x < image_.width(); ++x) {
                const QRgb p = pixels[x];
                const int bit = gdi::NearestPaletteIndex(target_.palette, gdi::RGB(qRed(p), qGreen(p), qBlue(p)));
                const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
                row[x >> 3] = static_cast<std::uint8_t>(bit ? row[x >> 3] | mask : row[x >> 3] & ~mask);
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
