#pragma once
// The cost analysis' window (TFrmProjCostingAnalyseCell): the class tabs above the sheet
// ("TBCList"), a double click opens the row's bill.

class QWidget;

namespace veltrane::framework {
struct AncestorEnvironment;
}

namespace veltrane::costcontrol {

QWidget* NewAnalysisWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::costcontrol
