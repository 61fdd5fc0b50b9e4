#pragma once
// Helpers shared by the binder's source files.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/field.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace veltrane::framework::detail {

using dataset::DataType;

// Days since 1899-12-30 with the time of day as the fraction (the sheet's date numbers).
double dateTimeToNumber(const QDateTime& dt);
QDateTime numberToDateTime(double v);

// A date text with ".", "／", "\" and "、" as separators, normalised to "yyyy-mm-dd"; raises a
// conversion error for a text that is not a date.
QString normaliseDateText(const QString& text);
// The date of a date cell: its number, or its text read as a date. Raises for other texts.
QDate cellDate(const sheet::TCellGA& ga, int col, int row, int sheet);

bool isStringType(DataType t);   // string, memo, fixed char, wide string, wide memo
bool isIntegerType(DataType t);  // small integer, integer, word, large integer, auto-increment
bool isFloatType(DataType t);    // float, currency, BCD
bool isNumberShown(DataType t);  // shown as a number: the integer and float types (not auto-increment)
bool isDateOrTime(DataType t);

// A text field is set from text; others convert it. Empty text sets null.
void setFieldText(Field& f, const QString& text);

// The number of a cell that holds one (a number value or a formula result); nothing for texts.
bool cellHoldsNumber(const sheet::TCellGA& ga, int col, int row, int sheet, double* out);

// Applies a change packet strictly: every refused row is an error. The first server message
// (or the reconcile handler's abort) is raised as core::Error; the refused changes stay pending.
void applyStrict(ClientDataSet& ds);

// GBK length of a text (two bytes per Chinese character).
int gbkLength(const QString& text);

// A new GUID text with braces, upper-case.
QString newGuidText();

}  // namespace veltrane::framework::detail
