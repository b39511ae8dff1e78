#include "platform/fileio/sync_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/fileio/file.h"

namespace tw {
namespace {

// Counts its syncs, each held while held is; fails them where asked.
class SlowSyncs : public MemoryFile {
public:
    bool SyncSoFar() override {
        syncing = true;
        while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++syncs;
        syncing = false;
        return !failing.load();
    }
    std::atomic<int> syncs{0};
    std::atomic<bool> syncing{false}, held{false}, failing{false};
};

// Until what holds, for ten seconds at most (a busy machine).
template <typename What>
bool Within(const What& what) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!what() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return what();
}

// A sync is asked for each step of bytes written, none below the first;
// one asked while another is under way follows it; none after the stop.
TEST(SyncBehind, SyncsAsTheWriterWritesAndStopsOnceDone) {
    SlowSyncs file;
    SyncBehind behind(file, 1000);
    struct Release {  // before the stop, whatever fails
        SlowSyncs& file;
        ~Release() { file.held = false; }
    } release{file};
    behind.Written(999);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(file.syncs, 0);
    file.held = true;
    behind.Written(1000);
    ASSERT_TRUE(Within([&] { return file.syncing.load(); }));
    behind.Written(1500);  // not a step on
    behind.Written(2100);
    file.held = false;
    EXPECT_TRUE(Within([&] { return file.syncs == 2; }));
    EXPECT_TRUE(behind.Stop());
    behind.Written(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(file.syncs, 2);
}

// A sync that failed is told by Stop, even where later ones did not fail.
TEST(SyncBehind, AFailedSyncIsToldAtTheStop) {
    SlowSyncs file;
    file.failing = true;
    SyncBehind behind(file, 10);
    behind.Written(10);
    ASSERT_TRUE(Within([&] { return file.syncs == 1; }));
    file.failing = false;
    behind.Written(20);
    EXPECT_FALSE(behind.Stop());
}

}  // namespace
}  // namespace tw
