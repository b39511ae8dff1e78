#include <gtest/gtest.h>

#include <cmath>

#include "vectorizer/passes/arc_deseg.h"
#include "vectorizer/passes/deseg_combine.h"
#include "vectorizer/passes/deseg_fixture.h"
#include "vectorizer/store/integer_geometry.h"

namespace tw::vr::testing {
namespace {

class ArcsFromLinesTest : public DesegTest {
protected:
    static int X(double cx, double r, double rad) { return static_cast<int>(std::lround(cx + r * std::cos(rad))); }
    static int Y(double cy, double r, double rad) { return static_cast<int>(std::lround(cy + r * std::sin(rad))); }

    // Three lines joined at blobs, chords of the circle about (cx, cy) of the
    // given radius, each `step` radians long, centred on the top (-90 degrees, y up is down here).
    std::vector<VrRecord*> Row(int cx, int cy, int r, double step, int width, bool turn_back = false) {
        std::vector<VrRecord*> blobs;
        for (int i = 0; i < 4; ++i) {
            const double t = -M_PI / 2 + (turn_back ? -1 : 1) * (i - 1.5) * step;
            blobs.push_back(Blob(X(cx, r, t), Y(cy, r, t)));
        }
        std::vector<VrRecord*> lines;
        for (int i = 0; i < 3; ++i)
            lines.push_back(Traced(blobs[i], blobs[i + 1], blobs[i]->cx, blobs[i]->cy, blobs[i + 1]->cx,
                                   blobs[i + 1]->cy, width));
        return lines;
    }
};

// The rows run from the first line to the third; turned back, the third line's
// first end point comes first in the circle's positive sense.
TEST_F(ArcsFromLinesTest, ThreeShortLinesOnACircleMakeOneArc) {
    for (bool turn_back : {false, true}) {
        for (VrRecord* r : Scan(0x7fff)) V_Delete_record(r);
        const std::vector<VrRecord*> row = Row(300, 600, 300, 0.1, 10, turn_back);
        IndexAll();
        Set_locational_type_mask(vrTypeBit(VR_LINE));
        ASSERT_EQ(Three_line_neighbour(row[1], 1, nullptr), row[0]);
        ASSERT_EQ(Three_line_neighbour(row[1], 0, row[0]), row[2]);
        std::int32_t cx, cy, r;
        ASSERT_EQ(Circle_through_3_points_int(row[0]->ends.p.x1, row[0]->ends.p.y1, row[1]->refx, row[1]->refy,
                                              row[2]->ends.p.x2, row[2]->ends.p.y2, &cx, &cy, &r),
                  1);
        for (VrRecord* m : row) EXPECT_EQ(Three_line_on_circle(m, cx, cy, r, 1), 1);

        Deseg_arcs_from_lines(50);
        if (!turn_back) {
            // The middle line's flag disagrees with the chain's direction here, so
            // the members are not merged: one arc record lies over the three lines.
            const std::vector<VrRecord*> ds = OfType(VR_ARC_DS);
            ASSERT_EQ(ds.size(), 1u);
            for (VrRecord* m : row) EXPECT_EQ(Owners(m), ds);
            EXPECT_NEAR(ds[0]->refx, 300, 3);
            EXPECT_NEAR(ds[0]->refy, 600, 50);  // a flat arc of pixels
        } else {
            // Merged into one arc; the merged-away lines are purged, so no
            // junction keeps naming them.
            const std::vector<VrRecord*> arcs = OfType(VR_ARC);
            ASSERT_EQ(arcs.size(), 1u);
            EXPECT_NEAR(arcs[0]->refx, 300, 3);
            EXPECT_NEAR(arcs[0]->refy, 600, 50);
            EXPECT_TRUE(OfType(VR_LINE).empty());
            EXPECT_TRUE(OfType(VR_ARC_DS).empty());
        }
        EXPECT_TRUE(Check().empty()) << turn_back;
    }
}

TEST_F(ArcsFromLinesTest, SlendernessAndTolerance) {
    struct Slender {
        int length, width, seed;
    } lines[] = {{12, 10, 0}, {14, 10, 1}, {50, 10, 1}, {52, 10, 0}, {6, 3, 0}, {7, 3, 1}};
    for (const Slender& s : lines) {
        VrRecord* l = Traced(nullptr, nullptr, 10, 10, 10 + s.length, 10, s.width);
        EXPECT_EQ(Three_line_slender(l), s.seed) << s.length << " " << s.width;
    }
    EXPECT_EQ(Three_line_tolerance(10), 1);
    EXPECT_EQ(Three_line_tolerance(25), 9);
    // Squared distances from the circle of radius 50 about (100, 100): 1.54 and 2.63.
    struct Point {
        int x, y;
        std::int64_t t;
        int on;
    } points[] = {{151, 105, 1, 1}, {151, 108, 1, 0}, {151, 108, 9, 1}};
    for (const Point& p : points) {
        VrRecord r{};
        r.ends.p = {static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y), static_cast<std::uint16_t>(p.x),
                    static_cast<std::uint16_t>(p.y)};
        r.refx = p.x;
        r.refy = p.y;
        EXPECT_EQ(Three_line_on_circle(&r, 100, 100, 50, p.t), p.on) << p.x << "," << p.y << " t " << p.t;
    }
}

TEST_F(ArcsFromLinesTest, Neighbours) {
    struct Case {
        const char* what;
        int seed_width, seed_length, width, length;
        bool owned;
        bool taken;
    } cases[] = {
        {"same width", 10, 30, 10, 30, false, true},
        {"width 35 next to 10", 10, 30, 35, 100, false, false},
        {"width 35 next to 60", 60, 150, 35, 100, false, true},
        {"ratio 6", 10, 30, 10, 12, false, false},
        {"ratio 26", 10, 30, 10, 52, false, false},
        {"owned", 10, 30, 10, 30, true, false},
    };
    int y = 20;
    for (const Case& c : cases) {
        VrRecord* j = Blob(100 + c.seed_length, y);
        VrRecord* l = Traced(Blob(100, y), j, 100, y, 100 + c.seed_length, y, c.seed_width);
        VrRecord* q = Traced(j, Blob(100 + c.seed_length + c.length, y + 5), 100 + c.seed_length, y,
                             100 + c.seed_length + c.length, y + 5, c.width);
        if (c.owned) Group(VR_LINE_DS, nullptr, nullptr, 0, 0, 1, 1, {q});
        IndexAll();
        Set_locational_type_mask(vrTypeBit(VR_LINE));
        EXPECT_EQ(Three_line_neighbour(l, 0, nullptr), c.taken ? q : nullptr) << c.what;
        EXPECT_EQ(Three_line_neighbour(l, 1, nullptr), nullptr) << c.what;
        y += 40;
    }
}

TEST_F(ArcsFromLinesTest, CollinearLinesMakeNoCircle) {
    // Collinear: no circle.
    VrRecord* a = Blob(100, 100);
    VrRecord* b = Blob(130, 100);
    VrRecord* c = Blob(160, 100);
    VrRecord* d = Blob(190, 100);
    Traced(a, b, 100, 100, 130, 100);
    Traced(b, c, 130, 100, 160, 100);
    Traced(c, d, 160, 100, 190, 100);
    IndexAll();
    Deseg_arcs_from_lines(50);
    EXPECT_TRUE(OfType(VR_ARC).empty());
    EXPECT_TRUE(OfType(VR_ARC_DS).empty());
    EXPECT_EQ(OfType(VR_LINE).size(), 3u);
}

TEST_F(ArcsFromLinesTest, AMemberLongerThanTheChordLimitFailsTheTriple) {
    // Radius 400: chord limit 25344; the chords are about 165 long (27225 squared),
    // wide enough (95, tolerance 100) to pass the fit check.
    const std::vector<VrRecord*> row = Row(1000, 1400, 400, 0.46, 95);
    std::int32_t cx, cy, r;
    ASSERT_EQ(Circle_through_3_points_int(row[0]->ends.p.x1, row[0]->ends.p.y1, row[1]->refx, row[1]->refy,
                                          row[2]->ends.p.x2, row[2]->ends.p.y2, &cx, &cy, &r),
              1);
    for (VrRecord* m : row) EXPECT_EQ(Three_line_on_circle(m, cx, cy, r, Three_line_tolerance(95)), 1);
    const std::int64_t len2 = std::int64_t{row[1]->ends.p.x2 - row[1]->ends.p.x1} * (row[1]->ends.p.x2 - row[1]->ends.p.x1) +
                              std::int64_t{row[1]->ends.p.y2 - row[1]->ends.p.y1} * (row[1]->ends.p.y2 - row[1]->ends.p.y1);
    EXPECT_GT(len2, 64 * r - 256);
    IndexAll(2000, 2000);
    Deseg_arcs_from_lines(50);
    EXPECT_TRUE(OfType(VR_ARC).empty());
    EXPECT_TRUE(OfType(VR_ARC_DS).empty());
}

}  // namespace
}  // namespace tw::vr::testing
