#include "veltrane/server/sessions.h"

#include <algorithm>

namespace veltrane::server {

Session SessionTable::open(Session session) {
    std::lock_guard lock(mutex_);
    do {
        session.id = QUuid::createUuid();
    } while (session.id.isNull() || sessions_.count(session.id));
    session.loginTime = session.lastSeen = QDateTime::currentDateTime();
    sessions_[session.id] = session;
    return session;
}

std::optional<Session> SessionTable::touch(const QUuid& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    it->second.lastSeen = QDateTime::currentDateTime();
    ++it->second.calls;
    return it->second;
}

std::optional<Session> SessionTable::find(const QUuid& id) const {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

bool SessionTable::close(const QUuid& id) {
    std::lock_guard lock(mutex_);
    return sessions_.erase(id) > 0;
}

std::vector<Session> SessionTable::list() const {
    std::vector<Session> out;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, s] : sessions_) out.push_back(s);
    }
    std::sort(out.begin(), out.end(), [](const Session& a, const Session& b) { return a.loginTime < b.loginTime; });
    return out;
}

std::size_t SessionTable::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::string sessionIdText(const QUuid& id) { return id.toString(QUuid::WithBraces).toUpper().toStdString(); }

}  // namespace veltrane::server
