#include "accounts/tree_window.h"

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

}  // namespace veltrane::costcontrol
