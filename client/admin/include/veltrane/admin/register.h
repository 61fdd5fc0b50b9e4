#pragma once
// The administration module: companies, system parameters, projects and unit works, project and
// company teams, counterparties, the staff register with its certificates, safety briefings,
// violations and staff sheet. RegisterAdminWindows() puts its window classes in the window
// registry (once, at start-up).

#include <QString>

namespace veltrane::admin {

void RegisterAdminWindows();
// The module's rows of the action list (also registered by RegisterAdminWindows()); each registers once.
void RegisterAdminActions();

// The approval flow set-up (TFrmFlowSet) of a bill window's flow, shown modally; its modal result.
int ShowFlowSet(const QString& flowId, const QString& flowName);

}  // namespace veltrane::admin
