/*
 * Shows one ClientDataSet to Qt views, either as a flat table or as a tree built from a key field
 * and a parent-key field. Both models pass cell reads, headers, flags and writes to
 * DataSetColumns, which numbers the visible fields as view columns. An observer on the dataset
 * turns its events into model resets, dataChanged or currentRowChanged signals. Writes go the
 * other way: they move the dataset to the row, set the value and, if they began the edit, post it.
 * The dataset must outlive the models, because their destructors still call it.
 */
#include "veltrane/dataset/datasetmodel.h"

#include <unordered_map>

namespace veltrane::dataset {

// ---------------------------------------------------------------- columns

void DataSetColumns::refresh() {
    // Column numbers count visible fields alone: with fields A, B and C and B hidden, column 1 is
    // C. The list holds plain pointers to the dataset's fields, so it has to be rebuilt when the
    // field set or visibility changes.
    fields_.clear();
    for (int i = 0; i < ds_->fieldCount(); ++i)
        if (ds_->field(i).visible()) fields_.push_back(&ds_->field(i));
}

// Null for a column out of range; the callers turn that into an empty variant, no flags or a
// refused write.
Field* DataSetColumns::field(int column) const {
    if (column < 0 || column >= count()) return nullptr;
    return fields_[static_cast<size_t>(column)];
}

// A hidden field gives -1 just like an unknown name, because the search runs over the visible
// list.
int DataSetColumns::columnOf(const QString& fieldName) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QVariant DataSetColumns::data(int row, int column, int role) const {
    Field* f = field(column);
    // The row is checked against the live dataset, so an index older than the last change gives an
    // empty variant instead of reaching textAt or valueAt.
    if (!f || !ds_->active() || row < 0 || row >= ds_->rowsShown()) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Booleans appear as a check box through CheckStateRole, so text is withheld here to
            // avoid showing the value twice.
            if (f->dataType() == DataType::Boolean) return {};
            return ds_->textAt(row, f->index());
        case Qt::EditRole:
            return ds_->valueAt(row, f->index());
        case Qt::CheckStateRole:
            if (f->dataType() != DataType::Boolean) return {};
            // An empty variant converts to false, so a cell without a value shows as unchecked,
            // not as a third state.
            return ds_->valueAt(row, f->index()).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            if (isNumericType(f->dataType())) return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return {};
        default:
            return {};
    }
}

QVariant DataSetColumns::header(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Counts from 1, matching the record numbers that setRecNo takes in setData.
    if (o == Qt::Vertical) return section + 1;
    Field* f = field(section);
    return f ? QVariant(f->displayLabel()) : QVariant();
}

// Flags depend on the column and the dataset as a whole, so one answer serves all rows. A field
// whose role is not Data can be selected but not edited.
Qt::ItemFlags DataSetColumns::flags(int column) const {
    Field* f = field(column);
    if (!f) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (ds_->canModify() && f->role() == FieldRole::Data && !f->readOnly()) {
        fl |= Qt::ItemIsEditable;
        if (f->dataType() == DataType::Boolean) fl |= Qt::ItemIsUserCheckable;
    }
    return fl;
}

// Writes one cell as a complete edit and returns whether it succeeded. Failures in the dataset
// calls do not leave as exceptions: an AbortException gives a plain false, while other standard
// exceptions also put their text in error.
bool DataSetColumns::setData(int row, int column, const QVariant& value, int role, QString* error) {
    Field* f = field(column);
    if (!f || (role != Qt::EditRole && role != Qt::CheckStateRole)) return false;
    if (role == Qt::CheckStateRole && f->dataType() != DataType::Boolean) return false;
    // The check state arrives as a number, and just Qt::Checked counts as true; a partial check is
    // stored as false.
    const QVariant v = role == Qt::CheckStateRole ? QVariant(value.toInt() == Qt::Checked) : value;
    bool startedEdit = false;
    try {
        // Editing works on the current record, so the dataset moves there first; row 4 is record
        // number 5. The second test catches a move that did not end on the wanted row, which would
        // otherwise write into another record.
        if (ds_->currentRow() != row) ds_->setRecNo(row + 1);
        if (ds_->currentRow() != row) return false;
        // If the dataset is already in an edit or insert, the value joins that pending change and
        // is neither posted nor cancelled here; whoever began it decides.
        if (ds_->state() == DataSetState::Browse) {
            ds_->edit();
            startedEdit = true;
        }
        f->setValue(v);
        if (startedEdit) ds_->post();
        return true;
    } catch (const AbortException&) {
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
    }
    // Undoes just an edit begun above, including one whose post failed, so the dataset is not left
    // in edit state. A failing cancel is swallowed because the first error is the one reported.
    if (startedEdit) {
        try {
            ds_->cancel();
        } catch (const std::exception&) {
        }
    }
    return false;
}

// ---------------------------------------------------------------- table

DataSetModel::DataSetModel(ClientDataSet* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds), columns_(ds) {
    columns_.refresh();
    // The callback captures this, so the destructor has to remove it before the object goes away.
    observer_ = ds_->addObserver([this](const DataEvent& e) { onEvent(e); });
}

DataSetModel::~DataSetModel() { ds_->removeObserver(observer_); }

// The field list changes between the begin and end calls, so that views drop their old indexes
// before the column count can differ.
void DataSetModel::refresh() {
    beginResetModel();
    columns_.refresh();
    endResetModel();
}

void DataSetModel::onEvent(const DataEvent& e) {
    switch (e.kind) {
        case DataEvent::Reset:
            refresh();
            break;
        case DataEvent::RowChanged:
        case DataEvent::StateChanged:
            // The whole row is signalled. Without columns the right-hand index would be invalid,
            // hence the column test.
            if (e.row >= 0 && e.row < rowCount() && columnCount() > 0) emit dataChanged(index(e.row, 0), index(e.row, columnCount() - 1));
            break;
        case DataEvent::CurrentChanged:
            emit currentRowChanged(e.row);
            break;
    }
}

// Qt asks for children of cells too; a table has none, so a valid parent gives zero here and in
// columnCount.
int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ds_->rowsShown(); }
int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.count(); }

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    return columns_.data(index.row(), index.column(), role);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return columns_.header(section, orientation, role);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    return index.isValid() ? columns_.flags(index.column()) : Qt::NoItemFlags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    QString error;
    // No dataChanged is emitted here; repainting relies on the dataset event that reaches onEvent.
    bool ok = columns_.setData(index.row(), index.column(), value, role, &error);
    if (!error.isEmpty()) emit errorOccurred(error);
    return ok;
}

// ---------------------------------------------------------------- tree

DataSetTreeModel::DataSetTreeModel(ClientDataSet* ds, const QString& keyField, const QString& parentField, QObject* parent)
    : QAbstractItemModel(parent), ds_(ds), keyField_(keyField), parentField_(parentField), columns_(ds) {
    // The observer is added last, so no event can arrive before the columns and nodes exist.
    columns_.refresh();
    rebuild();
    observer_ = ds_->addObserver([this](const DataEvent& e) { onEvent(e); });
}

DataSetTreeModel::~DataSetTreeModel() { ds_->removeObserver(observer_); }

void DataSetTreeModel::refresh() {
    beginResetModel();
    columns_.refresh();
    rebuild();
    endResetModel();
}

// Builds the tree in passes over the shown rows: read the keys, resolve parents, cut loops, then
// collect children. nodes_ is indexed by dataset row, and a parent of -1 marks a root. If either
// field is missing, its keys stay empty and all rows become roots.
void DataSetTreeModel::rebuild() {
    nodes_.clear();
    roots_.clear();
    if (!ds_->active()) return;
    Field* key = ds_->findField(keyField_);
    Field* par = ds_->findField(parentField_);
    const int n = ds_->rowsShown();
    nodes_.resize(static_cast<size_t>(n));
    std::unordered_map<QString, int> byKey;
    for (int r = 0; r < n; ++r) {
        Node& node = nodes_[static_cast<size_t>(r)];
        node.key = key ? ds_->textAt(r, key->index()).trimmed() : QString();
        node.parentKey = par ? ds_->textAt(r, par->index()).trimmed() : QString();
        // For duplicate keys the first row wins, and later rows with that key get no children.
        // Empty keys are left out, so they cannot become a parent.
        if (!node.key.isEmpty()) byKey.try_emplace(node.key, r);
    }
    for (int r = 0; r < n; ++r) {
        Node& node = nodes_[static_cast<size_t>(r)];
        auto it = node.parentKey.isEmpty() ? byKey.end() : byKey.find(node.parentKey);
        // A row becomes a root when its parent key is empty, unknown or leads back to itself, so
        // no row is lost from the view.
        node.parent = it == byKey.end() || it->second == r ? -1 : it->second;
    }
    // A chain of parents that loops back has no top: its first node found becomes one.
    std::vector<char> state(static_cast<size_t>(n), 0);  // 0 unseen, 1 on the walk, 2 done
    // Follows parents upwards from each row until a root or a row already seen. If row 0 has
    // parent 1, 1 has parent 2 and 2 has parent 0, the walk returns to 0, which becomes a root
    // with 2 below it and 1 below 2. Without the cut these rows would hang under no root and never
    // show.
    for (int r = 0; r < n; ++r) {
        std::vector<int> walk;
        int x = r;
        while (x >= 0 && state[static_cast<size_t>(x)] == 0) {
            state[static_cast<size_t>(x)] = 1;
            walk.push_back(x);
            x = nodes_[static_cast<size_t>(x)].parent;
        }
        if (x >= 0 && state[static_cast<size_t>(x)] == 1) nodes_[static_cast<size_t>(x)].parent = -1;
        // Marked done so that a later walk running into these rows is not mistaken for a loop.
        for (int w : walk) state[static_cast<size_t>(w)] = 2;
    }
    // Must follow the loop cutting, since it fixes the final parents. Siblings keep dataset order,
    // and position stores the row within the parent that Qt needs in createIndex.
    for (int r = 0; r < n; ++r) {
        Node& node = nodes_[static_cast<size_t>(r)];
        std::vector<int>& siblings = node.parent < 0 ? roots_ : nodes_[static_cast<size_t>(node.parent)].children;
        node.position = static_cast<int>(siblings.size());
        siblings.push_back(r);
    }
}

void DataSetTreeModel::onEvent(const DataEvent& e) {
    switch (e.kind) {
        case DataEvent::Reset:
            refresh();
            break;
        case DataEvent::RowChanged:
        case DataEvent::StateChanged: {
            if (e.row < 0 || e.row >= static_cast<int>(nodes_.size())) break;
            const Node& node = nodes_[static_cast<size_t>(e.row)];
            Field* key = ds_->findField(keyField_);
            Field* par = ds_->findField(parentField_);
            QString k = key ? ds_->textAt(e.row, key->index()).trimmed() : QString();
            QString p = par ? ds_->textAt(e.row, par->index()).trimmed() : QString();
            // A changed key can move other rows as well as this one, so the tree is rebuilt in
            // full; otherwise repainting the row is enough.
            if (k != node.key || p != node.parentKey) {
                refresh();
            } else if (columnCount() > 0) {
                emit dataChanged(indexOfRow(e.row, 0), indexOfRow(e.row, columnCount() - 1));
            }
            break;
        }
        case DataEvent::CurrentChanged:
            emit currentRowChanged(e.row);
            break;
    }
}

QModelIndex DataSetTreeModel::indexOfRow(int datasetRow, int column) const {
    if (datasetRow < 0 || datasetRow >= static_cast<int>(nodes_.size())) return {};
    // The internal id carries the dataset row, while the index row is the place among siblings.
    // The other methods rely on this to get back to the node.
    return createIndex(nodes_[static_cast<size_t>(datasetRow)].position, column, static_cast<quintptr>(datasetRow));
}

int DataSetTreeModel::rowOfIndex(const QModelIndex& index) const { return index.isValid() ? static_cast<int>(index.internalId()) : -1; }

QModelIndex DataSetTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= columns_.count() || row < 0) return {};
    const std::vector<int>* list = &roots_;
    if (parent.isValid()) {
        // Children hang under column 0 alone, as Qt views expect; rowCount keeps the same rule.
        if (parent.column() != 0) return {};
        list = &nodes_[parent.internalId()].children;
    }
    if (row >= static_cast<int>(list->size())) return {};
    return createIndex(row, column, static_cast<quintptr>((*list)[static_cast<size_t>(row)]));
}

QModelIndex DataSetTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() >= nodes_.size()) return {};
    int p = nodes_[child.internalId()].parent;
    if (p < 0) return {};
    // The parent index has to name the parent's own place among its siblings, which is why
    // position is stored and not searched for.
    return createIndex(nodes_[static_cast<size_t>(p)].position, 0, static_cast<quintptr>(p));
}

int DataSetTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    if (parent.column() != 0 || parent.internalId() >= nodes_.size()) return 0;
    return static_cast<int>(nodes_[parent.internalId()].children.size());
}

int DataSetTreeModel::columnCount(const QModelIndex&) const { return columns_.count(); }

// The function receives the dataset row, not the place among siblings, and is called on demand
// from data.
void DataSetTreeModel::setDecoration(int column, std::function<QVariant(int row)> picture) {
    decorationColumn_ = column;
    decoration_ = std::move(picture);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DecorationRole});
}

QVariant DataSetTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DecorationRole && decoration_ && index.column() == decorationColumn_) {
        const int row = static_cast<int>(index.internalId());
        if (ds_->active() && row >= 0 && row < ds_->rowsShown()) return decoration_(row);
        return {};
    }
    return columns_.data(static_cast<int>(index.internalId()), index.column(), role);
}

QVariant DataSetTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return columns_.header(section, orientation, role);
}

Qt::ItemFlags DataSetTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? columns_.flags(index.column()) : Qt::NoItemFlags;
}

bool DataSetTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    QString error;
    // Passes the dataset row. A changed key may reset the tree before this returns, so index must
    // not be used afterwards.
    bool ok = columns_.setData(static_cast<int>(index.internalId()), index.column(), value, role, &error);
    if (!error.isEmpty()) emit errorOccurred(error);
    return ok;
}

}  // namespace veltrane::dataset
