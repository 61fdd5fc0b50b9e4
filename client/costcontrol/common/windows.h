#pragma once
// What the cost-control windows share on the window side: the read-only lists of the grid family.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/sheet_double_click.h"

#include <memory>

namespace veltrane::costcontrol {

using framework::OnSheetDoubleClick;

// A read-only list of the grid family: the page boxes take whole numbers only.
QWidget* NewListWindow(std::unique_ptr<framework::TFrmAncestor> rules, QWidget* parent);
template <typename T>
QWidget* NewListWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    return NewListWindow(std::make_unique<T>(env), parent);
}

}  // namespace veltrane::costcontrol
