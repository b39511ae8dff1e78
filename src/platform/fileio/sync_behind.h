// Syncing a file as it is written, on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/fileio/file.h"

namespace tw {

// A file of megabytes synced once at its end waits there for all of it (on
// some systems a good part of the whole write). Synced behind its writer,
// each sync puts what was written until then on the disk while the writer
// writes on, and the last sync has little left.
class SyncBehind {
public:
    // Syncs file (SyncSoFar) each time every more bytes are written.
    SyncBehind(FileObject& file, std::uint64_t every) : file_(file), every_(every) {}
    ~SyncBehind() { Stop(); }
    SyncBehind(const SyncBehind&) = delete;
    SyncBehind& operator=(const SyncBehind&) = delete;

    // The writer has written bytes in all. A sync asked while another is
    // under way follows it. Never throws: without a thread, none syncs.
    void Written(std::uint64_t bytes);
    // Waits for the sync under way and stops. False where a sync failed:
    // the writer's own sync need not tell that failure again.
    bool Stop();

private:
    void Run();

    FileObject& file_;
    const std::uint64_t every_;
    std::uint64_t asked_ = 0;  // the bytes at the last sync asked (the writer's)
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false, stop_ = false, failed_ = false;
    std::thread thread_;
};

}  // namespace tw
