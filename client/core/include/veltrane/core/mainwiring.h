#pragma once
// The action list and the main window inside the program: the action module bound to RunVars, the
// session record and the real windows; the window classes of this layer in the window registry;
// the main window following the session record; the navigation window after the first login.

#include "veltrane/core/operation.h"
#include "veltrane/core/operationbinding.h"
#include "veltrane/core/operationwindows.h"

class QWidget;

namespace veltrane::core {

class TFrmClientMain;

// TDMC_Operation with its bindings: the fourth module of the start-up. Creating it reads the disk
// serial (the maintenance action), creates the folder "sys", makes it the global DMC_Operation,
// gives the placeholder the run descriptor, the action list the rights of the session's user, and
// the connection module's post-login step the menu set-up.
class ActionModule {
public:
    ActionModule();
    ~ActionModule();
    ActionModule(const ActionModule&) = delete;
    ActionModule& operator=(const ActionModule&) = delete;
    TDMC_Operation& op() { return op_; }

private:
    GlobalRunDescriptor run_;
    SessionRecordAccess session_;
    QtOperationWindows windows_;
    TDMC_Operation op_;
};

// Registers the windows of this layer: "TFrmClientMain" (bound to the session record),
// "TFrmProgress", "TfrmCalPrice" and "TFrmAboutX".
void RegisterClientWindows();

// Makes a main window follow the session record and the program: status panels, caption,
// navigation labels, menus after a project change, the idle count of the connection module, the
// close window, the update, the web pages and the About box's version.
void BindMainWindowToSession(TFrmClientMain* main);

// The navigation window in the program's main window (the first successful login).
void CreateNavigationWindow(QWidget* mainWindow);

}  // namespace veltrane::core
