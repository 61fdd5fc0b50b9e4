#pragma once
// Painting of cells, shared by the widget and the printer. Coordinates are sheet pixels.

#include "veltrane/sheet/sheet_model.h"

#include <QFont>
#include <QPainter>
#include <QRectF>

namespace veltrane::sheet {

// Font of a style in sheet pixels (points at 96 dpi).
QFont styleFont(const CellStyle& style);

// Fill, content and controls of one cell (or of a merged area, rect covering it).
// printing: leaves out the cells whose print flag is off and the on-screen drop arrow.
// textArea: where the text is laid out when that is not the whole rect (the part of a wide merged
// area that is in view, so that a centred title stays on screen); in the same coordinates as rect.
void paintCellContent(QPainter& p, const SheetModel& m, int sheet, int col, int row, const QRectF& rect, bool printing,
                      const QRectF* textArea = nullptr);
// Where a cell's text is laid out in rect: textArea (or rect) less its margins and the room of a
// button or a drop arrow drawn on screen.
QRectF cellTextRect(const SheetModel& m, int sheet, int col, int row, const QRectF& rect, bool printing, const QRectF* textArea = nullptr);
// What a cell shows in textRect: its text in its style's font, but a number too wide to show whole on
// one line is drawn in a smaller font (down to 70 % of its size) where that makes it fit, and as '#'
// across the cell otherwise, as spreadsheets do, never with digits cut off.
struct ShownCell {
    QString text;
    QFont font;
};
ShownCell shownCell(const SheetModel& m, int sheet, int col, int row, const QRectF& textRect);
// The borders of a cell.
void paintCellBorders(QPainter& p, const CellStyle& style, const QRectF& rect);
// Where the button of a button cell sits in its rect.
QRectF buttonRect(const QRectF& cellRect);
QRectF checkRect(const QRectF& cellRect, int align);

}  // namespace veltrane::sheet
