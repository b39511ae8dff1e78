// The raster object snap: record searches on built databases, the pixel
// search, and the guarded vectorising run.
#include <gtest/gtest.h>

#include <cfloat>

#include "vectorizer/drawing_fixture.h"
#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/passes/object_snap.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

class ObjectSnap : public JuncTest {
public:
    VrSnapQuery Query(double x, double y, std::uint32_t mode, double tolerance) {
        VrSnapQuery q{{x, y}, {}, mode, 0, DBL_MAX, std::trunc(tolerance)};
        VrDatabase db{};
        db.objects = object_;
        vrSnapRecords(&db, q);
        return q;
    }
};

TEST_F(ObjectSnap, JunctionsGateByTheLargerDifferenceLinesByDistance) {
    // An end blob at (14, 14) and a line whose nearest point is (10, 14.5):
    // from the cursor (10, 10) both lie within 5 in x and in y.
    VrRecord* end = XBlob(14, 14);
    XLine(end, nullptr, 14, 14, 40, 14, 10);
    XLine(nullptr, nullptr, 5, 14.5, 5, 40, 10);
    VrSnapQuery q = Query(10, 10, SNAP_END, 5);
    EXPECT_EQ(q.type, SNAP_END);
    EXPECT_DOUBLE_EQ(q.result.x, 14);
    EXPECT_DOUBLE_EQ(q.result.y, 14);
    // The line's nearest point, (5, 14.5), is 6.7 away: out of tolerance.
    EXPECT_EQ(Query(10, 10, SNAP_LINE, 5).type, 0u);
    EXPECT_EQ(Query(10, 10, SNAP_LINE, 7).type, SNAP_LINE);
}

TEST_F(ObjectSnap, EndWinsOverAnEquallyFarLinePoint) {
    VrRecord* end = XBlob(10, 20);
    XLine(end, nullptr, 10, 20, 10, 60, 10);
    XLine(nullptr, nullptr, 20, 0, 20, 40, 10);
    VrSnapQuery q = Query(15, 15, SNAP_END | SNAP_LINE, 20);
    // The end is sqrt(50) away, the vertical line at x = 20 is 5 away: the line wins.
    EXPECT_EQ(q.type, SNAP_LINE);
    q = Query(10, 10, SNAP_END | SNAP_LINE, 20);
    // End (10, 20) and line point (20, 10) are both 10 away: the end wins.
    EXPECT_EQ(q.type, SNAP_END);
    EXPECT_DOUBLE_EQ(q.result.y, 20);
}

TEST_F(ObjectSnap, ToleranceIsTakenAsItsIntegerPart) {
    VrRecord* end = XBlob(12, 10);
    XLine(end, nullptr, 12, 10, 40, 10, 10);
    EXPECT_EQ(Query(10, 10, SNAP_END, 2.9).type, 0u);
    EXPECT_EQ(Query(10, 10, SNAP_END, 3).type, SNAP_END);
}

TEST_F(ObjectSnap, AbsorbedLinksMakeNoEndButAJoint) {
    // A blob in the middle of a composed line: its two links belong to the
    // owner, which passes through.
    VrRecord* a = XBlob(0, 0);
    VrRecord* mid = XBlob(50, 0);
    VrRecord* b = XBlob(100, 0);
    VrRecord* l1 = XLine(a, mid, 0, 0, 50, 0);
    VrRecord* l2 = XLine(mid, b, 50, 0, 100, 0);
    VrRecord* owner = XLine(nullptr, nullptr, 0, 0, 100, 0, 10, 100, VR_LINE_DS);
    owner->start = a;
    owner->end = b;
    for (VrRecord* l : {l1, l2}) {
        l->owners[0] = owner;
        vrSetOwnership(l, 1);
    }
    EXPECT_EQ(Query(50, 2, SNAP_END, 5).type, 0u);
    VrSnapQuery q = Query(50, 2, SNAP_JOINT, 5);
    EXPECT_EQ(q.type, SNAP_JOINT);
    EXPECT_DOUBLE_EQ(q.result.x, 50);
    // The outer blobs are ends of the owner.
    EXPECT_EQ(Query(1, 1, SNAP_END, 5).type, SNAP_END);
}

TEST_F(ObjectSnap, ArcsAndCirclesOfferTheirNearestPoint) {
    // Ends at angles 0 and 90 degrees (y down): the arc runs from the second
    // end to the first in the positive sense, three quarters of the circle.
    XArc(nullptr, nullptr, 60, 50, 50, 60, 50, 50, 10, 10);
    EXPECT_EQ(Query(57, 57, SNAP_LINE, 5).type, 0u);  // the missing quarter
    VrSnapQuery q = Query(42, 42, SNAP_LINE, 10);
    EXPECT_EQ(q.type, SNAP_LINE);
    EXPECT_NEAR(std::hypot(q.result.x - 50, q.result.y - 50), 10, 1e-6);
    XArc(nullptr, nullptr, 120, 50, 120, 50, 100, 50, 20, 10, 5, VR_CIRCLE);
    q = Query(100, 75, SNAP_LINE, 10);
    EXPECT_EQ(q.type, SNAP_LINE);
    EXPECT_NEAR(q.result.y, 70, 1e-6);
}

using vrdraw::Picture;

TEST(ObjectSnapRun, PixelSearchAndModes) {
    Picture img(vrdraw::Blank(80, 80));
    vrdraw::Paint(img.p, 30, 30, 50, 50, [](double x, double y) { return x > 30 && x < 50 && y > 30 && y < 50; });
    int prepared = 0;
    auto prepare = [&](VrContext&) { ++prepared; };
    gPoint snap{-1, -1};
    std::uint32_t type = 99;
    // A cursor on black snaps to the boundary with white.
    gPoint at{33.5, 40.5};
    EXPECT_EQ(vrObjectSnap(img.p, &at, 10, SNAP_PIXEL, &snap, &type, prepare), 1);
    EXPECT_EQ(prepared, 0);  // mode 8 alone vectorises nothing
    EXPECT_EQ(type, SNAP_PIXEL);
    EXPECT_DOUBLE_EQ(snap.x, 30);
    EXPECT_DOUBLE_EQ(snap.y, 40.5);
    // From white (the image is inverted back first), the nearest black edge.
    rastNotImage(img.p);
    gPoint out{20.25, 40.5};
    EXPECT_EQ(vrObjectSnap(img.p, &out, 10, SNAP_PIXEL, &snap, &type, prepare), 1);
    EXPECT_EQ(type, SNAP_PIXEL);
    EXPECT_DOUBLE_EQ(snap.x, 30);
    // 9.75 away: a tolerance of 9.9 acts as 9.
    snap = {-1, -1};
    EXPECT_EQ(vrObjectSnap(img.p, &out, 9.9, SNAP_PIXEL, &snap, &type, prepare), 1);
    EXPECT_EQ(type, 0u);
    EXPECT_DOUBLE_EQ(snap.x, -1);
    // Other modes vectorise.
    EXPECT_EQ(vrObjectSnap(img.p, &out, 10, SNAP_END | SNAP_PIXEL, &snap, &type, prepare), 1);
    EXPECT_EQ(prepared, 1);
}

TEST(ObjectSnapRun, EndOfADrawnBarAndAFailedRunGoesOnWithoutRecords) {
    Picture img(vrdraw::Blank(120, 60));
    vrdraw::Bar(img.p, 20, 30, 100, 30, 3);
    gPoint at{18, 28};
    gPoint snap{};
    std::uint32_t type = 0;
    ASSERT_EQ(rastObjectSnap(img.p, &at, 8, SNAP_END, &snap, &type), 1);
    ASSERT_EQ(type, SNAP_END);
    EXPECT_NEAR(snap.x, 20, 3);
    EXPECT_NEAR(snap.y, 30, 2);
    // The same with every allocation failing: nothing vectorised, no end.
    auto fail = [](VrContext& ctx) { ctx.heap.fail_allocation(1); };
    ASSERT_EQ(vrObjectSnap(img.p, &at, 8, SNAP_END, &snap, &type, fail), 1);
    EXPECT_EQ(type, 0u);
    // The pixel search still runs.
    ASSERT_EQ(vrObjectSnap(img.p, &at, 8, SNAP_END | SNAP_PIXEL, &snap, &type, fail), 1);
    EXPECT_EQ(type, SNAP_PIXEL);
}

}  // namespace
}  // namespace tw::vr::testing
