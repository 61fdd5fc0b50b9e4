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
    EXPECT_GT(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys007")), 0);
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

