#pragma once
// The windows of the actual cost reports: the finance cost tree and the monthly total cost.

class QWidget;

namespace veltrane::framework {
struct AncestorEnvironment;
}

namespace veltrane::costcontrol {

// The finance cost tree (TFrmRepFinanceCost): the accounts under their parents, "全部展开" expands
// or collapses all.
QWidget* NewFinanceCostWindow(const framework::AncestorEnvironment& env, QWidget* parent);
// The monthly total cost (TFrmRepTotalCost): a double click on a month opens its actual cost.
QWidget* NewTotalCostWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::costcontrol
