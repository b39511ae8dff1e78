// MAP-mode repair of a database: vector desegmentation over lines, polyline
// building (crossings prepared first, then topological chaining along the
// junctions and spatial chaining across small gaps) and spatial vector
// desegmentation. Plain layout throughout; widths in fifths of a pixel,
// angles as codes with a full turn of 2147483647.
#pragma once

#include <cstdint>

#include "vectorizer/store/database.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

// ---- the passes over a database (reports: "SOURCE\vrmapds") ----

VrDatabase* VrMapTopoDeseg(VrDatabase* db, const vrRecogParam* param);
void VrMapTopoDesegObject(VrObject* object, const vrRecogParam* param);
VrDatabase* VrMapBasic(VrDatabase* db, const vrRecogParam* param);
VrDatabase* VrMapTopoDesegPolyline(VrDatabase* db, const vrRecogParam* param);
void VrMapTopoDesegPolylineObject(VrObject* object, const vrRecogParam* param);
VrDatabase* vrMapSpatialDesegPolyline(VrDatabase* db, const vrRecogParam* param);
VrDatabase* VrMapSpatialDeseg(VrDatabase* db, const vrRecogParam* param);
// Bent-line reclassification over the first object container; no flag.
VrDatabase* VrMapReclassifyBends(VrDatabase* db);

// The allowed-width list of a parameter record's line-width classes: the
// low byte of each class up to the -1 end mark, then 255. Room for 10 bytes.
int vrMapAllowedWidths(const vrRecogParam* param, std::uint8_t* out);

// ---- polyline building ----

inline constexpr int VR_POLY_CHAIN_MAX = 100;
inline constexpr int VR_POLY_CANDIDATES_MAX = 30;

// Angle codes of the passes.
inline constexpr std::int32_t VR_ANGLE_20 = 119304647;
inline constexpr std::int32_t VR_ANGLE_30 = 178956970;
inline constexpr std::int32_t VR_ANGLE_100 = 596523235;
inline constexpr std::int32_t VR_ANGLE_150 = 894784852;
inline constexpr std::int32_t VR_ANGLE_160 = 954437176;

// The chain of one seed. header: polyline-shaped, the seed's end points,
// the chain's junctions, the summed point count (at most 32767).
struct VrPolyChain {
    VrRecord header;
    std::int16_t count;
    std::int16_t start_count;
    VrRecord* members[VR_POLY_CHAIN_MAX];
    std::int32_t flags[VR_POLY_CHAIN_MAX];  // 1: the member runs start to end along the chain
};

struct VrMapPolyPass {
    std::int16_t seed_type;
    std::uint16_t read_mask;
};

struct VrBestCandidate {
    VrRecord* record;
    std::int32_t angle;
    int ambiguous;
    int direction;  // 1: the candidate's start point is its end toward the chain
};

// gap 0: topological (through junctions); gap > 0: spatial (across gaps,
// through the current spatial index). Works on the store's current list.
void Build_map_polylines(std::int16_t gap, std::int16_t min_seed_ratio, std::int32_t angle_limit,
                         std::int32_t ambiguity_limit, const VrMapPolyPass& pass);
// Next record of the running scan whose point count over its whole-pixel
// width reaches the ratio. A record narrower than one whole pixel is no seed.
VrRecord* Next_polyline_seed(std::int16_t min_seed_ratio);
void Start_polyline_chain(VrRecord* seed, VrPolyChain* chain);
void Grow_polyline_chain(VrRecord* seed, VrPolyChain* chain, std::int16_t gap, std::int32_t angle_limit,
                         std::int32_t ambiguity_limit);
// The chain ends at link's end e_start (1: its start point) at junction j.
// 1 with the next link and its direction, else 2.
int Next_chain_link(VrRecord* j, VrRecord* link, int e_start, std::int16_t gap, const VrPolyChain* chain,
                    std::int32_t angle_limit, std::int32_t ambiguity_limit, VrRecord** next, int* direction);
// 1 best found, 2 nothing to read, 3 no acceptable candidate, 4 ambiguous.
int Best_link_candidate(VrRecord* j, VrRecord* link, int e_start, std::int16_t gap, const VrPolyChain* chain,
                        std::int32_t angle_limit, std::int32_t ambiguity_limit, VrBestCandidate* best);
VrRecord* Next_link_candidate(std::int16_t gap, VrRecord* j);
int Candidate_acceptable(VrRecord* link, int e_start, VrRecord* j, VrRecord* candidate, std::int16_t gap,
                         std::int32_t angle_limit, std::int32_t* angle, int* direction);
int Spatial_near_end(VrRecord* link, int e_start, VrRecord* candidate, int* direction);
int Topological_near_end(VrRecord* j, VrRecord* link, int e_start, VrRecord* candidate, int* direction);
void Keep_best_candidate(VrRecord* candidate, std::int32_t angle, std::int32_t ambiguity_limit, int direction,
                         std::int32_t ex, std::int32_t ey, VrBestCandidate* best, int* found);
int Wholly_nearer(VrRecord* a, int a_dir, VrRecord* b, int b_dir, std::int32_t ex, std::int32_t ey);
int In_polyline_chain(const VrPolyChain* chain, const VrRecord* link, const VrRecord* candidate);
void Make_map_polylines(VrPolyChain* chain, std::int16_t gap);
void Sub_chain_junctions(const VrPolyChain* chain, int first, int last, VrRecord* header);
VrRecord* Make_map_polyline(VrRecord* const* members, int n, const std::int32_t* flags, const VrRecord* header,
                            std::int16_t gap);
int Members_touch(const VrRecord* a, int fa, const VrRecord* b, int fb);
VrRecord* Get_blob_ref_corr_to_entity(VrRecord* j, VrRecord* e);
void Claim_link_for_owner(VrRecord* j, VrRecord* r, VrRecord* e);
// Returns the copy. A node among r's junctions becomes a blob in place.
VrRecord* Split_shared_link(VrRecord* j, VrRecord* r, VrRecord* e);
void Adopt_polyline_members(VrRecord* polyline, VrRecord* new_polyline);

// Links at a junction: a node counts as two.
int vrJunctionLinkCount(const VrRecord* j);

// ---- junction preparation ----

void Prepare_map_junctions(std::uint16_t read_mask, std::int32_t angle_limit, std::int32_t ambiguity_limit);
int Is_crossing_connector(VrRecord* line, std::int16_t* through_width);
int Corner_crossing(VrRecord* j, VrRecord* line, std::int32_t ex, std::int32_t ey, std::int32_t fx,
                    std::int32_t fy);
int Through_pair(VrRecord* j, VrRecord* line, double cos_limit, std::int32_t ex, std::int32_t ey, std::int32_t fx,
                 std::int32_t fy, std::int16_t* width, double* cosine);
double Side_cos_limit(const VrRecord* line);
int Straight_through_enough(double cosine, std::int16_t points);
void Direction_point_at(VrRecord* r, VrRecord* j, std::int32_t* x, std::int32_t* y);
double Cos_at_end(VrRecord* r, VrRecord* j, std::int32_t ex, std::int32_t ey, std::int32_t fx, std::int32_t fy);
void Pair_four_way_junction(VrRecord* j, std::int32_t angle_limit, std::int32_t ambiguity_limit);
int Pair_fits_line(VrRecord* s1, VrRecord* s2, std::int16_t* error);
int Opposite_link(VrRecord* j, VrRecord* link, int flag, VrRecord** opposite, int* opposite_flag);
int Separates_points(std::int32_t px, std::int32_t py, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                     std::int32_t by, std::int32_t cx, std::int32_t cy);
// Continuation of a link at its end (1: start).
void Set_continuations(VrRecord* a, int fa, VrRecord* b, int fb);

}  // namespace tw::vr
