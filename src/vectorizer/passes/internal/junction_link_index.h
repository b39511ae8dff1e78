// The links of large junctions indexed by their end points, for the
// topological extension search of vector desegmentation. Private to the
// passes and their tests.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vectorizer/store/records.h"

namespace tw::vr {

// Valid while the junctions' link lists, and the end points, junctions and
// types of their links, stay as they were when a junction was first asked
// about (one sweep of topological chaining changes none of them).
class VrJunctionLinkIndex {
public:
    // Smaller junctions are read link by link.
    static constexpr int kMinLinks = 64;

    // The links the topological read of blob j returns (those referencing j
    // with a type in mask, each once, in the blob's order) that have an end
    // point within half_width of the line through E and O and no more than
    // behind pixels behind E, or within half_width of the line and of the
    // 16-bit coordinate bounds. Null when j is not a blob of kMinLinks links
    // or more; empty when E == O.
    const std::vector<VrRecord*>* Strip(VrRecord* j, std::uint16_t mask, std::int32_t ex, std::int32_t ey,
                                        std::int32_t ox, std::int32_t oy, double half_width, double behind);

private:
    struct Grid {
        std::uint16_t mask = 0;
        std::int32_t x0 = 0, y0 = 0, cell = 16, cols = 0, rows = 0;
        std::vector<VrRecord*> links;        // in the blob's order
        std::vector<std::int32_t> first;     // per cell, into items; one past the last cell too
        std::vector<std::int32_t> items;     // indices into links
        std::vector<std::uint32_t> stamps;   // per link: the query that took it last
    };
    void Build(Grid& g, VrRecord* j, std::uint16_t mask);
    // Takes the links of the cells meeting the box cut by the half-planes
    // a x + b y <= c.
    void Collect(Grid& g, const double (*planes)[3], int count);

    std::unordered_map<const VrRecord*, Grid> grids_;
    std::vector<std::int32_t> taken_;
    std::vector<VrRecord*> result_;
    std::uint32_t query_ = 0;
};

}  // namespace tw::vr
