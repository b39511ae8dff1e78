#include "platform/fileio/sync_behind.h"

#include <system_error>

namespace tw {

void SyncBehind::Written(std::uint64_t bytes) {
    if (bytes < asked_ + every_) return;
    asked_ = bytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        pending_ = true;
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&SyncBehind::Run, this);
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = false;  // the writer's own sync does it all
            return;
        }
    }
    wake_.notify_one();
}

bool SyncBehind::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return !failed_;
}

void SyncBehind::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return pending_ || stop_; });
        if (stop_) return;
        pending_ = false;
        lock.unlock();
        const bool ok = file_.SyncSoFar();
        lock.lock();
        if (!ok) failed_ = true;
    }
}

}  // namespace tw
