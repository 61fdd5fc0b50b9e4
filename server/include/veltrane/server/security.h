#pragma once
// The server's defences around the calls: its security settings (section [Security] of
// "VeltraneSvrZ.ini"), the access kind of each method, the throttle of failed logins and the
// per-user bound on calls running at once.

#include "veltrane/server/clock.h"
#include "veltrane/server/guard.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <QByteArray>
#include <QHashFunctions>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <unordered_set>

namespace veltrane::server {

struct SecuritySettings {
    GuardLimits limits;
    int callsPerUser = 4;   // statements of one user running at once
    int laneWaitMs = 2000;  // a further call waits this long for a free place, then is refused
    int sessionIdleSeconds = 8 * 3600;
    int sessionsPerUser = 10;   // a further login ends the user's least recently used session
    int loginFreeFailures = 3;  // failures before logins of the account or address slow down
    int loginDelayMs = 1000;    // wait after the first slowed failure, doubled after each further one
    int loginDelayMaxMs = 30000;
    int loginLockFailures = 10;  // failures that lock the account or address
    int loginLockSeconds = 300;
    bool acceptEnvelopeVersion1 = false;  // requests sealed without time stamp and nonce
    int replayWindowSeconds = 300;        // a sealed request's time stamp may differ this much from the clock
    std::int64_t maxReplyBytes = std::int64_t(256) << 20;
    std::int64_t maxFileBytes = std::int64_t(1) << 30;    // one file in the transfer folder
    std::int64_t maxFolderBytes = std::int64_t(8) << 30;  // the whole transfer folder
    // The HTTP front (httpfront.h): time limits of a request's header and body, the wait of a
    // kept-alive connection for its next request, and the caps on connections.
    int headerSeconds = 10;
    int bodySeconds = 60;
    int keepAliveSeconds = 5;
    int maxConnections = 1024;
    int maxConnectionsPerAddress = 64;
    std::int64_t maxReceivingBytes = std::int64_t(512) << 20;  // large request bodies being received at once

    // Reads section [Security] of the settings file; absent keys keep their defaults.
    static SecuritySettings fromIni(const QString& iniPath);
};

// How the authorizer treats the statements of a service method.
CallAccess accessOfMethod(std::string_view service, std::string_view method);

// The account a login on this thread tried, for its log line.
void noteLoginAccount(const std::string& account);
std::string takeLoginAccount();

// The address of the peer this thread serves (set by the server for each request, port removed).
void setPeerAddress(const std::string& peer);
const std::string& peerAddress();

// Failed logins per account at an address and per address: after loginFreeFailures a further attempt
// must wait (loginDelayMs, doubled per failure up to loginDelayMaxMs); after loginLockFailures the
// account at that address, or the address, is locked for loginLockSeconds. An address that never
// failed is not held back by another's failures: a stranger's wrong passwords do not lock the owner
// out. A success clears both. Bounded memory.
class LoginThrottle {
public:
    explicit LoginThrottle(const SecuritySettings& settings, std::shared_ptr<Clock> clock = Clock::system())
        : settings_(settings), clock_(clock ? std::move(clock) : Clock::system()) {}
    // Empty when the attempt may go ahead; else the refusal's text.
    std::optional<std::string> refusal(const std::string& account, const std::string& address);
    void failed(const std::string& account, const std::string& address);
    void succeeded(const std::string& account, const std::string& address);

private:
    using TimePoint = Clock::Steady::time_point;
    struct Record {
        int failures = 0;
        TimePoint notBefore{};
    };
    void note(const std::string& key, TimePoint now);
    const SecuritySettings& settings_;
    std::shared_ptr<Clock> clock_;
    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

// The slow password hashes of logins run on a lane of their own: `threads` threads of its own, fed
// from a bounded queue by turns of the addresses the logins come from (the address whose hash began
// longest ago first, one never served before any other), so that a flood of logins neither burns
// every core nor keeps a login of another address waiting for more than the hashes already running.
// At most `perAddress` logins of one address wait, and `places` of all addresses; the last place is
// kept for an address that has no hash running or waiting, so that one address never fills the
// queue. A login that finds no place is refused at once (run returns false): waiting logins never
// hold every request worker.
class HashLane {
public:
    HashLane(int threads, int perAddress, int places);
    ~HashLane();  // ends the lane's threads once their hashes are done
    HashLane(const HashLane&) = delete;
    HashLane& operator=(const HashLane&) = delete;
    // Runs `hash` on one of the lane's threads once it is this address's turn and waits for it (an
    // exception of `hash` comes back here); false, without running it, when no place is left for
    // the address.
    bool run(const std::string& address, const std::function<void()>& hash);
    // How many logins of the address wait for their turn now.
    int waiting(const std::string& address);
    int threads() const { return static_cast<int>(threads_.size()); }

private:
    struct Job {
        const std::function<void()>* hash = nullptr;
        std::string address;
        bool done = false;
        std::condition_variable finished;  // its own: a hash done wakes its login only
        std::exception_ptr error;
    };
    struct Queue {
        std::deque<Job*> jobs;
        std::uint64_t lastBegun = 0;  // when the address's last hash began (a count of hashes begun); 0 never
    };
    void threadMain();
    const int perAddress_;
    const int places_;
    std::mutex mutex_;
    std::condition_variable work_;  // a job waits, or the lane stops
    bool stopping_ = false;
    int waitingTotal_ = 0;
    std::uint64_t begun_ = 0;
    std::map<std::string, Queue> waiting_;            // by address
    std::map<std::string, int> running_;              // hashes running, by address
    std::map<std::string, std::uint64_t> lastBegun_;  // of the addresses with a hash running and none waiting
    std::vector<std::thread> threads_;
};

// Calls of one session in the server at once (of any kind, running or waiting for their user's
// lane): at most `share`; a further one is refused at once, so that one session never holds more
// than its share of the workers, from however many addresses it calls.
class SessionShares {
public:
    explicit SessionShares(int share) : share_(share < 1 ? 1 : share) {}
    bool enter(const std::string& session);
    void leave(const std::string& session);
    // The session's calls in the server now.
    int calls(const std::string& session);
    int share() const { return share_; }

private:
    const int share_;
    std::mutex mutex_;
    std::map<std::string, int> calls_;
};

// Calls of one user that run statements at once: at most callsPerUser; as many more wait up to
// laneWaitMs for a place, others are refused at once. Calls of other users never wait for them.
class CallLanes {
public:
    explicit CallLanes(const SecuritySettings& settings) : settings_(settings) {}
    bool enter(const std::string& user);
    void leave(const std::string& user);

private:
    struct Lane {
        int running = 0;
        int waiting = 0;
    };
    const SecuritySettings& settings_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::map<std::string, Lane> lanes_;
};

// Requests seen within the time window, by their envelope's nonce: a request whose time stamp is
// outside the window or whose nonce came before is refused. At most maxEntries nonces are kept
// (the oldest go first); the window bounds how long one is needed.
class ReplayGuard {
public:
    explicit ReplayGuard(const SecuritySettings& settings, std::size_t maxEntries = 500000)
        : settings_(settings), maxEntries_(maxEntries) {}
    // Empty when the request may be served; else why not.
    std::optional<std::string> refusal(qint64 timestampMs, const QByteArray& nonce);

private:
    const SecuritySettings& settings_;
    std::size_t maxEntries_;
    std::mutex mutex_;
    // Hashed with the process's random seed, so that nonces a client picks cannot be made to collide.
    struct NonceHash {
        std::size_t operator()(const QByteArray& b) const noexcept { return qHash(b, QHashSeed::globalSeed()); }
    };
    std::unordered_set<QByteArray, NonceHash> seen_;
    std::deque<std::pair<qint64, QByteArray>> order_;  // arrival time (ms), nonce
};

// False when the TCP connection from the peer's port to the local port is closing on the peer's side
// (read from /proc/net/tcp and tcp6); true when it is open or cannot be found.
bool tcpPeerConnected(int localPort, int peerPort);
// False when the peer of a connected socket has closed its end, or the connection failed.
bool socketPeerConnected(int socket);

// Channel keys: 64 random hexadecimal digits.
QByteArray randomChannelKey();

}  // namespace veltrane::server
