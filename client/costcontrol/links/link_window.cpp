/*
 * Shows the candidate nodes of the link rules as a check tree beside the links grid and turns
 * clicks on check images into link changes. RebuildTree copies the nodes into a local dataset that
 * feeds the tree, then paints the states held by the rules. A click travels from eventFilter to
 * ClickAt, which toggles the tree, hands each node's state back to the rules and paints again. Row
 * 0 is the root and row i + 1 is node i, and the painting and the click handling both depend on
 * that order.
 */
#include "links/link_window.h"

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace veltrane::costcontrol {

using dataset::DataType;

LinkSetWindow::LinkSetWindow(std::unique_ptr<TLinkSetForm> form, QWidget* parent) : AncestorWindow(std::move(form), parent, false) {
    setObjectName(QString::fromLatin1(Rules().Variant.className).mid(1));
    // The dataset needs its fields before Build, because BuildBody gives it to the tree as its
    // source.
    nodes_.setFieldDefs({{QStringLiteral("key"), DataType::String, 60},
                         {QStringLiteral("parent"), DataType::String, 60},
                         {QStringLiteral("name"), DataType::String, 250},
                         {QStringLiteral("code"), DataType::String, 60},
                         {QStringLiteral("quantity"), DataType::String, 30},
                         {QStringLiteral("price"), DataType::String, 30},
                         {QStringLiteral("amount"), DataType::String, 30}});
    nodes_.createDataSet();
    Build();
    // From here on each LoadCandidateTree of the rules ends in a rebuild of the tree. The direct
    // call below shows what the rules hold already.
    Rules().TreeChanged = [this] { RebuildTree(); };
    RebuildTree();
}

void LinkSetWindow::BuildBody(QVBoxLayout* body) {
    auto* split = new QSplitter(Qt::Horizontal, this);
    tree_ = new framework::PickTree(split);
    tree_->setObjectName(QStringLiteral("dxTreeListRole"));
    std::vector<framework::PickTree::Column> columns{{QStringLiteral("name"), QStringLiteral("项次名称")},
                                                     {QStringLiteral("code"), QStringLiteral("编号")}};
    if (Rules().Variant.bill) {
        columns.push_back({QStringLiteral("quantity"), QStringLiteral("工程量")});
        columns.push_back({QStringLiteral("price"), QStringLiteral("单价")});
        columns.push_back({QStringLiteral("amount"), QStringLiteral("金额")});
    }
    tree_->setSource(&nodes_, QStringLiteral("key"), QStringLiteral("parent"), QString(), std::move(columns), true);
    // Qt delivers an item view's mouse events to its viewport, so the filter has to sit there and
    // not on the tree itself.
    tree_->viewport()->installEventFilter(this);
    auto* right = new QWidget(split);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    // The inherited body, with the links grid, goes into the right pane instead of the window's
    // own layout.
    AncestorWindow::BuildBody(column);
    split->addWidget(tree_);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body->addWidget(split, 1);
}

void LinkSetWindow::showEvent(QShowEvent* e) {
    AncestorWindow::showEvent(e);
    // the links opened at the show: the grid takes the fields the rules left visible
    if (auto* grid = qobject_cast<framework::TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster"))))
        if (grid->dataModel()) grid->dataModel()->refresh();
}

void LinkSetWindow::RebuildTree() {
    if (!tree_) return;
    const TLinkSetForm& r = Rules();
    nodes_.emptyDataSet();
    auto add = [this](const QString& key, const QString& parent, const QString& name, const QString& code, const LinkNode* n) {
        nodes_.append();
        nodes_.fieldByName(QStringLiteral("key")).setAsString(key);
        nodes_.fieldByName(QStringLiteral("parent")).setAsString(parent);
        nodes_.fieldByName(QStringLiteral("name")).setAsString(name);
        nodes_.fieldByName(QStringLiteral("code")).setAsString(code);
        if (n) {
            nodes_.fieldByName(QStringLiteral("quantity")).setAsString(n->quantity);
            nodes_.fieldByName(QStringLiteral("price")).setAsString(n->price);
            nodes_.fieldByName(QStringLiteral("amount")).setAsString(n->amount);
        }
        nodes_.post();
    };
    // The root must be the first row appended, since showStates addresses it as row 0.
    add(QStringLiteral("root"), QString(), QStringLiteral("全部项次 "), QStringLiteral("00"), nullptr);
    // The keys n0, n1 and so on come from the position and not from the code, so two candidates
    // with the same code still get separate tree items.
    for (std::size_t i = 0; i < r.Nodes.size(); ++i)
        add(QStringLiteral("n") + QString::number(i), QStringLiteral("root"), r.Nodes[i].name, r.Nodes[i].code, &r.Nodes[i]);
    // The items must exist before their states can be painted, so the reload comes ahead of
    // showStates.
    tree_->reload();
    showStates();
    tree_->expandAll();
}

void LinkSetWindow::showStates() {
    const TLinkSetForm& r = Rules();
    core::SetNodeCheckState(tree_->itemOfRow(0), r.RootState);
    for (std::size_t i = 0; i < r.Nodes.size(); ++i) core::SetNodeCheckState(tree_->itemOfRow(static_cast<int>(i) + 1), r.Nodes[i].state);
    tree_->viewport()->update();
}

// Asks the current style where it draws the check indicator within the item's row, so the
// clickable area follows style and indentation. Without an item the rectangle is empty and
// contains no point.
QRect LinkSetWindow::CheckImageRect(QTreeWidgetItem* item) const {
    if (!item || !tree_) return {};
    QStyleOptionViewItem option;
    option.initFrom(tree_);
    option.rect = tree_->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return tree_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree_);
}

bool LinkSetWindow::ClickAt(const QPoint& pos) {
    QTreeWidgetItem* item = tree_ ? tree_->itemAt(pos) : nullptr;
    if (!item) return false;
    const bool onImage = CheckImageRect(item).contains(pos);
    if (!onImage) return false;
    bool done = false;
    Run([&] {
        tree_->setCurrentItem(item);
        core::ToggleTreeNodeCheck(tree_, onImage);
        TLinkSetForm& r = Rules();
        // the links follow the children's new states; the root's state is the rules'
        for (std::size_t i = 0; i < r.Nodes.size(); ++i)
            r.SetNodeState(static_cast<int>(i), core::NodeCheckState(tree_->itemOfRow(static_cast<int>(i) + 1)));
        // Paints the states again from the rules, so the root shows what RootTickState found and
        // not what the toggle left on it.
        showStates();
        // Set as the last step, so the result stays false when an earlier step does not finish.
        done = true;
    });
    return done;
}

bool LinkSetWindow::eventFilter(QObject* watched, QEvent* e) {
    if (tree_ && watched == tree_->viewport()) {
        const QEvent::Type t = e->type();
        // All three event types are consumed over the check image, but only a left press ticks. A
        // double click arrives as press, release, double click and release, so it ticks once.
        // Clicks elsewhere on the row go on to the inherited filter and the tree.
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(e);
            QTreeWidgetItem* item = tree_->itemAt(m->position().toPoint());
            if (item && CheckImageRect(item).contains(m->position().toPoint())) {
                // the check image ticks on the press; Qt's own toggling is kept out
                if (t == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) ClickAt(m->position().toPoint());
                return true;
            }
        }
    }
    return AncestorWindow::eventFilter(watched, e);
}

}  // namespace veltrane::costcontrol
