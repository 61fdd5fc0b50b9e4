// The procedures of the cost-control windows (server/procedures/costcontrol.cpp), called with the
// texts the windows send, against the demo database.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// Each test opens a demo database of its own, sends procedure calls as SQL text and then reads the
// tables back, so a wrong result shows as a different figure. One helper reduces a query to an
// integer; the other turns an exception into its text, so success is the empty string and a
// refusal is anything else. Steps inside a test build on one another: a later figure counts rows
// that earlier calls have left, so their order matters.
std::int64_t count(Database& db, const std::string& sql) { return valueInteger(lookupValue(db, sql)); }

std::string errorOf(Database& db, const std::string& sql) {
    try {
        runSql(db, sql);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(CostControlProcedures, SyncCopiesTheGroupsAccountsOnceAndAllOrNothing) {
    auto db = openDemoDatabase();
    const std::string unit = "select count(*) from Fina002 where ComID='01' and ProjID='01001G001P'";
    const std::int64_t group = count(*db, "select count(*) from Fina002 where ComID='01' and ProjID='01001G'");
    const std::int64_t before = count(*db, unit);
    // The two figures have to differ, or the later counts could not tell a finished copy from
    // none.
    EXPECT_EQ(group, 33);   // the group's demo accounts
    EXPECT_EQ(before, 12);  // the unit's own
    // a copy that fails half way leaves nothing copied
    db->execScript(
        "create trigger fail_copy before insert on Fina002 when new.CostID='090002' "
        "begin select raise(abort, 'copy failed'); end");
    // The trigger aborts at account 090002, so rows copied ahead of it must be undone for the
    // count to be 12 again.
    EXPECT_NE(errorOf(*db, "exec SyncFina002 '01','01001G001P','01001G'"), "");
    EXPECT_EQ(count(*db, unit), before);
    db->execScript("drop trigger fail_copy");
    EXPECT_EQ(errorOf(*db, "exec SyncFina002 '01','01001G001P','01001G'"), "");
    EXPECT_EQ(count(*db, unit), group);
    // A second run finds the accounts in place: the count stays 33 and does not grow to 66.
    EXPECT_EQ(errorOf(*db, "exec SyncFina002 '01','01001G001P','01001G'"), "");
    EXPECT_EQ(count(*db, unit), group);
    // not a unit work of the group, or no such unit work
    EXPECT_NE(errorOf(*db, "exec SyncFina002 '01','01001G','01001G'"), "");
    EXPECT_NE(errorOf(*db, "exec SyncFina002 '01','01002G001P','01001G'"), "");
    EXPECT_NE(errorOf(*db, "exec SyncFina002 '01','01001G009P','01001G'"), "");
}

TEST(CostControlProcedures, InitProjAddsTheMissingDefaults) {
    auto db = openDemoDatabase();
    // The two deletes make the gaps the procedure has to fill; without them its effect could not
    // be seen.
    runSql(*db, "delete from Fina002 where ComID='01' and ProjID='01001G' and CostID like '006%'");
    runSql(*db, "delete from Sys090 where ComID='01' and ProjID='01001G' and sName='ACBegin'");
    runSql(*db, "exec InitProj '01','01001G','',9999");
    // the projects area's part runs too: the group's parameters
    EXPECT_EQ(count(*db, "select count(*) from Sys090 where ComID='01' and ProjID='01001G' and sName='ACBegin'"), 1);
    EXPECT_EQ(count(*db, "select count(*) from Fina002 where ComID='01' and ProjID='01001G' and CostID like '006%'"), 3);
    // Equality with the table of defaults shows that the accounts still present were not added a
    // second time.
    EXPECT_EQ(count(*db, "select count(*) from Fina002 where ComID='01' and ProjID='01001G'"),
              count(*db, "select count(*) from Fina002def"));
}

TEST(CostControlProcedures, TargetDetailsAuditsMergeRenumberAndRepeatedCodes) {
    auto db = openDemoDatabase();
    // Clearing the amount first means that 201250 (1150 * 175) can come only from the procedure.
    runSql(*db, "update Ctl0011 set kze=0 where MachID='CTL-0101'");
    runSql(*db, "exec SetCtlTargetDetail '01','01001G'");
    EXPECT_EQ(count(*db, "select kze from Ctl0011 where MachID='CTL-0101'"), 1150 * 175);
    runSql(*db, "exec audiDataEx '01','01001G','辅材费指标','01001G',1,2002");
    EXPECT_EQ(count(*db, "select count(*) from Ctl0011 where ProjID='01001G' and CostID='002002' and IsAudi=0"), 0);
    runSql(*db, "exec audiData '01','01001G','中标预算收入','01001G',1,1");
    EXPECT_EQ(count(*db, "select count(*) from Fina002 where ProjID='01001G' and ACType=0 and IsAudi=0"), 0);
    // merge: the targets of one name, model and unit take the code given
    runSql(*db, "update Ctl0011 set sName='螺纹钢', TheType='HRB400 Φ16', TheUnit='t', MaterialID='X1' where MachID='CTL-C009'");
    // The last argument picks the work: 1 merges, 1121 renumbers, and 7 below is refused.
    runSql(*db, "Exec BGHBMaterial '0101C','0101C001G','0101001','螺纹钢','HRB400 Φ16','t',1");
    EXPECT_EQ(count(*db, "select count(*) from Ctl0011 where MaterialID='0101001' and ProjID='0101C001G'"), 2);
    // renumber: each group takes its smallest code
    runSql(*db, "update Ctl0011 set MaterialID='0101009' where MachID='CTL-C009'");
    runSql(*db, "Exec BGHBMaterial '0101C','0101C001G',' ',' ',' ',' ',1121");
    EXPECT_EQ(count(*db, "select count(*) from Ctl0011 where MaterialID='0101001' and ProjID='0101C001G'"), 2);
    EXPECT_NE(errorOf(*db, "Exec BGHBMaterial '0101C','0101C001G',' ',' ',' ',' ',7"), "");
    // the repeated codes, trimmed and in any case
    runSql(*db, "update Ctl0011 set MaterialID='0301001 ' where MachID='CTL-C007'");
    // If the trailing space counted, the changed row would not match its partner and two rows
    // would return instead of four.
    const ResultSet rows = openQuery(*db, "Exec GetQryData '0101C','0101C001G','','','','','','','','','','','',9011011");
    EXPECT_EQ(rows.rows.size(), 4u);  // 0101001 twice, 0301001 twice
}

TEST(CostControlProcedures, UpdateCostSumsTheChildrenOfLevelOneAccounts) {
    auto db = openDemoDatabase();
    // The planted 1 must give way to the sum of the children.
    runSql(*db, "update Fina002 set CtlMoney=1 where ComID='01' and ProjID='01001G' and CostID='012'");
    runSql(*db, "exec UpdateCost '01', '01001G','', '','', 0");
    EXPECT_EQ(count(*db, "select CtlMoney from Fina002 where ComID='01' and ProjID='01001G' and CostID='012'"), 315000);
    // an account without children keeps its amounts
    EXPECT_EQ(count(*db, "select CtlMoney from Fina002 where ComID='01' and ProjID='01001G' and CostID='004'"), 270000);
    EXPECT_EQ(errorOf(*db, "Exec MoveSubToQYDE_QD '01','01001G'"), "");
    EXPECT_NE(errorOf(*db, "Exec MoveSubToQYDE_QD '',''"), "");
}
