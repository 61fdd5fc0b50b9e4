#pragma once
// The Qt windows of the materials module. Each owns its rules (TFrmMaterialInfo, TFrmResInput),
// lays out what the ancestors' builder does not (the tab set, the directory trees, the multi-pick
// tree list) and is a PickWindow, so the sheet windows pick from it by class name.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/materials/material_info.h"
#include "veltrane/materials/res_input.h"

class QTabBar;

namespace veltrane::framework {
class PickTree;
}

namespace veltrane::materials {

class MaterialInfoWindow : public framework::AncestorWindow, public framework::PickWindow {
    Q_OBJECT
public:
    explicit MaterialInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);

    TFrmMaterialInfo& Rules() { return FormAs<TFrmMaterialInfo>(); }
    QTabBar* Tabs() const { return tabs_; }
    framework::PickTree* DirectoryTree() const { return dirTree_; }
    framework::PickTree* TreeList() const { return treeList_; }
    QWidget* Grid() const { return grid_; }

    // PickWindow: "TreeVisible" / "GridVisible" switch the multi-pick tree list and the grid.
    // Shown as a pick, a double-click on a row of the grid picks it, as "选择(&W)" does.
    int ShowModal() override;
    dataset::ClientDataSet* DataSet(const QString& name = QString()) override;
    QVariant Value(const QString& name) const override { return pickedValue(name); }
    void SetValue(const QString& name, const QVariant& value) override;
    std::vector<framework::PickNode> Nodes() const override;

protected:
    void BuildBody(QVBoxLayout* body) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTabBar* tabs_ = nullptr;
    framework::PickTree* dirTree_ = nullptr;
    framework::PickTree* treeList_ = nullptr;
    QWidget* grid_ = nullptr;
    bool syncing_ = false;
    bool picking_ = false;  // shown by a pick: a double-click on a row of the grid picks it
};

class ResInputWindow : public framework::AncestorWindow, public framework::PickWindow {
    Q_OBJECT
public:
    explicit ResInputWindow(const framework::AncestorEnvironment& env, QWidget* parent = nullptr);

    TFrmResInput& Rules() { return FormAs<TFrmResInput>(); }
    framework::PickTree* Tree() const { return tree_; }

    int ShowModal() override;
    dataset::ClientDataSet* DataSet(const QString& name = QString()) override;
    QVariant Value(const QString& name) const override { return pickedValue(name); }

protected:
    void BuildBody(QVBoxLayout* body) override;
    void showEvent(QShowEvent* e) override;

private:
    framework::PickTree* tree_ = nullptr;
    bool syncing_ = false;
};

// Keeps a tree over a dataset in step: rebuilt when the rows change, its current node following
// the dataset's current row, and the dataset following a node the user chooses (then `chosen`,
// once per choice: by the keys, or by a click, also on the node that is current already).
// Returns the dataset observer's id, which the window removes when it goes.
int FollowDataSet(framework::PickTree* tree, dataset::ClientDataSet& ds, bool& syncing, std::function<void()> chosen);

}  // namespace veltrane::materials
