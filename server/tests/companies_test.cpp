// Which companies a caller may see, and the cost procedures that refuse the others.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/companies.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// The demo database with two users of the first engineering company 0101C: "lisi" alone, "wangwu"
// also belonging to company 02.
std::unique_ptr<Database> companiesDatabase() {
    auto db = openDemoDatabase();
    runSql(*db,
           "insert into sys001 (ComID, RoleID, UserID, UserName, sPassword, UserLevel, isDelete, DataLevel, AudiLevel, OtherCompID) "
           "values ('0101C', '', 'lisi', '李四', '', 88, 0, 5, 1, NULL), "
           "('0101C', '', 'wangwu', '王五', '', 88, 0, 5, 1, '02')",
           StatementLimit::Batch);
    return db;
}

Caller callerOf(const char* user, bool admin, int level) { return Caller{user, level, 5, admin, 1, {}}; }

struct SeeCase {
    const char* user;  // nullptr: the server's own work
    bool admin;
    const char* comId;
    bool sees;
    int level = 88;  // the user's project level
};

class CompanyCases : public ::testing::TestWithParam<SeeCase> {};

TEST_P(CompanyCases, SeesOwnCompaniesBelowAndTheOtherOne) {
    static std::unique_ptr<Database> db = companiesDatabase();
    const SeeCase& c = GetParam();
    if (!c.user) {
        EXPECT_EQ(callerMaySeeCompany(*db, nullptr, c.comId), c.sees);
        return;
    }
    const Caller caller = callerOf(c.user, c.admin, c.level);
    EXPECT_EQ(callerMaySeeCompany(*db, &caller, c.comId), c.sees) << c.user << " " << c.comId;
}

INSTANTIATE_TEST_SUITE_P(Users, CompanyCases,
                         ::testing::Values(SeeCase{nullptr, false, "99", true},        // the server's own work
                                           SeeCase{"Admin", true, "99", true},         // an administrator sees every company
                                           SeeCase{"zhangsan", false, "01", true},     // the own company
                                           SeeCase{"zhangsan", false, "0101C", true},  // a company below it
                                           SeeCase{"zhangsan", false, "02", false}, SeeCase{"lisi", false, "0101C", true},
                                           SeeCase{"lisi", false, "0101c", true},  // letter case ignored
                                           SeeCase{"lisi", false, "01", false},    // the company above is not the user's
                                           SeeCase{"lisi", false, "02", false},
                                           SeeCase{"lisi", false, "02", true, 99},  // project level 99 is the whole system
                                           SeeCase{"lisi", false, "", false},
                                           SeeCase{"wangwu", false, "02", true},     // the further company of OtherCompID
                                           SeeCase{"wangwu", false, "0201", false},  // but not the companies below that one
                                           SeeCase{"nobody", false, "01", false}));  // a user that is not there sees nothing

// The cost procedures of the reports, each called with a company the caller may not see: a clear
// error and no rows; with the own company they answer.
struct ProcedureCase {
    const char* name;
    const char* refused;  // the text with company 01, which lisi (0101C) may not see
    const char* allowed;  // the same with lisi's own company
};

class CostProcedureCases : public ::testing::TestWithParam<ProcedureCase> {};

TEST_P(CostProcedureCases, RefuseACompanyTheUserMayNotSee) {
    static std::unique_ptr<Database> db = companiesDatabase();
    const ProcedureCase& c = GetParam();
    const CallScope scope(callerOf("lisi", false, 88), CallAccess::Read);
    std::string error;
    RunResult result;
    try {
        result = runSql(*db, c.refused);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("the user 'lisi' may not see the company '01'"), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(result.resultSets.empty());
    EXPECT_NO_THROW(runSql(*db, c.allowed)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cost, CostProcedureCases,
    ::testing::Values(ProcedureCase{"GetCostDetail", "exec GetCostDetail '01', '01001G', '', 0, 0, '', '', 0,''",
                                    "exec GetCostDetail '0101C', '0101C001G', '', 0, 0, '', '', 0,''"},
                      ProcedureCase{"GetCostTotal", "exec GetCostTotal '01', '01001G', '', 0, 0, '', '', 0",
                                    "exec GetCostTotal '0101C', '0101C001G', '', 0, 0, '', '', 0"},
                      ProcedureCase{"GetCostMonth", "exec GetCostMonth '01', '01001G', '', 0, 0, '', '', 0",
                                    "exec GetCostMonth '0101C', '', '', 0, 0, '', '', 0"},
                      ProcedureCase{"UpdateCostEx", "exec UpdateCostEx '01', '01001G', '', '', '', '', '', 0",
                                    "exec UpdateCostEx '0101C', '0101C001G', '', '', '', '', '', 0"},
                      ProcedureCase{"UpdateCostTimeEx", "exec UpdateCostTimeEx '01', '01001G', '', '', '', '2024-01-01', '2024-12-31', 0",
                                    "exec UpdateCostTimeEx '0101C', '0101C001G', '', '', '', '2024-01-01', '2024-12-31', 0"},
                      ProcedureCase{"GetComSCRep", "exec GetComSCRep '01', '01001G', 2024, 4, 1, 1, 3, 1",
                                    "exec GetComSCRep '0101C', '', 2024, 4, 1, 1, 3, 1"},
                      ProcedureCase{"GetQryData 91", "exec GetQryData '01', '01001G', '', '', '', '', '', '', '', '', '', '', 91",
                                    "exec GetQryData '0101C', '', '', '', '', '', '', '', '', '', '', '', 91"}),
    [](const ::testing::TestParamInfo<ProcedureCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace
