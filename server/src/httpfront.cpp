#include "httpfront.h"

#include "reply_room.h"

#include "veltrane/os/block_cache.h"
#include "veltrane/os/workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

namespace veltrane::server {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;

using Clock = std::chrono::steady_clock;

namespace net = boost::asio;
using tcp = net::ip::tcp;

// The front's own limits (those a server sets are HttpLimits, in httpfront.h):
constexpr int kMaxHeaderLines = 100;  // header fields of one request
// A chunk's size line or a trailer is bounded like a header (maxHeaderBytes); a slice of the body
// given to the parser holds that many bytes and the line ends before and after it.
constexpr std::size_t kLineEnds = 4;
constexpr auto kDrainTime = std::chrono::seconds(2);        // reading what a refused client still sends; a reply's last moments at a stop
constexpr std::int64_t kSmallBody = std::int64_t(1) << 20;  // bodies up to this size never wait for room
constexpr std::size_t kReadBytes = 16384;                   // one read of a connection (a body's: kBodyReadBytes)
constexpr std::size_t kBodyReadBytes = 65536;
constexpr auto kAcceptAgain = std::chrono::milliseconds(200);  // accepting again once the descriptors ran out
constexpr auto kKeeperWait = std::chrono::milliseconds(50);    // a call on a context's thread before its other thread reads
// The connections of every front of the process (the main port and the upload page) draw on one
// budget of descriptors: the limit less a reserve for the database, its backups and the files.
constexpr int kReservedDescriptors = 128;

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
    enum class State { Idle, Header, Body, Working, Writing, Draining, Closed };

    // The connections of one address and its calls being served.
    struct Address {
        std::string text;
        int connections = 0;          // under registryMutex
        std::atomic<int> running{0};  // its calls being served
    };

    struct Conn;
    using ConnPtr = std::shared_ptr<Conn>;

    struct Job {
        ConnPtr conn;
        HttpRequest req;
        bool keepAlive;
        std::shared_ptr<Address> address;
        std::string caller;  // who sent it (callerOf), asked once while it waits at its address's share
        bool callerAsked = false;
        bool beyondShare = false;  // served in its address's one place beyond the share
    };

    // A connection is handled under its `turn`: by its context's threads, and by a worker that sends
    // its reply. Other threads reach it by posting to its context; what they read of it to choose one
    // to close is atomic or under registryMutex.
    struct Conn {
        Conn(tcp::socket socket, int ring) : stream(std::move(socket)), limit(stream.get_executor()), ring(ring) {}
        beast::tcp_stream stream;
        // The deadline of a header or body that takes more than one read: at its end the read is
        // cancelled and the request answered with 408 (the stream's own deadline would close the
        // connection without a word, as it does for an idle one).
        net::steady_timer limit;
        std::atomic<unsigned> limitRound{0};  // a wait of an earlier round is stale
        bool limitArmed = false;
        Clock::time_point limitFor;
        bool timedOut = false;
        const int ring;  // its context
        std::uint64_t id = 0;
        std::shared_ptr<Address> address;
        std::string peer;
        State state = State::Idle;
        bool fresh = true;  // no request finished on it yet
        Clock::time_point deadline;
        std::atomic<bool> forClient{true};  // waits for its client (Idle, Header, Body, Draining)
        std::atomic<Clock::rep> since{0};   // when it began to wait for its client: the order of eviction
        bool doomed = false;                // under registryMutex: chosen to be closed, no longer counted
        std::atomic<bool> evicted{false};   // closes once its reply is sent
        // Held by whatever handles the connection: its handlers on its context (which has two
        // threads), what other threads post there (a close), and a worker that sends its reply
        // and begins its next read itself. The call itself runs without it.
        std::mutex turn;
        std::int64_t waits = 0;  // under registryMutex: bytes of a reply its client has not taken yet
        bool awaited = false;    // the reply waits for its reader (await)
        beast::flat_buffer in;   // received bytes the parser has not taken yet
        std::optional<RequestParser> parser;
        // Beast's parser calls this with each chunk's size, before the chunk's bytes: the body takes
        // its room in the receiving room as it grows.
        std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> onChunk;
        bool noRoom = false;  // the receiving room refused the next chunk
        HttpRequest req;
        bool keepAlive = true;
        // The reply being sent: at most one per connection, as its next request is read once it is sent.
        std::string head;
        QByteArray body;
        std::size_t sent = 0;
        bool closeAfter = false;
        bool refused = false;    // the reply is the front's own refusal
        std::int64_t holds = 0;  // bytes of the receiving room this request's body holds
    };

    HttpLimits limits;
    int workerCount;
    Handler handler;
    Log log;
    int listenFd = -1;
    int family = AF_INET;
    std::string host;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> started{false};

    // The connections' contexts, one a core, each run by two threads, and the listener's.
    // A context's thread reads its connections and serves one call at a time as it comes; its other
    // thread sleeps until the keepers' watch wakes it, when the call has lasted kKeeperWait and the
    // context holds other connections: that thread then reads them meanwhile. The calls that find the
    // context serving, or no place free, go to the workers.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    struct Ring {
        std::atomic<bool> serving{false};
        std::atomic<Clock::rep> since{0};
        std::atomic<bool> kicked{false};
    };
    std::vector<std::unique_ptr<Ring>> rings;
    std::thread keeper;
    std::mutex keeperMutex;
    std::condition_variable keeperCv;
    std::unique_ptr<net::io_context> listener;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep;
    std::vector<std::thread> threads;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> acceptTimer;
    std::atomic<bool> acceptPaused{false};

    // Calls waiting for a place (under turnMutex), and the places taken.
    std::mutex turnMutex;
    std::condition_variable placesFree;                      // stop() waits for the calls being served
    std::deque<Job> pending;                                 // complete requests no thread serves yet
    std::unordered_map<std::string, int> pendingPerAddress;  // of pending, by address
    std::atomic<int> queued{0};                              // pending's size, read without the lock
    std::atomic<int> inService{0};                           // calls being served (at most workerCount)
    std::condition_variable workToDo;                        // a call waits that a worker may serve
    std::vector<std::thread> workers;

    // The connections, by address and in all (under registryMutex).
    std::mutex registryMutex;
    std::unordered_map<std::uint64_t, ConnPtr> conns;
    std::unordered_map<std::string, std::shared_ptr<Address>> addresses;
    std::vector<int> held;  // connections of each context
    int counted = 0;        // connections not doomed
    std::uint64_t nextId = 1;
    std::unordered_map<std::string, std::int64_t> waitingPerAddress;

    std::mutex roomMutex;        // guards receiving (taken under no other lock of the front)
    std::int64_t receiving = 0;  // room held by large bodies being received
    int dropper = 0;             // the room's way to drop a waiting reply of this front (see ReplyMaking)

    Impl(HttpLimits l, int w, Handler h, Log lg) : limits(l), workerCount(w), handler(std::move(h)), log(std::move(lg)) {}

    static bool waitsForClient(State s) { return s == State::Idle || s == State::Header || s == State::Body || s == State::Draining; }
    static void setState(Conn& c, State s) {
        c.state = s;
        c.forClient.store(waitsForClient(s), std::memory_order_relaxed);
    }
    static void setSince(Conn& c, Clock::time_point t) { c.since.store(t.time_since_epoch().count(), std::memory_order_relaxed); }

    // ---------------------------------------------------------------- the rooms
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
        std::lock_guard lock(registryMutex);
        c.waits = static_cast<std::int64_t>(c.head.size()) + c.body.size();  // the whole block stays until it is sent
        waitingPerAddress[c.address->text] += c.waits;
        replyroom::addWaiting(c.waits);
        if (replyroom::inUse() > limits.maxWaitingReplyBytes && os::LargeBlocks::bytesKept() > 0) os::LargeBlocks::clear();
        while (replyroom::inUse() > limits.maxWaitingReplyBytes && dropOldestWaiting()) {
        }
    }
    // Drops the reply that has waited longest of the address whose replies hold the most; false
    // when none is dropped (a lone reply waits). Under registryMutex.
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
            if (other->doomed || other->waits == 0) continue;
            ++writers;
            if (most && other->address->text == *most && (!oldest || other->since.load() < oldest->since.load())) oldest = other.get();
        }
        if (writers < 2 || !oldest) return false;
        log(oldest->peer + " - - HTTP reply dropped: " + std::to_string(replyroom::inUse() >> 20) +
            " MiB of replies are made or wait for their readers");
        unwait(*oldest);
        doom(*oldest, true);
        return true;
    }
    // Under registryMutex.
    void unwait(Conn& c) {
        if (c.waits == 0) return;
        replyroom::removeWaiting(c.waits);
        if (auto it = waitingPerAddress.find(c.address->text); it != waitingPerAddress.end() && (it->second -= c.waits) <= 0)
            waitingPerAddress.erase(it);
        c.waits = 0;
    }

    // ---------------------------------------------------------------- the connections' count
    // Under registryMutex: the connection no longer counts, and closes on its executor: at once when
    // its waiting reply is dropped, else after the reply it is sending or making, if any.
    void doom(Conn& c, bool dropReply = false) {
        uncount(c);
        auto it = conns.find(c.id);
        if (it == conns.end()) return;
        net::post(c.stream.get_executor(), [this, conn = it->second, dropReply] {
            std::lock_guard turn(conn->turn);
            if (conn->state == State::Closed) return;
            conn->evicted = true;
            if (conn->state == State::Working) return;  // closes once its reply is sent
            if (conn->state == State::Writing && !dropReply) conn->closeAfter = true;
            else closeConn(conn);
        });
    }
    void uncount(Conn& c) {
        if (c.doomed) return;
        c.doomed = true;
        --counted;
        if (--c.address->connections <= 0) addresses.erase(c.address->text);
    }
    // Closes the connection (of `address`, or of any when null) that has waited longest for its
    // client; false when every one is being served. Under registryMutex.
    bool evictOldest(const std::string* address) {
        Conn* oldest = nullptr;
        for (auto& [id, c] : conns) {
            if (c->doomed || !c->forClient.load(std::memory_order_relaxed) || (address && c->address->text != *address)) continue;
            if (!oldest || c->since.load(std::memory_order_relaxed) < oldest->since.load(std::memory_order_relaxed)) oldest = c.get();
        }
        if (!oldest) return false;
        doom(*oldest);
        return true;
    }
    // On the connection's executor.
    void closeConn(const ConnPtr& c) {
        if (c->state == State::Closed) return;
        setState(*c, State::Closed);
        ++c->limitRound;
        if (std::exchange(c->limitArmed, false)) c->limit.cancel();
        release(*c);
        c->stream.close();
        c->parser.reset();
        --openConnections;
        {
            std::lock_guard lock(registryMutex);
            unwait(*c);
            uncount(*c);
            conns.erase(c->id);
            --held[static_cast<std::size_t>(c->ring)];
        }
        if (acceptPaused.load()) net::post(*listener, [this] { acceptAgain(); });
    }

    // ---------------------------------------------------------------- accepting
    void acceptNext() {
        if (stopping.load()) return;
        acceptor->async_accept([this](const beast::error_code& ec, tcp::socket socket) { accepted(ec, std::move(socket)); });
    }
    // A new connection goes to the context that holds the fewest of those serving no call, else of
    // all: it is read at once, not behind a call that may last.
    tcp::socket placed(tcp::socket socket, int& ring) {
        {
            std::lock_guard lock(registryMutex);
            auto busier = [this](std::size_t k) { return std::pair(rings[k]->serving.load(std::memory_order_acquire), held[k]); };
            std::size_t chosen = 0;
            for (std::size_t k = 1; k < rings.size(); ++k)
                if (busier(k) < busier(chosen)) chosen = k;
            ring = static_cast<int>(chosen);
        }
        beast::error_code ec;
        const auto protocol = socket.local_endpoint(ec).protocol();
        const auto fd = socket.release(ec);
        tcp::socket moved(contexts[static_cast<std::size_t>(ring)]->get_executor());
        if (!ec) moved.assign(protocol, fd, ec);
        if (ec) ::close(fd);
        return moved;
    }
    void acceptAgain() {
        if (acceptPaused.exchange(false) && !stopping.load()) acceptNext();
    }
    void accepted(const beast::error_code& ec, tcp::socket socket) {
        if (stopping.load() || ec == net::error::operation_aborted) return;
        if (ec == net::error::no_descriptors || ec.value() == ENFILE) {
            // Out of descriptors: the connection that has waited longest makes room, and the listener
            // waits for a close (or a moment) before it takes the next.
            {
                std::lock_guard lock(registryMutex);
                evictOldest(nullptr);
            }
            acceptPaused = true;
            acceptTimer->expires_after(kAcceptAgain);
            acceptTimer->async_wait([this](const beast::error_code& e) {
                if (!e) acceptAgain();
            });
            return;
        }
        if (!ec) {
            int ring = 0;
            tcp::socket moved = placed(std::move(socket), ring);
            if (moved.is_open()) admit(std::move(moved), ring);
        }
        acceptNext();
    }
    void admit(tcp::socket socket, int ring) {
        // The budget follows the descriptor limit, should it change while the server runs.
        if (rlimit files{};
            ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < static_cast<rlim_t>(1 << 20))
            connectionBudget = std::max(16, static_cast<int>(files.rlim_cur) - kReservedDescriptors);
        beast::error_code ec;
        const tcp::endpoint remote = socket.remote_endpoint(ec);
        if (ec) return;
        const std::string address = remote.address().to_string();
        socket.set_option(tcp::no_delay(true), ec);
        socket.non_blocking(true, ec);  // a reply's first bytes are written at once, without waiting
        auto c = std::make_shared<Conn>(std::move(socket), ring);
        {
            std::lock_guard lock(registryMutex);
            auto& slot = addresses[address];
            if (!slot) {
                slot = std::make_shared<Address>();
                slot->text = address;
            }
            const std::shared_ptr<Address> a = slot;
            // Room at its address, then in all: else the new connection is closed at once.
            const bool room = (a->connections < limits.maxConnectionsPerAddress || evictOldest(&address)) &&
                              ((counted < limits.maxConnections && openConnections.load() < connectionBudget.load()) ||
                               evictOldest(nullptr));
            if (!room) {
                if (a->connections == 0) addresses.erase(address);
                return;
            }
            ++a->connections;
            ++counted;
            ++held[static_cast<std::size_t>(ring)];
            c->address = a;
            c->id = nextId++;
            conns.emplace(c->id, c);
        }
        ++openConnections;
        c->peer = address + ":" + std::to_string(remote.port());
        const auto now = Clock::now();
        setSince(*c, now);
        c->deadline = now + std::chrono::seconds(limits.headerSeconds);
        c->onChunk = [this, conn = c.get()](std::uint64_t size, beast::string_view, beast::error_code& e) {
            if (hold(*conn, static_cast<std::int64_t>(QByteArrayBody::size(conn->parser->get().body()) + size))) return;
            conn->noRoom = true;
            e = boost::system::errc::make_error_code(boost::system::errc::no_buffer_space);
        };
        net::post(c->stream.get_executor(), [this, c] {
            std::lock_guard turn(c->turn);
            readMore(c);
        });
    }

    // ---------------------------------------------------------------- reading
    // Waits for the connection's next bytes: an idle connection (or one drained after a refusal) within
    // its deadline, closed at its end by the stream; a header or body with the 408 of its limit.
    void readMore(const ConnPtr& c) {
        if (c->state == State::Idle || c->state == State::Draining) {
            c->stream.expires_at(c->deadline);
        } else {
            c->stream.expires_never();
            armLimit(c);
        }
        const auto room = c->in.prepare(c->state == State::Body ? kBodyReadBytes : kReadBytes);
        c->stream.async_read_some(room, [this, c](const beast::error_code& ec, std::size_t n) { onRead(c, ec, n); });
    }
    void armLimit(const ConnPtr& c) {
        if (c->limitArmed && c->limitFor == c->deadline) return;
        c->limitArmed = true;
        c->limitFor = c->deadline;
        const unsigned round = ++c->limitRound;
        c->limit.expires_at(c->deadline);  // a wait for an earlier deadline ends, stale
        c->limit.async_wait([this, c, round](const beast::error_code& ec) {
            if (round != c->limitRound) return;
            std::lock_guard turn(c->turn);
            if (round != c->limitRound) return;
            c->limitArmed = false;
            if (ec || (c->state != State::Header && c->state != State::Body)) return;
            c->timedOut = true;  // the read pending ends, and with it the request
            beast::error_code ignored;
            c->stream.socket().cancel(ignored);
        });
    }
    void onRead(const ConnPtr& c, const beast::error_code& ec, std::size_t n) {
        std::lock_guard turn(c->turn);
        if (c->state == State::Closed) return;
        if (ec) {
            const bool late = std::exchange(c->timedOut, false);
            if (late && c->state == State::Header)
                refuse(*c, 408, "The request header did not arrive within " + std::to_string(limits.headerSeconds) + " s.\n");
            else if (late && c->state == State::Body)
                refuse(*c, 408, "The request body did not arrive within " + std::to_string(limits.bodySeconds) + " s.\n");
            else {
                closeConn(c);  // the client closed, the connection failed, or it stayed idle
                return;
            }
            proceed(c);
            return;
        }
        c->timedOut = false;
        c->in.commit(n);
        if (c->state == State::Draining) c->in.clear();
        else feedKept(*c);
        proceed(c);
    }
    // What the connection does next, after its bytes were taken or a reply prepared.
    void proceed(const ConnPtr& c) {
        switch (c->state) {
            case State::Idle:
            case State::Header:
            case State::Body:
            case State::Draining:
                readMore(c);
                break;
            case State::Working:
                dispatch(c);
                break;
            case State::Writing:
                sendReply(c);
                break;
            case State::Closed:
                break;
        }
    }

    // Gives the parser the bytes kept from earlier reads.
    void feedKept(Conn& c) {
        const auto kept = c.in.data();
        const std::size_t used = feed(c, static_cast<const char*>(kept.data()), kept.size());
        c.in.consume(used);
        if (c.in.size() == 0 && c.in.capacity() > kReadBytes) c.in.shrink_to_fit();  // a large body's buffer goes with it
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
        setState(c, State::Header);
        const auto now = Clock::now();
        setSince(c, now);
        if (!c.fresh) c.deadline = now + std::chrono::seconds(limits.headerSeconds);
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
            beast::error_code ignored;
            c.stream.socket().write_some(net::buffer(kContinue, sizeof kContinue - 1), ignored);
        }
        setState(c, State::Body);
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
    void refuseBusy(Conn& c) { refuse(c, 503, "The server is receiving too many large requests at once; send it again shortly.\n"); }

    // The front's own answer to the request, sent next (proceed); the connection closes once it is.
    void refuse(Conn& c, int status, const std::string& message) {
        log(c.peer + " " + (c.req.method.empty() ? "-" : c.req.method) + " " + (c.req.path.empty() ? "-" : c.req.path) + " HTTP " +
            std::to_string(status));
        c.body = QByteArray::fromStdString(message);
        c.head = replyHead(status, "text/plain; charset=utf-8", c.body.size(), true, limits.idleSeconds);
        c.sent = 0;
        c.closeAfter = true;
        c.refused = true;
        release(c);
        c.in.clear();
        c.parser.reset();
        c.req = HttpRequest{};
        setState(c, State::Writing);
    }
    // After a refusal: the write side closes, and what the client still sends is read and dropped for
    // a moment, so that the answer is not lost to a reset.
    void drain(const ConnPtr& c) {
        beast::error_code ignored;
        c->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        setState(*c, State::Draining);
        c->deadline = Clock::now() + kDrainTime;
        readMore(c);
    }

    // A whole request: it is served, and the connection is not read until it is answered.
    void complete(Conn& c) {
        if (std::exchange(c.limitArmed, false)) {
            ++c.limitRound;
            c.limit.cancel();
        }
        setState(c, State::Working);
        release(c);
        c.req.body = std::move(c.parser->get().body());
        c.parser.reset();
        c.req.peer = c.peer;
    }

    // ---------------------------------------------------------------- serving
    // A call is served at once on the thread that read it while a place is free, none waits and its
    // context serves no other call (its other thread takes over its connections should the call
    // last, see watchKeepers): a request meets no other thread on its way. Otherwise the call waits
    // in `pending` for a worker, which sends its reply.
    void dispatch(const ConnPtr& c) {
        Job job{c, std::move(c->req), c->keepAlive, c->address, {}, false, false};
        c->req = HttpRequest{};
        if (queued.load(std::memory_order_acquire) == 0 && placeAtOnce(*c)) {
            serveHere(job);
            return;
        }
        queue(std::move(job));
    }
    // A place within the address's share, without the turns' lock: the calls being served stay below
    // the share, so the address's do too.
    bool placeAtOnce(Conn& c) {
        if (stopping.load(std::memory_order_relaxed)) return false;
        Ring& ring = *rings[static_cast<std::size_t>(c.ring)];
        if (ring.serving.exchange(true, std::memory_order_acq_rel)) return false;
        if (inService.fetch_add(1, std::memory_order_acq_rel) >= workerShare()) {
            inService.fetch_sub(1, std::memory_order_acq_rel);
            ring.serving.store(false, std::memory_order_release);
            return false;
        }
        ring.kicked.store(false, std::memory_order_relaxed);
        ring.since.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        c.address->running.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    HttpResponse respond(Job& job) {
        HttpResponse r;
        job.req.socket = job.conn->stream.socket().native_handle();
        try {
            r = handler(job.req);
        } catch (...) {
            r = HttpResponse{500, {}, {}};
        }
        job.req = HttpRequest{};
        return r;
    }
    // On the connection's executor, holding its turn (let go while the handler runs: a close posted
    // meanwhile finds it being served): the reply is made and its sending begun here.
    void serveHere(Job& job) {
        const ConnPtr& c = job.conn;
        {
            ReplyMaking making(limits.maxWaitingReplyBytes);
            HttpResponse r;
            c->turn.unlock();
            {
                struct Again {
                    std::mutex& turn;
                    ~Again() { turn.lock(); }
                } again{c->turn};
                r = respond(job);
            }
            if (c->state == State::Working) prepareReply(*c, r, job.keepAlive);
            making.giveBack();  // what is left of the reply waits in its stead
        }
        rings[static_cast<std::size_t>(c->ring)]->serving.store(false, std::memory_order_release);
        job.address->running.fetch_sub(1, std::memory_order_relaxed);
        inService.fetch_sub(1, std::memory_order_acq_rel);
        if (stopping.load() || queued.load(std::memory_order_acquire) > 0) {
            // a worker waits for the place, or stop() for the calls to end
            std::lock_guard lock(turnMutex);
            workToDo.notify_one();
            placesFree.notify_all();
        }
        if (c->state == State::Writing) sendReply(c);
    }
    void prepareReply(Conn& c, HttpResponse& r, bool keepAlive) {
        c.closeAfter = !keepAlive || c.evicted || stopping.load();
        c.head = replyHead(r.status, r.contentType, r.body.size(), c.closeAfter, limits.idleSeconds);
        c.body = std::move(r.body);
        c.sent = 0;
        c.refused = false;
        setState(c, State::Writing);
    }

    void queue(Job job) {
        // When most workers are taken the request may wait at its address's share: who sent it is
        // asked here, outside the lock, rather than while the others wait for it (servable()).
        if (callerOf && inService.load(std::memory_order_relaxed) >= workerShare()) {
            job.caller = callerOf(job.req);
            job.callerAsked = true;
        }
        std::lock_guard lock(turnMutex);
        // A worker is woken while a place is free for the call, within its address's share or in
        // the place beyond it; else the next to free one takes it.
        const int running = inService.load(std::memory_order_acquire);
        const bool placeFree = running < workerCount && (job.address->running.load(std::memory_order_relaxed) < workerShare() ||
                                                         (callerOf && running + 1 < workerCount && !beyondShare.count(job.address->text)));
        ++pendingPerAddress[job.address->text];
        pending.push_back(std::move(job));
        queued.store(static_cast<int>(pending.size()), std::memory_order_release);
        if (placeFree) workToDo.notify_one();
    }
    // A worker serves the calls that wait, one after another while it finds one servable.
    void workerMain() {
        std::unique_lock lock(turnMutex);
        for (;;) {
            workToDo.wait(lock, [this] { return stopping.load() || canServe(); });
            if (stopping.load()) return;
            Job job = takeJob();
            lock.unlock();
            {
                // A call in its address's place beyond the share does not hold the place waiting for room.
                ReplyMaking making(limits.maxWaitingReplyBytes, !job.beyondShare);
                HttpResponse r = respond(job);
                // The connection waits for this reply; what runs of it on its context meanwhile (a
                // close) takes its turn too: its reply is sent from here, and its next read begun.
                std::lock_guard turn(job.conn->turn);
                if (job.conn->state == State::Working) {
                    prepareReply(*job.conn, r, job.keepAlive);
                    making.giveBack();
                    sendReply(job.conn);
                }
            }
            lock.lock();
            job.address->running.fetch_sub(1, std::memory_order_relaxed);
            inService.fetch_sub(1, std::memory_order_acq_rel);
            if (job.beyondShare) beyondShare.erase(job.address->text);
            if (stopping.load()) placesFree.notify_all();
        }
    }

    // One address is served by at most its share of the workers at once, so that the others always
    // find one free; its further requests wait in turn (under turnMutex), and a worker that comes
    // free takes the waiting request of the address with the fewest calls being served.
    // An address at its share has one place more, for a request of a caller with no call being
    // served (callerOf/callerIdle): one user's many calls from an office's address do not hold
    // another user of that address, and a worker still stays free for the other addresses.
    std::unordered_set<std::string> beyondShare;  // addresses whose place beyond the share is taken
    HttpFront::CallerOf callerOf;
    HttpFront::CallerIdle callerIdle;
    int workerShare() const { return workerCount <= 2 ? workerCount : workerCount - std::max(1, workerCount / 4); }
    std::deque<Job>::iterator servable() {
        const int running = inService.load(std::memory_order_acquire);
        if (running >= workerCount) return pending.end();
        // The request of the address with the fewest calls being served goes first (of an address,
        // the earliest): a flood of requests of other addresses that wait for one another's ends
        // does not hold the request of an address that has none being served.
        const int share = workerShare();
        auto chosen = pending.end();
        int fewest = share;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const int serving = it->address->running.load(std::memory_order_relaxed);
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
            if (beyondShare.count(job.address->text)) continue;
            if (!job.callerAsked) {
                job.caller = callerOf(job.req);
                job.callerAsked = true;
            }
            any = any || !job.caller.empty();
        }
        if (!any) return pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->caller.empty() || beyondShare.count(it->address->text)) continue;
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
        if (auto p = pendingPerAddress.find(job.address->text); p != pendingPerAddress.end() && --p->second <= 0)
            pendingPerAddress.erase(p);
        queued.store(static_cast<int>(pending.size()), std::memory_order_release);
        inService.fetch_add(1, std::memory_order_acq_rel);
        job.address->running.fetch_add(1, std::memory_order_relaxed);
        if (job.beyondShare) beyondShare.insert(job.address->text);
        return job;
    }
    // Wakes the second thread of a context whose call has lasted kKeeperWait while it holds
    // other connections (a post from another thread wakes a thread of the context that sleeps).
    void watchKeepers() {
        const auto wait = std::chrono::duration_cast<Clock::duration>(kKeeperWait).count();
        std::unique_lock lock(keeperMutex);
        while (!keeperCv.wait_for(lock, kKeeperWait, [this] { return stopping.load(); })) {
            const auto now = Clock::now().time_since_epoch().count();
            for (std::size_t k = 0; k < rings.size(); ++k) {
                Ring& r = *rings[k];
                if (!r.serving.load(std::memory_order_acquire) || now - r.since.load(std::memory_order_acquire) < wait) continue;
                int others = 0;
                {
                    std::lock_guard registry(registryMutex);
                    others = held[k] - 1;
                }
                if (others > 0 && !r.kicked.exchange(true)) net::post(*contexts[k], [] {});
            }
        }
    }

    // ---------------------------------------------------------------- writing
    static bool unsent(const Conn& c) { return c.sent < c.head.size() + static_cast<std::size_t>(c.body.size()); }
    static std::array<net::const_buffer, 2> rest(const Conn& c) {
        const std::size_t headSize = c.head.size();
        if (c.sent < headSize)
            return {net::const_buffer(c.head.data() + c.sent, headSize - c.sent),
                    net::const_buffer(c.body.constData(), static_cast<std::size_t>(c.body.size()))};
        return {net::const_buffer(c.body.constData() + (c.sent - headSize), static_cast<std::size_t>(c.body.size()) - (c.sent - headSize)),
                net::const_buffer()};
    }
    // Sends what the client takes at once; what it leaves goes out as it reads, within writeSeconds
    // of each part's progress. On the connection's executor.
    void sendReply(const ConnPtr& c) {
        beast::error_code ec;
        while (unsent(*c)) {
            const std::size_t n = c->stream.socket().write_some(rest(*c), ec);
            c->sent += n;
            if (ec) break;
        }
        if (ec && ec != net::error::would_block && ec != net::error::try_again) {
            closeConn(c);
            return;
        }
        if (!unsent(*c)) {
            replied(c);
            return;
        }
        setSince(*c, Clock::now());
        if (!c->refused) {
            c->awaited = true;
            await(*c);
        }
        writeMore(c);
    }
    // At a stop, stop() closes a connection still writing after kDrainTime.
    void writeMore(const ConnPtr& c) {
        c->stream.expires_after(std::chrono::seconds(limits.writeSeconds));
        c->stream.async_write_some(rest(*c), [this, c](const beast::error_code& ec, std::size_t n) {
            std::lock_guard turn(c->turn);
            if (c->state == State::Closed) return;
            if (ec) {
                closeConn(c);
                return;
            }
            c->sent += n;
            if (unsent(*c)) writeMore(c);
            else replied(c);
        });
    }

    // A reply has gone out: the connection waits for the next request, or closes.
    void replied(const ConnPtr& c) {
        if (std::exchange(c->awaited, false)) {
            std::lock_guard lock(registryMutex);
            unwait(*c);
        }
        c->head.clear();
        replyroom::keepBlock(std::move(c->body), limits.maxWaitingReplyBytes);  // a large reply's block serves the next one
        c->sent = 0;
        if (c->closeAfter || stopping.load()) {
            if (c->refused && !stopping.load()) drain(c);
            else closeConn(c);
            return;
        }
        setState(*c, State::Idle);
        c->fresh = false;
        const auto now = Clock::now();
        setSince(*c, now);
        c->deadline = now + std::chrono::seconds(limits.idleSeconds);
        if (c->in.size() == 0) {
            readMore(c);
            return;
        }
        // The next request came with this one: it is taken in a turn of its own (a long line of them
        // does not nest).
        net::post(c->stream.get_executor(), [this, c] {
            std::lock_guard turn(c->turn);
            if (c->state != State::Idle) return;
            feedKept(*c);
            proceed(c);
        });
    }
};

HttpFront::HttpFront(HttpLimits limits, int workers, Handler handler, Log log)
    : d_(std::make_unique<Impl>(limits, std::max(1, workers), std::move(handler), std::move(log))) {}

HttpFront::~HttpFront() {
    stop();
    if (d_->listenFd >= 0) ::close(d_->listenFd);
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
            d.family = a->ai_family;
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
    d.stopping = false;
    auto context = [&d] {
        auto c = std::make_unique<net::io_context>(1);
        d.keep.push_back(net::make_work_guard(*c));
        return c;
    };
    d.keep.clear();
    d.listener = context();
    for (int k = std::max(2, os::coresAvailable()); k > 0; --k) {
        d.contexts.push_back(context());
        d.rings.push_back(std::make_unique<Impl::Ring>());
    }
    d.held.assign(d.contexts.size(), 0);
    beast::error_code ec;
    d.acceptor = std::make_unique<tcp::acceptor>(*d.listener);
    // The acceptor watches the listening socket while the front runs; stop() takes it back, so the
    // port stays bound until the front ends.
    d.acceptor->assign(d.family == AF_INET6 ? tcp::v6() : tcp::v4(), d.listenFd, ec);
    if (ec) {
        d.acceptor.reset();
        d.keep.clear();
        d.contexts.clear();
        d.rings.clear();
        d.listener.reset();
        throw std::runtime_error("Cannot start the HTTP front: " + ec.message());
    }
    d.acceptTimer = std::make_unique<net::steady_timer>(*d.listener);
    d.threads.emplace_back([c = d.listener.get()] { c->run(); });
    for (auto& c : d.contexts)
        for (int twice = 0; twice < 2; ++twice) d.threads.emplace_back([c = c.get()] { c->run(); });
    d.keeper = std::thread([&d] { d.watchKeepers(); });
    for (int i = 0; i < d.workerCount; ++i) d.workers.emplace_back([&d] { d.workerMain(); });
    d.dropper = replyroom::addDropper([&d] {
        std::lock_guard lock(d.registryMutex);
        return d.dropOldestWaiting();
    });
    net::post(*d.listener, [&d] { d.acceptNext(); });
    d.started = true;
}

void HttpFront::stop() {
    Impl& d = *d_;
    if (!d.started.load()) return;
    replyroom::removeDropper(d.dropper);
    d.stopping = true;
    net::post(*d.listener, [&d] {
        beast::error_code ignored;
        d.acceptor->cancel(ignored);
        d.acceptor->release(ignored);
        d.acceptTimer->cancel();
    });
    // The calls being served end (the server stops their statements meanwhile) and their replies go
    // out; those that wait for a place are not served.
    {
        std::unique_lock lock(d.turnMutex);
        d.pending.clear();
        d.pendingPerAddress.clear();
        d.queued = 0;
        d.workToDo.notify_all();
        d.placesFree.wait(lock, [&d] { return d.inService.load() == 0; });
    }
    for (std::thread& t : d.workers)
        if (t.joinable()) t.join();
    d.workers.clear();
    {
        std::lock_guard lock(d.keeperMutex);
        d.keeperCv.notify_all();
    }
    if (d.keeper.joinable()) d.keeper.join();
    // Every connection closes, one sending a reply once it is sent (within kDrainTime).
    {
        std::lock_guard lock(d.registryMutex);
        for (auto& [id, conn] : d.conns)
            net::post(conn->stream.get_executor(), [&d, c = conn] {
                std::lock_guard turn(c->turn);
                if (c->state == Impl::State::Writing) {
                    c->closeAfter = true;
                    ++c->limitRound;
                    c->limitArmed = true;
                    c->limit.expires_after(kDrainTime);
                    c->limit.async_wait([&d, c](const beast::error_code& ec) {
                        std::lock_guard again(c->turn);
                        if (!ec) d.closeConn(c);
                    });
                } else {
                    d.closeConn(c);
                }
            });
    }
    d.keep.clear();
    for (std::thread& t : d.threads)
        if (t.joinable()) t.join();
    d.threads.clear();
    {
        std::lock_guard lock(d.registryMutex);
        d.conns.clear();
        d.addresses.clear();
        d.counted = 0;
    }
    d.acceptor.reset();
    d.acceptTimer.reset();
    d.contexts.clear();
    d.rings.clear();
    d.listener.reset();
    d.beyondShare.clear();
    d.inService = 0;
    d.started = false;
}

bool HttpFront::running() const { return d_->started.load(); }

void HttpFront::setCallers(CallerOf of, CallerIdle idle) {
    d_->callerOf = std::move(of);
    d_->callerIdle = std::move(idle);
}

}  // namespace veltrane::server
