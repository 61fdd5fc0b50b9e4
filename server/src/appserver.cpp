#include "veltrane/server/appserver.h"

#include "veltrane/os/block_cache.h"
#include "veltrane/os/ini.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/errors.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/security.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/server/dispatcher.h"

#include "filepage.h"
#include "httpfront.h"
#include "reply_room.h"
#include <zlib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace veltrane::server {

namespace svc = veltrane::services::server;
using remoting::BinMessage;
using remoting::Envelope;

namespace {

// What one request did, for its log line.
struct RequestRecord {
    std::string service;
    std::string method;
    std::string user;
    std::optional<CallScope> scope;  // the caller the authorizer judges
    std::string lane;                // the user whose place among the running calls this call holds
    std::string session;             // the session whose share of the workers this call holds
};
thread_local RequestRecord* currentRecord = nullptr;

// The data folder the server keeps its database, files and settings in: made when missing; a folder
// that cannot be made, a file in its place, a folder or database file the process cannot write stop
// the start with the folder's name and the reason (SQLite would only say "unable to open database
// file").
void prepareDataFolder(const std::filesystem::path& folder, const std::string& databaseName) {
    const std::string name = std::filesystem::absolute(folder).lexically_normal().string();
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (!std::filesystem::exists(status)) {
        if (!std::filesystem::create_directories(folder, ec) && ec)
            throw std::runtime_error("The data folder " + name + " does not exist and cannot be created: " + ec.message() + ".");
    } else if (!std::filesystem::is_directory(status)) {
        throw std::runtime_error("The data folder " + name + " is not a folder.");
    }
    // Written and removed at once: the one test that also holds on a read-only file system and for a
    // process whose rights the mode bits do not show.
    const std::filesystem::path probe = folder / ".VeltraneSvrZ-write-test";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        throw std::runtime_error("The data folder " + name + " cannot be written: " + std::strerror(error) +
                                 ". The server keeps its database there and needs to write it.");
    }
    ::close(fd);
    ::unlink(probe.c_str());
    const std::filesystem::path database = folder / databaseName;
    if (std::filesystem::exists(database, ec)) {
        fd = ::open(database.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            throw std::runtime_error("The database file " + std::filesystem::absolute(database).lexically_normal().string() +
                                     " cannot be written: " + std::strerror(error) + ".");
        }
        ::close(fd);
    }
}

// "audit=update,insert:sys001,Sys007" for a call that wrote, from what the authorizer allowed.
std::string auditText(const AuditTrail& a) {
    if (a.tables.empty()) return {};
    std::string out = " audit=";
    bool first = true;
    for (const std::string& k : a.kinds) {
        out += (first ? "" : ",") + k;
        first = false;
    }
    out += ":";
    first = true;
    for (const std::string& t : a.tables) {
        out += (first ? "" : ",") + t;
        first = false;
    }
    return out;
}

// Methods a client may call without a session: the login, and the update check that runs before
// it (its file methods then serve only the files of the download list).
bool openWithoutSession(std::string_view service, std::string_view method) {
    using remoting::sameText;
    if (sameText(service, "LoginService")) return sameText(method, "Login");
    if (sameText(service, "FileTransferService"))
        return sameText(method, "GetFileVerMsgEx") || sameText(method, "GetDownListEx") || sameText(method, "DownloadSequence") ||
               sameText(method, "DownloadSeqEx") || sameText(method, "GetFileSize");
    return false;
}

QByteArray exceptionReply(const QUuid& clientId, std::string_view className, std::string_view message) {
    BinMessage m;
    m.setClientId(clientId);
    m.writeException(className, message);
    return m.encode();
}

// The client id of a plain request, when its header can be read.
QUuid requestClientId(const QByteArray& body) {
    if (body.size() < BinMessage::kHeaderSize || !body.startsWith("RO107")) return {};
    BinMessage probe;
    QByteArray head = body.left(BinMessage::kHeaderSize);
    head[5] = static_cast<char>(head[5] & ~1);  // the header alone: a compressed body is not inflated here
    try {
        probe.decode(head);
    } catch (const std::exception&) {
        return {};
    }
    return probe.clientId();
}

// "ok" or the exception class and its text, cut short.
std::string outcomeOf(const QByteArray& reply) {
    if (reply.size() < BinMessage::kHeaderSize) return "no reply";
    if (static_cast<unsigned char>(reply[6]) != 1) return "ok";
    BinMessage m;
    try {
        m.decode(reply);
        m.readReplyHeader();
    } catch (const remoting::ServerException& e) {
        std::string text = e.serverMessage();
        if (text.size() > 160) text = text.substr(0, 160) + "...";
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return e.className() + ": " + text;
    } catch (const std::exception& e) {
        return std::string("unreadable exception reply: ") + e.what();
    }
    return "exception";
}

// A log line with the control bytes a request may carry (ESC, CR, LF, ...) written as "\xHH", so
// that what a client sends can neither start a line of its own nor drive the reader's terminal.
std::string escapeControls(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// The largest body of a request without a session, plain or inflated.
constexpr qsizetype kBeforeSessionBytes = qsizetype(1) << 20;
// The largest request opened to tell its session while it waits at its address's share.
constexpr qsizetype kCallerPeekBytes = qsizetype(64) << 10;

// True when a compressed message body inflates to more than `limit` bytes (counted, not kept).
bool inflatesBeyond(const QByteArray& message, qsizetype limit) {
    if (message.size() <= BinMessage::kHeaderSize || !message.startsWith("RO107") || !(message[5] & 1)) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.constData() + BinMessage::kHeaderSize));
    z.avail_in = static_cast<uInt>(message.size() - BinMessage::kHeaderSize);
    std::vector<unsigned char> scratch(1 << 16);
    qsizetype total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= limit) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&z, Z_NO_FLUSH);
        total += static_cast<qsizetype>(scratch.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return total > limit;  // a broken stream is left to the message reader, which reports it
}

// The log line's local time, "yyyy-MM-dd hh:mm:ss.zzz": the date and the second are formatted once a
// second per thread, the milliseconds every time.
std::string now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    thread_local time_t second = -1;
    thread_local char head[24] = {};
    if (ts.tv_sec != second) {
        tm local{};
        ::localtime_r(&ts.tv_sec, &local);
        std::strftime(head, sizeof head, "%Y-%m-%d %H:%M:%S", &local);
        second = ts.tv_sec;
    }
    const int ms = static_cast<int>(ts.tv_nsec / 1000000);
    std::string line(head);
    line += '.';
    line += static_cast<char>('0' + ms / 100);
    line += static_cast<char>('0' + ms / 10 % 10);
    line += static_cast<char>('0' + ms % 10);
    return line;
}

}  // namespace

struct AppServer::Impl {
    ServerOptions options;
    bool encryption = true;
    std::unique_ptr<Envelope> opener;  // requests: the client's send key
    std::unique_ptr<Envelope> sealer;  // replies: the client's receive key
    std::unique_ptr<DatabasePool> pool;
    SecuritySettings security;
    std::unique_ptr<LoginThrottle> throttle;
    std::unique_ptr<CallLanes> lanes;
    std::unique_ptr<SessionShares> sessionShares;
    std::unique_ptr<ReplayGuard> replays;
    SessionTable sessions;
    std::unique_ptr<ServerContext> context;
    svc::ServiceDispatcher dispatcher;
    std::unique_ptr<HttpFront> front;
    std::mutex runMutex;
    std::condition_variable runEnded;
    bool serving = false;
    std::unique_ptr<HttpFront> filePage;
    int filePagePort = 0;
    int port = 0;
    bool bound = false;
    std::mutex logMutex;

    // The limits of the server's HTTP ports, from the options and [Security].
    HttpLimits httpLimits() const {
        HttpLimits limits;
        limits.maxBodyBytes = options.maxRequestBytes;
        limits.headerSeconds = security.headerSeconds;
        limits.bodySeconds = security.bodySeconds;
        limits.idleSeconds = security.keepAliveSeconds;
        limits.maxConnections = security.maxConnections;
        limits.maxConnectionsPerAddress = security.maxConnectionsPerAddress;
        limits.maxReceivingBytes = security.maxReceivingBytes;
        // Replies being made and waiting for their readers, all together, stay within what one reply may be.
        if (security.maxReplyBytes > 0) limits.maxWaitingReplyBytes = security.maxReplyBytes;
        return limits;
    }

    void log(const std::string& raw) {
        std::string line = escapeControls(raw);
        if (options.log) {
            options.log(line);
            return;
        }
        line += '\n';
        // A line of at most PIPE_BUF bytes leaves in one write, which the kernel keeps whole among
        // the other threads' lines: the threads do not queue for a lock across the write. Longer
        // lines may leave in pieces and take turns.
        if (line.size() <= PIPE_BUF) {
            writeAll(line);
            return;
        }
        std::lock_guard lock(logMutex);
        writeAll(line);
    }
    static void writeAll(const std::string& line) {
        std::size_t done = 0;
        int stalls = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls <= 10) {
                pollfd p{STDERR_FILENO, POLLOUT, 0};
                (void)::poll(&p, 1, 100);
            } else {
                return;  // the log is gone (closed, full): the server goes on without it
            }
        }
    }
};

AppServer::AppServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.options = std::move(options);
    services::registerAllLibraries();  // the structure classes that requests carry
    // Replies are packed at zlib's fastest level: the client inflates any level, and large data
    // packets leave sooner.
    BinMessage::setDefaultCompressionLevel(1);
    prepareDataFolder(d.options.dataDir, BootstrapOptions().fileName);

    // Channel settings: the options, else the data folder's settings file. A settings file without
    // keys gets new random ones on first start: the published defaults protect nothing.
    os::IniFile ini(QString::fromStdString((d.options.dataDir / "VeltraneSvrZ.ini").string()));
    remoting::ChannelKeys keys;
    if (d.options.keys) {
        keys = *d.options.keys;
    } else {
        keys.sendKey = ini.readString("Channel", "SendKey").toLatin1();
        keys.receiveKey = ini.readString("Channel", "ReceiveKey").toLatin1();
        if (keys.sendKey.isEmpty() || keys.receiveKey.isEmpty()) {
            keys.sendKey = randomChannelKey();
            keys.receiveKey = randomChannelKey();
            ini.writeString("Channel", "SendKey", QString::fromLatin1(keys.sendKey));
            ini.writeString("Channel", "ReceiveKey", QString::fromLatin1(keys.receiveKey));
            std::filesystem::permissions(d.options.dataDir / "VeltraneSvrZ.ini",
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace);
        }
    }
    d.encryption = d.options.encryption.value_or(ini.readBool("Channel", "Encryption", true));
    d.opener = std::make_unique<Envelope>(keys.sendKey.toStdString());
    d.sealer = std::make_unique<Envelope>(keys.receiveKey.toStdString());

    d.security = d.options.security.value_or(
        SecuritySettings::fromIni(QString::fromStdString((d.options.dataDir / "VeltraneSvrZ.ini").string())));
    {
        // [Security] HeapLimitMB bounds the whole process; statements get what the process leaves.
        GuardLimits limits = d.security.limits;
        limits.heapBytes = statementHeapWithin(limits.heapBytes);
        setGuardLimits(limits);
    }
    const std::shared_ptr<Clock> clock = d.options.clock ? d.options.clock : Clock::system();
    d.sessions.setLimits(d.security.sessionIdleSeconds, d.security.sessionsPerUser);
    d.sessions.setClock(clock);
    d.throttle = std::make_unique<LoginThrottle>(d.security, clock);
    d.lanes = std::make_unique<CallLanes>(d.security);
    // A session is served by at most half the workers at once (both of two).
    d.sessionShares = std::make_unique<SessionShares>(std::max(2, std::max(2, d.options.threads) / 2));
    d.replays = std::make_unique<ReplayGuard>(d.security);

    BootstrapOptions boot;
    boot.dataDir = d.options.dataDir;
    boot.fresh = d.options.fresh;
    if (d.options.clock) boot.clock = [clock] { return clock->now(); };
    const BootstrapResult db = bootstrapDatabase(boot);
    {
        Database migrate(db.file.string());  // a data folder of an older server gets the policy and slow passwords
        ensureGuardSchema(migrate);
    }
    d.pool = std::make_unique<DatabasePool>(db.file.string());
    if (d.options.clock) d.pool->setClock(clock);
    const std::filesystem::path files = d.options.dataDir / "files";
    std::filesystem::create_directories(files);
    const std::filesystem::path backups = d.options.dataDir / "backup";
    std::filesystem::create_directories(backups);
    d.context.reset(new ServerContext{*d.pool, d.sessions, std::filesystem::canonical(files), &d.security, d.throttle.get(),
                                      std::filesystem::canonical(backups), clock});

    d.dispatcher.setBeforeCall([this](svc::CallContext& ctx) {
        Impl& d = *impl_;
        if (currentRecord) {
            currentRecord->service = ctx.service;
            currentRecord->method = ctx.method;
        }
        // The caller is read from its session under the table's lock (no copy of the whole record).
        Caller caller;
        const bool s = d.sessions.touch(ctx.clientId, [&](const Session& session) {
            caller.userId = session.userId;
            caller.userLevel = session.userLevel;
            caller.dataLevel = session.dataLevel;
            caller.audiLevel = session.audiLevel;
            caller.writeRights = session.writeRights;
        });
        if (s && currentRecord) currentRecord->user = caller.userId;
        if (!s && !openWithoutSession(ctx.service, ctx.method))
            throw svc::ServiceError("ESessionNotFound", "会话不存在或已经结束，请重新登录！(session " + sessionIdText(ctx.clientId) + ")");
        if (!currentRecord) return;
        if (s) caller.admin = isAdministrator(caller.userId);
        const CallAccess access = s ? accessOfMethod(ctx.service, ctx.method) : CallAccess::Trusted;
        currentRecord->scope.emplace(caller, access);
        if (s && currentRecord->session.empty()) {
            const std::string session = sessionIdText(ctx.clientId);
            if (!d.sessionShares->enter(session))
                throw svc::ServiceError("EServerBusy", "服务器正忙：同一会话同时运行的请求过多，请稍后重试！");
            currentRecord->session = session;
        }
        // Statements of one user run a few at a time, so they never hold every worker.
        if (s && access != CallAccess::Trusted) {
            if (!d.lanes->enter(caller.userId))
                throw svc::ServiceError("EServerBusy", "服务器正忙：同一用户同时运行的请求过多，请稍后重试！");
            currentRecord->lane = caller.userId;
        }
    });
    registerHandlers(d.dispatcher, *d.context);
}

AppServer::~AppServer() { stop(); }

QByteArray AppServer::handle(const QByteArray& body, const std::string& peer, int connection) {
    Impl& d = *impl_;
    const auto started = std::chrono::steady_clock::now();
    RequestRecord record;
    currentRecord = &record;
    setPeerAddress(peer);
    // A statement of a caller that has closed its connection is stopped.
    if (connection >= 0) setCallerPresence([connection] { return socketPeerConnected(connection); });
    else if (const auto colon = peer.rfind(':'); colon != std::string::npos && d.port > 0)
        setCallerPresence([local = d.port, remote = std::atoi(peer.c_str() + colon + 1)] { return tcpPeerConnected(local, remote); });
    QByteArray plain;  // the reply message before the envelope
    QByteArray reply;
    const qsizetype inflateLimit = d.options.maxInflatedBytes;
    auto dispatch = [&](const QByteArray& request) {
        // Before a session a request is small (a login, a question about the update's files): its
        // body, plain or inflated, stays within kBeforeSessionBytes.
        const bool compressed = request.size() > BinMessage::kHeaderSize && request.startsWith("RO107") && (request[5] & 1);
        if (compressed || request.size() > kBeforeSessionBytes) {
            const QUuid id = requestClientId(request);
            const bool session = d.sessions.contains(id);
            if (!session && request.size() > kBeforeSessionBytes)
                return exceptionReply(id, "Exception",
                                      "A request without a session carries at most " + std::to_string(kBeforeSessionBytes) + " bytes.");
            const qsizetype limit = session ? inflateLimit : kBeforeSessionBytes;
            if (compressed && inflatesBeyond(request, limit))
                return exceptionReply(id, "Exception", "The message body inflates beyond " + std::to_string(limit) + " bytes.");
        }
        QByteArray out = d.dispatcher.dispatch(request);
        if (d.security.maxReplyBytes > 0 && out.size() > d.security.maxReplyBytes)
            out = exceptionReply(requestClientId(request), "Exception",
                                 "The reply would exceed " + std::to_string(d.security.maxReplyBytes) + " bytes; ask for less.");
        return out;
    };
    try {
        if (!d.encryption) {
            reply = plain = dispatch(body);
        } else {
            if (!Envelope::isSealed(body)) {
                plain = exceptionReply(requestClientId(body), "EEncryptionRequired",
                                       "The request is not enciphered, but encryption is active on the server.");
            } else {
                QByteArray request;
                try {
                    remoting::OpenedEnvelope opened = d.opener->openDetailed(body);
                    std::optional<std::string> refused;
                    if (opened.version < 2 && !d.security.acceptEnvelopeVersion1)
                        refused = "Envelope version 1 (without time stamp and nonce) is refused by this server.";
                    else if (opened.version >= 2) refused = d.replays->refusal(opened.timestampMs, opened.nonce);
                    if (refused) plain = exceptionReply(requestClientId(opened.message), "EEnvelopeError", *refused);
                    else request = std::move(opened.message);
                } catch (const std::exception& e) {
                    plain = exceptionReply({}, "EEnvelopeError", e.what());
                }
                if (plain.isEmpty()) plain = dispatch(request);
            }
            reply = d.sealer->seal(plain);
        }
    } catch (const std::exception& e) {
        reply = plain = exceptionReply({}, "Exception", e.what());
    }
    currentRecord = nullptr;
    setCallerPresence({});
    if (!record.lane.empty()) d.lanes->leave(record.lane);
    if (!record.session.empty()) d.sessionShares->leave(record.session);
    const std::string outcome = outcomeOf(plain);
    if (d.encryption)
        replyroom::keepBlock(std::move(plain), d.httpLimits().maxWaitingReplyBytes);  // sealed: its block serves the next reply
    // The writes the authorizer let through, as done; a call that failed wrote nothing (its
    // transaction was rolled back), so its writes are logged as attempted only.
    std::string audit = record.scope ? auditText(record.scope->audit()) : std::string();
    if (!audit.empty() && outcome != "ok") audit = " attempted=" + audit.substr(std::string_view(" audit=").size());
    record.scope.reset();
    // A login names the account it tried, also on a connection that carries another user's session.
    const std::string tried = takeLoginAccount();
    if (!tried.empty()) {
        if (!record.user.empty() && record.user != tried) record.user = tried + " session-user=" + record.user;
        else record.user = tried;
    }

    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char timing[48];
    const auto [end, failed] = std::to_chars(timing, timing + sizeof timing - 4, ms, std::chars_format::fixed, 2);  // as "%.2f"
    std::memcpy(failed == std::errc{} ? end : timing, " ms", 4);
    d.log(now() + " " + (peer.empty() ? "-" : peer) + " " + (record.service.empty() ? "?" : record.service + "." + record.method) + " " +
          (record.user.empty() ? "" : "user=" + record.user + " ") + std::to_string(body.size()) + " B -> " + std::to_string(reply.size()) +
          " B " + timing + " " + outcome + audit);
    return reply;
}

int AppServer::bind() {
    Impl& d = *impl_;
    if (d.bound) return d.port;
    d.front = std::make_unique<HttpFront>(
        d.httpLimits(), std::max(2, d.options.threads),
        [this](HttpRequest& req) {
            HttpResponse res;
            if (req.method == "POST" && equalsNoCase(req.path, "/BIN")) {
                res.contentType = "application/binary";
                res.body = handle(req.body, req.peer, req.socket);
            } else {
                res.status = 404;
                impl_->log(now() + " " + req.peer + " " + req.method + " " + req.path + " HTTP 404");
            }
            return res;
        },
        [this](const std::string& line) { impl_->log(now() + " " + line); });
    // A request waiting at its address's share is told apart by its session: a session of that
    // address with no call in the server gets the address's place beyond the share (the front's).
    // Only a small request is opened for it (a look-up, a page; not an upload).
    d.front->setCallers(
        [this](const HttpRequest& req) -> std::string {
            Impl& d = *impl_;
            if (req.body.size() > kCallerPeekBytes) return {};
            QUuid id;
            try {
                id = requestClientId(d.encryption ? d.opener->openDetailed(req.body).message : req.body);
            } catch (const std::exception&) {
                return {};
            }
            if (id.isNull() || !d.sessions.contains(id)) return {};
            return sessionIdText(id);
        },
        [this](const std::string& session) { return impl_->sessionShares->calls(session) == 0; });
    d.port = d.front->bind(d.options.host, d.options.port);
    d.bound = true;
    return d.port;
}

void AppServer::run() {
    start();
    std::unique_lock lock(impl_->runMutex);
    impl_->runEnded.wait(lock, [this] { return !impl_->serving; });
}

int AppServer::start() {
    const int port = bind();
    Impl& d = *impl_;
    if (d.options.filePagePort >= 0 && !d.filePage) {
        // The page's port has a front of its own, with the same limits: a connection waits for its
        // whole request without holding one of the page's two workers.
        auto page = std::make_unique<HttpFront>(
            d.httpLimits(), 2, [this](HttpRequest& req) { return serveFilePage(*impl_->context, req); },
            [this](const std::string& line) { impl_->log(now() + " file page " + line); });
        d.filePagePort = page->bind(d.options.host, d.options.filePagePort, "the upload page");
        d.filePage = std::move(page);
    }
    {
        std::lock_guard lock(d.runMutex);
        d.serving = true;
    }
    d.front->start();
    if (d.filePage) d.filePage->start();
    return port;
}

void AppServer::stop() {
    if (!impl_) return;
    // Running statements are stopped while the workers wind down, so stopping takes moments.
    std::atomic<bool> stopped{false};
    std::thread interrupter([&] {
        while (!stopped.load()) {
            if (impl_->pool) impl_->pool->interruptAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    if (impl_->front) impl_->front->stop();
    if (impl_->filePage) impl_->filePage->stop();
    stopped.store(true);
    interrupter.join();
    {
        std::lock_guard lock(impl_->runMutex);
        impl_->serving = false;
    }
    impl_->runEnded.notify_all();
}

int AppServer::port() const { return impl_->port; }
int AppServer::filePagePort() const { return impl_->filePagePort; }
const ServerOptions& AppServer::options() const { return impl_->options; }
bool AppServer::encryption() const { return impl_->encryption; }
ServerContext& AppServer::context() { return *impl_->context; }
svc::ServiceDispatcher& AppServer::dispatcher() { return impl_->dispatcher; }

}  // namespace veltrane::server
