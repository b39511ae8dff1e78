// Runs outside tools (libtiff's tiffcp and tiffinfo) from tests with an
// argument vector, capturing their output, and gives each test a scratch
// folder.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace tool_test {

struct ToolResult {
    // Stays -1 when the tool could not be started or did not exit normally, so a real exit code, 0
    // to 255, cannot be mistaken for it.
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sends stdout and stderr to files in scratch rather than through pipes, so waiting for the child
// cannot stall on a full pipe. args must hold at least the program name, and scratch must be an
// existing folder. A second run in the same folder overwrites the first run's files.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::string& scratch) {
    ToolResult r;
    std::string outPath = scratch + "/tool.out", errPath = scratch + "/tool.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the spawn. The null entry ends the
    // vector as exec requires.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    return r;
}

inline bool HaveTool(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
    return false;
}

// A fresh folder under the test temp folder, removed with its files.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = testing::TempDir() + "twrastXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // mkdtemp replaces the six X characters in place, which is why it gets a writable,
        // terminated copy. On failure the path stays empty and the destructor removes nothing.
        path_ = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace tool_test
