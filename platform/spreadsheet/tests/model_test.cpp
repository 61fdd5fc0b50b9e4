// The cell and sheet model, number formats and the two date systems.

#include <veltrane/spreadsheet/workbook.h>

#include "number_format.h"

#include <gtest/gtest.h>

#include <optional>

namespace veltrane::spreadsheet {
namespace {

// One number format code and the kind of date it shows; nullopt stands for a code that is not a
// date.
struct FormatCase {
    const char* code;
    std::optional<DateKind> kind;
};

class FormatCodeTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatCodeTest, TellsDatesFromNumbers) {
    EXPECT_EQ(detail::dateKindOfFormatCode(GetParam().code), GetParam().kind) << GetParam().code;
}

// Several codes hold date letters that must not count: the d in [Red] is part of a colour, and
// text in quotes is shown as it stands. The letter m depends on its neighbours, month in mmm-yy
// but minute in mm:ss, and brackets around h turn a time of day into elapsed time.
INSTANTIATE_TEST_SUITE_P(
    Codes, FormatCodeTest,
    ::testing::Values(FormatCase{"General", std::nullopt}, FormatCase{"0.00", std::nullopt},
                      FormatCase{"#,##0.00_);[Red](#,##0.00)", std::nullopt}, FormatCase{"0.00E+00", std::nullopt},
                      FormatCase{"@", std::nullopt}, FormatCase{"0\"吨\"", std::nullopt}, FormatCase{"\"合计:\"0.00", std::nullopt},
                      FormatCase{"[$-804]General", std::nullopt}, FormatCase{"yyyy\\-mm\\-dd", DateKind::Date},
                      FormatCase{"m/d/yy", DateKind::Date}, FormatCase{"yyyy\"年\"m\"月\"d\"日\"", DateKind::Date},
                      FormatCase{"mmm-yy", DateKind::Date}, FormatCase{"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", DateKind::Date},
                      FormatCase{"h:mm", DateKind::Time}, FormatCase{"mm:ss", DateKind::Time}, FormatCase{"[h]:mm:ss", DateKind::Elapsed},
                      FormatCase{"h:mm AM/PM", DateKind::Time}, FormatCase{"yyyy-mm-dd hh:mm:ss", DateKind::DateTime},
                      FormatCase{"YYYY-MM-DD HH:MM", DateKind::DateTime}, FormatCase{"[Red]yyyy/m/d;@", DateKind::Date}));

// Built-in formats are known by number alone, so they are looked up without a code. Plain numbers
// (0 and 4) and text (49) must give no date kind.
TEST(BuiltInFormats, IncludeTheChineseDateFormats) {
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(0), std::nullopt);
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(4), std::nullopt);
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(14), DateKind::Date);
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(20), DateKind::Time);
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(22), DateKind::DateTime);
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(31), DateKind::Date);  // yyyy"年"m"月"d"日"
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(32), DateKind::Time);  // h"时"mm"分"
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(58), DateKind::Date);
    EXPECT_EQ(detail::dateKindOfBuiltInFormat(49), std::nullopt);  // "@"
}

struct SerialCase {
    double serial;
    bool system1904;
    const char* shown;  // "" when the value is no date
};

class SerialTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialTest, LandsOnTheCalendarDay) {
    // The result counts days from 1899-12-30. The 1900 system includes a 29 February 1900 that
    // never existed, so serials before it move up by one: 1 becomes 2, while 61 stays 61. The 1904
    // system adds 1462, which takes 43904 to 45366.
    const auto ole = detail::serialToOleDate(GetParam().serial, GetParam().system1904);
    // Returns before the value is read, since an empty optional must not be dereferenced.
    if (*GetParam().shown == '\0') {
        EXPECT_FALSE(ole.has_value());
        return;
    }
    ASSERT_TRUE(ole.has_value());
    EXPECT_EQ(Cell::date(*ole, DateKind::DateTime).displayText(), QString::fromUtf8(GetParam().shown));
}

// The table holds both sides of the missing leap day (59 and 61), the last valid day (2958465)
// with the first one past it, and a negative serial. 45366.99999999 is less than a millisecond
// short of midnight, so rounding to whole seconds must carry into the next day.
INSTANTIATE_TEST_SUITE_P(Systems, SerialTest,
                         ::testing::Values(SerialCase{1, false, "1900-01-01 00:00:00"}, SerialCase{59, false, "1900-02-28 00:00:00"},
                                           SerialCase{61, false, "1900-03-01 00:00:00"}, SerialCase{45366, false, "2024-03-15 00:00:00"},
                                           SerialCase{45366.75, false, "2024-03-15 18:00:00"},
                                           SerialCase{36161.3541666667, false, "1999-01-01 08:30:00"},
                                           SerialCase{45366.99999999, false, "2024-03-16 00:00:00"},
                                           SerialCase{0, true, "1904-01-01 00:00:00"}, SerialCase{43904, true, "2024-03-15 00:00:00"},
                                           SerialCase{2958465, false, "9999-12-31 00:00:00"}, SerialCase{2958466, false, ""},
                                           SerialCase{-1, false, ""}));

TEST(CellText, NumbersReadBackAsTheSameNumber) {
    EXPECT_EQ(Cell::number(4200.75).displayText(), "4200.75");
    EXPECT_EQ(Cell::number(-1.25).displayText(), "-1.25");
    // Negative zero must lose its sign.
    EXPECT_EQ(Cell::number(-0.0).displayText(), "0");
    // The sum is stored as 0.30000000000000004; the text has to round that noise away.
    EXPECT_EQ(Cell::number(0.1 + 0.2).displayText(), "0.3");
    EXPECT_EQ(Cell::number(123456789012).displayText(), "123456789012");
    // Large values switch to an exponent, while the twelve digits above are written out in full.
    EXPECT_EQ(Cell::number(1e16).displayText(), "1e+16");
    EXPECT_EQ(Cell::number(0.000125).displayText(), "0.000125");
    EXPECT_EQ(Cell::boolean(true).displayText(), "TRUE");
    EXPECT_EQ(Cell::error("#DIV/0!").displayText(), "#DIV/0!");
    // Half a day is noon, and the Time kind leaves the date part out.
    EXPECT_EQ(Cell::date(0.5, DateKind::Time).displayText(), "12:00:00");
    EXPECT_EQ(Cell::date(45366, DateKind::Date).dateTime(), QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(Cell::text("").isEmpty());
}

TEST(SheetModel, FindsCellsByRowAndColumnAndKeepsTheLastOfTwo) {
    // The input is out of order on purpose, names row 3 column 2 twice and has an empty cell at
    // the far right.
    Sheet sheet(QStringLiteral("清单"),
                {{3, 2, Cell::text("b")}, {1, 5, Cell::number(5)}, {1, 1, Cell::text("a")}, {3, 2, Cell::text("b2")}, {2, 9, Cell()}});
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_EQ(sheet.columnCount(), 5);  // the empty cell at column 9 does not count
    EXPECT_EQ(sheet.text(1, 1), "a");
    EXPECT_EQ(sheet.cell(1, 5).value(), 5);
    EXPECT_EQ(sheet.text(3, 2), "b2");
    // A gap inside the sheet and a position outside it both read as an empty cell; 0 is outside
    // because counting starts at 1.
    EXPECT_TRUE(sheet.cell(2, 2).isEmpty());
    EXPECT_TRUE(sheet.cell(0, 0).isEmpty());
    EXPECT_TRUE(sheet.cell(99, 1).isEmpty());
    // The row is filled up with empty strings to the sheet's width of 5.
    EXPECT_EQ(sheet.rowTexts(1), (QStringList{"a", "", "", "", "5"}));
    // Five cells went in: the duplicate replaced one and the empty one was dropped. The rest are
    // ordered by row, then column: (1,1), (1,5), (3,2).
    ASSERT_EQ(sheet.cells().size(), 3u);
    EXPECT_EQ(sheet.cells()[0].row, 1);
    EXPECT_EQ(sheet.cells()[1].column, 5);
}

}  // namespace
}  // namespace veltrane::spreadsheet
