#pragma once
// The process's one pool of worker threads: the compression of large messages, the deciphering of
// large envelopes, the pieces a writer compresses ahead, the archive library's packing and unpacking
// and the valuation reader's export all hand their work to it. It is a Qt QThreadPool that lives in
// a small shared library of its own (libVeltraneWorkers.so beside the program): the program and the
// shared libraries it opens by file name (libVarnock.so, libQuillon.so) each link it, so however
// they are loaded there is one pool. Its threads are started as work comes, at most one per core the
// process may run on, and are kept for the life of the process; a child of fork(), which has none of
// its parent's threads, starts a pool of its own.
//
// Every job is claimed once: by a worker, or by the caller that waits for it, which runs itself
// what no worker has taken yet. So a busy pool, or one without threads, only delays the work, and
// work that waits for work never deadlocks the pool. A job reports its failure through its own
// state; it does not throw.
//
// The code that runs a job, marks it ended and wakes its caller is this library's, and the job's own
// function is destroyed before that: once a caller has seen its jobs end, no worker runs code of
// the library that handed them over, which may then be unloaded.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#define VELTRANE_WORKERS_API __attribute__((visibility("default")))

namespace veltrane::os {

// The cores this process may run on (its affinity), at least 1.
VELTRANE_WORKERS_API int coresAvailable();

// The most threads the pool runs at once (one per core available when it started).
VELTRANE_WORKERS_API int workerThreads();

// Runs call(context, i) for i in 0 … n - 1 and returns when all have ended: 0 on the calling thread
// first, the others on the workers or on the calling thread, whichever claims them first.
VELTRANE_WORKERS_API void runPieces(std::size_t n, void (*call)(void* context, std::size_t i), void* context);

// Runs job(0) … job(n - 1) side by side (see runPieces) and returns when all have ended.
template <typename Job>
void runSideBySide(std::size_t n, Job&& job) {
    if (n == 0) return;
    if (n == 1) {
        job(std::size_t{0});
        return;
    }
    using J = std::remove_reference_t<Job>;
    runPieces(
        n, [](void* c, std::size_t i) { (*static_cast<J*>(c))(i); }, const_cast<void*>(static_cast<const void*>(&job)));
}

// Jobs handed to the pool that run while the caller goes on with its own work. wait() runs on the
// calling thread every job no worker has taken yet, then returns when all have ended. The
// destructor waits.
class VELTRANE_WORKERS_API Background {
public:
    Background() = default;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() { wait(); }

    void add(std::function<void()> job);
    void wait();
    // Drops the jobs no worker has taken yet (they never run), and waits for those under way.
    void dropPending();
    std::size_t pending() const { return jobs_.size(); }

    struct Job;

private:
    std::vector<std::shared_ptr<Job>> jobs_;
};

// Hands `job` to the pool and returns at once; nothing waits for it (the job keeps alive what it
// needs, and its code stays loaded).
VELTRANE_WORKERS_API void runLater(std::function<void()> job);

}  // namespace veltrane::os
