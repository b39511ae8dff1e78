// The end-point index of a large junction hands the extension search every
// link the search could take, in the order the topological read gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "vectorizer/passes/internal/junction_link_index.h"
#include "vectorizer/store/locational_read.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

class JunctionLinkIndexTest : public VrTest {
protected:
    // What the topological read of j returns with the type mask.
    std::vector<VrRecord*> FullRead(VrRecord* j, std::uint16_t mask) {
        Set_locational_type_mask(mask);
        Open_locational_read(j, nullptr, 0, 1, 1, nullptr);
        std::vector<VrRecord*> out;
        while (VrRecord* r = Next_locational_read()) out.push_back(r);
        Close_locational_read();
        return out;
    }

    // Whether an end point of r lies in the strip (or near the bounds) and
    // passes the filter.
    static bool Wanted(const VrRecord* r, double ex, double ey, double ox, double oy, double w, double behind,
                       const VrStripFilter* f = nullptr) {
        const double len = std::hypot(ex - ox, ey - oy);
        const double ux = (ex - ox) / len, uy = (ey - oy) / len;
        const double length = std::abs(r->ends.p.x1 - r->ends.p.x2) + std::abs(r->ends.p.y1 - r->ends.p.y2);
        for (auto [x, y] : {std::pair<double, double>{r->ends.p.x1, r->ends.p.y1}, {r->ends.p.x2, r->ends.p.y2}}) {
            const double along = (x - ex) * ux + (y - ey) * uy;
            const double across = std::fabs(-(x - ex) * uy + (y - ey) * ux);
            const bool near_bound = x <= w || y <= w || x >= 65535 - w || y >= 65535 - w;
            if (!(across <= w && (along >= -behind || near_bound))) continue;
            if (!f) return true;
            const double off = f->dx == 0 && f->dy == 0
                                   ? std::hypot(x - f->lx, y - f->ly)
                                   : std::fabs(f->dx * (y - f->ly) - f->dy * (x - f->lx)) / std::hypot(f->dx, f->dy);
            const double to_o = std::fabs(x - ox) + std::fabs(y - oy);
            if (off <= f->near || (length > 0 && (to_o < f->reach * length || to_o >= 65536))) return true;
        }
        return false;
    }

    // A subsequence of the full read that misses nothing wanted.
    static void ExpectStrip(const std::vector<VrRecord*>& strip, const std::vector<VrRecord*>& all,
                            const std::function<bool(const VrRecord*)>& wanted) {
        auto it = all.begin();
        for (VrRecord* r : strip) {
            it = std::find(it, all.end(), r);
            ASSERT_NE(it, all.end()) << "out of order or not read at all";
            ++it;
        }
        for (VrRecord* r : all)
            if (wanted(r)) { EXPECT_NE(std::find(strip.begin(), strip.end(), r), strip.end()); }
    }
};

// A blob spread over a page (and one touching the coordinate bounds), with
// links of both types and many lengths, loops listed twice, and links that
// name another junction; random strips in every direction, plain and filtered.
TEST_F(JunctionLinkIndexTest, StripHoldsEveryLinkNearItInTheBlobsOrder) {
    std::mt19937 rng(7);
    for (int origin : {300, 0, 64735}) {
        VrRecord* j = Blob(origin + 400, origin + 400);
        VrRecord* other = Blob(origin + 5, origin + 5);
        std::uniform_int_distribution<int> at(origin, origin + 800), step(-12, 12), kind(0, 9);
        for (int i = 0; i < 600; ++i) {
            const int x = at(rng), y = at(rng);
            // Lengths of every class the reach tells apart, a few long.
            const int scale = i % 50 == 0 ? 40 : i % 10 == 0 ? 4 : 1;
            const int x2 = std::clamp(x + step(rng) * scale, 0, 65535);
            const int y2 = std::clamp(y + step(rng) * scale, 0, 65535);
            const int k = kind(rng);
            if (k == 0) {
                Link(VR_LINE, j, j, x, y, x2, y2);  // a loop: listed twice
            } else if (k == 1) {
                VrRecord* stray = Link(VR_LINE, other, other, x, y, x2, y2);
                V_Add_topo_ref(j, stray);  // listed by j without naming it
            } else {
                Link(k < 5 ? VR_BENT_LINE : VR_LINE, j, nullptr, x, y, x2, y2);
            }
        }
        ASSERT_GE(j->nlinks, VrJunctionLinkIndex::kMinLinks);
        VrJunctionLinkIndex index;
        std::size_t filtered = 0, plain = 0;
        for (std::uint16_t mask : {std::uint16_t{0x06}, vrTypeBit(VR_LINE)}) {
            const std::vector<VrRecord*> all = FullRead(j, mask);
            for (int q = 0; q < 200; ++q) {
                const int ex = at(rng), ey = at(rng);
                const int ox = std::clamp(ex + step(rng) * 5, 0, 65535), oy = std::clamp(ey + step(rng) * 5, 0, 65535);
                if (ex == ox && ey == oy) continue;
                const std::vector<VrRecord*>* strip = index.Strip(j, mask, ex, ey, ox, oy, 54, 8);
                ASSERT_NE(strip, nullptr);
                ExpectStrip(*strip, all, [&](const VrRecord* r) { return Wanted(r, ex, ey, ox, oy, 54, 8); });
                const std::size_t unfiltered = strip->size();
                // Filtered: a line through a point near the strip in any
                // direction (or none), and O sometimes far enough from the
                // whole junction for every link to pass the reach.
                const int dx = q % 7 == 0 ? 0 : step(rng) * 99, dy = q % 7 == 0 ? 0 : step(rng) * 99;
                const VrStripFilter f{at(rng), at(rng), dx, dy, 1.0 + q % 20, 11};
                const int fo_x = q % 9 == 0 ? 65535 - origin : ox, fo_y = q % 9 == 0 ? 65535 - origin : oy;
                strip = index.Strip(j, mask, ex, ey, fo_x, fo_y, 54, 8, &f);
                ASSERT_NE(strip, nullptr);
                ExpectStrip(*strip, all, [&](const VrRecord* r) { return Wanted(r, ex, ey, fo_x, fo_y, 54, 8, &f); });
                if (q % 9 != 0) filtered += strip->size(), plain += unfiltered;
            }
        }
        // The filter does narrow the strip.
        EXPECT_LT(filtered, plain * 2 / 3);
        EXPECT_TRUE(index.Strip(j, 0x06, 100, 100, 100, 100, 54, 8)->empty());
    }
}

TEST_F(JunctionLinkIndexTest, SmallJunctionsAndNodesAreReadDirectly) {
    VrRecord* j = Blob(100, 100);
    for (int i = 0; i < VrJunctionLinkIndex::kMinLinks - 1; ++i) Link(VR_LINE, j, nullptr, 100, 100, 100 + i, 50);
    VrJunctionLinkIndex index;
    EXPECT_EQ(index.Strip(j, 0x06, 100, 100, 100, 50, 54, 8), nullptr);
    EXPECT_EQ(index.Strip(Node(10, 10), 0x06, 100, 100, 100, 50, 54, 8), nullptr);
    EXPECT_EQ(index.Strip(nullptr, 0x06, 100, 100, 100, 50, 54, 8), nullptr);
}

}  // namespace
}  // namespace tw::vr::testing
