// The palette, its start-up scheme and the pen cache.
#include "entities/pen_palette.h"

#include <cstdio>
#include <string>

#include "entities/line_tables.h"
#include "platform/gdi/dc.h"
#include "settings/settings.h"

namespace tw {

namespace {

using gdi::RGB;

// Position carries the meaning, so both tables must keep the same order. The dimmed form of colour
// 4, green, is entry 18 + 4 / 2 = 20, here RGB(204, 255, 204).
constexpr gdi::COLORREF kLight[kPaletteSize] = {
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 0, 0),     RGB(255, 0, 0),     RGB(0, 255, 0),
    RGB(0, 255, 0),     RGB(0, 0, 255),     RGB(0, 0, 255),     RGB(255, 255, 0),   RGB(255, 255, 0),
    RGB(255, 0, 255),   RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(128, 128, 128), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 204, 204),
    RGB(204, 255, 204), RGB(204, 236, 255), RGB(255, 255, 204), RGB(255, 204, 255), RGB(204, 255, 255),
    RGB(192, 192, 192)};

// Differs from the light table in the drawing colour (0, 1), the background pair (14, 15) and the
// dimmed entries from 18 up; the hues and greys between them are the same.
constexpr gdi::COLORREF kDark[kPaletteSize] = {
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 0, 0),     RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(0, 255, 0),     RGB(0, 0, 255),     RGB(0, 0, 255),     RGB(255, 255, 0), RGB(255, 255, 0),
    RGB(255, 0, 255),   RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(0, 255, 255), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(128, 128, 128), RGB(128, 128, 128), RGB(128, 128, 128), RGB(168, 0, 33),
    RGB(0, 128, 0),     RGB(0, 51, 102),    RGB(191, 191, 0),   RGB(102, 0, 102), RGB(0, 153, 153),
    RGB(80, 80, 80)};

}  // namespace

void CPenPalette::Fill(bool dark) {
    m_dark = dark;
    const gdi::COLORREF* table = dark ? kDark : kLight;
    for (int i = 0; i < kPaletteSize; ++i) {
        m_colors[static_cast<std::size_t>(i)] = table[i];
        m_pens[static_cast<std::size_t>(i)] = gdi::Pen{gdi::PS_SOLID, 1, table[i]};
    }
    m_xorColor = RGB(255, 0, 0);
    // The same value as entries 14 and 15 of the table chosen above. It must be set before the
    // brush below, and m_xorColor before m_xorPen, because those are built from the members.
    m_background = dark ? RGB(0, 0, 0) : RGB(255, 255, 255);
    m_nFeedbackIndex = 14;
    m_nRasterIndex = 0;
    m_nSelectionIndex = 4;
    m_nGuidelineIndex = 12;
    m_nVectorIndex = 10;
    m_xorPen = gdi::Pen{gdi::PS_DOT, 0, m_xorColor};
    m_backgroundBrush = gdi::Brush::Solid(m_background);
}

gdi::COLORREF CPenPalette::Color(int index) const {
    if (index < 0 || index >= kPaletteSize) index = m_nVectorIndex;
    // m_nVectorIndex is a public member and may itself be out of range, so 10 is the last resort.
    // With the index set by Fill, Color(40) gives entry 10, magenta.
    if (index < 0 || index >= kPaletteSize) index = 10;
    return m_colors[static_cast<std::size_t>(index)];
}

const gdi::Pen& CPenPalette::GetPen(int index) const {
    if (index < 0 || index >= kPaletteSize) index = m_nVectorIndex;
    if (index < 0 || index >= kPaletteSize) index = 10;
    return m_pens[static_cast<std::size_t>(index)];
}

CPenPalette& GetPenPalette() {
    static CPenPalette palette;
    return palette;
}

void InitColorPalette() {
    const std::string text = settings::ReadSetting(settings::kSettingsSection, "Colors").substr(0, 50);
    int v[5] = {0, 0, 0, 0, 0};
    // All five numbers must parse before the fifth counts: "0,0,0,0,1" gives the dark scheme,
    // "1,1" the light one. The first four have no other effect.
    const bool five = std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5;
    GetPenPalette().Fill(five && v[4] != 0);
}

PenCache& GetPenCache() {
    thread_local PenCache cache;  // describes the pen of the Dc this thread draws with
    return cache;
}

void ResetPenCache(gdi::Dc& dc, gdi::COLORREF colour, int width, int style) {
    PenCache& k = GetPenCache();
    // The cache takes colour, width, style, but the pen below takes style, width, colour; mind the
    // order when editing either.
    k = PenCache{colour, width, style};
    dc.SelectPen(gdi::Pen{style, width, colour});
}

namespace {

// Whether the device context still holds the pen the cache describes; a
// pen selected by other code (or another device context) makes it stale.
bool CacheHolds(const gdi::Dc& dc) {
    const PenCache& k = GetPenCache();
    return dc.GetCurrentPen() == gdi::Pen{k.style, k.width, k.colour};
}

}  // namespace

void SetPenColor(gdi::Dc& dc, gdi::COLORREF colour) {
    PenCache& k = GetPenCache();
    if (colour == k.colour && CacheHolds(dc)) return;
    k.colour = colour;
    dc.SetTextColor(colour);
    dc.SelectPen(gdi::Pen{k.style, k.width, colour});
}

void SetPenStyle(gdi::Dc& dc, int lineType, int width) {
    PenCache& k = GetPenCache();
    // Done before the comparison below, so a request for 1 matches a solid pen cached with width 0
    // and selects nothing new.
    if (width == 1) width = 0;
    const int style = LineTypeTable().GetPenStyle(lineType);
    // Taken before k changes: CacheHolds compares the device's pen with the cache, so after the
    // new style is stored it would be testing against the wanted pen, not the last one.
    const bool holds = CacheHolds(dc);
    if (style != gdi::PS_SOLID) {
        if (style == k.style && holds) return;
        width = 0;  // patterned pens are drawn at width 0 only
    } else if (width == k.width && style == k.style && holds) {
        return;
    }
    k.style = style;
    k.width = width;
    dc.SelectPen(gdi::Pen{style, width, k.colour});
}

}  // namespace tw
