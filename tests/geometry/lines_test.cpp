/*
 * Checks the straight-line helpers with small figures whose answers are plain to see: crossings of
 * lines and segments, distances and feet, nearest parts of a polyline, point constructions,
 * transforms and clipping. Many cases pin down the edges of a rule, such as parallel or
 * zero-length input, touching ends and ties. Most functions report success through the return
 * value and hand points back through reference arguments. Where a case is refused, the tests
 * mostly leave the output point unchecked.
 */
#include "geometry/lines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

TEST(Lines, IntersectLinesCases) {
    struct Case {
        CDPoint a0, a1, b0, b1;
        int result;
        CDPoint at;
    } cases[] = {
        {{0, 0}, {1, 0}, {1, 0}, {2, 0}, 1, {1, 0}},      // one continues the other
        {{0, 0}, {1, 0}, {1, 0}, {0.5, 0}, 0, {}},        // overlapping back
        {{0, 0}, {1, 0}, {0, 0}, {1, 0}, 0, {}},          // the same segment
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, 0, {}},          // distinct parallels
        {{0, 0}, {1, 1}, {0, 1}, {1, 0}, 1, {0.5, 0.5}},  // diagonals
        {{0, 0}, {1e-7, 1}, {0, 0.5}, {1, 0.5}, 1, {0, 0.5}},
    };
    for (const Case& c : cases) {
        const CDPoint l1[2] = {c.a0, c.a1}, l2[2] = {c.b0, c.b1};
        CDPoint out{-99, -99};
        ASSERT_EQ(IntersectLines(l1, l2, out), c.result);
        if (c.result) {
            // The comparison is exact on purpose. The last row leans by 1e-7, so its true crossing
            // is at x = 5e-8, but a line this close to vertical must give exactly 0.
            EXPECT_EQ(out.x, c.at.x);
            EXPECT_EQ(out.y, c.at.y);
        }
    }
}

TEST(Lines, IntersectSegmentsNeedsPointOnBoth) {
    CDPoint out;
    // The lines meet at (2, 0), one unit past the end of the first segment.
    EXPECT_EQ(IntersectSegments(0, 0, 1, 0, 2, -1, 2, 1, out), 0);
    EXPECT_EQ(IntersectSegments(0, 0, 2, 0, 2, -1, 2, 1, out), 1);  // touching at an end
    EXPECT_DOUBLE_EQ(out.x, 2);
    EXPECT_EQ(IntersectSegments(0, 0, 2, 2, 0, 2, 2, 0, out), 1);
    EXPECT_DOUBLE_EQ(out.x, 1);
    EXPECT_DOUBLE_EQ(out.y, 1);
}

TEST(Lines, SolveLinePair) {
    double x = 0, y = 0;
    // Each line is given as ax + by + c = 0, so these are x = 2 and y = 3. The pair further down
    // is parallel: 1 * 2 - 1 * 2 = 0.
    EXPECT_EQ(SolveLinePair(1, 0, -2, 0, 1, -3, x, y), 1);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 3);
    EXPECT_EQ(SolveLinePair(1, 1, 0, 2, 2, 1, x, y), 0);
}

TEST(Lines, SegmentAndLineDistances) {
    CDPoint foot;
    // The perpendicular foot (2, 0) lies past the end, so the segment version falls back to (1,
    // 0). The line version keeps it and gives 1.
    EXPECT_DOUBLE_EQ(PointSegmentDistance({0, 0}, {1, 0}, {2, 1}, foot), std::sqrt(2.0));
    EXPECT_EQ(foot.x, 1);
    EXPECT_EQ(foot.y, 0);
    EXPECT_DOUBLE_EQ(PointLineDistance({0, 0}, {1, 0}, {2, 1}, foot), 1.0);
    EXPECT_EQ(foot.x, 2);
    EXPECT_EQ(foot.y, 0);
    // Coinciding ends: the start is the foot.
    EXPECT_DOUBLE_EQ(PointSegmentDistance({1, 1}, {1, 1}, {4, 5}, foot), 5.0);
    EXPECT_EQ(foot.x, 1);
    EXPECT_EQ(foot.y, 1);
    // Feet on axis-parallel segments lie exactly on them.
    PointSegmentDistance({0.1, 0.3}, {0.1, 7.7}, {5, 2}, foot);
    EXPECT_EQ(foot.x, 0.1);
}

TEST(Lines, DistSqUsesEndsOutsideTheDiameterCircle) {
    double d = -1;
    EXPECT_EQ(DistSqPointSegment({5, 100}, {0, 0}, {10, 0}, d), 1);
    // The foot (5, 0) would give 10000, but the point lies outside the circle that has the segment
    // as its diameter, so the squared distance to an end is used: 25 + 10000. Such results are
    // larger than the true squared distance.
    EXPECT_DOUBLE_EQ(d, 10025.0);
    EXPECT_EQ(DistSqPointSegment({5, 1}, {0, 0}, {10, 0}, d), 1);
    EXPECT_DOUBLE_EQ(d, 1.0);
    d = -1;
    EXPECT_EQ(DistSqPointSegment({5, 1}, {3, 3}, {3, 3}, d), 0);
    // A segment without length is refused and d keeps its old value.
    EXPECT_EQ(d, -1);
}

TEST(Lines, NearestSegmentAndVertex) {
    CDPoint sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    int idx = -1;
    double d = 0;
    // The last argument of 1 adds the closing segment from vertex 3 back to vertex 0, the left
    // side of the square. With 0 that side does not exist and another one wins.
    ASSERT_EQ(NearestPolySegment(4, sq, {-1, 5}, idx, d, 1), 1);
    EXPECT_EQ(idx, 3);
    EXPECT_DOUBLE_EQ(d, 1.0);
    ASSERT_EQ(NearestPolySegment(4, sq, {-1, 5}, idx, d, 0), 1);
    EXPECT_NE(idx, 3);
    // Equal distances keep the earlier segment.
    ASSERT_EQ(NearestPolySegment(4, sq, {5, 5}, idx, d, 1), 1);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(NearestPolyVertex({9, 9}, 4, sq, &d), 2);
    // This is the squared distance from (9, 9) to (10, 10), while NearestPolySegment gives the
    // plain distance.
    EXPECT_DOUBLE_EQ(d, 2.0);
    EXPECT_EQ(NearestPolyVertex({5, 5}, 4, sq), 0);
}

TEST(Lines, SmallConstructions) {
    CDPoint out;
    // The return value is the distance from the new point to the second end: 10 - 4 = 6, and 2
    // when the point lies beyond it.
    EXPECT_DOUBLE_EQ(PointAlongLine({0, 0}, {10, 0}, 4, out), 6.0);
    EXPECT_DOUBLE_EQ(out.x, 4);
    EXPECT_DOUBLE_EQ(PointAlongLine({0, 0}, {10, 0}, 12, out), 2.0);
    EXPECT_DOUBLE_EQ(out.x, 12);
    // Equal ends give no direction, so the point is moved along +x, from (1, 1) to (4, 1).
    EXPECT_DOUBLE_EQ(PointAlongLine({1, 1}, {1, 1}, 3, out), 3.0);
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, 1);
    PerpendicularPoint({0, 0}, {10, 0}, 2, out);  // right of +x is +y on the sheet
    EXPECT_DOUBLE_EQ(out.x, 10);
    EXPECT_DOUBLE_EQ(out.y, -2);
    // The offset is laid off at the second end, and the sign of the distance picks the side.
    PerpendicularPoint({0, 0}, {10, 0}, -2, out);
    EXPECT_DOUBLE_EQ(out.y, 2);
}

TEST(Lines, CommonEndsAndOnSegment) {
    CDPoint out;
    EXPECT_EQ(CountCommonEnds({0, 0}, {1, 0}, {0, 0}, {1, 0}, out), 2);
    // When both ends are shared, out holds the second one.
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(CountCommonEnds({0, 0}, {1, 0}, {1, 0}, {2, 0}, out), 1);
    EXPECT_EQ(CountCommonEnds({0, 0}, {1, 0}, {3, 0}, {2, 0}, out), 0);
    EXPECT_EQ(IsPointOnSegment({0, 0}, {10, 0}, {3, 0}), 1);
    // The tolerance is tighter than 1e-6 here, stricter than the 1e-5 used for ends in the arc
    // tests.
    EXPECT_EQ(IsPointOnSegment({0, 0}, {10, 0}, {3, 1e-6}), 0);
    EXPECT_EQ(IsPointOnSegment({0, 0}, {10, 0}, {11, 0}), 0);
    EXPECT_EQ(IsPointOnSegment({2, 2}, {2, 2}, {2, 2}), 1);
    EXPECT_EQ(IsPointOnSegment({2, 2}, {2, 2}, {3, 2}), 0);
    CDPoint o = OtherEndPoint({0, 0}, {5, 5}, {0, 0});
    EXPECT_EQ(o.x, 5);
    // For a point that is neither end, the first end is returned.
    o = OtherEndPoint({0, 0}, {5, 5}, {1, 0});
    EXPECT_EQ(o.x, 0);
}

TEST(Lines, PointInTriangleBothOrientations) {
    CDPoint a{0, 0}, b{10, 0}, c{0, 10};
    for (int flip = 0; flip < 2; ++flip) {
        // Swapping b and c reverses the order of the corners, so both signs of the area are tried
        // with the same expected answers.
        const CDPoint& q = flip ? c : b;
        const CDPoint& r = flip ? b : c;
        EXPECT_EQ(PointInTriangle(a, q, r, {1, 1}), 1);
        EXPECT_EQ(PointInTriangle(a, q, r, {0, 0}), 1);   // vertex
        EXPECT_EQ(PointInTriangle(a, q, r, {5, 5}), 1);   // on the hypotenuse
        EXPECT_EQ(PointInTriangle(a, q, r, {6, 6}), 0);
        EXPECT_EQ(PointInTriangle(a, q, r, {-1, 1}), 0);
    }
}

TEST(Lines, TransformPointAndIntegerRotation) {
    // The offset from the first origin is (2, 0); a quarter turn makes it (0, 2), which is added
    // to (100, 200). A scale of 0 leaves the size as it is.
    CDPoint t = TransformPoint({3, 1}, {1, 1}, {100, 200}, 0.0, kPi / 2);
    EXPECT_DOUBLE_EQ(t.x, 100);
    EXPECT_DOUBLE_EQ(t.y, 202);
    t = TransformPoint({3, 1}, {1, 1}, {0, 0}, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(t.x, 4);
    int x = 9, y = 9;
    // The turned point is (0.707, 0.707). The result (0, 0) shows that the fraction is cut off,
    // not rounded.
    RotateIntPoint(0, 0, 1, 0, x, y, kPi / 4);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    RotateIntPoint(10, 10, 20, 10, x, y, kPi / 2);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST(Lines, ClipSegmentToRect) {
    DeviceRect r{0, 0, 100, 50};
    CDPoint p{10, 10}, q{20, 30};
    ASSERT_NE(ClipSegmentToRect(r, p, q), 0);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(q.y, 30);
    p = {10, 0};
    q = {90, 0};
    EXPECT_EQ(ClipSegmentToRect(r, p, q), 0);  // on the top line
    // This line is y = x/2, which runs through the corners (0, 0) and (100, 50), so both ends are
    // cut.
    p = {-50, -25};
    q = {150, 75};
    ASSERT_NE(ClipSegmentToRect(r, p, q), 0);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(q.x, 100, 1e-9);
    EXPECT_NEAR(q.y, 50, 1e-9);
    // Ends keep their roles when the second end is clipped.
    p = {50, 25};
    q = {50, 80};
    ASSERT_NE(ClipSegmentToRect(r, p, q), 0);
    EXPECT_EQ(p.y, 25);
    EXPECT_NEAR(q.y, 50, 1e-9);
    p = {150, 10};
    q = {200, 20};
    EXPECT_EQ(ClipSegmentToRect(r, p, q), 0);
}

TEST(Lines, FindCrossedSegmentSearchesFromTheLastSegment) {
    // A zigzag that the segment a-b crosses twice: the later segment wins.
    const CDPoint zig[] = {{0, 0}, {10, 10}, {20, 0}, {30, 10}};
    int index = -1;
    CDPoint at;
    // The height y = 5 is met at x = 5, 15 and 25. Searching backwards returns the crossing at 25,
    // on segment 2.
    ASSERT_EQ(FindCrossedSegment({0, 5}, {30, 5}, 4, zig, index, at), 1);
    EXPECT_EQ(index, 2);
    EXPECT_NEAR(at.x, 25, 1e-9);
    EXPECT_NEAR(at.y, 5, 1e-9);
    // Touching an end of the segment counts; stopping short does not.
    EXPECT_EQ(FindCrossedSegment({0, 5}, {5, 5}, 4, zig, index, at), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(FindCrossedSegment({0, 5}, {4, 5}, 4, zig, index, at), 0);
    // Parallel to every segment: no crossing, even where they overlap.
    const CDPoint line[] = {{0, 0}, {10, 0}, {20, 0}};
    EXPECT_EQ(FindCrossedSegment({5, 0}, {15, 0}, 3, line, index, at), 0);
    EXPECT_EQ(FindCrossedSegment({0, 1}, {30, 1}, 3, line, index, at), 0);
    // A single vertex forms no segment, so there is nothing to cross.
    EXPECT_EQ(FindCrossedSegment({0, 5}, {30, 5}, 1, zig, index, at), 0);
}

// The drawing 400 x 300: horizontal, vertical and oblique lines, lines on a
// border (kept) and through a corner only (refused).
TEST(Lines, ClipInfiniteLineToTheDrawing) {
    // p is a point on the line and d its unit direction. For (0, 0) along (0.6, 0.8) the line
    // reaches y = 300 at x = 300 * 0.6 / 0.8 = 225. With d = (0.6, -0.8) it meets the drawing only
    // in the corner.
    struct Case {
        CDPoint p, d;
        int result;
        CDPoint e1, e2;
    } cases[] = {
        {{100, 50}, {1, 0}, 1, {0, 50}, {400, 50}},
        {{100, 350}, {1, 0}, 0, {}, {}},
        {{100, 300}, {1, 0}, 1, {0, 300}, {400, 300}},
        {{100, -1}, {-1, 0}, 0, {}, {}},
        {{400, 10}, {0, 1}, 1, {400, 0}, {400, 300}},
        {{401, 10}, {0, 1}, 0, {}, {}},
        {{0, 0}, {0.6, 0.8}, 1, {0, 0}, {225, 300}},
        {{0, 0}, {0.6, -0.8}, 0, {}, {}},
        // Falling to the left: enters on the right side, leaves at the bottom.
        {{400, 100}, {0.6, -0.8}, 1, {400, 100}, {250, 300}},
        // Rising to the right from the left side.
        {{0, 150}, {0.8, 0.6}, 1, {0, 150}, {200, 300}},
    };
    for (const Case& c : cases) {
        CDPoint e1{-7, -7}, e2{-7, -7};
        SCOPED_TRACE(testing::Message() << "through (" << c.p.x << ", " << c.p.y << ") along (" << c.d.x << ", "
                                        << c.d.y << ")");
        ASSERT_EQ(ClipInfiniteLine(400, 300, c.p, c.d, e1, e2), c.result);
        // For a refused line the two end points are not examined.
        if (!c.result) continue;
        EXPECT_NEAR(e1.x, c.e1.x, 1e-9);
        EXPECT_NEAR(e1.y, c.e1.y, 1e-9);
        EXPECT_NEAR(e2.x, c.e2.x, 1e-9);
        EXPECT_NEAR(e2.y, c.e2.y, 1e-9);
    }
}

}  // namespace
}  // namespace tw
