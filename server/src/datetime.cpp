#include "veltrane/server/datetime.h"

#include <cctype>
#include <vector>

namespace veltrane::server {
namespace {

// Reads up to maxDigits digits at p; -1 when there is none.
int readNumber(std::string_view s, std::size_t& p, int maxDigits) {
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
            for (; digits > 3; --digits) ms /= 10;
            for (; digits < 3; ++digits) ms *= 10;
        }
    }
    if (p < s.size()) {  // "AM"/"PM" are not written by the client; anything else is no time
        return false;
    }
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
    if (colon != std::string_view::npos && (dash == std::string_view::npos || dash > colon)) {
        QTime t;
        if (!readTime(s, p, t)) return std::nullopt;
        return QDateTime(QDate(1900, 1, 1), t, Qt::UTC);
    }

    int y, m, d;
    if (s.size() >= 8 && s.find_first_not_of("0123456789") >= 8 && (s.size() == 8 || s[8] == ' ' || s[8] == 'T')) {
        y = readNumber(s, p, 4);
        m = readNumber(s, p, 2);
        d = readNumber(s, p, 2);
    } else {
        y = readNumber(s, p, 4);
        if (y < 0 || p >= s.size() || (s[p] != '-' && s[p] != '/' && s[p] != '.')) return std::nullopt;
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

std::string formatDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

std::string formatDateTime(const QDateTime& dt) {
    QTime t = dt.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return formatDate(dt.date());
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
}

std::optional<std::string> canonicalDateText(std::string_view text) {
    auto dt = parseDateTime(text);
    if (!dt) return std::nullopt;
    return formatDateTime(*dt);
}

}  // namespace veltrane::server
