#include "targets/target_window.h"

#include "accounts/tree_window.h"

#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QHeaderView>
#include <QLayout>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>
#include <QTreeView>

namespace veltrane::costcontrol {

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
            spec.dataSet->setRecNo(row + 1);
            if (spec.clicked) spec.clicked();
        });
    });
    return tree;
}

QTreeView* AddSideTree(framework::SheetFormWindow* window, const SideTree& spec) {
    QWidget* sheet = window->SheetPart();
    if (!spec.dataSet || !sheet || !sheet->parentWidget() || !sheet->parentWidget()->layout()) return nullptr;
    QLayout* layout = sheet->parentWidget()->layout();
    auto* split = new QSplitter(Qt::Horizontal, sheet->parentWidget());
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
    QObject::connect(bar, &QTabBar::currentChanged, window, [window, changed](int tab) {
        if (tab >= 0) window->Run([&] { changed(tab); });
    });
    return bar;
}

}  // namespace veltrane::costcontrol
