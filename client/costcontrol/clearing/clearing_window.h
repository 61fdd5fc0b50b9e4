#pragma once
// The window side of the measured-output sheet: its tab bar (a blank disabled first tab on the
// quota and bill variants), the generate button's menu and, in mode "2", the sheet's editing
// commands hidden. The project tree is added by the module's registration.

#include "clearing/clearing_sheet.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

namespace veltrane::costcontrol {

// The captions of the sheet tool bar's commands that change data.
QStringList ClearingEditingActions();
void SetUpClearingWindow(framework::SheetFormWindow* window, TProjClearingSheet& rules);

}  // namespace veltrane::costcontrol
