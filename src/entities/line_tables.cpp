// The line tables of the running program.
#include "entities/line_tables.h"

#include "platform/gdi/types.h"
#include "settings/settings.h"

namespace tw {

// Gives access to the shared line tables: the line-type table is a static built on first use,
// while widths and dashes are fetched from the current settings at each call. A pen style is found
// through two maps, type to slot and slot to style.
void CLineTypeTable::Init() {
    count = kCount;
    for (int i = 0; i < kCount; ++i) typeMap[i] = styleMap[i] = i;
}

int CLineTypeTable::GetPenStyle(int type) const {
    if (type < 0 || type >= kCount) return gdi::PS_SOLID;
    // The slot is checked as well, since the maps are public and writable.
    const int i = typeMap[type];
    return i >= 0 && i < kCount ? styleMap[i] : gdi::PS_SOLID;
}

CLineTypeTable& LineTypeTable() {
    static CLineTypeTable table;
    return table;
}

CLineWidthTable& LineWidthTable() { return settings::CurrentSettings().lineWidths; }
CDashTable& GetDashTable() { return settings::CurrentSettings().dashes; }
void ResetDashTable() { GetDashTable().Init(); }

double GetDashLength(int type, int i) {
    if (type < 0 || type >= CDashTable::kTypes || i < 0 || i >= CDashTable::kEntries) return 0.0;
    return GetDashTable().Get(type, i);
}

int AttributesAllSame(int n, const int* types, const int* widths) {
    if (n <= 0 || !types || !widths) return 0;
    for (int i = 1; i < n; ++i)
        if (types[i] != types[0] || widths[i] != widths[0]) return 0;
    return 1;
}

}  // namespace tw
