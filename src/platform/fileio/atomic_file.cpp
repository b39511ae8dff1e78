// Temporary-file-and-rename writer and unique scratch names.
#include "platform/fileio/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace tw {

namespace {
int g_failRenames = 0;

int Rename(const char* from, const char* to) {
    if (g_failRenames > 0) {
        --g_failRenames;
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}

std::string DirOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
std::string BaseOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
void SyncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
    std::string tmpl = DirOf(target_) + "/." + BaseOf(target_) + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) throw FileError(FileError::Open, target_, errno);
    temp_ = buf.data();
    // Keep the permissions an existing target has.
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    else {
        mode_t um = ::umask(0);
        ::umask(um);
        ::fchmod(fd, 0666 & ~um);
    }
    file_ = PosixFile::Adopt(fd, temp_);
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Abandon() {
    if (done_) return;
    done_ = true;
    try {
        file_.Close();
    } catch (const FileError&) {
    }
    ::unlink(temp_.c_str());
}

void AtomicFile::Commit() {
    if (done_) throw FileError(FileError::Close, target_, EINVAL);
    try {
        file_.Sync();
        file_.Close();
        if (Rename(temp_.c_str(), target_.c_str()) != 0) throw FileError(FileError::Write, target_, errno);
    } catch (...) {
        Abandon();
        throw;
    }
    done_ = true;
    SyncDir(DirOf(target_));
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

void fileio_testing::FailRenames(int count) { g_failRenames = count > 0 ? count : 0; }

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
