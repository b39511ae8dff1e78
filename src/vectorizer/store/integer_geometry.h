// Integer geometry of the engine: coordinates are signed 32-bit, plain pixels
// or pixels x 1024 (the extended scale); direction vectors are unit vectors
// scaled to 32767.
#pragma once

#include <cstdint>

#include "geometry/point.h"

namespace tw::vr {

// The engine's single-precision angles (Angle_of_vector and the keys and
// limits read from it) compare with π and its multiples rounded to float.
inline constexpr float kPiFloat = static_cast<float>(kPi);
inline constexpr float kHalfPiFloat = static_cast<float>(kPi / 2);
inline constexpr float kThreeHalfPiFloat = static_cast<float>(3 * kPi / 2);
inline constexpr float kTwoPiFloat = static_cast<float>(2 * kPi);
static_assert(kPiFloat == 3.14159265f && kHalfPiFloat == 1.5707964f && kThreeHalfPiFloat == 4.712389f &&
              kTwoPiFloat == 6.2831855f && kTwoPiFloat == 2.0f * 3.14159265358979f);

// The one-pixel tolerance of the circle intersections: 1 for plain pixels,
// 1024 after the extended-integer conversion.
void V_Set_coord_scale(std::int32_t scale);

// Unit vector of (dx, dy) scaled to 32767; (0, 0) for a null vector.
void Direction_vector(std::int32_t dx, std::int32_t dy, std::int16_t* ux, std::int16_t* uy);

// 1 when (px, py) lies strictly on the positive side of the directed line
// from (x1, y1) to (x2, y2), else 0.
int Point_side_of_line(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2);

struct VrRecord;

// A point is in range when both coordinates lie in 0..67107840 (65535 x
// 1024). Operations that produce a point return 1 for a point in range, 2 for
// one out of range and 0 for none, unless stated otherwise. Rounded values
// are rounded half away from zero. Records are classed by the line-like
// (0x40a6) and arc-like (0x548) masks; bent lines (types 2 and 7) are
// line-like, so their centre and radius are read as a point and a direction.
inline constexpr std::int32_t VR_COORD_MAX = 67107840;

// Basic measures.
double Sqr_dist(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// 1 when (x1, y1) is strictly nearer to (x0, y0) than (x2, y2) is.
int Is_nearer(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// 1 when (px, py) lies in the box of the two corners, bounds included.
int Point_in_box(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                 std::int32_t y2);
// Direction of (x2 - x1, y2 - y1) in radians, 0..2π, single precision.
float Angle_of_vector(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// The same angle as a code with a full turn of 2147483647.
std::int32_t Angle_code(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// Turn in the positive sense from the direction (x0, y0) -> (x2, y2) to the
// direction (x0, y0) -> (x1, y1), in (0, 2π]; 0 when an end equals (x0, y0).
float Angle_between(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2);

// Projections and nearest points.
// Foot of (px, py) on the line through (lx, ly) with direction (dx, dy), truncated.
int Project_point_on_line(std::int32_t px, std::int32_t py, std::int32_t lx, std::int32_t ly, std::int32_t dx,
                          std::int32_t dy, std::int32_t* ox, std::int32_t* oy);
// The point of the circle nearest to P; 0 (outputs unwritten) when P is the centre.
int Point_toward(std::int32_t px, std::int32_t py, std::int32_t cx, std::int32_t cy, std::int32_t r,
                 std::int32_t* ox, std::int32_t* oy);
// Projection on a line-like record's line or an arc-like record's circle; 0 for other types.
int V_Project_on_record(std::int32_t px, std::int32_t py, const VrRecord* record, std::int32_t* ox,
                        std::int32_t* oy);
double Sqr_dist_to_line_pd(std::int32_t px, std::int32_t py, std::int32_t lx, std::int32_t ly, std::int32_t dx,
                           std::int32_t dy);
double Sqr_dist_to_line_through(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1,
                                std::int32_t x2, std::int32_t y2);
// r^2 when P is the centre.
double Sqr_dist_to_circle(std::int32_t px, std::int32_t py, std::int32_t cx, std::int32_t cy, std::int32_t r);
// Largest double for records that are neither line-like nor arc-like.
double V_Dist_to_record(std::int32_t px, std::int32_t py, const VrRecord* record);
// Square of the record's regression point count (0 without an accumulator).
double V_Regres_count_squared(const VrRecord* record);

// Measures against a record's ends and extent.
double V_Dist_to_end_at(std::int32_t px, std::int32_t py, const VrRecord* record, const VrRecord* junction);
double V_Dist_to_nearer_end(std::int32_t px, std::int32_t py, const VrRecord* record);
VrRecord* V_Nearer_end_junction(std::int32_t px, std::int32_t py, const VrRecord* record);
void V_Nearer_end_point(std::int32_t px, std::int32_t py, const VrRecord* record, std::int32_t* ox,
                        std::int32_t* oy);
int V_Point_within_record(std::int32_t px, std::int32_t py, const VrRecord* record);
int V_Point_within_line_extent(std::int32_t px, std::int32_t py, const VrRecord* record);
int V_Point_within_arc_extent(std::int32_t px, std::int32_t py, const VrRecord* arc);
// Extended-layout records: 1 when an end of one, projected on the other,
// lies in the box of the other's ends.
int V_Ends_touch_record(const VrRecord* r1, const VrRecord* r2);

// Intersections.
int Intersect_lines(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                    std::int32_t y3, std::int32_t x4, std::int32_t y4, std::int32_t* ox, std::int32_t* oy);
int Intersect_lines_pd(std::int32_t x1, std::int32_t y1, std::int32_t dx1, std::int32_t dy1, std::int32_t x2,
                       std::int32_t y2, std::int32_t dx2, std::int32_t dy2, std::int32_t* ox, std::int32_t* oy);
// 0 parallel, 2 (outputs unwritten) out of range, else 1.
int Intersect_line_pd_line(std::int32_t x1, std::int32_t y1, std::int32_t dx, std::int32_t dy, std::int32_t x3,
                           std::int32_t y3, std::int32_t x4, std::int32_t y4, std::int32_t* ox, std::int32_t* oy);
// 0 none; 1 or 2 touching (first output); 3 both in range, 4 one in range
// (the first output), 5 none in range.
int Intersect_line_circle(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t x1, std::int32_t y1,
                          std::int32_t x2, std::int32_t y2, std::int32_t* o1x, std::int32_t* o1y,
                          std::int32_t* o2x, std::int32_t* o2y);
// Touching within one pixel of the current coordinate scale gives 1 or 2;
// two crossings give 3 (both in range), 4 (one) or 5 (none).
int Intersect_line_pd_circle(std::int32_t lx, std::int32_t ly, std::int32_t dx, std::int32_t dy, std::int32_t cx,
                             std::int32_t cy, std::int32_t r, std::int32_t* o1x, std::int32_t* o1y,
                             std::int32_t* o2x, std::int32_t* o2y);
int Intersect_circles(std::int32_t c1x, std::int32_t c1y, std::int32_t r1, std::int32_t c2x, std::int32_t c2y,
                      std::int32_t r2, std::int32_t* o1x, std::int32_t* o1y, std::int32_t* o2x,
                      std::int32_t* o2y);
// Integer circle through three points; 0 when they are collinear.
int Circle_through_3_points_int(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                std::int32_t x3, std::int32_t y3, std::int32_t* cx, std::int32_t* cy,
                                std::int32_t* r);

// Crossings of records near a junction.
int V_Intersect_records(const VrRecord* junction, const VrRecord* r1, const VrRecord* r2, std::int32_t* ox,
                        std::int32_t* oy);
int V_Intersect_crossover(const VrRecord* junction, const VrRecord* record, const VrRecord* crossover,
                          std::int32_t* ox, std::int32_t* oy, VrRecord** part);
int V_Intersect_crossovers(const VrRecord* junction, const VrRecord* x1, const VrRecord* x2, std::int32_t* ox,
                           std::int32_t* oy, VrRecord** part1, VrRecord** part2);

// Centre lines: a point and a direction of a line running between two records.
int V_Meet_records(const VrRecord* r1, const VrRecord* r2, std::int32_t* ox, std::int32_t* oy, std::int16_t* ux,
                   std::int16_t* uy);
int Meet_lines(std::int32_t x1, std::int32_t y1, std::int32_t dx1, std::int32_t dy1, std::int32_t x2,
               std::int32_t y2, std::int32_t dx2, std::int32_t dy2, std::int32_t* ox, std::int32_t* oy,
               std::int16_t* ux, std::int16_t* uy);
int Meet_line_circle(std::int32_t lx, std::int32_t ly, std::int32_t dx, std::int32_t dy, std::int32_t cx,
                     std::int32_t cy, std::int32_t r, std::int32_t* ox, std::int32_t* oy, std::int16_t* ux,
                     std::int16_t* uy);
int Meet_circles(std::int32_t c1x, std::int32_t c1y, std::int32_t r1, std::int32_t c2x, std::int32_t c2y,
                 std::int32_t r2, std::int32_t* ox, std::int32_t* oy, std::int16_t* ux, std::int16_t* uy);

}  // namespace tw::vr
