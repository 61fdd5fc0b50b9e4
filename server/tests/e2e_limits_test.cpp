// What one connection can make the server spend, and what it can make the server serve: the memory
// of the whole process stays under its heap limit, the dialect's own functions stop at the
// statement's budget and when their caller goes, a stop ends a runaway statement without losing
// data, a plain user cannot plant a file of the software update nor read the machine-lock values,
// the log names what was tried and never carries raw control bytes.

#include "e2e_client.h"
#include "server_process.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/services/datasnapserver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace veltrane;
using namespace veltrane::services;
using e2eclient::Client;
using e2eclient::gbk;
using remoting::ServerException;
using remoting::Variant;
using testserver::cpuTicks;
using testserver::within;

namespace {

using Clock = std::chrono::steady_clock;

// "replace(replace(... '<seed>' ...), 'a', 'aaaaaaaaaa')": the seed's a's times ten per level.
std::string grown(int levels, const std::string& seed = "aa") {
    std::string sql = "'" + seed + "'";
    for (int i = 0; i < levels; ++i) sql = "replace(" + sql + ", 'a', 'aaaaaaaaaa')";
    return sql;
}

// The message of a failed lookup; empty when it was answered.
std::string lookupError(Client& c, const std::string& sql) {
    try {
        c.lookup(sql.c_str());
        return {};
    } catch (const ServerException& e) {
        return e.serverMessage();
    }
}

std::string procText(pid_t pid, const std::string& file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The peak resident memory of a process in bytes (VmHWM).
std::int64_t peakResident(pid_t pid) {
    std::istringstream status(procText(pid, "status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// Whether any thread of the process is running on a CPU now.
bool anyThreadRunning(pid_t pid) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), {});
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R') return true;
    }
    return false;
}

// The log line of the first call of `method` after `from`.
std::string logLine(const std::string& log, const std::string& method, std::size_t from = 0) {
    const auto at = log.find(method, from);
    if (at == std::string::npos) return {};
    const auto begin = log.rfind('\n', at);
    const auto end = log.find('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

// charindex of a needle of 20,001 characters ("a" x 20000, then "b") in 2,000,000 a's: the naive
// search compares 20,000 characters at each of two million places.
const std::string kRunawaySearch = "select charindex(" + grown(4) + " + 'b', " + grown(6) + ")";

TEST(ProcessLimits, NestedReplacesStayUnderTheHeapLimitAndALongValueFailsClearly) {
    testserver::ServerProcess server({}, "[Security]\r\nHeapLimitMB=96\r\nCallsPerUser=4\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    // 2 x 10^8 characters: past the value limit (64 MiB), refused before it is built.
    EXPECT_EQ(lookupError(c, "select len(replace(" + grown(6) + ", 'a', '" + std::string(100, 'a') + "'))"),
              "A value of the statement would be longer than the server allows (67108864 bytes).");
    // 2 x 10^7 characters, four at once from one user: each would need more than the heap has left.
    std::vector<std::string> errors(4);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&, i] {
            Client own(server.url());
            own.message->setClientId(c.message->clientId());
            errors[static_cast<std::size_t>(i)] = lookupError(own, "select len(" + grown(7) + ")");
        });
    for (std::thread& t : callers) t.join();
    for (const std::string& e : errors)
        EXPECT_EQ(e,
                  "查询需要的内存超过了服务器允许的大小，请缩小查询范围后重试！(The statement needs more memory than the server grants one "
                  "request.)");
    // The whole process stayed under its 96 MiB.
    EXPECT_LT(peakResident(server.pid()), std::int64_t(96) << 20);
    // Within the limits the functions answer as before.
    EXPECT_EQ(c.lookup(("select len(" + grown(5) + ")").c_str()).intValue(), 200000);
}

// The minor page faults of a process so far (fresh memory touched for the first time).
std::int64_t minorFaults(pid_t pid) {
    const std::string stat = procText(pid, "stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 10 && rest >> field; ++i) {
    }
    return std::stoll(field);  // field 10: minflt
}

// Saving a receipt bill of 2,000 lines again reuses the memory the saves before it freed: its
// values, the packet read in place and the request touch few fresh pages. When the heap gave its
// top back from 128 KiB on, every save faulted its rows' memory in anew: about 2,000 pages a save.
TEST(ProcessLimits, ALongBillSavedAgainReusesTheMemoryOfTheSavesBefore) {
    testserver::ServerProcess server({"--threads", "2"});
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    auto connection = c.connection("OperService");
    DataSnapRemoteServer provider(*connection);
    constexpr int kLines = 2000;
    auto save = [&](int round) {
        const QString machId = QString("LONG-BILL-%1").arg(round);
        dataset::ClientDataSet bill, lines;
        for (auto [ds, name, sql] : {std::tuple{&bill, "DSP_MaterialOper", "select * from Oper002 where 1=0"},
                                     std::tuple{&lines, "DSP_MaterialOperDetail", "select * from Oper0021 where 1=0"}}) {
            ds->setRemoteServer(&provider);
            ds->setProviderName(name);
            ds->setCommandText(sql);
            ds->open();
        }
        bill.append();
        bill.fieldByName("MachID").setAsString(machId);
        bill.fieldByName("BillNO").setAsString("RK-LONG");
        bill.fieldByName("ComID").setAsString("01");
        bill.fieldByName("ProjID").setAsString("01001G");
        bill.fieldByName("JSDate").setAsString("2025-06-15 00:00:00");
        bill.post();
        for (int i = 0; i < kLines; ++i) {
            lines.append();
            lines.fieldByName("PKID").setAsString(machId + "-" + QString::number(i));
            lines.fieldByName("MachID").setAsString(machId);
            lines.fieldByName("ComID").setAsString("01");
            lines.fieldByName("ProjID").setAsString("01001G");
            lines.fieldByName("MaterialID").setAsString(QString::asprintf("M%05d", i % 500));
            lines.fieldByName("sName").setAsString(QString::fromUtf8("螺纹钢 HRB400 %1").arg(i % 500));
            lines.fieldByName("TheUnit").setAsString(QString::fromUtf8("吨"));
            lines.fieldByName("Price").setAsFloat(3850.5);
            lines.fieldByName("Total").setAsFloat(1 + i % 7);
            lines.post();
        }
        ASSERT_TRUE(c.oper()->SaveMasterDetail("DSP_MaterialOper", Variant::fromBytes(bill.delta()), "DSP_MaterialOperDetail",
                                               Variant::fromBytes(lines.delta())));
        const std::string where = "where MachID='" + machId.toStdString() + "'";
        ASSERT_EQ(c.lookup(("select count(*) from Oper0021 " + where).c_str()).intValue(), kLines);
        c.rsvr()->ExecSQL(gbk(("delete from Oper0021 " + where + "; delete from Oper002 " + where).c_str()), 0);
    };
    for (int i = 0; i < 3; ++i) save(i);
    const std::int64_t before = minorFaults(server.pid());
    constexpr int kSaves = 5;
    for (int i = 3; i < 3 + kSaves; ++i) save(i);
    const std::int64_t perSave = (minorFaults(server.pid()) - before) / kSaves;
    EXPECT_LT(perSave, 1000) << perSave << " fresh pages a save";
}

TEST(ProcessLimits, ASearchInsideTheDialectsFunctionsStopsAtTheBudget) {
    testserver::ServerProcess server({}, "[Security]\r\nStatementMs=1000\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    const auto start = Clock::now();
    EXPECT_EQ(lookupError(c, kRunawaySearch),
              "查询时间太长，服务器已经停止了这次查询，请缩小查询范围后重试！(The statement ran longer than its time budget of 1000 ms and "
              "was stopped.)");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
    // The reply came after the search gave up: no thread of the server goes on computing.
    EXPECT_TRUE(within(std::chrono::milliseconds(2000), [&] { return !anyThreadRunning(server.pid()); }));
    EXPECT_EQ(c.lookup(("select charindex('ab', " + grown(1) + " + 'b')").c_str()).intValue(), 20);
}

TEST(ProcessLimits, TheSearchOfACallerThatGaveUpStops) {
    testserver::ServerProcess server({}, "[Security]\r\nStatementMs=600000\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    c.channel->setTimeout(700);  // the client gives up and closes its connection
    EXPECT_THROW(c.lookup(kRunawaySearch.c_str()), std::exception);
    const char* stopped = "The caller has gone; the statement was stopped.";
    EXPECT_TRUE(within(std::chrono::milliseconds(3000), [&] { return server.log().find(stopped) != std::string::npos; })) << server.log();
    EXPECT_TRUE(within(std::chrono::milliseconds(2000), [&] { return !anyThreadRunning(server.pid()); }));
}

// The rows of Sys006 named so, read from the file after the server ended.
long long rowsNamed(const std::filesystem::path& dataDir, const char* name, std::string* integrity) {
    sqlite3* db = nullptr;
    long long n = -1;
    if (sqlite3_open_v2((dataDir / "veltrane.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return n;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Sys006 WHERE sName = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) *integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

TEST(ProcessLimits, SigtermDuringARunawayWriteEndsTheServerAndLosesNothing) {
    testserver::ServerProcess server({}, "[Security]\r\nStatementMs=600000\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    c.rsvr()->ExecSQL(gbk("insert into Sys006 (sName) values ('kept')"), 0);
    const long long before = cpuTicks(server.pid());
    std::thread runaway([&] {
        try {
            c.rsvr()->ExecSQL(QByteArray::fromStdString("insert into Sys006 (sName) values ('undone')\n"
                                                        "update Sys006 set sName = 'undone' where " +
                                                        kRunawaySearch.substr(7) + " > 0"),
                              0);
        } catch (const std::exception&) {
        }
    });
    // Once the search has burnt a quarter second of CPU, the server is told to stop.
    EXPECT_TRUE(within(std::chrono::milliseconds(10000), [&] { return cpuTicks(server.pid()) - before > 25; }));
    const pid_t pid = server.pid();
    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(within(std::chrono::milliseconds(5000), [&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    runaway.join();
    server.stop();
    std::string integrity;
    EXPECT_EQ(rowsNamed(server.dataDir(), "kept", &integrity), 1);
    EXPECT_EQ(rowsNamed(server.dataDir(), "undone", &integrity), 0);
    EXPECT_EQ(integrity, "ok");
}

}  // namespace

namespace {

class Policy : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new testserver::ServerProcess({}, "[Security]\r\nLoginFreeFailures=100\r\nPasswordIterations=20000\r\n");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static testserver::ServerProcess* server;
};
testserver::ServerProcess* Policy::server = nullptr;

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Policy, APlainUserCannotPlantAPartOfTheUpdateThroughTheSplit) {
    Client admin(server->url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    admin.rsvr()->ExecSQL(gbk("insert into DownLoadFileLog (SoftID, FileName, FileVer) values ('MorvexPro', 'setup.bin0', 1)"), 0);
    admin.files()->UploadChunk(true, "setup.bin0", "the real part");
    Client plain(server->url());
    ASSERT_TRUE(plain.logIn("zhangsan", "123456"));
    plain.files()->UploadChunk(true, "setup.bin", "evil bytes");  // not in the list: any session writes it
    try {
        plain.files()->BeforeDownFile("setup.bin", 1);
        ADD_FAILURE() << "the split was done";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.serverMessage(),
                  "软件升级的文件只能从升级控制窗口写入！(Access denied: the files of the software update are written from the update "
                  "control window only.)");
    }
    EXPECT_EQ(readFile(server->filesDir() / "setup.bin0"), "the real part");
    // A client before login still gets the real part.
    Client before(server->url());
    remoting::Binary data;
    std::int64_t size = 0;
    before.files()->DownloadSequence("setup.bin0", 1, data, size);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, QByteArray("the real part"));
    // The update's users split as before.
    admin.files()->UploadChunk(true, "setup.bin", "0123456789");
    EXPECT_TRUE(admin.files()->BeforeDownFile("setup.bin", 2));
    EXPECT_EQ(readFile(server->filesDir() / "setup.bin0"), "01234");
    EXPECT_EQ(readFile(server->filesDir() / "setup.bin1"), "56789");
}

TEST_F(Policy, TheFileMethodsRefuseAFolder) {
    std::filesystem::create_directories(server->filesDir() / "afolder");
    Client c(server->url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    const std::string refusal = "'afolder' is a folder on the server, not a file.";
    try {
        remoting::Binary data;
        std::int64_t size = 0;
        c.files()->DownloadSequence("afolder", 1, data, size);
        ADD_FAILURE() << "a folder was read";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.serverMessage(), refusal);
    }
    try {
        c.files()->GetFileSize("afolder");
        ADD_FAILURE() << "a folder has a size";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.serverMessage(), refusal);
    }
    try {
        c.files()->UploadChunk(true, "afolder", "x");
        ADD_FAILURE() << "a folder was written";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.serverMessage(), refusal);
    }
}

TEST_F(Policy, TheMachineLockValuesAreHiddenLikeThePassword) {
    Client admin(server->url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    admin.rsvr()->ExecSQL(gbk("update sys001 set Secret = 'MACHINE-CODE-OF-GSADMIN', Secret2 = 'BOARD-99' where UserID = 'gsadmin'"), 0);
    Client plain(server->url());
    ASSERT_TRUE(plain.logIn("zhangsan", "123456"));
    EXPECT_TRUE(plain.lookup("select Secret from sys001 where UserID = 'gsadmin'").isNull());
    EXPECT_TRUE(plain.lookup("select Secret2 from sys001 where UserID = 'gsadmin'").isNull());
    EXPECT_EQ(plain.lookup("select count(*) from sys001 where Secret = 'MACHINE-CODE-OF-GSADMIN' or Secret2 like 'BOARD%'").intValue(), 0);
    EXPECT_TRUE(plain.lookup("select sPassword from sys001 where UserID = 'gsadmin'").isNull());
}

TEST_F(Policy, SQLitesOwnFunctionsAreRefusedByTheDialect) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"select length('abc')", "length"},
        {"select group_concat(UserID) from sys001", "group_concat"},
        {"select count(*) from sys001 where glob('z*', UserID)", "glob"},
    };
    for (const auto& [sql, name] : cases) EXPECT_EQ(lookupError(c, sql), "function " + name + "() is not supported") << sql;
    EXPECT_EQ(c.lookup("select len('abc')").intValue(), 3);
}

TEST_F(Policy, TheLogNamesTheAccountTriedEscapesControlBytesAndKeepsRefusedWritesApart) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    // A login on the connection that carries zhangsan's session, with the administrator's id.
    EXPECT_THROW(c.logIn("Admin", "wrong-password"), ServerException);
    Client other(server->url());
    EXPECT_THROW(other.logIn("esc\x1b[2Jname", "x"), ServerException);
    // The first statement is allowed, the second refused: the call writes nothing.
    EXPECT_THROW(c.rsvr()->ExecSQL(gbk("insert into Sys007 (sNo, sName) values ('x', 'never')\n"
                                       "update sys001 set UserLevel = 99 where UserID = 'zhangsan'"),
                                   0),
                 ServerException);
    const std::string log = server->log();
    const std::string login = logLine(log, "LoginService.Login user=Admin session-user=zhangsan ");
    EXPECT_NE(login.find("ELoginError: 用户名或密码错误，请重新输入！"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find("LoginService.Login user=esc\\x1B[2Jname "), std::string::npos) << log;
    const std::string write = logLine(log, "RSVRService.ExecSQL user=zhangsan");
    EXPECT_EQ(write.find(" audit="), std::string::npos) << write;
    EXPECT_EQ(write.substr(write.size() - std::string(" attempted=insert:Sys007").size()), " attempted=insert:Sys007") << write;
    EXPECT_EQ(c.lookup("select count(*) from Sys007 where sName = 'never'").intValue(), 0);
}

}  // namespace

namespace {

// An unknown user costs the server the same password hash as a known one with a wrong password,
// so the answer does not tell user names apart: compared as CPU time the server spent.
TEST(LoginCost, UnknownAndKnownUsersCostTheSameHash) {
    testserver::ServerProcess server({}, "[Security]\r\nLoginFreeFailures=100\r\nPasswordIterations=250000\r\n");
    auto spent = [&](const char* user) {
        const long long before = cpuTicks(server.pid());
        for (int i = 0; i < 3; ++i) {
            Client c(server.url());
            EXPECT_THROW(c.logIn(user, "not-the-password"), ServerException);
        }
        return cpuTicks(server.pid()) - before;
    };
    spent("nobody-at-all");  // the first unknown user also makes the stand-in's stored form
    const long long known = spent("zhangsan");
    const long long unknown = spent("nobody-at-all");
    EXPECT_GT(known, 0);
    EXPECT_GE(unknown * 2, known) << "unknown " << unknown << " ticks, known " << known;
}

}  // namespace
