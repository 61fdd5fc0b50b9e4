#pragma once
// The administration module: companies, system parameters, projects and unit works, project and
// company teams, counterparties. RegisterAdminWindows() puts its window classes in the window
// registry (once, at start-up).

#include <QString>

namespace veltrane::admin {

void RegisterAdminWindows();

// The approval flow set-up (TFrmFlowSet) of a bill window's flow, shown modally; its modal result.
int ShowFlowSet(const QString& flowId, const QString& flowName);

}  // namespace veltrane::admin
