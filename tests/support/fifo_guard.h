// A FIFO for the reader tests that never lets a test hang: a watcher thread
// opens its writing end whenever a reader has it open, writes the given
// bytes and closes it, so that a reader that blocked on the FIFO gets them
// and goes on (and the test sees it read them) instead of waiting for ever.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class FifoGuard {
public:
    FifoGuard(std::string path, std::vector<std::uint8_t> bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watcher_ = std::thread([this] {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);  // a reader gone: EPIPE, not a signal
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done_ && std::chrono::steady_clock::now() < end) {
                // Succeeds only while a reader has the FIFO open.
                int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    for (std::size_t at = 0; at < bytes_.size();) {
                        ssize_t n = ::write(fd, bytes_.data() + at, bytes_.size() - at);
                        if (n < 0 && errno == EAGAIN) continue;
                        if (n <= 0) break;
                        at += static_cast<std::size_t>(n);
                    }
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoGuard() {
        done_ = true;
        watcher_.join();
        ::unlink(path_.c_str());
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

}  // namespace test_support
