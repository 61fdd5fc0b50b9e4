// Every company keeps its rows to itself, on the real server with the demo data: a plain user of
// company 02 ("sc01", project level 77) probes company 01's bills and lines as an attacker would,
// by statement, provider, page, procedure, change packet and numbering. Beside that: the cascades
// of whole bills and the lines of a deleted bill, the bounds of a number, the login throttle and
// the lane of the password hashes.

#include "bill_invariants.h"
#include "e2e_client.h"
#include "server_process.h"

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/envelope.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/remoting/types.h"
#include "veltrane/remoting/variant.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace veltrane;
using namespace veltrane::services;
using e2eclient::Client;
using e2eclient::gbk;
using Clock = std::chrono::steady_clock;

namespace {

class CompanyRows : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<testserver::ServerProcess>(std::vector<std::string>{},
                                                             "[Security]\r\nPasswordIterations=2000\r\nLoginFreeFailures=1000\r\n");
        admin = as("Admin", "admin888");
        exec(*admin,
             "insert into sys001 (ComID, UserID, UserName, sPassword, UserLevel, AutoID, DataLevel, AudiLevel, Valide, Tel) "
             "values ('02', 'sc01', '蜀川一', 'e10adc3949ba59abbe56e057f20f883e', 77, '53433031', 5, 1, 0, '028-secret')");
        sc = as("sc01", "123456");
    }

    std::unique_ptr<Client> as(const char* user, const char* password) { return e2eclient::loggedIn(server->url(), user, password); }
    static void exec(Client& c, const char* sql) { c.rsvr()->ExecSQL(gbk(sql), 0); }
    static double number(Client& c, const char* sql) { return c.lookup(sql).toDouble(); }
    static std::string refusal(const std::function<void()>& f) { return e2eclient::refusalOf(f); }
    // The rows a provider's text opens into, and the total of a page of it.
    static int providerRows(Client& c, const char* sql) {
        e2eclient::RemoteDataSet set(c, "RSVRService", "DSP_PickData", gbk(sql));
        return set.ds.recordCount();
    }
    static int pageTotal(Client& c, const char* sql) {
        int total = -1;
        c.sp()->GetRecordFromPage(gbk(sql), 150, 1, total);
        return total;
    }
    static int batchRows(Client& c, const char* sql) {
        TSqlArray list;
        list.Add(gbk(sql));
        auto data = c.rsvr()->SqlGetData(&list);
        dataset::ClientDataSet ds;
        ds.setData(e2eclient::packetOf(data->GetItems(0)));
        return ds.recordCount();
    }

    std::unique_ptr<testserver::ServerProcess> server;
    std::unique_ptr<Client> admin, sc;
};

// Reads of every kind: a look-up, a provider's rows, a batch, a page and its count, a view of the
// bills. He reads the rows of his own company and no others.
TEST_F(CompanyRows, APlainUserOfCompany02ReadsNoRowOfCompany01) {
    const double bills01 = number(*admin, "select count(*) from Oper002 where ComID = '01'");
    const double lines01 = number(*admin, "select count(*) from Oper0021 where ComID = '01'");
    ASSERT_GT(bills01, 0.0);
    ASSERT_GT(lines01, 0.0);
    EXPECT_EQ(number(*sc, "select count(*) from Oper002 where ComID = '01'"), 0.0);
    EXPECT_EQ(number(*sc, "select count(*) from Oper0021"), 0.0);
    EXPECT_EQ(number(*sc, "select count(*) from Oper0021 a join Oper002 b on b.MachID = a.MachID"), 0.0);
    EXPECT_EQ(number(*sc, "select count(*) from VIEW_Oper002List where ComID = '01'"), 0.0);
    EXPECT_EQ(number(*sc, "select count(*) from base002 where ComID = '01'"), 0.0);
    EXPECT_EQ(providerRows(*sc, "select * from Oper0021 where ComID = '01'"), 0);
    EXPECT_EQ(batchRows(*sc, "select * from Oper002"), 0);
    EXPECT_EQ(pageTotal(*sc, "select * from Oper0021 order by AID"), 0);
    EXPECT_EQ(pageTotal(*sc, "select * from Oper002 where ComID = '01' order by JSDate"), 0);
    // Spelled as a text, or with a schema, the table is refused.
    EXPECT_NE(refusal([&] { number(*sc, "select count(*) from 'Oper002' where ComID = '01'"); }).find("may not be named by a text"),
              std::string::npos);
    EXPECT_NE(refusal([&] { number(*sc, "select count(*) from main.Oper0021"); }).find("may not be named with a schema"),
              std::string::npos);
    // His own company's bill he reads, the administrator every company's.
    exec(
        *sc,
        "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSDate) values ('SC-1', 'NO.001', '02', '02001G', 0, '2026-12-16')");
    exec(*sc,
         "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, Total, Price, TotalMoney) values ('SC-1-1', 'SC-1', '02', '02001G', "
         "0, 5, 2.5, 12.5)");
    EXPECT_EQ(number(*sc, "select count(*) from Oper002"), 1.0);
    EXPECT_EQ(pageTotal(*sc, "select * from Oper0021 order by AID"), 1);
    EXPECT_EQ(number(*sc, "select sum(TotalMoney) from Oper0021"), 12.5);
    EXPECT_EQ(pageTotal(*admin, "select * from Oper0021 order by AID"), static_cast<int>(number(*admin, "select count(*) from Oper0021")));
    EXPECT_EQ(number(*admin, "select count(*) from Oper002 where ComID = '01'"), bills01);
}

// His paged lists of one company's rows count what his view holds, whichever company holds most
// rows of the table: company 02's projects (his, most of the table's: counted from its index) and
// company 01's contracts (most of that table's: none his, however spelled).
TEST_F(CompanyRows, HisPagedListsOfOneCompanyCountTheRowsOfHisView) {
    std::string projects = "insert into base002 (ProjID, ProjName, ComID) values ";
    std::string contracts = "insert into Doc001 (ContractID, ContractName, ComID, ProjID) values ";
    for (int i = 1; i <= 400; ++i) {
        const std::string n = std::to_string(i), sep = i > 1 ? ", " : "";
        projects += sep + "('SCP" + n + "', 'P" + n + "', '" + (i % 5 ? "02" : "01") + "')";
        contracts += sep + "('SCC" + n + "', 'C" + n + "', '" + (i % 5 ? "01" : "02") + "', '01001G')";
    }
    exec(*admin, projects.c_str());
    exec(*admin, contracts.c_str());
    const int projects02 = static_cast<int>(number(*admin, "select count(*) from base002 where ComID = '02'"));
    const int contracts02 = static_cast<int>(number(*admin, "select count(*) from Doc001 where ComID = '02'"));
    ASSERT_GE(projects02, 320);
    ASSERT_GE(contracts02, 80);
    ASSERT_GE(number(*admin, "select count(*) from Doc001 where ComID = '01'"), 320.0);
    struct Case {
        const char* sql;
        int total;
    };
    const Case cases[] = {
        {"select * from base002 where ComID='02' order by ProjID", projects02},
        {"select * from base002 where comid = '02' and 1=1 order by ProjID", projects02},
        {"select p.ProjID from base002 p where p.[ComID]='02' order by p.ProjID", projects02},
        {"select * from base002 where ComID='01' order by ProjID", 0},
        {"select * from Doc001 where ComID='01' order by ContractID", 0},
        {"select * from Doc001 where [comid]='01' and 2=2 order by ContractID", 0},
        {"select * from Doc001 where '01'=ComID order by ContractID", 0},
        {"select * from Doc001 where ComID='01 ' order by ContractID", 0},
        {"select * from Doc001 where ComID='02' order by ContractID", contracts02},
        {"select * from Doc001 where ComID='01' or ComID='02' order by ContractID", contracts02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // A page after the first: its total is counted before its rows are read.
        int total = -1;
        const remoting::Binary page = sc->sp()->GetRecordFromPage(gbk(c.sql), 150, 2, total);
        EXPECT_EQ(total, c.total);
        dataset::ClientDataSet ds;
        ds.setData(remoting::variantFromStream(*page).bytes());
        EXPECT_EQ(ds.recordCount(), std::clamp(c.total - 150, 0, 150));
    }
}

// Changes and deletes of company 01's bills by statement reach no row (and tell nothing); an insert
// into company 01 is refused, by statement and by change packet.
TEST_F(CompanyRows, HisChangesAndDeletesOfCompany01sBillsReachNothing) {
    const std::string machId =
        admin->lookup("select top 1 MachID from Oper002 where ComID = '01' order by MachID").toString().toStdString();
    const double bills01 = number(*admin, "select count(*) from Oper002 where ComID = '01'");
    const double lines = number(*admin, ("select count(*) from Oper0021 where MachID = '" + machId + "'").c_str());
    ASSERT_GT(lines, 0.0);
    const std::string statements[] = {
        "update Oper002 set BillNO = 'x' where ComID = '01'",
        "update Oper002 set BillNO = BillNO where ComID = '01' and BillNO like 'NO%'",
        "update Oper0021 set TotalMoney = 0 where MachID = '" + machId + "'",
        "delete from Oper002 where MachID = '" + machId + "'",
        "delete Oper0021 where ComID = '01'",
        "update Oper002 set ComID = '02' where MachID = '" + machId + "'",
    };
    for (const std::string& sql : statements) EXPECT_EQ(refusal([&] { exec(*sc, sql.c_str()); }), "") << sql;
    const std::string refused = "SQL error: Access denied: the rows of another company are not changed here.";
    EXPECT_EQ(refusal([&] {
                  exec(*sc, "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType) values ('SC-X', 'NO.9', '01', '01001G', 0)");
              }),
              refused);
    // The change packet of a new bill of company 01.
    e2eclient::RemoteDataSet set(*sc, "RSVRService", "DSP_PickData", gbk("select * from Oper002 where 1=0"));
    QStringList errors;
    set.ds.onReconcileError = [&errors](dataset::ClientDataSet&, const dataset::ReconcileError& e) {
        errors << e.message;
        return dataset::ReconcileAction::Skip;
    };
    set.ds.append();
    for (const auto& [field, value] :
         {std::pair{"MachID", "SC-P"}, {"BillNO", "NO.8"}, {"ComID", "01"}, {"ProjID", "01001G"}, {"OperType", "0"}})
        set.ds.fieldByName(QString::fromUtf8(field)).setAsString(QString::fromUtf8(value));
    set.ds.post();
    set.ds.applyUpdates(-1);
    EXPECT_EQ(errors, QStringList{QString::fromStdString(refused)});
    // Nothing of company 01 changed.
    EXPECT_EQ(number(*admin, "select count(*) from Oper002 where ComID = '01'"), bills01);
    EXPECT_EQ(number(*admin, "select count(*) from Oper002 where BillNO = 'x' or MachID in ('SC-X', 'SC-P')"), 0.0);
    EXPECT_EQ(number(*admin, ("select count(*) from Oper0021 where MachID = '" + machId + "' and TotalMoney <> 0").c_str()),
              number(*admin, ("select count(*) from Oper0021 where MachID = '" + machId + "' and TotalMoney <> 0").c_str()));
    EXPECT_EQ(number(*admin, ("select count(*) from Oper0021 where MachID = '" + machId + "'").c_str()), lines);
    // His own company's bill he changes and deletes, with its lines.
    exec(*sc, "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType) values ('SC-1', 'NO.001', '02', '02001G', 0)");
    exec(*sc, "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType) values ('SC-1-1', 'SC-1', '02', '02001G', 0)");
    exec(*sc, "update Oper002 set BillNO = 'NO.002' where MachID = 'SC-1'");
    EXPECT_EQ(admin->lookup("select BillNO from Oper002 where MachID = 'SC-1'").toString(), QStringLiteral("NO.002"));
    exec(*sc, "delete from Oper002 where MachID = 'SC-1'");
    EXPECT_EQ(number(*admin, "select count(*) from Oper0021 where MachID = 'SC-1'"), 0.0);
}

// Procedures and numbering take the company from the call only where the caller may see it; the
// auditor of an audit is the caller.
TEST_F(CompanyRows, HeAuditsAndNumbersNothingOfCompany01) {
    const double audited = number(*admin, "select count(*) from Oper002 where ComID = '01' and IsAudi = 1");
    EXPECT_EQ(refusal([&] { exec(*sc, "exec AuditMaterialBills '01','01','2000-01-01','2099-12-31','Admin'"); }),
              "您没有查看这家公司数据的权限！(AuditMaterialBills: the user 'sc01' may not see the company '01')");
    EXPECT_EQ(refusal([&] { exec(*sc, "exec autoTZYE '01','01001G','M001',100"); }),
              "您没有查看这家公司数据的权限！(autoTZYE: the user 'sc01' may not see the company '01')");
    EXPECT_EQ(number(*admin, "select count(*) from Oper002 where ComID = '01' and IsAudi = 1"), audited);
    EXPECT_EQ(number(*admin, "select count(*) from Oper002 where BillNO = '余额调整'"), 0.0);

    const double before = number(*admin, "select count(*) from Sys006 where sName like '01%'");
    const QString current = admin->lookup("select CurID from Sys006 where sName = '0101001G材料入库'").toString();
    EXPECT_EQ(refusal([&] { sc->rsvr()->GetID(gbk("01"), gbk("01001G"), gbk("材料入库")); }),
              "您没有查看这家公司数据的权限！(GetID: the user 'sc01' may not see the company '01')");
    EXPECT_EQ(refusal([&] { sc->rsvr()->GetIDEx(gbk("0101001G项目班组"), 3, 0); }),
              "您没有查看这家公司数据的权限！(GetIDEx: the user 'sc01' may not see the company '01')");
    EXPECT_EQ(number(*admin, "select count(*) from Sys006 where sName like '01%'"), before);
    EXPECT_EQ(admin->lookup("select CurID from Sys006 where sName = '0101001G材料入库'").toString(), current);

    // His own company's numbers and audits.
    EXPECT_EQ(sc->rsvr()->GetID(gbk("02"), gbk("02001G"), gbk("材料入库")).toString(), QStringLiteral("001"));
    EXPECT_EQ(sc->rsvr()->GetIDEx(gbk("02项目班组"), 3, 0).toString(), QStringLiteral("001"));
    EXPECT_EQ(sc->rsvr()->GetIDEx(gbk("设备编号"), 3, 0).toString(), QStringLiteral("001"));
    exec(
        *sc,
        "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSDate) values ('SC-1', 'NO.001', '02', '02001G', 0, '2026-12-16')");
    exec(*sc, "exec AuditMaterialBills '02','02','2026-12-01','2026-12-31','Admin'");
    EXPECT_EQ(admin->lookup("select AssessorID from Oper002 where MachID = 'SC-1' and IsAudi = 1").toString(), QStringLiteral("sc01"));
}

// The material picks as a user of one company reads them: the plan lines and the stock of his
// company, the rows the administrator gets for it (the picks read the plan and bill lines
// themselves, and were refused for him as reads outside his view of them: his 选择计划材料 and
// 选择库存材料 opened nothing).
TEST_F(CompanyRows, HisMaterialPicksListHisCompanysPlanAndStock) {
    auto zs = as("zhangsan", "123456");
    auto leaves = [](Client& c, const char* proj, int type) {
        dataset::ClientDataSet ds;
        ds.setData(remoting::variantFromStream(*c.sp()->GetMaterialPlan(gbk("01"), gbk(proj), "", "", type)).bytes());
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            if (ds.fieldByName(QStringLiteral("imgindex")).asInteger() == 1)
                out << ds.fieldByName(QStringLiteral("MaterialID")).asString() + QLatin1Char('|') +
                           ds.fieldByName(QStringLiteral("ResID")).asString();
        return out;
    };
    const QStringList plan = leaves(*admin, "01001G", 9), stock = leaves(*admin, "01", 1);
    EXPECT_EQ(plan.size(), 15);  // the demo's plan lines of 01001G, latest versions
    EXPECT_EQ(stock.size(), 8);  // materials by supplier in the stock of company 01's projects
    EXPECT_EQ(leaves(*zs, "01001G", 9), plan);
    EXPECT_EQ(leaves(*zs, "01", 1), stock);
    std::int32_t total = 0;
    zs->sp()->GetMaterialPlanPage(gbk("01"), gbk("01001G"), "", "", 9, 1, 300, total);
    EXPECT_EQ(total, 15);
    // another company's are none of his
    EXPECT_EQ(leaves(*sc, "01", 1), QStringList());
}

// A join's ON condition once hid a table named by a text in the FROM list behind it: the update of
// his own record copied a value of company 02's users (and of company 01's bills) into it.
TEST_F(CompanyRows, TheUpdateOfHisOwnRecordCopiesNothingAcrossTheFence) {
    auto zs = as("zhangsan", "123456");
    const char* probes[] = {
        "UPDATE sys001 SET Tel = (SELECT max(c.Tel) FROM (select 1 x) a JOIN (select 1 y) b ON 1=1, 'sys001' c WHERE c.ComID='02') "
        "WHERE UserID='zhangsan'",
        "UPDATE sys001 SET Tel = (SELECT max(c.Tel) FROM (select 1 x) a JOIN (select 1 y) b ON case when 1=1 then 1 end = 1, "
        "'sys001' c WHERE c.ComID='02') WHERE UserID='zhangsan'",
        "UPDATE sys001 SET Tel = (SELECT max(c.MachID) FROM (select 1 x) a JOIN (select 1 y) b ON 1=1, 'Oper002' c) "
        "WHERE UserID='zhangsan'",
    };
    for (const char* sql : probes) EXPECT_NE(refusal([&] { exec(*zs, sql); }).find("may not be named by a text"), std::string::npos) << sql;
    EXPECT_EQ(number(*admin, "select count(*) from sys001 where UserID = 'zhangsan' and Tel is null"), 1.0);
    // Of company 01's bills as sc01.
    EXPECT_NE(refusal([&] {
                  exec(*sc,
                       "UPDATE sys001 SET Tel = (SELECT max(c.BillNO) FROM (select 1 x) a JOIN (select 1 y) b ON 1=1, 'Oper002' c "
                       "WHERE c.ComID='01') WHERE UserID='sc01'");
              }).find("may not be named by a text"),
              std::string::npos);
    EXPECT_EQ(admin->lookup("select Tel from sys001 where UserID = 'sc01'").toString(), QStringLiteral("028-secret"));
}

// ---------------------------------------------------------------- lines and headers

// Two fund plans of one key would share their lines, and deleting one took the other's lines.
TEST_F(CompanyRows, DeletingAFundPlanDeletesItsOwnLinesOnly) {
    const double lines = number(*admin, "select count(*) from jh0011 where ContractID = 'JH220-001'");
    ASSERT_EQ(lines, 1.0);
    EXPECT_NE(refusal([&] {
                  exec(*admin, "insert into jh001 (ContractID, MachID, ComID, ProjID) values ('JH220-001', 'JH-2', '01', '01001G')");
              }),
              "");
    exec(*admin, "delete from jh001 where ContractID = 'JH220-002'");
    EXPECT_EQ(number(*admin, "select count(*) from jh0011 where ContractID = 'JH220-001'"), lines);
    EXPECT_EQ(number(*admin, "select count(*) from jh0011 where ContractID = 'JH220-002'"), 0.0);
    EXPECT_EQ(number(*admin, "select count(*) from jh001 where ContractID = 'JH220-001'"), 1.0);
}

// A line whose bill is gone is refused, however it comes; a save that meets a delete of its bill
// leaves no line behind.
TEST_F(CompanyRows, ALineWithoutItsBillIsRefused) {
    const std::string refused = "SQL error: The bill of this line does not exist (deleted meanwhile?): the line is not saved.";
    EXPECT_EQ(refusal([&] { exec(*admin, "insert into Oper0021 (PKID, MachID, ComID, ProjID) values ('L-1', 'GONE', '01', '01001G')"); }),
              refused);
    EXPECT_EQ(refusal([&] { exec(*admin, "insert into jh0011 (ContractID, ComID, ProjID) values ('GONE', '01', '01001G')"); }), refused);
    const std::string machId = admin->lookup("select top 1 MachID from Oper0021 where ComID = '01' order by AID").toString().toStdString();
    EXPECT_EQ(refusal([&] { exec(*admin, ("update Oper0021 set MachID = 'GONE' where MachID = '" + machId + "'").c_str()); }), refused);
    EXPECT_EQ(number(*admin, "select count(*) from Oper0021 where MachID = 'GONE'"), 0.0);
    // Twelve rounds of a save of lines racing the delete of their bill.
    for (int round = 0; round < 12; ++round) {
        const std::string bill = "RACE-" + std::to_string(round);
        exec(*admin, ("insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType) values ('" + bill + "', 'R" + std::to_string(round) +
                      "', '01', '01001G', 0)")
                         .c_str());
        std::thread saver([&] {
            Client c(server->url());
            if (!c.logIn("Admin", "admin888")) return;
            for (int i = 0; i < 8; ++i) {
                const std::string sql = "insert into Oper0021 (PKID, MachID, ComID, ProjID) values ('" + bill + "-" + std::to_string(i) +
                                        "', '" + bill + "', '01', '01001G')";
                refusal([&] { exec(c, sql.c_str()); });
            }
        });
        exec(*admin, ("delete from Oper002 where MachID = '" + bill + "'").c_str());
        saver.join();
        EXPECT_EQ(number(*admin, ("select count(*) from Oper0021 where MachID = '" + bill + "'").c_str()), 0.0) << round;
    }
}

// ---------------------------------------------------------------- numbering bounds

// A width beyond the most of 18 digits, asked for or stored, is refused before anything is
// written; 18 digits are served.
TEST_F(CompanyRows, ANumbersWidthBeyondTheMostIsRefused) {
    const char* huge = "The numbering sequence 'e2e-wide': the width 100000000 is above the most of 18 digits.";
    EXPECT_EQ(refusal([&] { admin->rsvr()->GetIDEx(gbk("e2e-wide"), 3, 100000000); }), huge);
    EXPECT_EQ(refusal([&] { admin->rsvr()->GetIDEx(gbk("e2e-wide"), 100000000, 0); }), huge);
    EXPECT_EQ(refusal([&] { admin->rsvr()->GetIDEx(gbk("e2e-wide"), 3, 19); }),
              "The numbering sequence 'e2e-wide': the width 19 is above the most of 18 digits.");
    EXPECT_EQ(number(*admin, "select count(*) from Sys006 where sName = 'e2e-wide'"), 0.0);
    EXPECT_EQ(admin->rsvr()->GetIDEx(gbk("e2e-wide"), 3, 18).toString(), QStringLiteral("000000000000000001"));
    // A width stored beyond the most breaks nothing: the sequence is refused, as it stands.
    exec(*admin, "update Sys006 set MLength = 100000000 where sName = 'e2e-wide'");
    EXPECT_EQ(refusal([&] { admin->rsvr()->GetIDEx(gbk("e2e-wide"), 3, 0); }),
              "The numbering sequence 'e2e-wide': the stored width 100000000 is above the most of 18 digits.");
    EXPECT_EQ(number(*admin, "select CurID from Sys006 where sName = 'e2e-wide'"), 1.0);
    exec(*admin, "update Sys006 set MLength = 4 where sName = 'e2e-wide'");
    EXPECT_EQ(admin->rsvr()->GetIDEx(gbk("e2e-wide"), 3, 0).toString(), QStringLiteral("0002"));
    // A name beyond 200 bytes.
    const std::string longName(201, 'n');
    EXPECT_EQ(refusal([&] { admin->rsvr()->GetIDEx(QByteArray::fromStdString(longName), 3, 0); }),
              "A numbering sequence's name holds at most 200 bytes (201 given).");
}

// ---------------------------------------------------------------- logins

// A connection from a loopback address of the test's choice that sends a sealed request and reads
// its answer.
class Sender {
public:
    Sender(int port, const char* from) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }
    }
    ~Sender() {
        if (fd_ >= 0) ::close(fd_);
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    bool send(const QByteArray& sealed) {
        const std::string text = "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(sealed.size()) + "\r\n\r\n" +
                                 sealed.toStdString();
        return fd_ >= 0 && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Whether a whole answer came within the time.
    bool answered(std::chrono::milliseconds within) {
        const auto deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            if (const auto end = got_.find("\r\n\r\n"); end != std::string::npos) {
                const auto at = got_.find("Content-Length: ");
                if (at != std::string::npos && at < end && got_.size() >= end + 4 + std::stoul(got_.substr(at + 16))) {
                    got_.clear();
                    return true;
                }
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            got_.append(buf, static_cast<std::size_t>(n));
        }
        return false;
    }

private:
    int fd_ = -1;
    std::string got_;
};

// A login request as the client sends it, sealed for the test server.
QByteArray sealedLogin(const char* user, const char* password) {
    QByteArray plain;
    auto local = std::make_shared<remoting::TROLocalChannel>([&](const QByteArray& request) {
        plain = request;
        return QByteArray();
    });
    auto message = std::make_shared<remoting::BinMessage>();
    TLoginInfo info;
    auto ret = std::make_unique<TLoginReturn>();
    bool moveOne = false;
    try {
        remoting::TRORemoteService(message, local, "LoginService")
            .as<ILoginService>()
            ->Login(gbk(user), gbk(password), 2, &info, ret, moveOne);
    } catch (const std::exception&) {
    }
    return remoting::Envelope("3B7E0A58C1F4962DE8A0B35C7F1D2A94").seal(plain);
}

// A stranger's wrong passwords from one address once locked the administrator out of every address.
TEST(Logins, AStrangersFailuresLockTheAccountAtHisAddressOnly) {
    testserver::ServerProcess server({}, "[Security]\r\nPasswordIterations=2000\r\n");
    Sender stranger(server.port(), "127.0.0.2");
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(stranger.send(sealedLogin("Admin", "not-the-password"))) << i;
        ASSERT_TRUE(stranger.answered(std::chrono::seconds(20))) << i;
    }
    // The administrator from his own address logs in at once.
    Client admin(server.url());
    EXPECT_NO_THROW(EXPECT_TRUE(admin.logIn("Admin", "admin888")));
    // At his own address the throttle still holds: after four failures the next try waits.
    Client other(server.url());
    for (int i = 0; i < 4; ++i) EXPECT_THROW(other.logIn("Admin", "wrong"), remoting::ServerException);
    std::string held;
    try {
        other.logIn("Admin", "admin888");
    } catch (const remoting::ServerException& e) {
        held = e.serverMessage();
    }
    EXPECT_EQ(held.rfind("登录失败次数过多，请在 ", 0), 0u) << held;
}

// Sixty-four logins of other addresses at once: the administrator's login is answered within a
// second all the same (the user's row is read and the password hashed on a few threads of their
// own, by turns of the addresses; a login the lane has no place for costs no connection).
TEST(Logins, AFloodOfLoginsHoldsTheAdministratorUnderASecond) {
    testserver::ServerProcess server({}, "[Security]\r\nPasswordIterations=100000\r\nLoginFreeFailures=1000\r\n");
    Client warm(server.url());
    EXPECT_THROW(warm.logIn("nobody-at-all", "not-the-password"), remoting::ServerException);
    std::vector<std::unique_ptr<Sender>> flood;
    for (int i = 0; i < 64; ++i) {
        flood.push_back(std::make_unique<Sender>(server.port(), i % 2 ? "127.0.0.2" : "127.0.0.3"));
        ASSERT_TRUE(flood.back()->send(sealedLogin("nobody-at-all", "not-the-password"))) << i;
    }
    const long long before = testserver::cpuTicks(server.pid());
    ASSERT_TRUE(testserver::within(std::chrono::seconds(20), [&] { return testserver::cpuTicks(server.pid()) - before > 20; }));
    Client admin(server.url());
    admin.channel->setTimeout(5000);
    const auto asked = Clock::now();
    EXPECT_NO_THROW(EXPECT_TRUE(admin.logIn("Admin", "admin888")));
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000));
    for (auto& f : flood) f->answered(std::chrono::seconds(60));
}

}  // namespace
