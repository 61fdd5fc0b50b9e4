// The window classes of the cost-control module.
#include "veltrane/costcontrol/register.h"

#include "accounts/tree_window.h"
#include "actual/actual_windows.h"
#include "actual/factcost.h"
#include "analysis/analysis_window.h"
#include "clearing/clearing_window.h"
#include "common/windows.h"
#include "links/link_window.h"
#include "output/output_value.h"
#include "output/output_windows.h"
#include "reports/report_windows.h"
#include "targets/ctltarget.h"
#include "targets/target_window.h"
#include "variations/bgdlist.h"
#include "veltrane/core/mainwindow/windowregistry.h"

namespace veltrane::costcontrol {

namespace {

template <typename Window, typename Rules>
QWidget* newWindow(QWidget* parent) {
    return new Window(std::make_unique<Rules>(), parent);
}

}  // namespace

QStringList CostControlWindowClasses() {
    return {QStringLiteral("TfrmFinanceLogic"),
            QStringLiteral("TFrmJDInfo"),
            QStringLiteral("TFrmMaterialCtlTarget"),
            QStringLiteral("TFrmFBCtlTarget"),
            QStringLiteral("TFrmPlanCtlTarget"),
            QStringLiteral("TFrmTotalCtlTarget"),
            QStringLiteral("TFrmMaterialCtlTargetEx"),
            QStringLiteral("TFrmProjClearingWork"),
            QStringLiteral("TFrmProjClearingWorkQYDE"),
            QStringLiteral("TFrmProjClearingWorkEx"),
            QStringLiteral("TFrmlctlLinkSet"),
            QStringLiteral("TFrmlctlLinkSet2"),
            QStringLiteral("TFrmFactCost"),
            QStringLiteral("TFrmFactCostSingle"),
            QStringLiteral("TFrmBGDList"),
            QStringLiteral("TFrmRepFinanceCost"),
            QStringLiteral("TFrmRepTotalCost"),
            QStringLiteral("TFrmMonthSGCZ"),
            QStringLiteral("TFrmRepPaymentTotal"),
            QStringLiteral("TFrmProjCostingAnalyseCell"),
            QStringLiteral("TFrmProjSGCZ"),
            QStringLiteral("TFrmRepProjSGCZ")};
}

void RegisterCostControlWindows() {
    core::RegisterWindowClass(QStringLiteral("TfrmFinanceLogic"), NewFinanceLogicWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmJDInfo"), NewJDInfoWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialCtlTarget"), NewTargetWindow<TFrmMaterialCtlTarget>);
    core::RegisterWindowClass(QStringLiteral("TFrmFBCtlTarget"), NewTargetWindow<TFrmFBCtlTarget>);
    core::RegisterWindowClass(QStringLiteral("TFrmPlanCtlTarget"), NewTargetWindow<TFrmPlanCtlTarget>);
    core::RegisterWindowClass(QStringLiteral("TFrmTotalCtlTarget"), NewTotalTargetWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialCtlTargetEx"), NewClassTargetWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmProjClearingWork"), NewClearingWindow<TFrmProjClearingWork>);
    core::RegisterWindowClass(QStringLiteral("TFrmProjClearingWorkQYDE"), NewClearingWindow<TFrmProjClearingWorkQYDE>);
    core::RegisterWindowClass(QStringLiteral("TFrmProjClearingWorkEx"), NewClearingWindow<TFrmProjClearingWorkEx>);
    core::RegisterWindowClass(QStringLiteral("TFrmlctlLinkSet"), newWindow<LinkSetWindow, TFrmlctlLinkSet>);
    core::RegisterWindowClass(QStringLiteral("TFrmlctlLinkSet2"), newWindow<LinkSetWindow, TFrmlctlLinkSet2>);
    core::RegisterWindowClass(QStringLiteral("TFrmFactCost"), NewListWindow<TFrmFactCost>);
    core::RegisterWindowClass(QStringLiteral("TFrmFactCostSingle"), NewListWindow<TFrmFactCostSingle>);
    core::RegisterWindowClass(QStringLiteral("TFrmBGDList"), NewListWindow<TFrmBGDList>);
    core::RegisterWindowClass(QStringLiteral("TFrmRepFinanceCost"), NewFinanceCostWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmRepTotalCost"), NewTotalCostWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmMonthSGCZ"), NewCostReportWindow<TFrmMonthSGCZ>);
    core::RegisterWindowClass(QStringLiteral("TFrmProjCostingAnalyseCell"), NewAnalysisWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmRepProjSGCZ"), NewOutputReportWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmProjSGCZ"), newWindow<framework::SheetFormWindow, TFrmProjSGCZ>);
    core::RegisterWindowClass(QStringLiteral("TFrmRepPaymentTotal"), NewCostReportWindow<TFrmRepPaymentTotal>);
}

}  // namespace veltrane::costcontrol
