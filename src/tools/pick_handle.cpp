#include "tools/pick_handle.h"

#include "entities/elem_list.h"

namespace tw::tools {

void CPickHandle::Hold(const CElemList& list, const CElement* e) {
    Clear();
    if (!e) return;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.GetAt(i) == e) {
            m_index = i;
            m_serial = e->m_serial;
            return;
        }
    }
}

void CPickHandle::Clear() {
    m_index = -1;
    m_serial = 0;
}

CElement* CPickHandle::Get(const CElemList& list) {
    if (m_index < 0) return nullptr;
    if (m_index < list.GetCount()) {
        CElement* e = list.GetAt(m_index);
        if (e && e->m_serial == m_serial) return e;
    }
    Clear();
    return nullptr;
}

}  // namespace tw::tools
