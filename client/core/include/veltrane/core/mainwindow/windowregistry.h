#pragma once
// Window classes by name. Each module registers a factory for every window class it builds,
// under the class name the action list uses ("TFrmStockInInfo"); the openers create windows
// through this registry. A class that no module has registered yet opens the placeholder window,
// which shows the caption and the run descriptor it was opened with.
//
//   // in a module, once at start-up:
//   veltrane::core::RegisterWindowClass<TFrmStockInInfo>(QStringLiteral("TFrmStockInInfo"));
//
// A window takes its copy of the run descriptor it is handed (HandedRunVars, runvars.h) when it
// is created (its constructor) and shows its CaptionName as its caption. The factories are kept by
// the form registry (formregistry.h); these functions add the placeholder and the window's names.

#include "veltrane/core/mainwindow/formregistry.h"
#include "veltrane/services/types.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QTabBar;
class QTableWidget;

namespace veltrane::core {

using WindowFactory = FormFactory;  // QWidget*(QWidget* parent)

// Registers the factory of a window class; a class registered already is refused (RegisterFormClass).
void RegisterWindowClass(const QString& className, WindowFactory factory);
template <typename T>
void RegisterWindowClass(const QString& className) {
    RegisterWindowClass(className, [](QWidget* parent) { return new T(parent); });
}
bool IsWindowClassRegistered(const QString& className);

// A window of the class: the registered factory's, else a placeholder. The window's object name
// is the form name (the class name without its leading "T") unless the factory set one, and its
// property "windowClass" holds the class name. A window without a caption takes the class's
// design caption, else the run descriptor's CaptionName. The window is handed what is handed at
// the moment (HandedRunVars); the second form hands it `descriptor`.
QWidget* CreateWindowOfClass(const QString& className);
QWidget* CreateWindowOfClass(const QString& className, const services::TRunVarStruct& descriptor);

// The form name of a class: "TFrmLogin" -> "FrmLogin".
QString FormNameOfClass(const QString& className);

// The fixed caption of a window class whose caption does not come from the action that opens it
// (the pick dialogs, the message reminder, the project selection ...); empty for the others.
QString DesignCaption(const QString& className);

// Where the placeholder reads the run descriptor it shows: field names and values.
using DescriptorSource = std::function<QList<QPair<QString, QString>>()>;
void SetPlaceholderDescriptorSource(DescriptorSource source);

// The window shown for a class that is not built yet: its caption is the class's design caption,
// else the run descriptor's CaptionName, else the class name; it lists the class, the descriptor's fields, the properties its opener set
// and has the tab bar TBCList (eight pages) that some actions select.
class TFrmPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit TFrmPlaceholder(const QString& className, QWidget* parent = nullptr);
    QString className() const { return className_; }
    QList<QPair<QString, QString>> descriptor() const { return descriptor_; }
    QTabBar* tabBar() const { return tabs_; }
    // The values the window was opened with, as one text (shown, and read by tests).
    QString summary() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refreshProperties();

    QString className_;
    QList<QPair<QString, QString>> descriptor_;
    QTabBar* tabs_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* props_ = nullptr;
};

}  // namespace veltrane::core
