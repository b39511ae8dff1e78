// Scan-line crossing records: segments, sorted insertion and loop cleaning.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/scan_crossing.h"

namespace tw {
namespace {

TEST(ScanCrossing, SegmentDirectionsAndEnds) {
    ScanCrossing c;
    ASSERT_EQ(SegmentScanCrossing(10, {0, 0}, {0, 10}, &c), 1);  // ends on the line
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.direction, -1);
    ASSERT_EQ(SegmentScanCrossing(10, {0, 10}, {0, 0}, &c), 1);
    EXPECT_EQ(c.direction, 1);
    ASSERT_EQ(SegmentScanCrossing(5, {0, 0}, {10, 10}, &c), 1);
    EXPECT_DOUBLE_EQ(c.x, 5);
    EXPECT_EQ(c.y, 5);
    EXPECT_EQ(SegmentScanCrossing(5, {0, 5}, {10, 5}, &c), 0);  // horizontal
    EXPECT_EQ(SegmentScanCrossing(11, {0, 0}, {0, 10}, &c), 0);
}

TEST(ScanCrossing, InsertionKeepsOrderAmongEqualX) {
    std::vector<ScanCrossing> arr(8);
    const ScanCrossing first[2] = {{1, 0, 0, 1}, {5, 0, 0, -1}};
    const ScanCrossing second[2] = {{1, 0, 1, -1}, {7, 0, 1, 1}};
    const ScanCrossing third[1] = {{9, 0, 2, 1}};
    int n = 0;
    n += InsertCrossingsSorted(n, arr.data(), 2, first);
    n += InsertCrossingsSorted(n, arr.data(), 2, second);
    n += InsertCrossingsSorted(n, arr.data(), 1, third);  // appended without a search
    ASSERT_EQ(n, 5);
    const int owners[5] = {0, 1, 0, 1, 2};
    const double xs[5] = {1, 1, 5, 7, 9};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(arr[static_cast<std::size_t>(i)].owner, owners[i]) << i;
        EXPECT_EQ(arr[static_cast<std::size_t>(i)].x, xs[i]) << i;
    }
}

TEST(ScanCrossing, CleaningCancelsTurnsAndMergesPassages) {
    struct Case {
        std::vector<ScanCrossing> in;
        std::vector<int> directions;  // what remains, by direction
    };
    const Case cases[] = {
        {{{5, 0, 0, -1}, {5, 0, 0, 1}}, {}},                                            // touch and turn back
        {{{0, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, -1}, {10, 0, 0, -1}}, {1, -1}},        // pass through vertices
        {{{0, 0, 0, 1}, {3, 0, 0, -1}, {3, 0, 0, 1}, {8, 0, 0, -1}}, {1, -1}},          // a dent touching the line
        {{{0, 0, 0, 1}, {3, 0, 0, -1}, {3, 0, 0, 1}, {8, 0, 0, -1}, {9, 0, 0, 1}}, {1, -1, 1}},
        {{{0, 0, 0, 1}, {1, 0, 0, 1}}, {1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<ScanCrossing> arr = c.in;
        const int n = CleanLoopCrossings(static_cast<int>(arr.size()), arr.data());
        ASSERT_EQ(n, static_cast<int>(c.directions.size())) << c.in.size();
        for (int i = 0; i < n; ++i) EXPECT_EQ(arr[static_cast<std::size_t>(i)].direction, c.directions[static_cast<std::size_t>(i)]);
    }
}

}  // namespace
}  // namespace tw
