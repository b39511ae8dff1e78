// Plain data of the device-context layer: colours, points, rectangles and the
// numbered codes (raster operations, pen and brush styles, text alignment,
// device capabilities) with the values stored settings and callers rely on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tw::gdi {

// 0x00BBGGRR.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF c) { return std::uint8_t((c >> 16) & 0xFF); }

constexpr std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive, as for every filled shape of the layer.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    // In 64 bits, clamped to the 32-bit range: the corners of far-out shapes
    // sit at its ends, further apart than it holds.
    std::int32_t Width() const { return Clamp32(std::int64_t(right) - left); }
    std::int32_t Height() const { return Clamp32(std::int64_t(bottom) - top); }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Binary raster operations (SetROP2): how the pen combines with the pixels.
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Ternary raster operations of the blits (PatBlt, StretchDIBits).
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t PATINVERT = 0x005A0049;
inline constexpr std::uint32_t DSTINVERT = 0x00550009;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

// Pen styles; the low nibble is the dash pattern, the rest end cap, join and type.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
inline constexpr int PS_STYLE_MASK = 0x0000000F;
inline constexpr int PS_ENDCAP_ROUND = 0x00000000;
inline constexpr int PS_ENDCAP_SQUARE = 0x00000100;
inline constexpr int PS_ENDCAP_FLAT = 0x00000200;
inline constexpr int PS_ENDCAP_MASK = 0x00000F00;
inline constexpr int PS_JOIN_ROUND = 0x00000000;
inline constexpr int PS_JOIN_BEVEL = 0x00001000;
inline constexpr int PS_JOIN_MITER = 0x00002000;
inline constexpr int PS_JOIN_MASK = 0x0000F000;
inline constexpr int PS_COSMETIC = 0x00000000;
inline constexpr int PS_GEOMETRIC = 0x00010000;

// Width 0 (and any cosmetic pen) is one device pixel wide.
struct Pen {
    int style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// Brush styles and hatch kinds.
inline constexpr int BS_SOLID = 0;
inline constexpr int BS_NULL = 1;
inline constexpr int BS_HOLLOW = BS_NULL;
inline constexpr int BS_HATCHED = 2;
inline constexpr int BS_PATTERN = 3;
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// A pattern brush repeats an 8x8 one-bit pattern from the device origin:
// pattern[0] is the top row, bit 7 the leftmost pixel; a set bit is painted in
// the text colour, a clear bit in the background colour (as a monochrome
// pattern brush does). Hatch lines are painted in `color`, the gaps in the
// background colour when the background mode is OPAQUE.
struct Brush {
    int style = BS_SOLID;
    COLORREF color = 0xFFFFFF;
    int hatch = HS_HORIZONTAL;
    std::array<std::uint8_t, 8> pattern{};
    friend bool operator==(const Brush&, const Brush&) = default;

    static Brush Solid(COLORREF c) { return Brush{BS_SOLID, c, 0, {}}; }
    static Brush Null() { return Brush{BS_NULL, 0, 0, {}}; }
    static Brush Hatched(int hatch, COLORREF c) { return Brush{BS_HATCHED, c, hatch, {}}; }
    static Brush Pattern(const std::array<std::uint8_t, 8>& rows) { return Brush{BS_PATTERN, 0, 0, rows}; }
};

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Polygon fill modes.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

// A polygon region in device units: the closed polygon through the points,
// its inside by the fill mode (ALTERNATE: the even-odd rule). With counts the
// points are several closed polygons one after another, counts[i] points
// each, and the inside is that of all of them under the fill mode.
struct Region {
    std::vector<Point> points;
    int fillMode = ALTERNATE;
    std::vector<int> counts = {};  // empty: one polygon
    // The smallest rectangle (right and bottom exclusive) holding the polygons.
    Rect Bounds() const;
    // Point counts of the polygons, in order.
    std::vector<int> PolygonCounts() const;
    friend bool operator==(const Region&, const Region&) = default;
};

// The exclusive-or of two ALTERNATE regions (RGN_XOR): the even-odd inside of
// both sets of polygons together, so a region inside the other cuts a hole
// and an overlap stays empty.
Region CombineRgnXor(const Region& a, const Region& b);

// Text alignment flags (SetTextAlign); TA_BASELINE includes the TA_BOTTOM bit.
inline constexpr unsigned TA_NOUPDATECP = 0;
inline constexpr unsigned TA_UPDATECP = 1;
inline constexpr unsigned TA_LEFT = 0;
inline constexpr unsigned TA_RIGHT = 2;
inline constexpr unsigned TA_CENTER = 6;
inline constexpr unsigned TA_TOP = 0;
inline constexpr unsigned TA_BOTTOM = 8;
inline constexpr unsigned TA_BASELINE = 24;
inline constexpr unsigned TA_HORZ_MASK = 6;
inline constexpr unsigned TA_VERT_MASK = 24;

// GetDeviceCaps indices.
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;   // mm
inline constexpr int VERTSIZE = 6;   // mm
inline constexpr int HORZRES = 8;    // pixels
inline constexpr int VERTRES = 10;   // pixels
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;

// Device technologies (GetDeviceCaps TECHNOLOGY).
inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int DT_RASCAMERA = 3;
inline constexpr int DT_CHARSTREAM = 4;
inline constexpr int DT_METAFILE = 5;
inline constexpr int DT_DISPFILE = 6;

}  // namespace tw::gdi
