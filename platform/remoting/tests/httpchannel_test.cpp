// The HTTP channel against a small loopback server: what it sends, the envelope in both
// directions, time-outs without retry, HTTP errors, the busy flag, the hooks and the progress.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/httpchannel.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace veltrane::remoting;

namespace {

// A loopback HTTP server on a free port; the test sets the handler of POST /BIN.
class LoopServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // The handler runs on a thread of the server, not of the test, so whatever it captures by
    // reference must outlive this object and be safe to share between threads.
    explicit LoopServer(Handler handler) : handler_(std::move(handler)) {
        server_.Post("/BIN", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the handler runs, so a request that the handler is still holding back
            // is already included.
            ++requests;
            {
                // The lock covers only the copies and is released before the handler is called; a
                // handler that blocks does not keep the test from reading these strings.
                std::lock_guard lock(mutex);
                lastUserAgent = req.get_header_value("User-Agent");
                lastContentType = req.get_header_value("Content-Type");
                lastBody = req.body;
            }
            handler_(req, res);
        });
        // This callback takes the place of httplib's default socket options. TCP_NODELAY keeps
        // small writes from waiting for the acknowledgement of earlier ones.
        server_.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        });
        // Binding comes before the thread starts, so port_ is set without a race and url() can use
        // it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server is stopped, hence the thread. The loop below
        // waits until the server runs, so a test cannot call or stop it too early.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopServer() {
        // stop makes listen_after_bind return, and only then can join finish. Without the join,
        // destroying the running thread object would end the process. A handler that still blocks
        // holds up this destructor.
        server_.stop();
        thread_.join();
    }

    // Only POST /BIN has a handler; httplib answers other paths with 404.
    QString url(const char* path = "/BIN") const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }

    std::atomic<int> requests{0};
    // Guards the three strings below, which a server thread writes and the test reads.
    std::mutex mutex;
    std::string lastUserAgent, lastContentType, lastBody;

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// The length is passed along in both helpers, so zero bytes inside binary data do not cut it
// short.
QByteArray toBytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
std::string toStd(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }

// A server that opens the request with the send key and answers a reply message sealed with the
// receive key: the method name comes back as the service name, so the test sees the trip.
void answerSealed(const httplib::Request& req, httplib::Response& res) {
    // Default keys, the same as those of a channel on which setKeys was not called.
    const ChannelKeys keys;
    BinMessage m;
    m.decode(Envelope(keys.sendKey.toStdString()).open(toBytes(req.body)));
    const MessageNames names = m.readNames();
    // The value has to be read before startReply, which drops the request's body. The client id
    // decoded from the request stays in m and so goes back with the reply.
    const std::int32_t value = m.readInteger();
    m.startReply(names.method, names.service);
    m.writeInteger(value * 2);
    res.set_content(toStd(Envelope(keys.receiveKey.toStdString()).seal(m.encode())), "application/binary");
}

TEST(TROHttpChannel, DefaultsOfTheChannel) {
    TROHttpChannel c;
    EXPECT_EQ(c.targetUrl(), "http://127.0.0.1:10001/BIN");
    // Milliseconds, that is five minutes.
    EXPECT_EQ(c.timeout(), 300000);
    EXPECT_TRUE(c.encryption());
    EXPECT_EQ(c.keys().sendKey, "3B7E0A58C1F4962DE8A0B35C7F1D2A94");
    EXPECT_EQ(c.keys().receiveKey, "A5F1C83E07B29D4618E3F0A7C5B6D219");
    EXPECT_FALSE(c.busy());
}

TEST(TROHttpChannel, EncipheredCallCarriesContentTypeAndUserAgent) {
    LoopServer server(answerSealed);
    TROHttpChannel c;
    c.setTargetUrl(server.url());
    BinMessage m;
    const QUuid id = m.clientId();
    m.startRequest("RSVRLibrary", "RSVRService", "Twice");
    m.writeInteger(21);
    // One message makes the whole trip: the request is encoded and sent before decode replaces it
    // with the reply. The channel seals and opens the envelope, so m sees only plain messages.
    m.decode(c.dispatch(m.encode()));
    const MessageNames names = m.readReplyHeader();
    EXPECT_EQ(names.service, "Twice");
    // answerSealed doubles the 21 that was sent, which shows that the parameter was deciphered and
    // read correctly.
    EXPECT_EQ(m.readInteger(), 42);
    EXPECT_EQ(m.clientId(), id);  // the reply echoed it
    // The server's thread wrote these strings under the same mutex.
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.lastUserAgent, "RemObjects SDK");
    EXPECT_EQ(server.lastContentType, "application/binary");
    EXPECT_TRUE(Envelope::isSealed(toBytes(server.lastBody)));
}

TEST(TROHttpChannel, PlainChannelSeesAnEncipheredReplyAsEncryptionOnTheOtherSide) {
    LoopServer server([](const httplib::Request&, httplib::Response& res) {
        BinMessage m;
        m.startReply("S", "M");
        res.set_content(toStd(Envelope(ChannelKeys::kDefaultReceiveKey).seal(m.encode())), "application/binary");
    });
    TROHttpChannel c;
    c.setTargetUrl(server.url());
    c.setEncryption(false);
    BinMessage m;
    m.startRequest("", "S", "M");
    try {
        m.decode(c.dispatch(m.encode()));
        FAIL() << "no error";
    } catch (const InvalidBinaryHeaderError& e) {
        // The flag lets a caller tell a mismatch of the encryption settings from other bad headers
        // without comparing the text.
        EXPECT_TRUE(e.encrypted());
        EXPECT_STREQ(e.what(),
                     "Invalid binary header. It seems that encryption is active on the other side of the "
                     "communication, but not locally?");
    }
}

TEST(TROHttpChannel, EncipheringChannelTakesAPlainServerExceptionButNoOtherPlainReply) {
    // Atomic because the test changes it while the server's thread may read it. It is declared
    // before the server, so it is destroyed after the server's thread has ended.
    std::atomic<bool> exceptionReply{true};
    LoopServer server([&](const httplib::Request&, httplib::Response& res) {
        BinMessage m;
        if (exceptionReply) m.writeException("EROException", "The request could not be read.");
        else m.startReply("S", "M");
        res.set_content(toStd(m.encode()), "application/binary");
    });
    TROHttpChannel c;
    c.setTargetUrl(server.url());
    BinMessage m;
    m.startRequest("", "S", "M");
    // dispatch hands the plain exception reply through without throwing; the exception is raised
    // only when the reply header is read.
    m.decode(c.dispatch(m.encode()));
    EXPECT_THROW(m.readReplyHeader(), ServerException);

    exceptionReply = false;
    m.startRequest("", "S", "M");
    // An ordinary reply that is not sealed fails inside dispatch, so its content does not reach
    // the message.
    EXPECT_THROW(c.dispatch(m.encode()), EnvelopeError);
}

TEST(TROHttpChannel, ReplySealedWithAnotherKeyIsRefused) {
    LoopServer server([](const httplib::Request&, httplib::Response& res) {
        BinMessage m;
        m.startReply("S", "M");
        // Sealed properly, but with the key meant for requests. The two keys are not
        // interchangeable: a channel does not accept its own sending key on a reply.
        res.set_content(toStd(Envelope(ChannelKeys::kDefaultSendKey).seal(m.encode())), "application/binary");
    });
    TROHttpChannel c;
    c.setTargetUrl(server.url());
    BinMessage m;
    m.startRequest("", "S", "M");
    EXPECT_THROW(c.dispatch(m.encode()), EnvelopeError);
}

TEST(TROHttpChannel, HttpStatusOtherThan200Fails) {
    LoopServer server([](const httplib::Request&, httplib::Response& res) { res.status = 413; });
    TROHttpChannel c;
    c.setEncryption(false);
    c.setTargetUrl(server.url());
    try {
        // The channel does not look into the request, so any bytes will do when encryption is off.
        c.dispatch("x");
        FAIL() << "no error";
    } catch (const HttpStatusError& e) {
        EXPECT_EQ(e.status(), 413);
        // The status stays readable on the channel after the exception has been thrown.
        EXPECT_EQ(c.lastHttpStatus(), 413);
    }
    // No handler is registered for this path, so the error comes from httplib and not from the
    // test's handler.
    c.setTargetUrl(server.url("/nothing"));
    EXPECT_THROW(c.dispatch("x"), HttpStatusError);
}

TEST(TROHttpChannel, TimeOutFailsOnceWithoutRetryAndScopedTimeoutSetsItBack) {
    // The server answers only once the test lets it: late for every time-out of the client.
    std::promise<void> gate;
    // A shared future can be waited on by several handler calls, so a repeated request would be
    // held back and counted as well.
    const std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> answered{0};
    LoopServer server([open, &answered](const httplib::Request&, httplib::Response& res) {
        open.wait();
        res.set_content("late", "application/binary");
        ++answered;
    });
    // Opens the gate at the latest when the test is left, even by a failed check. It is declared
    // after the server and therefore destroyed first; otherwise the server's destructor would join
    // a thread still waiting at the gate. The done flag matters because a second set_value on the
    // promise would throw.
    struct Opened {
        std::promise<void>& gate;
        bool done = false;
        void now() {
            if (!done) gate.set_value();
            done = true;
        }
        ~Opened() { now(); }
    } opened{gate};
    TROHttpChannel c;
    c.setEncryption(false);
    c.setTargetUrl(server.url());
    c.setTimeout(5000);
    {
        // Holds for this block only; its end puts back the 5000 that was set before, also when a
        // call inside throws.
        ScopedTimeout shorter(c, 150);
        EXPECT_EQ(c.timeout(), 150);
        try {
            c.dispatch("x");
            FAIL() << "no time-out";
        } catch (const ChannelTimeoutError& e) {
            EXPECT_EQ(e.timeoutMs(), 150);
            EXPECT_NE(std::string(e.what()).find("connect"), std::string::npos);  // the client translates it
        }
    }
    EXPECT_EQ(c.timeout(), 5000);
    EXPECT_FALSE(c.busy());
    // every request the server got is answered: one, the client did not try again after its time-out
    opened.now();
    // The client has long given up, but the server still finishes its handler. Waiting for
    // answered to catch up with requests means that a retry would be seen as a count of two. The
    // deadline keeps a hanging server from blocking the test for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered.load() < server.requests.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(server.requests.load(), 1);
}

TEST(TROHttpChannel, NoServerIsAConnectError) {
    // A port that was free a moment ago and that nothing listens on.
    int port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which asks the system to choose a free one; getsockname then tells
        // which it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        // The system returns the port in network byte order. The socket was bound but did not
        // listen, and it is closed before the call, so a connection is refused.
        port = ntohs(addr.sin_port);
        ::close(fd);
    }
    TROHttpChannel c;
    c.setTimeout(5000);
    c.setTargetUrl(QString("http://127.0.0.1:%1/BIN").arg(port));
    try {
        c.dispatch("x");
        FAIL() << "no error";
    } catch (const ChannelError& e) {
        EXPECT_NE(std::string(e.what()).find("connect"), std::string::npos) << e.what();
    }
    // The busy flag must be cleared on the error path too, or the channel would refuse later
    // calls.
    EXPECT_FALSE(c.busy());
}

TEST(TROHttpChannel, HooksRunAroundTheCallAndASecondCallMeanwhileIsRefused) {
    LoopServer server([](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "x"); });
    TROHttpChannel c;
    c.setEncryption(false);
    c.setTargetUrl(server.url());
    int sends = 0, receives = 0;
    bool busyInHook = false;
    c.onSend = [&] {
        ++sends;
        busyInHook = c.busy();
        // The nested call is refused before it reaches the hooks or the network. That is why sends
        // stays at 1 and the server counts a single request; if the hook ran again, it would call
        // itself without end.
        EXPECT_THROW(c.dispatch("again"), ChannelBusyError);
    };
    c.onReceive = [&] { ++receives; };
    // The refused inner call leaves the outer one undisturbed: its request still goes out and the
    // echo comes back.
    EXPECT_EQ(c.dispatch("hello"), "hello");
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(receives, 1);
    EXPECT_TRUE(busyInHook);
    EXPECT_FALSE(c.busy());
    EXPECT_EQ(server.requests.load(), 1);
}

TEST(TROHttpChannel, ProgressReportsBothDirections) {
    LoopServer server([](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "x"); });
    TROHttpChannel c;
    c.setEncryption(false);
    c.setTargetUrl(server.url());
    std::int64_t sentTotal = 0, sentDone = 0, receivedDone = 0;
    c.onProgress = [&](const TransferProgress& p) {
        if (p.sending) {
            // Keeping the highest values makes the checks independent of how many reports arrive
            // and how large their steps are.
            sentTotal = std::max(sentTotal, p.total);
            sentDone = std::max(sentDone, p.done);
        } else {
            receivedDone = std::max(receivedDone, p.done);
        }
    };
    // 3 MiB, 3145728 bytes, which the server echoes, so the same size is expected in both
    // directions.
    const QByteArray big(3 << 20, 'b');
    EXPECT_EQ(c.dispatch(big).size(), big.size());
    EXPECT_EQ(sentTotal, big.size());
    EXPECT_EQ(sentDone, big.size());
    EXPECT_EQ(receivedDone, big.size());
}

TEST(TROHttpChannel, ALargeSealedReplyComesBackWhole) {
    // Tens of MiB: the reply's block is reserved from its announced length (and asked onto huge
    // pages), the envelope deciphered in slices while its tag is computed.
    QByteArray payload(9 * (1 << 20) + 13, Qt::Uninitialized);
    // Overwrites the uninitialised block completely with a repeatable pattern. The product passes
    // 2^31 long before the last index, so the index type has to be wider than 32 bits.
    for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 7919) >> 5);
    const std::string sealed = toStd(Envelope(ChannelKeys().receiveKey.toStdString()).seal(payload));
    std::string changed = sealed;
    // A single flipped bit in the middle of the envelope; its length and its start stay as they
    // were.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
    // Switched by the test while the server runs, hence atomic. The two strings do not change once
    // the server has started, so its thread reads them without a lock.
    std::atomic<bool> tamper{false};
    LoopServer server(
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(tamper ? changed : sealed, "application/binary"); });
    TROHttpChannel c;
    c.setTargetUrl(server.url());
    // The second call shows that the channel can take another large reply after the first one.
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(c.dispatch("request") == payload) << "call " << k;
    tamper = true;
    // Although the data is deciphered while the tag is still being computed, a wrong tag must end
    // in an exception and not in a returned payload.
    EXPECT_THROW(c.dispatch("request"), EnvelopeError);
}

TEST(TROHttpChannel, ReplyLargerThanTheLimitFails) {
    LoopServer server([](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(5000, 'r'), "x"); });
    TROHttpChannel c;
    c.setEncryption(false);
    c.setTargetUrl(server.url());
    // The limit is inclusive: 5000 bytes fail against 4096 and pass against 5000. The second call
    // also shows that the channel remains usable after the refusal.
    c.setMaxReplySize(4096);
    EXPECT_THROW(c.dispatch("x"), ChannelError);
    c.setMaxReplySize(5000);
    EXPECT_EQ(c.dispatch("x").size(), 5000);
}

TEST(TROHttpChannel, BadKeysAreRefusedAndTheOldOnesKept) {
    TROHttpChannel c;
    ChannelKeys bad;
    // Only one of the two keys is bad; the send key keeps its valid default, and the pair is
    // refused all the same.
    bad.receiveKey = "xyz";
    EXPECT_THROW(c.setKeys(bad), EnvelopeKeyError);
    EXPECT_EQ(c.keys().receiveKey, ChannelKeys().receiveKey);
}

}  // namespace
