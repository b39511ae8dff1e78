/*
 * Checks that a lock on a file is seen from another process and from another descriptor in the
 * same one, and that it ends with its holder. The fixture gives each test a fresh folder with one
 * small file. In the cross-process case a forked child takes the lock and two pipes set the order:
 * the child reports its result, then blocks until the parent ends it. A HoldInChild call needs an
 * EndChild after it, which writes to the pipe end kept in release_ and reaps the child.
 */
#include "platform/fileio/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tw {
namespace {

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw_lock_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        path_ = dir_ + "/plan.rvx";
        std::ofstream(path_) << "x";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs body in a child process (another running copy) that holds it
    // until told to end; returns the child's id.
    pid_t HoldInChild(bool lock) {
        int ready[2], done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::unique_ptr<FileLock> held = lock ? FileLock::Take(path_) : nullptr;
            char c = held || !lock ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(done[0], &c, 1);
            // Ends the child without running destructors or the remaining tests, so the lock has
            // to go with the process itself.
            std::_Exit(0);
        }
        char c = 0;
        // Blocks until the child has tried the lock, so the caller's checks can't run ahead of it.
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        release_ = done[1];
        return pid;
    }
    void EndChild(pid_t pid) {
        char c = 'x';
        (void)!::write(release_, &c, 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    std::string dir_, path_;
    int release_ = -1;
};

TEST_F(FileLockTest, AnotherCopysLockMakesTheFileInUseAndUnlockable) {
    EXPECT_FALSE(IsFileInUse(path_));
    const pid_t pid = HoldInChild(true);
    EXPECT_TRUE(IsFileInUse(path_));
    EXPECT_EQ(FileLock::Take(path_), nullptr);
    EndChild(pid);
    EXPECT_FALSE(IsFileInUse(path_));
    EXPECT_NE(FileLock::Take(path_), nullptr);
}

TEST_F(FileLockTest, ALockHeldHereIsSeenByAnotherDescriptorAndGoesWithItsObject) {
    {
        std::unique_ptr<FileLock> lock = FileLock::Take(path_);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->Path(), path_);
        EXPECT_TRUE(IsFileInUse(path_));
    }
    EXPECT_FALSE(IsFileInUse(path_));
}

TEST_F(FileLockTest, MissingFilesAndFoldersAreNeitherInUseNorLocked) {
    // The folder does exist, so it checks more than the missing name does.
    for (const std::string& p : {dir_ + "/missing.rvx", dir_}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(IsFileInUse(p));
        EXPECT_EQ(FileLock::Take(p), nullptr);
    }
}

}  // namespace
}  // namespace tw
