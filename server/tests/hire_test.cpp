// The hire of turnover materials and equipment on the demo database in process: the hire charge of
// a period (stretches, the settlement procedures MaterialZLJZ and JXZLJZ and their replacement of
// the month's bill), the equipment still on hire (GetQryData 3013) and the store stock behind the
// amortisation check.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/hire.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane;
using server::HireMove;

namespace {

QDate d(int y, int m, int day) { return QDate(y, m, day); }

// One row of the table: the moves go in, and one amount per charged stretch is expected back, in
// date order.
struct ChargeCase {
    const char* name;
    // Each move is a day, a quantity and a direction. The quantity stays positive for a return or
    // loss too; the false flag is what takes it off hire.
    std::vector<HireMove> moves;
    // An empty list expects no stretch at all; a stretch of zero money would still fail the
    // comparison, because the lengths differ.
    std::vector<double> money;  // per stretch
};

class HireCharge : public ::testing::TestWithParam<ChargeCase> {};

// The period and the price are fixed here, so a case varies by its moves alone. The vectors are
// compared with exact equality of doubles, not within a tolerance, so each amount has to come out
// as the same double as its literal.
TEST_P(HireCharge, AtTenCentsADayInJanuary) {
    const ChargeCase& c = GetParam();
    const auto parts = server::HireStretches(c.moves, d(2009, 1, 1), d(2009, 1, 31), 0.10);
    std::vector<double> money;
    for (const auto& p : parts) money.push_back(p.money);
    EXPECT_EQ(money, c.money);
}

// The cases sit on the edges of the period. A hire from 20 December is charged from 1 January
// only: 10 x 31 days x 0.10 = 31.00. A return on 31 December uses up its last charged day before
// January, so nothing is left. A loss on the 10th charges ten days, 10.00, and a hire on the 31st
// charges that one day, 1.00.
INSTANTIATE_TEST_SUITE_P(Cases, HireCharge,
                         ::testing::Values(ChargeCase{"WholeMonth", {{d(2009, 1, 1), 10, true}}, {31.00}},
                                           // the return day is still charged: 10 x 11 days, then 6 x 20 days
                                           ChargeCase{
                                               "PartReturned", {{d(2009, 1, 1), 10, true}, {d(2009, 1, 11), 4, false}}, {11.00, 12.00}},
                                           ChargeCase{"HiredBeforeThePeriod", {{d(2008, 12, 20), 10, true}}, {31.00}},
                                           ChargeCase{"HiredAfterTheEnd", {{d(2009, 2, 1), 10, true}}, {}},
                                           ChargeCase{"AllReturned", {{d(2008, 12, 1), 10, true}, {d(2008, 12, 31), 10, false}}, {}},
                                           // a loss stops the hire like a return (the move carries Total + LossTotal)
                                           ChargeCase{"LostOnTheTenth", {{d(2009, 1, 1), 10, true}, {d(2009, 1, 10), 10, false}}, {10.00}},
                                           ChargeCase{"HiredOnTheLastDay", {{d(2009, 1, 31), 10, true}}, {1.00}}),
                         [](const auto& info) { return std::string(info.param.name); });

// For count queries only: a missing row throws at at(0), and a value that is not an integer throws
// in std::get, so either one fails the test instead of passing as zero.
std::int64_t count(server::Database& db, const std::string& sql) {
    return std::get<std::int64_t>(server::openQuery(db, sql).rows.at(0).at(0));
}
// A sum or money column may come back as integer or double, so both are taken. Null or text gives
// -1, which no expected amount in these tests equals; a query without rows still throws.
double number(server::Database& db, const std::string& sql) {
    const server::Value v = server::openQuery(db, sql).rows.at(0).at(0);
    if (const double* x = std::get_if<double>(&v)) return *x;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return -1;
}

// 10 of a material hired from lessor LA at 0.10 on 2009-01-01, 4 returned on 2009-01-11.
void january(server::Database& db) {
    // OperType 4 heads a hire and 5 a return. H2 belongs to February and is there to show that a
    // January settlement does not pick it up.
    server::executeSql(db,
                       "insert into Oper002 (MachID, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, CGComName) values "
                       "('H1','01','01001G',4,2009,1,'2009-01-01','LA','甲租赁'), ('R1','01','01001G',5,2009,1,'2009-01-11','LA','甲租赁'),"
                       "('H2','01','01001G',4,2009,2,'2009-02-03','LA','甲租赁')",
                       server::StatementLimit::Batch);
    // The return line splits its 4 pieces into Total 3 and LossTotal 1, with -4 in SycTotal.
    // Reading Total alone would leave 7 on hire and settle January at 11 + 14 = 25 instead of 23.
    server::executeSql(db,
                       "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, MaterialID, sName, Price, Total, LossTotal, SycTotal, "
                       "BeginTime, EndTime) values ('h1','H1','01','01001G',4,'M1','钢模',0.1,10,null,10,'2009-01-01',null),"
                       "('r1','R1','01','01001G',5,'M1','钢模',0.1,3,1,-4,'2009-01-01','2009-01-11'),"
                       "('h2','H2','01','01001G',4,'M1','钢模',0.1,50,null,50,'2009-02-03',null)",
                       server::StatementLimit::Batch);
}

// The last argument picks the mode: 1 writes a line per stretch, 0 a single line. Both must reach
// the same money, 10 x 11 x 0.10 + 6 x 20 x 0.10 = 23.
TEST(HireSettlement, ModesWriteOneLineOrOneLinePerStretchAndARunReplacesTheBill) {
    auto db = server::openDemoDatabase();
    january(*db);
    const std::string bills = "select count(*) from Oper002 where OperType=6 and CGComID='LA' and JSYear=2009 and JSMonth=1";
    const std::string lines = "select count(*) from Oper0021 where OperType=6 and CGComID='LA'";
    server::runSql(*db, "Exec MaterialZLJZ '01','01001G',2009,1,'2009-1-1','2009-01-31',1");
    EXPECT_EQ(count(*db, bills), 1);
    EXPECT_EQ(count(*db, lines), 2);
    EXPECT_DOUBLE_EQ(number(*db, "select sum(TotalMoney) from Oper0021 where OperType=6 and CGComID='LA'"), 23.0);
    // The second stretch starts on the 12th because the return day still belongs to the first. It
    // runs 20 days with the 6 remaining pieces, and the settlement line itself leaves the balance
    // in SycTotal at 0.
    EXPECT_EQ(count(*db,
                    "select count(*) from Oper0021 where OperType=6 and CGComID='LA' and TotalTime=20 and Total=6 "
                    "and BeginTime='2009-01-12' and EndTime='2009-01-31' and SycTotal=0"),
              1);
    // The same month again in the other mode: the bill count stays at 1 and the lines drop from 2
    // to 1, so the earlier bill's lines must go along with it. The line query has no month filter,
    // so leftovers would show.
    server::runSql(*db, "Exec MaterialZLJZ '01','01001G',2009,1,'2009-1-1','2009-1-31',0");
    EXPECT_EQ(count(*db, bills), 1);
    EXPECT_EQ(count(*db, lines), 1);
    EXPECT_DOUBLE_EQ(number(*db, "select TotalMoney from Oper0021 where OperType=6 and CGComID='LA'"), 23.0);
    EXPECT_DOUBLE_EQ(number(*db, "select TotalMoney from Oper002 where OperType=6 and CGComID='LA'"), 23.0);
    EXPECT_EQ(count(*db, "select count(*) from Oper002 where OperType=6 and CGComID='LA' and CostID='004' and JSDate='2009-01-31'"), 1);
    // February's hire does not reach January; another project and other lessors are left alone
    EXPECT_EQ(count(*db, "select count(*) from Oper002 where OperType=6 and JSYear=2009 and isnull(CGComID,'')<>'LA'"), 0);
}

// The hires are loaded first so that there is something to settle; without them the zero count at
// the end would prove nothing. The calls cover month 13, a text that is no date, a start after the
// end, year and month 0, and an empty end date.
TEST(HireSettlement, DatesThatAreNoDatesAndAMissingMonthAreRefused) {
    auto db = server::openDemoDatabase();
    january(*db);
    for (const char* sql :
         {"Exec MaterialZLJZ '01','01001G',2009,1,'2009-13-1','2009-1-31',0", "Exec MaterialZLJZ '01','01001G',2009,1,'x','2009-1-31',0",
          "Exec MaterialZLJZ '01','01001G',2009,1,'2009-2-1','2009-1-31',0", "Exec MaterialZLJZ '01','01001G',0,0,'2009-1-1','2009-1-31',0",
          "Exec JXZLJZ '01','01001G',2009,1,'2009-1-1','',0"})
        EXPECT_ANY_THROW(server::runSql(*db, sql)) << sql;
    EXPECT_EQ(count(*db, "select count(*) from Oper002 where OperType=6 and JSYear=2009"), 0);
}

// 2024 is a leap year: 26 to 29 February are 4 days, plus 25 in March make 29, and 4 + 15 make 19
// for the lift.
TEST(HireSettlement, EquipmentSettlesTheDemoCraneAndLift) {
    auto db = server::openDemoDatabase();
    // March 2024 (2024-2-26 .. 2024-3-25): the crane all 29 days at 300, the lift up to its return on
    // the 15th, 19 days at 150
    server::runSql(*db, "Exec JXZLJZ '01','01001G',2024,3,'2024-2-26','2024-3-25',0");
    // The identical second run must replace the first, which the count of one bill below checks.
    server::runSql(*db, "Exec JXZLJZ '01','01001G',2024,3,'2024-2-26','2024-3-25',0");
    EXPECT_EQ(count(*db, "select count(*) from Oper003 where OperType=3 and JSYear=2024 and JSMonth=3 and CGComID='CG005'"), 1);
    EXPECT_DOUBLE_EQ(number(*db, "select TotalMoney from Oper0031 where OperType=3 and FacilityID='JX01'"), 300.0 * 29);
    EXPECT_DOUBLE_EQ(number(*db, "select TotalMoney from Oper0031 where OperType=3 and FacilityID='JX02'"), 150.0 * 19);
    EXPECT_EQ(count(*db, "select count(*) from Oper003 where OperType=3 and CGComID='CG005' and BillNO<>'' and CostID='003'"), 1);
}

// The final argument 3013 selects the query and the third is the lessor. A lessor without
// equipment on hire gives no rows, and so does one whose text carries a quoted condition, which
// would return rows if it were read as SQL.
TEST(HireSettlement, EquipmentStillOnHireFromTheLessor) {
    auto db = server::openDemoDatabase();
    const server::ResultSet r = server::openQuery(*db, "Exec GetQryData '01','01001G','CG005','','','','','','','','','','',3013");
    ASSERT_EQ(r.rows.size(), 1u);  // the lift is back
    EXPECT_EQ(server::valueText(r.at(0, "FacilityID")), "JX01");
    EXPECT_EQ(server::valueText(r.at(0, "Total")), "1");
    EXPECT_EQ(server::valueText(r.at(0, "BeginTime")).substr(0, 10), "2024-02-01");
    for (const char* c : {"sName", "TheType", "TheUnit", "Price", "JSType"}) EXPECT_TRUE(r.columnIndex(c)) << c;
    EXPECT_TRUE(server::openQuery(*db, "Exec GetQryData '01','01001G','CG003','','','','','','','','','','',3013").rows.empty());
    EXPECT_TRUE(server::openQuery(*db, "Exec GetQryData '01','01001G','x'' or ''1''=''1','','','','','','','','','','',3013").rows.empty());
}

// An empty store takes in the project's stores, while an unknown store or another project gives 0
// rather than an error. The last argument is the AID of a line to leave out, 0 for none: without
// the issue of 300 the stock of 200 becomes 500.
TEST(HireSettlement, StoreStockOfTheGroupWithoutTheLine) {
    auto db = server::openDemoDatabase();
    // 500 clamps received into KF100, 300 issued
    EXPECT_DOUBLE_EQ(server::MaterialStoreStock(*db, "01", "01001G", "KF100", "204001001002", 0), 200);
    EXPECT_DOUBLE_EQ(server::MaterialStoreStock(*db, "01", "01001G", "", "204001001002", 0), 200);
    EXPECT_DOUBLE_EQ(server::MaterialStoreStock(*db, "01", "01001G", "KF999", "204001001002", 0), 0);
    EXPECT_DOUBLE_EQ(server::MaterialStoreStock(*db, "01", "01002G", "KF100", "204001001002", 0), 0);
    const std::int64_t issue = count(*db, "select AID from Oper0021 where PKID='1{DEMO-CK-0150-1}'");
    EXPECT_DOUBLE_EQ(server::MaterialStoreStock(*db, "01", "01001G", "KF100", "204001001002", issue), 500);
}

}  // namespace
