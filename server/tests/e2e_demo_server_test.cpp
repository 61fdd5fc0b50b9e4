// The program's one server of end-to-end tests: a test case finds the demo database and the stored
// files as they were, whatever an earlier case saved, on the same server process and port.

#include "e2e_client.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

int companyProjects(e2eclient::Client& c) { return static_cast<int>(c.lookup("select count(*) from base002 where ComID='01'").toDouble()); }

void execDirect(const std::filesystem::path& db, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    sqlite3_busy_timeout(h, 30000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(h);
}

TEST(DemoServer, ResetPutsBackTheDemoRowsAndFilesOnTheRunningServer) {
    testserver::ServerProcess& server = testserver::demoServer();
    const pid_t pid = server.pid();
    const int port = server.port();
    e2eclient::Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    ASSERT_EQ(companyProjects(c), 4);

    execDirect(server.dataDir() / "veltrane.db", "delete from base002 where ComID='01' and ProjID<>'01001G'");
    std::ofstream(server.filesDir() / "saved.doc") << "saved by a case";
    EXPECT_EQ(companyProjects(c), 1);  // the server reads what was written

    server.reset();
    EXPECT_EQ(companyProjects(c), 4);
    EXPECT_FALSE(std::filesystem::exists(server.filesDir() / "saved.doc"));
    EXPECT_TRUE(std::filesystem::is_directory(server.filesDir()));
    EXPECT_EQ(server.pid(), pid);
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(&testserver::demoServer(), &server);  // within one case it is not put back again
    EXPECT_EQ(companyProjects(c), 4);
}

// Two cases that each change the demo rows: whichever runs second finds them as the demo made them.
void findTheDemoRowsThenDeleteACompanysProjects() {
    testserver::ServerProcess& server = testserver::demoServer();
    e2eclient::Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    EXPECT_EQ(companyProjects(c), 4);
    execDirect(server.dataDir() / "veltrane.db", "delete from base002 where ComID='01'");
    EXPECT_EQ(companyProjects(c), 0);
}

TEST(DemoServer, ACaseFindsTheDemoRowsFirst) { findTheDemoRowsThenDeleteACompanysProjects(); }

TEST(DemoServer, AnotherCaseFindsTheDemoRowsFirstToo) { findTheDemoRowsThenDeleteACompanysProjects(); }

// A case that stopped the server leaves the next one a running server on the demo database.
TEST(DemoServer, AStoppedServerIsStartedAgainForTheNextUse) {
    testserver::demoServer().stop();
    testserver::ServerProcess& server = testserver::demoServer();
    EXPECT_TRUE(server.running());
    e2eclient::Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    EXPECT_EQ(companyProjects(c), 4);
}

}  // namespace

namespace {

// The check run after every test case finds each kind of break in a server's database. This case
// breaks the invariants on purpose and says so; the schema refuses a line without its header, so its
// trigger goes first.
TEST(BillInvariants, FindLinesWithoutHeaderRepeatedNumbersAndWrongTotals) {
    testserver::ServerProcess& server = testserver::demoServer();
    const std::filesystem::path db = server.dataDir() / "veltrane.db";
    ASSERT_TRUE(testserver::billInvariantBreaks(db).empty());  // the demo holds them

    testserver::brokenOnPurpose(testserver::Invariant::LinesWithoutHeader);
    testserver::brokenOnPurpose(testserver::Invariant::RepeatedNumber);
    testserver::brokenOnPurpose(testserver::Invariant::HeaderTotal);
    testserver::brokenOnPurpose(testserver::Invariant::HeaderLinePair);
    execDirect(db,
               "drop trigger Oper0021_Oper002_header_insert;"
               "insert into Oper0021 (PKID, MachID, ComID, ProjID, TotalMoney) values ('L-1', 'GONE', '01', '01001G', 5);"
               "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType, TotalMoney) values"
               " ('TWICE', 'NO.001', '01', '01001G', 0, 7);"
               "insert into Oper0021 (PKID, MachID, ComID, ProjID, TotalMoney) values ('L-2', 'TWICE', '01', '01001G', 3);"
               "insert into Oper0021 (PKID, MachID, ComID, ProjID, TotalMoney) values ('L-3', 'TWICE', '02', '02001G', 0);");
    // the stock bills with a header total rule
    const std::vector<testserver::BillKind> kinds = {
        {"stock bill", "Oper002", "Oper0021", "MachID", "MachID", "BillNO", "OperType", "TotalMoney", "TotalMoney"}};
    const std::vector<std::string> breaks = testserver::billInvariantBreaks(db, {}, kinds);
    ASSERT_EQ(breaks.size(), 4u);
    EXPECT_EQ(breaks[0], "stock bill (Oper002/Oper0021): lines without their header (line key):\n    GONE / 1");
    EXPECT_EQ(breaks[1],
              "stock bill (Oper002/Oper0021): lines of another company than their header's (key / line's company / header's company / "
              "lines):\n    TWICE / 02 / 01 / 1");
    EXPECT_EQ(breaks[2],
              "stock bill (Oper002/Oper0021): one number on several bills of one kind in a project (company / project / kind / number / "
              "bills):\n    01 / 01001G / 0 / NO.001 / 2");
    EXPECT_EQ(breaks[3],
              "stock bill (Oper002/Oper0021): header TotalMoney is not the sum of the lines' TotalMoney (bill / header / lines):\n"
              "    TWICE / 7 / 3.0");
    EXPECT_EQ(testserver::billInvariantBreaks(db).size(), 4u);  // the table of every program has the stock bills' total rule too
    EXPECT_TRUE(testserver::billInvariantBreaks(db,
                                                {testserver::Invariant::LinesWithoutHeader, testserver::Invariant::RepeatedNumber,
                                                 testserver::Invariant::HeaderTotal, testserver::Invariant::HeaderLinePair},
                                                kinds)
                    .empty());
}

// A line amount that is not what the bill's template computes from the line is found: quantity ×
// price to cents, an issue's levelled amount off it and a transfer's on it, a price derived from a
// typed amount to 4 places; the lines of the hire kinds (no formula in their templates) are left.
TEST(BillInvariants, FindLineAmountsOtherThanTheTemplateComputes) {
    testserver::ServerProcess& server = testserver::demoServer();
    const std::filesystem::path db = server.dataDir() / "veltrane.db";
    testserver::brokenOnPurpose(testserver::Invariant::LineAmount);
    execDirect(db,
               "insert into Oper002 (MachID, BillNO, ComID, ProjID, OperType) values ('LA-0', 'LA', '01', '01001G', 0),"
               " ('LA-1', 'LA', '01', '01001G', 1), ('LA-3', 'LA', '01', '01001G', 3), ('LA-4', 'LA', '01', '01001G', 4);"
               "insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, Total, Price, TotalMoney, wxje) values"
               " ('LA-0-1', 'LA-0', '01', '01001G', 0, 10, 4.25, 42.5, NULL),"         // as computed
               " ('LA-0-2', 'LA-0', '01', '01001G', 0, 10, 4.25, 42, NULL),"           // 0.50 short
               " ('LA-0-3', 'LA-0', '01', '01001G', 0, 1000, 1.2346, 1234.56, NULL),"  // 1,234.56 typed, its price to 4 places
               " ('LA-1-1', 'LA-1', '01', '01001G', 1, 10, 9.5, 100, -5),"             // levelled: 95.00 − (−5.00)
               " ('LA-1-2', 'LA-1', '01', '01001G', 1, 10, 9.5, 95, -5),"              // levelling amount not taken off
               " ('LA-3-1', 'LA-3', '01', '01001G', 3, 10, 9.5, 100, 5),"              // a transfer's levelling added
               " ('LA-4-1', 'LA-4', '01', '01001G', 4, 10, 1, 7, NULL);");             // hire: no formula
    const std::vector<std::string> breaks = testserver::billInvariantBreaks(db, {testserver::Invariant::HeaderTotal});
    ASSERT_EQ(breaks.size(), 1u);
    const std::string found = breaks[0];
    EXPECT_EQ(found.rfind("stock bill (Oper002/Oper0021): line TotalMoney is not what the template computes from the line", 0), 0u)
        << found;
    EXPECT_NE(found.find("LA-0 / "), std::string::npos) << found;
    EXPECT_NE(found.find(" / 42 / 42.5"), std::string::npos) << found;
    EXPECT_NE(found.find(" / 95 / 100.0"), std::string::npos) << found;
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 2) << found;  // the two lines, no other
}

// The variation sheets: a line's amount is its changed quantity × price, as their templates compute
// it (the priced additions of kind 3 reckon theirs from quotas and are left), and a sheet's header
// keeps the sum of its lines (of the first lines, or of the second for the labour-cost variations).
TEST(BillInvariants, FindVariationAmountsOtherThanTheirTemplatesAndWindowsCompute) {
    testserver::ServerProcess& server = testserver::demoServer();
    const std::filesystem::path db = server.dataDir() / "veltrane.db";
    testserver::brokenOnPurpose(testserver::Invariant::LineAmount);
    testserver::brokenOnPurpose(testserver::Invariant::HeaderTotal);
    execDirect(db,
               "insert into BG001 (MachID, BillNO, ComID, ProjID, OperType, TotalMoney) values"
               " ('VS-1', 'VS-1', '01', '01001G', 1, 300), ('VS-2', 'VS-2', '01', '01001G', 1, 250),"
               " ('VS-12', 'VS-12', '01', '01001G', 12, 90);"
               "insert into BG0011 (PKID, MachID, ComID, ProjID, OperType, SycTotal, Price, TotalMoney) values"
               " ('VS-1-1', 'VS-1', '01', '01001G', 1, 2, 150, 300),"  // as computed, the header its sum
               " ('VS-2-1', 'VS-2', '01', '01001G', 1, 2, 150, 200);"  // 100.00 short; the header 250 of 200
               "insert into BG0012 (PKID, MachID, ComID, ProjID, OperType, SycTotal, Price, TotalMoney) values"
               " ('VS-12-1', 'VS-12', '01', '01001G', 12, 3, 30, 90);"  // as computed, the header its sum
               "insert into bg002 (MachID, BillNO, ComID, ProjID, OperType, TotalMoney) values"
               " ('WV-1', 'WV-1', '01', '01001G', 1, 55), ('WV-3', 'WV-3', '01', '01001G', 3, 70);"
               "insert into bg0021 (ID, MachID, ComID, ProjID, SycTotal, Price, TotalMoney) values"
               " ('WV-1-1', 'WV-1', '01', '01001G', 5, 10, 55),"      // 50.00 computed; the header its lines' 55
               " ('WV-3-1', 'WV-3', '01', '01001G', NULL, 7, 70);");  // priced addition: from its quotas
    const std::vector<std::string> breaks = testserver::billInvariantBreaks(db);
    ASSERT_EQ(breaks.size(), 3u);
    const char* const lineAmount = ": line TotalMoney is not what the template computes from the line (bill / line / stored / computed):";
    // each break: its kind's text, then its rows (bill / ... / stored / computed), no other
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"variation sheet (BG001/BG0011): header TotalMoney is not the sum of the lines' TotalMoney (bill / header / lines):",
         {"VS-2 / 250 / 200.0"}},
        {std::string("variation sheet (BG001/BG0011)") + lineAmount, {"VS-2 / ", " / 200 / 300.0"}},
        {std::string("works variation (bg002/bg0021)") + lineAmount, {"WV-1 / ", " / 55 / 50.0"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& found = breaks[i];
        EXPECT_EQ(found.rfind(expected[i].first, 0), 0u) << found;
        for (const std::string& part : expected[i].second) EXPECT_NE(found.find(part), std::string::npos) << part << " in " << found;
        const std::size_t rows = expected[i].second.size() == 1 ? 1 : expected[i].second.size() / 2;
        EXPECT_EQ(static_cast<std::size_t>(std::count(found.begin(), found.end(), '\n')), rows) << found;
    }
}

// The after-each-case check finds an audited bill deleted, and one changed while it stays audited;
// a bill re-audited first may change, and so may the team's name and leader an audited labour bill
// carries ("同步编号" of the teams window keeps them in step with the team).
TEST(BillInvariants, FindAuditedBillsGoneOrChangedWithoutAReaudit) {
    testserver::ServerProcess& server = testserver::demoServer();
    const std::filesystem::path db = server.dataDir() / "veltrane.db";
    const testserver::AuditedBills before = testserver::detail::auditedBillsIn(db);
    ASSERT_TRUE(before.count("stock bill 1{DEMO-RK-0001}"));
    ASSERT_TRUE(before.count("stock bill 2{DEMO-RK-0002}"));
    ASSERT_TRUE(before.count("stock bill 1{DEMO-CK-0001}"));
    ASSERT_TRUE(before.count("labour bill ZJ36-01"));
    EXPECT_TRUE(testserver::auditedBillBreaks(db, before).empty());
    testserver::brokenOnPurpose(testserver::Invariant::AuditedBillKept);
    e2eclient::Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    c.rsvr()->ExecSQL(e2eclient::gbk("delete from Oper002 where MachID='2{DEMO-RK-0002}';"
                                     "update Oper002 set sMemo='改' where MachID='1{DEMO-CK-0001}';"
                                     "update Oper002 set IsAudi=0 where MachID='1{DEMO-RK-0001}';"
                                     "update Oper002 set sMemo='反审后改' where MachID='1{DEMO-RK-0001}';"
                                     "update oper001 set ProjGroupName='砌筑一班',GroupMgr='张砌一' where MachID='ZJ36-01'"),
                      0);
    const std::vector<std::string> breaks = testserver::auditedBillBreaks(db, before);
    ASSERT_EQ(breaks.size(), 2u);
    EXPECT_EQ(breaks[0].rfind("audited stock bill 1{DEMO-CK-0001} changed without a re-audit:", 0), 0u) << breaks[0];
    EXPECT_EQ(breaks[1].rfind("audited stock bill 2{DEMO-RK-0002} is gone without a re-audit:", 0), 0u) << breaks[1];
}

// Another client cannot go round the windows: a plain user's statement deleting or changing an
// audited bill is refused with the audit's text and leaves it; the administrator's goes through.
TEST(AuditedBills, APlainUsersStatementIsRefusedTheAdministratorsGoesThrough) {
    testserver::ServerProcess& server = testserver::demoServer();
    e2eclient::Client plain(server.url());
    ASSERT_TRUE(plain.logIn("zhangsan", "123456"));
    const char* lines = "select count(*) from Oper0021 where MachID='1{DEMO-RK-0001}'";
    const double lineCount = plain.lookup(lines).toDouble();
    ASSERT_EQ(lineCount, 1);  // the demo receipt's one line
    struct Case {
        const char* sql;
        const char* refusal;
    };
    const Case cases[] = {
        {"delete from Oper002 where MachID='1{DEMO-RK-0001}'", "错误：数据已经审核,不允许删除!"},
        {"update Oper002 set sMemo='改' where MachID='1{DEMO-RK-0001}'", "错误：数据已经审核,不允许修改!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        try {
            plain.rsvr()->ExecSQL(e2eclient::gbk(k.sql), 0);
            ADD_FAILURE() << "went through";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(k.refusal), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(plain.lookup("select count(*) from Oper002 where IsAudi=1 and sMemo is null and MachID='1{DEMO-RK-0001}'").toDouble(), 1);
    EXPECT_EQ(plain.lookup(lines).toDouble(), lineCount);

    testserver::brokenOnPurpose(testserver::Invariant::AuditedBillKept);
    e2eclient::Client admin(server.url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    admin.rsvr()->ExecSQL(e2eclient::gbk("delete from Oper002 where MachID='1{DEMO-RK-0001}'"), 0);
    EXPECT_EQ(admin.lookup("select count(*) from Oper002 where MachID='1{DEMO-RK-0001}'").toDouble(), 0);
    EXPECT_EQ(admin.lookup(lines).toDouble(), 0);
}

// Two fund plans of one key would share their lines: deleting one would take the other's. The
// schema refuses the second plan; the check finds such a pair where a database holds one.
TEST(BillInvariants, FindHeadersSharingOneKey) {
    testserver::ServerProcess& server = testserver::demoServer();
    const std::filesystem::path db = server.dataDir() / "veltrane.db";
    testserver::brokenOnPurpose(testserver::Invariant::HeaderLinePair);
    execDirect(db, "drop index jh001_plan; insert into jh001 (ContractID, ComID, ProjID) values ('JH220-B01', '01', '01002G');");
    const std::vector<testserver::BillKind> kinds = {
        {"fund plan", "jh001", "jh0011", "ContractID", "ContractID", "ContractNO", "ContractType", "", ""}};
    const std::vector<std::string> breaks = testserver::billInvariantBreaks(db, {}, kinds);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0],
              "fund plan (jh001/jh0011): one key on several headers, whose lines belong to none of them alone (key / headers):\n"
              "    JH220-B01 / 2");
}

}  // namespace
