// The materials module's window classes and what its windows ask of the client core.
#include "veltrane/materials/register.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/materials/hire_windows.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/plan_windows.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/stock_request.h"
#include "veltrane/materials/stock_windows.h"
#include "veltrane/materials/lift_windows.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/materials/bill_lists.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

namespace veltrane::materials {

void RegisterMaterialsWindows() {
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialInfo"), [](QWidget* parent) { return new MaterialInfoWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmResInput"), [](QWidget* parent) { return new ResInputWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialPlan"), [](QWidget* parent) { return new MaterialPlanWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialTotal"), [](QWidget* parent) { return new MaterialTotalWindow(parent); });
    core::RegisterWindowClass(QStringLiteral("TFrmStockRequestEx"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmStockRequestEx>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmStockRequest"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmStockRequest>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmPlanList"), [](QWidget* parent) -> QWidget* {
        auto* w = new framework::AncestorWindow(std::make_unique<TFrmPlanList>(), parent);
        QStringList order;
        for (const auto& column : TFrmPlanList::ListColumns()) order << column.first;
        framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster"))), order);
        return w;
    });
    core::RegisterWindowClass(QStringLiteral("TFrmStockRequestList"), [](QWidget* parent) -> QWidget* {
        return new framework::AncestorWindow(std::make_unique<TFrmStockRequestList>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmQryMaterialDetail"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmQryMaterialDetail>(), parent);
    });
    RegisterStockWindows();
    RegisterLiftWindows();
    RegisterHireWindows();
    RegisterLedgerWindows();
    RegisterBillListWindows();
}

}  // namespace veltrane::materials
