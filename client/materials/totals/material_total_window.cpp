/*
 * Builds a window with a project tree on the left and, on the right, a material tree above a grid.
 * The rules object returned by Rules() holds the datasets, and the trees display them directly.
 * Landing on a project passes its ids to the rules' ProjectClick, while double-clicking a material
 * calls RowDblClick.
 */
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/plan_windows.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace veltrane::materials {

using framework::PickTree;

MaterialTotalWindow::MaterialTotalWindow(const framework::AncestorEnvironment& env, QWidget* parent)
    : AncestorWindow(std::make_unique<TFrmMaterialTotal>(env), parent, false) {
    setObjectName(QStringLiteral("FrmMaterialTotal"));
    Build();
    setWindowTitle(QStringLiteral("材料总表"));
}

void MaterialTotalWindow::BuildBody(QVBoxLayout* body) {
    TFrmMaterialTotal& r = Rules();
    body->addWidget(BuildPanel(QStringLiteral("pnlQuery"), this));
    auto* split = new QSplitter(this);
    projects_ = new PickTree(split);
    projects_->setObjectName(QStringLiteral("dxDBTreeList2"));
    projects_->setToolTip(QStringLiteral("快速切换项目下单位工程"));
    projects_->setSource(&r.Projects, QStringLiteral("ProjID"), QStringLiteral("ParentID"), QString(),
                         {{QStringLiteral("ProjName"), QStringLiteral("项目名称")}, {QStringLiteral("ProjID"), QStringLiteral("项目编号")}},
                         false);
    // A QSplitter takes in a child when it is constructed with it as parent, so creation order
    // sets the layout: projects_ is index 0 and this one index 1, which setStretchFactor below
    // relies on.
    auto* right = new QSplitter(Qt::Vertical, split);
    materials_ = new PickTree(right);
    materials_->setObjectName(QStringLiteral("dxDBTreeList1"));
    std::vector<PickTree::Column> columns;
    QStringList order;
    // One pass fills both lists, so the tree and the grid cannot drift apart; order stays usable
    // after columns is moved away.
    for (const auto& [field, title] : TFrmMaterialTotal::ListColumns()) {
        columns.push_back({field, title});
        order << field;
    }
    materials_->setSource(&r.CdsMaster, QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(), std::move(columns), false);
    // the grid below shows the same columns in the same order
    if (framework::ControlState* grid = r.Controls.find(QStringLiteral("DBGridEhEx1"))) {
        auto* view = qobject_cast<framework::TDBGridEhEx*>(BuildControl(*grid, right));
        right->addWidget(view);
        framework::KeepGridColumnOrder(view, order);
    }
    split->setStretchFactor(1, 3);
    body->addWidget(split, 1);
    // The ids are read when the callback runs, so they come from the record current at that
    // moment.
    observers_.emplace_back(&r.Projects, FollowDataSet(projects_, r.Projects, syncingProjects_, [this] {
        Run([this] {
            TFrmMaterialTotal& f = Rules();
            f.ProjectClick(f.Projects.fieldByName(QStringLiteral("ComID")).asString(),
                           f.Projects.fieldByName(QStringLiteral("ProjID")).asString());
        });
    }));
    // The empty callback means that moving through the materials triggers no rule; only a double
    // click does.
    observers_.emplace_back(&r.CdsMaster, FollowDataSet(materials_, r.CdsMaster, syncingMaterials_, {}));
    connect(materials_, &QTreeWidget::itemDoubleClicked, this, [this] { Run([this] { Rules().RowDblClick(); }); });
    r.Controls[QStringLiteral("btnExpand")].onClick = [this] {
        static bool expanded = false;
        expanded = !expanded;
        if (expanded) materials_->expandAll();
        else materials_->collapseAll();
    };
    projects_->expandAll();
}

}  // namespace veltrane::materials
