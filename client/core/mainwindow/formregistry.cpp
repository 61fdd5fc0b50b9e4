/*
 * Keeps two tables from class name to factory: one builds widgets under a given parent, the other
 * builds QObjects from no argument. Registration fills a table, and the Create functions look a
 * name up and call what they find. They return null both for an unknown name and for an empty
 * factory.
 */
#include "veltrane/core/mainwindow/formregistry.h"

#include <QHash>

#include <stdexcept>

namespace veltrane::core {

namespace {
// Built on the first call, so a registration made during static initialisation elsewhere already
// finds a live table.
QHash<QString, FormFactory>& registry() {
    static QHash<QString, FormFactory> r;
    return r;
}
QHash<QString, ModuleFactory>& modules() {
    static QHash<QString, ModuleFactory> r;
    return r;
}
}  // namespace

// A repeated name silently replaces the earlier factory here, whereas RegisterFormClass throws.
void RegisterModuleClass(const QString& className, ModuleFactory factory) { modules().insert(className, std::move(factory)); }

bool IsModuleClassRegistered(const QString& className) { return modules().contains(className); }

QObject* CreateRegisteredModule(const QString& className) {
    auto it = modules().constFind(className);
    return it == modules().constEnd() || !*it ? nullptr : (*it)();
}

void RegisterFormClass(const QString& className, FormFactory factory) {
    if (registry().contains(className))
        throw std::logic_error("window class '" + className.toStdString() + "' is registered twice: a window class has one owner");
    registry().insert(className, std::move(factory));
}

void UnregisterFormClass(const QString& className) { registry().remove(className); }

// Skips the duplicate check and holds the old factory until destruction. Replacements of one name
// must end in reverse order, or an inner one puts an outer one's factory back for good.
ReplacedFormClass::ReplacedFormClass(const QString& className, FormFactory factory) : className_(className) {
    auto it = registry().find(className);
    if (it != registry().end()) {
        had_ = true;
        previous_ = std::move(*it);
    }
    registry().insert(className, std::move(factory));
}

ReplacedFormClass::~ReplacedFormClass() {
    if (had_) registry().insert(className_, std::move(previous_));
    else registry().remove(className_);
}

bool IsFormClassRegistered(const QString& className) { return registry().contains(className); }

QWidget* CreateRegisteredForm(const QString& className, QWidget* parent) {
    auto it = registry().constFind(className);
    return it == registry().constEnd() || !*it ? nullptr : (*it)(parent);
}

}  // namespace veltrane::core
