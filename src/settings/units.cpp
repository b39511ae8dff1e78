// Unit conversions rounded through six decimals, the paper table and helpers.
#include "settings/units.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/text/cp932.h"
#include "settings/settings.h"

namespace tw::settings {

namespace {

const char* const kUnitNames[5] = {"mm", "cm", "m", "inch", "pixel"};

// Every conversion goes through millimetres except where the documented table
// multiplies in another order; these follow the table cell by cell.
double Convert(int from, int to, double v, double r) {
    switch (to) {
    case kUnitMM:
        switch (from) {
        case kUnitMM: return v;
        case kUnitCM: return v * 10;
        case kUnitM: return v * 1000;
        case kUnitInch: return v * kMMPerInch;
        case kUnitPixel: return v / (r / kMMPerInch);
        }
        break;
    case kUnitCM:
        switch (from) {
        case kUnitMM: return v / 10;
        case kUnitCM: return v;
        case kUnitM: return v * 100;
        case kUnitInch: return v * kCMPerInch;
        case kUnitPixel: return v / (r * 10 / kMMPerInch);
        }
        break;
    case kUnitM:
        switch (from) {
        case kUnitMM: return v / 1000;
        case kUnitCM: return v / 100;
        case kUnitM: return v;
        case kUnitInch: return v * kMPerInch;
        case kUnitPixel: return v / (r * 1000 / kMMPerInch);
        }
        break;
    case kUnitInch:
        switch (from) {
        case kUnitMM: return v / kMMPerInch;
        case kUnitCM: return v * 10 / kMMPerInch;
        case kUnitM: return v * 1000 / kMMPerInch;
        case kUnitInch: return v;
        case kUnitPixel: return v / r;
        }
        break;
    case kUnitPixel:
        switch (from) {
        case kUnitMM: return v * (r / kMMPerInch);
        case kUnitCM: return r * (v * 10) / kMMPerInch;
        case kUnitM: return r * (v * 1000) / kMMPerInch;
        case kUnitInch: return v * r;
        case kUnitPixel: return v;
        }
        break;
    }
    return v;
}

}  // namespace

double UnitToMM(int from, double value, double dpi) { return RoundSixDecimals(Convert(from, kUnitMM, value, dpi)); }
double UnitToCM(int from, double value, double dpi) { return RoundSixDecimals(Convert(from, kUnitCM, value, dpi)); }
double UnitToM(int from, double value, double dpi) { return RoundSixDecimals(Convert(from, kUnitM, value, dpi)); }
double UnitToInch(int from, double value, double dpi) { return RoundSixDecimals(Convert(from, kUnitInch, value, dpi)); }
double UnitToPixel(int from, double value, double dpi) { return RoundSixDecimals(Convert(from, kUnitPixel, value, dpi)); }

double MMToCurUnit(double mm) {
    const Settings& s = CurrentSettings();
    switch (s.unit) {
    case kUnitCM: return UnitToCM(kUnitMM, mm, 0);
    case kUnitM: return UnitToM(kUnitMM, mm, 0);
    case kUnitInch: return UnitToInch(kUnitMM, mm, 0);
    case kUnitPixel: return UnitToPixel(kUnitMM, mm, s.dpi);
    default: return mm;
    }
}

double CurUnitToMM(double value) {
    const Settings& s = CurrentSettings();
    switch (s.unit) {
    case kUnitCM:
    case kUnitM:
    case kUnitInch: return UnitToMM(s.unit, value, 0);
    case kUnitPixel: return UnitToMM(kUnitPixel, value, s.dpi);
    default: return value;
    }
}

const char* UnitName(int unit) { return unit >= 0 && unit < 5 ? kUnitNames[unit] : ""; }
const char* GetCurUnitName() { return UnitName(CurrentSettings().unit); }

const PaperSize kPaperSizes[kPaperCount] = {
    {"A5", 210, 148},  {"A4", 297, 210},  {"A3", 420, 297},  {"A2", 594, 420},
    {"A1", 840, 594},  {"A0", 1188, 840}, {"B5", 257, 182},  {"B4", 364, 257},
    {"B3", 514, 364},  {"B2", 728, 514},  {"B1", 1028, 728}, {"B0", 1456, 1028},
};

int FindPaperSize(int longSide, int shortSide) {
    for (int i = 0; i < kPaperCount; ++i)
        if (std::abs(kPaperSizes[i].longSide - longSide) <= 1 && std::abs(kPaperSizes[i].shortSide - shortSide) <= 1)
            return i;
    return kUserPaper;
}

std::size_t FindLastCharMB(std::string_view s, char ch) {
    std::size_t found = std::string_view::npos;
    std::size_t i = 0;
    while (i < s.size()) {
        if (i > 0 && s[i] == ch) found = i;
        bool lead = text::IsLeadByte932(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
        i += lead ? 2 : 1;
    }
    return found;
}

std::uint32_t DibColorCount(std::uint32_t headerSize, std::uint16_t bitCount, std::uint32_t colorsUsed) {
    // Bitmaps of more than 8 bits per pixel carry no colour table (2^24 or
    // 2^32 entries would be read as one).
    if (bitCount > 8) return headerSize == 12 ? 0 : colorsUsed;
    if (headerSize != 12 && colorsUsed != 0) return colorsUsed;
    return 1u << bitCount;
}

std::uint32_t PaletteSize(std::uint32_t headerSize, std::uint16_t bitCount, std::uint32_t colorsUsed) {
    std::uint64_t n = DibColorCount(headerSize, bitCount, colorsUsed);
    std::uint64_t bytes = n * (headerSize == 12 ? 3 : 4);
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

}  // namespace tw::settings
