#include "accounts/tree_window.h"

#include "accounts/financelogic.h"
#include "accounts/jdinfo.h"

#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace veltrane::costcontrol {

CodedTreeWindow::CodedTreeWindow(std::unique_ptr<framework::TFrmAncestor> form, TreeSpec spec, QWidget* parent)
    : AncestorWindow(std::move(form), parent, false), spec_(std::move(spec)) {
    Build();
    RefreshTree();
}

void CodedTreeWindow::BuildBody(QVBoxLayout* body) {
    if (!spec_.tabs.isEmpty()) {
        tabs_ = new QTabBar(this);
        tabs_->setObjectName(QStringLiteral("TBCList"));
        for (const QString& t : spec_.tabs) tabs_->addTab(t);
        tabs_->setCurrentIndex(spec_.currentTab ? spec_.currentTab() : 0);
        tabs_->setVisible(!spec_.tabsVisible || spec_.tabsVisible());
        connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
            if (syncing_ || !spec_.tabChanging) return;
            AncestorWindow::Run([&] { spec_.tabChanging(tab); });
            RefreshTree();
        });
        body->addWidget(tabs_);
    }
    auto* split = new QSplitter(Qt::Horizontal, this);
    if (spec_.side.dataSet) split->addWidget(MakeSideTree(this, split, spec_.side));
    tree_ = new QTreeView(split);
    tree_->setObjectName(spec_.objectName);
    split->addWidget(tree_);
    model_ = new dataset::DataSetTreeModel(spec_.dataSet, spec_.keyField, spec_.parentField, tree_);
    tree_->setModel(model_);
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
        if (syncing_) return;
        const int row = model_->rowOfIndex(at);
        if (row >= 0 && spec_.dataSet->active() && spec_.dataSet->currentRow() != row)
            AncestorWindow::Run([&] { spec_.dataSet->setRecNo(row + 1); });
    });
    connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
        if (spec_.doubleClick) AncestorWindow::Run(spec_.doubleClick);
    });
    auto* side = new QWidget(split);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    AncestorWindow::BuildBody(sideLayout);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body->addWidget(split, 1);
}

void CodedTreeWindow::RefreshTree() {
    if (!model_) return;
    syncing_ = true;
    if (tabs_ && spec_.currentTab) tabs_->setCurrentIndex(spec_.currentTab());
    if (tabs_ && spec_.tabsVisible) tabs_->setVisible(spec_.tabsVisible());
    model_->refresh();
    ShowTreeColumns(tree_, model_, spec_.columns);
    if (spec_.dataSet->active()) {
        const int row = spec_.dataSet->currentRow();
        if (row >= 0) {
            const QModelIndex at = model_->indexOfRow(row);
            tree_->scrollTo(at);
            tree_->setCurrentIndex(at);
        }
    }
    syncing_ = false;
    Sync();
}

bool CodedTreeWindow::SelectCode(const QString& code) {
    if (!spec_.dataSet->active() || !spec_.dataSet->locate(spec_.keyField, code)) return false;
    RefreshTree();
    return true;
}

int CodedTreeWindow::ShowModal() {
    Form().ModalResult = 0;
    core::ExecModal(this);
    return Form().ModalResult;
}

dataset::ClientDataSet* CodedTreeWindow::DataSet(const QString& name) { return name.isEmpty() ? spec_.dataSet : nullptr; }

QWidget* NewFinanceLogicWindow(QWidget* parent) {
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
    spec.columns = {{QStringLiteral("CostID"), QStringLiteral("成本编号")},      {QStringLiteral("CostName"), QStringLiteral("科目名称")},
                    {QStringLiteral("sLevel"), QStringLiteral("科目级次")},      {QStringLiteral("OperName"), QStringLiteral("科目类别")},
                    {QStringLiteral("OperLogic"), QStringLiteral("计算依据")},   {QStringLiteral("scale"), QStringLiteral("费率%")},
                    {QStringLiteral("SubSum"), QStringLiteral("中标金额")},      {QStringLiteral("tssr"), QStringLiteral("图算金额")},
                    {QStringLiteral("CtlDiscount"), QStringLiteral("控制比例")}, {QStringLiteral("CtlMoney"), QStringLiteral("控制金额")}};
    auto* w = new CodedTreeWindow(std::move(rules), std::move(spec), parent);
    r->TreeChanged = [w] { w->RefreshTree(); };
    return w;
}

QWidget* NewJDInfoWindow(QWidget* parent) {
    auto rules = std::make_unique<TFrmJDInfo>();
    TFrmJDInfo* r = rules.get();
    TreeSpec spec;
    spec.dataSet = &r->CdsMaster;
    spec.keyField = QStringLiteral("JDID");
    spec.parentField = QStringLiteral("ParentID");
    spec.objectName = QStringLiteral("dxDBTreeList2");
    spec.doubleClick = [r] { r->DBGEHMasterDblClick(); };
    auto* cursors = new QObject;  // the project cursor's keeper, handed to the window
    spec.side = ProjectTreeOf(cursors, r);
    spec.columns = {{QStringLiteral("JDID"), QStringLiteral("节点编号")},  {QStringLiteral("ParentID"), QStringLiteral("上级")},
                    {QStringLiteral("sName"), QStringLiteral("节点名称")}, {QStringLiteral("KSLC"), QStringLiteral("开始楼层")},
                    {QStringLiteral("JSLC"), QStringLiteral("结束楼层")},  {QStringLiteral("OperaterID"), QStringLiteral("创建人")}};
    auto* w = new CodedTreeWindow(std::move(rules), std::move(spec), parent);
    cursors->setParent(w);
    r->TreeChanged = [w] { w->RefreshTree(); };
    return w;
}

}  // namespace veltrane::costcontrol
