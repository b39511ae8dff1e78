// The crossings of a scan ray with the drawing's elements, kept sorted by x.
#pragma once

#include <vector>

#include "geometry/scan_crossing.h"

namespace tw {

class CCrossingList {
public:
    // Merges one element's crossings (ascending x) under owner; only the
    // directions +1 and -1 are taken, equal x go after those already there.
    void AddCrossings(int owner, int n, const ScanCrossing* crossings);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const ScanCrossing& GetAt(int i) const { return m_items[static_cast<std::size_t>(i)]; }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<ScanCrossing> m_items;
};

}  // namespace tw
