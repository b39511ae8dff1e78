// Arc desegmentation: circular chains grown from seed arcs or bent lines, link
// by link at both ends, refitting the circle at every step, with one
// VR_ARC_DS, VR_CIRCLE_DS or VR_BENT_LINE_DS record laid over each accepted
// chain. Plain layout; lengths are point counts, widths fifths of a pixel,
// fit errors 1/256 pixel rms.
#pragma once

#include <cstdint>

#include "vectorizer/passes/arc_sectors.h"
#include "vectorizer/store/records.h"
#include "vectorizer/store/regression.h"

namespace tw::vr {

inline constexpr int VR_ARC_CHAIN_MAX = 100;

// The working record of one chain. header is arc-shaped (type VR_ARC):
// junctions, end points, the seed's width, the current fit's centre and
// radius, and an accumulator pointing at regres.
struct VrArcChainRecord {
    VrRecord header;
    VrRegres regres;
    std::int16_t count;
    std::int32_t circle_jump;
    std::int16_t start_count;  // members collected at the start side, seed included
    VrRecord* members[VR_ARC_CHAIN_MAX];
    std::int32_t flags[VR_ARC_CHAIN_MAX];  // 1: the member's first end point comes first
};

// The circle of the chain being grown; kept in the conversion's context.
struct VrArcState {
    std::int32_t cx, cy, r;
    std::uint32_t r2;
    double outer, inner;  // squared band limits (r + 100)^2, (r - 100)^2 or 0
    std::int32_t chord_limit;  // 64 r - 256
    float sweep;          // radians
};

VrArcState& vrArcState();
void Set_arc_state(const VrRecord* record);  // from its centre and radius
void Update_arc_state(const VrArcFit& circle);

// seed_type 3 (arcs) or 2 (bent lines); read_mask: candidate types; gap:
// pixels, 0 topological; chain_min, seed_min: length over width ratios.
void Deseg_arcs(std::int16_t seed_type, std::uint16_t read_mask, std::int16_t gap, std::int16_t chain_min,
                std::int16_t seed_min);
void Start_arc_chain(VrRecord* seed, VrArcChainRecord* chain);
void Process_arc_chain(VrRecord* seed, VrArcChainRecord* chain, std::int16_t seed_type, std::uint16_t read_mask,
                       std::int16_t gap, std::int16_t chain_min);
void Build_arc_chain(VrRecord* seed, VrArcChainRecord* chain, std::int16_t gap);
// side 1 the chain's start, 0 its end. Null when no candidate qualifies.
VrRecord* Find_arc_extension(VrArcChainRecord* chain, int side, std::int16_t gap, VrRecord* last,
                             VrPoint16* near_pt, VrPoint16* far_pt, VrRegres* merged, VrArcFit* circle);
// Unlinked unless link is set; then linked into the current object and owned by every member.
VrRecord* Make_arc_deseg_record(VrArcChainRecord* chain, std::int16_t seed_type, int link);
void Combine_arc_chain(VrArcChainRecord* chain);
void Drop_superseded_line_desegs(VrArcChainRecord* chain);

// The tests of the chain growth, against the current circle.
float Arc_sweep(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by);
std::int32_t Arc_fit_limit(int side, VrPoint16 far_pt, const VrArcChainRecord* chain, const VrArcFit& circle);
int Is_radial_member(const VrRecord* x, std::int32_t cx, std::int32_t cy);
int Circle_stable(const VrArcFit& old_circle, const VrRegres& old_regres, const VrArcFit& new_circle,
                  const VrRegres& new_regres, std::uint16_t width);
int Far_point_off_circle(const VrArcState& kept, std::int32_t chain_count, std::int32_t candidate_count,
                         VrPoint16 far_pt, std::uint16_t width);
int Circles_differ(const VrRecord* owner);
int Bent_chain_acceptable(std::int16_t seed_type, const VrArcChainRecord* chain);

// Arcs seeded from rows of three short lines; spatial passes only.
void Deseg_arcs_from_lines(std::int16_t gap);
// Its tests: a line 7 to 25 times longer than wide; the neighbour at an end
// (nonzero: the first) of a seed line, other than `other`, through the
// current index; the fit tolerance of a first member's width; whether a
// member's ends and base point lie within the tolerance of a circle.
int Three_line_slender(const VrRecord* line);
VrRecord* Three_line_neighbour(VrRecord* line, int end, const VrRecord* other);
std::int64_t Three_line_tolerance(std::uint16_t width);
int Three_line_on_circle(const VrRecord* member, std::int32_t cx, std::int32_t cy, std::int32_t r,
                         std::int64_t tolerance);

}  // namespace tw::vr
