#include "httpfront.h"

#include "reply_room.h"

#include "veltrane/os/block_cache.h"
#include "veltrane/os/workers.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

namespace veltrane::server {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
constexpr int kMaxHeaderLines = 100;
// A chunk's size line or a trailer is bounded like a header (maxHeaderBytes); a slice of the body
// given to the parser holds that many bytes and the line ends before and after it.
constexpr std::size_t kLineEnds = 4;
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr auto kSweepEvery = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(200));
constexpr auto kWorkerSendTime = std::chrono::seconds(1);   // a worker's longest part in sending one reply
constexpr int kWorkerSendStallMs = 50;                      // ... and its longest wait for the client to read
constexpr std::int64_t kSmallBody = std::int64_t(1) << 20;  // bodies up to this size never wait for room
// A thread that has sent a reply looks for the next event without sleeping for this long, while a
// core is left that no request is being served on (one thread at a time): a client that asks again
// at once finds it awake. Waking a thread that sleeps in epoll costs tens of microseconds on a
// virtual machine, as much as serving a small request.
constexpr auto kPollAfterReply = std::chrono::microseconds(200);

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 417:
            return "Expectation Failed";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The head of a reply, as the clients have always received it.
std::string replyHead(int status, const std::string& contentType, qsizetype length, bool close, int idleSeconds) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    if (close) head += "Connection: close\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    if (!close) head += "Keep-Alive: timeout=" + std::to_string(idleSeconds) + ", max=100000\r\n";
    head += "\r\n";
    return head;
}

// Sends what it can of head + body from `sent` on, without waiting. False when the connection failed.
bool sendSome(int fd, const std::string& head, const QByteArray& body, std::size_t& sent) {
    const std::size_t total = head.size() + static_cast<std::size_t>(body.size());
    while (sent < total) {
        iovec parts[2];
        int n = 0;
        if (sent < head.size()) {
            parts[n++] = {const_cast<char*>(head.data() + sent), head.size() - sent};
            if (!body.isEmpty()) parts[n++] = {const_cast<char*>(body.constData()), static_cast<std::size_t>(body.size())};
        } else {
            parts[n++] = {const_cast<char*>(body.constData() + (sent - head.size())), total - sent};
        }
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = static_cast<std::size_t>(n);
        const ssize_t w = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            sent += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
    return true;
}

// The connections of every front of the process (the main port and the upload page) draw on one
// budget of descriptors: the limit less a reserve for the database, its backups and the files.
constexpr int kReservedDescriptors = 128;
std::atomic<int> openConnections{0};
std::atomic<int> connectionBudget{1 << 20};

// A request's body as the handlers take it: Beast's parser appends the body's bytes (of a length or
// of chunks alike) to a QByteArray.
struct QByteArrayBody {
    using value_type = QByteArray;
    static std::uint64_t size(const value_type& body) { return static_cast<std::uint64_t>(body.size()); }
    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        // A declared length is a promise only: the body grows as its bytes come.
        void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
            if (length) body_.reserve(static_cast<qsizetype>(std::min<std::uint64_t>(*length, std::uint64_t(1) << 20)));
            ec = {};
        }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
            std::size_t n = 0;
            for (const auto b : beast::buffers_range_ref(buffers)) {
                body_.append(static_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
                n += b.size();
            }
            ec = {};
            return n;
        }
        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};
using RequestParser = http::request_parser<QByteArrayBody>;

}  // namespace

std::string percentDecoded(std::string_view s, bool plusIsBlank) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += plusIsBlank && s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

std::string listenFailure(const std::string& host, int port, int error) {
    const std::string where = host + ":" + std::to_string(port);
    if (error == EADDRINUSE) return where + ": the address is in use (another program, or another server, listens on that port).";
    if (error == EACCES) return where + ": permission denied.";
    if (error == EADDRNOTAVAIL) return where + ": the address is not one of this machine's.";
    return where + ": " + std::strerror(error) + ".";
}

struct HttpFront::Impl {
    enum class State { Idle, Header, Body, Working, Writing, Draining };

    struct Job {
        std::uint64_t id;
        int fd;
        HttpRequest req;
        bool keepAlive;
        std::string address;
        std::string caller;  // who sent it (callerOf), asked once while it waits at its address's share
        bool callerAsked = false;
        bool beyondShare = false;  // served in its address's one place beyond the share
    };
    struct Conn {
        int fd = -1;
        std::uint64_t id = 0;
        std::string address;
        std::string peer;
        State state = State::Idle;
        bool fresh = true;         // no request finished on it yet
        bool watched = false;      // in the epoll set
        std::uint32_t events = 0;  // what it was last armed for
        // Its reader works on it without connsMutex (see readTurn): no other thread touches it
        // meanwhile. An event that finds it busy is `missed` and armed again when the turn ends.
        bool busy = false;
        bool missed = false;
        std::optional<Job> ready;  // a request completed in the turn: it goes to `pending` once the turn ends
        Clock::time_point deadline;
        Clock::time_point since;              // when it began to wait for its client: the order of eviction
        beast::flat_buffer in;                // received bytes the parser has not taken yet
        std::optional<RequestParser> parser;  // the request being read
        // Beast's parser calls this with each chunk's size, before the chunk's bytes: the body takes
        // its room in the receiving room as it grows.
        std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> onChunk;
        bool noRoom = false;  // the receiving room refused the next chunk
        HttpRequest req;
        bool keepAlive = true;
        std::string head;
        QByteArray body;
        std::size_t sent = 0;
        bool closeAfter = false;
        bool refused = false;    // the reply is the front's own refusal
        std::int64_t holds = 0;  // bytes of the receiving room this request's body holds
        std::int64_t waits = 0;  // bytes of a reply its client has not taken yet, held here
    };
    struct Done {
        std::uint64_t id;
        std::string head;
        QByteArray body;
        std::size_t sent;
        bool closeAfter;
        bool failed;
    };

    HttpLimits limits;
    int workerCount;
    Handler handler;
    Log log;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    bool listening = false;  // the listening socket is in the epoll set
    std::string host;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> started{false};
    // The threads watch the connections, read, accept and keep the time limits in turn, and serve
    // the requests they complete (see threadMain).
    std::vector<std::thread> threads;
    std::mutex turnMutex;
    std::deque<Job> pending;                                 // complete requests no thread serves yet
    std::unordered_map<std::string, int> pendingPerAddress;  // of pending, by address
    std::atomic<int> queued{0};                              // pending's size, read without the lock
    int cores = 1;                                           // the cores the process may run on
    std::atomic<int> inService{0};                           // running, read without the lock
    std::atomic<bool> polling{false};                        // a thread polls after its reply (kPollAfterReply)
    int running = 0;                                         // requests being served (at most workerCount)
    // When the time limits are next checked (Clock's ticks): by the one thread that takes the turn.
    std::atomic<Clock::rep> nextSweep{0};

    // This guards the connections, but for one that is busy: its reader reads and parses its bytes
    // without the lock (readTurn). A serving thread takes it to hand its connection back.
    std::mutex connsMutex;
    // Workers waiting for connsMutex to hand a served connection back: the watchers let them go first,
    // so a connection that streams bytes without end cannot keep another's next request unread.
    std::atomic<int> workersWaiting{0};

    // Under connsMutex.
    std::unordered_map<std::uint64_t, std::unique_ptr<Conn>> conns;
    std::unordered_map<std::string, int> perAddress;
    std::uint64_t nextId = 2;
    std::mutex roomMutex;        // guards receiving (taken last, under no other lock of the front)
    std::int64_t receiving = 0;  // room held by large bodies being received
    std::int64_t waiting = 0;    // bytes of replies waiting for their clients to read them
    std::unordered_map<std::string, std::int64_t> waitingPerAddress;
    int dropper = 0;  // the room's way to drop a waiting reply of this front (see ReplyMaking)

    Impl(HttpLimits l, int w, Handler h, Log lg) : limits(l), workerCount(w), handler(std::move(h)), log(std::move(lg)) {}

    // ---------------------------------------------------------------- epoll bookkeeping
    // A connection is watched for one event at a time (EPOLLONESHOT): once it has fired, the connection
    // is armed again only where it waits for more, so a request that goes to be served costs no call
    // to take it out of the set, and its reply one call to arm it for the next request.
    void watch(Conn& c, std::uint32_t events) {
        epoll_event ev{};
        ev.events = events | EPOLLONESHOT;
        ev.data.u64 = c.id;
        c.events = events;
        if (::epoll_ctl(epollFd, c.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev) == 0) c.watched = true;
    }
    void unwatch(Conn& c) {
        if (c.watched) ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        c.watched = false;
    }
    void closeConn(std::uint64_t id) {
        auto it = conns.find(id);
        if (it == conns.end()) return;
        Conn& c = *it->second;
        unwatch(c);
        release(c);
        unwait(c);
        ::close(c.fd);
        --openConnections;
        if (--perAddress[c.address] <= 0) perAddress.erase(c.address);
        conns.erase(it);
    }
    // A large body takes room before its bytes come, so that bodies being received at once stay below
    // maxReceivingBytes; false when there is none (the request is refused with 503).
    bool hold(Conn& c, std::int64_t bodySize) {
        if (bodySize <= kSmallBody || bodySize <= c.holds) return true;
        std::lock_guard lock(roomMutex);
        if (receiving + (bodySize - c.holds) > limits.maxReceivingBytes) return false;
        receiving += bodySize - c.holds;
        c.holds = bodySize;
        return true;
    }
    void release(Conn& c) {
        if (c.holds == 0) return;
        std::lock_guard lock(roomMutex);
        receiving -= c.holds;
        c.holds = 0;
    }
    // A reply its client does not take at once waits here; the replies being made and waiting at
    // once stay within maxWaitingReplyBytes (see ReplyMaking): beyond it, the kept blocks go, then
    // the address that holds the most gives way, its reply that has waited longest is dropped and its
    // connection closed. A lone reply always waits.
    void await(Conn& c) {
        c.waits = static_cast<std::int64_t>(c.head.size()) + c.body.size();
        waiting += c.waits;
        waitingPerAddress[c.address] += c.waits;
        replyroom::addWaiting(c.waits);
        if (replyroom::inUse() > limits.maxWaitingReplyBytes && os::LargeBlocks::bytesKept() > 0) os::LargeBlocks::clear();
        while (replyroom::inUse() > limits.maxWaitingReplyBytes && dropOldestWaiting()) {
        }
    }
    // Drops the reply that has waited longest of the address whose replies hold the most; false
    // when none is dropped (a lone reply waits). Under connsMutex.
    bool dropOldestWaiting() {
        const std::string* most = nullptr;
        std::int64_t mostBytes = 0;
        for (const auto& [address, bytes] : waitingPerAddress)
            if (bytes > mostBytes) {
                most = &address;
                mostBytes = bytes;
            }
        Conn* oldest = nullptr;
        int writers = 0;
        for (auto& [id, other] : conns) {
            if (other->busy || other->waits == 0) continue;
            ++writers;
            if (most && other->address == *most && (!oldest || other->since < oldest->since)) oldest = other.get();
        }
        if (writers < 2 || !oldest) return false;
        log(oldest->peer + " - - HTTP reply dropped: " + std::to_string(replyroom::inUse() >> 20) +
            " MiB of replies are made or wait for their readers");
        closeConn(oldest->id);
        return true;
    }
    void unwait(Conn& c) {
        if (c.waits == 0) return;
        waiting -= c.waits;
        replyroom::removeWaiting(c.waits);
        if (auto it = waitingPerAddress.find(c.address); it != waitingPerAddress.end() && (it->second -= c.waits) <= 0)
            waitingPerAddress.erase(it);
        c.waits = 0;
    }
    void refuseBusy(Conn& c) { refuse(c, 503, "The server is receiving too many large requests at once; send it again shortly.\n"); }
    static bool waitingForClient(const Conn& c) {
        return c.state == State::Idle || c.state == State::Header || c.state == State::Body || c.state == State::Draining;
    }
    // Closes the connection (of `address`, or of any when empty) that has waited longest for its
    // client; false when every one is being served.
    bool evictOldest(const std::string& address) {
        Conn* oldest = nullptr;
        for (auto& [id, c] : conns) {
            if (c->busy || !waitingForClient(*c) || (!address.empty() && c->address != address)) continue;
            if (!oldest || c->since < oldest->since) oldest = c.get();
        }
        if (!oldest) return false;
        closeConn(oldest->id);
        return true;
    }

    // ---------------------------------------------------------------- accepting
    void acceptAll() {
        // The budget follows the descriptor limit, should it change while the server runs.
        if (rlimit files{};
            ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < static_cast<rlim_t>(1 << 20))
            connectionBudget = std::max(16, static_cast<int>(files.rlim_cur) - kReservedDescriptors);
        for (int round = 0; round < 256; ++round) {
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if ((errno == EMFILE || errno == ENFILE) && evictOldest({})) continue;
                if (errno == EMFILE || errno == ENFILE) pauseListening();
                return;
            }
            char text[INET6_ADDRSTRLEN] = "";
            int remotePort = 0;
            if (addr.ss_family == AF_INET) {
                const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
                ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
                remotePort = ntohs(a->sin_port);
            } else if (addr.ss_family == AF_INET6) {
                const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
                ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
                remotePort = ntohs(a->sin6_port);
            }
            const std::string address = text;
            if (perAddress[address] >= limits.maxConnectionsPerAddress && !evictOldest(address)) {
                ::close(fd);
                continue;
            }
            if ((static_cast<int>(conns.size()) >= limits.maxConnections || openConnections.load() >= connectionBudget.load()) &&
                !evictOldest({})) {
                ::close(fd);
                if (perAddress[address] == 0) perAddress.erase(address);
                continue;
            }
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            c->id = nextId++;
            c->address = address;
            c->peer = address + ":" + std::to_string(remotePort);
            c->since = Clock::now();
            c->deadline = c->since + std::chrono::seconds(limits.headerSeconds);
            c->onChunk = [this, conn = c.get()](std::uint64_t size, beast::string_view, beast::error_code& ec) {
                if (hold(*conn, static_cast<std::int64_t>(QByteArrayBody::size(conn->parser->get().body()) + size))) return;
                conn->noRoom = true;
                ec = boost::system::errc::make_error_code(boost::system::errc::no_buffer_space);
            };
            ++perAddress[address];
            ++openConnections;
            Conn& ref = *c;
            conns.emplace(c->id, std::move(c));
            watch(ref, EPOLLIN | EPOLLRDHUP);
        }
    }
    void pauseListening() {
        if (!listening) return;
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
        listening = false;
    }
    void resumeListening() {
        if (listening) return;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenId;
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev) == 0) listening = true;
    }

    // ---------------------------------------------------------------- reading
    // Answers the request on the connection with an error of the front and closes it once sent.
    // A connection's reader (busy) takes connsMutex for it; every other caller holds it already.
    void refuse(Conn& c, int status, const std::string& message) {
        if (!c.busy) {
            refuseHeld(c, status, message);
            return;
        }
        std::lock_guard lock(connsMutex);
        refuseHeld(c, status, message);
    }
    void refuseHeld(Conn& c, int status, const std::string& message) {
        log(c.peer + " " + (c.req.method.empty() ? "-" : c.req.method) + " " + (c.req.path.empty() ? "-" : c.req.path) + " HTTP " +
            std::to_string(status));
        c.body = QByteArray::fromStdString(message);
        c.head = replyHead(status, "text/plain; charset=utf-8", c.body.size(), true, limits.idleSeconds);
        c.sent = 0;
        c.closeAfter = true;
        c.refused = true;
        release(c);
        c.in.clear();
        c.in.shrink_to_fit();
        c.parser.reset();
        if (!sendSome(c.fd, c.head, c.body, c.sent)) {  // closed at the next sweep
            unwatch(c);
            c.state = State::Draining;
            c.deadline = Clock::now();
            return;
        }
        replyBegun(c);
    }
    // After a refusal: the write side closes, and what the client still sends is read and dropped for
    // a moment, so that the answer is not lost to a reset.
    void drain(Conn& c) {
        ::shutdown(c.fd, SHUT_WR);
        c.state = State::Draining;
        c.deadline = Clock::now() + kDrainTime;
        watch(c, EPOLLIN | EPOLLRDHUP);
    }

    // How a read turn ends, under connsMutex once the bytes are read.
    enum class TurnEnd { WaitForMore, Close, Leave };

    // One turn of reading a connection, without connsMutex: the connection is busy, so no other
    // thread touches it, and what else the turn needs (the receiving room, a refusal) takes its own
    // lock. A large body that grows, or a stream of tiny chunks, therefore keeps no other connection
    // waiting. A turn takes at most 1 MiB, so that no connection holds its reader.
    TurnEnd readTurn(Conn& c, std::vector<char>& buffer) {
        std::size_t taken = 0;
        while (taken < (std::size_t(1) << 20)) {
            const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) return TurnEnd::Close;  // the client closed, or the connection failed
            taken += static_cast<std::size_t>(n);
            if (c.state == State::Draining) continue;
            const auto got = static_cast<std::size_t>(n);
            if (c.in.size() == 0) {
                // The bytes go to the parser straight from the read; only what it leaves is kept.
                const std::size_t used = feed(c, buffer.data(), got);
                keep(c, buffer.data() + used, got - used);
            } else {
                keep(c, buffer.data(), got);
                feedKept(c);
            }
            if (c.state == State::Working || c.state == State::Writing) return TurnEnd::Leave;
        }
        return TurnEnd::WaitForMore;
    }

    // Under connsMutex: the connection is no longer busy. It is closed, watched for more of its
    // request, or left as the turn left it (a request to serve, a refusal being sent); an event that
    // came for it meanwhile is awaited again.
    void endTurn(Conn& c, TurnEnd end) {
        c.busy = false;
        const bool missed = std::exchange(c.missed, false);
        if (end == TurnEnd::Close) closeConn(c.id);
        else if (end == TurnEnd::WaitForMore) watch(c, EPOLLIN | EPOLLRDHUP);
        else if (missed && c.watched) watch(c, c.events);
    }

    void keep(Conn& c, const char* p, std::size_t n) {
        if (n == 0) return;
        const auto room = c.in.prepare(n);
        std::memcpy(room.data(), p, n);
        c.in.commit(n);
    }
    // Gives the parser the bytes kept from earlier reads.
    void feedKept(Conn& c) {
        const auto kept = c.in.data();
        const std::size_t used = feed(c, static_cast<const char*>(kept.data()), kept.size());
        c.in.consume(used);
        if (c.in.size() == 0) c.in.shrink_to_fit();  // an idle connection holds no buffer
    }

    // Gives Beast's parser what it takes of p[0, n): returns how many bytes were taken, all of them
    // when the request was refused. It stops after a complete request: the bytes behind it are the
    // next request's, read once this one is answered.
    std::size_t feed(Conn& c, const char* p, std::size_t n) {
        std::size_t used = 0;
        while (used < n) {
            if (c.state == State::Idle) {
                // Blank lines before a request are passed over, as HTTP asks of a server.
                while (used < n && (p[used] == '\r' || p[used] == '\n')) ++used;
                if (used == n) break;
                beginRequest(c);
            }
            if (c.state != State::Header && c.state != State::Body) break;
            // A chunked body is given to the parser a header's length at a time: Beast bounds the
            // header only, so a chunk's size line or the trailer it cannot finish within that many
            // bytes is too long, however its bytes came (in one read or in many).
            const bool sliced = c.state == State::Body && c.parser->chunked();
            const std::size_t slice = limits.maxHeaderBytes + kLineEnds;
            const std::size_t give = sliced ? std::min(n - used, slice) : n - used;
            beast::error_code ec;
            const std::size_t took = c.parser->put(boost::asio::const_buffer(p + used, give), ec);
            used += took;
            if (ec == http::error::need_more) {
                if (sliced && took == 0 && give == slice) {
                    refuse(c, 431,
                           "The request's chunk line or trailer is larger than " + std::to_string(limits.maxHeaderBytes) + " bytes.\n");
                    return n;
                }
                if (sliced && took > 0) continue;  // chunks taken: the rest of the bytes in the next slice
                break;
            }
            if (ec) {
                refuseUnreadable(c, ec);
                return n;
            }
            if (c.state == State::Header && c.parser->is_header_done() && !headerRead(c)) return n;
            if (c.parser->is_done()) {
                complete(c);
                break;
            }
            if (took == 0) break;
        }
        return used;
    }

    // A request's first byte has come.
    void beginRequest(Conn& c) {
        c.state = State::Header;
        c.since = Clock::now();
        if (!c.fresh) c.deadline = c.since + std::chrono::seconds(limits.headerSeconds);
        c.noRoom = false;
        c.parser.emplace();
        c.parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.maxHeaderBytes, UINT32_MAX)));
        c.parser->body_limit(static_cast<std::uint64_t>(limits.maxBodyBytes));
        c.parser->eager(false);  // the header alone first: it is checked before any of the body is taken
        c.parser->on_chunk_header(c.onChunk);
    }

    // The method, path and query of the request line, once the parser has read it.
    void takeRequestLine(Conn& c) {
        const auto& m = c.parser->get();
        if (m.method_string().empty()) return;
        c.req.method = std::string(m.method_string());
        const std::string_view target(m.target().data(), m.target().size());
        const std::size_t question = target.find('?');
        c.req.path = percentDecoded(target.substr(0, question));
        if (question != std::string_view::npos) c.req.query = std::string(target.substr(question + 1));
    }

    // The header has been read: its request line and fields are checked, and the body's room taken,
    // before any of the body. False when the request was refused.
    bool headerRead(Conn& c) {
        takeRequestLine(c);
        const auto& m = c.parser->get();
        if (m.target().empty() || m.target().front() != '/') {
            refuse(c, 400, "The request line cannot be read.\n");
            return false;
        }
        if (std::distance(m.begin(), m.end()) > kMaxHeaderLines) {
            refuse(c, 431, "The request has more than " + std::to_string(kMaxHeaderLines) + " header fields.\n");
            return false;
        }
        // The parser reads chunks when "chunked" ends the field and no body for another coding: only
        // "chunked" alone is served.
        if (const auto coding = m.find(http::field::transfer_encoding);
            coding != m.end() && (m.count(http::field::transfer_encoding) > 1 || !beast::iequals(coding->value(), "chunked"))) {
            refuse(c, 501,
                   "Transfer coding \"" + std::string(coding->value().substr(0, 40)) +
                       "\" is not served; send the body with a Content-Length or chunked.\n");
            return false;
        }
        bool expectContinue = false;
        if (const auto expect = m.find(http::field::expect); expect != m.end()) {
            if (!beast::iequals(expect->value(), "100-continue")) {
                refuse(c, 417, "Only the expectation 100-continue is met.\n");
                return false;
            }
            expectContinue = true;
        }
        c.req.contentType = std::string(m[http::field::content_type]);
        // HTTP/1.1 keeps the connection until the client says "Connection: close"; HTTP/1.0 closes it
        // after the reply unless the client asks for "Connection: keep-alive".
        c.keepAlive = c.parser->keep_alive();
        // A declared length above the body's limit was refused by the parser, before the body.
        if (!c.parser->chunked() && !hold(c, static_cast<std::int64_t>(c.parser->content_length().value_or(0)))) {
            refuseBusy(c);
            return false;
        }
        if (c.parser->is_done()) return true;  // no body
        if (expectContinue) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            (void)::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        c.state = State::Body;
        c.deadline = Clock::now() + std::chrono::seconds(limits.bodySeconds);
        c.parser->eager(true);
        return true;
    }

    // Answers a request the parser refused, with the status of what it found.
    void refuseUnreadable(Conn& c, const beast::error_code& ec) {
        takeRequestLine(c);
        if (c.noRoom) {
            refuseBusy(c);
            return;
        }
        const auto& m = c.parser->get();
        if (ec == http::error::header_limit)
            refuse(c, 431, "The request header is larger than " + std::to_string(limits.maxHeaderBytes) + " bytes.\n");
        else if (ec == http::error::body_limit)
            refuse(c, 413, "The request body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.\n");
        else if ((ec == http::error::bad_content_length && m.count(http::field::transfer_encoding) > 0) ||
                 (ec == http::error::bad_transfer_encoding && m.count(http::field::content_length) > 0))
            refuse(c, 400, "A request has either a Content-Length or a chunked body, not both.\n");
        else if (ec == http::error::bad_content_length) refuse(c, 400, "The Content-Length is not a length.\n");
        else if (ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension)
            refuse(c, 400, "A chunk of the body cannot be read.\n");
        else if (ec == http::error::bad_method || ec == http::error::bad_target || ec == http::error::bad_version)
            refuse(c, 400, "The request line cannot be read.\n");  // also a version other than HTTP/1.0 and 1.1
        else if (ec == http::error::bad_field || ec == http::error::bad_value || ec == http::error::bad_obs_fold ||
                 ec == http::error::bad_transfer_encoding)
            refuse(c, 400, "A header field cannot be read.\n");
        else refuse(c, 400, "The request cannot be read.\n");
    }

    // A whole request: it goes to a worker, and the connection is not read until it is answered.
    void complete(Conn& c) {
        c.state = State::Working;  // not armed: its event has fired
        release(c);
        c.req.body = std::move(c.parser->get().body());
        c.parser.reset();
        c.req.peer = c.peer;
        Job job{c.id, c.fd, std::move(c.req), c.keepAlive, c.address};
        c.req = HttpRequest{};
        if (c.busy) c.ready = std::move(job);  // queued once its reader is done with the connection
        else queue(std::move(job));
    }
    void queue(Job job) {
        // When most workers are taken the request may wait at its address's share: who sent it is
        // asked here, outside the lock, rather than while the others wait for it (servable()).
        if (callerOf && inService.load(std::memory_order_relaxed) >= workerShare()) {
            job.caller = callerOf(job.req);
            job.callerAsked = true;
        }
        std::lock_guard lock(turnMutex);
        ++pendingPerAddress[job.address];
        pending.push_back(std::move(job));
        queued.store(static_cast<int>(pending.size()), std::memory_order_release);
    }

    // ---------------------------------------------------------------- threads
    // One address is served by at most its share of the workers at once, so that the others always
    // find one free; its further requests wait in turn (under turnMutex), and a worker that comes
    // free takes the waiting request of the address with the fewest calls being served.
    // An address at its share has one place more, for a request of a caller with no call being
    // served (callerOf/callerIdle): one user's many calls from an office's address do not hold
    // another user of that address, and a worker still stays free for the other addresses.
    std::unordered_map<std::string, int> runningPerAddress;
    std::unordered_set<std::string> beyondShare;  // addresses whose place beyond the share is taken
    HttpFront::CallerOf callerOf;
    HttpFront::CallerIdle callerIdle;
    int workerShare() const { return workerCount <= 2 ? workerCount : workerCount - std::max(1, workerCount / 4); }
    std::deque<Job>::iterator servable() {
        if (running >= workerCount) return pending.end();
        // The request of the address with the fewest calls being served goes first (of an address,
        // the earliest): a flood of requests of other addresses that wait for one another's ends
        // does not hold the request of an address that has none being served.
        const int share = workerShare();
        auto chosen = pending.end();
        int fewest = share;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            auto r = runningPerAddress.find(it->address);
            const int serving = r == runningPerAddress.end() ? 0 : r->second;
            if (serving < fewest) {
                chosen = it;
                fewest = serving;
                // the first will do when it has none being served, or when only its address waits
                if (serving == 0 || pendingPerAddress.size() <= 1) break;
            }
        }
        if (chosen != pending.end()) {
            chosen->beyondShare = false;
            return chosen;
        }
        if (!callerOf || !callerIdle || running + 1 >= workerCount) return pending.end();
        // A caller with several requests waiting is one sending many (its calls may not have reached
        // the server yet, so it can still look idle there): the place is for a caller's lone request.
        bool any = false;
        for (Job& job : pending) {
            if (beyondShare.count(job.address)) continue;
            if (!job.callerAsked) {
                job.caller = callerOf(job.req);
                job.callerAsked = true;
            }
            any = any || !job.caller.empty();
        }
        if (!any) return pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->caller.empty() || beyondShare.count(it->address)) continue;
            const bool lone = std::none_of(pending.begin(), pending.end(), [&](const Job& other) {
                return &other != &*it && other.callerAsked && other.caller == it->caller;
            });
            if (lone && callerIdle(it->caller)) {
                it->beyondShare = true;
                return it;
            }
        }
        return pending.end();
    }
    bool canServe() { return servable() != pending.end(); }
    Job takeJob() {
        auto it = servable();
        Job job = std::move(*it);
        pending.erase(it);
        if (auto p = pendingPerAddress.find(job.address); p != pendingPerAddress.end() && --p->second <= 0) pendingPerAddress.erase(p);
        queued.store(static_cast<int>(pending.size()), std::memory_order_release);
        ++running;
        inService.fetch_add(1, std::memory_order_relaxed);
        ++runningPerAddress[job.address];
        if (job.beyondShare) beyondShare.insert(job.address);
        return job;
    }
    void jobDone(const Job& job) {
        --running;
        inService.fetch_sub(1, std::memory_order_relaxed);
        if (auto r = runningPerAddress.find(job.address); r != runningPerAddress.end() && --r->second <= 0) runningPerAddress.erase(r);
        if (job.beyondShare) beyondShare.erase(job.address);
    }

    // Every thread that serves nothing waits on the connections itself (epoll hands a ready
    // connection to one waiting thread, and a connection is armed for one event at a time), reads
    // what came and serves a request it completes at once: a request meets no other thread on its
    // way. A request that finds every worker place taken, or its address's share taken, waits in
    // `pending` for the first thread that finishes one; one thread more than the worker places keeps
    // reading while they are all taken.
    void threadMain() {
        epoll_event ev[1];
        std::vector<char> buffer(1 << 16);
        Clock::time_point pollUntil{};  // this thread's last reply and kPollAfterReply
        for (;;) {
            if (queued.load(std::memory_order_acquire) > 0) {
                std::unique_lock lock(turnMutex);
                while (!stopping.load() && canServe()) {
                    Job job = takeJob();
                    lock.unlock();
                    serve(job);
                    pollUntil = Clock::now() + kPollAfterReply;
                    lock.lock();
                    jobDone(job);
                }
            }
            if (stopping.load()) return;
            int n = 0;
            auto coreLeft = [this] { return inService.load(std::memory_order_relaxed) + 1 < cores; };
            if (Clock::now() < pollUntil && coreLeft() && !polling.exchange(true, std::memory_order_acq_rel)) {
                while ((n = ::epoll_wait(epollFd, ev, 1, 0)) == 0 && !stopping.load() && Clock::now() < pollUntil && coreLeft()) {
                }
                polling.store(false, std::memory_order_release);
            }
            if (n == 0) n = ::epoll_wait(epollFd, ev, 1, 200);
            if (stopping.load()) return;
            for (int i = 0; i < n; ++i) {
                // the event is taken under the lock, after any worker that waits to hand back; a
                // connection's bytes are read and parsed without it
                while (workersWaiting.load(std::memory_order_acquire) > 0) std::this_thread::yield();
                Conn* reading = nullptr;
                {
                    std::lock_guard lock(connsMutex);
                    reading = onEvent(ev[i].data.u64, ev[i].events);
                }
                if (!reading) continue;
                const TurnEnd end = readTurn(*reading, buffer);
                std::optional<Job> job;
                {
                    std::lock_guard lock(connsMutex);
                    job.swap(reading->ready);
                    endTurn(*reading, end);
                }
                if (job) queue(std::move(*job));
            }
            const auto now = Clock::now().time_since_epoch().count();
            auto due = nextSweep.load(std::memory_order_relaxed);
            if (now >= due && nextSweep.compare_exchange_strong(due, now + kSweepEvery.count())) {
                std::lock_guard lock(connsMutex);
                sweep();
            }
        }
    }

    void serve(Job& job) {
        {
            HttpResponse r;
            job.req.socket = job.fd;
            // A call in its address's place beyond the share does not hold the place waiting for room.
            ReplyMaking making(limits.maxWaitingReplyBytes, !job.beyondShare);
            try {
                r = handler(job.req);
            } catch (const std::exception&) {
                r = HttpResponse{500, {}, {}};
            }
            job.req = HttpRequest{};
            Done d{job.id,
                   replyHead(r.status, r.contentType, r.body.size(), !job.keepAlive, limits.idleSeconds),
                   std::move(r.body),
                   0,
                   !job.keepAlive,
                   false};
            // Replies leave from here while the client takes them briskly (a large one then goes out at
            // the pace of a blocking write); what a slow reader leaves, the watching threads send.
            d.failed = !sendSome(job.fd, d.head, d.body, d.sent);
            const std::size_t total = d.head.size() + static_cast<std::size_t>(d.body.size());
            const auto sendUntil = Clock::now() + kWorkerSendTime;
            while (!d.failed && d.sent < total && Clock::now() < sendUntil) {
                pollfd p{job.fd, POLLOUT, 0};
                if (::poll(&p, 1, kWorkerSendStallMs) <= 0) break;
                d.failed = !sendSome(job.fd, d.head, d.body, d.sent);
            }
            // The connection waits for its next request at once (no other thread is woken for it).
            workersWaiting.fetch_add(1, std::memory_order_acq_rel);
            std::lock_guard lock(connsMutex);
            workersWaiting.fetch_sub(1, std::memory_order_acq_rel);
            making.giveBack();  // what is left of the reply waits in its stead
            served(d);
        }
    }

    // A reply has been sent (or begun) by the thread that served it; under connsMutex.
    void served(Done& d) {
        auto it = conns.find(d.id);
        if (it == conns.end()) return;
        Conn& c = *it->second;
        if (d.failed) {
            closeConn(c.id);
            return;
        }
        c.head = std::move(d.head);
        c.body = std::move(d.body);
        c.sent = d.sent;
        c.closeAfter = d.closeAfter;
        replyBegun(c);
    }

    static bool unsent(const Conn& c) { return c.sent < c.head.size() + static_cast<std::size_t>(c.body.size()); }

    // The first part of a reply has been sent: the watcher sends the rest as the client takes it.
    void replyBegun(Conn& c) {
        c.since = Clock::now();
        if (unsent(c)) {
            c.state = State::Writing;
            c.deadline = c.since + std::chrono::seconds(limits.writeSeconds);
            watch(c, EPOLLOUT);
            if (!c.refused) await(c);
        } else {
            replied(c);
        }
    }

    void onWritable(Conn& c) {
        if (!sendSome(c.fd, c.head, c.body, c.sent)) {
            closeConn(c.id);
            return;
        }
        if (unsent(c)) {
            c.deadline = Clock::now() + std::chrono::seconds(limits.writeSeconds);
            watch(c, EPOLLOUT);
            return;
        }
        replied(c);
    }

    // A reply has gone out: the connection waits for the next request, or closes.
    void replied(Conn& c) {
        unwait(c);
        c.head.clear();
        replyroom::keepBlock(std::move(c.body), limits.maxWaitingReplyBytes);  // a large reply's block serves the next one
        c.sent = 0;
        if (c.closeAfter) {
            if (c.refused) {
                drain(c);
                return;
            }
            closeConn(c.id);
            return;
        }
        c.state = State::Idle;
        c.fresh = false;
        c.since = Clock::now();
        c.deadline = c.since + std::chrono::seconds(limits.idleSeconds);
        watch(c, EPOLLIN | EPOLLRDHUP);
        if (c.in.size() > 0) feedKept(c);
    }

    // ---------------------------------------------------------------- time limits
    void sweep() {
        const auto now = Clock::now();
        std::vector<std::uint64_t> expired;
        for (auto& [id, c] : conns)
            if (!c->busy && c->state != State::Working && c->deadline <= now) expired.push_back(id);
        for (std::uint64_t id : expired) {
            auto it = conns.find(id);
            if (it == conns.end()) continue;
            Conn& c = *it->second;
            if (c.state == State::Header)
                refuse(c, 408, "The request header did not arrive within " + std::to_string(limits.headerSeconds) + " s.\n");
            else if (c.state == State::Body)
                refuse(c, 408, "The request body did not arrive within " + std::to_string(limits.bodySeconds) + " s.\n");
            else closeConn(id);
        }
        resumeListening();
    }

    // One event of the connections (under connsMutex). The eventfd of stop() stays readable, so that
    // every thread sees it. A connection to read is returned busy: the caller reads it (readTurn)
    // without the lock.
    Conn* onEvent(std::uint64_t id, std::uint32_t ev) {
        if (id == kListenId) {
            acceptAll();
            return nullptr;
        }
        if (id == kWakeId) return nullptr;
        auto it = conns.find(id);
        if (it == conns.end()) return nullptr;
        Conn& c = *it->second;
        if (c.busy) {
            c.missed = true;
            return nullptr;
        }
        if (c.state == State::Writing) {
            if (ev & (EPOLLERR | EPOLLHUP)) closeConn(id);
            else onWritable(c);
            return nullptr;
        }
        if (c.state == State::Working) return nullptr;
        c.busy = true;
        return &c;
    }
};

HttpFront::HttpFront(HttpLimits limits, int workers, Handler handler, Log log)
    : d_(std::make_unique<Impl>(limits, std::max(1, workers), std::move(handler), std::move(log))) {}

HttpFront::~HttpFront() {
    stop();
    if (d_->listenFd >= 0) ::close(d_->listenFd);
    if (d_->epollFd >= 0) ::close(d_->epollFd);
    if (d_->wakeFd >= 0) ::close(d_->wakeFd);
}

int HttpFront::bind(const std::string& host, int port, const std::string& purpose) {
    Impl& d = *d_;
    if (d.listenFd >= 0) return d.port;
    const std::string cannotListen = "Cannot listen" + (purpose.empty() ? std::string() : " for " + purpose) + " on ";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw std::runtime_error(cannotListen + host + ":" + service + ": " + ::gai_strerror(rc) + ".");
    int error = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // SO_REUSEADDR lets a restarted server take its port while old connections linger; the port
        // is never shared with a second listener (no SO_REUSEPORT).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            d.listenFd = fd;
            break;
        }
        error = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (d.listenFd < 0) throw std::runtime_error(cannotListen + listenFailure(host, port, error));
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
    d.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    d.host = host;

    // Each connection is a descriptor: the soft limit rises to the hard one, and the cap stays below it.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < static_cast<rlim_t>(1 << 20)) {
            const int budget = std::max(16, static_cast<int>(files.rlim_cur) - kReservedDescriptors);
            connectionBudget = budget;
            d.limits.maxConnections = std::min(d.limits.maxConnections, budget);
        }
    }
    d.limits.maxReceivingBytes = std::max(d.limits.maxReceivingBytes, d.limits.maxBodyBytes);
    d.limits.maxConnectionsPerAddress = std::max(1, std::min(d.limits.maxConnectionsPerAddress, d.limits.maxConnections));
    return d.port;
}

void HttpFront::start() {
    Impl& d = *d_;
    if (d.started.load()) return;
    if (d.listenFd < 0) throw std::runtime_error("The HTTP front is not bound.");
    d.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    d.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.epollFd < 0 || d.wakeFd < 0) throw std::runtime_error(std::string("Cannot start the HTTP front: ") + std::strerror(errno));
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeId;
    ::epoll_ctl(d.epollFd, EPOLL_CTL_ADD, d.wakeFd, &wake);
    d.resumeListening();
    d.stopping = false;
    d.nextSweep = (Clock::now() + kSweepEvery).time_since_epoch().count();
    d.cores = os::coresAvailable();
    for (int i = 0; i <= d.workerCount; ++i) d.threads.emplace_back([&d] { d.threadMain(); });
    d.dropper = replyroom::addDropper([&d] {
        d.workersWaiting.fetch_add(1, std::memory_order_acq_rel);
        std::lock_guard lock(d.connsMutex);
        d.workersWaiting.fetch_sub(1, std::memory_order_acq_rel);
        return d.dropOldestWaiting();
    });
    d.started = true;
}

void HttpFront::stop() {
    Impl& d = *d_;
    if (!d.started.load()) return;
    replyroom::removeDropper(d.dropper);
    d.stopping = true;
    const std::uint64_t one = 1;
    (void)!::write(d.wakeFd, &one, sizeof one);
    for (std::thread& t : d.threads)
        if (t.joinable()) t.join();
    d.threads.clear();
    d.pending.clear();
    d.pendingPerAddress.clear();
    d.queued = 0;
    d.running = 0;
    d.inService = 0;
    d.runningPerAddress.clear();
    std::vector<std::uint64_t> ids;
    for (auto& [id, c] : d.conns) ids.push_back(id);
    for (std::uint64_t id : ids) d.closeConn(id);
    d.pauseListening();
    d.started = false;
}

bool HttpFront::running() const { return d_->started.load(); }

void HttpFront::setCallers(CallerOf of, CallerIdle idle) {
    d_->callerOf = std::move(of);
    d_->callerIdle = std::move(idle);
}

}  // namespace veltrane::server
