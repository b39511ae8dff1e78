// REDIT_SNAP through the engine with the vectorizer's object snap installed:
// ends of strokes, joints, points on lines and pixel boundaries, in the
// raster's coordinates.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "raster/convert_hooks.h"
#include "vectorizer/vectorizer.h"

namespace engine_test {
namespace {

class ObjectSnapCommand : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RasterConvertHooks h;
        h.objectSnap = tw::vr::rastObjectSnap;
        SetRasterConvertHooks(h);
        // A T: a bar along row 100 from column 100 to 299 and a stem down
        // from its middle, 4 px wide, away from the window edges.
        Create(400, 300);
        Fill(Cur(), 100, 98, 299, 101);
        Fill(Cur(), 198, 102, 201, 249);
    }
    int Snap(double x, double y, std::uint32_t mode, double tolerance, reditSnap& r) {
        r = {{x, y}, mode, 20, tolerance, {-1, -1}, 0};
        return Cmd(REDIT_SNAP, &r);
    }
};

TEST_F(ObjectSnapCommand, Table) {
    reditSnap r{};
    // An end of the bar, from a cursor just beyond it.
    ASSERT_EQ(Snap(96, 103, 1, 10, r), 0);
    EXPECT_EQ(r.type, 1u);
    EXPECT_NEAR(r.result.x, 100, 3);
    EXPECT_NEAR(r.result.y, 99.5, 2);
    // The joint where the stem meets the bar.
    ASSERT_EQ(Snap(205, 105, 2, 10, r), 0);
    EXPECT_EQ(r.type, 2u);
    EXPECT_NEAR(r.result.x, 199.5, 2);
    EXPECT_NEAR(r.result.y, 99.5, 2);
    // A point on the bar, far from its ends and the joint.
    ASSERT_EQ(Snap(150, 106, 4, 10, r), 0);
    EXPECT_EQ(r.type, 4u);
    EXPECT_NEAR(r.result.x, 150, 1);
    EXPECT_NEAR(r.result.y, 99.5, 1.5);
    // On a black pixel: the nearest boundary with white.
    ASSERT_EQ(Snap(150.5, 98.75, 8, 10, r), 0);
    EXPECT_EQ(r.type, 8u);
    EXPECT_DOUBLE_EQ(r.result.x, 150.5);
    EXPECT_DOUBLE_EQ(r.result.y, 98);
    // 2.5 px from the bar's top edge: a tolerance of 2.9 acts as 2.
    EXPECT_NE(Snap(150.5, 95.5, 8, 2.9, r), 0);
    ASSERT_EQ(Snap(150.5, 95.5, 8, 3, r), 0);
    EXPECT_DOUBLE_EQ(r.result.y, 98);
    // Nothing within the tolerance.
    EXPECT_NE(Snap(50, 250, 15, 10, r), 0);
}

}  // namespace
}  // namespace engine_test
