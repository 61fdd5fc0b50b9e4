#pragma once
// The rules of the attendance windows that need no window: the day mark of a person's first and
// last punch, the hours between them, and the call of the server's punch statistics.
//
// Day marks: "√" present, "迟" first punch after the end of the morning window, "退" last punch
// before the start of the afternoon window, "T" both, "到" arrived on a day that is not over yet
// (the server's clock before the afternoon window). Times are compared in hours and minutes: the
// seconds of a punch do not count.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace veltrane::admin {

// The mark of a day whose first punch is `first` and last punch `last` (invalid when the day has
// one punch only: it counts as leaving early), with the server's time `serverNow`.
QString AttendanceMark(const QDateTime& first, const QDateTime& last, const QDateTime& serverNow, QTime morningEnd, QTime afternoonStart);

// Hours from the first to the last punch with one decimal ("##.0"); none when either is missing.
std::optional<double> WorkHours(const QDateTime& first, const QDateTime& last);

// The two dates lie in one month of one year.
bool SameMonth(const QDate& a, const QDate& b);

// A time box's text ("5:00", "23:50", "08:30:15") as a time; invalid when it is none.
QTime TimeOfText(const QString& text);

// "exec GetKQInfo ..." with the eleven arguments; `from` and `to` are "" (no range) or the range's
// texts. Every text is quoted.
QString KQInfoSql(const QString& comId, const QString& projId, const QString& teamId, const QString& from, const QString& to,
                  const QString& name, int mode);

}  // namespace veltrane::admin
