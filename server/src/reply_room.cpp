#include "reply_room.h"

#include "veltrane/os/block_cache.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace veltrane::server {

// The room's books. Lock order: droppersMutex, then a front's connections, then mutex; the kept
// blocks' own lock comes last.
struct ReplyRoomState {
    std::mutex mutex;
    std::condition_variable changed;  // room was given back
    std::int64_t making = 0;
    std::int64_t waiting = 0;
    std::vector<ReplyMaking*> makings;

    std::mutex droppersMutex;  // held while a dropper runs, so that none is removed meanwhile
    std::map<int, std::function<bool()>> droppers;
    int nextDropper = 1;

    // Whether another reply's making goes on (holds more than a small reply and does not wait).
    bool othersGoOn(const ReplyMaking* self) const {
        return std::any_of(makings.begin(), makings.end(),
                           [self](const ReplyMaking* m) { return m != self && !m->waiting_ && m->held_ > ReplyMaking::kSmallReply; });
    }
    // Drops one waiting reply of some front; true when one was.
    bool dropOne() {
        std::lock_guard lock(droppersMutex);
        for (auto& [id, drop] : droppers)
            if (drop()) return true;
        return false;
    }
};

namespace {

ReplyRoomState& room() {
    static ReplyRoomState state;
    return state;
}

thread_local ReplyMaking* t_current = nullptr;

}  // namespace

// A making enters the room's books at its first draw: a request that draws nothing (a look-up, a
// page of rows) costs no lock of the room.
ReplyMaking::ReplyMaking(std::int64_t limit, bool mayWait)
    : limit_(limit), mayWait_(mayWait), owner_(std::this_thread::get_id()), previous_(t_current) {
    t_current = this;
}

ReplyMaking::~ReplyMaking() {
    giveBack();
    if (booked_.load(std::memory_order_acquire)) {
        ReplyRoomState& s = room();
        std::lock_guard lock(s.mutex);
        std::erase(s.makings, this);
    }
    if (t_current == this) t_current = previous_;
}

ReplyMaking* ReplyMaking::current() { return t_current; }

std::int64_t ReplyMaking::held() const {
    if (!booked_.load(std::memory_order_acquire)) return 0;
    ReplyRoomState& s = room();
    std::lock_guard lock(s.mutex);
    return held_;
}

void ReplyMaking::giveBack() {
    if (!booked_.load(std::memory_order_acquire)) return;
    ReplyRoomState& s = room();
    {
        std::lock_guard lock(s.mutex);
        if (held_ == 0) return;
        s.making -= held_;
        held_ = 0;
    }
    s.changed.notify_all();
}

void ReplyMaking::draw(std::int64_t bytes) {
    if (bytes <= 0) return;
    const bool ownThread = std::this_thread::get_id() == owner_;
    ReplyRoomState& s = room();
    std::unique_lock lock(s.mutex);
    if (!booked_.load(std::memory_order_relaxed)) {
        s.makings.push_back(this);
        booked_.store(true, std::memory_order_release);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLongestWaitSeconds);
    for (;;) {
        if (held_ + bytes <= kSmallReply) break;
        const std::int64_t kept = os::LargeBlocks::bytesKept();
        if (s.making + s.waiting + kept + bytes <= limit_) break;
        // A making that goes on (no other does) and passes the limit even without the kept blocks
        // and the waiting replies takes its room as it is: the blocks serve it, and the replies
        // keep their readers.
        const bool goesOn = !ownThread || !s.othersGoOn(this);
        if (goesOn && s.making + bytes > limit_) break;
        // The kept blocks go first, then replies nobody reads.
        if (kept > 0) {
            lock.unlock();
            os::LargeBlocks::clear();
            lock.lock();
            continue;
        }
        if (s.waiting > 0) {
            lock.unlock();
            const bool dropped = s.dropOne();
            lock.lock();
            if (dropped) continue;
        }
        if (goesOn) break;
        if (!mayWait_ || std::chrono::steady_clock::now() >= deadline) throw std::runtime_error(kNoRoomMessage);
        waiting_ = true;
        s.changed.wait_for(lock, std::chrono::milliseconds(50));
        waiting_ = false;
    }
    held_ += bytes;
    s.making += bytes;
}

namespace replyroom {

void addWaiting(std::int64_t bytes) {
    ReplyRoomState& s = room();
    std::lock_guard lock(s.mutex);
    s.waiting += bytes;
}

void removeWaiting(std::int64_t bytes) {
    ReplyRoomState& s = room();
    {
        std::lock_guard lock(s.mutex);
        s.waiting -= bytes;
    }
    s.changed.notify_all();
}

std::int64_t inUse() {
    ReplyRoomState& s = room();
    std::int64_t replies = 0;
    {
        std::lock_guard lock(s.mutex);
        replies = s.making + s.waiting;
    }
    return replies + os::LargeBlocks::bytesKept();
}

int addDropper(std::function<bool()> dropOne) {
    ReplyRoomState& s = room();
    std::lock_guard lock(s.droppersMutex);
    const int id = s.nextDropper++;
    s.droppers.emplace(id, std::move(dropOne));
    return id;
}

void removeDropper(int id) {
    ReplyRoomState& s = room();
    std::lock_guard lock(s.droppersMutex);
    s.droppers.erase(id);
}

void keepBlock(QByteArray&& block, std::int64_t limit) noexcept {
    QByteArray bytes = std::move(block);
    if (bytes.capacity() < os::LargeBlocks::kSmallest) return;
    if (inUse() + bytes.capacity() <= limit) os::LargeBlocks::giveBack(std::move(bytes));
}

}  // namespace replyroom

}  // namespace veltrane::server
