// A locale with a decimal comma for the tests that check numbers ignore the
// user's locale: a fresh machine has none, so it is made with localedef.
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>

namespace tw::testing {

// Sets `category` to de_DE.UTF-8, making the locale first where the system
// lacks it; false when it could not be made.
inline bool SetCommaLocale(int category) {
    const char* name = "de_DE.UTF-8";
    if (std::setlocale(category, name)) return true;
    char tmpl[] = "/tmp/tw_locale_XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    const std::string dir = tmpl;
    const std::string out = dir + "/" + name;
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        ::waitpid(pid, &status, 0);
    ::setenv("LOCPATH", dir.c_str(), 1);
    const bool made = std::setlocale(category, name) != nullptr;
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    return made;
}

}  // namespace tw::testing
