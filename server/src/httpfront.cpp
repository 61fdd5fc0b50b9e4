#include "httpfront.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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
#include <vector>

namespace veltrane::server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
constexpr int kMaxHeaderLines = 100;
constexpr std::size_t kMaxChunkLine = 1024;
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr auto kWorkerSendTime = std::chrono::seconds(1);   // a worker's longest part in sending one reply
constexpr int kWorkerSendStallMs = 50;                      // ... and its longest wait for the client to read
constexpr std::int64_t kSmallBody = std::int64_t(1) << 20;  // bodies up to this size never wait for room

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
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
    return true;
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

// Received bytes not yet taken. Taking from the front only moves a mark; the taken bytes are let go
// when new ones come, so a byte is moved at most once more however small the pieces it is taken in
// (a stream of blank lines or of one-byte chunks costs the reader no more than any other body).
class Input {
public:
    bool empty() const { return at_ == s_.size(); }
    std::size_t size() const { return s_.size() - at_; }
    char operator[](std::size_t i) const { return s_[at_ + i]; }
    const char* data() const { return s_.data() + at_; }
    std::string_view view() const { return std::string_view(s_).substr(at_); }
    std::size_t find(std::string_view what, std::size_t from = 0) const { return view().find(what, from); }
    std::size_t find(char ch) const { return view().find(ch); }
    std::string substr(std::size_t pos, std::size_t n) const { return std::string(view().substr(pos, n)); }
    bool startsWith(std::string_view what) const { return view().substr(0, what.size()) == what; }
    void drop(std::size_t n) {
        at_ += std::min(n, size());
        if (at_ == s_.size()) clear();
    }
    void append(const char* p, std::size_t n) {
        if (at_ > 0) {
            s_.erase(0, at_);
            at_ = 0;
        }
        s_.append(p, n);
    }
    void clear() {
        s_.clear();
        at_ = 0;
    }

private:
    std::string s_;
    std::size_t at_ = 0;
};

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
    enum class Chunk { Size, Data, DataEnd, Trailer };

    struct Conn {
        int fd = -1;
        std::uint64_t id = 0;
        std::string address;
        std::string peer;
        State state = State::Idle;
        bool fresh = true;     // no request finished on it yet
        bool watched = false;  // in the epoll set
        Clock::time_point deadline;
        Clock::time_point since;  // when it began to wait for its client: the order of eviction
        Input in;                 // received, not yet taken
        std::size_t scanned = 0;  // bytes of `in` searched for the header's end so far
        std::size_t trailer = 0;  // bytes of the chunked body's trailer so far
        HttpRequest req;
        bool keepAlive = true;
        bool chunked = false;
        Chunk chunk = Chunk::Size;
        std::int64_t remaining = 0;
        std::string head;
        QByteArray body;
        std::size_t sent = 0;
        bool closeAfter = false;
        bool refused = false;    // the reply is the front's own refusal
        std::int64_t holds = 0;  // bytes of the receiving room this request's body holds
        std::int64_t waits = 0;  // bytes of a reply its client has not taken yet, held here
    };
    struct Job {
        std::uint64_t id;
        int fd;
        HttpRequest req;
        bool keepAlive;
        std::string address;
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
    // The threads take turns: one leads (watches the connections, reads, accepts, keeps the time
    // limits), the others serve complete requests or wait. A leader that finds a complete request
    // hands the lead to a waiting thread and serves the request itself, so a request meets no other
    // thread on its way; the lead stays put while every worker place is taken.
    std::vector<std::thread> threads;
    std::mutex turnMutex;
    std::deque<Job> pending;  // complete requests no thread serves yet
    int running = 0;          // requests being served (at most workerCount)
    bool hasLeader = false;
    bool ending = false;
    Clock::time_point lastSweep{};

    // The connections are the leader's, and a serving thread's for the moment it hands its connection
    // back; this guards them.
    std::mutex connsMutex;
    // Workers waiting for connsMutex to hand a served connection back: the watcher lets them go first,
    // so a connection that streams bytes without end cannot keep another's next request unread.
    std::atomic<int> workersWaiting{0};

    // Touched only by the thread that leads.
    std::unordered_map<std::uint64_t, std::unique_ptr<Conn>> conns;
    std::unordered_map<std::string, int> perAddress;
    std::uint64_t nextId = 2;
    std::int64_t receiving = 0;  // room held by large bodies being received
    std::int64_t waiting = 0;    // bytes of replies waiting for their clients to read them
    std::unordered_map<std::string, std::int64_t> waitingPerAddress;
    std::vector<char> readBuffer = std::vector<char>(1 << 16);

    Impl(HttpLimits l, int w, Handler h, Log lg) : limits(l), workerCount(w), handler(std::move(h)), log(std::move(lg)) {}

    // ---------------------------------------------------------------- epoll bookkeeping
    // A connection is watched for one event at a time (EPOLLONESHOT): once it has fired, the connection
    // is armed again only where it waits for more, so a request that goes to be served costs no call
    // to take it out of the set, and its reply one call to arm it for the next request.
    void watch(Conn& c, std::uint32_t events) {
        epoll_event ev{};
        ev.events = events | EPOLLONESHOT;
        ev.data.u64 = c.id;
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
        if (receiving + (bodySize - c.holds) > limits.maxReceivingBytes) return false;
        receiving += bodySize - c.holds;
        c.holds = bodySize;
        return true;
    }
    void release(Conn& c) {
        receiving -= c.holds;
        c.holds = 0;
    }
    // A reply its client does not take at once waits here; the replies waiting at once stay within
    // maxWaitingReplyBytes: beyond it, the address that holds the most gives way first, its reply
    // that has waited longest is dropped and its connection closed. A lone reply always waits.
    void await(Conn& c) {
        c.waits = static_cast<std::int64_t>(c.head.size()) + c.body.size();
        waiting += c.waits;
        waitingPerAddress[c.address] += c.waits;
        while (waiting > limits.maxWaitingReplyBytes) {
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
                if (other->waits == 0) continue;
                ++writers;
                if (most && other->address == *most && (!oldest || other->since < oldest->since)) oldest = other.get();
            }
            if (writers < 2 || !oldest) break;
            log(oldest->peer + " - - HTTP reply dropped: " + std::to_string(waiting >> 20) + " MiB of replies wait for their readers");
            closeConn(oldest->id);
        }
    }
    void unwait(Conn& c) {
        if (c.waits == 0) return;
        waiting -= c.waits;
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
            if (!waitingForClient(*c) || (!address.empty() && c->address != address)) continue;
            if (!oldest || c->since < oldest->since) oldest = c.get();
        }
        if (!oldest) return false;
        closeConn(oldest->id);
        return true;
    }

    // ---------------------------------------------------------------- accepting
    void acceptAll() {
        // The budget follows the descriptor limit, should it change while the server runs.
        if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
                            files.rlim_cur < static_cast<rlim_t>(1 << 20))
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
        c.scanned = 0;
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

    void onReadable(Conn& c) {
        std::size_t taken = 0;
        while (taken < (std::size_t(1) << 20)) {  // a turn takes at most 1 MiB, so no connection holds the reader
            const ssize_t n = ::recv(c.fd, readBuffer.data(), readBuffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {  // the client closed, or the connection failed
                closeConn(c.id);
                return;
            }
            taken += static_cast<std::size_t>(n);
            if (c.state == State::Draining) continue;
            std::size_t used = 0;
            if (c.state == State::Body && !c.chunked && c.in.empty()) {  // the body's bytes go straight to it
                used = static_cast<std::size_t>(std::min<std::int64_t>(n, c.remaining));
                c.req.body.append(readBuffer.data(), static_cast<qsizetype>(used));
                c.remaining -= static_cast<std::int64_t>(used);
            }
            c.in.append(readBuffer.data() + used, static_cast<std::size_t>(n) - used);
            if (!parse(c)) return;
            if (c.state == State::Working || c.state == State::Writing) return;
        }
        watch(c, EPOLLIN | EPOLLRDHUP);  // waits for more of its request
    }

    // Takes what it can of the received bytes. False when the connection was closed.
    bool parse(Conn& c) {
        for (;;) {
            switch (c.state) {
                case State::Idle:
                    while (!c.in.empty() && (c.in[0] == '\r' || c.in[0] == '\n')) c.in.drop(1);
                    if (c.in.empty()) return true;
                    c.state = State::Header;
                    c.since = Clock::now();
                    if (!c.fresh) c.deadline = c.since + std::chrono::seconds(limits.headerSeconds);
                    break;
                case State::Header: {
                    // The search goes on where it stopped: a header sent a byte at a time is searched once.
                    const std::size_t from = c.scanned < 3 ? 0 : c.scanned - 3;
                    std::size_t end = c.in.find("\r\n\r\n", from);
                    std::size_t skip = 4;
                    if (const std::size_t bare = c.in.find("\n\n", from); bare != std::string::npos && (end == std::string::npos || bare < end)) {
                        end = bare;
                        skip = 2;
                    }
                    if (end == std::string::npos) {
                        c.scanned = c.in.size();
                        if (c.in.size() > limits.maxHeaderBytes) {
                            refuse(c, 431, "The request header is larger than " + std::to_string(limits.maxHeaderBytes) + " bytes.\n");
                            return true;
                        }
                        return true;
                    }
                    if (end + skip > limits.maxHeaderBytes) {
                        refuse(c, 431, "The request header is larger than " + std::to_string(limits.maxHeaderBytes) + " bytes.\n");
                        return true;
                    }
                    const std::string block = c.in.substr(0, end);
                    c.in.drop(end + skip);
                    c.scanned = 0;
                    if (!readHeader(c, block)) return true;
                    break;
                }
                case State::Body:
                    if (!c.chunked) {
                        const std::size_t take = static_cast<std::size_t>(
                            std::min<std::int64_t>(static_cast<std::int64_t>(c.in.size()), c.remaining));
                        c.req.body.append(c.in.data(), static_cast<qsizetype>(take));
                        c.in.drop(take);
                        c.remaining -= static_cast<std::int64_t>(take);
                        if (c.remaining > 0) return true;
                        complete(c);
                        return true;
                    }
                    if (!readChunked(c)) return true;
                    if (c.state == State::Body) return true;  // wants more bytes
                    break;
                case State::Working:
                case State::Writing:
                case State::Draining:
                    return true;
            }
        }
    }

    // Reads the request line and header fields; false when the request was refused.
    bool readHeader(Conn& c, const std::string& block) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at <= block.size();) {
            std::size_t eol = block.find('\n', at);
            if (eol == std::string::npos) eol = block.size();
            std::string line = block.substr(at, eol - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            at = eol + 1;
        }
        if (static_cast<int>(lines.size()) > kMaxHeaderLines + 1) {
            refuse(c, 431, "The request has more than " + std::to_string(kMaxHeaderLines) + " header fields.\n");
            return false;
        }
        // METHOD SP target SP HTTP/1.x
        const std::string& first = lines[0];
        const std::size_t sp1 = first.find(' ');
        const std::size_t sp2 = sp1 == std::string::npos ? std::string::npos : first.find(' ', sp1 + 1);
        if (sp2 == std::string::npos || first.find(' ', sp2 + 1) != std::string::npos) {
            refuse(c, 400, "The request line cannot be read.\n");
            return false;
        }
        const std::string method = first.substr(0, sp1);
        const std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string version = first.substr(sp2 + 1);
        if (!isToken(method) || target.empty() || target[0] != '/') {
            refuse(c, 400, "The request line cannot be read.\n");
            return false;
        }
        c.req.method = method;
        const std::size_t question = target.find('?');
        c.req.path = percentDecoded(target.substr(0, question));
        if (question != std::string::npos) c.req.query = target.substr(question + 1);
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            refuse(c, version.rfind("HTTP/", 0) == 0 ? 505 : 400, "Only HTTP/1.1 and HTTP/1.0 are served.\n");
            return false;
        }
        // HTTP/1.1 keeps the connection until the client says "Connection: close"; HTTP/1.0 closes it
        // after the reply unless the client asks for "Connection: keep-alive".
        const bool http10 = version == "HTTP/1.0";
        bool keepAlive = !http10;
        bool chunked = false;
        bool expectContinue = false;
        std::int64_t length = -1;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos || !isToken(std::string_view(line).substr(0, colon))) {
                refuse(c, 400, "A header field cannot be read.\n");
                return false;
            }
            const std::string name = lower(line.substr(0, colon));
            const std::string value = trim(std::string_view(line).substr(colon + 1));
            if (name == "content-length") {
                // Decimal digits only: no sign, no blanks inside, no suffix.
                bool digits = !value.empty() && value.size() <= 18;
                std::int64_t n = 0;
                for (char ch : value) {
                    if (ch < '0' || ch > '9') {
                        digits = false;
                        break;
                    }
                    n = n * 10 + (ch - '0');
                }
                if (!digits && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
                    refuse(c, 413, "The request body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.\n");
                    return false;
                }
                if (!digits || (length >= 0 && length != n)) {
                    refuse(c, 400, "The Content-Length \"" + value.substr(0, 40) + "\" is not a length.\n");
                    return false;
                }
                length = n;
            } else if (name == "transfer-encoding") {
                if (lower(value) != "chunked") {
                    refuse(
                        c, 501,
                        "Transfer coding \"" + value.substr(0, 40) + "\" is not served; send the body with a Content-Length or chunked.\n");
                    return false;
                }
                chunked = true;
            } else if (name == "connection") {
                const std::string v = lower(value);
                if (v.find("close") != std::string::npos) keepAlive = false;
                else if (http10 && v.find("keep-alive") != std::string::npos) keepAlive = true;
            } else if (name == "content-type") {
                c.req.contentType = value;
            } else if (name == "expect") {
                if (lower(value) != "100-continue") {
                    refuse(c, 417, "Only the expectation 100-continue is met.\n");
                    return false;
                }
                expectContinue = true;
            }
        }
        if (chunked && length >= 0) {
            refuse(c, 400, "A request has either a Content-Length or a chunked body, not both.\n");
            return false;
        }
        if (length > limits.maxBodyBytes) {
            refuse(c, 413, "The request body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.\n");
            return false;
        }
        if (!chunked && !hold(c, length)) {
            refuseBusy(c);
            return false;
        }
        c.keepAlive = keepAlive;
        c.chunked = chunked;
        c.chunk = Chunk::Size;
        c.remaining = length < 0 ? 0 : length;
        if (!chunked && c.remaining == 0) {
            complete(c);
            return true;
        }
        // A declared length is a promise only: the body grows as its bytes come.
        if (!chunked) c.req.body.reserve(static_cast<qsizetype>(std::min<std::int64_t>(c.remaining, std::int64_t(1) << 20)));
        if (expectContinue) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            (void)::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        c.state = State::Body;
        c.deadline = Clock::now() + std::chrono::seconds(limits.bodySeconds);
        return true;
    }

    // Reads chunks while there are bytes; false when the request was refused.
    bool readChunked(Conn& c) {
        for (;;) {
            switch (c.chunk) {
                case Chunk::Size: {
                    const std::size_t eol = c.in.find('\n');
                    if (eol == std::string::npos) {
                        if (c.in.size() > kMaxChunkLine) {
                            refuse(c, 400, "A chunk size line cannot be read.\n");
                            return false;
                        }
                        return true;
                    }
                    std::string line = c.in.substr(0, eol);
                    c.in.drop(eol + 1);
                    line = trim(line.substr(0, line.find(';')));
                    if (line.empty()) {
                        refuse(c, 400, "A chunk size cannot be read.\n");
                        return false;
                    }
                    const std::int64_t room = limits.maxBodyBytes - static_cast<std::int64_t>(c.req.body.size());
                    std::int64_t size = 0;
                    for (char ch : line) {
                        const int digit = hexDigit(ch);
                        if (digit < 0) {
                            refuse(c, 400, "The chunk size \"" + line.substr(0, 40) + "\" is not hexadecimal.\n");
                            return false;
                        }
                        size = size * 16 + digit;
                        if (size > room) {
                            refuse(c, 413, "The request body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.\n");
                            return false;
                        }
                    }
                    if (!hold(c, static_cast<std::int64_t>(c.req.body.size()) + size)) {
                        refuseBusy(c);
                        return false;
                    }
                    if (size == 0) {
                        c.chunk = Chunk::Trailer;
                        c.trailer = 0;
                    } else {
                        c.remaining = size;
                        c.chunk = Chunk::Data;
                    }
                    break;
                }
                case Chunk::Data: {
                    const std::size_t take = static_cast<std::size_t>(
                        std::min<std::int64_t>(static_cast<std::int64_t>(c.in.size()), c.remaining));
                    c.req.body.append(c.in.data(), static_cast<qsizetype>(take));
                    c.in.drop(take);
                    c.remaining -= static_cast<std::int64_t>(take);
                    if (c.remaining > 0) return true;
                    c.chunk = Chunk::DataEnd;
                    break;
                }
                case Chunk::DataEnd:
                    if (c.in.empty() || (c.in.size() < 2 && c.in[0] == '\r')) return true;
                    if (c.in.startsWith("\r\n")) c.in.drop(2);
                    else if (c.in[0] == '\n') c.in.drop(1);
                    else {
                        refuse(c, 400, "A chunk does not end where its size says.\n");
                        return false;
                    }
                    c.chunk = Chunk::Size;
                    break;
                case Chunk::Trailer: {
                    const std::size_t eol = c.in.find('\n');
                    if (eol == std::string::npos) {
                        if (c.trailer + c.in.size() > limits.maxHeaderBytes) {
                            refuse(c, 431, "The request's trailer is larger than " + std::to_string(limits.maxHeaderBytes) + " bytes.\n");
                            return false;
                        }
                        return true;
                    }
                    // The trailer's lines are read and dropped; all of them together stay within the
                    // header's limit.
                    c.trailer += eol + 1;
                    if (c.trailer > limits.maxHeaderBytes) {
                        refuse(c, 431, "The request's trailer is larger than " + std::to_string(limits.maxHeaderBytes) + " bytes.\n");
                        return false;
                    }
                    const bool last = trim(c.in.view().substr(0, eol)).empty();
                    c.in.drop(eol + 1);
                    if (last) {
                        complete(c);
                        return true;
                    }
                    break;
                }
            }
        }
    }

    // A whole request: it goes to a worker, and the connection is not read until it is answered.
    void complete(Conn& c) {
        c.state = State::Working;  // not armed: its event has fired
        release(c);
        c.req.peer = c.peer;
        Job job{c.id, c.fd, std::move(c.req), c.keepAlive, c.address};
        c.req = HttpRequest{};
        std::lock_guard lock(turnMutex);
        pending.push_back(std::move(job));
    }

    // ---------------------------------------------------------------- threads
    // One address is served by at most its share of the workers at once, so that the others always
    // find one free; its further requests wait in turn (under turnMutex).
    std::unordered_map<std::string, int> runningPerAddress;
    int workerShare() const { return workerCount <= 2 ? workerCount : workerCount - std::max(1, workerCount / 4); }
    std::deque<Job>::iterator servable() {
        if (running >= workerCount) return pending.end();
        const int share = workerShare();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            auto r = runningPerAddress.find(it->address);
            if (r == runningPerAddress.end() || r->second < share) return it;
        }
        return pending.end();
    }
    bool canServe() { return servable() != pending.end(); }
    Job takeJob() {
        auto it = servable();
        Job job = std::move(*it);
        pending.erase(it);
        ++running;
        ++runningPerAddress[job.address];
        return job;
    }
    void jobDone(const std::string& address) {
        --running;
        if (auto r = runningPerAddress.find(address); r != runningPerAddress.end() && --r->second <= 0) runningPerAddress.erase(r);
    }

    // A thread waiting for its turn. The one that waited least is woken first, so that the same few
    // threads serve a steady client (their memory and caches stay warm).
    struct Waiter {
        std::condition_variable cv;
        bool woken = false;
    };
    std::vector<Waiter*> idle;  // under turnMutex, the most recent last
    // One a thread, made before the threads start and kept until they have ended: a thread may be
    // signalled after its turn has been given (see threadMain), even while it ends.
    std::deque<Waiter> waiters;

    // Gives a waiting thread its turn (under turnMutex); the one to signal, or null.
    Waiter* takeWaiter() {
        if (idle.empty()) return nullptr;
        Waiter* w = idle.back();
        idle.pop_back();
        w->woken = true;
        return w;
    }
    void wakeOne() {
        if (Waiter* w = takeWaiter()) w->cv.notify_one();
    }

    static std::vector<Waiter*>& wokenScratch() {
        thread_local std::vector<Waiter*> scratch;
        return scratch;
    }

    void threadMain(Waiter& self) {
        std::unique_lock lock(turnMutex);
        for (;;) {
            if (ending) return;
            if (canServe()) {
                Job job = takeJob();
                lock.unlock();
                serve(job);
                lock.lock();
                jobDone(job.address);
                continue;
            }
            if (!hasLeader) {
                hasLeader = true;
                lock.unlock();
                lead();
                lock.lock();
                hasLeader = false;
                if (ending || stopping.load()) return;
                // One waiting thread leads next, others take what else is pending; this one serves.
                const std::size_t others = pending.empty() ? 0 : pending.size() - 1;
                const int wake = 1 + static_cast<int>(
                                         std::min<std::size_t>(others, static_cast<std::size_t>(std::max(0, workerCount - running - 1))));
                // They are signalled once the lock is let go, so that none wakes only to wait for it;
                // the request this thread serves is taken first, so that none of them takes it.
                std::vector<Waiter*>& woken = wokenScratch();
                woken.clear();
                for (int i = 0; i < wake; ++i)
                    if (Waiter* w = takeWaiter()) woken.push_back(w);
                std::optional<Job> mine;
                if (canServe()) mine.emplace(takeJob());
                lock.unlock();
                for (Waiter* w : woken) w->cv.notify_one();
                if (mine) serve(*mine);
                lock.lock();
                if (mine) jobDone(mine->address);
                continue;
            }
            idle.push_back(&self);
            self.cv.wait(lock, [&] { return self.woken || ending; });
            self.woken = false;
            if (ending) {
                idle.erase(std::remove(idle.begin(), idle.end(), &self), idle.end());
                return;
            }
        }
    }

    void serve(Job& job) {
        {
            HttpResponse r;
            job.req.socket = job.fd;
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
            // the pace of a blocking write); what a slow reader leaves, the leader sends.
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
            served(d);
        }
    }

    void takeWake() {
        std::uint64_t count = 0;
        (void)!::read(wakeFd, &count, sizeof count);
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
        c.body = QByteArray();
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
        if (!c.in.empty()) parse(c);
    }

    // ---------------------------------------------------------------- time limits
    void sweep() {
        const auto now = Clock::now();
        std::vector<std::uint64_t> expired;
        for (auto& [id, c] : conns)
            if (c->state != State::Working && c->deadline <= now) expired.push_back(id);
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

    // Watches the connections until a complete request can be served, or the front stops.
    std::vector<epoll_event> events = std::vector<epoll_event>(256);
    void lead() {
        for (;;) {
            if (stopping.load()) return;
            {
                std::lock_guard lock(turnMutex);
                if (canServe()) return;
            }
            const int n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 200);
            for (int i = 0; i < n; ++i) {
                // one event's turn at a time under the lock, after any worker that waits to hand back
                while (workersWaiting.load(std::memory_order_acquire) > 0) std::this_thread::yield();
                std::lock_guard lock(connsMutex);
                const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
                const std::uint32_t ev = events[static_cast<std::size_t>(i)].events;
                if (id == kListenId) {
                    acceptAll();
                    continue;
                }
                if (id == kWakeId) {
                    takeWake();
                    continue;
                }
                auto it = conns.find(id);
                if (it == conns.end()) continue;
                Conn& c = *it->second;
                if (c.state == State::Writing) {
                    if (ev & (EPOLLERR | EPOLLHUP)) closeConn(id);
                    else onWritable(c);
                } else if (c.state != State::Working) {
                    onReadable(c);
                }
            }
            const auto now = Clock::now();
            if (now - lastSweep >= std::chrono::milliseconds(200)) {
                lastSweep = now;
                std::lock_guard lock(connsMutex);
                sweep();
            }
        }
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
    d.ending = false;
    d.lastSweep = Clock::now();
    for (int i = 0; i <= d.workerCount; ++i) d.waiters.emplace_back();
    for (int i = 0; i <= d.workerCount; ++i) d.threads.emplace_back([&d, &self = d.waiters[static_cast<std::size_t>(i)]] { d.threadMain(self); });
    d.started = true;
}

void HttpFront::stop() {
    Impl& d = *d_;
    if (!d.started.load()) return;
    d.stopping = true;
    const std::uint64_t one = 1;
    (void)!::write(d.wakeFd, &one, sizeof one);
    {
        std::lock_guard lock(d.turnMutex);
        d.ending = true;
        for (auto* w : d.idle) {
            w->woken = true;
            w->cv.notify_one();
        }
        d.idle.clear();
    }
    for (std::thread& t : d.threads)
        if (t.joinable()) t.join();
    d.threads.clear();
    d.waiters.clear();
    d.pending.clear();
    d.running = 0;
    d.runningPerAddress.clear();
    d.hasLeader = false;
    std::vector<std::uint64_t> ids;
    for (auto& [id, c] : d.conns) ids.push_back(id);
    for (std::uint64_t id : ids) d.closeConn(id);
    d.pauseListening();
    d.started = false;
}

bool HttpFront::running() const { return d_->started.load(); }

}  // namespace veltrane::server
