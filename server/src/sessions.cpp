/*
 * Keeps the server's logged-in sessions in one map keyed by id. open() drops idle entries, makes
 * room under the per-user limit and stores the new session; both touch() forms refresh an entry
 * through seen(), while find(), contains(), list() and size() read without an idle check, so they
 * can still report a session whose idle time has run out. Idle age is measured on the steady
 * clock, so a change of the wall clock ends no session. expire() and seen() take no lock
 * themselves and rely on the caller holding mutex_.
 */
#include "veltrane/server/sessions.h"

#include <algorithm>
#include <cstdint>

namespace veltrane::server {

// Zero switches a limit off, and negative values are raised to zero.
void SessionTable::setLimits(int idleSeconds, int maxPerUser) {
    std::lock_guard lock(mutex_);
    idleSeconds_ = std::max(0, idleSeconds);
    maxPerUser_ = std::max(0, maxPerUser);
}

namespace {
bool idleTooLong(const Session& s, Clock::Steady::time_point now, int idleSeconds) {
    return idleSeconds > 0 && now - s.lastSeenSteady > std::chrono::seconds(idleSeconds);
}
}  // namespace

void SessionTable::expire(Clock::Steady::time_point now) {
    if (idleSeconds_ <= 0) return;
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = idleTooLong(it->second, now, idleSeconds_) ? sessions_.erase(it) : std::next(it);
}

void SessionTable::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : Clock::system();
}

Session SessionTable::open(Session session) {
    std::lock_guard lock(mutex_);
    const QDateTime now = clock_->now();
    const Clock::Steady::time_point steady = clock_->steadyNow();
    expire(steady);
    if (maxPerUser_ > 0) {
        // The limit may have been lowered since the last login, so the loop evicts the least
        // recently seen session until there is room. With a limit of 2 and three open, two go and
        // the new one makes 2 again. User ids match regardless of case.
        for (;;) {
            std::vector<std::map<QUuid, Session>::iterator> own;
            for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
                if (QString::fromStdString(it->second.userId).compare(QString::fromStdString(session.userId), Qt::CaseInsensitive) == 0)
                    own.push_back(it);
            if (static_cast<int>(own.size()) < maxPerUser_) break;
            sessions_.erase(*std::min_element(own.begin(), own.end(),
                                              [](auto a, auto b) { return a->second.lastSeenSteady < b->second.lastSeenSteady; }));
        }
    }
    // An id already in the map is drawn again, since the assignment below would overwrite that
    // session.
    do {
        session.id = QUuid::createUuid();
    } while (session.id.isNull() || sessions_.count(session.id));
    session.loginTime = session.lastSeen = now;
    session.lastSeenMs = now.toMSecsSinceEpoch();
    session.lastSeenSteady = steady;
    sessions_[session.id] = session;
    return session;
}

Session* SessionTable::seen(const QUuid& id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return nullptr;
    const Clock::Steady::time_point steady = clock_->steadyNow();
    if (idleTooLong(it->second, steady, idleSeconds_)) {
        sessions_.erase(it);
        return nullptr;
    }
    // The date-time field is not refreshed here; handedOut() rebuilds it from these milliseconds
    // when a copy leaves the table.
    it->second.lastSeenMs = clock_->nowMs();
    it->second.lastSeenSteady = steady;
    ++it->second.calls;
    return &it->second;
}

Session SessionTable::handedOut(const Session& s) {
    Session out = s;
    out.lastSeen = QDateTime::fromMSecsSinceEpoch(s.lastSeenMs);
    return out;
}

std::optional<Session> SessionTable::touch(const QUuid& id) {
    std::lock_guard lock(mutex_);
    const Session* s = seen(id);
    if (!s) return std::nullopt;
    return handedOut(*s);
}

bool SessionTable::touch(const QUuid& id, const std::function<void(const Session&)>& use) {
    std::lock_guard lock(mutex_);
    const Session* s = seen(id);
    if (!s) return false;
    // The callback runs on the stored entry while mutex_ is held. It must not call back into the
    // table or keep the reference after it returns.
    use(*s);
    return true;
}

std::optional<Session> SessionTable::find(const QUuid& id) const {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    return handedOut(it->second);
}

bool SessionTable::contains(const QUuid& id) const {
    std::lock_guard lock(mutex_);
    return sessions_.count(id) != 0;
}

bool SessionTable::close(const QUuid& id) {
    std::lock_guard lock(mutex_);
    return sessions_.erase(id) > 0;
}

std::vector<Session> SessionTable::list() const {
    std::vector<Session> out;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, s] : sessions_) out.push_back(handedOut(s));
    }
    std::sort(out.begin(), out.end(), [](const Session& a, const Session& b) { return a.loginTime < b.loginTime; });
    return out;
}

std::size_t SessionTable::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::string sessionIdText(const QUuid& id) {
    // QUuid::toString(QUuid::WithBraces) in capitals, written straight into the text: every call
    // names its session by it.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The 38 characters start as dashes, so the digits are written around them and the bare ++at
    // steps leave positions 9, 14, 19 and 24 as they are.
    std::string out(38, '-');
    std::size_t at = 0;
    out[at++] = '{';
    auto put = [&](std::uint64_t value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out[at++] = kDigits[(value >> shift) & 15];
    };
    put(id.data1, 8);
    ++at;
    put(id.data2, 4);
    ++at;
    put(id.data3, 4);
    ++at;
    put(id.data4[0], 2);
    put(id.data4[1], 2);
    ++at;
    for (int i = 2; i < 8; ++i) put(id.data4[i], 2);
    out[at] = '}';
    return out;
}

}  // namespace veltrane::server
