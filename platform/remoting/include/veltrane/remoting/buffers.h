#pragma once
// Large byte buffers passed along without copies. A QByteArray keeps one block with its own bytes
// somewhere inside: the free room in front of them lets a writer put a frame before a payload that
// is already in place, and a slice of a block shares it instead of copying.

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace veltrane::remoting {

// Asks the system to back the whole 2 MiB pages inside a large buffer that is about to be written
// for the first time with huge pages, where it offers them on request: its first writes then fault
// once per 2 MiB instead of once per 4 KiB, and a message of a million rows costs per row what one
// of a hundred thousand does. A hint: nothing changes where huge pages are off.
inline void adviseHugePages(QByteArray& fresh) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (fresh.size() < qsizetype(8) << 20) return;
    const auto at = reinterpret_cast<std::uintptr_t>(fresh.data());
    const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (at + static_cast<std::uintptr_t>(fresh.size())) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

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
