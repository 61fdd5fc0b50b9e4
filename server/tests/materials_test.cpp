// The materials area in process: the material picks' rows by type (GetMaterialPlan through the
// service), the catalogue's procedures "合并材料" (UpdateHBCL) and "提取材料" (ReMakeCLB), and the
// catalogue's code indexes; the stock bills' procedures (GetCKJETZ, UpdateMaterialPlan, MaterialMove,
// GetClMonth).
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/server/appserver.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include "veltrane/server/guard.h"
#include "veltrane/server/numbering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "../procedures/stock_report.h"

using namespace veltrane;

namespace {

// Project 99001G's materials M0001 … (count of them), each received before the year 2024 (i % 5 + 1
// of it at 10.00) and again as much in May, every third issued after the year.
void addManyMaterials(server::Database& db, int count) {
    server::execBound(db, R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, CGComName, IsAudi) VALUES
 ('M-0', 'NO.0', '01', '99001G', 0, 2023, 12, '2023-12-20', 'S1', '甲供应商', 0),
 ('M-1', 'NO.1', '01', '99001G', 0, 2024, 5, '2024-05-10 09:00:00', 'S1', '甲供应商', 0),
 ('M-2', 'NO.2', '01', '99001G', 1, 2025, 2, '2025-02-01', 'S1', '甲供应商', 0))");
    server::execBound(db, R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Total, TotalMoney, SycTotal)
SELECT 'M-' || b || '-' || i, 'M-' || b, '01', '99001G', CASE b WHEN 2 THEN 1 ELSE 0 END, 'S1', printf('M%04d', i), '材料' || i,
       'X' || (i % 7), 't', i % 5 + 1, (i % 5 + 1) * 10, CASE b WHEN 2 THEN -1 ELSE i % 5 + 1 END
FROM n, (SELECT 0 AS b UNION ALL SELECT 1 UNION ALL SELECT 2) WHERE b < 2 OR i % 3 = 0)",
                      {std::int64_t{count}});
}

class MaterialPicks : public ::testing::Test {
protected:
    void SetUp() override {
        services::registerAllLibraries();
        dir = std::filesystem::temp_directory_path() / ("veltrane-materials-" + std::to_string(getpid()));
        server::ServerOptions options;
        options.dataDir = dir;
        options.fresh = true;
        options.encryption = false;
        app = std::make_unique<server::AppServer>(options);
        channel = std::make_shared<remoting::TROLocalChannel>([this](const QByteArray& r) { return app->handle(r, "test"); });
        message = std::make_shared<remoting::BinMessage>();
        services::TLoginInfo info;
        auto ret = std::make_unique<services::TLoginReturn>();
        bool moveOne = false;
        auto login = remoting::TRORemoteService(message, channel, "LoginService").as<services::ILoginService>();
        ASSERT_TRUE(login->Login("Admin", "admin888", 2, &info, ret, moveOne));
        message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
        exec("delete from Plan002");
    }
    void TearDown() override {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void exec(const QByteArray& sql) { services::CoRSVRService::Create(message, channel)->ExecSQL(sql, 0); }

    // The rows of one call, leaves only (imgindex 1), as "MaterialID|ResID|kcl" or "MaterialID|PlanID".
    QStringList rows(const QString& projId, const QString& filter, int type, bool stock) {
        auto sp = remoting::TRORemoteService(message, channel, "SPService").as<services::ISPService>();
        const remoting::Binary b = sp->GetMaterialPlan("01", projId.toUtf8(), "", filter.toUtf8(), type);
        dataset::ClientDataSet ds;
        ds.setData(remoting::variantFromStream(*b).bytes());
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            if (ds.fieldByName(QStringLiteral("imgindex")).asInteger() != 1) continue;
            const QString id = ds.fieldByName(QStringLiteral("MaterialID")).asString();
            if (stock)
                out << id + QLatin1Char('|') + ds.fieldByName(QStringLiteral("ResID")).asString() + QLatin1Char('|') +
                           QString::number(ds.fieldByName(QStringLiteral("kcl")).asFloat()) + QLatin1Char('|') +
                           QString::number(ds.fieldByName(QStringLiteral("Price")).asFloat());
            else out << id + QLatin1Char('|') + ds.fieldByName(QStringLiteral("PlanID")).asString();
        }
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<server::AppServer> app;
    std::shared_ptr<remoting::TROLocalChannel> channel;
    std::shared_ptr<remoting::BinMessage> message;
};

TEST_F(MaterialPicks, PlanLinesKeepTheHighestVersionAndTheDataLevel) {
    exec(
        "insert into Plan002 (ComID, ProjID, MaterialID, SName, cllb, PlanID, DataLevel, xyl) values "
        "('01','01001G','M1','旧版','甲控材料',1,0,5), ('01','01001G','M2','新版','甲控材料',2,3,5), "
        "('01','01001G','M3','高级','甲控材料',2,12,5), ('01','01002G','M4','别的项目','甲控材料',7,0,5)");
    // type 9: every line of the latest version of the project's categories
    EXPECT_EQ(rows(QStringLiteral("01001G"), QString(), 9, false), (QStringList{"M2|2", "M3|2"}));
    // type 0: the lines above the data level are dropped
    EXPECT_EQ(rows(QStringLiteral("01001G"), QStringLiteral("10"), 0, false), (QStringList{"M2|2"}));
    EXPECT_EQ(rows(QStringLiteral("01001G"), QString(), 0, false), (QStringList{"M2|2", "M3|2"}));
    // a level that is no number is refused, not placed into the SQL
    auto sp = remoting::TRORemoteService(message, channel, "SPService").as<services::ISPService>();
    EXPECT_THROW(sp->GetMaterialPlan("01", "01001G", "", "1 or 1=1", 0), remoting::ServerException);
    // the paged call counts the lines of the same selection
    std::int32_t total = 0;
    sp->GetMaterialPlanPage("01", "01001G", "", "10", 0, 1, 300, total);
    EXPECT_EQ(total, 1);
}

TEST_F(MaterialPicks, StockIsPerMaterialAndSupplier) {
    // The demo bills: 100 t from GYS002 (60 issued, 5 transferred) and 50 t from GYS005 of 202001001001, 20 t of
    // cement from GYS003 and 120 kg of nails from GYS006 received and all issued, 4200 m3 of
    // concrete received; 15 kg of paint from CG002, 5 kg issued; 500 clamps from CG002, 300 issued;
    // in 01002G 12 t of rebar Φ25 from GYS002 received and all issued, 2.5 t of cement likewise.
    const QStringList all = rows(QStringLiteral("01"), QString(), 1, true);
    EXPECT_EQ(all,
              (QStringList{"0201001|GYS003|4200|450", "0301001|GYS006|0|0", "202001001001|GYS002|35|4300", "202001001001|GYS005|50|4200",
                           "202001001002|GYS002|0|0", "202001002001|GYS003|0|0", "202002001001|CG002|10|10", "204001001002|CG002|200|5"}));
    // type 3 drops the used-up stock
    EXPECT_EQ(rows(QStringLiteral("01"), QString(), 3, true),
              (QStringList{"0201001|GYS003|4200|450", "202001001001|GYS002|35|4300", "202001001001|GYS005|50|4200",
                           "202002001001|CG002|10|10", "204001001002|CG002|200|5"}));
    // another group sees nothing
    EXPECT_TRUE(rows(QStringLiteral("01002G"), QString(), 3, true).isEmpty());
}

TEST_F(MaterialPicks, HireListsOnlyTheNamedLessor) {
    exec("insert into Oper002 (MachID, ComID, ProjID, OperType) values ('X','01','01001G',4)");
    exec(
        "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, Total, TotalMoney, "
        "SycTotal) values ('X1','X','01','01001G',4,'GYS007','204001001002','扣件',300,3,300)");
    EXPECT_EQ(rows(QStringLiteral("01"), QStringLiteral("GYS004"), 2, true), (QStringList{"204001001001|GYS004|1490|0.02013"}));
    EXPECT_EQ(rows(QStringLiteral("01"), QStringLiteral("GYS007"), 2, true), (QStringList{"204001001002|GYS007|300|0.01"}));
    EXPECT_TRUE(rows(QStringLiteral("01"), QStringLiteral("GYS999"), 2, true).isEmpty());
}

// The stock report through SPService: its rows go into the reply as the procedure makes them, and
// the packet is byte for byte the one of the procedure's result set (the demo project's bills,
// the summary, the detail and the detail per supplier), as the report window reads it.
TEST_F(MaterialPicks, StockReportThroughTheServiceIsTheProceduresPacket) {
    auto sp = remoting::TRORemoteService(message, channel, "SPService").as<services::ISPService>();
    server::Database db((dir / "veltrane.db").string());
    // the demo project's rows in each mode: the detail, the summary, the detail per supplier
    // (the lines of the direct bill and the transfer in the detail, their materials already summed)
    for (const auto& [mode, expectedRows] : {std::pair<std::int64_t, std::size_t>{0, 26}, {2, 12}, {6, 34}}) {
        SCOPED_TRACE(mode);
        const remoting::Binary b = sp->GetClTotal("01", "01001G", "", "", "", "", "", static_cast<std::int32_t>(mode));
        const server::ResultSet rs = server::callProcedure(db, "GetClTotal",
                                                           {std::string("01"), std::string("01001G"), std::string(), std::string(),
                                                            std::string(), std::string(), std::string(), mode})
                                         .at(0);
        ASSERT_EQ(rs.rows.size(), expectedRows);
        const QByteArray packet = remoting::variantFromStream(*b).bytes();
        EXPECT_EQ(packet, server::buildDataPacket(db, rs));
        dataset::ClientDataSet ds;
        ds.setData(packet);
        EXPECT_EQ(ds.recordCount(), static_cast<int>(rs.rows.size()));
        ds.last();
        EXPECT_EQ(ds.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("总计"));
        EXPECT_EQ(ds.fieldByName(QStringLiteral("AID")).asInteger(), static_cast<int>(rs.rows.size()));
    }
}

// A report of thousands of lines through the service, three times: each time the procedure's
// packet, its rows made beside the stepping and compressed as they come.
TEST_F(MaterialPicks, LongStockReportThroughTheServiceIsTheProceduresPacket) {
    auto sp = remoting::TRORemoteService(message, channel, "SPService").as<services::ISPService>();
    server::Database db((dir / "veltrane.db").string());
    addManyMaterials(db, 5000);
    const server::ResultSet rs = server::callProcedure(
                                     db, "GetClTotal",
                                     {std::string("01"), std::string("99001G"), std::string(), std::string(), std::string(),
                                      std::string("2024-01-01"), std::string("2024-12-31"), std::int64_t{0}})
                                     .at(0);
    ASSERT_EQ(rs.rows.size(), 10002u);
    const QByteArray expected = server::buildDataPacket(db, rs);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const remoting::Binary b = sp->GetClTotal("01", "99001G", "", "", "", "2024-01-01", "2024-12-31", 0);
        const QByteArray packet = remoting::variantFromStream(*b).bytes();
        EXPECT_EQ(packet, expected);
        dataset::ClientDataSet ds;
        ds.setData(packet);
        ASSERT_EQ(ds.recordCount(), 10002);
        ds.last();
        EXPECT_EQ(ds.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("总计"));
        EXPECT_EQ(ds.fieldByName(QStringLiteral("jcTotal")).asFloat(), 30000);
    }
}

// ---- procedures and indexes on the demo database ----

std::int64_t count(server::Database& db, const std::string& sql) { return std::get<std::int64_t>(server::lookupValue(db, sql)); }

TEST(MaterialProcedures, UpdateHBCLGivesTheLinesOfOneNameTheCodeInItsScope) {
    auto db = server::openDemoDatabase();
    server::executeSql(*db,
                       "insert into Oper0021 (PKID, ComID, ProjID, OperType, MaterialID, sName, TheType, TheUnit) values "
                       "('A','01','01001G',0,'X1','螺纹钢','HRB400 Φ12','t'), ('B','01','01001G001P',0,'X2','螺纹钢','HRB400 Φ12','t'),"
                       "('C','01','01001G',0,'X3','螺纹钢','HRB400 Φ25','t')");
    server::runSql(*db, "exec UpdateHBCL '01','01001G','NEW1','螺纹钢','HRB400 Φ12','t',0");
    EXPECT_EQ(count(*db, "select count(*) from Oper0021 where MaterialID='NEW1'"), 5);  // A and the four demo lines
    EXPECT_EQ(count(*db, "select count(*) from Oper0021 where PKID='B' and MaterialID='X2'"), 1);
    server::runSql(*db, "exec UpdateHBCL '01','01001G','NEW2','螺纹钢','HRB400 Φ12','t',1");
    EXPECT_EQ(count(*db, "select count(*) from Oper0021 where PKID='B' and MaterialID='NEW2'"), 1);
    EXPECT_EQ(count(*db, "select count(*) from Oper0021 where PKID='C' and MaterialID='X3'"), 1);
}

// A merge asked by a user who is no administrator leaves the lines of audited bills as audited.
TEST(MaterialProcedures, UpdateHBCLOfAPlainUserLeavesTheLinesOfAuditedBills) {
    auto db = server::openDemoDatabase();
    server::executeSql(*db,
                       "insert into Oper0021 (PKID, ComID, ProjID, OperType, MaterialID, sName, TheType, TheUnit) values "
                       "('A','01','01001G',0,'X1','螺纹钢','HRB400 Φ12','t')");
    const std::string demoLines =
        "select count(*) from Oper0021 l join Oper002 h on h.MachID = l.MachID where h.IsAudi = 1 and l.sName = '螺纹钢' "
        "and l.TheType = 'HRB400 Φ12' and l.ProjID = '01001G' and l.MaterialID = '202001001001'";
    ASSERT_EQ(count(*db, demoLines), 3);
    {
        const server::CallScope scope(server::Caller{"zhangsan", 77, 5, false, {}}, server::CallAccess::Write);
        server::runSql(*db, "exec UpdateHBCL '01','01001G','NEW1','螺纹钢','HRB400 Φ12','t',0");
    }
    EXPECT_EQ(count(*db, "select count(*) from Oper0021 where MaterialID='NEW1'"), 2);  // A and the pending transfer's line
    EXPECT_EQ(count(*db, demoLines), 3);
    {
        const server::CallScope scope(server::Caller{"Admin", 99, 99, true, {}}, server::CallAccess::Write);
        server::runSql(*db, "exec UpdateHBCL '01','01001G','NEW2','螺纹钢','HRB400 Φ12','t',0");
    }
    EXPECT_EQ(count(*db, "select count(*) from Oper0021 where MaterialID='NEW2'"), 5);
}

TEST(MaterialProcedures, ReMakeCLBFilesTheMissingMaterialsOnce) {
    auto db = server::openDemoDatabase();
    server::executeSql(*db,
                       "insert into Oper0021 (PKID, ComID, ProjID, OperType, MaterialID, sName, TheType, TheUnit, Price) values "
                       "('A','01','01001G',0,'','防水卷材','SBS 3mm','m2',35), ('B','01','01001G',0,'','防水卷材','SBS 3mm','m2',36),"
                       "('C','01','01001G',0,'ZZ9','砂','中砂','m3',80)");
    const std::string sql = "exec ReMakeCLB '01','01001G','302002001',0";
    server::runSql(*db, sql);
    EXPECT_EQ(count(*db,
                    "select count(*) from base008 where ParentID='302002001' and ComID='01' and ProjID='01001G' "
                    "and sName='防水卷材' and MaterialID='302002001002' and TheClass=2"),
              1);
    EXPECT_EQ(count(*db, "select count(*) from base008 where MaterialID='ZZ9' and ParentID='302002001'"), 1);
    const std::int64_t before = count(*db, "select count(*) from base008");
    server::runSql(*db, sql);
    EXPECT_EQ(count(*db, "select count(*) from base008"), before);
    EXPECT_THROW(server::runSql(*db, "exec ReMakeCLB '01','01001G','999',0"), server::SqlError);
}

TEST(MaterialCatalogue, CodesAreUniqueByIndex) {
    auto db = server::openDemoDatabase();
    // a resource code once over the table
    EXPECT_THROW(server::executeSql(*db,
                                    "insert into base008 (MaterialID, ComID, ProjID, IsDir, SName) values "
                                    "('202001001001','01','01001G',0,'重复')"),
                 server::SqlError);
    // a directory code once per library; another library may have it
    EXPECT_THROW(server::executeSql(*db,
                                    "insert into base008 (MaterialID, ComID, ProjID, IsDir, SName) values "
                                    "('102','def','def',1,'重复')"),
                 server::SqlError);
    server::executeSql(*db, "insert into base008 (MaterialID, ComID, ProjID, IsDir, SName) values ('102','01','01',1,'同码')");
    EXPECT_EQ(count(*db, "select count(*) from base008 where MaterialID='102'"), 2);
}

}  // namespace

namespace {

// "变更" sends its two UPDATEs as one text separated by a line break; as a batch they run together.
TEST(MaterialCatalogue, TheCodeChangeTextRunsAsOneBatch) {
    auto db = server::openDemoDatabase();
    const std::string text =
        " Update base008 set materialid='709'  where materialid='702' and comid='def' and projid='def' \n"
        " Update base008 set parentid='709'  where parentid='702' and comid='def' and projid='def' ";
    server::executeSql(*db,
                       "insert into base008 (MaterialID, ComID, ProjID, ParentID, IsDir, SName, TheClass) values "
                       "('702001','def','def','702',1,'钢筋绑扎工',777)");
    server::runSql(*db, text, server::StatementLimit::Batch);
    EXPECT_EQ(count(*db, "select count(*) from base008 where ComID='def' and MaterialID='709' and TheClass=777"), 1);
    EXPECT_EQ(count(*db, "select count(*) from base008 where ComID='def' and ParentID='709'"), 1);
}

}  // namespace

namespace {

double number(server::Database& db, const std::string& sql) {
    const server::Value v = server::lookupValue(db, sql);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0;
}

std::string text(server::Database& db, const std::string& sql) {
    const server::Value v = server::lookupValue(db, sql);
    if (auto* t = std::get_if<std::string>(&v)) return *t;
    return {};
}

// The demo: 15 kg of paint received from CG002 worth 150.00, 5 kg issued worth 50.00.
TEST(StockProcedures, GetCKJETZCountsOneSupplierWithoutTheLine) {
    auto db = server::openDemoDatabase();
    auto stock = [&](const std::string& supplier, const std::string& pkid) {
        const server::ResultSet r = server::openQuery(*db,
                                                      "exec GetCKJETZ '01','01001G','" + supplier + "','202002001001',10,'" + pkid + "',1");
        EXPECT_EQ(r.rows.size(), 1u);
        return std::make_pair(std::get<double>(r.rows[0][0]), std::get<double>(r.rows[0][1]));
    };
    EXPECT_EQ(stock("CG002", ""), std::make_pair(10.0, 100.0));
    EXPECT_EQ(stock("CG002", "1{DEMO-CK-0002-1}"), std::make_pair(15.0, 150.0));  // without the issue line
    EXPECT_EQ(stock("CG001", "").first, 0.0);
    // a direct line leaves the stock as it is
    server::executeSql(*db,
                       "insert into Oper0021 (PKID, ComID, ProjID, OperType, CGComID, MaterialID, Total, TotalMoney, SycTotal) "
                       "values ('D1','01','01001G',2,'CG002','202002001001',3,30,0)");
    EXPECT_EQ(stock("CG002", ""), std::make_pair(10.0, 100.0));
}

TEST(StockProcedures, UpdateMaterialPlanSumsReceivedAndDirectQuantitiesOfTheBillsPlanLines) {
    auto db = server::openDemoDatabase();
    // the bills of the lines (a line without its bill is refused)
    server::executeSql(*db,
                       "insert into Oper002 (MachID, ComID, ProjID, OperType) values ('B1','01','01001G',0), ('B2','01','01001G',2), "
                       "('B3','01','01001G',1)");
    server::executeSql(*db,
                       "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, MaterialID, PlanID, Total, SycTotal) values "
                       "('R1','B1','01','01001G',0,'202001001003','1',6,6), ('R2','B2','01','01001G',2,'202001001003','1',3,0),"
                       "('R3','B3','01','01001G',1,'202001001003','1',2,-2)");
    server::runSql(*db, "exec UpdateMaterialPlan '01','01001G','B9',5");  // a bill without plan lines
    EXPECT_EQ(number(*db, "select sjl from Plan002 where MachID='PL-0005'"), 0.0);
    server::runSql(*db, "exec UpdateMaterialPlan '01','01001G','B1',5");
    EXPECT_EQ(number(*db, "select sjl from Plan002 where MachID='PL-0005'"), 9.0);
    EXPECT_EQ(number(*db, "select sjl from Plan002 where MachID='PL-0001'"), 310.5);  // untouched
    server::runSql(*db, "exec UpdateMaterialPlan '01','01001G','B1',1");              // other modes are the plans'
    EXPECT_EQ(number(*db, "select sjl from Plan002 where MachID='PL-0005'"), 9.0);
}

TEST(StockProcedures, MaterialMoveMakesTheReceivingProjectsReceiptOnce) {
    auto db = server::openDemoDatabase();
    server::executeSql(*db,
                       "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType, CGComID, CGComName, JSYear, JSMonth, JSDate) "
                       "values ('T1','NO.006','01','01001G',3,'01002G','示范二期工程',2024,3,'2024-03-20')");
    server::executeSql(*db,
                       "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, Total, TotalMoney, SycTotal) "
                       "values ('T1-1','T1','01','01001G',3,'CG002','202002001001',4,40,-4)");
    for (int i = 0; i < 2; ++i) server::runSql(*db, "Exec MaterialMove '01','01001G','T1',0");
    EXPECT_EQ(number(*db, "select count(*) from Oper002 where ProjID='01002G' and OperType=0 and MachID='T1-DBRK'"), 1.0);
    EXPECT_EQ(number(*db, "select sum(SycTotal) from Oper0021 where ProjID='01002G' and FromPKID='T1-1'"), 4.0);
    // numbered as the receiving project's next receipt (its demo receipts run to NO.181), not with the
    // transfer's NO.006, the number of that project's demo receipt DEMO-RK-0006; drawn once, kept when
    // made again
    EXPECT_EQ(text(*db, "select BillNO from Oper002 where MachID='T1-DBRK'"), "NO.182");
    EXPECT_EQ(server::nextDocumentNumber(*db, "01", "01002G", "材料入库"), "183");
    // to a party outside: nothing
    server::executeSql(*db, "update Oper002 set CGComID='CG002' where MachID='T1'");
    server::runSql(*db, "Exec MaterialMove '01','01001G','T1',0");
    EXPECT_EQ(number(*db, "select count(*) from Oper0021 where MachID='T1-DBRK'"), 0.0);
}

TEST(StockProcedures, GetClMonthPreparesTheMonthOnce) {
    auto db = server::openDemoDatabase();
    server::runSql(*db, "exec GetClMonth '01', '01001G', '', '', '', 2024, 4, 0");
    const double rows = number(*db, "select count(*) from KC001 where JSYear=2024 and JSMonth=4");
    EXPECT_EQ(rows, 4.0);  // the project's four materials in stock
    EXPECT_EQ(number(*db, "select kcl from KC001 where JSYear=2024 and JSMonth=4 and MaterialID='202002001001'"), 10.0);
    server::runSql(*db, "exec GetClMonth '01', '01001G', '', '', '', 2024, 4, 0");
    EXPECT_EQ(number(*db, "select count(*) from KC001 where JSYear=2024 and JSMonth=4"), rows);
    server::runSql(*db, "exec GetClMonth '01', '01001G', '', '', '', 2024, 4, 1");
    const double staff = number(*db, "select count(*) from Base0061 where JSYear=2024 and JSMonth=4");
    server::runSql(*db, "exec GetClMonth '01', '01001G', '', '', '', 2024, 4, 1");
    EXPECT_EQ(number(*db, "select count(*) from Base0061 where JSYear=2024 and JSMonth=4"), staff);
    EXPECT_THROW(server::runSql(*db, "exec GetClMonth '01', '01001G', '', '', '', 2024, 13, 0"), server::SqlError);
}

// A project of its own, steel and timber from December 2023 to January 2025: 10 t of steel (100.00)
// received before the year, 5 t (50.00) received in March and 4 t (40.00) issued in April by a
// sub-project, 2 m3 of timber (20.00) received in June, 1 t of steel issued after the year.
void addYearLines(server::Database& db) {
    server::executeSql(db, R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, CGComName, IsAudi) VALUES
 ('Y-1', 'NO.1', '01', '99001G', 0, 2023, 12, '2023-12-20', 'S1', '甲供应商', 0),
 ('Y-2', 'NO.2', '01', '99001G', 0, 2024, 3, '2024-03-05', 'S1', '甲供应商', 0),
 ('Y-3', 'NO.3', '01', '99001G01', 1, 2024, 4, '2024-04-30', 'S1', '甲供应商', 0),
 ('Y-4', 'NO.4', '01', '99001G', 0, 2024, 6, '2024-06-01', 'S2', '乙供应商', 0),
 ('Y-5', 'NO.5', '01', '99001G', 1, 2025, 1, '2025-01-02', 'S1', '甲供应商', 0))");
    server::executeSql(db, R"(
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Total, TotalMoney, SycTotal) VALUES
 ('Y-1-1', 'Y-1', '01', '99001G', 0, 'S1', 'T01', '测试钢材', 'A型', 't', 10, 100, 10),
 ('Y-2-1', 'Y-2', '01', '99001G', 0, 'S1', 'T01', '测试钢材', 'A型', 't', 5, 50, 5),
 ('Y-3-1', 'Y-3', '01', '99001G01', 1, 'S1', 'T01', '测试钢材', 'A型', 't', 4, 40, -4),
 ('Y-4-1', 'Y-4', '01', '99001G', 0, 'S2', 'T02', '测试木材', 'B型', 'm3', 2, 20, 2),
 ('Y-5-1', 'Y-5', '01', '99001G', 1, 'S1', 'T01', '测试钢材', 'A型', 't', 1, 10, -1))");
}

// GetClTotal's rows as "kind|caption|bill|date|opening|money|in|money|out|money|closing|money|price".
std::vector<std::string> stockRows(server::Database& db, const char* begin, const char* end, std::int64_t mode) {
    const server::ResultSet r = server::callProcedure(db, "GetClTotal",
                                                      {std::string("01"), std::string("99001G"), std::string(), std::string(),
                                                       std::string(), std::string(begin), std::string(end), mode})
                                    .at(0);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        auto text = [&](const char* col) {
            const server::Value& v = r.at(i, col);
            if (auto* s = std::get_if<std::string>(&v)) return *s;
            if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
            if (auto* d = std::get_if<double>(&v)) {
                std::ostringstream o;
                o << *d;
                return o.str();
            }
            return std::string("-");
        };
        std::string row = text("RowKind");
        for (const char* col : {"sName", "BillNO", "JSDate", "qcTotal", "qcTotalMoney", "rkTotal", "rkTotalMoney", "ckTotal",
                                "ckTotalMoney", "jcTotal", "jcTotalMoney", "jcPrice"})
            row += "|" + text(col);
        out.push_back(row);
    }
    return out;
}

// The year with an empty month is the whole year: what came before it is the opening, what came
// after it is left out; the same rows as the dates of the year.
TEST(StockProcedures, GetClTotalOfAWholeYear) {
    auto db = server::openDemoDatabase();
    addYearLines(*db);
    const std::vector<std::string> summary = {
        "0|测试钢材|||10|100|5|50|4|40|11|110|10",
        "0|测试木材|||0|0|2|20|0|0|2|20|10",
        "2|小计|||10|100|7|70|4|40|13|130|10",
        "4|总计|||10|100|7|70|4|40|13|130|10",
    };
    EXPECT_EQ(stockRows(*db, "2024", "", 12), summary);
    EXPECT_EQ(stockRows(*db, "2024-01-01", "2024-12-31", 2), summary);
    // with the movements of the year, each with the stock after it
    const std::vector<std::string> detail = {
        "0|测试钢材|||10|100|5|50|4|40|11|110|10",      "1||NO.2|2024-03-05|10|100|5|50|0|0|15|150|10",
        "1||NO.3|2024-04-30|15|150|0|0|4|40|11|110|10", "0|测试木材|||0|0|2|20|0|0|2|20|10",
        "1||NO.4|2024-06-01|0|0|2|20|0|0|2|20|10",      "2|小计|||10|100|7|70|4|40|13|130|10",
        "4|总计|||10|100|7|70|4|40|13|130|10",
    };
    EXPECT_EQ(stockRows(*db, "2024", "", 10), detail);
    EXPECT_EQ(stockRows(*db, "2024-01-01", "2024-12-31", 0), detail);
    // one month of it still binds both
    EXPECT_EQ(stockRows(*db, "2024", "4", 12).front(), "0|测试钢材|||15|150|0|0|4|40|11|110|10");
}

// Per supplier the lines of one material are grouped again by who delivered them, each supplier
// closed by its own total; the lines are read in the report's order one group at a time.
TEST(StockProcedures, GetClTotalPerSupplierClosesEachGroup) {
    auto db = server::openDemoDatabase();
    addYearLines(*db);
    const std::vector<std::string> detail = {
        "0|测试钢材|||10|100|5|50|4|40|11|110|10",
        "1||NO.2|2024-03-05|10|100|5|50|0|0|15|150|10",
        "1||NO.3|2024-04-30|15|150|0|0|4|40|11|110|10",
        "2|小计|||10|100|5|50|4|40|11|110|10",
        "3|合计|||10|100|5|50|4|40|11|110|10",
        "0|测试木材|||0|0|2|20|0|0|2|20|10",
        "1||NO.4|2024-06-01|0|0|2|20|0|0|2|20|10",
        "2|小计|||0|0|2|20|0|0|2|20|10",
        "3|合计|||0|0|2|20|0|0|2|20|10",
        "4|总计|||10|100|7|70|4|40|13|130|10",
    };
    const std::vector<std::string> summary = {
        "0|测试钢材|||10|100|5|50|4|40|11|110|10", "2|小计|||10|100|5|50|4|40|11|110|10", "3|合计|||10|100|5|50|4|40|11|110|10",
        "0|测试木材|||0|0|2|20|0|0|2|20|10",       "2|小计|||0|0|2|20|0|0|2|20|10",       "3|合计|||0|0|2|20|0|0|2|20|10",
        "4|总计|||10|100|7|70|4|40|13|130|10",
    };
    const std::pair<std::int64_t, const std::vector<std::string>*> cases[] = {{6, &detail}, {7, &summary}, {9, &detail}};
    for (const auto& [mode, rows] : cases) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(stockRows(*db, "2024-01-01", "2024-12-31", mode), *rows);
    }
}

// Between two dates a line's part is the day SQLite's date() makes of its bill's date: a time with
// a zone that is the next day in UTC leaves the line out, a "T" before the time, fractional seconds,
// a time without seconds and a Julian day number are read as date() reads them (the day shown is
// the date's first ten characters), and a date it cannot read (none, "2024-5-1") leaves its line
// out; a first date it cannot read leaves every line out.
TEST(StockProcedures, GetClTotalReadsABillsDateAsDateDoes) {
    auto db = server::openDemoDatabase();
    server::execBound(*db, R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, CGComName, IsAudi) VALUES
 ('D-1', 'NO.1', '01', '99001G', 0, 2023, 12, '2023-12-31T10:00:00', 'S1', '甲供应商', 0),
 ('D-2', 'NO.2', '01', '99001G', 0, 2024, 12, '2024-12-31 23:00:00-02:00', 'S1', '甲供应商', 0),
 ('D-3', 'NO.3', '01', '99001G', 0, 2024, 6, '2024-06-01 08:00', 'S1', '甲供应商', 0),
 ('D-4', 'NO.4', '01', '99001G', 0, 2024, 3, 2460400, 'S1', '甲供应商', 0),
 ('D-5', 'NO.5', '01', '99001G', 0, 2024, 3, '2024-03-07 12:00:00.5', 'S1', '甲供应商', 0),
 ('D-6', 'NO.6', '01', '99001G', 0, 2024, 1, NULL, 'S1', '甲供应商', 0),
 ('D-7', 'NO.7', '01', '99001G', 0, 2024, 5, '2024-5-1', 'S1', '甲供应商', 0),
 ('D-8', 'NO.8', '01', '99001G', 0, 2024, 12, '2024-12-31 23:59:59', 'S1', '甲供应商', 0),
 ('D-9', 'NO.9', '01', '99001G', 0, 2023, 12, '2023-12-31 23:59:59', 'S1', '甲供应商', 0))");
    server::execBound(*db, R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9)
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Total, TotalMoney, SycTotal)
SELECT 'D-' || i || '-1', 'D-' || i, '01', '99001G', 0, 'S1', 'T01', '测试钢材', 'A型', 't', 1 << (i - 1), 1 << (i - 1), 1 << (i - 1)
FROM n)");
    const std::vector<std::string> year = {
        "0|测试钢材|||257|257|156|156|0|0|413|413|1",       "1||NO.4|2460400|257|257|8|8|0|0|265|265|1",
        "1||NO.5|2024-03-07|265|265|16|16|0|0|281|281|1",   "1||NO.3|2024-06-01|281|281|4|4|0|0|285|285|1",
        "1||NO.8|2024-12-31|285|285|128|128|0|0|413|413|1", "2|小计|||257|257|156|156|0|0|413|413|1",
        "4|总计|||257|257|156|156|0|0|413|413|1",
    };
    EXPECT_EQ(stockRows(*db, "2024-01-01", "2024-12-31", 0), year);
    const std::vector<std::string> untilJune = {
        "0|测试钢材|||0|0|285|285|0|0|285|285|1",
        "1||NO.4|2460400|0|0|8|8|0|0|8|8|1",
        "1||NO.9|2023-12-31|8|8|256|256|0|0|264|264|1",
        "1||NO.1|2023-12-31|264|264|1|1|0|0|265|265|1",
        "1||NO.5|2024-03-07|265|265|16|16|0|0|281|281|1",
        "1||NO.3|2024-06-01|281|281|4|4|0|0|285|285|1",
        "2|小计|||0|0|285|285|0|0|285|285|1",
        "4|总计|||0|0|285|285|0|0|285|285|1",
    };
    EXPECT_EQ(stockRows(*db, "", "2024-06-30", 0), untilJune);
    const std::vector<std::string> nothing = {"0|测试钢材|||0|0|0|0|0|0|0|0|-", "2|小计|||0|0|0|0|0|0|0|0|-", "4|总计|||0|0|0|0|0|0|0|0|-"};
    EXPECT_EQ(stockRows(*db, "2024-1-1", "2024-12-31", 0), nothing);
}

// A year of 1,500 materials, each received before the year and again in May, every third issued
// after the year: 3,500 lines read in batches, a material's lines now and then split between two
// of them. Every row is what the material's own quantities make, per supplier and not.
TEST(StockProcedures, GetClTotalOfManyMaterialsMakesEveryRow) {
    auto db = server::openDemoDatabase();
    addManyMaterials(*db, 1500);
    std::vector<std::string> detail;
    for (int i = 1; i <= 1500; ++i) {
        const std::string q = std::to_string(i % 5 + 1), m = std::to_string((i % 5 + 1) * 10);
        const std::string q2 = std::to_string(2 * (i % 5 + 1)), m2 = std::to_string(20 * (i % 5 + 1));
        detail.push_back("0|材料" + std::to_string(i) + "|||" + q + "|" + m + "|" + q + "|" + m + "|0|0|" + q2 + "|" + m2 + "|10");
        detail.push_back("1||NO.1|2024-05-10|" + q + "|" + m + "|" + q + "|" + m + "|0|0|" + q2 + "|" + m2 + "|10");
    }
    std::vector<std::string> rows = detail;
    rows.push_back("2|小计|||4500|45000|4500|45000|0|0|9000|90000|10");
    rows.push_back("4|总计|||4500|45000|4500|45000|0|0|9000|90000|10");
    EXPECT_EQ(stockRows(*db, "2024-01-01", "2024-12-31", 0), rows);
    EXPECT_EQ(stockRows(*db, "2024", "", 10), rows);
    rows = detail;
    rows.push_back("2|小计|||4500|45000|4500|45000|0|0|9000|90000|10");
    rows.push_back("3|合计|||4500|45000|4500|45000|0|0|9000|90000|10");
    rows.push_back("4|总计|||4500|45000|4500|45000|0|0|9000|90000|10");
    EXPECT_EQ(stockRows(*db, "2024-01-01", "2024-12-31", 6), rows);
}

// Every column of GetClTotal's rows, "|" between them ("-" for NULL, numbers as they print).
std::vector<std::string> stockRowsWhole(server::Database& db, std::int64_t mode) {
    const server::ResultSet r = server::callProcedure(db, "GetClTotal",
                                                      {std::string("01"), std::string("99001G"), std::string(), std::string(),
                                                       std::string(), std::string("2024-01-01"), std::string("2024-12-31"), mode})
                                    .at(0);
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
        std::string line;
        for (const server::Value& v : row) {
            if (!line.empty()) line += "|";
            if (auto* s = std::get_if<std::string>(&v)) line += *s;
            else if (auto* n = std::get_if<std::int64_t>(&v)) line += std::to_string(*n);
            else if (auto* d = std::get_if<double>(&v)) {
                std::ostringstream o;
                o << *d;
                line += o.str();
            } else line += "-";
        }
        out.push_back(line);
    }
    return out;
}

// The lines of the year under two catalogue directories, steel from two suppliers, a line without
// model and a direct in-and-out line that moves money only: every column of every row, the
// material's texts from its first line and each movement's from its own, per supplier and not.
TEST(StockProcedures, GetClTotalFillsEveryColumnOfItsRows) {
    auto db = server::openDemoDatabase();
    addYearLines(*db);
    server::executeSql(*db, R"(
INSERT INTO base008 (MaterialID, ComID, ProjID, ParentID, SName, IsDir) VALUES
 ('T01', '01', '99001G', 'P1', '测试钢材', 0), ('T02', '01', '99001G', 'P2', '测试木材', 0))");
    server::executeSql(*db, R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, CGComName, IsAudi) VALUES
 ('Y-6', 'NO.6', '01', '99001G', 0, 2024, 3, '2024-03-09 10:30:00', 'S2', '乙供应商', 0),
 ('Y-7', 'NO.7', '01', '99001G', 2, 2024, 7, '2024-07-01', 'S2', '乙供应商', 0))");
    server::executeSql(*db, R"(
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Total, TotalMoney, SycTotal) VALUES
 ('Y-6-1', 'Y-6', '01', '99001G', 0, 'S2', 'T01', '测试钢材', NULL, 't', 3, 31.5, 3),
 ('Y-7-1', 'Y-7', '01', '99001G', 2, 'S2', 'T02', '测试木材', 'B型', 'm3', 0, 8, 0))");
    const std::vector<std::string> detail = {
        "1|0|P1|||T01|测试钢材|A型|t|||10|100|8|81.5|4|40|14|141.5|10.1071",
        "2|1|P1||甲供应商|T01||A型|t|NO.2|2024-03-05|10|100|5|50|0|0|15|150|10",
        "3|1|P1||乙供应商|T01|||t|NO.6|2024-03-09|15|150|3|31.5|0|0|18|181.5|10.0833",
        "4|1|P1||甲供应商|T01||A型|t|NO.3|2024-04-30|18|181.5|0|0|4|40|14|141.5|10.1071",
        "5|2|P1||||小计|||||10|100|8|81.5|4|40|14|141.5|10.1071",
        "6|0|P2|||T02|测试木材|B型|m3|||0|0|2|20|0|0|2|20|10",
        "7|1|P2||乙供应商|T02||B型|m3|NO.4|2024-06-01|0|0|2|20|0|0|2|20|10",
        "8|1|P2||乙供应商|T02||B型|m3|NO.7|2024-07-01|2|20|0|0|0|0|2|20|10",
        "9|2|P2||||小计|||||0|0|2|20|0|0|2|20|10",
        "10|4|||||总计|||||10|100|10|101.5|4|40|16|161.5|10.0938",
    };
    const std::vector<std::string> perSupplier = {
        "1|0|S1|S1|甲供应商|T01|测试钢材|A型|t|||10|100|5|50|4|40|11|110|10",
        "2|1|S1|S1|甲供应商|T01||A型|t|NO.2|2024-03-05|10|100|5|50|0|0|15|150|10",
        "3|1|S1|S1|甲供应商|T01||A型|t|NO.3|2024-04-30|15|150|0|0|4|40|11|110|10",
        "4|2|P1|S1|甲供应商||小计|||||10|100|5|50|4|40|11|110|10",
        "5|3|S1|S1|甲供应商||合计|||||10|100|5|50|4|40|11|110|10",
        "6|0|S2|S2|乙供应商|T01|测试钢材||t|||0|0|3|31.5|0|0|3|31.5|10.5",
        "7|1|S2|S2|乙供应商|T01|||t|NO.6|2024-03-09|0|0|3|31.5|0|0|3|31.5|10.5",
        "8|2|P1|S2|乙供应商||小计|||||0|0|3|31.5|0|0|3|31.5|10.5",
        "9|0|S2|S2|乙供应商|T02|测试木材|B型|m3|||0|0|2|20|0|0|2|20|10",
        "10|1|S2|S2|乙供应商|T02||B型|m3|NO.4|2024-06-01|0|0|2|20|0|0|2|20|10",
        "11|1|S2|S2|乙供应商|T02||B型|m3|NO.7|2024-07-01|2|20|0|0|0|0|2|20|10",
        "12|2|P2|S2|乙供应商||小计|||||0|0|2|20|0|0|2|20|10",
        "13|3|S2|S2|乙供应商||合计|||||0|0|5|51.5|0|0|5|51.5|10.3",
        "14|4|||||总计|||||10|100|10|101.5|4|40|16|161.5|10.0938",
    };
    const std::vector<std::string> summary = {
        "1|0|S1|S1|甲供应商|T01|测试钢材|A型|t|||10|100|5|50|4|40|11|110|10",
        "2|2|P1|S1|甲供应商||小计|||||10|100|5|50|4|40|11|110|10",
        "3|3|S1|S1|甲供应商||合计|||||10|100|5|50|4|40|11|110|10",
        "4|0|S2|S2|乙供应商|T01|测试钢材||t|||0|0|3|31.5|0|0|3|31.5|10.5",
        "5|2|P1|S2|乙供应商||小计|||||0|0|3|31.5|0|0|3|31.5|10.5",
        "6|0|S2|S2|乙供应商|T02|测试木材|B型|m3|||0|0|2|20|0|0|2|20|10",
        "7|2|P2|S2|乙供应商||小计|||||0|0|2|20|0|0|2|20|10",
        "8|3|S2|S2|乙供应商||合计|||||0|0|5|51.5|0|0|5|51.5|10.3",
        "9|4|||||总计|||||10|100|10|101.5|4|40|16|161.5|10.0938",
    };
    const std::pair<std::int64_t, const std::vector<std::string>*> cases[] = {{0, &detail}, {6, &perSupplier}, {7, &summary}};
    for (const auto& [mode, rows] : cases) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(stockRowsWhole(*db, mode), *rows);
    }
}

// The report's rows written into a packet as they are made: byte for byte the packet of the
// procedure's result set, in every mode. A later material's name longer than the first rows
// showed widens its field at the end (the rows written once); one too long for a one-byte length
// writes the rows again from the start, with the same bytes at the end.
TEST(StockProcedures, GetClTotalWrittenAsItsRowsComeIsTheResultSetsPacket) {
    auto db = server::openDemoDatabase();
    addYearLines(*db);
    std::vector<server::Value> args = {std::string("01"),         std::string("99001G"),     std::string(),  std::string(), std::string(),
                                       std::string("2024-01-01"), std::string("2024-12-31"), std::int64_t{0}};
    // the runs the rows took, after checking the packet against the result set's
    auto runsOf = [&](std::int64_t mode, std::size_t rows) {
        args[7] = mode;
        const server::ResultSet rs = server::callProcedure(*db, "GetClTotal", args).at(0);
        EXPECT_EQ(rs.rows.size(), rows);
        server::ProcedureCall call{*db, "GetClTotal", args};
        int runs = 0;
        const QByteArray streamed = server::producedPacketStream(*db, server::procedures::clTotalColumns(),
                                                                 [&](const server::RowSink& sink) {
                                                                     ++runs;
                                                                     server::procedures::clTotalRows(call, sink);
                                                                 });
        EXPECT_EQ(streamed, server::buildDataPacketStream(*db, rs));
        return runs;
    };
    const std::pair<std::int64_t, std::size_t> modes[] = {{0, 7}, {1, 0}, {2, 4}, {6, 10}, {7, 7}, {9, 10}};
    for (const auto& [mode, rows] : modes) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(runsOf(mode, rows), 1);
    }
    server::executeSql(*db,
                       "INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Total, "
                       "TotalMoney, SycTotal) VALUES ('Y-4-2', 'Y-4', '01', '99001G', 0, 'S2', 'T03', '" +
                           std::string(150, 'W') + "', 'C型', 'm', 1, 5, 1)");
    EXPECT_EQ(runsOf(0, 9), 1);
    server::executeSql(*db, "UPDATE Oper0021 SET sName = '" + std::string(300, 'W') + "' WHERE PKID = 'Y-4-2'");
    EXPECT_EQ(runsOf(0, 9), 2);
    EXPECT_EQ(runsOf(2, 5), 2);
    // 4,000 materials more, received in June: their rows are encoded beside the procedure once the
    // packet has grown (on a machine of two cores or more), and the last one's long name, met while
    // they are, makes them start again.
    server::execBound(*db, R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000)
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Total, TotalMoney, SycTotal)
SELECT 'Y-4-M' || i, 'Y-4', '01', '99001G', 0, 'S2', printf('U%04d', i), '钢管 ' || i, 'Φ' || (i % 40) || 'mm', 'm', i % 9 + 1,
       (i % 9 + 1) * 12.5, i % 9 + 1 FROM n)");
    EXPECT_EQ(runsOf(0, 9 + 8000), 2);
    server::execBound(*db, "UPDATE Oper0021 SET sName = '短名' WHERE PKID = 'Y-4-2'");
    EXPECT_EQ(runsOf(0, 9 + 8000), 1);
    server::execBound(*db, "UPDATE Oper0021 SET sName = ?1 WHERE PKID = 'Y-4-M3999'", {std::string(280, 'V')});
    EXPECT_EQ(runsOf(0, 9 + 8000), 2);
    EXPECT_EQ(runsOf(2, 5 + 4000), 2);
}

}  // namespace
