// Preloaded into the program by the exit check: a disk under load, where
// every fsync waits TW_FSYNC_MS milliseconds (100 when unset) before it
// syncs, so that each save of a file shows in the time an exit takes.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void Wait() {
    const char* ms = std::getenv("TW_FSYNC_MS");
    ::usleep(static_cast<useconds_t>((ms ? std::atoi(ms) : 100) * 1000));
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    Wait();
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = Next<int (*)(int)>("fdatasync");
    Wait();
    return next(fd);
}
