// The procedures of the sheet windows (server/procedures/sheets.cpp), called with the texts the
// client's sheet binder builds.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// The MasterID held by the demo bill's lines; the ChkLogicProc calls below pass either this key or
// '{NEW}' as their third value.
const char* kBill = "{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}";

// Reads a number through its text, whatever type the Value holds. std::stod throws on a text that
// starts with no number, so such a result fails the test instead of counting as 0.
double real(const Value& v) { return std::stod(valueText(v)); }

// Turns a refusal into a comparable text: the exception's message, or an empty string when the
// statement ran. The result rows are dropped, so a test that needs them calls openQuery itself.
std::string errorOf(Database& db, const std::string& sql) {
    try {
        runSql(db, sql);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(SampleBill, DemoBillWithItsLines) {
    auto db = openDemoDatabase();
    ResultSet bill = openQuery(*db, "select BillNo, TotalMoney from SampleBill");
    // The rows below are read by index, so the test has to stop here if the count is wrong.
    ASSERT_EQ(bill.rows.size(), 1u);
    EXPECT_EQ(valueText(bill.at(0, "BillNo")), "NO.RK-2024-001");
    ResultSet lines = openQuery(*db, std::string("select sum(Money) from SampleBillDetail where MasterID='") + kBill + "'");
    EXPECT_DOUBLE_EQ(real(lines.rows[0][0]), real(bill.at(0, "TotalMoney")));
    // the template table is there for the sheet windows' look-up
    EXPECT_TRUE(openQuery(*db,
                          "select * from Sys999 where isaudi=1 and cellType=0 and isdelete=0 and ObjectName='材料入库单' "
                          "and fileName='sample_bill.cll'")
                    .rows.empty());
}

TEST(ChkLogicProc, ABillNumberBelongsToOneBill) {
    auto db = openDemoDatabase();
    // the text as the binder sends it for a new bill reusing the demo bill's number
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01001G','{NEW}','NO.RK-2024-001','NO.RK-2024-001', '一号库房',1"),
              "单据编号[NO.RK-2024-001]已经存在!");
    // The demo bill keeps its own number: the key passed is the one that already holds it, so
    // saving it again is no clash.
    EXPECT_EQ(errorOf(*db, std::string("Exec ChkLogicProc '01','01001G','") + kBill + "','NO.RK-2024-001','x', 'y',1"), "");
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01002G','{NEW}','NO.RK-2024-001','x', 'y',1"), "");  // another project
    // An accepted check also returns a row with Result 1, which errorOf would not show.
    ResultSet ok = openQuery(*db, "Exec ChkLogicProc '01','01001G','{NEW}','NO.RK-2024-002','x', 'y',1");
    EXPECT_EQ(valueInteger(ok.at(0, "Result")), 1);
}

TEST(ChkLogicProc, AQuotedTextArrivesAsOneValue) {
    auto db = openDemoDatabase();
    // The number as it is stored, with single quotes; the SQL texts below write each of them
    // doubled.
    const std::string number = "RK-'01',1;drop table SampleBill --";
    // Without a where clause this renames every bill, which is enough because the demo data holds
    // one.
    executeSql(*db, "update SampleBill set BillNo='RK-''01'',1;drop table SampleBill --'");
    // what the binder sends for a cell holding that text: the quotes doubled, nothing cut
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01001G','{NEW}','RK-''01'',1;drop table SampleBill --','c', 'd',1"),
              "单据编号[" + number + "]已经存在!");
    // Had the part after the semicolon run as a statement, the table would be gone and this query
    // would throw.
    EXPECT_EQ(openQuery(*db, "select count(*) from SampleBill").rows.size(), 1u);
}

TEST(ChkLogicProc, AnEmptyKindIsRefused) {
    auto db = openDemoDatabase();
    // The text ends in a comma, so the seventh value, the kind, is missing. The wording of the
    // error is left open.
    EXPECT_NE(errorOf(*db, "Exec ChkLogicProc '01','01001G','螺纹钢','吨','2.50', '4120.00',"), "");
    EXPECT_NE(errorOf(*db, "Exec ChkLogicProc '01','01001G','螺纹钢','吨','2.50',2"), "");  // six values
}

TEST(ChkLogicProc, ALineNeedsAQuantity) {
    auto db = openDemoDatabase();
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01001G','螺纹钢','吨','2.50', '4120.00',2"), "");
    // With kind 2 the third value is the name quoted in the message and the fifth is the quantity.
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01001G','螺纹钢','吨','', '4120.00',2"), "[螺纹钢] 数量不能为空或为零!");
    // Zero is judged by value and not by spelling: '0.00' is refused like an empty text, and so is
    // a text that is no number.
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01001G','螺纹钢','吨','0.00', '4120.00',2"), "[螺纹钢] 数量不能为空或为零!");
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01001G','螺纹钢','吨','两吨', '4120.00',2"), "[螺纹钢] 数量不能为空或为零!");
    EXPECT_EQ(errorOf(*db, "Exec ChkLogicProc '01','01001G','a','b','c', 'd',9"), "");  // other kinds pass
}

TEST(AfterSaveLogicProc, TotalsTheBillFromItsLines) {
    auto db = openDemoDatabase();
    // Changes the lines behind the header's back, so TotalMoney can match only if the procedure
    // sums them again: three lines at 100 give 300.
    executeSql(*db, std::string("update SampleBillDetail set Money=100 where MasterID='") + kBill + "'");
    executeSql(*db, std::string("Exec AfterSaveLogicProc '01','01001G','") + kBill + "','NO.RK-2024-001','x', 'y',1");
    EXPECT_DOUBLE_EQ(real(lookupValue(*db, "select TotalMoney from SampleBill")), 300.0);
}
