#pragma once
// Large byte buffers passed along without copies. A QByteArray keeps one block with its own bytes
// somewhere inside: the free room in front of them lets a writer put a frame before a payload that
// is already in place, and a slice of a block shares it instead of copying.

#include <QByteArray>

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sys/mman.h>

namespace veltrane::remoting {

// Asks the system to back the whole 2 MiB pages inside a large block that is about to be written
// for the first time with huge pages, where it offers them on request: its first writes then fault
// once per 2 MiB instead of once per 4 KiB, and a message of a million rows costs per row what one
// of a hundred thousand does. Each fault is dear on a virtual machine, where a block of a few MiB
// written once (a compressed body, its sealed copy) faulted in page by page took more time than
// the writing. A hint: nothing changes where huge pages are off, or for a block holding no whole
// huge page.
inline void adviseHugePages(void* fresh, std::size_t size) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (size < kHuge) return;
    const auto at = reinterpret_cast<std::uintptr_t>(fresh);
    const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (at + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
inline void adviseHugePages(QByteArray& fresh) { adviseHugePages(fresh.data(), static_cast<std::size_t>(fresh.size())); }

// An allocator whose large blocks are advised as above before anything is written to them: for
// the vectors that grow to many MiB while a large result is read.
template <class T>
struct HugePageAllocator : std::allocator<T> {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
        using other = HugePageAllocator<U>;
    };
    T* allocate(std::size_t n) {
        T* p = std::allocator<T>::allocate(n);
        adviseHugePages(p, n * sizeof(T));
        return p;
    }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

// A QByteArray of `size` bytes (left unset) with at least `front` bytes of free room before them.
inline QByteArray bufferWithRoom(qsizetype front, qsizetype size) {
    QByteArray out(front + size, Qt::Uninitialized);
    adviseHugePages(out);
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
