#pragma once
// A double click in a sheet window's sheet, for the reports whose rows open a bill or another report.

#include <functional>

namespace veltrane::framework {

class SheetFormWindow;

// Runs the action on a double click in the window's sheet (after the sheet has handled it).
void OnSheetDoubleClick(SheetFormWindow* window, std::function<void()> action);

}  // namespace veltrane::framework
