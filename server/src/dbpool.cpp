#include "veltrane/server/dbpool.h"

#include <sqlite3.h>

namespace veltrane::server {

DatabasePool::~DatabasePool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
}

// Called by SQLite after each commit on a connection of the pool, with the log's size in pages.
int DatabasePool::onLogWritten(void* pool, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) static_cast<DatabasePool*>(pool)->wantCheckpoint();
    return SQLITE_OK;
}

void DatabasePool::handOverCheckpoints(Database& db) {
    // Replaces SQLite's own hook, which checkpoints inside the commit (a log exists only for a file
    // in WAL mode; on other connections the hook is never called).
    sqlite3_wal_hook(db.handle(), onLogWritten, this);
}

void DatabasePool::wantCheckpoint() {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    checkpointWanted_ = true;
    if (!checkpointer_.joinable()) checkpointer_ = std::thread([this] { checkpointLoop(); });
    checkpointWake_.notify_one();
}

void DatabasePool::checkpointLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        checkpointWake_.wait(lock, [this] { return stopping_ || checkpointWanted_; });
        if (stopping_) return;
        checkpointWanted_ = false;
        lock.unlock();
        {
            // PASSIVE: copies what no reader still needs, never waits for a lock nor holds up the
            // calls' reads and writes meanwhile; what it leaves is copied when the next commit
            // wakes the thread again.
            Lease lease = acquire();
            sqlite3_wal_checkpoint_v2(lease->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        lock.lock();
        ++checkpointsDone_;
    }
}

}  // namespace veltrane::server
