// End to end: the real VeltraneSvrZ with a fresh database, the real client core logged in, and the
// picks, the grid menu's dictionary and conditions and the import wizard's saved mappings over the
// wire.

#include "grids_support.h"
#include "server_process.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/query/querymenu.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace veltrane::framework {
namespace {

// Runs the pick windows, the grid menu and the import wizard against a real server process. The
// suite starts the server and logs one client in; the tests then share that session, its chosen
// company and project, and the server's database. Modal windows are worked through showWith, which
// acts from a timer while ShowModal blocks, and the test checks the result afterwards. The
// expected rows and counts are those of the demo data, so a change there changes the tests.
class PicksEndToEnd : public ::testing::Test {
protected:
    // The order matters: the server must run before its port is read, and the login handler must
    // be in place before RunLogin.
    static void SetUpTestSuite() {
        server_ = new testserver::ServerProcess;
        dir_ = new QTemporaryDir;
        core::SetAppPath(dir_->path() + u'/');
        boxes_ = new core::RecordingMessageBoxes;
        RegisterFrameworkPickWindows();
        framework::InstallRunningClient();  // the context the registered windows start with
        context_ = new core::ClientAppContext({});
        const QString port = QString::number(server_->port());
        // Fills in the login window and presses its button, so nobody has to be there. The port is
        // captured by value because the handler runs later, from RunLogin.
        context_->onLoginShown = [port](core::TFrmLogin& login) {
            login.EditAddress->setEditText(QStringLiteral("127.0.0.1"));
            login.EditPort->setEditText(port);
            login.ComboBoxUserID->setEditText(QStringLiteral("Admin"));
            login.MaskEditPwd->setText(QStringLiteral("admin888"));
            login.BtnLoginClick();
        };
        context_->StartUp();
        // the progress display lets no events run here: a test's timer would otherwise fire in the
        // middle of a query and start another one on the busy channel
        core::Progress().setMessagePump([] {});
        // The result is only kept here; SetUp turns a failed login into a failure of each test,
        // with the reason. Company and project are chosen only in a session that exists.
        loggedIn_ = context_->RunLogin();
        if (loggedIn_) {
            core::RunSession().ChooseCompany(QStringLiteral("01"));
            core::RunSession().ChooseProject(QStringLiteral("01001G"));
        }
    }
    // The client goes before the server it talks to, and the path is reset before its directory is
    // deleted.
    static void TearDownTestSuite() {
        delete context_;
        delete boxes_;
        core::SetAppPath(QString());
        delete dir_;
        delete server_;
    }
    void SetUp() override {
        // A failure shows the last message box, if there was one, and the server's log; last() is
        // not asked of an empty list.
        ASSERT_TRUE(loggedIn_) << (boxes_->shown.empty() ? std::string() : boxes_->last().text.toStdString()) << server_->log();
        ASSERT_EQ(core::GVar().ProjID, QStringLiteral("01001G"));
    }
    // Runs `during` once the dialog shows its rows.
    template <class Dlg>
    static int showWith(Dlg& dlg, std::function<void(Dlg&)> during) {
        // ShowModal returns only when the dialog closes, so the work has to come from a timer
        // started before it.
        QTimer poll;
        poll.setInterval(20);
        int waited = 0;
        bool done = false;
        QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
            if (done || !dlg.isVisible()) return;
            // An empty list is given 250 ticks of 20 ms, about five seconds. After that `during`
            // runs anyway, so a missing row fails a check and does not hang the test.
            if (dlg.DBGrid1->topLevelItemCount() == 0 && ++waited < 250) return;
            // Set before the call, because `during` can run events itself and a further tick must
            // not start it a second time.
            done = true;
            poll.stop();
            during(dlg);
            // A callback that leaves early, through an ASSERT for instance, leaves the dialog
            // open; cancelling lets ShowModal return, and the test's check for kPickOk then fails.
            if (dlg.isVisible()) dlg.CancelBtn->click();
        });
        poll.start();
        return dlg.ShowModal();
    }
    // Walks the items of every level, collapsed branches too, so groups and their children come
    // out in one list.
    static QStringList texts(PickTree* tree, int column) {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) out << (*it)->text(column);
        return out;
    }

    // Static because the suite's set-up runs without a fixture object. TearDownTestSuite deletes
    // what the pointers hold.
    static testserver::ServerProcess* server_;
    static QTemporaryDir* dir_;
    static core::RecordingMessageBoxes* boxes_;
    static core::ClientAppContext* context_;
    static bool loggedIn_;
};
testserver::ServerProcess* PicksEndToEnd::server_ = nullptr;
QTemporaryDir* PicksEndToEnd::dir_ = nullptr;
core::RecordingMessageBoxes* PicksEndToEnd::boxes_ = nullptr;
core::ClientAppContext* PicksEndToEnd::context_ = nullptr;
bool PicksEndToEnd::loggedIn_ = false;

TEST_F(PicksEndToEnd, ProjectPickThroughGetQryData97) {
    TfrmPickProj pick(RunningClient::InstalledContext());
    const int r = showWith<TfrmPickProj>(pick, [](TfrmPickProj& p) {
        const QStringList names = texts(p.DBGrid1, 0);
        EXPECT_TRUE(names.contains(QStringLiteral("示范大厦工程")));
        EXPECT_TRUE(names.contains(QStringLiteral("主楼")));
        EXPECT_FALSE(names.contains(QStringLiteral("滨河花园住宅工程")));  // only the current group
        p.OKBtn->click();                                                  // the first branch's leaf: a unit work
    });
    EXPECT_EQ(r, kPickOk);
    // The test selected nothing before OK, so this is the row the window starts on. The name is
    // put together from the project and its unit work.
    EXPECT_EQ(pick.PickedProjID, QStringLiteral("01001G001P"));
    EXPECT_EQ(pick.PickedProjName(), QStringLiteral("示范大厦工程-主楼"));
}

TEST_F(PicksEndToEnd, ContractPickFromDoc001) {
    TfrmPickContract pick(RunningClient::InstalledContext());
    const int r = showWith<TfrmPickContract>(pick, [](TfrmPickContract& p) {
        // one group per contract type of the project's contracts (the demo rows of every area)
        const int types = static_cast<int>(
            core::RemoteSqlLookup(QStringLiteral("select count(distinct ContractType) from Doc001 where ProjID='01001G'")).toDouble());
        // The fixed number guards the comparison below, which would also hold if both sides were
        // zero.
        EXPECT_EQ(types, 20);  // the demo contracts of the project are of twenty types
        EXPECT_EQ(p.DBGrid1->topLevelItemCount(), types);
        p.EdtID->setEditText(QStringLiteral("钢筋"));
        p.BtnQry->click();
        EXPECT_EQ(p.DBGrid1->topLevelItemCount(), types);  // the groups stay
        const QStringList names = texts(p.DBGrid1, 1);
        EXPECT_TRUE(names.contains(QStringLiteral("钢筋采购合同")));
        EXPECT_FALSE(names.contains(QStringLiteral("塔吊租赁合同")));
        // Contracts hang below their type's group, so the search has to be recursive; a plain one
        // would see the top level only.
        auto found = p.DBGrid1->findItems(QStringLiteral("钢筋采购合同"), Qt::MatchExactly | Qt::MatchRecursive, 1);
        ASSERT_FALSE(found.isEmpty());
        p.DBGrid1->setCurrentItem(found.first());
        p.OKBtn->click();
    });
    EXPECT_EQ(r, kPickOk);
    // The dataset stands on the picked row after the window has closed, and callers read the other
    // fields of the contract from there.
    EXPECT_EQ(pick.CDSMaster().fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("HT01001G0002"));
    EXPECT_EQ(pick.CDSMaster().fieldByName(QStringLiteral("CGComName")).asString(), QStringLiteral("河北钢铁贸易有限公司"));
}

TEST_F(PicksEndToEnd, ControlMaterialAndPlanPicksThroughSPService) {
    TFrmPickCtlMaterial pick(RunningClient::InstalledContext());
    const int r = showWith<TFrmPickCtlMaterial>(pick, [](TFrmPickCtlMaterial& p) {
        EXPECT_EQ(texts(p.DBGrid1, 0).count(QStringLiteral("螺纹钢")), 2);
        EXPECT_FALSE(texts(p.DBGrid1, 0).contains(QStringLiteral("防水卷材")));  // not controlled
        auto found = p.DBGrid1->findItems(QStringLiteral("0201001"), Qt::MatchExactly | Qt::MatchRecursive, 1);
        ASSERT_FALSE(found.isEmpty());
        p.DBGrid1->setCurrentItem(found.first());
        // A double click takes the row as OK does: the result is kPickOk without a button pressed.
        emit p.DBGrid1->itemDoubleClicked(found.first(), 0);
    });
    EXPECT_EQ(r, kPickOk);
    EXPECT_EQ(pick.CDSMaster().fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("商品混凝土"));
    EXPECT_DOUBLE_EQ(pick.CDSMaster().fieldByName(QStringLiteral("cgxj")).asFloat(), 450);

    TFrmPickCtlMaterialPlan plan(RunningClient::InstalledContext());
    // This window is never shown; the page number is set and the query called directly, so
    // showWith is not needed.
    plan.EdtPage->setText(QStringLiteral("1"));
    plan.QueryPlanPage(QStringLiteral("螺纹钢"));
    EXPECT_EQ(plan.lblx->text(), QStringLiteral("共2条数据，当前显示出3条数据"));  // two lines and their category
    // The material's name has two plan lines, so the row is found by material and plan together.
    // The values follow the order of the field names.
    ASSERT_TRUE(plan.CDSMaster().locate(QStringLiteral("MaterialID;PlanID"), QVariantList{QStringLiteral("0101002"), 1}));
    EXPECT_DOUBLE_EQ(plan.CDSMaster().fieldByName(QStringLiteral("xyl")).asFloat(), 380);
    EXPECT_DOUBLE_EQ(plan.CDSMaster().fieldByName(QStringLiteral("sjl")).asFloat(), 120);

    TFrmPickCtlMaterialKCL stock(RunningClient::InstalledContext());
    stock.BtnQryClick();  // mode 3: stock > 0 only
    EXPECT_FALSE(texts(stock.DBGrid1, 0).contains(QStringLiteral("铁钉")));
    EXPECT_TRUE(texts(stock.DBGrid1, 0).contains(QStringLiteral("商品混凝土")));
}

TEST_F(PicksEndToEnd, GridMenuDictionaryAndConditionsOnTheServer) {
    EXPECT_EQ(DictionaryValues(RunningClient::InstalledContext(), QStringLiteral("合同类型")),
              (QStringList{QStringLiteral("分包合同"), QStringLiteral("材料采购合同"), QStringLiteral("租赁合同")}));
    dataset::ClientDataSet ds;
    ds.setName(QStringLiteral("CdsMaster"));
    QWidget form;
    // The condition set is named through the form and the grid, so both get their object names
    // before ConditionSetName is asked.
    form.setObjectName(QStringLiteral("FrmContractList"));
    auto* grid = new TDBGridEhEx(&form);
    grid->setObjectName(QStringLiteral("DBGEHMaster"));
    // Server and provider have to be set before the dataset can be opened.
    ds.setRemoteServer(&core::DM().RODSC.server());
    ds.setProviderName(QStringLiteral("DSP_PickData"));
    core::OpenDataSetSql(ds, QStringLiteral("select * from Doc001 where ComID='01' order by ContractID"));
    grid->setDataSet(&ds);
    InstallGridQueryMenu(RunningClient::InstalledContext(), &form, grid);  // the dataset already has its server
    ASSERT_NE(grid->popupMenu(), nullptr);
    ApplyDictionaryValue(ds, ConditionSetName(&form, grid), ds.fieldByName(QStringLiteral("ContractType")), QStringLiteral("分包合同"));
    EXPECT_EQ(ds.recordCount(), 2);
    SortDataSet(ds, ds.fieldByName(QStringLiteral("ContractNO")), SortDescending);
    // The sort goes behind the ContractID already in the ORDER BY, so ContractID still leads and
    // the descending number does not decide the first row.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ContractNO")).asString(), QStringLiteral("HT-2023-001"));
    // a value with a quote is only a value
    ApplyDictionaryValue(ds, ConditionSetName(&form, grid), ds.fieldByName(QStringLiteral("ContractType")), QStringLiteral("x' or '1'='1"));
    EXPECT_EQ(ds.recordCount(), 0);
    // Withdrawing everything needs neither a column nor an editor, so both are passed empty.
    ApplyGridCondition(ds, ConditionSetName(&form, grid), ConditionWithdrawAll, QString(), {});
    // every contract of the company again (the demo rows of every area)
    EXPECT_EQ(ds.recordCount(),
              static_cast<int>(core::RemoteSqlLookup(QStringLiteral("select count(*) from Doc001 where ComID='01'")).toDouble()));
    EXPECT_EQ(ds.recordCount(), 25);
    // The form and the grid it owns are destroyed before ds, which was declared first; the grid
    // lets go of the dataset while both still exist.
    grid->setDataSet(nullptr);
}

TEST_F(PicksEndToEnd, ImportMappingsAreSavedOnTheServer) {
    TFrmDRSJ w(RunningClient::InstalledContext());
    sheet::SheetModel m(3, 2);
    m.setCellText(1, 1, 0, QStringLiteral("名称"));
    m.setCellText(1, 2, 0, QStringLiteral("水泥"));
    w.wizard().CellWebFieldMapping().setModel(std::move(m));
    // MapCurrentColumn ties the field to the column of the current cell, so the cell is chosen
    // first. This is the column 1 that the second window must find again.
    w.wizard().CellWebFieldMapping().moveToCell(1, 1);
    w.wizard().MapCurrentColumn(QStringLiteral("ResName"), QStringLiteral("名称(人材机)"));
    w.wizard().SetBeginRow(2);
    w.SaveMappingClick(QStringLiteral("材料表"));
    // The list has one entry of its own, so a single saved mapping makes two and stands at index
    // 1.
    ASSERT_EQ(w.CBFieldMapping->count(), 2);
    EXPECT_EQ(w.CBFieldMapping->currentText(), QStringLiteral("材料表"));

    // A new window has none of the first one's state, so the column and begin row it shows must
    // have come from the server.
    TFrmDRSJ other(RunningClient::InstalledContext());
    other.FillMappingList();
    ASSERT_EQ(other.CBFieldMapping->count(), 2);
    other.CBFieldMapping->setCurrentIndex(1);  // applies it
    EXPECT_EQ(other.wizard().fieldColumn(QStringLiteral("ResName")), 1);
    EXPECT_EQ(other.wizard().BeginRow, 2);
    // The deletion asks first, so the answer is queued before the click.
    boxes_->answers.push_back(core::IDYES);
    other.DeleteMappingClick();
    EXPECT_EQ(other.CBFieldMapping->count(), 1);
    // A third window shows that the mapping is gone from the server and not just from the list of
    // the window that deleted it.
    TFrmDRSJ third(RunningClient::InstalledContext());
    third.FillMappingList();
    EXPECT_EQ(third.CBFieldMapping->count(), 1);
}

}  // namespace
}  // namespace veltrane::framework
