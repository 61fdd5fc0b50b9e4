#pragma once
// Large byte buffers passed along without copies. A QByteArray keeps one block with its own bytes
// somewhere inside: the free room in front of them lets a writer put a frame before a payload that
// is already in place, and a slice of a block shares it instead of copying.

#include "veltrane/os/block_cache.h"

#include <QByteArray>

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sys/mman.h>

namespace veltrane::remoting {

// Large blocks written once are backed by huge pages where the system offers them on request:
// their first writes then fault once per 2 MiB instead of once per 4 KiB, and a message of a
// million rows costs per row what one of a hundred thousand does. Each fault is dear on a virtual
// machine (about 11 us per 4 KiB page on the one these were measured on, 0.25 us per 4 KiB of a
// huge page), where a block of a few MiB written once (a compressed body, its sealed copy) faulted
// in page by page took longer than the writing.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// What the allocator and an array put before and after a block's bytes: well inside a page.
constexpr std::size_t kBlockHeaders = 4096;

// The bytes to ask for a block of at least `size` bytes: from 1 MiB on the allocator maps such a
// block for itself, and a mapping of whole 2 MiB pages (headers included) is placed by the system
// on a 2 MiB boundary, so that every page of the block can be a huge one. The rest of the last
// page is never written, and costs nothing.
inline std::size_t hugeCapacity(std::size_t size) {
    if (size < kHugePage / 2) return size;
    return (size + kBlockHeaders + kHugePage - 1) / kHugePage * kHugePage - kBlockHeaders;
}

// Asks for huge pages over the block [fresh, fresh + size) before it is written for the first
// time: its whole 2 MiB pages, and those it fills but for the headers before or after it. The
// allocator has written its header into the first of these already, which keeps the system from
// giving that page as a huge one when the block's bytes are first written; it is made one now
// (MADV_COLLAPSE: a 6 MiB block then faults 3 times instead of 514). A hint: nothing changes where
// huge pages are off.
inline void adviseHugePages(void* fresh, std::size_t size) {
    if (size < kHugePage / 2) return;
    const auto at = reinterpret_cast<std::uintptr_t>(fresh);
    std::uintptr_t begin = at & ~std::uintptr_t(kHugePage - 1);
    if (at - begin > kBlockHeaders) begin += kHugePage;
    std::uintptr_t end = (at + size + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (end - (at + size) > kBlockHeaders) end -= kHugePage;
    if (end <= begin || ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) return;
#ifndef MADV_COLLAPSE
    constexpr int MADV_COLLAPSE = 25;  // Linux 6.1; older systems refuse it, and the page stays as it is
#endif
    if (begin < at) ::madvise(reinterpret_cast<void*>(begin), kHugePage, MADV_COLLAPSE);
}
// The same for an array's whole block, its free room before and after its bytes included.
inline void adviseHugePages(QByteArray& fresh) {
    auto& d = fresh.data_ptr();
    if (!d.d || d.needsDetach()) return;
    adviseHugePages(d.ptr - d.freeSpaceAtBegin(), static_cast<std::size_t>(d.freeSpaceAtBegin() + d.size + d.freeSpaceAtEnd()));
}

// Makes room in `block` for `size` bytes (its bytes kept), in a block sized and advised as above
// when it has to move. An empty array takes a large block kept from an earlier message where one
// fits (os::LargeBlocks), whose pages are written already.
inline void reserveHuge(QByteArray& block, qsizetype size) {
    if (size <= block.capacity()) return;
    if (block.isEmpty()) {
        if (QByteArray kept = os::LargeBlocks::take(size); !kept.isNull()) {
            block = std::move(kept);
            return;
        }
    }
    block.reserve(static_cast<qsizetype>(hugeCapacity(static_cast<std::size_t>(size))));
    adviseHugePages(block);
}
// Makes `block` `size` bytes long the same way.
inline void resizeHuge(QByteArray& block, qsizetype size) {
    reserveHuge(block, size);
    block.resize(size);
}

// An allocator whose large blocks are sized and advised as above before anything is written to
// them: for the vectors that grow to many MiB while a large result is read.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        const std::size_t bytes = hugeCapacity(n * sizeof(T));
        void* p = ::operator new(bytes);
        adviseHugePages(p, bytes);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

// A QByteArray of `size` bytes (left unset) with at least `front` bytes of free room before them,
// in a block sized and advised as above.
inline QByteArray bufferWithRoom(qsizetype front, qsizetype size) {
    QByteArray out;
    resizeHuge(out, front + size);
    auto& d = out.data_ptr();
    d.ptr += front;
    d.size -= front;
    return out;
}

// Free room before the bytes of an array this one holds alone (0 when the block is shared or
// not its own).
inline qsizetype roomInFront(QByteArray& bytes) {
    const auto& d = bytes.data_ptr();
    if (!d.d || d.needsDetach()) return 0;
    return d.freeSpaceAtBegin();
}

// Puts `size` bytes before the array's bytes inside its own block; false (nothing done) when the
// room is not there.
inline bool prependInPlace(QByteArray& bytes, const char* data, qsizetype size) {
    if (roomInFront(bytes) < size) return false;
    auto& d = bytes.data_ptr();
    d.ptr -= size;
    d.size += size;
    if (size > 0) std::memcpy(d.ptr, data, static_cast<std::size_t>(size));
    return true;
}

// Drops the first `n` bytes, keeping them as room in front (no copy).
inline void dropFront(QByteArray& bytes, qsizetype n) {
    if (n <= 0) return;
    if (bytes.data_ptr().needsDetach()) {
        bytes.remove(0, n);
        return;
    }
    auto& d = bytes.data_ptr();
    d.ptr += n;
    d.size -= n;
}

// `size` bytes from `pos` of `whole` as an array sharing its block (the bytes are not followed by a
// terminating zero). A block that is not the array's own (raw data) is copied instead.
inline QByteArray sharedSlice(const QByteArray& whole, qsizetype pos, qsizetype size) {
    if (pos == 0 && size == whole.size()) return whole;
    const QByteArray::DataPointer& block = const_cast<QByteArray&>(whole).data_ptr();
    if (!block.d) return QByteArray(whole.constData() + pos, size);
    QByteArray::DataPointer d = block;  // one more reference to the block
    d.ptr += pos;
    d.size = size;
    return QByteArray(std::move(d));
}

}  // namespace veltrane::remoting
