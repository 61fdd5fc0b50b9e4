#pragma once
// Every thread of the process's worker pool held busy for the life of the object: work handed to
// the pool meanwhile is left to its callers. Building one also has the pool start all its threads.
#include "veltrane/os/workers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veltrane_test {

class BusyPool {
public:
    BusyPool() : all_(veltrane::os::workerThreads()) {
        for (int k = 0; k < all_; ++k)
            jobs_.add([this] {
                std::unique_lock lock(mutex_);
                ++begun_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return begun_ >= all_; });
    }
    ~BusyPool() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        jobs_.wait();
    }
    // Whether every thread of the pool has begun its busy job.
    bool allBusy() {
        std::lock_guard lock(mutex_);
        return begun_ >= all_;
    }

private:
    const int all_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int begun_ = 0;
    bool released_ = false;
    veltrane::os::Background jobs_;  // last: released and waited for first
};

}  // namespace veltrane_test
