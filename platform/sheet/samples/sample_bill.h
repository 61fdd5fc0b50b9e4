#pragma once
// The sample bill template "材料入库单" (samples/sample_bill.cll is made from it by
// make_sample_bill) and a filling of demo records into it the way a sheet window shows its
// records: the record area reset to five rows, rows added before the last record row, values
// written by field column, row formulas filled and totals recalculated.

#include "veltrane/sheet/tcellga.h"

#include <QString>
#include <vector>

namespace veltrane::sheet::samples {

SheetModel sampleBillTemplate();

struct BillLine {
    QString material, type, unit, memo;
    double total = 0, price = 0;
};

// n demo lines (materials of a building site), the same for every call.
std::vector<BillLine> demoLines(int n);

// Shows the lines in the record rows and the master cells of the bill, as the sheet binding
// does; afterwards the field-name row is hidden, rows 1..field-name row fixed, the key and
// state columns hidden and the header bars laid out.
void showBill(TCellGA& ga, const std::vector<BillLine>& lines);

}  // namespace veltrane::sheet::samples
