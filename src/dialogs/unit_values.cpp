/*
 * Converts lengths between sheet millimetres and the values dialogs display, and supplies their
 * rounding and limits. Real units go through MmPerUnit and the drawing scale, while pixels depend
 * on the resolution alone.
 */
#include "dialogs/unit_values.h"

#include <charconv>

#include "settings/active_document.h"
#include "settings/units.h"

namespace tw::dialogs {

double DocScaleRatio() {
    int num = 1, den = 1;
    settings::GetDocScale(num, den);
    return num > 0 && den > 0 ? static_cast<double>(num) / den : 1.0;
}

double MmPerUnit(int unit, double inch) {
    switch (unit) {
    case settings::kUnitCM: return 10.0;
    case settings::kUnitM: return 1000.0;
    case settings::kUnitInch: return inch;
    case settings::kUnitPixel: return 0.0;
    default: return 1.0;
    }
}

double SheetToShown(double mm, int unit, double dpi, double inch) {
    if (unit == settings::kUnitPixel) return mm * dpi / 25.4;
    // At a scale of 1/100, 50 mm on the sheet shown in metres is 50 / 1000 / 0.01 = 5.
    return mm / MmPerUnit(unit, inch) / DocScaleRatio();
}

double ShownToSheet(double shown, int unit, double dpi, double inch) {
    // A resolution of 0 would divide by zero, so the value then passes unchanged.
    if (unit == settings::kUnitPixel) return dpi > 0 ? shown / (dpi / 25.4) : shown;
    return shown * MmPerUnit(unit, inch) * DocScaleRatio();
}

double RoundTo3(double value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    // A number too long for the buffer comes back unrounded.
    if (ec != std::errc()) return value;
    double back = value;
    std::from_chars(buf, end, back);
    return back;
}

void ShownLengthRange(int unit, double& smallest, double& largest) {
    if (unit == settings::kUnitPixel) {
        smallest = 1;
        largest = 1000000;
        return;
    }
    settings::GetUnitRange(unit, smallest, largest, 200.0);
    smallest /= MmPerUnit(unit, settings::kMMPerInch);
    largest /= MmPerUnit(unit, settings::kMMPerInch);
}

}  // namespace tw::dialogs
