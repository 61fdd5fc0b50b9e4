// The budget tree, the item windows and the monthly window against the real stand-in server.
#include "boq_e2e_support.h"
#include "register_support.h"
#include "binder_support.h"

#include "veltrane/boq/monthly.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/boq/subproj.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <QTreeWidget>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

// Edits the budget tree through the model, saves it, and checks the outcome twice: by SQL counts
// on the server and by reading the tree into a second window. The second reading shows that the
// saved rows alone are enough to rebuild the edited tree.
TEST(BoqItemsE2E, BudgetTreeEditSavedAndReloaded) {
    Session s;
    auto w = s.valuation(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    ValuationImportModel& m = w->Model();
    m.PageChanged(PageQuotas);
    m.PageChanged(PageMaterials);
    m.BtnyssClick();
    ASSERT_TRUE(m.TreeShown);
    // A plain pointer to a node that the tree owns. It is good only while the tree keeps that
    // node, so it is used for this one edit and not carried over to the second window.
    BudgetTreeNode* wall = nullptr;
    for (auto& n : m.Tree->Top)
        if (n->cell(TreeCell::BillCode) == QLatin1String("010401003")) wall = n.get();
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->children.size(), 1u);
    // The edit of a bill item runs down to its quota line, whose quantity is the parent's times
    // its factor: 43 * 0.1 = 4.3. The factor of 0.1 is checked after the reload below.
    m.TreeListEdited(wall, TreeCell::Qty, QStringLiteral("43"));
    EXPECT_EQ(wall->children[0]->cell(TreeCell::Qty), QStringLiteral("4.3"));
    m.BtnApplyClick();
    // Two tables take the save: the quota line goes to Base131 under its StandardNO and the bill
    // item to Base130 under its SubProjID. A count of exactly 1 shows both that the new quantity
    // arrived and that the row was not written twice.
    EXPECT_EQ(
        s.count(QStringLiteral("select count(*) from Base131 where ComID='01' and ProjID='01001G001P' and StandardNO='A3-8' and ysl=4.3")),
        1);
    EXPECT_EQ(s.count(QStringLiteral(
                  "select count(*) from Base130 where ComID='01' and ProjID='01001G001P' and SubProjID='010401003' and ysl=43")),
              1);
    // read again into a new window: the tree shows what was saved
    auto again = s.valuation(QStringLiteral("0"), QStringLiteral("中标预算清单"));
    ValuationImportModel& n = again->Model();
    n.PageChanged(PageQuotas);
    n.BtnyssClick();
    // Without this flag the test would pass with the item missing from the tree, because the
    // checks inside the loop would simply not run.
    bool found = false;
    for (auto& node : n.Tree->Top)
        if (node->cell(TreeCell::BillCode) == QLatin1String("010401003")) {
            found = true;
            EXPECT_EQ(node->cell(TreeCell::Qty), QStringLiteral("43"));
            ASSERT_EQ(node->children.size(), 1u);
            EXPECT_EQ(node->children[0]->cell(TreeCell::Qty), QStringLiteral("4.3"));
            EXPECT_EQ(node->children[0]->cell(TreeCell::Factor), QStringLiteral("0.1"));
        }
    EXPECT_TRUE(found);
    // "删除项次" then save: the rows stay on the server
    n.TreeFocus = n.Tree->Top[0].get();
    // The deletion works on the node in TreeFocus, so the focus has to be set first; no tree
    // widget does it in this test.
    n.NDelClick();
    n.BtnApplyClick();
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base130 where ComID='01' and ProjID='01001G001P'")), 3);
}

TEST(BoqItemsE2E, CostPlanItemsPageAddAndPick) {
    Session s;
    // The project is global state that the window reads when it opens. It is therefore set before
    // the action and put back at the end of the test.
    core::GVar().ProjID = QStringLiteral("01002G");  // the demo project of the cost plan items
    s.action<TFrmSubProjQD>("AcSubProjQD", [&](TFrmSubProjQD& w) {
        SubProjItemsModel& m = w.Model();
        EXPECT_EQ(m.SubProjName.recordCount(), 50);
        EXPECT_EQ(m.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出50条;共60条"));
        EXPECT_EQ(w.Tree()->topLevelItemCount(), 50);
        // The 60 items come in pages of 50, so the second page holds the remaining 10. The page
        // replaces the rows in the data set and the nodes in the tree; it does not add to them.
        m.NextPage();
        EXPECT_EQ(m.SubProjName.recordCount(), 10);
        EXPECT_EQ(w.Tree()->topLevelItemCount(), 10);
        // a new item posted with the duplicate look-up on the server, then saved
        m.BtnInsertClick();
        // CP001-001 is an item of the first page, while the data set now holds the second. The
        // duplicate can't be found among the loaded rows, so the refusal proves that the server
        // was asked.
        m.SubProjName.fieldByName(QStringLiteral("SubProjID")).setAsString(QStringLiteral("CP001-001"));
        m.SubProjName.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("钢筋工"));
        EXPECT_ANY_THROW(m.SubProjName.post());
        EXPECT_EQ(s.lastText(), QStringLiteral("编号重复，请检查！"));
        // The refused post leaves the new row in editing, so another code can be set and posted
        // without a second insert. The apostrophe has to survive the look-up and the save; in the
        // SQL check it is written doubled.
        m.SubProjName.fieldByName(QStringLiteral("SubProjID")).setAsString(QStringLiteral("CP001-O'1"));
        m.SubProjName.post();
        m.BtnApplyClick();
        // The test sets neither CostID nor jsType. Finding the row by them shows that the window
        // gave the new item these values itself.
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from ctl0011 where SubProjID='CP001-O''1' and CostID='001' and jsType='人工'")),
                  1);
        // apostrophes in the search boxes
        m.Controls.setText(QStringLiteral("edt2"), QStringLiteral("o'k"));
        // The apostrophe must reach the server as part of the search text: the query then runs and
        // finds nothing, where unescaped text would break the statement.
        m.Query();
        EXPECT_EQ(m.Total, 0);
    });
    // the pick: three ticked items in node order
    core::RunVars().TheType = "1";
    // The indexes are ticked out of order, but the codes come back in node order. Index i is item
    // i + 1 here, so {7, 0, 2} gives 001, 003 and 008.
    const auto [result, codes] = PickCostPlanItems(framework::RunningClient::InstalledContext().PickWindows(), {7, 0, 2});
    EXPECT_EQ(result, framework::kPickOk);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("CP001-001"), QStringLiteral("CP001-003"), QStringLiteral("CP001-008")}));
    // TheType and the project are global and would carry over into the next test, so both are put
    // back.
    core::RunVars().TheType.clear();
    core::GVar().ProjID = QStringLiteral("01001G001P");
}

// The cost plan items picked into a bill sheet's rows, the items read from the real server.
TEST(BoqItemsE2E, CostPlanItemsPickedIntoASampleSheet) {
    Session s;
    // Type "1" opens the item window as a pick. It has to be set before the binder opens the
    // window, and it is cleared at the end.
    core::RunVars().TheType = "1";
    {
        framework::test::BillFixture sheet;
        sheet.show();
        const int c = sheet.col("N_MaterialName");
        ASSERT_EQ(c, 4);  // the sample bill's material column
        // The sample sheet has no column for item names, so the name is laid on its material
        // column. This gives the pick a field to write to.
        sheet.ga().defineName(QStringLiteral("N_SubProjName"), c, sheet.binder->FieldRow, 0);
        sheet.ga().moveToCell(c, sheet.row(1));
        QStringList ticked;  // the SubProjIDs of the ticked items, in node order
        // The hook plays the user while the modal window is up. It must be installed before
        // PickSubProjRows, which doesn't return until the window has closed.
        core::SetModalShowHook([&](QWidget* window) {
            auto* w = qobject_cast<TFrmSubProjQD*>(window);
            ASSERT_NE(w, nullptr);
            const int items = w->Tree()->topLevelItemCount();
            ASSERT_EQ(items, 2);  // the labour targets of the project, CTL-0101 and CTL-0102
            // Ticked in reverse on purpose: the order of the clicks must not decide the order of
            // the sheet's rows.
            for (int i : {1, 0}) w->Tree()->toggleCheck(w->Tree()->topLevelItem(i));
            for (int i = 0; i < items; ++i)
                if (core::NodeCheckState(w->Tree()->topLevelItem(i)) == 1) ticked << w->Tree()->topLevelItem(i)->text(3);
            w->Click(QStringLiteral("btnOK"));
        });
        EXPECT_TRUE(sheet.binder->PickSubProjRows(-1));
        // The hook captures local variables by reference, so it is removed before they go out of
        // scope.
        core::SetModalShowHook(nullptr);
        // the rows take the ticked items' names as the server holds them, in node order
        ASSERT_EQ(ticked, (QStringList{QStringLiteral("QDBH-001"), QStringLiteral("QDBH-002")}));
        // The expected names are read from the server by code instead of being written here.
        // Ticked item 0 belongs in sheet row 1 and item 1 in row 2.
        for (int i = 0; i < 2; ++i) {
            const remoting::Variant v = core::RemoteSqlLookup(
                QStringLiteral("select SubProjName from ctl0011 where SubProjID='%1'").arg(ticked.at(i)));
            // An empty name would equal an empty cell and hide a pick that wrote nothing, so the
            // server's value must hold text first.
            ASSERT_FALSE(v.isNull() || v.isEmpty()) << ticked.at(i).toStdString();
            EXPECT_EQ(sheet.cell("N_SubProjName", sheet.row(i + 1)), v.toString());
        }
        EXPECT_FALSE(sheet.binder->Context.PickWindows().Exists(QStringLiteral("TFrmSubProjQD")));
    }
    core::RunVars().TheType.clear();
    core::GVar().ProjID = QStringLiteral("01001G001P");
}

TEST(BoqItemsE2E, EnterpriseQuotaQueriesOnEachPathThenAPick) {
    Session s;
    core::GVar().ProjID = QStringLiteral("01001G");
    // One way of opening the window: the IsAZ flag, the class of a window to be found open (empty
    // for none) and the rows expected.
    struct Case {
        bool az;
        const char* window;  // a window held open in its global reference
        int rows;
    } cases[] = {{false, "", 7}, {true, "", 7}, {true, "TFrmProjGCFB", 7}};
    // the variation sheet open on type 15 (as the window state tells it): the variation items with
    // their measured quantities, from the server
    {
        const framework::RunningClient running;
        SubProjHooks hooks = SubProjHooks::coreDefaults(running.Context());
        // These two hooks make the window believe that TFrmProjBGQZ is open on type 15, without
        // creating it. The type then shows up as the last argument of the command, checked below.
        hooks.windowOpen = [](const QString& cls) { return cls == QLatin1String("TFrmProjBGQZ"); };
        hooks.windowType = [](const QString& cls) { return cls == QLatin1String("TFrmProjBGQZ") ? QStringLiteral("15") : QString(); };
        // The returned handle is kept in a local, so it lives through the action and is dropped at
        // the end of the block, before the cases below open their windows.
        const std::shared_ptr<void> registered = RegisterBoqModuleFor(running.Environment(), [&] {
            BoqWindowHooks given;
            given.items = hooks;
            return given;
        });
        s.action<TFrmSubProjQYDE>("ActQYDE", [&](TFrmSubProjQYDE& w) {
            SubProjQuotaModel& m = w.Model();
            EXPECT_TRUE(m.SubProjName.commandText().endsWith(QStringLiteral(",15"))) << m.SubProjName.commandText().toStdString();
            ASSERT_TRUE(m.SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010401003")));
            EXPECT_DOUBLE_EQ(m.SubProjName.fieldByName(QStringLiteral("wcl")).asFloat(), 35);
        });
    }
    for (const Case& c : cases) {
        core::GVar().IsAZ = c.az;
        QWidget holder;
        // A plain widget is enough here, since the reference has only to be set. An empty class
        // name skips this step.
        if (*c.window) core::FormRef(QString::fromLatin1(c.window)) = &holder;
        s.action<TFrmSubProjQYDE>("ActQYDE", [&](TFrmSubProjQYDE& w) {
            SubProjQuotaModel& m = w.Model();
            EXPECT_EQ(m.SubProjName.recordCount(), c.rows) << m.SubProjName.commandText().toStdString();
            ASSERT_TRUE(m.SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010401003")));
            EXPECT_DOUBLE_EQ(m.SubProjName.fieldByName(QStringLiteral("syl")).asFloat(), 65);
            // Locating a record does not go through a click in the tree, so the model is told of
            // the new row by hand before the variation bills are asked for.
            m.RowChanged();
            m.BtnLookBGClick();
            EXPECT_EQ(m.BG001.recordCount(), 2);
            m.Controls.setText(QStringLiteral("edt2"), QStringLiteral("o'k"));
            m.Query();
            EXPECT_EQ(m.SubProjName.recordCount(), 0);
        });
        // The reference points to a widget local to this turn of the loop, so it is cleared before
        // that widget is destroyed.
        core::FormRef(QString::fromLatin1(c.window)) = nullptr;
    }
    core::GVar().IsAZ = false;
    // the item pick of a sheet: its project, a query, an audited row chosen by a double click
    core::RunVars().TheType = "1";
    framework::PickWindows& picks = framework::RunningClient::InstalledContext().PickWindows();
    framework::PickWindow* pick = picks.Open(QStringLiteral("TFrmSubProjQYDE"));
    ASSERT_NE(pick, nullptr);
    // Company and project both have to be in place before "Query" runs, because the query reads
    // the items for them.
    core::GVar().ComID = QStringLiteral("0101C");
    pick->SetValue(QStringLiteral("ProjID"), QStringLiteral("0101C001G"));
    pick->Run(QStringLiteral("Query"));
    auto* w = dynamic_cast<TFrmSubProjQYDE*>(pick);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Tree()->topLevelItemCount(), 3);
    core::SetModalShowHook([&](QWidget*) {
        // Column 3 holds the item code, and the recursive flag lets the search reach nodes below
        // the top level.
        const auto found = w->Tree()->findItems(QStringLiteral("C010401003"), Qt::MatchExactly | Qt::MatchRecursive, 3);
        ASSERT_EQ(found.size(), 1);
        w->Tree()->setCurrentItem(found[0]);
        w->NodeDoubleClicked();
    });
    EXPECT_EQ(pick->ShowModal(), framework::kPickOk);
    core::SetModalShowHook(nullptr);
    // The data set still stands on the chosen row after the window has closed. It must be read
    // before Free, after which neither pick nor w may be used.
    EXPECT_DOUBLE_EQ(pick->DataSet()->fieldByName(QStringLiteral("wcl")).asFloat(), 35);
    picks.Free(QStringLiteral("TFrmSubProjQYDE"));
    core::GVar().ComID = QStringLiteral("01");
    core::GVar().ProjID = QStringLiteral("01001G001P");
    core::RunVars().TheType.clear();
}

TEST(BoqItemsE2E, MonthlyAddSaveQueryAndDeleteAll) {
    // The last evening of a year, on the client and on the server that dates the demo's rows of
    // this month.
    core::ScopedClock clock(QDateTime(QDate(2024, 12, 31), QTime(22, 0)));
    Session s(testserver::demoServerAt("2024-12-31 22:00:00"));
    const QString month = QStringLiteral(" and JSYear=2024 and JSMonth=12");
    s.action<TFrmDRHYQDJJMonthEx>("Actdrqdnb", [&](TFrmDRHYQDJJMonthEx& w) {
        MonthlyImportModel& m = w.Model();
        EXPECT_EQ(m.Bills.recordCount(), 3) << m.TheType.toStdString() << " " << m.Bills.commandText().toStdString();
        m.Bills.append();
        m.Bills.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("本月新增"));
        m.Bills.post();
        m.BtnApplyClick();
        // The test fills in nothing but the name. Type, year and month in this count come from the
        // window: type 6, and December 2024 from the clock.
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base530 where SubProjName='本月新增' and iType=6") + month), 1);
        m.Btnbtn1Click();
        // The query reads the month again from the server: the three demo rows and the one just
        // saved.
        EXPECT_EQ(m.Bills.recordCount(), 4);
        m.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("20x6"));
        // A year that is no number must stop the query. The valid year is put back right after,
        // because the deletion that follows works on the period shown.
        EXPECT_ANY_THROW(m.Btnbtn1Click());
        m.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
        // The answer is queued first, because the question is asked and answered inside
        // BtnDelClick.
        s.client->boxes.answers = {core::IDYES};
        m.BtnDelClick();
        EXPECT_EQ(m.Bills.recordCount(), 0);
    });
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base530 where iType=6") + month), 0);
    // The deletion must stop at its own type: the rows of type 5 in the same month stay, both in
    // Base530 and in Base500.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base530 where iType=5") + month), 3);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from Base500 where iType=5") + month), 1);
}

}  // namespace
