/*
 * Shows a dataset as a tree described by a TreeSpec, with optional tabs, footer row and side tree,
 * next to the ancestor's own panels. Choosing a node moves the dataset's record; RefreshTree
 * carries state the other way, from the dataset and the spec's callbacks to the widgets, and holds
 * syncing_ up meanwhile so that their signals do not echo back. The two functions at the end fill
 * a spec with callbacks into a rules object, hand both to the window and hook the rules'
 * TreeChanged to RefreshTree.
 */
#include "accounts/tree_window.h"

#include "accounts/financelogic.h"
#include "accounts/jdinfo.h"

#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace veltrane::costcontrol {

namespace {

// The footer row under a tree: each footer's text under its column, right-aligned.
class TreeFooterBar : public QWidget {
public:
    // Both pointers are borrowed, and spec points at the window's own spec_ member, so the bar has
    // to live inside that window.
    TreeFooterBar(const CodedTreeWindow* window, const TreeSpec* spec, QWidget* parent) : QWidget(parent), window_(window), spec_(spec) {
        setObjectName(QStringLiteral("footerBar"));
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    // Nothing is cached: places and texts are asked for at each paint, so update() is enough after
    // a column or a sum changes. A field whose column is hidden or missing gives an empty
    // rectangle and is skipped.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        for (const auto& [field, text] : spec_->footers) {
            const QRect r = window_->FooterRect(field);
            if (r.isEmpty()) continue;
            p.setPen(QColor(160, 160, 160));
            // An outline drawn with this pen covers one pixel more than the given width and
            // height, so a cell 100 wide is passed as 99 to keep its right and bottom edges
            // inside.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text ? text() : QString());
        }
    }

private:
    const CodedTreeWindow* window_;
    const TreeSpec* spec_;
};

// Paints the background of each row in the colour the window gives its dataset row.
class RowColourDelegate : public QStyledItemDelegate {
public:
    RowColourDelegate(dataset::DataSetTreeModel* model, std::function<QColor(int)> colour, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), colour_(std::move(colour)) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base has to run first, because it fills backgroundBrush from the model and would
        // overwrite a colour set earlier.
        QStyledItemDelegate::initStyleOption(option, index);
        // An index's own row() counts within its parent node, so the model has to translate it to
        // the row of the flat dataset.
        const QColor c = colour_(model_->rowOfIndex(index));
        if (c.isValid()) option->backgroundBrush = c;
    }

private:
    dataset::DataSetTreeModel* model_;
    std::function<QColor(int)> colour_;
};

}  // namespace

CodedTreeWindow::CodedTreeWindow(std::unique_ptr<framework::TFrmAncestor> form, TreeSpec spec, QWidget* parent)
    : AncestorWindow(std::move(form), parent, false), spec_(std::move(spec)) {
    // Called here and not left to the base constructor: a virtual call made there would not reach
    // this class's BuildBody, and spec_ is filled only after the base exists. RefreshTree comes
    // second because it returns at once while model_ is null.
    Build();
    RefreshTree();
}

// Stacks the tabs above a splitter that holds, from the left, the optional side tree, the tree
// with its footer and the ancestor's body.
void CodedTreeWindow::BuildBody(QVBoxLayout* body) {
    if (!spec_.tabs.isEmpty()) {
        tabs_ = new QTabBar(this);
        tabs_->setObjectName(QStringLiteral("TBCList"));
        for (const QString& t : spec_.tabs) tabs_->addTab(t);
        // The first tab is chosen before the signal is connected, so opening the window does not
        // count as a tab change.
        tabs_->setCurrentIndex(spec_.currentTab ? spec_.currentTab() : 0);
        tabs_->setVisible(!spec_.tabsVisible || spec_.tabsVisible());
        connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
            if (syncing_ || !spec_.tabChanging) return;
            // The rules decide, then RefreshTree sets the bar to what currentTab reports. If tab 2
            // is clicked and the rules stay on 0, the bar returns to 0, and syncing_ keeps that
            // step from calling tabChanging again.
            AncestorWindow::Run([&] { spec_.tabChanging(tab); });
            RefreshTree();
        });
        body->addWidget(tabs_);
    }
    auto* split = new QSplitter(Qt::Horizontal, this);
    if (spec_.side.dataSet) split->addWidget(MakeSideTree(this, split, spec_.side));
    auto* treeBox = new QWidget(split);
    auto* treeColumn = new QVBoxLayout(treeBox);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->setSpacing(0);
    tree_ = new QTreeView(treeBox);
    tree_->setObjectName(spec_.objectName);
    treeColumn->addWidget(tree_, 1);
    if (!spec_.footers.empty()) {
        footer_ = new TreeFooterBar(this, &spec_, treeBox);
        treeColumn->addWidget(footer_);
        // The footer takes its cell positions from the header, so each way a column can move or
        // change width must trigger a repaint, or the sums would stand under the wrong columns.
        auto repaint = [this] { footer_->update(); };
        connect(tree_->header(), &QHeaderView::sectionResized, footer_, repaint);
        connect(tree_->header(), &QHeaderView::sectionMoved, footer_, repaint);
        connect(tree_->header(), &QHeaderView::geometriesChanged, footer_, repaint);
        connect(tree_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, repaint);
    }
    split->addWidget(treeBox);
    model_ = new dataset::DataSetTreeModel(spec_.dataSet, spec_.keyField, spec_.parentField, tree_);
    tree_->setModel(model_);
    if (spec_.rowColor) tree_->setItemDelegate(new RowColourDelegate(model_, spec_.rowColor, tree_));
    // With the edit key as the only trigger, a double click opens no editor and is left to the
    // doubleClick callback.
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow setModel, which gives the tree a new selection model; a connection to the
    // earlier one would hear nothing.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
        if (syncing_) return;
        const int row = model_->rowOfIndex(at);
        // Rows count from 0 and record numbers from 1, so the node of row 4 goes to record 5. A
        // record that is already current is not set again.
        if (row >= 0 && spec_.dataSet->active() && spec_.dataSet->currentRow() != row)
            AncestorWindow::Run([&] { spec_.dataSet->setRecNo(row + 1); });
    });
    if (!spec_.popupMenu.isEmpty()) {
        tree_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            // The menu is looked up at each click, so it need not exist yet when the tree is
            // built.
            auto it = menus_.find(spec_.popupMenu);
            if (it == menus_.end() || !it->second) return;
            const QModelIndex hit = tree_->indexAt(at);
            // Selecting the node first moves the dataset through the handler above, so the menu's
            // commands meet the record under the mouse.
            if (hit.isValid() && hit != tree_->currentIndex()) tree_->setCurrentIndex(hit);
            it->second->popup(tree_->viewport()->mapToGlobal(at));
        });
    }
    connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
        if (spec_.doubleClick) AncestorWindow::Run(spec_.doubleClick);
    });
    // A widget created with the splitter as its parent is inserted by the splitter itself, which
    // is why no addWidget follows.
    auto* side = new QWidget(split);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    AncestorWindow::BuildBody(sideLayout);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body->addWidget(split, 1);
}

// The order matters: the tabs first, then the model's rows, then the columns, and the selection
// last, since it needs to know which column is the first one visible.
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
            // the row in the first column shown (the names), so that the tree is not scrolled sideways to a
            // column further right or to one that is hidden
            int first = 0;
            QHeaderView* header = tree_->header();
            // v is a position on screen and logicalIndex gives the model's column there. If
            // position 0 is hidden and position 1 holds column 4, first becomes 4.
            for (int v = 0; v < header->count(); ++v)
                if (!header->isSectionHidden(header->logicalIndex(v))) {
                    first = header->logicalIndex(v);
                    break;
                }
            const QModelIndex at = model_->indexOfRow(row, first);
            tree_->scrollTo(at);
            tree_->setCurrentIndex(at);
        }
    }
    syncing_ = false;
    Sync();
    if (footer_) {
        // a column with a footer is as wide as its sum too
        for (const auto& [field, text] : spec_.footers)
            for (int c = 0; c < model_->columnCount(); ++c) {
                const dataset::Field* f = model_->fieldAt(c);
                if (!f || f->fieldName().compare(field, Qt::CaseInsensitive) != 0) continue;
                QHeaderView* header = tree_->header();
                // In ResizeToContents mode the header would not keep a width set by hand, so the
                // column becomes Interactive, is fitted once and then widened if needed. A sum 92
                // pixels wide needs 100: a column of 60 grows to 100, one of 120 stays.
                header->setSectionResizeMode(c, QHeaderView::Interactive);
                tree_->resizeColumnToContents(c);
                const int need = footer_->fontMetrics().horizontalAdvance(text ? text() : QString()) + 8;
                if (header->sectionSize(c) < need) header->resizeSection(c, need);
            }
        footer_->update();
    }
}

QString CodedTreeWindow::FooterText(const QString& field) const {
    for (const auto& [name, text] : spec_.footers)
        if (name.compare(field, Qt::CaseInsensitive) == 0) return text ? text() : QString();
    return {};
}

// Gives the cell in the footer bar's own coordinates. The section position already includes
// sideways scrolling, so the left edge can be negative for a column scrolled partly out.
QRect CodedTreeWindow::FooterRect(const QString& field) const {
    if (!tree_ || !model_ || !footer_) return {};
    for (int c = 0; c < model_->columnCount(); ++c) {
        const dataset::Field* f = model_->fieldAt(c);
        if (!f || f->fieldName().compare(field, Qt::CaseInsensitive) != 0 || tree_->isColumnHidden(c)) continue;
        QHeaderView* header = tree_->header();
        // Tree and bar share one parent, so the difference of their x there corrects for the
        // tree's frame: a viewport at 1, a bar at 0 and a section at 120 give a cell starting at
        // 121.
        const int left = tree_->viewport()->mapTo(footer_->parentWidget(), QPoint(0, 0)).x() - footer_->x();
        return {left + header->sectionViewportPosition(c), 0, header->sectionSize(c), footer_->height()};
    }
    return {};
}

// Returns false and leaves the tree alone when the dataset is closed or the code is not found.
bool CodedTreeWindow::SelectCode(const QString& code) {
    if (!spec_.dataSet->active() || !spec_.dataSet->locate(spec_.keyField, code)) return false;
    RefreshTree();
    return true;
}

int CodedTreeWindow::ShowModal() {
    // Cleared first, so that a window shown again does not return the result of its last showing
    // when nothing sets a new one.
    Form().ModalResult = 0;
    core::ExecModal(this);
    return Form().ModalResult;
}

// Answers only the unnamed request; a name, whichever it is, gives null, which callers must
// expect.
dataset::ClientDataSet* CodedTreeWindow::DataSet(const QString& name) { return name.isEmpty() ? spec_.dataSet : nullptr; }

QWidget* NewFinanceLogicWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TfrmFinanceLogic>(env);
    // The callbacks below need the rules after the unique_ptr has been moved into the window;
    // moving it does not move the object, so r keeps pointing at it.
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
    // the sums of the accounts shown (each counted once) under the bid, drawing and control amounts
    auto amount = [](const double& v) { return [&v] { return QString::number(v, 'f', 2); }; };
    // amount keeps a reference to the rules' total, not a copy, so each paint shows the present
    // value: 1234.5 appears as 1234.50.
    spec.footers = {{QStringLiteral("SubSum"), amount(r->FooterBid)},
                    {QStringLiteral("tssr"), amount(r->FooterDrawn)},
                    {QStringLiteral("CtlMoney"), amount(r->FooterControl)}};
    auto* w = new CodedTreeWindow(std::move(rules), std::move(spec), parent);
    // Can be set only once w exists; the constructor has already done the first refresh by itself.
    r->TreeChanged = [w] { w->RefreshTree(); };
    return w;
}

QWidget* NewJDInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmJDInfo>(env);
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
    // ProjectTreeOf needed cursors before there was a window to own it. From here on it is deleted
    // together with w.
    cursors->setParent(w);
    r->TreeChanged = [w] { w->RefreshTree(); };
    return w;
}

}  // namespace veltrane::costcontrol
