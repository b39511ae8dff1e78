#include <gtest/gtest.h>

#include <cmath>

#include "vectorizer/store/context.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/records.h"

namespace tw::vr {
namespace {

class IntegerGeometryTest : public ::testing::Test {
protected:
    IntegerGeometryTest() : scope_(ctx_) {}
    VrContext ctx_;
    VrContextScope scope_;
};

VrRecord Junction(int cx, int cy) {
    VrRecord j{};
    j.flags = static_cast<std::uint16_t>(VR_BLOB << 12);
    j.cx = cx;
    j.cy = cy;
    return j;
}

VrRecord Link(int type, int x1, int y1, int x2, int y2, VrRecord* start = nullptr, VrRecord* end = nullptr) {
    VrRecord r{};
    r.flags = static_cast<std::uint16_t>(type << 12);
    r.ends.p = {static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1), static_cast<std::uint16_t>(x2),
                static_cast<std::uint16_t>(y2)};
    r.start = start;
    r.end = end;
    return r;
}

VrRecord Line(int x1, int y1, int x2, int y2, VrRecord* start = nullptr, VrRecord* end = nullptr) {
    VrRecord r = Link(VR_LINE, x1, y1, x2, y2, start, end);
    r.refx = (x1 + x2) / 2;
    r.refy = (y1 + y2) / 2;
    Direction_vector(x2 - x1, y2 - y1, &r.shape.dir.dx, &r.shape.dir.dy);
    return r;
}

VrRecord Arc(int type, int cx, int cy, int radius, int x1, int y1, int x2, int y2) {
    VrRecord r = Link(type, x1, y1, x2, y2);
    r.refx = cx;
    r.refy = cy;
    r.shape.radius = radius;
    return r;
}

TEST_F(IntegerGeometryTest, DirectionsSidesAndAngles) {
    struct Case {
        int dx, dy;
        std::int16_t ux, uy;
    } cases[] = {{3, 3, 23169, 23169}, {0, 0, 0, 0}, {-5, 0, -32767, 0}, {1, 2, 14653, 29307}, {-3, 3, -23169, 23169}};
    for (const Case& c : cases) {
        std::int16_t ux, uy;
        Direction_vector(c.dx, c.dy, &ux, &uy);
        EXPECT_EQ(ux, c.ux) << c.dx << "," << c.dy;
        EXPECT_EQ(uy, c.uy) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(Point_side_of_line(5, 5, 0, 0, 10, 10), 0);
    EXPECT_NE(Point_side_of_line(5, 6, 0, 0, 10, 10), Point_side_of_line(6, 5, 0, 0, 10, 10));

    EXPECT_EQ(Angle_of_vector(0, 0, 0, 0), 1.5707964f);
    EXPECT_EQ(Angle_of_vector(0, 5, 0, 0), 4.712389f);
    EXPECT_EQ(Angle_of_vector(0, 0, 1, -1), static_cast<float>(static_cast<float>(-M_PI / 4) + 6.283185307179586));
    EXPECT_EQ(Angle_code(0, 0, 10, 0), 0);
    // Computed in single precision, a half turn is exactly half the range,
    // rounded up to the next float: the folded difference of a line with
    // itself reversed is then 1073741823.
    EXPECT_EQ(Angle_code(0, 0, -10, 0), 1073741824);
    EXPECT_EQ(Angle_code(0, 0, 0, 10), 536870912);
    // Just below a full turn the single-precision angle rounds past 2π: the
    // code stays at a full turn instead of overflowing.
    EXPECT_EQ(Angle_code(0, 1, 30000000, 0), 2147483647);

    EXPECT_EQ(Angle_between(10, 10, 20, 10, 30, 10), static_cast<float>(6.283185307179586));
    EXPECT_EQ(Angle_between(10, 10, 10, 10, 30, 10), 0.0f);
    EXPECT_FLOAT_EQ(Angle_between(0, 0, 0, 10, 10, 0), static_cast<float>(M_PI / 2));
    EXPECT_FLOAT_EQ(Angle_between(0, 0, 10, 0, 0, 10), static_cast<float>(3 * M_PI / 2));
}

TEST_F(IntegerGeometryTest, ProjectionsAndDistances) {
    std::int32_t ox = -1, oy = -1;
    EXPECT_EQ(Point_toward(50, 50, 50, 50, 7, &ox, &oy), 0);
    EXPECT_EQ(ox, -1);
    EXPECT_EQ(oy, -1);
    EXPECT_EQ(Point_toward(53, 54, 50, 50, 5, &ox, &oy), 1);
    EXPECT_EQ(ox, 53);
    EXPECT_EQ(oy, 54);
    EXPECT_EQ(Point_toward(80, 50, 50, 50, 5, &ox, &oy), 1);
    EXPECT_EQ(ox, 55);
    EXPECT_EQ(Point_toward(-3, 0, 0, 0, 5, &ox, &oy), 2);  // (-5, 0): out of range
    EXPECT_EQ(ox, -5);

    EXPECT_EQ(Sqr_dist_to_circle(50, 50, 50, 50, 7), 49);
    EXPECT_EQ(Sqr_dist_to_circle(60, 50, 50, 50, 7), 9);
    EXPECT_EQ(Sqr_dist_to_line_pd(5, 7, 0, 0, 32767, 0), 49);
    EXPECT_EQ(Sqr_dist_to_line_through(5, 7, 0, 0, 10, 0), 49);

    EXPECT_EQ(Project_point_on_line(5, 7, 0, 0, 0, 32767, &ox, &oy), 1);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 7);
    EXPECT_EQ(Project_point_on_line(5, -7, 0, 0, 0, 32767, &ox, &oy), 2);
    // A null direction projects on the line's own point.
    EXPECT_EQ(Project_point_on_line(5, 7, 3, 4, 0, 0, &ox, &oy), 1);
    EXPECT_EQ(ox, 3);
    EXPECT_EQ(oy, 4);

    const VrRecord line = Line(10, 10, 30, 10);
    const VrRecord circle = Arc(VR_CIRCLE, 100, 100, 20, 120, 100, 120, 100);
    EXPECT_EQ(V_Dist_to_record(20, 13, &line), 9);
    EXPECT_EQ(V_Dist_to_record(100, 123, &circle), 9);
    const VrRecord curve = Link(VR_CURVE, 0, 0, 1, 1);
    EXPECT_EQ(V_Dist_to_record(0, 0, &curve), 1.7976931348623157e308);
    EXPECT_EQ(V_Project_on_record(0, 0, &curve, &ox, &oy), 0);
    EXPECT_EQ(V_Project_on_record(100, 150, &circle, &ox, &oy), 1);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 120);
    // Bent lines are measured as lines: their centre and radius stand in for
    // a point and a direction.
    VrRecord bent = Arc(VR_BENT_LINE, 100, 100, 32767, 0, 0, 0, 0);
    EXPECT_EQ(V_Dist_to_record(150, 107, &bent), 49);
}

TEST_F(IntegerGeometryTest, EndsAndExtents) {
    VrRecord ja = Junction(10, 10), jb = Junction(30, 10);
    VrRecord line = Line(10, 10, 30, 10, &ja, &jb);
    EXPECT_EQ(V_Dist_to_end_at(10, 13, &line, &ja), 9);
    EXPECT_EQ(V_Dist_to_end_at(10, 13, &line, &jb), 409);
    EXPECT_EQ(V_Dist_to_nearer_end(32, 10, &line), 4);
    EXPECT_EQ(V_Nearer_end_junction(12, 0, &line), &ja);
    EXPECT_EQ(V_Nearer_end_junction(20, 0, &line), &jb);  // a tie goes to the end
    std::int32_t ox, oy;
    V_Nearer_end_point(29, 3, &line, &ox, &oy);
    EXPECT_EQ(ox, 30);
    EXPECT_EQ(V_Point_within_record(15, 10, &line), 1);
    EXPECT_EQ(V_Point_within_record(35, 10, &line), 0);
    EXPECT_EQ(V_Point_within_record(15, 12, &line), 0);  // the point itself is not projected

    // The arc from S to E: a right turn at the centre takes the long way round.
    const VrRecord major = Arc(VR_ARC, 50, 50, 50, 100, 50, 50, 100);
    EXPECT_EQ(V_Point_within_record(0, 50, &major), 1);
    EXPECT_EQ(V_Point_within_record(85, 85, &major), 0);
    const VrRecord minor = Arc(VR_ARC, 50, 50, 50, 50, 100, 100, 50);
    EXPECT_EQ(V_Point_within_record(85, 85, &minor), 1);
    EXPECT_EQ(V_Point_within_record(0, 50, &minor), 0);
    const VrRecord circle = Arc(VR_CIRCLE, 50, 50, 50, 100, 50, 100, 50);
    EXPECT_EQ(V_Point_within_record(0, 0, &circle), 1);

    VrRecord a = Line(0, 0, 100, 0), b = Line(50, 0, 200, 0), c = Line(300, 0, 400, 0);
    for (VrRecord* r : {&a, &b, &c}) r->flags |= VR_FLAG_EXTENDED;
    a.ends.e = {0, 0, 100, 0};
    b.ends.e = {50, 0, 200, 0};
    c.ends.e = {300, 0, 400, 0};
    EXPECT_EQ(V_Ends_touch_record(&a, &b), 1);
    EXPECT_EQ(V_Ends_touch_record(&a, &c), 0);
}

TEST_F(IntegerGeometryTest, LineIntersections) {
    std::int32_t ox = 7, oy = 7;
    EXPECT_EQ(Intersect_lines(0, 0, 10, 0, 0, 5, 10, 5, &ox, &oy), 0);
    EXPECT_EQ(ox, 7);
    EXPECT_EQ(Intersect_lines(-5, 0, -5, 10, 0, 3, 10, 3, &ox, &oy), 2);
    EXPECT_EQ(ox, -5);
    EXPECT_EQ(oy, 3);
    EXPECT_EQ(Intersect_lines(0, 0, 10, 10, 0, 10, 10, 0, &ox, &oy), 1);
    EXPECT_EQ(ox, 5);
    EXPECT_EQ(oy, 5);

    EXPECT_EQ(Intersect_lines_pd(0, 0, 32767, 0, 20, 20, 0, 32767, &ox, &oy), 1);
    EXPECT_EQ(ox, 20);
    EXPECT_EQ(oy, 0);
    EXPECT_EQ(Intersect_lines_pd(0, 0, 32767, 0, 20, 20, -32767, 0, &ox, &oy), 0);
    EXPECT_EQ(Intersect_lines_pd(0, 0, 32767, 1, 0, 70000, 32767, 0, &ox, &oy), 0);  // beyond 2^31
    ox = oy = 7;
    EXPECT_EQ(Intersect_line_pd_line(5, 5, 0, 32767, 0, -3, 10, -3, &ox, &oy), 2);
    EXPECT_EQ(ox, 7);
    EXPECT_EQ(Intersect_line_pd_line(5, 5, 0, 32767, 0, 3, 10, 3, &ox, &oy), 1);
    EXPECT_EQ(oy, 3);
}

TEST_F(IntegerGeometryTest, CircleIntersections) {
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    EXPECT_EQ(Intersect_line_circle(100, 100, 5, 90, 100, 110, 100, &ax, &ay, &bx, &by), 3);
    EXPECT_EQ(ax, 95);
    EXPECT_EQ(bx, 105);
    EXPECT_EQ(Intersect_line_circle(3, 100, 5, 90, 100, 110, 100, &ax, &ay, &bx, &by), 4);
    EXPECT_EQ(ax, 8);  // the one in range comes first
    EXPECT_EQ(bx, -2);
    EXPECT_EQ(Intersect_line_circle(100, 100, 5, 90, 110, 110, 110, &ax, &ay, &bx, &by), 0);

    // A 45-degree line through the origin passes the centre at 8.49 and 9.90
    // pixels; radius 8 touches the first and misses the second.
    V_Set_coord_scale(1);
    EXPECT_EQ(Intersect_line_pd_circle(0, 0, 23170, 23170, 100, 112, 8, &ax, &ay, &bx, &by), 1);
    EXPECT_EQ(ax, 106);
    EXPECT_EQ(ay, 106);
    EXPECT_EQ(Intersect_line_pd_circle(0, 0, 23170, 23170, 100, 114, 8, &ax, &ay, &bx, &by), 0);
    // The same half pixel and two pixels in the extended scale.
    const std::int32_t C = 100 * 1024, R = 20 * 1024;
    EXPECT_EQ(Intersect_line_pd_circle(0, 0, 32767, 0, C, R + 512, R, &ax, &ay, &bx, &by), 0);  // scale still 1
    V_Set_coord_scale(1024);
    EXPECT_EQ(Intersect_line_pd_circle(0, 0, 32767, 0, C, R + 512, R, &ax, &ay, &bx, &by), 1);
    EXPECT_EQ(ax, C);
    EXPECT_EQ(ay, 0);
    EXPECT_EQ(Intersect_line_pd_circle(0, 0, 32767, 0, C, R + 2048, R, &ax, &ay, &bx, &by), 0);
    V_Set_coord_scale(1);
    EXPECT_EQ(Intersect_line_pd_circle(0, 100, 32767, 0, 100, 100, 50, &ax, &ay, &bx, &by), 3);
    EXPECT_EQ(ax, 50);
    EXPECT_EQ(bx, 150);

    EXPECT_EQ(Intersect_circles(100, 100, 5, 106, 100, 5, &ax, &ay, &bx, &by), 3);
    EXPECT_EQ(ax, 103);
    EXPECT_EQ(ay, 96);
    EXPECT_EQ(bx, 103);
    EXPECT_EQ(by, 104);
    EXPECT_EQ(Intersect_circles(0, 0, 5, 6, 0, 5, &ax, &ay, &bx, &by), 4);
    EXPECT_EQ(Intersect_circles(100, 100, 5, 110, 100, 5, &ax, &ay, &bx, &by), 1);  // touching
    EXPECT_EQ(ax, 105);
    EXPECT_EQ(bx, 105);
    EXPECT_EQ(Intersect_circles(100, 100, 5, 120, 100, 5, &ax, &ay, &bx, &by), 0);
    EXPECT_EQ(Intersect_circles(100, 100, 5, 100, 100, 5, &ax, &ay, &bx, &by), 0);  // concentric

    std::int32_t cx = 9, cy = 9, r = 9;
    EXPECT_EQ(Circle_through_3_points_int(0, 0, 2, 0, 0, 2, &cx, &cy, &r), 1);
    EXPECT_EQ(cx, 1);
    EXPECT_EQ(cy, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Circle_through_3_points_int(100, 0, 0, 100, 200, 100, &cx, &cy, &r), 1);
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(cy, 100);
    EXPECT_EQ(r, 100);
    EXPECT_EQ(Circle_through_3_points_int(0, 0, 1, 1, 2, 2, &cx, &cy, &r), 0);
}

TEST_F(IntegerGeometryTest, RecordCrossingNearAJunction) {
    // A horizontal line through the centre of a circle of radius 50 crosses
    // it at x = 50 and x = 150. The junction's centre lies near x = 50.
    // A full circle as the first record hands the choice to the line.
    VrRecord j = Junction(40, 100), other = Junction(0, 0);
    const VrRecord circle = Arc(VR_CIRCLE, 100, 100, 50, 150, 100, 150, 100);
    struct Case {
        int x1, x2;
        VrRecord *start, *end;
        int want;
    } cases[] = {
        {145, 60, &j, &other, 150},  // the line starts at J: nearer its start
        {60, 145, &other, &j, 150},  // the line ends at J: nearer its end
        {145, 60, &other, &other, 50},  // J not on the line: nearer J's centre
    };
    for (const Case& c : cases) {
        VrRecord line = Line(c.x1, 100, c.x2, 100, c.start, c.end);
        line.refx = 100;
        std::int32_t ox = 0, oy = 0;
        EXPECT_EQ(V_Intersect_records(&j, &line, &circle, &ox, &oy), 1);
        EXPECT_EQ(ox, c.want);
        EXPECT_EQ(oy, 100);
        // Either order of the records.
        EXPECT_EQ(V_Intersect_records(&j, &circle, &line, &ox, &oy), 1);
        EXPECT_EQ(ox, c.want);
    }
    // Two lines meet in one point; result 1. A line touching a circle: result 2.
    const VrRecord h = Line(0, 50, 200, 50), v = Line(70, 0, 70, 200);
    std::int32_t ox, oy;
    EXPECT_EQ(V_Intersect_records(&j, &h, &v, &ox, &oy), 1);
    EXPECT_EQ(ox, 70);
    EXPECT_EQ(oy, 50);
    EXPECT_EQ(V_Intersect_records(&j, &h, &circle, &ox, &oy), 2);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 50);
    // Two full circles: the crossing nearer the junction.
    const VrRecord c1 = Arc(VR_CIRCLE, 100, 100, 5, 105, 100, 105, 100);
    const VrRecord c2 = Arc(VR_CIRCLE, 106, 100, 5, 111, 100, 111, 100);
    VrRecord below = Junction(103, 110);
    EXPECT_EQ(V_Intersect_records(&below, &c1, &c2, &ox, &oy), 1);
    EXPECT_EQ(oy, 104);

    // A crossover: the first of its parts that the record crosses within it.
    VrRecord link1 = Line(0, 10, 200, 10), link2 = Line(0, 30, 200, 30), intvec = Line(100, 10, 100, 30);
    VrRecord xo{};
    xo.flags = static_cast<std::uint16_t>(VR_CROSSOVER << 12);
    xo.link1 = &link1;
    xo.link2 = &link2;
    xo.intvec = &intvec;
    const VrRecord probe = Line(150, 0, 150, 200);
    VrRecord* part = nullptr;
    EXPECT_EQ(V_Intersect_crossover(&j, &probe, &xo, &ox, &oy, &part), 1);
    EXPECT_EQ(part, &link1);  // the intvec's line is crossed outside the intvec
    EXPECT_EQ(oy, 10);
    const VrRecord across = Line(0, 20, 200, 20);
    EXPECT_EQ(V_Intersect_crossover(&j, &across, &xo, &ox, &oy, &part), 1);
    EXPECT_EQ(part, &intvec);
    EXPECT_EQ(ox, 100);
    VrRecord* part2 = nullptr;
    VrRecord ol1 = Line(150, 0, 150, 200), ol2 = Line(170, 0, 170, 200), oiv = Line(150, 5, 170, 5);
    VrRecord xo2 = xo;
    xo2.link1 = &ol1;
    xo2.link2 = &ol2;
    xo2.intvec = &oiv;
    EXPECT_EQ(V_Intersect_crossovers(&j, &xo, &xo2, &ox, &oy, &part, &part2), 1);
    EXPECT_EQ(part, &link1);
    EXPECT_EQ(part2, &ol1);
}

TEST_F(IntegerGeometryTest, CentreLines) {
    std::int32_t ox = 0, oy = 0;
    std::int16_t ux = 0, uy = 0;
    // Crossing circles: the chord meets the line of centres at (50, 50).
    EXPECT_EQ(Meet_circles(0, 0, 80, 100, 100, 80, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(ux + uy, 0);
    EXPECT_NE(ux, 0);
    EXPECT_EQ(ox, 50);
    EXPECT_EQ(oy, 50);
    // Apart: midway between the facing points of the two circles.
    EXPECT_EQ(Meet_circles(0, 0, 10, 100, 100, 10, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(ux + uy, 0);
    EXPECT_EQ(ox, 50);
    EXPECT_EQ(oy, 50);
    // One inside the other without touching: no centre line.
    EXPECT_EQ(Meet_circles(100, 100, 50, 105, 100, 10, &ox, &oy, &ux, &uy), 0);

    // Two lines crossing at (100, 0) at a small angle: the centre line runs
    // through the crossing, directed from the middle of the feet (0, 5).
    EXPECT_EQ(Meet_lines(0, 0, 32767, 0, 0, 10, 32767, -3277, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 0);
    EXPECT_EQ(ux, 32726);
    EXPECT_EQ(uy, -1635);
    // Parallel: the first direction and the midpoint of the two points.
    EXPECT_EQ(Meet_lines(0, 0, 32767, 0, 10, 10, 32767, 0, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(ox, 5);
    EXPECT_EQ(oy, 5);
    EXPECT_EQ(ux, 32767);

    // A line 10 above a circle of radius 20: halfway between line and circle.
    EXPECT_EQ(Meet_line_circle(0, 70, 32767, 0, 100, 100, 20, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 75);
    EXPECT_EQ(ux, 32767);
    // A midpoint left of x = 0, here (-5, -4), moves along the line's
    // direction onto the border.
    EXPECT_EQ(Meet_line_circle(-100, -100, 23170, 23170, -10, 0, 5, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 1);

    // A line through the centre: the foot itself stands for the nearest point.
    EXPECT_EQ(Meet_line_circle(0, 100, 32767, 0, 100, 100, 20, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 100);

    VrRecord l1 = Line(0, 0, 200, 0), l2 = Line(0, 10, 200, 10);
    const VrRecord circle = Arc(VR_ARC, 100, 100, 20, 120, 100, 80, 100);
    EXPECT_EQ(V_Meet_records(&l1, &l2, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(oy, 5);
    l1.refy = 70;
    EXPECT_EQ(V_Meet_records(&circle, &l1, &ox, &oy, &ux, &uy), 1);
    EXPECT_EQ(oy, 75);
    const VrRecord curve = Link(VR_CURVE, 0, 0, 1, 1);
    EXPECT_EQ(V_Meet_records(&curve, &l1, &ox, &oy, &ux, &uy), 0);
}

}  // namespace
}  // namespace tw::vr
