#pragma once
// The record rows of a lift sheet by state, for the tests in process and against the server.

#include "veltrane/framework/sheetforms/sheet_binder.h"

namespace veltrane::materials::test {

// The record rows of a sheet in a state ("" for rows without one but with a text in `column`).
inline int rowsInState(framework::SheetBinder& b, const QString& state, const QString& column = QString()) {
    b.LocateRecordEnd();
    int n = 0;
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (b.RowState(r) != state) continue;
        if (!column.isEmpty() && b.GetColumnCellText(column, r).trimmed().isEmpty()) continue;
        ++n;
    }
    return n;
}

}  // namespace veltrane::materials::test
