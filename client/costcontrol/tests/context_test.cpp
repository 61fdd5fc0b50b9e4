// The windows work with the context they are given, whatever the running client's is: their own
// session record (its company, project and filters, the ids they leave for the next window), their
// own server and the shared project list.
#include "accounts/financelogic.h"
#include "accounts/jdinfo.h"
#include "actual/factcost.h"
#include "actual/financecost.h"
#include "actual/totalcost.h"
#include "actual_lines.h"
#include "analysis/analysis.h"
#include "clearing/clearing_sheet.h"
#include "cost_support.h"
#include "costforms.h"
#include "links/link_set.h"
#include "output/output_reports.h"
#include "output/output_value.h"
#include "reports/cost_reports.h"
#include "targets/classctl.h"
#include "targets/ctltarget.h"
#include "targets/target_window.h"
#include "targets/totalctl.h"
#include "variations/bgdlist.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

#include "environment_holders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace veltrane::costcontrol::test {
namespace {

// Gives each window a session record, server or shared project list that differs from the running
// client's, then checks which of the two it used. The fixture keeps two session records over one
// demo database: the running client's on 01 / 01001G and its own on 0101C / 0101C001G. The tests
// construct a window over the fixture's environment, swap the session or server in the window's
// Env, and only then run the code that queries. The results are read from the SQL text, the record
// fields and the recorded calls. The run descriptor is shared by the whole program, so it is
// filled before the window that needs it is made.
struct ContextFixture : CostFixture {
    // A session record of the window's own: the running client's login, in the control-mode
    // company's project (the running client's stays 01 / 01001G).
    core::SessionStore ownStore;
    // A reference into ownStore, so it must stay declared after it: members are initialised in
    // declaration order.
    core::TGVar& own = ownStore.Record();

    ContextFixture() {
        for (const QString& st : ActualCostStatements()) server.exec(st);
        QString error;
        forms::WriteForms(path(QStringLiteral("FormList")), &error);
        env.sheetServer = &sql;
        // Runs once env.sheetServer is set; a test that changes env afterwards installs it again,
        // as the shared list test does.
        installEnvironment();
        const core::TGVar& g = session.Record();
        // The login is the one value taken over from the running client, which is why the company
        // filter expected below still names userid 'Admin'.
        own.UserID = g.UserID;
        own.UserName = QStringLiteral("成本员");
        own.UserComID = QStringLiteral("0101");
        own.UserDataLevel = 99;
        own.ComID = QStringLiteral("0101C");
        own.ProjID = QStringLiteral("0101C001G");
        own.ProjName = QStringLiteral("城东道路改造工程");
        own.IsAZ = true;
    }
    // The packet of a text over the demo database.
    QByteArray packet(const QString& sql) { return server::buildDataPacket(*server.db, server::openQuery(*server.db, sql.toStdString())); }
};

// Every rules class of the module is made over the environment it is given and holds that one's
// session and server, also when no running client is installed to fall back to.
TEST(ModuleContext, EveryRulesClassHoldsTheEnvironmentItIsGiven) {
    ContextFixture f;
    framework::RunningClient::Remove();  // nothing to fall back to
    // In this test own is a server, while f.own is the session record; the final check takes both.
    framework::test::ServerDouble own(f.server);
    framework::AncestorEnvironment env = f.env;
    env.context.SetSession(&f.ownStore);
    env.context.SetServer(&own);
    // The list is kept by hand: a rules class added to the module is covered only once it has a
    // line here.
    const std::vector<std::pair<const char*, framework::test::MakeForm>> classes = {
        {"TfrmFinanceLogic", framework::test::MadeOver<TfrmFinanceLogic>()},
        {"TFrmJDInfo", framework::test::MadeOver<TFrmJDInfo>()},
        {"TFrmMaterialCtlTarget", framework::test::MadeOver<TFrmMaterialCtlTarget>()},
        {"TFrmFBCtlTarget", framework::test::MadeOver<TFrmFBCtlTarget>()},
        {"TFrmPlanCtlTarget", framework::test::MadeOver<TFrmPlanCtlTarget>()},
        {"TFrmTotalCtlTarget", framework::test::MadeOver<TFrmTotalCtlTarget>()},
        {"TFrmMaterialCtlTargetEx", framework::test::MadeOver<TFrmMaterialCtlTargetEx>()},
        {"TFrmProjClearingWork", framework::test::MadeOver<TFrmProjClearingWork>()},
        {"TFrmProjClearingWorkQYDE", framework::test::MadeOver<TFrmProjClearingWorkQYDE>()},
        {"TFrmProjClearingWorkEx", framework::test::MadeOver<TFrmProjClearingWorkEx>()},
        {"TFrmlctlLinkSet", framework::test::MadeOver<TFrmlctlLinkSet>()},
        {"TFrmlctlLinkSet2", framework::test::MadeOver<TFrmlctlLinkSet2>()},
        {"TFrmFactCost", framework::test::MadeOver<TFrmFactCost>()},
        {"TFrmFactCostSingle", framework::test::MadeOver<TFrmFactCostSingle>()},
        {"TFrmBGDList", framework::test::MadeOver<TFrmBGDList>()},
        {"TFrmRepFinanceCost", framework::test::MadeOver<TFrmRepFinanceCost>()},
        {"TFrmRepTotalCost", framework::test::MadeOver<TFrmRepTotalCost>()},
        {"TFrmMonthSGCZ", framework::test::MadeOver<TFrmMonthSGCZ>()},
        {"TFrmRepPaymentTotal", framework::test::MadeOver<TFrmRepPaymentTotal>()},
        {"TFrmProjCostingAnalyseCell", framework::test::MadeOver<TFrmProjCostingAnalyseCell>()},
        {"TFrmProjSGCZ", framework::test::MadeOver<TFrmProjSGCZ>()},
        {"TFrmRepProjSGCZ", framework::test::MadeOver<TFrmRepProjSGCZ>()},
    };
    framework::test::ExpectEachHoldsTheEnvironment(env, own, f.own, classes);
}

// Each window builds its statement from its own record, so 0101C or 0101C001G has to appear where
// the running client would give 01 or 01001G. The texts are compared whole, including doubled
// spaces, so a change of spacing in a statement fails here too.
TEST(ModuleContext, QueriesFilterByTheWindowsOwnSession) {
    ContextFixture f;
    ASSERT_EQ(f.session.Record().ProjID, QStringLiteral("01001G"));
    // The two prefixes are the record's UserComID (0101) and its ComID (0101C); the subselect adds
    // the other companies granted to the user.
    const QString range = QStringLiteral(
        "(ComID like '0101%' or ComID like '0101C%'  or  comid in (select OtherCompID from sys001 where userid='Admin'))");
    // Checked first because two windows below are compared with the same range; a wrong filter
    // stops the test here rather than failing several times.
    ASSERT_EQ(f.own.GetComFilter(), range);

    f.describe({{"TheType", QStringLiteral("2")}});
    TFrmBGDList variations(f.env);
    variations.Env.context.SetSession(&f.ownStore);
    // The session has to be replaced before this call, since LastSql already holds the finished
    // statement when it returns.
    variations.FormCreate();
    // The project is matched as a prefix, so codes that continue it, such as those of its unit
    // works, are selected as well.
    EXPECT_EQ(variations.LastSql, QStringLiteral("select * from BG002 where   ProjID like '0101C001G%'  "));

    TFrmMonthSGCZ income(f.env);
    income.Env.context.SetSession(&f.ownStore);
    EXPECT_EQ(income.QuerySql(),
              QStringLiteral("select * from  Cost010    where  ComID = '0101C'  and JSType='5' order by JSYear,JSMonth,ProjID,AID"));

    TFrmJDInfo stages(f.env);
    stages.Env.context.SetSession(&f.ownStore);
    // Set by hand because FormCreate is not run here. The project in the statement therefore comes
    // from this line, and only the ComID shows which session was read.
    stages.OwnProjID = QStringLiteral("0101C001G");
    EXPECT_EQ(stages.NodesSql(), QStringLiteral("select * from base011  where  ComID = '0101C'  and projid='0101C001G' order by JDID"));

    // An empty call still resets the descriptor, so the TheType of 2 set for the variation list
    // does not reach the next windows.
    f.describe({});
    TFrmMaterialCtlTargetEx classes(f.env);
    classes.Env.context.SetSession(&f.ownStore);
    EXPECT_EQ(classes.QueryWhere(),
              QStringLiteral(" where ") + range + QStringLiteral(" and isnull(cllb,'')  <> '辅材'  order by comid,projid,mlbh,sName "));

    TFrmPlanCtlTarget stageTargets(f.env);
    stageTargets.Env.context.SetSession(&f.ownStore);
    EXPECT_EQ(stageTargets.Query().comRangeFilter, range);
    // The statement carries the project filter twice; counting both catches one of them being
    // built from another session.
    EXPECT_EQ(stageTargets.StageTreeSql().count(QStringLiteral(" where   ProjID like '0101C001G%'  ")), 2)
        << stageTargets.StageTreeSql().toStdString();

    f.describe({{"Val1", QStringLiteral("2")}, {"Val2", QStringLiteral("0401001")}});
    TFrmlctlLinkSet links(f.env);
    links.Env.context.SetSession(&f.ownStore);
    EXPECT_TRUE(links.LinksSql().contains(QStringLiteral("  ProjID like '0101C001G%'  "))) << links.LinksSql().toStdString();
    // The positive check alone would pass if the statement held both filters, so the running
    // client's project is ruled out separately.
    EXPECT_FALSE(links.LinksSql().contains(QStringLiteral("'01001G%'"))) << links.LinksSql().toStdString();
}

// Moving through the rows and double clicking one writes ids into a session record. Both records
// name the same project here, so the rows cannot tell them apart; only the fields written can.
TEST(ModuleContext, TheIdsAWindowLeavesGoToItsOwnSession) {
    ContextFixture f;
    // the running client's project, in a record of the window's own
    f.own.UserComID = f.own.ComID = QStringLiteral("01");
    f.own.ProjID = QStringLiteral("01001G");
    // A marker value: any write to the running client's record would replace it. CostKind needs
    // none, as the base fixture has already cleared it.
    f.session.Record().VariationID = QStringLiteral("untouched");
    f.describe({{"TheType", QStringLiteral("2")}});
    TFrmBGDList list(f.env);
    list.Env.context.SetSession(&f.ownStore);
    // Takes the action that the double click below would run, so no bill window is opened.
    list.RunAction = [](const QString&) {};
    list.FormCreate();
    // One full page of the list, not all its rows; the end-to-end test pages on from 150.
    ASSERT_EQ(list.CdsMaster.recordCount(), 150);
    list.CdsMaster.first();
    const QString first = list.CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    EXPECT_EQ(f.own.VariationID, first);
    // No click is needed: the id follows the current row, so it has to change with the cursor
    // alone.
    list.CdsMaster.next();
    EXPECT_EQ(f.own.VariationID, list.CdsMaster.fieldByName(QStringLiteral("MachID")).asString());
    list.DBGEHMasterDblClick();
    EXPECT_EQ(f.own.CostKind, QStringLiteral("人工"));
    EXPECT_EQ(f.session.Record().VariationID, QStringLiteral("untouched"));
    EXPECT_TRUE(f.session.Record().CostKind.isEmpty());
}

// Replaces three server functions with recording ones and checks that the calls arrive there with
// the right arguments.
TEST(ModuleContext, ServiceCallsGoToTheWindowsOwnServer) {
    ContextFixture f;
    QStringList asked;
    // A copy, so replacing functions in it leaves f.calls as it was; functions not replaced keep
    // what f.calls held.
    framework::ServerFacade own = f.calls;
    own.costMonth = [&](const QString& com, const QString& proj, int year, int month, const QDate&, const QDate&) {
        asked << QStringLiteral("GetCostMonth %1 %2 %3 %4").arg(com, proj).arg(year).arg(month);
        // Runs the procedure directly on the demo database, not through f.calls, so the window
        // gets real rows while the running client's server still records nothing.
        return f.packet(QStringLiteral("exec GetCostMonth '%1', '%2', '', 0, 0, '', '', 0").arg(com, proj));
    };
    own.costTotal = [&](const QString& com, const QString& proj, bool, const QString&, const QString&, int kind) {
        asked << QStringLiteral("GetCostTotalFXB %1 %2 %3").arg(com, proj).arg(kind);
        // An empty answer is enough, as this call is checked for its route and arguments and not
        // for its rows.
        return QByteArray();
    };
    own.dataList = [&](const std::vector<framework::ProviderSql>& items) {
        asked << QStringLiteral("GetDataList %1").arg(items.size());
        return std::vector<QByteArray>{};
    };
    // the monthly total cost queries on creation, through its own server
    f.describe({{"CaptionName", QStringLiteral("综合月结成本")}});
    TFrmRepTotalCost months(f.env);
    months.Env.context.SetServer(&own);
    months.FormCreate();
    // Only the server was replaced, so company and project are still the running client's; the two
    // zeros are the year and month asked for.
    ASSERT_EQ(asked, QStringList{QStringLiteral("GetCostMonth 01 01001G 0 0")});
    EXPECT_EQ(months.CdsMaster.recordCount(), 17);
    TFrmProjCostingAnalyseCell analysis(f.env);
    analysis.Env.context.SetServer(&own);
    // Called directly, without FormCreate, so exactly one entry is added; the closing 2 is the
    // kind that ends "GetCostTotalFXB 01 01001G 2".
    analysis.GetCostTotal(AnalysisArgs{QStringLiteral("01"), QStringLiteral("01001G"), false, QString(), QString(), 2});
    f.describe({{"TheType", QStringLiteral("1")}});
    TFrmRepProjSGCZ output(f.env);
    output.Env.context.SetServer(&own);
    output.GetDataList({{QStringLiteral("DSP_LookCom"), QStringLiteral("select * from base001 where comid = '01'")}});
    EXPECT_EQ(asked, (QStringList{QStringLiteral("GetCostMonth 01 01001G 0 0"), QStringLiteral("GetCostTotalFXB 01 01001G 2"),
                                  QStringLiteral("GetDataList 1")}));
    // nothing of it went to the running client's server
    EXPECT_TRUE(f.calls.procedures.empty());
}

// Windows ask the context for the list by name. The tree must move a cursor of its own, while the
// variation list takes its project names from the same rows.
TEST(ModuleContext, TheProjectListIsTheContextsSharedOne) {
    ContextFixture f;
    dataset::ClientDataSet projects;
    f.sql.OpenQuery(projects, QStringLiteral("select ComID,ProjID,ProjName,ParentID from base002 where ComID='01' order by ProjID"),
                    framework::QueryMode::Load);
    ASSERT_EQ(projects.recordCount(), 4);
    // Puts the shared cursor on 01001G, the lowest code, as the known position that the tree must
    // not disturb.
    projects.first();
    QStringList asked;
    f.env.context.SetSharedData([&](const QString& name) {
        asked << name;
        // Any other name gets a null pointer, so only the project list is on offer here.
        return name == QStringLiteral("SysProjName") ? &projects : nullptr;
    });
    // The constructor installed the environment before it had shared data, so it is installed
    // again.
    f.installEnvironment();

    // the stage window's tree: a cursor of its own over the list; a click switches the window's project
    f.describe({});
    TFrmJDInfo stages(f.env);
    stages.FormCreate();
    QObject keeper;
    const SideTree tree = ProjectTreeOf(&keeper, &stages);
    ASSERT_NE(tree.dataSet, nullptr);
    // Another data set with the same four rows: locating in the tree cannot move the shared list.
    EXPECT_NE(tree.dataSet, &projects);
    EXPECT_EQ(tree.dataSet->recordCount(), 4);
    ASSERT_TRUE(tree.dataSet->locate(QStringLiteral("ProjID"), QStringLiteral("01001G002P")));
    // The click takes no key and acts on the tree's current row, so the locate has to come first.
    tree.clicked();
    EXPECT_EQ(stages.OwnProjID, QStringLiteral("01001G002P"));
    EXPECT_EQ(stages.Controls.text(QStringLiteral("edtProjName")), QStringLiteral("裙楼"));
    EXPECT_EQ(core::CurrentFieldText(projects, QStringLiteral("ProjID")), QStringLiteral("01001G"));  // the shared row stays

    // the variation list names each row's project from the list
    f.describe({{"TheType", QStringLiteral("2")}});
    TFrmBGDList list(f.env);
    list.RunAction = [](const QString&) {};
    list.FormCreate();
    ASSERT_NE(list.CdsMaster.findField(QStringLiteral("ProjName")), nullptr);
    // Without a row the loop below would compare nothing and still pass.
    ASSERT_FALSE(list.CdsMaster.isEmpty());
    for (list.CdsMaster.first(); !list.CdsMaster.eof(); list.CdsMaster.next()) {
        const QString proj = list.CdsMaster.fieldByName(QStringLiteral("ProjID")).asString();
        // This moves the shared cursor itself, so the check that it stayed on 01001G has to come
        // earlier.
        ASSERT_TRUE(projects.locate(QStringLiteral("ProjID"), proj)) << proj.toStdString();
        EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("ProjName")).asString(),
                  projects.fieldByName(QStringLiteral("ProjName")).asString());
    }
    EXPECT_TRUE(asked.contains(QStringLiteral("SysProjName")));
}

}  // namespace
}  // namespace veltrane::costcontrol::test
