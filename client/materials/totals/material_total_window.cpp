#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/plan_windows.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace veltrane::materials {

using framework::PickTree;

MaterialTotalWindow::MaterialTotalWindow(QWidget* parent) : AncestorWindow(std::make_unique<TFrmMaterialTotal>(), parent, false) {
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
                         {{QStringLiteral("ProjName"), QStringLiteral("项目名称")}, {QStringLiteral("ProjID"), QStringLiteral("项目编号")}}, false);
    auto* right = new QSplitter(Qt::Vertical, split);
    materials_ = new PickTree(right);
    materials_->setObjectName(QStringLiteral("dxDBTreeList1"));
    materials_->setSource(&r.CdsMaster, QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(),
                          {{QStringLiteral("RecNO"), QStringLiteral("序号")},
                           {QStringLiteral("IsAudi"), QStringLiteral("审核")},
                           {QStringLiteral("MaterialID"), QStringLiteral("材料编号")},
                           {QStringLiteral("sName"), QStringLiteral("名称")},
                           {QStringLiteral("TheType"), QStringLiteral("规格型号")},
                           {QStringLiteral("TheUnit"), QStringLiteral("单位")},
                           {QStringLiteral("EasyID"), QStringLiteral("记 忆 码")},
                           {QStringLiteral("ProjID"), QStringLiteral("项目编号")},
                           {QStringLiteral("ysl"), QStringLiteral("预算量")},
                           {QStringLiteral("ysj"), QStringLiteral("预算价")},
                           {QStringLiteral("yse"), QStringLiteral("预算金额")},
                           {QStringLiteral("jeCZ"), QStringLiteral("金额差")},
                           {QStringLiteral("sjl"), QStringLiteral("校验量")},
                           {QStringLiteral("jycz"), QStringLiteral("差值")},
                           {QStringLiteral("rkl"), QStringLiteral("入库量")}},
                          false);
    if (framework::ControlState* grid = r.Controls.find(QStringLiteral("DBGridEhEx1"))) right->addWidget(BuildControl(*grid, right));
    split->setStretchFactor(1, 3);
    body->addWidget(split, 1);
    observers_.emplace_back(&r.Projects, FollowDataSet(projects_, r.Projects, syncingProjects_, [this] {
                                Run([this] {
                                    TFrmMaterialTotal& f = Rules();
                                    f.ProjectClick(f.Projects.fieldByName(QStringLiteral("ComID")).asString(),
                                                   f.Projects.fieldByName(QStringLiteral("ProjID")).asString());
                                });
                            }));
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
