#pragma once
// The window of a coded-tree editor (the cost accounts and the stage nodes): the ancestor's frame
// with an optional tab bar above a tree of the dataset (key and parent field) beside the grid and
// input panels. It is also a pick window: the chosen record is the current one of the dataset.

#include "targets/target_window.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <QColor>
#include <QStringList>

class QTabBar;
class QTreeView;

namespace veltrane::costcontrol {

struct TreeSpec {
    dataset::ClientDataSet* dataSet = nullptr;
    QString keyField, parentField;
    QString objectName;  // "dxDBTreeList1" ...
    QStringList tabs;    // none: no tab bar
    std::function<int()> currentTab;
    std::function<bool()> tabsVisible;
    std::function<void(int)> tabChanging;  // refusals keep the old tab
    std::function<void()> doubleClick;
    QString popupMenu;  // the rules' menu a right click on the tree drops (on the node under the mouse)
    // The columns shown (field and caption), in this order; the others are hidden.
    std::vector<std::pair<QString, QString>> columns;
    // A tree of another dataset at the left (the project tree of the stage nodes); none without dataset.
    SideTree side;
    // The footer row under the tree: a text under the column of a field (a sum of the rows ...).
    std::vector<std::pair<QString, std::function<QString()>>> footers;
    // The background of a shown row of the dataset (0-based); an invalid colour keeps the tree's.
    std::function<QColor(int row)> rowColor;
};

using framework::ShowTreeColumns;

class CodedTreeWindow : public framework::AncestorWindow, public framework::PickWindow {
    Q_OBJECT
public:
    CodedTreeWindow(std::unique_ptr<framework::TFrmAncestor> form, TreeSpec spec, QWidget* parent = nullptr);

    QTreeView* tree() const { return tree_; }
    // The footer row under the tree (none without footers) and its text under a field's column.
    QWidget* footerBar() const { return footer_; }
    QString FooterText(const QString& field) const;
    // Where the footer row draws the text of a field: under its column (empty when it is not shown).
    QRect FooterRect(const QString& field) const;
    QTabBar* tabs() const { return tabs_; }
    // The tree shown again from the dataset, its current record selected.
    void RefreshTree();
    // Selects the node of a code (moves the dataset there).
    bool SelectCode(const QString& code);

    // PickWindow
    int ShowModal() override;
    dataset::ClientDataSet* DataSet(const QString& name = QString()) override;

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    TreeSpec spec_;
    QTreeView* tree_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* footer_ = nullptr;
    dataset::DataSetTreeModel* model_ = nullptr;
    bool syncing_ = false;
};

// The cost accounts' window (TfrmFinanceLogic): the accounts tree with the tabs of the account kinds.
QWidget* NewFinanceLogicWindow(const framework::AncestorEnvironment& env, QWidget* parent);
// The stage nodes' window (TFrmJDInfo): the nodes' tree, the session's project tree beside it.
QWidget* NewJDInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::costcontrol
