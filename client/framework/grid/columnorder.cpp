/*
 * Brings the named fields of a grid or a tree to the front of its header, in the order listed.
 * Both entry points match names without regard to case, turn them into logical column numbers and
 * give these to one helper that moves header sections, so the model's own numbering stays as it
 * was. The grid variant repeats itself after a model reset; the tree variant acts once per call
 * and is called again by its view.
 */
#include "veltrane/framework/grid/columnorder.h"

#include "veltrane/framework/grid/dbgrideh.h"

#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

namespace veltrane::framework {

namespace {

// Moves the header's sections of the named columns to the front, in the listed order.
void orderSections(QHeaderView* header, const std::vector<int>& logicals) {
    int to = 0;
    for (int logical : logicals) {
        if (logical < 0) continue;
        // Moves shift the visual places, so the place is read afresh for each column. With {2, 0}
        // over columns 0 1 2, column 2 goes to place 0, giving 2 0 1; column 0 then already stands
        // at place 1 and is left there.
        const int from = header->visualIndex(logical);
        if (from >= 0 && from != to) header->moveSection(from, to);
        ++to;
    }
}

}  // namespace

void KeepGridColumnOrder(TDBGridEhEx* grid, const QStringList& fields, bool onlyThese) {
    if (!grid || !grid->model()) return;
    QPointer<TDBGridEhEx> guarded(grid);
    auto order = [guarded, fields, onlyThese] {
        if (!guarded) return;
        QAbstractItemModel* model = guarded->model();
        if (!model) return;
        std::vector<int> logicals;
        for (const QString& name : fields) {
            int found = -1;
            for (int logical = 0; logical < model->columnCount() && found < 0; ++logical)
                if (model->headerData(logical, Qt::Horizontal, GridDataModel::FieldNameRole)
                        .toString()
                        .compare(name, Qt::CaseInsensitive) == 0)
                    found = logical;
            if (found >= 0) logicals.push_back(found);
        }
        orderSections(guarded->horizontalHeader(), logicals);
        if (onlyThese)
            for (int logical = 0; logical < model->columnCount(); ++logical)
                guarded->setColumnHidden(logical, std::find(logicals.begin(), logicals.end(), logical) == logicals.end());
        guarded->setFrozenCols(guarded->frozenCols());  // the frozen part and the footers follow
    };
    order();
    // The connection belongs to the model the grid has now. TDBGridEhEx::setDataSet builds a new
    // model, so the order has to be asked for again after it.
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, order);
}

void ShowTreeColumns(QTreeView* tree, dataset::DataSetTreeModel* model, const std::vector<std::pair<QString, QString>>& columns) {
    if (columns.empty() || !tree || !model) return;
    std::vector<int> logicals;
    for (const auto& [name, caption] : columns) {
        for (int c = 0; c < model->columnCount(); ++c) {
            dataset::Field* f = model->fieldAt(c);
            if (!f || f->fieldName().compare(name, Qt::CaseInsensitive) != 0) continue;
            // The caption is written to the field itself, so other readers of its display label
            // see it too.
            f->setDisplayLabel(caption);
            logicals.push_back(c);
            break;
        }
    }
    for (int c = 0; c < model->columnCount(); ++c)
        tree->setColumnHidden(c, std::find(logicals.begin(), logicals.end(), c) == logicals.end());
    orderSections(tree->header(), logicals);
    // the branches are drawn in the first column shown
    if (!logicals.empty()) tree->setTreePosition(logicals.front());
}

}  // namespace veltrane::framework
