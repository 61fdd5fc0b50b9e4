#pragma once
// What the administration windows share on the window side: the rules of an open window, and the
// sheet lists without the footer box.

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

namespace veltrane::admin {

// The rules of a window that is open in its FormRef, or nullptr.
template <typename Rules>
Rules* OpenRules(const char* cls) {
    auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QString::fromLatin1(cls)).data());
    return w ? dynamic_cast<Rules*>(&w->Form()) : nullptr;
}

// The flow and attachment lists print no footer on every page: their check box is hidden.
QWidget* WithoutFooterBox(framework::SheetFormWindow* w);

}  // namespace veltrane::admin
