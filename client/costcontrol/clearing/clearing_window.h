#pragma once
// The window side of the measured-output sheet: its tab bar (a blank disabled first tab on the
// quota and bill variants), the generate button's menu and, in mode "2", the sheet's editing
// commands hidden. NewClearingWindow adds the tree beside it.

#include "clearing/clearing_sheet.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

namespace veltrane::costcontrol {

// The captions of the sheet tool bar's commands that change data.
QStringList ClearingEditingActions();
void SetUpClearingWindow(framework::SheetFormWindow* window, TProjClearingSheet& rules);

// The measured-output sheet's window: the session's unit works beside the enterprise-quota
// variant, the project-month tree beside the others.
QWidget* NewClearingWindow(std::unique_ptr<TProjClearingSheet> rules, QWidget* parent);
template <typename T>
QWidget* NewClearingWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    return NewClearingWindow(std::make_unique<T>(env), parent);
}

}  // namespace veltrane::costcontrol
