// The procedures of the material plans, purchase requests and the list of main materials on the
// demo database: plan lines from the audited targets, new versions, purchased quantities from the
// audited requests, the list outside control mode, merging and the transfer into the targets.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane;

namespace {

std::int64_t count(server::Database& db, const std::string& sql) { return std::get<std::int64_t>(server::lookupValue(db, sql)); }
double number(server::Database& db, const std::string& sql) {
    const server::Value v = server::lookupValue(db, sql);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return std::get<double>(v);
}

TEST(MaterialPlanProcedures, GetMaterialPlanExFillsTheLatestVersionFromAuditedTargetsOnly) {
    auto db = server::openDemoDatabase();
    // the contract plan's latest version 2 holds every audited target of its classes already
    const std::int64_t before = count(*db, "select count(*) from Plan002 where cllb='合同材料' and PlanID=2");
    server::runSql(*db, " Exec GetMaterialPlanEx '01','01001G','','','合同材料',0,9999");
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='合同材料' and PlanID=2"), before);
    // owner-supplied materials need the first audit level: the second cement (Isaudi1 0) stays out
    server::runSql(*db, " Exec GetMaterialPlanEx '01','01001G','','','甲供材料',9,9999");
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='甲供材料' and MaterialID='0501002'"), 0);
    // a category without lines gets version 1 of its audited targets, filters bound as values
    server::runSql(*db, "delete from Plan002 where cllb='非合同材料'");
    server::runSql(*db, " Exec GetMaterialPlanEx '01','01001G','加气','','非合同材料',0,9999");
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='非合同材料' and PlanID=1"), 1);
    server::runSql(*db, " Exec GetMaterialPlanEx '01','01001G','''%','','非合同材料',0,9999");
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='非合同材料'"), 1);
    // the sand target is not audited at the second level
    server::runSql(*db, " Exec GetMaterialPlanEx '01','01001G','','','非合同材料',0,9999");
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='非合同材料' and MaterialID='0601002'"), 0);
    EXPECT_EQ(number(*db, "select kzl from Plan002 where cllb='非合同材料' and MaterialID='0601001'"), 850);
    EXPECT_THROW(server::runSql(*db, " Exec GetMaterialPlanEx '01','01001G','','','别的',0,9999"), server::SqlError);
}

TEST(MaterialPlanProcedures, NewMaterialPlanCopiesTheLatestVersionUnaudited) {
    auto db = server::openDemoDatabase();
    server::runSql(*db, "exec NewMaterialPlan '01','01001G','分类材料',2");
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='分类材料' and PlanID=2 and isnull(IsAudi,0)=0"), 2);
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='分类材料' and PlanID=1 and IsAudi=1"), 2);
    EXPECT_EQ(count(*db, "select count(distinct MachID) from Plan002 where cllb='分类材料'"), 4);
    // request lines are no plan version
    server::runSql(*db, "exec NewMaterialPlan '01','01001G','合同材料',2");
    EXPECT_EQ(count(*db, "select count(*) from Plan002 where cllb='合同材料' and PlanID=3"), 2);
    EXPECT_THROW(server::runSql(*db, "exec NewMaterialPlan '01','01002G','合同材料',2"), server::SqlError);
}

TEST(MaterialPlanProcedures, UpdateMaterialPlanSumsTheAuditedRequests) {
    auto db = server::openDemoDatabase();
    // the category word goes bare, as the request window sends it
    server::runSql(*db, "exec UpdateMaterialPlan '01','01001G','{5A0C1301-0000-4000-8000-000000000001}',合同材料");
    EXPECT_EQ(number(*db, "select HaveTotal from Plan002 where MachID='PL-1303'"), 2000);
    server::runSql(*db, "update st001 set IsAudi=0 where BillNO='NO.1301'");
    server::runSql(*db, "exec UpdateMaterialPlan '01','01001G','{5A0C1301-0000-4000-8000-000000000001}',合同材料");
    EXPECT_EQ(number(*db, "select HaveTotal from Plan002 where MachID='PL-1303'"), 0);
    // plain requests: only the audited head's tie wire counts
    server::runSql(*db, "exec UpdateMaterialPlan '01','01001G','{5A0C1301-0000-4000-8000-000000000003}',1");
    EXPECT_EQ(number(*db, "select HaveTotal from Plan002 where MachID='PL-1307'"), 500);
    EXPECT_EQ(number(*db, "select HaveTotal from Plan002 where MachID='PL-1306'"), 0);
}

TEST(MaterialTotalProcedures, ListMergeAndTransfer) {
    auto db = server::openDemoDatabase();
    const server::ResultSet list = server::openQuery(*db, "Exec GetCtlCost '01','01001G','','','',2");

    EXPECT_EQ(list.rows.size(), 16u);  // one per material of the 17 main-material targets: two are of one material
    // a material's audit is a flag as in the list kept in control mode (Ctl133), not the number 0 or 1
    const auto audit = list.columnIndex("IsAudi");
    ASSERT_TRUE(audit);
    EXPECT_EQ(list.columns[*audit].kind, server::FieldKind::Boolean);
    // merging the second cement code into the first
    server::runSql(*db, "Exec BGHBMaterial '01','01001G','0501001','水泥','P.O 42.5','t',1");
    EXPECT_EQ(count(*db, "select count(*) from Ctl133 where SName='水泥'"), 1);
    EXPECT_EQ(number(*db, "select ysl from Ctl133 where MaterialID='0501001'"), 1500);
    // the transfer files the list into the targets, the class as a classified material
    server::runSql(*db, "Exec BGHBMaterial '01','01001G','','','','',3");
    EXPECT_EQ(count(*db, "select count(*) from Ctl0011 where MaterialID='07001' and ParentID='07' and isfl=1 and cllb='分类材料'"), 1);
    EXPECT_EQ(count(*db, "select count(*) from Ctl0011 where MaterialID='07' and isfl=0 and cllb='分类材料'"), 1);
    EXPECT_EQ(number(*db, "select rkl from Ctl133 where MaterialID='0101001'"), 200);
    server::runSql(*db, "Exec MoveCLCtlTarget '01','01001G','base333',2");
    EXPECT_EQ(count(*db, "select count(*) from Ctl0011 where ProjID='01001G' and CostID like '002%' and isnull(IsKZ,0)=0"), 0);
    EXPECT_THROW(server::runSql(*db, "Exec BGHBMaterial '01','01001G','','','','',2"), server::SqlError);
}

}  // namespace
