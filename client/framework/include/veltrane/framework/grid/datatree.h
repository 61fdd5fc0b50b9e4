#pragma once
// An editable tree over a client dataset (the data tree of a window): one node per shown record,
// under the record whose key field holds its parent field. The tree follows the dataset's current
// record and tells when the user moves to another node; it shows the listed fields, titled and in
// their order (the branches in the first), again and expanded whenever the dataset is reset. A
// column with a pick list edits through a drop-down of its values, one with a button shows it
// beside the text being edited. Edits go through the dataset
// (edit, the field's setter, post), so its checks and events apply.

#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/ancestors/controls.h"

#include <QTreeView>

namespace veltrane::framework {

class DataTreeView : public QTreeView {
    Q_OBJECT
public:
    DataTreeView(dataset::ClientDataSet* ds, const QString& keyField, const QString& parentField, std::vector<TreeColumn> columns,
                 QWidget* parent = nullptr);

    dataset::ClientDataSet* dataSet() const { return ds_; }
    dataset::DataSetTreeModel* treeModel() const { return model_; }
    const std::vector<TreeColumn>& columns() const { return columns_; }
    // Cells are edited (by typing, F2 or a click on the current cell) or only shown.
    void setEditable(bool on);
    bool editable() const { return editable_; }
    // The node of a shown record (0-based row) in the column of a field (the first column shown
    // without one); invalid when there is none.
    QModelIndex indexOfRow(int row, const QString& field = QString()) const;
    // The model column of a field, -1 when it is not shown.
    int columnOf(const QString& field) const;
    // Selects the node of the dataset's current record (after a move the record refused).
    void followCurrent(int row);
    // The texts of a column, depth first from the top (as the user reads them, expanded).
    QStringList columnTexts(const QString& field) const;
    // The display format of a number column ("#0.000", "#0.00" ...; FormatFloat); the cell editor
    // still starts from the stored value.
    void setDisplayFormat(const QString& field, const QString& format);
    QString displayFormat(const QString& field) const;
    // The text a cell shows: its value in the column's display format.
    QString cellText(const QModelIndex& at) const;

signals:
    void rowChosen(int row);                         // the user moved to the node of that row
    void editChanging();                             // an edited text is about to reach its record
    void editFailed(const QString& message);         // the record refused an edited text
    void columnButtonClicked(const QString& field);  // the button of a cell editor (the edit is dropped)

private:
    void showColumns();
    dataset::ClientDataSet* ds_;
    dataset::DataSetTreeModel* model_;
    std::vector<TreeColumn> columns_;
    std::vector<std::pair<QString, QString>> formats_;  // field, display format
    bool editable_ = true;
    bool following_ = false;
};

}  // namespace veltrane::framework
