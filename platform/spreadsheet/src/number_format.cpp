#include "number_format.h"

#include <cctype>
#include <cmath>

namespace veltrane::spreadsheet::detail {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// 9999-12-31 is the last day the spreadsheet application shows; its OLE date is 2958465.
constexpr double kLastOleDate = 2958466.0;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

std::optional<DateKind> dateKindOfFormatCode(std::string_view code) {
    // Only the first section counts (the one for positive numbers, where dates live).
    bool hasDate = false;
    bool hasTime = false;
    bool hasMonthOrMinute = false;
    bool elapsed = false;  // [h], [mm], [ss]: a duration, whole days counted into the hours
    std::size_t i = 0;
    const std::size_t n = code.size();
    for (; i < n; ++i) {
        const char c = code[i];
        if (c == ';') break;
        if (c == '"') {  // literal text
            ++i;
            while (i < n && code[i] != '"') ++i;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {  // escaped character, padding, fill
            ++i;
            continue;
        }
        if (c == '[') {  // colour, condition, locale, or elapsed time such as [h]
            std::size_t close = code.find(']', i);
            if (close == std::string_view::npos) break;
            std::string_view inner = code.substr(i + 1, close - i - 1);
            if (!inner.empty()) {
                const char first = lower(inner[0]);
                bool counts = first == 'h' || first == 'm' || first == 's';
                for (char k : inner)
                    if (lower(k) != first) counts = false;
                if (counts) hasTime = elapsed = true;
            }
            i = close;
            continue;
        }
        const char l = lower(c);
        if (l == 'g' && equalsNoCase(code.substr(i, 7), "general")) {
            i += 6;
            continue;
        }
        if (l == 'e' && i + 1 < n && (code[i + 1] == '+' || code[i + 1] == '-')) {  // scientific notation
            ++i;
            continue;
        }
        if (l == 'a' && (equalsNoCase(code.substr(i, 5), "am/pm") || equalsNoCase(code.substr(i, 3), "a/p"))) {
            hasTime = true;
            i += code[i + 1] == '/' ? 2 : 4;
            continue;
        }
        switch (l) {
            case 'y':
            case 'd':
            case 'e':  // year of the era
                hasDate = true;
                break;
            case 'h':
            case 's':
                hasTime = true;
                break;
            case 'm':
                hasMonthOrMinute = true;
                break;
            default:
                break;
        }
    }
    // "m" is a minute beside hours or seconds, else a month.
    if (hasMonthOrMinute && !hasTime) hasDate = true;
    if (elapsed) return DateKind::Elapsed;
    if (hasDate && hasTime) return DateKind::DateTime;
    if (hasDate) return DateKind::Date;
    if (hasTime) return DateKind::Time;
    return std::nullopt;
}

std::optional<DateKind> dateKindOfBuiltInFormat(int id) {
    switch (id) {
        case 14:
        case 15:
        case 16:
        case 17:
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
        case 36:
        case 50:
        case 51:
        case 52:
        case 53:
        case 54:
        case 57:
        case 58:
            return DateKind::Date;
        case 18:
        case 19:
        case 20:
        case 21:
        case 45:
        case 47:
        case 32:
        case 33:
        case 34:
        case 35:
        case 55:
        case 56:
            return DateKind::Time;
        case 22:
            return DateKind::DateTime;
        case 46:  // [h]:mm:ss
            return DateKind::Elapsed;
        default:
            return std::nullopt;
    }
}

std::optional<Cell> dateCell(double serial, DateKind kind, bool system1904) {
    if (kind == DateKind::Elapsed) {
        if (!std::isfinite(serial) || std::fabs(serial) >= kLastOleDate) return std::nullopt;
        return Cell::date(serial, kind);  // days elapsed, in no date system
    }
    if (const auto ole = serialToOleDate(serial, system1904)) return Cell::date(*ole, kind);
    return std::nullopt;
}

std::optional<double> serialToOleDate(double serial, bool system1904) {
    if (!std::isfinite(serial) || serial < 0) return std::nullopt;
    double ole = serial;
    if (system1904) {
        ole = serial + 1462.0;
    } else if (serial >= 1.0 && serial < 60.0) {
        // The 1900 system counts a 29 February 1900 that never was: before it, its day numbers run one behind.
        ole = serial + 1.0;
    }
    if (ole >= kLastOleDate) return std::nullopt;
    return ole;
}

QDateTime oleDateToDateTime(double oleDate) {
    if (!std::isfinite(oleDate) || std::fabs(oleDate) >= kLastOleDate) return {};
    const auto totalSeconds = static_cast<long long>(std::llround(oleDate * kSecondsPerDay));
    long long days = totalSeconds / 86400;
    long long seconds = totalSeconds % 86400;
    if (seconds < 0) {
        seconds += 86400;
        days -= 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    return QDateTime(date, time, Qt::UTC);
}

double dateTimeToOleDate(const QDateTime& dateTime) {
    const qint64 days = QDate(1899, 12, 30).daysTo(dateTime.date());
    const int seconds = dateTime.time().msecsSinceStartOfDay() / 1000;
    return static_cast<double>(days) + seconds / kSecondsPerDay;
}

}  // namespace veltrane::spreadsheet::detail
