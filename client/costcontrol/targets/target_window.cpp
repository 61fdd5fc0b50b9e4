/*
 * Builds the target windows by wrapping a rules object in a sheet window and then placing a tree
 * or a tab bar beside its sheet. User clicks travel from the Qt signal through the window's Run to
 * a callback, which calls the rules object. The callbacks keep raw pointers to the rules and
 * datasets, so these must live as long as the widgets that use them. A tree or bar can be added
 * only once the sheet sits in a parent with a layout.
 */
#include "targets/target_window.h"

#include "accounts/tree_window.h"
#include "common/windows.h"
#include "targets/classctl.h"
#include "targets/ctltarget.h"
#include "targets/totalctl.h"

#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QLayout>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>
#include <QTreeView>

namespace veltrane::costcontrol {

// The dataset must be set and must outlive the tree, because the click handler copies the
// description but only the pointer to the dataset. The model belongs to the tree and goes with it.
QTreeView* MakeSideTree(framework::AncestorWindow* window, QWidget* parent, const SideTree& spec) {
    auto* tree = new QTreeView(parent);
    tree->setObjectName(QStringLiteral("dxDBTreeList1"));
    tree->setToolTip(spec.hint);
    auto* model = new dataset::DataSetTreeModel(spec.dataSet, spec.keyField, spec.parentField, tree);
    tree->setModel(model);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ShowTreeColumns(tree, model, spec.columns);
    tree->expandAll();
    QObject::connect(tree, &QTreeView::clicked, window, [window, model, spec](const QModelIndex& at) {
        const int row = model->rowOfIndex(at);
        if (row < 0 || !spec.dataSet->active()) return;
        window->Run([&] {
            // Tree rows count from 0 and records from 1. The record must be moved before the
            // callback runs, since the callbacks read the fields of the current record.
            spec.dataSet->setRecNo(row + 1);
            if (spec.clicked) spec.clicked();
        });
    });
    return tree;
}

QTreeView* AddSideTree(framework::SheetFormWindow* window, const SideTree& spec) {
    QWidget* sheet = window->SheetPart();
    // Returns before changing anything when there is no dataset, so a description without one
    // simply leaves the window without a tree.
    if (!spec.dataSet || !sheet || !sheet->parentWidget() || !sheet->parentWidget()->layout()) return nullptr;
    QLayout* layout = sheet->parentWidget()->layout();
    auto* split = new QSplitter(Qt::Horizontal, sheet->parentWidget());
    // replaceWidget hands back the old layout item, which the caller must delete; the sheet itself
    // survives. This has to come before the sheet moves into the splitter, because moving it first
    // would lose its place in the layout.
    delete layout->replaceWidget(sheet, split);
    QTreeView* tree = MakeSideTree(window, split, spec);
    split->addWidget(tree);
    split->addWidget(sheet);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setSizes({220, 900});
    return tree;
}

QTabBar* AddTabBar(framework::SheetFormWindow* window, const QStringList& tabs, std::function<void(int)> changed) {
    QWidget* sheet = window->SheetPart();
    if (!sheet || !sheet->parentWidget() || !sheet->parentWidget()->layout()) return nullptr;
    QLayout* layout = sheet->parentWidget()->layout();
    auto* box = new QWidget(sheet->parentWidget());
    delete layout->replaceWidget(sheet, box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QTabBar(box);
    bar->setObjectName(QStringLiteral("TBCList"));
    for (const QString& t : tabs) bar->addTab(t);
    column->addWidget(bar);
    column->addWidget(sheet, 1);
    // Connected after the tabs are added, so the selection of the first tab during filling does
    // not reach the callback; the initial tab is left to the caller. An index of -1 means no tab
    // is current.
    QObject::connect(bar, &QTabBar::currentChanged, window, [window, changed](int tab) {
        if (tab >= 0) window->Run([&] { changed(tab); });
    });
    return bar;
}

namespace {

// A cursor of its own over the session's project list, kept by a window.
class ProjectCursor : public QObject {
public:
    // Tree clicks move this clone's current record and leave the position in the session's list
    // alone. The owner deletes the clone as its child.
    ProjectCursor(QObject* owner, dataset::ClientDataSet& projects) : QObject(owner) { cursor.cloneCursor(projects); }
    dataset::ClientDataSet cursor;
};

}  // namespace

SideTree ProjectTree(QObject* owner, dataset::ClientDataSet* list,
                     std::function<void(const QString& comId, const QString& projId, const QString& projName)> clicked) {
    SideTree tree;
    tree.hint = QStringLiteral("快速切换项目下单位工程");
    // With no open project list the dataset stays null, which AddSideTree takes as no tree.
    if (!list || !list->active()) return tree;
    // The clone lives on the heap under its owner, so the reference captured by the click callback
    // stays valid after this function returns, for as long as the owner exists.
    dataset::ClientDataSet& projects = (new ProjectCursor(owner, *list))->cursor;
    tree.dataSet = &projects;
    tree.keyField = QStringLiteral("ProjID");
    tree.parentField = QStringLiteral("ParentID");
    tree.columns = {{QStringLiteral("ProjName"), QStringLiteral("项目名称")}};
    tree.clicked = [clicked, &projects] {
        clicked(core::CurrentFieldText(projects, QStringLiteral("ComID")), core::CurrentFieldText(projects, QStringLiteral("ProjID")),
                core::CurrentFieldText(projects, QStringLiteral("ProjName")));
    };
    return tree;
}

QWidget* NewTargetWindow(std::unique_ptr<TCtlTargetSheet> rules, QWidget* parent) {
    // Taken before the move, which leaves the unique_ptr empty.
    TCtlTargetSheet* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    SideTree tree = ProjectTreeOf(w, r);
    // The stage variant replaces the dataset, keys, columns and callback of the project tree, so
    // its tree does not depend on the project list being open.
    if (r->Variant.stageTree) {
        tree.dataSet = &r->dsJDInfo;
        tree.keyField = QStringLiteral("sID");
        tree.parentField = QStringLiteral("PID");
        tree.columns = {{QStringLiteral("sName"), QStringLiteral("阶段名称")}};
        tree.clicked = [r] {
            r->StageClicked(core::CurrentFieldText(r->dsJDInfo, QStringLiteral("projid")),
                            core::CurrentFieldText(r->dsJDInfo, QStringLiteral("jdid")));
        };
    }
    AddSideTree(w, tree);
    return w;
}

QWidget* NewTotalTargetWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmTotalCtlTarget>(env);
    TFrmTotalCtlTarget* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    AddSideTree(w, ProjectTreeOf(w, r));
    auto* button = qobject_cast<QPushButton*>(w->Widget(QStringLiteral("BtnLookDetail")));
    auto* menu = w->findChild<QMenu*>(QStringLiteral("pmLookDetail"));
    if (button && menu) {
        // Drops the button's existing click connections to the window, so that a click only opens
        // the menu below it. When the button or the menu is not found, the button keeps its usual
        // handling.
        QObject::disconnect(button, &QPushButton::clicked, w, nullptr);
        QObject::connect(button, &QPushButton::clicked, w,
                         [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    }
    return w;
}

QWidget* NewClassTargetWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmMaterialCtlTargetEx>(env);
    TFrmMaterialCtlTargetEx* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    QStringList tabs;
    // Filled in table order, so the bar's index is the tab number that TabChange receives.
    for (const ClassTab& t : ClassTabs()) tabs << t.caption;
    AddTabBar(w, tabs, [r](int tab) { r->TabChange(tab); });
    OnSheetDoubleClick(w, [w, r] {
        // The row is read at the moment of the double click, before Run starts the handler.
        const int row = r->Sheet().CellEx().currentRow();
        w->Run([&] { r->RowDblClick(row); });
    });
    return w;
}

}  // namespace veltrane::costcontrol
