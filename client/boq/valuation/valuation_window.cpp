/*
 * Builds and wires a window around a ValuationImportModel: a project tree, five tabbed grids and
 * an editable budget tree that takes the place of the tabs. User actions go to the model through
 * Run, and the model answers through the GridCommand and TreeChanged callbacks or through state
 * that the window reads back. Page numbers are shared by the tabs, the model and the per-page
 * tables, so their order has to agree. Tree items hold plain pointers to the model's nodes, and
 * TreeChanged brings items and nodes back into step.
 */
#include "veltrane/boq/valuation.h"
#include "veltrane/framework/server/server.h"

#include "../common/projecttree.h"
#include "../grid/gridcolumns.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/query/querymenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace veltrane::boq {

using framework::ColumnFooter;
using framework::FooterValueType;
using framework::TDBGridEhEx;

namespace {

// A field missing from the dataset reads as 0.0, so the row colour callbacks can ask for columns
// that a dataset may lack.
double valueAt(ClientDataSet& ds, int row, const char* field) {
    dataset::Field* f = ds.findField(QString::fromLatin1(field));
    return f ? ds.valueAt(row, f->index()).toDouble() : 0.0;
}

// The footer sums of a grid's quantity, amount and fee columns.
void footers(TDBGridEhEx* grid, int page) {
    grid->setFooterRowCount(1);
    // The comparison relies on the numeric order of the page constants; inserting or reordering a
    // page changes which grids get this label.
    if (page <= PageMaterials) grid->setColumnFooter(QStringLiteral("StandardNO"), {FooterValueType::StaticText, QStringLiteral("合计")});
    const char* sums[] = {"ysl", "yse", "rgf", "clf", "jxf", "zhf", "declf", "je", "jecz"};
    for (const char* f : sums) grid->setColumnFooter(QString::fromLatin1(f), {FooterValueType::Sum, QString()});
    // Averaged, not summed like the columns above.
    if (page == PageBills) grid->setColumnFooter(QStringLiteral("ysj"), {FooterValueType::Avg, QString()});
    if (page == PageFees) grid->setColumnFooter(QStringLiteral("fl"), {FooterValueType::Sum, QString()});
}

}  // namespace

// Two text lines plus 6 pixels: a line spacing of 15 gives a row height of 36.
int BillRowHeight(const QFontMetrics& font) { return 2 * font.lineSpacing() + 6; }

// pickBillItems decides for the whole set: if it is empty, none of the passed hooks reach the
// model, which keeps those it was constructed with.
TFrmDRHYQDJJ::TFrmDRHYQDJJ(const framework::AncestorEnvironment& env, QWidget* parent, ValuationHooks hooks)
    : TFrmDRHYQDJJ(
          [&] {
              auto m = std::make_unique<ValuationImportModel>(env);
              if (hooks.pickBillItems) m->Hooks = std::move(hooks);
              return m;
          }(),
          parent) {}

TFrmDRHYQDJJ::TFrmDRHYQDJJ(std::unique_ptr<ValuationImportModel> model, QWidget* parent) : AncestorWindow(std::move(model), parent, false) {
    setObjectName(QStringLiteral("FrmDRHYQDJJ"));
    Build();
    ValuationImportModel& m = Model();
    // The page is looked up when the command runs, not when it is bound, so the command acts on
    // the grid of the model's current page. The title is refreshed each time, before the preview
    // or print starts.
    m.GridCommand = [this](framework::GridAction a) {
        auto* grid = qobject_cast<TDBGridEhEx*>(Widget(Model().GridOfPage(Model().Page)));
        if (!grid) return;
        grid->bbmc = Model().ExportTitle;
        if (a == framework::GridAction::Preview) grid->PreviewGrid();
        else if (a == framework::GridAction::Print) grid->PrintGrid();
        else grid->ShowColumnSetup();
    };
    resize(1100, 680);
}

void TFrmDRHYQDJJ::BuildBody(QVBoxLayout* body) {
    ValuationImportModel& m = Model();
    body->addWidget(BuildPanel(QStringLiteral("pnlTop"), this));
    auto* split = new QSplitter(Qt::Horizontal, this);
    // the unit projects of the session
    BuildProjectTree(split, QStringLiteral("dxDBTreeList1"), m.Ctx(), m.OwnProjID,
                     [this](const QString& com, const QString& proj) { Run([&] { Model().SwitchProject(com, proj); }); });
    auto* pager = new QTabWidget(split);
    pager->setObjectName(QStringLiteral("AdvOfficePager1"));
    // The loop index becomes the tab index, which syncTabs and currentChanged use directly as the
    // model's page number.
    for (int page = 0; page < 5; ++page) {
        framework::ControlState& c = m.Controls[m.GridOfPage(page)];
        auto* grid = qobject_cast<TDBGridEhEx*>(BuildGrid(c, pager));
        pager->addTab(grid, c.caption);
        footers(grid, page);
        OrderGridColumns(grid, PageColumns(page));
        for (const auto& [caption, fields] : PageColumnGroups(page)) grid->setColumnGroup(caption, fields);
        // Indexed by page: page 1 keeps 7 columns in place while scrolling, page 2 none. A new
        // page needs an entry here as well as a higher loop bound.
        static const int frozen[] = {5, 7, 0, 3, 3};
        grid->setFrozenCols(frozen[page]);
        // the bill items' rows hold two lines of text (long names and characteristics)
        if (page == PageBills) {
            grid->setWordWrap(true);
            // The frozen columns are drawn by a separate view, which needs word wrap of its own;
            // it may be null, so it is asked for after setFrozenCols.
            if (grid->frozenView()) grid->frozenView()->setWordWrap(true);
            grid->setGridRowHeight(BillRowHeight(grid->fontMetrics()));
        }
        InstallGridQueryMenu(m.Ctx(), this, grid);
        // The delegates and the double-click handler keep this pointer, so the dataset must stay
        // at the same address for as long as the grid can paint or be clicked.
        ClientDataSet* ds = &m.DataSetOfPage(page);
        if (page == PageQuotas) {
            // Copied once into the callback below, so a later palette change does not reach these
            // rows.
            const QColor tip = QApplication::palette().color(QPalette::ToolTipBase);
            SetRowDelegate(grid, new RowColourDelegate(
                                     [ds, tip](int row) {
                                         // Looked up for each row, not cached; without the field
                                         // the type counts as 0.
                                         dataset::Field* t = ds->findField(QStringLiteral("iType"));
                                         const int iType = t ? ds->valueAt(row, t->index()).toInt() : 0;
                                         return QuotaRowColour(iType, valueAt(*ds, row, "ysl"), valueAt(*ds, row, "yse"),
                                                               valueAt(*ds, row, "ysj"), valueAt(*ds, row, "rgdj"), tip);
                                     },
                                     grid, ExecutionKindText));
        } else if (page == PageBills) {
            // An invalid QColor stands for no colour of its own; the delegate is installed here
            // for ExecutionKindText.
            SetRowDelegate(grid, new RowColourDelegate([](int) { return QColor(); }, grid, ExecutionKindText));
        } else if (page == PageMaterials) {
            SetRowDelegate(
                grid, new RowColourDelegate([ds](int row) { return MaterialRowColour(valueAt(*ds, row, "ysl"), valueAt(*ds, row, "yse")); },
                                            grid));
        }
        // the grids' buttons: library and account picks by double click on their columns
        connect(grid, &QAbstractItemView::doubleClicked, this, [this, page, ds](const QModelIndex& at) {
            // The clicked model column serves as the dataset field index, so both must keep the
            // same order. An inactive dataset or a column past the last field gives an empty name,
            // which matches none of the picks below.
            const QString field = ds->active() && at.column() < ds->fieldCount() ? ds->field(at.column()).fieldName() : QString();
            Run([&] {
                if (page == PageBills && field.compare(QStringLiteral("StandardNO"), Qt::CaseInsensitive) == 0) Model().PickStandardNo();
                else if (field.compare(QStringLiteral("CostID"), Qt::CaseInsensitive) == 0) Model().PickCostAccount();
                else if (page == PageMaterials && field.compare(QStringLiteral("SName"), Qt::CaseInsensitive) == 0) Model().PickMaterial();
            });
        });
    }
    // Tabs are hidden, not removed, so that the indexes keep matching the page numbers.
    auto syncTabs = [this, pager] {
        for (int page = 0; page < 5; ++page) pager->setTabVisible(page, Model().Controls.visible(Model().GridOfPage(page)));
        if (pager->currentIndex() != Model().Page) pager->setCurrentIndex(Model().Page);
    };
    // Runs before currentChanged is connected, so the first alignment of the tabs is not reported
    // to the model as a page change.
    syncTabs();
    // The model has the last word on the page. If the user clicks tab 2 and the model stays on 0,
    // syncTabs selects tab 0 again; that re-enters this handler with 0, and the recursion ends
    // once index and model agree. An index of -1 means there is no current tab.
    connect(pager, &QTabWidget::currentChanged, this, [this, syncTabs](int page) {
        if (page < 0) return;
        Run([&] { Model().PageChanged(page); });
        syncTabs();
    });
    // the budget tree, shown instead of the pages
    auto* treeList = new QTreeWidget(split);
    treeList->setObjectName(QStringLiteral("TreeList"));
    treeList->setColumnCount(TreeCell::Count);
    treeList->setHeaderLabels(BudgetTreeCaptions());
    // The first three columns are hidden but still filled, so cell numbers and column numbers stay
    // equal.
    for (int c = 0; c < 3; ++c) treeList->setColumnHidden(c, true);
    treeList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    treeList->setVisible(false);
    QMenu* treeMenu = BuildMenu(QStringLiteral("AdvPopupMenuOper"), this);
    // For a scroll area the position arrives in viewport coordinates, hence the mapping through
    // viewport() and not the tree itself.
    connect(treeList, &QWidget::customContextMenuRequested, this,
            [treeList, treeMenu](const QPoint& at) { treeMenu->popup(treeList->viewport()->mapToGlobal(at)); });
    // Column 0 carries the node's address as an integer under UserRole. The item does not own the
    // node; a null item gives a null node, which TreeListClick then receives when no item is
    // current.
    auto nodeOf = [](QTreeWidgetItem* it) {
        return it ? reinterpret_cast<BudgetTreeNode*>(it->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
    };
    connect(treeList, &QTreeWidget::currentItemChanged, this,
            [this, nodeOf](QTreeWidgetItem* now) { Run([&] { Model().TreeListClick(nodeOf(now)); }); });
    connect(treeList, &QTreeWidget::itemChanged, this, [this, nodeOf](QTreeWidgetItem* it, int column) {
        BudgetTreeNode* n = nodeOf(it);
        // itemChanged also fires for changes that are not edits; a text equal to the node's cell
        // has nothing to pass on.
        if (!n || n->cell(column) == it->text(column)) return;
        // Copied before the model runs, because the edit may lead to TreeChanged, whose rebuild
        // deletes the item.
        const QString text = it->text(column);
        Run([&] { Model().TreeListEdited(n, column, text); });
    });
    m.TreeChanged = [this, treeList, pager, nodeOf] {
        ValuationImportModel& vm = Model();
        treeList->setVisible(vm.TreeShown);
        pager->setVisible(!vm.TreeShown);
        // Filling, clearing and selecting below would otherwise emit itemChanged and
        // currentItemChanged and feed the model's own update back to it.
        const QSignalBlocker block(treeList);
        // the same nodes: only the texts change
        std::vector<BudgetTreeNode*> nodes;
        vm.Tree->ForEach([&](BudgetTreeNode& n) { nodes.push_back(&n); });
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(treeList); *it; ++it) items.push_back(*it);
        // Compares addresses in sequence, with the items in depth-first order. Equal counts are
        // not enough: 12 nodes against 12 items with one node replaced still forces a rebuild.
        bool same = nodes.size() == items.size();
        for (size_t i = 0; same && i < nodes.size(); ++i) same = nodeOf(items[i]) == nodes[i];
        auto fill = [](QTreeWidgetItem* it, const BudgetTreeNode& n) {
            for (int c = 0; c < TreeCell::Count; ++c) it->setText(c, n.cell(c));
        };
        // Updating in place keeps expansion, selection and scroll position. This path returns
        // early, so TreeFocus is applied only after a rebuild.
        if (same) {
            for (size_t i = 0; i < nodes.size(); ++i) fill(items[i], *nodes[i]);
            return;
        }
        treeList->clear();
        QTreeWidgetItem* focus = nullptr;
        // A std::function, because the lambda has to call itself for the children. Each item is
        // created under its parent or the tree, which then owns it.
        std::function<void(BudgetTreeNode&, QTreeWidgetItem*)> add = [&](BudgetTreeNode& n, QTreeWidgetItem* parent) {
            auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treeList);
            it->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&n)));
            it->setFlags(it->flags() | Qt::ItemIsEditable);
            fill(it, n);
            if (&n == vm.TreeFocus) focus = it;
            for (auto& c : n.children) add(*c, it);
        };
        for (auto& n : vm.Tree->Top) add(*n, nullptr);
        // New items start collapsed, so the check box state has to be applied again after a
        // rebuild.
        if (vm.Controls.checked(QStringLiteral("CheckBox2"))) treeList->expandAll();
        if (focus) {
            treeList->setCurrentItem(focus);
            treeList->scrollToItem(focus);
        }
    };
    // Index 0 is the project tree, which keeps its width when the window grows; the pager and the
    // budget tree take the extra space, whichever of them is shown.
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    split->setSizes({180, 900, 900});
    body->addWidget(split, 1);
    body->addWidget(BuildPanel(QStringLiteral("pnlQuery"), this));
    // the two drop-down buttons
    if (auto* b = qobject_cast<QPushButton*>(Widget(QStringLiteral("btnImport")))) b->setMenu(BuildMenu(QStringLiteral("AdvPMDRSJ"), this));
    // the typed search texts are kept for the next time
    if (auto* b = qobject_cast<QPushButton*>(Widget(QStringLiteral("Btnbtn1"))))
        connect(b, &QPushButton::clicked, this, [this] { core::SaveComboHistory(this); });
    if (auto* b = qobject_cast<QPushButton*>(Widget(QStringLiteral("btnOper")))) b->setMenu(BuildMenu(QStringLiteral("advMenuOper"), this));
    // "全部展开树"
    if (auto* box = qobject_cast<QCheckBox*>(Widget(QStringLiteral("CheckBox2"))))
        connect(box, &QCheckBox::toggled, treeList, [treeList](bool on) {
            if (on) treeList->expandAll();
            else treeList->collapseAll();
        });
}

// A window can be shown many times, but the history is loaded on the first show only; a reload
// would replace what the user has typed since.
void TFrmDRHYQDJJ::showEvent(QShowEvent* e) {
    AncestorWindow::showEvent(e);
    if (historyLoaded_) return;
    historyLoaded_ = true;
    core::LoadComboHistory(this);
    for (const char* name : {"EasyID", "edt2", "cbbdw"})
        if (auto* box = qobject_cast<QComboBox*>(Widget(QString::fromLatin1(name)))) {
            // Copies the combo's entries, history included, into the model's control state so that
            // both hold the same list. Clearing first prevents duplicates, since the box already
            // contains the full list.
            framework::ControlState& c = Model().Controls[QString::fromLatin1(name)];
            c.items.clear();
            for (int i = 0; i < box->count(); ++i) c.items << box->itemText(i);
        }
}

}  // namespace veltrane::boq
