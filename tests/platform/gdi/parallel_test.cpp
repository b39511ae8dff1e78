#include "platform/gdi/parallel.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace tw::gdi {
namespace {

class Parallel : public ::testing::Test {
protected:
    void SetUp() override { parallel_testing::SetThreads(4); }
    void TearDown() override { parallel_testing::SetThreads(0); }
};

// The caller hears of the items it finished itself (possibly none), on its
// own thread, with counts that only grow.
TEST_F(Parallel, EveryItemRunsOnceAndTheCallerHearsOnItsThread) {
    std::vector<std::atomic<int>> runs(1000);
    int last = 0;
    bool ownThread = true, growing = true;
    const std::thread::id caller = std::this_thread::get_id();
    ParallelFor(
        1000, [&](int i) { ++runs[static_cast<std::size_t>(i)]; },
        [&](int done) {
            ownThread = ownThread && std::this_thread::get_id() == caller;
            growing = growing && done > last && done <= 1000;
            last = done;
        });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_TRUE(ownThread);
    EXPECT_TRUE(growing);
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

// A child forked just as the pool's threads finish a job (they take the
// pool's lock on their way to sleep) draws on its own thread and finishes.
TEST_F(Parallel, AForkedChildRunsItsItemsItself) {
    for (int round = 0; round < 30; ++round) {
        std::atomic<int> sum{0};
        ParallelFor(64, [&](int i) { sum += i; });
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::atomic<int> inChild{0};
            ParallelFor(100, [&](int) { ++inChild; });
            _exit(inChild == 100 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(sum.load(), 64 * 63 / 2);
    }
}

// Items that wait for the caller's own work (a band waits for its raster,
// drawn on the calling thread only) all finish: the caller's work runs on
// its thread beside them, a ParallelFor within it runs there too, and the
// caller then takes what items are left. With one thread, the caller's work
// runs first and then the items.
TEST_F(Parallel, ItemsWaitingForTheCallersWorkAlongsideAllFinish) {
    for (int threads : {4, 1}) {
        parallel_testing::SetThreads(threads);
        SCOPED_TRACE(threads);
        ASSERT_EQ(ParallelAvailable(), threads > 1 && std::thread::hardware_concurrency() > 1);
        for (int round = 0; round < 10; ++round) {
            constexpr int kItems = 40;
            std::vector<std::atomic<int>> served(kItems), runs(kItems);
            std::atomic<int> inner{0};
            bool ownThread = true;
            const std::thread::id caller = std::this_thread::get_id();
            ParallelForAlongside(
                kItems,
                [&](int i) {
                    while (!served[static_cast<std::size_t>(i)].load()) std::this_thread::yield();
                    ++runs[static_cast<std::size_t>(i)];
                },
                [&] {
                    ownThread = std::this_thread::get_id() == caller;
                    ParallelFor(8, [&](int) { inner += std::this_thread::get_id() == caller ? 1 : 100; });
                    for (auto& s : served) s = 1;
                });
            for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
            EXPECT_TRUE(ownThread);
            EXPECT_EQ(inner.load(), 8);
        }
    }
}

// The CPU time the calling thread has used, in milliseconds.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A caller whose last item runs long on another thread sleeps until it
// ends, and the pool's threads sleep between jobs: spinning took the cores
// of a loaded machine from the threads with work.
TEST_F(Parallel, WaitingThreadsSleep) {
    if (!ParallelAvailable()) GTEST_SKIP() << "one core";
    std::atomic<bool> started{false};
    double waited = 0;
    ParallelForAlongside(
        1,
        [&](int) {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        },
        [&] {
            while (!started) std::this_thread::yield();
            waited = ThreadCpuMs();
        });
    waited = ThreadCpuMs() - waited;
    EXPECT_LT(waited, 20) << "the caller spun while the item ran";
}

}  // namespace
}  // namespace tw::gdi
