#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tw::vr::testing
