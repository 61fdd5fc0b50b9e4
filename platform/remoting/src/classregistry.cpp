/*
 * Keeps one process-wide table that turns a class name into its ClassInfo and checks that the
 * class fits what the caller expects. Changes take the mutex exclusively, lookups share it, and
 * each real change raises the generation. The table holds pointers, not copies, so a descriptor
 * must stay alive while it is registered or a lookup result is in use.
 */
#include "veltrane/remoting/classregistry.h"

#include "veltrane/remoting/errors.h"
#include "veltrane/remoting/types.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace veltrane::remoting {

// Compares descriptors by address, not by name, and starts with this class, so a class counts as
// its own descendant.
bool ClassInfo::inheritsFrom(const ClassInfo& ancestor) const {
    for (const ClassInfo* c = this; c; c = c->parent)
        if (c == &ancestor) return true;
    return false;
}

struct ClassRegistry::Impl {
    mutable std::shared_mutex mutex;
    std::vector<const ClassInfo*> classes;  // in the order of registration
    std::atomic<std::uint64_t> generation{1};

    // The caller must already hold the mutex, shared or exclusive; locking again here would
    // deadlock registerClass.
    const ClassInfo* findLocked(std::string_view name) const {
        for (const ClassInfo* c : classes)
            if (sameText(c->name, name)) return c;
        return nullptr;
    }
};

ClassRegistry::ClassRegistry() : impl_(std::make_unique<Impl>()) {}
ClassRegistry::~ClassRegistry() = default;

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const ClassInfo& info) {
    std::unique_lock lock(impl_->mutex);
    if (const ClassInfo* existing = impl_->findLocked(info.name)) {
        // Repeating a registration changes nothing: from generation 1, registering one class twice
        // gives 2, and removing it then gives 3.
        if (existing == &info) return;
        throw std::logic_error("another class is registered as " + std::string(info.name));
    }
    impl_->classes.push_back(&info);
    ++impl_->generation;
}

void ClassRegistry::unregisterClass(const ClassInfo& info) {
    std::unique_lock lock(impl_->mutex);
    auto it = std::find(impl_->classes.begin(), impl_->classes.end(), &info);
    if (it == impl_->classes.end()) return;
    impl_->classes.erase(it);
    ++impl_->generation;
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
    std::shared_lock lock(impl_->mutex);
    return impl_->findLocked(name);
}

const ClassInfo& ClassRegistry::resolve(std::string_view name, const ClassInfo& expected) const {
    const ClassInfo* info = find(name);
    if (!info) throw UnregisteredClassError(name);
    if (!info->inheritsFrom(expected)) throw UnexpectedClassError(name, expected.name);
    return *info;
}

std::vector<std::string> ClassRegistry::names() const {
    std::shared_lock lock(impl_->mutex);
    std::vector<std::string> out;
    for (const ClassInfo* c : impl_->classes) out.emplace_back(c->name);
    return out;
}

std::uint64_t ClassRegistry::generation() const { return impl_->generation.load(); }

}  // namespace veltrane::remoting
