// The settlement windows against the real stand-in server, logged in as Admin in project 01001G:
// a measurement bill saved twice generates one set of bills, found under the list's tabs; a
// supplementary settlement filled from the completed quantities; a subcontract bill of each kind;
// the paged subcontract list; each report's query and a bill opened from a row; the execution view
// of a labour subcontract.
#include "binder_support.h"
#include "contract_e2e_support.h"
#include "exec/contract_exec.h"
#include "settle/settle_bill.h"
#include "settle/settle_lists.h"
#include "settle/settle_reports.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/framework/sheetforms/sheet_server.h"

#include <QTabBar>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::e2e;

namespace {

// Cells typed through the binder (hidden cells too).
struct Cells {
    // Writes by cell name straight into the sheet's grid. It holds a reference to the form, so it
    // must not be used after the window has closed.
    framework::TFrmAncestorExCell& form;
    framework::SheetBinder& b() { return form.Sheet(); }
    // False when the name is not in the sheet or the cell refuses the text, so callers wrap it in
    // ASSERT_TRUE to stop at the first cell that did not take its value.
    bool header(const char* name, const QString& text) {
        int c = 0, r = 0;
        return b().LocateName(QString::fromLatin1(name), &c, &r) && b().CellEx().commitEdit(c, r, text);
    }
    bool line(const char* name, int n, const QString& text) {
        const int c = b().NameColumn(QString::fromLatin1(name)), r = b().FieldRow + n;
        b().CellEx().moveToCell(c, r);
        return c > 0 && b().CellEx().commitEdit(c, r, text);
    }
    QString lineText(const char* name, int n) { return b().GetColumnCellText(QString::fromLatin1(name), b().FieldRow + n); }
};

// Triggers the window's own save action and then lets queued events run, so that the caller can
// read the stored key or the last message. A failed ASSERT ends this helper, not the test calling
// it.
void save(framework::SheetFormWindow& w) {
    QAction* a = w.SheetPart()->Action(QStringLiteral("保存"));
    ASSERT_NE(a, nullptr);
    a->trigger();
    QApplication::processEvents();
}

// 红冲 of the demo's measurement bill NO.SF-004 in its window; `then` gets the window with the reversal shown, unsaved.
void reverseSF004(Client& c, const std::function<void(SettlementBillWindow&)>& then) {
    // The callback runs while the window is still open, and only if the checks before it passed. A
    // test that uses this helper must therefore count the stored bills itself to notice a callback
    // that did not run.
    c.run(QStringLiteral("actManWorkPayEx"), [&](QWidget* w) {
        auto* window = qobject_cast<SettlementBillWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmProjPayMentInfoEx>();
        // The button works on the current bill, so the one to reverse is made current first.
        ASSERT_TRUE(form.Master.locate(QStringLiteral("MachID"), QStringLiteral("SF36-04")));
        window->Click(QStringLiteral("btnColRow"));
        // The reversal takes the old number with a prefix: NO.SF-004 becomes 红字NO.SF-004. The
        // tests find stored reversals by this number.
        ASSERT_EQ(form.Sheet().GetNamedCellText(QStringLiteral("M_billNO")), QStringLiteral("红字NO.SF-004"));
        then(*window);
    });
}

// A new bill of a team or subcontractor, the header typed.
void newBill(SettlementBillWindow& w, const QString& firm, const QString& team, const QString& teamName) {
    // Leaves a fresh bill with its header filled and no line typed; the caller adds the lines and
    // saves. Team and team name may be empty, as for a subcontract bill.
    auto& form = w.FormAs<SettlementBill>();
    form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    w.Click(QStringLiteral("BtnInsert"));
    Cells c{form};
    ASSERT_TRUE(c.header("M_CGComID", firm));
    // Two firms are known here: CG006 has its own name and any other number gets that of CG004. A
    // test with a third firm has to extend this choice.
    ASSERT_TRUE(c.header("M_CGComName",
                         firm == QLatin1String("CG006") ? QStringLiteral("中建安装合作公司") : QStringLiteral("鑫泰劳务分包有限公司")));
    ASSERT_TRUE(c.header("M_ProjGroupName", teamName));
    ASSERT_TRUE(c.header("M_ProjGroupID", team));
    // The binder keeps firm and team in fields of its own beside the cells, so both are set to
    // agree with the typed header.
    form.Sheet().CounterpartyID = firm;
    form.Sheet().TeamID = team;
}

}  // namespace

// The first save makes the bill and its generated bills with a quantity of 50, the second repeats
// it with 60. The generated set must be replaced, not joined by another one, and must carry the
// new quantity.
TEST(SettlementE2E, MeasurementBillSavedTwiceLeavesOneSetOfGeneratedBills) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString mach;
    c.run(QStringLiteral("actManWorkPayEx"), [&](QWidget* w) {
        auto* window = qobject_cast<SettlementBillWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmProjPayMentInfoEx>();
        newBill(*window, QStringLiteral("CG004"), QStringLiteral("BZ003"), QStringLiteral("砌筑班组"));
        Cells cells{form};
        ASSERT_TRUE(cells.header("M_sMemo", QStringLiteral("五月砌筑收方")));
        ASSERT_TRUE(cells.line("N_SubProjName", 1, QStringLiteral("土方开挖")));
        ASSERT_TRUE(cells.line("N_SubProjID", 1, QStringLiteral("QDBH-001")));
        ASSERT_TRUE(cells.line("N_Total", 1, QStringLiteral("50")));
        ASSERT_TRUE(cells.line("N_Price", 1, QStringLiteral("170")));
        form.Controls.setChecked(QStringLiteral("chk1"), true);
        form.Controls.setChecked(QStringLiteral("chk2"), false);
        form.Controls.setChecked(QStringLiteral("chk3"), true);
        save(*window);
        // The key is read after the first save and used for all queries; the second save must keep
        // it, since one bill is expected under it.
        mach = form.Master.fieldByName(QStringLiteral("MachID")).asString();
        ASSERT_FALSE(mach.isEmpty());
        // A different quantity makes leftovers visible: a first set kept beside the second would
        // give 6 bills and a sum of 3 * 50 + 3 * 60 = 330.
        ASSERT_TRUE(cells.line("N_Total", 1, QStringLiteral("60")));
        save(*window);
    });
    const QString src = core::QuotedStr(mach);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from oper009 where MachID=") + src + QStringLiteral(" and OperType=1")), 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from oper009 where SourceID=") + src), 3);
    // Together with the count before, this shows that the three generated bills have these types
    // and that no other type was made.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from oper009 where SourceID=") + src + QStringLiteral(" and OperType in (6,7,9)")),
              3);
    // Three generated bills with one line of 60 each.
    EXPECT_EQ(c.number(QStringLiteral("select sum(Total) from oper0091 where MachID in (select MachID from oper009 where SourceID=") + src +
                       QStringLiteral(")")),
              180);
    // the list: tab 1 lists the measurement bill, tab 3 the auxiliary and turnover bills it made
    core::ResetRunVars();
    core::DMC_Operation()->execute(QStringLiteral("Actisfzjdjlb"));
    QApplication::processEvents();
    auto* list = qobject_cast<SettlementListWindow*>(core::FormRef(QStringLiteral("TFrmProjPayMentList")).data());
    ASSERT_NE(list, nullptr);
    auto& rows = list->FormAs<TFrmProjPayMentList>();
    list->show();
    QApplication::processEvents();
    // A tab bar reports a change only when the index really changes. Going to tab 2 first makes
    // the step to tab 1 a change whichever tab was open.
    list->Tabs()->setCurrentIndex(2);
    list->Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_TRUE(rows.CdsMaster.active()) << c.lastText().toStdString();
    EXPECT_TRUE(rows.LastSql.contains(QStringLiteral(" and opertype=1")));
    EXPECT_TRUE(rows.CdsMaster.locate(QStringLiteral("MachID"), mach));
    list->Tabs()->setCurrentIndex(3);
    QApplication::processEvents();
    // A generated bill's key is the source bill's key with a dash and its type, here 7 and, on the
    // next line, 9.
    EXPECT_TRUE(rows.CdsMaster.locate(QStringLiteral("MachID"), mach + QStringLiteral("-7")));
    EXPECT_TRUE(rows.CdsMaster.locate(QStringLiteral("MachID"), mach + QStringLiteral("-9")));
    // Reads the row located last, the bill ending in -9.
    EXPECT_EQ(rows.CdsMaster.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("周材单"));
    delete list;
}

// A measurement bill is reversed once, whichever of the two windows listing it reverses it: the odd
// job window lists only bills of its settlement type, so the reversal saved in the measurement window
// is not among its bills, and the server is asked.
TEST(SettlementE2E, ABillReversedInOneWindowIsNotReversedAgainInTheOther) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // Counted by number, because the key of a reversal is not known here.
    const QString red = QStringLiteral("select count(*) from oper009 where OperType=1 and BillNO='红字NO.SF-004'");
    reverseSF004(c, [](SettlementBillWindow& window) { save(window); });
    ASSERT_EQ(c.count(red), 1) << c.lastText().toStdString();
    c.run(QStringLiteral("act1lxgcsf"), [&](QWidget* w) {
        auto* window = qobject_cast<SettlementBillWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmProjPayMentInfoEx>();
        // Both actions open the same form class; this flag tells that the odd job variant was
        // opened.
        ASSERT_TRUE(form.OddJob);
        ASSERT_TRUE(form.Master.locate(QStringLiteral("MachID"), QStringLiteral("SF36-04")));
        window->Click(QStringLiteral("btnColRow"));
        EXPECT_EQ(c.lastText(), QStringLiteral("该单据已经红冲，不能重复红冲！"));
        // After the refusal the sheet must still show the original bill, not a reversal half made.
        EXPECT_EQ(form.Sheet().GetNamedCellText(QStringLiteral("M_billNO")), QStringLiteral("NO.SF-004"));
        // Saving now must store the original again and no second reversal, which the count after
        // the window closes confirms.
        save(*window);
    });
    EXPECT_EQ(c.count(red), 1);
}

// A reversal saved meanwhile by another window (or user) is not saved a second time: the window's
// own reversal, made before the other was stored, is refused at its save and nothing of it stored.
TEST(SettlementE2E, AReversalStoredMeanwhileIsNotSavedASecondTime) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    const QString red = QStringLiteral("select count(*) from oper009 where OperType=1 and BillNO='红字NO.SF-004'");
    // The callback gets the window with its reversal made but not saved, so the row inserted here
    // comes after the window's check at the button and before its check at the save.
    reverseSF004(c, [&](SettlementBillWindow& window) {
        // the other window's reversal, stored while this one is still being typed
        core::RemoteExecSql(
            QStringLiteral("insert into oper009 (MachID, BillNO, ComID, ProjID, OperType) "
                           "select 'SF36-04-R', '红字NO.SF-004', ComID, ProjID, OperType from oper009 where MachID='SF36-04'"));
        save(window);
        EXPECT_EQ(c.lastText(), QStringLiteral("该单据已经红冲，不能重复红冲！"));
    });
    // The one reversal counted is the row inserted by hand.
    EXPECT_EQ(c.count(red), 1);
    // That row was inserted without lines, so any line found here would have come from the refused
    // save.
    EXPECT_EQ(
        c.count(QStringLiteral("select count(*) from oper0091 l join oper009 h on h.MachID = l.MachID where h.BillNO='红字NO.SF-004'")), 0);
    // Takes away the row inserted by hand, so that the demo bill is left without a reversal.
    core::RemoteExecSql(QStringLiteral("delete from oper009 where MachID='SF36-04-R'"));
}

// A line's amount: with the project's template (an amount column without a formula) the price
// times the quantity in cents; with a template whose amount column computes the amount, what the
// column computes (here 90 % of price times quantity), not overwritten.
TEST(SettlementE2E, LineAmountIsTheTemplatesOrPriceTimesQuantity) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString plain, computed;
    c.run(QStringLiteral("actManWorkPayEx"), [&](QWidget* w) {
        auto* window = qobject_cast<SettlementBillWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmProjPayMentInfoEx>();
        Cells cells{form};
        // Types the same line for both bills and varies the price alone, with a quantity of 3. A
        // failed ASSERT leaves this lambda and not the test.
        const auto typeLine = [&](const char* price) {
            ASSERT_TRUE(cells.header("M_sMemo", QStringLiteral("计日工收方")));
            ASSERT_TRUE(cells.line("N_SubProjName", 1, QStringLiteral("计日工")));
            ASSERT_TRUE(cells.line("N_SubProjID", 1, QStringLiteral("0001")));
            ASSERT_TRUE(cells.line("N_Total", 1, QStringLiteral("3")));
            ASSERT_TRUE(cells.line("N_Price", 1, QString::fromLatin1(price)));
        };
        newBill(*window, QStringLiteral("CG004"), QStringLiteral("BZ003"), QStringLiteral("砌筑班组"));
        // 3 * 123.456 = 370.368, which is stored in cents as 370.37.
        typeLine("123.456");
        save(*window);
        plain = form.Master.fieldByName(QStringLiteral("MachID")).asString();

        newBill(*window, QStringLiteral("CG004"), QStringLiteral("BZ003"), QStringLiteral("砌筑班组"));
        framework::SheetBinder& b = form.Sheet();
        b.LocateRecordEnd();
        // Turns a column number into its letter: 9 gives 'A' + 9 - 1 = 'I'. This holds for columns
        // 1 to 26.
        const auto letter = [&](const char* name) { return QString(QChar(u'A' + b.NameColumn(QString::fromLatin1(name)) - 1)); };
        const int money = b.NameColumn(QStringLiteral("N_TotalMoney"));
        // The amount and price columns are checked because the formula is written into the first
        // and refers to the second; a template with other places should stop the test here.
        ASSERT_EQ(money, 9);
        ASSERT_EQ(b.NameColumn(QStringLiteral("N_Price")), 8);
        // The formula goes into the field row and the first line below it. The two letters replace
        // %1 and %2 in one call, then the row replaces both %3, giving for row 7 a quantity cell
        // in row 7 times H7 times 0.9.
        for (int row : {b.FieldRow, b.FieldRow + 1})
            b.CellEx().setFormula(money, row, b.ActiveSheet,
                                  QStringLiteral("%1%3*%2%3*0.9").arg(letter("N_Total"), letter("N_Price")).arg(row));
        typeLine("200");
        // Computes the amount from the values just typed before the save reads it.
        b.CellEx().recalculate(b.ActiveSheet);
        save(*window);
        computed = form.Master.fieldByName(QStringLiteral("MachID")).asString();
    });
    ASSERT_FALSE(plain.isEmpty());
    // Equal keys would mean that the second bill overwrote the first, and the two amounts below
    // would be read from one bill.
    ASSERT_NE(plain, computed);
    EXPECT_DOUBLE_EQ(c.number(QStringLiteral("select TotalMoney from oper0091 where MachID=") + core::QuotedStr(plain)), 370.37);
    // 3 * 200 * 0.9 = 540. Plain price times quantity would have stored 600.
    EXPECT_DOUBLE_EQ(c.number(QStringLiteral("select TotalMoney from oper0091 where MachID=") + core::QuotedStr(computed)), 540);
}

TEST(SettlementE2E, SupplementFillsThreeCompletedRowsAndSaves) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // Adds a third completed item for this firm and team, with zjl 50 at a price of 20, to the two
    // the demo database has.
    core::RemoteExecSql(
        QStringLiteral("insert into SettleTotals (Kind, ComID, ProjID, CGComID, ProjGroupID, SubProjID, JSType, sName, TheUnit, "
                       "Price, zjl, yjje, kkje, havepay) values ('RG','01','01001G','CG004','BZ003','QDBH-009','合同范围内',"
                       "'零星抹灰','m2',20,50,1000,0,800)"));
    framework::test::FakePickWindows picks;
    auto& pick = picks.add(QStringLiteral("TFrmPickGCWCL"));
    auto& ds = pick.dataSets[QString()];
    ds = std::make_unique<dataset::ClientDataSet>();
    ds->setProviderName(QStringLiteral("DSP_PickData"));
    const framework::RunningClient running;
    // The pick's rows come from the query text of PickGCWCLSql run on the server, so the test
    // covers that query as well as the filling of the sheet.
    running.Context().Server().sheet()->OpenQuery(
        *ds,
        framework::PickGCWCLSql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("CG004"), QStringLiteral("BZ003"), QString(),
                                QStringLiteral("15"), false),
        framework::QueryMode::Retry);
    ASSERT_EQ(ds->recordCount(), 3);
    // One node for each row, carrying its RecNO, so that the pick hands back all three rows at
    // once.
    for (ds->first(); !ds->eof(); ds->next()) pick.nodes.push_back({{ds->fieldByName(QStringLiteral("RecNO")).asString()}, 1, {}});
    QString mach;
    c.run(QStringLiteral("ActGCJSD"), [&](QWidget* w) {
        auto* window = qobject_cast<SettlementBillWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmProjPayMentInfoEx>();
        form.Ctx().SetPickWindows(&picks);  // the window and its sheet pick from the stand-in
        form.Sheet().Context.SetPickWindows(&picks);
        newBill(*window, QStringLiteral("CG004"), QStringLiteral("BZ003"), QStringLiteral("砌筑班组"));
        Cells cells{form};
        const int col = form.Sheet().NameColumn(QStringLiteral("N_SubProjName"));
        form.Sheet().CellEx().moveToCell(col, form.Sheet().FieldRow + 1);
        // Emits the grid's signal directly in place of a mouse click on the cell's button.
        emit form.Sheet().CellEx().OnButtonCellClicked(col, form.Sheet().FieldRow + 1);
        QApplication::processEvents();
        EXPECT_EQ(cells.lineText("N_SubProjID", 3), QStringLiteral("QDBH-009"));
        EXPECT_TRUE(cells.lineText("N_SubProjName", 4).isEmpty());
        // The fill proposes the whole completed quantity as sjl, for QDBH-009 both are 50. The
        // user may lower it afterwards.
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(cells.lineText("N_sjl", n), cells.lineText("N_zjl", n));
        for (int n = 1; n <= 3; ++n) ASSERT_TRUE(cells.line("N_DisCount", n, QStringLiteral("100")));
        save(*window);
        mach = form.Master.fieldByName(QStringLiteral("MachID")).asString();
    });
    // One showing of the pick has to fill all three lines.
    EXPECT_EQ(pick.shown, 1);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper0011 where MachID=") + core::QuotedStr(mach)), 3);
    EXPECT_EQ(c.number(QStringLiteral("select sjl from Oper0011 where SubProjID='QDBH-009' and MachID=") + core::QuotedStr(mach)), 50);
    // Takes out the added item, which would otherwise be offered to later picks for this firm and
    // team.
    core::RemoteExecSql(QStringLiteral("delete from SettleTotals where SubProjID='QDBH-009'"));
}

TEST(SettlementE2E, SubcontractBillOfEachKind) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    struct Case {
        const char* action;
        const char* quantityColumn;
        int operType;
    };
    // The two actions open the same form class but differ in the column that takes the quantity
    // and in the type stored: N_Total with type 1, N_sjl with type 5.
    for (const Case& k : {Case{"actFBJSD", "N_Total", 1}, Case{"Actfbjs", "N_sjl", 5}}) {
        QString mach;
        c.run(QString::fromLatin1(k.action), [&](QWidget* w) {
            auto* window = qobject_cast<SettlementBillWindow*>(w);
            ASSERT_NE(window, nullptr);
            auto& form = window->FormAs<TFrmProjGCFB>();
            // No team is passed, since a subcontractor stands for itself: the stored bill is
            // expected to have the firm's number CG006 as its ProjGroupID.
            newBill(*window, QStringLiteral("CG006"), QString(), QString());
            Cells cells{form};
            ASSERT_TRUE(cells.line("N_SubProjName", 1, QStringLiteral("幕墙工程")));
            ASSERT_TRUE(cells.line("N_SubProjID", 1, QStringLiteral("QDBH-003")));
            // The same 100 is typed into whichever column the kind uses. For the provisional kind
            // it also raises the subcontractor's total for this item, checked after the loop.
            ASSERT_TRUE(cells.line(k.quantityColumn, 1, QStringLiteral("100")));
            ASSERT_TRUE(cells.line("N_Price", 1, QStringLiteral("820")));
            ASSERT_TRUE(cells.line("N_DisCount", 1, QStringLiteral("70")));
            save(*window);
            mach = form.Master.fieldByName(QStringLiteral("MachID")).asString();
        });
        SCOPED_TRACE(k.action);
        const QString id = core::QuotedStr(mach);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper008 where OperType=") + QString::number(k.operType) +
                          QStringLiteral(" and ProjGroupID='CG006' and MachID=") + id),
                  1);
        // 100 * 820 = 82000: the line amount is stored in full, not reduced by the 70 in
        // N_DisCount.
        EXPECT_EQ(c.number(QStringLiteral("select TotalMoney from Oper0081 where MachID=") + id), 82000);
    }
    // the provisional settlement carried its quantity into the subcontractor's totals
    EXPECT_EQ(c.number(QStringLiteral("select zjl from SettleTotals where Kind='FB' and CGComID='CG006' and SubProjID='QDBH-003'")), 1100);
}

TEST(SettlementE2E, SubcontractListOfFourHundredBillsReadsOnePage) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QStringList inserts;
    // The bills already stored are counted first, so that the total comes to exactly 400 whatever
    // was there: with 2 stored, 398 are added.
    const int stored = c.count(QStringLiteral("select count(*) from Oper008 where ProjID like '01001G%'"));
    for (int i = 0; i < 400 - stored; ++i)
        inserts
            << QStringLiteral(
                   "insert into Oper008 (MachID, ComID, ProjID, OperType, JSDate, IsAudi) values ('PG%1','01','01001G',1,'2024-05-01',0)")
                   .arg(i);
    // All inserts travel as one batch, which saves a round trip for each bill.
    core::RemoteExecSql(inserts.join(QStringLiteral("; ")));
    core::ResetRunVars();
    core::DMC_Operation()->execute(QStringLiteral("ActFBDList"));
    QApplication::processEvents();
    auto* list = qobject_cast<SettlementListWindow*>(core::FormRef(QStringLiteral("TFrmFBDList")).data());
    ASSERT_NE(list, nullptr);
    auto& rows = list->FormAs<TFrmFBDList>();
    // The label gives both figures, the rows of the page and the server's total, so it shows that
    // 250 bills were counted but not loaded.
    EXPECT_EQ(rows.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出150条;共400条"));
    EXPECT_EQ(rows.CdsMaster.recordCount(), 150);
    delete list;
    // The PG prefix sets the added bills apart, so the deletion leaves the others in place.
    core::RemoteExecSql(QStringLiteral("delete from Oper008 where MachID like 'PG%'"));
}

TEST(SettlementE2E, ReportsRunTheirQueriesAndOpenBillsFromRows) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    struct Case {
        const char* action;
        const char* cls;
        const char* bill;  // the bill a row opens ("" when the window opens none)
        const char* billWindow;
        int rows;           // the report's rows on the demo database
        const char* cells;  // the bill's row, the first of the sheet: its columns 3 to 12
    };
    const Case cases[] = {{"actFBDetail", "TFrmRepPayMentDetail", "FB36-01", "TFrmProjGCFB", 2,
                           "NO.FB-001|2024-04-28|中建安装合作公司|QDBH-003|幕墙工程|m2|1000.00||820.00|820000.00"},
                          {"actRepPaymentTotalSub", "TFrmRepPaymentTotalSub", "", "", 2, ""},
                          {"actRepPayMentDetailEx", "TFrmRepPayMentDetailEx", "ZJ36-01", "TFrmProjPayMentInfoEx", 6,
                           "示范大厦工程|鑫泰劳务分包有限公司|NO.ZJ-001|2024-03-30|QDBH-002|钢筋绑扎|工日|600.00|250.00|150000.00"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        core::DMC_Operation()->execute(QString::fromLatin1(k.action));
        QApplication::processEvents();
        auto* w = qobject_cast<SettlementReportWindow*>(core::FormRef(QString::fromLatin1(k.cls)).data());
        ASSERT_NE(w, nullptr);
        auto& rep = w->FormAs<SettlementReport>();
        EXPECT_EQ(rep.CdsMaster.recordCount(), k.rows);
        // A report without a bill to open is checked by its row count alone.
        if (*k.bill) {
            framework::SheetBinder& b = rep.Sheet();
            // Finds the end of the filled rows, which the search below uses as its limit.
            b.LocateRecordEnd();
            int row = 0;
            // Stops at the first row belonging to the bill, as a bill with several lines has
            // several rows. row stays 0 when none is found, and the next check then fails.
            for (int r = b.FieldRow + 1; r <= b.LastRecordRow && !row; ++r)
                if (rep.RowBill(r) == QString::fromLatin1(k.bill)) row = r;
            ASSERT_EQ(row, b.FieldRow + 1);
            QStringList cells;
            // Joins ten cells with a bar, so that an empty one still keeps its place:
            // 1000.00||820.00 has an empty tenth column. The last cell is the amount, 1000 * 820 =
            // 820000.
            for (int col = 3; col <= 12; ++col) cells << b.CellEx().getCellString(col, row, 0);
            EXPECT_EQ(cells.join(QLatin1Char('|')), QString::fromUtf8(k.cells));
            b.CellEx().moveToCell(5, row);
            QString opened, shown;
            core::SetModalShowHook([&](QWidget* bill) {
                // The class name is read from the window's property, so a window of the wrong kind
                // is named in the failure even though the cast below yields nothing.
                opened = bill->property("windowClass").toString();
                if (auto* sw = qobject_cast<SettlementBillWindow*>(bill))
                    shown = sw->FormAs<SettlementBill>().Master.fieldByName(QStringLiteral("MachID")).asString();
                c.client->boxes.answers = {core::IDNO};
                veltrane::testsupport::CloseShown(bill);
            });
            // Calls the double click's handler directly with the row found above; it returns once
            // the hook has closed the bill window.
            rep.CellExMouseDClick(5, row);
            core::SetModalShowHook(nullptr);
            EXPECT_EQ(opened, QString::fromLatin1(k.billWindow));
            EXPECT_EQ(shown, QString::fromLatin1(k.bill));
        }
        // The window is closed before the next report opens, and rep refers into it, so it must
        // not be used after this.
        delete w;
    }
    // Empties the bill numbers kept in the shared variables, so that a later window does not start
    // on a bill opened here.
    core::GVar().LabourBillID.clear();
    core::GVar().SubcontractID.clear();
}

TEST(SettlementE2E, TeamSummariesTakeTheHeadCount) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    struct Case {
        const char* action;
        const char* cls;
        int rows;  // the summary's rows on the demo database
    };
    // Two actions open the same window class with different contents, 4 rows and 1 row. The window
    // must therefore be deleted at the end of each pass, or the lookup by class name could find
    // the one before.
    for (const auto& [action, cls, rows] :
         {Case{"Action5", "TFrmRepGCFBTJ", 4}, Case{"ActFBTJ", "TFrmRepGCFBTJ", 1}, Case{"actRepGCFBTJrgfx", "TFrmRepGCFBTJrgfx", 2}}) {
        SCOPED_TRACE(action);
        core::DMC_Operation()->execute(QString::fromLatin1(action));
        QApplication::processEvents();
        auto* w = qobject_cast<SettlementReportWindow*>(core::FormRef(QString::fromLatin1(cls)).data());
        ASSERT_NE(w, nullptr);
        auto& rep = w->FormAs<SettlementReport>();
        // A data set that was not opened is reported here by itself, apart from a wrong number of
        // rows.
        EXPECT_TRUE(rep.CdsMaster.active());
        EXPECT_EQ(rep.CdsMaster.recordCount(), rows);
        delete w;
    }
}

TEST(SettlementE2E, ExecutionViewOfALabourSubcontractListsItsBills) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // Adds a labour contract with firm CG004 in this project. The bills it should list are already
    // in the demo database and belong to the same firm.
    core::RemoteExecSql(
        QStringLiteral("insert into Doc001 (ContractID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, CGComID, "
                       "CGComName, SignDate, TotalMoney, MachID, IsAudi) values ('HT36-01','LWFB-2024-036','钢筋劳务分包合同',"
                       "'劳务分包合同','01','01001G','示范大厦工程','CG004','鑫泰劳务分包有限公司','2024-03-01',800000,'HT36-01',0)"));
    // The action takes no argument, so the contract to show is set beforehand.
    core::GVar().ContractID = QStringLiteral("HT36-01");
    // Starts at -1, so that a window that did not appear or was of the wrong kind differs from a
    // view with no rows, which gives 0.
    int shown = -1;
    c.run(QStringLiteral("actContractExec"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        // The cast to a reference throws for another kind of form, so a wrong form cannot pass as
        // an empty view.
        auto& view = dynamic_cast<TFrmContractExec&>(window->SheetForm());
        shown = view.ReportInfo.active() ? view.ReportInfo.recordCount() : 0;
    });
    EXPECT_EQ(shown, 3);  // the two lines of ZJ36-01 and the one of JS36-01
    core::GVar().ContractID.clear();
    core::RemoteExecSql(QStringLiteral("delete from Doc001 where ContractID='HT36-01'"));
}

TEST(SettlementE2E, AuditAllTakesBothEndsAndTheUnitWorksInOneBatch) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // Each row tests one limit of the choice: AA1 lies on the first day, AA2 on the last day and
    // in the unit work 01001G001P, AA3 inside the period but in project 01002G. AL2 is a line of
    // AA2.
    core::RemoteExecSql(QStringLiteral(
        "insert into oper009 (MachID, ComID, ProjID, OperType, JSDate, IsAudi) values ('AA1','01','01001G',1,'2023-01-01',0); "
        "insert into oper009 (MachID, ComID, ProjID, OperType, JSDate, IsAudi) values ('AA2','01','01001G001P',1,'2023-12-31',0); "
        "insert into oper009 (MachID, ComID, ProjID, OperType, JSDate, IsAudi) values ('AA3','01','01002G',1,'2023-06-01',0); "
        "insert into oper0091 (PKID, MachID, ComID, ProjID, IsAudi) values ('AL2','AA2','01','01001G001P',0)"));
    core::ResetRunVars();
    core::DMC_Operation()->execute(QStringLiteral("Actisfzjdjlb"));
    QApplication::processEvents();
    auto* list = qobject_cast<SettlementListWindow*>(core::FormRef(QStringLiteral("TFrmProjPayMentList")).data());
    ASSERT_NE(list, nullptr);
    auto& rows = list->FormAs<TFrmProjPayMentList>();
    rows.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2023-01-01"));
    rows.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2023-12-31"));
    // The Yes must be queued before the call, because the question is asked while the call runs.
    c.client->boxes.answers = {core::IDYES};
    list->Run([&] { rows.btnAudiAllClick(); });
    // Both 2023-01-01 and 2023-12-31 count as inside the period, and the unit work is taken along
    // with its project.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from oper009 where MachID in ('AA1','AA2') and IsAudi=1")), 2);
    // The date of AA3 would fit, so its project alone must keep it out.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from oper009 where MachID='AA3' and IsAudi=1")), 0);
    // A bill's lines carry their own flag, which has to be set together with that of the bill.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from oper0091 where PKID='AL2' and IsAudi=1")), 1);
    delete list;
    // The lines go before their bills, and only the rows inserted by this test are named.
    core::RemoteExecSql(QStringLiteral("delete from oper0091 where PKID='AL2'; delete from oper009 where MachID in ('AA1','AA2','AA3')"));
}
