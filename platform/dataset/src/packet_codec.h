#pragma once
// The byte-level reader and writer shared by DataPacket and ClientDataSet. Internal to the layer.

#include "veltrane/dataset/packet.h"
#include "veltrane/os/block_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace veltrane::dataset::detail {

constexpr uint8_t kSignature[4] = {0x96, 0x19, 0xE0, 0xBD};
constexpr size_t kHeaderSize = 24;

// Cell offsets of an indexed packet: the offset of the value (of its length prefix for varying
// values), or one of these marks.
constexpr uint32_t kCellNull = 0xFFFFFFFFu;
constexpr uint32_t kCellUnchanged = 0xFFFFFFFEu;

struct PacketLayout {
    uint32_t version = 1;
    uint32_t reserved = 3;
    std::vector<FieldDescriptor> fields;
    std::vector<PacketProperty> properties;
    uint32_t recordCount = 0;
    uint32_t recordsOffset = 0;  // offset of the first record
};

// Reads and checks the header, the field list and the packet properties.
PacketLayout readLayout(const char* data, size_t size);

// Walks every record, checking each against the end of the packet. `cells` receives recordCount x
// fieldCount offsets, `recStart` recordCount + 1 record offsets (the last one is the end).
// An allocator whose new elements are left unset: for an index that is written in full as soon as
// it is sized (zeroing it first would write every byte twice).
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    // A large index lies on huge pages where the system offers them on request: fresh memory then
    // costs a page fault per 2 MiB instead of per 4 KiB (on a virtual machine about 11 us per
    // 4 KiB page), so its cost per row stays the same as the rows grow. Its block is placed on a
    // 2 MiB boundary and ends on one, so that every page of it can be a huge one.
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static constexpr std::size_t kHugeFrom = std::size_t(1) << 20;
    static std::size_t hugeBytes(std::size_t n) { return (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage; }
    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kHugeFrom) return std::allocator<T>::allocate(n);
        // the block of an index of the same size freed before, whose pages are written already
        if (void* kept = os::LargeBlocks::takeRaw(hugeBytes(n), kHugePage)) return static_cast<T*>(kept);
        void* p = ::operator new(hugeBytes(n), std::align_val_t(kHugePage));
        ::madvise(p, hugeBytes(n), MADV_HUGEPAGE);  // a hint: refused where huge pages are off
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kHugeFrom) return std::allocator<T>::deallocate(p, n);
        os::LargeBlocks::giveBackRaw(p, hugeBytes(n), kHugePage);
    }
};
using OffsetVector = std::vector<uint32_t, UnsetAllocator<uint32_t>>;

struct RecordIndex {
    OffsetVector cells;
    OffsetVector recStart;
    bool hasUnchanged = false;  // some cell is marked unchanged
};
RecordIndex indexRecords(const char* data, size_t size, const PacketLayout& layout);

inline uint16_t rd16(const char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t rd32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t rd64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline double rdDouble(const char* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t readLength(const char* p, uint16_t width) {
    switch (width) {
        case 1:
            return static_cast<uint8_t>(*p);
        case 2:
            return rd16(p);
        default:
            return rd32(p);
    }
}
inline int64_t readSigned(const char* p, uint16_t size) {
    switch (size) {
        case 1:
            return static_cast<int8_t>(*p);
        case 2:
            return static_cast<int16_t>(rd16(p));
        case 4:
            return static_cast<int32_t>(rd32(p));
        default:
            return static_cast<int64_t>(rd64(p));
    }
}
inline uint64_t readUnsigned(const char* p, uint16_t size) {
    switch (size) {
        case 1:
            return static_cast<uint8_t>(*p);
        case 2:
            return rd16(p);
        case 4:
            return rd32(p);
        default:
            return rd64(p);
    }
}

// Decodes the value of a field at p (a checked cell offset).
// inPlace: texts, bytes and packed decimals refer to the bytes at p instead of copies of them.
Value decodeValue(const FieldDescriptor& fd, const char* p, bool inPlace = false);
// Bytes the value at p occupies, prefix included.
inline size_t valueSpan(const FieldDescriptor& fd, const char* p) {
    if (fd.isVarying()) return fd.size + readLength(p, fd.size);
    return fd.size;
}
// Raw content of a text or bytes value at p (without its prefix; fixed text without its NUL padding).
inline std::string_view rawContent(const FieldDescriptor& fd, const char* p) {
    if (fd.isVarying()) return {p + fd.size, readLength(p, fd.size)};
    size_t n = fd.size;
    if (fd.kind() == FieldKind::Text)
        while (n > 0 && p[n - 1] == '\0') --n;
    return {p, n};
}

// Room for n more bytes at the end of out, its capacity at least doubled when it has to grow (a
// packet is written a few bytes at a time); the place of the new bytes.
inline char* grow(QByteArray& out, qsizetype n) {
    const qsizetype at = out.size();
    if (out.capacity() - at < n) out.reserve(std::max<qsizetype>(at + n, 2 * out.capacity()));
    out.resize(at + n);
    return out.data() + at;
}
inline void putRaw(QByteArray& out, const char* data, qsizetype n) {
    if (n > 0) std::memcpy(grow(out, n), data, static_cast<size_t>(n));
}
inline void putZeros(QByteArray& out, qsizetype n) {
    if (n > 0) std::memset(grow(out, n), 0, static_cast<size_t>(n));
}

// Appends little-endian integers.
inline void put8(QByteArray& out, uint8_t v) { *grow(out, 1) = static_cast<char>(v); }
inline void put16(QByteArray& out, uint16_t v) { putRaw(out, reinterpret_cast<const char*>(&v), 2); }
inline void put32(QByteArray& out, uint32_t v) { putRaw(out, reinterpret_cast<const char*>(&v), 4); }
inline void putN(QByteArray& out, uint64_t v, int n) { putRaw(out, reinterpret_cast<const char*>(&v), n); }

// Writes header (with a record count to patch later), fields and properties; returns the offset of
// the record count.
void writeLayout(QByteArray& out, uint32_t version, uint32_t reserved, const std::vector<FieldDescriptor>& fields,
                 const std::vector<PacketProperty>& props);
void patchRecordCount(QByteArray& out, uint32_t count);
// Encodes one value (not Null nor Unchanged) of a field; throws PacketError when it does not fit.
void encodeValue(QByteArray& out, const FieldDescriptor& fd, const Value& v);
// Appends one record of Values (Null and Unchanged marks allowed).
void writeRecord(QByteArray& out, const std::vector<FieldDescriptor>& fields, uint8_t status, const std::vector<Value>& values);

QString fieldLabel(const FieldDescriptor& fd, size_t index);

}  // namespace veltrane::dataset::detail
