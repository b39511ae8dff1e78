#include "platform/gdi/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tw::gdi {
namespace {

class Parallel : public ::testing::Test {
protected:
    void SetUp() override { parallel_testing::SetThreads(4); }
    void TearDown() override { parallel_testing::SetThreads(0); }
};

TEST_F(Parallel, EveryItemRunsOnceAndTheCallerSeesTheCount) {
    std::vector<std::atomic<int>> runs(1000);
    int last = 0;
    ParallelFor(
        1000, [&](int i) { ++runs[static_cast<std::size_t>(i)]; }, [&](int done) { last = std::max(last, done); });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_LE(last, 1000);
    EXPECT_GT(last, 0);
}

// An item may itself split its work (a band painted in pieces): whichever
// thread took it, the calling one included, runs the inner items and
// nothing waits on itself.
TEST_F(Parallel, AParallelForWithinAnItemRunsThemAll) {
    std::vector<std::atomic<int>> runs(64 * 50);
    for (int round = 0; round < 20; ++round) {
        for (auto& r : runs) r = 0;
        ParallelFor(64, [&](int i) {
            ParallelFor(50, [&](int k) { ++runs[static_cast<std::size_t>(i * 50 + k)]; });
        });
        for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
    }
}

}  // namespace
}  // namespace tw::gdi
