/*
 * Builds the window for a report and passes double clicks in its sheet on to the report, with the
 * sheet's current column and row.
 */
#include "reports/report_windows.h"

#include "common/windows.h"

namespace veltrane::costcontrol {

QWidget* NewCostReportWindow(std::unique_ptr<CostSheetReport> rules, QWidget* parent) {
    // Taken before the move, which leaves rules empty.
    CostSheetReport* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    OnSheetDoubleClick(w, [w, r] {
        const sheet::TCellGA& ga = r->Sheet().CellEx();
        w->Run([&] { r->CellExMouseDClick(ga.currentCol(), ga.currentRow()); });
    });
    return w;
}

}  // namespace veltrane::costcontrol
