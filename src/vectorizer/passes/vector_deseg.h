// Vector desegmentation: straight chains grown from seed lines, link by link
// at both ends, topologically (gap 0) or across gaps found through the
// spatial index, with one VR_LINE_DS record laid over each accepted chain.
// Plain layout; lengths are traced point counts, widths fifths of a pixel.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"
#include "vectorizer/store/regression.h"

namespace tw::vr {

inline constexpr int VR_CHAIN_MAX = 100;

// The working record of one chain. header is link-shaped (type VR_LINE_DS):
// junctions, end points, width, line and an accumulator pointing at regres.
struct VrDesegChain {
    VrRecord header;
    VrRegres regres;
    std::int16_t count;
    std::int16_t start_count;  // members collected at the start side, seed included
    VrRecord* members[VR_CHAIN_MAX];
    std::int32_t flags[VR_CHAIN_MAX];  // 1: the member's first end point comes first
};

// The fit limit G of the extension search, kept in the conversion's context.
void Set_vec_fit_limit(std::int16_t limit);
std::int16_t Get_vec_fit_limit();

// seed_type: the seeds' record type; read_mask: types of candidates; gap:
// pixels, 0 topological; chain_min, seed_min: length over width ratios;
// map: 1 in the MAP passes (simple chains are refused).
void Deseg_vectors(std::int16_t seed_type, std::uint16_t read_mask, std::int16_t gap, std::int16_t chain_min,
                   std::int16_t seed_min, std::int32_t map);
void Build_vec_chain(VrRecord* seed, VrDesegChain* chain, std::int16_t gap);
// side 1 the chain's start, 0 its end. Null when no candidate qualifies.
VrRecord* Find_vec_extension(VrDesegChain* chain, int side, std::int16_t gap, VrRecord* last, std::uint16_t* nx,
                             std::uint16_t* ny, VrRegres* merged, VrLineFit* line);
// Whether a topological sweep (gap 0) with the store's list being object o
// alone could build no chain of three members: every seed refused, nothing
// changed.
bool No_chain_reaches_three(const VrObject* o, int seed_type, std::uint16_t read_mask);

// Whether directions u and v agree closely enough for the gap ratio q.
int Directions_agree(std::int16_t ux, std::int16_t uy, std::int16_t vx, std::int16_t vy, std::uint16_t q);

}  // namespace tw::vr
