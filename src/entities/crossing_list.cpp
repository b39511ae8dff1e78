// Sorted crossing list.
#include "entities/crossing_list.h"

namespace tw {

void CCrossingList::AddCrossings(int owner, int n, const ScanCrossing* crossings) {
    // The cursor never moves back between crossings, so input out of ascending x would land after
    // larger values already passed and break the order.
    std::size_t cursor = 0;
    for (int i = 0; i < n; ++i) {
        ScanCrossing c = crossings[i];
        if (c.direction != 1 && c.direction != -1) continue;
        c.owner = owner;
        while (cursor < m_items.size() && !(m_items[cursor].x > c.x)) ++cursor;
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(cursor), c);
        ++cursor;
    }
}

}  // namespace tw
