#pragma once
// Little-endian writing and bounds-checked reading of the message's value encodings. Every read
// checks what remains before it touches or allocates anything.

#include "veltrane/remoting/errors.h"

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace veltrane::remoting::detail {

class ByteWriter {
public:
    explicit ByteWriter(QByteArray& out) : out_(out) {}

    void raw(const void* data, qsizetype size) { out_.append(static_cast<const char*>(data), size); }
    void u8(std::uint8_t v) { out_.append(static_cast<char>(v)); }

    template <class T>
    void fixed(T v) {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            unsigned char b[sizeof(T)];
            std::memcpy(b, &v, sizeof(T));
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
            raw(b, sizeof(T));
        } else {
            raw(&v, sizeof(T));
        }
    }
    void i32(std::int32_t v) { fixed(v); }

    // int32 length + the bytes.
    void lengthPrefixed(const char* data, qsizetype size) {
        i32(static_cast<std::int32_t>(size));
        raw(data, size);
    }
    void lengthPrefixed(const QByteArray& bytes) { lengthPrefixed(bytes.constData(), bytes.size()); }
    void lengthPrefixed(std::string_view s) { lengthPrefixed(s.data(), static_cast<qsizetype>(s.size())); }

    // int32 UTF-16 unit count + UTF-16LE.
    void utf16(const QString& s) {
        i32(static_cast<std::int32_t>(s.size()));
        if constexpr (std::endian::native == std::endian::little) {
            raw(s.utf16(), s.size() * 2);
        } else {
            for (QChar c : s) fixed(static_cast<std::uint16_t>(c.unicode()));
        }
    }

private:
    QByteArray& out_;
};

class ByteReader {
public:
    ByteReader(const char* data, qsizetype size, qsizetype& pos) : data_(data), size_(size), pos_(pos) {}

    qsizetype remaining() const { return size_ - pos_; }

    // The next `n` bytes; "Unexpected end of stream." when fewer remain.
    const char* take(qsizetype n) {
        if (n < 0 || n > remaining()) throw EndOfStreamError();
        const char* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    template <class T>
    T fixed() {
        static_assert(std::is_arithmetic_v<T>);
        T v;
        const char* p = take(sizeof(T));
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            unsigned char b[sizeof(T)];
            std::memcpy(b, p, sizeof(T));
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
            std::memcpy(&v, b, sizeof(T));
        } else {
            std::memcpy(&v, p, sizeof(T));
        }
        return v;
    }
    std::int32_t i32() { return fixed<std::int32_t>(); }
    std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }

    // An int32 length followed by that many bytes: a negative length or one beyond what remains
    // raises InvalidStringLengthError, as does a length above `limit`.
    std::string_view lengthPrefixedView(std::int64_t limit = INT32_MAX) {
        std::int32_t n = i32();
        if (n < 0 || n > remaining() || n > limit) throw InvalidStringLengthError(n);
        return std::string_view(take(n), static_cast<std::size_t>(n));
    }
    QByteArray lengthPrefixed() {
        std::string_view v = lengthPrefixedView();
        return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
    }

    QString utf16() {
        std::int32_t n = i32();
        if (n < 0 || static_cast<std::int64_t>(n) * 2 > remaining()) throw InvalidStringLengthError(n);
        const char* p = take(static_cast<qsizetype>(n) * 2);
        QString s(n, Qt::Uninitialized);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(s.data(), p, static_cast<std::size_t>(n) * 2);
        } else {
            for (std::int32_t i = 0; i < n; ++i)
                s[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(p[2 * i]) | (static_cast<unsigned char>(p[2 * i + 1]) << 8)));
        }
        return s;
    }

    // An item count that the remaining bytes can hold when every item takes at least
    // `minItemSize` bytes; raises InvalidArrayCountError otherwise. No storage is sized from an
    // announced count before this check.
    std::int32_t count(std::int64_t minItemSize) {
        std::int32_t n = i32();
        checkCount(n, minItemSize);
        return n;
    }
    void checkCount(std::int64_t n, std::int64_t minItemSize) const {
        if (n < 0 || n * minItemSize > remaining()) throw InvalidArrayCountError(n);
    }

private:
    const char* data_;
    qsizetype size_;
    qsizetype& pos_;
};

}  // namespace veltrane::remoting::detail
