/*
 * Converts between QDateTime and a count of days since 30 December 1899, and compares text without
 * regard to the case of ASCII letters.
 */
#include "veltrane/remoting/types.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace veltrane::remoting {

namespace {
constexpr qint64 kMsPerDay = 86400000;
const QDate kEpoch(1899, 12, 30);

unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

TDateTime toDateTime(const QDateTime& dateTime) {
    // Noon on 29 December 1899 has days -1 and fraction 0.5, which gives -1.5; noon on the 31st
    // gives 1.5.
    qint64 days = kEpoch.daysTo(dateTime.date());
    double fraction = static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the day count runs backwards and the fraction is still the time of day.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime fromDateTime(TDateTime value) {
    // Truncation goes towards zero, so -1.5 splits into day -1 and, without its sign, half a day:
    // noon on the 29th again.
    double days = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - days) * kMsPerDay);
    if (ms >= kMsPerDay) {  // rounding reached midnight of the next calendar day
        ms -= kMsPerDay;
        days += 1;
    }
    QDate date = kEpoch.addDays(static_cast<qint64>(days));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// Bytes above 127 compare unchanged and unsigned. A prefix sorts first, so "ab" against "ABC"
// gives -1.
int compareText(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = upper(static_cast<unsigned char>(a[i]));
        unsigned char y = upper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace veltrane::remoting
