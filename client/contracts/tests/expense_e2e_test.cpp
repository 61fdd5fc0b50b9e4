// The expense windows against the real stand-in server, logged in as Admin in project 01001G: an
// expense saved, reversed and handed over (the second hand-over refused, nothing written); both bill
// lists paged, a row's bill opened and the expense list's bulk audit; a subcontract's execution view
// listing an expense saved against its contract number; the control amounts held against the server's sums.
#include "contract_e2e_support.h"
#include "billlists/bill_lists.h"
#include "exec/contract_exec.h"
#include "writeoff/writeoff_bill.h"
#include "expense/fina_expense.h"
#include "veltrane/core/session/dm.h"

#include <QDir>
#include <QPointer>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::e2e;

namespace {

// The accounting day of a bill typed today: 2026-12-16.
void typeAccountingDay(Sheet& s) {
    s.header("M_JSDate", QStringLiteral("2026-12-16"));
    s.header("M_JSYear", QStringLiteral("2026"));
    s.header("M_JSMonth", QStringLiteral("12"));
}

// A line's cost account 011002 under the name given.
void typeCost(Sheet& s, int n, const QString& name) {
    s.line("N_CostID", n, QStringLiteral("011002"));
    s.line("N_CostName", n, name);
}

// A new expense of one line typed into the bill window.
void typeExpense(framework::SheetFormWindow& window, const QString& contractNo, const QString& amount = QStringLiteral("300")) {
    auto& form = window.FormAs<TFrmFinaExpense>();
    form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    window.Click(QStringLiteral("BtnInsert"));
    Sheet s{window};
    s.header("M_JSDate", QStringLiteral("2026-12-10"));
    s.header("M_JSYear", QStringLiteral("2026"));
    s.header("M_JSMonth", QStringLiteral("12"));
    if (!contractNo.isEmpty()) s.header("M_ContractNO", contractNo);
    s.line("N_CostID", 1, QStringLiteral("011002"));
    s.line("N_CostName", 1, QStringLiteral("夜间照明"));
    s.line("N_Total", 1, QStringLiteral("2"));
    s.line("N_Price", 1, QStringLiteral("150"));
    s.line("N_taxje", 1, QStringLiteral("34.51"));
    s.line("N_TotalMoney", 1, amount);
    s.save();
}

// The session's project list and parameters as the login loads them: an earlier client of this
// program may have left the project set, so that the login did not load them.
void LoadSessionLists() { core::RunSession().ChooseProject(QStringLiteral("01001G")); }

// The session's parameter as the login read it (the window asks the session, not the server).
void setParam(const QString& name, const QString& value) {
    dataset::ClientDataSet& params = core::DM().SysParams;
    ASSERT_TRUE(params.locate(QStringLiteral("sName"), name)) << name.toStdString();
    params.edit();
    params.fieldByName(QStringLiteral("sVale")).setAsString(value);
    params.post();
}

framework::AncestorWindow* openList(const char* action, const char* cls) {
    core::DMC_Operation()->execute(QString::fromLatin1(action));
    QApplication::processEvents();
    return qobject_cast<framework::AncestorWindow*>(core::FormRef(QString::fromLatin1(cls)).data());
}

}  // namespace

TEST(ExpenseE2E, ExpenseSavedReversedAndHandedOverOnce) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString id, red;
    int vouchers = -1;
    c.run(QStringLiteral("CostringPaymentInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmFinaExpense>();
        EXPECT_FALSE(form.Controls[QStringLiteral("chkIsKz")].checked);
        typeExpense(*window, QString());
        id = form.Text("MachID");
        ASSERT_FALSE(id.isEmpty());
        // a picture of the saved bill when CONTRACT_SHOTS names a folder
        if (const QString shots = qEnvironmentVariable("CONTRACT_SHOTS"); !shots.isEmpty() && QDir().mkpath(shots))
            w->grab().save(QDir(shots).filePath(QStringLiteral("expense_bill.png")));
        // the digit columns show the tax (34.51), not the amount
        EXPECT_EQ(Sheet{*window}.lineText("N_h", 1) + Sheet{*window}.lineText("N_i", 1) + Sheet{*window}.lineText("N_j", 1) +
                      Sheet{*window}.lineText("N_k", 1),
                  QStringLiteral("3451"));
        window->Click(QStringLiteral("btnColRow"));
        Sheet{*window}.save();
        red = form.Text("MachID");
        // the hand-over of the original bill, twice
        ASSERT_TRUE(form.FinaExpense.locate(QStringLiteral("MachID"), id));
        form.BtnWriteZJClick();
        EXPECT_EQ(c.lastText(), QStringLiteral("已列入资金已支付!"));
        vouchers = c.count(QStringLiteral("select count(*) from Fina0011"));
        EXPECT_ANY_THROW(form.BtnWriteZJClick());
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina0011")), vouchers);
    });
    ASSERT_FALSE(id.isEmpty());
    ASSERT_NE(red, id);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper004 where MachID='") + id +
                      QStringLiteral("' and TheType='费用' and TotalMoney=300")),
              1);
    EXPECT_EQ(c.number(QStringLiteral("select TotalMoney from Oper0041 where MachID='") + red + QLatin1Char('\'')), -300);
    EXPECT_EQ(c.number(QStringLiteral("select Total from Oper0041 where MachID='") + red + QLatin1Char('\'')), -2);
    EXPECT_EQ(c.number(QStringLiteral("select TotalMoney from Oper004 where MachID='") + red + QStringLiteral("' and IsHZ=1")), -300);
    EXPECT_EQ(c.number(QStringLiteral("select sum(PayMoney) from Fina0011 where OperMachID='") + id + QLatin1Char('\'')), 300);
    EXPECT_EQ(c.number(QStringLiteral("select HavePay from VIEW_Oper004List where MachID='") + id + QLatin1Char('\'')), 300);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina001 where OperMachID='") + id + QLatin1Char('\'')), 1);
}

// A new bill copying the header of the one shown (the demo's red bill of −5,300.00) does not start
// with its 合计金额: the header's total is the sum of the new bill's lines.
TEST(ExpenseE2E, ANewBillHasNoTotalYet) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString id, shownTotal, newTotal, total;
    c.run(QStringLiteral("CostringPaymentInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmFinaExpense>();
        Sheet s{*window};
        int col = 0, row = 0;
        ASSERT_TRUE(s.b().LocateName(QStringLiteral("M_TotalMoney"), &col, &row));
        shownTotal = s.b().CellEx().getCellString(col, row, s.b().ActiveSheet);
        ASSERT_TRUE(form.Controls.checked(QStringLiteral("ChkBoxCopy")));
        window->Click(QStringLiteral("BtnInsert"));
        newTotal = s.b().CellEx().getCellString(col, row, s.b().ActiveSheet);
        typeAccountingDay(s);
        typeCost(s, 1, QStringLiteral("夜间照明"));
        s.line("N_TotalMoney", 1, QStringLiteral("800"));
        total = s.b().CellEx().getCellString(col, row, s.b().ActiveSheet);
        s.save();
        id = form.Text("MachID");
    });
    EXPECT_EQ(shownTotal.toDouble(), -5300.0);
    EXPECT_EQ(newTotal, QString());
    EXPECT_EQ(total.toDouble(), 800.0);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(c.number(QStringLiteral("select TotalMoney from Oper004 where MachID='") + id + QLatin1Char('\'')), 800);
}

// 数量 1 and 单价 800 typed into a line make its 金额 800 and the bill's 合计金额 800, saved so; an
// amount typed after them stands.
TEST(ExpenseE2E, ALinesAmountIsItsQuantityTimesItsPriceUnlessTyped) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString id, amount, typed, total;
    c.run(QStringLiteral("CostringPaymentInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmFinaExpense>();
        Sheet s{*window};
        window->Click(QStringLiteral("BtnInsert"));
        typeAccountingDay(s);
        typeCost(s, 1, QStringLiteral("夜间照明"));
        s.line("N_Total", 1, QStringLiteral("1"));
        s.line("N_Price", 1, QStringLiteral("800"));
        amount = s.lineText("N_TotalMoney", 1);
        typeCost(s, 2, QStringLiteral("临时用电"));
        s.line("N_Total", 2, QStringLiteral("3"));
        s.line("N_Price", 2, QStringLiteral("33.335"));
        s.line("N_TotalMoney", 2, QStringLiteral("100"));
        typed = s.lineText("N_TotalMoney", 2);
        int col = 0, row = 0;
        ASSERT_TRUE(s.b().LocateName(QStringLiteral("M_TotalMoney"), &col, &row));
        total = s.b().CellEx().getCellString(col, row, s.b().ActiveSheet);
        s.save();
        id = form.Text("MachID");
    });
    EXPECT_EQ(amount.toDouble(), 800.0);
    EXPECT_EQ(typed.toDouble(), 100.0);
    EXPECT_EQ(total.toDouble(), 900.0);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(
        c.number(QStringLiteral("select count(*) from Oper0041 where MachID='") + id + QStringLiteral("' and Total=1 and TotalMoney=800")),
        1);
    EXPECT_EQ(
        c.number(QStringLiteral("select count(*) from Oper0041 where MachID='") + id + QStringLiteral("' and Total=3 and TotalMoney=100")),
        1);
    EXPECT_EQ(c.number(QStringLiteral("select TotalMoney from Oper004 where MachID='") + id + QLatin1Char('\'')), 900);
}

// An invoice entered in the invoice bill is a payable line of the write-off, under 发票信息.
TEST(ExpenseE2E, InvoiceEnteredIsOfferedByTheWriteOff) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString id;
    c.run(QStringLiteral("actInvoiceInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        typeExpense(*window, QString());
        id = window->FormAs<TFrmFinaExpense>().Text("MachID");
    });
    ASSERT_FALSE(id.isEmpty());
    const QString pkid = c.text(QStringLiteral("select PKID from FP0011 where MachID='") + id + QLatin1Char('\''));
    ASSERT_FALSE(pkid.isEmpty());
    // the bill's counterparty is the project itself ("本项目")
    core::GVar().CGComID = QStringLiteral("01001G");
    QStringList listed;
    c.run(QStringLiteral("actWriteOffBill"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmWriteOffBill>();
        form.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-01-01"));
        form.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-12-31"));
        window->Click(QStringLiteral("btnQryEx"));
        framework::SheetBinder& b = form.Sheet();
        for (int r = b.FieldRow + 1; r < b.LastRecordRow; ++r)
            if (b.GetColumnCellText(QStringLiteral("N_pkid"), r) == pkid)
                listed << b.GetColumnCellText(QStringLiteral("N_sType"), r) << b.GetColumnCellText(QStringLiteral("N_TotalMoney"), r);
    });
    core::GVar().CGComID.clear();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], QStringLiteral("发票信息"));
    EXPECT_EQ(listed[1].toDouble(), 300.0);
}

TEST(ExpenseE2E, ListsPagedABillOpenedAndTheProjectAudited) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QPointer<framework::AncestorWindow> window = openList("actFinaExpenseList", "TFrmFinaExpenseList");
    ASSERT_TRUE(window);
    auto& list = window->FormAs<TFrmFinaExpenseList>();
    const int total = c.count(QStringLiteral("select count(*) from VIEW_Oper004List where ProjID like '01001G%'"));
    ASSERT_EQ(total, 166);
    EXPECT_EQ(list.CdsMaster.recordCount(), 150);
    window->Click(QStringLiteral("BtnNextPage"));
    EXPECT_EQ(list.CdsMaster.recordCount(), 16);
    EXPECT_EQ(list.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出16条;共166条"));
    list.CdsMaster.first();
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 151);
    // a row's bill opens in the bill window
    list.Controls.setText(QStringLiteral("edt2"), QStringLiteral("NO.FY002"));
    list.Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    window->Click(QStringLiteral("btnQryEx"));
    ASSERT_TRUE(list.CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("{DEMO-FY-0002}")));
    QString shown;
    core::SetModalShowHook([&](QWidget* w) {
        if (auto* a = qobject_cast<framework::AncestorWindow*>(w))
            if (auto* bill = dynamic_cast<TFrmFinaExpense*>(&a->Form())) shown = bill->Text("MachID");
        veltrane::testsupport::CloseShown(w);
    });
    window->Run([&] { list.DBGEHMasterDblClick(); });
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shown, QStringLiteral("{DEMO-FY-0002}"));
    // "审核": every expense of the project, one text of two statements
    window->Click(QStringLiteral("btnAudi"));
    EXPECT_EQ(c.lastText(), QStringLiteral("全部审核完成！"));
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper004 where ProjID like '01001G%' and (IsAudi=0 or IsAudi is null)")), 0);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper0041 where ProjID like '01001G%' and (IsAudi=0 or IsAudi is null)")), 0);
    delete window.data();
}

TEST(ExpenseE2E, VoucherListPagedAndAVoucherOpened) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    LoadSessionLists();
    QPointer<framework::AncestorWindow> window = openList("actsflbList", "TFrmCWList");
    ASSERT_TRUE(window);
    auto& list = window->FormAs<TFrmCWList>();
    EXPECT_EQ(list.CdsMaster.recordCount(), 6);
    ASSERT_TRUE(list.CdsMaster.locate(QStringLiteral("MachID"), QStringLiteral("3{DEMO-FV-0003}")));
    // the project's name from the session's project list
    const QString project = c.text(QStringLiteral("select ProjName from base002 where ProjID='01001G'"));
    EXPECT_FALSE(project.isEmpty());
    EXPECT_EQ(list.CdsMaster.fieldByName(QStringLiteral("ProjName")).asString(), project);
    QString shown;
    core::SetModalShowHook([&](QWidget* w) {
        shown = w->property("windowClass").toString();
        veltrane::testsupport::CloseShown(w);
    });
    window->Run([&] { list.DBGEHMasterDblClick(); });
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shown, QStringLiteral("TFrmARAPInvoice"));
    // the voucher is handed to the window it opens, no voucher is left pending in the session: the
    // accounting vouchers opened next are all of the project's, not none (the receipt voucher
    // scrolled to is none of theirs)
    EXPECT_TRUE(core::GVar().FundBillID.isEmpty());
    delete window.data();
    const int vouchers = c.listedAccountingVouchers();
    EXPECT_EQ(vouchers, c.count(QStringLiteral("select count(*) from Fina006 where ProjID like '01001G%' and OperType=0")));
    EXPECT_EQ(vouchers, 4);
}

TEST(ExpenseE2E, SubcontractExecutionViewListsItsExpenseLines) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    c.run(QStringLiteral("CostringPaymentInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        typeExpense(*window, QStringLiteral("GCFB-2024-001"));
    });
    ASSERT_EQ(c.count(QStringLiteral("select count(*) from Oper004 where ContractNO='GCFB-2024-001'")), 2);
    core::GVar().ContractID = QStringLiteral("HT34-02");
    QStringList names;
    c.run(QStringLiteral("actContractExec"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& view = dynamic_cast<TFrmContractExec&>(window->SheetForm());
        for (view.ReportInfo.first(); view.ReportInfo.active() && !view.ReportInfo.eof(); view.ReportInfo.next())
            names << view.ReportInfo.fieldByName(QStringLiteral("sName")).asString();
    });
    core::GVar().ContractID.clear();
    EXPECT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains(QStringLiteral("夜间照明")));
}

// QTControl on: the night-work account 011002 of 01001G has the control amount 45000 and the demo's
// other lines 16000 on it, so the rest up to 45000 saves and a cent more is refused with the server's sums.
TEST(ExpenseE2E, ControlAmountsHeldAgainstTheServersSums) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    const double paid = c.number(
        QStringLiteral("select sum(TotalMoney) from Oper0041 where ComID='01' and ProjID like '01001G%' and CostID='011002'"));
    ASSERT_EQ(paid, 16000);
    LoadSessionLists();
    const QString rest = QString::number(45000 - paid, 'f', 2);
    setParam(QStringLiteral("QTControl"), QStringLiteral("1"));
    QString refused;
    c.run(QStringLiteral("CostringPaymentInfo"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->FormAs<TFrmFinaExpense>().Controls[QStringLiteral("chkIsKz")].checked);
        typeExpense(*window, QString(), QString::number(45000 - paid + 0.01, 'f', 2));
        refused = c.lastText();
        Sheet{*window}.line("N_TotalMoney", 1, rest);
        Sheet{*window}.save();
    });
    setParam(QStringLiteral("QTControl"), QStringLiteral("0"));
    EXPECT_EQ(refused, QStringLiteral("系统提示:科目[夜间照明  ][已付%1] 超出控制金额[45000] ,请检查").arg(paid));
    EXPECT_EQ(
        c.number(QStringLiteral("select sum(TotalMoney) from Oper0041 where ComID='01' and ProjID like '01001G%' and CostID='011002'")),
        45000);
}
