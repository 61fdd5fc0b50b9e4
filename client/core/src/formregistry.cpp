/*
 * Maps window class names to factories; a repeated name replaces the earlier factory, and an
 * unknown name or empty factory creates nothing.
 */
#include "veltrane/core/formregistry.h"

#include <QHash>

namespace veltrane::core {

namespace {
// Built on first use, so static initializers elsewhere can register.
QHash<QString, FormFactory>& registry() {
    static QHash<QString, FormFactory> r;
    return r;
}
}  // namespace

void RegisterFormClass(const QString& className, FormFactory factory) { registry().insert(className, std::move(factory)); }

bool IsFormClassRegistered(const QString& className) { return registry().contains(className); }

QWidget* CreateRegisteredForm(const QString& className, QWidget* parent) {
    auto it = registry().constFind(className);
    return it == registry().constEnd() || !*it ? nullptr : (*it)(parent);
}

}  // namespace veltrane::core
