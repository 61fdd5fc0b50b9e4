/*
 * Reads numbers and length-prefixed texts from a byte array held in memory, all through one shared
 * position. Each read checks that enough bytes are left and throws ReadError if not. Numbers are
 * stored lowest byte first and put together by shifts, so the machine's own byte order does not
 * matter.
 */
#include "veltrane/valuation/stream.h"

#include "veltrane/os/gbk.h"

#include <cstring>

namespace veltrane::valuation {

namespace {
const QString kReadError = QStringLiteral("读取数据流错。");
const QString kBeyondEnd = QStringLiteral("读取数据流错。欲获取的数据超过流的长度。");
}  // namespace

QString DecodeAnsiText(const QByteArray& bytes) { return os::fromGbk(bytes); }

void StreamReader::need(qint64 n) {
    if (n < 0 || pos_ + n > data_.size()) throw ReadError(kReadError);
}

void StreamReader::seek(qint64 offset) {
    // The end itself is a valid position; only the next read of data throws there.
    if (offset < 0 || offset > data_.size()) throw ReadError(kReadError);
    pos_ = offset;
}

std::int32_t StreamReader::readInt() {
    need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.constData() + pos_);
    pos_ += 4;
    // Bytes 2C 01 00 00 give 300 and four FF give -1. The casts keep the top byte from being
    // shifted into the sign of an int.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

double StreamReader::readDouble() {
    need(8);
    std::uint64_t bits = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data_.constData() + pos_);
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    pos_ += 8;
    double d;
    // Copies the bit pattern, as a pointer cast would break the aliasing rules.
    std::memcpy(&d, &bits, 8);
    return d;
}

std::uint8_t StreamReader::readByte() {
    need(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
}

QString StreamReader::ReadStreamString() { return DecodeStreamText(ReadStreamBytes()); }

// The length counts bytes, not characters. The view points into data_ and is valid only as long as
// those bytes are.
std::string_view StreamReader::ReadStreamBytes() {
    const std::int32_t count = readInt();
    if (count < 0) throw ReadError(kReadError);
    if (count == 0) return {};
    if (pos_ + count > data_.size()) throw ReadError(kBeyondEnd);
    const char* text = data_.constData() + pos_;
    pos_ += count;
    return {text, static_cast<size_t>(count)};
}

QString StreamReader::DecodeStreamText(std::string_view bytes) {
    if (bytes.empty()) return {};
    // Most texts of a grid are ASCII (codes, numbers, units): one string, no decoder.
    bool ascii = true;
    for (size_t i = 0; i < bytes.size() && ascii; ++i) ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    // ASCII bytes mean the same in Latin-1 and GBK, so the shortcut changes no text; one byte of
    // 0x80 or more sends the whole text to the decoder.
    if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return os::fromGbk(bytes);
}

}  // namespace veltrane::valuation
