#pragma once
// Work on a large message split into pieces that run side by side: the compression of a large
// body and the deciphering of a large envelope. The pieces run on one pool of worker threads that
// is started on first use and lives as long as the process; the calling thread takes its share.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace veltrane::remoting::detail {

// How many pieces a large message is split into: the machine's cores, at most 4.
inline int sideBySidePieces() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4); }

// The cores this process may run on (its affinity), at least 1.
int coresAvailable();

// The pool's part: runs call(context, i) for i in 1 … n - 1 on the workers and the calling thread
// (which runs job 0 itself first), and returns when all have ended.
void runPieces(std::size_t n, void (*call)(void* context, std::size_t i), void* context);

// Jobs handed to the pool that run while the caller goes on with its own work. wait() runs on the
// calling thread every job no worker has taken yet, then returns when all have ended; so a busy pool,
// or one without threads, only delays them. A job reports its failure through its own state; it
// does not throw. The destructor waits.
class Background {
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

// Hands `job` to the pool's workers and returns at once; nothing waits for it (the job keeps
// alive what it needs).
void runLater(std::function<void()> job);

// The worker threads the pool has started since the process began (they are never ended).
int workerThreadsStarted();

// Runs job(0) … job(n - 1) side by side and returns when all have ended: job 0 on the calling
// thread, the others on the pool's workers, or on the calling thread when no worker is free (so a
// busy pool, or one without threads, only slows the pieces down). A job reports its failure through
// its own state; it does not throw.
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

}  // namespace veltrane::remoting::detail
