// REDIT_SNAP through the engine with the vectorizer's object snap: which
// kind wins and how the tolerance gates it, on a drawn bar and on records
// added to the run's database where no drawing gives them (absorbed links).
// The aperture covers the whole picture, so every cursor vectorises the same
// window and positions found by one query hold for the next.
#include <gtest/gtest.h>

#include "../vectorizer/passes/object_snap_fixture.h"
#include "engine_fixture.h"
#include "raster/convert_hooks.h"

namespace engine_test {
namespace {

namespace vr = tw::vr;

// The installed snap counts its runs (g_runs) and adds g_build's records
// after junction processing.
using namespace tw::vr::testing::snap;

class ObjectSnapRules : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_runs = 0;
        g_build = nullptr;
        RasterConvertHooks h;
        h.objectSnap = ObservedSnap;
        SetRasterConvertHooks(h);
        // A bar 4 px wide along rows 58 to 61, columns 40 to 119.
        Create(200, 140);
        Fill(Cur(), 40, 58, 119, 61);
    }
    void TearDown() override {
        g_build = nullptr;
        EngineTest::TearDown();
    }
    int Snap(double x, double y, std::uint32_t mode, double tolerance, reditSnap& r) {
        r = {{x, y}, mode, 1000, tolerance, {-1, -1}, 0};
        return Cmd(REDIT_SNAP, &r);
    }
};

TEST_F(ObjectSnapRules, KindsAndTolerancesAtTheEndOfADrawnBar) {
    reditSnap r{};
    ASSERT_EQ(Snap(36, 60, 1, 10, r), 0);
    ASSERT_EQ(r.type, 1u);
    const gPoint end = r.result;
    EXPECT_NEAR(end.x, 41, 2);
    EXPECT_NEAR(end.y, 59.5, 1);
    struct Case {
        const char* what;
        double dx, dy;
        std::uint32_t mode;
        double tolerance;
        std::uint32_t type;  // 0: nothing found
    } cases[] = {
        // The line's nearest point to a cursor beyond its end is the end
        // itself: as a line point alone, and as an end, which wins the tie.
        {"line point at the end", -5, 0, 4, 10, 4},
        {"end and line point equally far", -5, 0, 5, 10, 1},
        // 7 px off in x and in y, 9.9 px away: a junction is gated by the
        // larger difference, a line point by its distance.
        {"junction in the square", -7, -7, 1, 9, 1},
        {"line point beyond the distance", -7, -7, 4, 9, 0},
        {"both, the junction wins", -7, -7, 5, 9, 1},
        {"junction out of the square", -9, 0, 1, 9, 0},
        // The tolerance is taken as its integer part.
        {"2.5 px with 2.9", -2.5, 0, 1, 2.9, 0},
        {"2.5 px with 3", -2.5, 0, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = Snap(end.x + c.dx, end.y + c.dy, c.mode, c.tolerance, r);
        if (c.type == 0) {
            EXPECT_NE(status, 0);
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_EQ(r.type, c.type);
        EXPECT_DOUBLE_EQ(r.result.x, end.x);  // by value: the record is packed
        EXPECT_DOUBLE_EQ(r.result.y, end.y);
    }
}

TEST_F(ObjectSnapRules, PixelModeAloneVectorisesNothing) {
    reditSnap r{};
    ASSERT_EQ(Snap(80, 55.5, 8, 5, r), 0);
    EXPECT_EQ(r.type, 8u);
    EXPECT_DOUBLE_EQ(r.result.y, 58);
    EXPECT_EQ(g_runs, 0);
    ASSERT_EQ(Snap(80, 55.5, 8 | 4, 5, r), 0);
    EXPECT_EQ(g_runs, 1);
    // The line point on the centre line is farther than the black edge.
    EXPECT_EQ(r.type, 8u);
}

// Two composed lines along row 110, added after junction processing: one
// through a blob with two absorbed links, one through a blob with a single
// absorbed link. Neither blob is an end; the first is a joint.
TEST_F(ObjectSnapRules, BlobsWithAllLinksAbsorbedAreNoEnds) {
    g_build = [] {
        vr::VrRecord* a = Blob(20, 110);
        vr::VrRecord* mid = Blob(60, 110);
        vr::VrRecord* b = Blob(100, 110);
        vr::VrRecord* l1 = Line(a, mid, 20, 110, 60, 110);
        vr::VrRecord* l2 = Line(mid, b, 60, 110, 100, 110);
        vr::VrRecord* owner = Line(a, b, 20, 110, 100, 110, vr::VR_LINE_DS);
        Absorb(l1, owner);
        Absorb(l2, owner);
        vr::VrRecord* c = Blob(150, 110);
        vr::VrRecord* d = Blob(170, 110);
        vr::VrRecord* l3 = Line(c, d, 150, 110, 170, 110);
        vr::VrRecord* passing = Line(nullptr, nullptr, 130, 110, 190, 110, vr::VR_LINE_DS);
        passing->start = Blob(130, 110);
        passing->end = Blob(190, 110);
        Absorb(l3, passing);
    };
    struct Case {
        const char* what;
        double x, y;
        std::uint32_t mode;
        std::uint32_t type;
        double rx, ry;
    } cases[] = {
        {"two absorbed links: no end", 60, 112, 1, 0, 0, 0},
        {"two absorbed links: a joint", 60, 112, 2, 2, 60, 110},
        {"the owner's own end", 21, 111, 1, 1, 20, 110},
        {"one absorbed link: no end", 150, 112, 1, 0, 0, 0},
        {"one absorbed link: no joint", 150, 112, 2, 0, 0, 0},
        {"one absorbed link, its far end: no end", 168, 112, 1, 0, 0, 0},
    };
    reditSnap r{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = Snap(c.x, c.y, c.mode, 5, r);
        if (c.type == 0) {
            EXPECT_NE(status, 0);
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_EQ(r.type, c.type);
        EXPECT_DOUBLE_EQ(r.result.x, c.rx);
        EXPECT_DOUBLE_EQ(r.result.y, c.ry);
    }
}

}  // namespace
}  // namespace engine_test
