// The element as its concrete kind, checked by type code first.
#pragma once

#include <cstdint>

#include "entities/element.h"

namespace tw {

// Null when e is null or of another type code.
template <class T>
const T* Kind(const CElement* e, std::int32_t type) {
    if (!e || e->GetType() != type) return nullptr;
    return dynamic_cast<const T*>(e);
}

template <class T>
T* Kind(CElement* e, std::int32_t type) {
    if (!e || e->GetType() != type) return nullptr;
    return dynamic_cast<T*>(e);
}

}  // namespace tw
