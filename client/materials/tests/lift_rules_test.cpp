// The lift windows' rules without a window: the plan month's checks, the 60-day rule, the workers'
// shares, the late-row test, the statements (typed texts quoted), and the server's answers to them
// on the demo database: the settled amount and count of an installation contract, and the
// workers' monthly performance prepared twice without doubling.
#include "veltrane/materials/lift_rules.h"
#include "veltrane/framework/picks/staff_persons.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::materials::lifts;

namespace {

// An empty error stands for a pair that is accepted.
struct YearMonthCase {
    int year, month;
    const char* error;
};

class YearMonth : public ::testing::TestWithParam<YearMonthCase> {};

// Years 1899 to 2999 and months 1 to 12 are accepted, both ends included.
TEST_P(YearMonth, RefusesOutsideTheRange) {
    const YearMonthCase& c = GetParam();
    EXPECT_EQ(YearMonthError(c.year, c.month), QString::fromUtf8(c.error)) << c.year << '/' << c.month;
}

// The years are tried on both sides of each limit, 1898 with 1899 and 2999 with 3000. In the pair
// 0 and 13 both parts are wrong and the year's message wins, so the year is checked first.
INSTANTIATE_TEST_SUITE_P(Cases, YearMonth,
                         ::testing::Values(YearMonthCase{2024, 13, "月份错误!请检查!"}, YearMonthCase{2999, 12, ""},
                                           YearMonthCase{1899, 1, ""}, YearMonthCase{1898, 6, "年份错误!请检查!"},
                                           YearMonthCase{3000, 6, "年份错误!请检查!"}, YearMonthCase{2024, 0, "月份错误!请检查!"},
                                           YearMonthCase{0, 13, "年份错误!请检查!"}));

// The filter puts year and month into the statement without quotes, so anything but digits would
// become part of the SQL. An empty box passes, as do blanks around the number. The third text has
// the letter O in place of a zero.
TEST(LiftRules, BoxesReachTheSqlAsWholeNumbersOnly) {
    EXPECT_TRUE(EmptyOrWholeNumber(QString()));
    EXPECT_TRUE(EmptyOrWholeNumber(QStringLiteral(" 2024 ")));
    EXPECT_FALSE(EmptyOrWholeNumber(QStringLiteral("2O24")));
    EXPECT_FALSE(EmptyOrWholeNumber(QStringLiteral("1 or 1=1")));
}

TEST(LiftRules, ARecordPostedMoreThanSixtyDaysAfterTheWorkNoLongerCounts) {
    // 2024 is a leap year: 31 days of January and 29 of February make March 1 at midnight exactly
    // 60 days later. The limit is strict and counts parts of a day, so noon of that day is already
    // too late. A record without a posting time is not late.
    const QDateTime work(QDate(2024, 1, 1), QTime(0, 0));
    EXPECT_TRUE(PostedTooLate(QDateTime(QDate(2024, 3, 1), QTime(12, 0)), work));   // 60.5 days
    EXPECT_FALSE(PostedTooLate(QDateTime(QDate(2024, 2, 29), QTime(0, 0)), work));  // 59 days
    EXPECT_FALSE(PostedTooLate(QDateTime(QDate(2024, 3, 1), QTime(0, 0)), work));   // 60 days exactly
    EXPECT_FALSE(PostedTooLate(QDateTime(), work));
}

TEST(LiftRules, EmptySharesAreSplitEvenlyAndTheSumIsCheckedWithinAHundredth) {
    // An empty optional is a share nobody typed. Each of the three becomes 1 divided by 3.
    const std::vector<double> three = FillShares({std::nullopt, std::nullopt, std::nullopt});
    ASSERT_EQ(three.size(), 3u);
    double sum = 0;
    for (double s : three) {
        EXPECT_DOUBLE_EQ(s, 1.0 / 3.0);
        sum += s;
    }
    EXPECT_TRUE(SharesAddUp(sum));
    const std::vector<double> mixed = FillShares({0.5, std::nullopt});
    EXPECT_DOUBLE_EQ(mixed[1], 0.5);
    // 0.995 is only 0.005 away from 1 and passes. 0.95 is short by 0.05 and 1.2 is over by 0.2, so
    // the check works in both directions.
    EXPECT_TRUE(SharesAddUp(0.5 + 0.495));
    EXPECT_FALSE(SharesAddUp(0.5 + 0.45));
    EXPECT_FALSE(SharesAddUp(0.6 + 0.6));
}

TEST(LiftRules, ARowIsLateFromOneDayOn) {
    // The text is read as a number, so "1.0" and blanks around a digit count. 0.99 is not rounded
    // up, and a text that is no number is treated as not late.
    for (const char* late : {"1", "2", "1.0", " 3 "}) EXPECT_TRUE(RowIsLate(QString::fromLatin1(late))) << late;
    for (const char* fine : {"0", "", "0.99", "-1", "x"}) EXPECT_FALSE(RowIsLate(QString::fromLatin1(fine))) << fine;
}

// The arguments are the number chosen and the number of staff. The result is 0 for none, 1 for all
// and 2 for some. With no staff at all, none and all would both fit, and none wins.
TEST(LiftRules, TheRootShowsWhetherSomeAllOrNoStaffAreChosen) {
    EXPECT_EQ(framework::TFrmStaffPersonSet::RootImage(0, 5), 0);
    EXPECT_EQ(framework::TFrmStaffPersonSet::RootImage(5, 5), 1);
    EXPECT_EQ(framework::TFrmStaffPersonSet::RootImage(2, 5), 2);
    EXPECT_EQ(framework::TFrmStaffPersonSet::RootImage(0, 0), 0);
}

// The last item gets its semicolon too, so a list can be extended by plain appending. An empty
// list gives an empty text, not a lone semicolon.
TEST(LiftRules, WorkerListsEndEveryItemWithASemicolon) {
    EXPECT_EQ(SemicolonList({QStringLiteral("周维保"), QStringLiteral("吴维保")}), QStringLiteral("周维保;吴维保;"));
    EXPECT_EQ(SemicolonList({}), QString());
}

TEST(LiftRules, TheFilterQuotesEveryTypedTextAndKeepsTheDateBoundsExclusive) {
    // Every free text gets the same name with an apostrophe, so one filter shows for each column
    // that the quote is doubled.
    PlanFilter f;
    f.comId = QStringLiteral("01");
    f.year = QStringLiteral("2026");
    f.month = QStringLiteral("12");
    f.counterparty = f.projId = f.worker = f.deptId = f.team = QStringLiteral("O'Neil");
    f.dateRange = true;
    f.begin = QStringLiteral("2026-12-03");
    f.end = QStringLiteral("2026-12-31");
    // The second argument chooses between the plan's columns and those of the execution window.
    // The third adds the team condition, which the execution window leaves out even when it is
    // true.
    const QString plan = PlanCondition(f, true, true);
    // The company is matched by prefix, so ids that merely begin with 01 are included.
    EXPECT_TRUE(plan.startsWith(QStringLiteral(" where a.Comid like  '01%' ")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.PlanYear= 2026 and a.PlanMonth=12")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.CGComName like '%O''Neil%'")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.ProjID Like 'O''Neil%'")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.zxUserName Like '%O''Neil%'")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.deptid Like 'O''Neil%'")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.ProjGroupName like '%O''Neil%' ")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.PlanDate>'2026-12-03'  ")));
    EXPECT_TRUE(plan.contains(QStringLiteral(" and a.PlanDate<'2026-12-31' ")));
    // A doubled quote reads O''N, which does not contain O'N. One text left unquoted anywhere in
    // the condition would therefore be found here.
    EXPECT_FALSE(plan.contains(QStringLiteral("O'N")));
    // the execution window: posting month and date, no worker, department or team
    const QString exec = PlanCondition(f, false, true);
    EXPECT_TRUE(exec.contains(QStringLiteral(" and a.JSYear= 2026 and a.JSMonth=12")));
    EXPECT_TRUE(exec.contains(QStringLiteral(" and a.JSDate>'2026-12-03'  ")));
    EXPECT_FALSE(exec.contains(QStringLiteral("zxUserName")));
    EXPECT_FALSE(exec.contains(QStringLiteral("ProjGroupName")));
    EXPECT_FALSE(PlanCondition(f, true, false).contains(QStringLiteral("ProjGroupName")));
    EXPECT_EQ(CreateWBPlanSql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("2026"), QStringLiteral("12")),
              QStringLiteral("Exec CreateWBPlan '01','01001G','2026','12',6"));
}

TEST(LiftRules, TheSoftDeleteIsOneTextOfTwoStatements) {
    const QString sql = SoftDeleteSql(QStringLiteral("oper108"), QStringLiteral("oper1081"), QStringLiteral("A'1"));
    // Both statements travel in one text, so the bill and its lines are flagged by a single call.
    // The quote in the id is doubled in each of them.
    EXPECT_EQ(sql, QStringLiteral(
                       "update oper108 set isdelete=1 where  MachID='A''1'  \r\n update oper1081 set isdelete=1 where  MachID='A''1' "));
}

// ---- the statements against the demo database --------------------------------------------------

class LiftServer : public ::testing::Test {
protected:
    // Opened for each test, so flags set by one test do not change the sums another expects.
    std::unique_ptr<server::Database> db = server::openDemoDatabase();
    // Integers and floating point values both come back as double. A null or a text gives 0, so an
    // expected 0 does not tell these apart.
    double number(const QString& sql) {
        const server::Value v = server::lookupValue(*db, sql.toStdString());
        if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
        if (auto* d = std::get_if<double>(&v)) return *d;
        return 0;
    }
    // The batch limit lets one text hold several statements, which the soft delete needs.
    void exec(const QString& sql) { server::executeSql(*db, sql.toStdString(), server::StatementLimit::Batch); }
};

TEST_F(LiftServer, TheContractFillCountsTheOtherLiveBillsAndTheirLiveLines) {
    // a new bill: both earlier settlements (100 and 250); the deleted bill and line are left out
    QStringList reads = SettlementReads(QStringLiteral("01"), QStringLiteral("HT155-AZ"), QStringLiteral("NEW-1"));
    // The list holds the contract's lines at 0, its header at 1, the settled amount at 2 and the
    // number of bills at 3. The last argument is the bill to leave out. NEW-1 matches none, so 100
    // + 250 = 350.
    EXPECT_DOUBLE_EQ(number(reads[2]), 350);
    EXPECT_DOUBLE_EQ(number(reads[3]), 2);
    // inside the first of them
    reads = SettlementReads(QStringLiteral("01"), QStringLiteral("HT155-AZ"), QStringLiteral("OP155-1"));
    // Leaving out OP155-1 takes away its 100, and the 250 of the other bill remains.
    EXPECT_DOUBLE_EQ(number(reads[2]), 250);
    EXPECT_DOUBLE_EQ(number(reads[3]), 1);
    // the contract's lines and header; a deleted contract line is not offered
    exec(QStringLiteral("update doc0011 set isdelete=1 where ContractID='HT155-AZ' and pxno=2"));
    const server::ResultSet lines = server::openQuery(
        *db, SettlementReads(QStringLiteral("01"), QStringLiteral("HT155-AZ"), QString())[0].toStdString());
    // The contract has two lines, and the update above flagged one of them.
    EXPECT_EQ(lines.rows.size(), 1u);
    const server::ResultSet header = server::openQuery(
        *db, SettlementReads(QStringLiteral("01"), QStringLiteral("HT155-AZ"), QString())[1].toStdString());
    EXPECT_EQ(header.rows.size(), 1u);
}

TEST_F(LiftServer, TheSoftDeleteFlagsTheBillAndItsLinesTogether) {
    exec(SoftDeleteSql(QStringLiteral("oper108"), QStringLiteral("oper1081"), QStringLiteral("OP155-2")));
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select isdelete from oper108 where MachID='OP155-2'")), 1);
    // An empty flag counts as live here, so 0 means that every line of the bill carries the flag.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select count(*) from oper1081 where MachID='OP155-2' and isnull(isdelete,0)=0")), 0);
    const QStringList reads = SettlementReads(QStringLiteral("01"), QStringLiteral("HT155-AZ"), QString());
    // The 250 of OP155-2 is gone from the sum. The bill itself was not named as the one to leave
    // out, so only its flag can have removed it.
    EXPECT_DOUBLE_EQ(number(reads[2]), 100);
    EXPECT_DOUBLE_EQ(number(reads[3]), 1);
}

TEST_F(LiftServer, MonthlyPerformanceIsOneRowPerWorkerHoweverOftenItIsPrepared) {
    const QString run = CreateWBPlanSql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("2026"), QStringLiteral("12"));
    exec(run);
    exec(run);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select count(*) from HR001 where JSYear=2026 and JSMonth=12")), 2);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select JXScore from HR001 where UserID='YGW01' and JSMonth=12")), 0.6);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select WBCount from HR001 where UserID='YGW02' and JSMonth=12")), 1);
    // a record that does not count is left out; an audited row stays as it was
    exec(QStringLiteral("update HR001 set IsAudi=1, JXScore=9 where UserID='YGW01'"));
    // Both workers' rows rest on this record. Once it no longer counts, the next run drops the
    // unaudited row, while the audited one keeps the score of 9 set above. That leaves one row.
    exec(QStringLiteral("update WB003 set isjx=0 where MachID='WB155-01'"));
    exec(run);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select count(*) from HR001 where JSYear=2026 and JSMonth=12")), 1);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select JXScore from HR001 where UserID='YGW01'")), 9);
    // a month outside the range is refused
    EXPECT_ANY_THROW(exec(CreateWBPlanSql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("2026"), QStringLiteral("13"))));
}

}  // namespace
