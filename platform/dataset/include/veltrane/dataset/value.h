#pragma once
// One nullable value of a data or change packet, held in the form the packet stores it: integers,
// IEEE doubles, dates as day numbers, times as milliseconds, texts as their bytes (multi-byte text
// in GBK, wide text as UTF-16LE), BCD as its packed structure. A change packet also knows the mark
// "unchanged" (a field of a modified row that keeps its original value).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>

namespace veltrane::dataset {

class Value {
public:
    enum class Type : uint8_t {
        Null,
        Unchanged,  // change packets only
        Int,        // signed integer
        UInt,       // unsigned integer
        Bool,       // held as the stored integer, non-zero is true
        Float,      // IEEE double
        Bcd,        // packed BCD structure (see bcd helpers below)
        Date,       // day number, 0001-01-01 is day 1
        Time,       // milliseconds since midnight
        TimeStamp,  // milliseconds on the day count of Date (0001-01-01 00:00 is 86,400,000)
        Text,       // multi-byte text: GBK bytes
        WideText,   // UTF-16LE bytes
        Bytes,      // raw bytes (memo, blob, graphic, fixed bytes)
    };

    Value() = default;  // null
    static Value null() { return {}; }
    static Value unchanged();
    static Value fromInt(int64_t v);
    static Value fromUInt(uint64_t v);
    static Value fromBool(bool v);
    static Value fromBoolRaw(int64_t stored);  // keeps the stored integer (any non-zero is true)
    static Value fromFloat(double v);
    static Value fromBcd(QByteArray packed);
    static Value fromDay(int32_t day);
    static Value fromTimeMs(int32_t ms);
    static Value fromStampMs(double ms);
    static Value fromDate(const QDate& d);
    static Value fromTime(const QTime& t);
    static Value fromDateTime(const QDateTime& dt);  // wall-clock date and time as given
    static Value fromText(QByteArray gbk);
    static Value fromString(const QString& text);  // multi-byte text: encoded to GBK
    static Value fromWideText(const QString& text);
    static Value fromWideBytes(QByteArray utf16le);
    static Value fromBytes(QByteArray bytes);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isUnchanged() const { return type_ == Type::Unchanged; }

    // Numeric views; meaningful for Int, UInt, Bool, Float, Date, Time, TimeStamp (and BCD for toFloat).
    int64_t toInt() const;
    uint64_t toUInt() const;
    double toFloat() const;
    bool toBool() const;
    int32_t day() const { return static_cast<int32_t>(i_); }
    int32_t timeMs() const { return static_cast<int32_t>(i_); }
    double stampMs() const;  // Date and TimeStamp
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    // The stored bytes of Text, WideText, Bytes and Bcd.
    const QByteArray& bytes() const { return bytes_; }
    // Text as a QString: Text is decoded from GBK, WideText from UTF-16LE; other types are formatted.
    QString toString() const;

    // Same type and same stored content.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    Type type_ = Type::Null;
    union {
        int64_t i_ = 0;
        uint64_t u_;
        double d_;
    };
    QByteArray bytes_;
};

// Day numbers and timestamps of the packet format.
int32_t dayFromDate(const QDate& d);
QDate dateFromDay(int32_t day);
double stampFromDateTime(const QDateTime& dt);  // wall clock of dt
QDateTime dateTimeFromStamp(double ms);         // local wall clock
constexpr double kMsPerDay = 86400000.0;

// Packed BCD: byte 0 the precision (number of digits), byte 1 the sign (0x80) and the number of
// decimal places (low 6 bits), then the digits as nibbles, most significant first, padded with zeros
// to `size` bytes (34 by default).
QByteArray bcdFromString(const QString& text, int size = 34);  // throws std::invalid_argument
QString bcdToString(const QByteArray& packed);
double bcdToDouble(const QByteArray& packed);

// Decodes GBK quickly: plain ASCII is taken as it stands.
QString decodeGbk(const char* data, qsizetype size);
inline QString decodeGbk(const QByteArray& b) { return decodeGbk(b.constData(), b.size()); }

}  // namespace veltrane::dataset
