#include "platform/gdi/parallel.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

namespace tw::gdi {

namespace {

std::atomic<int> g_threads{0};
thread_local bool t_inPool = false;

// One ParallelFor: items are claimed through next; the caller returns once
// done reaches count, after which no thread touches body again. The thread
// that finishes the last item wakes the caller should it sleep.
struct Job {
    const std::function<void(int)>* body = nullptr;
    int count = 0;
    std::uint64_t generation = 0;
    std::atomic<int> next{0}, done{0};
    std::mutex mutex;
    std::condition_variable finished;
};

// How long a thread looks for work, or for the end of a job, before it
// sleeps: a frame's jobs follow each other within microseconds, but a
// thread that spun longer took the cores of a loaded machine from the
// threads with work.
constexpr std::chrono::microseconds kSpin{4};

// A short wait in a spinning loop that leaves the core to its twin thread.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void Work(Job& job, const std::function<void(int)>* onCaller) {
    for (int i; (i = job.next.fetch_add(1)) < job.count;) {
        (*job.body)(i);
        const int finished = job.done.fetch_add(1) + 1;
        if (finished == job.count) {
            std::lock_guard<std::mutex> lock(job.mutex);
            job.finished.notify_all();
        }
        if (onCaller && *onCaller) (*onCaller)(finished);
    }
}

// Returns once every item of the job is done: at once where they are,
// after a few microseconds of looking where the last ones end soon, else
// asleep until the thread that ends the last wakes it.
void AwaitDone(Job& job) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int spins = 0; job.done.load() < job.count; ++spins) {
        if ((spins & 15) == 15 && std::chrono::steady_clock::now() > until) {
            std::unique_lock<std::mutex> lock(job.mutex);
            job.finished.wait(lock, [&] { return job.done.load() >= job.count; });
            return;
        }
        Pause();
    }
}

// The C library gives each thread that allocates a heap of its own, grown
// by what each allocation needs, a system call every few pages: hundreds
// in a sheet's save, each holding up the other threads' page faults. Grown
// once here by a few megabytes (in blocks it keeps, under the size it maps
// apart), it is had in place later; what was grown and freed costs no
// memory.
void GrowOwnHeap() {
    constexpr std::size_t kBlock = std::size_t(96) << 10;
    void* volatile blocks[24] = {};  // not an allocation the compiler may leave out
    for (void* volatile& block : blocks) block = std::malloc(kBlock);
    for (void* block : blocks) std::free(block);
}

void BeforeFork();
void AfterForkInParent();
void AfterForkInChild();

// Threads kept between frames, asleep between jobs (after a few
// microseconds of looking for the next). They are never stopped; the
// process's end takes them.
class Pool {
public:
    explicit Pool(int helpers) {
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
        for (int t = 0; t < helpers; ++t) {
            try {
                std::thread(&Pool::Serve, this).detach();
                ++helpers_;
            } catch (const std::system_error&) {
                break;  // fewer threads do the work
            }
        }
    }

    int Helpers() const { return helpers_; }

    // alongside: run on the calling thread before it takes items.
    void Run(int count, const std::function<void(int)>& body, const std::function<void(int)>& onCaller,
             const std::function<void()>* alongside = nullptr) {
        std::lock_guard<std::mutex> one(callers_);  // one job at a time
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->count = count;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->generation = generation_.load() + 1;
            current_ = job;
            generation_.store(job->generation);
        }
        wake_.notify_all();
        // A ParallelFor within an item runs on the thread that took it, the
        // calling one too (it holds the pool).
        t_inPool = true;
        if (alongside) (*alongside)();
        Work(*job, &onCaller);
        t_inPool = false;
        AwaitDone(*job);
        std::lock_guard<std::mutex> lock(mutex_);
        current_.reset();
    }

    // No job begins or ends while held.
    void Lock() {
        callers_.lock();
        mutex_.lock();
    }
    void Unlock() {
        mutex_.unlock();
        callers_.unlock();
    }

private:
    void Serve() {
        t_inPool = true;
        GrowOwnHeap();
        std::uint64_t seen = 0;
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + kSpin;
            for (int spins = 0; generation_.load() == seen; ++spins) {
                if ((spins & 15) == 15 && std::chrono::steady_clock::now() > until) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    wake_.wait(lock, [&] { return generation_.load() != seen; });
                    break;
                }
                Pause();
            }
            std::shared_ptr<Job> job;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen = generation_.load();
                job = current_;
            }
            if (job && job->generation == seen) Work(*job, nullptr);
        }
    }

    int helpers_ = 0;
    std::mutex callers_, mutex_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> generation_{0};
    std::shared_ptr<Job> current_;
};

// Asked once: the system reads it from files each time, and a sheet's bands
// ask thousands of times.
int Cores() {
    static const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return cores;
}

Pool& ThePool() {
    static Pool* pool = new Pool(Cores() - 1);
    return *pool;
}

// A child process has none of the pool's threads, and a lock one of them held
// at the fork would stay held: no job runs across a fork, and the child draws
// on its one thread.
std::atomic<bool> g_forked{false};
void BeforeFork() { ThePool().Lock(); }
void AfterForkInParent() { ThePool().Unlock(); }
void AfterForkInChild() {
    ThePool().Unlock();
    g_forked = true;
}

}  // namespace

int ParallelThreads() {
    if (const int forced = g_threads.load()) return forced;
    return Cores();
}

void ParallelFor(int count, const std::function<void(int)>& body, const std::function<void(int)>& onCaller) {
    if (std::min(count, ParallelThreads()) <= 1 || Cores() <= 1 || t_inPool || g_forked) {
        for (int i = 0; i < count; ++i) {
            body(i);
            if (onCaller) onCaller(i + 1);
        }
        return;
    }
    ThePool().Run(count, body, onCaller);
}

void StartParallelThreads() {
    if (Cores() > 1 && !g_forked) ThePool();
}

bool ParallelAvailable() {
    return ParallelThreads() > 1 && Cores() > 1 && !t_inPool && !g_forked && ThePool().Helpers() > 0;
}

void ParallelForAlongside(int count, const std::function<void(int)>& body, const std::function<void()>& alongside) {
    if (!ParallelAvailable()) {
        alongside();
        for (int i = 0; i < count; ++i) body(i);
        return;
    }
    ThePool().Run(count, body, nullptr, &alongside);
}

namespace parallel_testing {
void SetThreads(int threads) { g_threads = std::max(0, threads); }
}  // namespace parallel_testing

}  // namespace tw::gdi
