// Procedures reached by "exec": the registry and the routing of GetQryData codes.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

TEST(Registry, RoutesExecWithArgumentsAndResultSets) {
    auto db = openDemoDatabase();
    ProcedureRegistry reg;
    std::vector<Value> seen;
    reg.add("TwoSets", [&](ProcedureCall& call) {
        seen = call.args;
        ResultSet a = queryBound(call.db, "SELECT ?1 AS x", {call.args.at(0)});
        ResultSet b = queryBound(call.db, "SELECT count(*) AS n FROM sys001");
        return std::vector<ResultSet>{a, b};
    });
    reg.add("Nothing", [](ProcedureCall& call) {
        execBound(call.db, "UPDATE sys001 SET UserName = ?1 WHERE UserID = 'Admin'", {call.text(0)});
        return std::vector<ResultSet>{};
    });
    reg.add("Fails", [](ProcedureCall& call) -> std::vector<ResultSet> {
        execBound(call.db, "DELETE FROM sys001");
        throw SqlError("refused by the procedure");
    });
    db->setProcedures(&reg);

    RunResult r = runSql(*db, "Exec twosets N'值', 2");
    ASSERT_EQ(r.resultSets.size(), 2u);
    EXPECT_EQ(valueText(r.resultSets[0].rows[0][0]), "值");
    EXPECT_EQ(std::get<std::int64_t>(r.resultSets[1].rows[0][0]), 3);  // the demo users
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<std::int64_t>(seen[1]), 2);

    EXPECT_TRUE(runSql(*db, "execute dbo.Nothing 'x'").resultSets.empty());
    EXPECT_EQ(valueText(lookupValue(*db, "select UserName from sys001 where UserID = 'Admin'")), "x");
    EXPECT_THROW(openQuery(*db, "exec Nothing 'y'"), SqlError);  // no result set to open

    // A failing procedure leaves nothing of what it wrote.
    EXPECT_THROW(runSql(*db, "exec Fails"), SqlError);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from sys001")), 3);  // the demo users

    try {
        runSql(*db, "exec NoSuchProc 1");
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("Could not find stored procedure 'NoSuchProc'"), std::string::npos);
    }
    // An unknown procedure in a batch stops the batch before anything runs.
    EXPECT_THROW(runSql(*db, "delete from Sys007; exec NoSuchProc", StatementLimit::Batch), SqlError);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys007")), 27);  // the demo dictionary
}

TEST(Registry, GetQryDataRoutesByItsLastArgument) {
    auto db = openDemoDatabase();
    try {
        runSql(*db, "Exec GetQryData '01','','','','','','','','','','','','',12345");
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("query code 12345 is not supported"), std::string::npos) << e.what();
    }
    EXPECT_THROW(runSql(*db, "Exec GetQryData"), SqlError);
    EXPECT_NE(builtinProcedures().findQueryCode(97), nullptr);
}

namespace {

// A procedure answering one row with the given text.
Procedure answer(std::string text) {
    return [text](ProcedureCall& call) { return std::vector<ResultSet>{queryBound(call.db, "SELECT ?1 AS x", {Value(text)})}; };
}

}  // namespace

// A procedure has one owner: a second registration of a name (in any letter case) is refused and
// the first one stays; so is a GetQryData code added twice.
TEST(Registry, RefusesANameOrQueryCodeRegisteredTwice) {
    auto db = openDemoDatabase();
    ProcedureRegistry reg;
    reg.add("MergeThings", answer("first"));
    for (const char* again : {"MergeThings", "MERGETHINGS", "mergethings"}) {
        try {
            reg.add(again, answer("second"));
            FAIL() << again;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "procedure '" + std::string(again) + "' is registered twice (first as 'MergeThings'): a procedure has one owner");
        }
    }
    reg.addQueryCode(4711, answer("code"));
    try {
        reg.addQueryCode(4711, answer("other code"));
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "GetQryData code 4711 is registered twice: a query code has one owner");
    }
    EXPECT_THROW(reg.add("GetQryData", answer("x")), std::logic_error);
    EXPECT_EQ(reg.names(), (std::vector<std::string>{"GetQryData", "MergeThings"}));

    db->setProcedures(&reg);
    EXPECT_EQ(valueText(lookupValue(*db, "exec mergethings")), "first");
    EXPECT_EQ(valueText(lookupValue(*db, "exec GetQryData 4711")), "code");
}

// The procedures whose modes reach several areas answer every mode from their owner's table; a
// mode outside it is refused by name.
TEST(Registry, ModesOutsideTheOwnersTableAreRefused) {
    auto db = openDemoDatabase();
    struct Case {
        const char* sql;
        const char* error;
    };
    const Case cases[] = {
        {"Exec GetCtlCost '01','01001G','','','',7", "GetCtlCost: mode 7 is not supported"},
        {"Exec BGHBMaterial '01','01001G','','','','',2", "BGHBMaterial: mode 2 is not supported"},
        {"Exec GetGCWCLZJ '01','01001G','','','',3", "GetGCWCLZJ: code 3 is not supported"},
    };
    for (const Case& c : cases) {
        try {
            runSql(*db, c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const SqlError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.sql << ": " << e.what();
        }
    }
}

// One merge of a material (BGHBMaterial mode 1) reaches every area's tables in one call: the
// material targets, the list of main materials and the budgets' unaudited material lines.
TEST(Registry, OneMergeReachesTheTargetsTheMainListAndTheBudgets) {
    auto db = openDemoDatabase();
    runSql(*db,
           "insert into Ctl0011 (MachID, ComID, ProjID, CostID, sName, TheType, TheUnit, MaterialID) values "
           "('T-1', '01', '01001G001P', '002', '合并试料', 'M1', 'kg', 'OLD-T')");
    runSql(*db,
           "insert into Ctl133 (ComID, ProjID, MaterialID, SName, TheType, TheUnit, ysl) values "
           "('01', '01001G001P', 'NEW-1', '合并试料', 'M1', 'kg', 2), ('01', '01001G001P', 'OLD-L', '合并试料', 'M1', 'kg', 3)");
    runSql(
        *db,
        "insert into Base133 (MachID, ComID, ProjID, MaterialID, SName, TheType, TheUnit, IsAudi) values "
        "('B-1', '01', '01001G001P', 'OLD-B', '合并试料', 'M1', 'kg', 0), ('B-2', '01', '01001G001P', 'KEEP', '合并试料', 'M1', 'kg', 1)");
    runSql(*db, "Exec BGHBMaterial '01','01001G001P','NEW-1','合并试料','M1','kg',1");
    EXPECT_EQ(valueText(lookupValue(*db, "select MaterialID from Ctl0011 where MachID='T-1'")), "NEW-1");
    EXPECT_EQ(valueText(lookupValue(*db, "select MaterialID from Ctl133 where SName='合并试料'")), "NEW-1");  // the only row
    EXPECT_EQ(valueText(lookupValue(*db, "select count(*) from Ctl133 where SName='合并试料'")), "1");
    EXPECT_EQ(valueText(lookupValue(*db, "select ysl from Ctl133 where SName='合并试料'")), "5");
    EXPECT_EQ(valueText(lookupValue(*db, "select MaterialID from Base133 where MachID='B-1'")), "NEW-1");
    EXPECT_EQ(valueText(lookupValue(*db, "select MaterialID from Base133 where MachID='B-2'")), "KEEP");  // audited
}
