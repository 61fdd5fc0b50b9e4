#pragma once
// A double click on the sheet of a window runs `fn` (after the sheet has handled it), for the
// reports that open the bill of a row.

#include <QWidget>

#include <functional>

namespace veltrane::admin {

void OnSheetDoubleClick(QWidget* window, std::function<void()> fn);

}  // namespace veltrane::admin
