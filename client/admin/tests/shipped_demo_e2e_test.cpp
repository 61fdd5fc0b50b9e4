// The shipped demo as a user meets it: the rights tree holds the program's own windows only (no
// developer sample), and the demo approval flow stands on a real bill window, "材料入库", whose demo
// bill NO.005 waits in the countersign of the administrator and 张三.

#include "admin_e2e_support.h"
#include "admin_forms.h"
#include "flows/flowlist.h"
#include "groups/sysempwr.h"
#include "reminder/selproj.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/sheet/template_file.h"

#include <QAbstractItemModel>
#include <QTreeView>

using namespace veltrane;
using namespace veltrane::admin;

namespace {

using admin::test::Client;

// The shipped demo, without rows of the tests' own.
testserver::ServerProcess& shipped() { return testserver::demoServer(); }

// VELTRANE_SHOTS=<folder>: a picture of the window as the test leaves it (run under Xvfb to look at it).
void picture(QWidget* w, const QString& name) {
    if (!w || !qEnvironmentVariableIsSet("VELTRANE_SHOTS")) return;
    w->resize(1100, 700);
    QApplication::processEvents();
    w->grab().save(qEnvironmentVariable("VELTRANE_SHOTS") + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Every node's text in the first shown column of a tree view, with its parents' texts before it
// ("材料管理/材料入库").
void collectPaths(const QAbstractItemModel* m, const QModelIndex& parent, int column, const QString& path, QStringList& out) {
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex at = m->index(r, column, parent);
        const QString text = path.isEmpty() ? at.data().toString() : path + QLatin1Char('/') + at.data().toString();
        out << text;
        collectPaths(m, m->index(r, 0, parent), column, text, out);
    }
}

TEST(ShippedDemoE2E, TheRightsTreeShowsNoDeveloperSampleAndTheFlowsBill) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), shipped());
    ASSERT_TRUE(c.loggedIn);
    TFrmSysEmpwr& w = c.open<TFrmSysEmpwr>("TFrmSysEmpwr", QStringLiteral("系统用户组"), QStringLiteral("99"));
    // the window reads every object there is
    EXPECT_EQ(w.SysObject.recordCount(), c.count(QStringLiteral("select count(*) from Sys005")));
    auto* tree = c.window->findChild<QTreeView*>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->isVisible());
    QStringList paths;
    collectPaths(tree->model(), QModelIndex(), tree->treePosition(), QString(), paths);
    ASSERT_FALSE(paths.isEmpty());
    for (const QString& p : paths) {
        EXPECT_FALSE(p.contains(QStringLiteral("框架示例"))) << p.toStdString();
        EXPECT_FALSE(p.contains(QStringLiteral("示例入库单"))) << p.toStdString();
    }
    // the bill the demo flow stands on, where the materials clerk's windows are
    EXPECT_EQ(c.count(QStringLiteral("select count(distinct FlowID) from flowStep")), 1);
    EXPECT_EQ(c.value(QStringLiteral("select max(FlowID) from flowStep")), QStringLiteral("P0103102"));
    EXPECT_EQ(c.value(QStringLiteral("select objectname from Sys005 where objectid='P0103102'")), QStringLiteral("材料入库"));
    EXPECT_EQ(paths.count(QStringLiteral("材料管理/材料入库")), 1) << paths.join(QLatin1Char(' ')).toStdString();
    // the bill's node shown, as a user finds it
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, tree->treePosition()), Qt::DisplayRole,
                                                       QStringLiteral("材料入库"), 1, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    tree->setCurrentIndex(found.front());
    tree->scrollTo(found.front());
    picture(c.window, QStringLiteral("rights_tree"));
}

TEST(ShippedDemoE2E, TheDemoFlowOfTheStockInBillWaitsForTheCountersign) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"), shipped());
    ASSERT_TRUE(c.loggedIn);
    QDir(c.dir.path()).mkpath(QStringLiteral("FormList"));
    QString error;
    for (const auto& [name, model] : forms::AdminForms())
        sheet::writeFileAtomically(c.dir.path() + QStringLiteral("/FormList/") + name, sheet::writeTemplate(model), &error);
    const QString bill = QStringLiteral("5{DEMO-RK-0005}");
    // the reminder lists the bill
    {
        TFrmSelProj r(framework::RunningClient::InstalledContext());  // the logged-in client's context
        r.Timer1Timer();
        ASSERT_TRUE(core::LocateFieldText(r.MsgInfo, QStringLiteral("BillMachID"), bill));
        EXPECT_EQ(r.MsgInfo.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("材料入库"));
        EXPECT_EQ(r.MsgInfo.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.005"));
    }
    // the flow window, as the stock-in bill's "流程" button opens it
    c.closeWindow();
    core::ResetRunVars();
    services::TRunVarStruct& rv = core::RunVars();
    rv.CaptionName = rv.ModuleName = os::toGbk(QStringLiteral("材料入库"));
    rv.TheType = os::toGbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = rv.Val2 = os::toGbk(bill);
    rv.Val3 = "False";
    rv.BillNO = os::toGbk(QStringLiteral("NO.005"));
    rv.SqlVar = os::toGbk(QStringLiteral("  MachID = '") + bill + QStringLiteral("'   "));
    c.window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmFlowList")));
    ASSERT_NE(c.window, nullptr);
    c.window->setAttribute(Qt::WA_DeleteOnClose, false);
    c.window->show();
    QApplication::processEvents();
    TFrmFlowList& f = c.window->FormAs<TFrmFlowList>();
    EXPECT_EQ(f.FlowOwner, QStringLiteral("01"));
    // step 3's persons of range "2": those granted on project 01001G (the administrator is not)
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_lcdy")),
              QStringLiteral("流程设置:发起->部门审核(张三;)->会签(系统管理员;张三;)->项目经理审批(张三;)->结束"));
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_Title")), QStringLiteral("材料入库流程审批"));
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_BillNO")), QStringLiteral("NO.005"));
    EXPECT_EQ(f.CdsMaster.recordCount(), 2);
    picture(c.window, QStringLiteral("flow_window"));
    // the administrator countersigns: the flow waits for 张三 only
    c.click("btnQryEx");
    EXPECT_EQ(c.value(QStringLiteral("select count(*) from FlowDocAudi where MachID='") + bill + QStringLiteral("'")), QStringLiteral("3"));
    const QString last = QStringLiteral(" from FlowDocAudi where aid=(select max(aid) from FlowDocAudi where MachID='") + bill +
                         QStringLiteral("')");
    EXPECT_EQ(c.value(QStringLiteral("select StepID") + last), QStringLiteral("2"));
    EXPECT_EQ(c.value(QStringLiteral("select senduser") + last), QStringLiteral("系统管理员"));
    EXPECT_EQ(c.value(QStringLiteral("select receiveUser") + last), QStringLiteral("张三;"));
}

}  // namespace
