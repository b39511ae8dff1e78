/*
 * Adds points one at a time to a running set of sums and checks the line or circle fitted from
 * them. Tests reset the accumulator first, add their points, then ask for a fit. A fit that
 * returns false leaves the output record as it was constructed, and two tests rely on that.
 */
#include "raster/pick/moments.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw::pick {
namespace {

TEST(MomentSums, VerticalPointsGiveAVerticalLine) {
    MomentSums m;
    m.Reset(255);
    for (int y = 0; y < 3; ++y)
        m.Add(5, y);
    LineFit f;
    ASSERT_TRUE(m.FitLine(f));
    // A vertical line puts the full scale 32767 in P and 0 in Q, so XAt gives 5 even for rows far
    // outside the three added.
    EXPECT_EQ(f.P, 32767);
    EXPECT_EQ(f.Q, 0);
    for (int y = -10; y < 100; y += 7)
        EXPECT_EQ(f.XAt(y), 5);
}

TEST(MomentSums, SlopedLineFollowsThePoints) {
    MomentSums m;
    m.Reset(255);
    for (int y = 100; y <= 400; ++y)
        m.Add(1000 + (y - 100) / 3, y);  // x = y/3 + const, steep
    LineFit f;
    ASSERT_TRUE(m.FitLine(f));
    for (int y = 100; y <= 400; y += 50)
        EXPECT_NEAR(f.XAt(y), 1000 + (y - 100) / 3.0, 1.0) << y;
}

TEST(MomentSums, OnePointOrNoneGivesNoLine) {
    MomentSums m;
    m.Reset(255);
    LineFit f;
    EXPECT_FALSE(m.FitLine(f));
    m.Add(7, 7);
    // The repeat matters: two equal points have no spread, so a count of two alone must not pass
    // as a line.
    m.Add(7, 7);
    EXPECT_FALSE(m.FitLine(f));
    EXPECT_EQ(f.P, 0);
    EXPECT_EQ(f.x0, 0);
}

TEST(MomentSums, CircleFitRecoversCentreAndRadius) {
    MomentSums m;
    m.Reset(0);
    for (int k = 0; k < 360; ++k) {
        double t = k * M_PI / 180;
        m.Add(static_cast<int>(std::lround(300 + 120 * std::cos(t))),
              static_cast<int>(std::lround(250 - 120 * std::sin(t))));
    }
    CircleFit c;
    ASSERT_TRUE(m.FitCircle(c));
    EXPECT_EQ(c.cx, 300);
    EXPECT_EQ(c.cy, 250);
    EXPECT_EQ(c.R, 120);
}

TEST(MomentSums, CircleFitOfCollinearPointsFails) {
    MomentSums m;
    m.Reset(0);
    // The steps are all (2, 3), so the five points lie on one straight line and no circle has a
    // finite radius.
    for (int i = 0; i < 5; ++i)
        m.Add(10 + 2 * i, 20 + 3 * i);
    CircleFit c;
    EXPECT_FALSE(m.FitCircle(c));
    EXPECT_EQ(c.R, 0);
}

// Third-order sums of many far points overflow 64 bits; the fit must not.
TEST(MomentSums, LargeCoordinatesDoNotOverflow) {
    MomentSums m;
    m.Reset(0);
    const int cx = 20000, cy = 20000, r = 12000;
    // Twenty passes of 3600 tenth-degree steps add 72000 points; repeating them enlarges the sums
    // without moving the exact centre.
    for (int k = 0; k < 3600 * 20; ++k) {
        double t = (k % 3600) * M_PI / 1800;
        m.Add(static_cast<int>(std::lround(cx + r * std::cos(t))),
              static_cast<int>(std::lround(cy + r * std::sin(t))));
    }
    CircleFit c;
    ASSERT_TRUE(m.FitCircle(c));
    EXPECT_NEAR(c.cx, cx, 1);
    EXPECT_NEAR(c.cy, cy, 1);
    EXPECT_NEAR(c.R, r, 1);
}

}  // namespace
}  // namespace tw::pick
