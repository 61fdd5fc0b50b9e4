// The window classes of the cost-control module.
#include "veltrane/costcontrol/costcontrol.h"

#include "accounts/financelogic.h"
#include "actual/factcost.h"
#include "actual/financecost.h"
#include "actual/totalcost.h"
#include "reports/cost_reports.h"
#include "analysis/analysis.h"
#include "output/output_value.h"
#include "output/output_reports.h"
#include "variations/bgdlist.h"
#include "accounts/jdinfo.h"
#include "accounts/tree_window.h"
#include "clearing/clearing_window.h"
#include "links/link_window.h"
#include "common/opensql.h"
#include "targets/ctltarget.h"
#include "targets/target_window.h"
#include "targets/classctl.h"
#include "targets/totalctl.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/core/session/session.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QPointer>
#include <QTreeView>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include "veltrane/core/mainwindow/windowregistry.h"

namespace veltrane::costcontrol {

namespace {

// Runs its action on a double click of the watched widget.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* owner, std::function<void()> action) : QObject(owner), action_(std::move(action)) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick) QTimer::singleShot(0, this, [this] { action_(); });
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> action_;
};

// Runs the action on a double click in the window's sheet.
void OnSheetDoubleClick(framework::SheetFormWindow* w, std::function<void()> action) {
    QWidget* sheet = w->SheetPart() ? w->SheetPart()->Sheet() : nullptr;
    if (!sheet) return;
    auto* filter = new DoubleClickFilter(sheet, std::move(action));
    if (auto* area = qobject_cast<QAbstractScrollArea*>(sheet)) area->viewport()->installEventFilter(filter);
    else sheet->installEventFilter(filter);
}

// A cursor of its own over the session's project list, kept by a window: moving it in the tree
// leaves the session's current project row where it is.
class ProjectCursor : public QObject {
public:
    explicit ProjectCursor(QObject* owner) : QObject(owner) { cursor.cloneCursor(core::DM().SysProjName); }
    dataset::ClientDataSet cursor;
};

// The project tree of the session (the unit works of the current project) beside a window; the
// clicked project goes to the window's rules.
SideTree projectTree(QObject* owner, std::function<void(const QString& comId, const QString& projId, const QString& projName)> clicked) {
    SideTree tree;
    tree.hint = QStringLiteral("快速切换项目下单位工程");
    if (!core::HasDM() || !core::DM().SysProjName.active()) return tree;
    dataset::ClientDataSet& projects = (new ProjectCursor(owner))->cursor;
    tree.dataSet = &projects;
    tree.keyField = QStringLiteral("ProjID");
    tree.parentField = QStringLiteral("ParentID");
    tree.columns = {{QStringLiteral("ProjName"), QStringLiteral("项目名称")}};
    tree.clicked = [clicked, &projects] {
        clicked(core::CurrentFieldText(projects, QStringLiteral("ComID")), core::CurrentFieldText(projects, QStringLiteral("ProjID")),
                core::CurrentFieldText(projects, QStringLiteral("ProjName")));
    };
    return tree;
}

template <typename T>
SideTree projectTreeOf(QObject* owner, T* r) {
    return projectTree(owner, [r](const QString& com, const QString& proj, const QString& name) { r->ProjectClicked(com, proj, name); });
}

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
    spec.popupMenu = QStringLiteral("pmTree");
    spec.columns = {{QStringLiteral("CostID"), QStringLiteral("成本编号")},      {QStringLiteral("CostName"), QStringLiteral("科目名称")},
                    {QStringLiteral("sLevel"), QStringLiteral("科目级次")},      {QStringLiteral("OperName"), QStringLiteral("科目类别")},
                    {QStringLiteral("OperLogic"), QStringLiteral("计算依据")},   {QStringLiteral("scale"), QStringLiteral("费率%")},
                    {QStringLiteral("SubSum"), QStringLiteral("中标金额")},      {QStringLiteral("tssr"), QStringLiteral("图算金额")},
                    {QStringLiteral("CtlDiscount"), QStringLiteral("控制比例")}, {QStringLiteral("CtlMoney"), QStringLiteral("控制金额")}};
    // the sums of the accounts below level 1 under the bid, drawing and control amounts
    auto amount = [](const double& v) { return [&v] { return QString::number(v, 'f', 2); }; };
    spec.footers = {{QStringLiteral("SubSum"), amount(r->FooterBid)},
                    {QStringLiteral("tssr"), amount(r->FooterDrawn)},
                    {QStringLiteral("CtlMoney"), amount(r->FooterControl)}};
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
    auto* cursors = new QObject;  // the project cursor's keeper, handed to the window
    spec.side = projectTreeOf(cursors, r);
    spec.columns = {{QStringLiteral("JDID"), QStringLiteral("节点编号")},  {QStringLiteral("ParentID"), QStringLiteral("上级")},
                    {QStringLiteral("sName"), QStringLiteral("节点名称")}, {QStringLiteral("KSLC"), QStringLiteral("开始楼层")},
                    {QStringLiteral("JSLC"), QStringLiteral("结束楼层")},  {QStringLiteral("OperaterID"), QStringLiteral("创建人")}};
    auto* w = new CodedTreeWindow(std::move(rules), std::move(spec), parent);
    cursors->setParent(w);
    r->TreeChanged = [w] { w->RefreshTree(); };
    return w;
}

template <typename T>
QWidget* targetWindow(QWidget* parent) {
    auto rules = std::make_unique<T>();
    T* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    SideTree tree = projectTreeOf(w, r);
    if (r->Variant.stageTree) {
        tree.dataSet = &r->dsJDInfo;
        tree.keyField = QStringLiteral("sID");
        tree.parentField = QStringLiteral("PID");
        tree.columns = {{QStringLiteral("sName"), QStringLiteral("阶段名称")}};
        tree.clicked = [r] {
            r->StageClicked(core::CurrentFieldText(r->dsJDInfo, QStringLiteral("projid")),
                            core::CurrentFieldText(r->dsJDInfo, QStringLiteral("jdid")));
        };
    }
    AddSideTree(w, tree);
    return w;
}

QWidget* totalWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmTotalCtlTarget>();
    TFrmTotalCtlTarget* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    AddSideTree(w, projectTreeOf(w, r));
    // "查看导入" drops down its menu
    auto* button = qobject_cast<QPushButton*>(w->Widget(QStringLiteral("BtnLookDetail")));
    auto* menu = w->findChild<QMenu*>(QStringLiteral("pmLookDetail"));
    if (button && menu) {
        QObject::disconnect(button, &QPushButton::clicked, w, nullptr);
        QObject::connect(button, &QPushButton::clicked, w,
                         [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    }
    return w;
}

QWidget* classWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmMaterialCtlTargetEx>();
    TFrmMaterialCtlTargetEx* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    QStringList tabs;
    for (const ClassTab& t : ClassTabs()) tabs << t.caption;
    AddTabBar(w, tabs, [r](int tab) { r->TabChange(tab); });
    // a double click on a row drills down into the valuation data
    OnSheetDoubleClick(w, [w, r] {
        const int row = r->Sheet().CellEx().currentRow();
        w->Run([&] { r->RowDblClick(row); });
    });
    return w;
}

// The measured-output sheet: the session's unit works beside the enterprise-quota variant, the
// project-month tree beside the others.
template <typename T>
QWidget* clearingWindow(QWidget* parent) {
    auto rules = std::make_unique<T>();
    T* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    SetUpClearingWindow(w, *r);
    SideTree tree = projectTreeOf(w, r);
    if (r->Variant.tree != ClearingTree::SysProjName) {
        tree.dataSet = &r->dsProjList;
        tree.keyField = QStringLiteral("ProjID");
        tree.parentField = QStringLiteral("ParentID");
        tree.columns = {{QStringLiteral("ProjName"), QStringLiteral("项目/月份")}};
        tree.clicked = [r] { r->TreeClicked(); };
    }
    AddSideTree(w, tree);
    return w;
}

template <typename T>
QWidget* linkWindow(QWidget* parent) {
    return new LinkSetWindow(std::make_unique<T>(), parent);
}

// The finance cost tree: the accounts under their parents, "全部展开" expands or collapses all.
QWidget* financeCostWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmRepFinanceCost>();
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
    QPointer<CodedTreeWindow> window(w);
    r->Controls[QStringLiteral("CheckBox1")].onClick = [window, r] {
        if (!window || !window->tree()) return;
        if (r->Controls.checked(QStringLiteral("CheckBox1"))) window->tree()->expandAll();
        else window->tree()->collapseAll();
    };
    r->TreeChanged = [window] {
        if (window) window->RefreshTree();
    };
    return w;
}

// The monthly total cost: a double click on a month opens its actual cost.
QWidget* totalCostWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmRepTotalCost>();
    TFrmRepTotalCost* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    OnSheetDoubleClick(w, [w, r] { w->Run([r] { r->AdvGlowButton1Click(); }); });
    return w;
}

// A report sheet of the module: a double click in the sheet goes to the report.
template <typename T>
QWidget* sheetReportWindow(QWidget* parent) {
    auto rules = std::make_unique<T>();
    T* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    OnSheetDoubleClick(w, [w, r] {
        const sheet::TCellGA& ga = r->Sheet().CellEx();
        w->Run([&] { r->CellExMouseDClick(ga.currentCol(), ga.currentRow()); });
    });
    return w;
}

// The cost analysis: the class tabs above the sheet ("TBCList"), a double click opens the row's bill.
QWidget* analysisWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmProjCostingAnalyseCell>();
    TFrmProjCostingAnalyseCell* r = rules.get();
    const int tab = r->TabIndex;
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    AddTabBar(w, AnalysisTabs(), [r](int t) { r->TBCListChange(t); });
    if (auto* tabs = w->findChild<QTabBar*>(QStringLiteral("TBCList"))) {
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(tab);
    }
    OnSheetDoubleClick(w, [w, r] { w->Run([r] { r->BtnLookDetailClick(); }); });
    return w;
}

// The output value reports: tab 0 is a blank spacer; the actions select the tab of an open window.
QWidget* outputReportWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmRepProjSGCZ>();
    TFrmRepProjSGCZ* r = rules.get();
    const int tab = r->TabIndex;
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    QStringList captions{QString()};
    for (const OutputTab& t : OutputTabs()) captions << QString::fromUtf8(t.caption);
    QTabBar* tabs = AddTabBar(w, captions, [r](int t) { r->TBCListChange(t); });
    if (tabs) {
        const QSignalBlocker block(tabs);
        tabs->setTabEnabled(0, false);
        tabs->setCurrentIndex(tab);
    }
    return w;
}

// A read-only list of the grid family: the page boxes take whole numbers only.
template <typename T>
QWidget* listWindow(QWidget* parent) {
    auto* w = new framework::AncestorWindow(std::make_unique<T>(), parent);
    for (const char* name : {"EdtPage", "EdtPageSize"})
        if (auto* e = qobject_cast<QLineEdit*>(w->Widget(QString::fromLatin1(name)))) e->setValidator(new QIntValidator(1, 99999, e));
    return w;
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
    core::RegisterWindowClass(QStringLiteral("TfrmFinanceLogic"), financeLogicWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmJDInfo"), jdInfoWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialCtlTarget"), targetWindow<TFrmMaterialCtlTarget>);
    core::RegisterWindowClass(QStringLiteral("TFrmFBCtlTarget"), targetWindow<TFrmFBCtlTarget>);
    core::RegisterWindowClass(QStringLiteral("TFrmPlanCtlTarget"), targetWindow<TFrmPlanCtlTarget>);
    core::RegisterWindowClass(QStringLiteral("TFrmTotalCtlTarget"), totalWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialCtlTargetEx"), classWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmProjClearingWork"), clearingWindow<TFrmProjClearingWork>);
    core::RegisterWindowClass(QStringLiteral("TFrmProjClearingWorkQYDE"), clearingWindow<TFrmProjClearingWorkQYDE>);
    core::RegisterWindowClass(QStringLiteral("TFrmProjClearingWorkEx"), clearingWindow<TFrmProjClearingWorkEx>);
    core::RegisterWindowClass(QStringLiteral("TFrmlctlLinkSet"), linkWindow<TFrmlctlLinkSet>);
    core::RegisterWindowClass(QStringLiteral("TFrmlctlLinkSet2"), linkWindow<TFrmlctlLinkSet2>);
    core::RegisterWindowClass(QStringLiteral("TFrmFactCost"), listWindow<TFrmFactCost>);
    core::RegisterWindowClass(QStringLiteral("TFrmFactCostSingle"), listWindow<TFrmFactCostSingle>);
    core::RegisterWindowClass(QStringLiteral("TFrmBGDList"), listWindow<TFrmBGDList>);
    core::RegisterWindowClass(QStringLiteral("TFrmRepFinanceCost"), financeCostWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmRepTotalCost"), totalCostWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmMonthSGCZ"), sheetReportWindow<TFrmMonthSGCZ>);
    core::RegisterWindowClass(QStringLiteral("TFrmProjCostingAnalyseCell"), analysisWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmRepProjSGCZ"), outputReportWindow);
    core::RegisterWindowClass(QStringLiteral("TFrmProjSGCZ"), [](QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmProjSGCZ>(), parent);
    });
    core::RegisterWindowClass(QStringLiteral("TFrmRepPaymentTotal"), sheetReportWindow<TFrmRepPaymentTotal>);
}

}  // namespace veltrane::costcontrol
