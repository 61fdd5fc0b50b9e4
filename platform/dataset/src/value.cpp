/*
 * Makes typed values and converts them to numbers, dates and text, using the forms a packet holds:
 * counted days, milliseconds, GBK or UTF-16 text and decimals packed two digits to a byte. A Value
 * is a type tag with one payload; the static makers set both, and the conversions switch on the
 * tag to find the payload to read. A conversion with no meaning for a type gives 0, an empty text
 * or an invalid date, while bcdFromString() throws on text it can't pack. Both GBK decoders share
 * one table, built on first need and only read after that.
 */
#include "veltrane/dataset/value.h"

#include "veltrane/dataset/packet_read.h"

#include "veltrane/os/gbk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace veltrane::dataset {
namespace {
// Julian day number of 0001-01-01 minus one: day 1 of the packet's count.
constexpr qint64 kJulianBase = 1721425;
}  // namespace

// 0001-01-01 has Julian day 1721426, so it becomes day 1; dateFromDay() adds the same base back.
int32_t dayFromDate(const QDate& d) { return static_cast<int32_t>(d.toJulianDay() - kJulianBase); }
QDate dateFromDay(int32_t day) { return QDate::fromJulianDay(day + kJulianBase); }

// Takes the date and time as `dt` shows them, with no change of time zone. For 0001-01-02 00:00:01
// that is 2 * 86400000 + 1000 = 172801000.
double stampFromDateTime(const QDateTime& dt) {
    return static_cast<double>(dayFromDate(dt.date())) * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

namespace {

// A stamp as its day and the milliseconds into it; false for days beyond what a date can be (a
// damaged or foreign value).
bool splitStamp(double ms, int32_t& day, int& msOfDay) {
    // Has to come before the casts: NaN, infinity or a huge day count would make them undefined,
    // while 1e8 days fit an int32_t easily. On false the outputs are left as they were.
    if (!std::isfinite(ms) || std::fabs(ms / kMsPerDay) > 1e8) return false;
    // Rounds down and not toward zero, so that the time of day is not negative for stamps before
    // day 0: -1 ms is day -1 with 86399999 ms.
    const double dayPart = std::floor(ms / kMsPerDay);
    msOfDay = static_cast<int>(std::llround(ms - dayPart * kMsPerDay));
    day = static_cast<int32_t>(dayPart);
    // Rounding to whole milliseconds can fill up the day: 86399999.6 gives day 0 with 86400000 ms,
    // which has to become day 1 with 0 ms.
    if (msOfDay >= 86400000) {
        ++day;
        msOfDay -= 86400000;
    }
    return true;
}

// "yyyy-MM-dd", and " hh:mm:ss" after it when `withTime`, written digit by digit: a cell's text
// takes no QDateTime, whose local time asks the system for the time zone (a stat of
// /etc/localtime) each time one is made.
QString dayText(int32_t day, int msOfDay, bool withTime) {
    const QDate d = dateFromDay(day);
    const int y = d.year();
    // The fixed layout below has room for four digits of the year, so other years are left to Qt's
    // formatting.
    if (y < 1 || y > 9999) {
        const QString date = d.toString(QStringLiteral("yyyy-MM-dd"));
        return withTime ? date + QLatin1Char(' ') + QTime::fromMSecsSinceStartOfDay(msOfDay).toString(QStringLiteral("hh:mm:ss")) : date;
    }
    // 10 characters of date, then a space and 8 of time; without a time only the first 10 are
    // used.
    char16_t out[19];
    auto two = [&](int at, int v) {
        out[at] = static_cast<char16_t>(u'0' + v / 10);
        out[at + 1] = static_cast<char16_t>(u'0' + v % 10);
    };
    two(0, y / 100);
    two(2, y % 100);
    out[4] = u'-';
    two(5, d.month());
    out[7] = u'-';
    two(8, d.day());
    if (!withTime) return QString(reinterpret_cast<const QChar*>(out), 10);
    // Parts of a second are dropped. 45296000 ms is 45296 s: 45296 / 3600 = 12, 754 % 60 = 34 and
    // 45296 % 60 = 56, written as 12:34:56.
    const int s = msOfDay / 1000;
    out[10] = u' ';
    two(11, s / 3600);
    out[13] = u':';
    two(14, s / 60 % 60);
    out[16] = u':';
    two(17, s % 60);
    return QString(reinterpret_cast<const QChar*>(out), 19);
}

}  // namespace

// A stamp that splitStamp() refuses gives an invalid QDateTime.
QDateTime dateTimeFromStamp(double ms) {
    int32_t day = 0;
    int msOfDay = 0;
    if (!splitStamp(ms, day, msOfDay)) return {};
    return QDateTime(dateFromDay(day), QTime::fromMSecsSinceStartOfDay(msOfDay));
}

namespace {

// GBK two-byte characters by lead and trail byte, read once from the system codec.
struct GbkTable {
    // Indexed by lead - 0x81 and trail - 0x40. The column of trail 0x7F stays 0, as GBK has no
    // such trail byte; both decoders rule it out before they look here.
    char16_t map[0xFE - 0x81 + 1][0xFE - 0x40 + 1] = {};
    GbkTable() {
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            // All 190 pairs of a lead byte go through the codec in one call, which spares a call
            // for each character.
            std::string row;
            for (int t = 0x40; t <= 0xFE; ++t) {
                if (t == 0x7F) continue;
                row.push_back(static_cast<char>(lead));
                row.push_back(static_cast<char>(t));
            }
            const QString u = os::fromGbk(row);  // one character per pair, U+FFFD where GBK has none
            // Positions in the result can be matched to trail bytes only when each pair gave
            // exactly one UTF-16 unit; otherwise the pairs are converted one by one.
            const bool aligned = u.size() == static_cast<qsizetype>(row.size() / 2);
            qsizetype k = 0;
            for (int t = 0x40; t <= 0xFE; ++t) {
                // Skipped here as in the loop that filled the row, which keeps `k` in step: trail
                // 0x7E is k = 62 and trail 0x80 is k = 63.
                if (t == 0x7F) continue;
                char16_t c = 0xFFFD;
                if (aligned) {
                    c = u[k++].unicode();
                } else {
                    const QString one = os::fromGbk(std::string{static_cast<char>(lead), static_cast<char>(t)});
                    // The table has one unit for a pair, so any other length leaves U+FFFD.
                    if (one.size() == 1) c = one[0].unicode();
                }
                map[lead - 0x81][t - 0x40] = c;
            }
        }
    }
};

const GbkTable& gbkTable() {
    // Built by the first call, which C++ makes safe among threads. Pure ASCII text returns before
    // it gets here and does not pay for it.
    static const GbkTable table;
    return table;
}

}  // namespace

// Plain ASCII is returned as it is, since it reads the same in GBK and UTF-8. From the first other
// byte on, pairs are looked up in the table, and `i` marks how far that came.
std::string decodeGbkToUtf8(const char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    if (i == size) return std::string(data, size);
    const GbkTable& t = gbkTable();
    std::string out;
    // Enough for the whole result, as two GBK bytes become at most three in UTF-8: one ASCII byte
    // and two pairs are size 5 and i 1, so 6 + 1 + 1 = 8 bytes for the 7 needed.
    out.reserve(size / 2 * 3 + i + 1);
    out.append(data, i);
    while (i < size) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c >= 0x81 && c <= 0xFE && i + 1 < size) {
            auto d = static_cast<unsigned char>(data[i + 1]);
            if (d >= 0x40 && d <= 0xFE && d != 0x7F) {
                const char16_t u = t.map[c - 0x81][d - 0x40];
                // Half of a surrogate pair written as three bytes would not be valid UTF-8.
                if (u >= 0xD800 && u <= 0xDFFF) break;  // not a character of its own: the codec decides
                if (u < 0x80) {
                    out.push_back(static_cast<char>(u));
                } else if (u < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
                    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
                } else {
                    // U+0800 and above take three bytes: GBK D6 D0 is U+4E2D and comes out as E4
                    // B8 AD.
                    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
                }
                i += 2;
                continue;
            }
        }
        break;  // a byte outside the two-byte table (0x80, 0xFF, a cut character): the codec decides
    }
    // Stopping early discards `out` and converts the text again from its start, so that one
    // decoder decides about all of it.
    if (i < size) return os::gbkToUtf8(std::string_view(data, size));
    return out;
}

// Same walk as decodeGbkToUtf8(), but a table entry is itself the UTF-16 unit to store, so nothing
// has to be re-encoded.
QString decodeGbk(const char* data, qsizetype size) {
    qsizetype i = 0;
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    if (i == size) return QString::fromLatin1(data, size);
    const GbkTable& t = gbkTable();
    // A byte gives at most one unit, so `size` units are enough and `o` needs no bounds check. The
    // rest is cut off at the end: 41 D6 D0 has size 3 and leaves n = 2.
    QString out(size, Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype k = 0; k < i; ++k) o[k] = static_cast<char16_t>(data[k]);
    qsizetype n = i;
    while (i < size) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            o[n++] = c;
            ++i;
            continue;
        }
        if (c >= 0x81 && c <= 0xFE && i + 1 < size) {
            auto d = static_cast<unsigned char>(data[i + 1]);
            if (d >= 0x40 && d <= 0xFE && d != 0x7F) {
                o[n++] = t.map[c - 0x81][d - 0x40];
                i += 2;
                continue;
            }
        }
        // A byte outside the two-byte table (0x80, 0xFF, a cut character): the codec decides.
        return os::fromGbk(std::string_view(data, static_cast<size_t>(size)));
    }
    out.truncate(n);
    return out;
}

namespace {
// A double as an integer, saturated instead of undefined when out of range (NaN gives 0).
int64_t saturate(double d) {
    // Tested first, because NaN fails both comparisons below and would reach the cast.
    if (std::isnan(d)) return 0;
    // The bound is 2^63 as a double. The largest int64_t has no exact double, so `>=` is needed to
    // keep 2^63 itself from the cast.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}
}  // namespace

// A mark without a payload, distinct from null: the field was left as it is.
Value Value::unchanged() {
    Value v;
    v.type_ = Type::Unchanged;
    return v;
}
Value Value::fromInt(int64_t x) {
    Value v;
    v.type_ = Type::Int;
    v.i_ = x;
    return v;
}
Value Value::fromUInt(uint64_t x) {
    Value v;
    v.type_ = Type::UInt;
    v.u_ = x;
    return v;
}
Value Value::fromBool(bool x) { return fromBoolRaw(x ? 1 : 0); }
// Keeps the number as stored, so a true held as -1 is not turned into 1; toBool() only asks
// whether it is nonzero.
Value Value::fromBoolRaw(int64_t stored) {
    Value v;
    v.type_ = Type::Bool;
    v.i_ = stored;
    return v;
}
Value Value::fromFloat(double x) {
    Value v;
    v.type_ = Type::Float;
    v.d_ = x;
    return v;
}
// The bytes are taken unchecked; they are expected in the form bcdFromString() builds.
Value Value::fromBcd(QByteArray packed) {
    Value v;
    v.type_ = Type::Bcd;
    v.bytes_ = std::move(packed);
    return v;
}
Value Value::fromDay(int32_t day) {
    Value v;
    v.type_ = Type::Date;
    v.i_ = day;
    return v;
}
Value Value::fromTimeMs(int32_t ms) {
    Value v;
    v.type_ = Type::Time;
    v.i_ = ms;
    return v;
}
Value Value::fromStampMs(double ms) {
    Value v;
    v.type_ = Type::TimeStamp;
    v.d_ = ms;
    return v;
}
// An invalid date, time or date-time becomes a default Value and not a day or stamp computed from
// nonsense.
Value Value::fromDate(const QDate& d) { return d.isValid() ? fromDay(dayFromDate(d)) : Value(); }
Value Value::fromTime(const QTime& t) { return t.isValid() ? fromTimeMs(t.msecsSinceStartOfDay()) : Value(); }
Value Value::fromDateTime(const QDateTime& dt) { return dt.isValid() ? fromStampMs(stampFromDateTime(dt)) : Value(); }
Value Value::fromText(QByteArray gbk) {
    Value v;
    v.type_ = Type::Text;
    v.bytes_ = std::move(gbk);
    return v;
}
Value Value::fromString(const QString& text) { return fromText(os::toGbk(text)); }
Value Value::fromWideText(const QString& text) {
    // Copies the units without the terminating zero, two bytes each, so the value does not depend
    // on `text` afterwards.
    QByteArray b(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return fromWideBytes(std::move(b));
}
Value Value::fromWideBytes(QByteArray utf16le) {
    Value v;
    v.type_ = Type::WideText;
    v.bytes_ = std::move(utf16le);
    return v;
}
Value Value::fromBytes(QByteArray bytes) {
    Value v;
    v.type_ = Type::Bytes;
    v.bytes_ = std::move(bytes);
    return v;
}

// Dates give their day number, times and stamps their milliseconds. Fractions are cut toward zero,
// and texts are not parsed: they give 0.
int64_t Value::toInt() const {
    switch (type_) {
        case Type::Int:
        case Type::Bool:
        case Type::Date:
        case Type::Time:
            return i_;
        case Type::UInt:
            return static_cast<int64_t>(u_);
        case Type::Float:
        case Type::TimeStamp:
            return saturate(d_);
        case Type::Bcd:
            return saturate(bcdToDouble(bytes_));
        default:
            return 0;
    }
}
// A negative number wraps around: -1 becomes 2^64 - 1.
uint64_t Value::toUInt() const { return type_ == Type::UInt ? u_ : static_cast<uint64_t>(toInt()); }
double Value::toFloat() const {
    switch (type_) {
        case Type::Int:
        case Type::Bool:
        case Type::Date:
        case Type::Time:
            return static_cast<double>(i_);
        case Type::UInt:
            return static_cast<double>(u_);
        case Type::Float:
        case Type::TimeStamp:
            return d_;
        case Type::Bcd:
            return bcdToDouble(bytes_);
        default:
            return 0;
    }
}
// A Float is tested directly, as toInt() would cut 0.5 to 0 and make it false.
bool Value::toBool() const { return type_ == Type::Float ? d_ != 0 : toInt() != 0; }
// A date counts as its midnight, and a time as the milliseconds of day 0.
double Value::stampMs() const {
    if (type_ == Type::Date) return static_cast<double>(i_) * kMsPerDay;
    if (type_ == Type::TimeStamp) return d_;
    if (type_ == Type::Time) return static_cast<double>(i_);
    return 0;
}
QDate Value::toDate() const {
    if (type_ == Type::Date) return dateFromDay(day());
    int32_t d = 0;
    int msOfDay = 0;
    if (type_ == Type::TimeStamp && splitStamp(d_, d, msOfDay)) return dateFromDay(d);
    return {};
}
QTime Value::toTime() const {
    if (type_ == Type::Time) return QTime::fromMSecsSinceStartOfDay(timeMs());
    int32_t d = 0;
    int msOfDay = 0;
    if (type_ == Type::TimeStamp && splitStamp(d_, d, msOfDay)) return QTime::fromMSecsSinceStartOfDay(msOfDay);
    return {};
}
QDateTime Value::toDateTime() const {
    if (type_ == Type::Date) return QDateTime(dateFromDay(day()), QTime(0, 0));
    if (type_ == Type::TimeStamp) return dateTimeFromStamp(d_);
    // A time alone needs some date; 1899-12-30 is day zero of OLE Automation dates.
    if (type_ == Type::Time) return QDateTime(QDate(1899, 12, 30), toTime());
    return {};
}

QString Value::toString() const {
    switch (type_) {
        case Type::Null:
        case Type::Unchanged:
            return {};
        case Type::Int:
            return QString::number(i_);
        case Type::UInt:
            return QString::number(u_);
        case Type::Bool:
            return i_ ? QStringLiteral("True") : QStringLiteral("False");
        case Type::Float:
            // 15 significant digits hide the rounding of binary fractions: 0.1 + 0.2 is shown as
            // 0.3, where 17 digits would show 0.30000000000000004.
            return QString::number(d_, 'g', 15);
        case Type::Bcd:
            return bcdToString(bytes_);
        case Type::Date:
            return dayText(day(), 0, false);
        case Type::Time:
            return toTime().toString(QStringLiteral("hh:mm:ss"));
        case Type::TimeStamp: {
            int32_t d = 0;
            int msOfDay = 0;
            if (!splitStamp(d_, d, msOfDay)) return {};
            // A stamp at exactly midnight is shown as a date alone.
            return dayText(d, msOfDay, msOfDay != 0);
        }
        case Type::Text:
            return decodeGbk(bytes_);
        case Type::WideText:
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes_.constData()), bytes_.size() / 2);
        case Type::Bytes:
            return QString::fromLatin1(bytes_);
    }
    return {};
}

bool Value::operator==(const Value& o) const {
    if (type_ != o.type_) return false;
    switch (type_) {
        case Type::Null:
        case Type::Unchanged:
            return true;
        case Type::Float:
        case Type::TimeStamp:
            // Either test is enough: equal bits let a NaN equal itself, and `==` lets 0.0 equal
            // -0.0.
            return std::memcmp(&d_, &o.d_, sizeof d_) == 0 || d_ == o.d_;
        case Type::Bcd:
        case Type::Text:
        case Type::WideText:
        case Type::Bytes:
            return bytes_ == o.bytes_;
        default:
            return i_ == o.i_;
    }
}

// ---- BCD ----

QByteArray bcdFromString(const QString& text, int size) {
    // Packs as digit count, then sign bit 0x80 with the number of decimal places, then two digits
    // to a byte, high half first. "-12.5" in 6 bytes becomes 03 81 12 50 00 00.
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-')) {
        negative = true;
        t = t.mid(1);
    } else if (t.startsWith(u'+')) {
        t = t.mid(1);
    }
    QString digits;
    int places = 0;
    bool point = false;
    for (QChar c : t) {
        // A second point fails this test and is thrown out below.
        if (c == u'.' && !point) {
            point = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            digits.append(c);
            if (point) ++places;
        } else {
            throw std::invalid_argument("not a decimal number");
        }
    }
    // Catches an empty text, a sign alone and a point alone.
    if (digits.isEmpty()) throw std::invalid_argument("not a decimal number");
    // Leading zeros of the integral part carry nothing.
    while (digits.size() - places > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
    // Counted after the zeros are gone: "007.5" is down to "75", while "0.05" keeps "005", as one
    // integral digit stays. A size of 2 or less leaves no room and always throws below, so out[0]
    // and out[1] exist.
    int maxDigits = (size - 2) * 2;
    if (digits.size() > maxDigits || digits.size() > 64 || places > 63) throw std::invalid_argument("decimal number too long");
    QByteArray out(size, '\0');
    out[0] = static_cast<char>(digits.size());
    out[1] = static_cast<char>((negative ? 0x80 : 0) | places);
    for (int i = 0; i < digits.size(); ++i) {
        int d = digits[i].unicode() - '0';
        char& b = out[2 + i / 2];
        // The even digit sets the byte and the odd one is added to its low half, so they have to
        // come in this order.
        b = static_cast<char>(i % 2 == 0 ? (d << 4) : (static_cast<unsigned char>(b) | d));
    }
    return out;
}

namespace {

// The text of packed digits into `text` (room for 256 + 66 characters); its length.
int writeBcdText(const QByteArray& packed, char* text) {
    if (packed.size() < 2) return 0;
    int precision = static_cast<unsigned char>(packed[0]);
    int sign = static_cast<unsigned char>(packed[1]);
    int places = sign & 0x3F;
    // The stated digit count is cut to what the bytes can hold, so a damaged header does not lead
    // to reads past the end.
    precision = std::min<int>(precision, (packed.size() - 2) * 2);
    // the digits, with zeros before them up to one whole digit; written in bytes (a save reads
    // every number of its rows through here)
    const int lead = std::max(0, places + 1 - precision);
    // Room enough: the digits written are the larger of `precision`, at most 255, and places + 1,
    // at most 64. One digit 5 with 2 places gets two zeros before it, "005", and ends as 0.05.
    char digits[256 + 64];
    int n = 0;
    bool zero = true;
    for (int i = 0; i < lead; ++i) digits[n++] = '0';
    for (int i = 0; i < precision; ++i) {
        auto b = static_cast<unsigned char>(packed[2 + i / 2]);
        // Half a byte can hold up to 15; anything above 9 is written as 9 so that the text stays a
        // number.
        int d = std::min(i % 2 == 0 ? (b >> 4) : (b & 0x0F), 9);
        if (d != 0) zero = false;
        digits[n++] = static_cast<char>('0' + d);
    }
    int intStart = 0;
    while (n - places - intStart > 1 && digits[intStart] == '0') ++intStart;
    int m = 0;
    // A zero loses its sign, so there is no "-0.00".
    if ((sign & 0x80) && !zero) text[m++] = '-';
    for (int i = intStart; i < n - places; ++i) text[m++] = digits[i];
    // Zeros at the end of the fraction stay, which keeps the stated number of places: 1.50 does
    // not become 1.5.
    if (places > 0) {
        text[m++] = '.';
        for (int i = n - places; i < n; ++i) text[m++] = digits[i];
    }
    return m;
}

}  // namespace

QString bcdToString(const QByteArray& packed) {
    if (packed.size() < 2) return {};
    char text[256 + 64 + 2];
    return QString::fromLatin1(text, writeBcdText(packed, text));
}

std::string bcdToText(const QByteArray& packed) {
    char text[256 + 64 + 2];
    return std::string(text, static_cast<std::size_t>(writeBcdText(packed, text)));
}

// Goes through the text, with a point as decimal separator in any locale; packed data of less than
// 2 bytes gives an empty text and so 0.
double bcdToDouble(const QByteArray& packed) { return bcdToString(packed).toDouble(); }

}  // namespace veltrane::dataset
