// libVeltraneWorkers.so: the process's one pool (veltrane/os/workers.h).
#include "veltrane/os/workers.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>

namespace veltrane::os {

namespace {

// One call of runPieces: its pieces are claimed one by one, by the workers and by the caller.
struct Batch {
    std::size_t n = 0;
    void (*call)(void*, std::size_t) = nullptr;
    void* context = nullptr;
    std::atomic<std::size_t> next{1};  // the next piece not yet claimed (0 is the caller's)
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;

    // Claims and runs pieces until none is left.
    void work() {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) return;
            call(context, i);
            finished();
        }
    }
    void finished() {
        std::lock_guard lock(mutex);
        if (++done == n) allDone.notify_all();
    }
};

// What the pool runs: a function of this library (it holds what the job needs).
class Task final : public QRunnable {
public:
    explicit Task(std::function<void()> run) : run_(std::move(run)) { setAutoDelete(true); }
    void run() override { run_(); }

private:
    std::function<void()> run_;
};

std::atomic<QThreadPool*> g_pool{nullptr};
std::atomic<int> g_threads{0};
std::once_flag g_atfork;

QThreadPool& pool() {
    QThreadPool* p = g_pool.load(std::memory_order_acquire);
    if (p) return *p;
    static std::mutex starting;
    std::lock_guard lock(starting);
    p = g_pool.load(std::memory_order_acquire);
    if (!p) {
        // A child of fork() has none of the parent's threads: it starts a pool of its own. The
        // parent's pool is left as it is (its threads still serve the parent).
        std::call_once(g_atfork, [] { pthread_atfork(nullptr, nullptr, [] { g_pool.store(nullptr); }); });
        p = new QThreadPool;  // lives as long as the process, and so do its threads
        p->setExpiryTimeout(-1);
        p->setMaxThreadCount(coresAvailable());
        g_threads.store(p->maxThreadCount());
        g_pool.store(p, std::memory_order_release);
    }
    return *p;
}

void start(std::function<void()> run) { pool().start(new Task(std::move(run))); }

}  // namespace

// One job of a Background: run once, by a worker or by the waiting caller, whichever claims it.
// The caller's function is let go before the job is marked ended.
struct Background::Job {
    std::function<void()> call;
    std::atomic<bool> claimed{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    // Runs the job unless it was claimed before; true when this call ran it.
    bool runOnce() {
        if (claimed.exchange(true, std::memory_order_acq_rel)) return false;
        call();
        call = nullptr;
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
        return true;
    }
    // Marks the job as ended without running it, unless it was claimed before.
    void drop() {
        if (claimed.exchange(true, std::memory_order_acq_rel)) return;
        call = nullptr;
        std::lock_guard lock(mutex);
        done = true;
    }
    void waitEnded() {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return done; });
    }
};

int coresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

int workerThreads() {
    pool();
    return g_threads.load();
}

void runPieces(std::size_t n, void (*call)(void*, std::size_t), void* context) {
    if (n == 0) return;
    auto batch = std::make_shared<Batch>();
    batch->n = n;
    batch->call = call;
    batch->context = context;
    for (std::size_t k = 1; k < n; ++k) start([batch] { batch->work(); });
    call(context, 0);
    batch->finished();
    batch->work();  // what no worker has taken yet
    std::unique_lock lock(batch->mutex);
    batch->allDone.wait(lock, [&] { return batch->done == batch->n; });
}

void Background::add(std::function<void()> job) {
    auto j = std::make_shared<Job>();
    j->call = std::move(job);
    jobs_.push_back(j);
    start([j] { j->runOnce(); });
}

void Background::wait() {
    // The jobs not yet taken, newest first (the workers take the oldest), then those under way.
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) (*it)->runOnce();
    for (const auto& j : jobs_) j->waitEnded();
    jobs_.clear();
}

void Background::dropPending() {
    for (const auto& j : jobs_) j->drop();
    for (const auto& j : jobs_) j->waitEnded();
    jobs_.clear();
}

void runLater(std::function<void()> job) { start(std::move(job)); }

}  // namespace veltrane::os
