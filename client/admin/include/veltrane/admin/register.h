#pragma once
// The administration module: companies, system parameters, projects and unit works, project and
// company teams, counterparties. RegisterAdminWindows() puts its window classes in the window
// registry (once, at start-up).

namespace veltrane::admin {

void RegisterAdminWindows();

}  // namespace veltrane::admin
