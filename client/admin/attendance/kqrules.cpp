/*
 * Works out day marks, hours and the statistics call from plain values, without touching a window,
 * dataset or session, so kqstats can use the same rules for its grid and its report.
 */
#include "kqrules.h"

#include "veltrane/core/helpers/sqltext.h"

#include <cmath>

namespace veltrane::admin {

namespace {
// Drops the seconds: with a morning end of 08:30, a punch at 08:30:45 is still on time and
// 08:31:00 is late.
QTime minuteOf(const QTime& t) { return QTime(t.hour(), t.minute()); }
}  // namespace

QString AttendanceMark(const QDateTime& first, const QDateTime& last, const QDateTime& serverNow, QTime morningEnd, QTime afternoonStart) {
    const QTime t1 = minuteOf(first.time());
    const bool late = t1 > minuteOf(morningEnd);
    // An invalid last punch counts as early, but the check for today below comes first and can
    // still answer "到" or "迟".
    const bool early = !last.isValid() || minuteOf(last.time()) < minuteOf(afternoonStart);
    // a day not over yet: leaving early is not judged before the afternoon window starts
    if (first.date() == serverNow.date() && minuteOf(serverNow.time()) < minuteOf(afternoonStart))
        return late ? QStringLiteral("迟") : QStringLiteral("到");
    if (late && early) return QStringLiteral("T");
    if (late) return QStringLiteral("迟");
    if (early) return QStringLiteral("退");
    return QStringLiteral("√");
}

std::optional<double> WorkHours(const QDateTime& first, const QDateTime& last) {
    if (!first.isValid() || !last.isValid()) return std::nullopt;
    // From 08:00 to 17:20 are 33600 seconds, 9.333 hours, which rounds to 9.3.
    const double hours = static_cast<double>(first.secsTo(last)) / 3600.0;
    return std::round(hours * 10.0) / 10.0;
}

bool SameMonth(const QDate& a, const QDate& b) { return a.year() * 100 + a.month() == b.year() * 100 + b.month(); }

QTime TimeOfText(const QString& text) {
    const QString t = text.trimmed();
    // The whole text has to fit a format, so "08:30:15" fails without seconds and matches a later
    // one.
    for (const char* format : {"H:mm", "H:mm:ss", "HH:mm", "HH:mm:ss"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid()) return time;
    }
    return {};
}

QString KQInfoSql(const QString& comId, const QString& projId, const QString& teamId, const QString& from, const QString& to,
                  const QString& name, int mode) {
    using core::QuotedStr;
    // The arguments go by position; the blanks and zeros hold their places.
    return QStringLiteral("exec GetKQInfo ") + QuotedStr(comId) + QLatin1Char(',') + QuotedStr(projId) + QStringLiteral(",'',") +
           QuotedStr(teamId) + QStringLiteral(",0,0,'',") + QuotedStr(from) + QLatin1Char(',') + QuotedStr(to) + QLatin1Char(',') +
           QuotedStr(name) + QLatin1Char(',') + QString::number(mode);
}

}  // namespace veltrane::admin
