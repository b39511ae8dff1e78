// The line tables as the entity model reads them: the line-type table, the
// program's line-width and dash tables (kept with the settings that fill
// them, settings/line_tables.h) and the attribute test of the pickers.
#pragma once

#include "settings/line_tables.h"

namespace tw {

// Line types 0-4 as GDI pen styles: PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT.
struct CLineTypeTable {
    static constexpr int kCount = 5;
    int count;
    int typeMap[kCount];
    int styleMap[kCount];

    CLineTypeTable() { Init(); }
    void Init();
    // The pen style of a line type; PS_SOLID for a type outside the table.
    int GetPenStyle(int type) const;
};

CLineTypeTable& LineTypeTable();
CLineWidthTable& LineWidthTable();
CDashTable& GetDashTable();
void ResetDashTable();
// Entry i of line type type; 0 outside the table.
double GetDashLength(int type, int i);

// Whether n entries of line types and widths all equal the first: 1 for
// one entry, 0 for none.
int AttributesAllSame(int n, const int* types, const int* widths);

}  // namespace tw
