// Drawing spread over the machine's cores: a frame or a sheet drawn in bands
// of rows, each band on a device context of its own (Dc::OpenBand). The
// program is otherwise single-threaded: what runs here only reads shared
// state, and keeps its scratch per thread.
#pragma once

#include <functional>

namespace tw::gdi {

// The threads a parallel draw uses: the cores, at most 8.
int ParallelThreads();

// Calls body(i) once for every i in [0, count), on up to ParallelThreads()
// threads, the calling one among them, and returns when all are done. body
// must not throw. onCaller(done) runs on the calling thread after each item it
// finished, with the number finished so far on all threads (for a progress bar).
void ParallelFor(int count, const std::function<void(int)>& body,
                 const std::function<void(int)>& onCaller = nullptr);

// Starts the pool's threads where ParallelFor would use them, so that the
// first frame drawn does not wait for them.
void StartParallelThreads();

// Whether ParallelFor uses other threads when called here (it does not
// within an item, in a forked child, on one core or with one thread).
bool ParallelAvailable();

// Calls body(i) for every i in [0, count) on the pool's other threads while
// the calling thread runs alongside() (a ParallelFor within it runs on the
// calling thread alone); the calling thread then takes the items still left,
// and returns when all are done. Where !ParallelAvailable(), alongside runs
// first and then every item, on the calling thread.
void ParallelForAlongside(int count, const std::function<void(int)>& body, const std::function<void()>& alongside);

namespace parallel_testing {
// Overrides the thread count (0: the cores again).
void SetThreads(int threads);
}  // namespace parallel_testing

}  // namespace tw::gdi
