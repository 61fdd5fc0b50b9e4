/*
 * Keeps at most one pick window per class name, created from the form registry on first demand and
 * reused until it is freed. A map entry whose handle has gone null counts as absent, so Open
 * replaces it and Exists denies it. Callers reach the registry through pickWindows(), unless
 * setPickWindows() has put another implementation in front of it.
 */
#include "veltrane/framework/pick_windows.h"

#include "veltrane/core/formregistry.h"


namespace veltrane::framework {

RegistryPickWindows::~RegistryPickWindows() {
    for (auto& [cls, w] : windows_) delete w.data();
}

PickWindow* RegistryPickWindows::Open(const QString& className) {
    auto it = windows_.find(className);
    if (it != windows_.end() && !it->second) {
        windows_.erase(it);
        it = windows_.end();
    }
    if (it == windows_.end()) {
        QWidget* w = core::CreateRegisteredForm(className);
        if (!w) return nullptr;
        if (!dynamic_cast<PickWindow*>(w)) {
            delete w;
            return nullptr;
        }
        it = windows_.emplace(className, w).first;
    }
    return dynamic_cast<PickWindow*>(it->second.data());
}

bool RegistryPickWindows::Exists(const QString& className) const {
    auto it = windows_.find(className);
    return it != windows_.end() && it->second;
}

void RegistryPickWindows::Free(const QString& className) {
    auto it = windows_.find(className);
    if (it == windows_.end()) return;
    QWidget* w = it->second;
    // The entry goes first, so nothing run by the destructor can find the dying window here.
    windows_.erase(it);
    delete w;
}

namespace {
PickWindows* g_current = nullptr;
}

PickWindows& pickWindows() {
    static RegistryPickWindows registry;
    return g_current ? *g_current : registry;
}

// Returns the previous override so that a caller can put it back; null brings back the built-in
// registry.
PickWindows* setPickWindows(PickWindows* windows) {
    PickWindows* previous = g_current;
    g_current = windows;
    return previous;
}

}  // namespace veltrane::framework
