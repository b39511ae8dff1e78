// Temporary-file-and-rename writer and unique scratch names.
#include "platform/fileio/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/fileio/path.h"

namespace tw {

namespace {

int g_failRenames = 0;
int g_renamesBeforeFault = 0;

int Rename(const char* from, const char* to) {
    if (g_failRenames > 0 && g_renamesBeforeFault > 0) {
        --g_renamesBeforeFault;
    } else if (g_failRenames > 0) {
        --g_failRenames;
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}

constexpr const char* kTempPrefix = ".tracewright.";

void SyncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a chain of symbolic links finally names (it need not exist yet).
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(PATH_MAX);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) throw FileError(FileError::Open, path, errno);
        if (n == 0 || static_cast<std::size_t>(n) >= buf.size()) throw FileError(FileError::Open, path, ENAMETOOLONG);
        std::string link(buf.data(), static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : FolderOfPath(path) + "/" + link;
    }
    throw FileError(FileError::Open, path, ELOOP);
}

// "<prefix><8 hex digits>." from the target's name (FNV-1a), so that a later
// save finds the temporaries of the same target.
std::string TempStem(const std::string& base) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : base) h = (h ^ c) * 16777619u;
    const char* hex = "0123456789abcdef";
    std::string stem = kTempPrefix;
    for (int i = 7; i >= 0; --i) stem += hex[(h >> (4 * i)) & 0xF];
    return stem + ".";
}

// Whether path still names the file open as fd.
bool StillNamed(int fd, const std::string& path) {
    struct stat st, named;
    return ::fstat(fd, &st) == 0 && ::lstat(path.c_str(), &named) == 0 && st.st_ino == named.st_ino &&
           st.st_dev == named.st_dev;
}

// Locks the file just made at path (op: LOCK_EX or LOCK_SH) and tells
// whether it is still there: a cleaning writer may have taken it, seen no
// lock, and removed it in the moment before. The lock is waited for: a
// cleaner holds it only while it removes the file.
bool LockAsOurs(int fd, const std::string& path, int op) {
    while (::flock(fd, op) != 0)
        if (errno != EINTR) return false;
    return StillNamed(fd, path);
}

// Removes the temporaries "<stem>XXXXXX" in dir that are ours and that no
// writer still running holds locked, however old: a save killed a moment ago
// leaves nothing to wait for.
void RemoveStaleTemporaries(const std::string& dir, const std::string& stem) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() != stem.size() + 6 || name.substr(0, stem.size()) != stem) continue;
        int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, again;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino == st.st_ino &&
            again.st_dev == st.st_dev)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(FollowLinks(std::move(target))) {
    // rename() would replace a read-only file, and root may write any file:
    // the permission bits decide.
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISREG(st.st_mode) &&
        ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0))
        throw FileError(FileError::Write, target_, EACCES);

    const std::string dir = FolderOfPath(target_);
    const std::string stem = TempStem(FileNameOfPath(target_));
    RemoveStaleTemporaries(dir, stem);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        std::string tmpl = dir + "/" + stem + "XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) throw FileError(FileError::Open, target_, errno);
        temp_ = buf.data();
        // Tells a cleaning writer the file is in use. Held on a descriptor of
        // its own until the rename, after the file itself is closed.
        if (LockAsOurs(fd, temp_, LOCK_EX)) {
            lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (lock_ >= 0) break;
            const int cause = errno;
            ::unlink(temp_.c_str());
            ::close(fd);
            throw FileError(FileError::Open, target_, cause);
        }
        ::close(fd);
        fd = -1;
        if (attempt == 8) throw FileError(FileError::Open, target_, EAGAIN);
    }
    // Keep the permissions an existing target has.
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    else {
        mode_t um = ::umask(0);
        ::umask(um);
        ::fchmod(fd, 0666 & ~um);
    }
    file_ = PosixFile::Adopt(fd, temp_);
}

AtomicFile::~AtomicFile() {
    Abandon();
    DropLock();
}

void AtomicFile::Abandon() {
    if (done_) return;
    done_ = true;
    try {
        file_.Close();
    } catch (const FileError&) {
    }
    ::unlink(temp_.c_str());
    DropLock();
}

void AtomicFile::DropLock() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

void AtomicFile::Commit() {
    Finish();
    try {
        if (Rename(temp_.c_str(), target_.c_str()) != 0) throw FileError(FileError::Write, target_, errno);
    } catch (...) {
        Abandon();
        throw;
    }
    done_ = true;
    DropLock();
    SyncDir(FolderOfPath(target_));
}

void AtomicFile::Finish() {
    if (done_) throw FileError(FileError::Close, target_, EINVAL);
    try {
        file_.Sync();
        file_.Close();
    } catch (...) {
        Abandon();
        throw;
    }
}

void CommitBoth(AtomicFile& first, AtomicFile& second) {
    try {
        first.Finish();
        second.Finish();
    } catch (...) {
        first.Abandon();
        second.Abandon();
        throw;
    }
    // A second name for the first target's earlier file, to put back if the
    // second rename fails. Without hard links there is nothing to put back.
    std::string kept;
    int keptFd = -1;
    struct stat st;
    if (::lstat(first.target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        for (int attempt = 0; attempt < 8 && kept.empty(); ++attempt) {
            std::string name;
            try {
                name = MakeUniqueFile(FolderOfPath(first.target_), TempStem(FileNameOfPath(first.target_)));
            } catch (const FileError&) {
                break;
            }
            ::unlink(name.c_str());
            if (::link(first.target_.c_str(), name.c_str()) != 0) {
                if (errno != EEXIST) break;
                continue;
            }
            // It bears a temporary's name: a lock keeps cleaning writers off it.
            keptFd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (keptFd >= 0 && LockAsOurs(keptFd, name, LOCK_SH)) {
                kept = name;
            } else if (keptFd >= 0) {
                ::close(keptFd);
                keptFd = -1;
            }
        }
    }
    struct KeptLock {
        int& fd;
        ~KeptLock() {
            if (fd >= 0) ::close(fd);
        }
    } keptLock{keptFd};
    if (Rename(first.temp_.c_str(), first.target_.c_str()) != 0) {
        const int cause = errno;
        if (!kept.empty()) ::unlink(kept.c_str());
        first.Abandon();
        second.Abandon();
        throw FileError(FileError::Write, first.target_, cause);
    }
    first.done_ = true;
    first.DropLock();
    if (Rename(second.temp_.c_str(), second.target_.c_str()) != 0) {
        const int cause = errno;
        if (!kept.empty()) ::rename(kept.c_str(), first.target_.c_str());
        else ::unlink(first.target_.c_str());
        second.Abandon();
        SyncDir(FolderOfPath(first.target_));
        throw FileError(FileError::Write, second.target_, cause);
    }
    second.done_ = true;
    second.DropLock();
    if (!kept.empty()) ::unlink(kept.c_str());
    SyncDir(FolderOfPath(first.target_));
    SyncDir(FolderOfPath(second.target_));
}

bool WriteFileAtomically(const std::string& target, const std::function<void(FileObject&)>& body, std::string* error) {
    try {
        AtomicFile f(target);
        body(f.File());
        f.Commit();
        return true;
    } catch (const FileError& e) {
        if (error) *error = e.what();
        return false;
    }
}

void fileio_testing::FailRenames(int count, int after) {
    g_failRenames = count > 0 ? count : 0;
    g_renamesBeforeFault = after > 0 ? after : 0;
}
void fileio_testing::FailNextRename() { FailRenames(1); }

std::string MakeUniqueFile(const std::string& dir, const std::string& prefix, const std::string& suffix) {
    std::string tmpl = dir + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) throw FileError(FileError::Open, tmpl, errno);
    ::close(fd);
    return buf.data();
}

std::string MakeUniqueFolder(const std::string& dir, const std::string& prefix) {
    std::string tmpl = dir + "/" + prefix + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw FileError(FileError::Open, tmpl, errno);
    return buf.data();
}

}  // namespace tw
