// A named pipe in place of a file, and a check that a reader handed one does
// not wait for a writer that never comes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tw::testing {

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// Runs read and returns true when it blocked on one of the FIFOs: after a
// grace period a writer opens each, which lets a reader stuck in open() go
// on, so a faulty reader fails the test instead of hanging it.
inline bool BlocksOnFifo(const std::vector<std::string>& paths, const std::function<void()>& read) {
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() < grace) continue;
            for (const std::string& path : paths) {
                // Succeeds only while a reader has the FIFO open.
                int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    released = true;
                    ::close(fd);
                }
            }
        }
    });
    read();
    done = true;
    watchdog.join();
    return released;
}

inline bool BlocksOnFifo(const std::string& path, const std::function<void()>& read) {
    return BlocksOnFifo(std::vector<std::string>{path}, read);
}

}  // namespace tw::testing
