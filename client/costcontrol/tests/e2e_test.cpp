// The cost-control windows against the real stand-in server, logged in through the client core:
// accounts numbered, refused as duplicates and synchronised; each target sheet queried, picked
// into, saved with its after-save calls and re-audited only with the right; the class window's
// review, delete-all and merge; a total sheet's subtotals after an edit.

#include "accounts/financelogic.h"
#include "actual/factcost.h"
#include "actual/financecost.h"
#include "actual/totalcost.h"
#include "reports/cost_reports.h"
#include "analysis/analysis.h"
#include "output/output_value.h"
#include "output/output_reports.h"
#include <QTabBar>
#include "variations/bgdlist.h"
#include "actual_lines.h"
#include "clearing_support.h"
#include "describe.h"
#include "resource_standin.h"
#include "sheet_driving.h"
#include "links/link_window.h"
#include "costforms.h"
#include "logged_in_client.h"
#include "server_process.h"
#include "targets/classctl.h"
#include "targets/ctltarget.h"
#include "targets/totalctl.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/costcontrol/register.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/os/gbk.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include "close_shown.h"
#include "screen_picture.h"
#include <QAction>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using namespace veltrane;
using namespace veltrane::costcontrol;

namespace {

testserver::ServerProcess& server() { return testserver::demoServer(); }

// The resource window with two resources of the demo catalogue ticked; it counts as open.
struct ResourcePick : costcontrol::test::ResourceStandIn {
    ResourcePick() {
        add(QStringLiteral("0401009"), QStringLiteral("加气块"), QStringLiteral("600×240×200"), QStringLiteral("m3"));
        add(QStringLiteral("0401010"), QStringLiteral("砂浆"), QStringLiteral("M7.5"), QStringLiteral("m3"));
    }
    bool Exists(const QString&) const override { return true; }
};

class Client : public veltrane::test::LoggedInClient {
public:
    Client(const QString& user, const QString& password, const QString& com = QStringLiteral("01"),
           const QString& proj = QStringLiteral("01001G"))
        : LoggedInClient(QStringLiteral("127.0.0.1"), server().port(), veltrane::test::LoginAs{user, password, proj, com, true, {}}) {
        QString error;
        forms::WriteForms(programDir.filePath(QStringLiteral("FormList")), &error);
        RegisterCostControlWindows();
        usePicks(picks);
    }
    ~Client() {
        framework::InstallRunningClient();  // the program's pick windows again
        if (window) {
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window.data();
        }
    }
    // The context the registered windows start with: the running client's, with these pick windows.
    void usePicks(framework::PickWindows& windows) {
        framework::AncestorEnvironment env = framework::InstallRunningClient().Environment();
        env.context.SetPickWindows(&windows);
        framework::RunningClient::Install(env);
    }
    // The window of a class opened with the run descriptor of an action.
    framework::AncestorWindow& open(const QString& cls, std::initializer_list<std::pair<const char*, QString>> desc) {
        costcontrol::test::Describe(desc);
        window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(cls));
        window->resize(1200, 700);
        window->show();
        QApplication::processEvents();
        return *window;
    }
    template <typename T>
    T& form() {
        return window->FormAs<T>();
    }
    int count(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? 0 : static_cast<int>(v.toDouble());
    }
    QString text(const QString& sql) { return core::RemoteSqlLookup(sql).toString(); }
    QString lastText() const { return boxes.shown.empty() ? QString() : boxes.shown.back().text; }
    int rowOf(framework::SheetBinder& b, const QString& key) {
        b.LocateRecordEnd();
        for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
            if (b.RowKey(r) == key) return r;
        return 0;
    }

    QPointer<framework::AncestorWindow> window;
    ResourcePick picks;
};

}  // namespace

namespace {

// The bill lines of the actual-cost tests, added for a test and removed after it.
struct ActualLines {
    ActualLines() { core::RemoteExecSql(costcontrol::test::kActualCostLines); }
    ~ActualLines() { core::RemoteExecSql(costcontrol::test::kDropActualCostLines); }
};

}  // namespace

TEST(CostAccountsE2E, ChildNumberedDuplicateRefusedSyncOnce) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::AncestorWindow& w = c.open(QStringLiteral("TfrmFinanceLogic"),
                                          {{"CaptionName", QStringLiteral("成本科目")}, {"TheType", QStringLiteral("99")}});
    auto& r = c.form<TfrmFinanceLogic>();
    ASSERT_TRUE(r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002002")));
    w.Click(QStringLiteral("ToolBtnAddChild"));
    r.Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QString());
    r.Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("五金"));
    w.Click(QStringLiteral("ToolBtnApply"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina002 where ProjID='01001G' and CostID='002002001' and CostName='五金'")), 1);
    // a code in use is refused
    ASSERT_TRUE(r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    w.Click(QStringLiteral("ToolBtnAddChild"));
    r.Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("001001"));
    r.Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("重复"));
    w.Run([&] { r.Fina002.post(); });
    EXPECT_EQ(c.lastText(), QStringLiteral("定义的成本科目重复,请检查!"));
    r.Fina002.cancel();
    // the unit work takes the group's accounts once
    core::RunSession().ChooseProject(QStringLiteral("01001G001P"));
    r.OwnProjID = QStringLiteral("01001G001P");
    const int group = c.count(QStringLiteral("select count(*) from Fina002 where ProjID='01001G'"));
    r.BtnDownLoadClick();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina002 where ProjID='01001G001P'")), group);
    r.BtnDownLoadClick();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina002 where ProjID='01001G001P'")), group);
    // a sync the server refuses copies nothing
    r.OwnProjID = QStringLiteral("01001G009P");
    EXPECT_ANY_THROW(r.BtnDownLoadClick());
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina002 where ProjID='01001G009P'")), 0);
}

TEST(TargetSheetsE2E, MaterialSheetPickSaveAndTargetDetails) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmMaterialCtlTarget"), {{"CaptionName", QStringLiteral("材料费指标")},
                                                     {"CellFileName", QStringLiteral("CB材料指标.cll")},
                                                     {"TheType", QStringLiteral("材料")},
                                                     {"MasterTableName", QStringLiteral("Ctl0011")},
                                                     {"Val1", QStringLiteral("002")},
                                                     {"SqlVar", QStringLiteral("  and CostID = '002' and JSType='材料' ")}});
    auto& r = c.form<TFrmMaterialCtlTarget>();
    const int loaded = r.CdsMaster.recordCount();
    // the project's material targets on the account 002 itself: four of the framework's demo, CTL-0106
    // and ten of the material plans (those on 002002 are not among them)
    EXPECT_EQ(loaded, 15);
    framework::SheetBinder& b = r.Sheet();
    b.AddRecordRow();
    b.LocateRecordEnd();
    int row = b.FieldRow + 1;
    while (!b.RowState(row).isEmpty()) ++row;
    b.CellEx().moveToCell(b.NameColumn(QStringLiteral("N_SubProjName")), row);
    r.ButtonCellClicked(b.NameColumn(QStringLiteral("N_SubProjName")), row);  // two resources, two rows
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_MaterialID"), row), QStringLiteral("0401009"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_sName"), row + 1), QStringLiteral("砂浆"));
    b.SetColumnCell(QStringLiteral("N_kzl"), 10, 1, row);
    b.SetColumnCell(QStringLiteral("N_kzj"), 320, 1, row);
    r.BtnApplyClick();
    EXPECT_TRUE(r.SaveSucceeded) << c.lastText().toStdString();
    EXPECT_EQ(r.CdsMaster.recordCount(), loaded + 2);
    EXPECT_EQ(c.count(QStringLiteral("select kze from Ctl0011 where MaterialID='0401009' and ProjID='01001G'")), 3200);
}

// A material target typed into its row (not picked): the name typed into the name column is the
// stored target's name.
TEST(TargetSheetsE2E, MaterialTargetTypedIsStoredWithItsName) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::test::SheetDriver d(
        &c.open(QStringLiteral("TFrmMaterialCtlTarget"), {{"CaptionName", QStringLiteral("材料费指标")},
                                                          {"CellFileName", QStringLiteral("CB材料指标.cll")},
                                                          {"TheType", QStringLiteral("材料")},
                                                          {"MasterTableName", QStringLiteral("Ctl0011")},
                                                          {"Val1", QStringLiteral("002")},
                                                          {"SqlVar", QStringLiteral("  and CostID = '002' and JSType='材料' ")}}));
    ASSERT_TRUE(d.ok());
    auto& r = c.form<TFrmMaterialCtlTarget>();
    const int loaded = r.CdsMaster.recordCount();
    // the first row without a target
    int n = 1;
    while (!d.sheet().RowState(d.row(n)).isEmpty()) ++n;
    ASSERT_LE(d.row(n), d.sheet().LastRecordRow);
    d.compose(d.col(QStringLiteral("N_SubProjName")), d.row(n), QStringLiteral("luowengang"), QStringLiteral("螺纹钢"));
    d.typeLine(QStringLiteral("N_MaterialID"), n, QStringLiteral("0101077"));
    d.typeLine(QStringLiteral("N_kzl"), n, QStringLiteral("12"));
    d.typeLine(QStringLiteral("N_kzj"), n, QStringLiteral("4100"));
    EXPECT_EQ(d.line(QStringLiteral("N_SubProjName"), n), QStringLiteral("螺纹钢"));
    EXPECT_EQ(d.line(QStringLiteral("N_sName"), n), QStringLiteral("螺纹钢"));
    c.boxes.shown.clear();
    ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
    EXPECT_TRUE(r.SaveSucceeded) << c.lastText().toStdString();
    EXPECT_EQ(r.CdsMaster.recordCount(), loaded + 1);
    const QString row = QStringLiteral(" from Ctl0011 where ProjID='01001G' and MaterialID='0101077'");
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + row), 1);
    EXPECT_EQ(c.text(QStringLiteral("select sName") + row), QStringLiteral("螺纹钢"));
    EXPECT_EQ(c.text(QStringLiteral("select SubProjName") + row), QStringLiteral("螺纹钢"));
    EXPECT_EQ(c.count(QStringLiteral("select kze") + row), 49200);
}

// The control amount the server reckons on saving (quantity × price) is shown as soon as the save
// is done, on the saved row and on its next visit, without a new query.
TEST(TargetSheetsE2E, SavedTargetShowsItsStoredControlAmount) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::test::SheetDriver d(
        &c.open(QStringLiteral("TFrmMaterialCtlTarget"), {{"CaptionName", QStringLiteral("机械费指标")},
                                                          {"CellFileName", QStringLiteral("CB机械指标.cll")},
                                                          {"TheType", QStringLiteral("机械")},
                                                          {"MasterTableName", QStringLiteral("Ctl0011")},
                                                          {"Val1", QStringLiteral("003")},
                                                          {"SqlVar", QStringLiteral("  and CostID like '003%'  ")}}));
    ASSERT_TRUE(d.ok());
    auto& r = c.form<TFrmMaterialCtlTarget>();
    int n = 1;
    while (!d.sheet().RowState(d.row(n)).isEmpty()) ++n;
    ASSERT_LE(d.row(n), d.sheet().LastRecordRow);
    d.compose(d.col(QStringLiteral("N_SubProjName")), d.row(n), QStringLiteral("tadiao"), QStringLiteral("塔吊"));
    d.typeLine(QStringLiteral("N_MaterialID"), n, QStringLiteral("JX-TD-01"));
    d.typeLine(QStringLiteral("N_kzl"), n, QStringLiteral("3"));
    d.typeLine(QStringLiteral("N_kzj"), n, QStringLiteral("20"));
    ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
    EXPECT_TRUE(r.SaveSucceeded) << c.lastText().toStdString();
    const QString stored = QStringLiteral(" from Ctl0011 where ProjID='01001G' and MaterialID='JX-TD-01'");
    ASSERT_EQ(c.count(QStringLiteral("select kze") + stored), 60);
    const QString key = c.text(QStringLiteral("select MachID") + stored);
    const int row = c.rowOf(d.sheet(), key);
    ASSERT_GT(row, 0);
    EXPECT_EQ(d.sheet().CellEx().getCellDouble(d.col(QStringLiteral("N_kze")), row, d.sheet().ActiveSheet), 60.0);
    EXPECT_EQ(d.sheet().GetColumnCellText(QStringLiteral("N_kzl"), row).toDouble(), 3.0);
}

TEST(TargetSheetsE2E, ReAuditRefusedWithoutTheRight) {
    Client c(QStringLiteral("zhangsan"), QStringLiteral("123456"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmMaterialCtlTarget"), {{"CaptionName", QStringLiteral("人工费指标")},
                                                     {"CellFileName", QStringLiteral("CB人工指标.cll")},
                                                     {"TheType", QStringLiteral("人工")},
                                                     {"MasterTableName", QStringLiteral("Ctl0011")},
                                                     {"Val1", QStringLiteral("001")},
                                                     {"SqlVar", QStringLiteral("   and CostID = '001'  ")}});
    auto& r = c.form<TFrmMaterialCtlTarget>();
    EXPECT_FALSE(r.CanReAudit);
    framework::SheetBinder& b = r.Sheet();
    const int row = c.rowOf(b, QStringLiteral("CTL-0101"));
    b.CellEx().moveToCell(5, row);
    c.window->Run([&] { r.BtnReAudiClick(); });
    EXPECT_EQ(c.lastText(), QStringLiteral("没有反审核权限！"));
    EXPECT_EQ(c.count(QStringLiteral("select IsAudi from Ctl0011 where MachID='CTL-0101'")), 1);
    // the quota lines and the stage targets refuse it too
    const struct {
        const char *cls, *form, *type, *table, *val1, *sqlVar, *key, *check;
        int row;  // the key's line below the four of the head
    } others[] = {{"TFrmFBCtlTarget", "CB人工指标A.cll", "人工", "base331", "001", "   and itype = 0  ", "Q331-01",
                   "select IsAudi from base331 where MachID='Q331-01'", 6},  // by item code, after 主楼's 010101001
                  {"TFrmPlanCtlTarget", "CB材料指标jd.cll", "材料", "ctl911jd", "002", "  and CostID like '002%' ", "CTLJD-02",
                   "select IsAudi from ctl911jd where MachID='CTLJD-02'", 5}};  // the only line
    for (const auto& o : others) {
        c.boxes.shown.clear();
        c.open(QString::fromLatin1(o.cls), {{"CaptionName", QStringLiteral("指标")},
                                            {"CellFileName", QString::fromUtf8(o.form)},
                                            {"TheType", QString::fromUtf8(o.type)},
                                            {"MasterTableName", QString::fromLatin1(o.table)},
                                            {"Val1", QString::fromLatin1(o.val1)},
                                            {"SqlVar", QString::fromUtf8(o.sqlVar)}});
        auto& t = c.form<TCtlTargetSheet>();
        framework::SheetBinder& tb = t.Sheet();
        const int at = c.rowOf(tb, QString::fromLatin1(o.key));
        ASSERT_EQ(at, o.row) << o.cls;
        tb.CellEx().moveToCell(5, at);
        c.window->Run([&] { t.BtnReAudiClick(); });
        EXPECT_EQ(c.lastText(), QStringLiteral("没有反审核权限！")) << o.cls;
        EXPECT_EQ(c.count(QString::fromLatin1(o.check)), 1) << o.cls;
    }
}

TEST(TargetSheetsE2E, QuotaLinesSaveWithTheCarryOverAndStageTargets) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmFBCtlTarget"), {{"CaptionName", QStringLiteral("分包费指标")},
                                               {"CellFileName", QStringLiteral("CB分包指标A.cll")},
                                               {"TheType", QStringLiteral("分包")},
                                               {"MasterTableName", QStringLiteral("base331")},
                                               {"Val1", QStringLiteral("005")},
                                               {"Val2", QStringLiteral("1")},
                                               {"SqlVar", QStringLiteral("   and itype > 0  ")}});
    auto& q = c.form<TFrmFBCtlTarget>();
    EXPECT_EQ(q.CdsMaster.recordCount(), c.count(QStringLiteral("select count(*) from base331 where ProjID like '01001G%' and iType > 0")));
    framework::SheetBinder& b = q.Sheet();
    const int row = c.rowOf(b, QStringLiteral("Q331-03"));
    b.SetColumnCell(QStringLiteral("N_IsAudi"), 1, 1, row);
    b.SetColumnCell(QStringLiteral("N_rgdj"), 130, 1, row);
    b.MarkRowChanged(row);
    // the resources picked into new rows as bill items
    b.AddRecordRow();
    b.LocateRecordEnd();
    int added = b.FieldRow + 1;
    while (!b.RowState(added).isEmpty()) ++added;
    const int itemCol = b.NameColumn(QStringLiteral("N_SubProjName"));
    b.CellEx().moveToCell(itemCol, added);
    q.ButtonCellClicked(itemCol, added);
    q.BtnApplyClick();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from base331 where SubProjName in ('加气块','砂浆') and iType=1 and "
                                     "StandardNO like '101G-de-%'")),
              2);
    EXPECT_TRUE(q.SaveSucceeded) << c.lastText().toStdString();
    EXPECT_TRUE(q.SavedAudited);
    EXPECT_EQ(c.count(QStringLiteral("select rgf from base331 where MachID='Q331-03'")), 6000 * 130);

    c.open(QStringLiteral("TFrmPlanCtlTarget"), {{"CaptionName", QStringLiteral("阶段劳务")},
                                                 {"CellFileName", QStringLiteral("CB人工指标jd.cll")},
                                                 {"TheType", QStringLiteral("人工")},
                                                 {"MasterTableName", QStringLiteral("ctl911jd")},
                                                 {"Val1", QStringLiteral("001")},
                                                 {"Val2", QStringLiteral("1")},
                                                 {"SqlVar", QStringLiteral("  and CostID like '001%' ")}});
    auto& s = c.form<TFrmPlanCtlTarget>();
    EXPECT_EQ(s.CdsMaster.recordCount(), 1);
    s.StageClicked(QStringLiteral("01001G"), QStringLiteral("002"));
    EXPECT_EQ(s.CdsMaster.recordCount(), 0);
    framework::SheetBinder& sb = s.Sheet();
    sb.AddRecordRow();
    sb.LocateRecordEnd();
    sb.SetColumnCell(QStringLiteral("N_sName"), QStringLiteral("木工"), 0, sb.FieldRow + 1);
    sb.MarkRowChanged(sb.FieldRow + 1);
    // the resources picked into the next rows
    const int nameCol = sb.NameColumn(QStringLiteral("N_SubProjName"));
    sb.CellEx().moveToCell(nameCol, sb.FieldRow + 2);
    s.ButtonCellClicked(nameCol, sb.FieldRow + 2);
    s.BtnApplyClick();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from ctl911jd where jdid='002' and sName='木工' and SubProjID like 'QDBH-%'")), 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from ctl911jd where jdid='002' and SubProjName in ('加气块','砂浆')")), 2);
}

TEST(ClassWindowE2E, TabThreeReviewDeleteAllAndMerge) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), QStringLiteral("0101C"), QStringLiteral("0101C001G"));
    ASSERT_TRUE(c.loggedIn);
    ASSERT_TRUE(core::GVar().IsAZ);  // the control-mode company
    c.open(QStringLiteral("TFrmMaterialCtlTargetEx"), {{"CaptionName", QStringLiteral("材料费指标")},
                                                       {"TheType", QStringLiteral("材料")},
                                                       {"Val1", QStringLiteral("002")},
                                                       {"CellFileName", QStringLiteral("CB材料指标A.cll")},
                                                       {"SqlVar", QStringLiteral("  and CostID = '002' and JSType='材料' ")}});
    auto& r = c.form<TFrmMaterialCtlTargetEx>();
    r.TabChange(3);
    framework::SheetBinder& b = r.Sheet();
    auto set = [&](const char* name, const QVariant& v) {
        const int row = c.rowOf(b, QStringLiteral("CTL-C003"));
        b.SetColumnCell(QString::fromLatin1(name), v, v.typeId() == QMetaType::QString ? 0 : 1, row);
        b.MarkRowChanged(row);
    };
    r.btnAudiClick();
    set("N_qyxj", 580.0);
    r.BtnApplyClick();
    r.NAudi6Click(2);
    set("N_cgxj", 570.0);
    r.BtnApplyClick();
    set("N_jdxz", QStringLiteral("K1+000"));
    r.NAudi6Click(3);
    r.BtnApplyClick();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Ctl0011 where MachID='CTL-C003' and IsAudi1=1 and IsAudi2=1 and IsAudi3=1")), 1);
    EXPECT_EQ(c.text(QStringLiteral("select UseAddr from Ctl0011 where MachID='CTL-C003'")), QStringLiteral("K1+000"));
    EXPECT_EQ(c.text(QStringLiteral("select ReqAudi from Ctl0011 where MachID='CTL-C003'")), QStringLiteral("已审核"));

    r.TabChange(6);
    r.Controls.setChecked(QStringLiteral("chkDelAll"), true);
    r.BtnDelClick();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Ctl0011 where MachID in ('CTL-C006','CTL-C007')")), 1);

    r.TabChange(0);
    b.CellEx().moveToCell(5, c.rowOf(b, QStringLiteral("CTL-C001")));
    r.MergeMaterialClick();
    EXPECT_EQ(c.lastText(), QStringLiteral("合并成功！"));
}

TEST(TotalSheetsE2E, SubtotalsRecalculateAfterAnEdit) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmTotalCtlTarget"),
           {{"CaptionName", QStringLiteral("间接费指标")},
            {"TheType", QStringLiteral("4")},
            {"CellFileName", QStringLiteral("CB间接费指标.cll")},
            {"SqlVar", QStringLiteral(" and ACType=0 and  costid<>'012' and costid like '012%' order by CostID")}});
    auto& r = c.form<TFrmTotalCtlTarget>();
    EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    // both rows are level 2 and adjacent: the first gets no formula, the last sums nothing
    framework::SheetBinder& b = r.Sheet();
    const int money = b.NameColumn(QStringLiteral("N_CtlMoney"));
    EXPECT_TRUE(b.CellEx().getFormula(money, b.FieldRow + 1, 0).isEmpty());

    c.open(QStringLiteral("TFrmTotalCtlTarget"),
           {{"CaptionName", QStringLiteral("财务费指标")},
            {"TheType", QStringLiteral("6")},
            {"CellFileName", QStringLiteral("CB财务费指标.cll")},
            {"SqlVar", QStringLiteral(" and ACType=0 and (CostID like '300%'  or  CostID like '100%' or costid like '007%' or  costid like "
                                      "'70%')  order by CostID ")}});
    auto& f = c.form<TFrmTotalCtlTarget>();
    framework::SheetBinder& fb = f.Sheet();
    const int col = fb.NameColumn(QStringLiteral("N_CtlMoney"));
    const int level = fb.FieldRow + 1;  // 100, then 100001
    EXPECT_FALSE(fb.CellEx().getFormula(col, level, 0).isEmpty());
    fb.CellEx().setCellDouble(col, level + 1, 0, 95000);
    fb.MarkRowChanged(level + 1);
    fb.MarkRowChanged(level);
    EXPECT_EQ(fb.CellEx().getCellDouble(col, level, 0), 95000);
    f.BtnApplyClick();
    EXPECT_EQ(c.count(QStringLiteral("select CtlMoney from Fina002 where ProjID='01001G' and CostID='100'")), 95000);
}

namespace {

// The bid revenue sheet opened as its menu action opens it; a sheet the client shows is closed first.
framework::AncestorWindow* openBidRevenue(Client& c) {
    if (c.window) {
        c.window->close();
        framework::test::SheetDriver::settle();
    }
    return &c.open(
        QStringLiteral("TFrmTotalCtlTarget"),
        {{"CaptionName", QStringLiteral("中标预算收入")},
         {"TheType", QStringLiteral("1")},
         {"CellFileName", QStringLiteral("CB总指标1.cll")},
         {"SqlVar", QStringLiteral(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)")}});
}

}  // namespace

// The bid revenue sheet at the keyboard and mouse, opened as its menu action opens it: the labour
// account's bid amount typed into its cell and a note typed through the input method, the save,
// the sheet opened again, then every row audited with the audit button (stored at once). The header's
// bid total sums the accounts 001, 002 and 003 only.
TEST(TotalSheetsE2E, BidRevenueTypeSaveReopenAudit) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    const auto open = [&c] { return openBidRevenue(c); };
    const auto lineOf = [](framework::test::SheetDriver& d, const QString& code) {
        for (int n = 1; n <= 60; ++n)
            if (d.line(QStringLiteral("N_CostID"), n) == code) return n;
        return 0;
    };
    // the bid total as the header shows it
    const auto total = [](framework::test::SheetDriver& d) {
        int col = 0, row = 0;
        return d.named(QStringLiteral("zjgcfy1"), &col, &row) ? d.shown(col, row) : QStringLiteral("<none>");
    };
    framework::test::SheetDriver d(open());
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.window->windowTitle(), QStringLiteral("中标预算收入"));
    // labour 1,200,000 + materials 5,600,000 + machinery 600,000, in yuan and fen
    EXPECT_EQ(total(d), QStringLiteral("7400000.00"));
    const int labour = lineOf(d, QStringLiteral("001"));
    ASSERT_EQ(labour, 4);  // after 其它直接费, 间接费 and 财务费, whose report places start with "0"
    // "序号" numbers the lines from 1
    const int numbers = d.col(QStringLiteral("N_RecNO"));
    ASSERT_EQ(numbers, 4);
    EXPECT_EQ(d.shown(numbers, d.row(1)), QStringLiteral("1"));
    EXPECT_EQ(d.shown(numbers, d.row(labour)), QString::number(labour));
    EXPECT_EQ(d.line(QStringLiteral("N_CostName"), labour), QStringLiteral("人工费"));
    d.typeLine(QStringLiteral("N_SubSum"), labour, QStringLiteral("1250000"));
    d.compose(d.col(QStringLiteral("N_sMemo")), d.row(labour), QStringLiteral("tiaozeng"), QStringLiteral("签证调增"));
    EXPECT_EQ(d.line(QStringLiteral("N_SubSum"), labour), QStringLiteral("1250000.00"));
    EXPECT_EQ(d.line(QStringLiteral("N_sMemo"), labour), QStringLiteral("签证调增"));
    c.boxes.shown.clear();
    ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
    QStringList said;
    for (const auto& b : c.boxes.shown) said << b.text;
    EXPECT_EQ(said, QStringList{QStringLiteral("保存成功！")});
    // the header total follows the saved lines
    EXPECT_EQ(total(d), QStringLiteral("7450000.00"));
    const QString row = QStringLiteral(" from Fina002 where ComID='01' and ProjID='01001G' and CostID='001'");
    EXPECT_EQ(c.text(QStringLiteral("select SubSum") + row).toDouble(), 1250000.0);
    EXPECT_EQ(c.text(QStringLiteral("select sMemo") + row), QStringLiteral("签证调增"));
    // the children keep their figures
    EXPECT_EQ(c.text(QStringLiteral("select SubSum from Fina002 where ComID='01' and ProjID='01001G' and CostID='001001'")).toDouble(),
              500000.0);

    // opened again: the typed figures and the total from the server
    framework::test::SheetDriver again(open());
    ASSERT_TRUE(again.ok());
    const int line = lineOf(again, QStringLiteral("001"));
    ASSERT_EQ(line, labour);
    EXPECT_EQ(again.line(QStringLiteral("N_SubSum"), line), QStringLiteral("1250000.00"));
    EXPECT_EQ(again.line(QStringLiteral("N_sMemo"), line), QStringLiteral("签证调增"));
    EXPECT_EQ(total(again), QStringLiteral("7450000.00"));
    EXPECT_EQ(again.shown(numbers, again.row(line)), QString::number(line));
    EXPECT_EQ(again.line(QStringLiteral("N_IsAudi"), line), QStringLiteral("0"));
    // the audit ticks every row and takes it to the server at once
    const int rows = c.form<TFrmTotalCtlTarget>().CdsMaster.recordCount();
    c.boxes.shown.clear();
    ASSERT_TRUE(again.click(QStringLiteral("btnAudi")));
    EXPECT_EQ(again.line(QStringLiteral("N_IsAudi"), line), QStringLiteral("1"));
    said.clear();
    for (const auto& b : c.boxes.shown) said << b.text;
    EXPECT_EQ(said, QStringList{QStringLiteral("审核成功！")});
    EXPECT_EQ(c.count(QStringLiteral("select IsAudi") + row), 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina002 where ComID='01' and ProjID='01001G' and ACType=0 and IsAudi=1 and "
                                     "(SUBSTRING(RepSet,1,1)>='1' or sLevel='一级')")),
              rows);
    EXPECT_EQ(again.line(QStringLiteral("N_SubSum"), line), QStringLiteral("1250000.00"));
    if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
        again.window->resize(1280, 760);
        framework::test::SheetDriver::settle();
        again.window->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("bid-revenue-widgets.png")));
    }
    // nothing was touched since the save: closing asks nothing
    c.boxes.shown.clear();
    again.window->close();
    framework::test::SheetDriver::settle();
    EXPECT_EQ(c.boxes.shown.size(), 0u);
}

// "审核" on the bid revenue sheet is stored as it is clicked and says so; the sheet opened again is
// locked (a typed amount does not take); "反审" unlocks it, stored and said as well.
TEST(TotalSheetsE2E, BidRevenueAuditIsStoredAndLocksTheSheet) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    const auto open = [&c] { return openBidRevenue(c); };
    const QString audited = QStringLiteral(
        "select count(*) from Fina002 where ComID='01' and ProjID='01001G' and ACType=0 and IsAudi=1 and "
        "(SUBSTRING(RepSet,1,1)>='1' or sLevel='一级')");
    const QString labourAmount = QStringLiteral("select SubSum from Fina002 where ComID='01' and ProjID='01001G' and CostID='001'");
    framework::test::SheetDriver d(open());
    ASSERT_TRUE(d.ok());
    const int rows = c.form<TFrmTotalCtlTarget>().CdsMaster.recordCount();
    ASSERT_EQ(rows, 19);
    ASSERT_EQ(c.count(audited), 0);
    const int labour = 4;
    ASSERT_EQ(d.line(QStringLiteral("N_CostID"), labour), QStringLiteral("001"));
    c.boxes.shown.clear();
    ASSERT_TRUE(d.click(QStringLiteral("btnAudi")));
    EXPECT_EQ(c.lastText(), QStringLiteral("审核成功！"));
    EXPECT_EQ(c.count(audited), rows);

    // opened again: every row audited and locked
    framework::test::SheetDriver again(open());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.line(QStringLiteral("N_IsAudi"), labour), QStringLiteral("1"));
    again.typeLine(QStringLiteral("N_SubSum"), labour, QStringLiteral("1300000"));
    EXPECT_EQ(again.line(QStringLiteral("N_SubSum"), labour), QStringLiteral("1200000.00"));
    EXPECT_EQ(c.text(labourAmount).toDouble(), 1200000.0);

    // "反审": asked, stored, said, and the amounts can be typed again
    c.boxes.shown.clear();
    ASSERT_TRUE(again.click(QStringLiteral("BtnReAudi")));
    EXPECT_EQ(c.lastText(), QStringLiteral("反审成功！"));
    EXPECT_EQ(c.count(audited), 0);
    again.typeLine(QStringLiteral("N_SubSum"), labour, QStringLiteral("1300000"));
    EXPECT_EQ(again.line(QStringLiteral("N_SubSum"), labour), QStringLiteral("1300000.00"));
    c.boxes.shown.clear();
    ASSERT_TRUE(again.click(QStringLiteral("BtnApply")));
    EXPECT_EQ(c.text(labourAmount).toDouble(), 1300000.0);
}

// The bid revenue sheet's accounts form a tree by their codes: a bid amount typed into an account
// becomes part of its parent's, and of the parent's parent, as it is typed; "合计" stays the sum of
// the first-level accounts; the save stores the parents' new amounts with the typed ones.
TEST(TotalSheetsE2E, BidRevenueAmountsRollUpToTheirParents) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    framework::test::SheetDriver d(&c.open(
        QStringLiteral("TFrmTotalCtlTarget"),
        {{"CaptionName", QStringLiteral("中标预算收入")},
         {"TheType", QStringLiteral("1")},
         {"CellFileName", QStringLiteral("CB总指标1.cll")},
         {"SqlVar", QStringLiteral(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)")}}));
    ASSERT_TRUE(d.ok());
    const auto lineOf = [&d](const char* code) {
        for (int n = 1; n <= 60; ++n)
            if (d.line(QStringLiteral("N_CostID"), n) == QString::fromLatin1(code)) return n;
        return 0;
    };
    const auto bid = [&](const char* code) { return d.line(QStringLiteral("N_SubSum"), lineOf(code)); };
    // the sum of the first-level accounts' bid amounts as shown
    const auto firstLevel = [&] {
        double sum = 0;
        for (int n = 1; n <= 60; ++n)
            if (d.line(QStringLiteral("N_sLevel"), n) == QStringLiteral("一级")) sum += d.line(QStringLiteral("N_SubSum"), n).toDouble();
        return sum;
    };
    const auto total = [&] {
        d.sheet().LocateRecordEnd();
        return d.shown(d.col(QStringLiteral("N_SubSum")), d.sheet().RecordEndRow);
    };
    ASSERT_GT(lineOf("002001001"), 0);
    EXPECT_EQ(total(), QStringLiteral("10750000.00"));
    EXPECT_EQ(firstLevel(), 10750000.0);
    struct Typed {
        const char* code;
        const char* amount;
        std::vector<std::pair<const char*, const char*>> parents;  // code and the amount it shows then
        const char* total;
    };
    const Typed typed[] = {
        {"001001", "550000", {{"001", "1250000.00"}}, "10800000.00"},                                // 普工 under 人工费
        {"002001001", "2700000", {{"002001", "4900000.00"}, {"002", "5700000.00"}}, "10900000.00"},  // 钢材, two levels up
        {"001002", "600000", {{"001", "1150000.00"}}, "10800000.00"},                                // 技工 down again
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.code);
        d.typeLine(QStringLiteral("N_SubSum"), lineOf(t.code), QString::fromLatin1(t.amount));
        for (const auto& [code, amount] : t.parents) EXPECT_EQ(bid(code), QString::fromLatin1(amount)) << code;
        EXPECT_EQ(total(), QString::fromLatin1(t.total));
        EXPECT_EQ(firstLevel(), QString::fromLatin1(t.total).toDouble());
    }
    c.boxes.shown.clear();
    ASSERT_TRUE(d.click(QStringLiteral("BtnApply")));
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    const auto stored = [&c](const char* code) {
        return c
            .text(QStringLiteral("select SubSum from Fina002 where ComID='01' and ProjID='01001G' and CostID='") +
                  QString::fromLatin1(code) + QLatin1Char('\''))
            .toDouble();
    };
    const std::pair<const char*, double> saved[] = {{"001", 1150000},    {"001001", 550000},     {"001002", 600000}, {"002", 5700000},
                                                    {"002001", 4900000}, {"002001001", 2700000}, {"002002", 800000}, {"003", 600000}};
    for (const auto& [code, amount] : saved) EXPECT_EQ(stored(code), amount) << code;
    EXPECT_EQ(total(), QStringLiteral("10800000.00"));
}

// ---------------------------------------------------------------- the total rows of the total sheets

namespace {

// A total sheet opened as its action opens it, a control amount typed into one of its lines (none
// on the read-only summary), and what its "合计" row shows under the bid, drawing, control and other
// amounts before and after.
struct TotalRowCase {
    const char* name;  // of the test case
    const char* caption;
    const char* type;
    const char* form;
    const char* sqlVar;
    const char* line;  // the account whose control amount is typed ("" for none)
    const char* typed;
    std::array<const char*, 4> before;  // SubSum, tssr, CtlMoney, sje
    const char* controlAfter;           // the control total after the typed amount
    int at = 0;                         // the line of the account, as the sheet's order puts it
};

const char* const kRevenueFilter = " and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)";

// The demo accounts of 01001G: a line whose child accounts stand on the sheet holds their sum and
// is not counted again, so each total is the sum of the lines without a child on the sheet.
const TotalRowCase kTotalRowCases[] = {
    // 001001 001002 002001001 002001002 002002 003001 004 005 006 011 012 090001 090002 100
    {"Revenue",
     "中标预算收入",
     "1",
     "CB总指标1.cll",
     kRevenueFilter,
     "001001",
     "460000",
     {"10750000.00", "10380000.00", "9067000.00", ""},
     "9077000.00",
     5},
    // the same without 090001/090002 (090 a line of its own) and with 006001 006002 011001 011002 012001 012002
    {"Expense",
     "成本预算支出",
     "2",
     "CB总指标2.cll",
     " and ACType=0 and (SUBSTRING(RepSet,2,1)>='1' or sLevel='一级') order by costid",
     "006001",
     "235000",
     {"10750000.00", "10380000.00", "9250000.00", ""},
     "9260000.00",
     14},
    // 003001 006001 006002 (006 sums its two lines)
    {"Measures",
     "措施费指标",
     "3",
     "CB措施费指标.cll",
     " and ACType=0  and (costid like '006%'   or  costid like '70%' or  costid like '0030%') order by  costid ",
     "006001",
     "235000",
     {"1000000.00", "960000.00", "900000.00", ""},
     "910000.00",
     3},
    // 012001 012002
    {"Indirect",
     "间接费指标",
     "4",
     "CB间接费指标.cll",
     " and ACType=0 and  costid<>'012' and costid like '012%' order by CostID",
     "012001",
     "190000",
     {"350000.00", "330000.00", "315000.00", ""},
     "325000.00",
     1},
    // 100001 (100 sums it)
    {"Finance",
     "财务费指标",
     "6",
     "CB财务费指标.cll",
     " and ACType=0 and (CostID like '300%'  or  CostID like '100%' or costid like '007%' or  costid like '70%')  order by CostID ",
     "100001",
     "90000",
     {"80000.00", "80000.00", "80000.00", ""},
     "90000.00",
     2},
    // 011001 011002
    {"OtherDirect",
     "其它直接费",
     "7",
     "CB直接费指标.cll",
     " and ACType=0 and CostID like '011%'  and costid<>'011' order by CostID",
     "011001",
     "73000",
     {"120000.00", "110000.00", "108000.00", ""},
     "118000.00",
     1},
    // 006001 006002 090001 090002 100 (090 holds no control amount of its own)
    {"FeeRates",
     "取费公式费率",
     "9",
     "CB工程取费.cll",
     " and  (costid like '0060%' or costid like '090%' or costid='100') ",
     "090001",
     "260000",
     {"1080000.00", "1040000.00", "960000.00", ""},
     "970000.00",
     4},
    // the ten level-1 accounts, none with a child on the sheet
    {"Initialisation",
     "成本初始化",
     "2",
     "CB初始化.cll",
     " and ACType=0 and (sLevel='一级') order by costid",
     "004",
     "280000",
     {"10750000.00", "10380000.00", "8467000.00", ""},
     "8477000.00",
     4},
    // as the revenue sheet once the server gave each level-1 account the sums of its level-2 accounts
    // (006 360000, 011 108000, 012 315000 and 100 80000 of control amounts)
    {"Summary",
     "收支汇总分析",
     "99",
     "CB汇总分析表.cll",
     kRevenueFilter,
     "",
     "",
     {"10750000.00", "10380000.00", "9930000.00", ""},
     "9930000.00"},
};

class TotalRowE2E : public ::testing::TestWithParam<TotalRowCase> {};

}  // namespace

// The "合计" row counts every group once, as shown, after a control amount typed into a line, after
// the save, in the sheet opened again and after the audit and its save.
TEST_P(TotalRowE2E, CountsEveryGroupOnce) {
    const TotalRowCase& t = GetParam();
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    const auto open = [&c, &t] {
        if (c.window) {
            c.window->close();
            framework::test::SheetDriver::settle();
        }
        return &c.open(QStringLiteral("TFrmTotalCtlTarget"), {{"CaptionName", QString::fromUtf8(t.caption)},
                                                              {"TheType", QString::fromLatin1(t.type)},
                                                              {"CellFileName", QString::fromUtf8(t.form)},
                                                              {"SqlVar", QString::fromUtf8(t.sqlVar)}});
    };
    const char* const amounts[] = {"N_SubSum", "N_tssr", "N_CtlMoney", "N_sje"};
    // the "合计" row under the four amounts
    const auto totals = [&amounts](framework::test::SheetDriver& d) {
        d.sheet().LocateRecordEnd();
        const int row = d.sheet().RecordEndRow;
        EXPECT_EQ(d.shown(4, row), QStringLiteral("合计"));
        QStringList out;
        for (const char* amount : amounts) out << d.shown(d.col(QString::fromLatin1(amount)), row);
        return out.join(QLatin1Char('|')).toStdString();
    };
    // the totals as the case gives them, with the control total after the edit and the other total
    const auto expected = [](const std::array<const char*, 4>& texts, const char* control, const char* other) {
        QStringList out;
        for (const char* text : texts) out << QString::fromLatin1(text);
        if (control) out[2] = QString::fromLatin1(control);
        if (other) out[3] = QString::fromLatin1(other);
        return out.join(QLatin1Char('|')).toStdString();
    };
    const auto lineOf = [](framework::test::SheetDriver& d, const QString& code) {
        for (int n = 1; n <= 60; ++n)
            if (d.line(QStringLiteral("N_CostID"), n) == code) return n;
        return 0;
    };
    const auto picture = [&t](framework::test::SheetDriver& d, const char* when) {
        if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
            d.window->resize(1600, 760);
            d.view->ensureVisible(d.col(QStringLiteral("N_sje")), d.sheet().RecordEndRow);
            framework::test::SheetDriver::settle();
            d.window->grab().save(QDir(QString::fromLocal8Bit(dir))
                                      .filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(t.name), QString::fromLatin1(when))));
        }
    };
    // what a button of the sheet says when clicked ("BtnApply": the save)
    const auto saved = [&c](framework::test::SheetDriver& d, const QString& button = QStringLiteral("BtnApply")) {
        c.boxes.shown.clear();
        if (!d.click(button)) return QStringList{QStringLiteral("<no button ") + button + QLatin1Char('>')};
        QStringList said;
        for (const auto& b : c.boxes.shown) said << b.text;
        return said;
    };

    framework::test::SheetDriver d(open());
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(totals(d), expected(t.before, nullptr, nullptr));
    // the template's row of the account totals is shown on every kind, also where the sheet fills none of them
    int totalsCol = 0, totalsRow = 0;
    ASSERT_TRUE(d.named(QStringLiteral("zjgcfy"), &totalsCol, &totalsRow));
    EXPECT_FALSE(d.sheet().CellEx().model().rowHidden(totalsRow, 0));
    picture(d, "opened");
    // a saved line holds 0 as its other amount: that column's total shows 0.00 once a line was saved
    const std::string after = *t.line ? expected(t.before, t.controlAfter, "0.00") : expected(t.before, nullptr, nullptr);
    if (*t.line) {
        const int line = lineOf(d, QString::fromLatin1(t.line));
        ASSERT_EQ(line, t.at);
        d.typeLine(QStringLiteral("N_CtlMoney"), line, QString::fromLatin1(t.typed));
        EXPECT_EQ(d.line(QStringLiteral("N_CtlMoney"), line), QString::fromLatin1(t.typed) + QStringLiteral(".00"));
        EXPECT_EQ(totals(d), expected(t.before, t.controlAfter, nullptr));
        EXPECT_EQ(saved(d), QStringList{QStringLiteral("保存成功！")});
        EXPECT_EQ(totals(d), after);
        EXPECT_EQ(c.text(QStringLiteral("select CtlMoney from Fina002 where ComID='01' and ProjID='01001G' and CostID='%1'")
                             .arg(QString::fromLatin1(t.line)))
                      .toDouble(),
                  QString::fromLatin1(t.typed).toDouble());
    }

    // opened again: the same totals from the saved lines
    framework::test::SheetDriver again(open());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(totals(again), after);
    if (*t.line) {
        // audited, which is stored at once
        EXPECT_EQ(saved(again, QStringLiteral("btnAudi")), QStringList{QStringLiteral("审核成功！")});
        EXPECT_EQ(totals(again), after);
    }
    picture(again, "reopened");
}

INSTANTIATE_TEST_SUITE_P(TotalSheets, TotalRowE2E, ::testing::ValuesIn(kTotalRowCases),
                         [](const ::testing::TestParamInfo<TotalRowCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- measured output and links

namespace {

// The pick of bill items in place of the client's resource pick for the windows opened while it lives.
struct BillPickScope {
    explicit BillPickScope(Client& c) : client(c) { client.usePicks(pick); }
    ~BillPickScope() { client.usePicks(client.picks); }
    Client& client;
    costcontrol::test::BillItemPick pick;
};

// The first record row without a state (the sheet's blank row).
int blankRow(framework::SheetBinder& b) {
    b.LocateRecordEnd();
    int row = b.FieldRow + 1;
    while (row <= b.LastRecordRow && !b.RowState(row).isEmpty()) ++row;
    return row <= b.LastRecordRow ? row : 0;
}

// The three items into the blank row: that row and two rows below it.
void pickThree(Client& c, TProjClearingSheet& r) {
    framework::SheetBinder& b = r.Sheet();
    const int row = blankRow(b);
    ASSERT_EQ(row, 8);  // below the head and the month's three rows
    const int last = b.LastRecordRow;
    const int col = b.NameColumn(QStringLiteral("N_SubProjName"));
    b.CellEx().moveToCell(col, row);
    c.window->Run([&] { r.ButtonCellClicked(col, row); });
    b.LocateRecordEnd();
    EXPECT_EQ(b.LastRecordRow, last + 2);
    EXPECT_EQ(b.RowKey(row), QStringLiteral("QD130-2001"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_SubProjName"), row + 1), QStringLiteral("垫层混凝土"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_SubProjName"), row + 2), QStringLiteral("屋面卷材防水"));
}

void save(Client& c, TProjClearingSheet& r) {
    c.boxes.shown.clear();
    c.window->Run([&] { r.BtnApplyClick(); });
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
}

}  // namespace

TEST(MeasuredOutputE2E, QuotaGeneratePickSaveAndDeleteTheMonth) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    BillPickScope picks{c};
    c.open(QStringLiteral("TFrmProjClearingWork"), {{"CaptionName", QStringLiteral("月定额工程量")},
                                                    {"CellFileName", QStringLiteral("CB工程收方.cll")},
                                                    {"TheType", QStringLiteral("1")}});
    auto& r = c.form<TProjClearingSheet>();
    costcontrol::test::clickNode(r, QStringLiteral("01001G001P202601"));
    EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("SubProjID"), QStringLiteral("010401003")));
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("SumTotal")).asFloat(), 18);  // December's
    // generate April of the second unit: the month node appears
    costcontrol::test::clickNode(r, QStringLiteral("01001G002P"));
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    c.window->Run([&] { r.Generate(2); });
    EXPECT_TRUE(r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P202604")));
    EXPECT_EQ(r.CdsMaster.recordCount(), 3);
    pickThree(c, r);
    framework::SheetBinder& b = r.Sheet();
    const int first = c.rowOf(b, QStringLiteral("QD130-2001"));
    b.SetColumnCell(QStringLiteral("N_CurTotal"), 100, 1, first);
    b.MarkRowChanged(first);
    save(c, r);
    const QString month = QStringLiteral(" from Cost001 where ProjID='01001G002P' and JSYear=2026 and JSMonth=4");
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + month), 6);
    // the month procedure priced the month
    EXPECT_EQ(c.count(QStringLiteral("select CurTotalMoney") + month + QStringLiteral(" and MachID='QD130-2001' and CurTotal=100")), 2850);
    // "全删" keeps the audited rows and the month's node with them
    core::RemoteExecSql(QStringLiteral("update Cost001 set IsAudi=1 where MachID='QD130-2003' and JSYear=2026 and JSMonth=4"));
    c.window->Run([&] { r.BtnDelClick(); });
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + month), 2);
    EXPECT_TRUE(r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P202604")));
}

TEST(MeasuredOutputE2E, EnterpriseQuotaImportTwiceSaveAndDelete) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmProjClearingWorkQYDE"), {{"CaptionName", QStringLiteral("月定额工程量")},
                                                        {"CellFileName", QStringLiteral("CB企业定额收方.cll")},
                                                        {"TheType", QStringLiteral("1")}});
    auto& r = c.form<TProjClearingSheet>();
    c.window->Run([&] { r.ProjectClicked(QStringLiteral("01"), QStringLiteral("01001G002P"), QStringLiteral("附楼")); });
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    c.window->Run([&] { r.Generate(0); });
    c.window->Run([&] { r.Generate(0); });
    const QString month = QStringLiteral(" from Cost020 where ProjID='01001G002P' and JSYear=2026 and JSMonth=4");
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + month), 5);
    EXPECT_EQ(r.CdsMaster.recordCount(), 5);
    framework::SheetBinder& b = r.Sheet();
    const int row = c.rowOf(b, QStringLiteral("QY033-2001"));
    ASSERT_EQ(row, 5);  // the month's first
    b.SetColumnCell(QStringLiteral("N_CurTotal"), 50, 1, row);
    b.SetColumnCell(QStringLiteral("N_AccuTotal"), 860, 1, row);  // the whole quantity: allowed
    b.MarkRowChanged(row);
    save(c, r);
    EXPECT_EQ(c.count(QStringLiteral("select CurTotalMoney") + month + QStringLiteral(" and MachID='QY033-2001'")), 1300);
    core::RemoteExecSql(QStringLiteral("update Cost020 set IsAudi=1 where MachID='QY033-2002' and JSYear=2026 and JSMonth=4"));
    c.window->Run([&] { r.BtnDelClick(); });
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + month), 1);
}

TEST(MeasuredOutputE2E, OwnerBillGeneratePickAlignReportAndDelete) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    BillPickScope picks{c};
    c.open(QStringLiteral("TFrmProjClearingWorkEx"), {{"CaptionName", QStringLiteral("月工程量清单")},
                                                      {"CellFileName", QStringLiteral("CB甲方清单收方.cll")},
                                                      {"TheType", QStringLiteral("0")}});
    auto& r = c.form<TProjClearingSheet>();
    costcontrol::test::clickNode(r, QStringLiteral("01001G002P"));
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
    c.window->Run([&] { r.Generate(0); });
    EXPECT_TRUE(r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P202605")));
    EXPECT_EQ(r.CdsMaster.recordCount(), 3);
    pickThree(c, r);
    framework::SheetBinder& b = r.Sheet();
    const int first = c.rowOf(b, QStringLiteral("QD130-2002"));
    b.SetColumnCell(QStringLiteral("N_Total"), 20, 1, first);
    b.SetColumnCell(QStringLiteral("N_TotalMoney"), 8200, 1, first);
    b.MarkRowChanged(first);
    save(c, r);
    const QString month = QStringLiteral(" from Cost010 where ProjID='01001G002P' and JSYear=2026 and JSMonth=5");
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + month), 6);
    // codes aligned with the bid budget
    core::RemoteExecSql(QStringLiteral("update Cost010 set SubProjID='旧编码' where MachID='QD130-2003' and JSYear=2026 and JSMonth=5"));
    c.window->Run([&] { r.AlignCodes(0); });
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + month + QStringLiteral(" and SubProjID='旧编码'")), 0);
    // the monthly report through SPService.UpdateCWYJ
    c.boxes.shown.clear();
    c.window->Click(QStringLiteral("BtnLookDetail"));
    EXPECT_EQ(c.lastText(), QStringLiteral("已经生成月报表！"));
    EXPECT_EQ(c.count(QStringLiteral("select TotalMoney") + month + QStringLiteral(" and MachID='YB01001G002P202605'")), 8200);
    core::RemoteExecSql(QStringLiteral("update Cost010 set IsAudi=1 where MachID='QD130-2001' and JSYear=2026 and JSMonth=5"));
    c.window->Run([&] { r.BtnDelClick(); });
    EXPECT_EQ(c.count(QStringLiteral("select count(*)") + month), 2);
}

// The owner's bill rows of a month name their unit work from the session's project list: the
// demo row of January on the second unit work names "裙楼", in the record and in the sheet's
// "单位工程名称" column.
TEST(MeasuredOutputE2E, OwnerBillRowsNameTheirUnitWork) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmProjClearingWorkEx"), {{"CaptionName", QStringLiteral("月工程量清单")},
                                                      {"CellFileName", QStringLiteral("CB甲方清单收方.cll")},
                                                      {"TheType", QStringLiteral("0")}});
    auto& r = c.form<TProjClearingSheet>();
    costcontrol::test::clickNode(r, QStringLiteral("01001G002P202601"));
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("ProjName")).asString(), QStringLiteral("裙楼"));
    framework::SheetBinder& b = r.Sheet();
    const int col = b.NameColumn(QStringLiteral("N_ProjName"));
    ASSERT_EQ(col, 21);  // beside the hidden unit work code
    EXPECT_EQ(b.CellEx().model().cellText(col, b.FieldRow - 1, 0), QStringLiteral("单位工程名称"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_ProjName"), b.FieldRow + 1), QStringLiteral("裙楼"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_ProjName"), b.FieldRow + 2), QString());
    // a picture of the sheet at that column when asked for
    if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
        framework::test::SheetDriver d(c.window.data());
        ASSERT_TRUE(d.ok());
        d.view->ensureVisible(col, b.FieldRow + 1);
        framework::test::SheetDriver::settle();
        d.window->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("owner-bill-unit-work.png")));
    }
}

TEST(TargetLinksE2E, TickTheRootSaveReopenAndUntick) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    const QString links = QStringLiteral("select count(*) from Link001 where ctlID='0401002' and itype=2");
    {
        std::unique_ptr<LinkSetWindow> w(
            costcontrol::test::openLinks("TFrmlctlLinkSet", 2, QStringLiteral("0401002"), QStringLiteral("目标[单位]")));
        ASSERT_TRUE(w);
        TLinkSetForm& r = w->Rules();
        // the materials the project's bills issued, but 202001002001 (linked to the target 0401001)
        ASSERT_EQ(r.Nodes.size(), 4u);
        for (const LinkNode& n : r.Nodes) EXPECT_NE(n.code, QStringLiteral("202001002001")) << "linked to another target";
        EXPECT_EQ(r.RootState, 0);
        EXPECT_TRUE(w->ClickAt(w->CheckImageRect(w->Tree()->itemOfRow(0)).center()));
        c.boxes.shown.clear();
        w->Run([&] { r.BtnApplyClick(); });
        EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
        EXPECT_EQ(c.count(links), static_cast<int>(r.Nodes.size()));
    }
    {
        std::unique_ptr<LinkSetWindow> w(
            costcontrol::test::openLinks("TFrmlctlLinkSet", 2, QStringLiteral("0401002"), QStringLiteral("目标[单位]")));
        TLinkSetForm& r = w->Rules();
        EXPECT_EQ(r.RootState, 1);
        for (const LinkNode& n : r.Nodes) EXPECT_EQ(n.state, 1) << n.code.toStdString();
        EXPECT_EQ(core::NodeCheckState(w->Tree()->itemOfRow(0)), 1);
        EXPECT_TRUE(w->ClickAt(w->CheckImageRect(w->Tree()->itemOfRow(0)).center()));
        w->Run([&] { r.BtnApplyClick(); });
        EXPECT_EQ(c.count(links), 0);
    }
}

TEST(TargetLinksE2E, BillLinksKeepTheirFiguresAndAFailedSaveSaysSo) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    std::unique_ptr<LinkSetWindow> w(
        costcontrol::test::openLinks("TFrmlctlLinkSet2", 11, QStringLiteral("QDBH-002"), QStringLiteral("目标[单位]")));
    ASSERT_TRUE(w);
    TLinkSetForm& r = w->Rules();
    ASSERT_EQ(r.Nodes.size(), 3u);  // the drawing budget's items
    EXPECT_TRUE(w->ClickAt(w->CheckImageRect(w->Tree()->itemOfRow(1)).center()));
    w->Run([&] { r.BtnApplyClick(); });
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Link002 where ctlID='QDBH-002' and itype=11 and ysl>0")), 1);
    // a link the server refuses (its key is taken): the failure is said and the change kept
    core::RemoteExecSql(
        QStringLiteral("insert into Link002 (MachID, ComID, ProjID, ctlid, itype, sid) values ('TAKEN', '01', '01001G', 'X', 1, 'X')"));
    EXPECT_TRUE(w->ClickAt(w->CheckImageRect(w->Tree()->itemOfRow(2)).center()));
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("sID"), r.Nodes[1].code));
    r.CdsMaster.edit();
    r.CdsMaster.fieldByName(QStringLiteral("MachID")).setAsString(QStringLiteral("TAKEN"));
    r.CdsMaster.post();
    c.boxes.shown.clear();
    w->Run([&] { r.BtnApplyClick(); });
    EXPECT_TRUE(c.lastText().startsWith(QStringLiteral("-----保存失败-------！"))) << c.lastText().toStdString();
    EXPECT_EQ(r.CdsMaster.changeCount(), 1);  // the added link
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Link002 where ctlID='QDBH-002' and itype=11")), 1);
}

TEST(ActualCostE2E, ACostLineOpensItsBill) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ActualLines lines;
    c.open(QStringLiteral("TFrmFactCost"), {{"CaptionName", QStringLiteral("实际成本明细")}});
    auto& r = c.form<TFrmFactCost>();
    EXPECT_TRUE(r.LastSql.startsWith(QStringLiteral("exec GetCostDetail '01', '01001G', '', 0, 0, '', '', 0,''")));
    EXPECT_EQ(r.CdsMaster.recordCount(), 190);
    // a counterparty with an apostrophe
    r.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("O'Brien"));
    c.window->Click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 30000);
    // the core's router gets the bill of the row
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{core::RunSession()};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    core::SetDMC_Operation(&op);
    QString shown;
    core::SetModalShowHook([&](QWidget* w) {
        shown = w->property("windowClass").toString();
        veltrane::testsupport::CloseShown(w);
    });
    core::GVar().LabourBillID.clear();
    r.DBGEHMasterDblClick();
    QApplication::processEvents();
    core::SetModalShowHook(nullptr);
    core::SetDMC_Operation(nullptr);
    EXPECT_EQ(core::GVar().LabourBillID, QStringLiteral("SF200-01"));
    if (QWidget* bill = core::FormRef(QStringLiteral("TFrmProjPayMentInfoEx")).data()) delete bill;
    // a line of each further kind opens its own bill
    r.Controls.setText(QStringLiteral("EdtCGComName"), QString());
    c.window->Click(QStringLiteral("btnQryEx"));
    const struct {
        const char* machId;
        const char* window;
        QString core::TGVar::*pending;
    } kinds[] = {
        {"1{DEMO-YJ-0205}", "TFrmMaterialReturnTenancy", &core::TGVar::MaterialBillID},
        {"1{DEMO-TX-0205}", "TFrmMaterialTX", &core::TGVar::MaterialBillID},
        {"2{DEMO-SBYJ-0206}", "TFrmFacilityReturnTenancy", &core::TGVar::EquipmentBillID},
        {"1{DEMO-SBTX-0180}", "TFrmFacilityStock", &core::TGVar::EquipmentBillID},
        {"QT205-01", "TFrmFinaExpense", &core::TGVar::ExpenseID},
    };
    core::SetDMC_Operation(&op);
    core::SetModalShowHook([&](QWidget* w) {
        shown = w->property("windowClass").toString();
        veltrane::testsupport::CloseShown(w);
    });
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.machId);
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MachID"), QString::fromUtf8(k.machId)));
        shown.clear();
        core::GVar().*k.pending = QString();
        r.DBGEHMasterDblClick();
        QApplication::processEvents();
        EXPECT_EQ(shown, QString::fromLatin1(k.window));
        EXPECT_EQ(core::GVar().*k.pending, QString::fromUtf8(k.machId));
        if (QWidget* bill = core::FormRef(QString::fromLatin1(k.window)).data()) delete bill;
    }
    core::SetModalShowHook(nullptr);
    core::SetDMC_Operation(nullptr);
    r.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("O'Brien"));
    c.window->Click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    // an invalid date in a ticked range: the message, the rows stay
    r.Controls.setChecked(QStringLiteral("chk3"), true);
    r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-13-01"));
    c.window->Click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(c.lastText(), QStringLiteral("日期不正确,请检查!"));
    EXPECT_EQ(r.CdsMaster.recordCount(), 1);
}

// The actual-cost list, opened by its action, only shows lines: no button to add, change, delete,
// save or audit one; a double click on a line opens its bill under the bill's own caption, not
// under the list's.
TEST(ActualCostE2E, TheListOffersNoEditingAndItsBillsKeepTheirOwnCaptions) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ActualLines lines;
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{core::RunSession()};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    core::SetDMC_Operation(&op);
    core::SetPlaceholderDescriptorSource(core::DescribeRunVars);
    op.execute(QStringLiteral("CostringPCostingReally"));
    QApplication::processEvents();
    c.window = qobject_cast<framework::AncestorWindow*>(core::FormRef(QStringLiteral("TFrmFactCost")).data());
    ASSERT_NE(c.window, nullptr);
    framework::AncestorWindow* w = c.window;
    w->resize(1280, 760);
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("实际成本明细"));
    // what there is to press: the panels' buttons and the tool bars' entries shown
    QStringList shown;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisible()) shown << b->text();
    for (QToolBar* bar : w->findChildren<QToolBar*>())
        if (bar->isVisible())
            for (QAction* a : bar->actions())
                if (a->isVisible() && !a->isSeparator()) shown << a->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("清空(&G)"), QStringLiteral("查询(&F)"), QStringLiteral(".."), QStringLiteral(".."),
                                  QStringLiteral("↓"), QStringLiteral("关闭(&Q)"), QStringLiteral("刷新(&N)"), QStringLiteral("选择(&W)"),
                                  QStringLiteral("预览"), QStringLiteral("打印"), QStringLiteral("导出"), QStringLiteral("首笔"),
                                  QStringLiteral("上一笔"), QStringLiteral("下一笔"), QStringLiteral("末笔"), QStringLiteral("帮助"),
                                  QStringLiteral("关闭")}));
    veltrane::testsupport::ScreenPicture(QStringLiteral("actual-cost-list"), w);

    auto& list = w->FormAs<TFrmFactCost>();
    ASSERT_EQ(list.CdsMaster.recordCount(), 190);  // every cost line of the project
    auto* grid = qobject_cast<QTableView*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    QString opened, title;
    core::SetModalShowHook([&](QWidget* bill) {
        opened = bill->property("windowClass").toString();
        title = bill->windowTitle();
        if (opened == QLatin1String("TFrmMaterialReturnTenancy"))
            veltrane::testsupport::ScreenPicture(QStringLiteral("actual-cost-line-opens-its-bill"), bill);
        veltrane::testsupport::CloseShown(bill);
    });
    const struct {
        const char* machId;
        const char* window;
        const char* caption;
    } kinds[] = {
        {"SF200-01", "TFrmProjPayMentInfoEx", "清包收方暂结"},  // a labour line of operation type 1
        {"1{DEMO-YJ-0205}", "TFrmMaterialReturnTenancy", "周材月结"},
        {"1{DEMO-TX-0205}", "TFrmMaterialTX", "周材摊销"},
        {"2{DEMO-SBYJ-0206}", "TFrmFacilityReturnTenancy", "机械临设月结"},
        {"1{DEMO-SBTX-0180}", "TFrmFacilityStock", "机械临设摊销"},
        {"QT205-01", "TFrmFinaExpense", "其它发生费用"},
    };
    int nameColumn = -1;
    for (int col = 0; col < grid->model()->columnCount(); ++col)
        if (grid->model()->headerData(col, Qt::Horizontal).toString() == QStringLiteral("成本资源名称")) nameColumn = col;
    ASSERT_EQ(nameColumn, 4);  // the list's fifth column
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.machId);
        ASSERT_TRUE(list.CdsMaster.locate(QStringLiteral("MachID"), QString::fromUtf8(k.machId)));
        const QModelIndex cell = grid->model()->index(list.CdsMaster.recNo() - 1, nameColumn);
        grid->scrollTo(cell);
        QApplication::processEvents();
        opened.clear();
        title.clear();
        const QPoint at = grid->visualRect(cell).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(opened, QString::fromLatin1(k.window));
        EXPECT_EQ(title, QString::fromUtf8(k.caption));
        if (QWidget* bill = core::FormRef(QString::fromLatin1(k.window)).data()) delete bill;
    }
    core::SetModalShowHook(nullptr);
    core::SetPlaceholderDescriptorSource(nullptr);
    core::SetDMC_Operation(nullptr);
}

TEST(ActualCostE2E, ACompanyTheUserMayNotSeeIsRefused) {
    {
        Client admin(QStringLiteral("Admin"), QStringLiteral("admin888"));
        ASSERT_TRUE(admin.loggedIn);
        // a user of the first engineering company (password "123456")
        core::RemoteExecSql(QStringLiteral(
            "delete from sys001 where UserID='lisi205'; "
            "insert into sys001 (ComID, RoleID, UserID, UserName, sPassword, UserLevel, EmpowerType, isDelete, DataLevel, AudiLevel) "
            "values ('0101C', '', 'lisi205', '李四', 'e10adc3949ba59abbe56e057f20f883e', 88, '仅密码验证', 0, 5, 1)"));
    }
    Client c(QStringLiteral("lisi205"), QStringLiteral("123456"), QStringLiteral("01"), QStringLiteral("01001G"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmFactCost"), {{"CaptionName", QStringLiteral("实际成本明细")}});
    auto& r = c.form<TFrmFactCost>();
    // the other company's project is not among the projects he reads, so the window names none; the
    // company alone is asked for
    EXPECT_EQ(r.LastSql, QStringLiteral("exec GetCostDetail '01', '', '', 0, 0, '', '', 0,''"));
    EXPECT_EQ(core::GVar().ProjID, QString());
    // refused in the user's words; the server's reason goes to the log
    EXPECT_EQ(c.lastText(), QStringLiteral("您没有查看这家公司数据的权限！"));
    EXPECT_TRUE(!r.CdsMaster.active() || r.CdsMaster.recordCount() == 0);
    // the own company answers
    core::RunSession().ChooseCompany(QStringLiteral("0101C"));
    core::RunSession().ChooseProject(QStringLiteral("0101C001G"));
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("0101C001G"));
    c.boxes.shown.clear();
    c.window->Run([&] { r.btnQryExClick(); });
    EXPECT_TRUE(r.LastSql.startsWith(QStringLiteral("exec GetCostDetail '0101C', '0101C001G'"))) << r.LastSql.toStdString();
    EXPECT_TRUE(c.boxes.shown.empty()) << c.lastText().toStdString();
    EXPECT_TRUE(r.CdsMaster.active());
}

TEST(VariationListE2E, PagesAndOpensABill) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmBGDList"), {{"CaptionName", QStringLiteral("变更单据列表")}, {"TheType", QStringLiteral("2")}});
    auto& r = c.form<TFrmBGDList>();
    const int total = c.count(QStringLiteral("select count(*) from bg002 where ProjID like '01001G%'"));
    // seven of the boq and variation windows' demo and 156 made for this list: more than a page
    ASSERT_EQ(total, 163);
    EXPECT_EQ(r.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出150条;共%1条").arg(total));
    // the project's name from the session's project list
    r.CdsMaster.first();
    const QString proj = r.CdsMaster.fieldByName(QStringLiteral("ProjID")).asString();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("ProjName")).asString(),
              c.text(QStringLiteral("select ProjName from base002 where ProjID='") + proj + QLatin1Char('\'')));
    EXPECT_FALSE(r.CdsMaster.fieldByName(QStringLiteral("ProjName")).asString().isEmpty());
    c.window->Click(QStringLiteral("BtnNextPage"));
    EXPECT_EQ(r.CdsMaster.recordCount(), total - 150);
    r.CdsMaster.first();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("RecNo")).asInteger(), 151);
    QStringList ran;
    r.RunAction = [&](const QString& a) { ran << a; };
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("OperType"), 13));
    EXPECT_EQ(core::GVar().VariationID, r.CdsMaster.fieldByName(QStringLiteral("MachID")).asString());
    r.DBGEHMasterDblClick();
    EXPECT_EQ(ran, QStringList{QStringLiteral("actZBBG_cl")});
    // a page box without a number: a message, no fetch
    r.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("x"));
    c.window->Click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(c.lastText(), QStringLiteral("页码必须是大于0的整数!"));
}

TEST(FinanceCostE2E, TheAccountTreeWithActualAmounts) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ActualLines lines;
    c.open(QStringLiteral("TFrmRepFinanceCost"), {{"CaptionName", QStringLiteral("财务统计成本")}});
    auto& r = c.form<TFrmRepFinanceCost>();
    EXPECT_TRUE(r.LastSql.startsWith(QStringLiteral("exec UpdateCostEx '01', '01001G'")));
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    // the demo's labour bills (233,300) and the fixture's 30,000
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat(), 263300);
    EXPECT_FALSE(r.Controls.text(QStringLiteral("Edit1")).isEmpty());
    r.Controls.setChecked(QStringLiteral("chk3"), true);
    r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-04-01"));
    r.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-04-30"));
    c.window->Click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(r.LastSql.startsWith(QStringLiteral("exec UpdateCostTimeEx")));
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("CostID"), QStringLiteral("005")));
    // April's subcontract bills: the demo's FB36-01 (820,000) and the fixture's 48,000
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat(), 868000);
    // a double click opens the actual-cost dialog, which queries when shown
    QString shown;
    int rows = -1;
    core::SetModalShowHook([&](QWidget* dialog) {
        shown = dialog->property("windowClass").toString();
        if (auto* a = qobject_cast<framework::AncestorWindow*>(dialog)) rows = a->FormAs<TFrmFactCostSingle>().CdsMaster.recordCount();
        veltrane::testsupport::CloseShown(dialog);
    });
    c.window->Run([&] { r.DBGEHMasterDblClick(); });
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shown, QStringLiteral("TFrmFactCostSingle"));
    EXPECT_EQ(rows, 190);  // no presets: every cost line of the project, as the actual-cost list shows them
}

TEST(TotalCostE2E, MonthsFromTheServerAndTheDrillDown) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ActualLines lines;
    c.open(QStringLiteral("TFrmRepTotalCost"), {{"CaptionName", QStringLiteral("综合月结成本")}});
    auto& r = c.form<TFrmRepTotalCost>();
    EXPECT_EQ(r.LastArgs.projId, QStringLiteral("01001G"));
    ASSERT_EQ(r.CdsMaster.recordCount(), 17);
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("01202404")));
    // April's labour 67,500, materials 86,000, subcontract 868,000, turnover 9,300, machinery 12,000 and
    // other expenses 10,000 (the fixture's lines among them)
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("z")).asFloat(), 1052800);
    // the month's row opens the actual-cost dialog on that month
    const int row = c.rowOf(r.Sheet(), QStringLiteral("01202404"));
    ASSERT_EQ(row, 8);  // the fourth month: 2023-05, 2024-02, 2024-03, 2024-04
    r.Sheet().CellEx().moveToCell(5, row);
    QString shown;
    QString sql;
    core::SetModalShowHook([&](QWidget* dialog) {
        shown = dialog->property("windowClass").toString();
        if (auto* a = qobject_cast<framework::AncestorWindow*>(dialog)) sql = a->FormAs<TFrmFactCostSingle>().LastSql;
        veltrane::testsupport::CloseShown(dialog);
    });
    c.window->Click(QStringLiteral("BtnLookDetail"));
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shown, QStringLiteral("TFrmFactCostSingle"));
    EXPECT_TRUE(sql.contains(QStringLiteral(", 2024, 4, '', '', 0,"))) << sql.toStdString();
    // one month only
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("3"));
    c.window->Click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(r.CdsMaster.recordCount(), 1);
}

TEST(CostReportsE2E, IncomeAndLabourDetailFromTheServer) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ActualLines lines;
    c.open(QStringLiteral("TFrmMonthSGCZ"), {{"CaptionName", QStringLiteral("工程收入报表")},
                                             {"CellFileName", QStringLiteral("SG产值月报.cll")},
                                             {"TitleName", QStringLiteral("工程收入汇总表")}});
    auto& r = c.form<TFrmMonthSGCZ>();
    EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_Title")), QStringLiteral("全部--工程收入汇总表"));
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete c.window.data();

    c.open(QStringLiteral("TFrmRepPaymentTotal"), {{"CaptionName", QStringLiteral("清包收方明细")}});
    auto& d = c.form<TFrmRepPaymentTotal>();
    EXPECT_EQ(d.CdsMaster.recordCount(), 10);
    const int row = c.rowOf(d.Sheet(), QStringLiteral("SF200-01"));
    ASSERT_EQ(row, 12);  // the eighth line: by date, and by number within a day (SF200-01 before SF36-03)
    // through the program's action list: the bill window opens with the line's bill handed in its
    // run descriptor; the session is not written
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess actionSession{core::RunSession()};
    core::QtOperationWindows windows;
    core::TDMC_Operation op(run, actionSession, windows);
    core::SetDMC_Operation(&op);
    QString shown, handed;
    core::SetModalShowHook([&](QWidget* w) {
        shown = w->property("windowClass").toString();
        handed = os::fromGbk(core::RunVars().MachID);
        veltrane::testsupport::CloseShown(w);
    });
    core::GVar().LabourBillID.clear();
    d.CellExMouseDClick(5, row);
    QApplication::processEvents();
    core::SetModalShowHook(nullptr);
    core::SetDMC_Operation(nullptr);
    EXPECT_EQ(shown, QStringLiteral("TFrmProjPayMentInfoEx"));
    EXPECT_EQ(handed, QStringLiteral("SF200-01"));
    EXPECT_TRUE(core::GVar().LabourBillID.isEmpty());
    if (QWidget* bill = core::FormRef(QStringLiteral("TFrmProjPayMentInfoEx")).data()) delete bill;
}

namespace {

double cents(double v) { return std::round(v * 100.0) / 100.0; }

// The rows of a procedure as the client opens them.
std::unique_ptr<dataset::ClientDataSet> rowsOf(const QString& sql) {
    auto ds = std::make_unique<dataset::ClientDataSet>();
    core::LoadDataBySql(*ds, sql);
    return ds;
}

double sumOf(dataset::ClientDataSet& ds, const char* field, const std::function<bool(dataset::ClientDataSet&)>& take = {}) {
    double sum = 0;
    for (ds.first(); !ds.eof(); ds.next())
        if (!take || take(ds)) sum += ds.fieldByName(QString::fromLatin1(field)).asFloat();
    return cents(sum);
}

bool isLabourLine(dataset::ClientDataSet& ds) {
    const QString kind = ds.fieldByName(QStringLiteral("sType")).asString();
    return kind == QStringLiteral("劳务费用") || kind == QStringLiteral("清包费用");
}

// The labour-team bills of the demo project, each labour cost once: the lines of every bill but a
// measurement bill (kind 1) that a live kind-6 labour bill was generated from.
const QString kLabourOnce = QStringLiteral(
    "select isnull(sum(d.TotalMoney), 0) from oper009 h join oper0091 d on d.MachID = h.MachID where h.ComID = '01' "
    "and h.ProjID like '01001G%' and isnull(h.isDelete, 0) = 0 and (h.OperType <> 1 or not exists (select 1 from oper009 g "
    "where g.SourceID = h.MachID and g.OperType = 6 and isnull(g.isDelete, 0) = 0))");

}  // namespace

// A measurement bill and the kind-6 labour bill generated from it count once in every cost report:
// the demo's March bill of 钢筋班组 (185,000 in both kinds) and the fixture's April bill, whose
// labour bill the server generates here. Labour of the project: 233,300 of the demo and 30,000.
TEST(ActualCostE2E, LabourIsCountedOnceInEveryReport) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ActualLines lines;
    struct Generated {
        ~Generated() {
            core::RemoteExecSql(
                QStringLiteral("delete from oper0091 where MachID in (select MachID from oper009 where SourceID='SF200-01'); "
                               "delete from oper009 where SourceID='SF200-01'"));
        }
    } generated;
    core::RemoteExecSql(QStringLiteral("exec MoveBZSFToRJF '01','01001G','SF200-01','x00000000'"));
    ASSERT_EQ(c.count(QStringLiteral("select count(*) from oper009 where SourceID='SF200-01' and OperType=6")), 1);
    ASSERT_EQ(c.count(QStringLiteral("select count(*) from oper009 where SourceID='SF36-01' and OperType=6")), 1);

    // the actual-cost list: the labour lines, and the fixture's labour as its kind-6 bill alone
    c.open(QStringLiteral("TFrmFactCost"), {{"CaptionName", QStringLiteral("实际成本明细")}});
    auto& fact = c.form<TFrmFactCost>();
    EXPECT_DOUBLE_EQ(sumOf(fact.CdsMaster, "TotalMoney", isLabourLine), 263300);
    fact.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("O'Brien"));
    c.window->Click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(fact.CdsMaster.recordCount(), 1);
    EXPECT_EQ(fact.CdsMaster.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("SF200-01-6"));
    EXPECT_EQ(fact.CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger(), 6);
    EXPECT_DOUBLE_EQ(fact.CdsMaster.fieldByName(QStringLiteral("TotalMoney")).asFloat(), 30000);
    fact.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("鑫泰"));
    fact.Controls.setText(QStringLiteral("cbbType"), QStringLiteral("劳务费用"));
    c.window->Click(QStringLiteral("btnQryEx"));
    EXPECT_DOUBLE_EQ(sumOf(fact.CdsMaster, "TotalMoney"), 220100);  // 185,000 of March once, 34,500 and 600 of April
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete c.window.data();

    // the monthly total cost: labour (a) of March and April
    c.open(QStringLiteral("TFrmRepTotalCost"), {{"CaptionName", QStringLiteral("综合月结成本")}});
    auto& months = c.form<TFrmRepTotalCost>();
    ASSERT_TRUE(months.CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("01202403")));
    EXPECT_DOUBLE_EQ(months.CdsMaster.fieldByName(QStringLiteral("a")).asFloat(), 195800);
    ASSERT_TRUE(months.CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("01202404")));
    EXPECT_DOUBLE_EQ(months.CdsMaster.fieldByName(QStringLiteral("a")).asFloat(), 67500);
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete c.window.data();

    // the finance cost tree: the labour account
    c.open(QStringLiteral("TFrmRepFinanceCost"), {{"CaptionName", QStringLiteral("财务统计成本")}});
    auto& tree = c.form<TFrmRepFinanceCost>();
    ASSERT_TRUE(tree.CdsMaster.locate(QStringLiteral("CostID"), QStringLiteral("001")));
    EXPECT_DOUBLE_EQ(tree.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat(), 263300);
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete c.window.data();

    // the cost analysis, labour tab: the grand total of the actual amounts
    c.open(QStringLiteral("TFrmProjCostingAnalyseCell"), {{"CaptionName", QStringLiteral("综合成本分析")},
                                                          {"CellFileName", QStringLiteral("CB成本分析报表.cll")},
                                                          {"TheType", QStringLiteral("0")}});
    auto& analysis = c.form<TFrmProjCostingAnalyseCell>();
    auto* tabs = c.window->findChild<QTabBar*>(QStringLiteral("TBCList"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(analysis.LastArgs.kind, 1);
    ASSERT_TRUE(analysis.CdsMaster.locate(QStringLiteral("sName"), QStringLiteral("总计")));
    EXPECT_DOUBLE_EQ(analysis.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat(), 263300);
}

// The demo project's cost figures against its bills added up here, table by table, each kind once:
// the actual-cost list, the monthly total cost, the cost analysis and the finance cost tree agree
// with the sum of the bills, in all and for labour.
TEST(CostFiguresE2E, TheDemoProjectsReportsAgreeWithItsBills) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    const auto sum = [&](const QString& sql) { return cents(c.text(sql).toDouble()); };
    const QString head = QStringLiteral(" where h.ComID = '01' and h.ProjID like '01001G%' and isnull(h.isDelete, 0) = 0");
    const double labour = sum(kLabourOnce);
    const double materials = sum(
        QStringLiteral("select isnull(sum(d.TotalMoney), 0) from Oper002 h join Oper0021 d on d.MachID = h.MachID") + head +
        QStringLiteral(" and h.OperType in (1, 2)"));
    const double subcontract = sum(
        QStringLiteral("select isnull(sum(d.TotalMoney), 0) from Oper008 h join Oper0081 d on d.MachID = h.MachID") + head);
    const double turnover = sum(
        QStringLiteral("select isnull(sum(d.TotalMoney), 0) from Oper002 h join Oper0021 d on d.MachID = h.MachID") + head +
        QStringLiteral(" and h.OperType in (6, 7)"));
    const double equipment = sum(
        QStringLiteral("select isnull(sum(d.TotalMoney), 0) from Oper003 h join Oper0031 d on d.MachID = h.MachID") + head +
        QStringLiteral(" and h.OperType in (2, 3)"));
    const double expenses = sum(
        QStringLiteral("select isnull(sum(d.TotalMoney), 0) from Oper004 h join Oper0041 d on d.MachID = h.MachID "
                       "where h.ComID = '01' and h.ProjID like '01001G%' and isnull(h.TheType, '费用') = '费用'"));
    const double total = cents(labour + materials + subcontract + turnover + equipment + expenses);
    EXPECT_DOUBLE_EQ(labour, 233300);
    EXPECT_DOUBLE_EQ(materials, 269654);  // the direct bill's 840 among them
    EXPECT_DOUBLE_EQ(subcontract, 1312000);
    EXPECT_DOUBLE_EQ(turnover, 15200);
    EXPECT_DOUBLE_EQ(equipment, 24900);
    EXPECT_DOUBLE_EQ(expenses, 277300);

    auto detail = rowsOf(QStringLiteral("exec GetCostDetail '01', '01001G', '', 0, 0, '', '', 0,''"));
    EXPECT_DOUBLE_EQ(sumOf(*detail, "TotalMoney"), total);
    EXPECT_DOUBLE_EQ(sumOf(*detail, "TotalMoney", isLabourLine), labour);

    auto months = rowsOf(QStringLiteral("exec GetCostMonth '01', '01001G', '', 0, 0, '', '', 0"));
    EXPECT_DOUBLE_EQ(sumOf(*months, "z"), total);
    EXPECT_DOUBLE_EQ(sumOf(*months, "a"), labour);

    for (const auto& [kind, expected] : {std::pair{0, total}, std::pair{1, labour}}) {
        auto analysis = rowsOf(QStringLiteral("exec GetCostTotal '01', '01001G', '', 0, 0, '', '', %1").arg(kind));
        ASSERT_TRUE(analysis->locate(QStringLiteral("sName"), QStringLiteral("总计"))) << kind;
        EXPECT_DOUBLE_EQ(cents(analysis->fieldByName(QStringLiteral("sje")).asFloat()), expected) << kind;
    }

    auto tree = rowsOf(QStringLiteral("exec UpdateCostEx '01', '01001G','','','', '','', 0"));
    EXPECT_DOUBLE_EQ(
        sumOf(*tree, "sje",
              [](dataset::ClientDataSet& ds) { return ds.fieldByName(QStringLiteral("sLevel")).asString() == QStringLiteral("一级"); }),
        total);
    ASSERT_TRUE(tree->locate(QStringLiteral("CostID"), QStringLiteral("001")));
    EXPECT_DOUBLE_EQ(cents(tree->fieldByName(QStringLiteral("sje")).asFloat()), labour);
}

TEST(CostAnalysisE2E, TheAnalysisChangesTab) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    ActualLines lines;
    const int timeout = core::DM().ROWIHTTPC->timeout();
    c.open(QStringLiteral("TFrmProjCostingAnalyseCell"), {{"CaptionName", QStringLiteral("综合成本分析")},
                                                          {"CellFileName", QStringLiteral("CB成本分析报表.cll")},
                                                          {"TheType", QStringLiteral("0")}});
    auto& r = c.form<TFrmProjCostingAnalyseCell>();
    EXPECT_EQ(core::DM().ROWIHTTPC->timeout(), timeout);  // restored after the call
    ASSERT_EQ(r.CdsMaster.recordCount(), 50);
    // a "合计" under each of the seven cost classes with lines (001 to 005, 011, 012) and the "总计"
    EXPECT_EQ(r.TotalRowsShown.size(), 8u);
    auto* tabs = c.window->findChild<QTabBar*>(QStringLiteral("TBCList"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(4);  // subcontract
    QApplication::processEvents();
    EXPECT_EQ(r.LastArgs.kind, 4);
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("sName"), QStringLiteral("总计")));
    // the demo's subcontract bills 820,000 and 492,000, the other expenses on the account 240,000 and
    // 11,300, and the fixture's bill 48,000
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat(), 1611300);
    // over a date range through GetCostTotal
    r.Controls.setChecked(QStringLiteral("chk3"), true);
    r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-03-01"));
    r.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-03-31"));
    c.window->Click(QStringLiteral("btnQryEx"));
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("sName"), QStringLiteral("总计")));
    // no subcontract bill in March: only the other expenses booked on the subcontract account
    const double march = c.text(QStringLiteral(
                                    "select isnull(sum(d.TotalMoney), 0) from Oper004 h join Oper0041 d on d.MachID = h.MachID "
                                    "where h.ProjID like '01001G%' and d.CostID like '005%' and h.JSYear = 2024 and h.JSMonth = 3"))
                             .toDouble();
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("sje")).asFloat(), march);
    EXPECT_EQ(core::DM().ROWIHTTPC->timeout(), timeout);
}

TEST(OutputValueE2E, SavedAndReloaded) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    c.open(QStringLiteral("TFrmProjSGCZ"), {{"CaptionName", QStringLiteral("单位工程产值")}, {"TheType", QStringLiteral("1")}});
    auto& r = c.form<TFrmProjSGCZ>();
    const int before = r.CdsMaster.recordCount();
    ASSERT_EQ(before, 3);  // the demo's output rows of the project and its first unit work
    r.Sheet().SetNamedCell(QStringLiteral("M_cgcomid"), QStringLiteral("CG001"));
    r.Sheet().SetNamedCell(QStringLiteral("M_cgcomName"), QStringLiteral("示范建设集团"));
    // a new row of the sheet, typed in and saved
    c.window->Run([&] { r.BtnInsertClick(); });
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    int row = 0;
    for (int i = b.FieldRow + 1; i <= b.LastRecordRow && !row; ++i)
        if (b.RowKey(i).trimmed().isEmpty()) row = i;
    ASSERT_EQ(row, 8);  // below the head and the three rows
    b.CellEx().setCellString(b.NameColumn(QStringLiteral("N_JsDate")), row, b.ActiveSheet, QStringLiteral("2024-03-15"));
    b.CellEx().setCellString(b.NameColumn(QStringLiteral("N_bywcl")), row, b.ActiveSheet, QStringLiteral("777"));
    b.CellEx().setCellString(2, row, b.ActiveSheet, QStringLiteral("dsInsert"));  // as typing marks the row
    c.window->Click(QStringLiteral("BtnApply"));
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    const QString key = c.text(QStringLiteral("select MachID from SG010 where bywcl=777"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from SG010 where MachID='%1' and JSYear=2024 and JSMonth=3 and bywcl=777").arg(key)),
              1);
    c.window->Click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(r.CdsMaster.recordCount(), before + 1);
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MachID"), key));
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("cgcomid")).asString(), QStringLiteral("CG001"));
    core::RemoteExecSql(QStringLiteral("delete from SG010 where MachID='%1'").arg(key));
}

TEST(OutputReportsE2E, AReportReTargeted) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    core::GVar().ACYear = 2024;
    core::GVar().ACMonth = 4;
    c.open(QStringLiteral("TFrmRepProjSGCZ"), {{"CaptionName", QStringLiteral("单位工程月报")}, {"TheType", QStringLiteral("1")}});
    auto& r = c.form<TFrmRepProjSGCZ>();
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    c.window->Click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(r.CdsMaster.recordCount(), 3);
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("ProjName"), QStringLiteral("总计")));
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("bywcl")).asFloat(), 410000 + 150000);
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("ljwcl")).asFloat(), 320000 + 410000 + 150000);
    EXPECT_FALSE(r.Controls.text(QStringLiteral("EdtComName")).isEmpty());
    auto* tabs = c.window->findChild<QTabBar*>(QStringLiteral("TBCList"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(5);
    QApplication::processEvents();
    EXPECT_EQ(r.TabIndex, 5);
    EXPECT_TRUE(r.LastItems.at(0).second.endsWith(QStringLiteral(",1,1,3,5")));
    EXPECT_EQ(r.CdsMaster.recordCount(), 3);
}
