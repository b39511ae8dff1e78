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

// Settings key "Colors" as the entity model reads it; the selection and
// guideline colour indices live in the palette (entities/pen_palette.h).
struct ColorSettings {
    int rasterColorMode = 0;
    int vectorColorMode = 0;   // the dimming switch: entities of other layers than the current one are dimmed
    int darkBackground = 0;    // as set now; the palette's scheme is the one of the start
};

inline constexpr int kHatchKinds = 16;
inline constexpr int kHatchMaxParams = 5;

// Parameter doubles of each hatch pattern kind (0 for kinds without a block).
int HatchParamCount(int kind);

// The entity layer's share of the program settings.
struct EntitySettings {
    ColorSettings colors;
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

// Draw bodies of the kinds drawn by the hatch painter and the measure-mark
// drawing (types 9 and 17), installed per type code. A kind without a body
// draws nothing and answers 0.
using DrawBody = std::function<int(CElement&, CDrawContext*)>;
void InstallDrawBody(std::int32_t type, DrawBody body);
int CallDrawBody(CElement& e, CDrawContext* ctx);
void ResetDrawBodies();

}  // namespace tw
