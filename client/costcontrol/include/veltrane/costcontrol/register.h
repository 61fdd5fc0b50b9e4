#pragma once
// The cost-control module: cost accounts, stage nodes and the control target sheets.

#include <QStringList>

namespace veltrane::costcontrol {

// Registers every window class of the module (called once by the program at start-up).
void RegisterCostControlWindows();
// The module's rows of the action list (also registered by RegisterCostControlWindows()); each registers once.
void RegisterCostControlActions();
// The window classes it registers.
QStringList CostControlWindowClasses();

}  // namespace veltrane::costcontrol
