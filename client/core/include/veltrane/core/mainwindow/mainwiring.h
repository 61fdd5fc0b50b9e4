#pragma once
// The action list and the main window inside the program: the action module bound to RunVars, the
// session record and the real windows; the window classes of this layer in the window registry;
// the main window following the session record; the navigation window after the first login.

#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"

#include <QObject>

class QWidget;

namespace veltrane::core {

class TFrmClientMain;

// TDMC_Operation with its bindings: the module "TDMC_Operation" of the start-up. Creating it reads
// the disk serial (the maintenance action), creates the folder "sys", makes it the global
// DMC_Operation, gives the placeholder the run descriptor, the action list the rights of the
// session's user, the connection module's post-login step the menu set-up, and the application
// context the creation of the navigation window. Its actions read and change the session of `session`
// (the run's store in the program, a test's own in a test).
class ActionModule : public QObject {
    Q_OBJECT
public:
    explicit ActionModule(SessionStore& session);
    ~ActionModule();
    TDMC_Operation& op() { return op_; }

private:
    GlobalRunDescriptor run_;
    SessionRecordAccess session_;
    QtOperationWindows windows_;
    TDMC_Operation op_;
};

// Registers what this layer builds, before the program's start-up: the module "TDMC_Operation"
// (ActionModule) and the windows "TFrmClientMain" (bound to the session record), "TFrmProgress"
// (FrmProgress()), "TfrmCalPrice" (kept in FormRef("TfrmCalPrice")) and "TFrmAboutX".
void RegisterClientWindows();

// Makes a main window follow the session record and the program: status panels, caption,
// navigation labels, menus after a project change, the idle count of the connection module, the
// close window, the update, the web pages and the About box's version.
void BindMainWindowToSession(TFrmClientMain* main);

// The navigation window in the program's main window (the first successful login).
void CreateNavigationWindow(QWidget* mainWindow);

}  // namespace veltrane::core
