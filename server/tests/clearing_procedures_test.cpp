// The month procedures of the measured-output windows and the SQL those windows send, through
// the dialect, against the demo database.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// Goes through valueInteger, so a count that arrives in another value form is still compared as an
// integer.
std::int64_t count(Database& db, const std::string& sql) { return valueInteger(lookupValue(db, sql)); }
// Parses the value's text with std::stod, which throws when the text does not start with a number,
// so such a value fails the test instead of comparing as zero.
double number(Database& db, const std::string& sql) { return std::stod(valueText(lookupValue(db, sql))); }
// Turns success or failure into text: an empty result means the batch ran, anything else is the
// exception's message. Comparing with "" therefore prints the server's own error when a call fails
// unexpectedly, and comparing for inequality shows that a call was refused.
std::string errorOf(Database& db, const std::string& sql) {
    try {
        runSql(db, sql, StatementLimit::Batch);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

// All four cases run on one database, so their order matters. Kind 2 puts six rows into Cost001
// and kind 3 adds three from Base230, giving the 9 its case expects; kinds 0 and 1 do the same for
// Cost010.
TEST(ClearingProcedures, GenerateFillsEachTableOnceFromItsBudget) {
    auto db = openDemoDatabase();
    struct Case {
        int kind;
        const char* table;
        const char* budget;
        std::int64_t rows;  // the month's rows after: six items of Base130, three of Base230
    };
    for (const Case c : {Case{2, "Cost001", "Base130", 6}, Case{3, "Cost001", "Base230", 9}, Case{0, "Cost010", "Base130", 6},
                         Case{1, "Cost010", "Base230", 9}}) {
        SCOPED_TRACE(c.kind);
        // Counts the month's rows whatever kind made them, which is why the second case of each
        // table expects the sum of both budgets.
        const std::string month = std::string("select count(*) from ") + c.table + " where ComID='01' and JSYear=2026 and JSMonth=3";
        const std::string call = "Exec MonthClearingWork '01','01001G',2026,3,''," + std::to_string(c.kind);
        ASSERT_EQ(errorOf(*db, call), "");
        // Budget items that still have no row in the month. Zero shows that the right items were
        // carried over, which the row count alone would not.
        const std::int64_t items = count(*db, std::string("select count(*) from ") + c.budget + " where ProjID like '01001G%' and " +
                                                  "MachID not in (select MachID from " + c.table + " where JSYear=2026 and JSMonth=3)");
        EXPECT_EQ(items, 0);
        EXPECT_EQ(count(*db, month), c.rows);
        ASSERT_EQ(errorOf(*db, call), "");  // never twice
        EXPECT_EQ(count(*db, month), c.rows);
    }
    // the month's row of an item takes its quantity as the total and the earlier months' as accumulated
    EXPECT_EQ(
        number(*db, "select AllTotal from Cost001 where MachID='{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}' and JSYear=2026 and JSMonth=3"),
        1200);
    // 280 + 390 = 670 comes from the months before March; the new month's own quantity is not part
    // of it.
    EXPECT_EQ(
        number(*db, "select AccuTotal from Cost001 where MachID='{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}' and JSYear=2026 and JSMonth=3"),
        280 + 390);
    // the server keeps sID
    EXPECT_EQ(valueText(lookupValue(*db, "select sID from Cost001 where MachID='QD130-2001' and JSYear=2026 and JSMonth=3")),
              "01001G002P010101002010101002");
    // The kinds used above are 0 to 3 and months end at 12, so kind 7 and month 13 must each give
    // an error rather than quietly do nothing.
    EXPECT_NE(errorOf(*db, "Exec MonthClearingWork '01','01001G',2026,3,'',7"), "");
    EXPECT_NE(errorOf(*db, "Exec MonthClearingWork '01','01001G',2026,13,'',2"), "");
}

// The lookups name only the item and the year, not the month. That works because this test opens
// its own demo database, without the March rows generated in the test before.
TEST(ClearingProcedures, MonthFiguresAfterASave) {
    auto db = openDemoDatabase();
    ASSERT_EQ(errorOf(*db, "Exec MonthJZSGCZ '01','01001G001P',2026,1,0"), "");
    EXPECT_DOUBLE_EQ(number(*db, "select CurTotalMoney from Cost001 where MachID='{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}' and JSYear=2026"),
                     28 * 420.0);
    // The accumulated quantity includes the month itself: 18 from before plus 28 in January gives
    // 46, and HaveFinish below must show the same figure.
    EXPECT_DOUBLE_EQ(number(*db, "select AccuTotal from Cost001 where MachID='{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}' and JSYear=2026"),
                     18 + 28);
    EXPECT_DOUBLE_EQ(number(*db, "select HaveFinish from Cost001 where MachID='{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}' and JSYear=2026"),
                     46);
    ASSERT_EQ(errorOf(*db, "exec UpdateCWYJQYDE '01','01001G002P',2026,1 "), "");
    EXPECT_DOUBLE_EQ(number(*db, "select CurTotalMoney from Cost020 where MachID='QY033-2001' and JSYear=2026"), 258 * 26.0);
}

TEST(ClearingProcedures, AlignCodesAndTheMonthlyReport) {
    auto db = openDemoDatabase();
    // Spoils the code and name first, so the check after the call can pass only if the procedure
    // has written both back.
    runSql(*db, "update Cost010 set SubProjID='X1', SName='旧名' where MachID='QD130-2001'");
    ASSERT_EQ(errorOf(*db, "Exec MonthClearingWorkJZ '01','01001G',2026,1,'',0"), "");
    EXPECT_EQ(valueText(lookupValue(*db, "select SubProjID+SName from Cost010 where MachID='QD130-2001'")), "010101002挖基础土方");
    ASSERT_EQ(errorOf(*db, "exec UpdateCWYJ '01','01001G',2026,1"), "");
    // The report rows are told apart from measured rows by JSType 5 and a MachID built from YB,
    // the project and the year and month, as in YB01001G002P202601.
    const std::string report = "select count(*) from Cost010 where JSType='5' and JSYear=2026 and JSMonth=1 and MachID like 'YB%'";
    EXPECT_EQ(count(*db, report), 2);  // one per unit work with rows
    EXPECT_DOUBLE_EQ(number(*db, "select TotalMoney from Cost010 where MachID='YB01001G002P202601'"), 200 * 28.5);
    ASSERT_EQ(errorOf(*db, "exec UpdateCWYJ '01','01001G',2026,1"), "");
    EXPECT_EQ(count(*db, report), 2);  // replaced, not doubled
    // Year and month are left empty between the commas; the call must fail instead of running with
    // some default month.
    EXPECT_NE(errorOf(*db, "Exec MonthClearingWorkJZ '01','01001G',,,'',0"), "");
}

TEST(ClearingProcedures, ProjectTreesHaveTheRecordedMonths) {
    auto db = openDemoDatabase();
    const ResultSet tree = openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','','','','',1012");
    int months = 0;
    bool dec = false;
    for (const auto& row : tree.rows) {
        // Only rows with 4 in column 5 are months; the project rows of the tree are skipped.
        if (valueInteger(row.at(5)) != 4) continue;
        ++months;
        // The key of a month row is its project followed by year and month, so 01001G001P and
        // 202512 belong to December 2025. The flag is needed because the checks inside would never
        // run if the row were absent.
        if (valueText(row.at(2)) == "01001G001P202512") {
            dec = true;
            EXPECT_EQ(valueText(row.at(3)), "01001G001P");
            EXPECT_EQ(valueInteger(row.at(6)), 2025);
            EXPECT_EQ(valueInteger(row.at(7)), 12);
        }
    }
    EXPECT_EQ(months, 3);  // 001P December and January, 002P January
    EXPECT_TRUE(dec);
    EXPECT_EQ(openQuery(*db, " Exec GetQryData '01','01001G','','','','','','','','','','','',1011").rows.size(),
              8u);  // the group's three projects and the five months of Cost010
}

// What the windows send: the previous-month bound, getdate() in insert ... select, in / not in
// subqueries, + on texts and distinct, through the dialect.
TEST(ClearingProcedures, TheWindowsSqlRunsThroughTheDialect) {
    auto db = openDemoDatabase();
    // Year * 100 + month gives one number that orders correctly across a new year: December 2025
    // is 202512 and is included, January 2026 is 202601 and is not.
    EXPECT_EQ(count(*db,
                    "select count(*) from (select   MachID,sum(Total) as SumTotal,sum(CurTotal) as SumCurTotal from Cost001 as a "
                    " where comid='01' and Projid like '01001G001P%'  and JSType='1' and JSYear*100+JSMonth<= 202512 group by MachID) x"),
              2);
    // The inner alias subprojid hides the column of that name, so the outer condition compares the
    // joined key: project 01001G001P, then 010101001 twice.
    EXPECT_EQ(count(*db,
                    "select count(*) from (select ProjID+SubProjID+standardNO as subprojid,theunit,ysl from base130  where comid='01' "
                    "and Projid like '01001G001P%' ) x where subprojid='01001G001P010101001010101001'"),
              1);
    // An item counts if it was measured this month or in an earlier one; the parentheses keep the
    // "or" from escaping the company, project and month conditions.
    EXPECT_EQ(count(*db,
                    "select count(*) from Cost001 as a  where comid='01' and Projid like '01001G001P%'  and JSType='1' and JSYear= 2026 "
                    "and JSMonth=1 and (CurTotal>0 or  subprojid in (select subprojid from Cost001 where CurTotal>0 and comid='01' "
                    "and Projid = '01001G001P' and JSYear*100+JSMonth<= 202512))"),
              2);
    // Values pair with columns by position, so the literals 2026 and 2 become JSYear and JSMonth.
    // The "not in" part skips codes the month already has, and getdate() falls inside the date
    // range it tests, so a second run finds the first run's rows and adds nothing.
    const std::string insert =
        "insert into Cost020(comid,projid,machid,JSYear,JSMonth,JSDate,SubProjID,SName,TheUnit,StandardNO,Price,AllTotal,rgdj,cldj,jxdj,"
        "zhdj,ParentID,EasyID,iscs) select ComID,ProjID,machid,2026,2,getdate(),SubProjID,SubProjName,theUnit,StandardNO,ysj,ysl,rgdj,"
        "cldj,jxdj,zhdj,ParentID,EasyID,iscs from base033  where Comid = '01' and Projid='01001G002P'  and subProjID not in (select "
        "SubProjID from Cost020  where Comid = '01' and Projid='01001G002P'  and JSDate>'1900-01-01'   and JSDate<'2099-01-01'   and "
        "JSYear= 2026 and JSMonth=2)";
    ASSERT_EQ(errorOf(*db, insert), "");
    EXPECT_EQ(count(*db, "select count(*) from Cost020 where JSYear=2026 and JSMonth=2"), 5);
    ASSERT_EQ(errorOf(*db, insert), "");
    EXPECT_EQ(count(*db, "select count(*) from Cost020 where JSYear=2026 and JSMonth=2"), 5);
    // Ends in "sID=" so that each check appends its own quoted code. The isnull keeps a missing
    // unit from turning the whole joined label into null.
    const std::string candidates =
        "select count(*) from (select distinct MaterialID as sID,sName+'['+isnull(theUnit,'')+']' as sname,2 as xx from Oper0021 "
        "where  ProjID like '01001G%' and (opertype=1 or opertype=2) and MaterialID not in (select sID from link001 where  ProjID "
        "like '01001G%' and itype=2 ) ) x where sID=";
    EXPECT_EQ(count(*db, candidates + "'202001001001'"), 1);
    EXPECT_EQ(count(*db, candidates + "'202001002001'"), 0);  // linked to a target already
    // the labour and subcontract settlement lines
    for (const auto& [table, lines] : {std::pair{"Oper0011", 3}, std::pair{"Oper0081", 1}}) {
        // Links to QDBH-001 are left out of the subquery, so a code linked only there still counts
        // as unlinked.
        const std::string sql = std::string(
                                    "select count(*) from (select distinct SubProjID as sID,sName+'['+isnull(theUnit,'')+']' as "
                                    "sname,2 as xx from ") +
                                table +
                                " where  ProjID like '01001G%' and SubProjID not in (select sID from link001 where  ProjID like "
                                "'01001G%' and itype=1 and ctlID<>'QDBH-001' ) ) x";
        EXPECT_EQ(count(*db, sql), lines) << table;
    }
}
