// Display formats of number columns: the text a grid or tree shows for a value.
#include "veltrane/framework/grid/displayformat.h"

#include <QDateTime>
#include <gtest/gtest.h>

using veltrane::framework::FormatDisplayValue;
using veltrane::framework::FormatFloat;

namespace {

// Compares the exact text that number and date formats give. The first table calls FormatFloat
// directly and covers rounding, digit groups, optional digits and text after the number. The
// second goes through FormatDisplayValue, where the kind of the value and the format together
// decide whether a date, a number or the plain text is shown.
struct FormatCase {
    const char* format;
    double value;
    const char* shown;
};

class DisplayFormat : public ::testing::TestWithParam<FormatCase> {};

// The cases carry no names, so a failure prints the format and the value to find its row.
TEST_P(DisplayFormat, ShowsTheValueAsTheFormatSays) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.shown)) << c.format << " " << c.value;
}

// Halves round away from zero on the decimal value as written: 1.005 gives 1.01 although the
// nearest double lies just below it, and -2.5 gives -3. A result that rounds to zero loses its
// sign, so -0.001 shows 0.00. With "#0.###" unused places vanish, and for 3 the point as well.
INSTANTIATE_TEST_SUITE_P(
    Formats, DisplayFormat,
    ::testing::Values(FormatCase{"#0.000", 4, "4.000"}, FormatCase{"#0.000", 0.5, "0.500"}, FormatCase{"#0.000", 1.23456, "1.235"},
                      FormatCase{"#0.000", 0, "0.000"}, FormatCase{"#0.00", 2361, "2361.00"}, FormatCase{"#0.00", 2.675, "2.68"},
                      FormatCase{"#0.00", 1.005, "1.01"}, FormatCase{"#0.00", -1.005, "-1.01"}, FormatCase{"#0.00", -0.001, "0.00"},
                      FormatCase{"#0.00", 9.999, "10.00"}, FormatCase{"#0.00", 1234567.891, "1234567.89"},
                      FormatCase{"#,##0.00", 1234567.891, "1,234,567.89"}, FormatCase{"#,##0.00", 999.5, "999.50"},
                      FormatCase{"#,##0.00", -1234.5, "-1,234.50"}, FormatCase{"#0.###", 2.5, "2.5"}, FormatCase{"#0.###", 3, "3"},
                      FormatCase{"#0.###", 0.12345, "0.123"}, FormatCase{"0", 2.5, "3"}, FormatCase{"0", -2.5, "-3"},
                      FormatCase{"#0.00元", 12, "12.00元"}, FormatCase{"#0.00％", 12.5, "12.50％"}, FormatCase{"#0.0000", 0.0001, "0.0001"},
                      FormatCase{"#0.00", 1e-7, "0.00"}));

// A cell's value: dates by their format, numbers (also as text) by FormatFloat, nothing for null.
TEST(DisplayFormatOfValues, DatesNumbersAndNull) {
    struct Case {
        const char* format;
        QVariant value;
        const char* text;
    };
    // Text that reads as a number is formatted like one, other text passes unchanged. In date
    // formats mm is the month and nn the minute: 1 March 14:05 gives 03 and 05. ISO text is read
    // as a date too.
    const Case cases[] = {
        {"#,##0.00", 86000000.0, "86,000,000.00"},
        {"#,##0.00", QStringLiteral("1234.5"), "1,234.50"},
        {"#,##0.00", QVariant(), ""},
        {"#,##0.00", QStringLiteral("n/a"), "n/a"},
        {"yyyy-mm-dd", QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9)), "2024-03-01"},
        {"yyyy-mm-dd", QDate(2024, 12, 31), "2024-12-31"},
        {"yyyy-mm-dd hh:nn:ss", QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9)), "2024-03-01 14:05:09"},
        {"yyyy-mm-dd", QStringLiteral("2024-02-15T00:00:00"), "2024-02-15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDisplayValue(QString::fromLatin1(c.format), c.value), QString::fromUtf8(c.text)) << c.format;
}

}  // namespace
