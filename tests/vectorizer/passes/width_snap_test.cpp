/*
 * Checks how measured line widths are snapped to a table of allowed widths, and when two pieces of
 * a line differ enough in width to be kept apart. Each test first loads its own table, a list of
 * rising byte values ended by 255, into the context the fixture has made current. The snapping
 * tests use whole pixels, while records hold fifths of a pixel.
 */
#include "vectorizer/passes/width_snap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr {
namespace {

class WidthSnapTest : public ::testing::Test {
protected:
    WidthSnapTest() : ctx_(Config()), scope_(ctx_) {}
    static VrConfig Config() {
        VrConfig c;
        c.log_folder = ::testing::TempDir();
        return c;
    }
    void SetTable(std::vector<std::uint8_t> bytes) { Set_allowed_widths(bytes.data(), bytes.size()); }
    // The context must be declared before the scope: members are built in this order and destroyed
    // in reverse, so the scope ends while its context still exists.
    VrContext ctx_;
    VrContextScope scope_;
};

TEST_F(WidthSnapTest, SnapToNearestClass) {
    SetTable({2, 5, 10, 255});
    // The nearer entry wins: 7 is 2 from 5 and 3 from 10, so it gives 5, and 8 gives 10. Values
    // beyond either end take the end entry.
    const std::pair<int, int> cases[] = {{0, 2}, {2, 2}, {3, 2}, {4, 5}, {5, 5}, {7, 5}, {8, 10}, {200, 10}};
    for (auto [w, want] : cases) EXPECT_EQ(snap_val(static_cast<std::uint16_t>(w)), want) << w;
    SetTable({2, 6, 255});
    EXPECT_EQ(snap_val(4), 6);  // halfway snaps up
    EXPECT_EQ(snap_val(3), 2);
    SetTable({255});
    EXPECT_EQ(snap_val(13), 13);  // empty table: unchanged
}

TEST_F(WidthSnapTest, TableStopsAt255OrEightEntries) {
    SetTable({2, 3, 5, 255, 7});
    EXPECT_EQ(snap_val(100), 5);
    EXPECT_EQ(Adjacent_snap_values(3, 5), 1);
    // There is no 255 here, so the table stops after eight entries; the 9 is dropped and 100 snaps
    // to 8.
    SetTable({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(snap_val(100), 8);
    EXPECT_EQ(Adjacent_snap_values(7, 8), 1);
}

TEST_F(WidthSnapTest, AdjacentSnapValues) {
    SetTable({2, 5, 10, 255});
    EXPECT_EQ(Adjacent_snap_values(5, 10), 1);
    // The entry 5 lies between them, so they are not neighbours.
    EXPECT_EQ(Adjacent_snap_values(2, 10), 0);
    EXPECT_EQ(Adjacent_snap_values(2, 5), 1);
    // The last entry and values not in the table are internal error 57.
    for (std::uint16_t a : {10, 3}) {
        try {
            Adjacent_snap_values(a, 10);
            FAIL() << a;
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.message(), "Adjacent_snap_values() : Internal Error 57");
        }
    }
}

// All other fields stay zero, so such a record serves only code that reads the type, width and
// point count.
VrRecord Member(int width, int points) {
    VrRecord r{};
    r.flags = static_cast<std::uint16_t>(VR_LINE << 12);
    r.width = static_cast<std::uint16_t>(width);
    r.pntlength = static_cast<std::uint16_t>(points);
    return r;
}

TEST_F(WidthSnapTest, WidthBreak) {
    SetTable({3, 6, 255});
    // In the first case 20 is 4 px and snaps to 3, and 25 is 5 px and snaps to 6. The classes are
    // 3 apart, and the measured difference of 1 is within half of that. In the last case 80 / 8 =
    // 10 is just long enough.
    struct Case {
        int widthA, pointsA, widthB, pointsB, want;
    } cases[] = {
        {20, 5, 25, 60, 0},   // 4 and 5 pixels lean toward each other: 1 <= 1.5
        {25, 60, 20, 5, 0},   // either order
        {15, 5, 25, 60, 1},   // the narrower sits on its class
        {15, 5, 25, 40, 0},   // the wider one is short: 40 / 5 < 10
        {20, 5, 22, 60, 0},   // same snap
        {10, 5, 40, 80, 1},   // 8 pixels: above the top class
    };
    for (const Case& c : cases) {
        const VrRecord a = Member(c.widthA, c.pointsA);
        const VrRecord b = Member(c.widthB, c.pointsB);
        EXPECT_EQ(Width_break(&a, &b, 0), c.want) << c.widthA << " " << c.widthB;
        EXPECT_EQ(Width_break(&a, &b, 7), c.want);
    }
    // Wider gap between neighbouring classes: 3 and 9 pixels, measured 5 and 7.
    SetTable({3, 9, 255});
    // 5 px snaps to 3 and 7 px to 9. Half the distance between the classes is now 3, so a
    // difference of 2 makes no break.
    const VrRecord a = Member(25, 5), b = Member(35, 100);
    EXPECT_EQ(Width_break(&a, &b, 0), 0);  // 2 <= 3
    const VrRecord c = Member(20, 5), d = Member(40, 100);
    EXPECT_EQ(Width_break(&c, &d, 0), 1);  // 4 > 3
}

}  // namespace
}  // namespace tw::vr
