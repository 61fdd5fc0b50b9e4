#pragma once
// The cost-control module: cost accounts, stage nodes and the control target sheets.

#include <QStringList>

namespace veltrane::costcontrol {

// Registers every window class of the module (called once by the program at start-up).
void RegisterCostControlWindows();
// The window classes it registers.
QStringList CostControlWindowClasses();

}  // namespace veltrane::costcontrol
