// The line-width table and its width classing.
#include "entities/line_width_table.h"

namespace {
// Sorts a line width into one of sixteen classes, using thresholds that Init places halfway
// between neighbouring widths.
constexpr double kDefaultWidths[CLineWidthTable::kCount] = {0.15, 0.3, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5,
                                                            3.0,  3.5, 4.0, 4.5,  5.0, 6.0, 7.0, 8.0};
}

void CLineWidthTable::Init() {
    count = kCount;
    for (int i = 0; i < kCount; ++i) widths[i] = kDefaultWidths[i];
    for (int i = 0; i < kCount - 1; ++i) thresholds[i] = (widths[i] + widths[i + 1]) / 2;
    maximum = 20.0;
}

int CLineWidthTable::IndexOf(double width) const {
    // By default 0.5 and 0.75 meet at 0.625: a width of 0.6 is class 2, 0.625 itself class 3.
    for (int i = 0; i < kCount - 1; ++i)
        if (width < thresholds[i]) return i;
    return kCount - 1;
}

CLineWidthTable& LineWidthTable() {
    static CLineWidthTable table;
    return table;
}
