// The window classes of the cost-control module.
#include "veltrane/costcontrol/costcontrol.h"

#include "accounts/financelogic.h"
#include "accounts/jdinfo.h"
#include "accounts/tree_window.h"
#include "veltrane/core/windowregistry.h"

namespace veltrane::costcontrol {

namespace {

QWidget* financeLogicWindow(QWidget* parent) {
    auto rules = std::make_unique<TfrmFinanceLogic>();
    TfrmFinanceLogic* r = rules.get();
    TreeSpec spec;
    spec.dataSet = &r->Fina002;
    spec.keyField = QStringLiteral("CostID");
    spec.parentField = QStringLiteral("ParentID");
    spec.objectName = QStringLiteral("dxDBTreeList1");
    spec.tabs = TfrmFinanceLogic::TabCaptions();
    spec.currentTab = [r] { return r->ActiveTab; };
    spec.tabsVisible = [r] { return r->TabsVisible; };
    spec.tabChanging = [r](int tab) { r->TabChanging(tab); };
    spec.doubleClick = [r] { r->TreeDblClick(); };
    auto* w = new CodedTreeWindow(std::move(rules), std::move(spec), parent);
    r->TreeChanged = [w] { w->RefreshTree(); };
    return w;
}

QWidget* jdInfoWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmJDInfo>();
    TFrmJDInfo* r = rules.get();
    TreeSpec spec;
    spec.dataSet = &r->CdsMaster;
    spec.keyField = QStringLiteral("JDID");
    spec.parentField = QStringLiteral("ParentID");
    spec.objectName = QStringLiteral("dxDBTreeList2");
    spec.doubleClick = [r] { r->DBGEHMasterDblClick(); };
    auto* w = new CodedTreeWindow(std::move(rules), std::move(spec), parent);
    r->TreeChanged = [w] { w->RefreshTree(); };
    return w;
}

}  // namespace

QStringList CostControlWindowClasses() {
    return {QStringLiteral("TfrmFinanceLogic"), QStringLiteral("TFrmJDInfo")};
}

void RegisterCostControlWindows() {
    core::RegisterWindowClass(QStringLiteral("TfrmFinanceLogic"), financeLogicWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmJDInfo"), jdInfoWindow);
}

}  // namespace veltrane::costcontrol
