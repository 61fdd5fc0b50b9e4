/*
 * Puts a navigation tree to the left of an ancestor window's panels. The tree comes either from a
 * dataset, where a click moves the current record before the rule runs, or from a fixed list of
 * texts, where the rule gets the clicked text. The constructor stores the description first and
 * then builds, because the tree's width decides how much room the panels on the right get.
 * ClickNode raises the same signal as the mouse, so both ways share one handler.
 */
#include "veltrane/framework/ancestors/side_tree_window.h"

#include "veltrane/core/mainwindow/treeimages.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/dataset/datasetmodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrane::framework {

// Build() is called here and not left to the base constructor: during base construction data_ is
// not yet set and a virtual call would not reach this class's BuildBody.
SideTreeWindow::SideTreeWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent, DataTree tree)
    : AncestorWindow(std::move(form), parent, false), data_(std::move(tree)), isData_(true) {
    Build();
}

SideTreeWindow::SideTreeWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent, TextTree tree)
    : AncestorWindow(std::move(form), parent, false), text_(std::move(tree)) {
    Build();
}

// The shown columns as wide as their texts, the tree as wide as its columns (within limits, the
// rest scrolls): names are not cut when the window has room for them.
void SideTreeWindow::fitColumns() {
    if (!tree_ || !tree_->model()) return;
    constexpr int kNarrowest = 280, kWidestColumn = 240;
    // the nodes' pictures take their room beside the names, not the names' room
    const bool pictures = !data_.imageField.isEmpty() && data_.image;
    const int pictureRoom = pictures ? tree_->iconSize().width() + 8 : 0;
    const int kWidest = 440 + pictureRoom;
    int total = 0;
    for (int c = 0; c < tree_->model()->columnCount(); ++c) {
        if (tree_->isColumnHidden(c)) continue;
        tree_->resizeColumnToContents(c);
        const int widest = kWidestColumn + (c == tree_->treePosition() ? pictureRoom : 0);
        if (tree_->columnWidth(c) > widest) tree_->setColumnWidth(c, widest);
        total += tree_->columnWidth(c);
    }
    // Example without pictures: columns of 150 and 300 count as 150 + 240 = 390; with a frame of 1
    // and a scroll bar of 16 the total is 390 + 2 + 16 + 4 = 412, within 280 to 440. A wider total
    // stays at 440 and scrolls.
    total += 2 * tree_->frameWidth() + tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    tree_->setMinimumWidth(std::clamp(total, kNarrowest, kWidest));
}

QWidget* SideTreeWindow::buildTree() {
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (isData_ && data_.dataSet) {
        auto* model = new dataset::DataSetTreeModel(data_.dataSet, data_.keyField, data_.parentField, tree_);
        tree_->setModel(model);
        // Runs once now and again after every model reset, so that hidden columns, their order,
        // the pictures, the expansion and the widths are set anew for the reloaded data.
        auto showColumns = [this, model] {
            for (int c = 0; c < model->columnCount(); ++c) {
                dataset::Field* f = model->fieldAt(c);
                const bool shown = f && data_.columns.contains(f->fieldName(), Qt::CaseInsensitive);
                tree_->setColumnHidden(c, !shown);
            }
            // the shown columns in the order given, the first one carrying the branches
            QHeaderView* header = tree_->header();
            // Each pass moves one section to its final place i, and the source place is asked
            // afresh because earlier moves have shifted it. For columns {Name, Code}, Name goes to
            // place 0 and then Code to place 1. Only the header's visual order changes; the
            // model's column numbers stay.
            for (int i = 0; i < data_.columns.size(); ++i)
                for (int c = 0; c < model->columnCount(); ++c)
                    if (dataset::Field* f = model->fieldAt(c); f && f->fieldName().compare(data_.columns[i], Qt::CaseInsensitive) == 0)
                        header->moveSection(header->visualIndex(c), i);
            tree_->setTreePosition(header->logicalIndex(0));
            // the node's picture beside the first column, at the size of a row's picture
            if (!data_.imageField.isEmpty() && data_.image) {
                tree_->setIconSize(core::TreeImageSize());
                // The picture column is given by its model number, hence logicalIndex(0) and not
                // 0. The lambda reads the image number straight from the given row, so painting
                // does not move the dataset's current record.
                model->setDecoration(header->logicalIndex(0), [this](int row) -> QVariant {
                    const dataset::Field* f = data_.dataSet->findField(data_.imageField);
                    if (!f) return {};
                    const QIcon icon = data_.image(data_.dataSet->valueAt(row, f->index()).toInt());
                    return icon.isNull() ? QVariant() : QVariant(icon);
                });
            }
            tree_->expandAll();
            fitColumns();
        };
        showColumns();
        connect(model, &QAbstractItemModel::modelReset, this, showColumns);
        // The index is turned into a row before Run, so the handler holds no index into a model
        // that the rule may reload. Record numbers start at 1, so row 0 becomes record 1, and the
        // record is set first because the rule reads the current one.
        connect(tree_, &QTreeView::clicked, this, [this, model](const QModelIndex& at) {
            const int row = model->rowOfIndex(at);
            if (row < 0) return;
            Run([this, row] {
                data_.dataSet->setRecNo(row + 1);
                if (data_.clicked) data_.clicked();
            });
        });
    } else {
        auto* model = new QStandardItemModel(tree_);
        tree_->setModel(model);
        tree_->setHeaderHidden(true);
        // The first text becomes the root and all others its direct children: {"All", "A", "B"}
        // shows A and B under All. An empty list leaves an empty tree.
        if (!text_.nodes.isEmpty()) {
            auto* root = new QStandardItem(text_.nodes.first());
            for (int i = 1; i < text_.nodes.size(); ++i) root->appendRow(new QStandardItem(text_.nodes[i]));
            model->appendRow(root);
        }
        tree_->expandAll();
        connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& at) {
            const QString text = at.data().toString();
            Run([this, text] {
                if (text_.clicked) text_.clicked(text);
            });
        });
    }
    // a data tree has been fitted to its columns already
    if (tree_->minimumWidth() < 280) tree_->setMinimumWidth(280);
    return tree_;
}

void SideTreeWindow::BuildBody(QVBoxLayout* body) {
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(buildTree());
    // the pages share a 1280 pixel screen with the tree: their rows wrap within what it leaves
    constexpr int kScreenWidth = 1280, kFrame = 40;
    // Must come before the panels are built below. With a tree of 440 and a handle of 5 the panels
    // get at most 1280 - 440 - 5 - 40 = 795; a smaller panelWidth_ is kept.
    panelWidth_ = std::min(panelWidth_, kScreenWidth - tree_->minimumWidth() - split->handleWidth() - kFrame);
    auto* right = new QWidget(split);
    auto* layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    AncestorWindow::BuildBody(layout);
    // further panels of the rules (pages of the window) below the standard ones
    static const QStringList standard = {QStringLiteral("pnlTitle"), QStringLiteral("pnlQuery"),  QStringLiteral("pnlInput"),
                                         QStringLiteral("pnlGRID"),  QStringLiteral("PnlBotton"), QStringLiteral("grpFlow")};
    // Inserting at count() - 1 puts each further panel in front of the last item the base has laid
    // out, so that item stays at the bottom and the panels keep the order of the controls. Nested
    // panels are skipped, as they have a parent panel.
    for (ControlState& c : Form().Controls.all())
        if (c.kind == ControlKind::Panel && c.parent.isEmpty() && !standard.contains(c.name))
            layout->insertWidget(layout->count() - 1, BuildPanel(c.name, right));
    // pages without a grid keep to the top
    layout->addStretch(0);
    // the panels were built with this window as their parent: move them under the right side
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) w->setParent(right);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    body->addWidget(split, 1);
}

// The splitter is found through the tree's parent, so the call has an effect only after the body
// is built. Inserting at 0 shifts the tree and the right side by one place, so the stretch factors
// are set again and the last place alone takes the spare width.
void SideTreeWindow::PlaceBeforeTree(QWidget* w) {
    auto* split = tree_ ? qobject_cast<QSplitter*>(tree_->parentWidget()) : nullptr;
    if (!split || !w) return;
    split->insertWidget(0, w);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(split->indexOf(tree_), 0);
    split->setStretchFactor(split->count() - 1, 1);
}

// Searches depth first and stops at the first match, so of two equal texts the upper one is
// clicked. A data tree is compared by its key field, which need not be a shown column; a text tree
// by its caption. True means that a node was found, not that its rule succeeded.
bool SideTreeWindow::ClickNode(const QString& keyOrText) {
    QAbstractItemModel* model = tree_ ? tree_->model() : nullptr;
    if (!model) return false;
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            // Column 0 is used even if it is hidden, since children hang on the first column's
            // index.
            const QModelIndex at = model->index(r, 0, parent);
            bool hit = false;
            if (auto* m = qobject_cast<dataset::DataSetTreeModel*>(model)) {
                const int row = m->rowOfIndex(at);
                const int keyColumn = data_.dataSet->fieldByName(data_.keyField).index();
                hit = row >= 0 && data_.dataSet->textAt(row, keyColumn) == keyOrText;
            } else {
                hit = at.data().toString() == keyOrText;
            }
            if (hit) return at;
            const QModelIndex below = find(at);
            if (below.isValid()) return below;
        }
        return {};
    };
    const QModelIndex at = find({});
    if (!at.isValid()) return false;
    tree_->setCurrentIndex(at);
    emit tree_->clicked(at);
    return true;
}

}  // namespace veltrane::framework
