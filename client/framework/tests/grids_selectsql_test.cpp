// SELECT texts rewritten by the grid menu: where the WHERE part and the tail are cut, how a sort
// changes the ORDER BY, and the texts that conditions give.

#include "grids_support.h"
#include "veltrane/framework/query/conditions.h"
#include "veltrane/framework/query/selectsql.h"

#include <gtest/gtest.h>

namespace veltrane::framework {
namespace {

// Checks the text functions behind the grid menu with tables of SELECT statements, compared
// character for character, blanks included. One table cuts a statement into head, where and tail,
// a second rewrites the ORDER BY for a column key and a sort tag, and a third rebuilds a split
// statement around a base WHERE and a condition. The condition tests split their input with
// SplitSelectSql first, so a change in where it cuts shows in them too.
struct SplitCase {
    const char* name;
    const char* sql;
    const char* head;
    const char* where;
    const char* tail;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsHeadWhereAndTail) {
    const SplitCase& c = GetParam();
    const SelectParts p = SplitSelectSql(QString::fromUtf8(c.sql));
    EXPECT_EQ(p.head, QString::fromUtf8(c.head));
    EXPECT_EQ(p.where, QString::fromUtf8(c.where));
    EXPECT_EQ(p.tail, QString::fromUtf8(c.tail));
    // The parts joined must give back the input exactly, since the rewriting puts its text between
    // head and tail; a dropped or trimmed blank fails here.
    EXPECT_EQ(p.head + p.where + p.tail, QString::fromUtf8(c.sql));
}

// Keywords count when they stand outside brackets, quotes and longer names. The blank before WHERE
// stays in the head, while the one before ORDER BY or GROUP BY opens the tail. Just one character
// moves there: in LowerAndNewlines the line break before ORDER is split, with the carriage return
// ending the where and the line feed starting the tail.
const SplitCase kSplitCases[] = {
    {"NoWhere", "select * from T", "select * from T", "", ""},
    {"WhereOnly", "select * from T where A=1", "select * from T ", "where A=1", ""},
    {"WhereAndOrderBy", "select * from T where A=1 order by B", "select * from T ", "where A=1", " order by B"},
    {"OrderByWithoutWhere", "select * from T order by B", "select * from T", "", " order by B"},
    {"GroupBy", "select A,sum(B) from T where C=1 group by A order by A", "select A,sum(B) from T ", "where C=1", " group by A order by A"},
    {"NestedSelectInFrom", "select * from (select A from T where X=1 order by A) q where B=2 order by A",
     "select * from (select A from T where X=1 order by A) q ", "where B=2", " order by A"},
    {"NestedSelectInWhere", "select * from T where A in (select A from U where C='x' order by A)", "select * from T ",
     "where A in (select A from U where C='x' order by A)", ""},
    {"QuotesInValues", "select * from T where Name='it''s where order by' order by Name", "select * from T ",
     "where Name='it''s where order by'", " order by Name"},
    {"KeywordInsideName", "select NoWhereFlag,[order by] from T", "select NoWhereFlag,[order by] from T", "", ""},
    {"LowerAndNewlines", "select *\r\nfrom T\r\nWHERE a=1\r\nORDER  BY b", "select *\r\nfrom T\r\n", "WHERE a=1\r", "\nORDER  BY b"},
    {"Chinese", "select * from 材料 where 名称 like '%钢%' order by 编号", "select * from 材料 ", "where 名称 like '%钢%'",
     " order by 编号"},
};

// googletest makes the case name part of the test's name, so names must be unique within the table
// and hold letters and digits without blanks.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTest, ::testing::ValuesIn(kSplitCases), [](const auto& info) { return std::string(info.param.name); });

struct SortCase {
    const char* name;
    const char* sql;
    const char* key;
    int tag;
    const char* result;  // nullptr: nothing changes, no reopen
};

class SortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortTest, RewritesOrderBy) {
    const SortCase& c = GetParam();
    const std::optional<QString> r = SortSelectSql(QString::fromUtf8(c.sql), QString::fromUtf8(c.key), c.tag);
    if (!c.result) {
        // The message reads r, which holds a value whenever this check fails; on success it is not
        // evaluated.
        EXPECT_FALSE(r.has_value()) << r->toStdString();
    } else {
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, QString::fromUtf8(c.result));
    }
}

// A key is matched against whole items, ignoring case, so ID leaves PROJID alone and is added
// after it. A key already in the list changes in place and keeps its spelling; a new one goes to
// the end in capitals. SortRemove returns a text even without an ORDER BY, whereas repeating the
// same direction returns nothing.
const SortCase kSortCases[] = {
    {"AscNoOrder", "select * from T", "Amount", SortAscending, "select * from T  ORDER BY AMOUNT"},
    {"DescNoOrder", "select * from T where A=1", "Amount", SortDescending, "select * from T where A=1  Order By AMOUNT DESC"},
    {"DescAppends", "select * from T ORDER BY BILLNO", "Amount", SortDescending, "select * from T ORDER BY BILLNO,AMOUNT DESC"},
    {"AscRemovesDesc", "select * from T ORDER BY BILLNO,AMOUNT DESC", "Amount", SortAscending, "select * from T ORDER BY BILLNO,AMOUNT"},
    {"AscAgainNothing", "select * from T ORDER BY BILLNO,AMOUNT", "Amount", SortAscending, nullptr},
    {"DescAgainNothing", "select * from T order by amount desc", "Amount", SortDescending, nullptr},
    {"DescTurnsAsc", "select * from T order by Amount, BillNo", "Amount", SortDescending, "select * from T order by Amount DESC, BillNo"},
    {"DescReplacesAsc", "select * from T order by Amount asc", "Amount", SortDescending, "select * from T order by Amount DESC"},
    {"KeyIsWholeItem", "select * from T ORDER BY PROJID", "ID", SortDescending, "select * from T ORDER BY PROJID,ID DESC"},
    {"OneLetterKey", "select * from T ORDER BY A", "B", SortAscending, "select * from T ORDER BY A,B"},
    {"RemoveSort", "select * from T where A=1 order by B desc", "", SortRemove, "select * from T where A=1"},
    {"RemoveWithoutOrder", "select * from T", "", SortRemove, "select * from T"},
    {"OrderInsideSubquery", "select * from (select top 5 * from T order by A) q", "B", SortAscending,
     "select * from (select top 5 * from T order by A) q  ORDER BY B"},
    {"OrderWordInValue", "select * from T where N='x order by y'", "B", SortDescending,
     "select * from T where N='x order by y'  Order By B DESC"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SortTest, ::testing::ValuesIn(kSortCases), [](const auto& info) { return std::string(info.param.name); });

// base carries its own WHERE keyword, while combined is a bare condition in parentheses; either
// may be empty.
struct ConditionCase {
    const char* name;
    const char* sql;
    const char* base;
    const char* combined;
    const char* result;
};

class ConditionTextTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionTextTest, BuildsTheNewSelect) {
    const ConditionCase& c = GetParam();
    const SelectParts p = SplitSelectSql(QString::fromUtf8(c.sql));
    EXPECT_EQ(ConditionSelectText(p, QString::fromUtf8(c.base), QString::fromUtf8(c.combined)), QString::fromUtf8(c.result));
}

// The where cut from sql is not carried over: BaseWithoutCondition loses its second condition
// because base lacks it. Blanks add up, as the head ends in one and another is put before base.
// Without a base, the rewriting supplies the keyword Where itself.
const ConditionCase kConditionCases[] = {
    {"BaseAndCondition", "select * from T where A=1 order by B", "where A=1", "(C='X')",
     "select * from T  where A=1 and (C='X')  order by B"},
    {"NoWhere", "select * from T", "", "(C='X')", "select * from T Where (C='X') "},
    {"BaseWithoutCondition", "select * from T where A=1 and (C='X') order by B", "where A=1", "", "select * from T  where A=1  order by B"},
    {"Nothing", "select * from T Where (C='X') ", "", "", "select * from T  "},
    {"NestedBase", "select * from (select A from T where X=1) q where B=2", "where B=2", "(A='1')",
     "select * from (select A from T where X=1) q  where B=2 and (A='1') "},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConditionTextTest, ::testing::ValuesIn(kConditionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConditionText, WithdrawAllKeepsOnlyTheBase) {
    const SelectParts p = SplitSelectSql(QStringLiteral("select * from T where A=1 and (C='X') order by B"));
    EXPECT_EQ(WithdrawAllSelectText(p, QStringLiteral("where A=1")), QStringLiteral("select * from T  where A=1  order by B"));
    const SelectParts q = SplitSelectSql(QStringLiteral("select * from T Where (C='X') "));
    // With an empty base the head comes back unchanged, ending in one blank; ConditionSelectText
    // gives two for the same statement with nothing to add.
    EXPECT_EQ(WithdrawAllSelectText(q, QString()), QStringLiteral("select * from T "));
}

// The limit counts GBK bytes, two for a Chinese character and one for an ASCII letter. Five bytes
// hold two Chinese characters, as the third would need bytes five and six.
TEST(ShortStrings, CutAtCharacterBoundariesInGbkBytes) {
    EXPECT_EQ(CutToBytes(QStringLiteral("abc"), 2), QStringLiteral("ab"));
    EXPECT_EQ(CutToBytes(QStringLiteral("钢筋混凝土"), 5), QStringLiteral("钢筋"));
    EXPECT_EQ(CutToBytes(QStringLiteral("是"), 2), QStringLiteral("是"));
    EXPECT_EQ(CutToBytes(QStringLiteral("a钢"), 2), QStringLiteral("a"));
}

}  // namespace
}  // namespace veltrane::framework
