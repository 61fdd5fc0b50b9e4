#pragma once
// Dates in the database are text in one canonical form, so that text order is time order and a
// date written in SQL as "yyyy-MM-dd" compares equal to the stored midnight of that day:
//   "yyyy-MM-dd"            when the time of day is exactly 00:00:00
//   "yyyy-MM-dd hh:mm:ss"   otherwise (seconds precision, local wall-clock time, no zone)
// Milliseconds are dropped when a value is stored.

#include <QDateTime>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::server {

// Reads the date forms the client and SQL Server accept: "yyyy-M-d", "yyyy/M/d", "yyyy.M.d",
// "yyyyMMdd", each optionally followed by " h:m[:s[.fff]]" (or "T" before the time), and a time
// alone ("hh:mm[:ss]", on 1900-01-01). Surrounding blanks are ignored. nullopt when it is no date.
std::optional<QDateTime> parseDateTime(std::string_view text);

// The canonical text of a date-time (its date and time as given; the zone is ignored).
std::string formatDateTime(const QDateTime& dt);
std::string formatDateTime(const QDate& d, const QTime& t);
// The canonical text of a date alone ("yyyy-MM-dd").
std::string formatDate(const QDate& d);

// The canonical form of a date text, or nullopt when it is no date.
std::optional<std::string> canonicalDateText(std::string_view text);

}  // namespace veltrane::server
