// Lengths of the command and tool dialogs: sheet millimetres shown in a
// display unit as real lengths (the sheet length divided by the drawing
// scale), pixels at a resolution and without the scale.
#pragma once

namespace tw::dialogs {

// The active drawing's scale, numerator / denominator (1 without one).
double DocScaleRatio();
// Millimetres per unit: 1, 10, 1000, inch for 0-3; 0 for pixels.
double MmPerUnit(int unit, double inch);
// A sheet length in mm as shown in unit (0 mm, 1 cm, 2 m, 3 inch, 4 pixel at dpi).
double SheetToShown(double mm, int unit, double dpi, double inch);
// The inverse: a shown length back to sheet mm.
double ShownToSheet(double shown, int unit, double dpi, double inch);
// Rounded to three decimals as "%.3f" writes them (C locale).
double RoundTo3(double value);
// The limits of a length typed in unit, in that unit: GetUnitRange's
// millimetres (one pixel and a million pixels of the active drawing, the
// largest a real length) turned into the unit; in pixels 1 and 1000000.
void ShownLengthRange(int unit, double& smallest, double& largest);

}  // namespace tw::dialogs
