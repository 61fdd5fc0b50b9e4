#pragma once
// Large blocks kept for the next large message instead of being given back to the system. A block
// of a few MiB or more is mapped for itself; freed, it goes back to the system, and the next one
// is mapped afresh and every page of it faulted in and zeroed by the system on its first write
// (a large open's reply, its inflated packet and the server's packet, compressed body and sealed
// copy, each time). A block kept here is written again as it is.
//
// The cache holds a few blocks (kMostBlocks, kMostBytes at most together): those of arrays that
// held them alone, and raw blocks of a vector's allocator; the oldest go when a new one does not
// fit. Thread-safe.

#include <QByteArray>

#include <cstddef>

namespace veltrane::os {

struct LargeBlocks {
    // Blocks smaller than this are left to the allocator, which keeps such blocks itself.
    static constexpr qsizetype kSmallest = qsizetype(1) << 20;
    static constexpr std::size_t kMostBlocks = 8;
    static constexpr qsizetype kMostBytes = qsizetype(1) << 30;

    // An empty array over a kept block with room for at least `size` bytes (and not more than
    // about twice that), taken out of the cache; a null array when none fits.
    static QByteArray take(qsizetype size);
    // Keeps the array's block when it is large and the array holds it alone; the array is left
    // empty either way.
    static void giveBack(QByteArray&& bytes) noexcept;
    // The same for raw blocks of `size` bytes on `alignment` (operator new with that alignment):
    // a kept block of exactly that size and alignment, or nullptr; giveBackRaw keeps the block or
    // deletes it.
    static void* takeRaw(std::size_t size, std::size_t alignment);
    static void giveBackRaw(void* block, std::size_t size, std::size_t alignment) noexcept;
    // Blocks and bytes kept now.
    static std::size_t blocksKept();
    static qsizetype bytesKept();
    // Gives every kept block back to the system.
    static void clear();
};

}  // namespace veltrane::os
