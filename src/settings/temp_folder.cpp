// Scratch folder and instance count: one locked subfolder per running copy.
//
// 1. A copy's subfolder is made under a dot name, its lock file created and
//    locked, and only then renamed to "tw-run-XXXXXX", so another copy never
//    sees a run folder that is not yet locked.
// 2. A run folder whose lock can be taken belongs to a copy that ended (the
//    kernel drops the lock with the process), so it may be removed.
// 3. The instance count is the number of locked run folders, which stays right
//    when a copy ends abnormally or another starts.
// 4. A copy holds the scratch root itself locked shared from making its dot
//    folder until the rename; one that can lock the root alone knows that no
//    copy is in between, so every dot folder left is one whose copy died there.
#include "settings/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "settings/app_folders.h"

namespace tw::settings {

namespace {

constexpr const char* kRunPrefix = "tw-run-";
constexpr const char* kNewPrefix = ".tw-new-";
constexpr const char* kLockName = ".lock";

struct TempState {
    std::string root;
    std::string folder;
    int lockFd = -1;
};

TempState& State() {
    static TempState state;
    return state;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return names;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a run folder and everything in it (all of it was made by the copy).
void RemoveTree(const std::string& path) {
    for (const std::string& n : Entries(path)) {
        std::string p = path + "/" + n;
        if (IsFolder(p)) RemoveTree(p);
        else ::unlink(p.c_str());
    }
    ::rmdir(path.c_str());
}

bool IsRunFolder(const std::string& root, const std::string& name) {
    return name.compare(0, 7, kRunPrefix) == 0 && IsFolder(root + "/" + name);
}

// Whether a live process holds the run folder's lock. The probe takes the lock
// for a moment when it is free.
bool IsHeld(const std::string& runFolder) {
    int fd = ::open((runFolder + "/" + kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Removes the run folders of copies that ended; returns how many other copies run.
int SweepStale(const std::string& root, const std::string& own) {
    int others = 0;
    for (const std::string& n : Entries(root)) {
        if (!IsRunFolder(root, n)) continue;
        std::string path = root + "/" + n;
        if (path == own) continue;
        if (IsHeld(path)) ++others;
        else RemoveTree(path);
    }
    return others;
}

// Removes the dot folders of copies that died while they set theirs up; the
// root is left alone while another copy is in the middle of that.
void SweepUnfinished(const std::string& root, int rootFd) {
    if (::flock(rootFd, LOCK_EX | LOCK_NB) != 0) return;
    const std::string prefix = kNewPrefix;
    for (const std::string& n : Entries(root))
        if (n.size() == prefix.size() + 6 && n.compare(0, prefix.size(), prefix) == 0 && IsFolder(root + "/" + n))
            RemoveTree(root + "/" + n);
}

// Holds the root shared for this copy's set-up. A copy that sweeps holds it
// only for a moment; one stopped while it sweeps is not waited for long.
void HoldForSetUp(int rootFd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(rootFd, LOCK_SH | LOCK_NB) == 0) return;
        ::usleep(10000);
    }
}

}  // namespace

int EmptyFolder(const std::string& folder) {
    if (!IsFolder(folder)) return 0;
    for (const std::string& n : Entries(folder)) {
        if (n[0] == '.') continue;
        std::string p = folder + "/" + n;
        if (!IsFolder(p)) ::unlink(p.c_str());
    }
    return 1;
}

int InitTempFolder() {
    TempState& s = State();
    s.root = ScratchRoot();
    if (!IsFolder(s.root)) ::mkdir(s.root.c_str(), 0755);
    if (SweepStale(s.root, {}) == 0) EmptyFolder(s.root);

    s.folder = s.root;
    const int rootFd = ::open(s.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd >= 0) {
        SweepUnfinished(s.root, rootFd);
        HoldForSetUp(rootFd);
    }
    std::string tmpl = s.root + "/" + kNewPrefix + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int copies = 0;
    if (::mkdtemp(buf.data())) {
        std::string made = buf.data();
        int fd = ::open((made + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        std::string run = s.root + "/" + kRunPrefix + made.substr(made.size() - 6);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::rename(made.c_str(), run.c_str()) == 0) {
            std::string pid = std::to_string(::getpid()) + "\n";
            (void)!::write(fd, pid.data(), pid.size());
            s.lockFd = fd;
            s.folder = run;
            copies = 1 + SweepStale(s.root, run);
        } else {
            if (fd >= 0) ::close(fd);
            RemoveTree(made);
        }
    }
    if (rootFd >= 0) ::close(rootFd);
    return copies;
}

void ExitTempFolder() {
    TempState& s = State();
    if (s.root.empty()) return;
    if (s.lockFd >= 0) {
        RemoveTree(s.folder);
        ::close(s.lockFd);
        s.lockFd = -1;
    }
    if (SweepStale(s.root, {}) == 0) EmptyFolder(s.root);
    s = TempState{};
}

const std::string& TempFolder() { return State().folder; }
std::string MakeTempPath(const std::string& name) { return State().folder + "/" + name; }

int CountRunningCopies() {
    const std::string root = ScratchRoot();
    int n = 0;
    for (const std::string& name : Entries(root))
        if (IsRunFolder(root, name) && IsHeld(root + "/" + name)) ++n;
    return n;
}

}  // namespace tw::settings
