#pragma once
// Helpers of the module's grids: the columns in the order of a list of the module's columns; a delegate that
// paints a row's background by a rule and shows a column's codes as texts (a column edited through a
// drop-down of fixed values is the grid's own pick list).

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
