/*
 * Exercises the pass that joins arcs and bent lines meeting at junctions into one composite
 * record, and the limits at which it refuses a candidate. Test pictures are built by placing blobs
 * on a circle and tracing arcs between neighbours, so the expected centre and radius are known
 * beforehand. Some tests run the whole pass through Deseg_arcs and read the outcome back by record
 * type and ownership. Others drive single steps: they start a chain with Seed, then ask for an
 * extension, a fit limit or a full build. Those steps share the state behind vrArcState() and the
 * locational type mask, so both are set before a search for an extension.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vectorizer/passes/arc_deseg.h"
#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/deseg_fixture.h"

namespace tw::vr::testing {
namespace {

constexpr double kDeg = M_PI / 180;

// Arcs run counter-clockwise (y up) from their second end point to their first.
class DesegArcTest : public DesegTest {
protected:
    // Rounds to the nearest pixel, so a point can lie up to about 0.7 px off the true circle;
    // X(300, 100, 45) is 371 for an exact 370.71.
    static int X(double cx, double r, double deg) { return static_cast<int>(std::lround(cx + r * std::cos(deg * kDeg))); }
    static int Y(double cy, double r, double deg) { return static_cast<int>(std::lround(cy + r * std::sin(deg * kDeg))); }

    // Blobs at the given angles of a circle, arcs between neighbours.
    std::vector<VrRecord*> Ring(int cx, int cy, int r, std::vector<double> degrees, bool closed, int type = VR_ARC) {
        std::vector<VrRecord*> blobs, arcs;
        for (double d : degrees) blobs.push_back(Blob(X(cx, r, d), Y(cy, r, d)));
        // A closed ring has as many arcs as blobs, an open one has one fewer: eight angles closed
        // give eight arcs, three angles open give two.
        const std::size_t n = closed ? degrees.size() : degrees.size() - 1;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (i + 1) % degrees.size();
            // The closing arc of a ring wraps to blob 0, whose angle is raised by a full turn so
            // that a0 stays above a1. With 0 to 315 in steps of 45, the last arc runs between 360
            // and 315 rather than between 0 and 315.
            const double a1 = degrees[i], a0 = closed && k == 0 ? degrees[0] + 360 : degrees[k];
            // The blob at the larger angle goes first, which makes it the arc's start junction;
            // tests rely on this when they pick a junction through start.
            arcs.push_back(TracedArc(blobs[k], blobs[i], cx, cy, r, a0 * kDeg, a1 * kDeg, type));
        }
        return arcs;
    }

    // A chain holding the seed only, with the seed's circle as the current one.
    void Seed(VrRecord* s, VrArcChainRecord* c) {
        Set_arc_state(s);
        Start_arc_chain(s, c);
        // The sweep is read from the chain header's end points, so the chain has to be started
        // before this.
        vrArcState().sweep = Arc_sweep(c->header.ends.p.x1, c->header.ends.p.y1, c->header.ends.p.x2,
                                       c->header.ends.p.y2);
    }
};

TEST_F(DesegArcTest, ACircleOfEightArcsBecomesOneCircleRecord) {
    const std::vector<VrRecord*> arcs = Ring(300, 300, 100, {0, 45, 90, 135, 180, 225, 270, 315}, true);
    Deseg_arcs(3, 0x0e, 0, 10, 3);
    const std::vector<VrRecord*> circles = OfType(VR_CIRCLE_DS);
    ASSERT_EQ(circles.size(), 1u);
    VrRecord* c = circles[0];
    // A closed chain ends at the junction where it began.
    EXPECT_EQ(c->start, c->end);
    EXPECT_NEAR(c->refx, 300, 1);
    EXPECT_NEAR(c->refy, 300, 1);
    EXPECT_NEAR(c->shape.radius, 100, 1);
    EXPECT_TRUE(OfType(VR_ARC_DS).empty());
    for (VrRecord* a : arcs) {
        EXPECT_EQ(Owners(a), std::vector<VrRecord*>{c});
        EXPECT_EQ(vrOwnership(a), 1);
    }
    EXPECT_TRUE(Check().empty());
}

TEST_F(DesegArcTest, SeedsNeedARadiusOfSixteen) {
    for (int r : {15, 16}) {
        const std::vector<VrRecord*> arcs = Ring(100 + 100 * r, 100, r, {0, 90, 180}, false);
        Deseg_arcs(3, 0x0e, 0, 10, 3);
        EXPECT_EQ(OfType(VR_ARC_DS).size(), r == 16 ? 1u : 0u) << r;
        // Retyping the arcs and any composite keeps them out of the arc counts for the next
        // radius, since the store is not emptied between rounds.
        for (VrRecord* a : arcs) V_Change_record_type(a, VR_LINE);
        for (VrRecord* d : OfType(VR_ARC_DS)) V_Change_record_type(d, VR_LINE_DS);
    }
}

TEST_F(DesegArcTest, AMergedCountAbove32767StopsTheSide) {
    const std::vector<VrRecord*> arcs = Ring(300, 300, 100, {0, 30, 60}, false);
    VrRecord* seed = arcs[0];
    // A second arc on the circle at the seed's start junction, listed before the other one there.
    VrRecord* j = seed->start;
    VrRecord* huge = TracedArc(Blob(X(300, 100, 55), Y(300, 100, 55)), j, 300, 300, 100, 55 * kDeg, 30 * kDeg);
    // Removing and adding the reference again moves arcs[1] to the end of the junction's list, so
    // the search meets huge before it.
    V_Remove_topo_references(j, arcs[1]);
    V_Add_topo_ref(j, arcs[1]);
    ASSERT_EQ(Refs(j), (std::vector<VrRecord*>{arcs[0], huge, arcs[1]}));
    huge->regres->n = 10;  // a poor fit, so the other one is taken
    Set_locational_type_mask(0x0e);
    VrArcChainRecord c{};
    Seed(seed, &c);
    VrPoint16 n{}, f{};
    VrRegres merged;
    VrArcFit circle{};
    EXPECT_EQ(Find_arc_extension(&c, 1, 0, seed, &n, &f, &merged, &circle), arcs[1]);
    // The two counts now add up to 32768, one too many. The result is null although arcs[1] would
    // still fit, so an overflow ends the search on this side instead of skipping to the next
    // candidate.
    huge->regres->n = 32767 - seed->regres->n + 1;
    EXPECT_EQ(Find_arc_extension(&c, 1, 0, seed, &n, &f, &merged, &circle), nullptr);
    // A sum of exactly 32767 is still accepted.
    huge->regres->n = 32767 - seed->regres->n;
    EXPECT_NE(Find_arc_extension(&c, 1, 0, seed, &n, &f, &merged, &circle), nullptr);
}

// Between 32 and 720 px the limit rises linearly from 256 to 512. The half circle of radius 100 is
// about 314 px long, giving 256 + 256 * (314 - 32) / 688, cut to 360.
TEST_F(DesegArcTest, FitLimitGrowsWithTheArcLength) {
    VrArcChainRecord c{};
    VrRecord* seed = TracedArc(nullptr, nullptr, 300, 300, 100, 0, -1 * kDeg);
    Seed(seed, &c);
    // The chain's second end is at (400, 300); the far point runs round the circle.
    struct Case {
        int r;
        double degrees;
        std::int32_t limit;
    } cases[] = {
        {100, 180, 360},     // a half circle of radius 100
        {400, 103.2, 512},   // 720 px and more
        {100, 18, 256},      // 32 px and less
        {100, 270, 0},       // beyond a half turn the base rises
    };
    for (const Case& k : cases) {
        VrRecord chain = c.header;
        // Puts the chain's second end at angle 0 of this case's circle, so the arc length up to
        // the far point is the radius times the case's angle.
        vrSetEndPoint(&chain, 300 + k.r, 300);
        c.header = chain;
        const VrPoint16 far{static_cast<std::uint16_t>(X(300, k.r, k.degrees)),
                            static_cast<std::uint16_t>(Y(300, k.r, k.degrees))};
        const std::int32_t limit = Arc_fit_limit(1, far, &c, VrArcFit{300, 300, k.r});
        // A limit of zero in the table marks a case with only a lower bound: 270 degrees at radius
        // 100 is about 471 px, for which the linear rule alone would give about 419.
        if (k.limit)
            EXPECT_EQ(limit, k.limit) << k.r << " " << k.degrees;
        else
            EXPECT_GT(limit, 256 + (512 - 256) * (3 * M_PI / 2 * 100 - 32) / 688) << "a higher base";
    }
}

TEST_F(DesegArcTest, ARadialLineIsNeverPartOfTheChain) {
    const std::vector<VrRecord*> arcs = Ring(300, 300, 100, {0, 40, 80}, false);
    // A line leaving the circle radially at the chain's start junction.
    VrRecord* j = arcs[1]->start;
    VrRecord* radial = Traced(j, Blob(X(300, 150, 80), Y(300, 150, 80)), X(300, 100, 80), Y(300, 100, 80),
                              X(300, 150, 80), Y(300, 150, 80));
    // Both ends of the line lie on the 80 degree ray, at 100 and 150 from the centre. Lines can be
    // taken under mask 0x0e, as the fallback test below shows, so it is the direction that keeps
    // this one out.
    EXPECT_EQ(Is_radial_member(radial, 300, 300), 1);
    EXPECT_EQ(Is_radial_member(arcs[0], 300, 300), 0);
    Deseg_arcs(3, 0x0e, 0, 10, 3);
    ASSERT_EQ(OfType(VR_ARC_DS).size(), 1u);
    EXPECT_TRUE(Owners(radial).empty());
    EXPECT_EQ(Owners(arcs[0]).size(), 1u);
    EXPECT_EQ(Owners(arcs[1]).size(), 1u);
}

TEST_F(DesegArcTest, AStraightChainOfBentLinesIsABentLineRecord) {
    // Radius 5000: the three pieces sag by about two pixels over 300.
    const std::vector<VrRecord*> bends = Ring(300, 5100, 5000, {-90 - 1.72, -90 - 0.57, -90 + 0.57, -90 + 1.72},
                                              false, VR_BENT_LINE);
    Deseg_arcs(2, 0x0e, 0, 10, 3);
    // Sag over the whole chain is about 300 * 300 / (8 * 5000) = 2.25 px, flat enough for a bent
    // line; the second chain turns through 90 degrees at radius 200 and sags about 59 px.
    const std::vector<VrRecord*> out = OfType(VR_BENT_LINE_DS);
    ASSERT_EQ(out.size(), 1u);
    for (VrRecord* b : bends) EXPECT_EQ(Owners(b), std::vector<VrRecord*>{out[0]});

    // Sharper pieces stay an arc.
    const std::vector<VrRecord*> round = Ring(300, 600, 200, {-120, -90, -60, -30}, false, VR_BENT_LINE);
    Deseg_arcs(2, 0x0e, 0, 10, 3);
    ASSERT_EQ(OfType(VR_ARC_DS).size(), 1u);
    EXPECT_EQ(Owners(round[0]), OfType(VR_ARC_DS));
}

TEST_F(DesegArcTest, ACentreThatMovesFartherThanTheSeedRadiusFallsBackToTheSeed) {
    // The seed's record says radius 50 about (200, 200); its pixels, like the
    // neighbour's, lie on the circle of radius 50 about (300, 200).
    VrRecord* s0 = Blob(X(200, 50, 100), Y(200, 50, 100));
    VrRecord* s1 = Blob(X(200, 50, 80), Y(200, 50, 80));
    VrRecord* seed = TracedArc(s0, s1, 300, 200, 50, 170 * kDeg, 150 * kDeg);
    // Only the end points and centre are overwritten. The regression sums gathered while tracing
    // still describe the circle about (300, 200), and this mismatch is what makes the fitted
    // centre jump.
    vrSetStartPoint(seed, X(200, 50, 100), Y(200, 50, 100));
    vrSetEndPoint(seed, X(200, 50, 80), Y(200, 50, 80));
    seed->refx = 200;
    seed->refy = 200;
    VrRecord* next = Traced(s0, Blob(X(200, 50, 105), Y(200, 50, 105)), X(200, 50, 100), Y(200, 50, 100),
                            X(200, 50, 105), Y(200, 50, 105));
    // Replaces the line's own sums with 60 points from 180 to 239 degrees on the circle about
    // (300, 200), so merging them with the seed's pulls the fit there.
    Regres_clear(next->regres);
    for (int i = 0; i < 60; ++i) {
        const double t = (180 + i) * kDeg;
        Regres_add_point(next->regres, static_cast<unsigned>(X(300, 50, 180 + i)), static_cast<unsigned>(Y(200, 50, 180 + i)));
        (void)t;
    }
    next->pntlength = 60;

    Set_locational_type_mask(0x0e);
    VrArcChainRecord c{};
    Seed(seed, &c);
    VrPoint16 n{}, f{};
    VrRegres merged;
    VrArcFit circle{};
    // The search itself accepts the neighbour although the centre moves about 100 px, twice the
    // seed's radius; the check on that movement shows only in the result of Build_arc_chain.
    ASSERT_EQ(Find_arc_extension(&c, 1, 0, seed, &n, &f, &merged, &circle), next) << "taken while growing";
    EXPECT_GT(std::hypot(circle.cx - 200, circle.cy - 200), 50);

    Seed(seed, &c);
    Build_arc_chain(seed, &c, 0);
    EXPECT_EQ(c.count, 1) << "back to the seed alone";
    EXPECT_EQ(vrArcState().cx, 200);
    EXPECT_EQ(vrArcState().r, 50);
    // A chain that fell back to its seed alone leaves no composite record, and the neighbour stays
    // without an owner.
    Deseg_arcs(3, 0x0e, 0, 10, 3);
    EXPECT_TRUE(OfType(VR_ARC_DS).empty());
    EXPECT_TRUE(Owners(next).empty());
}

TEST_F(DesegArcTest, CircleStabilityAndTheFarPoint) {
    VrRegres ro{}, rn{};
    ro.n = 100;
    rn.n = 150;
    struct Case {
        std::int32_t old_r, new_r;
        std::uint16_t width;
        int stable;
    } cases[] = {
        {20, 21, 10, 1},    // small against the width, within a pixel
        {100, 101, 10, 1},  // one apart
        {100, 150, 10, 1},  // 50 / 100 = 0 <= 0.2
        {100, 250, 10, 0},  // 150 / 100 = 1 > 0.2
        {20, 20, 4, 0},     // narrower than a pixel: not stable (w / 5 would be 0)
        {20, 20, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Circle_stable({0, 0, k.old_r}, ro, {0, 0, k.new_r}, rn, k.width), k.stable)
            << k.old_r << " " << k.new_r << " " << k.width;

    VrArcState kept{};
    kept.cx = 0;
    kept.cy = 0;
    kept.r = 100;
    // x = 30 / 100: off when more than the width value (in fifths) from the circle.
    EXPECT_EQ(Far_point_off_circle(kept, 100, 30, {111, 0}, 10), 1);
    // The far point is on the x axis, so its distance from the circle is x - 100: 11 is over the
    // limit of 10, while exactly 10 still counts as on the circle.
    EXPECT_EQ(Far_point_off_circle(kept, 100, 30, {110, 0}, 10), 0);
    // x below 0.1: the width in pixels.
    EXPECT_EQ(Far_point_off_circle(kept, 100, 5, {103, 0}, 10), 1);
    // At a ratio of 50 / 100 even a point 200 px off the circle is not reported.
    EXPECT_EQ(Far_point_off_circle(kept, 100, 50, {300, 0}, 10), 0);
}

TEST_F(DesegArcTest, TheSameRecordsOnEveryRun) {
    auto run = [this] {
        // Each run empties the store first, so the second does not pick up records of the first.
        for (VrRecord* r : Scan(0x7fff)) V_Delete_record(r);
        Ring(300, 300, 100, {0, 45, 90, 135, 180, 225, 270, 315}, true);
        Ring(600, 300, 80, {-30, 10, 50, 90}, false);
        Deseg_arcs(3, 0x0e, 0, 10, 3);
        std::string s;
        // The text follows scan order, so a change in the order of the records fails the
        // comparison just as a changed centre or radius does.
        for (VrRecord* r : Scan(0x7fff & ~1))
            s += std::to_string(vrType(r)) + ":" + std::to_string(r->refx) + "," + std::to_string(r->refy) + "," +
                 std::to_string(r->shape.radius) + ";";
        return s;
    };
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace tw::vr::testing
