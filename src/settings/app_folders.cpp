// Finding and supplying the program's folders.
#include "settings/app_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"

namespace tw::settings {

namespace {

AppFolders& FoldersInstance() {
    static AppFolders folders;
    return folders;
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Creates every missing level of an absolute or relative folder path.
void MakeFolders(const std::string& folder) {
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') continue;
        std::string level = folder.substr(0, i);
        if (!level.empty() && !IsFolder(level)) ::mkdir(level.c_str(), 0755);
    }
}

std::string ExecutableFolder() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string exe(buf.data(), static_cast<std::size_t>(n));
    auto slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Copies a seed file through the atomic writer, so that a failed copy leaves
// no half-written user file behind.
void CopySeed(const std::string& from, const std::string& to) {
    if (!IsFile(from)) return;
    try {
        PosixFile in(from, PosixFile::ReadOnly);
        std::vector<char> bytes(static_cast<std::size_t>(in.GetLength()));
        in.ReadExact(bytes.data(), bytes.size());
        WriteFileAtomically(to, [&](FileObject& out) { out.Write(bytes.data(), bytes.size()); });
    } catch (const FileError&) {
    }
}

}  // namespace

AppFolders& Folders() { return FoldersInstance(); }
void ResetFolders() { FoldersInstance() = AppFolders{}; }

std::string FindDataFolder() {
    if (const char* env = std::getenv("TRACEWRIGHT_DATA_DIR"); env && *env) return WithSlash(env);
    std::string exe = ExecutableFolder();
    if (!exe.empty()) {
        std::string prefix = exe.substr(0, exe.find_last_of('/') == std::string::npos ? 0 : exe.find_last_of('/'));
        std::string installed = prefix + "/share/tracewright";
        if (IsFolder(installed)) return installed + "/";
    }
    // Run from a build folder: the source tree is named in its CMake cache.
    if (!exe.empty()) {
        std::string build = exe.substr(0, exe.find_last_of('/') == std::string::npos ? 0 : exe.find_last_of('/'));
        std::ifstream cache(build + "/CMakeCache.txt");
        const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(cache, line);) {
            if (line.compare(0, key.size(), key) != 0) continue;
            std::string data = line.substr(key.size()) + "/data";
            if (IsFolder(data)) return data + "/";
        }
    }
    return exe.empty() ? std::string("./") : WithSlash(exe);
}

std::string DefaultUserFolder(const std::string& dataFolder) {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) base = std::string(pw->pw_dir) + "/.config";
    if (base.empty()) return WithSlash(dataFolder);
    return WithSlash(base) + "Kelvo/QXStudio/";
}

std::string MakeUserFolder(const std::string& dataFolder, const std::string& userFolder) {
    AppFolders& f = FoldersInstance();
    f.programFolder = WithSlash(dataFolder);
    f.userFolder = WithSlash(userFolder);
    f.settingsFile = f.userFolder + "QXSTUDIO.INI";
    f.registryFile = f.userFolder + "registry.ini";
    GetInstallFolder(f.installFolder);

    MakeFolders(f.userFolder);
    ::mkdir(BackupFolder().c_str(), 0755);
    ::mkdir(ScratchRoot().c_str(), 0755);
    if (f.userFolder != f.programFolder) {
        for (const char* name : {"QXSTUDIO.INI", "default.cnv", "paper.ini"}) {
            std::string target = f.userFolder + name;
            struct stat st;
            if (::lstat(target.c_str(), &st) != 0) CopySeed(f.programFolder + name, target);
        }
    }
    return f.userFolder;
}

std::size_t GetInstallFolder(std::string& out) {
    std::string exe = ExecutableFolder();
    if (exe.empty()) return 0;
    out = exe;
    return exe.size();
}

std::string BackupFolder() { return FoldersInstance().userFolder + "Backup"; }
std::string ScratchRoot() { return FoldersInstance().userFolder + "Temp"; }

}  // namespace tw::settings
