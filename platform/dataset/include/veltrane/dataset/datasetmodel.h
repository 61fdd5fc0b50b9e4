#pragma once
// Qt item models over a client dataset, for grids (DataSetModel) and trees (DataSetTreeModel):
// one column per visible field, one row (node) per shown record. Edits go through the dataset
// (Edit, the field's setter, Post), so its events, checks and change log apply.

#include "veltrane/dataset/clientdataset.h"

#include <QAbstractItemModel>

#include <functional>
#include <QAbstractTableModel>
#include <vector>

namespace veltrane::dataset {

// Column and value logic shared by both models.
class DataSetColumns {
public:
    explicit DataSetColumns(ClientDataSet* ds) : ds_(ds) {}
    void refresh();  // the visible fields, in field order
    int count() const { return static_cast<int>(fields_.size()); }
    Field* field(int column) const;
    int columnOf(const QString& fieldName) const;  // -1 when not shown
    QVariant data(int row, int column, int role) const;
    QVariant header(int section, Qt::Orientation o, int role) const;
    Qt::ItemFlags flags(int column) const;
    // Puts the value into the dataset at that row; false (and the message) when refused.
    bool setData(int row, int column, const QVariant& value, int role, QString* error);

private:
    ClientDataSet* ds_;
    std::vector<Field*> fields_;
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(ClientDataSet* ds, QObject* parent = nullptr);
    ~DataSetModel() override;

    ClientDataSet* dataSet() const { return ds_; }
    Field* fieldAt(int column) const { return columns_.field(column); }
    int columnOf(const QString& fieldName) const { return columns_.columnOf(fieldName); }
    // Re-reads the visible fields (after Field::setVisible).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);             // the dataset moved to another record
    void errorOccurred(const QString& message);  // an edit the dataset refused with an error

private:
    void onEvent(const DataEvent& e);
    ClientDataSet* ds_;
    DataSetColumns columns_;
    int observer_ = 0;
};

// Nodes are the shown records; a record's parent is the record whose key field holds the text of
// its parent field. Records whose parent is empty or not shown are top-level nodes.
class DataSetTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    DataSetTreeModel(ClientDataSet* ds, const QString& keyField, const QString& parentField, QObject* parent = nullptr);
    ~DataSetTreeModel() override;

    ClientDataSet* dataSet() const { return ds_; }
    Field* fieldAt(int column) const { return columns_.field(column); }
    void refresh();
    QModelIndex indexOfRow(int datasetRow, int column = 0) const;  // 0-based shown row
    int rowOfIndex(const QModelIndex& index) const;                // -1 for an invalid index
    // A picture beside the texts of one column: `picture` gets the shown row (0-based) and gives
    // what the column shows as its decoration (an icon; an invalid value for none).
    void setDecoration(int column, std::function<QVariant(int row)> picture);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);
    void errorOccurred(const QString& message);

private:
    struct Node {
        int parent = -1;   // node (= shown row) of the parent, -1 at top level
        int position = 0;  // place among its parent's children
        std::vector<int> children;
        QString key, parentKey;
    };
    void rebuild();
    void onEvent(const DataEvent& e);
    ClientDataSet* ds_;
    QString keyField_, parentField_;
    DataSetColumns columns_;
    std::vector<Node> nodes_;
    std::vector<int> roots_;
    int observer_ = 0;
    int decorationColumn_ = -1;
    std::function<QVariant(int row)> decoration_;
};

}  // namespace veltrane::dataset
