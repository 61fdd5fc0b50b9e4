// VeltraneClientZ: the construction cost management client.
//
//   VeltraneClientZ [user id [user id]]
//
// A first argument presets the login window's user id; a second one replaces it.

#include "veltrane/admin/register.h"
#include "veltrane/boq/register.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/costcontrol/costcontrol.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/register.h"

int main(int argc, char** argv) {
    veltrane::core::ClientApplication app(argc, argv);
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
