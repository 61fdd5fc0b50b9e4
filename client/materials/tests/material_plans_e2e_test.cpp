// The material plan, purchase request and material total windows against the real stand-in
// server, opened from their menu actions in a logged-in client: the plan is queried, edited,
// saved, audited and given a new version; a category request is saved audited and its line found
// in the plan list; a plain request is found through the request list and the line report and
// opened on its head; the totals add, merge and transfer.
// VELTRANE_SHOT_DIR names a folder for a picture of the plan window (tools/screenshot-materials.sh).

#include "materials_e2e_support.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/plan_windows.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/stock_request.h"

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidgetItemIterator>

using namespace veltrane;
using namespace veltrane::materials;
using veltrane::materials::test::Client;
using veltrane::materials::test::settle;

namespace {

// The client with the plan and request templates the build put beside the program.
struct PlanClient : Client {
    PlanClient() {
        const QDir from(QCoreApplication::applicationDirPath() + QStringLiteral("/FormList"));
        QDir(dir.path()).mkpath(QStringLiteral("FormList"));
        for (const QString& name : from.entryList({QStringLiteral("*.cll")}, QDir::Files))
            QFile::copy(from.filePath(name), dir.filePath(QStringLiteral("FormList/") + name));
    }
};

// Writes a cell of a record row as the user's typing does, the row marked changed.
void typeCell(framework::SheetBinder& b, const char* name, int row, const QVariant& v, bool number) {
    b.SetColumnCell(QString::fromLatin1(name), v, number ? 1 : 0, row);
    b.MarkRowChanged(row);
}

TEST(MaterialPlansE2E, ThePlanIsQueriedEditedSavedAuditedAndRenewed) {
    PlanClient c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().IsAZ = true;
    c.run("actMaterialPlan");
    auto* w = qobject_cast<MaterialPlanWindow*>(core::FormRef(QStringLiteral("TFrmMaterialPlan")).data());
    ASSERT_NE(w, nullptr);
    w->resize(1200, 760);
    TFrmMaterialPlan& r = w->Rules();
    if (r.CdsMaster.isEmpty()) r.btnQryExClick();
    ASSERT_EQ(r.Controls.text(QStringLiteral("Edit1")), QStringLiteral("2"));
    ASSERT_EQ(r.CdsMaster.recordCount(), 2);
    w->Tabs()->setCurrentIndex(3);  // the auxiliary materials: one audited line, tie wire
    settle();
    ASSERT_EQ(r.TabIndex, 3);
    w->Tabs()->setCurrentIndex(1);
    settle();
    if (const QByteArray shots = qgetenv("VELTRANE_SHOT_DIR"); !shots.isEmpty()) {
        w->show();
        settle();
        w->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("materials-plan.png")));
    }
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    // a control target set after the plan was made, picked through the material button into a free
    // row: the tab's targets are offered, the double-clicked one fills the row with its figures
    core::RemoteExecSql(QStringLiteral(
        "insert into Ctl0011 (MachID, ComID, ProjID, CostID, JSType, MaterialID, ResID, EasyID, sName, TheType, TheUnit, zldj, "
        "kzl, kzj, kze, sjl, cgxj, cllb, IsKZ, DataLevel, Isaudi1, isaudi2, rkl, tsl, ParentID, isfl, IsAudi) values "
        "('CTL-E2E', '01', '01001G', '002', '材料', '0201002', 'C0201002', 'SPHNT', '商品混凝土', 'C35', 'm3', '', "
        "2500, 475, 1187500, 0, 478, '招标定价', 1, 0, 1, 1, 0, 0, '', 0, 1)"));
    int freeRow = 0;
    for (int rr = b.FieldRow + 1; rr <= b.LastRecordRow && !freeRow; ++rr)
        if (b.GetColumnCellText(QStringLiteral("N_MaterialID"), rr).isEmpty()) freeRow = rr;
    ASSERT_EQ(freeRow, b.FieldRow + 3);  // the row after the version's two lines
    const int nameCol = b.NameColumn(QStringLiteral("N_MaterialName"));
    b.CellEx().moveToCell(nameCol, freeRow);
    QString pickedId;
    double pickedKzl = -1;
    int offered = 0;
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<framework::TFrmPickCtlMaterial*>(c.env.context.PickWindows().Open(QStringLiteral("TFrmPickCtlMaterial")));
        if (!dlg) return;
        dlg->BtnQryClick();
        dataset::ClientDataSet& targets = *dlg->DataSet();
        offered = targets.recordCount();
        // the first target leaf whose material the plan does not hold yet
        framework::PickTree* tree = dlg->DBGrid1;
        tree->expandAll();
        for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it && pickedId.isEmpty(); ++it) {
            const QString id = (*it)->text(1);
            if (id.isEmpty() || !targets.locate(QStringLiteral("MaterialID"), id) ||
                c.count(QStringLiteral("select count(*) from Plan002 where cllb='合同材料' and PlanID=2 and MaterialID='%1'").arg(id)) != 0)
                continue;
            pickedId = id;
            pickedKzl = targets.fieldByName(QStringLiteral("kzl")).asFloat();
            tree->setCurrentItem(*it);
        }
        if (pickedId.isEmpty()) {
            dlg->CancelBtnClick();
            return;
        }
        dlg->DBGrid1DblClick();
    });
    emit b.CellEx().OnButtonCellClicked(nameCol, freeRow);
    settle();
    // the two classes of the tab (招标定价, 大宗控价) and their three targets: concrete C30, wire rod
    // and the C35 set here
    ASSERT_EQ(offered, 5);
    ASSERT_FALSE(pickedId.isEmpty()) << "no target of the tab outside the plan";
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_MaterialID"), freeRow), pickedId);
    EXPECT_FALSE(b.GetColumnCellText(QStringLiteral("N_MaterialName"), freeRow).isEmpty());
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_kzl")), freeRow, 0), pickedKzl);
    typeCell(b, "N_xyl", freeRow, 1, true);
    typeCell(b, "N_zjxyl", freeRow, 1, true);
    // the first line's requirement typed in and saved
    const int row = b.FieldRow + 1;
    const QString id = b.GetColumnCellText(QStringLiteral("N_MaterialID"), row);
    ASSERT_FALSE(id.isEmpty());
    typeCell(b, "N_xyl", row, 6500, true);
    typeCell(b, "N_zjxyl", row, 0, true);
    try {
        r.BtnApplyClick();
    } catch (const core::SilentAbort&) {
        ADD_FAILURE() << "refused: " << c.lastText().toStdString();
        return;
    }
    settle();
    EXPECT_EQ(
        c.count(QStringLiteral("select count(*) from Plan002 where cllb='合同材料' and PlanID=2 and MaterialID='%1' and xyl=6500").arg(id)),
        1)
        << c.lastText().toStdString();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Plan002 where cllb='合同材料' and PlanID=2 and MaterialID='%1'").arg(pickedId)),
              1);
    const int lines = c.count(QStringLiteral("select count(*) from Plan002 where cllb='合同材料' and PlanID=2"));
    // audited, then a new version
    r.btnAudiClick();
    r.BtnApplyClick();
    settle();
    EXPECT_EQ(
        c.count(QStringLiteral("select count(*) from Plan002 where cllb='合同材料' and PlanID=2 and isnull(IsAudi,0)=0 and DataLevel=0")),
        0);
    r.NewPlanClick();
    settle();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Plan002 where cllb='合同材料' and PlanID=3")), lines);
    EXPECT_EQ(r.Controls.text(QStringLiteral("Edit1")), QStringLiteral("3"));
    delete w;
    core::GVar().IsAZ = false;
}

TEST(MaterialPlansE2E, ACategoryRequestIsSavedAuditedAndListed) {
    PlanClient c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().IsAZ = true;
    core::GVar().MaterialRequestID.clear();
    c.modal.push_back([&](QWidget* shown) {
        auto* w = qobject_cast<framework::SheetFormWindow*>(shown);
        ASSERT_NE(w, nullptr);
        auto* r = dynamic_cast<TFrmStockRequestEx*>(&w->SheetForm());
        ASSERT_NE(r, nullptr);
        r->BtnInsertClick();
        framework::SheetBinder& b = r->Sheet();
        b.SetNamedCell(QStringLiteral("M_JSYear"), 2024);
        b.SetNamedCell(QStringLiteral("M_JSMonth"), 6);
        b.SetNamedCell(QStringLiteral("M_JSDate"), QStringLiteral("2024-06-03"));
        b.SetNamedCell(QStringLiteral("M_RequestMan"), QStringLiteral("李明"));
        b.LocateRecordEnd();
        const int row = b.FieldRow + 1;
        // the line picked from the plan: its concrete of the latest version (control 9800, this time 1000)
        framework::PickWindow* plan = c.env.context.PickWindows().Open(QStringLiteral("TFrmPickCtlMaterialPlan"));
        ASSERT_NE(plan, nullptr);
        plan->SetValue(QStringLiteral("Page"), QStringLiteral("1"));
        plan->Run(QStringLiteral("QueryPlanPage"), QStringLiteral("0201001"));
        ASSERT_TRUE(plan->DataSet()->locate(QStringLiteral("MaterialID"), QStringLiteral("0201001")));
        auto* dlg = dynamic_cast<framework::TFrmPickCtlMaterialPlan*>(plan);
        ASSERT_NE(dlg, nullptr);
        b.CellEx().moveToCell(b.NameColumn(QStringLiteral("N_MaterialName")), row);
        QTimer::singleShot(0, dlg, [dlg] {
            // the user's double click on the concrete of version 2
            framework::PickTree* tree = dlg->DBGrid1;
            tree->expandAll();
            const auto items = tree->findItems(QStringLiteral("0201001"), Qt::MatchExactly | Qt::MatchRecursive, 1);
            if (!items.isEmpty()) tree->setCurrentItem(items.first());
            dlg->DBGrid1DblClick();
        });
        ASSERT_TRUE(r->PickPlanMaterial());
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_MaterialID"), row), QStringLiteral("0201001"));
        EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_kzl")), row, 0), 9800);
        EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_sjl")), row, 0), 1000);  // the line's own quantity
        typeCell(b, "N_xyl", row, 300, true);
        typeCell(b, "N_zjxyl", row, 300, true);
        typeCell(b, "N_jhj", row, 495, true);
        b.SetNamedCell(QStringLiteral("M_IsAudi"), 1);
        r->BtnApplyClick();
        settle();
        EXPECT_EQ(r->LastSave, framework::TFrmAncestorExCellMDEx::SaveResult::Saved) << c.lastText().toStdString();
        if (!r->StockRequest.isEmpty() && !r->StockRequest.fieldByName(QStringLiteral("IsAudi")).asBoolean()) {
            r->StockRequest.edit();
            r->StockRequest.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
            r->StockRequest.post();
            r->BtnApplyClick();
            settle();
        }
    });
    c.run("Acthtcljh");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from st001 where cllb='合同材料' and JSMonth=6 and IsAudi=1")), 1);
    EXPECT_EQ(
        c.count(QStringLiteral("select count(*) from Plan002 a, st001 b where a.MachID=b.MachID and b.JSMonth=6 and a.MaterialID='0201001' "
                               "and a.cllb='合同材料' and a.xyl=300")),
        1);
    // the request's line in the plan list, page by page
    TFrmPlanList list(c.env);
    list.FormCreate();
    list.Controls.setText(QStringLiteral("edt1"), QStringLiteral("合同材料"));
    list.Controls.setText(QStringLiteral("edt2"), QStringLiteral("0201001"));
    list.Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("2"));
    list.btnQryExClick();
    const int lines = c.count(QStringLiteral("select count(*) from Plan002 where cllb='合同材料' and MaterialID='0201001'"));
    EXPECT_EQ(list.TotalRecordCount, lines);
    EXPECT_EQ(list.CdsMaster.recordCount(), 2);
    list.Controls.setText(QStringLiteral("EdtPage"), QString::number((lines + 1) / 2));
    list.btnQryExClick();
    bool found = false;
    for (list.CdsMaster.first(); !list.CdsMaster.eof(); list.CdsMaster.next())
        found = found || list.CdsMaster.fieldByName(QStringLiteral("xyl")).asFloat() == 300;
    EXPECT_TRUE(found);  // the request's line, on the last page (the newest row)
    core::GVar().IsAZ = false;
}

TEST(MaterialPlansE2E, APlainRequestIsFoundThroughTheListsAndOpenedOnItsHead) {
    PlanClient c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().IsAZ = false;
    c.run("actStockRequestList");
    auto* listWindow = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmStockRequestList")).data());
    ASSERT_NE(listWindow, nullptr);
    auto& list = listWindow->FormAs<TFrmStockRequestList>();
    list.Controls.setText(QStringLiteral("edtBillNo"), QStringLiteral("1302"));
    list.btnQryExClick();
    ASSERT_EQ(list.TotalRecordCount, 1);
    // the heads under their titles; the request's key is no column, it stays in the rows to open the request by
    auto* grid = listWindow->findChild<framework::TDBGridEhEx*>(QStringLiteral("DBGEHMaster"));
    ASSERT_NE(grid, nullptr);
    QStringList shown;
    for (int col = 0; col < grid->gridColumnCount(); ++col)  // in the order shown
        if (grid->gridColumnVisible(col)) shown << grid->gridColumnTitle(col);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("公司编号"), QStringLiteral("工程编号"), QStringLiteral("项目名称"), QStringLiteral("年"),
                                  QStringLiteral("月"), QStringLiteral("锁定"), QStringLiteral("日期"), QStringLiteral("计划编号"),
                                  QStringLiteral("审核"), QStringLiteral("操作员"), QStringLiteral("操作日期"), QStringLiteral("说明"),
                                  QStringLiteral("项目负责人"), QStringLiteral("申请人"), QStringLiteral("序号")}));
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 1);
    EXPECT_NE(list.CdsMaster.findField(QStringLiteral("MachID")), nullptr);
    const QString key = core::GVar().MaterialRequestID;
    EXPECT_EQ(key, QStringLiteral("{5A0C1301-0000-4000-8000-000000000002}"));
    QString opened;
    c.modal.push_back([&](QWidget* shown) {
        auto* w = qobject_cast<framework::SheetFormWindow*>(shown);
        ASSERT_NE(w, nullptr);
        auto* r = dynamic_cast<TFrmStockRequest*>(&w->SheetForm());
        ASSERT_NE(r, nullptr);
        opened = r->StockRequest.fieldByName(QStringLiteral("BillNO")).asString();
        EXPECT_EQ(r->Lines.recordCount(), 2);
    });
    list.DBGEHMasterDblClick();
    settle();
    EXPECT_EQ(opened, QStringLiteral("NO.1302"));
    delete listWindow;
    // the line report opens the same request and clears the key
    c.run("actcljhmx");
    auto* report = qobject_cast<framework::SheetFormWindow*>(core::FormRef(QStringLiteral("TFrmQryMaterialDetail")).data());
    ASSERT_NE(report, nullptr);
    auto& rules = dynamic_cast<TFrmQryMaterialDetail&>(report->SheetForm());
    rules.Controls.setText(QStringLiteral("edtBillNo"), QStringLiteral("1302"));
    rules.btnQryExClick();
    EXPECT_EQ(rules.CdsMaster.recordCount(), 2);
    opened.clear();
    c.modal.push_back([&](QWidget* shown) {
        auto* w = qobject_cast<framework::SheetFormWindow*>(shown);
        ASSERT_NE(w, nullptr);
        opened = dynamic_cast<TFrmStockRequest&>(w->SheetForm()).StockRequest.fieldByName(QStringLiteral("BillNO")).asString();
    });
    framework::SheetBinder& b = rules.Sheet();
    b.LocateRecordEnd();
    rules.ShowRequest(b.FieldRow + 1);
    settle();
    EXPECT_EQ(opened, QStringLiteral("NO.1302"));
    EXPECT_TRUE(core::GVar().MaterialRequestID.isEmpty());
    delete report;
}

TEST(MaterialPlansE2E, TheTotalsAddMergeAndTransfer) {
    PlanClient c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().IsAZ = true;
    c.modal.push_back([&](QWidget* shown) {
        auto* w = qobject_cast<MaterialTotalWindow*>(shown);
        ASSERT_NE(w, nullptr);
        TFrmMaterialTotal& r = w->Rules();
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("07")));
        r.BtnInsertClick();
        r.BtnApplyClick();
        settle();
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("0501001")));
        r.MergeClick();
        r.TransferClick();
    });
    c.run("ActionCLZBAZ");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Ctl133 where ParentID='07'")), 2)
        << c.count(QStringLiteral("select count(*) from Ctl133")) << " " << c.lastText().toStdString();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Ctl133 where SName='水泥'")), 1);
    EXPECT_TRUE(c.shown(QStringLiteral("合并成功！")));
    EXPECT_TRUE(c.shown(QStringLiteral("已转入数据为材料控制总计划！")));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Ctl0011 where ProjID='01001G' and ParentID='07' and isfl=1")), 4);
    core::GVar().IsAZ = false;
}

}  // namespace
