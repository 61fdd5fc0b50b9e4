#pragma once
// Helpers of the module's grids: the columns in the order of a list (the dataset keeps its own
// field order), again whenever the grid's model is reset (a dataset reopened); a delegate that
// paints a row's background by a rule and shows a column's codes as texts.

#include "veltrane/boq/billfamily.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

#include <functional>

namespace veltrane::boq {

inline void OrderGridColumns(framework::TDBGridEhEx* grid, const Columns& columns) {
    auto order = [grid, columns] {
        QHeaderView* header = grid->horizontalHeader();
        QAbstractItemModel* model = grid->model();
        int to = 0;
        for (const auto& column : columns) {
            for (int logical = 0; logical < model->columnCount(); ++logical) {
                const QString name = model->headerData(logical, Qt::Horizontal, framework::GridDataModel::FieldNameRole).toString();
                if (name.compare(column.first, Qt::CaseInsensitive) != 0) continue;
                const int from = header->visualIndex(logical);
                if (from != to) header->moveSection(from, to);
                ++to;
                break;
            }
        }
    };
    order();
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, order);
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
            const QString field = index.model()->headerData(index.column(), Qt::Horizontal, framework::GridDataModel::FieldNameRole).toString();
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
    case 1: return QStringLiteral("专包");
    case 2: return QStringLiteral("双包");
    default: return QStringLiteral("自营");
    }
}

}  // namespace veltrane::boq
