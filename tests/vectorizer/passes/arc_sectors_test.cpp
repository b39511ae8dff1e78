#include <gtest/gtest.h>

#include <cmath>

#include "vectorizer/passes/arc_sectors.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

// Angles are counter-clockwise from the x axis with y up; an arc runs in that
// sense from its second end point to its first. The chain sits on the circle
// of radius 100 about (200, 200) from 0 (its second end, O) to 90 degrees
// (its first end, E); the start side grows beyond 90 degrees.
VrPoint16 At(double degrees, double r = 100, double cx = 200, double cy = 200) {
    const double t = degrees * M_PI / 180;
    return {static_cast<std::uint16_t>(std::lround(cx + r * std::cos(t))),
            static_cast<std::uint16_t>(std::lround(cy + r * std::sin(t)))};
}

VrRecord Shape(int type, VrPoint16 first, VrPoint16 second, int cx = 200, int cy = 200, int r = 100) {
    VrRecord h{};
    h.flags = static_cast<std::uint16_t>(type << 12);
    h.ends.p = {first.x, first.y, second.x, second.y};
    h.refx = cx;
    h.refy = cy;
    h.shape.radius = r;
    return h;
}

class ArcSectorTest : public VrTest {};

TEST_F(ArcSectorTest, NearAndFarPointsOfTheCandidates) {
    const VrRecord chain = Shape(VR_ARC, At(90), At(0));
    struct Case {
        const char* what;
        VrRecord x;
        int result;
        VrPoint16 near_pt, far_pt;
    } cases[] = {
        {"straight, both ends as far from E: X1 is near", Shape(VR_LINE, {190, 290}, {190, 310}), 1, {190, 290},
         {190, 310}},
        {"straight, pointing back along the chain", Shape(VR_LINE, {200, 300}, {250, 290}), 0, {}, {}},
        {"arc wholly inside the sector, by distance from E", Shape(VR_ARC, At(30), At(60)), 1, At(60), At(30)},
        {"arc with no end inside and one end beyond E", Shape(VR_ARC, At(120), At(-30)), 1, At(120), At(-30)},
        {"arc with one end inside near E, nothing beyond", Shape(VR_ARC, At(80), At(-30)), 1, At(80), At(-30)},
        {"arc with one end inside nearer O, nothing beyond", Shape(VR_ARC, At(10), At(-30)), 0, {}, {}},
    };
    for (const Case& c : cases) {
        VrPoint16 n{}, f{};
        EXPECT_EQ(Get_near_and_far_points(&chain, &c.x, 1, &n, &f), c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(n, c.near_pt) << c.what;
            EXPECT_EQ(f, c.far_pt) << c.what;
        }
    }
}

TEST_F(ArcSectorTest, TheEndSideMirrorsTheStartSide) {
    const VrRecord chain = Shape(VR_ARC, At(90), At(0));
    VrPoint16 n{}, f{};
    // Beyond O (below 0 degrees) is ahead at the end side, behind at the start side.
    const VrRecord line = Shape(VR_LINE, {300, 200}, {299, 180});
    EXPECT_EQ(Get_near_and_far_points(&chain, &line, 0, &n, &f), 1);
    EXPECT_EQ(n, (VrPoint16{300, 200}));
    EXPECT_EQ(Get_near_and_far_points(&chain, &line, 1, &n, &f), 0);
}

TEST_F(ArcSectorTest, ACircleTouchingTheRadialLineThroughECountsOneCrossing) {
    // Centre (230, 300), radius 30: it touches the line x = 200 at E = (200, 300),
    // which lies in its sector (from 90 through 180 to 270 degrees).
    const VrRecord x = Shape(VR_ARC, {230, 270}, {230, 330}, 230, 300, 30);
    VrPoint16 out[2]{};
    EXPECT_EQ(arc_intersect_points_line(&x, {200, 300}, {200, 200}, out), 1);
    EXPECT_EQ(out[0], (VrPoint16{200, 300}));
    // The same circle with the sector turned away has no crossing.
    const VrRecord away = Shape(VR_ARC, {230, 330}, {230, 270}, 230, 300, 30);
    EXPECT_EQ(arc_intersect_points_line(&away, {200, 300}, {200, 200}, out), 0);
}

TEST_F(ArcSectorTest, BeyondEndAndNearFarByDistance) {
    const VrRecord chain = Shape(VR_ARC, At(90), At(0));
    const VrRecord x = Shape(VR_ARC, At(150), At(120));
    VrPoint16 a{}, b{};
    EXPECT_EQ(Points_beyond_end(&chain, 1, &x, &a, &b), 2);
    EXPECT_EQ(a, At(150));
    EXPECT_EQ(b, At(120));
    EXPECT_EQ(Points_beyond_end(&chain, 0, &x, &a, &b), 0);
    VrPoint16 n{}, f{};
    Near_far_by_distance({0, 0}, {3, 4}, {4, 3}, &n, &f);  // a tie keeps the first
    EXPECT_EQ(n, (VrPoint16{3, 4}));
    Near_far_by_distance({0, 0}, {3, 4}, {1, 1}, &n, &f);
    EXPECT_EQ(n, (VrPoint16{1, 1}));
    EXPECT_EQ(f, (VrPoint16{3, 4}));
}

TEST_F(ArcSectorTest, OtherCandidateTypesAreAnInternalError) {
    const VrRecord chain = Shape(VR_ARC, At(90), At(0));
    const VrRecord x = Shape(VR_CIRCLE, At(150), At(120));
    VrPoint16 n{}, f{};
    EXPECT_THROW(Get_near_and_far_points(&chain, &x, 1, &n, &f), VrFatalError);
    EXPECT_NE(LogText().find("Get_near_and_far_points() : Internal Error 62"), std::string::npos);
}

}  // namespace
}  // namespace tw::vr::testing
