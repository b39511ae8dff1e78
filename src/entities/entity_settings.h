// Hands the settings values that the entity model reads (colours, hatch
// parameter blocks, small-element limits) to the entity layer's settings,
// and the angle step to the geometry's angle snap.
#pragma once

#include <array>

namespace tw {

// The parameter block of each hatch pattern kind (0-15, up to five values)
// from the 28 "HatchStyle" values; kinds without a block stay 0.
std::array<std::array<double, 5>, 16> HatchBlocksFromList(const double list[28]);

// Copies the current settings into tw::GetEntitySettings() and the angle
// step ("LineDeg") into SetLineDeg; run after the settings are read and
// after an Options dialog changed them. A point-mode search area outside
// 0-2 becomes 1.
void InstallEntitySettings();

}  // namespace tw
