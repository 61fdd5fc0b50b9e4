#include "veltrane/core/updatewindows.h"

#include "veltrane/core/projecttransfer.h"
#include "veltrane/core/remotecheck.h"
#include "veltrane/core/updatecell.h"
#include "veltrane/core/updatecontrol.h"
#include "veltrane/core/windowregistry.h"

namespace veltrane::core {

void RegisterUpdateWindows() {
    RegisterWindowClass<TFrmUpdateEx>(QStringLiteral("TFrmUpdateEx"));
    RegisterWindowClass<TFrmUpData>(QStringLiteral("TFrmUpData"));
    RegisterWindowClass<TFrmUpdateCell>(QStringLiteral("TFrmUpdateCell"));
    RegisterWindowClass<TFrmRemCam>(QStringLiteral("TFrmRemCam"));
}

}  // namespace veltrane::core
