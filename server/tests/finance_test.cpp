// The finance procedures on the demo database: the receivables and payables ledgers
// (GetCGComARAPTotal types 0, 3 and 10-60, GetCGComARAPDetail), the merge and change of
// counterparties (BGCGComName), the hand-over of a voucher to the expenses (MoveCWToFY) and the
// month's carry-over (CWJZMonth), each refusing a second run.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "procedure_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace veltrane;

namespace {

using server::test::count;
using server::test::number;
using server::test::rows;

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(FinanceLedger, LinesOfACounterpartyById) {
    auto db = server::openDemoDatabase();
    auto rs = server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', 'GYS002', 0, 0, '', '', 3");
    const auto r = rows(rs, {"sType", "MachID", "应付", "已付", "OperType", "Billno"});
    EXPECT_TRUE(has(r, "资金收支|1{DEMO-FV-0001}|0|100000|0|NO.001")) << ::testing::PrintToString(r);
    EXPECT_TRUE(has(r, "期初余额|2{DEMO-QC-0002}|20000|0|0|")) << ::testing::PrintToString(r);
    EXPECT_TRUE(std::any_of(r.begin(), r.end(), [](const std::string& s) { return s.rfind("收料|1{DEMO-RK-0001}|", 0) == 0; }));
    for (const char* c : {"MachID", "ComID", "ProjID", "JSYear", "JSMonth", "JSDate", "CGComID", "CGComName", "sType", "应付", "应收",
                          "已收", "已付", "OperType", "Billno"})
        EXPECT_NO_THROW(rs.at(0, c)) << c;
}

TEST(FinanceLedger, NamesInPartDatesByDayAndQuotes) {
    auto db = server::openDemoDatabase();
    const auto byName = server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', '河北钢铁', 0, 0, '', '', 3");
    const auto byId = server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', 'GYS002', 0, 0, '', '', 3");
    EXPECT_EQ(byName.rows.size(), byId.rows.size());
    // Both ends of the range are included, compared by day.
    auto day = rows(server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', 'GYS002', 0, 0, '2026-11-10', '2026-11-10', 3"),
                    {"MachID"});
    EXPECT_EQ(day, std::vector<std::string>{"1{DEMO-FV-0001}"});
    auto month = rows(server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', 'CG002', 2026, 12, '', '', 3"), {"MachID", "已付"});
    EXPECT_EQ(month, std::vector<std::string>{"4{DEMO-FV-0004}|-2000"});
    // A name with a quote reaches the procedure as one value.
    server::runSql(
        *db,
        "insert into ARAP001 (MachID, ComID, ProjID, CGComID, CGComName, AR, AP) values ('Q1','01','01001G','CGQ','O''Neil 建材',0,10)");
    auto quoted = rows(server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', 'O''Neil', 0, 0, '', '', 3"), {"CGComName", "应付"});
    EXPECT_EQ(quoted, std::vector<std::string>{"O'Neil 建材|10"});
}

TEST(FinanceLedger, TotalsPerCategory) {
    auto db = server::openDemoDatabase();
    auto all = server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', 'CG001', 0, 0, '', '', 0");
    ASSERT_EQ(all.rows.size(), 1u);
    EXPECT_EQ(server::valueText(all.at(0, "MachID")), "CG001");
    EXPECT_DOUBLE_EQ(number(all.at(0, "应收")), 100000);
    EXPECT_DOUBLE_EQ(number(all.at(0, "已收")), 500000);
    EXPECT_DOUBLE_EQ(number(all.at(0, "应付")), 40000);
    EXPECT_DOUBLE_EQ(number(all.at(0, "余额")), 100000 - 500000 - 40000);
    // Material supply lists the material supplier with its money; machinery does not.
    auto material = rows(server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', '', 0, 0, '', '', 20"), {"CGComID"});
    EXPECT_TRUE(has(material, "GYS002"));
    auto machinery = rows(server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', '', 0, 0, '', '', 40"), {"CGComID"});
    EXPECT_FALSE(has(machinery, "GYS002"));
    EXPECT_THROW(server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', '', 0, 0, '', '', 15"), server::SqlError);
    EXPECT_THROW(server::openQuery(*db, "exec GetCGComARAPTotal '01', '01001G', '', 0, 0, ''"), server::SqlError);
}

TEST(FinanceLedger, MonthlyTotals) {
    auto db = server::openDemoDatabase();
    auto r = rows(server::openQuery(*db, "exec GetCGComARAPDetail '01', '01001G', 'CG002', 0, 0, '', ''"),
                  {"MachID", "JSYear", "JSMonth", "已付"});
    EXPECT_TRUE(has(r, "CG002-2026-11|2026|11|2000")) << ::testing::PrintToString(r);
    EXPECT_TRUE(has(r, "CG002-2026-12|2026|12|-2000"));
    EXPECT_THROW(server::openQuery(*db, "exec GetCGComARAPDetail '01', '01001G', 'CG002', 0, 0, ''"), server::SqlError);
    EXPECT_THROW(server::openQuery(*db, "exec GetCGComARAPDetail '01', '01001G', 'CG002', 0, 0, 'x''; drop table Fina001', ''"),
                 server::SqlError);
    EXPECT_EQ(count(*db, "select count(*) from Fina001"), 6);  // the demo vouchers, none dropped
}

TEST(FinanceCounterparties, MergeAndChangeWithTheDataLevel) {
    auto db = server::openDemoDatabase();
    server::runSql(*db,
                   "insert into ARAP001 (MachID, ComID, ProjID, CGComID, CGComName, AR, AP) values "
                   "('M1','01','01001G','CGX','华北建材贸易有限公司',0,5)");
    server::runSql(*db, "exec BGCGComName '01', '01001G','CG002','华北建材贸易有限公司','CG002','',1");
    EXPECT_EQ(count(*db, "select count(*) from ARAP001 where CGComID='CGX'"), 0);
    EXPECT_EQ(count(*db, "select count(*) from ARAP001 where MachID='M1' and CGComID='CG002'"), 1);
    {
        server::CallScope scope(server::Caller{"zhangsan", 77, 8, false, {}}, server::CallAccess::Write);
        EXPECT_THROW(server::runSql(*db, "exec BGCGComName '01', '01001G','CG002','华北建材贸易有限公司','CG009','新单位',2"),
                     server::SqlError);
    }
    EXPECT_EQ(count(*db, "select count(*) from Fina001 where CGComID='CG009'"), 0);
    // lisi, a user of company 01 of data level 9
    db->execScript("INSERT INTO sys001 (ComID, UserID, UserName, UserLevel, AutoID) VALUES ('01', 'lisi', '李四', 77, '4C495349')");
    {
        server::CallScope scope(server::Caller{"lisi", 77, 9, false, {}}, server::CallAccess::Write);
        server::runSql(*db, "exec BGCGComName '01', '01001G','CG002','华北建材贸易有限公司','CG009','新单位',2");
    }
    EXPECT_EQ(count(*db, "select count(*) from Fina001 where CGComID='CG009' and CGComName='新单位'"), 2);
    EXPECT_EQ(count(*db, "select count(*) from Fina001 where CGComID='CG002'"), 0);
}

TEST(FinanceVouchers, HandOverToExpensesOnce) {
    auto db = server::openDemoDatabase();
    server::runSql(*db, " Exec MoveCWToFY '01','01001G','1{DEMO-FV-0001}'");
    EXPECT_EQ(count(*db, "select count(*) from Oper004 where MachID='FY1{DEMO-FV-0001}' and TheType='费用'"), 1);
    EXPECT_EQ(count(*db, "select sum(TotalMoney) from Oper0041 where MachID='FY1{DEMO-FV-0001}'"), 100000);
    EXPECT_THROW(server::runSql(*db, " Exec MoveCWToFY '01','01001G','1{DEMO-FV-0001}'"), server::SqlError);
    EXPECT_EQ(count(*db, "select count(*) from Oper0041 where MachID='FY1{DEMO-FV-0001}'"), 1);
    // a receipt voucher has no payment to move
    EXPECT_THROW(server::runSql(*db, " Exec MoveCWToFY '01','01001G','3{DEMO-FV-0003}'"), server::SqlError);
}

// The expense bill a voucher becomes keeps the voucher's number while no expense bill of the project
// carries it; else it takes the project's next expense number (the highest stored is 205, of
// "QT-2024-205").
TEST(FinanceVouchers, HandedOverVoucherNumberedOnceAmongTheExpenses) {
    struct Case {
        const char* voucherNumber;
        const char* billNumber;
    };
    for (const Case& c : {Case{"NO.001", "NO.001"}, Case{"NO.R0004", "NO.206"}, Case{"NO.FY002", "NO.206"}}) {
        SCOPED_TRACE(c.voucherNumber);
        auto db = server::openDemoDatabase();
        db->execScript(std::string("UPDATE Fina001 SET BillNO = '") + c.voucherNumber + "' WHERE MachID = '1{DEMO-FV-0001}'");
        server::runSql(*db, " Exec MoveCWToFY '01','01001G','1{DEMO-FV-0001}'");
        EXPECT_EQ(
            count(*db, std::string("select count(*) from Oper004 where MachID='FY1{DEMO-FV-0001}' and BillNO='") + c.billNumber + "'"), 1);
        EXPECT_EQ(count(*db,
                        "select count(*) from (select BillNO from Oper004 where ComID='01' and ProjID='01001G' and OperType=0 "
                        "group by BillNO having count(*) > 1)"),
                  0);
    }
}

// An expense bill handed over to the fund records as paid (MoveDJToZJ) is not made an expense bill
// again from its voucher: the project's expenses would hold it twice, under one number.
TEST(FinanceVouchers, VoucherOfAHandedOverExpenseIsNotMovedBack) {
    auto db = server::openDemoDatabase();
    server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-FYR-0004}',5");
    ASSERT_EQ(count(*db, "select count(*) from Fina001 where MachID='ZJ{DEMO-FYR-0004}'"), 1);
    const long long bills = count(*db, "select count(*) from Oper004");
    EXPECT_THROW(server::runSql(*db, " Exec MoveCWToFY '01','01001G','ZJ{DEMO-FYR-0004}'"), server::SqlError);
    EXPECT_EQ(count(*db, "select count(*) from Oper004"), bills);
    EXPECT_EQ(count(*db, "select count(*) from Oper0041 where MachID='FYZJ{DEMO-FYR-0004}'"), 0);
    EXPECT_EQ(count(*db, "select count(*) from Oper004 where BillNO='NO.R0004'"), 1);
}

TEST(FinanceVouchers, MonthCarryOverOncePerMonth) {
    auto db = server::openDemoDatabase();
    server::runSql(*db, " Exec CWJZMonth '01','01001G',2026,11,0");
    const std::string v = "JZ-01-01001G-202611";
    auto lines = rows(
        server::openQuery(*db, "select CostID, ReceiptMoney, PayMoney, Direction from Fina0061 where MachID='" + v + "' order by PKID"),
        {"CostID", "ReceiptMoney", "PayMoney", "Direction"});
    EXPECT_EQ(lines, (std::vector<std::string>{"6001|500000|0|借", "6401|0|300000|贷", "4103|0|200000|贷"}));
    const std::int64_t before = count(*db, "select count(*) from Fina0061");
    EXPECT_THROW(server::runSql(*db, " Exec CWJZMonth '01','01001G',2026,11,0"), server::SqlError);
    EXPECT_EQ(count(*db, "select count(*) from Fina0061"), before);
    // the next month runs on its own data
    server::runSql(*db,
                   "insert into Fina006 (MachID, ComID, ProjID, JSYear, JSMonth, JSDate, BillNO) values "
                   "('D1','01','01001G',2026,12,'2026-12-10','003')");
    server::runSql(*db,
                   "insert into Fina0061 (PKID, MachID, ComID, ProjID, CostID, CostName, ReceiptMoney, PayMoney) values "
                   "('D1-1','D1','01','01001G','6001','主营业务收入',0,80)");
    server::runSql(*db, " Exec CWJZMonth '01','01001G',2026,12,0");
    EXPECT_EQ(count(*db, "select count(*) from Fina0061 where MachID='JZ-01-01001G-202612'"), 2);
    EXPECT_THROW(server::runSql(*db, " Exec CWJZMonth '01','01001G',2026,10,0"), server::SqlError);
}

// The account ledger: a row per account, or an opening row and the lines of both voucher kinds
// whose running sum of debit less credit is the balance.
TEST(AccountBooks, LedgerPages) {
    auto db = server::openDemoDatabase();
    auto detail = server::openQuery(*db, "exec QryKMMX '01','01001G', 0,0,'2026-01-01','2027-12-31','1002','','', 1");
    EXPECT_EQ(rows(detail, {"MachID", "JSDate", "JSMonth", "JSDay", "Quote", "ReceiptMoney", "PayMoney", "Direction"}),
              (std::vector<std::string>{"|2026-01-01|1|1|期初余额|200000|0|借", "4{DEMO-PZ-0216}|2026-01-05|1|5|结转材料成本|0|50000|贷",
                                        "1{DEMO-PZ-0001}|2026-11-25|11|25|收工程款|500000|0|借",
                                        "2{DEMO-PZ-0002}|2026-11-28|11|28|结转成本|0|300000|贷",
                                        "6{DEMO-FV-0216}|2027-01-10|1|10|退还保证金|500|0|借"}));
    // year and month narrow the range; the summary text filters the lines, not the opening
    auto ranged = server::openQuery(*db, "exec QryKMMX '01','01001G', 2027,1,'2027-01-06','2099-1-31','1002','','保证金', 1");
    EXPECT_EQ(rows(ranged, {"MachID", "ReceiptMoney", "PayMoney"}), (std::vector<std::string>{"|350000|0", "6{DEMO-FV-0216}|500|0"}));
    // a negative opening balance stands on the credit side
    auto credit = server::openQuery(*db, "exec QryKMMX '01','01001G', 2026,12,'1900-1-1','2099-3-31','6001','','', 1");
    ASSERT_FALSE(credit.rows.empty());
    EXPECT_EQ(rows(credit, {"ReceiptMoney", "PayMoney"}).front(), "0|700000");
    auto general = server::openQuery(*db, "exec QryKMMX '01','01001G', 2026,11,'1900-1-1','2099-3-31','','','', 0");
    const auto g = rows(general, {"CostID", "qcje", "ReceiptMoney", "PayMoney", "qmye", "Direction"});
    EXPECT_TRUE(has(g, "100201|150000|500000|300000|350000|借")) << ::testing::PrintToString(g);
    EXPECT_TRUE(has(g, "1002|150000|500000|300000|350000|借"));                                                    // with its sub-accounts
    EXPECT_FALSE(std::any_of(g.begin(), g.end(), [](const std::string& r) { return r.rfind("4103|", 0) == 0; }));  // no amount
    auto december = rows(server::openQuery(*db, "exec QryKMMX '01','01001G', 2026,12,'1900-1-1','2099-3-31','12','','', 0"),
                         {"CostID", "qmye", "Direction"});
    EXPECT_EQ(december, (std::vector<std::string>{"1221|-500|贷"}));  // an account only the lines name
    EXPECT_THROW(server::openQuery(*db, "exec QryKMMX '01','01001G', 2026,13,'1900-1-1','2099-3-31','','','', 0"), server::SqlError);
    EXPECT_THROW(server::openQuery(*db, "exec QryKMMX '01','01001G', 2026,12,'2026-02-30','2099-3-31','','','', 0"), server::SqlError);
}

// The statements: opening, closing and year-to-date amounts per account, income on its credit side.
TEST(AccountBooks, StatementAmounts) {
    auto db = server::openDemoDatabase();
    auto rs = server::openQuery(*db, "exec KMHZTJ '01','01001G', 2026,12,'1900-1-1','2099-3-31', 2");
    const auto r = rows(rs, {"CostID", "qcje", "YE", "bnljye"});
    EXPECT_TRUE(has(r, "100201|350000|350000|150000")) << ::testing::PrintToString(r);
    EXPECT_TRUE(has(r, "6001|700000|200000|0"));
    EXPECT_TRUE(has(r, "6401|350000|350000|350000"));  // a cost on its debit side
    // the new year opens with the closing balance
    auto next = rows(server::openQuery(*db, "exec KMHZTJ '01','01001G', 2027,1,'1900-1-1','2099-3-31', 1"),
                     {"CostID", "qcje", "YE", "bnljye"});
    EXPECT_TRUE(has(next, "100201|350000|350500|500")) << ::testing::PrintToString(next);
    // a carry-over moves the balance but leaves the year-to-date amount
    server::runSql(*db, " Exec CWJZMonth '01','01001G',2026,11,0");
    auto carried = rows(server::openQuery(*db, "exec KMHZTJ '01','01001G', 2026,12,'1900-1-1','2099-3-31', 2"), {"CostID", "YE", "bnljye"});
    EXPECT_TRUE(has(carried, "6401|50000|350000")) << ::testing::PrintToString(carried);
    EXPECT_THROW(server::openQuery(*db, "exec KMHZTJ '01','01001G', 2026,12,'1900-1-1','2099-3-31', 3"), server::SqlError);
}

// The voucher list's view: each voucher with the sums of its receipts and payments.
TEST(AccountBooks, VoucherListView) {
    auto db = server::openDemoDatabase();
    auto rs = server::openQuery(
        *db, "select * from VIEW_Fina001 where projid like '01001G%' and MachID in ('5{DEMO-FV-0215}','4{DEMO-FV-0004}') order by MachID");
    EXPECT_EQ(rows(rs, {"MachID", "sr", "zc", "IsHZ"}),
              (std::vector<std::string>{"4{DEMO-FV-0004}|0|-2000|1", "5{DEMO-FV-0215}|0|1300|0"}));
}

}  // namespace
