#pragma once
// The window of a target sheet: the ancestor's sheet window with the tree that switches the
// sheet's project (the unit works of the current project) or its stage node beside the sheet.

#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

#include <functional>
#include <memory>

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

// The project tree of the session (the unit works of the current project: `projects`, the shared
// project list) beside a window, over a cursor of its own that `owner` keeps: moving in the tree
// leaves the session's current project row where it is. The clicked project goes to `clicked`; no
// tree without an open project list.
SideTree ProjectTree(QObject* owner, dataset::ClientDataSet* projects,
                     std::function<void(const QString& comId, const QString& projId, const QString& projName)> clicked);
// The same over the project list of the rules' context, the clicked project going to the rules'
// ProjectClicked.
template <typename T>
SideTree ProjectTreeOf(QObject* owner, T* r) {
    return ProjectTree(owner, r->Ctx().SharedData(QStringLiteral("SysProjName")),
                       [r](const QString& com, const QString& proj, const QString& name) { r->ProjectClicked(com, proj, name); });
}

class TCtlTargetSheet;
// A target sheet's window: the project tree beside the sheet, the stage tree in the stage variant.
QWidget* NewTargetWindow(std::unique_ptr<TCtlTargetSheet> rules, QWidget* parent);
template <typename T>
QWidget* NewTargetWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    return NewTargetWindow(std::make_unique<T>(env), parent);
}
// The total target sheet: the project tree beside it, "查看导入" drops down its menu.
QWidget* NewTotalTargetWindow(const framework::AncestorEnvironment& env, QWidget* parent);
// The material class window: the class tabs above the sheet, a double click on a row drills down
// into the valuation data.
QWidget* NewClassTargetWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::costcontrol
