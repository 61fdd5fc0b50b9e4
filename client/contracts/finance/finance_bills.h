#pragma once
// What the finance bill windows (vouchers, expense bills) share beyond the display-free rules: the
// amount digit columns of a line dataset and the red reversal of the shown bill.

#include "veltrane/framework/ancestors/cell_forms.h"

#include <QStringList>

namespace veltrane::contracts::finance {

// The calculated digit columns a..k (and l..v when `both`) of a line dataset.
void AddDigitFields(dataset::ClientDataSet& ds, bool both);
// The eleven digit columns of one side filled from an amount (empty cells for the places it lacks).
void FillDigitFields(dataset::ClientDataSet& ds, bool payment, double amount);

// Red reversal of the shown bill: its lines copied into `copy`, a new bill started, the copied
// lines' keys cleared and the `negated` fields (those present and not empty) negated, shown as new
// lines with the number cell "M_BillNo" := `number` (default "红字" + the old number) and "M_IsHZ" 1.
void ReverseShownBill(framework::TFrmAncestorExCellMDEx& form, const dataset::ClientDataSet& lines, dataset::ClientDataSet& copy,
                      const QStringList& negated, const QString* number = nullptr);

}  // namespace veltrane::contracts::finance
