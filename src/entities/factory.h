// Making an element from its type code.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/element.h"

namespace tw {

// An empty element of the kind; null for any code not listed (17 included).
std::unique_ptr<CElement> CreateElement(std::int32_t type);

}  // namespace tw
