// The bills-of-quantities procedures (server/procedures/boq.cpp) over the demo rows.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

std::int64_t count(Database& db, const std::string& sql) { return valueInteger(lookupValue(db, sql)); }
double number(Database& db, const std::string& sql) { return std::stod(valueText(lookupValue(db, sql))); }

TEST(BoqProcedures, CostBudgetCarriedIntoEnterpriseQuotaItems) {
    std::unique_ptr<Database> db = openDemoDatabase();
    const std::string where = " where ComID='01' and ProjID='01001G001P'";
    // bills mode: the three bill items and their four quota lines
    executeSql(*db, "Exec MoveSubToQYDE_QDex '01','01001G001P',1");
    EXPECT_EQ(count(*db, "select count(*) from base033" + where + " and iType<>3"), 7);
    EXPECT_EQ(count(*db, "select count(*) from base033" + where + " and ParentID='010515001'"), 2);
    // quota mode replaces the unaudited ones by the four quota lines (the audited bill item and
    // quota line stay); done twice nothing doubles
    executeSql(*db, "Exec MoveSubToQYDE_QD '01','01001G001P'");
    executeSql(*db, "Exec MoveSubToQYDE_QD '01','01001G001P'");
    EXPECT_EQ(count(*db, "select count(*) from base033" + where + " and iType<>3"), 5);
    // materials: one row per code, quantities summed
    executeSql(*db, "Exec MoveSubToQYDECLZB '01','01001G001P'");
    EXPECT_EQ(count(*db, "select count(*) from base033" + where + " and iType=3"), 5);
    EXPECT_DOUBLE_EQ(number(*db, "select ysl from base033" + where + " and SubProjID='0501002'"), 12.3);
    EXPECT_EQ(count(*db, "select count(*) from base033" + where + " and iType<>3"), 5);
}

TEST(BoqProcedures, BidAndDrawingBudgetsCarriedToCostAccounts) {
    std::unique_ptr<Database> db = openDemoDatabase();
    executeSql(*db, "update Base130 set CostID='001' where ComID='01' and ProjID='01001G001P'");
    executeSql(*db, "Exec MoveDataToSub '01','01001G001P'");
    // bill items under 001; the fee summary's "&&015" counts as 015
    EXPECT_DOUBLE_EQ(number(*db, "select je from BudCostSum where ProjID='01001G001P' and BudType=0 and CostID='001'"),
                     number(*db, "select sum(yse) from Base130 where ProjID='01001G001P'"));
    EXPECT_DOUBLE_EQ(number(*db, "select je from BudCostSum where ProjID='01001G001P' and BudType=0 and CostID='015'"), 78000);
    executeSql(*db, "Exec MoveDataToSub '01','01001G001P'");
    EXPECT_EQ(count(*db, "select count(*) from BudCostSum where ProjID='01001G001P' and BudType=0"), 2);
    executeSql(*db, "Exec MoveDataToSubTS '01','01001G001P'");
    EXPECT_EQ(count(*db, "select count(*) from BudCostSum where ProjID='01001G001P' and BudType=1"), 0);
}

TEST(BoqProcedures, DuplicateMaterialsFoundAndMerged) {
    std::unique_ptr<Database> db = openDemoDatabase();
    ResultSet rs = openQuery(*db, "Exec GetQryData '01','01001G001P','','','','','','','','','','','',9011333");
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(valueText(rs.at(0, "MaterialID")), "0501002");
    EXPECT_EQ(valueText(rs.at(1, "MaterialID")), "0501099");
    // a quote in a name is data
    executeSql(*db, "Exec BGHBMaterial '01','01001G001P','0501002','螺纹钢''','φ20','t',1");
    EXPECT_EQ(count(*db, "select count(*) from Base333 where ProjID='01001G001P' and MaterialID='0501099'"), 1);
    executeSql(*db, "Exec BGHBMaterial '01','01001G001P','0501002','螺纹钢','φ20','t',1");
    EXPECT_EQ(count(*db, "select count(*) from Base333 where ProjID='01001G001P' and MaterialID='0501099'"), 0);
    EXPECT_TRUE(openQuery(*db, "Exec GetQryData '01','01001G001P','','','','','','','','','','','',9011333").rows.empty());
}

}  // namespace

namespace {

// The enterprise-quota items: the modes and codes of the two procedures, the rows below the top
// items that match, ParentID as the parent's code, wcl 0 when nothing was measured.
TEST(BoqProcedures, EnterpriseQuotaItemsWithTheirMeasuredQuantities) {
    std::unique_ptr<Database> db = openDemoDatabase();
    struct Case {
        const char* sql;
        std::size_t rows;
    } cases[] = {{"Exec GetCtlCost '01','01001G','%','','',25", 7},        {"Exec GetCtlCost '01','01001G','%','','',15", 7},
                 {"Exec GetGCWCLZJ '01','01001G','%','','',2", 7},         {"Exec GetCtlCost '01','01001G','%','0104','',25", 3},
                 {"Exec GetGCWCLZJ '01','01001G','','','砖墙',5", 3},      {"Exec GetGCWCLZJ '01','01001G','','','平整',5", 3},
                 {"Exec GetCtlCost '01','01001G','%','','nothing',25", 0}, {"Exec GetCtlCost '0101C','0101C001G','%','','',25", 7}};
    for (const Case& c : cases) {
        const ResultSet r = openQuery(*db, c.sql);
        EXPECT_EQ(r.rows.size(), c.rows) << c.sql;
    }
    executeSql(*db, "update base033 set ParentID='QY-A04' where MachID='QY-A05'");  // a parent named by its MachID
    const ResultSet r = openQuery(*db, "Exec GetCtlCost '01','01001G','%','','',25");
    int parent = -1, wcl = -1, code = -1;
    for (std::size_t i = 0; i < r.columns.size(); ++i) {
        if (r.columns[i].name == "ParentID") parent = static_cast<int>(i);
        if (r.columns[i].name == "wcl") wcl = static_cast<int>(i);
        if (r.columns[i].name == "SubProjID") code = static_cast<int>(i);
    }
    // the columns in the list's order: ..., SubProjID, ParentID, ..., wcl
    ASSERT_EQ(code, 4);
    ASSERT_EQ(parent, 5);
    ASSERT_EQ(wcl, 26);
    for (const auto& row : r.rows) {
        if (valueText(row[code]) == "A010401003-1") EXPECT_EQ(valueText(row[parent]), "A010401003");
        if (valueText(row[code]) == "A010515001") EXPECT_EQ(valueText(row[wcl]), "0");
    }
    // the materials' mode of GetCtlCost stays theirs; unknown modes and codes are refused
    EXPECT_NO_THROW(openQuery(*db, "Exec GetCtlCost '01','01001G','','','',2"));
    EXPECT_THROW(openQuery(*db, "Exec GetCtlCost '01','01001G','','','',7"), SqlError);
    EXPECT_THROW(openQuery(*db, "Exec GetGCWCLZJ '01','01001G','','','',9"), SqlError);
}

}  // namespace
