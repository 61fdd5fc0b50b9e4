#pragma once
// The live sessions of the server: opened by a successful Login, ended by Logout. Every call that
// needs a session names it by the client id of its message. Thread-safe.

#include "veltrane/server/clock.h"

#include <QDateTime>
#include <QUuid>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace veltrane::server {

struct Session {
    QUuid id;
    std::string userId;  // the login name as stored (sys001.UserID)
    std::string userName;
    std::string comId;
    std::string roleId;
    int userLevel = 0;
    int dataLevel = 0;
    int audiLevel = 0;         // the user's audit level (sys001.AudiLevel)
    std::string computerName;  // from the login record
    std::string clientVersion;
    std::string peer;   // the address the login came from
    std::string ideSn;  // machine code and mainboard id the login reported (client-asserted)
    std::string biosInfo;
    std::set<std::string> writeRights;  // objects the user adds, edits or deletes on (lower case)
    QDateTime loginTime;
    QDateTime lastSeen;                        // filled in when the session is handed out
    qint64 lastSeenMs = 0;                     // the same, as the table keeps it (no time-zone work per call)
    Clock::Steady::time_point lastSeenSteady;  // the idle time is measured on this (no time zone work per call)
    long long calls = 0;
};

class SessionTable {
public:
    // Sessions idle longer than this end (0: never); a user keeps at most maxPerUser sessions, a
    // further login ends the least recently used one.
    void setLimits(int idleSeconds, int maxPerUser);
    // The clock of the login and last-call times (the system's unless a test sets another).
    void setClock(std::shared_ptr<Clock> clock);
    // Opens a session with a new random id and returns it.
    Session open(Session session);
    // The session of that id, after counting the call; nullopt when there is none.
    std::optional<Session> touch(const QUuid& id);
    // The same for a call: counts it and lets `use` read the session under the table's lock, without
    // a copy of the record; false (and `use` not called) when there is none.
    bool touch(const QUuid& id, const std::function<void(const Session&)>& use);
    std::optional<Session> find(const QUuid& id) const;
    // Whether a session of that id is open (no copy of it, nothing counted).
    bool contains(const QUuid& id) const;
    // Ends the session; false when there was none.
    bool close(const QUuid& id);
    // Every live session, oldest login first.
    std::vector<Session> list() const;
    std::size_t size() const;

private:
    void expire(Clock::Steady::time_point now);  // with the mutex held
    Session* seen(const QUuid& id);              // the session after counting a call, with the mutex held
    static Session handedOut(const Session& s);  // a copy with its last-seen time as a date
    mutable std::mutex mutex_;
    std::map<QUuid, Session> sessions_;
    int idleSeconds_ = 0;
    int maxPerUser_ = 0;
    std::shared_ptr<Clock> clock_ = Clock::system();
};

// The session id as the client reads it: the GUID in braces, upper case.
std::string sessionIdText(const QUuid& id);

}  // namespace veltrane::server
