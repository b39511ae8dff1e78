// The line-type, line-width and dash tables and the pickers' attribute test.
#include "entities/line_tables.h"

#include <gtest/gtest.h>

#include "platform/gdi/types.h"

namespace tw {
namespace {

// Pins the default width thresholds and the classes they give, which dash rows are accepted and
// when two dash tables compare equal, the pen style of a type, and the test whether several
// entities share type and width. The width and dash comparisons use local tables, while the dash
// lengths and pen styles are also read through the program's shared tables, so a test that changes
// those has to reset them.
TEST(LineWidthTable, ClassesAWidthByTheThresholdAboveIt) {
    CLineWidthTable t;
    EXPECT_EQ(t.count, 16);
    EXPECT_DOUBLE_EQ(t.thresholds[0], 0.225);
    EXPECT_DOUBLE_EQ(t.thresholds[14], 7.5);
    EXPECT_DOUBLE_EQ(t.maximum, 20.0);
    struct Case {
        double width;
        int index;
    } cases[] = {{0.0, 0},  {0.127, 0}, {0.2, 0},  {0.224, 0},   {0.225, 1}, {0.4, 2},
                 {0.999, 4}, {7.49, 14}, {7.5, 15}, {100.0, 15}, {-1.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(t.IndexOf(c.width), c.index) << c.width;
    EXPECT_EQ(t.GetWidth(0), 0.15);
    EXPECT_EQ(t.GetWidth(15), 8.0);
    EXPECT_EQ(t.GetWidth(16), 0.0);
    EXPECT_EQ(t.GetWidth(-1), 0.0);
}

TEST(LineWidthTable, ChangedThresholdsAreUsedAndInitRestoresTheDefaults) {
    CLineWidthTable t;
    // 0.15 lies between the new limit 0.1 and the default 0.225, so it falls in class 1 now and in
    // class 0 again after Init.
    t.thresholds[0] = 0.1;
    EXPECT_EQ(t.IndexOf(0.15), 1);
    EXPECT_FALSE(t == CLineWidthTable());
    t.Init();
    EXPECT_EQ(t.IndexOf(0.15), 0);
    EXPECT_TRUE(t == CLineWidthTable());
}

TEST(LineTables, TheProgramsTablesAreTheSettingsOnes) {
    const double row[6] = {7, 3, 1, 1, 1, 1};
    // This row goes into the shared table, so it stays for whatever runs next until
    // ResetDashTable.
    ASSERT_TRUE(GetDashTable().SetRow(1, row));
    EXPECT_EQ(GetDashLength(1, 0), 7.0);
    ResetDashTable();
    EXPECT_EQ(GetDashLength(1, 0), 5.0);
    EXPECT_EQ(GetDashLength(5, 0), 0.0);
}

TEST(DashTable, EqualsSeesEveryLength) {
    CDashTable a, b;
    EXPECT_TRUE(a.Equals(b));
    const double row[6] = {4, 1, 1, 1, 1, 1.5};
    ASSERT_TRUE(b.SetRow(4, row));
    EXPECT_FALSE(a.Equals(b));
    a.Assign(b);
    EXPECT_TRUE(a == b);
}

TEST(LineTypeTable, TypesArePenStyles) {
    const CLineTypeTable& t = LineTypeTable();
    const int styles[] = {gdi::PS_SOLID, gdi::PS_DASH, gdi::PS_DOT, gdi::PS_DASHDOT, gdi::PS_DASHDOTDOT};
    for (int type = 0; type < 5; ++type) EXPECT_EQ(t.GetPenStyle(type), styles[type]);
    EXPECT_EQ(t.GetPenStyle(7), gdi::PS_SOLID);
}

TEST(LineTables, AttributesAllSame) {
    // Only the third width differs, so a count of 2 still passes and a count of 3 fails; a count
    // of 0 is not "all same".
    const int types[] = {1, 1, 1}, widths[] = {2, 2, 3};
    EXPECT_EQ(AttributesAllSame(0, types, widths), 0);
    EXPECT_EQ(AttributesAllSame(1, types, widths), 1);
    EXPECT_EQ(AttributesAllSame(2, types, widths), 1);
    EXPECT_EQ(AttributesAllSame(3, types, widths), 0);
    const int otherTypes[] = {1, 2};
    EXPECT_EQ(AttributesAllSame(2, otherTypes, widths), 0);
}

}  // namespace
}  // namespace tw
