#include "veltrane/os/block_cache.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <new>

namespace veltrane::os {

namespace {

// The room of an array's whole block, from its start.
qsizetype wholeCapacity(const QByteArray& bytes) {
    const auto& d = const_cast<QByteArray&>(bytes).data_ptr();
    return d.freeSpaceAtBegin() + d.size + d.freeSpaceAtEnd();
}

// Blocks kept, read without the lock: a process that keeps none (most small programs) never builds the cache.
std::atomic<std::size_t> keptCount{0};

struct RawBlock {
    void* p;
    std::size_t size, alignment;
    void free() const { ::operator delete(p, std::align_val_t(alignment)); }
};

// Arrays' blocks and raw blocks, the oldest of either first.
struct Cache {
    std::mutex lock;
    std::deque<QByteArray> blocks;
    std::deque<RawBlock> raw;
    qsizetype bytes = 0;

    std::size_t count() const { return blocks.size() + raw.size(); }
    void counted() { keptCount.store(count(), std::memory_order_relaxed); }
    // Frees kept blocks, of the kind there are more of, until one of `room` bytes fits.
    void makeRoom(qsizetype room) noexcept {
        while (count() > 0 && (count() >= LargeBlocks::kMostBlocks || bytes + room > LargeBlocks::kMostBytes)) {
            if (!blocks.empty() && (raw.empty() || blocks.size() >= raw.size())) {
                bytes -= wholeCapacity(blocks.front());
                blocks.pop_front();
            } else {
                bytes -= static_cast<qsizetype>(raw.front().size);
                raw.front().free();
                raw.pop_front();
            }
        }
    }
};

Cache& cache() {
    static Cache* c = new Cache;  // never destroyed: blocks may be given back while the process ends
    return *c;
}

}  // namespace

QByteArray LargeBlocks::take(qsizetype size) {
    if (size < kSmallest || keptCount.load(std::memory_order_relaxed) == 0) return {};
    QByteArray out;
    {
        Cache& c = cache();
        std::lock_guard hold(c.lock);
        auto best = c.blocks.end();
        for (auto it = c.blocks.begin(); it != c.blocks.end(); ++it) {
            const qsizetype room = wholeCapacity(*it);
            // a block far larger than asked stays for a large message
            if (room < size || room > 2 * size + kSmallest) continue;
            if (best == c.blocks.end() || room < wholeCapacity(*best)) best = it;
        }
        if (best == c.blocks.end()) return {};
        c.bytes -= wholeCapacity(*best);
        out = std::move(*best);
        c.blocks.erase(best);
        c.counted();
    }
    auto& d = out.data_ptr();
    d.ptr -= d.freeSpaceAtBegin();
    d.size = 0;
    d.ptr[0] = '\0';
    return out;
}

void LargeBlocks::giveBack(QByteArray&& bytes) noexcept {
    QByteArray block = std::move(bytes);
    bytes = QByteArray();
    auto& d = block.data_ptr();
    if (!d.d || d.needsDetach()) return;
    const qsizetype room = wholeCapacity(block);
    if (room < kSmallest || room > kMostBytes) return;
    Cache& c = cache();
    std::lock_guard hold(c.lock);
    c.makeRoom(room);
    try {
        c.blocks.push_back(std::move(block));
        c.bytes += room;
        c.counted();
    } catch (...) {  // no room for its entry: the block is freed
    }
}

void* LargeBlocks::takeRaw(std::size_t size, std::size_t alignment) {
    if (size < static_cast<std::size_t>(kSmallest) || keptCount.load(std::memory_order_relaxed) == 0) return nullptr;
    Cache& c = cache();
    std::lock_guard hold(c.lock);
    for (auto it = c.raw.begin(); it != c.raw.end(); ++it) {
        if (it->size != size || it->alignment != alignment) continue;
        void* p = it->p;
        c.bytes -= static_cast<qsizetype>(size);
        c.raw.erase(it);
        c.counted();
        return p;
    }
    return nullptr;
}

void LargeBlocks::giveBackRaw(void* block, std::size_t size, std::size_t alignment) noexcept {
    const RawBlock b{block, size, alignment};
    if (!block) return;
    if (size < static_cast<std::size_t>(kSmallest) || size > static_cast<std::size_t>(kMostBytes)) return b.free();
    Cache& c = cache();
    std::lock_guard hold(c.lock);
    c.makeRoom(static_cast<qsizetype>(size));
    try {
        c.raw.push_back(b);
        c.bytes += static_cast<qsizetype>(size);
        c.counted();
    } catch (...) {
        b.free();
    }
}

std::size_t LargeBlocks::blocksKept() {
    Cache& c = cache();
    std::lock_guard hold(c.lock);
    return c.count();
}

qsizetype LargeBlocks::bytesKept() {
    Cache& c = cache();
    std::lock_guard hold(c.lock);
    return c.bytes;
}

void LargeBlocks::clear() {
    Cache& c = cache();
    std::lock_guard hold(c.lock);
    c.blocks.clear();
    for (const RawBlock& b : c.raw) b.free();
    c.raw.clear();
    c.bytes = 0;
    c.counted();
}

}  // namespace veltrane::os
