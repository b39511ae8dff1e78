// A fresh data folder and user folder per test, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/app_folders.h"
#include "settings/settings.h"

namespace tw::settings::testing {

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Holds a file open to tell whether it was saved since: a save renames a
// new file over it, and the one held is then linked nowhere.
class FileWatch {
public:
    explicit FileWatch(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    bool Replaced() const {
        struct stat st {};
        return fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_nlink == 0;
    }

private:
    int fd_;
};

// Data folder "<tmp>/data/" (empty unless a test fills it) and user folder
// "<tmp>/user/QXStudio/", made the program's folders; settings reset.
class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw_app_XXXXXX";
        root_ = ::mkdtemp(tmpl);
        data_ = root_ + "/data/";
        user_ = root_ + "/user/QXStudio/";
        std::filesystem::create_directories(data_);
        ResetSettings();
        ResetFolders();
        MakeUserFolder(data_, user_);
    }
    void TearDown() override {
        ResetSettings();
        ResetFolders();
        std::filesystem::remove_all(root_);
    }
    std::string SettingsText() const { return Slurp(Folders().settingsFile); }
    // Replaces the file and reads it again, as a new start of the program would.
    void SetSettingsText(const std::string& text) const {
        Spit(Folders().settingsFile, text);
        ReloadSettingsFile();
    }

    std::string root_, data_, user_;
};

}  // namespace tw::settings::testing
