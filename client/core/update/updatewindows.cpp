#include "veltrane/core/update/updatewindows.h"

#include "veltrane/core/update/projecttransfer.h"
#include "veltrane/core/update/remotecheck.h"
#include "veltrane/core/update/updatecell.h"
#include "veltrane/core/update/updatecontrol.h"
#include "veltrane/core/mainwindow/windowregistry.h"

namespace veltrane::core {

void RegisterUpdateWindows() {
    RegisterWindowClass<TFrmUpdateEx>(QStringLiteral("TFrmUpdateEx"));
    RegisterWindowClass<TFrmUpData>(QStringLiteral("TFrmUpData"));
    RegisterWindowClass<TFrmUpdateCell>(QStringLiteral("TFrmUpdateCell"));
    RegisterWindowClass<TFrmRemCam>(QStringLiteral("TFrmRemCam"));
}

}  // namespace veltrane::core
