// The settings values of the entity model, from the program-wide settings.
#include "entities/entity_settings.h"

#include "entities/pen_palette.h"
#include "entities/services.h"
#include "geometry/angle_snap.h"
#include "settings/settings.h"

namespace tw {

// Unpacks the flat hatch list into one zero-filled row per pattern kind, then copies that table
// with the colour, size and search settings into the shared entity settings. InstallEntitySettings
// writes through references, so whoever next asks GetEntitySettings or GetPenPalette sees the new
// values.
std::array<std::array<double, 5>, 16> HatchBlocksFromList(const double v[28]) {
    std::array<std::array<double, 5>, 16> b{};
    b[1] = {v[0], v[1]};
    b[2] = {v[2], v[3], v[4], v[5]};
    // The last two values trade places: list positions 6, 7 and 8 fill slots 0, 2 and 1. Kinds 10
    // and 14 are packed the same way.
    b[3] = {v[6], v[8], v[7]};
    b[8] = {v[9], v[10]};
    b[10] = {v[11], v[13], v[12]};
    b[12] = {v[14], v[15], v[16], v[17], v[18]};
    b[13] = {v[19], v[20], v[21], v[22], v[23]};
    b[14] = {v[24], v[26], v[25]};
    b[15] = {v[27]};
    return b;
}

void InstallEntitySettings() {
    const settings::Settings& s = settings::CurrentSettings();
    EntitySettings& e = GetEntitySettings();
    e.colors.rasterColorMode = s.colors[0];
    e.colors.vectorColorMode = s.colors[1];
    e.colors.darkBackground = s.colors[4];
    // The palette's colours stay those of the start; only its indices follow.
    CPenPalette& palette = GetPenPalette();
    palette.m_nSelectionIndex = s.colors[2];
    palette.m_nGuidelineIndex = s.colors[3];
    const auto blocks = HatchBlocksFromList(s.hatch);
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < 5; ++i) e.hatchDefaults[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = blocks[k][i];
    e.smallWidth = s.speckleWidth;
    e.smallHeight = s.speckleHeight;
    const int area = s.pointMode.searchSize;
    e.pointSearchArea = area >= 0 && area <= 2 ? area : 1;
    SetLineDeg(s.lineDeg);
}

}  // namespace tw
