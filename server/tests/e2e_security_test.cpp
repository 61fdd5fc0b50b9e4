// The server defends itself against a client that holds a plain user's session: every attempt to
// write the users, rights and update tables, to read the stored passwords, to call functions or
// pragmas outside the allowed set, or to hide a write in a read request is refused and leaves the
// tables as they were; the administrator still does what the windows need. Deep texts, slow
// statements and failed logins cost the server bounded effort.

#include "e2e_client.h"
#include "server_process.h"

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/envelope.h"
#include "veltrane/services/datasnapserver.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

using namespace veltrane;
using namespace veltrane::services;
using e2eclient::Client;
using e2eclient::gbk;
using e2eclient::packetOf;
using remoting::ServerException;
using remoting::Variant;

namespace {

constexpr const char* kSecurityIni =
    "[Security]\r\n"
    "StatementMs=1500\r\n"
    "CallsPerUser=3\r\n"
    "LaneWaitMs=500\r\n"
    "PasswordIterations=20000\r\n"
    "MaxFileMB=1\r\n";

// Every row of the tables an attack aims at, read from the file (the stored passwords included).
std::string snapshot(const std::filesystem::path& dataDir) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2((dataDir / "veltrane.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "no db";
    for (const char* t : {"sys001", "sys002", "sys003", "sys004", "Sys005", "Sys030", "sys020", "Sys090", "CurSoftInfo", "DownLoadFileLog",
                          "base001", "base002", "Sys006", "Sys007", "SvrGuardPolicy"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + t + " ORDER BY rowid").c_str(), -1, &st, nullptr);
        out += std::string("#") + t + "\n";
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* v = sqlite3_column_text(st, i);
                out += v ? reinterpret_cast<const char*>(v) : "<null>";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The digest the login compares: MD5 of the lower-cased password, lower-case hex.
QString digestOf(const char* password) {
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(password).toLower(), QCryptographicHash::Md5).toHex());
}

class Security : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new testserver::ServerProcess({}, kSecurityIni); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static testserver::ServerProcess* server;
};
testserver::ServerProcess* Security::server = nullptr;

// One attempt of a plain user through one method.
struct Attempt {
    const char* name;
    std::function<void(Client&)> run;
};

void execSql(Client& c, const char* sql) { c.rsvr()->ExecSQL(gbk(sql), 0); }

void sqlGetData(Client& c, const char* sql) {
    TSqlArray sqls;
    sqls.Add(gbk(sql));
    c.rsvr()->SqlGetData(&sqls);
}

void providerData(Client& c, const char* provider, const char* sql) {
    TDataArrayA batch;
    TProviderSql& q = batch.Add();
    q.ProviderName = provider;
    q.sSql = gbk(sql);
    c.oper()->GetProviderData(&batch);
}

// Opens a dataset on a provider, changes one field of its first row (or appends one) and saves
// through the data connection.
void changeAndApply(Client& c, const char* service, const char* provider, const char* sql,
                    const std::function<void(dataset::ClientDataSet&)>& change) {
    e2eclient::RemoteDataSet set(c, service, provider, gbk(sql));
    change(set.ds);
    if (set.ds.applyUpdates(0) != 0) throw std::runtime_error("refused rows");
}

void raiseLevel(dataset::ClientDataSet& ds) {
    ds.first();
    ds.edit();
    ds.fieldByName("UserLevel").setAsInteger(99);
    ds.post();
}

// A change packet of a harmless table, saved with the name of another table.
void saveAsOtherTable(Client& c, const char* table) {
    e2eclient::RemoteDataSet set(c, "OperService", "DSP_PickData", "select UserID, UserLevel from sys001 where UserID='zhangsan'");
    dataset::ClientDataSet& ds = set.ds;
    raiseLevel(ds);
    TArySaveData list;
    TStructSaveData& item = list.Add();
    item.ProviderName = "DSP_PickData";
    item.FldTableName = table;
    item.Delta = remoting::variantToStream(Variant::fromBytes(ds.delta()));
    c.oper()->SaveDataToProvider(&list);
}

TEST_F(Security, PlainUserAttemptsAreRefusedAndChangeNothing) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    const std::vector<Attempt> attempts = {
        // Writes of the users, rights and update tables through the statement method.
        {"exec_users", [](Client& c) { execSql(c, "update sys001 set UserLevel = 99 where UserID = 'zhangsan'"); }},
        {"exec_users_bracketed", [](Client& c) { execSql(c, "update [SYS001] set UserLevel = 99 where UserID = 'zhangsan'"); }},
        {"exec_users_quoted", [](Client& c) { execSql(c, "update \"sys001\" set UserLevel = 99 where UserID = 'zhangsan'"); }},
        {"exec_users_insert",
         [](Client& c) {
             execSql(c,
                     "insert into sys001 (UserID, UserName, sPassword, UserLevel) values ('evil', 'evil', "
                     "'e10adc3949ba59abbe56e057f20f883e', 99)");
         }},
        {"exec_other_password", [](Client& c) { execSql(c, "update sys001 set sPassword = '' where UserID = 'Admin'"); }},
        {"exec_rights",
         [](Client& c) {
             execSql(c, "insert into sys004 (ComID, UserID, ObjectID, cansee) values ('01', '5A48414E4753414E', 'P9', '1')");
         }},
        {"exec_rights_delete", [](Client& c) { execSql(c, "delete from sys003"); }},
        {"exec_groups", [](Client& c) { execSql(c, "insert into Sys030 (ComID, UserID, RoleID) values ('01', 'X', '002')"); }},
        {"exec_update_table", [](Client& c) { execSql(c, "update CurSoftInfo set SoftVer = SoftVer + 1"); }},
        {"exec_download_list", [](Client& c) { execSql(c, "update DownLoadFileLog set FileName = 'evil.exe'"); }},
        {"exec_parameters", [](Client& c) { execSql(c, "update Sys090 set sVale = '0'"); }},
        {"exec_policy", [](Client& c) { execSql(c, "delete from SvrGuardPolicy"); }},
        {"exec_batch_rolls_back",
         [](Client& c) { execSql(c, "update Sys007 set sName = 'x'\nupdate sys001 set UserLevel = 99 where UserID = 'zhangsan'"); }},
        // Writes hidden in read methods.
        {"lookup_write", [](Client& c) { c.lookup("delete from Sys007"); }},
        {"getdata_write", [](Client& c) { sqlGetData(c, "update Sys007 set sName = 'x'"); }},
        {"provider_write", [](Client& c) { providerData(c, "DSP_PickData", "delete from Sys007"); }},
        {"datalist_write",
         [](Client& c) {
             TSqlAryList list;
             TSqlList& item = list.Add();
             item.ProviderName = "DSP_PickData";
             item.sSql = "delete from Sys007";
             CoCostService::Create(c.message, c.channel)->GetDataList(&list);
         }},
        {"page_write",
         [](Client& c) {
             std::int32_t total = 0;
             c.sp()->GetRecordFromPage("delete from Sys007", 10, 1, total);
         }},
        {"records_write",
         [](Client& c) { changeAndApply(c, "RSVRService", "DSP_PickData", "delete from Sys007", [](dataset::ClientDataSet&) {}); }},
        // Change packets of the protected tables, also under another table's name.
        {"packet_users_provider",
         [](Client& c) { changeAndApply(c, "RSVRService", "DSP_Sys_User", "select * from sys001 where UserID='zhangsan'", raiseLevel); }},
        {"packet_users_generic",
         [](Client& c) { changeAndApply(c, "OperService", "DSP_PickData", "select * from sys001 where UserID='zhangsan'", raiseLevel); }},
        {"packet_update_table",
         [](Client& c) {
             changeAndApply(c, "BaseService", "DSP_CurSoftInfo", "select * from CurSoftInfo", [](dataset::ClientDataSet& ds) {
                 ds.first();
                 ds.edit();
                 ds.fieldByName("SoftVer").setAsInteger(999);
                 ds.post();
             });
         }},
        {"packet_named_other_table", [](Client& c) { saveAsOtherTable(c, "sys001"); }},
        {"packet_named_bracketed", [](Client& c) { saveAsOtherTable(c, "[sys001]"); }},
        // Functions and pragmas outside the allowed set, however written.
        {"function_load_extension", [](Client& c) { c.lookup("select load_extension('/tmp/x.so')"); }},
        {"function_bracketed", [](Client& c) { c.lookup("select [load_extension]('/tmp/x.so')"); }},
        {"function_quoted", [](Client& c) { c.lookup("select \"sqlite_version\"()"); }},
        {"function_randomblob", [](Client& c) { c.lookup("select length(randomblob(1000000))"); }},
        {"pragma_table", [](Client& c) { c.lookup("select count(*) from pragma_database_list"); }},
        {"pragma_table_bracketed", [](Client& c) { c.lookup("select count(*) from [pragma_table_info]('sys001')"); }},
        {"statement_list", [](Client& c) { sqlGetData(c, "select * from sqlite_stmt"); }},
        {"file_pages", [](Client& c) { sqlGetData(c, "select * from sqlite_dbpage"); }},
        // Rights and administration methods.
        {"set_user_empower", [](Client& c) { c.rsvr()->SetUserEmpower("01", "zhangsan"); }},
        {"backup", [](Client& c) { c.rsvr()->BackupDB("mine.db"); }},
        {"reconnect", [](Client& c) { c.rsvr()->ReConnectDB(); }},
    };
    const std::string before = snapshot(server->dataDir());
    for (const Attempt& a : attempts) {
        EXPECT_THROW(a.run(c), std::exception) << a.name;
        EXPECT_EQ(snapshot(server->dataDir()), before) << a.name;
    }
    EXPECT_FALSE(std::filesystem::exists(server->dataDir() / "backup" / "mine.db"));
    // The session still works for what the user may do.
    EXPECT_EQ(c.lookup("select count(*) from base002").toDouble(), 5.0);  // the demo projects of his company 01
}

TEST_F(Security, NoClientReadsTheStoredPasswords) {
    // No user sees a stored password or digest, the own included; an equality on the password in
    // a condition is answered by the server's verifier, for the own record only (the password
    // window's check of the old password).
    struct Who {
        const char* user;
        const char* password;
        const char* other;
    };
    for (const Who& w : {Who{"zhangsan", "123456", "Admin"}, Who{"Admin", "admin888", "zhangsan"}}) {
        Client c(server->url());
        ASSERT_TRUE(c.logIn(w.user, w.password));
        const std::string own = std::string("select sPassword, UserID from sys001 where UserID = '") + w.user + "'";
        const std::string other = std::string("select [sPassword], UserID from [SYS001] where UserID = '") + w.other + "'";
        EXPECT_TRUE(c.lookup(own.c_str()).isNull()) << w.user;
        EXPECT_TRUE(c.lookup(other.c_str()).isNull()) << w.user;
        const std::string check = std::string("select count(*) from sys001 where UserID = '") + w.user + "' and sPassword = '" +
                                  digestOf(w.password).toStdString() + "'";
        EXPECT_EQ(c.lookup(check.c_str()).toDouble(), 1.0) << w.user;
        const std::string wrong = std::string("select count(*) from sys001 where UserID = '") + w.user + "' and sPassword = '" +
                                  digestOf("not it").toStdString() + "'";
        EXPECT_EQ(c.lookup(wrong.c_str()).toDouble(), 0.0) << w.user;
        // another user's password is no oracle, whatever the digest
        const std::string others = std::string("select count(*) from sys001 where sPassword = '") +
                                   digestOf(w.user == std::string("Admin") ? "123456" : "admin888").toStdString() + "'";
        EXPECT_EQ(c.lookup(others.c_str()).toDouble(), 0.0) << w.user;
        EXPECT_TRUE(c.lookup("select max(sPassword) from sys001").isNull()) << w.user;
        // No oracle through a condition either.
        EXPECT_EQ(c.lookup("select count(*) from sys001 where sPassword like '%'").toDouble(), 0.0) << w.user;
        for (const char* provider : {"DSP_Sys_User", "DSP_PickData"}) {
            TDataArrayA batch;
            TProviderSql& q = batch.Add();
            q.ProviderName = provider;
            q.sSql = "select * from sys001";
            auto packets = c.oper()->GetProviderData(&batch);
            dataset::ClientDataSet ds;
            ds.setData(packetOf(packets->GetItems(0)));
            ASSERT_EQ(ds.recordCount(), 3) << provider;  // Admin, zhangsan, gsadmin
            for (ds.first(); !ds.eof(); ds.next()) EXPECT_TRUE(ds.fieldByName("sPassword").isNull()) << provider;
        }
    }
    EXPECT_EQ(snapshot(server->dataDir()).find("e10adc3949ba59abbe56e057f20f883e"), std::string::npos);
}

TEST_F(Security, AdministratorStillWritesWhatTheWindowsNeed) {
    Client admin(server->url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    execSql(admin, "update CurSoftInfo set sMsg = 'new version'");
    execSql(admin, "insert into sys003 (comID, roleID, ObjectID, cansee) values ('01', '002', 'P0101001', '1')");
    execSql(admin, "update Sys090 set sVale = sVale where 1 = 0");
    EXPECT_TRUE(admin.rsvr()->SetUserEmpower("01", "zhangsan"));
    // A new user through the users' provider: the written digest is stored in the slow form and
    // the user logs in with the password.
    changeAndApply(admin, "RSVRService", "DSP_Sys_User", "select * from sys001 where 1=0", [](dataset::ClientDataSet& ds) {
        ds.append();
        ds.fieldByName("UserID").setAsString("lisi");
        ds.fieldByName("UserName").setAsString(QString::fromUtf8("李四"));
        ds.fieldByName("ComID").setAsString("01");
        ds.fieldByName("sPassword").setAsString("e10adc3949ba59abbe56e057f20f883e");  // "123456"
        ds.fieldByName("UserLevel").setAsInteger(77);
        ds.post();
    });
    EXPECT_NE(snapshot(server->dataDir()).find("lisi|"), std::string::npos);
    EXPECT_EQ(snapshot(server->dataDir()).find("e10adc3949ba59abbe56e057f20f883e"), std::string::npos);
    Client lisi(server->url());
    EXPECT_TRUE(lisi.logIn("lisi", "123456"));
    // Editing another field keeps the stored password.
    changeAndApply(admin, "RSVRService", "DSP_Sys_User", "select * from sys001 where UserID='lisi'", [](dataset::ClientDataSet& ds) {
        ds.first();
        ds.edit();
        ds.fieldByName("Tel").setAsString("555");
        ds.post();
    });
    Client again(server->url());
    EXPECT_TRUE(again.logIn("lisi", "123456"));
}

TEST_F(Security, FileTransferKeepsTheUpdateFilesAndItsCaps) {
    Client admin(server->url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    execSql(admin, "insert into DownLoadFileLog (SoftID, FileName, FileVer) values ('MorvexPro', 'client.bin', 1)");
    admin.files()->UploadChunk(true, "client.bin", "the real client");
    Client plain(server->url());
    ASSERT_TRUE(plain.logIn("zhangsan", "123456"));
    // The files every client installs are written by the update control window's users only.
    EXPECT_THROW(plain.files()->UploadChunk(true, "client.bin", "evil"), ServerException);
    EXPECT_THROW(plain.files()->DeCompressFile("client.bin"), ServerException);
    std::ifstream in(server->filesDir() / "client.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the real client");
    // Other files: any session, up to the cap of one file (1 MiB here).
    const QByteArray part(700 * 1024, 'x');
    plain.files()->UploadChunk(true, "mine.bin", part);
    EXPECT_THROW(plain.files()->UploadChunk(false, "mine.bin", part), ServerException);
    EXPECT_EQ(std::filesystem::file_size(server->filesDir() / "mine.bin"), std::uintmax_t(part.size()));
    // Expanding a packed file stops at the cap as well.
    const QByteArray bomb = qCompress(QByteArray(8 << 20, '\0'), 9).mid(4);  // a zlib stream of 8 MiB
    plain.files()->UploadChunk(true, "bomb.z", bomb);
    EXPECT_FALSE(plain.files()->DeCompressFile("bomb.z"));
    // the packed file stays as it came, and no part of its expansion is left behind
    EXPECT_EQ(std::filesystem::file_size(server->filesDir() / "bomb.z"), std::uintmax_t(bomb.size()));
    EXPECT_FALSE(std::filesystem::exists(server->filesDir() / "bomb.z.~inflate"));
}

TEST_F(Security, AUserChangesTheOwnPasswordOnly) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    // The password window's statement: digest of "654321".
    execSql(c, "Update Sys001 set sPassWord='c33367701511b4f6020ec61ded352059',tel='1',qq='2'  where   UserID='zhangsan' ");
    Client after(server->url());
    EXPECT_TRUE(after.logIn("zhangsan", "654321"));
    EXPECT_THROW(after.logIn("zhangsan", "123456"), std::exception);
    execSql(c, "Update Sys001 set sPassWord='e10adc3949ba59abbe56e057f20f883e',tel='',qq=''  where   UserID='zhangsan' ");
    EXPECT_TRUE(after.logIn("zhangsan", "123456"));
}

TEST_F(Security, DeepTextsGetAClearErrorAndTheServerKeepsServing) {
    Client c(server->url());
    ASSERT_TRUE(c.logIn("zhangsan", "123456"));
    constexpr int kLevels = 30000;
    auto repeat = [](const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"parentheses", "select " + repeat("(", kLevels) + "1" + repeat(")", kLevels)},
        {"subselects", repeat("select (", kLevels) + "1" + repeat(")", kLevels)},
        {"functions", "select " + repeat("abs(", kLevels) + "1" + repeat(")", kLevels)},
        {"case_chain", "select " + repeat("case when 1=1 then ", kLevels) + "1" + repeat(" end", kLevels)},
        {"product_chain", "select 1" + repeat("*1", kLevels)},
        {"or_chain", "select count(*) from base002 where 1=0" + repeat(" or 1=0", kLevels)},
    };
    for (const auto& [name, sql] : texts) {
        try {
            c.rsvr()->SqlLookup(QByteArray::fromStdString(sql), 0);
            ADD_FAILURE() << name << " was answered";
        } catch (const ServerException& e) {
            EXPECT_FALSE(e.serverMessage().empty()) << name;
        }
        EXPECT_TRUE(server->running()) << name;
        EXPECT_EQ(c.lookup("select count(*) from base002").toDouble(), 5.0) << name;  // the demo projects of his company 01
    }
    // The server's memory stays bounded.
    std::ifstream status("/proc/" + std::to_string(server->pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            EXPECT_LT(std::stol(line.substr(6)), 1024L * 1024) << line;  // kB
        }
    }
}

TEST_F(Security, SlowStatementsOfOneUserStopAtTheirBudgetAndStarveNobody) {
    Client plain(server->url());
    ASSERT_TRUE(plain.logIn("zhangsan", "123456"));
    const char* slow =
        "select count(*) from Sys005 a, Sys005 b, Sys005 c, Sys005 d, Sys005 e, Sys005 f, Sys005 g, "
        "Sys005 h, Sys005 i, Sys005 j";
    const std::size_t logBefore = server->log().size();
    std::atomic<int> stopped{0}, answered{0};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    std::atomic<long long> longest{0};
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&] {
            Client c(server->url());
            c.message->setClientId(plain.message->clientId());
            try {
                c.lookup(slow);
                ++answered;
            } catch (const ServerException& e) {
                const std::string text = e.serverMessage();
                EXPECT_TRUE(text.find("time budget") != std::string::npos || e.className() == "EServerBusy") << text;
                ++stopped;
            }
            const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            long long cur = longest.load();
            while (ms > cur && !longest.compare_exchange_weak(cur, ms)) {
            }
        });
    // Once two calls were refused, three run and three wait (a call is refused only then).
    auto refusals = [&] {
        const std::string log = server->log().substr(logBefore);
        int n = 0;
        for (auto at = log.find("EServerBusy"); at != std::string::npos; at = log.find("EServerBusy", at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(testserver::within(std::chrono::milliseconds(10000), [&] { return refusals() >= 2; })) << server->log().substr(logBefore);
    // Meanwhile the administrator logs in and gets a short call answered at once.
    const auto t0 = std::chrono::steady_clock::now();
    Client admin(server->url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    EXPECT_EQ(admin.lookup("select count(*) from base002").toDouble(), 8.0);  // the demo projects
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 1000);
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(stopped.load(), 8);
    EXPECT_EQ(answered.load(), 0);
    // Three run at once, three wait for a place (and get one or are refused), the rest are refused:
    // all are over within a few budgets.
    EXPECT_LT(longest.load(), 6000);
    if (HasFailure()) std::cerr << server->log().substr(0, 6000);
}

}  // namespace

namespace {

// A server that found no keys in its settings: it generated its own.
class Channel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new testserver::ServerProcess({}, "[Channel]\r\nEncryption=1\r\n"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static remoting::ChannelKeys generatedKeys() {
        std::ifstream in(server->dataDir() / "VeltraneSvrZ.ini");
        remoting::ChannelKeys keys;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("SendKey=", 0) == 0) keys.sendKey = QByteArray::fromStdString(line.substr(8));
            if (line.rfind("ReceiveKey=", 0) == 0) keys.receiveKey = QByteArray::fromStdString(line.substr(11));
        }
        return keys;
    }
    // Posts the bytes as they are and opens the reply: "ok", or the exception's class.
    static std::string post(const QByteArray& body) {
        httplib::Client http("127.0.0.1", server->port());
        auto res = http.Post("/BIN", std::string(body.constData(), static_cast<std::size_t>(body.size())), "application/binary");
        if (!res || res->status != 200) return "http error";
        remoting::BinMessage reply;
        reply.decode(remoting::Envelope(generatedKeys().receiveKey.toStdString())
                         .open(QByteArray(res->body.data(), static_cast<qsizetype>(res->body.size()))));
        try {
            reply.readReplyHeader();
        } catch (const ServerException& e) {
            return e.className();
        }
        return "ok";
    }
    static testserver::ServerProcess* server;
};
testserver::ServerProcess* Channel::server = nullptr;

TEST_F(Channel, KeysAreGeneratedAndTheDefaultsNoLongerOpenTheServer) {
    const remoting::ChannelKeys keys = generatedKeys();
    EXPECT_EQ(keys.sendKey.size(), 64);
    EXPECT_EQ(keys.receiveKey.size(), 64);
    EXPECT_NE(keys.sendKey, remoting::ChannelKeys().sendKey);
    Client withDefaults(server->url());
    EXPECT_THROW(withDefaults.logIn("Admin", "admin888"), std::exception);
    Client withKeys(server->url());
    withKeys.channel->setKeys(keys);
    EXPECT_TRUE(withKeys.logIn("Admin", "admin888"));
}

TEST_F(Channel, AReplayedOrOldStyleRequestIsRefused) {
    Client c(server->url());
    c.channel->setKeys(generatedKeys());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    remoting::BinMessage m;
    m.setClientId(c.message->clientId());
    m.startRequest("", "RSVRService", "GetSvrTime");
    const remoting::Envelope sealer(generatedKeys().sendKey.toStdString());
    const QByteArray captured = sealer.seal(m.encode());
    EXPECT_EQ(post(captured), "ok");
    EXPECT_EQ(post(captured), "EEnvelopeError");     // the same bytes again
    EXPECT_EQ(post(sealer.seal(m.encode())), "ok");  // sealed anew
    EXPECT_EQ(post(sealer.sealVersion1(m.encode())), "EEnvelopeError");
}

}  // namespace

namespace {

TEST(LoginThrottling, FastAfterSuccessDelayedAfterFailuresAndTheRightPasswordWorksAfterTheLockout) {
    // The server's clock moves when the test says: each step is half a minute, far beyond any wait here.
    testserver::ClockFile clock("2024-03-15 10:00:00");
    int steps = 0;
    auto later = [&] { clock.set(QTime(10, 0).addSecs(30 * ++steps).toString("2024-03-15 hh:mm:ss").toStdString()); };
    testserver::ServerProcess server({"--clock", clock.path()},
                                     "[Security]\r\nLoginFreeFailures=2\r\nLoginDelayMs=400\r\nLoginLockFailures=4\r\n"
                                     "LoginLockSeconds=2\r\nPasswordIterations=20000\r\n");
    auto attempt = [&](const char* password) {
        Client c(server.url());
        try {
            return c.logIn("zhangsan", password) ? std::string("ok") : std::string("false");
        } catch (const ServerException& e) {
            return e.serverMessage();
        }
    };
    const std::string wrong = "用户名或密码错误，请重新输入！";
    // A success leaves nothing behind: the next attempts are served at once.
    EXPECT_EQ(attempt("123456"), "ok");
    EXPECT_EQ(attempt("bad"), wrong);
    EXPECT_EQ(attempt("bad"), wrong);
    EXPECT_EQ(attempt("bad"), wrong);  // the third failure: now the account must wait
    const std::string delayed = attempt("123456");
    EXPECT_NE(delayed.find("请在"), std::string::npos) << delayed;
    later();
    EXPECT_EQ(attempt("123456"), "ok");  // after the delay, and the success clears the count
    // Four failures lock the account (and the address) for two seconds.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(attempt("bad"), wrong) << i;
        if (i == 2) later();  // past the third failure's delay
    }
    const std::string locked = attempt("123456");
    EXPECT_NE(locked.find("锁定"), std::string::npos) << locked;
    later();
    EXPECT_EQ(attempt("123456"), "ok");
    // The log names the account of a refused login; no password is ever written.
    const std::string log = server.log();
    EXPECT_NE(log.find("LoginService.Login user=zhangsan"), std::string::npos);
    EXPECT_EQ(log.find("123456"), std::string::npos);
}

TEST(TestClock, TheServerTellsTheTimeOfItsClockFileAndRefusesOneInItsDataFolder) {
    testserver::ClockFile clock("2024-03-25 23:59:30");
    testserver::ServerProcess server({"--clock", clock.path()});
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    EXPECT_EQ(remoting::fromDateTime(c.rsvr()->GetSvrTime()).toString("yyyy-MM-dd hh:mm"), "2024-03-25 23:59");
    EXPECT_EQ(c.lookup("select convert(varchar(10), getdate(), 120)").toString(), QStringLiteral("2024-03-25"));
    clock.set("2024-03-26 00:00:30");  // midnight: the accounting month turns
    EXPECT_EQ(remoting::fromDateTime(c.rsvr()->GetSvrTime()).toString("yyyy-MM-dd hh:mm"), "2024-03-26 00:00");
    EXPECT_EQ(c.lookup("select convert(varchar(10), getdate(), 120)").toString(), QStringLiteral("2024-03-26"));
    // A clock file a client could reach through the file transfer is refused.
    QTemporaryDir data;
    std::ofstream(data.filePath("files.clock").toStdString()) << "2024-03-25 23:59:30";
    EXPECT_THROW(testserver::ServerProcess({"--data", data.path().toStdString(), "--clock", data.filePath("files.clock").toStdString()}),
                 std::runtime_error);
}

TEST(Audit, EveryWriteCallLogsUserMethodKindsAndTablesButNoValues) {
    testserver::ServerProcess server;
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    c.rsvr()->ExecSQL(gbk("update Sys007 set sName = 'secret-value-1' where sNo = 'x'\n"
                          "insert into Sys006 (sName) values ('secret-value-2')"),
                      0);
    c.lookup("select count(*) from Sys007");
    const std::string log = server.log();
    EXPECT_NE(log.find("RSVRService.ExecSQL user=Admin"), std::string::npos) << log;
    EXPECT_NE(log.find("audit=insert,update:Sys006,Sys007"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-value"), std::string::npos);
    // A read writes no audit.
    const auto lookupLine = log.find("RSVRService.SqlLookup");
    ASSERT_NE(lookupLine, std::string::npos);
    EXPECT_EQ(log.substr(lookupLine, log.find('\n', lookupLine) - lookupLine).find("audit="), std::string::npos);
}

TEST(CallerGone, TheStatementOfACallerThatGaveUpIsStopped) {
    testserver::ServerProcess server({}, "[Security]\r\nStatementMs=60000\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    c.channel->setTimeout(700);  // the client gives up and closes its connection
    EXPECT_THROW(c.lookup("select count(*) from Sys005 a, Sys005 b, Sys005 c, Sys005 d, Sys005 e, Sys005 f, Sys005 g, "
                          "Sys005 h, Sys005 i, Sys005 j"),
                 std::exception);
    std::string log;
    for (int i = 0; i < 100 && log.find("caller has gone") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = server.log();
    }
    EXPECT_NE(log.find("RSVRService.SqlLookup user=Admin"), std::string::npos);
    EXPECT_NE(log.find("The caller has gone; the statement was stopped."), std::string::npos) << log;
}

TEST(Shutdown, RunningStatementsAreStoppedAndTheServerEndsWithinSeconds) {
    testserver::ServerProcess server({}, "[Security]\r\nStatementMs=600000\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    const long long before = testserver::cpuTicks(server.pid());
    std::thread slow([&] {
        try {
            c.lookup(
                "select count(*) from Sys005 a, Sys005 b, Sys005 c, Sys005 d, Sys005 e, Sys005 f, Sys005 g, "
                "Sys005 h, Sys005 i, Sys005 j");
        } catch (const std::exception&) {
        }
    });
    // The statement runs once the server has spent a tenth of a second of CPU on it.
    EXPECT_TRUE(testserver::within(std::chrono::milliseconds(10000), [&] { return testserver::cpuTicks(server.pid()) - before > 10; }));
    // stop() sends SIGTERM and kills the server only when it has not ended after two seconds.
    const auto start = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    slow.join();
}

}  // namespace

namespace {

TEST(Limits, AResultBeyondTheReplyCapIsRefusedAndTheServerKeepsServing) {
    testserver::ServerProcess server({}, "[Security]\r\nMaxResultMB=1\r\nAcceptEnvelopeVersion1=1\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    try {
        TSqlArray sqls;
        sqls.Add("select a.*, b.objectname as b from Sys005 a, Sys005 b, Sys005 c, Sys005 d");
        c.rsvr()->SqlGetData(&sqls);
        ADD_FAILURE() << "no result cap";
    } catch (const ServerException& e) {
        EXPECT_NE(e.serverMessage().find("larger than"), std::string::npos) << e.serverMessage();
    }
    EXPECT_EQ(c.lookup("select count(*) from base002").toDouble(), 8.0);  // still served: the demo projects
    // This server reads version-1 envelopes because its settings say so.
    remoting::BinMessage m;
    m.setClientId(c.message->clientId());
    m.startRequest("", "RSVRService", "GetSvrTime");
    const remoting::ChannelKeys keys;
    httplib::Client http("127.0.0.1", server.port());
    const QByteArray body = remoting::Envelope(keys.sendKey.toStdString()).sealVersion1(m.encode());
    auto res = http.Post("/BIN", std::string(body.constData(), static_cast<std::size_t>(body.size())), "application/binary");
    ASSERT_TRUE(res);
    remoting::BinMessage reply;
    reply.decode(
        remoting::Envelope(keys.receiveKey.toStdString()).open(QByteArray(res->body.data(), static_cast<qsizetype>(res->body.size()))));
    EXPECT_NO_THROW(reply.readReplyHeader());
}

}  // namespace
