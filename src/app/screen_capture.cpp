#include "app/screen_capture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"

namespace tw {

gdi::Dib CaptureClientBitmap(QWidget* window) {
    if (!window) return {};
    QImage img = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    gdi::Dib dib = gdi::Dib::Make(img.width(), img.height(), 32);
    for (int y = 0; y < img.height(); ++y) {
        // RGB32 is B, G, R, 0xFF in memory on little-endian machines, as a DIB row is.
        std::memcpy(dib.Row(y), img.constScanLine(y), static_cast<std::size_t>(img.width()) * 4);
        for (int x = 0; x < img.width(); ++x) dib.Row(y)[x * 4 + 3] = 0;
    }
    return dib;
}

std::vector<PALETTEENTRY> CreateSystemPalette(const gdi::Dc* dc, int entryCount) {
    if (entryCount <= 0) {
        int bits = 0;
        if (dc) {
            bits = dc->GetDeviceCaps(gdi::BITSPIXEL) * std::max(1, dc->GetDeviceCaps(gdi::PLANES));
        } else if (QScreen* s = QGuiApplication::primaryScreen()) {
            bits = s->depth();
        }
        entryCount = bits >= 8 || bits <= 0 ? 256 : 1 << bits;
    }
    entryCount = std::min(entryCount, 256);
    std::vector<PALETTEENTRY> pal;
    pal.reserve(static_cast<std::size_t>(entryCount));
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                pal.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51), 0});
    for (int i = 0; pal.size() < 256; ++i) {
        auto v = static_cast<std::uint8_t>(8 + i * 6);
        pal.push_back({v, v, v, 0});
    }
    pal.resize(static_cast<std::size_t>(entryCount));
    return pal;
}

}  // namespace tw
