/*
 * Keeps two process-wide tables, one from a sink's QUuid to an event writer factory and one from a
 * sink's name to an event invoker factory. Registering a key again replaces its factory, so a key
 * has at most one entry per table and the last registration wins. One shared mutex guards both
 * tables: registering and unregistering take it exclusively, while lookups share it. A lookup
 * gives nullptr for an unknown key, so callers must test the result before using it.
 */
#include "veltrane/remoting/events.h"

#include "veltrane/remoting/types.h"

#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace veltrane::remoting {

UnknownEventError::UnknownEventError(std::string_view sink, std::string_view event)
    : RemotingError("Unknown event \"" + std::string(event) + "\" of the sink \"" + std::string(sink) + "\".") {}

namespace {
struct EventRegistry {
    std::shared_mutex mutex;
    std::vector<std::pair<QUuid, EventWriterFactory>> writers;
    std::vector<std::pair<std::string, EventInvokerFactory>> invokers;

    // Built on first use, so a registration made from a static initialiser in another source file
    // still finds a ready registry.
    static EventRegistry& instance() {
        static EventRegistry r;
        return r;
    }
};
}  // namespace

void registerEventWriter(const QUuid& sinkIid, EventWriterFactory factory) {
    auto& r = EventRegistry::instance();
    std::unique_lock lock(r.mutex);
    for (auto& entry : r.writers) {
        if (entry.first == sinkIid) {
            entry.second = factory;
            return;
        }
    }
    r.writers.emplace_back(sinkIid, factory);
}

void unregisterEventWriter(const QUuid& sinkIid) {
    auto& r = EventRegistry::instance();
    std::unique_lock lock(r.mutex);
    std::erase_if(r.writers, [&](const auto& entry) { return entry.first == sinkIid; });
}

EventWriterFactory findEventWriter(const QUuid& sinkIid) {
    auto& r = EventRegistry::instance();
    std::shared_lock lock(r.mutex);
    for (const auto& entry : r.writers)
        if (entry.first == sinkIid) return entry.second;
    return nullptr;
}

void registerEventInvoker(std::string_view sinkName, EventInvokerFactory factory) {
    auto& r = EventRegistry::instance();
    std::unique_lock lock(r.mutex);
    for (auto& entry : r.invokers) {
        // Registering, removing and finding must all compare names with sameText; otherwise a
        // replaced name could leave a second entry behind.
        if (sameText(entry.first, sinkName)) {
            entry.second = factory;
            return;
        }
    }
    r.invokers.emplace_back(std::string(sinkName), factory);
}

void unregisterEventInvoker(std::string_view sinkName) {
    auto& r = EventRegistry::instance();
    std::unique_lock lock(r.mutex);
    std::erase_if(r.invokers, [&](const auto& entry) { return sameText(entry.first, sinkName); });
}

EventInvokerFactory findEventInvoker(std::string_view sinkName) {
    auto& r = EventRegistry::instance();
    std::shared_lock lock(r.mutex);
    for (const auto& entry : r.invokers)
        if (sameText(entry.first, sinkName)) return entry.second;
    return nullptr;
}

}  // namespace veltrane::remoting
