#pragma once
// Helpers of the module's grids: the columns in the order of a list of the module's columns; a delegate that
// paints a row's background by a rule and shows a column's codes as texts; one that edits columns through
// drop-downs of fixed values.

#include "veltrane/boq/billfamily.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <functional>
#include <map>

namespace veltrane::boq {

inline void OrderGridColumns(framework::TDBGridEhEx* grid, const Columns& columns) {
    QStringList fields;
    for (const auto& column : columns) fields << column.first;
    framework::KeepGridColumnOrder(grid, fields);
}

class RowColourDelegate : public QStyledItemDelegate {
public:
    using Colour = std::function<QColor(int row)>;
    // The display text of a value of a field (empty function: as it is).
    using Text = std::function<QString(const QString& field, const QVariant& value)>;
    RowColourDelegate(Colour colour, QObject* parent, Text text = {})
        : QStyledItemDelegate(parent), colour_(std::move(colour)), text_(std::move(text)) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor c = colour_(index.row());
        if (c.isValid()) option->backgroundBrush = c;
        if (text_) {
            const QString field =
                index.model()->headerData(index.column(), Qt::Horizontal, framework::GridDataModel::FieldNameRole).toString();
            const QString shown = text_(field, index.data(Qt::DisplayRole));
            if (!shown.isNull()) option->text = shown;
        }
    }

private:
    Colour colour_;
    Text text_;
};

// Cells of the listed fields edit through a drop-down of their values (a value not in the list
// may still be typed); the others as the grid edits them.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(std::map<QString, QStringList> lists, QObject* parent) : QStyledItemDelegate(parent), lists_(std::move(lists)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& at) const override {
        const QStringList* values = listOf(at);
        if (!values) return QStyledItemDelegate::createEditor(parent, option, at);
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(*values);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& at) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor); box && listOf(at)) box->setCurrentText(at.data(Qt::DisplayRole).toString());
        else QStyledItemDelegate::setEditorData(editor, at);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& at) const override {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box || !listOf(at)) return QStyledItemDelegate::setModelData(editor, model, at);
        const QString text = box->currentText();
        if (text == at.data(Qt::DisplayRole).toString()) return;
        model->setData(at, text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole);
    }

private:
    const QStringList* listOf(const QModelIndex& at) const {
        const QString field = at.model()->headerData(at.column(), Qt::Horizontal, framework::GridDataModel::FieldNameRole).toString();
        for (const auto& [name, values] : lists_)
            if (name.compare(field, Qt::CaseInsensitive) == 0) return &values;
        return nullptr;
    }
    std::map<QString, QStringList> lists_;
};

// Paints the grid, its frozen part too, through the delegate.
inline void SetRowDelegate(framework::TDBGridEhEx* grid, RowColourDelegate* delegate) {
    grid->setItemDelegate(delegate);
    if (QTableView* frozen = grid->frozenView()) frozen->setItemDelegate(delegate);
}

// The execution kind of a bill item or quota line as the grids show it.
inline QString ExecutionKindText(const QString& field, const QVariant& value) {
    if (field.compare(QStringLiteral("iType"), Qt::CaseInsensitive) != 0 || value.toString().isEmpty()) return QString();
    switch (value.toInt()) {
        case 1:
            return QStringLiteral("专包");
        case 2:
            return QStringLiteral("双包");
        default:
            return QStringLiteral("自营");
    }
}

}  // namespace veltrane::boq
