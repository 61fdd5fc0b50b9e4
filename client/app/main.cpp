// VeltraneClientZ: the construction cost management client.
//
//   VeltraneClientZ [user id [user id]]
//
// A first argument presets the login window's user id; a second one replaces it.
//
// VELTRANE_STARTUP_PROBE=<window object name> (the start-up benchmark): the program ends as soon
// as that window has painted for the first time.

#include "veltrane/admin/register.h"
#include "veltrane/boq/register.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/costcontrol/costcontrol.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/register.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace {

class StartupProbe : public QObject {
public:
    explicit StartupProbe(QString window) : window_(std::move(window)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched->objectName() == window_ && !seen_) {
            seen_ = true;
            // once the paint is done: nothing after it is part of the start-up
            QTimer::singleShot(0, [] {
                static const char line[] = "painted\n";
                (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    QString window_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // The embedded browser's plugin, loaded later, shares its GL contexts; Qt wants to know before
    // the application starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    veltrane::core::ClientApplication app(argc, argv);
    if (const char* probe = std::getenv("VELTRANE_STARTUP_PROBE"))
        app.installEventFilter(new StartupProbe(QString::fromLocal8Bit(probe)));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    veltrane::core::RegisterClientWindows();
    veltrane::framework::RegisterFrameworkPickWindows();
    veltrane::boq::RegisterBoqModule();
    veltrane::contracts::RegisterContractWindows();
    veltrane::admin::RegisterAdminWindows();
    veltrane::materials::RegisterMaterialsWindows();
    veltrane::costcontrol::RegisterCostControlWindows();
    veltrane::core::ClientAppContext context(arguments);
    return context.Run();
}
