// The locational read: links with an end point inside a query polygon (found
// through the current spatial index) or attached at a junction, filtered by
// type and at most once per read; and the builders of the query polygons.
//
// Query polygons run in the negative sense, as (x min, y min) -> (x min,
// y max) -> (x max, y max) -> (x max, y min). One read is open at a time; its
// state lives in the conversion's context.
#pragma once

#include <cstdint>
#include <vector>

#include "vectorizer/store/records.h"

namespace tw::vr {

struct VrQuadBucket;

struct VrPolyPoint {
    std::int32_t x, y;
    bool operator==(const VrPolyPoint&) const = default;
};

// Room a polygon buffer needs for any builder: 26 arc points and one more.
inline constexpr int VR_QUERY_POLYGON_ROOM = 27;

// Gives a record's two end points.
using VrEndPointFn = void (*)(VrRecord* record, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                              std::uint16_t* y2);

// Whether Point_in_polygon(x, y, polygon, count, -1) is nonzero, answered
// for most points of a strictly convex quadrilateral (every builder's
// polygon) by four cross products; points on an edge's line and other
// polygons take the full test. The polygon must outlive the test.
class VrPolygonTest {
public:
    void Set(const VrPolyPoint* polygon, int count);
    bool Inside(std::int32_t x, std::int32_t y) const;

private:
    const VrPolyPoint* polygon_ = nullptr;
    int count_ = 0;
    int turn_ = 0;              // sign of the quadrilateral's turns, 0 when the full test decides
    bool interior_ = false;     // the full test's answer inside it: true only in the negative sense
    // The quadrilateral's corners and edge vectors, taken once per polygon:
    // a read tests several points.
    std::int64_t ax_[4] = {}, ay_[4] = {}, ex_[4] = {}, ey_[4] = {};
};

struct VrLocReadState {
    int mode = 0;  // 0 closed, 1 region read, 2 topological read
    bool type_filter = false;
    std::uint16_t type_mask = 0;
    bool once_filter = false;
    std::uint16_t generation = 0;
    VrRecord* blob = nullptr;
    int position = 0;
    // The region read's bucket blocks in index order, the next block and slot.
    std::vector<VrQuadBucket*> blocks;
    std::size_t block = 0;
    int slot = 0;
    std::int32_t window[4] = {0, 0, 65535, 65535};  // x min, y min, x max, y max
    // The clipped query, ended by (-1, -1); grows as the clip needs.
    std::vector<VrPolyPoint> clipped;
    std::int16_t count = 0;
    std::int32_t box[4] = {0, 0, 0, 0};  // x min, y min, x max, y max
    VrPolygonTest test;                  // over clipped
    VrEndPointFn end_points = nullptr;
};

VrLocReadState& vrLocReadState();

// count > 0: a region read over polygon (count points); count 0: a
// topological read at blob. Closes a read still open.
void Open_locational_read(VrRecord* blob, const VrPolyPoint* polygon, std::int16_t count, int type_filter,
                          int once_filter, VrEndPointFn end_points);
VrRecord* Next_locational_read();
void Close_locational_read();
// The same on the state vrLocReadState() gives, for a caller that reads per
// record: finding the state costs more than a junction's read.
void Open_locational_read(VrLocReadState& s, VrRecord* blob, const VrPolyPoint* polygon, std::int16_t count,
                          int type_filter, int once_filter, VrEndPointFn end_points);
VrRecord* Next_locational_read(VrLocReadState& s);
void Close_locational_read(VrLocReadState& s);
void Set_locational_type_mask(std::uint16_t mask);

// Builders. The line and point builders write 4 points and a terminator
// (-1, -1); the arc builder 2B + 2 points, B in 1..12, and no terminator.
// end: nonzero the first end point, 0 the second.
void Line_end_search_region(const VrRecord* line, int end, VrPolyPoint* polygon, std::int16_t* count,
                            std::int16_t distance);
void Arc_end_search_region(const VrRecord* arc, int end, VrPolyPoint* polygon, std::int16_t* count,
                           std::int16_t distance);
void Point_search_region(std::int32_t x, std::int32_t y, VrPolyPoint* polygon, std::int16_t* count,
                         std::int16_t half_side);

// Clips to the current clipping window. Status 0: unchanged; 1 clipped; 2
// the polygon surrounds the window (its four corners); -1 nothing inside.
// The output ends with (-1, -1) after its out_count points.
int Clip_polygon(const VrPolyPoint* polygon, int count, std::int16_t orientation, std::vector<VrPolyPoint>& out,
                 std::int16_t* out_count);
void Set_clip_window(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax);
// 1 inside, 0 outside, -1 on a vertex or on an edge between opposite
// diagonal quadrants of the point (points on other edges count as inside).
int Point_in_polygon(std::int32_t x, std::int32_t y, const VrPolyPoint* polygon, int count,
                     std::int16_t orientation);
// -1 negative sense, 1 positive sense.
int Polygon_orientation(const VrPolyPoint* polygon, int count);

}  // namespace tw::vr
