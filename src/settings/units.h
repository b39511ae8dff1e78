// Display units and their conversions, the standard paper sizes, and small
// shared helpers for multibyte strings and bitmap headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "geometry/point.h"

namespace tw::settings {

enum Unit { kUnitMM = 0, kUnitCM = 1, kUnitM = 2, kUnitInch = 3, kUnitPixel = 4 };

// The documented factors (not 25.4).
inline constexpr double kMMPerInch = 25.399999;
inline constexpr double kCMPerInch = 2.5399999;
inline constexpr double kMPerInch = 0.025399999;

// value in unit `from` (0 mm, 1 cm, 2 m, 3 inch, 4 pixel at dpi dots per inch)
// converted to the target unit and rounded to six decimals; a unit code
// outside 0-4 leaves the value unchanged (then rounded).
double UnitToMM(int from, double value, double dpi);
double UnitToCM(int from, double value, double dpi);
double UnitToM(int from, double value, double dpi);
double UnitToInch(int from, double value, double dpi);
double UnitToPixel(int from, double value, double dpi);

// Between millimetres and the display unit of the settings; pixels at the
// default resolution of the settings (never the document's).
double MMToCurUnit(double mm);
double CurUnitToMM(double value);
const char* GetCurUnitName();
const char* UnitName(int unit);  // "" outside 0-4

struct PaperSize {
    const char* name;
    int longSide;
    int shortSide;
};
inline constexpr int kPaperCount = 12;
inline constexpr int kUserPaper = 12;
extern const PaperSize kPaperSizes[kPaperCount];

// The first standard sheet within 1 mm on both sides; 12 when none.
int FindPaperSize(int longSide, int shortSide);

// Position of the last occurrence of ch in a code page 932 string, stepping by
// whole characters; npos when absent. The first character is never reported.
std::size_t FindLastCharMB(std::string_view s, char ch);

// Colour-table entries and bytes of a bitmap header as stored in a file:
// headerSize 12 is the core header.
std::uint32_t DibColorCount(std::uint32_t headerSize, std::uint16_t bitCount, std::uint32_t colorsUsed);
std::uint32_t PaletteSize(std::uint32_t headerSize, std::uint16_t bitCount, std::uint32_t colorsUsed);

}  // namespace tw::settings
