// The server's HTTP layer against hostile connections: connections that idle, send their header
// slowly or promise more body than they send hold no worker, so the administrator is still served at
// once; a bad or oversized length is answered at once with its status; a port another server holds
// stops a second server with a clear message.

#include "e2e_client.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using e2eclient::Client;
using Clock = std::chrono::steady_clock;

namespace {

// A raw TCP connection to the server on loopback.
class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes) {
        return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What the server sends until it closes the connection (or, given `end`, until what came ends
    // with it), or until the deadline passes.
    std::string readUntilClosed(std::chrono::milliseconds within, bool* closed, const std::string& end = {}) {
        std::string out;
        *closed = false;
        const auto deadline = Clock::now() + within;
        while (fd_ >= 0 && (end.empty() || out.size() < end.size() || out.compare(out.size() - end.size(), end.size(), end) != 0)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                *closed = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int fd_ = -1;
};

enum class Hostile { Idle, SlowHeader, LyingLength };

// What each kind of hostile connection sends, and then it sends nothing more.
std::string opening(Hostile kind) {
    switch (kind) {
        case Hostile::Idle:
            return {};
        case Hostile::SlowHeader:
            return "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: applic";
        case Hostile::LyingLength:
            return "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n0123456789";
    }
    return {};
}

struct HostileCase {
    const char* name;
    Hostile kind;
    int count;
};

class HostileConnections : public ::testing::TestWithParam<HostileCase> {};

// The server has 16 workers: 17 (or 500) hostile connections once took every one of them.
TEST_P(HostileConnections, TheAdministratorIsServedWithinASecondWhileTheyAreOpen) {
    testserver::ServerProcess server;
    const HostileCase& c = GetParam();
    std::vector<std::unique_ptr<RawConnection>> hostile;
    for (int i = 0; i < c.count; ++i) {
        hostile.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(hostile.back()->connected()) << i;
        if (const std::string bytes = opening(c.kind); !bytes.empty()) {
            ASSERT_TRUE(hostile.back()->send(bytes)) << i;
        }
    }

    Client admin(server.url());
    admin.channel->setTimeout(1000);  // the call's deadline: one second
    ASSERT_NO_THROW(ASSERT_TRUE(admin.logIn("Admin", "admin888")));
    veltrane::remoting::Variant answer;
    ASSERT_NO_THROW(answer = admin.lookup("select count(*) from sys001 where UserID = 'Admin'"));
    EXPECT_EQ(answer.toDouble(), 1.0);
    EXPECT_TRUE(server.running());
}

const HostileCase kHostileCases[] = {
    {"Idle17", Hostile::Idle, 17},   {"SlowHeader17", Hostile::SlowHeader, 17},   {"LyingLength17", Hostile::LyingLength, 17},
    {"Idle500", Hostile::Idle, 500}, {"SlowHeader500", Hostile::SlowHeader, 500}, {"LyingLength500", Hostile::LyingLength, 500}};
std::string caseName(const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Http, HostileConnections, ::testing::ValuesIn(kHostileCases), caseName);

int freePort();

class HostileUploadPageConnections : public ::testing::TestWithParam<HostileCase> {};

// The upload page's port has two workers; its old server gave each connection a worker of its pool
// until the connection's read time-out, so a few idle ones kept the page from everybody.
TEST_P(HostileUploadPageConnections, ThePageIsServedWithinASecondWhileTheyAreOpenOnItsPort) {
    const int pagePort = freePort();
    testserver::ServerProcess server({"--file-page-port", std::to_string(pagePort)});
    Client admin(server.url());
    ASSERT_NO_THROW(ASSERT_TRUE(admin.logIn("Admin", "admin888")));
    const std::string session = QString::fromLatin1(admin.login->aSessionID).remove('{').remove('}').toStdString();
    const HostileCase& c = GetParam();
    std::vector<std::unique_ptr<RawConnection>> hostile;
    for (int i = 0; i < c.count; ++i) {
        hostile.push_back(std::make_unique<RawConnection>(pagePort));
        ASSERT_TRUE(hostile.back()->connected()) << i;
        if (const std::string bytes = opening(c.kind); !bytes.empty()) {
            ASSERT_TRUE(hostile.back()->send(bytes)) << i;
        }
    }

    RawConnection page(pagePort);
    ASSERT_TRUE(page.send("GET /Pormund/filelist.aspx?userid=Admin&comid=01&sMName=E2E&billid=NONE&session=" + session +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    bool closed = false;
    const std::string answer = page.readUntilClosed(std::chrono::milliseconds(1000), &closed);
    EXPECT_TRUE(closed);
    const std::string body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>E2E</title></head><body><h3>E2E 附件</h3><table border=\"1\"><tr>"
        "<th>文件名称</th><th>上传时间</th></tr></table><form method=\"post\" enctype=\"multipart/form-data\"><input type=\"file\" "
        "name=\"file\"><input type=\"submit\" value=\"上传\"></form></body></html>";
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + body);
}

INSTANTIATE_TEST_SUITE_P(Http, HostileUploadPageConnections, ::testing::ValuesIn(kHostileCases), caseName);

// The whole answer of the server to a request it refuses: status, fields and message.
std::string refusal(const char* status, const std::string& message) {
    return std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\nContent-Length: " + std::to_string(message.size()) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + message;
}

class BadLengths : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new testserver::ServerProcess({"--max-request", "4096"}); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static testserver::ServerProcess* server;
};
testserver::ServerProcess* BadLengths::server = nullptr;

// Each is answered before any body arrives (the read time-out was 60 s), and the connection closes.
TEST_F(BadLengths, AreAnsweredAtOnceWithTheirStatus) {
    const std::string post = "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string tooLarge = "The request body is larger than 4096 bytes.\n";
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } cases[] = {
        {"10 GiB declared, 10 bytes sent", post + "Content-Length: 10737418240\r\n\r\n0123456789",
         refusal("413 Payload Too Large", tooLarge)},
        {"one byte above the cap", post + "Content-Length: 4097\r\n\r\n", refusal("413 Payload Too Large", tooLarge)},
        {"more digits than any length", post + "Content-Length: 99999999999999999999999\r\n\r\n",
         refusal("413 Payload Too Large", tooLarge)},
        {"negative", post + "Content-Length: -1\r\n\r\n0123456789",
         refusal("400 Bad Request", "The Content-Length \"-1\" is not a length.\n")},
        {"digits and letters", post + "Content-Length: 12abc\r\n\r\n0123456789",
         refusal("400 Bad Request", "The Content-Length \"12abc\" is not a length.\n")},
        {"two that differ", post + "Content-Length: 10\r\nContent-Length: 12\r\n\r\n0123456789",
         refusal("400 Bad Request", "The Content-Length \"12\" is not a length.\n")},
        {"chunk size FFFFFFFFFF", post + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n0123456789",
         refusal("413 Payload Too Large", tooLarge)},
        {"chunks beyond the cap", post + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(0x800, 'x') + "\r\n801\r\n",
         refusal("413 Payload Too Large", tooLarge)},
        {"chunk size not hexadecimal", post + "Transfer-Encoding: chunked\r\n\r\n12xyz\r\n",
         refusal("400 Bad Request", "The chunk size \"12xyz\" is not hexadecimal.\n")},
        {"length and chunks", post + "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n",
         refusal("400 Bad Request", "A request has either a Content-Length or a chunked body, not both.\n")},
    };
    for (const auto& c : cases) {
        RawConnection conn(server->port());
        ASSERT_TRUE(conn.send(c.request)) << c.name;
        bool closed = false;
        EXPECT_EQ(conn.readUntilClosed(std::chrono::seconds(10), &closed), c.answer) << c.name;
        EXPECT_TRUE(closed) << c.name;
    }
    // The server still serves.
    Client admin(server->url());
    admin.channel->setTimeout(1000);
    ASSERT_NO_THROW(ASSERT_TRUE(admin.logIn("Admin", "admin888")));
}

// Good requests meet the same wire as always: a chunked request and a pipelined one on the same
// kept-alive connection are each answered with the reply head the clients know.
TEST(HttpWire, ChunkedAndPipelinedRequestsAreAnsweredInTurnWithTheKnownHead) {
    testserver::ServerProcess server;
    RawConnection conn(server.port());
    const std::string post = "POST /bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/binary\r\n";
    ASSERT_TRUE(conn.send(post + "Transfer-Encoding: chunked\r\n\r\n4\r\n0123\r\n6;x=y\r\n456789\r\n0\r\n\r\n" + post +
                          "Content-Length: 10\r\n\r\n0123456789" + "GET /BIN HTTP/1.1\r\nConnection: close\r\n\r\n"));
    bool closed = false;
    const std::string all = conn.readUntilClosed(std::chrono::seconds(20), &closed);
    EXPECT_TRUE(closed);
    // Ten bytes that are no message: a server exception in a sealed reply of 190 bytes, twice.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: 190\r\nContent-Type: application/binary\r\nKeep-Alive: timeout=5, max=100000\r\n\r\n";
    ASSERT_EQ(all.size(), 2 * (head.size() + 190) + 64) << all;
    EXPECT_EQ(all.substr(0, head.size()), head);
    EXPECT_EQ(all.substr(head.size() + 190, head.size()), head);
    EXPECT_EQ(all.substr(2 * (head.size() + 190)), "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

// A header or body that does not arrive within its time limit ends with 408, not with a worker held.
TEST(HttpTimeLimits, AHeaderOrBodyThatStopsComingIsAnsweredWith408) {
    testserver::ServerProcess server({}, "[Security]\r\nHeaderSeconds=1\r\nBodySeconds=1\r\n");
    RawConnection slowHeader(server.port());
    RawConnection lyingLength(server.port());
    ASSERT_TRUE(slowHeader.send(opening(Hostile::SlowHeader)));
    ASSERT_TRUE(lyingLength.send(opening(Hostile::LyingLength)));
    bool closed = false;
    EXPECT_EQ(slowHeader.readUntilClosed(std::chrono::seconds(20), &closed),
              refusal("408 Request Timeout", "The request header did not arrive within 1 s.\n"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(lyingLength.readUntilClosed(std::chrono::seconds(20), &closed),
              refusal("408 Request Timeout", "The request body did not arrive within 1 s.\n"));
    EXPECT_TRUE(closed);
}

// Large bodies received at once share a room: one that does not fit is refused at once, not buffered.
TEST(HttpReceivingRoom, ALargeBodyBeyondTheRoomIsRefusedWith503) {
    testserver::ServerProcess server({"--max-request", "4194304"}, "[Security]\r\nMaxReceivingMB=5\r\n");
    const std::string post = "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    RawConnection first(server.port());
    ASSERT_TRUE(first.send(post + "Content-Length: 3145728\r\nExpect: 100-continue\r\n\r\n"));  // 3 MiB promised
    bool closed = false;
    // The go-ahead comes once the server holds the room for it.
    EXPECT_EQ(first.readUntilClosed(std::chrono::seconds(10), &closed, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(first.send("0123456789"));
    RawConnection small(server.port());
    ASSERT_TRUE(small.send(post + "Content-Length: 4097\r\nConnection: close\r\n\r\n"));  // small bodies never wait for room
    RawConnection second(server.port());
    ASSERT_TRUE(second.send(post + "Content-Length: 3145728\r\n\r\n"));
    EXPECT_EQ(second.readUntilClosed(std::chrono::seconds(10), &closed),
              refusal("503 Service Unavailable", "The server is receiving too many large requests at once; send it again shortly.\n"));
    EXPECT_TRUE(closed);
    // The small body is taken whole and answered (a server exception: it is no message).
    ASSERT_TRUE(small.send(std::string(4097, 'x')));
    EXPECT_EQ(small.readUntilClosed(std::chrono::seconds(10), &closed).substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(closed);
}

// A loopback port nobody listens on (as far as the kernel knows now).
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

struct Outcome {
    bool exited = false;
    int code = -1;
    std::string err;
};

// Runs a second VeltraneSvrZ until it ends (it is stopped when it starts serving instead).
Outcome runSecondServer(const std::vector<std::string>& extra) {
    char tmpl[] = "/tmp/veltrane-e2e-second-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string exe = std::string(VELTRANE_BIN_DIR) + "/VeltraneSvrZ";
    std::vector<std::string> args = {exe, "--host", "127.0.0.1", "--data", dir.string(), "--fresh"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    int err[2];
    Outcome o;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return o;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    std::string said;
    bool errOpen = true;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (rc == 0 && errOpen && said.find("listening") == std::string::npos && Clock::now() < deadline) {
        pollfd p[2] = {{err[0], POLLIN, 0}, {out[0], POLLIN, 0}};
        if (::poll(p, 2, 200) <= 0) continue;
        char buf[512];
        if (p[0].revents) {
            const ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n <= 0) errOpen = false;
            else o.err.append(buf, static_cast<std::size_t>(n));
        }
        if (p[1].revents) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) said.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (rc == 0) {
        if (errOpen) ::kill(pid, SIGKILL);  // it serves, or hangs: not what a port in use should do
        int status = 0;
        ::waitpid(pid, &status, 0);
        o.exited = !errOpen && WIFEXITED(status);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return o;
}

TEST(PortInUse, ASecondServerOnTheSameUploadPagePortFailsToStart) {
    const int page = freePort();
    testserver::ServerProcess first({"--file-page-port", std::to_string(page)});
    const Outcome second = runSecondServer({"--port", "0", "--file-page-port", std::to_string(page)});
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.err, "VeltraneSvrZ: Cannot listen for the upload page on 127.0.0.1:" + std::to_string(page) +
                              ": the address is in use (another program, or another server, listens on that port).\n");
    // The first keeps its page's port.
    RawConnection conn(page);
    ASSERT_TRUE(conn.send("GET /Pormund/filelist.aspx HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    bool closed = false;
    EXPECT_EQ(conn.readUntilClosed(std::chrono::seconds(10), &closed).substr(0, 22), "HTTP/1.1 403 Forbidden");
}

TEST(PortInUse, ASecondServerOnTheSameMainPortFailsToStart) {
    testserver::ServerProcess first;
    const Outcome second = runSecondServer({"--port", std::to_string(first.port()), "--no-file-page"});
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.err, "VeltraneSvrZ: Cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                              ": the address is in use (another program, or another server, listens on that port).\n");
    Client admin(first.url());
    admin.channel->setTimeout(1000);
    EXPECT_NO_THROW(EXPECT_TRUE(admin.logIn("Admin", "admin888")));
}

// The command line: a bad one stops the start with exit code 2 and says why on its first line.
TEST(CommandLine, ABadCommandLineStopsTheStartAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {{"--port", "70000"}, "VeltraneSvrZ: --port needs a number from 0 to 65535"},
        {{"--port", "12x"}, "VeltraneSvrZ: --port needs a number from 0 to 65535"},
        {{"--threads", "1"}, "VeltraneSvrZ: --threads needs a number from 2 to 512"},
        {{"--max-request", "100"}, "VeltraneSvrZ: --max-request needs a number from 1024 to 2147483648"},
        {{"--bogus"}, "VeltraneSvrZ: Unknown option 'bogus'."},
        {{"stray"}, "VeltraneSvrZ: Unknown argument 'stray'."},
        {{"--no-file-page", "--host"}, "VeltraneSvrZ: Missing value after '--host'."},
    };
    for (const Case& c : cases) {
        const Outcome o = runSecondServer(c.args);
        EXPECT_TRUE(o.exited) << c.args.front();
        EXPECT_EQ(o.code, 2) << c.args.front();
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.firstLine) << c.args.front();
    }
}

}  // namespace
