// The tip messages of the navigation window (server/procedures/tips.cpp).
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

std::vector<std::string> names(const ResultSet& rs) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rs.rows.size(); ++r) out.push_back(valueText(rs.at(r, "sName")));
    return out;
}

TEST(GetTipMsg, TheProjectsCompanysAndEveryonesTipsInTheirPeriod) {
    std::unique_ptr<Database> db = openDemoDatabase();
    ResultSet rs = openQuery(*db, "Exec GetTipMsg '01','01001G'");
    EXPECT_EQ(names(rs), (std::vector<std::string>{"系统通知：", "集团通知：", "示范大厦工程："}));
    ASSERT_TRUE(rs.columnIndex("sMemo"));
    // A unit work sees its project's tips; another company's project sees none of 01's.
    EXPECT_EQ(names(openQuery(*db, "Exec GetTipMsg '01','01001G001P'")).size(), 3u);
    EXPECT_EQ(names(openQuery(*db, "Exec GetTipMsg '0101C','0101C001G'")), (std::vector<std::string>{"系统通知：", "城东道路改造工程："}));
    // A tip whose period ended is not shown.
    EXPECT_EQ(names(openQuery(*db, "Exec GetTipMsg '01','01002G'")), (std::vector<std::string>{"系统通知：", "集团通知："}));
    // Deleted tips neither; quotes in the ids are only data.
    executeSql(*db, "update SysTipMsg set IsDelete = 1 where ComID = ''");
    EXPECT_EQ(names(openQuery(*db, "Exec GetTipMsg '01',''")), (std::vector<std::string>{"集团通知："}));
    EXPECT_TRUE(openQuery(*db, "Exec GetTipMsg '0''1',''").rows.empty());
}

}  // namespace
