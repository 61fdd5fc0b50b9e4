#include "veltrane/server/packets.h"

#include "veltrane/dataset/packet_read.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/workers.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/remoting/deflateahead.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/server/datetime.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/query.h"
#include "veltrane/server/sql_dialect.h"

#include "internal.h"
#include "reply_room.h"

#include <sqlite3.h>

#include <QDate>
#include <QTime>
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace veltrane::server {

namespace ds = veltrane::dataset;

namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

QByteArray toGbk(std::string_view utf8) {
    if (isAscii(utf8)) return QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const std::string g = os::utf8ToGbk(utf8);
    return QByteArray(g.data(), static_cast<qsizetype>(g.size()));
}

std::string fromGbk(const QByteArray& gbk) { return ds::decodeGbkToUtf8(gbk.constData(), static_cast<std::size_t>(gbk.size())); }

int digitsAt(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::chrono::year_month_day civilDay(int y, int m, int d) {
    return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                       std::chrono::day{static_cast<unsigned>(d)}};
}

bool validDay(int y, int m, int d) { return m >= 1 && d >= 1 && d <= 31 && civilDay(y, m, d).ok(); }

// The packet's day number of a valid day of a year from 1 on (the proleptic Gregorian calendar):
// the day's distance from 1970-01-01, counted from the day the packet counts from.
std::int32_t dayNumber(int y, int m, int d) {
    static const std::int64_t base = ds::dayFromDate(QDate(1970, 1, 1));
    return static_cast<std::int32_t>(std::chrono::sys_days(civilDay(y, m, d)).time_since_epoch().count() + base);
}

// The last day a column's dates named, "yyyy-mm-dd" and its milliseconds: the dates of a column
// repeat their day from row to row.
struct DayCache {
    char text[10] = {};
    double ms = 0;
    bool valid = false;
};

// Milliseconds of the packet's timestamp for a stored date text; the canonical forms are read
// directly, anything else through the date parser. NaN when it is no date.
double stampOf(std::string_view text, DayCache* cache = nullptr) {
    if (text.size() == 10 || text.size() == 19) {
        // The day: the cache's when the text starts with its ten bytes (a text it holds was read
        // as a valid day), else read here.
        double day = std::nan("");
        if (cache && cache->valid && std::memcmp(cache->text, text.data(), 10) == 0) {
            day = cache->ms;
        } else {
            const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
            if (y > 0 && m > 0 && d > 0 && text[4] == '-' && text[7] == '-') {
                if (validDay(y, m, d)) {
                    day = double(dayNumber(y, m, d)) * ds::kMsPerDay;
                    if (cache) {
                        std::memcpy(cache->text, text.data(), 10);
                        cache->ms = day;
                        cache->valid = true;
                    }
                } else if (text.size() == 19) {
                    const int hh = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), ss = digitsAt(text, 17, 2);
                    if (hh < 0 || mi < 0 || ss < 0 || hh > 23 || mi > 59 || ss > 59) return std::nan("");
                }
            }
        }
        if (!std::isnan(day)) {
            int ms = 0;
            if (text.size() == 19) {
                const int hh = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), ss = digitsAt(text, 17, 2);
                if (hh < 0 || mi < 0 || ss < 0 || hh > 23 || mi > 59 || ss > 59) return std::nan("");
                ms = ((hh * 60 + mi) * 60 + ss) * 1000;
            }
            return day + ms;
        }
    }
    auto dt = parseDateTime(text);
    if (!dt) return std::nan("");
    return ds::stampFromDateTime(*dt);
}

// At least the GBK length of a UTF-8 text, without converting it: ASCII takes one byte, every other
// character two (one when GBK lacks it and it becomes '?').
std::size_t gbkLengthBound(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        n += b < 0x80 ? 1 : (b & 0xC0) == 0xC0 ? 2 : 0;
    }
    return n;
}

bool fitsInt32(std::int64_t v) { return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max(); }

// A cell as SQLite or a result set holds it; texts and bytes are looked at where they are. A text
// is followed by a NUL in its store (SQLite's and std::string's both).
struct Cell {
    enum Type { Null, Int, Float, Text, Bytes } type = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string_view s;
};

Cell cellOf(const Value& v) {
    Cell c;
    switch (v.index()) {
        case 1:
            c.type = Cell::Int;
            c.i = std::get<std::int64_t>(v);
            break;
        case 2:
            c.type = Cell::Float;
            c.d = std::get<double>(v);
            break;
        case 3:
            c.type = Cell::Text;
            c.s = std::get<std::string>(v);
            break;
        case 4: {
            const Blob& b = std::get<Blob>(v);
            c.type = Cell::Bytes;
            c.s = std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
            break;
        }
        default:
            break;
    }
    return c;
}

// The cell of a stepped row: one call into the statement, then its value read where it is (the
// statement belongs to this thread, so the value needs no lock of its own).
[[gnu::always_inline]] inline Cell cellOf(sqlite3_stmt* st, int i) {
    Cell c;
    sqlite3_value* v = sqlite3_column_value(st, i);
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            c.type = Cell::Int;
            c.i = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.type = Cell::Float;
            c.d = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            c.type = Cell::Text;
            c.s = std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
            c.type = Cell::Bytes;
            c.s = std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
            break;
        }
        default:
            break;
    }
    return c;
}

Value valueOf(const Cell& c) {
    switch (c.type) {
        case Cell::Int:
            return c.i;
        case Cell::Float:
            return c.d;
        case Cell::Text:
            return std::string(c.s);
        case Cell::Bytes:
            return Blob(c.s.begin(), c.s.end());
        default:
            return Value{};
    }
}

// The length of the value as text (valueText) for what is not a text.
std::size_t printedLength(const Cell& c) {
    switch (c.type) {
        case Cell::Int: {
            std::size_t n = c.i < 0 ? 2 : 1;
            for (std::uint64_t v = c.i < 0 ? 0 - static_cast<std::uint64_t>(c.i) : static_cast<std::uint64_t>(c.i); v >= 10; v /= 10) ++n;
            return n;
        }
        case Cell::Float:
            return formatDouble(c.d).size();
        case Cell::Bytes:
            return std::to_string(c.s.size()).size() + 8;  // "(n bytes)"
        default:
            return c.s.size();
    }
}

inline std::optional<double> numberOf(const Cell& c) {
    if (c.type == Cell::Int) return double(c.i);
    if (c.type == Cell::Float) return c.d;
    if (c.type == Cell::Text) {
        const char* text = c.s.data();
        char* end = nullptr;
        const double d = std::strtod(text, &end);
        if (end != text) {
            while (*end == ' ') ++end;
            if (*end == '\0') return d;
        }
    }
    return std::nullopt;
}

[[noreturn]] void badValue(const ColumnInfo& col, const Cell& c, const char* what) {
    throw SqlError("Column '" + col.name + "' holds '" + valueText(valueOf(c)) + "', which is not " + what + ".");
}

// What the values of a column showed, from which its field type and width follow.
struct ColumnFacts {
    bool anyText = false, anyBytes = false, anyFloat = false, anyInt = false;
    bool outside32 = false, outside16 = false;  // whole numbers beyond int32 / int16
    std::size_t longestUtf8 = 0;                // of the texts, in bytes
    std::size_t longest = 0;                    // texts by their GBK bound, other values printed
    std::size_t floor = 0;                      // texts up to this many bytes cannot widen the field

    // Takes in one value; true when something moved that can change how the column is encoded.
    bool see(const Cell& c, bool printed) {
        // Most values show nothing new: a text no longer than those before, a whole number of a
        // size seen before.
        if (c.type == Cell::Text) {
            if (anyText && c.s.size() <= longestUtf8 && c.s.size() <= std::max(floor, longest)) return false;
        } else if (c.type == Cell::Int && !printed) {
            if (anyInt && (outside16 || (c.i >= -32768 && c.i <= 32767)) && (outside32 || fitsInt32(c.i))) return false;
        }
        return seeAll(c, printed);
    }

    bool seeAll(const Cell& c, bool printed) {
        const bool flags[] = {anyText, anyBytes, anyFloat, anyInt, outside32, outside16};
        const std::size_t before = std::max(longest, longestUtf8);
        switch (c.type) {
            case Cell::Null:
                return false;
            case Cell::Int:
                anyInt = true;
                if (!fitsInt32(c.i)) outside32 = true;
                if (c.i < -32768 || c.i > 32767) outside16 = true;
                break;
            case Cell::Float:
                anyFloat = true;
                break;
            case Cell::Text:
                anyText = true;
                break;
            case Cell::Bytes:
                anyBytes = true;
                break;
        }
        if (c.type == Cell::Text) {
            longestUtf8 = std::max(longestUtf8, c.s.size());
            if (c.s.size() > std::max(floor, longest)) longest = std::max(longest, gbkLengthBound(c.s));
        } else if (printed) {
            longest = std::max(longest, printedLength(c));
        }
        const bool flagsMoved = flags[0] != anyText || flags[1] != anyBytes || flags[2] != anyFloat || flags[3] != anyInt ||
                                flags[4] != outside32 || flags[5] != outside16;
        const std::size_t after = std::max(longest, longestUtf8);
        return flagsMoved || (before <= 255 && after > 255) || (before <= 65535 && after > 65535);
    }
};

// How one column travels.
struct FieldPlan {
    ds::FieldDescriptor fd;
    enum Kind { Int, Bool, Float, Bcd, Stamp, Date, Text, Bytes } kind = Text;
    int scale = 0;
    bool gbk = false;  // a text converted to GBK
    // The column's last text that GBK wrote shorter than its UTF-8 (so not plain ASCII), and where its
    // GBK bytes are in the packet: a column's texts repeat from row to row (units, names, people), and
    // a repeat is copied instead of converted again.
    mutable std::string lastText;
    mutable qsizetype lastGbkAt = -1;
    mutable qsizetype lastGbkLength = 0;
    mutable DayCache days;  // of a date column

    // Two plans write a cell alike (the WIDTH property aside).
    bool encodesLike(const FieldPlan& o) const {
        return kind == o.kind && fd.size == o.fd.size && fd.type == o.fd.type && scale == o.scale && gbk == o.gbk &&
               fd.subtype() == o.fd.subtype();
    }
};

FieldPlan planField(const ColumnInfo& col, const QByteArray& name, const ColumnFacts& f) {
    FieldPlan p;
    FieldKind kind = col.kind;
    if (kind == FieldKind::Unknown)  // a computed column: what its values are
        kind = f.anyText || f.anyBytes ? FieldKind::Text : f.anyFloat ? FieldKind::Float : f.anyInt ? FieldKind::BigInt : FieldKind::Text;
    switch (kind) {
        case FieldKind::Integer:
        case FieldKind::SmallInt:
        case FieldKind::BigInt: {
            const bool wide = kind == FieldKind::BigInt || f.outside32;
            const bool narrow = kind == FieldKind::SmallInt && !f.outside16;
            if (col.autoIncrement && !wide) p.fd = ds::FieldDescriptor::autoInc(name);
            else p.fd = ds::FieldDescriptor::integer(name, wide ? 8 : narrow ? 2 : 4);
            p.kind = FieldPlan::Int;
            break;
        }
        case FieldKind::Boolean:
            p.fd = ds::FieldDescriptor::boolean(name);
            p.kind = FieldPlan::Bool;
            break;
        case FieldKind::Float:
            p.fd = ds::FieldDescriptor::floating(name);
            p.kind = FieldPlan::Float;
            break;
        case FieldKind::Decimal: {
            if (lowerAscii(col.declaredType).find("money") != std::string::npos) {
                p.fd = ds::FieldDescriptor::money(name);
                p.kind = FieldPlan::Float;
                break;
            }
            const int precision = col.precision > 0 ? std::min(col.precision, 32) : 18;
            p.scale = std::clamp(col.scale, 0, precision);
            p.fd = ds::FieldDescriptor::bcd(name, precision, p.scale);
            p.kind = FieldPlan::Bcd;
            break;
        }
        case FieldKind::DateTime:
            p.fd = ds::FieldDescriptor::timeStamp(name);
            p.kind = FieldPlan::Stamp;
            break;
        case FieldKind::Date:
            p.fd = ds::FieldDescriptor::date(name);
            p.kind = FieldPlan::Date;
            break;
        case FieldKind::Memo:
            p.fd = ds::FieldDescriptor::memo(name);
            p.kind = FieldPlan::Bytes;
            break;
        case FieldKind::Blob:
            p.fd = ds::FieldDescriptor::blob(name);
            p.kind = FieldPlan::Bytes;
            break;
        case FieldKind::Text:
        default: {
            // Stored texts are not held to their declared width: the field is as wide as its longest value.
            const int width = std::max({col.width, static_cast<int>(std::min<std::size_t>(f.longest, INT32_MAX)), 1});
            if (width > 65535) {
                p.fd = ds::FieldDescriptor::memo(name);
                p.kind = FieldPlan::Bytes;
            } else {
                p.fd = ds::FieldDescriptor::text(name, width);
                p.kind = FieldPlan::Text;
            }
            break;
        }
    }
    p.gbk = p.kind == FieldPlan::Text || p.fd.subtype() == "Text";
    return p;
}

// Whether a column's texts and other values count towards its width.
bool widthFromValues(const ColumnInfo& col) {
    switch (col.kind) {
        case FieldKind::Integer:
        case FieldKind::SmallInt:
        case FieldKind::BigInt:
        case FieldKind::Boolean:
        case FieldKind::Float:
        case FieldKind::Decimal:
        case FieldKind::DateTime:
        case FieldKind::Date:
        case FieldKind::Memo:
        case FieldKind::Blob:
            return false;
        default:
            return true;
    }
}

// The packet's bytes, written in one block that grows rarely: `front` bytes are kept before them
// for the frame of the message that will carry them. Once the records begin (recordsFrom()), every
// MiB of finished records are compressed on the worker pool while the rows go on, for the
// message that will carry the packet (remoting::DeflateAhead). The block's room is drawn from the
// reply room of the request being served (ReplyMaking), before the block is made or grows.
class PacketBuffer {
public:
    // Small enough that what is left when the rows end (compressed by encode() before the reply can
    // be sealed) is little; large enough that a piece's dictionary and sync flush cost next to nothing.
    static constexpr qsizetype kAheadPiece = qsizetype(1) << 20;

    // A packet's block is reckoned four times in the reply room: while its reply is made the server
    // holds the block, its pieces compressed ahead (each in pages of its own), the message's
    // compressed body and its sealed copy; one reply of a 26 MiB packet took the server 100 MB above
    // its base while it was made.
    static constexpr std::int64_t kReckoned = 4;

    PacketBuffer(qsizetype front, qsizetype capacity)
        : making_(ReplyMaking::current()), front_(front), buf_(remoting::bufferWithRoom(0, drawn(front + capacity))) {
        bytes_ = buf_.data() + front_;
        room_ = buf_.size() - front_;
    }
    ~PacketBuffer() { ahead_.discard(); }  // before the block goes
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;

    // The records start here: the bytes before (the layout, its record count) are still patched,
    // those after are written once, a whole record at a time.
    void recordsFrom(qsizetype pos) {
        aheadFrom_ = pos;
        aheadDone_ = pos;
        nextLook_ = 0;
        recordsStarted_ = std::chrono::steady_clock::now();
    }
    // A record is finished: the records written since the last piece go to be compressed when
    // they make a piece and a core is free for them.
    // A piece found to end after the writer is looked at again only after a few more rows (the
    // look reads the clock).
    void recordDone() {
        if (aheadFrom_ < 0 || used_ - aheadDone_ < kAheadPiece || used_ < nextLook_ || !ahead_.ready()) return;
        if (endsAfterWriter(used_ - aheadDone_)) {
            nextLook_ = used_ + kLookStep;
            return;
        }
        ahead_.add(at(aheadDone_), used_ - aheadDone_, aheadDone_ - aheadFrom_);
        aheadDone_ = used_;
    }

    // Room for `n` more bytes, written at the returned place.
    char* take(qsizetype n) {
        if (used_ + n > room_) grow(n);
        char* p = bytes_ + used_;
        used_ += n;
        return p;
    }
    void giveBack(qsizetype n) { used_ -= n; }
    void append(const char* data, qsizetype n) {
        if (n > 0) std::memcpy(take(n), data, static_cast<std::size_t>(n));
    }
    char* at(qsizetype pos) { return bytes_ + pos; }
    qsizetype size() const { return used_; }
    // Writing starts again at `to`: what was compressed ahead is dropped, and the records start
    // again with recordsFrom().
    void rewind(qsizetype to) {
        ahead_.discard();
        aheadFrom_ = -1;
        used_ = to;
    }

    // Called when the block is full, with the bytes needed: the capacity it should have.
    std::function<qsizetype(qsizetype needed)> estimate;

    // The bytes written, with the front room and `back` bytes of room after them.
    QByteArray finish(qsizetype back) {
        if (front_ + used_ + back > buf_.size()) grow(back);
        ahead_.handOver();
        buf_.truncate(front_ + used_ + back);
        buf_.truncate(front_ + used_);
        QByteArray out = std::move(buf_);
        remoting::dropFront(out, front_);
        return out;
    }

private:
    // Whether a piece of `size` bytes would still be compressing when the writer is done, going by
    // the room the block was sized for (the rows the result is expected to have) and how fast the
    // rows and the last pieces went: encode() compresses such a tail faster than the pool would.
    bool endsAfterWriter(qsizetype size) const {
        const double packRate = remoting::DeflateAhead::bytesPerMs();
        if (packRate <= 0 || !estimate) return false;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - recordsStarted_).count();
        if (ms <= 0) return false;
        const double writeRate = double(used_ - aheadFrom_) / ms;
        return double(size) / packRate > double(room_ - used_) / writeRate;
    }

    void grow(qsizetype n) {
        const qsizetype needed = used_ + n;
        qsizetype capacity = std::max(needed, (buf_.size() - front_) * 2);
        if (estimate) capacity = std::max(needed, estimate(needed));
        drawReplyRoom(making_, kReckoned * (front_ + capacity - buf_.size()));
        ahead_.pause();  // the pieces under way read the block
        const char* before = buf_.constData();
        remoting::resizeHuge(buf_, front_ + capacity);  // reallocated in place where the allocator can
        ahead_.rebase(buf_.constData() - before);
        bytes_ = buf_.data() + front_;
        room_ = buf_.size() - front_;
        nextLook_ = 0;  // the room the look goes by has changed
    }

    static constexpr qsizetype kLookStep = 64 * 1024;

    // The room of a new block of `size` bytes, drawn: its size.
    qsizetype drawn(qsizetype size) {
        drawReplyRoom(making_, kReckoned * size);
        return size;
    }

    ReplyMaking* making_;  // of the request being served on the thread that made the buffer, or none
    qsizetype front_;
    QByteArray buf_;  // held alone: its bytes are written through bytes_
    char* bytes_;     // the packet's first byte in buf_
    qsizetype room_;  // bytes from bytes_ to the end of buf_
    qsizetype used_ = 0;
    qsizetype aheadFrom_ = -1;  // where the records start, or -1 before they do
    qsizetype aheadDone_ = 0;   // the records before this are compressed or under way
    qsizetype nextLook_ = 0;    // no piece is sent before the records reach this
    std::chrono::steady_clock::time_point recordsStarted_;
    remoting::DeflateAhead ahead_;
};

[[gnu::always_inline]] inline void putLE(char* out, std::uint64_t v, int n) {
    if constexpr (std::endian::native == std::endian::little) {
        switch (n) {
            case 1:
                *out = static_cast<char>(v);
                return;
            case 2: {
                const auto x = static_cast<std::uint16_t>(v);
                std::memcpy(out, &x, 2);
                return;
            }
            case 4: {
                const auto x = static_cast<std::uint32_t>(v);
                std::memcpy(out, &x, 4);
                return;
            }
            case 8:
                std::memcpy(out, &v, 8);
                return;
            default:
                break;
        }
    }
    for (int i = 0; i < n; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
[[gnu::always_inline]] inline void putLE(PacketBuffer& out, std::uint64_t v, int n) { putLE(out.take(n), v, n); }

void putDouble(PacketBuffer& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    putLE(out, bits, 8);
}

// The packed BCD of a number with `scale` decimal places: byte 0 the digit count, byte 1 the sign
// (0x80) and the places, then the digits as nibbles, high first, zero-padded to 34 bytes: the
// bytes of dataset::bcdFromString for the number printed with `scale` places, rounded half away
// from zero as the database rounds decimals.
bool appendBcd(PacketBuffer& out, double d, int scale) {
    static const double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = std::signbit(d);
    if (scale > 15 || !(std::fabs(d) * kPow10[scale] < 9e15)) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", scale, d);
        try {
            const QByteArray bcd = ds::bcdFromString(QString::fromLatin1(buf));
            out.append(bcd.constData(), bcd.size());
        } catch (const std::invalid_argument&) {
            return false;
        }
        return true;
    }
    // The digit count, at least one before the point; the digits are packed from the last byte
    // back, two a byte.
    static constexpr auto kPacked = [] {
        std::array<unsigned char, 100> t{};
        for (int i = 0; i < 100; ++i) t[static_cast<std::size_t>(i)] = static_cast<unsigned char>(((i / 10) << 4) | (i % 10));
        return t;
    }();
    static constexpr unsigned long long kTens[] = {1ull,
                                                   10ull,
                                                   100ull,
                                                   1000ull,
                                                   10000ull,
                                                   100000ull,
                                                   1000000ull,
                                                   10000000ull,
                                                   100000000ull,
                                                   1000000000ull,
                                                   10000000000ull,
                                                   100000000000ull,
                                                   1000000000000ull,
                                                   10000000000000ull,
                                                   100000000000000ull,
                                                   1000000000000000ull,
                                                   10000000000000000ull};
    auto v = static_cast<unsigned long long>(std::llround(std::fabs(d) * kPow10[scale]));
    int n = 1;
    while (n < 16 && v >= kTens[n]) ++n;
    n = std::max(n, scale + 1);
    char* b = out.take(34);
    std::memset(b, 0, 34);
    b[0] = static_cast<char>(n);
    b[1] = static_cast<char>((negative ? 0x80 : 0) | scale);
    int k = 2 + (n + 1) / 2 - 1;
    if (n & 1) {
        b[k--] = static_cast<char>((v % 10) << 4);
        v /= 10;
    }
    for (; k >= 2; --k) {
        b[k] = static_cast<char>(kPacked[v % 100]);
        v /= 100;
    }
    return true;
}

// Whether a text is plain ASCII, eight bytes at a time (the last eight overlapping the others).
[[gnu::always_inline]] inline bool plainAscii(const char* p, std::size_t n) {
    if (n < 8) {
        unsigned char any = 0;
        for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
        return any < 0x80;
    }
    std::uint64_t any = 0, eight;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::memcpy(&eight, p + i, 8);
        any |= eight;
    }
    std::memcpy(&eight, p + n - 8, 8);
    any |= eight;
    return (any & 0x8080808080808080ull) == 0;
}

void appendVarying(PacketBuffer& out, int prefix, const char* data, std::size_t size) {
    char* at = out.take(prefix + static_cast<qsizetype>(size));
    putLE(at, size, prefix);
    if (size > 0) std::memcpy(at + prefix, data, size);
}

// Appends the value of a cell in the packet's encoding; false for NULL (nothing appended).
[[gnu::always_inline]] inline bool appendCell(PacketBuffer& out, const FieldPlan& p, const ColumnInfo& col, const Cell& v) {
    if (v.type == Cell::Null) return false;
    switch (p.kind) {
        case FieldPlan::Int: {
            std::int64_t i = 0;
            if (v.type == Cell::Int) {
                i = v.i;
            } else {
                auto d = numberOf(v);
                if (!d || std::trunc(*d) != *d) badValue(col, v, "a whole number");
                i = static_cast<std::int64_t>(*d);
            }
            putLE(out, static_cast<std::uint64_t>(i), p.fd.size);
            return true;
        }
        case FieldPlan::Bool: {
            bool b = false;
            if (v.type == Cell::Text && (equalsNoCase(v.s, "true") || equalsNoCase(v.s, "false"))) {
                b = equalsNoCase(v.s, "true");
            } else {
                auto d = numberOf(v);
                if (!d) badValue(col, v, "a boolean");
                b = *d != 0;
            }
            putLE(out, b ? 1 : 0, p.fd.size);
            return true;
        }
        case FieldPlan::Float: {
            auto d = numberOf(v);
            if (!d) badValue(col, v, "a number");
            putDouble(out, *d);
            return true;
        }
        case FieldPlan::Bcd: {
            auto d = numberOf(v);
            if (!d || !std::isfinite(*d) || !appendBcd(out, *d, p.scale)) badValue(col, v, "a decimal number of at most 64 digits");
            return true;
        }
        case FieldPlan::Stamp:
        case FieldPlan::Date: {
            const double ms = v.type == Cell::Text ? stampOf(v.s, &p.days) : std::nan("");
            if (std::isnan(ms)) badValue(col, v, "a date");
            if (p.kind == FieldPlan::Date) putLE(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(ms / ds::kMsPerDay)), 4);
            else putDouble(out, ms);
            return true;
        }
        case FieldPlan::Text:
        case FieldPlan::Bytes: {
            const int prefix = p.fd.size;
            // ASCII is its own GBK.
            if (v.type == Cell::Bytes || (v.type == Cell::Text && (!p.gbk || plainAscii(v.s.data(), v.s.size())))) {
                appendVarying(out, prefix, v.s.data(), v.s.size());
            } else if (v.type == Cell::Text) {
                if (p.lastGbkAt >= 0 && v.s == p.lastText) {
                    char* at = out.take(prefix + p.lastGbkLength);
                    putLE(at, static_cast<std::uint64_t>(p.lastGbkLength), prefix);
                    std::memcpy(at + prefix, out.at(p.lastGbkAt), static_cast<std::size_t>(p.lastGbkLength));
                    return true;
                }
                // Converted straight into the packet: GBK never takes more bytes than UTF-8.
                char* at = out.take(prefix + static_cast<qsizetype>(v.s.size()));
                const std::size_t n = os::utf8ToGbkInto(v.s, at + prefix);
                putLE(at, n, prefix);
                out.giveBack(static_cast<qsizetype>(v.s.size() - n));
                if (n < v.s.size()) {
                    p.lastText.assign(v.s);
                    p.lastGbkAt = out.size() - static_cast<qsizetype>(n);
                    p.lastGbkLength = static_cast<qsizetype>(n);
                }
            } else {
                const std::string text = valueText(valueOf(v));
                appendVarying(out, prefix, text.data(), text.size());
            }
            return true;
        }
    }
    return false;
}

// One record: status, null marks, the cells. Returns false when `check` refused a cell (the record
// is then left unfinished).
template <class CellAt, class Check>
bool appendRecord(PacketBuffer& out, const std::vector<FieldPlan>& plans, const std::vector<ColumnInfo>& cols, CellAt&& cellAt,
                  Check&& check) {
    const std::size_t nf = plans.size();
    const qsizetype markBytes = static_cast<qsizetype>((nf + 3) / 4);
    const qsizetype marks = out.size() + 1;
    std::memset(out.take(1 + markBytes), 0, static_cast<std::size_t>(1 + markBytes));  // status: unmodified
    for (std::size_t i = 0; i < nf; ++i) {
        const Cell c = cellAt(i);
        if (!check(i, c)) return false;
        if (!appendCell(out, plans[i], cols[i], c)) {
            char* m = out.at(marks + static_cast<qsizetype>(i / 4));
            *m = static_cast<char>(static_cast<unsigned char>(*m) | (1u << ((i & 3) * 2)));
        }
    }
    return true;
}

// The canonical text of a packet's timestamp: its day and wall-clock time as they are, without a
// time zone's say (the stored text is the wall clock the client sent).
std::string stampText(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms / ds::kMsPerDay) > 1e8) return formatDateTime(ds::dateTimeFromStamp(ms));
    const double dayPart = std::floor(ms / ds::kMsPerDay);
    auto msOfDay = static_cast<int>(std::llround(ms - dayPart * ds::kMsPerDay));
    auto day = static_cast<std::int32_t>(dayPart);
    if (msOfDay >= 86400000) {
        ++day;
        msOfDay -= 86400000;
    }
    return formatDateTime(ds::dateFromDay(day), QTime::fromMSecsSinceStartOfDay(msOfDay));
}

// Server value of a change packet's value, in the form the column's writer reads.
Value toServerValue(const ds::FieldDescriptor& fd, const ds::Value& v) {
    using T = ds::Value::Type;
    switch (v.type()) {
        case T::Null:
        case T::Unchanged:
            return {};
        case T::Int:
            return v.toInt();
        case T::UInt:
            return static_cast<std::int64_t>(v.toUInt());
        case T::Bool:
            return std::int64_t{v.toBool() ? 1 : 0};
        case T::Float:
            return v.toFloat();
        case T::Bcd:
            return ds::bcdToText(v.bytes());
        case T::Date:
            return formatDate(v.toDate());
        case T::Time:
            return v.toTime().toString(QStringLiteral("hh:mm:ss")).toStdString();
        case T::TimeStamp:
            return stampText(v.stampMs());
        case T::Text:
            return fromGbk(v.bytes());
        case T::WideText:
            return v.toString().toStdString();
        case T::Bytes: {
            const QByteArray sub = fd.subtype();
            if (sub == "Text") return fromGbk(v.bytes());
            if (sub == "WideText")
                return QString::fromUtf16(reinterpret_cast<const char16_t*>(v.bytes().constData()), v.bytes().size() / 2).toStdString();
            return Blob(v.bytes().begin(), v.bytes().end());
        }
    }
    return {};
}

std::string propertyText(const ds::PacketProperty* p) {
    if (!p) return {};
    const QByteArray t = p->toText();
    return std::string(t.constData(), static_cast<std::size_t>(t.size()));
}

// The packet's fields and properties, from the columns and their plans.
ds::DataPacket packetLayout(Database& db, const std::vector<ColumnInfo>& columns, const std::vector<FieldPlan>& plans) {
    ds::DataPacket packet;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ds::FieldDescriptor fd = plans[i].fd;
        const ColumnInfo& col = columns[i];
        if (!col.table.empty() && !col.originColumn.empty())
            fd.properties.push_back(ds::PacketProperty::text("ORIGIN", toGbk(col.table + "." + col.originColumn)));
        packet.fields.push_back(std::move(fd));
    }
    const std::string table = writableTable(db, columns);
    if (!table.empty()) {
        packet.properties.push_back(ds::PacketProperty::text("TABLE_NAME", toGbk(table)));
        if (const TableDef* def = db.table(table); def && !def->primaryKey.empty()) {
            std::vector<std::uint16_t> key;
            for (const std::string& k : def->primaryKey)
                for (std::size_t i = 0; i < columns.size(); ++i)
                    if (equalsNoCase(columns[i].table, table) && equalsNoCase(columns[i].originColumn, k)) {
                        key.push_back(static_cast<std::uint16_t>(i + 1));
                        break;
                    }
            if (key.size() == def->primaryKey.size()) packet.properties.push_back(ds::PacketProperty::unsignedArray("PRIMARY_KEY", key));
        }
    }
    return packet;
}

// The field names: two columns of one name (a join of "a.*, b.*") keep apart as name_1, name_2, ...
std::vector<QByteArray> fieldNames(const std::vector<ColumnInfo>& columns) {
    std::vector<QByteArray> out;
    std::set<QByteArray> names;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo& col = columns[i];
        QByteArray name = toGbk(col.name.empty() ? "Column" + std::to_string(i + 1) : col.name);
        for (int n = 1; names.count(name.toUpper()); ++n) name = toGbk(col.name) + "_" + QByteArray::number(n);
        names.insert(name.toUpper());
        out.push_back(std::move(name));
    }
    return out;
}

constexpr qsizetype kStreamPrefix = 8;    // the Variant's type and the packet's length
constexpr qsizetype kRecordCountAt = 14;  // in the packet's header
constexpr qsizetype kFrontRoom = 1024;    // for the message that will carry the packet
constexpr qsizetype kBackRoom = 256;

// The packet in its travelling form from a buffer that holds the stream prefix's room, the
// layout and the records.
QByteArray finishStream(PacketBuffer& out, std::uint32_t records) {
    const qsizetype packetSize = out.size() - kStreamPrefix;
    putLE(out.at(0), static_cast<std::uint32_t>(remoting::varByteArray), 4);
    putLE(out.at(4), static_cast<std::uint32_t>(packetSize), 4);
    putLE(out.at(kStreamPrefix + kRecordCountAt), records, 4);
    return out.finish(kBackRoom);
}

// A result set's rows (or a slice of them) as a data packet's stream.
QByteArray resultSetStream(Database& db, const ResultSet& rs, std::size_t first, std::size_t count) {
    const std::size_t total = rs.rows.size();
    first = std::min(first, total);
    const std::size_t last = count > total - first ? total : first + count;
    const std::size_t nf = rs.columns.size();
    std::vector<ColumnFacts> facts(nf);
    std::vector<char> printed(nf);
    for (std::size_t i = 0; i < nf; ++i) {
        printed[i] = widthFromValues(rs.columns[i]);
        if (rs.columns[i].kind == FieldKind::Text) facts[i].floor = static_cast<std::size_t>(std::max(rs.columns[i].width, 0));
    }
    // row by row, as the rows lie in memory
    for (std::size_t r = first; r < last; ++r) {
        const std::vector<Value>& row = rs.rows[r];
        for (std::size_t i = 0; i < nf; ++i) facts[i].see(cellOf(row[i]), printed[i]);
    }
    const std::vector<QByteArray> names = fieldNames(rs.columns);
    std::vector<FieldPlan> plans;
    for (std::size_t i = 0; i < nf; ++i) plans.push_back(planField(rs.columns[i], names[i], facts[i]));
    const QByteArray layout = packetLayout(db, rs.columns, plans).write();
    PacketBuffer out(kFrontRoom,
                     kStreamPrefix + layout.size() + static_cast<qsizetype>((last - first) * (1 + (nf + 3) / 4 + nf * 12) + 64));
    out.take(kStreamPrefix);
    out.append(layout.constData(), layout.size());
    out.recordsFrom(out.size());
    for (std::size_t r = first; r < last; ++r) {
        appendRecord(
            out, plans, rs.columns, [&](std::size_t i) { return cellOf(rs.rows[r][i]); }, [](std::size_t, const Cell&) { return true; });
        out.recordDone();
    }
    return finishStream(out, static_cast<std::uint32_t>(last - first));
}

// The rows of a large result, encoded beside the statement: the thread that steps the statement
// reads each row's cells (and checks them, as the writer does) into chunks of plain cells, and the
// chunks are written into the packet in their order on the worker pool, so that SQLite's stepping
// and the packet's encoding share two cores. Whoever writes takes the next chunk under one lock;
// the stepping thread writes chunks itself when too many wait (a busy pool only slows the rows
// down). A value the packet refuses (or the size cap) ends the rows with that error.
class RowStage {
public:
    // `encode` appends one record from a cell reader, in the order of the columns.
    using Encoder = std::function<void(const std::function<Cell(std::size_t)>&)>;

    RowStage(std::size_t columns, Encoder encode) : nf_(columns), encode_(std::move(encode)) { chunk_.reserve(kChunkBytes + 4096); }
    ~RowStage() { abandon(); }
    RowStage(const RowStage&) = delete;
    RowStage& operator=(const RowStage&) = delete;

    // The cells of the statement's present row, each checked first; false when `check` refused one
    // (nothing of the row is kept then).
    template <class Check>
    bool stage(sqlite3_stmt* st, Check&& check) {
        return stageCells([st](std::size_t i) { return cellOf(st, static_cast<int>(i)); }, check);
    }
    // The same for a row's cells read by `cellAt`.
    template <class CellAt, class Check>
    bool stageCells(CellAt&& cellAt, Check&& check) {
        const std::size_t rowStart = chunk_.size();
        for (std::size_t i = 0; i < nf_; ++i) {
            const Cell c = cellAt(i);
            if (!check(i, c)) {
                chunk_.resize(rowStart);
                return false;
            }
            put(c);
        }
        if (chunk_.size() >= kChunkBytes) handOver();
        return true;
    }
    // Whether the writing failed (the rows stop; finish() throws the error).
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Writes what is left and waits until every chunk is in the packet; throws the writing's error.
    void finish() {
        handOver();
        while (writeNext()) {
        }
        jobs_.wait();
        if (error_) std::rethrow_exception(error_);
    }
    // Stops the writing (the packet's bytes are not wanted) and waits until no thread writes.
    void abandon() {
        {
            std::lock_guard hold(queueLock_);
            stopped_ = true;
            queue_.clear();
        }
        jobs_.wait();
    }

private:
    static constexpr std::size_t kChunkBytes = 256 * 1024;
    static constexpr std::size_t kMostWaiting = 8;  // chunks; beyond them the stepping thread writes too

    void put(const Cell& c) {
        const auto type = static_cast<char>(c.type);
        chunk_.push_back(type);
        switch (c.type) {
            case Cell::Int:
                append(&c.i, sizeof c.i);
                break;
            case Cell::Float:
                append(&c.d, sizeof c.d);
                break;
            case Cell::Text:
            case Cell::Bytes: {
                const auto n = static_cast<std::uint32_t>(c.s.size());
                append(&n, sizeof n);
                append(c.s.data(), c.s.size());
                chunk_.push_back('\0');  // a text is read up to its NUL (numberOf)
                break;
            }
            default:
                break;
        }
    }
    void append(const void* p, std::size_t n) {
        const std::size_t at = chunk_.size();
        chunk_.resize(at + n);
        std::memcpy(chunk_.data() + at, p, n);
    }

    void handOver() {
        if (chunk_.empty()) return;
        bool start = false;
        std::size_t waiting = 0;
        {
            std::lock_guard hold(queueLock_);
            queue_.push_back(std::move(chunk_));
            waiting = queue_.size();
            if (!running_) running_ = start = true;
        }
        chunk_ = std::vector<char>();
        chunk_.reserve(kChunkBytes + 4096);
        if (start) jobs_.add([this] { drain(); });
        // Too many chunks wait: the pool is busy elsewhere or slower than the rows.
        while (waiting > kMostWaiting && writeNext()) {
            std::lock_guard hold(queueLock_);
            waiting = queue_.size();
        }
    }

    // The pool's job: writes chunks while there are any.
    void drain() {
        for (;;) {
            if (writeNext()) continue;
            std::lock_guard hold(queueLock_);
            if (queue_.empty() || stopped_ || failed_.load(std::memory_order_relaxed)) {
                running_ = false;
                return;
            }
        }
    }

    // Writes the next chunk into the packet; false when none waits (or the writing stopped).
    bool writeNext() {
        std::lock_guard writing(writeLock_);
        std::vector<char> chunk;
        {
            std::lock_guard hold(queueLock_);
            if (queue_.empty() || stopped_ || failed_.load(std::memory_order_relaxed)) return false;
            chunk = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            const char* p = chunk.data();
            const char* end = p + chunk.size();
            const std::function<Cell(std::size_t)> next = [&p](std::size_t) {
                Cell c;
                c.type = static_cast<Cell::Type>(*p++);
                switch (c.type) {
                    case Cell::Int:
                        std::memcpy(&c.i, p, sizeof c.i);
                        p += sizeof c.i;
                        break;
                    case Cell::Float:
                        std::memcpy(&c.d, p, sizeof c.d);
                        p += sizeof c.d;
                        break;
                    case Cell::Text:
                    case Cell::Bytes: {
                        std::uint32_t n = 0;
                        std::memcpy(&n, p, sizeof n);
                        p += sizeof n;
                        c.s = std::string_view(p, n);
                        p += n + 1;
                        break;
                    }
                    default:
                        break;
                }
                return c;
            };
            while (p < end) encode_(next);
        } catch (...) {
            error_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
            return false;
        }
        return true;
    }

    const std::size_t nf_;
    const Encoder encode_;
    std::vector<char> chunk_;  // the rows being staged (the stepping thread's)
    std::mutex queueLock_;
    std::deque<std::vector<char>> queue_;
    bool running_ = false;  // a pool job is draining the queue
    bool stopped_ = false;
    std::mutex writeLock_;  // one writer of the packet at a time, chunk after chunk
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    os::Background jobs_;
};

// The sort keys of a statement's rows, read as the rows are stepped, and the order they give
// (StreamOptions::sortKeys). Values compare as SQLite compares them: NULL before numbers, numbers
// by value (whole and real ones together), then texts and bytes byte by byte, the shorter first
// where one begins the other; texts under NOCASE as SQLite's NOCASE compares them.
class RowKeys {
public:
    RowKeys(std::vector<StreamOptions::SortKey> keys, bool descending) : columns_(std::move(keys)), descending_(descending) {}

    void clear() {
        keys_.clear();
        bytes_.clear();
    }
    // Room for the keys of `rows` rows in all, their texts as long as those read so far: the keys
    // of a large result are not copied from block to block as they grow.
    void reserveRows(std::size_t rows) {
        const std::size_t nk = columns_.size();
        const std::size_t read = nk ? keys_.size() / nk : 0;
        if (nk == 0 || rows <= read) return;
        keys_.reserve(rows * nk);
        if (read > 0) bytes_.reserve(bytes_.size() / read * rows + bytes_.size() / 8);
    }
    // The keys of the statement's present row.
    void add(sqlite3_stmt* st) {
        for (const StreamOptions::SortKey& column : columns_) {
            Key k;
            sqlite3_value* v = sqlite3_column_value(st, column.column);
            switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    k.rank = 1;
                    k.whole = true;
                    k.i = sqlite3_value_int64(v);
                    break;
                case SQLITE_FLOAT:
                    k.rank = 1;
                    k.d = sqlite3_value_double(v);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const bool text = sqlite3_value_type(v) == SQLITE_TEXT;
                    const void* p = text ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
                    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
                    k.rank = text ? 2 : 3;
                    k.at = bytes_.size();
                    k.size = n;
                    if (n > 0) bytes_.append(static_cast<const char*>(p), n);
                    break;
                }
                default:
                    break;
            }
            keys_.push_back(k);
        }
    }
    // The rows' places (0 for the first row added) in the order of their keys.
    std::vector<std::uint32_t> order() {
        const std::size_t nk = columns_.size();
        const std::size_t n = nk ? keys_.size() / nk : 0;
        for (std::size_t c = 0; c < nk; ++c) numberTexts(c, n);
        // Each row with a number that orders it by its first key wherever two such numbers differ
        // (the full keys decide where they are equal), so that most comparisons read no key.
        struct Item {
            std::uint64_t first;
            std::uint32_t row;
        };
        std::vector<Item> items(n);
        for (std::size_t r = 0; r < n; ++r) items[r] = {firstOrder(keys_[r * nk], columns_[0].noCase), static_cast<std::uint32_t>(r)};
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            if (a.first != b.first) return descending_ ? a.first > b.first : a.first < b.first;
            for (std::size_t c = 0; c < nk; ++c) {
                const int cmp = compareNumbered(keys_[a.row * nk + c], keys_[b.row * nk + c], columns_[c].noCase);
                if (cmp != 0) return descending_ ? cmp > 0 : cmp < 0;
            }
            return false;
        });
        std::vector<std::uint32_t> rows(n);
        for (std::size_t r = 0; r < n; ++r) rows[r] = items[r].row;
        return rows;
    }

private:
    struct Key {
        std::uint8_t rank = 0;  // 0 NULL, 1 number, 2 text, 3 bytes
        bool whole = false;     // a number held as a whole number (i), else as a real one (d)
        std::int64_t i = 0;
        double d = 0;
        std::size_t at = 0, size = 0;  // a text's or bytes' place in bytes_
        bool numbered = false;         // a text's or bytes' place among the column's values is in i
    };

    static int lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

    // Gives the texts and bytes of key column `c` their places among the column's distinct values
    // (in i), so that the rows compare by number: a column's texts repeat a great deal (a material's
    // name on each of its lines) and long beginnings they share are compared once per value.
    void numberTexts(std::size_t c, std::size_t rows) {
        const std::size_t nk = columns_.size();
        std::unordered_map<std::string_view, std::uint32_t> ids[2];  // texts, bytes
        std::vector<std::size_t> distinct;                           // a key of each distinct value
        // Where the values hardly repeat, numbering them costs more than it saves: they are
        // compared by their first bytes (firstOrder) and then as they are.
        const std::size_t most = std::max<std::size_t>(4096, rows / 8);
        for (std::size_t r = 0; r < rows; ++r) {
            Key& k = keys_[r * nk + c];
            if (k.rank < 2) continue;
            const auto [it, added] = ids[k.rank - 2].try_emplace(std::string_view(bytes_.data() + k.at, k.size),
                                                                 static_cast<std::uint32_t>(distinct.size()));
            if (added) {
                if (distinct.size() == most) return;
                distinct.push_back(r * nk + c);
            }
            k.i = it->second;
        }
        if (distinct.empty()) return;
        const bool noCase = columns_[c].noCase;
        std::sort(distinct.begin(), distinct.end(), [&](std::size_t a, std::size_t b) { return compare(keys_[a], keys_[b], noCase) < 0; });
        // the place of each distinct value; values the collation holds alike share one
        std::vector<std::int64_t> place(distinct.size());
        std::int64_t at = 0;
        for (std::size_t d = 0; d < distinct.size(); ++d) {
            if (d > 0 && compare(keys_[distinct[d - 1]], keys_[distinct[d]], noCase) != 0) ++at;
            place[static_cast<std::size_t>(keys_[distinct[d]].i)] = at;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            Key& k = keys_[r * nk + c];
            if (k.rank >= 2) {
                k.i = place[static_cast<std::size_t>(k.i)];
                k.numbered = true;
            }
        }
    }

    int compareNumbered(const Key& a, const Key& b, bool noCase) const {
        if (a.rank >= 2 && a.rank == b.rank && a.numbered && b.numbered) return a.i < b.i ? -1 : a.i > b.i;
        return compare(a, b, noCase);
    }

    // A number whose order is the key's wherever two such numbers differ: the kind in the top two
    // bits (NULL, number, text, bytes), then a number's value as a real number's ordered bits, a
    // numbered text's place, or the first bytes of a text or bytes (A-Z as a-z under NOCASE, up to
    // a NUL, as NOCASE compares), each cut to the 62 bits left.
    std::uint64_t firstOrder(const Key& k, bool noCase) const {
        const std::uint64_t kind = std::uint64_t(k.rank) << 62;
        switch (k.rank) {
            case 1: {
                double d = k.whole ? static_cast<double>(k.i) : k.d;
                if (d == 0) d = 0;  // -0 and 0 are equal
                const auto bits = std::bit_cast<std::uint64_t>(d);
                const std::uint64_t ordered = bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
                return kind | (ordered >> 2);
            }
            case 2:
            case 3: {
                if (k.numbered) return kind | static_cast<std::uint64_t>(k.i);
                const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + k.at);
                std::uint64_t first = 0;
                const bool lower = noCase && k.rank == 2;
                for (std::size_t i = 0; i < 8; ++i) {
                    unsigned c = i < k.size ? p[i] : 0;
                    if (lower) {
                        if (c == 0) break;  // NOCASE compares no further than a NUL
                        c = static_cast<unsigned>(lowerAscii(static_cast<unsigned char>(c)));
                    }
                    first |= std::uint64_t(c) << (56 - 8 * i);
                }
                return kind | (first >> 2);
            }
            default:
                return 0;
        }
    }

    int compare(const Key& a, const Key& b, bool noCase) const {
        if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
        switch (a.rank) {
            case 1:
                if (a.whole && b.whole) return a.i < b.i ? -1 : a.i > b.i;
                if (!a.whole && !b.whole) return a.d < b.d ? -1 : a.d > b.d;
                {
                    // a whole number against a real one: long double holds every 64-bit whole number
                    const long double x = a.whole ? static_cast<long double>(a.i) : a.d;
                    const long double y = b.whole ? static_cast<long double>(b.i) : b.d;
                    return x < y ? -1 : x > y;
                }
            case 2:
                if (noCase) {
                    // as SQLite's NOCASE: A-Z read as a-z up to the shorter length (a NUL in the
                    // first text ends the comparison there), then the shorter first
                    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + a.at);
                    const auto* q = reinterpret_cast<const unsigned char*>(bytes_.data() + b.at);
                    const std::size_t n = std::min(a.size, b.size);
                    for (std::size_t i = 0; i < n; ++i)
                        if (p[i] == 0 || lowerAscii(p[i]) != lowerAscii(q[i])) {
                            if (const int d = lowerAscii(p[i]) - lowerAscii(q[i])) return d;
                            break;
                        }
                    return a.size < b.size ? -1 : a.size > b.size;
                }
                [[fallthrough]];
            case 3:
                return std::string_view(bytes_.data() + a.at, a.size).compare(std::string_view(bytes_.data() + b.at, b.size));
            default:
                return 0;
        }
    }

    std::vector<StreamOptions::SortKey> columns_;
    bool descending_;
    std::vector<Key, remoting::HugePageAllocator<Key>> keys_;  // the keys of each row, row after row
    std::basic_string<char, std::char_traits<char>, remoting::HugePageAllocator<char>> bytes_;
};

// The kind and width of a computed column, as a result set describes it from its values.
ColumnInfo describedFromFacts(const ColumnInfo& col, const ColumnFacts& f) {
    ColumnInfo c = col;
    describeComputedColumn(c, f.anyText, f.anyFloat, f.anyInt, f.anyBytes, f.outside32, f.longestUtf8);
    return c;
}

}  // namespace

std::string writableTable(Database& db, const std::vector<ColumnInfo>& columns) {
    struct Candidate {
        std::string name;
        std::size_t firstColumn = 0;
        std::set<std::string> columns;  // lower-case origin columns
    };
    std::vector<Candidate> found;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo& c = columns[i];
        if (c.table.empty()) continue;
        auto it = std::find_if(found.begin(), found.end(), [&](const Candidate& k) { return equalsNoCase(k.name, c.table); });
        if (it == found.end()) {
            found.push_back({c.table, i, {}});
            it = std::prev(found.end());
        }
        it->columns.insert(lowerAscii(c.originColumn.empty() ? c.name : c.originColumn));
    }
    const Candidate* best = nullptr;
    bool bestKeyed = false;
    for (const Candidate& k : found) {
        const TableDef* def = db.table(k.name);
        if (!def || def->isView) continue;
        bool keyed = !def->primaryKey.empty();
        for (const std::string& key : def->primaryKey) keyed = keyed && k.columns.count(lowerAscii(key)) > 0;
        if (!best || (keyed && !bestKeyed) || (keyed == bestKeyed && k.columns.size() > best->columns.size())) {
            best = &k;
            bestKeyed = keyed;
        }
    }
    if (!best) return {};
    const TableDef* def = db.table(best->name);
    return def ? def->name : best->name;
}

std::string writableTable(Database& db, const ResultSet& rows) { return writableTable(db, rows.columns); }

QByteArray buildDataPacket(Database& db, const ResultSet& rs, std::size_t first, std::size_t count) {
    QByteArray stream = resultSetStream(db, rs, first, count);
    remoting::dropFront(stream, kStreamPrefix);
    return stream;
}

QByteArray buildDataPacketStream(Database& db, const ResultSet& rs, std::size_t first, std::size_t count) {
    return resultSetStream(db, rs, first, count);
}

QByteArray packetToStream(const QByteArray& packet) { return remoting::variantToStream(remoting::Variant::fromBytes(packet)); }

QByteArray writePacketStream(Database& db, Statement& stmt, const StreamOptions& options, std::int64_t* rowsWritten) {
    sqlite3_stmt* st = stmt.get();
    const std::vector<ColumnInfo> columns = describeColumns(db, stmt);
    const std::size_t nf = columns.size();
    const std::vector<QByteArray> names = fieldNames(columns);
    std::vector<char> computed(nf), printed(nf), watched(nf);
    std::vector<ColumnFacts> facts(nf);
    for (std::size_t i = 0; i < nf; ++i) {
        computed[i] = columns[i].kind == FieldKind::Unknown;
        printed[i] = computed[i] || widthFromValues(columns[i]);
        // Whether a value can change how the column travels: the schema alone decides it for
        // every kind but texts (their width), 32- and 16-bit whole numbers and computed columns.
        watched[i] = printed[i] || columns[i].kind == FieldKind::Integer || columns[i].kind == FieldKind::SmallInt;
        if (columns[i].kind == FieldKind::Text) facts[i].floor = static_cast<std::size_t>(std::max(columns[i].width, 0));
    }
    auto planOf = [&](std::size_t i) {
        return planField(computed[i] ? describedFromFacts(columns[i], facts[i]) : columns[i], names[i], facts[i]);
    };
    auto columnsNow = [&] {
        std::vector<ColumnInfo> out = columns;
        for (std::size_t i = 0; i < nf; ++i)
            if (computed[i]) out[i] = describedFromFacts(columns[i], facts[i]);
        return out;
    };

    // The block is sized once the first rows show what a row takes: the rows still to come
    // from a count (or the caller's hint), else it doubles.
    const qsizetype markBytes = static_cast<qsizetype>((nf + 3) / 4);
    const qsizetype resultCap = static_cast<qsizetype>(guardLimits().resultBytes);
    PacketBuffer out(kFrontRoom, options.expectedRows >= 0
                                     ? kStreamPrefix + 4096 + options.expectedRows * (1 + markBytes + static_cast<qsizetype>(nf) * 10)
                                     : 256 * 1024);
    std::int64_t rows = 0;
    qsizetype recordsStart = 0;
    bool counted = options.expectedRows >= 0;
    std::int64_t expected = options.expectedRows;
    out.estimate = [&](qsizetype needed) -> qsizetype {
        const qsizetype doubled = std::max(needed, 2 * out.size());
        if (!counted && options.countRows) {
            counted = true;
            expected = options.countRows();
        }
        // A packet never needs more room than one reply may carry: a count of a runaway join
        // must not size the block past that.
        const qsizetype most = resultCap > 0 ? std::max(needed, resultCap + recordsStart + 65536) : std::numeric_limits<qsizetype>::max();
        if (expected <= rows || rows < 16) return std::min(doubled, most);
        const double perRow = double(out.size() - recordsStart) / double(rows);
        const double wanted = perRow * double(expected) * 1.03 + double(recordsStart + 65536);
        return std::max(needed, wanted >= double(most) ? most : static_cast<qsizetype>(wanted));
    };

    // Widths and number sizes that the first rows do not show come later: a value that needs
    // another encoding than the one chosen starts the rows again with what is known by then.
    // Once the rows have outgrown the block they started in (and the question of their count is
    // settled, which asks SQLite on this thread), they are encoded beside the stepping (RowStage).
    constexpr qsizetype kStagedFrom = 256 * 1024;
    int cores = 0;  // of the process, looked up once the rows pass kStagedFrom
    // Rows sorted here: their keys and where each record ends, for putting the records in order
    // once all are written (nothing is compressed ahead before then).
    const bool sorting = !options.sortKeys.empty();
    RowKeys keys(options.sortKeys, options.sortDescending);
    std::vector<qsizetype, remoting::HugePageAllocator<qsizetype>> recordEnds;
    for (;;) {
        bool first = true;
        bool restart = false;
        rows = 0;
        out.rewind(0);
        keys.clear();
        recordEnds.clear();
        std::vector<FieldPlan> plans;
        std::unique_ptr<RowStage> stage;
        auto check = [&](std::size_t i, const Cell& c) {
            return !watched[i] || !facts[i].see(c, printed[i]) || planOf(i).encodesLike(plans[i]);
        };
        while (stmt.step()) {
            if (stage) {
                if (!stage->stage(st, check)) {
                    restart = true;
                    break;
                }
                if (stage->failed()) break;  // finish() below throws why
                if (sorting) keys.add(st);
                continue;
            }
            if (first) {
                for (std::size_t i = 0; i < nf; ++i) facts[i].see(cellOf(st, static_cast<int>(i)), printed[i]);
                first = false;
            }
            if (plans.empty() && nf > 0) {
                for (std::size_t i = 0; i < nf; ++i) plans.push_back(planOf(i));
                const QByteArray layout = packetLayout(db, columnsNow(), plans).write();
                out.take(kStreamPrefix);
                out.append(layout.constData(), layout.size());
                recordsStart = out.size();
                if (!sorting) out.recordsFrom(recordsStart);
            }
            const bool whole = appendRecord(
                out, plans, columns, [&](std::size_t i) { return cellOf(st, static_cast<int>(i)); }, check);
            if (!whole) {
                restart = true;
                break;
            }
            ++rows;
            if (sorting) {
                keys.add(st);
                recordEnds.push_back(out.size());
            }
            if (resultCap > 0 && out.size() > resultCap) throw SqlError(resultTooLarge(resultCap));
            out.recordDone();
            if (nf > 0 && out.size() >= kStagedFrom && (counted || !options.countRows) &&
                (cores > 0 ? cores : (cores = os::coresAvailable())) > 1) {
                if (sorting && expected > rows) {
                    // as many as the count says, never more than one reply may carry
                    std::int64_t most = expected;
                    if (resultCap > 0)
                        most = std::min<std::int64_t>(most, resultCap / std::max<qsizetype>(1, (out.size() - recordsStart) / rows) + 1);
                    keys.reserveRows(static_cast<std::size_t>(most));
                    recordEnds.reserve(static_cast<std::size_t>(most));
                }
                stage = std::make_unique<RowStage>(nf, [&](const std::function<Cell(std::size_t)>& cellAt) {
                    appendRecord(out, plans, columns, cellAt, [](std::size_t, const Cell&) { return true; });
                    ++rows;
                    if (resultCap > 0 && out.size() > resultCap) throw SqlError(resultTooLarge(resultCap));
                    if (sorting) recordEnds.push_back(out.size());
                    out.recordDone();
                });
            }
        }
        if (stage) {
            if (restart) stage->abandon();
            else stage->finish();
            stage.reset();
        }
        if (!restart) {
            if (plans.empty()) {  // no rows (or no columns): the layout alone
                for (std::size_t i = 0; i < nf; ++i) plans.push_back(planOf(i));
                const QByteArray layout = packetLayout(db, columnsNow(), plans).write();
                out.take(kStreamPrefix);
                out.append(layout.constData(), layout.size());
                recordsStart = out.size();
            } else {
                // The widths as all rows showed them; the layout keeps its size.
                std::vector<FieldPlan> final;
                for (std::size_t i = 0; i < nf; ++i) final.push_back(planOf(i));
                const QByteArray layout = packetLayout(db, columnsNow(), final).write();
                if (layout.size() != recordsStart - kStreamPrefix) {
                    restart = true;
                } else {
                    std::memcpy(out.at(kStreamPrefix), layout.constData(), static_cast<std::size_t>(layout.size()));
                }
            }
        }
        if (!restart) break;
        sqlite3_reset(st);
    }
    if (rowsWritten) *rowsWritten = rows;
    if (!sorting || rows < 2) return finishStream(out, static_cast<std::uint32_t>(rows));
    // The records again in the keys' order, into a block of their own (the message compresses it
    // whole, in pieces side by side).
    const std::vector<std::uint32_t> order = keys.order();
    if (order.size() != static_cast<std::size_t>(rows) || recordEnds.size() != order.size())
        throw std::logic_error("the rows' keys do not match their records");
    PacketBuffer sorted(kFrontRoom, out.size() + kBackRoom);
    sorted.append(out.at(0), recordsStart);
    char* const to = sorted.take(out.size() - recordsStart);
    // in slices side by side, each written from its own place in the new block
    const std::size_t slices = std::clamp<std::size_t>(static_cast<std::size_t>(os::coresAvailable()), 1, 4);
    std::vector<std::size_t> sliceFrom(slices + 1, order.size());
    std::vector<qsizetype> sliceAt(slices + 1, 0);
    const auto recordFrom = [&](std::uint32_t r) { return r == 0 ? recordsStart : recordEnds[r - 1]; };
    {
        const qsizetype share = (out.size() - recordsStart) / static_cast<qsizetype>(slices) + 1;
        qsizetype at = 0;
        std::size_t next = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (at >= static_cast<qsizetype>(next) * share && next < slices) {
                sliceFrom[next] = k;
                sliceAt[next] = at;
                ++next;
            }
            const std::uint32_t r = order[k];
            at += recordEnds[r] - recordFrom(r);
        }
        for (; next < slices; ++next) sliceAt[next] = at;
    }
    os::runSideBySide(slices, [&](std::size_t piece) {
        char* w = to + sliceAt[piece];
        for (std::size_t k = sliceFrom[piece]; k < sliceFrom[piece + 1]; ++k) {
            const std::uint32_t r = order[k];
            const qsizetype from = recordFrom(r);
            std::memcpy(w, out.at(from), static_cast<std::size_t>(recordEnds[r] - from));
            w += recordEnds[r] - from;
        }
    });
    return finishStream(sorted, static_cast<std::uint32_t>(rows));
}

namespace {
struct RowsAgain {};  // a row needs the fields written otherwise: the rows start again
}  // namespace

QByteArray producedPacketStream(Database& db, const std::vector<ColumnInfo>& columns, const std::function<void(const RowSink&)>& produce) {
    const std::size_t nf = columns.size();
    const std::vector<QByteArray> names = fieldNames(columns);
    std::vector<char> printed(nf), watched(nf);
    std::vector<ColumnFacts> facts(nf);
    for (std::size_t i = 0; i < nf; ++i) {
        printed[i] = widthFromValues(columns[i]);
        // as for a statement's rows: only these columns' values can change how they travel
        watched[i] = printed[i] || columns[i].kind == FieldKind::Integer || columns[i].kind == FieldKind::SmallInt;
        if (columns[i].kind == FieldKind::Text) facts[i].floor = static_cast<std::size_t>(std::max(columns[i].width, 0));
    }
    auto planOf = [&](std::size_t i) { return planField(columns[i], names[i], facts[i]); };
    auto layoutOf = [&](const std::vector<FieldPlan>& plans) { return packetLayout(db, columns, plans).write(); };
    // The block doubles as the rows come (their number is known only at the end). Once the rows
    // pass 256 KiB, they are encoded beside the procedure that makes them (RowStage), as the rows
    // of a statement are.
    constexpr qsizetype kStagedFrom = 256 * 1024;
    PacketBuffer out(kFrontRoom, 256 * 1024);
    std::uint32_t rows = 0;
    int cores = 0;  // of the process, looked up once the rows pass kStagedFrom
    for (;;) {
        rows = 0;
        out.rewind(0);
        std::vector<FieldPlan> plans;
        qsizetype recordsStart = 0;
        std::unique_ptr<RowStage> stage;
        auto check = [&](std::size_t i, const Cell& c) {
            return !watched[i] || !facts[i].see(c, printed[i]) || planOf(i).encodesLike(plans[i]);
        };
        try {
            produce([&](const std::vector<Value>& row) {
                if (row.size() != nf)
                    throw std::logic_error("a row of " + std::to_string(row.size()) + " cells for " + std::to_string(nf) + " columns");
                if (stage) {
                    if (!stage->stageCells([&row](std::size_t i) { return cellOf(row[i]); }, check)) throw RowsAgain{};
                    if (stage->failed()) stage->finish();  // throws why
                    return;
                }
                if (plans.empty() && nf > 0) {
                    // The fields as the first row shows them; the widths are written again at the end.
                    for (std::size_t i = 0; i < nf; ++i) facts[i].see(cellOf(row[i]), printed[i]);
                    for (std::size_t i = 0; i < nf; ++i) plans.push_back(planOf(i));
                    const QByteArray layout = layoutOf(plans);
                    out.take(kStreamPrefix);
                    out.append(layout.constData(), layout.size());
                    recordsStart = out.size();
                    out.recordsFrom(recordsStart);
                }
                if (!appendRecord(
                        out, plans, columns, [&row](std::size_t i) { return cellOf(row[i]); }, check))
                    throw RowsAgain{};
                ++rows;
                out.recordDone();
                if (nf > 0 && out.size() >= kStagedFrom && (cores > 0 ? cores : (cores = os::coresAvailable())) > 1) {
                    stage = std::make_unique<RowStage>(nf, [&](const std::function<Cell(std::size_t)>& cellAt) {
                        appendRecord(out, plans, columns, cellAt, [](std::size_t, const Cell&) { return true; });
                        ++rows;
                        out.recordDone();
                    });
                }
            });
            if (stage) stage->finish();
        } catch (const RowsAgain&) {
            if (stage) stage->abandon();
            continue;
        }
        stage.reset();
        std::vector<FieldPlan> final;
        for (std::size_t i = 0; i < nf; ++i) final.push_back(planOf(i));
        const QByteArray layout = layoutOf(final);
        if (plans.empty()) {  // no rows (or no columns): the layout alone
            out.take(kStreamPrefix);
            out.append(layout.constData(), layout.size());
            break;
        }
        // The widths as all rows showed them; the layout keeps its size (or the rows start again).
        if (layout.size() != recordsStart - kStreamPrefix) continue;
        std::memcpy(out.at(kStreamPrefix), layout.constData(), static_cast<std::size_t>(layout.size()));
        break;
    }
    return finishStream(out, rows);
}

namespace {

// A select of a large table that SQLite would sort whole before its first row (a grid's sort by
// a column): the same rows unordered, with the options that sort them while they are written, so
// that the records are encoded beside the stepping from the first row on instead of after SQLite's
// sorter. Only for an order of bare columns of the result, all one way, under BINARY or NOCASE,
// from a table of at least kSortedHereFrom rows; rows alike in their keys then come in the order
// SQLite reads them, where a small table keeps the order of SQLite's sorter.
constexpr std::int64_t kSortedHereFrom = 10000;

std::optional<Statement> sortedHere(Database& db, Statement& ordered, const TranslatedStatement& t, StreamOptions& options) {
    if (t.orderColumns.empty() || t.topLevelLimit || t.unorderedSql.empty() || t.unorderedSql == t.sql || t.orderTable.empty())
        return std::nullopt;
    if (!db.companyView(t.orderTable).empty()) return std::nullopt;  // read through the caller's view: SQLite sorts
    sqlite3* h = db.handle();
    try {
        // the cheapest question first: most ordered selects read small tables
        Statement largest(h, "SELECT max(rowid) FROM " + t.orderTable);
        if (!largest.step() || valueInteger(largest.column(0)) < kSortedHereFrom) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // a view, a table without rowids, or one the caller reads through a view only: SQLite sorts
    }
    const std::vector<ColumnInfo> columns = describeColumns(db, ordered);
    std::vector<StreamOptions::SortKey> keys;
    std::string table;
    for (const std::string& name : t.orderColumns) {
        int found = -1;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!equalsNoCase(columns[i].name, name)) continue;
            if (found >= 0) return std::nullopt;  // two results of that name
            found = static_cast<int>(i);
        }
        if (found < 0) return std::nullopt;
        const ColumnInfo& c = columns[static_cast<std::size_t>(found)];
        if (c.table.empty() || !equalsNoCase(c.originColumn, name) || (!table.empty() && !equalsNoCase(table, c.table)))
            return std::nullopt;
        table = c.table;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(h, nullptr, c.table.c_str(), c.originColumn.c_str(), nullptr, &collation, nullptr, nullptr,
                                          nullptr) != SQLITE_OK ||
            !collation)
            return std::nullopt;
        const bool noCase = equalsNoCase(collation, "NOCASE");
        if (!noCase && !equalsNoCase(collation, "BINARY")) return std::nullopt;
        keys.push_back({found, noCase});
    }
    try {
        // SQLite sorts the whole result before its first row only where no index gives the order
        Statement plan(h, "EXPLAIN QUERY PLAN " + t.sql);
        bool sorts = false;
        while (plan.step())
            if (valueText(plan.column(3)) == "USE TEMP B-TREE FOR ORDER BY") sorts = true;
        if (!sorts) return std::nullopt;
        Statement unordered(h, t.unorderedSql);
        if (static_cast<std::size_t>(unordered.columnCount()) != columns.size()) return std::nullopt;
        options.sortKeys = std::move(keys);
        options.sortDescending = t.orderDescending;
        return unordered;
    } catch (const std::exception&) {
        return std::nullopt;  // SQLite sorts
    }
}

}  // namespace

std::vector<StreamOptions::SortKey> rowsSortedAsWritten(Database& db, std::string_view sql, bool* descending) {
    const std::vector<TranslatedStatement> stmts = translateBatch(sql, &db);
    if (stmts.size() != 1 || stmts.front().kind != StatementKind::Select) return {};
    Statement stmt(db.handle(), stmts.front().sql);
    StreamOptions options;
    if (!sortedHere(db, stmt, stmts.front(), options)) return {};
    if (descending) *descending = options.sortDescending;
    return options.sortKeys;
}

QByteArray queryPacketStream(Database& db, std::string_view sql, std::int64_t* rowsWritten) {
    const StatementBudget budget;
    const std::vector<TranslatedStatement> stmts = translateBatch(sql, &db);
    // A query that read a hidden column goes the result-set way, which shows the caller's own record.
    if (stmts.size() == 1 && stmts.front().kind == StatementKind::Select && hiddenReads().empty()) {
        Statement stmt(db.handle(), stmts.front().sql);
        if (!hiddenReads().empty()) return queryPacketStream(db, sql, rowsWritten);
        StreamOptions options;
        const std::string countSql = "SELECT count(*) FROM (" + stmts.front().unorderedSql + ")";
        options.countRows = [&db, &countSql]() -> std::int64_t {
            try {
                Statement count(db.handle(), countSql);
                return count.step() ? valueInteger(count.column(0)) : -1;
            } catch (const std::exception&) {
                return -1;  // only an estimate
            }
        };
        if (std::optional<Statement> unordered = sortedHere(db, stmt, stmts.front(), options))
            return writePacketStream(db, *unordered, options, rowsWritten);
        return writePacketStream(db, stmt, options, rowsWritten);
    }
    const ResultSet rs = openQuery(db, sql);  // a procedure, or a text the query runner refuses
    if (rowsWritten) *rowsWritten = static_cast<std::int64_t>(rs.rows.size());
    return buildDataPacketStream(db, rs);
}

QByteArray pagePacketStream(Database& db, std::string_view selectSql, int pageSize, int pageIndex, std::int64_t* total,
                            std::int64_t* rowsWritten) {
    const StatementBudget budget;
    PageReader reader(db, selectSql, pageSize, pageIndex);
    std::int64_t rows = 0;
    QByteArray stream;
    if (reader.backwards()) {
        // A page read from the end: its rows are turned round before they are written.
        ResultSet page = readResultSet(db, reader.rows());
        std::reverse(page.rows.begin(), page.rows.end());
        rows = static_cast<std::int64_t>(page.rows.size());
        stream = buildDataPacketStream(db, page);
    } else {
        StreamOptions options;
        options.expectedRows = reader.expectedRows();
        stream = writePacketStream(db, reader.rows(), options, &rows);
    }
    if (rowsWritten) *rowsWritten = rows;
    const std::int64_t all = reader.total(rows);
    if (total) *total = all;
    return stream;
}

DeltaChanges readChangePacket(Database& db, const QByteArray& bytes, std::string table) {
    // The packet's values are turned into the server's before `bytes` goes: they are read in place.
    ds::DataPacket packet = ds::readPacketInPlace(bytes);
    if (!packet.isDelta()) throw ds::PacketError("Invalid change packet: the packet holds no changes (DATASET_DELTA is not set).");
    DeltaChanges out;
    out.table = table.empty() ? fromGbk(QByteArray::fromStdString(propertyText(packet.property("TABLE_NAME")))) : table;
    if (out.table.empty()) throw SqlError("The change packet names no table to write its changes to.");
    const TableDef* def = db.table(out.table);
    if (!def) throw SqlError("Invalid object name '" + out.table + "': the table does not exist.");
    if (def->isView) throw SqlError("'" + def->name + "' is a view; changes are written to its table.");
    out.table = def->name;

    // The column each field writes, or empty for fields of other tables and computed fields.
    std::vector<std::string> columnOf(packet.fields.size());
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        const ds::FieldDescriptor& fd = packet.fields[i];
        const std::string origin = fromGbk(QByteArray::fromStdString(propertyText(fd.property("ORIGIN"))));
        if (const auto dot = origin.rfind('.'); !origin.empty() && dot != std::string::npos) {
            if (!equalsNoCase(std::string_view(origin).substr(0, dot), def->name)) continue;
            if (const ColumnDef* c = def->column(std::string_view(origin).substr(dot + 1))) columnOf[i] = c->name;
        } else if (const ColumnDef* c = def->column(fromGbk(fd.name))) {
            columnOf[i] = c->name;
        }
    }
    const std::size_t written = static_cast<std::size_t>(
        std::count_if(columnOf.begin(), columnOf.end(), [](const std::string& c) { return !c.empty(); }));
    std::vector<ds::Change> read = ds::takeChanges(packet);  // (the fields stay)
    out.rows.reserve(read.size());
    out.kinds.reserve(read.size());
    // Each row's lists hold what it writes and no more, and a change read from the packet is freed
    // as soon as its row is made, so that the next rows are made in the memory it leaves. A new bill
    // line sets 16 of the lines' 34 columns: room for all of them, with the packet's rows kept to the
    // end, held a 2,000-line bill's save in some 8 MB instead of 3, and a serving thread whose heap
    // had not grown to that yet faulted every page of it in (tens of microseconds a page on a
    // virtual machine: more than the rows' reading itself).
    for (ds::Change& ch : read) {
        RowChange rc;
        if (ch.kind != ds::UpdateKind::Insert) rc.original.reserve(written);
        if (ch.kind != ds::UpdateKind::Delete) {
            std::size_t changed = 0;
            for (std::size_t f = 0; f < packet.fields.size(); ++f)
                if (!columnOf[f].empty() && ch.changed(f)) ++changed;
            rc.changed.reserve(changed);
        }
        rc.kind = ch.kind == ds::UpdateKind::Insert   ? ChangeKind::Insert
                  : ch.kind == ds::UpdateKind::Delete ? ChangeKind::Delete
                                                      : ChangeKind::Update;
        for (std::size_t f = 0; f < packet.fields.size(); ++f) {
            if (columnOf[f].empty()) continue;
            if (ch.kind != ds::UpdateKind::Insert) rc.original.push_back({columnOf[f], toServerValue(packet.fields[f], ch.oldValue(f))});
            if (ch.kind != ds::UpdateKind::Delete && ch.changed(f))
                rc.changed.push_back({columnOf[f], toServerValue(packet.fields[f], ch.newValue(f))});
        }
        out.rows.push_back(std::move(rc));
        out.kinds.push_back(ch.kind);
        ch = ds::Change{};
    }
    return out;
}

ApplyOutcome applyChangePacket(Database& db, const QByteArray& packet, int maxErrors, std::string table) {
    return applyDeltaChanges(db, readChangePacket(db, packet, std::move(table)), maxErrors);
}

ApplyOutcome applyDeltaChanges(Database& db, const DeltaChanges& changes, int maxErrors, bool callerUndoes) {
    // Rows are found by the table's key and, for an update, the original values of the fields it
    // changes; when the packet lacks a key column, by all their original values.
    std::vector<std::string> keys = keyColumnsFor(db, changes.table);
    for (const RowChange& rc : changes.rows) {
        if (rc.kind == ChangeKind::Insert) continue;
        for (const std::string& k : keys)
            if (std::none_of(rc.original.begin(), rc.original.end(), [&](const FieldValue& f) { return equalsNoCase(f.name, k); })) {
                keys.clear();
                break;
            }
        break;
    }
    const ApplyResult result = applyChanges(db, changes.table, keys, changes.rows, maxErrors, callerUndoes);
    ApplyOutcome out;
    out.errorCount = result.errorCount;
    out.committed = result.committed;
    if (!result.failures.empty()) {
        std::vector<ds::ApplyError> errors;
        for (const RowFailure& f : result.failures) {
            ds::ApplyError e;
            e.change = static_cast<int>(f.index) + 1;
            e.kind = changes.kinds[f.index];
            e.message = QString::fromStdString(f.message);
            errors.push_back(std::move(e));
        }
        out.resultPacket = ds::writeApplyErrors(errors);
        out.firstError = result.failures.front().message;
    }
    return out;
}

}  // namespace veltrane::server
