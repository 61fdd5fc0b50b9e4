/*
 * Carries out a proxy's call as one round trip over its channel, and keeps the process-wide table
 * from interface ids to proxy factories. dispatch uses the same message object for both
 * directions: the request must be written before it runs, and the results are read from that
 * message afterwards. createProxy finds the factory in the table and hands it the message and the
 * channel. Changes to the table take its mutex exclusively, while lookups share it.
 */
#include "veltrane/remoting/proxy.h"

#include "veltrane/os/block_cache.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veltrane::remoting {

NoProxyClassError::NoProxyClassError(const QUuid& iid)
    : RemotingError("No proxy class is registered for the interface " + iid.toString(QUuid::WithBraces).toStdString() + ".") {}

TROProxy::TROProxy(std::shared_ptr<BinMessage> message, std::shared_ptr<TROTransportChannel> channel, std::string serviceName)
    : message_(std::move(message)), channel_(std::move(channel)), serviceName_(std::move(serviceName)) {
    // The members are tested because the parameters have already been moved from and are null by
    // now.
    if (!message_) throw MissingComponentError("No Message assigned.");
    if (!channel_) throw MissingComponentError("No TransportChannel assigned.");
}

void TROProxy::dispatch() {
    QByteArray reply = channel_->dispatch(message_->encode());
    message_->decode(reply);
    // Done before the header is read, so the block is given back even if readReplyHeader throws.
    os::LargeBlocks::giveBack(std::move(reply));  // inflated: the block serves the next large reply
    message_->readReplyHeader();
}

// --- registry ---

namespace {
struct ProxyRegistry {
    std::shared_mutex mutex;
    std::vector<std::pair<QUuid, ProxyFactory>> classes;

    static ProxyRegistry& instance() {
        static ProxyRegistry r;
        return r;
    }
};
}  // namespace

void registerProxyClass(const QUuid& iid, ProxyFactory factory) {
    auto& r = ProxyRegistry::instance();
    std::unique_lock lock(r.mutex);
    // The search and the insertion share one exclusive lock, so two threads cannot both add a
    // class for the same interface.
    for (auto& entry : r.classes) {
        if (entry.first == iid) {
            if (entry.second == factory) return;  // the same class again is harmless
            throw std::logic_error("proxy class of " + iid.toString().toStdString() +
                                   " is registered twice: an interface has one proxy class");
        }
    }
    r.classes.emplace_back(iid, factory);
}

void unregisterProxyClass(const QUuid& iid) {
    auto& r = ProxyRegistry::instance();
    std::unique_lock lock(r.mutex);
    std::erase_if(r.classes, [&](const auto& entry) { return entry.first == iid; });
}

ProxyFactory findProxyClass(const QUuid& iid) {
    auto& r = ProxyRegistry::instance();
    std::shared_lock lock(r.mutex);
    for (const auto& entry : r.classes)
        if (entry.first == iid) return entry.second;
    return nullptr;
}

std::shared_ptr<IROService> createProxy(const QUuid& iid, std::shared_ptr<BinMessage> message,
                                        std::shared_ptr<TROTransportChannel> channel) {
    // The lock is released when the lookup returns, so the factory runs without it and may use the
    // registry itself.
    ProxyFactory factory = findProxyClass(iid);
    if (!factory) throw NoProxyClassError(iid);
    return factory(std::move(message), std::move(channel));
}

}  // namespace veltrane::remoting
