/*
 * Builds the picking windows in which the user ticks rows from a checkable tree, with a project
 * tree at the left to switch the project. A derived constructor creates the model, hands it to the
 * base class, then calls Build() and ReloadTree(). The concrete model type decides whether the
 * rows appear as a flat list with an edit grid below or as a parent-child tree with an extra
 * panel. Tree clicks move the record of the shared SubProjName dataset before any model handler
 * runs, so tree and model work on the same row.
 */
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/boq/subproj.h"

#include "../common/projecttree.h"
#include "../grid/gridcolumns.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace veltrane::boq {

using framework::PickTree;

namespace {

// Pairs of dataset field and caption, in display order. TFrmSubProjQD reuses the list for its grid
// titles, so a caption changed here changes in both places. RecNO has to stay first, because the
// click handler treats column 0 as the tick column.
std::vector<PickTree::Column> itemColumns() {
    return {{QStringLiteral("RecNO"), QStringLiteral("选择/序号")},     {QStringLiteral("IsAudi"), QStringLiteral("审核")},
            {QStringLiteral("ProjName"), QStringLiteral("单位工程")},   {QStringLiteral("SubProjID"), QStringLiteral("分部分项编号")},
            {QStringLiteral("MaterialID"), QStringLiteral("材料编号")}, {QStringLiteral("sName"), QStringLiteral("分部分项或材料名称")},
            {QStringLiteral("TheType"), QStringLiteral("规格型号")},    {QStringLiteral("TheUnit"), QStringLiteral("计量单位")},
            {QStringLiteral("kzl"), QStringLiteral("工程量")},          {QStringLiteral("TencDate"), QStringLiteral("租期")},
            {QStringLiteral("kzj"), QStringLiteral("单价（元）")},      {QStringLiteral("kze"), QStringLiteral("合价（元）")},
            {QStringLiteral("jsType"), QStringLiteral("类别")},         {QStringLiteral("CostID"), QStringLiteral("科目")},
            {QStringLiteral("machid"), QStringLiteral("内部编码")}};
}

std::vector<PickTree::Column> quotaColumns() {
    std::vector<PickTree::Column> c = {
        {QStringLiteral("RecNO"), QStringLiteral("选择/序号")},     {QStringLiteral("IsAdd"), QStringLiteral("变更")},
        {QStringLiteral("IsAudi"), QStringLiteral("审核")},         {QStringLiteral("SubProjID"), QStringLiteral("自动编号")},
        {QStringLiteral("StandardNO"), QStringLiteral("清单定额")}, {QStringLiteral("SubProjName"), QStringLiteral("分部分项名称")},
        {QStringLiteral("TheUnit"), QStringLiteral("单位")},        {QStringLiteral("ProjID"), QStringLiteral("工程编号")},
        {QStringLiteral("ysl"), QStringLiteral("工程量")},          {QStringLiteral("wcl"), QStringLiteral("已收方")},
        {QStringLiteral("syl"), QStringLiteral("剩余量")},          {QStringLiteral("ysj"), QStringLiteral("预算价")},
        {QStringLiteral("yse"), QStringLiteral("预算金额")}};
    // Field names are plain ASCII and go through fromLatin1, but the captions are Chinese and need
    // fromUtf8; decoding them as Latin-1 would garble the headings.
    const char* const more[][2] = {{"rgdj", "人工价"},  {"cldj", "材料价"}, {"jxdj", "机械价"}, {"zhdj", "综合价"},
                                   {"declj", "辅材价"}, {"rgf", "人工费"},  {"clf", "材料费"},  {"jxf", "机械费"},
                                   {"zhf", "综合费"},   {"IsCS", "措"},     {"IsCC", "拆"}};
    for (const auto& m : more) c.push_back({QString::fromLatin1(m[0]), QString::fromUtf8(m[1])});
    return c;
}

}  // namespace

SubProjWindow::SubProjWindow(std::unique_ptr<SubProjModelBase> model, QWidget* parent) : AncestorWindow(std::move(model), parent, false) {}

void SubProjWindow::BuildBody(QVBoxLayout* body) {
    SubProjModelBase& m = Base();
    body->addWidget(BuildPanel(QStringLiteral("pnlQuery"), this));
    auto* split = new QSplitter(Qt::Horizontal, this);
    BuildProjectTree(split, QStringLiteral("dxDBTreeList2"), m.Ctx(), m.OwnProjID,
                     [this](const QString& com, const QString& proj) { Run([&] { Base().SwitchProject(com, proj); }); });
    auto* right = new QSplitter(Qt::Vertical, split);
    tree_ = new PickTree(right);
    tree_->setObjectName(QStringLiteral("dxDBTreeList1"));
    // The flag is settled once from the model's concrete type and then picks key, parent field and
    // columns together. A model that is not a SubProjItemsModel gets the quota layout.
    const bool items = dynamic_cast<SubProjItemsModel*>(&m) != nullptr;
    // the cost plan items are a flat list; the enterprise-quota rows a tree by code and parent
    tree_->setSource(&m.SubProjName, items ? QStringLiteral("AID") : QStringLiteral("SubProjID"),
                     items ? QString() : QStringLiteral("ParentID"), QString(), items ? itemColumns() : quotaColumns(), true);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        // rowOf counts from 0 and record numbers from 1, so row 0 becomes record 1. A negative row
        // leaves the record where it is. The record moves and the tick changes first, so
        // RowChanged meets both in their new state.
        const int row = tree_->rowOf(item);
        if (row >= 0 && Base().SubProjName.active()) Base().SubProjName.setRecNo(row + 1);
        if (column == 0) tree_->toggleCheck(item);
        if (auto* q = dynamic_cast<SubProjQuotaModel*>(&Base())) {
            Run([&] { q->RowChanged(); });
        }
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { NodeDoubleClicked(); });
    if (items) {
        // the rows are edited in the grid below the tree
        framework::ControlState& g = m.Controls.has(QStringLiteral("DBGridEhEx1"))
                                         ? m.Controls[QStringLiteral("DBGridEhEx1")]
                                         : m.Controls.add(QStringLiteral("DBGridEhEx1"), framework::ControlKind::Grid, QString());
        // Grid and tree share the one dataset, and it is set before BuildGrid receives the control
        // state.
        g.dataSet = &m.SubProjName;
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(BuildGrid(g, right));
        // the unit and the kind are chosen from their lists
        if (grid) {
            // a value not in the list may still be typed
            using Entry = framework::TDBGridEhEx::PickListEntry;
            grid->setColumnPickList(QStringLiteral("TheUnit"),
                                    {QStringLiteral("M3"), QStringLiteral("M2"), QStringLiteral("M"), QStringLiteral("t"),
                                     QStringLiteral("工日"), QStringLiteral("个")},
                                    Entry::ValuesOrTyped);
            grid->setColumnPickList(QStringLiteral("jsType"),
                                    {QStringLiteral("人工"), QStringLiteral("分包"), QStringLiteral("材料"), QStringLiteral("辅材")},
                                    Entry::ValuesOrTyped);
        }
    }
    // Runs before the splitter joins the layout, so a panel added by an override lies between the
    // query panel and the splitter.
    buildExtra(body);
    // Pane 1, the right one, takes the extra width when the window grows; the project tree starts
    // at 180 against 900.
    split->setStretchFactor(1, 1);
    split->setSizes({180, 900});
    body->addWidget(split, 1);
    if (auto* box = qobject_cast<QCheckBox*>(Widget(QStringLiteral("CheckBox2"))))
        connect(box, &QCheckBox::toggled, tree_, [this](bool on) {
            if (on) tree_->expandAll();
            else tree_->collapseAll();
        });
    // The model calls back through this hook, which keeps it free of any knowledge of the tree
    // widget.
    m.Queried = [this] { ReloadTree(); };
    // The activated signal comes only from a choice by the user, so setting the combo box in code
    // does not start a query.
    if (auto* kind = qobject_cast<QComboBox*>(Widget(QStringLiteral("ComboBox1"))))
        connect(kind, &QComboBox::activated, this, [this] { Run([&] { Base().Query(); }); });
}

// The expand state is applied again after every reload, taken from the model's control state for
// CheckBox2 and not from the widget. Without a tree there is nothing to do.
void SubProjWindow::ReloadTree() {
    if (!tree_) return;
    tree_->reload();
    if (Base().Controls.checked(QStringLiteral("CheckBox2"))) tree_->expandAll();
    else tree_->collapseAll();
}

// A double click ticks the node, moves the dataset to its row and then confirms through
// btnOKClick. Quota windows always confirm; the others do so only outside directory mode, where
// the double click merely ticks.
void SubProjWindow::NodeDoubleClicked() {
    if (!tree_ || !tree_->currentItem()) return;
    tree_->tickCurrent();
    const int row = tree_->rowOf(tree_->currentItem());
    SubProjModelBase& m = Base();
    if (row >= 0 && m.SubProjName.active()) m.SubProjName.setRecNo(row + 1);
    if (auto* q = dynamic_cast<SubProjQuotaModel*>(&m)) {
        // Must be set before btnOKClick, so the handler can see that the focused row was ticked by
        // this double click.
        q->FocusedTicked = true;
        Run([&] { q->btnOKClick(); });
        return;
    }
    if (!m.DirectoryMode()) Run([&] { m.btnOKClick(); });
}

// The result is reset to 0 before each showing, otherwise a window shown twice could return the
// answer of its first run.
int SubProjWindow::ShowModal() {
    ReloadTree();
    Form().ModalResult = 0;
    core::ExecModal(this);
    return Form().ModalResult;
}

// An empty name means the main rows. BG001 exists only in the quota model; other names give null,
// which callers must check. The datasets stay owned by the model.
dataset::ClientDataSet* SubProjWindow::DataSet(const QString& name) {
    if (name.isEmpty()) return &Base().SubProjName;
    if (auto* q = dynamic_cast<SubProjQuotaModel*>(&Base()); q && name == QLatin1String("BG001")) return &q->BG001;
    return nullptr;
}

std::vector<framework::PickNode> SubProjWindow::Nodes() const { return tree_ ? tree_->nodes() : std::vector<framework::PickNode>{}; }

void SubProjWindow::SetValue(const QString& name, const QVariant& value) {
    if (name == QLatin1String("ProjID")) {
        // the sheet's unit project becomes the window's own
        Base().OwnProjID = value.toString();
    }
}

// Only "Query" is handled, and other operation names are ignored. The qualified call selects the
// base class's Run, which takes a callable.
void SubProjWindow::Run(const QString& operation, const QString&) {
    if (operation == QLatin1String("Query")) {
        AncestorWindow::Run([&] { Base().Query(); });
    }
}

TFrmSubProjQD::TFrmSubProjQD(const framework::AncestorEnvironment& env, QWidget* parent, SubProjHooks hooks)
    : SubProjWindow(
          [&] {
              // The model has to exist before the base constructor runs, hence the lambda. Hooks
              // replace the model's own only if windowOpen is set, and they are moved from, so the
              // constructor body must not use them.
              auto m = std::make_unique<SubProjItemsModel>(env);
              if (hooks.windowOpen) m->Hooks = std::move(hooks);
              return m;
          }(),
          parent) {
    setObjectName(QStringLiteral("FrmSubProjQD"));
    // Registered before Build(), so that BuildBody finds this visible entry and does not add a
    // second one.
    Model().Controls.add(QStringLiteral("DBGridEhEx1"), framework::ControlKind::Grid, QString()).visible = true;
    Build();
    // the grid shows the items with the tree's titles
    framework::FieldTitles titles;
    for (const PickTree::Column& c : itemColumns()) titles.emplace_back(c.field, c.caption);
    framework::KeepFieldTitles(Model().SubProjName, std::move(titles), true);
    ReloadTree();
    resize(1000, 640);
}

TFrmSubProjQYDE::TFrmSubProjQYDE(const framework::AncestorEnvironment& env, QWidget* parent, SubProjHooks hooks)
    : SubProjWindow(
          [&] {
              auto m = std::make_unique<SubProjQuotaModel>(env);
              if (hooks.windowOpen) m->Hooks = std::move(hooks);
              return m;
          }(),
          parent) {
    setObjectName(QStringLiteral("FrmSubProjQYDE"));
    // Called from this constructor and not from the base one, because a virtual call made during
    // base construction would not reach the buildExtra override.
    Build();
    ReloadTree();
    resize(1000, 640);
}

void TFrmSubProjQYDE::buildExtra(QVBoxLayout* body) {
    SubProjQuotaModel& m = Model();
    QWidget* panel = BuildPanel(QStringLiteral("Panel1"), this);
    body->addWidget(panel);
    if (auto* grid = qobject_cast<framework::TDBGridEhEx*>(Widget(QStringLiteral("DBGridEhEx1")))) {
        // A single footer row: a fixed label under BillNO and the sum of the column under
        // TotalMoney.
        grid->setFooterRowCount(1);
        grid->setColumnFooter(QStringLiteral("BillNO"), {framework::FooterValueType::StaticText, QStringLiteral("合  计")});
        grid->setColumnFooter(QStringLiteral("TotalMoney"), {framework::FooterValueType::Sum, QString()});
        OrderGridColumns(grid, SubProjQuotaModel::BillColumns());
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] { AncestorWindow::Run([&] { Model().BGDoubleClick(); }); });
    }
    // Other event kinds are ignored; only a move to another bill calls BGRowChanged. The observer
    // is attached even if no grid was found above.
    m.BG001.addObserver([this](const dataset::DataEvent& e) {
        if (e.kind == dataset::DataEvent::CurrentChanged) Model().BGRowChanged();
    });
}

}  // namespace veltrane::boq
