// What the picture and survey tools share: the stand-in server on a free port with its demo
// database, a fresh program folder pointing at it, and a login as the demo administrator through
// the real login window (his last project is the demo project).
#pragma once

#include "server_process.h"
#include "veltrane/core/session/appcontext.h"

#include <QTemporaryDir>

#include <memory>

namespace veltrane::core {
class TFrmClientMain;
}

namespace veltrane::app {

class DemoSession {
public:
    // withForms: the program folder gets the sheet windows' templates, as an installed program has them.
    explicit DemoSession(bool withForms);
    // Starts the client and logs in; the main window, or nullptr (with a line on stderr) when that failed.
    veltrane::core::TFrmClientMain* login();
    // The server the session logs in to (its database file lies in its data folder).
    testserver::ServerProcess& server() { return server_; }

private:
    testserver::ServerProcess server_;
    QTemporaryDir folder_;
    std::unique_ptr<veltrane::core::ClientAppContext> context_;
};

// Runs the message loop for ms milliseconds, freeing closed windows as it goes.
void wait(int ms);

}  // namespace veltrane::app
