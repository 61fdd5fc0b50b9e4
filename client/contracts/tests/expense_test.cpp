// The expense bill window and the bill lists without a display, over the demo database in process:
// the control-amount check, the digit columns, the digit entry, the account pick's account type,
// the red reversal, the hand-over to the fund records, the cheque mode's tables from its template,
// and the lists' paging, query boxes, opening and bulk audit.
#include "expense_support.h"
#include "billlists/bill_lists.h"
#include "expense/fina_expense.h"
#include "finance/finance_rules.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// Opens the bill window the way the program does: run descriptor first, then the bill waiting in
// the session, then the window. Both are in place before FormCreate, which leaves the window on
// the pending bill when one is given. The caption, template, record type and table names default
// to the expense mode; the mode test passes others.
std::unique_ptr<TFrmFinaExpense> openExpense(const framework::AncestorEnvironment& env, const QString& pending = QString(),
                                             bool control = false, const char* caption = "其它发生费用",
                                             const char* file = "CB其它费用.cll", const char* type = "费用", const char* master = "oper004",
                                             const char* detail = "oper0041") {
    ContractFixture::run(QString::fromUtf8(caption), QString::fromUtf8(file), QString::fromUtf8(type), QString(),
                         QString::fromLatin1(master), QString::fromLatin1(detail));
    // Written on every opening, also without a pending bill, so an id left by an earlier
    // openExpense on the same fixture does not decide which bill this window shows.
    env.context.Store().Record().ExpenseID = pending;
    auto w = std::make_unique<TFrmFinaExpense>(env);
    // The control switch is replaced before FormCreate because the chkIsKz box is expected to show
    // its value as soon as the window is open.
    w->ControlOn = [control] { return control; };
    w->FormCreate();
    return w;
}

// A new bill of one line typed into the sheet.
void typeBill(TFrmFinaExpense& w, const QString& costId, const QString& amount) {
    // With the copy box ticked a new bill takes over header values of the bill shown; clearing it
    // keeps those out of the typed bill.
    w.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    w.BtnInsertClick();
    SheetCells c{w};
    // Nothing is saved here: the caller saves with SaveSheet or BtnApplyClick. A failed assertion
    // leaves only this helper, so the calling test still runs on.
    ASSERT_TRUE(c.typeAll({{"M_JSDate", QStringLiteral("2026-12-10")},
                           {"M_JSYear", QStringLiteral("2026")},
                           {"M_JSMonth", QStringLiteral("12")},
                           {"N_CostID", costId},
                           {"N_CostName", QStringLiteral("测试")},
                           {"N_TotalMoney", amount}}));
}

// Reads the eleven digit columns of the current record into one string, left to right, with "_"
// for a null column. A null and a stored zero thus stay distinct: a tax of 13 reads as seven
// underscores followed by 1300.
QString digitsOf(const ClientDataSet& ds) {
    QString s;
    for (int i = 0; i < 11; ++i) {
        const dataset::Field& f = ds.fieldByName(finance::DigitColumnName(false, i));
        s += f.isNull() ? QStringLiteral("_") : f.asString();
    }
    return s;
}

// One row of the control check. The refusal text is compared whole and also decides the expected
// row count: a non-empty one means that no line may be added.
struct ControlCase {
    const char* name;
    bool on;
    const char* costId;
    const char* amount;
    const char* refusal;  // "" saves
};

// Account T01 has the limit 1000 and 800 already on it, 500 in the project and 300 in its
// sub-project 01001G001P. So 200 just fits (800 + 200 = 1000) and 200.01 is refused. An account
// without a limit row (T02) and one with a null limit (T03) both count as limit 0, so even 0.5 is
// refused.
TEST(ExpenseBill, ControlAmountCheck) {
    // The paid figure in the messages is the sum before the typed amount: 800, not 1000.01. The
    // two blanks after the account name belong to the expected text.
    const ControlCase cases[] = {
        {"off: no look-up", false, "T01", "5000", ""},
        {"fits the limit exactly", true, "T01", "200", ""},
        {"a cent over", true, "T01", "200.01", "系统提示:科目[测试  ][已付800] 超出控制金额[1000] ,请检查"},
        {"no limit row", true, "T02", "1", "系统提示:科目[测试  ][已付0] 超出控制金额[0] ,请检查"},
        {"empty limit", true, "T03", "0.5", "系统提示:科目[测试  ][已付0] 超出控制金额[0] ,请检查"},
    };
    for (const ControlCase& k : cases) {
        // A new fixture per case keeps the sums apart: the 200 saved by the second case would
        // otherwise raise the third case's paid sum from 800 to 1000.
        ExpenseFixture fx;
        fx.server.exec(
            QStringLiteral("insert into Fina002 (ComID, ProjID, CostID, CostName, CtlMoney, MachID) values "
                           "('01','01001G','T01','测试',1000,'T-1'), ('01','01001G','T03','测试',NULL,'T-3')"));
        // other lines of the account: 500 in the project, 300 in a sub-project (their bill first: a
        // line without its bill is refused)
        fx.server.exec(QStringLiteral("insert into Oper004 (MachID, ComID, ProjID) values ('O','01','01001G')"));
        fx.server.exec(
            QStringLiteral("insert into Oper0041 (PKID, MachID, ComID, ProjID, CostID, sName, TotalMoney) values "
                           "('O-1','O','01','01001G','T01','x',500), ('O-2','O','01','01001G001P','T01','x',300)"));
        auto w = openExpense(fx.env, QString(), k.on);
        EXPECT_EQ(w->Controls[QStringLiteral("chkIsKz")].checked, k.on) << k.name;
        typeBill(*w, QString::fromLatin1(k.costId), QString::fromLatin1(k.amount));
        // Cleared after the typing, so that the list holds the look-ups made by the save; with the
        // control off there must be none.
        fx.lookups.clear();
        const int before = fx.count(QStringLiteral("select count(*) from Oper0041"));
        const QString refused = refusal(fx, [&] { w->SaveSheet(); });
        EXPECT_EQ(refused, QString::fromUtf8(k.refusal)) << k.name;
        // A refusal has to come before the write: the line count stays as it was, while an
        // accepted bill adds exactly its one line.
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Oper0041")), before + (*k.refusal ? 0 : 1)) << k.name;
        if (!k.on) EXPECT_TRUE(fx.lookups.isEmpty()) << k.name;
        // Reached only by the case that fits exactly. Its 200 is now stored, so a check that
        // counted the line twice would see 800 + 200 + 200 = 1200 against 1000 and refuse the
        // second save.
        if (k.on && !*k.refusal) {
            // saving the line again does not count it against itself
            SheetCells c{*w};
            ASSERT_TRUE(c.type("N_Quote", 1, QStringLiteral("再次保存")));
            EXPECT_EQ(refusal(fx, [&] { w->SaveSheet(); }), QString()) << k.name;
            // Shows that the second save really wrote the line and did not pass by skipping it.
            // The condition on MachID leaves out the two seeded lines of the same account.
            EXPECT_EQ(fx.text(QStringLiteral("select Quote from Oper0041 where CostID='T01' and MachID<>'O'")), QStringLiteral("再次保存"));
            // The list was last cleared before the first save, so this covers the look-ups of both
            // saves.
            EXPECT_TRUE(fx.lookups.filter(QStringLiteral("pkid<>''")).isEmpty());
        }
    }
}

// The digits come from the tax when it is not zero, else from the amount, in cents and without a
// sign: 13 and -13 both give 1300, and tax 0 with amount 113 gives 11300. When both are zero all
// the columns stay null.
TEST(ExpenseBill, DigitColumnsShowTheTaxElseTheAmount) {
    const struct {
        double tax, amount;
        const char* digits;
    } cases[] = {{13, 113, "______1300"}, {0, 113, "_____11300"}, {-13, -113, "______1300"}, {0, 0, "___________"}};
    for (const auto& k : cases) {
        ExpenseFixture fx;
        fx.server.exec(QStringLiteral(
            "insert into Oper004 (MachID, ComID, ProjID, TheType, BillNO, JSDate) values ('D','01','01001G','费用','D','2026-12-01')"));
        fx.server.exec(QStringLiteral("insert into Oper0041 (PKID, MachID, ComID, ProjID, CostID, sName, taxje, TotalMoney) values "
                                      "('D-1','D','01','01001G','011001','x',%1,%2)")
                           .arg(k.tax)
                           .arg(k.amount));
        auto w = openExpense(fx.env, QStringLiteral("D"));
        // Stops the case if the window stands on another bill, whose digits would otherwise be
        // compared.
        ASSERT_EQ(w->Text("MachID"), QStringLiteral("D"));
        // The expected strings are padded on the left to eleven characters, one per column, so the
        // table may leave out leading underscores.
        EXPECT_EQ(digitsOf(w->FinaExpenseDetail), QString::fromLatin1(k.digits).rightJustified(11, QLatin1Char('_')))
            << k.tax << " " << k.amount;
    }
}

// The reversal of a bill, audited or not, is a new bill nobody audited: its lines are open and saved
// with it, negated (the copied lines of an audited bill kept the audit mark, stayed locked and were
// left out of the save: a red header of -300 without lines).
TEST(ExpenseBill, RedReversalNegatesQuantityThenAmountsOnSave) {
    // Both states of the original are run, as the audit mark sits on the header and on the line
    // and neither may reach the reversal.
    for (const int audited : {0, 1}) {
        SCOPED_TRACE(audited);
        ExpenseFixture fx;
        fx.server.exec(QStringLiteral("insert into Oper004 (MachID, ComID, ProjID, TheType, BillNO, JSYear, JSMonth, JSDate, TotalMoney, "
                                      "IsAudi) values ('R','01','01001G','费用','NO.R1',2026,12,'2026-12-01',300,%1)")
                           .arg(audited));
        fx.server.exec(QStringLiteral("insert into Oper0041 (PKID, MachID, ComID, ProjID, CostID, sName, Total, Price, TotalMoney, IsAudi) "
                                      "values ('R-1','R','01','01001G','011001','保温',2,150,300,%1)")
                           .arg(audited));
        auto w = openExpense(fx.env, QStringLiteral("R"));
        SheetCells c{*w};
        w->btnColRowClick();
        EXPECT_EQ(c.cell("M_BillNo"), QStringLiteral("红字NO.R1"));
        EXPECT_EQ(c.cell("M_IsHZ"), QStringLiteral("1"));
        // The copied line must count as a new row; otherwise the save would not insert it under
        // the new bill's id.
        EXPECT_EQ(c.state(1), framework::kStateInsert);
        EXPECT_EQ(c.line("N_Total", 1).toDouble(), -2);
        // The click turns only the quantity, 2 to -2. The amount still shows 300 and becomes -300
        // in the save below.
        EXPECT_EQ(c.line("N_TotalMoney", 1).toDouble(), 300);
        w->BtnApplyClick();
        const QString id = w->Text("MachID");
        // Without a new id the queries below would read the original bill R instead of its
        // reversal.
        ASSERT_NE(id, QStringLiteral("R"));
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Oper004 where MachID='") + id +
                           QStringLiteral("' and IsHZ=1 and TotalMoney=-300 and TheType='费用' and (IsAudi is null or IsAudi=0)")),
                  1);
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Oper0041 where MachID='") + id +
                           QStringLiteral("' and Total=-2 and TotalMoney=-300 and (IsAudi is null or IsAudi=0)")),
                  1);
        // saved again it stays negative, once
        ASSERT_TRUE(c.type("N_Quote", 1, QStringLiteral("冲销")));
        // The sign change belongs to the first save only: turning the amount again here would
        // store +300.
        w->BtnApplyClick();
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Oper0041 where MachID='") + id + QStringLiteral("' and TotalMoney=-300")),
                  1);
        // Together with the count above this shows that the second save updated the line: one row
        // in all, and that row negative.
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Oper0041 where MachID='") + id + QLatin1Char('\'')), 1);
        // the original is untouched
        EXPECT_EQ(
            fx.count(
                QStringLiteral("select count(*) from Oper0041 where MachID='R' and Total=2 and TotalMoney=300 and IsAudi=%1").arg(audited)),
            1);
    }
}

// The first hand-over writes one voucher for the bill; the second throws and leaves both fund
// tables as they were.
TEST(ExpenseBill, HandOverOnceThenRefusedWritingNothing) {
    ExpenseFixture fx;
    auto w = openExpense(fx.env, QStringLiteral("{DEMO-FY-0002}"));
    ASSERT_EQ(w->Text("MachID"), QStringLiteral("{DEMO-FY-0002}"));
    w->BtnWriteZJClick();
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("已列入资金已支付!"));
    EXPECT_TRUE(fx.financeSql.contains(QStringLiteral(" Exec MoveDJToZJ '01','01001G','{DEMO-FY-0002}',5")));
    // Counted after the first hand-over, so the comparisons below measure the second one alone.
    const int vouchers = fx.count(QStringLiteral("select count(*) from Fina001")),
              lines = fx.count(QStringLiteral("select count(*) from Fina0011"));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina001 where OperMachID='{DEMO-FY-0002}'")), 1);
    // The success text of the first hand-over must go, or the loop below would find it and blame
    // the second.
    fx.boxes.shown.clear();
    EXPECT_ANY_THROW(w->BtnWriteZJClick());
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina001")), vouchers);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0011")), lines);
    for (const auto& b : fx.boxes.shown) EXPECT_NE(b.text, QStringLiteral("已列入资金已支付!"));
    // "no" to the question sends nothing
    fx.financeSql.clear();
    // The bill is already handed over, yet this click does not throw: after the answer "no" it
    // ends before a statement is sent.
    fx.boxes.answers = {core::IDNO};
    w->BtnWriteZJClick();
    EXPECT_TRUE(fx.financeSql.isEmpty());
}

// The invoice window works on the tables named in its run descriptor, the cheque window on those
// its template names. The cheque is also saved, to show that the tables are used for writing and
// not just for reading.
TEST(ExpenseBill, ModesTakeTheirTablesTheChequeFromItsTemplate) {
    ExpenseFixture fx;
    auto invoice = openExpense(fx.env, QString(), false, "发票信息", "ZJ发票信息.cll", "发票", "FP001", "FP0011");
    EXPECT_EQ(invoice->MasterTable, QStringLiteral("FP001"));
    EXPECT_EQ(invoice->FinaExpense.recordCount(), 1);
    EXPECT_EQ(invoice->Text("MachID"), QStringLiteral("{DEMO-FP-0001}"));
    // ZP001 and ZP0011 are not among the names passed here; the window takes them from the cheque
    // template.
    auto cheque = openExpense(fx.env, QString(), false, "支票信息", "ZJ支票信息.cll", "支票", "", "");
    EXPECT_EQ(cheque->MasterTable, QStringLiteral("ZP001"));
    EXPECT_EQ(cheque->DetailTable, QStringLiteral("ZP0011"));
    EXPECT_EQ(cheque->Text("MachID"), QStringLiteral("{DEMO-ZP-0001}"));
    EXPECT_EQ(cheque->FinaExpenseDetail.recordCount(), 1);
    // a new cheque is saved into the cheque tables with its record type
    typeBill(*cheque, QStringLiteral("011002"), QStringLiteral("88"));
    cheque->BtnApplyClick();
    // The helper types neither the header total nor a counterparty: the 88 is carried up from the
    // bill's one line, and the project itself is filled in as counterparty.
    EXPECT_EQ(fx.count(QStringLiteral(
                  "select count(*) from ZP001 where TheType='支票' and TotalMoney=88 and CGComName='本项目' and CGComID='01001G'")),
              1);
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from ZP0011 where TotalMoney=88")), 1);
}

TEST(ExpenseBill, DigitEntryAndTheCostAccountPick) {
    ExpenseFixture fx;
    auto w = openExpense(fx.env);
    SheetCells c{*w};
    w->BtnInsertClick();
    ASSERT_EQ(c.col("N_a"), 11);
    // A digit typed into a digit column moves the cursor one column to the right, so that an
    // amount can be keyed in digit by digit. The quantity typed next is an ordinary column and
    // leaves the cursor where it is.
    ASSERT_TRUE(c.type("N_c", 1, QStringLiteral("5")));
    EXPECT_EQ(w->Sheet().CellEx().currentCol(), c.col("N_c") + 1);
    ASSERT_TRUE(c.type("N_Total", 1, QStringLiteral("3")));
    EXPECT_EQ(w->Sheet().CellEx().currentCol(), c.col("N_Total"));

    // the account pick offers the cost accounts only while it runs
    struct Picks : framework::test::FakePickWindows {
        explicit Picks(const core::SessionStore& s) : store(s) {}
        const core::SessionStore& store;
        QString acType;
        // Notes the session's account type at the moment the pick window opens. The test cannot
        // read it later, as the value is gone again once the pick is over.
        framework::PickWindow* Open(const QString& cls) override {
            acType = store.Value().ACType;
            return FakePickWindows::Open(cls);
        }
    } picks{fx.session};
    picks.add(QStringLiteral("TfrmFinanceLogic"))
        .list({framework::test::textField("CostID"), framework::test::textField("CostName")},
              {{{"CostID", QStringLiteral("011001")}, {"CostName", QStringLiteral("冬雨季施工增加费")}}});
    w->Ctx().SetPickWindows(&picks);  // the window and its sheet pick from the stand-in
    w->Sheet().Context.SetPickWindows(&picks);
    const int col = c.col("N_CostName");
    w->Sheet().CellEx().moveToCell(col, c.row(1));
    // The signal is emitted by hand, as there is no display to click on; it names the same cell
    // the cursor was just moved to.
    emit w->Sheet().CellEx().OnButtonCellClicked(col, c.row(1));
    EXPECT_EQ(picks.acType, QStringLiteral("0"));
    // The account type must not outlive the pick, or a later pick would be limited to the cost
    // accounts too.
    EXPECT_TRUE(fx.session.Record().ACType.isEmpty());
    EXPECT_EQ(c.line("N_CostID", 1), QStringLiteral("011001"));
}

// ---- the lists ----

template <typename T>
std::unique_ptr<T> openList(const framework::AncestorEnvironment& env, std::vector<QString>* opened = nullptr,
                            std::vector<core::RunSet>* handed = nullptr) {
    // Builds a list window and runs its first query through FormCreate. Given a vector, it
    // replaces the opening handler, so a double click is recorded and no bill window opens.
    auto w = std::make_unique<T>(env);
    if (opened)
        w->CallHandlerWith = [opened, handed](const QString& a, const std::vector<core::RunSet>& values) {
            // The action names pile up over several clicks, while the values handed over are
            // replaced by those of the latest click. Without opened, handed is ignored.
            opened->push_back(a);
            if (handed) *handed = values;
        };
    w->FormCreate();
    return w;
}

// A page holds 150 rows, and the numbering runs on across pages: 320 matches fill two pages and
// leave 20 rows for page 3, numbered 301 (2 × 150 + 1) to 320.
TEST(BillLists, PagesNumberTheirRowsAndCountTheMatches) {
    ExpenseFixture fx;
    // A recursive query makes the 320 headers, numbered PG-001 to PG-320. That common prefix is
    // what the query box filters on below.
    fx.server.db->execScript(
        "INSERT INTO Oper004 (MachID, ComID, ProjID, TheType, BillNO, JSDate) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 320) "
        "SELECT 'PG-' || i, '01', '01001G', '费用', 'PG-' || printf('%03d', i), '2026-10-01' FROM n");
    auto w = openList<TFrmFinaExpenseList>(fx.env);
    // the 320 bills above and the demo's 166 rows of 01001G (165 expense bills, one invoice)
    EXPECT_EQ(w->TotalRecordCount, 486);
    EXPECT_EQ(w->CdsMaster.recordCount(), 150);
    w->Controls.setText(QStringLiteral("edt2"), QStringLiteral("PG-"));
    w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("3"));
    w->btnQryExClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), 20);
    // The second figure counts the matches of the query, 320, not the 486 bills of the unfiltered
    // list.
    EXPECT_EQ(w->Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出20条;共320条"));
    w->CdsMaster.first();
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 301);
    w->CdsMaster.last();
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 320);
    // an opening hands the current row's bill; scrolling writes no session id
    EXPECT_EQ(w->CurrentBill(),
              (std::vector<core::RunSet>{{core::RunField::MachID, w->CdsMaster.fieldByName(QStringLiteral("MachID")).asString()}}));
    EXPECT_TRUE(fx.session.Record().ExpenseID.isEmpty());
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("taxzje")).displayLabel(), QStringLiteral("含税总金额"));
    // the date sort orders the expense list
    w->Controls.setChecked(QStringLiteral("chk2"), true);
    // The sort is read from the condition text itself, without running a query; the order clause
    // has to be its end.
    EXPECT_TRUE(w->Condition().endsWith(QStringLiteral(" order by jsdate,Aid")));
}

// A bad date or page number must stop the query before its text is built, which the unchanged
// LastSql shows. Then a name with quotes is queried and has to stay a single value.
TEST(BillLists, BadBoxesStopTheQueryAndQuotesStayOneValue) {
    ExpenseFixture fx;
    auto w = openList<TFrmCWList>(fx.env);
    const QString before = w->LastSql;
    // The box stays ticked for the rest of the test, which is why the corrected begin date appears
    // in the last query.
    w->Controls.setChecked(QStringLiteral("chk3"), true);
    w->Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-13-45"));
    // Caught by hand rather than with a macro, because the message is checked as well as the
    // throw.
    try {
        w->btnQryExClick();
        ADD_FAILURE() << "an invalid date was queried";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("日期不正确,请检查!"));
    }
    EXPECT_EQ(w->LastSql, before);
    // The date is put right first, so that the page number is the one bad box left and must cause
    // the next throw.
    w->Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-01-01"));
    w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("x1"));
    EXPECT_ANY_THROW(w->btnQryExClick());
    EXPECT_EQ(w->LastSql, before);
    w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    w->Controls.setText(QStringLiteral("edt3"), QStringLiteral("O'Neil' or '1'='1"));
    w->btnQryExClick();
    // The quotes inside the name are doubled, so the "or" stays part of the text searched for. As
    // a condition of its own it would match rows, while zero are expected below.
    EXPECT_TRUE(w->LastSql.contains(QStringLiteral(" and CGComName like '%O''Neil'' or ''1''=''1%'"))) << w->LastSql.toStdString();
    EXPECT_TRUE(w->LastSql.contains(QStringLiteral(" and jsdate >= '2026-01-01'")));
    EXPECT_EQ(w->TotalRecordCount, 0);
}

TEST(BillLists, RowsOpenTheirBills) {
    ExpenseFixture fx;
    std::vector<QString> opened;
    std::vector<core::RunSet> handed;
    auto expenses = openList<TFrmFinaExpenseList>(fx.env, &opened, &handed);
    // Narrows the list so that both bills looked for are on the loaded page; unfiltered, a page
    // shows only 150 of the project's 166 rows.
    expenses->Controls.setText(QStringLiteral("edt2"), QStringLiteral("NO.F"));
    expenses->btnQryExClick();
    ASSERT_TRUE(expenses->CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("{DEMO-FY-0002}")));
    expenses->DBGEHMasterDblClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), QStringLiteral("CostringPaymentInfo"));
    // the expense window is handed its template, caption and bill; neither the program's descriptor
    // nor the session is written
    EXPECT_EQ(handed, (std::vector<core::RunSet>{{core::RunField::CaptionName, QStringLiteral("其它费用")},
                                                 {core::RunField::ModuleName, QStringLiteral("其它费用")},
                                                 {core::RunField::CellFileName, QStringLiteral("CB其它费用.cll")},
                                                 {core::RunField::TheType, QStringLiteral("费用")},
                                                 {core::RunField::MachID, QStringLiteral("{DEMO-FY-0002}")}}));
    EXPECT_TRUE(core::RunVars().CellFileName.isEmpty());
    EXPECT_TRUE(fx.session.Record().ExpenseID.isEmpty());
    EXPECT_TRUE(fx.session.Record().CostKind.isEmpty());
    ASSERT_TRUE(expenses->CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("{DEMO-FP-0001}")));
    expenses->DBGEHMasterDblClick();
    // The same list opens a different window for an invoice row: the action follows the row's kind
    // of bill.
    EXPECT_EQ(opened.back(), QStringLiteral("actInvoiceInfo"));
    ASSERT_FALSE(handed.empty());
    // Only the last value is compared, so the bill's id has to stay at the end of what is handed
    // over.
    EXPECT_EQ(handed.back(), (core::RunSet{core::RunField::MachID, QStringLiteral("{DEMO-FP-0001}")}));
    EXPECT_TRUE(fx.session.Record().ExpenseID.isEmpty());

    auto vouchers = openList<TFrmCWList>(fx.env, &opened, &handed);
    ASSERT_TRUE(vouchers->CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("3{DEMO-FV-0003}")));
    vouchers->DBGEHMasterDblClick();
    EXPECT_EQ(opened.back(), QStringLiteral("actARAPInvoice"));
    // The voucher's id is handed over exactly as the list shows it, with the leading 3.
    EXPECT_EQ(handed, (std::vector<core::RunSet>{{core::RunField::MachID, QStringLiteral("3{DEMO-FV-0003}")}}));
    EXPECT_TRUE(fx.session.Record().FundBillID.isEmpty());
}

// The session's project list as the data module serves it, over the demo database.
struct SessionProjects : core::SessionBackend {
    // Only proj gets data; the company list and the parameters stay empty for the windows opened
    // here.
    ClientDataSet com, proj, params;
    core::SessionStore& store;
    explicit SessionProjects(ExpenseFixture& fx) : store(fx.session) {
        // The project table goes through the server's own packet format, so the list is loaded as
        // a client would receive it. It is filled before the session can ask for it.
        proj.setData(server::buildDataPacket(*fx.server.db, server::openQuery(*fx.server.db, "select * from base002")));
        fx.session.SetBackend(this);
    }
    // Detaches itself so the session keeps no pointer to a destroyed object. The test below relies
    // on this: after the block the same session has no project list. The fixture must outlive this
    // object, as store refers to its session.
    ~SessionProjects() override { store.SetBackend(nullptr); }
    ClientDataSet& SysComName() override { return com; }
    ClientDataSet& SysProjName() override { return proj; }
    ClientDataSet& SysParams() override { return params; }
    // Does nothing on purpose: the data sets are as the constructor left them, and a request to
    // reopen must not disturb them.
    void OpenDataSetRetry(ClientDataSet&, const QString&) override {}
    void LoadCompanyData(const QString&, const QString&) override {}
    bool CheckProjectRight(const core::TGVar&, const QString&) override { return true; }
    void SaveLastProject(const core::TGVar&) override {}
};

TEST(BillLists, RowsNameTheirProject) {
    ExpenseFixture fx;
    const QString demo = fx.text(QStringLiteral("select ProjName from base002 where ProjID='01001G'"));
    ASSERT_FALSE(demo.isEmpty());
    {
        // the vouchers look their project's name up in the session's project list
        SessionProjects projects(fx);
        auto vouchers = openList<TFrmCWList>(fx.env);
        ASSERT_TRUE(vouchers->CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("3{DEMO-FV-0003}")));
        EXPECT_EQ(vouchers->CdsMaster.fieldByName(QStringLiteral("ProjName")).asString(), demo);
        // the expense list's view brings it
        auto expenses = openList<TFrmFinaExpenseList>(fx.env);
        // This row comes with its project name from the view, so it shows that the name does not
        // depend on how the vouchers get theirs.
        ASSERT_TRUE(expenses->CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("{DEMO-FY-0002}")));
        EXPECT_EQ(expenses->CdsMaster.fieldByName(QStringLiteral("ProjName")).asString(), demo);
    }
    // without a project list the column stays empty
    auto vouchers = openList<TFrmCWList>(fx.env);
    ASSERT_TRUE(vouchers->CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("3{DEMO-FV-0003}")));
    EXPECT_TRUE(vouchers->CdsMaster.fieldByName(QStringLiteral("ProjName")).asString().isEmpty());
}

TEST(BillLists, BulkAuditCoversTheWholeProjectInOneText) {
    const struct {
        bool voucher;
        const char* head;
        const char* lines;
    } cases[] = {{true, "Fina001", "Fina0011"}, {false, "Oper004", "Oper0041"}};
    for (const auto& k : cases) {
        ExpenseFixture fx;
        // Moves one header to project 02001G as a counter-check: it must still be unaudited at the
        // end, so an audit that ignored the project would be noticed. Only the header table is
        // changed.
        fx.server.exec(QStringLiteral("update ") + QString::fromLatin1(k.head) +
                       QStringLiteral(" set ProjID='02001G' where MachID in (select MachID from ") + QString::fromLatin1(k.head) +
                       QStringLiteral(" where ProjID='01001G' limit 1)"));
        std::unique_ptr<FinanceBillList> w;
        if (k.voucher) w = openList<TFrmCWList>(fx.env);
        else w = openList<TFrmFinaExpenseList>(fx.env);
        // the query shows nothing, the audit still covers the project
        w->Controls.setText(QStringLiteral("edt2"), QStringLiteral("nothing"));
        w->btnQryExClick();
        ASSERT_EQ(w->CdsMaster.recordCount(), 0);
        fx.execs.clear();
        w->btnAudiClick();
        ASSERT_EQ(fx.execs.size(), 1);
        // Both updates, header and lines, travel in one text, so the fixture runs them as a batch
        // and they cannot be sent apart.
        EXPECT_EQ(fx.execs.front().count(QStringLiteral("update ")), 2);
        EXPECT_EQ(fx.boxes.last().text, QStringLiteral("全部审核完成！"));
        const QString h = QString::fromLatin1(k.head), l = QString::fromLatin1(k.lines);
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from ") + h +
                           QStringLiteral(" where ProjID like '01001G%' and (IsAudi=0 or IsAudi is null)")),
                  0)
            << k.head;
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from ") + l +
                           QStringLiteral(" where ProjID like '01001G%' and (IsAudi=0 or IsAudi is null)")),
                  0)
            << k.lines;
        // Exactly the header moved above is left: the audit stopped at the project's border.
        EXPECT_EQ(fx.count(QStringLiteral("select count(*) from ") + h +
                           QStringLiteral(" where ProjID='02001G' and (IsAudi=0 or IsAudi is null)")),
                  1)
            << k.head;
        // without the audit right nothing runs
        fx.execs.clear();
        // The right is taken away on the same window, and the cleared list shows that the click
        // then sends no statement at all.
        w->CanAudit = false;
        w->btnAudiClick();
        EXPECT_TRUE(fx.execs.isEmpty());
    }
}

}  // namespace
