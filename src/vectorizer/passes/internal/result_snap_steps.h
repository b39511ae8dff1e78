// The steps of r2vSnap, each over the store's current object list; private
// to the snapping files and their tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rasterkit/rast_types.h"
#include "vectorizer/store/records.h"

namespace tw::vr {

// Plain layout: composed arcs closing to circles, nodes to blobs, junctions
// referencing the composed records instead of their members, the dashed-line
// pass (members deleted), reference counts mended, composed types folded.
void vrPromoteAlignments(int dashed_lines);

// One member of a composed record in the dash analysis, pixels.
struct VrDashSegment {
    std::int32_t x1, y1, x2, y2;
    std::int32_t length;
    std::int32_t gap;  // to the next segment
    std::int32_t run;  // length of its run; negated for a dash
};
// Analyses the members' segments of one composed owner (plain layout): the
// owner becomes dashed (class 1), or is replaced by solid and dashed pieces
// (class 255), or stays.
void vrAnalyseDashes(VrRecord* owner, std::vector<VrDashSegment>& segments);

// One reference entry of the rectify info.
struct VrReference {
    double origin_x, origin_y;  // pixels
    double angle;               // radians, y up
    gPoint* pitch_vertex;       // vertex 2k + 1: its y is the pitch in pixels
    std::int16_t dx, dy;        // direction in pixel axes (y down), 32767 scale
};
std::vector<VrReference> vrReferenceEntries(const gPgon* rectify);

// Extended layout.
void vrOrthoSnap(std::vector<VrReference>& refs, double ortho_tolerance, int ortho_use_width,
                 double grid_tolerance, int grid_use_width, int spacing_from_data);
void vrGridSnapLine(VrRecord* line, std::int32_t pitch, double grid_tolerance, int grid_use_width,
                    std::int32_t origin_x, std::int32_t origin_y, std::int16_t dx, std::int16_t dy);
void vrRectifyArcs();
// Nonzero: keep the composed records, delete their absorbed members. Zero:
// delete the composed records and free their members.
void vrComposedSegments(int composed_segments);

}  // namespace tw::vr
