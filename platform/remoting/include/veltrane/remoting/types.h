#pragma once
// The C++ forms of the declared types that travel in a binary message.
//
//   declared type   C++ type                         wire form
//   String          QByteArray (the GBK bytes)       int32 length + bytes
//   WideString      QString                          int32 UTF-16 units + UTF-16LE
//   Integer         std::int32_t                     4 bytes
//   Int64           std::int64_t                     8 bytes
//   Double          double                           8 bytes IEEE 754
//   TDateTime       TDateTime (double)               8 bytes IEEE 754, days since 1899-12-30
//   Boolean         bool                             4 bytes ordinal; a reader takes the low byte
//   enumeration     an integer ordinal               4 bytes ordinal; a reader takes the low byte
//   Variant         Variant                          see variant.h
//   Binary          Binary (none or a byte stream)   1 byte present, then int32 length + bytes
//   structure       std::unique_ptr<T>               1 byte present, class name, fields
//   array           std::unique_ptr<A>               1 byte present, int32 count, items

#include <QByteArray>
#include <QDateTime>
#include <optional>
#include <string_view>

namespace veltrane::remoting {

// A byte stream that may be absent ("nil"): std::nullopt travels as the single byte 0.
using Binary = std::optional<QByteArray>;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// Converts a local date and time to a TDateTime and back (millisecond precision). Before
// 1899-12-30 the integral part counts days backwards while the fraction stays the time of day.
TDateTime toDateTime(const QDateTime& dateTime);
QDateTime fromDateTime(TDateTime value);

// Compares two names without regard to ASCII letter case, folding to upper case: <0, 0 or >0.
// Structure fields travel in the ascending order of this comparison.
int compareText(std::string_view a, std::string_view b);
inline bool sameText(std::string_view a, std::string_view b) { return compareText(a, b) == 0; }

}  // namespace veltrane::remoting
