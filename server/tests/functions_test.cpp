// The functions the client sends, run through the dialect layer against the demo database:
// each expression's result as SQL Server gives it.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/query.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// One demo database serves all the tests of this file: it is opened by whichever test asks first
// and then reused. This works in any test order because each statement run here is a select. A
// case that writes would change what later cases see and would need a database of its own.
Database& db() {
    // The static is initialised once, on the first call. Should opening the database throw, the
    // static stays uninitialised and the next call tries again.
    static std::unique_ptr<Database> d = [] {
        auto x = openDemoDatabase();
        // The clock is fixed before any statement runs, so the getdate() cases do not depend on
        // the day of the run: from 29 February 2024 to '2024-03-10' is 10 days. The 250
        // milliseconds do not appear in the expected text "2024-02-29 13:45:30".
        x->setClock([] { return QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 250)); });
        return x;
    }();
    return *d;
}

// A case holds only pointers to string literals, which live as long as the program, so googletest
// may copy it freely. Building the list of cases therefore does not open the database.
struct Expr {
    const char* name;
    // Where the statement gives several rows, the first one counts: OrderByIgnoresCase sorts the
    // users in descending order and expects "zhangsan" alone.
    const char* select;  // a whole SELECT yielding one value
    // The comparison is exact, blanks included: str(2019) is padded to the default width of ten,
    // so six blanks stand before the four digits. A select yielding the text 'NULL' could not be
    // told from a real null.
    const char* result;  // valueText of the value; "NULL" for NULL
};

// googletest finds this operator through the parameter's namespace and prints the case's name in
// its messages; without it the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const Expr& e) { return os << e.name; }

// Null is tested first so that it compares as a word of its own and cannot pass for an empty
// string. Dates at midnight are expected without a time, as in "2023-03-01", while 30 hours after
// '2024-03-01' gives "2024-03-02 06:00:00".
std::string shown(const Value& v) { return isNull(v) ? "NULL" : valueText(v); }

}  // namespace

class Function : public testing::TestWithParam<Expr> {};

// The body runs once per case. The translated SQL after the comparison is worked out only when the
// comparison fails, to show whether the translation or the evaluation went wrong.
TEST_P(Function, GivesSqlServersResult) {
    const Expr& e = GetParam();
    EXPECT_EQ(shown(lookupValue(db(), e.select)), e.result) << translateStatement(e.select, &db()).sql;
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits or underscores. Some results need working out: substring from 0 with
// length 2 covers positions 0 and 1, and only position 1 exists, giving "a"; a week is counted
// from Saturday 2 March to Sunday 3 March 2024; 2.675 lies slightly below its decimal value as a
// binary double, yet must round to 2.68. Cases reading base001, base002 or sys001 depend on the
// demo rows, so changing those rows can change the expected counts.
INSTANTIATE_TEST_SUITE_P(
    Client, Function,
    testing::Values(
        Expr{"IsnullNull", "select isnull(null, 'x')", "x"},
        Expr{"IsnullValue", "select isnull(ComSimName, '') from base001 where ComID = '01'", "示范集团"},
        Expr{"LenIgnoresTrailingBlanks", "select len('ab  ')", "2"},
        Expr{"LenCountsCharacters", "select len(ComName) from base001 where ComID = '01'", "10"},
        Expr{"LenOfNumber", "select len(12345)", "5"}, Expr{"LenNull", "select len(null)", "NULL"},
        Expr{"GetpyInitials", "select dbo.getpy('中国建筑')", "ZGJZ"},
        Expr{"GetpyKeepsLettersAndDigits", "select getpy('C30混凝土')", "C30HNT"},
        Expr{"GetpyInWhere", "select count(*) from (select '螺纹钢' as n) where dbo.getpy(n) like '%LWG%'", "1"},
        Expr{"GetpyNull", "select getpy(null)", "NULL"}, Expr{"Substring", "select substring('abcdef', 2, 3)", "bcd"},
        Expr{"SubstringBeforeStart", "select substring('abcdef', 0, 2)", "a"},
        Expr{"SubstringPastEnd", "select substring('abc', 3, 10)", "c"},
        Expr{"SubstringChinese", "select substring(ComName, 3, 2) from base001 where ComID = '01'", "建设"},
        Expr{"SubstringOfColumnInOrder", "select SUBSTRING(RepSet,1,1) from (select '123' as RepSet)", "1"},
        Expr{"CharindexIgnoresCase", "select charindex('B', 'abcb')", "2"}, Expr{"CharindexFrom", "select charindex('b', 'abcb', 3)", "4"},
        Expr{"CharindexMissing", "select charindex('z', 'abc')", "0"}, Expr{"StrDefaultWidth", "select str(2019)", "      2019"},
        Expr{"StrWithDecimals", "select str(3.14159, 6, 2)", "  3.14"}, Expr{"StrTooWide", "select str(123456, 3)", "***"},
        Expr{"StrConcatenated", "select str(2019)+'年'", "      2019年"}, Expr{"Mid", "select mid('abcdef', 2, 3)", "bcd"},
        Expr{"MidToEnd", "select mid('abcdef', 4)", "def"}, Expr{"Left", "select left('abcdef', 2)", "ab"},
        Expr{"RightChinese", "select right('示范建设', 2)", "建设"}, Expr{"LeftLongerThanText", "select left('ab', 5)", "ab"},
        Expr{"Trims", "select '[' + ltrim('  a  ') + '|' + rtrim('  a  ') + ']'", "[a  |  a]"},
        Expr{"UpperLower", "select upper('aB') + lower('aB')", "ABab"},
        Expr{"YearMonthDay", "select year('2023-03-15') * 10000 + month('2023-03-15') * 100 + day('2023-03-15 10:00:00')", "20230315"},
        Expr{"YearOfColumn", "select year(BeginTime) from base002 where ProjID = '01001G'", "2023"},
        Expr{"ReplaceIgnoresCase", "select replace('Abcabc', 'B', 'x')", "Axcaxc"},
        Expr{"ReplaceEmptyFind", "select replace('abc', '', 'x')", "abc"}, Expr{"RoundHalfAwayFromZero", "select round(2.675, 2)", "2.68"},
        Expr{"RoundNegative", "select round(-2.5, 0)", "-3"}, Expr{"RoundTens", "select round(1250, -2)", "1300"},
        Expr{"RoundTruncates", "select round(2.679, 2, 1)", "2.67"}, Expr{"CeilingFloor", "select ceiling(1.2) * 10 + floor(-1.2)", "18"},
        Expr{"ConvertStyle23", "select convert(varchar(100), BeginTime, 23) from base002 where ProjID = '01001G'", "2023-03-01"},
        Expr{"ConvertStyle120", "select convert(varchar(20), '2023-03-01 08:05:09', 120)", "2023-03-01 08:05:09"},
        Expr{"ConvertStyle112", "select convert(varchar(8), '2023-03-01', 112)", "20230301"},
        Expr{"ConvertStyle111", "select convert(varchar(10), '2023-03-01', 111)", "2023/03/01"},
        Expr{"ConvertTruncatesText", "select convert(varchar(3), 'abcdef')", "abc"},
        Expr{"ConvertToInt", "select convert(int, ' 12 ') + 1", "13"}, Expr{"ConvertFloatToInt", "select convert(int, 12.9)", "12"},
        Expr{"ConvertToDatetime", "select convert(datetime, '2023/3/1')", "2023-03-01"},
        Expr{"ConvertToDate", "select convert(date, '2023-03-01 10:20:30')", "2023-03-01"},
        Expr{"CastToVarchar", "select cast(2019*100+7 as varchar(6))", "201907"},
        Expr{"CastToDecimal", "select cast(10.0/3 as decimal(18,2))", "3.33"}, Expr{"CastToBit", "select cast('true' as bit)", "1"},
        Expr{"DateaddMonthEnd", "select dateadd(month, 1, '2024-01-31')", "2024-02-29"},
        Expr{"DateaddDays", "select dateadd(dd, -1, '2024-03-01')", "2024-02-29"},
        Expr{"DateaddHours", "select dateadd(hh, 30, '2024-03-01')", "2024-03-02 06:00:00"},
        Expr{"DateaddYearLeapDay", "select dateadd(yy, 1, '2024-02-29')", "2025-02-28"},
        Expr{"DatediffDays", "select datediff(day, '2024-02-28 23:59:59', '2024-03-01 00:00:01')", "2"},
        Expr{"DatediffMonths", "select datediff(month, '2023-12-31', '2024-01-01')", "1"},
        Expr{"DatediffYears", "select datediff(year, '2023-12-31', '2024-01-01')", "1"},
        Expr{"DatediffWeeksCountSundays", "select datediff(week, '2024-03-02', '2024-03-03')", "1"},
        Expr{"DatediffHours", "select datediff(hour, '2024-03-01 10:59:00', '2024-03-01 11:00:00')", "1"},
        Expr{"DatepartWeekday", "select datepart(dw, '2024-03-03')", "1"},
        Expr{"DatepartQuarter", "select datepart(qq, '2024-08-01')", "3"}, Expr{"Getdate", "select getdate()", "2024-02-29 13:45:30"},
        Expr{"GetdateArithmetic", "select datediff(day, getdate(), '2024-03-10')", "10"},
        Expr{"DatePlusNumber", "select BeginTime + 1 from base002 where ProjID = '01001G'", "2023-03-02"},
        Expr{"NewidIsGuidText", "select len(newid()) * 100 + charindex('-', newid())", "3609"},
        Expr{"PlusTextColumns", "select ComID + ProjID from base002 where ProjID = '01001G001P'", "0101001G001P"},
        Expr{"PlusNumericText", "select '5' + 3", "8"}, Expr{"PlusTextNull", "select 'a' + null", "NULL"},
        Expr{"PlusUnknownKindsAtRunTime", "select x + y from (select 'a' as x, 'b' as y)", "ab"},
        Expr{"PlusUnknownNumbersAtRunTime", "select x + y from (select 2 as x, 3.5 as y)", "5.5"},
        Expr{"LikeIgnoresCase", "select count(*) from sys001 where UserID like 'ADM%'", "1"},
        Expr{"LikeUnderscore", "select count(*) from base002 where ProjID like '01001G00_P'", "2"},
        Expr{"LikeSet", "select count(*) from base002 where ProjID like '0100[12]G'", "2"},
        Expr{"LikeNegatedSet", "select count(*) from base002 where ProjID like '0100[^1]G'", "1"},
        Expr{"LikeChinese", "select count(*) from base002 where ProjName like '%大厦%'", "1"},
        Expr{"LikeEscape", "select count(*) from (select 'a%b' as t) where t like 'a!%b' escape '!'", "1"},
        Expr{"EqualityIgnoresCase", "select count(*) from sys001 where UserID = 'ADMIN'", "1"},
        Expr{"InIgnoresCase", "select count(*) from sys001 where UserID in ('admin', 'ZHANGSAN')", "2"},
        Expr{"OrderByIgnoresCase", "select UserID from sys001 order by UserID desc", "zhangsan"},
        Expr{"DateComparedWithDayLiteral", "select count(*) from base002 where BeginTime <= '2023-03-01' and BeginTime >= '2023-03-01'",
             "1"},
        Expr{"DateComparedWithMidnightLiteral", "select count(*) from base002 where BeginTime = '2023-03-01 00:00:00'", "1"},
        Expr{"BooleanComparedWithText", "select count(*) from base002 where IsLock = 'False'", "7"}),
    [](const testing::TestParamInfo<Expr>& info) { return std::string(info.param.name); });

struct FailingExpr {
    const char* name;
    const char* select;
    // A fragment the error text must contain, matched with case, so it may leave out the parts
    // that vary.
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const FailingExpr& e) { return os << e.name; }

// A separate fixture is needed because a parameterised suite has one parameter type.
class FunctionError : public testing::TestWithParam<FailingExpr> {};

// The exception is caught by hand because its message is checked as well as its type. An exception
// of another type leaves the body and googletest reports it as a failure.
TEST_P(FunctionError, FailsAsSqlServerDoes) {
    const FailingExpr& e = GetParam();
    try {
        lookupValue(db(), e.select);
        // Reached only if the statement succeeded, which is the failure here.
        FAIL() << e.select;
    } catch (const SqlError& err) {
        EXPECT_NE(std::string(err.what()).find(e.message), std::string::npos) << err.what();
    }
}

// Each input is just outside what its conversion accepts: 70000 exceeds the smallint maximum of
// 32767, and February 2024 has 29 days, not 30. 'x' + 1 fails because a number on one side makes
// plus an addition, the same rule that makes '5' + 3 give 8 above.
INSTANTIATE_TEST_SUITE_P(
    Client, FunctionError,
    testing::Values(
        FailingExpr{"SubstringNegativeLength", "select substring('abc', 1, -1)",
                    "Invalid length parameter passed to the substring function."},
        FailingExpr{"LeftNegative", "select left('abc', -1)", "Invalid length parameter passed to the left function."},
        FailingExpr{"ConvertBadInt", "select convert(int, '1.5x')", "Conversion failed when converting the value '1.5x' to data type int."},
        FailingExpr{"ConvertBadDate", "select convert(datetime, '2024-02-30')", "Conversion failed when converting date and/or time"},
        FailingExpr{"YearOfText", "select year('abc')", "Conversion failed when converting date and/or time"},
        FailingExpr{"PlusTextThatIsNoNumber", "select 'x' + 1", "Conversion failed when converting the varchar value 'x'"},
        FailingExpr{"ConvertSmallintOverflow", "select convert(smallint, 70000)", "Arithmetic overflow"},
        FailingExpr{"UnknownStyle", "select convert(varchar, '2024-01-01', 999)", "is not a valid style number"}),
    [](const testing::TestParamInfo<FailingExpr>& info) { return std::string(info.param.name); });

// This plain test is listed under "Function", while the parameterised cases run under
// "Client/Function", so a filter on "Function.*" selects this one alone.
TEST(Function, NewidGivesDistinctUpperCaseGuids) {
    // Two separate statements are run, so a value kept from one call to the next would show up as
    // equal.
    std::string a = valueText(lookupValue(db(), "select newid()"));
    std::string b = valueText(lookupValue(db(), "select newid()"));
    EXPECT_NE(a, b);
    // The anchors make the whole text count: 32 upper-case hexadecimal digits and 4 hyphens, 36
    // characters, with the first hyphen at position 9. That agrees with the 3609 expected by
    // NewidIsGuidText, 36 * 100 + 9.
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(QString::fromStdString(a)).hasMatch())
        << a;
}
