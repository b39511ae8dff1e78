// Builders for junction-processing tests: records in the extended layout,
// given in pixels and stored x 1024.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vectorizer/passes/junctions.h"
#include "vectorizer/passes/junctions_internal.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {

// Stored units per pixel. It must equal the scale set in the constructor, because P() multiplies
// by it.
constexpr std::int32_t K = 1024;

// Positions are passed to the builders in pixels and scaled by P(), while widths go through
// unscaled. Traced points are stored in whole pixels, unlike the ends.
class JuncTest : public VrTest {
public:
    // A test that opens a VrContext of its own sets the scale again there, as the random drawings
    // do.
    JuncTest() { V_Set_coord_scale(1024); }

    VrRecord* XBlob(double x, double y, int width = 20) {
        VrRecord* b = Blob(P(x), P(y), width);
        b->flags |= VR_FLAG_EXTENDED;
        return b;
    }

    VrRecord* XNode(double x, double y) {
        VrRecord* n = Node(P(x), P(y));
        n->flags |= VR_FLAG_EXTENDED;
        return n;
    }

    // Rounds to the nearest unit, so 99.7 px becomes 102093. The result must fit 32 bits, which
    // limits v to just under 2097152 px either way.
    static std::int32_t P(double v) { return static_cast<std::int32_t>(std::lround(v * K)); }

    // A line from (x1, y1) to (x2, y2) in pixels with n traced points.
    VrRecord* XLine(VrRecord* a, VrRecord* b, double x1, double y1, double x2, double y2, int width = 10,
                    int points = -1, int type = VR_LINE) {
        VrRecord* l = Link(type, a, b, 0, 0, 0, 0, width, 0);
        l->flags |= VR_FLAG_EXTENDED;
        l->ends.e = {P(x1), P(y1), P(x2), P(y2)};
        // Reads the ends, so it has to follow their assignment.
        V_Refresh_middle(l);
        l->regres = V_Create_regres();
        // A negative count means one point per pixel of length; an explicit 0 gives a line without
        // points.
        const int n = points >= 0 ? points : static_cast<int>(std::lround(std::hypot(x2 - x1, y2 - y1)));
        for (int i = 0; i < n; ++i) {
            // A single point goes to the middle, which also avoids dividing by zero.
            const double t = n > 1 ? double(i) / (n - 1) : 0.5;
            AddPoint(l, x1 + t * (x2 - x1), y1 + t * (y2 - y1));
        }
        l->pntlength = static_cast<std::uint16_t>(n);
        return l;
    }

    // An arc with centre (cx, cy) and radius r, running from start to end.
    VrRecord* XArc(VrRecord* a, VrRecord* b, double x1, double y1, double x2, double y2, double cx, double cy,
                   double r, int width = 10, int points = 30, int type = VR_ARC) {
        VrRecord* l = Link(type, a, b, 0, 0, 0, 0, width, points);
        l->flags |= VR_FLAG_EXTENDED;
        l->ends.e = {P(x1), P(y1), P(x2), P(y2)};
        // An arc keeps its centre where a line keeps its middle, and a radius in place of a
        // direction. The radius is taken as given, not derived from the ends.
        l->refx = P(cx);
        l->refy = P(cy);
        l->shape.radius = P(r);
        l->regres = V_Create_regres();
        // Traced points along the shorter way between the two ends.
        const double a1 = std::atan2(y1 - cy, x1 - cx);
        // The raw difference can go the long way round: from 170 to -170 degrees it is -340, and
        // adding a full turn gives 20. Equal ends, as on a circle, give 0, so all points fall at
        // the start angle.
        double span = std::atan2(y2 - cy, x2 - cx) - a1;
        if (span > M_PI) span -= 2 * M_PI;
        if (span < -M_PI) span += 2 * M_PI;
        for (int i = 0; i < points; ++i) {
            const double a = a1 + span * (points > 1 ? double(i) / (points - 1) : 0.5);
            AddPoint(l, cx + r * std::cos(a), cy + r * std::sin(a));
        }
        return l;
    }

    static void AddPoint(VrRecord* l, double x, double y) {
        // Negative coordinates are raised to 0 first, since the cast to unsigned would turn them
        // into huge values.
        Regres_add_point(l->regres, static_cast<unsigned>(std::lround(std::max(0.0, x))),
                         static_cast<unsigned>(std::lround(std::max(0.0, y))));
    }

    static void V_Refresh_middle(VrRecord* l) {
        // The sum is taken in 64 bits because two large 32-bit coordinates could overflow.
        l->refx = static_cast<std::int32_t>((std::int64_t{l->ends.e.x1} + l->ends.e.x2) / 2);
        l->refy = static_cast<std::int32_t>((std::int64_t{l->ends.e.y1} + l->ends.e.y2) / 2);
        std::int16_t ux, uy;
        // The vector runs from the second end back to the first, so a line drawn left to right
        // passes a negative x.
        Direction_vector(l->ends.e.x1 - l->ends.e.x2, l->ends.e.y1 - l->ends.e.y2, &ux, &uy);
        l->shape.dir = {ux, uy};
    }

    static std::pair<std::int32_t, std::int32_t> Start(const VrRecord* r) { return {r->ends.e.x1, r->ends.e.y1}; }
    static std::pair<std::int32_t, std::int32_t> End(const VrRecord* r) { return {r->ends.e.x2, r->ends.e.y2}; }
    static std::pair<std::int32_t, std::int32_t> Centre(const VrRecord* j) { return {j->cx, j->cy}; }
    // Uses the same rounding as the builders, so positions given as equal pixel values compare
    // equal exactly.
    static std::pair<std::int32_t, std::int32_t> Pt(double x, double y) { return {P(x), P(y)}; }

    // The pieces of a split record, first to last.
    static std::vector<VrRecord*> Pieces(const VrRecord* r) {
        std::vector<VrRecord*> out;
        // On a split record owners[0] leads to the first piece, whereas on a piece it names the
        // owner, which OwnedBy relies on. A null gives an empty list.
        for (VrRecord* p = r->owners[0]; p; p = p->next) out.push_back(p);
        return out;
    }

    // Records of a type that name r as owner, in chain order.
    std::vector<VrRecord*> OwnedBy(int type, VrRecord* r) {
        std::vector<VrRecord*> out;
        for (VrRecord* p : Scan(vrTypeBit(type)))
            if (p->owners[0] == r) out.push_back(p);
        return out;
    }

    int Count(int type) { return static_cast<int>(Scan(vrTypeBit(type)).size()); }

    // Returns a reference, so tests can empty the tables before a step and read them after it.
    JpState& State() { return jpState(); }
};

}  // namespace tw::vr::testing
