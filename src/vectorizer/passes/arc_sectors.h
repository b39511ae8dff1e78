// Sector tests of the arc chains: whether a candidate lies ahead of a chain's
// end around the chain's centre, and which of its ends joins the chain (near)
// and which becomes the chain's new end (far). Plain layout.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"

namespace tw::vr {

struct VrPoint16 {
    std::uint16_t x, y;
    bool operator==(const VrPoint16&) const = default;
};

// chain: an arc-shaped header (centre refx, refy; first and second end point).
// side 1 the chain's start (E its first end point), 0 its end. 1 when x may
// extend the chain there, with near and far set; other candidate types are
// internal error 62.
int Get_near_and_far_points(const VrRecord* chain, const VrRecord* x, int side, VrPoint16* near_pt,
                            VrPoint16* far_pt);
int Case_of_zero_points_in_sector(const VrRecord* chain, const VrRecord* x, int side, VrPoint16* near_pt,
                                  VrPoint16* far_pt);
int Case_of_one_point_in_sector(const VrRecord* chain, const VrRecord* x, int side, int first_inside,
                                VrPoint16* near_pt, VrPoint16* far_pt);
// How many of x's end points lie beyond E (0 .. 2), in the order x1, x2.
int Points_beyond_end(const VrRecord* chain, int side, const VrRecord* x, VrPoint16* first, VrPoint16* second);
// near = a unless b is strictly nearer to r.
void Near_far_by_distance(VrPoint16 r, VrPoint16 a, VrPoint16 b, VrPoint16* near_pt, VrPoint16* far_pt);
// Crossings of x's arc with the radial lines through E and through O.
void Arc_crossings_at_ends(VrPoint16 e, VrPoint16 o, std::int32_t cx, std::int32_t cy, const VrRecord* x,
                           int* ne, VrPoint16 e_points[2], int* no, VrPoint16 o_points[2]);
// Crossings of x's circle with the line through p and q that lie in x's sector.
int arc_intersect_points_line(const VrRecord* x, VrPoint16 p, VrPoint16 q, VrPoint16 out[2]);

}  // namespace tw::vr
