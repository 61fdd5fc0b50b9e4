// The fund plan windows against the real stand-in server, logged in as Admin in project 01001G: a
// workbook made here imported into a new plan and saved through the plan sheet; the plan list paged,
// a quoted box sent as one value, and a row's plan opened in the plan sheet.
#include "contract_e2e_support.h"
#include "fund_plan_support.h"
#include "common/contract_common.h"
#include "fundplans/fund_plans.h"
#include "sheet/contract_sheet.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/runvars.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::e2e;

// The two modal windows nest: the action shows the plan sheet, and the click on btn1 inside it
// shows the import window before that click returns. The checks on the database run after both
// have closed and use the plan number read while the sheet was open.
TEST(FundPlanE2E, AWorkbookImportedIntoANewPlanIsSavedThroughThePlanSheet) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("资金计划.xlsx"));
    contracts::test::WritePlanWorkbook(book);
    QString id;
    int imports = 0;
    // Both windows arrive here, so the hook is entered a second time while the sheet's own call is
    // still running. The import branch returns early and leaves closing the sheet to the outer
    // call.
    core::SetModalShowHook([&](QWidget* w) {
        if (auto* import = qobject_cast<TFrmDRzjjh*>(w)) {
            ++imports;
            contracts::test::DrivePlanImport(*import, book);
            return;
        }
        auto* window = qobject_cast<ContractSheetWindow*>(w);
        // An ASSERT inside the lambda leaves the lambda, not the test. What stops the test
        // afterwards is the check that id is not empty.
        ASSERT_NE(window, nullptr);
        w->resize(1100, 760);
        QApplication::processEvents();
        Sheet s{*window};
        if (auto* copy = qobject_cast<QCheckBox*>(window->Widget(QStringLiteral("ChkBoxCopy")))) copy->setChecked(false);
        s.click("BtnInsert");
        s.header("M_ContractName", QStringLiteral("端到端导入资金计划"));
        s.click("btn1");
        EXPECT_EQ(s.lineText("N_CGComName", 1), QStringLiteral("华北建材有限公司"));
        EXPECT_EQ(s.lineText("N_CGComName", 2), QStringLiteral("东方劳务有限公司"));
        // The workbook's third data row is a total whose name cell is empty, so it must not become
        // a plan line.
        EXPECT_EQ(s.lineText("N_CGComName", 3), QString());
        s.save();
        EXPECT_EQ(c.lastText(), kSaved);
        // The number has to be taken before the window closes, because the queries below find the
        // saved plan by it.
        id = veltrane::core::CurrentFieldText(window->Contract().ContractInfo, QStringLiteral("ContractID"));
        // The answer is queued before closing so that a question asked on the way out gets No, and
        // cleared afterwards so that an unused answer does not serve a later box.
        c.client->boxes.answers = {core::IDNO};
        veltrane::testsupport::CloseShown(w);
        c.client->boxes.answers.clear();
    });
    core::DMC_Operation()->execute(QStringLiteral("actzjjh"));
    // The hook holds references to this test's local variables and must be gone before they are.
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(imports, 1);
    ASSERT_FALSE(id.isEmpty());
    const QString where = QStringLiteral(" where ContractID=") + core::QuotedStr(id);
    EXPECT_EQ(c.text(QStringLiteral("select ContractName from jh001") + where), QStringLiteral("端到端导入资金计划"));
    EXPECT_EQ(c.text(QStringLiteral("select ProjID from jh001") + where), QStringLiteral("01001G"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from jh0011") + where), 2);
    // Checks the second workbook row column by column: 800000 goes to htje, 500000 to ljjzje,
    // 150000 to jhzfje, 140000 to audije. Its payment date was written as a date cell, so zfdate
    // shows that such a cell arrives as 2024-07-15 and not as a serial number.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from jh0011") + where +
                      QStringLiteral(" and CGComName='东方劳务有限公司' and zjxz='劳务款' and SMemo='主体劳务' and htje=800000 and "
                                     "ljjzje=500000 and ljqkje=200000 and sjfkbl=0.6 and qkje=200000 and jhzfje=150000 and "
                                     "zfdate='2024-07-15' and ljzfje=300000 and audije=140000")),
              1);
    core::GVar().ContractID.clear();
}

TEST(FundPlanE2E, TheListPagesSendsQuotedBoxesAsOneValueAndOpensARowsPlan) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    const int total = c.count(QStringLiteral("select count(*) from jh001 where ProjID like '01001G%'"));
    // The page arithmetic below rests on this count: 165 plans make a full page of 150 and a
    // second one of 15.
    ASSERT_EQ(total, 165);  // JH34-01 and the 164 numbered plans: two pages
    core::ResetRunVars();
    core::DMC_Operation()->execute(QStringLiteral("act1zjjhlb"));
    QApplication::processEvents();
    // The list is not modal, so no hook is needed: it stays open after the action and is found by
    // its class name. The test deletes it at the end.
    auto* window = qobject_cast<FundPlanListWindow*>(core::FormRef(QStringLiteral("TFrmAPListList")).data());
    ASSERT_NE(window, nullptr);
    auto& list = window->FormAs<TFrmAPListList>();
    EXPECT_EQ(list.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出150条;共%1条").arg(total));
    window->Click(QStringLiteral("BtnNextPage"));
    EXPECT_EQ(list.CdsMaster.recordCount(), total - 150);
    list.CdsMaster.first();
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 151);
    // Locating also makes the row current, and both the amounts read next and the later double
    // click work on the current row.
    ASSERT_TRUE(list.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("JH220-160")));
    // The demo amounts grow with the plan's number: plan 160 has 50000 * 160 = 8000000 here and
    // 40000 * 160 = 6400000 in qmje.
    EXPECT_DOUBLE_EQ(list.CdsMaster.fieldByName(QStringLiteral("qcje")).asFloat(), 50000.0 * 160);
    EXPECT_DOUBLE_EQ(list.CdsMaster.fieldByName(QStringLiteral("qmje")).asFloat(), 40000.0 * 160);

    QString opened, firstLine;
    core::SetModalShowHook([&](QWidget* w) {
        // Another kind of window would still be closed below, but opened would stay empty and the
        // comparison after the hook would fail.
        if (auto* sheet = qobject_cast<ContractSheetWindow*>(w)) {
            opened = veltrane::core::CurrentFieldText(sheet->Contract().ContractInfo, QStringLiteral("ContractID"));
            firstLine = Sheet{*sheet}.lineText("N_CGComName", 1);
        }
        c.client->boxes.answers = {core::IDNO};
        veltrane::testsupport::CloseShown(w);
        c.client->boxes.answers.clear();
    });
    window->Run([&] { list.DBGEHMasterDblClick(); });
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(opened, QStringLiteral("JH220-160"));
    EXPECT_EQ(firstLine, QStringLiteral("北京宏达劳务有限公司"));

    // a quote in the project box is part of the one value the server compares
    list.Controls.setText(QStringLiteral("edt4"), QStringLiteral("01001G' or '1'='1"));
    // The page box still holds 2 from the paging above, and the query takes its page from the box.
    list.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    window->Click(QStringLiteral("btnQryEx"));
    // Had the quote ended the literal, the condition '1'='1' would have matched rows and the count
    // would not be 0.
    EXPECT_EQ(list.TotalRecordCount, 0);
    EXPECT_EQ(list.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出0条;共0条"));
    delete window;
    core::GVar().ContractID.clear();
}

TEST(FundPlanE2E, AUserOfProjectLevel77KeepsTheProjectAndListsItsPlans) {
    // Declared first, so it is destroyed last, after the action module and the client.
    Registered registered;
    std::unique_ptr<veltrane::test::LoggedInClient> client;
    try {
        client = std::make_unique<veltrane::test::LoggedInClient>(QStringLiteral("127.0.0.1"), e2e::server().port(),
                                                                  QStringLiteral("01001G"), QStringLiteral("zhangsan"),
                                                                  QStringLiteral("123456"));
    } catch (const std::exception& e) {
        // A refused login arrives as an exception; it is reported with its own text and ends the
        // test.
        FAIL() << e.what();
    }
    ASSERT_EQ(core::GVar().UserProjLevel, 77);
    RegisterContractWindows();
    framework::InstallRunningClient();  // the context the registered windows start with
    std::unique_ptr<core::ActionModule> module;
    // Makes an action module only where none exists yet. The pointer is declared at test level so
    // that the module lives until the end of the test.
    if (!core::DMC_Operation()) module = std::make_unique<core::ActionModule>(core::RunSession());
    core::ResetRunVars();
    core::DMC_Operation()->execute(QStringLiteral("act1zjjhlb"));
    QApplication::processEvents();
    auto* window = qobject_cast<FundPlanListWindow*>(core::FormRef(QStringLiteral("TFrmAPListList")).data());
    ASSERT_NE(window, nullptr);
    auto& list = window->FormAs<TFrmAPListList>();
    EXPECT_TRUE(list.CanSee);
    auto* project = qobject_cast<QLineEdit*>(window->Widget(QStringLiteral("edt4")));
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->isReadOnly());
    EXPECT_EQ(project->text(), QStringLiteral("01001G"));
    // With the ticks disabled the user cannot switch off the project condition, which would
    // otherwise list plans of other projects.
    for (const char* tick : {"chkgs", "chkxm"}) {
        QWidget* w = window->Widget(QString::fromLatin1(tick));
        ASSERT_NE(w, nullptr) << tick;
        EXPECT_FALSE(w->isEnabled()) << tick;
    }
    const int plans = static_cast<int>(
        core::RemoteSqlLookup(QStringLiteral("select count(*) from jh001 where ProjID like '01001G%'")).toDouble());
    EXPECT_EQ(list.TotalRecordCount, plans);
    // The total counts the matching plans on the server, while the data set holds one page of
    // them.
    EXPECT_EQ(list.CdsMaster.recordCount(), 150);
    // "清空" keeps the project of a level-77 user
    window->Click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(project->text(), QStringLiteral("01001G"));
    delete window;
}
