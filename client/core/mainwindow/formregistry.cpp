#include "veltrane/core/mainwindow/formregistry.h"

#include <QHash>

namespace veltrane::core {

namespace {
QHash<QString, FormFactory>& registry() {
    static QHash<QString, FormFactory> r;
    return r;
}
QHash<QString, ModuleFactory>& modules() {
    static QHash<QString, ModuleFactory> r;
    return r;
}
}  // namespace

void RegisterModuleClass(const QString& className, ModuleFactory factory) { modules().insert(className, std::move(factory)); }

bool IsModuleClassRegistered(const QString& className) { return modules().contains(className); }

QObject* CreateRegisteredModule(const QString& className) {
    auto it = modules().constFind(className);
    return it == modules().constEnd() || !*it ? nullptr : (*it)();
}

void RegisterFormClass(const QString& className, FormFactory factory) { registry().insert(className, std::move(factory)); }

bool IsFormClassRegistered(const QString& className) { return registry().contains(className); }

QWidget* CreateRegisteredForm(const QString& className, QWidget* parent) {
    auto it = registry().constFind(className);
    return it == registry().constEnd() || !*it ? nullptr : (*it)(parent);
}

}  // namespace veltrane::core
