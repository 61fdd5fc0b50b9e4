#pragma once
// Connections to the server's database file, one per call at a time: a call leases one and gives it
// back when it ends. Connections are opened on demand and kept for later calls.
//
// Commits append to the file's write-ahead log. Copying the log back into the file (and syncing
// both) is left to a thread of the pool's own, woken once the log holds kCheckpointPages pages,
// rather than done inside whichever call's commit crossed that size (SQLite's own way), which then
// took two to three times as long as the same call otherwise.

#include "veltrane/server/clock.h"
#include "veltrane/server/database.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace veltrane::server {

class DatabasePool {
public:
    // The log's size in pages from which its pages are copied back (SQLite's own default mark).
    static constexpr int kCheckpointPages = 1000;

    explicit DatabasePool(std::string path) : path_(std::move(path)) {}
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    class Lease {
    public:
        Lease(DatabasePool& pool, std::unique_ptr<Database> db) : pool_(&pool), db_(std::move(db)) {}
        ~Lease() {
            if (db_) pool_->giveBack(std::move(db_));
        }
        Lease(Lease&& o) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Database& operator*() const { return *db_; }
        Database* operator->() const { return db_.get(); }

    private:
        DatabasePool* pool_;
        std::unique_ptr<Database> db_;
    };

    Lease acquire() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto db = std::move(idle_.back());
                idle_.pop_back();
                leased_.insert(db.get());
                return Lease(*this, std::move(db));
            }
        }
        auto db = std::make_unique<Database>(path_);
        handOverCheckpoints(*db);
        std::lock_guard lock(mutex_);
        if (clock_) db->setClock([clock = clock_] { return clock->now(); });
        leased_.insert(db.get());
        return Lease(*this, std::move(db));
    }

    // Stops the statements running on leased connections (shutdown).
    void interruptAll() {
        std::lock_guard lock(mutex_);
        for (Database* db : leased_) interruptDatabase(*db);
    }

    // Closes the idle connections; leased ones close when they come back.
    void reset() {
        std::lock_guard lock(mutex_);
        idle_.clear();
    }

    const std::string& path() const { return path_; }

    // The clock of getdate() on the connections opened from now on (the system's when unset).
    void setClock(std::shared_ptr<Clock> clock) {
        std::lock_guard lock(mutex_);
        clock_ = std::move(clock);
    }

    // How many times the pool's thread has copied the log back (for tests).
    int checkpointsDone() const {
        std::lock_guard lock(mutex_);
        return checkpointsDone_;
    }

private:
    friend class Lease;
    static int onLogWritten(void* pool, sqlite3* db, const char* schema, int pages);
    void handOverCheckpoints(Database& db);
    void wantCheckpoint();
    void checkpointLoop();
    void giveBack(std::unique_ptr<Database> db) {
        std::lock_guard lock(mutex_);
        leased_.erase(db.get());
        db->clearInterrupt();
        // A connection left inside a transaction by a failed call is not reused.
        if (db->transactionDepth() != 0) return;
        idle_.push_back(std::move(db));
    }

    std::string path_;
    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Database>> idle_;
    std::set<Database*> leased_;
    std::condition_variable checkpointWake_;
    bool checkpointWanted_ = false;
    bool stopping_ = false;
    int checkpointsDone_ = 0;
    std::thread checkpointer_;  // started by the first log that passes the mark
};

}  // namespace veltrane::server
