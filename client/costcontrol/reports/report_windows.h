#pragma once
// The window of the module's report sheets: a double click in the sheet goes to the report.

#include "reports/cost_reports.h"

#include <memory>

class QWidget;

namespace veltrane::costcontrol {

QWidget* NewCostReportWindow(std::unique_ptr<CostSheetReport> rules, QWidget* parent);
template <typename T>
QWidget* NewCostReportWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    return NewCostReportWindow(std::make_unique<T>(env), parent);
}

}  // namespace veltrane::costcontrol
