#pragma once
// Number formats: which of them show a value as a date or a time, and the date systems of the two file formats.

#include <veltrane/spreadsheet/workbook.h>

#include <optional>
#include <string_view>

namespace veltrane::spreadsheet::detail {

// The kind of date a number format shows, or nothing when it shows a plain number (or text).
std::optional<DateKind> dateKindOfFormatCode(std::string_view code);
// The same for the built-in formats that a file names only by number (0..163), including the ones a Chinese
// spreadsheet application numbers 27..36 and 50..58.
std::optional<DateKind> dateKindOfBuiltInFormat(int id);

// A cell value in the workbook's own date system to an OLE date (days since 1899-12-30). Nothing when the value is
// no date the spreadsheet application can show (negative, or past the year 9999); the cell then stays a number.
std::optional<double> serialToOleDate(double serial, bool system1904);

// A number cell shown through a date format of `kind`: a Date cell holding the OLE date, or for a duration the days
// elapsed as they are. Nothing when the value is no date the spreadsheet application can show.
std::optional<Cell> dateCell(double serial, DateKind kind, bool system1904);

// An OLE date to calendar date and time (seconds rounded); used by Cell and by the .xls reader.
QDateTime oleDateToDateTime(double oleDate);
double dateTimeToOleDate(const QDateTime& dateTime);

}  // namespace veltrane::spreadsheet::detail
