#pragma once
// The control's own dialogs: cell format, names and formula. The format dialog edits a
// CellFormat; what the user changed is applied to every cell of the selection.

#include "veltrane/sheet/tcellga.h"

#include <QWidget>

namespace veltrane::sheet {

struct CellFormat {
    CellStyle style;
    int type = kTypeGeneral;
    int input = kInputAny;
    int borders = -1;  // -1 unchanged; else a mode of TCellGA::setSelectionBorders
    bool operator==(const CellFormat& o) const { return style == o.style && type == o.type && input == o.input && borders == o.borders; }
};

// The format of the current cell.
CellFormat currentCellFormat(const TCellGA& ga);
// Applies the fields in which `chosen` differs from `initial` to the selection.
void applyFormatChanges(TCellGA& ga, const CellFormat& initial, const CellFormat& chosen);

void showCellFormatDialog(TCellGA* ga, QWidget* parent);
void showNamesDialog(TCellGA* ga, QWidget* parent);
void showFormulaDialog(TCellGA* ga, int col, int row, QWidget* parent);
void showFindDialog(TCellGA* ga, QWidget* parent);

}  // namespace veltrane::sheet
