// The links of large junctions indexed by their end points, for the
// topological extension search of vector desegmentation. Private to the
// passes and their tests.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vectorizer/store/records.h"

namespace tw::vr {

// A further test on the end point P of a link r of length
// len = |x1 - x2| + |y1 - y2|: P lies within near of the line through
// (lx, ly) along (dx, dy) (of that point for a null direction), or len is
// not 0 and |P - O| (in |dx| + |dy|) is below reach * len or 65536 or more.
struct VrStripFilter {
    std::int32_t lx, ly, dx, dy;
    double near;
    std::int32_t reach;
};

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
    // 16-bit coordinate bounds; with a filter, that end point passes it too.
    // Null when j is not a blob of kMinLinks links or more; empty when E == O.
    const std::vector<VrRecord*>* Strip(VrRecord* j, std::uint16_t mask, std::int32_t ex, std::int32_t ey,
                                        std::int32_t ox, std::int32_t oy, double half_width, double behind,
                                        const VrStripFilter* filter = nullptr);

private:
    // A grid of cells over end points, each cell listing its links in the
    // blob's order.
    struct Cells {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, cell = 8, cols = 0, rows = 0;
        std::vector<std::int32_t> first;  // per cell, into items; one past the last cell too
        std::vector<std::int32_t> items;  // indices into the junction's links
    };
    struct Grid {
        std::uint16_t mask = 0;
        std::vector<VrRecord*> links;  // in the blob's order
        Cells all;
        // The links of length 2^k to 2^(k+1) - 1, by k; links of length 0
        // only in all.
        std::vector<std::pair<int, Cells>> lengths;
        std::vector<std::uint64_t> taken;  // a bit per link: taken by the current query
    };
    void Build(Grid& g, VrRecord* j, std::uint16_t mask);
    static void Fill(Cells& c, const std::vector<VrPlainEnds>& ends, const std::vector<std::int32_t>& subset);
    // Takes the links of the cells meeting the box cut by the half-planes
    // a x + b y <= c.
    void Collect(Grid& g, const Cells& c, const double (*planes)[3], int count);

    std::unordered_map<const VrRecord*, Grid> grids_;
    std::vector<VrRecord*> result_;
    std::int32_t lowest_ = 0, highest_ = -1;  // the taken links' range
};

}  // namespace tw::vr
