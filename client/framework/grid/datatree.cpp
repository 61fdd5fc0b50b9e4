/*
 * Shows a dataset as an expanded tree and keeps the tree's current node and the dataset's current
 * row in step. A row change in the dataset moves the node directly, while a node picked in the
 * tree is just announced through rowChosen, leaving the move to the listener. Edits pass through
 * the cell delegate, which announces them before writing to the model. Painting uses the formatted
 * text of a cell, editing its plain text, so a display format does not get into the stored value.
 */
#include "veltrane/framework/grid/datatree.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/displayformat.h"

#include <QAction>
#include <QComboBox>
#include <QStyle>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>

namespace veltrane::framework {

namespace {

// Cells edit as text (the record converts it), pick-list columns through a drop-down of their
// values; the tree hears of every edit before it reaches the record.
class TreeCellDelegate : public QStyledItemDelegate {
public:
    explicit TreeCellDelegate(DataTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& at) const override {
        QStyledItemDelegate::initStyleOption(option, at);
        if (option->features & QStyleOptionViewItem::HasDisplay) option->text = view_->cellText(at);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& at) const override {
        if (const QStringList* values = pickList(at)) {
            auto* box = new QComboBox(parent);
            box->addItems(*values);
            return box;
        }
        // A pick list wins over a button: a column that has both gets the drop-down.
        auto* line = new QLineEdit(parent);
        if (const TreeColumn* c = column(at); c && c->onButton) {
            // the button drops the edit (what it picks is written by its handler) and runs
            QAction* button = line->addAction(line->style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
            button->setObjectName(QStringLiteral("cellButton"));
            button->setToolTip(QStringLiteral("..."));
            const QString field = c->field;
            // createEditor is const, but emitting closeEditor needs a non-const delegate.
            auto* self = const_cast<TreeCellDelegate*>(this);
            connect(button, &QAction::triggered, view_, [self, line, field, view = view_] {
                // The editor is closed with its text reverted before the handler runs; otherwise
                // the text still in the line could be committed over what the handler writes.
                emit self->closeEditor(line, QAbstractItemDelegate::RevertModelCache);
                emit view->columnButtonClicked(field);
            });
        }
        return line;
    }
    void setEditorData(QWidget* editor, const QModelIndex& at) const override {
        const QString text = at.data(Qt::DisplayRole).toString();
        // findText gives -1 for a value outside the list, and the box then starts on its first
        // entry.
        if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentIndex(std::max(box->findText(text), 0));
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& at) const override {
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor)) text = box->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
        // Compared with the same plain text that setEditorData loaded, so opening and leaving a
        // cell unchanged announces no edit and writes nothing.
        if (text == at.data(Qt::DisplayRole).toString()) return;
        emit view_->editChanging();
        // An emptied editor stores null, not an empty string.
        model->setData(at, text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole);
    }

private:
    const TreeColumn* column(const QModelIndex& at) const {
        dataset::Field* f = view_->treeModel()->fieldAt(at.column());
        if (!f) return nullptr;
        for (const TreeColumn& c : view_->columns())
            if (c.field.compare(f->fieldName(), Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    }
    const QStringList* pickList(const QModelIndex& at) const {
        const TreeColumn* c = column(at);
        return c && !c->pickList.isEmpty() ? &c->pickList : nullptr;
    }
    DataTreeView* view_;
};

}  // namespace

DataTreeView::DataTreeView(dataset::ClientDataSet* ds, const QString& keyField, const QString& parentField, std::vector<TreeColumn> columns,
                           QWidget* parent)
    : QTreeView(parent), ds_(ds), columns_(std::move(columns)) {
    // The model comes before the connections below: setModel installs a new selection model, and
    // currentChanged has to be connected to that one.
    model_ = new dataset::DataSetTreeModel(ds, keyField, parentField, this);
    setModel(model_);
    setItemDelegate(new TreeCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setExpandsOnDoubleClick(false);
    // a tree shows some ten nodes also where the panels above it are tall
    setMinimumHeight(fontMetrics().height() * 12);
    setEditable(true);
    showColumns();
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        showColumns();
        followCurrent(ds_->currentRow());
    });
    connect(model_, &dataset::DataSetTreeModel::currentRowChanged, this, [this](int row) { followCurrent(row); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
        // followCurrent is moving the node to where the dataset already is; reporting that as a
        // choice would send the row back to its source.
        if (following_) return;
        const int row = model_->rowOfIndex(at);
        if (row >= 0 && ds_->active() && ds_->currentRow() != row) emit rowChosen(row);
    });
    connect(model_, &dataset::DataSetTreeModel::errorOccurred, this, [this](const QString& message) {
        // a refusal without a message (an abort) is no error to show
        if (message != QString::fromLatin1(core::SilentAbort().what())) emit editFailed(message);
    });
    // No reset or row change is announced for a dataset that was already open, so its row is taken
    // up here; -1 makes followCurrent return at once.
    followCurrent(ds_->active() ? ds_->currentRow() : -1);
}

void DataTreeView::setEditable(bool on) {
    editable_ = on;
    setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

void DataTreeView::showColumns() {
    std::vector<std::pair<QString, QString>> shown;
    for (const TreeColumn& c : columns_) shown.emplace_back(c.field, c.caption);
    ShowTreeColumns(this, model_, shown);
    // Expanded before the widths are measured, since rows under a closed branch do not count
    // towards a column's contents.
    expandAll();
    header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!isColumnHidden(c)) resizeColumnToContents(c);
}

void DataTreeView::followCurrent(int row) {
    if (row < 0) return;
    // the column stays; without one, the first shown
    const int column = currentIndex().isValid() ? currentIndex().column() : columnOf(columns_.empty() ? QString() : columns_.front().field);
    const QModelIndex at = model_->indexOfRow(row, std::max(column, 0));
    // Also ends the round trip after a choice in the tree: once the dataset has moved to the
    // chosen row, the node is current already.
    if (!at.isValid() || at == currentIndex()) return;
    // setCurrentIndex emits currentChanged before it returns, so the flag has to be up around the
    // call.
    following_ = true;
    setCurrentIndex(at);
    scrollTo(at);
    following_ = false;
}

int DataTreeView::columnOf(const QString& field) const {
    for (int c = 0; c < model_->columnCount(); ++c)
        if (dataset::Field* f = model_->fieldAt(c); f && f->fieldName().compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

// An empty field name stands for the first configured column; an unknown one gives an invalid
// index.
QModelIndex DataTreeView::indexOfRow(int row, const QString& field) const {
    const int column = columnOf(field.isEmpty() && !columns_.empty() ? columns_.front().field : field);
    return column < 0 ? QModelIndex() : model_->indexOfRow(row, column);
}

QStringList DataTreeView::columnTexts(const QString& field) const {
    QStringList out;
    const int column = columnOf(field);
    if (column < 0) return out;
    // Goes depth first, so a parent's text comes directly before those of its children. Children
    // hang under the column 0 index, which is why the walk descends through that one while the
    // text is read from the asked column. A std::function is used because the lambda calls itself.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model_->rowCount(parent); ++r) {
            const QModelIndex at = model_->index(r, 0, parent);
            out << cellText(model_->index(r, column, parent));
            walk(at);
        }
    };
    walk({});
    return out;
}

void DataTreeView::setDisplayFormat(const QString& field, const QString& format) {
    // A field keeps one entry: a second call for it, in whatever case, replaces the format.
    for (auto& [f, shown] : formats_)
        if (f.compare(field, Qt::CaseInsensitive) == 0) {
            shown = format;
            viewport()->update();
            return;
        }
    formats_.emplace_back(field, format);
    viewport()->update();
}

QString DataTreeView::displayFormat(const QString& field) const {
    for (const auto& [f, format] : formats_)
        if (f.compare(field, Qt::CaseInsensitive) == 0) return format;
    return {};
}

// Formats numeric columns that have a display format and returns the plain text otherwise. An
// empty text is returned before the number is read, so a null cell stays blank and is not shown as
// a formatted zero.
QString DataTreeView::cellText(const QModelIndex& at) const {
    const QString text = at.data(Qt::DisplayRole).toString();
    dataset::Field* f = model_->fieldAt(at.column());
    if (!f || text.isEmpty() || !dataset::isNumericType(f->dataType())) return text;
    const QString format = displayFormat(f->fieldName());
    if (format.isEmpty()) return text;
    bool ok = false;
    // The number is taken from the edit role, because the display text may already be rounded or
    // hold separators.
    const double v = at.data(Qt::EditRole).toDouble(&ok);
    return ok ? FormatFloat(format, v) : text;
}

}  // namespace veltrane::framework
