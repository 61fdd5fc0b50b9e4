// The ledger and stock balance windows without a display: each opens from its menu action (not
// the placeholder) with its template, tab changes bind their templates, the ledger's rows carry
// running formulas and open their bills, the stock report corrects a balance, audits a month and
// asks the server the right mode; bad input in every box is quoted.
#include "ledger_support.h"
#include "windows_support.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include "veltrane/core/helpers/settings.h"
#include "veltrane/sheet/types.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

class LedgerWindows : public ::testing::Test {
protected:
    // Declared before the action runner, so the database and the session are constructed first and
    // outlive it on destruction.
    LedgerFixture f;
    ActionRunner<core::GlobalRunDescriptor> actions;

    // Opens the action's tabbed child window; the test owns it.
    TabbedReportWindow* open(const char* action, const char* cls) {
        // The window is fetched through FormRef under its class name, as the action itself returns
        // nothing. A missing window or one of another class, such as a placeholder, gives nullptr;
        // the failure recorded here does not stop the test, so callers assert on the result before
        // they use it.
        actions.op->execute(QString::fromLatin1(action));
        settle();
        QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(cls));
        EXPECT_TRUE(ref) << action;
        return ref ? qobject_cast<TabbedReportWindow*>(ref.data()) : nullptr;
    }
    // The ledger shown whole (its tool bar in view) with the lines of every period of the project.
    TabbedReportWindow* openLedgerOnScreen() {
        // The window needs a size and has to be shown, because the tests that use it click real
        // buttons, and a tool button without room would not be visible. Unticking ChkNY removes
        // the year and month condition before the query is run again.
        TabbedReportWindow* w = open("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
        if (!w) return nullptr;
        w->resize(1600, 900);
        w->show();
        settle();
        auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
        w->Run([&] {
            r.Controls.setChecked(QStringLiteral("ChkNY"), false);
            r.btnQryExClick();
        });
        return w;
    }
    void close(TabbedReportWindow* w) {
        // Deleting the window also clears the QPointer behind FormRef, so the next open of the
        // same class cannot pick up the old window. The pending events are worked off before the
        // test goes on.
        delete w;
        settle();
    }
    // Only the file name is compared, since the folder is a temporary one of the fixture.
    static QString form(TabbedReportWindow* w) { return QFileInfo(w->Rules().Sheet().TemplateFile).fileName(); }
    // The record row whose column holds the text.
    static int rowWith(framework::SheetBinder& b, const QString& name, const QString& text) {
        // LastRecordRow is brought up to date first, as a query or a cleared sheet changes it.
        // Records start one row below FieldRow, the search takes the first match, and 0 means that
        // no row holds the text.
        b.LocateRecordEnd();
        for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
            if (b.GetColumnCellText(name, r) == text) return r;
        return 0;
    }
};

TEST_F(LedgerWindows, EachWindowOpensFromItsActionWithItsTemplate) {
    // The first two actions open the same class with different templates, so the template depends
    // on the action and not on the class alone. An empty list of tabs means that only their number
    // is checked further down.
    const std::vector<std::tuple<const char*, const char*, const char*, QStringList>> cases = {
        {"actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail", "CL材料收发明细表.cll", {}},
        {"act1clsfjesb", "TFrmRepMaterialInOutDetail", "CL材料收发结算表.cll", {}},
        {"actRepMaterialSFC", "TFrmRepMaterialSFC", "CL材料收发存月报表.cll", {"直接材料", "周转材", "单位统计"}},
        {"actRepMaterialSFCEx", "TFrmRepMaterialSFCEx", "CL单位收发存月报表AZ.cll", {"单位统计", "报表封面", "直接材料"}},
        {"ActYCLFX", "TFrmRepMonthclb", "CB企业定额材料收方.cll", {}},
        {"actJXdjcbfx", "TFrmRepFacilitySingle", "JX单机成本分析表.cll", {}}};
    for (const auto& [action, cls, file, tabs] : cases) {
        TabbedReportWindow* w = open(action, cls);
        ASSERT_NE(w, nullptr) << action;
        EXPECT_EQ(form(w), QString::fromUtf8(file)) << action;
        if (!tabs.isEmpty()) {
            ASSERT_EQ(w->Tabs()->count(), tabs.size());
            for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(w->Tabs()->tabText(i), tabs[i]);
        } else {
            // The ledger has nine tabs whichever of its actions opened it; the other windows
            // without a list here have none.
            EXPECT_EQ(w->Tabs()->count(), QString::fromLatin1(cls) == QLatin1String("TFrmRepMaterialInOutDetail") ? 9 : 0);
        }
        // The window has to go before the next pass, because two actions share a class and FormRef
        // would otherwise still hold the window of the pass before.
        close(w);
    }
}

TEST_F(LedgerWindows, LedgerTabsBindTheirTemplatesAndRowsOpenTheirBills) {
    // a transfer of the test's own
    f.server.exec(
        QStringLiteral("INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSYear, JSMonth, JSDate) "
                       "VALUES ('DB-T', 'DB1', '01', '01001G', 3, 2024, 4, '2024-04-20')"));
    // The signed quantity is -1 while the amount stays 10, the same convention as in the demo's
    // own lines that leave the stock.
    f.server.exec(
        QStringLiteral("INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, MaterialID, sName, Total, TotalMoney, SycTotal) "
                       "VALUES ('DB-T-1', 'DB-T', '01', '01001G', 3, '202002001001', '乳胶漆', 1, 10, -1)"));
    TabbedReportWindow* w = open("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    QStringList opened, handed;
    // Replaces the launching of bill windows by a record of the action and of the values passed
    // along as name=value, so the double click can be checked without opening the bill.
    r.ExecuteAction = [&](const QString& a, const std::vector<core::RunSet>& values) {
        opened << a;
        for (const core::RunSet& v : values) handed << core::RunFieldName(v.field) + QLatin1Char('=') + v.value;
    };
    // With the period unticked and the project fixed, the number of lines on each tab depends only
    // on the demo data and the transfer added above.
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    r.Controls.setText(QStringLiteral("edtProjName"), QStringLiteral("示范项目"));
    // the tab, its template, the kind of its lines (-1: several) and the number of lines of 01001G: the
    // test's transfer and the demo's, the three hires, the hires, returns and month-end of the analysis, the seven receipts
    const std::vector<std::tuple<int, const char*, int, int>> tabs = {{4, "CL材料调拨明细表.cll", 3, 2},
                                                                      {5, "CL周材租赁明细表.cll", 4, 3},
                                                                      {8, "CL周材租赁分析表.cll", -1, 6},
                                                                      {1, "CL材料收发明细表.cll", 0, 7}};
    // Changing the tab is enough to load the new template and run its query; no button is pressed.
    // The receipts tab comes last because the checks after the loop work on its rows.
    for (const auto& [tab, file, kind, lines] : tabs) {
        w->Tabs()->setCurrentIndex(tab);
        settle();
        EXPECT_EQ(form(w), QString::fromUtf8(file));
        ASSERT_TRUE(r.CdsMaster.active());
        EXPECT_EQ(r.CdsMaster.recordCount(), lines) << tab;
        // A kind of -1 skips the loop, since the hire analysis mixes several kinds of line. On the
        // other tabs every record has to be of the tab's own kind, which the count alone would not
        // show.
        for (r.CdsMaster.first(); kind >= 0 && !r.CdsMaster.eof(); r.CdsMaster.next())
            EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger(), kind);
    }
    // receipts: the stock column adds the quantities as formulas
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    const int first = b.FieldRow + 1;
    const int k = b.NameColumn(QStringLiteral("N_KCL")), t = b.NameColumn(QStringLiteral("N_SycTotal"));
    ASSERT_EQ(k, 16);  // the fourteenth line column from column 3
    // The second receipt line is examined because it is the first that has a record above it: its
    // own quantity plus the stock of the row before. The column letters are derived from the
    // template's names, so only the stock column's position is fixed by the test.
    EXPECT_EQ(b.CellEx().getFormula(k, first + 1, b.ActiveSheet),
              sheet::columnLetters(t) + QString::number(first + 1) + QLatin1Char('+') + sheet::columnLetters(k) + QString::number(first));
    // the odd-lot purchase (itype 9) opens "零星采购" with its key pending
    const int row = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.005"));
    ASSERT_EQ(row, first + 6);  // the last of the seven receipt lines by date
    // The double click takes a sheet row. From it the window finds the record, its kind 0 and
    // itype 9, and from those the action, as LedgerBillAction does for the caption.
    r.SheetDblClick(row);
    EXPECT_EQ(opened, QStringList{QStringLiteral("actlxcg")});
    EXPECT_EQ(handed, QStringList{QStringLiteral("MachID=5{DEMO-RK-0005}")});
    // The key travels in the values handed to the action and does not touch the session's record,
    // which the fixture emptied at the start.
    EXPECT_TRUE(f.session.Record().MaterialBillID.isEmpty());
    close(w);
}

// "单价调平" on the sheet's tool bar empties the ledger's record rows and does nothing else: the
// rows stay in the dataset.
TEST_F(LedgerWindows, TheLedgersPriceLevellingButtonEmptiesTheRecordRows) {
    TabbedReportWindow* w = openLedgerOnScreen();
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    framework::SheetBinder& b = r.Sheet();
    const int rows = r.CdsMaster.recordCount();
    // Checks that the rows were really there before the click; otherwise the empty sheet expected
    // afterwards would prove nothing.
    ASSERT_EQ(rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.005")), b.FieldRow + 15);  // the 15th line of 01001G by date
    QAction* level = w->Action(QStringLiteral("ToolBtnClearQry"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->text(), QStringLiteral("单价调平"));
    // The click goes to the tool button that the sheet's tool bar made for the action, not to the
    // action itself. That way the wiring of the button is tested too, which is why its visibility
    // is asserted first.
    QWidget* button = w->SheetPart()->ToolBarCell()->widgetForAction(level);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(w->SheetPart()->ToolBarCell()->isVisible());
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // The search gives 0 and the first record row is blank, so the rows are emptied from the top
    // and not just the one looked for.
    EXPECT_EQ(rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.005")), 0);
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_BillNO"), b.FieldRow + 1), QString());
    EXPECT_EQ(r.CdsMaster.recordCount(), rows);
    close(w);
}

TEST_F(LedgerWindows, BadInputInEveryBoxIsQuotedOrRefused) {
    TabbedReportWindow* w = open("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    // The quote would end a string in the SQL and the percent sign is a wildcard. With both in
    // every text box the query has to run without an error and find nothing.
    for (const char* box : {"edtProjID", "edtProjName", "edtCGComName", "EdtMaterialName", "EdtType", "edtKF", "EdtSubID", "EdtComID"})
        r.Controls.setText(QString::fromLatin1(box), QStringLiteral("a'b%"));
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    // Tab 0 reads the counterparty box and tab 2 the issuing code instead, so the two together
    // cover both ways of building the condition. TabIndex is set directly, which leaves the query
    // to the explicit call.
    for (int tab : {0, 2}) {
        r.TabIndex = tab;
        EXPECT_NO_THROW(r.btnQryExClick());
        EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    }
    // a price that is no number: a warning, nothing asked
    r.Controls.setText(QStringLiteral("edtdj"), QStringLiteral("5'"));
    // The command text of the last successful query is kept for comparison. If the refused price
    // had reached the dataset, the text would have changed.
    const QString before = r.CdsMaster.commandText();
    f.boxes.shown.clear();
    // The earlier boxes were cleared just above, so a message found after the abort belongs to
    // this refusal.
    EXPECT_THROW(r.btnQryExClick(), core::SilentAbort);
    EXPECT_EQ(r.CdsMaster.commandText(), before);
    ASSERT_FALSE(f.boxes.shown.empty());
    close(w);
}

TEST_F(LedgerWindows, ChangeOfSupplierNeedsTheEditRightAndAnUnauditedLine) {
    TabbedReportWindow* w = open("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("010"));  // 01001G and 01002G
    r.btnQryExClick();
    framework::SheetBinder& b = r.Sheet();
    const int audited = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.001"));
    // From here on the name stands for a row and hides the fixture's open method for the rest of
    // the test.
    const int open = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.006"));
    ASSERT_EQ(audited, b.FieldRow + 1);  // the first line by date: the audited hire of April 2023
    ASSERT_EQ(open, b.FieldRow + 22);
    // Both refusals have to happen before a statement is sent, so the list of executed statements
    // is emptied here and checked once after the two attempts.
    f.execs.clear();
    EXPECT_THROW(r.ChangeSupplier(audited, QStringLiteral("CG001")), core::SilentAbort);
    r.CanEdit = false;
    EXPECT_THROW(r.ChangeSupplier(open, QStringLiteral("CG001")), core::SilentAbort);
    EXPECT_TRUE(f.execs.isEmpty());
    r.CanEdit = true;
    // With the right restored and a line not yet audited, exactly one statement goes out. The
    // supplier's code holds a quote, so it is doubled in the statement and arrives in the table as
    // a single one.
    r.ChangeSupplier(open, QStringLiteral("CG'001"));
    ASSERT_EQ(f.execs.size(), 1);
    EXPECT_TRUE(f.execs[0].contains(QStringLiteral("set cgcomid='CG''001'"))) << f.execs[0].toStdString();
    EXPECT_EQ(f.server.value(QStringLiteral("select CGComID from Oper0021 where PKID='1{DEMO-RK-0006-1}'")).toString(),
              QStringLiteral("CG'001"));
    close(w);
}

TEST_F(LedgerWindows, StockReportModesCorrectionAndMonthAudit) {
    TabbedReportWindow* w = open("actRepMaterialSFC", "TFrmRepMaterialSFC");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialSFC&>(w->Rules());
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    // The period by dates without details on tab 0 is mode 2, as in the table of StockModeNumber.
    r.Controls.setChecked(QStringLiteral("chk3"), true);
    r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-04-01"));
    r.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-04-30"));
    f.modes.clear();
    r.btnQryExClick();
    EXPECT_EQ(f.modes, std::vector<int>{2});
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_JSDate")), QStringLiteral("2024-04-01~2024-04-30"));
    framework::SheetBinder& b = r.Sheet();
    const int membrane = rowWith(b, QStringLiteral("N_MaterialID"), QStringLiteral("202001001002"));
    // after the nails and their subtotal
    ASSERT_EQ(membrane, b.FieldRow + 3);
    EXPECT_EQ(b.CellEx().getCellString(5, membrane, b.ActiveSheet), QStringLiteral("202001001002"));  // column 5 the id
    EXPECT_EQ(b.CellEx().getCellString(8, membrane, b.ActiveSheet), QStringLiteral("螺纹钢"));        // column 8 the caption
    EXPECT_FALSE(r.Marks.totalRows.empty());
    // used up with money left: its money and caption in the second colour; the totals in red
    const sheet::SheetModel& model = b.CellEx().model();
    // The balance is corrected only where the quantity is 0 and money remains, and such a row is
    // marked in this colour to be found by eye. The caption in column 8 gets it along with the
    // amount.
    EXPECT_EQ(model.style(b.NameColumn(QStringLiteral("N_JCTotalMoney")), membrane, b.ActiveSheet).textColor, qRgb(255, 0, 132));
    EXPECT_EQ(model.style(8, membrane, b.ActiveSheet).textColor, qRgb(255, 0, 132));
    EXPECT_EQ(model.style(8, r.Marks.totalRows.back(), b.ActiveSheet).textColor, qRgb(255, 0, 0));
    // used up with 20.00 left: corrected after the question
    f.execs.clear();
    // The answers are queued before the call, because the boxes are answered from this list while
    // AdjustBalance is running.
    f.boxes.answers = {core::IDOK, core::IDOK};
    r.AdjustBalance(membrane);
    ASSERT_EQ(f.execs.size(), 1);
    // Quantity 0 and the remaining 20 are read from the sheet's row, so the statement is the one
    // BalanceCorrectionSql gives for tab 0, without a supplier.
    EXPECT_EQ(f.execs[0], QStringLiteral("exec autoTZYE '01','01002G','202001001002',20"));
    // The sheet still shows the old amount until the query is run again. The row is then looked up
    // anew, since the refilled report need not have it in the same place.
    r.btnQryExClick();
    const int after = rowWith(b, QStringLiteral("N_MaterialID"), QStringLiteral("202001001002"));
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_JCTotalMoney")), after, b.ActiveSheet), 0.0);
    // the other tabs and modes
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    // The modes are collected from here: changing to the unit tab asks at once with the dates
    // still ticked, which is 8, and the query with details by month asks for 8 - 2 + 10 = 16.
    f.modes.clear();
    w->Tabs()->setCurrentIndex(2);
    settle();
    EXPECT_EQ(form(w), QStringLiteral("CL单位收发存月报表.cll"));
    r.Controls.setChecked(QStringLiteral("ChkDetail"), true);
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setChecked(QStringLiteral("chk3"), false);
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    r.btnQryExClick();
    EXPECT_EQ(f.modes, (std::vector<int>{8, 16}));
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_JSDate")), QStringLiteral("2024年4月"));
    // "上一月"
    r.MoveMonth(-1);
    EXPECT_EQ(r.Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
    EXPECT_EQ(r.Controls.text(QStringLiteral("medtBegin")), QStringLiteral("2024-03-01"));
    EXPECT_EQ(r.Controls.text(QStringLiteral("medtEnd")), QStringLiteral("2024-03-31"));
    // "审核本月": one call, both ends
    f.execs.clear();
    // The audit asks before it acts; without the answer in the list and the right set in the next
    // line nothing would be sent.
    f.boxes.answers = {core::IDYES};
    r.CanAudit = true;
    r.AuditMonth();
    ASSERT_EQ(f.execs.size(), 1);
    // Only the beginning is compared because further arguments follow the two dates.
    EXPECT_TRUE(f.execs[0].startsWith(QStringLiteral("exec AuditMaterialBills '01','01001G','2024-03-01','2024-03-31'")));
    EXPECT_EQ(f.server.value(QStringLiteral("select IsAudi from Oper002 where MachID='5{DEMO-RK-0005}'")).toInt(), 1);
    close(w);
}

// "年月" ticked with a year and an empty month: the stock report of the whole year, the lines
// before it the opening, those after it left out.
TEST_F(LedgerWindows, StockReportOfAWholeYear) {
    // One bill before the year, two within it and one after it, all of one material. A report that
    // ignored the year would close at 10 instead of 11, and one that dropped the earlier bill
    // would close at 1.
    const QString bills = QStringLiteral(R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, CGComName, IsAudi) VALUES
 ('Y-1', 'NO.1', '01', '99001G', 0, 2023, 12, '2023-12-20', 'S1', '甲供应商', 0),
 ('Y-2', 'NO.2', '01', '99001G', 0, 2024, 3, '2024-03-05', 'S1', '甲供应商', 0),
 ('Y-3', 'NO.3', '01', '99001G', 1, 2024, 4, '2024-04-30', 'S1', '甲供应商', 0),
 ('Y-4', 'NO.4', '01', '99001G', 1, 2025, 1, '2025-01-02', 'S1', '甲供应商', 0);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Total, TotalMoney, SycTotal) VALUES
 ('Y-1-1', 'Y-1', '01', '99001G', 0, 'S1', 'T01', '测试钢材', 'A型', 't', 10, 100, 10),
 ('Y-2-1', 'Y-2', '01', '99001G', 0, 'S1', 'T01', '测试钢材', 'A型', 't', 5, 50, 5),
 ('Y-3-1', 'Y-3', '01', '99001G', 1, 'S1', 'T01', '测试钢材', 'A型', 't', 4, 40, -4),
 ('Y-4-1', 'Y-4', '01', '99001G', 1, 'S1', 'T01', '测试钢材', 'A型', 't', 1, 10, -1))");
    for (const QString& statement : bills.split(QLatin1Char(';'))) f.server.exec(statement);
    TabbedReportWindow* w = open("actRepMaterialSFC", "TFrmRepMaterialSFC");
    ASSERT_NE(w, nullptr);
    w->resize(1600, 900);
    w->show();
    settle();
    auto& r = dynamic_cast<TFrmRepMaterialSFC&>(w->Rules());
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("99001G"));
    // the year typed, the month box emptied, "年月" ticked (which unticks the dates)
    auto* yearBox = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtYear")));
    auto* monthBox = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtMonth")));
    auto* byMonth = qobject_cast<QAbstractButton*>(w->Widget(QStringLiteral("ChkNY")));
    ASSERT_TRUE(yearBox && monthBox && byMonth && yearBox->lineEdit() && monthBox->lineEdit());
    QLineEdit* year = yearBox->lineEdit();
    // Select all and delete in both boxes, since they may open with a period already filled in.
    // Only the year is typed again afterwards.
    for (QLineEdit* box : {year, monthBox->lineEdit()}) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    QTest::keyClicks(year, QStringLiteral("2024"));
    // The click is aimed near the left edge at half height, where the tick mark is drawn, because
    // a wide check box need not react to a click on its empty part.
    if (!byMonth->isChecked()) QTest::mouseClick(byMonth, Qt::LeftButton, {}, QPoint(4, byMonth->height() / 2));
    ASSERT_TRUE(r.Controls.checked(QStringLiteral("ChkNY")));
    ASSERT_FALSE(r.Controls.checked(QStringLiteral("chk3")));
    // Together with the two checks above this fixes the state before the query: by month, not by
    // dates, and no month. If the month were still filled, the test would pass through the
    // ordinary monthly report.
    ASSERT_EQ(r.Controls.text(QStringLiteral("EdtMonth")), QString());
    f.modes.clear();
    f.boxes.shown.clear();
    w->Click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(f.boxes.shown.empty()) << f.lastText().toStdString();
    // An empty month does not change the mode; it is still the period by year and month, and the
    // procedure takes the whole year.
    EXPECT_EQ(f.modes, std::vector<int>{12});
    framework::SheetBinder& b = r.Sheet();
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_JSDate")), QStringLiteral("2024年月"));
    const int steel = rowWith(b, QStringLiteral("N_sName"), QStringLiteral("测试钢材"));
    ASSERT_EQ(steel, b.FieldRow + 1);
    const int grand = rowWith(b, QStringLiteral("N_sName"), QStringLiteral("总计"));
    // With a single material the report is just three rows, so the material and the grand total
    // must show the same figures, as the loop below expects.
    ASSERT_EQ(grand, steel + 2);  // the subtotal between
    auto cell = [&](const char* name, int row) {
        return b.CellEx().getCellDouble(b.NameColumn(QString::fromLatin1(name)), row, b.ActiveSheet);
    };
    for (int row : {steel, grand}) {
        EXPECT_EQ(cell("N_qcTotal", row), 10) << row;  // December 2023
        EXPECT_EQ(cell("N_JCTotal", row), 11) << row;  // 10 + 5 - 4; January 2025 left out
        EXPECT_EQ(cell("N_JCTotalMoney", row), 110) << row;
    }
    close(w);
}

TEST_F(LedgerWindows, VariantUnitTabAsksSevenOrNineWhateverThePeriod) {
    TabbedReportWindow* w = open("actRepMaterialSFCEx", "TFrmRepMaterialSFCEx");
    ASSERT_NE(w, nullptr);
    // The variant's rules are reached through the class of the plain stock report, so the cast
    // only succeeds while the variant derives from it.
    auto& r = dynamic_cast<TFrmRepMaterialSFC&>(w->Rules());
    f.modes.clear();
    // Ticking the month would add 10 to the mode on the plain report. On the variant's first tab
    // the modes stay 7 without details and 9 with them.
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setChecked(QStringLiteral("chk3"), false);
    r.btnQryExClick();
    r.Controls.setChecked(QStringLiteral("ChkDetail"), true);
    r.btnQryExClick();
    EXPECT_EQ(f.modes, (std::vector<int>{7, 9}));
    // the cover runs no query
    w->Tabs()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(form(w), QStringLiteral("CL材料收发存月报表封面.cll"));
    EXPECT_EQ(f.modes.size(), 2u);
    EXPECT_FALSE(r.Controls.has(QStringLiteral("mniNye")));
    close(w);
}

}  // namespace

namespace {

TEST_F(LedgerWindows, HireLedgerTabsByKindAndRowsOpenTheirBills) {
    TabbedReportWindow* w = open("FacilityManagerProjFacilityTotal", "TFrmRepFacilityTenancyDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepFacilityTenancyDetail&>(w->Rules());
    EXPECT_EQ(form(w), QStringLiteral("JX设备租赁台帐.cll"));
    ASSERT_EQ(w->Tabs()->count(), 5);
    QStringList opened, handed;
    // As in the material ledger's test, the bill window is not opened and only the action and its
    // values are kept.
    r.ExecuteAction = [&](const QString& a, const std::vector<core::RunSet>& values) {
        opened << a;
        for (const core::RunSet& v : values) handed << core::RunFieldName(v.field) + QLatin1Char('=') + v.value;
    };
    // The window has already run its query when it opens, so the count is taken without pressing
    // the button.
    const int all = r.CdsMaster.recordCount();
    EXPECT_EQ(all, 7);  // the lines of the demo's six equipment bills of 01001G
    // "摊销单": kind 2 only
    w->Tabs()->setCurrentIndex(3);
    settle();
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger(), 2);
    framework::SheetBinder& b = r.Sheet();
    const int row = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.181"));
    ASSERT_EQ(row, b.FieldRow + 1);
    // The row leads from the sheet to the record and on to the bill's key, which is handed over
    // with the action; the session's EquipmentBillID stays empty.
    r.SheetDblClick(row);
    EXPECT_EQ(opened, QStringList{QStringLiteral("actFacilityStock")});
    EXPECT_EQ(handed, QStringList{QStringLiteral("MachID=1{DEMO-SBTX-0180}")});
    EXPECT_TRUE(f.session.Record().EquipmentBillID.isEmpty());
    // the category and the machine's name; quotes stay text
    w->Tabs()->setCurrentIndex(0);
    settle();
    r.Controls.setText(QStringLiteral("cmbCategory"), QStringLiteral("临设"));
    r.btnQryExClick();
    EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    // The category is emptied first, so that the result of 0 below comes from the machine's name
    // alone.
    r.Controls.setText(QStringLiteral("cmbCategory"), QString());
    r.Controls.setText(QStringLiteral("edtFacilityName"), QStringLiteral("x'%"));
    r.btnQryExClick();
    EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    // an empty year with the year/month box ticked: refused before the query
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtYear"), QString());
    EXPECT_THROW(r.btnQryExClick(), core::SilentAbort);
    close(w);
}

TEST_F(LedgerWindows, SingleMachineCostsAndTheRouter) {
    TabbedReportWindow* w = open("actJXdjcbfx", "TFrmRepFacilitySingle");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepFacilitySingle&>(w->Rules());
    EXPECT_EQ(form(w), QStringLiteral("JX单机成本分析表.cll"));
    std::vector<std::tuple<QString, QString, int>> routed;
    // Catches what the double click would open: the title of the bill's window, the key of the
    // bill and its kind.
    r.OpenBill = [&](const QString& t, const QString& m, int k) { routed.emplace_back(t, m, k); };
    // Stands in for the user's choice in the machine dialog. PickFacility writes the code into the
    // sheet's M_FacilityID cell, which is checked before the query is run for that machine.
    f.picks[QStringLiteral("TfrmFacilityInfo")] = {QStringLiteral("JX01"), QStringLiteral("塔式起重机"), QStringLiteral("QTZ80")};
    r.PickFacility();
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_FacilityID")), QStringLiteral("JX01"));
    r.btnQryExClick();
    // JX01: its hire line and the amortisation of 500.00, then the total
    framework::SheetBinder& b = r.Sheet();
    const int total = rowWith(b, QStringLiteral("N_sName"), QStringLiteral("合计"));
    // Two lines and then the total, so the total stands in the third record row. Its amount equals
    // the amortisation alone, which means that the hire line adds nothing to it.
    ASSERT_EQ(total, b.FieldRow + 3);
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_TotalMoney")), total, b.ActiveSheet), 500);
    EXPECT_EQ(rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.150")), b.FieldRow + 1);
    const int settlement = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.181"));
    ASSERT_EQ(settlement, b.FieldRow + 2);
    r.SheetDblClick(settlement);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0], std::make_tuple(QStringLiteral("设备采购"), QStringLiteral("1{DEMO-SBTX-0180}"), 2));
    // The total row also lies within the records, so the double click has to notice for itself
    // that there is no key; the list stays at one entry.
    r.SheetDblClick(total);  // the total row has no bill
    EXPECT_EQ(routed.size(), 1u);
    close(w);
}

}  // namespace

namespace {

// Issues of "T90" in two projects: 10 units for 120.00 in 01001G001P, a line without quantity
// priced 7 in 01001G002P, both in May 2024.
void addIssues(framework::test::LocalServer& s) {
    s.exec(QStringLiteral(
        "INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSYear, JSMonth, JSDate) VALUES "
        "('I-1', 'I1', '01', '01001G001P', 1, 2024, 5, '2024-05-03'), ('I-2', 'I2', '01', '01001G002P', 1, 2024, 5, '2024-05-04')"));
    // The line price of the first issue is 11 while 120 / 10 gives 12, so a test can tell the
    // average from the stored price. The second has quantity 0, where no average can be worked out
    // and only the price of 7 is left.
    s.exec(
        QStringLiteral("INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, MaterialID, sName, TheType, TheUnit, Price, Total, "
                       "TotalMoney, SycTotal, JSType) VALUES "
                       "('I-1-1', 'I-1', '01', '01001G001P', 1, 'T90', '试验砂', '中砂', 'm3', 11, 10, 120, -10, '生产耗用'), "
                       "('I-2-1', 'I-2', '01', '01001G002P', 1, 'T90', '试验砂', '中砂', 'm3', 7, 0, 0, 0, '生产耗用')"));
}

// The ledger keeps the material names typed into its box: a query saves the box's list, the next
// ledger lists it with an empty box; the consumption report shows the stored list when it opens.
TEST_F(LedgerWindows, LedgerAndConsumptionReportKeepTheirQueryHistories) {
    // Returns an empty list if the box is missing or is not a combo box, so a comparison with the
    // expected names fails instead of crashing.
    auto items = [](TabbedReportWindow* w) {
        QStringList out;
        if (auto* b = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtMaterialName"))))
            for (int i = 0; i < b->count(); ++i) out << b->itemText(i);
        return out;
    };
    TabbedReportWindow* w = open("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    auto* box = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtMaterialName")));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->count(), 0);
    // The text goes in as a commit of the input method, the way Chinese text is entered, and the
    // line edit gets it as an event and not as single key presses.
    box->lineEdit()->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("螺纹钢"));
    QApplication::sendEvent(box->lineEdit(), &commit);
    w->Click(QStringLiteral("btnQryEx"));
    // The name enters the list through the query and not through typing: the box was empty before,
    // and only the click on the query button came between.
    EXPECT_EQ(items(w), QStringList{QStringLiteral("螺纹钢")});
    close(w);
    // A second window shows that the list was stored outside the first, which has been deleted.
    // Its box starts empty, so an old name does not limit the first query unnoticed.
    w = open("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(items(w), QStringList{QStringLiteral("螺纹钢")});
    EXPECT_EQ(w->Rules().Controls.text(QStringLiteral("EdtMaterialName")), QString());
    close(w);
    // The list is written to the settings directly, so this part tests only the reading. The key
    // is the window's name without the leading T of its class, and the order of the entries has to
    // be kept.
    core::ClientSettings().setComboHistory(QStringLiteral("FrmRepMaterialMonth"), QStringLiteral("EdtMaterialName"), false,
                                           {QStringLiteral("试验砂"), QStringLiteral("水泥")});
    w = open("actRepMaterialMonth", "TFrmRepMaterialMonth");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(items(w), (QStringList{QStringLiteral("试验砂"), QStringLiteral("水泥")}));
    close(w);
}

TEST_F(LedgerWindows, ConsumptionReportWholePeriodAndAveragePrice) {
    addIssues(f.server);
    TabbedReportWindow* w = open("actRepMaterialMonth", "TFrmRepMaterialMonth");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(form(w), QStringLiteral("CB材料月报.cll"));
    auto& r = dynamic_cast<TFrmRepMaterialMonth&>(w->Rules());
    // The condition takes in only the first of the two projects, so the record expected below is
    // the issue of 10 for 120.
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G001P"));
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    f.sqlBatches.clear();
    r.btnQryExClick();
    ASSERT_EQ(f.sqlBatches.size(), 1u);  // one batch of three texts
    EXPECT_EQ(f.sqlBatches[0].size(), 3);
    ASSERT_EQ(r.CdsMaster.recordCount(), 1);
    // Without a month the lines are summed over all periods, and the year and month of the result
    // are 0 and not those of a single bill.
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("jsyear")).asInteger(), 0);
    EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("jsmonth")).asInteger(), 0);
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("fAcuTotal")).asFloat(), 10);
    framework::SheetBinder& b = r.Sheet();
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_Title")), QStringLiteral("总计消耗材料表"));
    const int row = rowWith(b, QStringLiteral("N_SName"), QStringLiteral("试验砂"));
    ASSERT_EQ(row, b.FieldRow + 1);
    // 120 / 10 = 12, the average over the quantity and not the 11 stored as the line's price.
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_fPrice")), row, b.ActiveSheet), 12);
    // a month: required, and the title names it
    r.Controls.setChecked(QStringLiteral("ChkNY"), true);
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    // Unlike in the stock report, where an empty month stands for the whole year, this report does
    // not run without one.
    r.Controls.setText(QStringLiteral("EdtMonth"), QString());
    EXPECT_THROW(r.btnQryExClick(), core::SilentAbort);
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
    r.btnQryExClick();
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_Title")), QStringLiteral("2024年5月份材料表"));
    EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    // quotes and wildcards in the text boxes stay text
    r.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("a'%"));
    r.Controls.setText(QStringLiteral("EdtType"), QStringLiteral("'"));
    r.Controls.setText(QStringLiteral("edtKF"), QStringLiteral("x'"));
    r.btnQryExClick();
    EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    close(w);
}

TEST_F(LedgerWindows, AnalysisReportKeepsProjectsApartAndTheServersPrice) {
    addIssues(f.server);
    TabbedReportWindow* w = open("ActRepMaterialMonthEx", "TFrmRepMaterialMonthEx");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(form(w), QStringLiteral("CB材料月报1.cll"));
    auto& r = dynamic_cast<TFrmRepMaterialMonth&>(w->Rules());
    // With no project given both issues are found. The material is the same, so a report that
    // grouped by material alone would return one record instead of two.
    r.Controls.setText(QStringLiteral("edtProjID"), QString());
    r.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("试验砂"));
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
    r.btnQryExClick();
    ASSERT_EQ(r.CdsMaster.recordCount(), 2);
    framework::SheetBinder& b = r.Sheet();
    // The column holds company, project and material in one key: 01, 01001G001P and T90. That is
    // what keeps the two projects apart in the sheet.
    const int main = rowWith(b, QStringLiteral("N_MaterialID"), QStringLiteral("0101001G001PT90"));
    const int podium = rowWith(b, QStringLiteral("N_MaterialID"), QStringLiteral("0101001G002PT90"));
    ASSERT_EQ(main, b.FieldRow + 1);
    ASSERT_EQ(podium, b.FieldRow + 2);
    const int price = b.NameColumn(QStringLiteral("N_fPrice")), cumulative = b.NameColumn(QStringLiteral("N_fAcuTotal"));
    // Where there is a quantity, the price is the amount divided by it, 120 / 10. The other row
    // has 0 units, and dividing there would leave no price to show.
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(price, main, b.ActiveSheet), 12);
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(price, podium, b.ActiveSheet), 7);  // no quantity: the server's average
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(cumulative, main, b.ActiveSheet), 10);
    EXPECT_DOUBLE_EQ(b.CellEx().getCellDouble(cumulative, podium, b.ActiveSheet), 0);
    close(w);
}

}  // namespace

namespace {

TEST_F(LedgerWindows, MonthTotalsBatchOfFourAndTheMonthBox) {
    TabbedReportWindow* w = open("Actyclzb", "TFrmRepMonthclbEx");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(form(w), QStringLiteral("CB月材料总表.cll"));
    auto& r = dynamic_cast<TFrmRepMonthclbEx&>(w->Rules());
    // This report always works on one month, so the box is ticked and hidden instead of being
    // offered to the user.
    EXPECT_TRUE(r.Controls.checked(QStringLiteral("ChkNY")));
    EXPECT_FALSE(r.Controls[QStringLiteral("ChkNY")].visible);
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    f.sqlBatches.clear();
    // The handler of the month box starts the query itself with the text it is given, so the
    // project and the year have to be in place before it is called.
    r.MonthChanged(QStringLiteral("5"));
    ASSERT_EQ(f.sqlBatches.size(), 1u);
    EXPECT_EQ(f.sqlBatches[0].size(), 4);
    ASSERT_EQ(r.CdsMaster.recordCount(), 2);
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("202001002001")));
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("yslsum")).asFloat(), 2);
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("ljxh")).asFloat(), 2);
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("sjl")).asFloat(), 2.5);
    EXPECT_DOUBLE_EQ(r.CdsMaster.fieldByName(QStringLiteral("sjj")).asFloat(), 420);
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_JSMonth")), QStringLiteral("5"));
    // clearing the month box runs nothing
    r.MonthChanged(QString());
    EXPECT_EQ(f.sqlBatches.size(), 1u);
    // The month is put back because the query started by the button further down reads it from the
    // box.
    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("5"));
    // a quantity sum of 0: an empty average, no error
    f.server.exec(
        QStringLiteral("INSERT INTO cost133 (MachID, ComID, ProjID, subprojid, jsyear, jsmonth, MaterialID, sName, TheType, TheUnit, "
                       "ysl, yse) VALUES ('Z', '01', '01002G', '01002G001P', 2024, 5, 'Z1', '零量材料', '', '', 0, 10)"));
    EXPECT_NO_THROW(r.btnQryExClick());
    ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("MaterialID"), QStringLiteral("Z1")));
    // The average is null and not 0, since 10 divided by a quantity of 0 has no value. The guard
    // in the second text of the batch keeps the division from being carried out at all.
    EXPECT_TRUE(r.CdsMaster.fieldByName(QStringLiteral("ysj")).isNull());
    EXPECT_TRUE(f.sqlBatches.back()[1].contains(QStringLiteral("case when sum(ysl)=0 then null")));
    // the user's wildcards stay theirs, quotes are doubled
    r.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("普通%'"));
    r.btnQryExClick();
    EXPECT_TRUE(f.sqlBatches.back()[1].contains(QStringLiteral("sName Like '普通%'''")));
    EXPECT_EQ(r.CdsMaster.recordCount(), 0);
    close(w);
}

TEST_F(LedgerWindows, MonthTotalsInControlModeAskTheServerOnce) {
    // Has to be set before the window opens, because the mode is taken over from the session then.
    // The fixture's destructor sets it back to false.
    f.session.Record().IsAZ = true;
    f.clybCalls.clear();
    TabbedReportWindow* w = open("ActYCLB", "TFrmRepMonthclbEx");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMonthclbEx&>(w->Rules());
    EXPECT_TRUE(r.ControlMode);
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    // The calls made while the window was opening are dropped, so that only the one caused by the
    // button is counted.
    f.clybCalls.clear();
    f.sqlBatches.clear();
    r.btnQryExClick();
    // With the period unticked, year and month are passed as 0 and the sheet shows 全部 for the
    // year. This mode gets its figures from the one call and sends no batch of texts, which the
    // next check confirms.
    EXPECT_EQ(f.clybCalls, QStringList{QStringLiteral("01|01002G|0|0|1")});
    EXPECT_TRUE(f.sqlBatches.empty());
    EXPECT_EQ(r.Sheet().GetNamedCellText(QStringLiteral("M_JSYear")), QStringLiteral("全部"));
    close(w);
}

}  // namespace

namespace {

TEST(MonthAnalysisRules, RunsOfEqualItemsAreMerged) {
    using K = std::pair<QString, QString>;
    // The keys belong to rows 10 to 18. Rows 12 and 13 share A2 but not the first part, so they
    // stay apart. The empty key in row 16 ends the search, which is why the equal pair in rows 17
    // and 18 is not reported.
    const std::vector<K> keys = {K{"P1", "A1"}, K{"P1", "A1"}, K{"P1", "A2"}, K{"P2", "A2"}, K{"P2", "A2"},
                                 K{"P2", "A2"}, K{"", ""},     K{"P3", "A3"}, K{"P3", "A3"}};
    EXPECT_EQ(MergeRuns(keys, 10), (std::vector<std::pair<int, int>>{{10, 11}, {13, 15}}));
    // A single row needs no merging. In the next case the run goes up to the last key and still
    // has to be closed.
    EXPECT_TRUE(MergeRuns({K{"P1", "A1"}}, 4).empty());
    EXPECT_EQ(MergeRuns({K{"P1", "A1"}, K{"P1", "A1"}}, 4), (std::vector<std::pair<int, int>>{{4, 5}}));
}

TEST(MonthAnalysisRules, IssuesTakePeriodNotTheItemsConditions) {
    MonthAnalysisFilter f;
    f.company = QStringLiteral("01");
    f.projId = QStringLiteral("01001G");
    f.year = QStringLiteral("2024");
    f.month = QStringLiteral("5");
    f.name = QStringLiteral("砌'");
    f.byDate = true;
    f.begin = QStringLiteral("2024-05-01");
    // Name, period and date are all filled in, so the texts show which conditions each part of the
    // query takes. The name's quote is doubled and a percent sign is added after it, which makes
    // the search match beginnings.
    const MonthAnalysisSql q = MonthAnalysisQueries(f, {});
    EXPECT_TRUE(q.issues.contains(QStringLiteral(" and a.JSYear= 2024 and a.JSMonth=5")));
    EXPECT_TRUE(q.issues.contains(QStringLiteral(" and a.JSDate>'2024-05-01'")));
    EXPECT_FALSE(q.issues.contains(QStringLiteral("sName")));
    EXPECT_FALSE(q.issues.contains(QStringLiteral("jstype")));
    EXPECT_TRUE(q.items.contains(QStringLiteral("a.sName Like '砌''%'")));
    EXPECT_TRUE(q.items.contains(QStringLiteral("(a.jstype='1' or a.jstype='2')")));
    // no month: nothing refers to an empty year
    f.byMonth = false;
    f.year.clear();
    f.month.clear();
    EXPECT_FALSE(MonthAnalysisQueries(f, {}).items.contains(QStringLiteral("JSYear= ")));
    // The same empty boxes are refused once the period is ticked again, as there is no month to
    // ask for.
    f.byMonth = true;
    EXPECT_THROW(MonthAnalysisQueries(f, {}), core::SilentAbort);
    // Year and month are filled in again so that this refusal can only come from the field itself.
    // It raises core::Error and not the silent abort used for the user's input.
    f.measured = QStringLiteral("Cost001;drop");
    f.year = QStringLiteral("2024");
    f.month = QStringLiteral("5");
    EXPECT_THROW(MonthAnalysisQueries(f, {}), core::Error);
}

TEST_F(LedgerWindows, MonthAnalysisItemsLinesAndIssues) {
    TabbedReportWindow* w = open("ActiRepMonthcl", "TFrmRepMonthclb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(form(w), QStringLiteral("CB材料收方.cll"));
    auto& r = dynamic_cast<TFrmRepMonthclb&>(w->Rules());
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01002G"));
    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    f.sqlBatches.clear();
    // As in the month totals, the handler of the month box runs the query by itself.
    r.MonthChanged(QStringLiteral("5"));
    ASSERT_EQ(f.sqlBatches.size(), 1u);
    EXPECT_EQ(f.sqlBatches[0].size(), 3);
    // masonry with its two lines (one merged run), plastering once without lines
    ASSERT_EQ(r.CdsMaster.recordCount(), 3);
    // One run for the masonry item, whose name appears in two successive rows; the difference of 1
    // between last and first row means two rows merged. The plastering has a single row and gives
    // no run.
    ASSERT_EQ(r.Merged.size(), 1u);
    EXPECT_EQ(r.Merged[0].second - r.Merged[0].first, 1);
    framework::SheetBinder& b = r.Sheet();
    const int plaster = rowWith(b, QStringLiteral("N_sname"), QStringLiteral("墙面抹灰"));
    ASSERT_EQ(plaster, b.FieldRow + 3);  // after the masonry's two lines
    // An item without material lines keeps its row and leaves the material column blank, so it is
    // not lost from the report.
    EXPECT_TRUE(b.GetColumnCellText(QStringLiteral("N_clmc"), plaster).isEmpty());
    // The key joins the sub-project 01002G001P with the year and a month of two digits, 202405. A
    // month written as 5 would not be found.
    ASSERT_TRUE(r.CDSclhy.locate(QStringLiteral("subprojid"), QStringLiteral("01002G001P202405")));
    EXPECT_DOUBLE_EQ(r.CDSclhy.fieldByName(QStringLiteral("sjl")).asFloat(), 2.5);
    // clearing the month box runs nothing
    r.MonthChanged(QString());
    EXPECT_EQ(f.sqlBatches.size(), 1u);
    close(w);
}

}  // namespace

namespace {

TEST_F(LedgerWindows, ChangeOfDirectorySendsOneUpdatePerMaterialRow) {
    TabbedReportWindow* w = open("actRepMaterialSFC", "TFrmRepMaterialSFC");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialSFC&>(w->Rules());
    r.Controls.setText(QStringLiteral("edtProjID"), QStringLiteral("01001G"));
    // Both kinds of period are switched off, so the report lists every material of the project.
    r.Controls.setChecked(QStringLiteral("chk3"), false);
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    r.btnQryExClick();
    framework::SheetBinder& b = r.Sheet();
    b.LocateRecordEnd();
    // The answer of the directory dialog; its code becomes the new parentid of every material
    // moved.
    f.picks[QStringLiteral("TFrmResInput")] = {QStringLiteral("202001")};
    f.execs.clear();
    // every row of the report, totals included: only the materials are moved
    r.ChangeDirectory(b.FieldRow + 1, b.LastRecordRow);
    int materials = 0;
    // Counts the materials by the sheet itself: a code in column 5, a caption in column 8, and
    // none of the three total captions. The comparison below then holds ChangeDirectory to one
    // statement for each such row.
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow; ++row) {
        const QString caption = b.CellEx().getCellString(8, row, b.ActiveSheet).trimmed();
        if (!caption.isEmpty() && !b.CellEx().getCellString(5, row, b.ActiveSheet).trimmed().isEmpty() &&
            caption != QStringLiteral("小计") && caption != QStringLiteral("合计") && caption != QStringLiteral("总计"))
            ++materials;
    }
    // concrete, nails, rebar, cement, paint and fasteners
    ASSERT_EQ(materials, 6);
    EXPECT_EQ(f.execs.size(), materials);
    for (const QString& sql : f.execs) {
        // Company, project and new directory are the same in every statement; the material and its
        // name follow after the compared part.
        EXPECT_TRUE(sql.startsWith(QStringLiteral("Update base008 set parentid='202001' where comid='01' and projid='01001G'")))
            << sql.toStdString();
        EXPECT_FALSE(sql.contains(QStringLiteral("trigger"), Qt::CaseInsensitive));
    }
    close(w);
}

TEST_F(LedgerWindows, PriceTrendOnTheReceiptsTabOnly) {
    TabbedReportWindow* w = open("actRepMaterialInOutDetail", "TFrmRepMaterialInOutDetail");
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    r.Controls.setChecked(QStringLiteral("ChkNY"), false);
    QStringList shown;
    // The chart is a modal dialog and would wait for a user. The hook notes its class and closes
    // it as soon as it is shown, so ShowPriceTrend returns.
    core::SetModalShowHook([&](QWidget* d) {
        shown << QString::fromLatin1(d->metaObject()->className());
        veltrane::testsupport::CloseShown(d);
    });
    r.ShowPriceTrend();  // tab 0: nothing
    w->Tabs()->setCurrentIndex(1);
    settle();
    r.ShowPriceTrend();
    // Taken off before the assertion, because a failed ASSERT leaves the function at once and the
    // hook would keep a reference to the local list.
    core::SetModalShowHook(nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("ChartWiz"))) << shown[0].toStdString();
    close(w);
}

}  // namespace

// A ledger's rows are bill lines read for the report: its row buttons delete and save none of them
// (删除一行 on the ledger deleted the bill's line on the server and left its bill's total behind).
TEST_F(LedgerWindows, TheLedgersRowButtonsWriteNoBillLine) {
    TabbedReportWindow* w = openLedgerOnScreen();
    ASSERT_NE(w, nullptr);
    auto& r = dynamic_cast<TFrmRepMaterialInOutDetail&>(w->Rules());
    framework::SheetBinder& b = r.Sheet();
    const int row = rowWith(b, QStringLiteral("N_BillNO"), QStringLiteral("NO.005"));
    ASSERT_EQ(row, b.FieldRow + 15);
    // Counts the bill's lines on the server, where a deletion would do its damage; the number of
    // records in the window is checked separately.
    const QString lines = QStringLiteral("select count(*) from Oper0021 where MachID='5{DEMO-RK-0005}'");
    ASSERT_EQ(f.server.value(lines).toInt(), 1);
    const int rows = r.CdsMaster.recordCount();
    // The row buttons act on the current cell, so the cursor is placed on a real bill line before
    // each attempt.
    b.CellEx().moveToCell(5, row);
    for (const char* caption : {"删除一行", "保存(&S)", "追加一行", "插入一行"}) {
        QAbstractButton* button = nullptr;
        // Searches by caption among the visible buttons. A button that the report does not show is
        // no failure, but one that is shown has to be disabled.
        for (QAbstractButton* candidate : w->findChildren<QAbstractButton*>())
            if (candidate->text() == QString::fromUtf8(caption) && candidate->isVisible()) button = candidate;
        if (!button) continue;  // not shown on this report
        EXPECT_FALSE(button->isEnabled()) << caption;
        // The click is made in spite of the disabled state, so that the counts at the end also
        // cover what a click would do.
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // the sheet's own delete (the key route of the binder) is refused too
    b.CellEx().moveToCell(5, row);
    // This route does not pass through the button, so disabling the button is not enough and the
    // binder has to refuse by itself.
    EXPECT_THROW(b.BtnDelClick(), core::SilentAbort);
    EXPECT_EQ(f.server.value(lines).toInt(), 1);
    EXPECT_EQ(r.CdsMaster.recordCount(), rows);
    // No change may be waiting in the dataset either, since a later save would carry it to the
    // server.
    EXPECT_EQ(r.CdsMaster.changeCount(), 0);
    close(w);
}
