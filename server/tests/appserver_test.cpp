// The request pipeline in process (no HTTP): the log line of each request and the session rules.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/server/appserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include "veltrane/server/sessions.h"
#include "../src/httpfront.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <unistd.h>

using namespace veltrane;

namespace {

// Checks the server in two ways: Pipeline passes requests straight to AppServer::handle through a
// local channel, while the later tests speak HTTP to the upload page and to a bare HttpFront. In
// Pipeline the service proxies share one message object; login() puts the session id into it, so
// later calls run in that session, and the log callback gathers the lines that tests read back.
// The upload tests open an administrator session directly in the session store instead of logging
// in. The HttpFront test uses a handler that makes one request wait for another.
class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        services::registerAllLibraries();
        dir = std::filesystem::temp_directory_path() / ("veltrane-pipeline-" + std::to_string(getpid()));
        server::ServerOptions options;
        options.dataDir = dir;
        options.fresh = true;
        options.encryption = false;  // the channel below does not encipher
        options.log = [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
        app = std::make_unique<server::AppServer>(options);
        // Requests enter handle() directly, with no socket between client and server. The lambda
        // reads app at call time, so the channel is usable only until TearDown resets it.
        channel = std::make_shared<remoting::TROLocalChannel>([this](const QByteArray& r) { return app->handle(r, "test"); });
        message = std::make_shared<remoting::BinMessage>();
    }
    void TearDown() override {
        // The server goes before the members are destroyed: they die in reverse order of
        // declaration, so lines and mutex would be gone before app, and its log callback uses
        // both. It also goes before its data directory is deleted.
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Logs in through the LoginService proxy and reports success as a bool, whether the refusal
    // comes as a false result or as a ServerException. A refusal returns before the client id is
    // set, so the message keeps the session it had.
    bool login(const QByteArray& user, const QByteArray& password) {
        services::TLoginInfo info;
        auto ret = std::make_unique<services::TLoginReturn>();
        bool moveOne = false;
        auto svc = remoting::TRORemoteService(message, channel, "LoginService").as<services::ILoginService>();
        try {
            if (!svc->Login(user, password, 2, &info, ret, moveOne)) return false;
        } catch (const remoting::ServerException&) {
            return false;  // a refused login is a server error
        }
        // Services created on the same message afterwards send this id, which ties their requests
        // to the new session.
        message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
        return true;
    }

    std::filesystem::path dir;
    std::unique_ptr<server::AppServer> app;
    std::shared_ptr<remoting::TROLocalChannel> channel;
    std::shared_ptr<remoting::BinMessage> message;
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(Pipeline, OneLogLinePerRequestAndNeverThePassword) {
    EXPECT_FALSE(login("Admin", "Secret-Wrong-1"));
    ASSERT_TRUE(login("Admin", "admin888"));
    auto rsvr = services::CoRSVRService::Create(message, channel);
    rsvr->SqlLookup("select 1", 0);
    EXPECT_THROW(rsvr->ExecSQL("select nosuchfunction(1)", 0), remoting::ServerException);
    // Two logins and two calls make four lines, in the order of the requests. The ASSERT ends the
    // test on another count, so the indexing from lines[0] to lines[3] below stays in range.
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& l : lines) {
        // the sizes, then the time the request took in milliseconds with two decimals
        EXPECT_TRUE(std::regex_search(l, std::regex(R"( \d+ B -> \d+ B \d+\.\d\d ms )"))) << l;
        EXPECT_EQ(l.find("Secret-Wrong-1"), std::string::npos) << l;
        EXPECT_EQ(l.find("admin888"), std::string::npos) << l;
    }
    EXPECT_NE(lines[0].find("LoginService.Login"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("RSVRService.SqlLookup user=Admin"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(" ok"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("RSVRService.ExecSQL"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find(" ok"), std::string::npos) << lines[3];
}

TEST_F(Pipeline, EveryLogLineBeginsWithTheLocalTimeToTheMillisecond) {
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    ASSERT_TRUE(login("Admin", "admin888"));
    auto rsvr = services::CoRSVRService::Create(message, channel);
    rsvr->SqlLookup("select 1", 0);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines) {
        // The stamp fills indexes 0 to 22 (10 for the date, a blank, 12 for the time), index 23 is
        // the blank after it, and text must follow. Checking the length first keeps l[23] in
        // range.
        ASSERT_GT(l.size(), 24u) << l;
        EXPECT_EQ(l[23], ' ') << l;
        // The text names no zone, so Qt reads it as local time and it compares directly with
        // before and after; a UTC stamp would miss the span wherever local time differs from UTC.
        const QDateTime at = QDateTime::fromString(QString::fromStdString(l.substr(0, 23)), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        ASSERT_TRUE(at.isValid()) << l;
        EXPECT_LE(before, at) << l;
        EXPECT_LE(at, after) << l;
    }
}

TEST_F(Pipeline, SessionsEndWithLogoutAndAreListed) {
    ASSERT_TRUE(login("zhangsan", "123456"));
    auto rsvr = services::CoRSVRService::Create(message, channel);
    EXPECT_NE(rsvr->GetConnectList().indexOf("zhangsan"), -1);
    EXPECT_EQ(app->context().sessions.size(), 1u);
    services::TLoginInfo info;
    remoting::TRORemoteService(message, channel, "LoginService").as<services::ILoginService>()->Logout("zhangsan", &info);
    EXPECT_EQ(app->context().sessions.size(), 0u);
    // The test does not clear the client id, so this call still names the ended session and has to
    // be refused.
    EXPECT_THROW(rsvr->GetConnectList(), remoting::ServerException);
}

TEST_F(Pipeline, ADeletedUserCannotLogIn) {
    ASSERT_TRUE(login("Admin", "admin888"));
    // The user's row stays in sys001 with a flag set, so the login has to look at isDelete and not
    // just at whether the name and password match.
    services::CoRSVRService::Create(message, channel)->ExecSQL("update sys001 set isDelete = 1 where UserID = 'zhangsan'", 0);
    EXPECT_FALSE(login("zhangsan", "123456"));
    EXPECT_FALSE(login("nobody", ""));
}

}  // namespace

// The attachment upload page: refused without the session of the user it names; lists and stores a
// record's files under bare names.
namespace {

// A fresh server with its upload page on a free port, and a session of the administrator.
struct FilePageServer {
    // Declared before server so that it is destroyed after it: the directory must outlive the
    // server that keeps its data there.
    QTemporaryDir dir;
    std::unique_ptr<veltrane::server::AppServer> server;
    std::string sid;
    FilePageServer() {
        veltrane::server::ServerOptions o;
        // Port 0 has the system pick a free port, so tests can run side by side; the page's real
        // port is read with filePagePort() after start().
        o.port = 0;
        o.filePagePort = 0;
        o.dataDir = dir.path().toStdString();
        o.fresh = true;
        o.log = [](const std::string&) {};
        server = std::make_unique<veltrane::server::AppServer>(o);
        server->start();
        veltrane::server::Session s;
        s.userId = "Admin";
        s.userName = "系统管理员";
        s.comId = "01";
        sid = server->context().sessions.open(s).id.toString().toStdString();
    }
    ~FilePageServer() { server->stop(); }
};

}  // namespace

TEST(FilePage, NeedsASessionListsAndStores) {
    FilePageServer fixture;
    veltrane::server::AppServer& server = *fixture.server;
    ASSERT_GT(server.filePagePort(), 0);
    const std::string& sid = fixture.sid;
    httplib::Client client("127.0.0.1", server.filePagePort());
    const std::string query = "?userid=Admin&comid=01&ProjID=01001G&sMName=x&billid=BILL1&t1=K1";
    // Three refusals: no session at all, an id cut to its first 10 characters, and Admin's valid
    // session used under the name zhangsan.
    for (const std::string& bad : {query, query + "&session=" + sid.substr(0, 10), "?userid=zhangsan&billid=BILL1&session=" + sid}) {
        auto r = client.Get("/Pormund/filelist.aspx" + bad);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << bad;
    }
    httplib::MultipartFormDataItems items = {{"file", "hello", "../../evil<b>.txt", "text/plain"}};
    auto posted = client.Post("/Pormund/filelist.aspx" + query + "&session=" + sid, items);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    auto page = client.Get("/Pormund/filelist.aspx" + query + "&session=" + sid);
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("evil&lt;b&gt;.txt"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("../"), std::string::npos);
    // On disk the name keeps its raw angle brackets, as the escaping belongs to the page. The
    // search looks inside the stored name, because a prefix precedes the uploaded one.
    int stored = 0;
    for (const auto& e : std::filesystem::directory_iterator(server.context().fileDir))
        stored += e.path().filename().string().find("evil<b>.txt") != std::string::npos;
    EXPECT_EQ(stored, 1);
}

// Bodies of other browsers and tools: the part "file" is found among others (a quoted boundary, a
// field before it, a part's own Content-Type); a multipart body that cannot be read is a 400, a form
// without the part the page again with its notice.
TEST(FilePage, TakesThePartFileOfAnyReadableMultipartBody) {
    FilePageServer fixture;
    veltrane::server::AppServer& server = *fixture.server;
    const std::string& sid = fixture.sid;
    httplib::Client client("127.0.0.1", server.filePagePort());
    const std::string address = "/Pormund/filelist.aspx?userid=Admin&comid=01&sMName=x&billid=B2&t1=K2&session=" + sid;
    // The content of this field is the word file, so a parser that looks for the text instead of
    // the part's name would pick the wrong part.
    const std::string field = "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nfile\r\n";
    // The content is 8 bytes: 0x01, then --X, a line break and yZ. It resembles the delimiter
    // --XyZ without being it, so it must not end the part, and the line break after yZ belongs to
    // the next delimiter and is not stored.
    const std::string file =
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"plan a.dwg\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n\x01--X\r\nyZ\r\n";
    const struct {
        const char* name;
        std::string contentType;
        std::string body;
        int status;
        std::string shown;  // a text the answer holds
    } cases[] = {
        {"field then file", "multipart/form-data; boundary=\"XyZ\"", field + file + "--XyZ--\r\n", 200, "已上传 plan a.dwg"},
        {"no closing delimiter", "multipart/form-data; boundary=XyZ", field + file, 400, ""},
        {"another boundary", "multipart/form-data; boundary=Other", field + file + "--XyZ--\r\n", 400, ""},
        {"no part file", "multipart/form-data; boundary=XyZ", field + "--XyZ--\r\n", 200, "请选择文件"},
        {"a plain form", "application/x-www-form-urlencoded", "file=x", 200, "请选择文件"},
    };
    for (const auto& c : cases) {
        auto r = client.Post(address, c.body, c.contentType.c_str());
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
        if (!c.shown.empty()) {
            EXPECT_NE(r->body.find(c.shown), std::string::npos) << c.name;
        }
    }
    std::vector<std::string> stored;
    for (const auto& e : std::filesystem::directory_iterator(server.context().fileDir)) stored.push_back(e.path().filename().string());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].substr(38), "plan a.dwg");
    std::ifstream in(server.context().fileDir / stored[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x01--X\r\nyZ");
}

// The HTTP front's threads take turns: while one serves a request that waits, another leads and
// serves the requests of other connections, round after round (each round hands the turn on anew).
TEST(HttpFrontTurns, ARequestBeingServedLeavesTheOthersToAnotherThread) {
    // Declared before front, whose handler refers to them: locals are destroyed in reverse order,
    // so the front goes first.
    std::mutex m;
    std::condition_variable cv;
    int fastServed = 0;
    server::HttpFront front(
        server::HttpLimits{}, 2,
        [&](server::HttpRequest& req) {
            server::HttpResponse res;
            res.contentType = "text/plain";
            // wait_for gives the lock up while it waits. Without that the fast request could not
            // enter its branch to raise fastServed, and the slow one would wait out its 30
            // seconds.
            std::unique_lock lock(m);
            if (req.body.startsWith("slow")) {
                // The body slow2 yields round 2. fastServed is not reset between rounds, so round
                // 2 waits for the second fast request; one that was served before the slow request
                // arrived counts as well, and the wait then ends at once.
                const int round = req.body.mid(4).toInt();
                // a guard against a hang, not a timing: the fast request comes at once
                const bool sawFast = cv.wait_for(lock, std::chrono::seconds(30), [&] { return fastServed >= round; });
                res.body = sawFast ? "slow after fast" : "slow alone";
            } else {
                ++fastServed;
                cv.notify_all();
                res.body = "fast";
            }
            return res;
        },
        [](const std::string&) {});
    const int port = front.bind("127.0.0.1", 0);
    front.start();
    httplib::Client slowClient("127.0.0.1", port), fastClient("127.0.0.1", port);
    slowClient.set_keep_alive(true);
    fastClient.set_keep_alive(true);
    for (int round = 1; round <= 3; ++round) {
        std::string slowReply;
        std::thread slow([&] {
            auto r = slowClient.Post("/x", "slow" + std::to_string(round), "text/plain");
            slowReply = r ? r->body : "no reply";
        });
        auto fast = fastClient.Post("/x", "fast", "text/plain");
        ASSERT_TRUE(fast);
        EXPECT_EQ(fast->body, "fast");
        slow.join();
        EXPECT_EQ(slowReply, "slow after fast") << "round " << round;
    }
    front.stop();
}
