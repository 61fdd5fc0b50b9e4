#pragma once
// The window of a target sheet: the ancestor's sheet window with the tree that switches the
// sheet's project (the unit works of the current project) or its stage node beside the sheet.

#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

#include <functional>

class QTabBar;
class QTreeView;

namespace veltrane::costcontrol {

struct SideTree {
    dataset::ClientDataSet* dataSet = nullptr;  // nullptr: no tree
    QString keyField, parentField;
    QString hint;
    // The clicked node's row is the dataset's current record.
    std::function<void()> clicked;
    std::vector<std::pair<QString, QString>> columns;  // the fields shown and their captions
};

// A tree view over the tree's dataset whose click runs through the window's rules.
QTreeView* MakeSideTree(framework::AncestorWindow* window, QWidget* parent, const SideTree& tree);
// Puts the tree at the left of the sheet part of a sheet window (after the window was built).
QTreeView* AddSideTree(framework::SheetFormWindow* window, const SideTree& tree);

// Puts a tab bar "TBCList" above the sheet part (the opener selects and hides its tabs); a change
// runs through the window's rules.
QTabBar* AddTabBar(framework::SheetFormWindow* window, const QStringList& tabs, std::function<void(int)> changed);

}  // namespace veltrane::costcontrol
