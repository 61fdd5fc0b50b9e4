// The whole program as a user meets it, for the end-to-end tests of client/app: the stand-in server
// with its demo database, a fresh program folder with the templates the build ships, and a login
// through the login window as the demo administrator in project 01001G.
#pragma once

#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/session/appcontext.h"

#include <QTemporaryDir>

#include <functional>
#include <set>
#include <memory>

namespace veltrane::core {
class TFrmClientMain;
}

namespace veltrane::app::testing {

// Runs what the message loop has waiting, windows freed on close included.
void settle();

class Program {
public:
    // Logged in as the demo administrator, or as the user given; to the program's demo server, or to
    // the server on the port given.
    explicit Program(const QString& user = QStringLiteral("Admin"), const QString& password = QStringLiteral("admin888"), int port = 0);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    core::TFrmClientMain* main() const;

    QTemporaryDir dir;
    core::RecordingMessageBoxes boxes;
    std::unique_ptr<core::ClientAppContext> context;
    bool loggedIn = false;
};

// Runs every action of the action list that opens a window (the quitting, the user change and the
// face punch left out), one after the other, and calls `look` with each window it shows: a modal
// window while it is shown (then closed, a question on closing answered 否), a tabbed child after
// the action returned (then every child closed). An action that cannot run here is passed over.
void ForEveryActionWindow(Program& p, const std::function<void(const QString& action, QWidget* window)>& look);

// The class a window was opened as ("TFrmMaterialIn"), else its C++ class.
QString WindowClassOf(const QWidget* window);

// The first shown top-level window of the class (WindowClassOf), or nullptr.
QWidget* VisibleWindowOfClass(const QString& cls);

// Puts away one thing shown above the windows a test works in: the open menu or list, else the
// modal window on top unless it is one of `keep` (a dialog is rejected, any other window hidden).
// What a message box said is added to `said`. False when there was nothing to put away.
bool PutAwayOneOther(const std::set<QWidget*>& keep, QStringList* said = nullptr);

}  // namespace veltrane::app::testing
