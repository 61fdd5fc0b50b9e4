/*
 * Creates the windows of two cost reports and wires them to their rules. The finance cost report
 * becomes a CodedTreeWindow whose spec calls back into the rules for row colours and double
 * clicks, while the rules call the window to refresh or expand the tree. The total cost report
 * uses the plain sheet window and adds only a double click.
 */
#include "actual/actual_windows.h"

#include "accounts/tree_window.h"
#include "actual/financecost.h"
#include "actual/totalcost.h"
#include "common/windows.h"

#include <QPointer>
#include <QTreeView>

namespace veltrane::costcontrol {

QWidget* NewFinanceCostWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmRepFinanceCost>(env);
    TFrmRepFinanceCost* r = rules.get();
    TreeSpec spec;
    spec.dataSet = &r->CdsMaster;
    spec.keyField = QStringLiteral("CostID");
    spec.parentField = QStringLiteral("ParentID");
    spec.objectName = QStringLiteral("dxDBTreeList1");
    spec.doubleClick = [r] { r->DBGEHMasterDblClick(); };
    spec.columns = {
        {QStringLiteral("CostID"), QStringLiteral("成本编号")},         {QStringLiteral("CostName"), QStringLiteral("成本名称")},
        {QStringLiteral("OperLogic"), QStringLiteral("计算依据")},      {QStringLiteral("SubSum"), QStringLiteral("中标金额（元）")},
        {QStringLiteral("CtlMoney"), QStringLiteral("控制额度（元）")}, {QStringLiteral("sje"), QStringLiteral("实际累计（元）")},
        {QStringLiteral("EconomyTotal"), QStringLiteral("节约（元）")}, {QStringLiteral("jdl"), QStringLiteral("降低率%")}};
    // an account over its control amount in the over-limit colour, the others banded
    spec.rowColor = [r](int row) { return r->RowColorAt(row); };
    auto* w = new CodedTreeWindow(std::move(rules), std::move(spec), parent);
    // These callbacks are stored in the rules, not in the window. The QPointer turns null once the
    // window is destroyed, and a late call then does nothing.
    QPointer<CodedTreeWindow> window(w);
    r->Controls[QStringLiteral("CheckBox1")].onClick = [window, r] {
        if (!window || !window->tree()) return;
        // Reads the tick at the moment of the click and changes only which nodes are open; no
        // query is run.
        if (r->Controls.checked(QStringLiteral("CheckBox1"))) window->tree()->expandAll();
        else window->tree()->collapseAll();
    };
    r->TreeChanged = [window] {
        if (window) window->RefreshTree();
    };
    return w;
}

QWidget* NewTotalCostWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmRepTotalCost>(env);
    TFrmRepTotalCost* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    // Takes the same path as the AdvGlowButton1 button, through the window's Run.
    OnSheetDoubleClick(w, [w, r] { w->Run([r] { r->AdvGlowButton1Click(); }); });
    return w;
}

}  // namespace veltrane::costcontrol
