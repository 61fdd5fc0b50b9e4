/*
 * Turns loosely written date and time text into QDateTime values and writes them back in one fixed
 * layout, with the time left out when it reads 00:00:00. The reading helpers share a position
 * passed by reference: each moves it past what it took, and the caller then tests the character
 * found there. canonicalDateText joins both directions, trying a shortcut for text already in the
 * fixed layout before it parses and formats. Nothing is kept between calls.
 */
#include "veltrane/server/datetime.h"

#include <cctype>
#include <vector>

namespace veltrane::server {
namespace {

// Reads up to maxDigits digits at p; -1 when there is none.
int readNumber(std::string_view s, std::size_t& p, int maxDigits) {
    // The digit limit also keeps n within an int, as callers ask for nine digits at most. Surplus
    // digits stay unread, so the caller's next separator or end test meets them.
    int n = 0, digits = 0;
    while (p < s.size() && digits < maxDigits && std::isdigit(static_cast<unsigned char>(s[p]))) {
        n = n * 10 + (s[p] - '0');
        ++p;
        ++digits;
    }
    return digits ? n : -1;
}

bool readTime(std::string_view s, std::size_t& p, QTime& out) {
    int h = readNumber(s, p, 2);
    if (h < 0 || p >= s.size() || s[p] != ':') return false;
    ++p;
    int m = readNumber(s, p, 2);
    if (m < 0) return false;
    int sec = 0, ms = 0;
    if (p < s.size() && s[p] == ':') {
        ++p;
        sec = readNumber(s, p, 2);
        if (sec < 0) return false;
        if (p < s.size() && s[p] == '.') {
            ++p;
            std::size_t start = p;
            int frac = readNumber(s, p, 9);
            if (frac < 0) return false;
            std::size_t digits = p - start;
            ms = frac;
            // Scales by the digits as written, so leading zeros count: ".05" gives 5 with two
            // digits, hence 50 ms, while ".123456" is cut to 123 ms.
            for (; digits > 3; --digits) ms /= 10;
            for (; digits < 3; ++digits) ms *= 10;
        }
    }
    if (p < s.size()) {  // "AM"/"PM" are not written by the client; anything else is no time
        return false;
    }
    // The range check is left to QTime: 24:00 or 10:60 is read up to here and then refused.
    out = QTime(h, m, sec, ms);
    return out.isValid();
}

}  // namespace

std::optional<QDateTime> parseDateTime(std::string_view text) {
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return std::nullopt;
    std::size_t e = text.find_last_not_of(" \t\r\n");
    std::string_view s = text.substr(b, e - b + 1);
    std::size_t p = 0;

    // A time alone.
    std::size_t colon = s.find(':');
    std::size_t dash = s.find_first_of("-/.");
    // A colon ahead of any date separator marks a bare time. The dot counts as a separator too,
    // but in "12:30:15.250" it comes after the first colon.
    if (colon != std::string_view::npos && (dash == std::string_view::npos || dash > colon)) {
        QTime t;
        if (!readTime(s, p, t)) return std::nullopt;
        // UTC has no clock changes, so no time of day can fall into a gap.
        return QDateTime(QDate(1900, 1, 1), t, Qt::UTC);
    }

    int y, m, d;
    // Eight digits without separators are split by width: "20240305" gives 2024, 3 and 5. When s
    // holds digits only, the search returns npos, which also passes the >= 8 test.
    if (s.size() >= 8 && s.find_first_not_of("0123456789") >= 8 && (s.size() == 8 || s[8] == ' ' || s[8] == 'T')) {
        y = readNumber(s, p, 4);
        m = readNumber(s, p, 2);
        d = readNumber(s, p, 2);
    } else {
        y = readNumber(s, p, 4);
        if (y < 0 || p >= s.size() || (s[p] != '-' && s[p] != '/' && s[p] != '.')) return std::nullopt;
        // The second separator must repeat the first: "2024/3/5" is read, "2024-3/5" is refused.
        char sep = s[p++];
        m = readNumber(s, p, 2);
        if (m < 0 || p >= s.size() || s[p] != sep) return std::nullopt;
        ++p;
        d = readNumber(s, p, 2);
    }
    if (y < 1 || m < 0 || d < 0) return std::nullopt;
    QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    QTime time(0, 0);
    if (p < s.size()) {
        if (s[p] != ' ' && s[p] != 'T') return std::nullopt;
        while (p < s.size() && (s[p] == ' ' || s[p] == 'T')) ++p;
        if (!readTime(s, p, time)) return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

namespace {

void putDigits(char* p, int v, int n) {
    // Fills from the right, so 7 in two places becomes "07". A value too wide would lose its
    // leading digits, hence the year check before putDate.
    for (int i = n - 1; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
}

// "yyyy-MM-dd" of a valid date of the years 1 to 9999 into p (10 bytes).
void putDate(char* p, int y, int m, int d) {
    putDigits(p, y, 4);
    p[4] = '-';
    putDigits(p + 5, m, 2);
    p[7] = '-';
    putDigits(p + 8, d, 2);
}

bool fourDigitYear(const QDate& d) { return d.isValid() && d.year() >= 1 && d.year() <= 9999; }

// The digits at p..p+n as a number; -1 when one is no digit.
int digitsAt(std::string_view s, std::size_t p, std::size_t n) {
    // Does no bounds check; canonicalLayout tests the length before it calls this.
    int v = 0;
    for (std::size_t i = p; i < p + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// A text laid out as the canonical form already is ("yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss") with a
// valid date and time: its canonical text, read without the parser (whose reading it equals).
std::optional<std::string> canonicalLayout(std::string_view s) {
    if (s.size() != 10 && s.size() != 19) return std::nullopt;
    if (s[4] != '-' || s[7] != '-') return std::nullopt;
    const int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    if (y < 1 || m < 0 || d < 0 || !QDate::isValid(y, m, d)) return std::nullopt;
    if (s.size() == 10) return std::string(s);
    if (s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
    const int hh = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), ss = digitsAt(s, 17, 2);
    if (hh < 0 || mi < 0 || ss < 0 || hh > 23 || mi > 59 || ss > 59) return std::nullopt;
    // Midnight drops the time just as formatDateTime does, so the shortcut and the full route give
    // the same text.
    if (hh == 0 && mi == 0 && ss == 0) return std::string(s.substr(0, 10));
    return std::string(s);
}

}  // namespace

std::string formatDate(const QDate& d) {
    if (!fourDigitYear(d)) return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    std::string out(10, '0');
    putDate(out.data(), y, m, day);
    return out;
}

std::string formatDateTime(const QDate& d, const QTime& t) {
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return formatDate(d);
    // An invalid QTime reports its hour as -1, so it passes the midnight test above and has to be
    // caught here.
    if (!fourDigitYear(d) || !t.isValid()) return QDateTime(d, t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    std::string out(19, '0');
    putDate(out.data(), y, m, day);
    out[10] = ' ';
    putDigits(out.data() + 11, t.hour(), 2);
    out[13] = ':';
    putDigits(out.data() + 14, t.minute(), 2);
    out[16] = ':';
    putDigits(out.data() + 17, t.second(), 2);
    return out;
}

std::string formatDateTime(const QDateTime& dt) {
    if (!dt.isValid()) {
        QTime t = dt.time();
        if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return formatDate(dt.date());
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    }
    return formatDateTime(dt.date(), dt.time());
}

std::optional<std::string> canonicalDateText(std::string_view text) {
    if (auto fast = canonicalLayout(text)) return fast;
    // Reached by looser spellings: " 2024/3/5 " becomes "2024-03-05", and "10:30" becomes
    // "1900-01-01 10:30:00".
    auto dt = parseDateTime(text);
    if (!dt) return std::nullopt;
    return formatDateTime(*dt);
}

}  // namespace veltrane::server
