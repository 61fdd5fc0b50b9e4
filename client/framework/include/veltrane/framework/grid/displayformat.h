#pragma once
// Display formats of number columns, as the grids and trees show a value: "#0.000" (always three
// decimals), "#0.00", "#,##0.00" (thousands grouped by ","), "#0.###" (at most three decimals,
// trailing zeros dropped), "0" (a whole number). A "0" after the point is a decimal always shown,
// a "#" one shown only when it is not a trailing zero; a "," before the point groups the whole
// part by thousands. The value is rounded half away from zero on its shortest decimal text (so
// 2.675 shows as 2.68 under "#0.00"). Text before or after the digits is kept as it stands.

#include <QString>
#include <QVariant>

namespace veltrane::framework {

QString FormatFloat(const QString& format, double value);

// A cell's value as a column's display format writes it: a date or time by "yyyy-mm-dd",
// "yyyy-mm-dd hh:nn:ss" ("mm" the month, "nn" the minutes), anything else that reads as a number
// by FormatFloat. A null value is an empty text; a value that is neither stays as its text.
QString FormatDisplayValue(const QString& format, const QVariant& value);

}  // namespace veltrane::framework
