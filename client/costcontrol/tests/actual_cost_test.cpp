// The actual-cost list and the variation list: their query texts, the procedure over the demo
// database, kinds, actions and paging.
#include "actual/factcost.h"
#include "actual/financecost.h"
#include "actual/totalcost.h"
#include "reports/cost_reports.h"
#include "analysis/analysis.h"
#include "output/output_value.h"
#include "veltrane/core/mainwindow/smalltools.h"
#include "veltrane/server/packets.h"
#include "actual_lines.h"
#include "cost_support.h"
#include "variations/bgdlist.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane::costcontrol::test {

// The demo database with the bill lines of the actual-cost tests.
struct ActualFixture : CostFixture {
    // CostFixture is built first, so its server is ready when the extra statements run. They run
    // in list order, on top of the demo rows, and the sums expected below count both: labour
    // 263,300 is the demo's 233,300 plus 30,000 from here.
    ActualFixture() {
        for (const QString& st : ActualCostStatements()) server.exec(st);
    }
};

}  // namespace veltrane::costcontrol::test

namespace veltrane::costcontrol::test {
namespace {

// Each case fills one query object and compares the whole statement text, so a changed space or
// argument order fails too. The dates are the same in every case, and only the ticks decide
// whether they reach the text.
TEST(ActualCost, DetailTextForTicksKindAndApostrophe) {
    struct Case {
        bool yearMonth, dateRange;
        const char *year, *month, *counterparty, *kind, *expected;
    };
    // An unticked group gives its neutral arguments even when its boxes are filled: year 2024 and
    // month 3 without the tick become 0, 0. A blank month under a ticked year becomes 0, a blank
    // kind becomes '', and the apostrophe in O'Brien is doubled so that it stays inside its SQL
    // literal.
    const Case cases[] = {
        {false, false, "2024", "3", "", "", "exec GetCostDetail '01', '01001G', '', 0, 0, '', '', 0,''"},
        {true, false, "2024", "3", "", "材料耗用", "exec GetCostDetail '01', '01001G', '', 2024, 3, '', '', 0,'材料耗用'"},
        {true, false, "2024", " ", "", "", "exec GetCostDetail '01', '01001G', '', 2024, 0, '', '', 0,''"},
        {false, true, "2024", "3", "", "", "exec GetCostDetail '01', '01001G', '', 0, 0, '2024-01-01', '2024-12-31', 0,''"},
        {true, true, "2024", "4", "O'Brien", " ",
         "exec GetCostDetail '01', '01001G', 'O''Brien', 2024, 4, '2024-01-01', '2024-12-31', 0,''"},
    };
    for (const Case& c : cases) {
        CostDetailQuery q;
        q.comId = QStringLiteral("01");
        // Padded on purpose: the expected texts hold '01001G' without the blanks, so the project
        // number has to be trimmed.
        q.projId = QStringLiteral(" 01001G ");
        q.yearMonth = c.yearMonth;
        q.year = QString::fromUtf8(c.year);
        q.month = QString::fromUtf8(c.month);
        q.dateRange = c.dateRange;
        q.begin = QStringLiteral("2024-01-01");
        q.end = QStringLiteral("2024-12-31");
        q.counterparty = QString::fromUtf8(c.counterparty);
        q.kind = QString::fromUtf8(c.kind);
        EXPECT_EQ(CostDetailSql(q), QString::fromUtf8(c.expected));
    }
}

// One query object serves both refusals. A bad year must raise core::Error, while for a bad date
// any exception will do.
TEST(ActualCost, BadYearOrDateIsRefused) {
    CostDetailQuery q;
    q.comId = QStringLiteral("01");
    q.yearMonth = true;
    q.year = QStringLiteral("20x4");
    EXPECT_THROW(CostDetailSql(q), core::Error);
    // The year is put right before the dates are tried; otherwise the year would still throw and
    // the date check would prove nothing. February 30 is missing even in the leap year 2024.
    q.year = QStringLiteral("2024");
    q.dateRange = true;
    q.begin = QStringLiteral("2024-02-30");
    q.end = QStringLiteral("2024-12-31");
    EXPECT_ANY_THROW(CostDetailSql(q));
}

TEST(ActualCost, ProcedureGathersEveryKindAndFilters) {
    ActualFixture f;
    // Counts the rows that the procedure returns, as an exec cannot be wrapped in select count(*).
    // The cast gives a signed number to compare with the plain literals.
    auto count = [&](const QString& sql) { return static_cast<int>(server::openQuery(*f.server.db, sql.toStdString()).rows.size()); };
    const QString all = QStringLiteral("exec GetCostDetail '01', '01001G', '', 0, 0, '', '', 0,''");
    const server::ResultSet rows = server::openQuery(*f.server.db, all.toStdString());
    QStringList kinds;
    for (const char* c :
         {"MachID", "JSYear", "JSMonth", "CGComName", "SName", "Price", "Total", "TotalMoney", "sType", "JSType", "OperType"})
        ASSERT_TRUE(rows.columnIndex(c).has_value()) << c;
    // Dereferencing columnIndex relies on the loop above, whose ASSERT ends the test if sType or
    // another listed column is absent.
    for (const auto& r : rows.rows) kinds << QString::fromStdString(server::valueText(r[*rows.columnIndex("sType")]));
    // Eight kinds must occur in the unfiltered result. 清包费用 is not demanded here, though it takes
    // part in the sum by kind further down, which holds with or without lines of it.
    for (const char* k : {"劳务费用", "材料耗用", "分包支出", "周材月结", "周材摊销", "设备月结", "设备采购摊销", "其它费用"})
        EXPECT_TRUE(kinds.contains(QString::fromUtf8(k))) << k;
    EXPECT_FALSE(kinds.contains(QStringLiteral("收料")));      // receipts are stock, not cost
    EXPECT_FALSE(kinds.contains(QStringLiteral("周材租赁")));  // nor hires and returns: only their settlements
    EXPECT_FALSE(kinds.contains(QStringLiteral("设备租赁")));
    // a month, a counterparty with an apostrophe, a kind, a date range
    EXPECT_EQ(count(QStringLiteral("exec GetCostDetail '01', '01001G', '', 2024, 4, '', '', 0,''")), 11);
    // The unfiltered total, which the sum over the kinds must reach again below. A bill line added
    // to the demo or to the fixture for this project moves it, and may move the filtered counts as
    // well.
    EXPECT_EQ(count(all), 190);
    EXPECT_EQ(count(QStringLiteral("exec GetCostDetail '01', '01001G', 'O''Brien', 0, 0, '', '', 0,''")), 1);
    // every line is of exactly one kind
    int byKind = 0;
    // Runs the procedure once for each of nine kinds and adds up the rows. A line of some tenth
    // kind would leave the sum below 190, and a line returned under two kinds would push it above.
    for (const char* k : {"劳务费用", "清包费用", "材料耗用", "分包支出", "周材月结", "周材摊销", "设备月结", "设备采购摊销", "其它费用"})
        byKind += count(QStringLiteral("exec GetCostDetail '01', '01001G', '', 0, 0, '', '', 0,'%1'").arg(QString::fromUtf8(k)));
    EXPECT_EQ(byKind, count(all));
    EXPECT_EQ(count(QStringLiteral("exec GetCostDetail '01', '01001G', '', 0, 0, '2024-04-08', '2024-04-08', 0,''")),
              1);  // one day, both ends included
    // An unknown project is no error: the procedure answers with an empty result.
    EXPECT_EQ(count(QStringLiteral("exec GetCostDetail '01', 'NOPROJ', '', 0, 0, '', '', 0,''")), 0);
}

// A demo bill of each kind beside the labour, material and subcontract bills: its lines, kind,
// amount, and the actual amount of its cost account in the finance tree (every line booked there).
struct KindLine {
    // Compared whole with the MachID column, prefix and braces included.
    const char* machId;
    // Passed as the last argument of GetCostDetail, so a bill listed under another kind is not
    // found at all and the line count fails.
    const char* sType;
    // Every line of the bill must carry this code, not just the first.
    int operType;
    int lines;
    double totalMoney;     // of all its lines
    const char* costId;    // the account of its first line
    // Covers everything booked on the account, so it can exceed totalMoney: 15,200 on 004 against
    // 9,300 for the first bill there.
    double accountActual;  // the finance tree's actual amount of that account
};

// Adds nothing of its own; it only ties the KindLine parameter to the test body, which runs once
// for each value listed in the instantiation below.
class CostDetailKinds : public ::testing::TestWithParam<KindLine> {};

// Looks at one bill from two sides: its lines in the cost detail, then the account they are booked
// on in the finance tree. Each parameter builds its own ActualFixture.
TEST_P(CostDetailKinds, LinesOfItsBill) {
    const KindLine& k = GetParam();
    ActualFixture f;
    const server::ResultSet rows = server::openQuery(
        *f.server.db,
        QStringLiteral("exec GetCostDetail '01', '01001G', '', 0, 0, '', '', 0,'%1'").arg(QString::fromUtf8(k.sType)).toStdString());
    const auto col = [&](const char* c) { return *rows.columnIndex(c); };
    int found = 0;
    double total = 0;
    for (const auto& r : rows.rows) {
        // The kind filter still lets other bills of the same kind through, so the bill is picked
        // out here by its number.
        if (server::valueText(r[col("MachID")]) != k.machId) continue;
        ++found;
        EXPECT_EQ(server::valueInteger(r[col("OperType")]), k.operType);
        // std::stod throws on a text that does not start with a number, so an empty amount would
        // end the test with an exception and not count as 0.
        total += std::stod(server::valueText(r[col("TotalMoney")]));
    }
    // Guards the checks inside the loop as well: had no line matched, the OperType comparison
    // would not have run once.
    EXPECT_EQ(found, k.lines) << k.machId;
    EXPECT_DOUBLE_EQ(total, k.totalMoney);
    // the amount is booked on its account: the finance tree's sje of the account includes it
    const server::ResultSet tree = server::openQuery(
        *f.server.db,
        QStringLiteral("exec UpdateCostEx '01', '01001G', '', '%1', '', '', '', 0").arg(QString::fromLatin1(k.costId)).toStdString());
    // Has to be an ASSERT, because the next line reads the first row.
    ASSERT_FALSE(tree.rows.empty()) << k.costId;
    // The account filter puts the wanted account in the first row, so no search by CostID is
    // needed.
    EXPECT_DOUBLE_EQ(std::stod(server::valueText(tree.rows[0][*tree.columnIndex("sje")])), k.accountActual);
}

// Bills on the same account repeat its figure: 9,300 and 5,400 are both booked on 004 and both
// rows say 15,200. A new booking on 004 or 003 therefore means changing two rows here.
INSTANTIATE_TEST_SUITE_P(Demo, CostDetailKinds,
                         ::testing::Values(KindLine{"1{DEMO-YJ-0205}", "周材月结", 6, 1, 9300, "004", 15200},
                                           KindLine{"1{DEMO-TX-0205}", "周材摊销", 7, 1, 5400, "004", 15200},
                                           KindLine{"1{DEMO-SBYJ-0205}", "设备月结", 3, 1, 12400, "003", 24900},
                                           KindLine{"1{DEMO-SBTX-0180}", "设备采购摊销", 2, 1, 500, "003", 24900},
                                           KindLine{"QT205-01", "其它费用", 0, 2, 10000, "011", 22800}));

// Follows a row from the query to the opener: the box text goes into the SQL, the result fills
// CdsMaster, and a double click hands the current row to OpenBill. The second form then starts
// from presets in place of typed boxes.
TEST(ActualCost, ListQueriesAndOpensTheBillOfARow) {
    ActualFixture f;
    // The form tests call this before they build a form on f.env.
    f.installEnvironment();
    TFrmFactCost list(f.env);
    std::vector<core::BillRow> opened;
    // Stands in for opening a bill window: the rows are collected, so the test can check what the
    // double click passes on.
    list.OpenBill = [&](const core::BillRow& r) { opened.push_back(r); };
    list.FormCreate();
    // Typed with a single apostrophe; the form itself must double it, as the text in LastSql
    // shows.
    list.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("O'Brien"));
    list.btnQryExClick();
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral("'O''Brien'"))) << list.LastSql.toStdString();
    // The double click below acts on the current row, so the test stops here unless the filter
    // leaves exactly one. The same filter gives one row when the procedure is called directly.
    ASSERT_EQ(list.CdsMaster.recordCount(), 1);
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 1);
    list.DBGEHMasterDblClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sType, QStringLiteral("劳务费用"));
    EXPECT_EQ(opened[0].machId, QStringLiteral("SF200-01"));
    EXPECT_EQ(opened[0].operType, 1);
    // the opener's presets: one month, no range
    TFrmFactCostSingle single(f.env);
    single.OpenBill = list.OpenBill;
    single.FormCreate();
    EXPECT_EQ(single.Caption, QStringLiteral("分项查看"));
    // Set after FormCreate and before the query. The month is on and the range off, so the empty
    // dates are accepted and show up as '' in the SQL.
    single.Preset(true, 2024, 4, false, QString(), QString());
    single.btnQryExClick();
    EXPECT_TRUE(single.LastSql.contains(QStringLiteral(", 2024, 4, '', '', 0,"))) << single.LastSql.toStdString();
    // The same 11 lines that the direct procedure call returns for April 2024, so the presets
    // filter just as the arguments do.
    EXPECT_EQ(single.CdsMaster.recordCount(), 11);
}

// Checks the mappings from a variation's kind code to its name and its action, and the numbering
// of rows across pages.
TEST(VariationList, KindsActionsAndRunningNumbers) {
    // The two actions belong to the second arguments "1" and "2". Only kind 3 tells them apart: it
    // has no action for "1" and ActiBGQZQY for "2". The unlisted codes 0 and 4 give an empty name
    // and an empty action, not an error.
    const struct {
        int operType;
        const char *name, *action1, *action2;
    } cases[] = {{1, "工程量变更", "ActNBBGQZ", "ActNBBGQZ"},
                 {2, "工程量变更", "ActNBBGQZ", "ActNBBGQZ"},
                 {3, "增加工程项目", "", "ActiBGQZQY"},
                 {12, "定额费变更", "actZBBG_DERGF", "actZBBG_DERGF"},
                 {13, "材料变更", "actZBBG_cl", "actZBBG_cl"},
                 {15, "其他变更", "actZBBG_QT", "actZBBG_QT"},
                 {0, "", "", ""},
                 {4, "", "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(VariationKindName(c.operType), QString::fromUtf8(c.name)) << c.operType;
        EXPECT_EQ(VariationAction(c.operType, QStringLiteral("1")), QString::fromLatin1(c.action1)) << c.operType;
        EXPECT_EQ(VariationAction(c.operType, QStringLiteral("2")), QString::fromLatin1(c.action2)) << c.operType;
    }
    // The rows of the earlier pages are added to the row's place on its own page: (3 - 1) * 150 +
    // 1 = 301. On page 1 nothing is added, so row 150 keeps its number.
    EXPECT_EQ(VariationRecNo(3, 150, 1), 301);
    EXPECT_EQ(VariationRecNo(1, 150, 150), 150);
    EXPECT_EQ(VariationRecNo(0, 0, 1), 1);  // no box yet: counted from 1
}

// One form goes through all the steps, so each step starts from the page, boxes and cursor that
// the step before it left behind.
TEST(VariationList, PagesTheHeadersAndRefusesBadPageBoxes) {
    ActualFixture f;
    f.installEnvironment();
    // Must come before the form is created: this value leads to the table BG002, and it also picks
    // the action that a double click runs.
    f.describe({{"TheType", QStringLiteral("2")}});
    TFrmBGDList list(f.env);
    QStringList ran;
    // Notes the names of the actions in place of running them.
    list.RunAction = [&](const QString& a) { ran << a; };
    list.FormCreate();
    EXPECT_EQ(list.Table, QStringLiteral("BG002"));
    // Counted straight from the table, apart from the form's paging. The pattern also takes in
    // projects whose number merely begins with 01001G.
    const int total = f.server.count(QStringLiteral("select count(*) from bg002 where ProjID like '01001G%'"));
    // The paging checks need more than one page and fewer than three: 163 headers make a page of
    // 150 and a second one of 13.
    ASSERT_EQ(total, 163);
    // The first page is already there after FormCreate, without a click on the query button.
    EXPECT_EQ(list.CdsMaster.recordCount(), 150);
    EXPECT_EQ(list.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出150条;共%1条").arg(total));
    // page 2 holds the rest, numbered on from 151
    list.BtnNextPageClick();
    EXPECT_EQ(list.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("2"));
    // 163 - 150 = 13 rows.
    EXPECT_EQ(list.CdsMaster.recordCount(), total - 150);
    list.CdsMaster.first();
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 151);
    // The session's variation follows the cursor of the list, so after first() it must be the bill
    // of the top row.
    EXPECT_EQ(f.session.Record().VariationID, list.CdsMaster.fieldByName(QStringLiteral("MachID")).asString());
    list.BtnNextPageClick();  // beyond the last page: stays
    EXPECT_EQ(list.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("2"));
    // The first click goes from page 2 to page 1; the second finds no earlier page and leaves the
    // box at 1.
    list.BtnPirPageClick();
    list.BtnPirPageClick();  // before the first: back to 1
    EXPECT_EQ(list.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
    // the kind box and a quoted contract box
    list.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("增加项"));
    // The apostrophe makes this a check of quoting: it has to arrive doubled within the like
    // pattern, as '%HT''%'.
    list.Controls.setText(QStringLiteral("edt1"), QStringLiteral("HT'"));
    list.btnQryExClick();
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral(" and ContractNO like '%HT''%'"))) << list.LastSql.toStdString();
    // The kind text 增加项 in EdtYear is turned into its code, the same 3 that stands for 增加工程项目 in
    // the kind names.
    EXPECT_TRUE(list.LastSql.contains(QStringLiteral(" and (OperType=3) ")));
    EXPECT_EQ(list.CdsMaster.recordCount(), 0);
    // Only the contract box is cleared. The kind filter stays, so the three rows found are all of
    // kind 3.
    list.Controls.setText(QStringLiteral("edt1"), QString());
    list.btnQryExClick();
    ASSERT_EQ(list.CdsMaster.recordCount(), 3);
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("增加工程项目"));
    // Kind 3 together with TheType 2 gives ActiBGQZQY; with TheType 1 the same row would have no
    // action.
    list.DBGEHMasterDblClick();
    EXPECT_EQ(ran, QStringList{QStringLiteral("ActiBGQZQY")});
    EXPECT_EQ(f.session.Record().CostKind, QStringLiteral("人工"));
    // page boxes that hold no whole number above 0 give a message and fetch nothing
    for (const char* bad : {"x", "0", "-2", ""}) {
        list.Controls.setText(QStringLiteral("EdtPage"), QString::fromLatin1(bad));
        // Emptied before each try, as the text of the last good query would otherwise remain and
        // the check for an empty LastSql could not show that nothing was sent.
        list.LastSql.clear();
        EXPECT_THROW(list.btnQryExClick(), core::Error) << bad;
        EXPECT_TRUE(list.LastSql.isEmpty());
    }
    // The loop leaves the page box empty. It is set right again so that the next refusal can only
    // come from the page size.
    list.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    list.Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("abc"));
    EXPECT_THROW(list.btnQryExClick(), core::Error);
}

}  // namespace
}  // namespace veltrane::costcontrol::test

namespace veltrane::costcontrol::test {
namespace {

TEST(FinanceCost, RateMoneyAndColours) {
    // The rate is the saved share of the control amount: (1000 - 250) / 1000 gives 75.00%, and
    // spending 1200 gives -20.00%. A control amount of zero or below has no rate, so the text is
    // empty. The last case shows the rounding, 2 / 3 to 66.67%.
    const struct {
        double ctl, sje;
        const char* rate;
    } cases[] = {{1000, 250, "75.00%"}, {1000, 1200, "-20.00%"}, {0, 500, ""}, {-10, 5, ""}, {3, 1, "66.67%"}};
    for (const auto& c : cases) EXPECT_EQ(ReductionRate(c.ctl, c.sje), QString::fromLatin1(c.rate)) << c.ctl << " " << c.sje;
    // Two decimals, rounded, with commas between the thousands; zero is written out and not left
    // blank.
    EXPECT_EQ(MoneyText(1234567.891), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(MoneyText(0), QStringLiteral("0.00"));
}

// Reads the finance tree through the report form, compares one account with sums taken from the
// bill tables, then changes a control amount and queries again. The steps share one form, so their
// order matters.
TEST(FinanceCost, TreeRowsSavingsAndTheLevelOneTotal) {
    ActualFixture f;
    f.installEnvironment();
    TFrmRepFinanceCost rep(f.env);
    rep.FormCreate();
    rep.btnQryExClick();
    // The whole text is compared, spacing included, so even a harmless change of layout in the
    // query shows up here.
    EXPECT_EQ(rep.LastSql, QStringLiteral("exec UpdateCostEx '01', '01001G','','','', '','', 0"));
    // locate also moves the cursor to the row, and the field reads that follow depend on it.
    ASSERT_TRUE(rep.CdsMaster.locate(QStringLiteral("CostID"), QStringLiteral("005")));
    // the subcontract bills and the other expenses booked on the account
    const double sub = f.server
                           .value(QStringLiteral("select sum(d.TotalMoney) from Oper008 h join Oper0081 d on d.MachID=h.MachID "
                                                 "where h.ProjID like '01001G%' and h.CostID like '005%' and isnull(h.isDelete,0)=0"))
                           .toDouble() +
                       f.server
                           .value(
                               QStringLiteral("select sum(d.TotalMoney) from Oper004 h join Oper0041 d on d.MachID=h.MachID "
                                              "where h.ProjID like '01001G%' and d.CostID like '005%' and isnull(h.TheType,'费用')='费用'"))
                           .toDouble();
    // The expected sum is built from the bills without the procedure. Deleted subcontract bills
    // are left out and a null isDelete counts as not deleted; a null TheType counts as 费用. The
    // pattern 005% takes in the accounts below 005. Subcontracts are matched by the account of the
    // header, other expenses by the account of the line.
    EXPECT_DOUBLE_EQ(rep.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat(), sub);
    // the saving and the rate follow the control amount; with none, -sje and no rate
    const double ctl = rep.CdsMaster.fieldByName(QStringLiteral("CtlMoney")).asFloat();
    EXPECT_DOUBLE_EQ(rep.CdsMaster.fieldByName(QStringLiteral("EconomyTotal")).asFloat(), ctl - sub);
    EXPECT_EQ(rep.CdsMaster.fieldByName(QStringLiteral("jdl")).asString(), ReductionRate(ctl, sub));
    // The data set still holds the earlier result after this update; the zero control amount shows
    // only once the query is run again.
    f.server.exec(QStringLiteral("update Fina002 set CtlMoney=0 where ProjID='01001G' and CostID='001'"));
    rep.btnQryExClick();
    ASSERT_TRUE(rep.CdsMaster.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    // the labour bills, each labour cost once: the demo's 233,300 and the fixture's measurement bill
    const double labour = rep.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat();
    // 233,300 + 30,000 = 263,300. A measurement bill counted next to the labour bill made from it
    // would push the figure above this.
    EXPECT_DOUBLE_EQ(labour, 263300);
    EXPECT_DOUBLE_EQ(rep.CdsMaster.fieldByName(QStringLiteral("EconomyTotal")).asFloat(), -labour);
    EXPECT_EQ(rep.CdsMaster.fieldByName(QStringLiteral("jdl")).asString(), QString());
    // RowColor judges the row under the cursor, which is still account 001 from the locate above.
    EXPECT_EQ(rep.RowColor(rep.CdsMaster), rep.ReportColor);  // over the limit
    // only level-1 rows make the total
    double levelOne = 0;
    // Leaves the cursor past the last row, so account 001 is no longer the current one afterwards.
    for (rep.CdsMaster.first(); !rep.CdsMaster.eof(); rep.CdsMaster.next())
        if (rep.CdsMaster.fieldByName(QStringLiteral("sLevel")).asString() == QStringLiteral("一级"))
            levelOne += rep.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat();
    // Edit1 holds formatted text, so the sum goes through MoneyText before the two are compared.
    EXPECT_EQ(rep.Controls.text(QStringLiteral("Edit1")), MoneyText(levelOne));
    // the dated variant, a quoted name filter and a bad date
    rep.Controls.setChecked(QStringLiteral("chk3"), true);
    // Ticking chk3 switches the query from UpdateCostEx to UpdateCostTimeEx and brings these two
    // dates in as arguments.
    rep.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-04-01"));
    rep.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-04-30"));
    rep.Controls.setText(QStringLiteral("edt2"), QStringLiteral("人'工"));
    rep.btnQryExClick();
    EXPECT_EQ(rep.LastSql, QStringLiteral("exec UpdateCostTimeEx '01', '01001G','','','人''工','2024-04-01', '2024-04-30', 0"));
    EXPECT_EQ(rep.CdsMaster.recordCount(), 0);
    // April ends on the 30th. Such a date has to be refused, not moved on to May 1.
    rep.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-04-31"));
    EXPECT_ANY_THROW(rep.btnQryExClick());
}

}  // namespace
}  // namespace veltrane::costcontrol::test

namespace veltrane::costcontrol::test {
namespace {

// All eight combinations of the three ticks. Without the project tick the project is empty,
// without the month tick year and month are 0, and without the range tick the dates span
// 1900-01-01 to 2099-01-01. No tick affects the arguments of another.
TEST(TotalCost, ArgumentsForEveryTickCombination) {
    const struct {
        bool chkProj, yearMonth, dateRange;
        const char* proj;
        int year, month;
        QDate begin, end;
    } cases[] = {
        {true, false, false, "01001G", 0, 0, QDate(1900, 1, 1), QDate(2099, 1, 1)},
        {false, false, false, "", 0, 0, QDate(1900, 1, 1), QDate(2099, 1, 1)},
        {true, true, false, "01001G", 2024, 3, QDate(1900, 1, 1), QDate(2099, 1, 1)},
        {false, true, false, "", 2024, 3, QDate(1900, 1, 1), QDate(2099, 1, 1)},
        {true, false, true, "01001G", 0, 0, QDate(2024, 2, 1), QDate(2024, 4, 30)},
        {false, false, true, "", 0, 0, QDate(2024, 2, 1), QDate(2024, 4, 30)},
        {true, true, true, "01001G", 2024, 3, QDate(2024, 2, 1), QDate(2024, 4, 30)},
        {false, true, true, "", 2024, 3, QDate(2024, 2, 1), QDate(2024, 4, 30)},
    };
    // The texts handed in are the same for every case, project number with blanks included; only
    // the ticks change.
    for (const auto& c : cases) {
        const CostMonthArgs a = CostMonthArguments(QStringLiteral("01"), QStringLiteral(" 01001G "), c.chkProj, c.yearMonth,
                                                   QStringLiteral("2024"), QStringLiteral("3"), c.dateRange, QStringLiteral("2024-02-01"),
                                                   QStringLiteral("2024-04-30"));
        // Names the failing case by its ticks as digits: 101 means project and date range without
        // the month.
        SCOPED_TRACE(QStringLiteral("%1%2%3").arg(c.chkProj).arg(c.yearMonth).arg(c.dateRange).toStdString());
        EXPECT_EQ(a.comId, QStringLiteral("01"));
        EXPECT_EQ(a.projId, QString::fromLatin1(c.proj));
        EXPECT_EQ(a.year, c.year);
        EXPECT_EQ(a.month, c.month);
        EXPECT_EQ(a.begin, c.begin);
        EXPECT_EQ(a.end, c.end);
    }
    // The empty dates do no harm here because the range is unticked, so the exception comes from
    // the year 20x4.
    EXPECT_THROW(CostMonthArguments("01", "P", true, true, "20x4", "3", false, "", ""), core::Error);
    // The other way round: the month is unticked, so its empty texts are ignored and the
    // impossible date must throw.
    EXPECT_ANY_THROW(CostMonthArguments("01", "P", true, false, "", "", true, "2024-02-30", "2024-03-01"));
}

// Loads the procedure's rows into a client data set, keeps its own running sum over the months and
// holds the chart against it. Two single months are then queried to check their amounts by class.
TEST(TotalCost, MonthRowsAndTheirRunningSum) {
    ActualFixture f;
    const QString sql = QStringLiteral("exec GetCostMonth '01', '01001G', '', 0, 0, '', '', 0");
    dataset::ClientDataSet ds;
    ds.setData(server::buildDataPacket(*f.server.db, server::openQuery(*f.server.db, sql.toStdString())));
    ASSERT_EQ(ds.recordCount(), 17);
    double running = 0;
    std::vector<double> sums;
    for (ds.first(); !ds.eof(); ds.next()) {
        double classes = 0;
        // The eight class columns must add up to the month's total z. A cent of tolerance absorbs
        // the rounding of floating-point sums.
        for (const char* c : {"a", "b", "c", "d", "e", "f", "zjf", "jjf"}) classes += ds.fieldByName(QString::fromLatin1(c)).asFloat();
        EXPECT_NEAR(classes, ds.fieldByName(QStringLiteral("z")).asFloat(), 0.01)
            << ds.fieldByName(QStringLiteral("NY")).asString().toStdString();
        running += ds.fieldByName(QStringLiteral("z")).asFloat();
        sums.push_back(running);
    }
    // Back to the first row, since the loop ended behind the last one. The month has two digits in
    // NY, so 05 and not 5.
    ds.first();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NY")).asString(), QStringLiteral("2023年05月"));
    // the running-total chart: one point a month, each the sum so far, labelled by the month
    const core::ChartData chart = core::CostTrendChart(ds, QStringLiteral("z"), QStringLiteral("NY"));
    // An ASSERT, as are the sizes on the next line: the loop below indexes series[0] and its
    // values by the length of sums.
    ASSERT_EQ(chart.series.size(), 1u);
    ASSERT_EQ(chart.series[0].values.size(), sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) EXPECT_NEAR(chart.series[0].values[i], sums[i], 0.01);
    EXPECT_EQ(chart.legends.size(), static_cast<int>(sums.size()));
    // April 2024 alone: labour, material and subcontract lines of the month
    ds.setData(
        server::buildDataPacket(*f.server.db, server::openQuery(*f.server.db, "exec GetCostMonth '01', '01001G', '', 2024, 4, '', '', 0")));
    // setData has replaced the 17 months with the answer for one, so the fields below are read
    // from a single row.
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("d")).asFloat(), 868000);  // 820,000 of the demo and the fixture's 48,000
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("b")).asFloat(), 86000);
    // labour: 34,500, 2,400 and 600 of the demo and the fixture's 30,000
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("a")).asFloat(), 67500);
    // March: the measurement bill of 185,000 once, through the labour bill generated from it, and
    // the auxiliary and turnover bills of 7,200 and 3,600
    ds.setData(
        server::buildDataPacket(*f.server.db, server::openQuery(*f.server.db, "exec GetCostMonth '01', '01001G', '', 2024, 3, '', '', 0")));
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("a")).asFloat(), 195800);
}

}  // namespace
}  // namespace veltrane::costcontrol::test

namespace veltrane::costcontrol::test {
namespace {

// With the tick, year and month lead the title; without it 全部-- takes their place and both texts
// are ignored.
TEST(CostReports, IncomeTitle) {
    EXPECT_EQ(IncomeTitle(true, QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("工程收入汇总表")),
              QStringLiteral("2024年3月工程收入汇总表"));
    EXPECT_EQ(IncomeTitle(false, QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("工程收入汇总表")),
              QStringLiteral("全部--工程收入汇总表"));
}

// Query 91 over the labour measurement lines: each call sets some of the text arguments, and an
// empty one does not filter.
TEST(CostReports, LabourMeasurementDetailFiltersQuotedTexts) {
    ActualFixture f;
    // Returns an unsigned size, hence the u on the expected numbers.
    auto rows = [&](const QString& sql) { return server::openQuery(*f.server.db, sql.toStdString()).rows.size(); };
    const std::size_t all = rows(QStringLiteral("exec GetQryData '01','01001G','','','','','','','','','','',91"));
    EXPECT_EQ(all, 10u);
    EXPECT_EQ(rows(QStringLiteral("exec GetQryData '01','01001G','O''Brien','','','','','','','','','',91")), 1u);
    // Several filters at once must all hold for a line: two texts, the year and the month leave
    // one of the ten.
    EXPECT_EQ(rows(QStringLiteral("exec GetQryData '01','01001G','','','模板','模板','','2024','4','','','',91")), 1u);
    EXPECT_EQ(rows(QStringLiteral("exec GetQryData '01','01001G','','','','','','2023','','','','',91")), 0u);
    // The same day as both begin and end still finds two lines, so the end day belongs to the
    // range.
    EXPECT_EQ(rows(QStringLiteral("exec GetQryData '01','01001G','','','','','','','','2024-04-25','2024-04-25','',91")), 2u);
}

}  // namespace
}  // namespace veltrane::costcontrol::test

namespace veltrane::costcontrol::test {
namespace {

// A row is marked when the quantity difference lies below -0.1 or the amount difference below -1;
// one of the two is enough. The limits themselves do not count, and the tested quantity must be
// above zero. The row number only picks the colour, odd or even.
TEST(CostAnalysis, HighlightAgainstTheDefaultTolerances) {
    const struct {
        int row;
        const char *tested, *dq, *da;
        std::optional<QRgb> expected;
    } cases[] = {
        {5, "10", "-0.1", "0", std::nullopt},     // equal to the tolerance
        {5, "10", "-0.11", "0", kOddHighlight},   // beyond it, odd row
        {6, "10", "-0.11", "0", kEvenHighlight},  // even row
        {6, "10", "0", "-1", std::nullopt},       // amount at the tolerance
        {7, "10", "0", "-1.01", kOddHighlight},   // amount beyond it
        {7, "0", "-5", "-50", std::nullopt},      // no target quantity: never
        {7, "", "-5", "-50", std::nullopt},       // empty: never
        {7, "-3", "-5", "-50", std::nullopt},     // negative: never
        {7, "2", "", "", std::nullopt},           // no differences
    };
    for (const auto& c : cases) {
        // The tolerances go in as positive numbers although they limit negative differences: -0.11
        // is beyond 0.1, -0.1 is not.
        EXPECT_EQ(HighlightOf(c.row, QString::fromLatin1(c.tested), QString::fromLatin1(c.dq), QString::fromLatin1(c.da), 0.1, 1),
                  c.expected)
            << c.row << " " << c.tested << " " << c.dq << " " << c.da;
    }
    // Blanks around the number are accepted. An empty text is an error and does not stand for 0,
    // and a decimal comma is refused.
    EXPECT_DOUBLE_EQ(ToleranceOf(QStringLiteral(" 0.5 "), QStringLiteral("允许量差")), 0.5);
    for (const char* bad : {"", "abc", "0,1"})
        EXPECT_THROW(ToleranceOf(QString::fromLatin1(bad), QStringLiteral("允许量差")), core::Error) << bad;
}

// Covers the two sources of groups, the stretches between total rows and the runs of equal kinds,
// with their limits: neighbouring totals, many totals and a run that reaches the last row.
TEST(CostAnalysis, RowGroupsBetweenTotalsAndRunsOfOneKind) {
    // rows 10..: A A 合计 B B B 合计 (empty kinds on totals) 总计
    const std::map<int, QString> kinds = {{10, "人工费"}, {11, "人工费"}, {12, ""}, {13, "材料费"},
                                          {14, "材料费"}, {15, "材料费"}, {16, ""}, {17, ""}};
    // Groups between totals come first: 12 and 16 enclose 13 to 15, while 16 and 17 enclose
    // nothing. Rows 10 and 11 have no total before them and enter only as a run of one kind. The
    // run 13 to 15 follows, so that pair appears twice.
    const AnalysisGroups g = GroupRows({12, 16, 17}, 10, 17, [&](int r) { return kinds.at(r); });
    const std::vector<std::pair<int, int>> expected = {{13, 15}, {10, 11}, {13, 15}};
    EXPECT_EQ(g.groups, expected);
    // The first row of each run; a row with an empty kind starts none.
    EXPECT_EQ(g.heads, (std::vector<int>{10, 13}));
    // adjacent totals make no group; more than ten totals all count
    std::vector<int> totals;
    // Fourteen totals at 100, 103 and so on up to 139 leave 13 gaps of two rows each. The last gap
    // lies between 136 and 139, which gives 137 to 138. The kinds are empty, so no runs are added
    // to the groups.
    for (int i = 0; i < 14; ++i) totals.push_back(100 + 3 * i);
    const AnalysisGroups many = GroupRows(totals, 100, 139, [](int) { return QString(); });
    EXPECT_EQ(many.groups.size(), 13u);
    EXPECT_EQ(many.groups.back(), std::make_pair(137, 138));
    EXPECT_TRUE(GroupRows({5, 6}, 5, 6, [](int) { return QString(); }).groups.empty());
    // a run still open at the end is left open (no pair)
    const AnalysisGroups open = GroupRows({}, 1, 3, [](int r) { return r == 1 ? QString() : QStringLiteral("X"); });
    EXPECT_TRUE(open.groups.empty());
    // The run of X starts in row 2 and has a head, yet no pair, since no later row ends it. Heads
    // can therefore outnumber the runs listed in groups.
    EXPECT_EQ(open.heads, std::vector<int>{2});
}

// The share saved of the first amount: (200 - 150) / 200 = 0.25, negative when more was spent. A
// first amount of 0 gives no value, which avoids the division by zero.
TEST(CostAnalysis, ReductionRate) {
    EXPECT_FALSE(ReductionOf(0, 100).has_value());
    EXPECT_DOUBLE_EQ(*ReductionOf(200, 150), 0.25);
    EXPECT_DOUBLE_EQ(*ReductionOf(100, 120), -0.2);
}

TEST(CostAnalysis, ServerRowsWithClassAndGrandTotals) {
    ActualFixture f;
    // Runs GetCostTotal with the given kind as its last argument: 0 for all rows, 1 for labour.
    // The caller owns the data set, so the references below are valid as long as the pointers they
    // come from.
    auto open = [&](int kind) {
        auto ds = std::make_unique<dataset::ClientDataSet>();
        const QString sql = QStringLiteral("exec GetCostTotal '01', '01001G', '', 0, 0, '', '', %1").arg(kind);
        ds->setData(server::buildDataPacket(*f.server.db, server::openQuery(*f.server.db, sql.toStdString())));
        return ds;
    };
    auto allRows = open(0);
    dataset::ClientDataSet& all = *allRows;
    ASSERT_EQ(all.recordCount(), 50);
    all.last();
    EXPECT_EQ(all.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("总计"));
    const double grand = all.fieldByName(QStringLiteral("sje")).asFloat();
    double classes = 0;
    int totals = 0;
    // Only rows named exactly 合计 are added. The closing 总计 row already holds their sum and would
    // double it.
    for (all.first(); !all.eof(); all.next())
        if (all.fieldByName(QStringLiteral("sName")).asString() == QStringLiteral("合计")) {
            ++totals;
            classes += all.fieldByName(QStringLiteral("sje")).asFloat();
            // Total rows carry no kind, the same shape that the row grouping test gives its total
            // rows.
            EXPECT_EQ(all.fieldByName(QStringLiteral("sType")).asString(), QString());
        }
    EXPECT_EQ(totals, 7);
    EXPECT_DOUBLE_EQ(grand, 2296354);  // the direct bill's 840 among them
    EXPECT_NEAR(classes, grand, 0.01);
    // the labour tab holds labour only; the differences are target minus actual
    auto labourRows = open(1);
    dataset::ClientDataSet& labour = *labourRows;
    for (labour.first(); !labour.eof(); labour.next()) {
        const QString kind = labour.fieldByName(QStringLiteral("sType")).asString();
        // An empty kind is allowed because the labour tab has total rows too.
        EXPECT_TRUE(kind.isEmpty() || kind == QStringLiteral("人工费")) << kind.toStdString();
        EXPECT_NEAR(labour.fieldByName(QStringLiteral("jc")).asFloat(),
                    labour.fieldByName(QStringLiteral("kze")).asFloat() - labour.fieldByName(QStringLiteral("sje")).asFloat(), 0.01);
    }
    // labour once: 钢筋绑扎 600 工日 of the measurement bill in its labour bill (150,000) with the
    // auxiliary and turnover bills' 7,200 and 3,600; the labour total of the demo and the fixture
    ASSERT_TRUE(labour.locate(QStringLiteral("sName"), QStringLiteral("钢筋绑扎")));
    EXPECT_DOUBLE_EQ(labour.fieldByName(QStringLiteral("sjl")).asFloat(), 1800);
    // 150,000 + 7,200 + 3,600 = 160,800.
    EXPECT_DOUBLE_EQ(labour.fieldByName(QStringLiteral("sje")).asFloat(), 160800);
    ASSERT_TRUE(labour.locate(QStringLiteral("sName"), QStringLiteral("总计")));
    // The same 263,300 that the finance tree shows for account 001, so both reports must count
    // labour alike.
    EXPECT_DOUBLE_EQ(labour.fieldByName(QStringLiteral("sje")).asFloat(), 263300);
    // A kind without a tab fails outright and does not give an empty result.
    EXPECT_ANY_THROW(open(9));
}

}  // namespace
}  // namespace veltrane::costcontrol::test

namespace veltrane::costcontrol::test {
namespace {

// Dates with dashes or slashes are read, and a time after a blank or a T is ignored.
TEST(OutputValue, YearAndMonthOfTheRecordDate) {
    const struct {
        const char* text;
        int year, month;
    } cases[] = {{"2024-03-15", 2024, 3}, {"2024-03-15 10:20:00", 2024, 3}, {"2024/12/01", 2024, 12}, {"2024-03-15T08:00:00", 2024, 3}};
    for (const auto& c : cases) {
        const std::optional<QDate> d = OutputDateOf(QString::fromLatin1(c.text));
        // Stops before the optional is dereferenced below.
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->year(), c.year);
        EXPECT_EQ(d->month(), c.month);
    }
    // Unreadable texts, month 13 among them, come back as an empty optional and not as an
    // exception.
    for (const char* bad : {"", "2024-13-01", "x"}) EXPECT_FALSE(OutputDateOf(QString::fromLatin1(bad)).has_value()) << bad;
}

}  // namespace
}  // namespace veltrane::costcontrol::test
