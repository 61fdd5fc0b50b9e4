#pragma once
// Reading the vendor's member and grid files: 4-byte little-endian integers, 8-byte doubles,
// 1-byte flags and strings of a 4-byte byte count followed by GBK text. Every length and offset
// is checked against the data before use.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace veltrane::valuation {

struct ReadError : std::runtime_error {
    explicit ReadError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

QString DecodeAnsiText(const QByteArray& bytes);

class StreamReader {
public:
    explicit StreamReader(const QByteArray& data) : data_(data) {}
    qint64 size() const { return data_.size(); }
    qint64 position() const { return pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    void seek(qint64 offset);
    std::int32_t readInt();
    double readDouble();
    std::uint8_t readByte();
    bool readFlag() { return readByte() != 0; }
    QString ReadStreamString();
    // The bytes of the next string, checked as ReadStreamString checks them; they stay valid as
    // long as the data does. DecodeStreamText gives the text ReadStreamString would have given.
    std::string_view ReadStreamBytes();
    static QString DecodeStreamText(std::string_view bytes);

private:
    void need(qint64 n);
    const QByteArray& data_;
    qint64 pos_ = 0;
};

}  // namespace veltrane::valuation
