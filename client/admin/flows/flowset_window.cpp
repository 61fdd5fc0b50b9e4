/*
 * Puts the flow set-up on screen around its rules object, whose Nodes are the source of the check
 * tree. showNodes fills the tree from them and gives every item its index in Nodes; a tick sends
 * that index to dxTreeListRoleClick, and TreeChanged calls showNodes again. filling_ keeps the two
 * directions apart, so that filling the tree does not count as ticking. The last two functions
 * open the set-up modally and hook it to the flow list.
 */
#include "flowset_window.h"
#include "flows/flowlist.h"
#include "common/windows.h"
#include "veltrane/admin/register.h"
#include "veltrane/admin/tree_window.h"

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrane::admin {

FlowSetWindow::FlowSetWindow(std::unique_ptr<TFrmFlowSet> form, QWidget* parent)
    : AncestorWindow(std::move(form), parent, false), rules_(&FormAs<TFrmFlowSet>()) {
    // Set before Build, so a change of the nodes at any later point reaches the window; showNodes
    // does nothing while the tree is not there yet.
    rules_->TreeChanged = [this] { showNodes(); };
    Build();
    // the approval range by name: "所在公司" stores "1", "所在项目" "2", "全部" "0"
    if (auto* grid = qobject_cast<framework::TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster"))))
        grid->setColumnKeyList(QStringLiteral("shComLevel"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0")},
                               {QStringLiteral("所在公司"), QStringLiteral("所在项目"), QStringLiteral("全部")});
}

void FlowSetWindow::BuildBody(QVBoxLayout* body) {
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    AncestorWindow::BuildBody(layout);
    // the owner's name whole (a company's or a project's full name)
    if (QWidget* owner = Widget(QStringLiteral("EdtComName")))
        owner->setMinimumWidth(owner->fontMetrics().horizontalAdvance(QString(18, QChar(0x6C49))) + 12);
    // Only direct widgets of the layout are moved; nested layouts and spacers give a null widget
    // here.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) w->setParent(left);
    split->addWidget(left);
    tree_ = new QTreeWidget(split);
    tree_->setObjectName(QStringLiteral("dxTreeListRole"));
    tree_->setHeaderLabels({QStringLiteral("用户名"), QStringLiteral("用户编号")});
    tree_->setMinimumWidth(240);
    split->addWidget(tree_);
    split->setStretchFactor(0, 1);
    // itemChanged also fires for texts and data set by code, hence the filling_ test. The index is
    // copied out of the item because showNodes deletes the items.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || column != 0) return;
        const int node = item->data(0, Qt::UserRole).toInt();
        Run([this, node] { rules_->dxTreeListRoleClick(node); });
    });
    body->addWidget(split, 1);
    showNodes();
}

// Users are hung below the last company item made, not looked up by parent, so Nodes must list
// each company directly before its users.
void FlowSetWindow::showNodes() {
    if (!tree_) return;
    filling_ = true;
    tree_->clear();
    QTreeWidgetItem* company = nullptr;
    for (int i = 0; i < static_cast<int>(rules_->Nodes.size()); ++i) {
        const FlowUserNode& n = rules_->Nodes[static_cast<size_t>(i)];
        auto* item = n.parent < 0 ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(company);
        if (n.parent < 0) company = item;
        item->setText(0, n.userName);
        item->setText(1, n.userId);
        item->setData(0, Qt::UserRole, i);
        core::SetNodeCheckState(item, n.state);
    }
    // Expanded before measuring, since collapsed rows do not count towards a column's content
    // width.
    tree_->expandAll();
    // the names and ids whole: the columns as wide as their texts, the tree as wide as its columns
    int width = 2 * tree_->frameWidth() + tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    for (int c = 0; c < tree_->columnCount(); ++c) {
        tree_->resizeColumnToContents(c);
        width += tree_->columnWidth(c);
    }
    tree_->setMinimumWidth(std::clamp(width, 240, 460));
    filling_ = false;
}

// Goes straight to the rules without touching the item. Takes the first match in tree order and
// returns at once, because the click may rebuild the tree under the iterator. False means that no
// node has this id.
bool FlowSetWindow::ClickCheck(const QString& userId) {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->text(1) == userId) {
            Run([this, node = (*it)->data(0, Qt::UserRole).toInt()] { rules_->dxTreeListRoleClick(node); });
            return true;
        }
    return false;
}

int ShowFlowSet(const QString& flowId, const QString& flowName) {
    return ShowAdminModal(QStringLiteral("TFrmFlowSet"), [&](framework::AncestorWindow& w) {
        TFrmFlowSet& set = w.FormAs<TFrmFlowSet>();
        set.FlowID = flowId;
        set.FlowName = flowName;
    });
}

QWidget* NewFlowListWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmFlowList>(env);
    rules->ShowFlowSet = [](const QString& flowId, const QString& flowName) { ShowFlowSet(flowId, flowName); };
    return WithoutFooterBox(new framework::SheetFormWindow(std::move(rules), parent));
}

}  // namespace veltrane::admin
