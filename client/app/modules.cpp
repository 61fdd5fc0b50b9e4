#include "modules.h"

#include "veltrane/admin/register.h"
#include "veltrane/boq/register.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/costcontrol/register.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/register.h"

namespace veltrane::app {

void RegisterAllWindows() {
    // The context every registered window starts with: the running client over the session and the
    // client core's connections, reached on each call, so that it serves every login of the run.
    veltrane::framework::InstallRunningClient();
    veltrane::core::RegisterClientWindows();
    veltrane::framework::RegisterFrameworkPickWindows();
    veltrane::boq::RegisterBoqModule();
    veltrane::contracts::RegisterContractWindows();
    veltrane::admin::RegisterAdminWindows();
    veltrane::materials::RegisterMaterialsWindows();
    veltrane::costcontrol::RegisterCostControlWindows();
}

void RegisterAllActions() {
    veltrane::boq::RegisterBoqActions();
    veltrane::contracts::RegisterContractActions();
    veltrane::admin::RegisterAdminActions();
    veltrane::materials::RegisterMaterialsActions();
    veltrane::costcontrol::RegisterCostControlActions();
}

}  // namespace veltrane::app
