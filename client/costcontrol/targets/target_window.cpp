#include "targets/target_window.h"

#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QHeaderView>
#include <QLayout>
#include <QSplitter>
#include <QTreeView>

namespace veltrane::costcontrol {

QTreeView* AddSideTree(framework::SheetFormWindow* window, const SideTree& spec) {
    QWidget* sheet = window->SheetPart();
    if (!spec.dataSet || !sheet || !sheet->parentWidget() || !sheet->parentWidget()->layout()) return nullptr;
    QLayout* layout = sheet->parentWidget()->layout();
    auto* split = new QSplitter(Qt::Horizontal, sheet->parentWidget());
    delete layout->replaceWidget(sheet, split);
    auto* tree = new QTreeView(split);
    tree->setObjectName(QStringLiteral("dxDBTreeList1"));
    tree->setToolTip(spec.hint);
    auto* model = new dataset::DataSetTreeModel(spec.dataSet, spec.keyField, spec.parentField, tree);
    tree->setModel(model);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->expandAll();
    split->addWidget(tree);
    split->addWidget(sheet);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setSizes({220, 900});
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

}  // namespace veltrane::costcontrol
