// The program's colour palette with its pens and background brush
// (CPenPalette, filled by InitColorPalette at start-up), and the pen cache
// through which entity draws change pen colour and style.
#pragma once

#include <array>

#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
}

inline constexpr int kPaletteSize = 26;
using Palette = std::array<gdi::COLORREF, kPaletteSize>;

// Indices 0-15 are eight colours in pairs (drawing colour, red, green, blue,
// yellow, magenta, cyan, background), 16-17 grey, and 18 + c / 2 the dimmed
// form of colour c.
class CPenPalette {
public:
    CPenPalette() { Fill(false); }

    Palette m_colors{};
    gdi::COLORREF m_xorColor = 0;
    gdi::COLORREF m_background = 0;
    int m_nFeedbackIndex = 14;   // tools' XOR highlight of picked entities, picked raster
    int m_nRasterIndex = 0;
    int m_nSelectionIndex = 4;
    int m_nVectorIndex = 10;     // entities whose own index lies outside 0..16
    std::array<gdi::Pen, kPaletteSize> m_pens{};  // solid, width 1
    gdi::Pen m_xorPen;           // dotted, width 0: the rubber-band pen
    gdi::Brush m_backgroundBrush;
    int m_nGuidelineIndex = 12;

    // Colours, pens, brush and the five indices of the light or dark scheme.
    void Fill(bool dark);
    bool IsDark() const { return m_dark; }
    // The colour of an index; the vector colour for one outside the palette.
    gdi::COLORREF Color(int index) const;
    const gdi::Pen& GetPen(int index) const;

private:
    bool m_dark = false;
};

CPenPalette& GetPenPalette();

// Start-up: the scheme from the fifth number of the "Colors" setting
// (nonzero: dark background); missing or fewer than five numbers: light.
// A change of scheme takes effect at the next start.
void InitColorPalette();

// The pen cache: the colour, width and style of the pen the last entity
// draw selected. A pen is made only when one of them changes, or when the
// device context no longer holds the cached pen.
struct PenCache {
    gdi::COLORREF colour = 0;
    int width = 1;
    int style = gdi::PS_SOLID;
};
PenCache& GetPenCache();
// Sets the cache and selects the matching pen (the document draw's start).
void ResetPenCache(gdi::Dc& dc, gdi::COLORREF colour, int width, int style);

// Nothing when the colour is the cached one; else the text colour and a pen
// of the cached style and width in that colour.
void SetPenColor(gdi::Dc& dc, gdi::COLORREF colour);
// A pen of the line type's style and the width in device units: a width of 1
// is 0; a patterned style is drawn at width 0 only and keeps its pen whatever
// the width asked.
void SetPenStyle(gdi::Dc& dc, int lineType, int width);

}  // namespace tw
