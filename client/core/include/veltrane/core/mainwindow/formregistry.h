#pragma once
// Window classes by name. A layer that builds a window registers a factory under the window's class
// name ("TFrmClientMain", "TFrmProgress", ...); start-up and the openers create the windows through
// the registry, so a window another layer builds later is created once it is registered and
// skipped (or stood in for) until then.

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace veltrane::core {

using FormFactory = std::function<QWidget*(QWidget* parent)>;

// Registers the factory of a window class. A class has one owner: a name registered already is
// refused (std::logic_error) and the first registration stays.
void RegisterFormClass(const QString& className, FormFactory factory);
// Takes a class out of the registry.
void UnregisterFormClass(const QString& className);
// A test's stand-in: the class's factory (or none) replaced while the object lives and put back
// when it goes.
class ReplacedFormClass {
public:
    ReplacedFormClass(const QString& className, FormFactory factory);
    ~ReplacedFormClass();
    ReplacedFormClass(const ReplacedFormClass&) = delete;
    ReplacedFormClass& operator=(const ReplacedFormClass&) = delete;

private:
    QString className_;
    FormFactory previous_;
    bool had_ = false;
};
bool IsFormClassRegistered(const QString& className);
// A new window of the class, or nullptr when the class is not registered.
QWidget* CreateRegisteredForm(const QString& className, QWidget* parent = nullptr);

// Data modules by name, the same way ("TDM_QDDE", "TDMC_Operation"): start-up creates the registered
// ones in their place of the order and owns them.
using ModuleFactory = std::function<QObject*()>;
void RegisterModuleClass(const QString& className, ModuleFactory factory);
bool IsModuleClassRegistered(const QString& className);
QObject* CreateRegisteredModule(const QString& className);

// Registers a factory when a translation unit is loaded:
//   static const veltrane::core::FormClassRegistration reg("TFrmClientMain", [](QWidget* p) { ... });
// (static libraries drop unreferenced units; call a registration function from the program instead
// when the unit holds nothing else the program uses).
struct FormClassRegistration {
    FormClassRegistration(const QString& className, FormFactory factory) { RegisterFormClass(className, std::move(factory)); }
};

}  // namespace veltrane::core
