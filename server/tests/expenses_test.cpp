// The expense tables and their procedure on the demo database: the expense list view with its
// totals, the routine bills that make the list page, and the hand-over of a bill to the fund
// records (MoveDJToZJ), refused a second time without writing anything.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "procedure_rows.h"

#include <gtest/gtest.h>

using namespace veltrane;

namespace {

using server::test::count;
using server::test::number;

TEST(ExpenseTables, TheListViewTotalsEachBillsLines) {
    auto db = server::openDemoDatabase();
    const server::ResultSet rs = server::runSql(*db, "select * from VIEW_Oper004List where MachID='{DEMO-FY-0001}'").resultSets.back();
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(number(rs.at(0, "taxzje")), 11300);
    EXPECT_DOUBLE_EQ(number(rs.at(0, "zje")), 10000);
    EXPECT_DOUBLE_EQ(number(rs.at(0, "HavePay")), 0);
    EXPECT_EQ(server::valueText(rs.at(0, "TheType")), "费用");
    EXPECT_EQ(server::valueText(rs.at(0, "ProjName")), "示范大厦工程");
    // more than one page of 150 expense bills: 160 made in a row, three written out, and two other bills without a type
    EXPECT_EQ(count(*db, "select count(*) from VIEW_Oper004List where ProjID like '01001G%' and TheType='费用'"), 165);
    EXPECT_EQ(count(*db, "select count(*) from VIEW_Oper004List where TheType='发票'"), 1);
    // a bill saved without an AID is numbered
    server::runSql(*db, "insert into Oper004 (MachID, ComID, ProjID, TheType) values ('X1','01','01001G','费用')");
    EXPECT_EQ(count(*db, "select AID from Oper004 where MachID='X1'"), count(*db, "select max(AID) from Oper004"));
}

TEST(ExpenseHandOver, OnceAsAPaidVoucherThenRefusedWritingNothing) {
    auto db = server::openDemoDatabase();
    const auto vouchers = [&] { return count(*db, "select count(*) from Fina001") * 1000 + count(*db, "select count(*) from Fina0011"); };
    const auto before = vouchers();
    server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-FY-0001}',5");
    EXPECT_EQ(
        count(*db, "select count(*) from Fina001 where MachID='ZJ{DEMO-FY-0001}' and OperMachID='{DEMO-FY-0001}' and CredenceType='付款'"),
        1);
    EXPECT_DOUBLE_EQ(number(server::lookupValue(*db, "select sum(PayMoney) from Fina0011 where MachID='ZJ{DEMO-FY-0001}'")), 11300);
    EXPECT_DOUBLE_EQ(number(server::lookupValue(*db, "select HavePay from VIEW_Oper004List where MachID='{DEMO-FY-0001}'")), 11300);
    const auto after = vouchers();
    EXPECT_EQ(after, before + 1001);

    EXPECT_THROW(server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-FY-0001}',5"), server::SqlError);
    EXPECT_EQ(vouchers(), after);
    // an invoice and a cheque are handed over from their own tables
    server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-FP-0001}',5");
    server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-ZP-0001}',5");
    EXPECT_EQ(count(*db, "select count(*) from Fina001 where OperMachID in ('{DEMO-FP-0001}','{DEMO-ZP-0001}')"), 2);
    // unknown bills, other kinds and a quote in the key are refused
    EXPECT_THROW(server::runSql(*db, " Exec MoveDJToZJ '01','01001G','nobill',5"), server::SqlError);
    EXPECT_THROW(server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-FY-0002}',4"), server::SqlError);
    EXPECT_THROW(server::runSql(*db, " Exec MoveDJToZJ '01','01001G','x'' or ''1''=''1',5"), server::SqlError);
}

TEST(ExpenseHandOver, ClientCallersNeedAnExpenseWindowsWriteRight) {
    auto db = server::openDemoDatabase();
    // LISI, a user of company 01
    db->execScript("INSERT INTO sys001 (ComID, UserID, UserName, UserLevel, AutoID) VALUES ('01', 'lisi', '李四', 77, '4C495349')");
    server::Caller plain;
    plain.userId = "LISI";
    {
        server::CallScope scope(plain, server::CallAccess::Write);
        EXPECT_THROW(server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-FY-0002}',5"), server::SqlError);
    }
    EXPECT_EQ(count(*db, "select count(*) from Fina001 where OperMachID='{DEMO-FY-0002}'"), 0);
    server::Caller clerk = plain;
    clerk.writeRights = {"发票信息"};
    {
        server::CallScope scope(clerk, server::CallAccess::Write);
        server::runSql(*db, " Exec MoveDJToZJ '01','01001G','{DEMO-FY-0002}',5");
    }
    EXPECT_EQ(count(*db, "select count(*) from Fina001 where OperMachID='{DEMO-FY-0002}'"), 1);
}

}  // namespace
