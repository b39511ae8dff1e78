#include "entities/line_types.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/draw_context.h"
#include "fixtures.h"

namespace tw {
namespace {

using Trace = std::vector<std::string>;

class LineTypesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDashTable(); }
    void TearDown() override { ResetDashTable(); }
    testing::RecordingDc dc;
    CDrawContext ctx;  // one device unit per millimetre
};

TEST_F(LineTypesTest, TableValuesAndSettingRows) {
    EXPECT_EQ(GetDashLength(1, 0), 5.0);
    EXPECT_EQ(GetDashLength(1, 1), 2.0);
    EXPECT_EQ(GetDashLength(2, 0), 1.0);
    EXPECT_EQ(GetDashLength(3, 0), 4.0);
    CDashTable& t = GetDashTable();
    const std::string good = "6000,1500,300,300,300,300";
    EXPECT_TRUE(t.SetRowFromSetting(1, &good));
    EXPECT_EQ(t.Get(1, 0), 6.0);
    EXPECT_EQ(t.RowSetting(1), good);
    struct Case {
        const char* what;
        const char* text;
    } bad[] = {
        {"all zero", "0,0,0,0,0,0"}, {"negative gap", "4000,-1000,1000,1000,300,300"}, {"five values", "1,2,3,4,5"},
        {"text", "a,b,c,d,e,f"},     {"trailing junk", "1,2,3,4,5,6x"},
    };
    for (const Case& c : bad) {
        const std::string text = c.text;
        EXPECT_FALSE(t.SetRowFromSetting(3, &text)) << c.what;
        EXPECT_EQ(t.RowSetting(3), "4000,1000,1000,1000,300,300") << c.what;
    }
    EXPECT_FALSE(t.SetRowFromSetting(2, nullptr));
    EXPECT_EQ(t.RowSetting(2), "1000,1000,300,300,300,300");
    // Unused entries of a type may hold anything.
    const std::string typeOne = "5000,2000,0,0,0,0";
    EXPECT_TRUE(t.SetRowFromSetting(1, &typeOne));
    const double zeros[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(t.SetRow(4, zeros));
    EXPECT_EQ(t.Get(4, 5), 1.0);
}

TEST_F(LineTypesTest, DashPhaseCarriesAcrossVertices) {
    const CDPoint pts[] = {{0, 0}, {3, 0}, {6, 0}, {9, 0}};
    DrawDashedPolyline(&ctx, dc, 1, pts, 3);
    EXPECT_EQ(dc.trace, (Trace{"M 0,0", "L 3,0", "L 5,0", "M 6,0"}));
    // The 1 mm left of the gap continues on the next segment.
    dc.trace.clear();
    DrawDashedPolyline(&ctx, dc, 1, pts, 4);
    EXPECT_EQ(dc.trace, (Trace{"M 0,0", "L 3,0", "L 5,0", "M 6,0", "M 7,0", "L 9,0"}));
}

TEST_F(LineTypesTest, SolidZeroLengthAndClipped) {
    const CDPoint pts[] = {{0, 0}, {2.5, 0}};
    DrawDashedPolyline(&ctx, dc, 0, pts, 2);
    EXPECT_EQ(dc.trace, (Trace{"M 0,0", "L 1,0", "L 2,0", "L 3,0"}));
    // A zero-length segment takes nothing from the pattern.
    dc.trace.clear();
    const CDPoint z[] = {{0, 0}, {0, 0}, {7, 0}};
    DrawDashedPolyline(&ctx, dc, 1, z, 3);
    EXPECT_EQ(dc.trace, (Trace{"M 0,0", "L 0,0", "L 5,0", "M 7,0"}));
    // Outside the clip box dashes are moves, and the pattern still advances.
    dc.trace.clear();
    dc.clip = {100, 100, 200, 200};
    const CDPoint out[] = {{0, 0}, {7, 0}, {7, 150}};
    DrawDashedPolyline(&ctx, dc, 1, out, 2);
    EXPECT_EQ(dc.trace, (Trace{"M 0,0", "M 5,0", "M 7,0"}));
}

TEST_F(LineTypesTest, ZeroLengthsInTheTableDoNotHang) {
    const double zeros[6] = {0, 0, 0, 0, 0, 0};
    GetDashTable().SetRow(1, zeros);  // refused: defaults
    EXPECT_EQ(GetDashLength(1, 0), 5.0);
    CDrawContext tiny;
    tiny.m_dScaleX = tiny.m_dScaleY = 0;  // every length is 0 on this device
    const CDPoint pts[] = {{0, 0}, {10, 0}, {10, 10}};
    DrawDashedPolyline(&tiny, dc, 1, pts, 3);
    EXPECT_EQ(dc.trace.size(), 3u);
    // Coordinates so large that a dash is lost in their precision.
    dc.trace.clear();
    const CDPoint far[] = {{1e17, 0}, {1e17 + 1e4, 0}};
    DrawDashedPolyline(&ctx, dc, 1, far, 2);
    EXPECT_LE(dc.trace.size(), 4000u);
}

TEST_F(LineTypesTest, DisplayAndPrinterArcSteps) {
    struct Case {
        double radius, degrees;
    } cases[] = {{0.5, 90}, {2, 45}, {100, 10}, {102, 10}, {103, 6}, {500, 4.5}, {5000, 2}, {20000, 1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(DeviceArcStep(&ctx, dc, c.radius), c.degrees * kPi / 180) << c.radius;
    dc.technology = gdi::DT_RASPRINTER;
    dc.vertSize = 300;
    dc.vertRes = 100;  // 3 mm per pixel
    EXPECT_DOUBLE_EQ(DeviceArcStep(&ctx, dc, 1000), 2 * kPi * 3 / 1000);
    EXPECT_DOUBLE_EQ(DeviceArcStep(&ctx, dc, 10), kPi / 36);
    EXPECT_DOUBLE_EQ(DeviceArcStep(&ctx, dc, 0), kPi / 36);
    dc.vertSize = 297;
    dc.vertRes = 7000;  // below 1 mm per pixel: m is 0
    EXPECT_DOUBLE_EQ(DeviceArcStep(&ctx, dc, 1000), kPi / 360);
}

TEST_F(LineTypesTest, ArcTessellation) {
    std::vector<CDPoint> pts;
    // A quarter of radius 100 at 10 degree steps: start, 8 inner points, end.
    const int n = TessellateArc(&ctx, dc, {0, 0}, {100, 0}, {0, 100}, 100, pts);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(pts.front().x, 100);
    EXPECT_EQ(pts.back().y, 100);
    EXPECT_NEAR(pts[1].x, 100 * std::cos(10 * kPi / 180), 1e-9);
    EXPECT_NEAR(pts[1].y, 100 * std::sin(10 * kPi / 180), 1e-9);
    // A full circle goes all round and ends on its start.
    const int full = TessellateArc(&ctx, dc, {0, 0}, {500, 0}, {500, 0}, 500, pts);
    EXPECT_EQ(full, 81);
    EXPECT_EQ(pts.back().x, 500);
    EXPECT_EQ(pts.back().y, 0);
    // Fixed steps; a step below 1e-5 falls back to the device step.
    EXPECT_EQ(TessellateArcFixed(&ctx, dc, {0, 0}, {1, 0}, {0, 1}, 1, kPi / 8, pts), 5);
    EXPECT_EQ(TessellateArcFixed(&ctx, dc, {0, 0}, {100, 0}, {0, 100}, 100, 0, pts), 10);
}

// The turns of a step are made once and kept: the points are those of
// turning the start by each multiple of the step anew, to the bit, whatever
// steps came between (more than are kept).
TEST_F(LineTypesTest, ArcPointsFromKeptTurnsEqualTurnsMadeAnew) {
    const double steps[] = {kPi / 36, kPi / 2, 0.1, kPi / 360, 0.013, kPi / 4, 1e-4, kPi / 36, 0.1};
    std::vector<CDPoint> pts;
    for (int round = 0; round < 2; ++round)
        for (double s : steps) {
            const CDPoint c{3.25, -7.5}, start{c.x + 41.3, c.y + 2.2}, end{c.x - 5, c.y - 40};
            TessellateArcFixed(&ctx, dc, c, start, end, 41.4, s, pts);
            std::vector<CDPoint> anew{start};
            const int n = static_cast<int>(ArcSweepAngle(c, start, end) / s);
            for (int j = 1; j <= n - 1; ++j) {
                const CDPoint p = RotateVector(start - c, j * s) + c;
                if (p.x != anew.back().x || p.y != anew.back().y) anew.push_back(p);
            }
            if (end.x != anew.back().x || end.y != anew.back().y) anew.push_back(end);
            ASSERT_EQ(pts.size(), anew.size()) << s;
            for (std::size_t i = 0; i < pts.size(); ++i) {
                EXPECT_EQ(pts[i].x, anew[i].x) << s << " " << i;
                EXPECT_EQ(pts[i].y, anew[i].y) << s << " " << i;
            }
        }
}

TEST_F(LineTypesTest, EllipseTessellationAndStyledDrawing) {
    std::vector<CDPoint> pts;
    // Whole ellipse (start equal to end), fixed quarter steps from the start backwards.
    const int n = TessellateEllipseFixed(&ctx, dc, {0, 0}, {4, 0}, {4, 0}, 4, 2, 0, kPi / 2, pts);
    ASSERT_EQ(n, 5);
    EXPECT_NEAR(pts[1].x, 0, 1e-12);
    EXPECT_NEAR(pts[1].y, -2, 1e-12);
    EXPECT_NEAR(pts[2].x, -4, 1e-12);
    EXPECT_NEAR(pts.back().x, 4, 1e-12);
    EXPECT_NEAR(pts.back().y, 0, 1e-12);
    DrawEllipseStyled(&ctx, dc, 0, {100, 100}, {140, 100}, {140, 100}, 40, 20, 0);
    EXPECT_FALSE(dc.trace.empty());
    EXPECT_EQ(dc.trace.front(), "M 140,100");
    EXPECT_EQ(dc.trace.back(), "L 140,100");
    dc.trace.clear();
    DrawArcStyled(&ctx, dc, 0, {0, 0, 200, 200}, {100, 200}, {200, 100});
    EXPECT_EQ(dc.trace.front(), "M 200,100");
    EXPECT_EQ(dc.trace.back(), "L 100,200");
    dc.trace.clear();
    DrawArcStyled(&ctx, dc, 0, {0, 0, 140000, 140000}, {0, 0}, {1, 1});
    EXPECT_TRUE(dc.trace.empty());
}

TEST(ArcStepAngle, Values) {
    EXPECT_NEAR(ArcStepAngle(1.0), 0.0894, 1e-4);
    EXPECT_DOUBLE_EQ(ArcStepAngle(0.001), kPi / 4);
    EXPECT_DOUBLE_EQ(ArcStepAngle(0.0004), kPi / 4);
    EXPECT_DOUBLE_EQ(ArcStepAngle(0), kPi / 4);
}

}  // namespace
}  // namespace tw
