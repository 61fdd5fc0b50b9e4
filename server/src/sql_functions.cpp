// The functions of SQL Server that the dialect layer maps to (vt_*), and SQL Server's LIKE.
#include "internal.h"
#include "veltrane/server/database.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/pinyin.h"
#include "veltrane/server/datetime.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"

#include <QUuid>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace veltrane::server {

bool parseNumber(std::string_view text, double& out) {
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return false;
    std::size_t e = text.find_last_not_of(" \t\r\n");
    std::string_view t = text.substr(b, e - b + 1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(out);
}

namespace {

// The value's decimal digits, split at the point: sign, integer digits, fraction digits.
struct Decimal {
    bool negative = false;
    std::string digits;  // integer and fraction digits together
    int point = 0;       // number of integer digits
};

Decimal toDecimal(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    Decimal d;
    if (!s.empty() && s[0] == '-') {
        d.negative = true;
        s.erase(0, 1);
    }
    auto dot = s.find('.');
    if (dot == std::string::npos) {
        d.digits = s;
        d.point = static_cast<int>(s.size());
    } else {
        d.digits = s.substr(0, dot) + s.substr(dot + 1);
        d.point = static_cast<int>(dot);
    }
    return d;
}

double fromDecimal(const Decimal& d) {
    std::string s = d.negative ? "-" : "";
    if (d.point <= 0) {
        s += "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
    } else if (d.point >= static_cast<int>(d.digits.size())) {
        s += d.digits + std::string(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
    } else {
        s += d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." + d.digits.substr(static_cast<std::size_t>(d.point));
    }
    double out = 0;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
}

double cutDecimal(double value, int digits, bool round) {
    if (!std::isfinite(value)) return value;
    Decimal d = toDecimal(value);
    int keep = d.point + digits;  // digits kept
    if (keep >= static_cast<int>(d.digits.size())) return value;
    if (keep < 0) return 0.0;
    bool up = round && d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int k = keep - 1;
        while (k >= 0 && d.digits[static_cast<std::size_t>(k)] == '9') d.digits[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0) {
            ++d.digits[static_cast<std::size_t>(k)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    if (d.digits.empty()) return 0.0;
    return fromDecimal(d);
}

}  // namespace

double roundDecimal(double value, int digits) { return cutDecimal(value, digits, true); }
double truncateDecimal(double value, int digits) { return cutDecimal(value, digits, false); }

namespace {

// ---------------------------------------------------------------- work of one call

// The working texts of the functions live on SQLite's heap, so the process-wide heap limit counts
// them with the engine's own memory: an allocation past it fails (std::bad_alloc) and the call
// ends with SQLite's out-of-memory error.
template <class T>
struct SqliteAllocator {
    using value_type = T;
    SqliteAllocator() = default;
    template <class U>
    SqliteAllocator(const SqliteAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<sqlite3_uint64>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = sqlite3_malloc64(static_cast<sqlite3_uint64>(n) * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { sqlite3_free(p); }
    template <class U>
    bool operator==(const SqliteAllocator<U>&) const noexcept {
        return true;
    }
};

using U32 = std::basic_string<char32_t, std::char_traits<char32_t>, SqliteAllocator<char32_t>>;
using Text = std::basic_string<char, std::char_traits<char>, SqliteAllocator<char>>;

// A call stopped because its statement must end (budget spent, caller gone, server stopping).
struct CallStopped {};
// A value of the call would be longer than the connection's value limit.
struct ValueTooLong {};

// The call of a function running on this thread: its connection and the steps of work done.
struct CallWork {
    Database* owner = nullptr;
    std::uint64_t spent = 0;
    std::uint64_t nextCheck = 0;
    std::size_t valueLimit = std::numeric_limits<std::size_t>::max();  // bytes of one value
};
thread_local CallWork* callWork = nullptr;

constexpr std::uint64_t kStepsBetweenChecks = 1u << 16;

// Counts steps of work; every so many the statement is asked whether it may go on, as SQLite's
// progress handler does between its own steps.
void work(std::uint64_t steps) {
    CallWork* w = callWork;
    if (!w) return;
    w->spent += steps;
    if (w->spent < w->nextCheck) return;
    w->nextCheck = w->spent + kStepsBetweenChecks;
    if (statementMustStop(w->owner && w->owner->interruptRequested())) throw CallStopped{};
}

// A text of `length` characters (at least one byte each) is past the value limit.
void checkLength(std::size_t length) {
    if (callWork && length > callWork->valueLimit) throw ValueTooLong{};
}

// ---------------------------------------------------------------- text helpers

U32 decode(std::string_view s) {
    work(s.size());
    U32 out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (i + static_cast<std::size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 0x2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

Text encode(std::u32string_view s) {
    work(s.size());
    Text out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

char32_t fold(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// ---------------------------------------------------------------- sqlite glue

Database* owner(sqlite3_context* c) { return static_cast<Database*>(sqlite3_user_data(c)); }

bool isNullArg(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

std::string text(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_FLOAT:
            return formatDouble(sqlite3_value_double(v));
        default: {
            auto p = sqlite3_value_text(v);
            return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
        }
    }
}

void resultText(sqlite3_context* c, std::string_view s) {
    sqlite3_result_text64(c, s.data(), static_cast<sqlite3_uint64>(s.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The characters of an argument, read in place (a number in the server's own writing).
U32 decodeValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_FLOAT:
            return decode(formatDouble(sqlite3_value_double(v)));
        default: {
            auto p = sqlite3_value_text(v);
            return p ? decode(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)))) : U32();
        }
    }
}

void fail(sqlite3_context* c, const std::string& msg) { sqlite3_result_error(c, msg.data(), static_cast<int>(msg.size())); }

std::optional<double> number(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return static_cast<double>(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return sqlite3_value_double(v);
        case SQLITE_TEXT: {
            double d;
            if (parseNumber(text(v), d)) return d;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::int64_t> integer(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return sqlite3_value_int64(v);
        case SQLITE_FLOAT:
            return static_cast<std::int64_t>(std::trunc(sqlite3_value_double(v)));
        case SQLITE_TEXT: {
            double d;
            if (parseNumber(text(v), d)) return static_cast<std::int64_t>(std::trunc(d));
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

const char* kDateError = "Conversion failed when converting date and/or time from character string.";

// A date value: canonical text, or a number of days since 1900-01-01 as SQL Server counts.
std::optional<QDateTime> dateOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_TEXT:
            return parseDateTime(text(v));
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            double days = sqlite3_value_double(v);
            QDateTime base(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
            return base.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
        }
        default:
            return std::nullopt;
    }
}

void resultInteger(sqlite3_context* c, std::int64_t n) { sqlite3_result_int64(c, n); }

// An integral double comes back as a whole number, as SQL Server's decimal(x,0) would.
void resultNumber(sqlite3_context* c, double d) {
    if (std::trunc(d) == d && std::fabs(d) < 9.0e15) sqlite3_result_int64(c, static_cast<std::int64_t>(d));
    else sqlite3_result_double(c, d);
}

// ---------------------------------------------------------------- functions

void fnGetdate(sqlite3_context* c, int, sqlite3_value**) { resultText(c, formatDateTime(owner(c)->now())); }

void fnNewid(sqlite3_context* c, int, sqlite3_value**) {
    resultText(c, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
}

void fnLen(sqlite3_context* c, int, sqlite3_value** v) {
    if (isNullArg(v[0])) return sqlite3_result_null(c);
    U32 s = decodeValue(v[0]);
    while (!s.empty() && s.back() == U' ') s.pop_back();
    resultInteger(c, static_cast<std::int64_t>(s.size()));
}

// getpy(text): the pinyin search code of a text, as the client writes it into its code fields
// (initials, "?" for a character without a reading, at most 255 characters).
void fnGetpy(sqlite3_context* c, int, sqlite3_value** v) {
    if (isNullArg(v[0])) return sqlite3_result_null(c);
    const std::string gbk = os::utf8ToGbk(text(v[0]));
    resultText(c, os::gbkToUtf8(os::GetPinyinCodeBytes(gbk, os::kPinyinMarkUnknown, 255)));
}

void fnSubstring(sqlite3_context* c, int, sqlite3_value** v) {
    if (isNullArg(v[0]) || isNullArg(v[1]) || isNullArg(v[2])) return sqlite3_result_null(c);
    auto start = integer(v[1]);
    auto len = integer(v[2]);
    if (!start || !len) return fail(c, "SUBSTRING: the start and the length must be numbers");
    if (*len < 0) return fail(c, "Invalid length parameter passed to the substring function.");
    U32 s = decodeValue(v[0]);
    std::int64_t from = std::max<std::int64_t>(*start, 1);
    std::int64_t to = std::min<std::int64_t>(*start + *len, static_cast<std::int64_t>(s.size()) + 1);
    if (to <= from) return resultText(c, {});
    resultText(c, encode(std::u32string_view(s).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from))));
}

void fnMid(sqlite3_context* c, int argc, sqlite3_value** v) {
    if (isNullArg(v[0]) || isNullArg(v[1]) || (argc > 2 && isNullArg(v[2]))) return sqlite3_result_null(c);
    auto start = integer(v[1]);
    if (!start || *start < 1) return fail(c, "MID: the start must be 1 or more");
    U32 s = decodeValue(v[0]);
    std::int64_t len = static_cast<std::int64_t>(s.size());
    if (argc > 2) {
        auto l = integer(v[2]);
        if (!l || *l < 0) return fail(c, "MID: the length must not be negative");
        len = *l;
    }
    if (*start > static_cast<std::int64_t>(s.size())) return resultText(c, {});
    resultText(c, encode(std::u32string_view(s).substr(static_cast<std::size_t>(*start - 1), static_cast<std::size_t>(len))));
}

void leftRight(sqlite3_context* c, sqlite3_value** v, bool left) {
    if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(c);
    auto n = integer(v[1]);
    if (!n || *n < 0) return fail(c, std::string("Invalid length parameter passed to the ") + (left ? "left" : "right") + " function.");
    U32 s = decodeValue(v[0]);
    std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(*n, static_cast<std::int64_t>(s.size())));
    resultText(c, encode(left ? std::u32string_view(s).substr(0, k) : std::u32string_view(s).substr(s.size() - k)));
}
void fnLeft(sqlite3_context* c, int, sqlite3_value** v) { leftRight(c, v, true); }
void fnRight(sqlite3_context* c, int, sqlite3_value** v) { leftRight(c, v, false); }

// Position of a text in another, letter case ignored, counted from 1; 0 when absent.
std::size_t findFolded(const U32& hay, const U32& needle, std::size_t from) {
    if (needle.empty() || needle.size() > hay.size()) return U32::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && fold(hay[i + k]) == fold(needle[k])) ++k;
        if (k == needle.size()) return i;
        work(k + 1);
    }
    return U32::npos;
}

void fnCharindex(sqlite3_context* c, int argc, sqlite3_value** v) {
    if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(c);
    std::int64_t start = 1;
    if (argc > 2 && !isNullArg(v[2])) start = std::max<std::int64_t>(integer(v[2]).value_or(1), 1);
    U32 needle = decodeValue(v[0]);
    U32 hay = decodeValue(v[1]);
    std::size_t p = findFolded(hay, needle, static_cast<std::size_t>(start - 1));
    resultInteger(c, p == U32::npos ? 0 : static_cast<std::int64_t>(p) + 1);
}

std::string fixed(double d, int decimals) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, roundDecimal(d, decimals), std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// STR(number, length = 10, decimals = 0): right-aligned text; stars when the number does not fit.
void fnStr(sqlite3_context* c, int argc, sqlite3_value** v) {
    if (isNullArg(v[0])) return sqlite3_result_null(c);
    auto x = number(v[0]);
    if (!x) return fail(c, "Error converting data type varchar to float.");
    std::int64_t len = argc > 1 ? integer(v[1]).value_or(10) : 10;
    std::int64_t dec = argc > 2 ? integer(v[2]).value_or(0) : 0;
    if (len <= 0 || len > 8000 || dec < 0) return sqlite3_result_null(c);
    dec = std::min<std::int64_t>(dec, 16);
    std::string s = fixed(*x, static_cast<int>(dec));
    for (std::int64_t d = dec - 1; static_cast<std::int64_t>(s.size()) > len && d >= 0; --d) s = fixed(*x, static_cast<int>(d));
    if (static_cast<std::int64_t>(s.size()) > len) s = std::string(static_cast<std::size_t>(len), '*');
    resultText(c, std::string(static_cast<std::size_t>(len) - s.size(), ' ') + s);
}

void fnReplace(sqlite3_context* c, int, sqlite3_value** v) {
    if (isNullArg(v[0]) || isNullArg(v[1]) || isNullArg(v[2])) return sqlite3_result_null(c);
    U32 s = decodeValue(v[0]);
    U32 find = decodeValue(v[1]);
    if (find.empty()) return resultText(c, encode(s));
    U32 repl = decodeValue(v[2]);
    U32 out;
    // The result's length first: one past the value limit fails before anything is built.
    std::size_t matches = 0;
    for (std::size_t p = findFolded(s, find, 0); p != U32::npos; p = findFolded(s, find, p + find.size())) ++matches;
    if (matches == 0) return resultText(c, encode(s));
    const std::size_t length = s.size() - matches * find.size() + matches * repl.size();  // matches do not overlap
    checkLength(length);
    out.reserve(length);
    std::size_t i = 0;
    for (;;) {
        std::size_t p = findFolded(s, find, i);
        if (p == U32::npos) break;
        out.append(s, i, p - i);
        out += repl;
        work(p - i + repl.size());
        i = p + find.size();
    }
    out.append(s, i, U32::npos);
    resultText(c, encode(out));
}

// ROUND(x, digits[, truncate]): half away from zero; negative digits round to tens, hundreds...
void fnRound(sqlite3_context* c, int argc, sqlite3_value** v) {
    if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(c);
    auto digits = integer(v[1]);
    if (!digits) return fail(c, "ROUND: the number of digits must be a number");
    bool truncate = argc > 2 && !isNullArg(v[2]) && integer(v[2]).value_or(0) != 0;
    int n = static_cast<int>(std::clamp<std::int64_t>(*digits, -38, 38));
    if (sqlite3_value_type(v[0]) == SQLITE_INTEGER) {
        std::int64_t x = sqlite3_value_int64(v[0]);
        if (n >= 0) return resultInteger(c, x);
        double r = truncate ? truncateDecimal(static_cast<double>(x), n) : roundDecimal(static_cast<double>(x), n);
        return resultInteger(c, static_cast<std::int64_t>(r));
    }
    auto x = number(v[0]);
    if (!x) return fail(c, "Error converting data type varchar to numeric.");
    sqlite3_result_double(c, truncate ? truncateDecimal(*x, n) : roundDecimal(*x, n));
}

void ceilFloor(sqlite3_context* c, sqlite3_value** v, bool ceil) {
    if (isNullArg(v[0])) return sqlite3_result_null(c);
    if (sqlite3_value_type(v[0]) == SQLITE_INTEGER) return resultInteger(c, sqlite3_value_int64(v[0]));
    auto x = number(v[0]);
    if (!x) return fail(c, "Error converting data type varchar to numeric.");
    resultNumber(c, ceil ? std::ceil(*x) : std::floor(*x));
}
void fnCeiling(sqlite3_context* c, int, sqlite3_value** v) { ceilFloor(c, v, true); }
void fnFloor(sqlite3_context* c, int, sqlite3_value** v) { ceilFloor(c, v, false); }

// ---------------------------------------------------------------- dates

void datePart(sqlite3_context* c, sqlite3_value** v, int which) {
    if (isNullArg(v[0])) return sqlite3_result_null(c);
    auto d = dateOf(v[0]);
    if (!d) return fail(c, kDateError);
    resultInteger(c, which == 0 ? d->date().year() : which == 1 ? d->date().month() : d->date().day());
}
void fnYear(sqlite3_context* c, int, sqlite3_value** v) { datePart(c, v, 0); }
void fnMonth(sqlite3_context* c, int, sqlite3_value** v) { datePart(c, v, 1); }
void fnDay(sqlite3_context* c, int, sqlite3_value** v) { datePart(c, v, 2); }

std::int64_t secondsOf(const QDateTime& d) {
    return static_cast<std::int64_t>(QDate(1900, 1, 1).daysTo(d.date())) * 86400 + d.time().msecsSinceStartOfDay() / 1000;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Weeks as SQL Server counts them (DATEFIRST 7): a week begins on Sunday.
std::int64_t weekIndex(const QDate& d) { return floorDiv(d.toJulianDay() + 1, 7); }

void fnDateadd(sqlite3_context* c, int, sqlite3_value** v) {
    if (isNullArg(v[1]) || isNullArg(v[2])) return sqlite3_result_null(c);
    std::string part = text(v[0]);
    auto n = integer(v[1]);
    if (!n) return fail(c, "DATEADD: the number must be a number");
    auto d = dateOf(v[2]);
    if (!d) return fail(c, kDateError);
    QDateTime r;
    if (part == "year") r = d->addYears(static_cast<int>(*n));
    else if (part == "quarter") r = d->addMonths(static_cast<int>(*n * 3));
    else if (part == "month") r = d->addMonths(static_cast<int>(*n));
    else if (part == "day" || part == "dayofyear" || part == "weekday") r = d->addDays(*n);
    else if (part == "week") r = d->addDays(*n * 7);
    else if (part == "hour") r = d->addSecs(*n * 3600);
    else if (part == "minute") r = d->addSecs(*n * 60);
    else if (part == "second") r = d->addSecs(*n);
    else if (part == "millisecond") r = d->addMSecs(*n);
    else return fail(c, "DATEADD: unknown date part " + part);
    if (!r.isValid()) return fail(c, "Adding a value to a 'datetime' column caused an overflow.");
    resultText(c, formatDateTime(r));
}

void fnDatediff(sqlite3_context* c, int, sqlite3_value** v) {
    if (isNullArg(v[1]) || isNullArg(v[2])) return sqlite3_result_null(c);
    std::string part = text(v[0]);
    auto a = dateOf(v[1]);
    auto b = dateOf(v[2]);
    if (!a || !b) return fail(c, kDateError);
    QDate da = a->date(), db = b->date();
    std::int64_t r;
    if (part == "year") r = db.year() - da.year();
    else if (part == "quarter") r = (db.year() * 4 + (db.month() - 1) / 3) - (da.year() * 4 + (da.month() - 1) / 3);
    else if (part == "month") r = (db.year() * 12 + db.month()) - (da.year() * 12 + da.month());
    else if (part == "day" || part == "dayofyear" || part == "weekday") r = da.daysTo(db);
    else if (part == "week") r = weekIndex(db) - weekIndex(da);
    else if (part == "hour") r = floorDiv(secondsOf(*b), 3600) - floorDiv(secondsOf(*a), 3600);
    else if (part == "minute") r = floorDiv(secondsOf(*b), 60) - floorDiv(secondsOf(*a), 60);
    else if (part == "second") r = secondsOf(*b) - secondsOf(*a);
    else if (part == "millisecond") r = a->msecsTo(*b);
    else return fail(c, "DATEDIFF: unknown date part " + part);
    resultInteger(c, r);
}

void fnDatepart(sqlite3_context* c, int, sqlite3_value** v) {
    if (isNullArg(v[1])) return sqlite3_result_null(c);
    std::string part = text(v[0]);
    auto d = dateOf(v[1]);
    if (!d) return fail(c, kDateError);
    QDate day = d->date();
    QTime t = d->time();
    std::int64_t r;
    if (part == "year") r = day.year();
    else if (part == "quarter") r = (day.month() - 1) / 3 + 1;
    else if (part == "month") r = day.month();
    else if (part == "dayofyear") r = day.dayOfYear();
    else if (part == "day") r = day.day();
    else if (part == "week") r = weekIndex(day) - weekIndex(QDate(day.year(), 1, 1)) + 1;
    else if (part == "weekday") r = day.dayOfWeek() % 7 + 1;  // Sunday 1 .. Saturday 7
    else if (part == "hour") r = t.hour();
    else if (part == "minute") r = t.minute();
    else if (part == "second") r = t.second();
    else if (part == "millisecond") r = t.msec();
    else return fail(c, "DATEPART: unknown date part " + part);
    resultInteger(c, r);
}

// ---------------------------------------------------------------- CONVERT and CAST

std::optional<std::string> formatStyle(const QDateTime& dt, std::int64_t style) {
    auto f = [&](const char* fmt) { return dt.toString(QString::fromLatin1(fmt)).toStdString(); };
    switch (style) {
        case 0:
        case 100: {
            static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            int h = dt.time().hour() % 12;
            if (h == 0) h = 12;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", months[dt.date().month() - 1], dt.date().day(), dt.date().year(), h,
                          dt.time().minute(), dt.time().hour() < 12 ? "AM" : "PM");
            return std::string(buf);
        }
        case 1:
            return f("MM/dd/yy");
        case 101:
            return f("MM/dd/yyyy");
        case 2:
            return f("yy.MM.dd");
        case 102:
            return f("yyyy.MM.dd");
        case 3:
            return f("dd/MM/yy");
        case 103:
            return f("dd/MM/yyyy");
        case 4:
            return f("dd.MM.yy");
        case 104:
            return f("dd.MM.yyyy");
        case 5:
            return f("dd-MM-yy");
        case 105:
            return f("dd-MM-yyyy");
        case 8:
        case 108:
            return f("hh:mm:ss");
        case 10:
            return f("MM-dd-yy");
        case 110:
            return f("MM-dd-yyyy");
        case 11:
            return f("yy/MM/dd");
        case 111:
            return f("yyyy/MM/dd");
        case 12:
            return f("yyMMdd");
        case 112:
            return f("yyyyMMdd");
        case 20:
        case 120:
            return f("yyyy-MM-dd hh:mm:ss");
        case 21:
        case 121:
            return f("yyyy-MM-dd hh:mm:ss.zzz");
        case 23:
            return f("yyyy-MM-dd");
        case 126:
            return f("yyyy-MM-ddThh:mm:ss.zzz");
        default:
            return std::nullopt;
    }
}

void convertValue(sqlite3_context* c, const std::string& typeText, sqlite3_value* v, sqlite3_value* style) {
    if (isNullArg(v)) return sqlite3_result_null(c);
    DeclaredType t = parseDeclaredType(typeText);
    const std::string from = text(v);
    const int vt = sqlite3_value_type(v);
    auto conversionFailed = [&](const char* to) {
        fail(c, "Conversion failed when converting the value '" + from + "' to data type " + to + ".");
    };
    switch (t.kind) {
        case FieldKind::Text:
        case FieldKind::Memo: {
            std::string s = from;
            if (style && !isNullArg(style) && vt == SQLITE_TEXT) {
                auto st = integer(style).value_or(-1);
                auto d = parseDateTime(from);
                if (d) {
                    auto formatted = formatStyle(*d, st);
                    if (!formatted)
                        return fail(
                            c, std::to_string(st) + " is not a valid style number when converting from datetime to a character string.");
                    s = *formatted;
                }
            }
            if (t.kind == FieldKind::Text) {
                std::size_t width = t.width > 0 ? static_cast<std::size_t>(t.width) : 30;
                U32 u = decode(s);
                if (u.size() > width) {
                    const Text cut = encode(std::u32string_view(u).substr(0, width));
                    s.assign(cut.data(), cut.size());
                }
            }
            return resultText(c, s);
        }
        case FieldKind::Integer:
        case FieldKind::BigInt:
        case FieldKind::SmallInt: {
            std::int64_t n;
            if (vt == SQLITE_INTEGER) {
                n = sqlite3_value_int64(v);
            } else if (vt == SQLITE_FLOAT) {
                n = static_cast<std::int64_t>(std::trunc(sqlite3_value_double(v)));
            } else {
                std::string_view s = from;
                while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
                while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
                if (!s.empty() && s.front() == '+') s.remove_prefix(1);
                auto r = std::from_chars(s.data(), s.data() + s.size(), n);
                if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return conversionFailed("int");
            }
            std::int64_t lo = t.kind == FieldKind::SmallInt ? -32768 : t.kind == FieldKind::Integer ? INT32_MIN : INT64_MIN;
            std::int64_t hi = t.kind == FieldKind::SmallInt ? 32767 : t.kind == FieldKind::Integer ? INT32_MAX : INT64_MAX;
            if (n < lo || n > hi) return fail(c, "Arithmetic overflow error converting expression to data type int.");
            return resultInteger(c, n);
        }
        case FieldKind::Boolean: {
            if (vt == SQLITE_TEXT) {
                if (equalsNoCase(from, "true")) return resultInteger(c, 1);
                if (equalsNoCase(from, "false")) return resultInteger(c, 0);
            }
            auto x = number(v);
            if (!x) return conversionFailed("bit");
            return resultInteger(c, *x != 0 ? 1 : 0);
        }
        case FieldKind::Decimal: {
            auto x = number(v);
            if (!x) return conversionFailed("numeric");
            double r = roundDecimal(*x, t.scale);
            if (t.scale == 0) return resultNumber(c, r);
            return sqlite3_result_double(c, r);
        }
        case FieldKind::Float: {
            auto x = number(v);
            if (!x) return conversionFailed("float");
            return sqlite3_result_double(c, *x);
        }
        case FieldKind::DateTime:
        case FieldKind::Date: {
            auto d = dateOf(v);
            if (!d) return fail(c, kDateError);
            return resultText(c, t.kind == FieldKind::Date ? formatDate(d->date()) : formatDateTime(*d));
        }
        default:
            return fail(c, "CONVERT to type " + typeText + " is not supported");
    }
}

void fnConvert(sqlite3_context* c, int argc, sqlite3_value** v) { convertValue(c, text(v[0]), v[1], argc > 2 ? v[2] : nullptr); }
void fnCast(sqlite3_context* c, int, sqlite3_value** v) { convertValue(c, text(v[1]), v[0], nullptr); }

// ---------------------------------------------------------------- "+"

// "+" whose operands' kinds were not known when the statement was translated: texts are
// joined, numbers added; a text beside a number must read as a number, as SQL Server converts it.
void fnAdd(sqlite3_context* c, int, sqlite3_value** v) {
    int a = sqlite3_value_type(v[0]), b = sqlite3_value_type(v[1]);
    if (a == SQLITE_NULL || b == SQLITE_NULL) return sqlite3_result_null(c);
    if (a == SQLITE_BLOB || b == SQLITE_BLOB) return fail(c, "The data types varbinary and varchar are incompatible in the add operator.");
    if (a == SQLITE_TEXT && b == SQLITE_TEXT) {
        const auto n0 = static_cast<std::size_t>(sqlite3_value_bytes(v[0])), n1 = static_cast<std::size_t>(sqlite3_value_bytes(v[1]));
        checkLength(n0 + n1);
        Text joined;
        joined.reserve(n0 + n1);
        joined.append(reinterpret_cast<const char*>(sqlite3_value_text(v[0])), n0);
        joined.append(reinterpret_cast<const char*>(sqlite3_value_text(v[1])), n1);
        return resultText(c, joined);
    }
    if (a == SQLITE_INTEGER && b == SQLITE_INTEGER) {
        std::int64_t r;
        if (__builtin_add_overflow(sqlite3_value_int64(v[0]), sqlite3_value_int64(v[1]), &r))
            return fail(c, "Arithmetic overflow error converting expression to data type bigint.");
        return resultInteger(c, r);
    }
    for (int k = 0; k < 2; ++k) {
        if (sqlite3_value_type(v[k]) != SQLITE_TEXT) continue;
        double d;
        if (!parseNumber(text(v[k]), d))
            return fail(c, "Conversion failed when converting the varchar value '" + text(v[k]) + "' to a number.");
    }
    auto x = number(v[0]);
    auto y = number(v[1]);
    double r = *x + *y;
    bool whole = (a != SQLITE_FLOAT && b != SQLITE_FLOAT) && std::trunc(r) == r && std::fabs(r) < 9.0e15;
    if (whole) return resultInteger(c, static_cast<std::int64_t>(r));
    sqlite3_result_double(c, r);
}

// ---------------------------------------------------------------- LIKE

struct LikeElem {
    enum Kind { Any, One, Lit, Set } kind;
    char32_t c = 0;
    std::vector<std::pair<char32_t, char32_t>> ranges{};
    bool negate = false;

    static LikeElem lit(char32_t ch) { return {Lit, ch, {}, false}; }
    static LikeElem of(Kind k) { return {k, 0, {}, false}; }
};

std::vector<LikeElem> parseLike(const U32& p, std::optional<char32_t> esc) {
    std::vector<LikeElem> out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char32_t ch = p[i];
        if (esc && ch == *esc && i + 1 < p.size()) {
            out.push_back(LikeElem::lit(fold(p[++i])));
        } else if (ch == U'%') {
            if (out.empty() || out.back().kind != LikeElem::Any) out.push_back(LikeElem::of(LikeElem::Any));
        } else if (ch == U'_') {
            out.push_back(LikeElem::of(LikeElem::One));
        } else if (ch == U'[') {
            std::size_t close = p.find(U']', i + 2);
            if (close == U32::npos) {
                out.push_back(LikeElem::lit(U'['));
                continue;
            }
            LikeElem set = LikeElem::of(LikeElem::Set);
            std::size_t k = i + 1;
            if (p[k] == U'^') {
                set.negate = true;
                ++k;
            }
            for (; k < close; ++k) {
                char32_t lo = fold(p[k]);
                if (k + 2 < close && p[k + 1] == U'-') {
                    set.ranges.emplace_back(lo, fold(p[k + 2]));
                    k += 2;
                } else {
                    set.ranges.emplace_back(lo, lo);
                }
            }
            out.push_back(std::move(set));
            i = close;
        } else {
            out.push_back(LikeElem::lit(fold(ch)));
        }
    }
    return out;
}

bool matchOne(const LikeElem& e, char32_t t) {
    t = fold(t);
    switch (e.kind) {
        case LikeElem::One:
            return true;
        case LikeElem::Lit:
            return e.c == t;
        case LikeElem::Set: {
            bool in = false;
            for (auto [lo, hi] : e.ranges)
                if (t >= lo && t <= hi) in = true;
            return in != e.negate;
        }
        default:
            return false;
    }
}

bool likeMatch(const std::vector<LikeElem>& el, const U32& s) {
    std::size_t ti = 0, ei = 0, starT = 0;
    std::ptrdiff_t starE = -1;
    while (ti < s.size()) {
        work(1);
        if (ei < el.size() && el[ei].kind == LikeElem::Any) {
            starE = static_cast<std::ptrdiff_t>(ei++);
            starT = ti;
        } else if (ei < el.size() && matchOne(el[ei], s[ti])) {
            ++ei;
            ++ti;
        } else if (starE >= 0) {
            ei = static_cast<std::size_t>(starE) + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (ei < el.size() && el[ei].kind == LikeElem::Any) ++ei;
    return ei == el.size();
}

// SQL Server's LIKE: % _ [set] [^set], letter case ignored. SQLite calls like(pattern, value).
void fnLike(sqlite3_context* c, int argc, sqlite3_value** v) {
    if (isNullArg(v[0]) || isNullArg(v[1])) return sqlite3_result_null(c);
    std::optional<char32_t> esc;
    if (argc > 2) {
        if (isNullArg(v[2])) return sqlite3_result_null(c);
        U32 e = decodeValue(v[2]);
        if (e.size() != 1) return fail(c, "The invalid escape character is specified in a LIKE predicate.");
        esc = e[0];
    }
    sqlite3_result_int(c, likeMatch(parseLike(decodeValue(v[0]), esc), decodeValue(v[1])) ? 1 : 0);
}

// getStepPerson(owner, project, flow name, step, range): with range 2, "name;" for each person of
// the step whose user holds a project right (sys020) on the project or its construction project;
// with another range, every person of the step. The step's persons are read through the caller's
// view; whether a person holds the project right is the server's own look-up (a flow's user reads
// neither the user table nor the others' project rights).
void fnGetStepPerson(sqlite3_context* c, int, sqlite3_value** v) {
    const std::string project = text(v[1]);
    const auto g = project.find('G');
    const std::string construction = g == std::string::npos ? project : project.substr(0, g + 1);
    const bool range2 = sqlite3_value_int64(v[4]) == 2;
    try {
        const ResultSet rs = queryBound(*owner(c),
                                        "SELECT p.UserName, p.UserID FROM FlowStepPerson p WHERE p.comid = ?1 AND p.FlowName = ?2 "
                                        "AND p.stepid = ?3 ORDER BY p.aid",
                                        {text(v[0]), text(v[2]), std::int64_t{sqlite3_value_int64(v[3])}});
        std::string out;
        for (const auto& row : rs.rows) {
            auto* name = std::get_if<std::string>(&row[0]);
            if (!name) continue;
            if (range2) {
                TrustedScope trusted;
                const ResultSet granted = queryBound(*owner(c),
                                                     "SELECT 1 FROM sys001 u JOIN sys020 r ON r.UserID = u.AutoID "
                                                     "WHERE u.UserID = ?1 AND (r.ProjID = ?2 OR r.ProjID = ?3) LIMIT 1",
                                                     {row[1], project, construction});
                if (granted.rows.empty()) continue;
            }
            out += *name + ";";
        }
        resultText(c, out);
    } catch (const std::exception& e) {
        fail(c, e.what());
    }
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

// Runs a function with the accounting of its work: a call stops with its statement, a value past
// the connection's limit and memory past the heap limit fail the call with SQLite's own errors.
template <Fn F>
void bounded(sqlite3_context* c, int argc, sqlite3_value** v) {
    CallWork w;
    w.owner = owner(c);
    w.nextCheck = kStepsBetweenChecks;
    const int limit = sqlite3_limit(sqlite3_context_db_handle(c), SQLITE_LIMIT_LENGTH, -1);
    if (limit > 0) w.valueLimit = static_cast<std::size_t>(limit);
    CallWork* outer = std::exchange(callWork, &w);
    try {
        F(c, argc, v);
    } catch (const CallStopped&) {
        const std::string why = interruptReason();
        sqlite3_result_error(c, why.data(), static_cast<int>(why.size()));
        sqlite3_result_error_code(c, SQLITE_INTERRUPT);
    } catch (const ValueTooLong&) {
        sqlite3_result_error_toobig(c);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(c);
    } catch (const std::length_error&) {
        sqlite3_result_error_toobig(c);
    } catch (const std::exception& e) {
        fail(c, e.what());
    }
    callWork = outer;
}

template <Fn F>
void add(sqlite3* db, Database* owner, const char* name, int nargs, bool deterministic = true) {
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (deterministic ? SQLITE_DETERMINISTIC : 0);
    int rc = sqlite3_create_function_v2(db, name, nargs, flags, owner, bounded<F>, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw SqlError(std::string("cannot register the SQL function ") + name);
}

}  // namespace

void registerDialectFunctions(sqlite3* db, Database* owner) {
    add<fnGetdate>(db, owner, "vt_getdate", 0, false);
    add<fnNewid>(db, owner, "vt_newid", 0, false);
    add<fnLen>(db, owner, "vt_len", 1);
    add<fnGetpy>(db, owner, "vt_getpy", 1);
    add<fnSubstring>(db, owner, "vt_substring", 3);
    add<fnMid>(db, owner, "vt_mid", 2);
    add<fnMid>(db, owner, "vt_mid", 3);
    add<fnLeft>(db, owner, "vt_left", 2);
    add<fnRight>(db, owner, "vt_right", 2);
    add<fnCharindex>(db, owner, "vt_charindex", 2);
    add<fnCharindex>(db, owner, "vt_charindex", 3);
    for (int n = 1; n <= 3; ++n) add<fnStr>(db, owner, "vt_str", n);
    add<fnReplace>(db, owner, "vt_replace", 3);
    add<fnRound>(db, owner, "vt_round", 2);
    add<fnRound>(db, owner, "vt_round", 3);
    add<fnCeiling>(db, owner, "vt_ceiling", 1);
    add<fnFloor>(db, owner, "vt_floor", 1);
    add<fnYear>(db, owner, "vt_year", 1);
    add<fnMonth>(db, owner, "vt_month", 1);
    add<fnDay>(db, owner, "vt_day", 1);
    add<fnDateadd>(db, owner, "vt_dateadd", 3);
    add<fnDatediff>(db, owner, "vt_datediff", 3);
    add<fnDatepart>(db, owner, "vt_datepart", 2);
    add<fnConvert>(db, owner, "vt_convert", 2);
    add<fnConvert>(db, owner, "vt_convert", 3);
    add<fnCast>(db, owner, "vt_cast", 2);
    add<fnAdd>(db, owner, "vt_add", 2);
    add<fnGetStepPerson>(db, owner, "vt_getstepperson", 5, false);
    add<fnLike>(db, owner, "like", 2);
    add<fnLike>(db, owner, "like", 3);
}

}  // namespace veltrane::server
