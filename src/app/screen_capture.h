// Copies of what a window shows, and the palette a capture is stored with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/dib.h"

class QWidget;

namespace tw {
namespace gdi {
class Dc;
}

// A 32-bit bitmap of the widget's client area as it is drawn now; an empty
// bitmap (no bits) for a null widget.
gdi::Dib CaptureClientBitmap(QWidget* window);

struct PALETTEENTRY {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};

// The device's palette. X11 and Wayland screens have no system palette, so
// the entries are the usual 6x6x6 colour cube followed by a grey ramp. An
// entry count of 0 takes 2^(bits per pixel x planes) of the context (the
// screen for null), held to 256: a logical palette has no more entries.
std::vector<PALETTEENTRY> CreateSystemPalette(const gdi::Dc* dc, int entryCount);

}  // namespace tw
