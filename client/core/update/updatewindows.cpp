/*
 * Registers the four window classes of the update part under their names as text; a static flag
 * lets the first call do the work and later calls return at once, so several callers may ask for
 * it.
 */
#include "veltrane/core/update/updatewindows.h"

#include "veltrane/core/update/projecttransfer.h"
#include "veltrane/core/update/remotecheck.h"
#include "veltrane/core/update/updatecell.h"
#include "veltrane/core/update/updatecontrol.h"
#include "veltrane/core/mainwindow/windowregistry.h"

namespace veltrane::core {

void RegisterUpdateWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    registered = true;
    RegisterWindowClass<TFrmUpdateEx>(QStringLiteral("TFrmUpdateEx"));
    RegisterWindowClass<TFrmUpData>(QStringLiteral("TFrmUpData"));
    RegisterWindowClass<TFrmUpdateCell>(QStringLiteral("TFrmUpdateCell"));
    RegisterWindowClass<TFrmRemCam>(QStringLiteral("TFrmRemCam"));
}

}  // namespace veltrane::core
