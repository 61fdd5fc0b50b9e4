#pragma once
// What printing and export read of a grid: its shown columns in their order (hidden ones left out)
// with titles and widths, the rows of its dataset as texts and values, and its footer rows.

#include <QFont>
#include <QString>
#include <QVariant>

namespace veltrane::framework {

enum class ColumnKind { Text, Number, Date, DateTime, Time };

class GridTable {
public:
    virtual ~GridTable() = default;
    virtual int columnCount() const = 0;
    virtual QString title(int column) const = 0;
    virtual int width(int column) const = 0;  // pixels
    virtual ColumnKind kind(int column) const = 0;
    virtual int rowCount() const = 0;
    // The text shown in the cell, and its value (number, date, text; null when empty).
    virtual QString text(int row, int column) const = 0;
    virtual QVariant value(int row, int column) const = 0;
    virtual int footerRowCount() const { return 0; }
    virtual QString footerText(int footerRow, int column) const { return {}; }
    virtual QFont font() const { return {}; }
    virtual QFont titleFont() const { return {}; }
    virtual int rowHeight() const { return 24; }
};

}  // namespace veltrane::framework
