// Marks a file as in use between running copies of the program: advisory
// locks (flock) on an open descriptor, which only our own copies look at.
#pragma once

#include <memory>
#include <string>

namespace tw {

// A shared lock held on a file for as long as the object lives.
class FileLock {
public:
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks path when no other copy holds it: an exclusive try first (so a
    // file another copy has open stays unlocked), then kept as a shared lock.
    // Null when the file cannot be opened or another copy holds it.
    static std::unique_ptr<FileLock> Take(const std::string& path);

    const std::string& Path() const { return path_; }

private:
    FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// True when another holder (another running copy, or another open drawing
// of this one) keeps a lock on the file: a non-blocking exclusive try. A
// file that does not exist or cannot be read is not in use.
bool IsFileInUse(const std::string& path);

}  // namespace tw
