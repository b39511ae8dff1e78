// A tool's hold on an entity of the drawing between two inputs. Between two
// events an undo, a delete or a paste may free the entity or put another in
// its place, so the hold keeps the entity's list index and serial number
// (stamped anew on every append) and never hands out a pointer it has not
// checked against the list.
#pragma once

#include <cstdint>

namespace tw {
class CElement;
class CElemList;
}  // namespace tw

namespace tw::tools {

class CPickHandle {
public:
    // Holds e when it is an entry of list (a top-level one), else nothing.
    void Hold(const CElemList& list, const CElement* e);
    void Clear();
    bool IsHeld() const { return m_index >= 0; }
    // The held entity while its index is below the list's count and the
    // entity there still carries the serial; otherwise the pick is gone:
    // null, and the handle lets go.
    CElement* Get(const CElemList& list);
    // Both hold the same live entity.
    bool SameAs(const CPickHandle& other) const {
        return m_index >= 0 && m_index == other.m_index && m_serial == other.m_serial;
    }

private:
    int m_index = -1;
    std::int32_t m_serial = 0;
};

}  // namespace tw::tools
