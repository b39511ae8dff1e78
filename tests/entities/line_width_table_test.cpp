// Width classing of the line-width table.
#include <gtest/gtest.h>

#include "entities/line_width_table.h"

TEST(LineWidthTable, ClassesAWidthByTheThresholdAboveIt) {
    CLineWidthTable t;
    EXPECT_EQ(t.count, 16);
    EXPECT_DOUBLE_EQ(t.thresholds[0], 0.225);
    EXPECT_DOUBLE_EQ(t.thresholds[14], 7.5);
    EXPECT_DOUBLE_EQ(t.maximum, 20.0);
    struct Case {
        double width;
        int index;
    } cases[] = {{0.0, 0}, {0.127, 0}, {0.224, 0}, {0.225, 1}, {0.4, 2}, {0.999, 4},
                 {7.49, 14}, {7.5, 15}, {30.0, 15}, {-1.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(t.IndexOf(c.width), c.index) << c.width;
}

TEST(LineWidthTable, ChangedThresholdsAreUsedAndInitRestoresTheDefaults) {
    CLineWidthTable t;
    t.thresholds[0] = 0.1;
    EXPECT_EQ(t.IndexOf(0.15), 1);
    t.Init();
    EXPECT_EQ(t.IndexOf(0.15), 0);
}
