#pragma once
// The module's modal openers; its tree windows are the framework's.

#include "veltrane/framework/ancestors/side_tree_window.h"

#include <functional>

namespace veltrane::admin {

using framework::DataTree;
using framework::SideTreeWindow;
using framework::TextTree;

// Shows a module window modally in its FormRef (nothing when one is shown already) after `prepare`
// set up its rules, and frees it afterwards; `done` reads it when it closed with OK. The modal
// result.
int ShowAdminModal(const QString& className, const std::function<void(framework::AncestorWindow&)>& prepare,
                   const std::function<void(framework::AncestorWindow&)>& done = {});
// The same for any window of the registry (another module's window, seen only as a widget).
int ShowWindowModal(const QString& className, const std::function<void(QWidget&)>& prepare, const std::function<void(QWidget&)>& done);
// The same for a window that stays alive after it closed (the one shared instance in its
// FormRef): created when there is none, shown again when there is one that is hidden.
int ShowAdminModalKept(const QString& className, const std::function<void(framework::AncestorWindow&)>& prepare,
                       const std::function<void(framework::AncestorWindow&)>& done = {});

}  // namespace veltrane::admin
