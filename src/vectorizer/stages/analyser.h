// The analyzer: each chain's class from its stroke widths, with the section
// marks (bit 15 of step codes) where sections of nearly constant width begin
// and end, and the transition marks (bit 15 of step values) around them.
#pragma once

#include <cstdint>

#include "vectorizer/stages/tracer.h"
#include "vectorizer/store/recog_params.h"

namespace tw::vr {

inline constexpr std::uint16_t kVrStepMark = 0x8000;

// Class of a chain: bits 12-15 of its flag word.
inline int vrChainClass(const VrTraceChain* chain) { return chain->flags >> 12; }

// Changes only flag bits: the graph's chains, vertices and steps stay.
// Fatal report "VrAnalyzer - Insufficient memory".
VrTraceGraph* VrAnalyzer(VrTraceGraph* graph, const vrRecogParam& param);

}  // namespace tw::vr
