#pragma once
// The columns a window shows in its own order. A dataset keeps its fields in the order of the
// packet (calculated fields last), so a grid or tree over it is put in the window's order on the
// screen: again whenever its model is reset (the dataset reopened with new fields).

#include "veltrane/dataset/datasetmodel.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QTableView;
class QTreeView;

namespace veltrane::framework {

class TDBGridEhEx;

// The columns of these fields (case ignored) come first, in this order; the others follow in
// their own order. Kept after every reset of the grid's model. With `onlyThese` the other columns
// are hidden.
void KeepGridColumnOrder(TDBGridEhEx* grid, const QStringList& fields, bool onlyThese = false);

// Shows only the listed fields of a tree over a dataset, titled and in the listed order; the
// branches are drawn in the first of them. Call again after the model was refreshed.
void ShowTreeColumns(QTreeView* tree, dataset::DataSetTreeModel* model, const std::vector<std::pair<QString, QString>>& columns);

}  // namespace veltrane::framework
