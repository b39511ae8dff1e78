#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "vectorizer/passes/bend_reclassify.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

// Coordinates of the cases are given about an origin at (200, 200), y up.
constexpr int kO = 200;

class BendTest : public VrTest {
protected:
    // The bent line from S (0, 0) to T (10, -10) about (0, -10), with a line
    // from S to (-100, 0) and one from T to `t_line`.
    VrRecord* Corner(bool from_t_to_s = false, int tx = 10, int ty = -110) {
        s_ = Blob(kO, kO);
        t_ = Blob(kO + 10, kO - 10);
        bend_ = from_t_to_s ? Link(VR_BENT_LINE, t_, s_, kO + 10, kO - 10, kO, kO)
                            : Link(VR_BENT_LINE, s_, t_, kO, kO, kO + 10, kO - 10);
        bend_->refx = kO;
        bend_->refy = kO - 10;
        bend_->shape.radius = 10;
        Link(VR_LINE, s_, Blob(kO - 100, kO), kO, kO, kO - 100, kO);
        Link(VR_LINE, t_, Blob(kO + tx, kO + ty), kO + 10, kO - 10, kO + tx, kO + ty);
        return bend_;
    }

    VrRecord* s_ = nullptr;
    VrRecord* t_ = nullptr;
    VrRecord* bend_ = nullptr;
};

TEST_F(BendTest, TheTurnBetweenTheLinesDecides) {
    struct Case {
        const char* what;
        bool from_t_to_s;
        int tx, ty;
        int type;
    } cases[] = {
        {"90 degrees: an arc", false, 10, -110, VR_ARC},
        {"stored from T to S: 270 degrees", true, 10, -110, VR_BENT_LINE},
        {"second line to (60, -97): about 120 degrees", false, 60, -97, VR_BENT_LINE},
    };
    for (const Case& c : cases) {
        VrRecord* b = Corner(c.from_t_to_s, c.tx, c.ty);
        Reclassify_bends();
        EXPECT_EQ(vrType(b), c.type) << c.what;
        V_Change_record_type(b, VR_LINE);  // out of the next case's way
    }
}

TEST_F(BendTest, AnglesAtTheJunctions) {
    VrRecord* b = Corner();
    std::int32_t hs = 0, he = 0;
    ASSERT_EQ(Nearest_line_angle(b, s_, &hs), 1);
    ASSERT_EQ(Nearest_line_angle(b, t_, &he), 1);
    EXPECT_EQ(hs, Angle_code(0, 0, -100, 0));  // 180 degrees
    EXPECT_EQ(he, Angle_code(0, 0, 0, -100));  // 270 degrees
    for (VrRecord* r : Scan(0x7fff)) EXPECT_EQ(r->flags & 0x01, 0) << "pass marks cleared";
}

TEST_F(BendTest, BoundsAreExcluded) {
    struct Case {
        std::int32_t d;
        int fillet;
    } cases[] = {{477218588, 0}, {477218589, 1}, {596523234, 1}, {596523235, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Fillet_angle(0, c.d), c.fillet) << c.d;
        // A turn through the zero direction folds the same way.
        EXPECT_EQ(Fillet_angle(2000000000, static_cast<std::int32_t>((2000000000LL + c.d) % 2147483647)), c.fillet)
            << c.d;
    }
}

TEST_F(BendTest, JunctionsWithoutLinesAndAbsorbedBendsKeepTheBentLine) {
    VrRecord* s = Blob(kO, kO);
    VrRecord* t = Blob(kO + 10, kO - 10);
    VrRecord* b = Link(VR_BENT_LINE, s, t, kO, kO, kO + 10, kO - 10);
    b->refx = kO;
    b->refy = kO - 10;
    b->shape.radius = 10;
    Link(VR_ARC, s, Blob(kO - 100, kO), kO, kO, kO - 100, kO);
    Link(VR_BENT_LINE, t, Blob(kO + 10, kO - 110), kO + 10, kO - 10, kO + 10, kO - 110);
    std::int32_t h = 0;
    EXPECT_EQ(Nearest_line_angle(b, s, &h), 0);
    Reclassify_bends();
    EXPECT_EQ(vrType(b), VR_BENT_LINE);

    VrRecord* absorbed = Corner();
    vrSetOwnership(absorbed, 1);
    Reclassify_bends();
    EXPECT_EQ(vrType(absorbed), VR_BENT_LINE);
}

TEST_F(BendTest, ALineLoopingAtTheJunctionIsReadTwiceBySecondEnd) {
    VrRecord* j = Blob(kO, kO);
    VrRecord* b = Link(VR_BENT_LINE, j, Blob(kO + 10, kO - 10), kO, kO, kO + 10, kO - 10);
    b->refx = kO;
    b->refy = kO - 10;
    // Listed twice by j; first end toward 0 degrees, second toward 90.
    VrRecord* loop = Link(VR_LINE, j, j, kO + 50, kO, kO, kO + 50);
    ASSERT_EQ(Refs(j).size(), 3u);
    std::int32_t h = 0;
    ASSERT_EQ(Nearest_line_angle(b, j, &h), 1);
    EXPECT_EQ(h, Angle_code(kO, kO, kO, kO + 50));
    EXPECT_EQ(loop->flags & 0x01, 0);
}

TEST_F(BendTest, AnArcStaysInItsOwnObject) {
    VrRecord* b = Corner();
    VrObject* other = V_New_object();
    V_Set_current_object(other);
    Reclassify_bends();
    EXPECT_EQ(vrType(b), VR_ARC);
    EXPECT_EQ(object_->chains[VR_ARC], b);
    EXPECT_EQ(other->chains[VR_ARC], nullptr);
}

// A busy junction is answered from a table after its second read: every bend
// must still find the line the plain read finds. Each bend's other end turns
// just inside or just outside the fillet bounds from that line, so a
// neighbouring line taken by mistake flips the result.
TEST_F(BendTest, ABusyJunctionFindsTheSameLinesAsThePlainRead) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-400, 400);
    constexpr int kC = 30000;  // room all round for 16-bit ends
    VrRecord* s = Blob(kC, kC);
    for (int i = 0; i < 100; ++i) {
        int dx = coord(rng), dy = coord(rng);
        if (!dx && !dy) dx = 1;
        Link(VR_LINE, s, Blob(kC + dx, kC + dy), kC, kC, kC + dx, kC + dy);
    }
    // A direction at code zero, and a line listed twice.
    Link(VR_LINE, s, Blob(kC + 300, kC), kC, kC, kC + 300, kC);
    Link(VR_LINE, s, s, kC - 50, kC + 20, kC + 30, kC - 60);

    const double kDeg = 2147483647.0 / 360.0;
    const int turns[] = {81, 99, 79, 101};
    std::vector<std::pair<VrRecord*, int>> bends;
    for (int k = 0; k < 400; ++k) {
        int rx = coord(rng) / 4, ry = coord(rng) / 4;
        if (k == 0) rx = 5, ry = 0;        // toward code zero
        if (k == 1) rx = 30, ry = 0;       // onto the line at code zero
        if (!rx && !ry) rx = 1;
        const int tx = kC + coord(rng) / 2, ty = kC + coord(rng) / 2;
        VrRecord* t = Blob(tx, ty);
        VrRecord* b = Link(VR_BENT_LINE, s, t, kC, kC, tx, ty);
        b->refx = kC + rx;
        b->refy = kC + ry;
        std::int32_t hs = 0;
        ASSERT_EQ(Nearest_line_angle(b, s, &hs), 1);
        // The line at t leaves at hs plus the turn, whichever way y runs.
        const int turn = turns[k % 4];
        const double want = std::fmod(hs + turn * kDeg, 2147483647.0);
        const double th = want / 2147483647.0 * 2 * 3.14159265358979;
        int fx = tx + static_cast<int>(std::lround(2000 * std::cos(th)));
        int fy = ty + static_cast<int>(std::lround(2000 * std::sin(th)));
        if (std::abs(Angle_code(tx, ty, fx, fy) - want) > kDeg / 4) fy = 2 * ty - fy;
        Link(VR_LINE, t, Blob(fx, fy), tx, ty, fx, fy);
        bends.emplace_back(b, turn > 80 && turn < 100 ? VR_ARC : VR_BENT_LINE);
    }
    ASSERT_GE(s->nlinks, 500);
    for (auto [b, type] : bends) ASSERT_EQ(Bend_is_fillet(b), type == VR_ARC ? 1 : 0);  // the plain read agrees
    Reclassify_bends();
    for (std::size_t k = 0; k < bends.size(); ++k) EXPECT_EQ(vrType(bends[k].first), bends[k].second) << "bend " << k;
    for (VrRecord* r : Refs(s)) EXPECT_EQ(r->flags & 0x01, 0);
}

}  // namespace
}  // namespace tw::vr::testing
