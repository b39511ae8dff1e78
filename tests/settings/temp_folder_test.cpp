#include "settings/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "settings/app_folders.h"
#include "settings_test_support.h"

namespace tw::settings {
namespace {

using testing::AppFolderTest;
using testing::Spit;
namespace fs = std::filesystem;

// A running copy of the program, as far as the scratch folder goes: a forked
// process that starts (InitTempFolder), makes a scratch file, reports its
// folder and then waits for the word to shut down (ExitTempFolder) or to die
// without shutting down.
class Copy {
public:
    Copy() {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            int copies = InitTempFolder();
            Spit(MakeTempPath("_C_U_T.$$$"), "cut buffer");
            std::string report = std::to_string(copies) + "\n" + TempFolder();
            (void)!::write(up[1], report.data(), report.size());
            ::close(up[1]);
            char word = 0;
            (void)!::read(down[0], &word, 1);
            if (word == 'x') ExitTempFolder();
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        to_ = down[1];
        std::string report;
        char buf[512];
        for (ssize_t n; (n = ::read(up[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
        ::close(up[0]);
        auto nl = report.find('\n');
        if (nl != std::string::npos) {
            copies_ = std::stoi(report.substr(0, nl));
            folder_ = report.substr(nl + 1);
        }
    }
    ~Copy() {
        if (pid_ > 0) End('q');
    }
    // 'x' shuts down normally, 'q' ends without shutting down.
    void End(char word) {
        (void)!::write(to_, &word, 1);
        ::close(to_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int copies() const { return copies_; }
    const std::string& folder() const { return folder_; }
    std::string file() const { return folder_ + "/_C_U_T.$$$"; }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int copies_ = -1;
    std::string folder_;
};

class TempFolderTest : public AppFolderTest {
protected:
    std::string Root() const { return ScratchRoot(); }
};

TEST_F(TempFolderTest, CopiesKeepEachOthersFilesAndTheLastOneCleansUp) {
    Spit(Root() + "/leftover.tmp", "from an earlier run");
    fs::create_directories(Root() + "/mine");
    Spit(Root() + "/mine/keep.txt", "a user's sub-folder");
    Spit(Root() + "/.hidden", "not deleted");

    Copy first;
    ASSERT_EQ(first.copies(), 1);
    EXPECT_FALSE(fs::exists(Root() + "/leftover.tmp"));  // nobody else ran
    ASSERT_TRUE(fs::exists(first.file()));
    EXPECT_EQ(first.folder().rfind(Root() + "/", 0), 0u);

    Spit(Root() + "/loose.tmp", "made while the first copy runs");
    Copy second;
    EXPECT_EQ(second.copies(), 2);
    EXPECT_NE(second.folder(), first.folder());
    EXPECT_TRUE(fs::exists(first.file()));  // a second start leaves the first copy's files
    EXPECT_TRUE(fs::exists(Root() + "/loose.tmp"));
    EXPECT_EQ(CountRunningCopies(), 2);

    second.End('x');
    EXPECT_TRUE(fs::exists(first.file()));  // ...and so does its exit
    EXPECT_FALSE(fs::exists(second.folder()));
    EXPECT_TRUE(fs::exists(Root() + "/loose.tmp"));
    EXPECT_EQ(CountRunningCopies(), 1);

    first.End('x');
    EXPECT_EQ(CountRunningCopies(), 0);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(Root())) left.push_back(e.path().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{Root() + "/.hidden", Root() + "/mine", Root() + "/mine/keep.txt"}));
}

TEST_F(TempFolderTest, FilesOfACopyThatDiedAreClearedAtTheNextStart) {
    std::string dead;
    {
        Copy crashed;
        dead = crashed.folder();
        crashed.End('q');  // ends without ExitTempFolder
    }
    ASSERT_TRUE(fs::exists(dead + "/_C_U_T.$$$"));
    EXPECT_EQ(CountRunningCopies(), 0);
    Copy next;
    EXPECT_EQ(next.copies(), 1);
    EXPECT_FALSE(fs::exists(dead));
    next.End('x');
    EXPECT_TRUE(fs::is_empty(Root()));
}

TEST_F(TempFolderTest, FoldersOfCopiesThatDiedInTheirSetUpGoUnlessACopyIsSettingUp) {
    // Left between making the folder and its rename: with its lock file and without.
    fs::create_directories(Root() + "/.tw-new-aaaaaa");
    Spit(Root() + "/.tw-new-aaaaaa/.lock", "");
    fs::create_directories(Root() + "/.tw-new-bbbbbb");
    fs::create_directories(Root() + "/.tw-new-other");  // not a name the copies make
    // A copy in the middle of its set-up holds the root shared.
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t settingUp = ::fork();
    if (settingUp == 0) {
        const int fd = ::open(Root().c_str(), O_RDONLY | O_DIRECTORY);
        const bool held = fd >= 0 && ::flock(fd, LOCK_SH) == 0;
        (void)!::write(up[1], held ? "1" : "0", 1);
        char word = 0;
        (void)!::read(down[0], &word, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(up[0], &held, 1), 1);
    ASSERT_EQ(held, '1');
    {
        Copy first;
        EXPECT_EQ(first.copies(), 1);
        EXPECT_TRUE(fs::exists(Root() + "/.tw-new-aaaaaa"));
        EXPECT_TRUE(fs::exists(Root() + "/.tw-new-bbbbbb"));
        first.End('x');
    }
    (void)!::write(down[1], "x", 1);
    ::waitpid(settingUp, nullptr, 0);
    for (int fd : {up[0], up[1], down[0], down[1]}) ::close(fd);

    Copy next;
    EXPECT_EQ(next.copies(), 1);
    EXPECT_FALSE(fs::exists(Root() + "/.tw-new-aaaaaa"));
    EXPECT_FALSE(fs::exists(Root() + "/.tw-new-bbbbbb"));
    EXPECT_TRUE(fs::exists(Root() + "/.tw-new-other"));
    next.End('x');
}

TEST_F(TempFolderTest, PathsInsideTheCopysFolder) {
    ASSERT_EQ(InitTempFolder(), 1);
    EXPECT_EQ(MakeTempPath("_S_C_A_N.tif"), TempFolder() + "/_S_C_A_N.tif");
    EXPECT_TRUE(fs::is_directory(TempFolder()));
    ExitTempFolder();
    EXPECT_TRUE(fs::is_empty(Root()));
}

TEST_F(TempFolderTest, EmptyFolderKeepsSubFoldersAndDotFiles) {
    EXPECT_EQ(EmptyFolder(root_ + "/missing"), 0);
    std::string f = root_ + "/scratch";
    fs::create_directories(f + "/sub");
    Spit(f + "/a.$$$", "x");
    Spit(f + "/.keep", "x");
    Spit(f + "/sub/b", "x");
    EXPECT_EQ(EmptyFolder(f), 1);
    EXPECT_FALSE(fs::exists(f + "/a.$$$"));
    EXPECT_TRUE(fs::exists(f + "/.keep"));
    EXPECT_TRUE(fs::exists(f + "/sub/b"));
}

}  // namespace
}  // namespace tw::settings
