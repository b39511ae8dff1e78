// What the element code needs of the upper layers (document, view, settings),
// as values and small interfaces those layers install at start-up. Tests use
// the defaults or install fakes; each group has a reset.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "platform/gdi/log_font.h"
#include "platform/gdi/types.h"

namespace tw {

class CElement;
class CElemList;
struct CDrawContext;

// Settings key "Colors".
struct ColorSettings {
    int rasterColorMode = 0;
    int vectorColorMode = 0;   // not 0: elements of other layers than the current one are dimmed
    int selectionIndex = 4;
    int guidelineIndex = 12;
    int darkBackground = 0;
};

inline constexpr int kPaletteSize = 26;
using Palette = std::array<gdi::COLORREF, kPaletteSize>;

// The palette the view builds from the colour settings: 0-1 drawing colour,
// 2-13 red, green, blue, yellow, magenta, cyan in pairs, 14-15 background,
// 16-17 grey, 18-25 the dimmed colours of the pairs 0-1 .. 14-15.
Palette MakeDefaultPalette(bool dark);

inline constexpr int kHatchKinds = 16;
inline constexpr int kHatchMaxParams = 5;

// Parameter doubles of each hatch pattern kind (0 for kinds without a block).
int HatchParamCount(int kind);

// The entity layer's share of the program settings.
struct EntitySettings {
    ColorSettings colors;
    Palette palette = MakeDefaultPalette(false);
    // Current default parameter block of each hatch kind (settings key "HatchStyle").
    std::array<std::array<double, kHatchMaxParams>, kHatchKinds> hatchDefaults = DefaultHatchBlocks();
    double smallWidth = 5.0;
    double smallHeight = 5.0;
    // Point-mode search area ("PntMode"): 0 large, 1 medium, 2 small.
    int pointSearchArea = 1;

    static std::array<std::array<double, kHatchMaxParams>, kHatchKinds> DefaultHatchBlocks();
};

EntitySettings& GetEntitySettings();
void ResetEntitySettings();

// Draw bodies of the kinds whose drawing belongs to the view; the view
// installs one per type code. A kind without a body draws nothing and answers 0.
using DrawBody = std::function<int(CElement&, CDrawContext*)>;
void InstallDrawBody(std::int32_t type, DrawBody body);
int CallDrawBody(CElement& e, CDrawContext* ctx);
void ResetDrawBodies();

namespace gdi {
class Dc;
}

// The view's pen cache: sets the text colour and, when the pen's colour
// differs, selects a pen of the same style and width in that colour.
void SetPenColor(gdi::Dc& dc, gdi::COLORREF colour);

}  // namespace tw
