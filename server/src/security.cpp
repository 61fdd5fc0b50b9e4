/*
 * Bounds what callers can ask of the server, with limits read from the ini file's Security section
 * over built-in defaults. LoginThrottle counts failed logins per account and address and turns the
 * counts into waits, while HashLane runs hashes on its own threads and takes addresses in turn.
 * CallLanes and SessionShares count running calls, so an enter that returned true needs one leave
 * with the same name. ReplayGuard remembers the nonces of recent requests. These classes keep
 * their books under their own mutex, whereas the login account and the peer's host are kept per
 * thread, so they must be set and read on the same one.
 */
#include "veltrane/server/security.h"

#include "veltrane/os/ini.h"
#include "veltrane/server/value.h"

#include <QDateTime>
#include <poll.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace veltrane::server {

namespace {

constexpr std::size_t kMaxThrottleRecords = 20000;

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return equalsNoCase(n, name); });
}

// The cast cuts off part seconds and the added one makes up for it: 1.2 s left reads "2 s", and
// the last half second reads "1 s" rather than "0 s".
std::string waitText(std::chrono::steady_clock::duration d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count() + 1;
    return std::to_string(s) + " s";
}

}  // namespace

SecuritySettings SecuritySettings::fromIni(const QString& iniPath) {
    const os::IniFile ini(iniPath);
    SecuritySettings s;
    const QString sec = QStringLiteral("Security");
    // The field's present value is passed as the default, so a key absent from the ini leaves the
    // built-in setting as it was.
    auto i = [&](const char* key, int def) { return ini.readInteger(sec, QString::fromLatin1(key), def); };
    // The ini counts in MiB and the field in bytes: 64 becomes 67108864. The value is widened
    // before the shift, as 4096 MiB would not fit an int. The default also passes through whole
    // MiB, so it should be a multiple of one.
    auto mb = [&](const char* key, std::int64_t defBytes) {
        return std::int64_t(ini.readInteger(sec, QString::fromLatin1(key), static_cast<int>(defBytes >> 20))) << 20;
    };
    GuardLimits& l = s.limits;
    l.maxNesting = i("MaxNesting", l.maxNesting);
    l.exprDepth = i("MaxExpressionDepth", l.exprDepth);
    l.sqlLength = i("MaxSqlBytes", l.sqlLength);
    l.valueLength = i("MaxValueBytes", l.valueLength);
    l.compoundSelect = i("MaxCompoundSelect", l.compoundSelect);
    l.variables = i("MaxVariables", l.variables);
    l.statementMs = i("StatementMs", l.statementMs);
    l.heapBytes = mb("HeapLimitMB", l.heapBytes);
    l.resultBytes = mb("MaxResultMB", l.resultBytes);
    l.passwordIterations = i("PasswordIterations", l.passwordIterations);
    // With 0 here CallLanes::enter would neither run a call nor let one wait, so the floor is one.
    s.callsPerUser = std::max(1, i("CallsPerUser", s.callsPerUser));
    s.laneWaitMs = i("LaneWaitMs", s.laneWaitMs);
    s.sessionIdleSeconds = i("SessionIdleSeconds", s.sessionIdleSeconds);
    s.sessionsPerUser = std::max(1, i("SessionsPerUser", s.sessionsPerUser));
    s.loginFreeFailures = i("LoginFreeFailures", s.loginFreeFailures);
    s.loginDelayMs = i("LoginDelayMs", s.loginDelayMs);
    s.loginDelayMaxMs = i("LoginDelayMaxMs", s.loginDelayMaxMs);
    s.loginLockFailures = i("LoginLockFailures", s.loginLockFailures);
    s.loginLockSeconds = i("LoginLockSeconds", s.loginLockSeconds);
    s.acceptEnvelopeVersion1 = ini.readBool(sec, QStringLiteral("AcceptEnvelopeVersion1"), s.acceptEnvelopeVersion1);
    s.replayWindowSeconds = i("ReplayWindowSeconds", s.replayWindowSeconds);
    s.maxReplyBytes = mb("MaxReplyMB", s.maxReplyBytes);
    s.maxFileBytes = mb("MaxFileMB", s.maxFileBytes);
    s.maxFolderBytes = mb("MaxFolderMB", s.maxFolderBytes);
    s.headerSeconds = std::max(1, i("HeaderSeconds", s.headerSeconds));
    s.bodySeconds = std::max(1, i("BodySeconds", s.bodySeconds));
    s.keepAliveSeconds = std::max(1, i("KeepAliveSeconds", s.keepAliveSeconds));
    s.maxConnections = std::max(16, i("MaxConnections", s.maxConnections));
    s.maxConnectionsPerAddress = std::max(1, i("MaxConnectionsPerAddress", s.maxConnectionsPerAddress));
    s.maxReceivingBytes = mb("MaxReceivingMB", s.maxReceivingBytes);
    return s;
}

namespace {
thread_local std::string loginAccount;
thread_local std::string peerHost;
}  // namespace

void noteLoginAccount(const std::string& account) { loginAccount = account; }
// Reading empties the name, so the next request served by this thread does not find the account of
// the one before.
std::string takeLoginAccount() { return std::exchange(loginAccount, std::string()); }

void setPeerAddress(const std::string& peer) {
    // "1.2.3.4:5678" or "[::1]:5678" -> the host part
    const auto colon = peer.rfind(':');
    // The cut is at the last colon, since an IPv6 host has colons of its own. The brackets stay:
    // "[::1]:5678" gives "[::1]". Text without a colon is kept whole.
    peerHost = colon == std::string::npos ? peer : peer.substr(0, colon);
}
const std::string& peerAddress() { return peerHost; }

CallAccess accessOfMethod(std::string_view service, std::string_view method) {
    if (oneOf(method, {"ExecSQL"})) return CallAccess::Write;
    if (oneOf(method, {"AS_ApplyUpdates", "SaveMasterDetail", "SaveDataToProvider", "ApplyUpdatesEx"})) return CallAccess::Packet;
    if (oneOf(method, {"SqlLookup", "SqlGetData", "GetProviderData", "GetDataList", "GetRecordFromPage", "AS_GetRecords", "AS_DataRequest",
                       "AS_Execute", "GetCtlMaterial", "GetCtlMaterialEx", "GetMaterialPlan", "GetMaterialPlanPage"}))
        return CallAccess::Read;
    (void)service;
    // A name in none of the lists above ends here, whatever its service, so a new method that
    // needs another class must be added to its list.
    return CallAccess::Trusted;  // the server's own statements (login, numbering, files, checked handlers)
}

// ---------------------------------------------------------------- LoginThrottle

namespace {
// The throttle's record of an account tried from an address.
std::string accountKey(const std::string& account, const std::string& address) { return "u:" + address + "\n" + lowerAscii(account); }
}  // namespace

std::optional<std::string> LoginThrottle::refusal(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = clock_->steadyNow();
    // The account's record at this address is looked at first, then the address's own, which grows
    // with failures on whatever account. The first one still waiting gives the message.
    for (const std::string& key : {accountKey(account, address), "a:" + address}) {
        auto it = records_.find(key);
        if (it == records_.end() || it->second.notBefore <= now) continue;
        const bool locked = it->second.failures >= settings_.loginLockFailures;
        return std::string(locked ? "登录失败次数过多，已被锁定，请在 " : "登录失败次数过多，请在 ") +
               waitText(it->second.notBefore - now) + " 后重试！";
    }
    return std::nullopt;
}

// The caller holds mutex_. The count is not reset when a wait ends, so after a lock has run out
// the next failure locks again at once, unless the record was forgotten or a login succeeded.
void LoginThrottle::note(const std::string& key, TimePoint now) {
    // Only a new key needs space, so a known one is counted without clearing anything out.
    if (records_.size() >= kMaxThrottleRecords && !records_.count(key)) {
        // Forget the records whose wait is over; when none is, the oldest wait.
        for (auto it = records_.begin(); it != records_.end();) it = it->second.notBefore <= now ? records_.erase(it) : std::next(it);
        if (records_.size() >= kMaxThrottleRecords)
            records_.erase(std::min_element(records_.begin(), records_.end(),
                                            [](const auto& a, const auto& b) { return a.second.notBefore < b.second.notBefore; }));
    }
    Record& r = records_[key];
    ++r.failures;
    if (r.failures >= settings_.loginLockFailures) {
        r.notBefore = now + std::chrono::seconds(settings_.loginLockSeconds);
    } else if (r.failures > settings_.loginFreeFailures) {
        // The first failure past the free ones has no doubling. With 3 free and a delay of 1000
        // ms, the 4th failure waits 1000 ms, the 5th 2000 and the 6th 4000, up to loginDelayMaxMs.
        // The cap of 20 keeps the shift within 64 bits however many failures come.
        const int doublings = std::min(20, r.failures - settings_.loginFreeFailures - 1);
        const std::int64_t ms = std::min<std::int64_t>(settings_.loginDelayMaxMs, std::int64_t(settings_.loginDelayMs) << doublings);
        r.notBefore = now + std::chrono::milliseconds(ms);
    }
}

void LoginThrottle::failed(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = clock_->steadyNow();
    note(accountKey(account, address), now);
    // Without a known address there is no shared record, or the failures of unrelated callers
    // would add up in one.
    if (!address.empty()) note("a:" + address, now);
}

void LoginThrottle::succeeded(const std::string& account, const std::string& address) {
    std::lock_guard lock(mutex_);
    records_.erase(accountKey(account, address));
    records_.erase("a:" + address);
}

// ---------------------------------------------------------------- HashLane

HashLane::HashLane(int threads, int perAddress, int places)
    : perAddress_(perAddress < 1 ? 1 : perAddress), places_(places < 1 ? 1 : places) {
    // At least one thread is started, because run() waits without a time limit for its job to be
    // done.
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { threadMain(); });
}

HashLane::~HashLane() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a thread between testing its condition and going to sleep cannot
        // miss the wake-up. Jobs already queued are still hashed before the threads end.
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void HashLane::threadMain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || waitingTotal_ > 0; });
        if (waitingTotal_ == 0) return;  // stopping, and nothing left to hash
        // The address whose last hash began longest ago (never: 0) goes next.
        auto next = std::min_element(waiting_.begin(), waiting_.end(),
                                     [](const auto& a, const auto& b) { return a.second.lastBegun < b.second.lastBegun; });
        // A queue is erased as soon as its last job is taken, so one found in waiting_ has a
        // front. If address A last began as number 5 and B is new with 0, B's job is taken first.
        Job* job = next->second.jobs.front();
        next->second.jobs.pop_front();
        --waitingTotal_;
        const std::uint64_t begun = ++begun_;
        if (next->second.jobs.empty()) {
            waiting_.erase(next);
            lastBegun_[job->address] = begun;  // kept while its hash runs: a next login of it waits its turn
        } else {
            next->second.lastBegun = begun;
        }
        ++running_[job->address];
        // The hash runs without the lock, so other threads can take jobs and logins can queue
        // meanwhile.
        lock.unlock();
        try {
            (*job->hash)();
        } catch (...) {
            // An exception leaving this thread would end the process, so it is carried to run(),
            // which throws it again to the login.
            job->error = std::current_exception();
        }
        lock.lock();
        // When the address's last running hash ends, its kept time goes too, so lastBegun_ does
        // not grow with each address ever seen.
        if (auto r = running_.find(job->address); r != running_.end() && --r->second <= 0) {
            running_.erase(r);
            lastBegun_.erase(job->address);
        }
        job->done = true;
        job->finished.notify_one();  // under the lock: the job lives until its login has seen it done
    }
}

int HashLane::waiting(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto it = waiting_.find(address);
    return it == waiting_.end() ? 0 : static_cast<int>(it->second.jobs.size());
}

// Blocks until a lane thread has run the hash. False means it was refused and never ran; an
// exception from the hash comes out here.
bool HashLane::run(const std::string& address, const std::function<void()>& hash) {
    // The job lives on this stack and the queue holds only its pointer, so the function must not
    // return before done is set.
    Job job;
    job.hash = &hash;
    job.address = address;
    {
        std::unique_lock lock(mutex_);
        const auto queue = waiting_.find(address);
        const int mine = queue == waiting_.end() ? 0 : static_cast<int>(queue->second.jobs.size());
        const bool idle = mine == 0 && running_.count(address) == 0;
        // The last place is kept for an address with nothing waiting or running. With 8 places and
        // 7 taken, a busy address is refused while a new one still gets in.
        if (mine >= perAddress_ || waitingTotal_ >= places_ || (waitingTotal_ == places_ - 1 && !idle)) return false;
        if (queue == waiting_.end()) {
            Queue& q = waiting_[address];
            // an address with a hash running keeps the time it began, so it does not go before others
            if (const auto last = lastBegun_.find(address); last != lastBegun_.end()) q.lastBegun = last->second;
            q.jobs.push_back(&job);
        } else {
            queue->second.jobs.push_back(&job);
        }
        ++waitingTotal_;
        work_.notify_one();
        job.finished.wait(lock, [&] { return job.done; });
    }
    if (job.error) std::rethrow_exception(job.error);
    return true;
}

// ---------------------------------------------------------------- CallLanes

bool CallLanes::enter(const std::string& user) {
    std::unique_lock lock(mutex_);
    Lane& lane = lanes_[lowerAscii(user)];
    if (lane.running < settings_.callsPerUser) {
        ++lane.running;
        return true;
    }
    // As many calls may wait as may run: with 4 per user, 4 run, 4 wait and a ninth is refused at
    // once.
    if (lane.waiting >= settings_.callsPerUser) return false;
    // The count also keeps leave() from erasing the lane while this call sleeps holding a
    // reference to it.
    ++lane.waiting;
    const bool got = freed_.wait_for(lock, std::chrono::milliseconds(settings_.laneWaitMs),
                                     [&] { return lane.running < settings_.callsPerUser; });
    --lane.waiting;
    if (got) ++lane.running;
    return got;
}

void CallLanes::leave(const std::string& user) {
    {
        std::lock_guard lock(mutex_);
        auto it = lanes_.find(lowerAscii(user));
        if (it == lanes_.end()) return;
        --it->second.running;
        if (it->second.running <= 0 && it->second.waiting == 0) lanes_.erase(it);
    }
    // Waiters of all users share this one condition, so waking a single one might reach another
    // user's call and leave the right one asleep.
    freed_.notify_all();
}

// ---------------------------------------------------------------- SessionShares

bool SessionShares::enter(const std::string& session) {
    std::lock_guard lock(mutex_);
    int& calls = calls_[session];
    if (calls >= share_) return false;
    ++calls;
    return true;
}

void SessionShares::leave(const std::string& session) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(session);
    // Dropping the entry at zero keeps the map to sessions with calls running.
    if (it != calls_.end() && --it->second <= 0) calls_.erase(it);
}

int SessionShares::calls(const std::string& session) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(session);
    return it == calls_.end() ? 0 : it->second;
}

// ---------------------------------------------------------------- ReplayGuard

std::optional<std::string> ReplayGuard::refusal(qint64 timestampMs, const QByteArray& nonce) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 window = qint64(std::max(1, settings_.replayWindowSeconds)) * 1000;
    if (timestampMs < now - window || timestampMs > now + window)
        return "The request was sealed at a time too far from the server's clock (replayed, or the clocks differ).";
    std::lock_guard lock(mutex_);
    // Age is reckoned over two windows because a request may be stamped one window ahead. With 300
    // s, one stamped 300 s ahead passes the time check until 600 s after it arrived, so its nonce
    // must be known that long. A full list gives up its oldest first.
    while (!order_.empty() && (order_.front().first < now - 2 * window || order_.size() >= maxEntries_)) {
        // seen_ and order_ hold the same nonces and must shrink together, or a forgotten nonce
        // would go on being refused.
        seen_.erase(order_.front().second);
        order_.pop_front();
    }
    if (!seen_.insert(nonce).second) return "The request was seen before (replayed).";
    order_.emplace_back(now, nonce);
    return std::nullopt;
}

bool tcpPeerConnected(int localPort, int peerPort) {
    auto portOf = [](const std::string& address) {
        const auto colon = address.rfind(':');
        // The kernel writes ports in hex after the colon: "0100007F:1F90" gives 8080.
        return colon == std::string::npos ? -1 : static_cast<int>(std::strtol(address.c_str() + colon + 1, nullptr, 16));
    };
    for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (portOf(local) == localPort && portOf(remote) == peerPort)
                return state != "08" && state != "07";  // CLOSE_WAIT, CLOSE: the peer closed its end
        }
    }
    // With no matching row, or no readable table, the peer counts as connected, so a call is not
    // given up for lack of knowledge.
    return true;
}

bool socketPeerConnected(int socket) {
    // The zero timeout makes this a look, not a wait. Only POLLRDHUP has to be asked for; poll
    // reports the other three by itself. A failed poll counts as connected.
    pollfd p{socket, POLLRDHUP, 0};
    return !(::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)));
}

QByteArray randomChannelKey() {
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("No random bytes for the channel keys.");
    // The 32 bytes become 64 upper-case hex digits.
    QByteArray key = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex().toUpper();
    // A plain memset before the return could be optimised away, leaving the raw key on the stack.
    OPENSSL_cleanse(raw, sizeof raw);
    return key;
}

}  // namespace veltrane::server
