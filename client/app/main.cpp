// VeltraneClientZ: the construction cost management client.
//
//   VeltraneClientZ [user id [user id]]
//
// A first argument presets the login window's user id; a second one replaces it.
//
// VELTRANE_STARTUP_PROBE=<window object name> (the start-up benchmark): the program ends as soon
// as that window has painted for the first time.

#include "modules.h"
#include "start_heap.h"
#include "startup_probe.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/appcontext.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdlib>

int main(int argc, char** argv) {
    veltrane::app::PrefaultStartHeap(std::size_t(7) << 19);  // 3.5 MiB: what the start writes up to the login window
    // No GL context at the start: the embedded browser's plugin makes the one it shares when the
    // first window that shows web pages opens (helpers/plugins.cpp).
    veltrane::core::ClientApplication app(argc, argv);
    if (const char* probe = std::getenv("VELTRANE_STARTUP_PROBE"))
        app.installEventFilter(new veltrane::app::StartupProbe(QString::fromLocal8Bit(probe)));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    veltrane::app::RegisterAllWindows();
    veltrane::core::ClientAppContext context(arguments);
    return context.Run();
}
