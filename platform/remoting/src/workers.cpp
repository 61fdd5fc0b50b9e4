#include "sidebyside.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <vector>

namespace veltrane::remoting::detail {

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

std::atomic<int> g_started{0};

}  // namespace

// One job of a Background: run once, by a worker or by the waiting caller, whichever claims it.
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
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
        return true;
    }
    // Marks the job as ended without running it, unless it was claimed before.
    void drop() {
        if (claimed.exchange(true, std::memory_order_acq_rel)) return;
        std::lock_guard lock(mutex);
        done = true;
    }
    void waitEnded() {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return done; });
    }
};

namespace {

class Pool {
public:
    // Worker threads for the pieces beyond the caller's own: one fewer than the pieces a message has.
    Pool() {
        const int workers = sideBySidePieces() - 1;
        for (int k = 0; k < workers; ++k) {
            try {
                std::thread([this] { serve(); }).detach();
                g_started.fetch_add(1);
            } catch (const std::system_error&) {
                break;  // the caller runs what no worker takes
            }
        }
    }

    void run(std::size_t n, void (*call)(void*, std::size_t), void* context) {
        auto batch = std::make_shared<Batch>();
        batch->n = n;
        batch->call = call;
        batch->context = context;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t k = 1; k < n; ++k) queue_.push_back([batch] { batch->work(); });
        }
        if (n > 2) wake_.notify_all();
        else wake_.notify_one();
        call(context, 0);
        batch->finished();
        batch->work();  // what no worker has taken yet
        std::unique_lock lock(batch->mutex);
        batch->allDone.wait(lock, [&] { return batch->done == batch->n; });
    }

    void later(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void serve() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

std::atomic<Pool*> g_pool{nullptr};
std::once_flag g_atfork;

Pool& pool() {
    Pool* p = g_pool.load(std::memory_order_acquire);
    if (p) return *p;
    static std::mutex starting;
    std::lock_guard lock(starting);
    p = g_pool.load(std::memory_order_acquire);
    if (!p) {
        // A child of fork() has none of the parent's threads: it starts a pool of its own. The
        // parent's pool is left as it is (its threads still serve the parent).
        std::call_once(g_atfork, [] { pthread_atfork(nullptr, nullptr, [] { g_pool.store(nullptr); }); });
        p = new Pool;  // lives as long as the process: its threads are never ended
        g_pool.store(p, std::memory_order_release);
    }
    return *p;
}

}  // namespace

void runPieces(std::size_t n, void (*call)(void*, std::size_t), void* context) { pool().run(n, call, context); }

void Background::add(std::function<void()> job) {
    auto j = std::make_shared<Job>();
    j->call = std::move(job);
    jobs_.push_back(j);
    pool().later([j] { j->runOnce(); });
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

void runLater(std::function<void()> job) { pool().later(std::move(job)); }

int workerThreadsStarted() { return g_started.load(); }

int coresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace veltrane::remoting::detail
