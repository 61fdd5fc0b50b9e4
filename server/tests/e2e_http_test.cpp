// The server's HTTP layer against hostile connections: connections that idle, send their header
// slowly or promise more body than they send hold no worker, so the administrator is still served at
// once; a bad or oversized length is answered at once with its status; a port another server holds
// stops a second server with a clear message.

#include "e2e_client.h"
#include "server_process.h"
#include "veltrane/remoting/envelope.h"
#include "veltrane/remoting/transport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/time.h>
#include <functional>
#include <thread>
#include <vector>

extern char** environ;

using e2eclient::Client;
using Clock = std::chrono::steady_clock;

namespace {

// A raw TCP connection to the server on loopback.
class RawConnection {
public:
    // from: the loopback address the connection comes from; receiveBuffer: the socket's receive
    // buffer in bytes (0: the system's), for a reader that takes little.
    explicit RawConnection(int port, const char* from = nullptr, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (fd_ >= 0 && from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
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
    int fd() const { return fd_; }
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
    const std::string notALength = "The Content-Length is not a length.\n";
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } cases[] = {
        {"10 GiB declared, 10 bytes sent", post + "Content-Length: 10737418240\r\n\r\n0123456789",
         refusal("413 Payload Too Large", tooLarge)},
        {"one byte above the cap", post + "Content-Length: 4097\r\n\r\n", refusal("413 Payload Too Large", tooLarge)},
        // A length beyond 64 bits is no number the parser keeps: not a length.
        {"more digits than any length", post + "Content-Length: 99999999999999999999999\r\n\r\n", refusal("400 Bad Request", notALength)},
        {"negative", post + "Content-Length: -1\r\n\r\n0123456789", refusal("400 Bad Request", notALength)},
        {"digits and letters", post + "Content-Length: 12abc\r\n\r\n0123456789", refusal("400 Bad Request", notALength)},
        {"two that differ", post + "Content-Length: 10\r\nContent-Length: 12\r\n\r\n0123456789", refusal("400 Bad Request", notALength)},
        {"chunk size FFFFFFFFFF", post + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n0123456789",
         refusal("413 Payload Too Large", tooLarge)},
        {"chunks beyond the cap", post + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(0x800, 'x') + "\r\n801\r\n",
         refusal("413 Payload Too Large", tooLarge)},
        {"chunk size not hexadecimal", post + "Transfer-Encoding: chunked\r\n\r\n12xyz\r\n",
         refusal("400 Bad Request", "A chunk of the body cannot be read.\n")},
        {"length and chunks", post + "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n",
         refusal("400 Bad Request", "A request has either a Content-Length or a chunked body, not both.\n")},
        {"chunks and length", post + "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n",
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

// Each connection's time limit ends at its own moment: eight headers that stop coming, begun 25 ms
// apart, each get their 408 within 150 ms of their own second. The limits were once looked at all
// together every 200 ms, so that of eight spread like this one always came 175 ms late or more.
TEST(HttpTimeLimits, EachConnectionsLimitEndsAtItsOwnMoment) {
    testserver::ServerProcess server({}, "[Security]\r\nHeaderSeconds=1\r\n");
    constexpr int kConnections = 8;
    std::vector<std::unique_ptr<RawConnection>> slow;
    std::vector<Clock::time_point> begun;
    const auto first = Clock::now();
    for (int i = 0; i < kConnections; ++i) {
        std::this_thread::sleep_until(first + i * std::chrono::milliseconds(25));  // the spread is the case
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->send(opening(Hostile::SlowHeader)));
        begun.push_back(Clock::now());
    }
    // When each answer comes, all watched at once.
    std::vector<std::optional<Clock::time_point>> answered(kConnections);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (std::any_of(answered.begin(), answered.end(), [](const auto& a) { return !a; }) && Clock::now() < deadline) {
        std::vector<pollfd> watched;
        for (const auto& c : slow) watched.push_back({c->fd(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), 1000) <= 0) continue;
        const auto now = Clock::now();
        for (int i = 0; i < kConnections; ++i)
            if (watched[static_cast<std::size_t>(i)].revents && !answered[static_cast<std::size_t>(i)])
                answered[static_cast<std::size_t>(i)] = now;
    }
    for (int i = 0; i < kConnections; ++i) {
        const auto& when = answered[static_cast<std::size_t>(i)];
        ASSERT_TRUE(when) << i;
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(*when - begun[static_cast<std::size_t>(i)] -
                                                                                std::chrono::seconds(1));
        EXPECT_GT(late.count(), -50) << "connection " << i;
        EXPECT_LT(late.count(), 150) << "connection " << i;
        bool closed = false;
        EXPECT_EQ(slow[static_cast<std::size_t>(i)]->readUntilClosed(std::chrono::seconds(5), &closed),
                  refusal("408 Request Timeout", "The request header did not arrive within 1 s.\n"));
    }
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

// One connection that streams, as fast as the server takes them, the pieces of a request the reader
// once took a piece at a time from the front of its buffer (each piece moved everything behind it):
// blank lines before a request, one-byte chunks, endless trailer lines. Nobody else was read for
// 10-17 s. Each case streams for three seconds (a refused connection is opened again) while the
// administrator's calls must each be answered within a second.
struct StreamCase {
    const char* name;
    const char* head;   // sent once a connection
    const char* piece;  // then sent over and over
};

class StreamingConnection : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamingConnection, OthersAreServedWithinASecondWhileItStreams) {
    testserver::ServerProcess server;
    Client admin(server.url());
    admin.channel->setTimeout(1000);
    ASSERT_NO_THROW(ASSERT_TRUE(admin.logIn("Admin", "admin888")));
    const StreamCase& c = GetParam();
    std::string pieces;
    while (pieces.size() < 65536) pieces += c.piece;
    std::atomic<bool> done{false};
    std::atomic<long long> streamed{0};
    std::thread streamer([&] {
        while (!done.load()) {
            RawConnection conn(server.port());
            if (!conn.connected()) break;
            timeval limit{0, 200000};  // a send the server does not take within 0.2 s is given up
            ::setsockopt(conn.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            bool open = conn.send(c.head);
            while (open && !done.load()) {
                const ssize_t n = ::send(conn.fd(), pieces.data(), pieces.size(), MSG_NOSIGNAL);
                if (n > 0) streamed += n;
                open = n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
            }
        }
    });
    const auto end = Clock::now() + std::chrono::seconds(3);
    int calls = 0;
    while (Clock::now() < end) {
        veltrane::remoting::Variant answer;
        const auto asked = Clock::now();
        try {
            answer = admin.lookup("select count(*) from sys001 where UserID = 'Admin'");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "call " << calls << ": " << e.what();
            break;
        }
        EXPECT_EQ(answer.toDouble(), 1.0);
        EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000)) << calls;
        ++calls;
    }
    done = true;
    streamer.join();
    EXPECT_GT(streamed.load(), 1 << 20);  // the server took the stream meanwhile
    EXPECT_TRUE(server.running());
}

const StreamCase kStreamCases[] = {
    {"BlankLines", "", "\r\n"},
    {"OneByteChunks", "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n"},
    {"TrailerLines", "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", "X-More: 1\r\n"},
};
std::string streamName(const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Http, StreamingConnection, ::testing::ValuesIn(kStreamCases), streamName);

// The front's own answers to a header, a trailer or a coding it does not take: each at once, with its
// status, and the connection closes. A trailer once had no limit at all, and a chunk line or trailer
// above the limit was served when it came whole in one read.
TEST(HttpRefusals, OversizedHeaderOrTrailerAndUnknownCodingsAreAnsweredWithTheirStatus) {
    testserver::ServerProcess server;
    const std::string post = "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::string manyTrailerLines;
    while (manyTrailerLines.size() <= 16384) manyTrailerLines += "X-More: 1\r\n";
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } cases[] = {
        {"header above 16384 bytes", post + "X-Pad: " + std::string(16400, 'p') + "\r\n\r\n",
         refusal("431 Request Header Fields Too Large", "The request header is larger than 16384 bytes.\n")},
        {"more than 100 header fields",
         post +
             [] {
                 std::string fields;
                 for (int i = 0; i < 101; ++i) fields += "X-F" + std::to_string(i) + ": 1\r\n";
                 return fields;
             }() +
             "\r\n",
         refusal("431 Request Header Fields Too Large", "The request has more than 100 header fields.\n")},
        {"trailer lines above 16384 bytes", post + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + manyTrailerLines,
         refusal("431 Request Header Fields Too Large", "The request's chunk line or trailer is larger than 16384 bytes.\n")},
        {"chunk line above 16384 bytes", post + "Transfer-Encoding: chunked\r\n\r\n1;x=" + std::string(16400, 'y'),
         refusal("431 Request Header Fields Too Large", "The request's chunk line or trailer is larger than 16384 bytes.\n")},
        // Whole, in one read: Beast's parser took them (it bounds the header only), and they were served.
        {"chunk line above 16384 bytes in one read",
         post + "Transfer-Encoding: chunked\r\n\r\n1;x=" + std::string(16400, 'y') + "\r\nx\r\n0\r\n\r\n",
         refusal("431 Request Header Fields Too Large", "The request's chunk line or trailer is larger than 16384 bytes.\n")},
        {"trailer above 16384 bytes in one read", post + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n" + manyTrailerLines + "\r\n",
         refusal("431 Request Header Fields Too Large", "The request's chunk line or trailer is larger than 16384 bytes.\n")},
        {"gzip coding", post + "Transfer-Encoding: gzip\r\n\r\n",
         refusal("501 Not Implemented", "Transfer coding \"gzip\" is not served; send the body with a Content-Length or chunked.\n")},
        {"gzip under chunks", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         refusal("501 Not Implemented",
                 "Transfer coding \"gzip, chunked\" is not served; send the body with a Content-Length or chunked.\n")},
        {"HTTP/2.0", "POST /BIN HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", refusal("400 Bad Request", "The request line cannot be read.\n")},
        {"bare line feeds", "POST /BIN HTTP/1.1\nHost: 127.0.0.1\nContent-Length: 0\n\n",
         refusal("400 Bad Request", "The request line cannot be read.\n")},
        {"a target that is no path", "GET http://x/BIN HTTP/1.1\r\n\r\n", refusal("400 Bad Request", "The request line cannot be read.\n")},
        {"a field without a colon", post + "Broken field\r\n\r\n", refusal("400 Bad Request", "A header field cannot be read.\n")},
    };
    for (const auto& c : cases) {
        RawConnection conn(server.port());
        ASSERT_TRUE(conn.send(c.request)) << c.name;
        bool closed = false;
        EXPECT_EQ(conn.readUntilClosed(std::chrono::seconds(5), &closed), c.answer) << c.name;
        EXPECT_TRUE(closed) << c.name;
    }
}

// An HTTP/1.0 request without "Connection: keep-alive" is answered and its connection closed (it
// was kept open for the next request like an HTTP/1.1 one); with it, the connection stays.
TEST(HttpWire, AnHttp10RequestIsClosedAfterItsReplyUnlessItAsksToKeepAlive) {
    testserver::ServerProcess server;
    const std::string tenBytes = "Content-Length: 10\r\n\r\n0123456789";
    RawConnection plain(server.port());
    ASSERT_TRUE(plain.send("POST /BIN HTTP/1.0\r\nHost: 127.0.0.1\r\n" + tenBytes));
    bool closed = false;
    const std::string answer = plain.readUntilClosed(std::chrono::seconds(3), &closed);
    EXPECT_TRUE(closed);
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 190\r\nContent-Type: application/binary\r\n\r\n";
    EXPECT_EQ(answer.size(), head.size() + 190);
    EXPECT_EQ(answer.substr(0, head.size()), head);

    RawConnection kept(server.port());
    ASSERT_TRUE(kept.send("POST /BIN HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n" + tenBytes));
    const std::string keptHead =
        "HTTP/1.1 200 OK\r\nContent-Length: 190\r\nContent-Type: application/binary\r\nKeep-Alive: timeout=5, max=100000\r\n\r\n";
    const std::string first = kept.readUntilClosed(std::chrono::seconds(3), &closed);
    EXPECT_EQ(first.size(), keptHead.size() + 190);
    EXPECT_EQ(first.substr(0, keptHead.size()), keptHead);
    EXPECT_FALSE(closed);
}

// A kept-alive connection without a next request is closed without a word once KeepAliveSeconds pass.
TEST(HttpTimeLimits, AnIdleKeptAliveConnectionIsClosedWithoutAWord) {
    testserver::ServerProcess server({}, "[Security]\r\nKeepAliveSeconds=1\r\n");
    RawConnection conn(server.port());
    ASSERT_TRUE(conn.send("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    bool closed = false;
    const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nKeep-Alive: timeout=1, max=100000\r\n\r\n";
    EXPECT_EQ(conn.readUntilClosed(std::chrono::seconds(3), &closed, reply), reply);
    EXPECT_FALSE(closed);
    const auto since = Clock::now();
    EXPECT_EQ(conn.readUntilClosed(std::chrono::seconds(5), &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_LT(Clock::now() - since, std::chrono::milliseconds(2500));
}

// The peak resident memory of a process in bytes (VmHWM).
std::int64_t peakResident(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// The server exception's message in a reply of the server.
std::string exceptionOf(const QByteArray& reply) {
    veltrane::remoting::BinMessage m;
    m.decode(reply);
    try {
        m.readReplyHeader();
    } catch (const veltrane::remoting::ServerException& e) {
        return e.serverMessage();
    }
    return "(no exception)";
}

// Before a session a request is small: sixteen logins at once, each of 62 KB that would inflate to
// 62 MiB, took the server to 1.2 GB. Now each is refused before it grows beyond 1 MiB, and a plain
// body above 1 MiB without a session is refused too.
TEST(SessionlessRequests, AreRefusedBeyondOneMebibytePlainOrInflated) {
    testserver::ServerProcess server;
    veltrane::services::registerAllLibraries();
    veltrane::remoting::BinMessage bomb;
    bomb.startRequest("", "LoginService", "Login");
    bomb.writeString(QByteArray(62 << 20, 'a'));
    const QByteArray packed = bomb.encode();
    ASSERT_LT(packed.size(), 100 << 10);
    const std::int64_t before = peakResident(server.pid());
    std::vector<std::string> answers(16);
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < answers.size(); ++i)
        senders.emplace_back([&, i] {
            auto channel = std::make_shared<veltrane::remoting::TROHttpChannel>();
            channel->setTargetUrl(server.url());
            channel->setTimeout(20000);
            answers[i] = exceptionOf(channel->dispatch(packed));
        });
    for (std::thread& t : senders) t.join();
    for (const std::string& a : answers) EXPECT_EQ(a, "The message body inflates beyond 1048576 bytes.");
    EXPECT_LT(peakResident(server.pid()) - before, std::int64_t(128) << 20);

    veltrane::remoting::BinMessage large;
    large.setUseCompression(false);
    large.startRequest("", "LoginService", "Login");
    large.writeString(QByteArray((1 << 20) + 1, 'a'));
    auto channel = std::make_shared<veltrane::remoting::TROHttpChannel>();
    channel->setTargetUrl(server.url());
    EXPECT_EQ(exceptionOf(channel->dispatch(large.encode())), "A request without a session carries at most 1048576 bytes.");
    // A logged-in caller's compressed request still inflates up to 64 MiB.
    Client admin(server.url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    veltrane::services::TSqlArray sqls;
    for (int i = 0; i < 2; ++i) sqls.Add("select len('" + QByteArray(700000, 'a') + "') as n");
    int packets = -1;
    try {
        packets = static_cast<int>(admin.rsvr()->SqlGetData(&sqls)->count());
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(packets, 2);
}

// The server's sockets: its listeners and its connections.
int socketsOf(pid_t pid) {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError).string().rfind("socket:", 0) == 0) ++n;
    }
    return n;
}

// The HTTP request of RSVRService.SqlGetData of `sqls` in the session.
std::string getDataRequest(const QUuid& session, const veltrane::services::TSqlArray& sqls) {
    veltrane::remoting::Envelope sealer("3B7E0A58C1F4962DE8A0B35C7F1D2A94");
    veltrane::remoting::BinMessage m;
    m.setClientId(session);
    m.startRequest("", "RSVRService", "SqlGetData");
    m.writeArray(&sqls);
    const QByteArray sealed = sealer.seal(m.encode());
    return "POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(sealed.size()) + "\r\n\r\n" + sealed.toStdString();
}

// Sends n calls, each on a connection of its own whose reply nobody reads (a small receive
// buffer), in turn of the sessions given: SqlGetData of 170,000 rows of two random GUIDs, about 7 MB
// a reply compressed. False when a request could not be sent.
bool askForLargeRepliesNobodyReads(int port, const std::vector<QUuid>& sessions, int n,
                                   std::vector<std::unique_ptr<RawConnection>>& readers) {
    veltrane::services::TSqlArray sqls;
    auto ones = [](int rows) {
        QByteArray terms = "(select 1 as n";
        for (int i = 1; i < rows; ++i) terms += " union all select 1";
        return terms + ")";
    };
    sqls.Add("select newid() as a, newid() as b from " + ones(100) + " x, " + ones(100) + " y, " + ones(17) + " z");
    for (int i = 0; i < n; ++i) {
        readers.push_back(std::make_unique<RawConnection>(port, nullptr, 4096));
        if (!readers.back()->send(getDataRequest(sessions[static_cast<std::size_t>(i) % sessions.size()], sqls))) return false;
    }
    return true;
}

// Replies their clients do not read wait at the server only within a bound (MaxReplyMB, here 8 MiB):
// 48 replies of 13 MB that nobody read once added 637 MB. Beyond it, the connection whose reply has
// waited longest (of the address that holds the most) is closed.
TEST(WaitingReplies, StayWithinTheirBoundWhenNobodyReadsThem) {
    testserver::ServerProcess server({}, "[Security]\r\nCallsPerUser=64\r\nLaneWaitMs=120000\r\nMaxReplyMB=8\r\n");
    Client admin(server.url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    // The readers' calls come from two sessions (one session runs at most 8 calls at once).
    Client second(server.url());
    ASSERT_TRUE(second.logIn("Admin", "admin888"));
    // More than the system's buffers of a connection take (a reply the system has taken leaves the
    // connection idle, and an idle one closes after KeepAliveSeconds).
    const int kReaders = 16;
    std::vector<std::unique_ptr<RawConnection>> readers;
    ASSERT_TRUE(askForLargeRepliesNobodyReads(server.port(), {admin.message->clientId(), second.message->clientId()}, kReaders, readers));
    // Every one is answered (and its reply waits, or is dropped).
    auto answered = [&] {
        const std::string log = server.log();
        int n = 0;
        for (auto at = log.find("RSVRService.SqlGetData"); at != std::string::npos; at = log.find("RSVRService.SqlGetData", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(testserver::within(std::chrono::seconds(240), [&] { return answered() == kReaders; })) << answered();
    const std::string log = server.log();
    const auto line = log.substr(log.find("RSVRService.SqlGetData"));
    const auto arrow = line.find(" B -> ");
    const long long replyBytes = std::stoll(line.substr(arrow + 6));
    ASSERT_GT(replyBytes, 6 << 20) << line.substr(0, line.find('\n'));
    // Those still open hold at most 8 MiB (the newest may pass it alone): the two listeners, the
    // administrator's connection and the readers whose replies wait.
    const int waiting = static_cast<int>((std::int64_t(8) << 20) / replyBytes) + 1;
    EXPECT_TRUE(testserver::within(std::chrono::seconds(5), [&] { return socketsOf(server.pid()) <= 3 + waiting; }))
        << socketsOf(server.pid()) << " sockets, " << replyBytes << " bytes a reply";
    // The server still serves.
    admin.channel->setTimeout(2000);
    EXPECT_NO_THROW(EXPECT_EQ(admin.lookup("select 1").toDouble(), 1.0));
}

// The main port and the upload page draw their connections from one budget of descriptors, which
// leaves 128 of the limit to the database, its backups and the files: each port once kept 128 free
// for itself only, so that together they could take every one.
TEST(DescriptorBudget, BothPortsTogetherLeaveTheReserveFree) {
    const int pagePort = freePort();
    testserver::ServerProcess server({"--file-page-port", std::to_string(pagePort)}, "[Security]\r\nMaxConnectionsPerAddress=1000\r\n");
    const rlimit files{300, 300};
    ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &files, nullptr), 0);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 400; ++i) {
        idle.push_back(std::make_unique<RawConnection>(i % 2 ? pagePort : server.port()));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // Both ports have taken what came before these: each is answered.
    Client admin(server.url());
    admin.channel->setTimeout(5000);
    ASSERT_NO_THROW(ASSERT_TRUE(admin.logIn("Admin", "admin888")));
    RawConnection page(pagePort);
    ASSERT_TRUE(page.send("GET /Pormund/filelist.aspx HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    bool closed = false;
    EXPECT_EQ(page.readUntilClosed(std::chrono::seconds(10), &closed).substr(0, 22), "HTTP/1.1 403 Forbidden");
    // Two listeners and at most 300 - 128 connections.
    EXPECT_LE(socketsOf(server.pid()), 2 + 300 - 128);
    EXPECT_NO_THROW(EXPECT_EQ(admin.lookup("select 1").toDouble(), 1.0));
}

// The cap on connections of one address: a further one of that address closes its own oldest idle
// connection, never one of another address.
TEST(ConnectionCaps, AFullAddressMakesRoomFromItsOwnConnectionsOnly) {
    testserver::ServerProcess server({}, "[Security]\r\nMaxConnectionsPerAddress=8\r\n");
    RawConnection other(server.port(), "127.0.0.1");
    ASSERT_TRUE(other.connected());
    std::vector<std::unique_ptr<RawConnection>> first;
    for (int i = 0; i < 8; ++i) {
        first.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
        ASSERT_TRUE(first.back()->connected()) << i;
    }
    Client admin(server.url());  // from 127.0.0.1, beside `other`: served
    admin.channel->setTimeout(2000);
    ASSERT_NO_THROW(ASSERT_TRUE(admin.logIn("Admin", "admin888")));
    std::vector<std::unique_ptr<RawConnection>> second;
    for (int i = 0; i < 8; ++i) {
        second.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
        ASSERT_TRUE(second.back()->connected()) << i;
    }
    // The eight older ones of 127.0.0.2 are closed without a word, the one of 127.0.0.1 is not.
    for (auto& c : first) {
        bool closed = false;
        EXPECT_EQ(c->readUntilClosed(std::chrono::seconds(5), &closed), "");
        EXPECT_TRUE(closed);
    }
    bool closed = false;
    ASSERT_TRUE(other.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(other.readUntilClosed(std::chrono::seconds(5), &closed),
              "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_NO_THROW(EXPECT_EQ(admin.lookup("select 1").toDouble(), 1.0));
}

// One address is served by at most three quarters of the workers at once: sixteen logins from
// 127.0.0.2 that each hash a password for seconds once took all sixteen workers, and a caller from
// 127.0.0.1 waited for them.
TEST(WorkerShare, AnotherAddressFindsAFreeWorkerWhileOneKeepsTheRestBusy) {
    testserver::ServerProcess server({}, "[Security]\r\nLoginFreeFailures=1000\r\nPasswordIterations=2000000\r\n");
    Client admin(server.url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    // The login of a user nobody has, as the client sends it (the first makes the stand-in's stored form).
    Client warm(server.url());
    EXPECT_THROW(warm.logIn("nobody-at-all", "not-the-password"), veltrane::remoting::ServerException);
    QByteArray plainLogin;
    {
        auto local = std::make_shared<veltrane::remoting::TROLocalChannel>([&](const QByteArray& request) {
            plainLogin = request;
            return QByteArray();
        });
        auto message = std::make_shared<veltrane::remoting::BinMessage>();
        veltrane::services::TLoginInfo info;
        auto ret = std::make_unique<veltrane::services::TLoginReturn>();
        bool moveOne = false;
        try {
            veltrane::remoting::TRORemoteService(message, local, "LoginService")
                .as<veltrane::services::ILoginService>()
                ->Login("nobody-at-all", "not-the-password", 2, &info, ret, moveOne);
        } catch (const std::exception&) {
        }
    }
    ASSERT_FALSE(plainLogin.isEmpty());
    veltrane::remoting::Envelope sealer("3B7E0A58C1F4962DE8A0B35C7F1D2A94");
    std::vector<std::unique_ptr<RawConnection>> hashing;
    const long long before = testserver::cpuTicks(server.pid());
    for (int i = 0; i < 16; ++i) {
        const QByteArray sealed = sealer.seal(plainLogin);
        hashing.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
        ASSERT_TRUE(hashing.back()->send("POST /BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(sealed.size()) +
                                         "\r\n\r\n" + sealed.toStdString()))
            << i;
    }
    // Once they have burnt a second of CPU, the administrator asks.
    ASSERT_TRUE(testserver::within(std::chrono::seconds(20), [&] { return testserver::cpuTicks(server.pid()) - before > 100; }));
    admin.channel->setTimeout(1000);
    const auto asked = Clock::now();
    EXPECT_NO_THROW(EXPECT_EQ(admin.lookup("select 1").toDouble(), 1.0));
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000));
}

// The body of the next whole reply on a connection (empty when none comes within the time).
std::string replyBody(RawConnection& conn, std::chrono::milliseconds within) {
    std::string got;
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        if (const auto end = got.find("\r\n\r\n"); end != std::string::npos) {
            const auto at = got.find("Content-Length: ");
            if (at != std::string::npos && at < end) {
                const std::size_t length = std::stoul(got.substr(at + 16));
                if (got.size() >= end + 4 + length) return got.substr(end + 4, length);
            }
        }
        pollfd p{conn.fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(conn.fd(), buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return {};
}

// "select charindex(needle + 'b', haystack)": a naive search, never found, of a needle of 2 * 10^n
// characters in a haystack of 2 * 10^h (n 4, h 6: minutes; n 3, h 5: a fraction of a second).
veltrane::services::TSqlArray charindexSearch(int n, int h) {
    std::string needle = "'aa'", haystack = "'aa'";
    for (int i = 0; i < n; ++i) needle = "replace(" + needle + ", 'a', 'aaaaaaaaaa')";
    for (int i = 0; i < h; ++i) haystack = "replace(" + haystack + ", 'a', 'aaaaaaaaaa')";
    veltrane::services::TSqlArray sqls;
    sqls.Add(QByteArray::fromStdString("select charindex(" + needle + " + 'b', " + haystack + ") as n"));
    return sqls;
}

// Sends RSVRService.SqlGetData of `sqls` once for each session given, each on a connection of its
// own from the address from(i) (nullptr: the loopback address), without waiting for the replies.
std::vector<std::unique_ptr<RawConnection>> sendGetData(int port, const veltrane::services::TSqlArray& sqls,
                                                        const std::vector<QUuid>& sessions, const std::function<const char*(int)>& from) {
    std::vector<std::unique_ptr<RawConnection>> calls;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        calls.push_back(std::make_unique<RawConnection>(port, from(static_cast<int>(i))));
        EXPECT_TRUE(calls.back()->send(getDataRequest(sessions[i], sqls))) << i;
    }
    return calls;
}

// Sixteen of the same session, or of two sessions in turn.
std::vector<QUuid> sixteen(const QUuid& first, const QUuid& second) {
    std::vector<QUuid> sessions;
    for (int i = 0; i < 16; ++i) sessions.push_back(i % 2 ? second : first);
    return sessions;
}
const char* otherAddresses(int i) { return i % 2 ? "127.0.0.2" : "127.0.0.3"; }

// The session's look-up is answered within a second.
void answeredWithinASecond(Client& session) {
    session.channel->setTimeout(1000);
    const auto asked = Clock::now();
    EXPECT_NO_THROW(EXPECT_EQ(session.lookup("select 1").toDouble(), 1.0));
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000));
}

// How many of the calls' replies (each awaited up to 30 s) are server exceptions whose text `holds`;
// a call without a reply fails the test.
int exceptionsWhere(const std::vector<std::unique_ptr<RawConnection>>& calls, const std::function<bool(const std::string&)>& holds) {
    veltrane::remoting::Envelope opener("A5F1C83E07B29D4618E3F0A7C5B6D219");
    int n = 0;
    for (const auto& call : calls) {
        const std::string body = replyBody(*call, std::chrono::seconds(30));
        if (body.empty()) ADD_FAILURE() << "a call got no reply";
        else if (holds(exceptionOf(opener.open(QByteArray::fromStdString(body))))) ++n;
    }
    return n;
}

// The server opens its connections to the database file as calls need them (each writing its
// company views, which takes a while on a machine whose cores are busy): sixteen calls of a fraction
// of a second at once, from two other addresses, leave sixteen open, as on a server that has served
// a while, so that a call timed afterwards does not wait for a connection being opened. The calls
// come from two sessions, each within its share of the workers.
void openSixteenDatabaseConnections(int port, const QUuid& first, const QUuid& second) {
    for (auto& call : sendGetData(port, charindexSearch(3, 5), sixteen(first, second), otherAddresses))
        ASSERT_FALSE(replyBody(*call, std::chrono::seconds(30)).empty());
}

// One session is served by at most half the workers at once (8 of 16), from however many addresses
// it calls: sixteen slow statements of one session, eight from each of two addresses (within each
// address's share), once took all sixteen workers and every other session waited for them. Now eight
// run, the other eight are refused at once, and another session is served meanwhile.
TEST(SessionShare, OneSessionHoldsAtMostHalfTheWorkersFromAnyAddresses) {
    testserver::ServerProcess server({}, "[Security]\r\nCallsPerUser=64\r\nStatementMs=4000\r\n");
    Client greedy(server.url());
    ASSERT_TRUE(greedy.logIn("Admin", "admin888"));
    Client other(server.url());
    ASSERT_TRUE(other.logIn("Admin", "admin888"));
    openSixteenDatabaseConnections(server.port(), greedy.message->clientId(), other.message->clientId());
    const long long before = testserver::cpuTicks(server.pid());
    // charindex of 20,001 characters in two million: minutes of naive search, stopped after 4 s.
    const auto slow = sendGetData(server.port(), charindexSearch(4, 6), sixteen(greedy.message->clientId(), greedy.message->clientId()),
                                  otherAddresses);
    // Once they have burnt a second of CPU, the other session asks.
    ASSERT_TRUE(testserver::within(std::chrono::seconds(20), [&] { return testserver::cpuTicks(server.pid()) - before > 100; }));
    answeredWithinASecond(other);
    EXPECT_EQ(exceptionsWhere(slow, [](const std::string& e) { return e == "服务器正忙：同一会话同时运行的请求过多，请稍后重试！"; }), 8);
}

// Many slow calls of two sessions from one address (an office behind one address) take that
// address's share of the workers (12 of 16) and more wait for it; another session of the
// same address once waited behind them all (the administrator's look-up held for seconds). A
// session with no call in the server takes the address's one place beyond its share.
TEST(AddressShare, AnotherSessionOfABusyAddressIsServedAtOnce) {
    testserver::ServerProcess server({}, "[Security]\r\nCallsPerUser=64\r\nStatementMs=4000\r\n");
    Client greedyA(server.url()), greedyB(server.url());
    ASSERT_TRUE(greedyA.logIn("Admin", "admin888"));
    ASSERT_TRUE(greedyB.logIn("Admin", "admin888"));
    Client other(server.url());
    ASSERT_TRUE(other.logIn("Admin", "admin888"));
    openSixteenDatabaseConnections(server.port(), greedyA.message->clientId(), greedyB.message->clientId());
    const long long before = testserver::cpuTicks(server.pid());
    // charindex of 20,001 characters in two million: minutes of naive search, stopped after 4 s.
    const auto slow = sendGetData(server.port(), charindexSearch(4, 6), sixteen(greedyA.message->clientId(), greedyB.message->clientId()),
                                  [](int) { return nullptr; });
    ASSERT_TRUE(testserver::within(std::chrono::seconds(20), [&] { return testserver::cpuTicks(server.pid()) - before > 100; }));
    answeredWithinASecond(other);
    // The slow calls are all answered (stopped at their time budget), none refused.
    EXPECT_EQ(exceptionsWhere(slow, [](const std::string& e) { return e.rfind("查询时间太长，服务器已经停止了这次查询", 0) == 0; }), 16);
}

// Every connection is served while a long call runs: 24 kept connections are open (more than the
// server's cores, so some share the thread that reads the long call's connection), the long call
// starts on a 25th, and then each of the 24 in turn asks a look-up, answered within a second. A
// connection read by a thread that serves a long call once waited for that call to end.
TEST(LongCall, TheOtherConnectionsAreServedWithinASecondEachMeanwhile) {
    testserver::ServerProcess server({}, "[Security]\r\nCallsPerUser=64\r\nStatementMs=4000\r\n");
    Client slow(server.url());
    ASSERT_TRUE(slow.logIn("Admin", "admin888"));
    Client quick(server.url());
    ASSERT_TRUE(quick.logIn("Admin", "admin888"));
    veltrane::services::TSqlArray one;
    one.Add("select 1 as n");
    // The look-up's database connection is open before anything is timed.
    {
        RawConnection warm(server.port());
        ASSERT_TRUE(warm.send(getDataRequest(quick.message->clientId(), one)));
        ASSERT_FALSE(replyBody(warm, std::chrono::seconds(30)).empty());
    }
    std::vector<std::unique_ptr<RawConnection>> kept;
    for (int i = 0; i < 24; ++i) {
        kept.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(kept.back()->connected()) << i;
    }
    const long long before = testserver::cpuTicks(server.pid());
    // charindex of 20,001 characters in two million: minutes of naive search, stopped after 4 s.
    const auto call = sendGetData(server.port(), charindexSearch(4, 6), {slow.message->clientId()}, [](int) { return nullptr; });
    ASSERT_TRUE(testserver::within(std::chrono::seconds(20), [&] { return testserver::cpuTicks(server.pid()) - before > 30; }));
    const auto started = Clock::now();
    for (int i = 0; i < 24; ++i) {
        const auto asked = Clock::now();
        ASSERT_TRUE(kept[i]->send(getDataRequest(quick.message->clientId(), one))) << i;
        EXPECT_FALSE(replyBody(*kept[i], std::chrono::seconds(10)).empty()) << i;
        EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000)) << i;
    }
    // The look-ups were all asked while the long call ran.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3000));
    EXPECT_EQ(exceptionsWhere(call, [](const std::string& e) { return e.rfind("查询时间太长，服务器已经停止了这次查询", 0) == 0; }), 1);
}

// The resident size of a process in bytes now (VmRSS).
std::int64_t residentNow(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// Replies being built and replies waiting for their readers draw on one room (MaxReplyMB, by default
// 256 MiB): 48 replies of 14 MB that nobody reads, eight from each of six sessions of one address,
// once took the server 1 GB above its base, twelve being built at once, each packet's block growing
// beside its compressed pieces, while only the finished ones were kept within the bound (48 of 7 MB,
// as here, 0.76 GB). The administrator's look-ups meanwhile are answered within a second each.
TEST(ReplyRoom, RepliesBeingBuiltAndWaitingStayWithinTheirBoundWhileTheAdministratorIsServed) {
    testserver::ServerProcess server({}, "[Security]\r\nCallsPerUser=64\r\nLaneWaitMs=120000\r\n");
    Client admin(server.url());
    ASSERT_TRUE(admin.logIn("Admin", "admin888"));
    std::vector<std::unique_ptr<Client>> sessions;
    std::vector<QUuid> ids;
    for (int i = 0; i < 6; ++i) {
        sessions.push_back(std::make_unique<Client>(server.url()));
        ASSERT_TRUE(sessions.back()->logIn("Admin", "admin888"));
        ids.push_back(sessions.back()->message->clientId());
    }
    // The server's own base: its database connections open, as on a server that has served a while.
    openSixteenDatabaseConnections(server.port(), ids[0], ids[1]);
    const std::int64_t base = residentNow(server.pid());
    // A packet of 13 MiB each before compression: 48 of them are more than the room holds.
    const int kReaders = 48;
    std::vector<std::unique_ptr<RawConnection>> readers;
    ASSERT_TRUE(askForLargeRepliesNobodyReads(server.port(), ids, kReaders, readers));
    auto answered = [&] {
        const std::string log = server.log();
        int n = 0;
        for (auto at = log.find("RSVRService.SqlGetData"); at != std::string::npos; at = log.find("RSVRService.SqlGetData", at + 1)) ++n;
        return n - 16;  // the calls that opened the database connections
    };
    // The administrator asks again and again (paced, not to crowd the replies' cores) while the
    // replies are built and wait.
    admin.channel->setTimeout(1000);
    std::chrono::duration<double> slowest{0};
    int lookups = 0, failed = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(240);
    while (answered() < kReaders && Clock::now() < deadline) {
        const auto asked = Clock::now();
        try {
            if (admin.lookup("select 1").toDouble() != 1.0) ++failed;
        } catch (const std::exception&) {
            ++failed;
        }
        slowest = std::max<std::chrono::duration<double>>(slowest, Clock::now() - asked);
        ++lookups;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::int64_t peak = peakResident(server.pid());
    const std::string log = server.log();
    const auto line = log.substr(log.rfind("RSVRService.SqlGetData"));
    std::printf("base %lld MiB, peak %lld MiB, %d look-ups, slowest %.3f s, %d answered, a reply: %s\n", static_cast<long long>(base >> 20),
                static_cast<long long>(peak >> 20), lookups, slowest.count(), answered(), line.substr(0, line.find('\n')).c_str());
    EXPECT_EQ(answered(), kReaders);
    EXPECT_EQ(failed, 0);
    EXPECT_LT(slowest, std::chrono::seconds(1));
    // The room is 256 MiB: replies being built (each reckoned at what one took the server while it
    // was built alone), replies waiting and the blocks kept for the next reply. 64 MiB more is what
    // the room does not reckon: the rows stepped and the pieces compressed on the pool beside the
    // packets, the working memory of the database connections and threads that are busy now, and
    // pages freed but not yet given back to the system.
    EXPECT_LT(peak - base, (std::int64_t(256) << 20) + (std::int64_t(64) << 20))
        << (peak >> 20) << " MiB at the peak, base " << (base >> 20);
}

// A stop drains: a call being served when the server is told to stop gets its whole reply (its
// statement stopped, as a server exception), not a broken connection, and the server ends at once.
TEST(Shutdown, ACallBeingServedGetsItsReplyBeforeTheServerEnds) {
    testserver::ServerProcess server({}, "[Security]\r\nStatementMs=600000\r\n");
    Client c(server.url());
    ASSERT_TRUE(c.logIn("Admin", "admin888"));
    // charindex of 20,001 characters in two million: minutes of naive search.
    std::string needle = "'aa'", haystack = "'aa'";
    for (int i = 0; i < 4; ++i) needle = "replace(" + needle + ", 'a', 'aaaaaaaaaa')";
    for (int i = 0; i < 6; ++i) haystack = "replace(" + haystack + ", 'a', 'aaaaaaaaaa')";
    std::string failure;
    std::thread call([&] {
        try {
            c.lookup(("select charindex(" + needle + " + 'b', " + haystack + ")").c_str());
            failure = "(answered)";
        } catch (const veltrane::remoting::ServerException& e) {
            failure = "server exception";
        } catch (const std::exception& e) {
            failure = std::string("broken: ") + e.what();
        }
    });
    const long long before = testserver::cpuTicks(server.pid());
    EXPECT_TRUE(testserver::within(std::chrono::milliseconds(10000), [&] { return testserver::cpuTicks(server.pid()) - before > 25; }));
    const pid_t pid = server.pid();
    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(testserver::within(std::chrono::milliseconds(5000), [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    call.join();
    EXPECT_EQ(failure, "server exception");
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
