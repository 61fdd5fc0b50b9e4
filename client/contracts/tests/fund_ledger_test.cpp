// The fund ledgers, the account ledger and the statements without a display, over the demo
// database in process: the query texts (quotes, numbers, dates), the summary's totals and their
// marks, the deposit and accrual columns, the rows that open a voucher, the balance formulas of the
// detail ledger across a page switch and the statements' named cells.
#include "finance_support.h"
#include "accountledger/account_books.h"
#include "fundledgers/fund_ledgers.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/progress.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// The handlers a window ran, each with the voucher it handed the window it opens (nothing is
// pending in the session meanwhile).
struct Opened {
    explicit Opened(const core::SessionStore& s) : store(s) {}
    const core::SessionStore& store;
    QStringList calls;
    std::function<void(const QString&, const std::vector<core::RunSet>&)> handler() {
        return [this](const QString& action, const std::vector<core::RunSet>& handed) {
            EXPECT_TRUE(store.Value().FundBillID.isEmpty());
            for (const core::RunSet& r : handed)
                if (r.field == core::RunField::MachID) calls << action + QLatin1Char(' ') + r.value;
        };
    }
};

// The sheet's text of a named column in record row n (1-based).
QString cellOf(framework::TFrmAncestorExCell& w, const char* name, int n) {
    return w.Sheet().GetColumnCellText(QString::fromLatin1(name), w.Sheet().FieldRow + n).trimmed();
}

// The record row whose named column reads `text` (0 when none).
int rowWith(framework::TFrmAncestorExCell& w, const char* name, const QString& text) {
    framework::SheetBinder& b = w.Sheet();
    for (int n = 1; n < 300; ++n)
        if (cellOf(w, name, n) == text) return b.FieldRow + n;
    return 0;
}

// The message of a refused step ("" when it ran).
template <typename F>
QString refusalOf(F&& f) {
    try {
        f();
    } catch (const core::Error& e) {
        return e.message();
    }
    return QString();
}

fundledger::FundQuery query() {
    fundledger::FundQuery q;
    q.comId = QStringLiteral("01");
    return q;
}

TEST(FundLedgerTexts, QuotesNumbersAndDates) {
    struct Case {
        const char* what;
        std::function<void(fundledger::FundQuery&)> set;
        const char* ledgerPart;   // in the ledger's text ("": the ledger refuses the query)
        const char* summaryPart;  // in the summary's text
    } cases[] = {
        {"quote in a name", [](auto& q) { q.cgComName = QStringLiteral("O'Neil"); }, " and a.CGComName like '%O''Neil%'",
         " and a.CGComName like '%O''Neil%'"},
        {"quote in the summary text", [](auto& q) { q.type = QStringLiteral("x' or '1'='1"); }, " and b.Quote like '%x'' or ''1''=''1%'",
         " and b.Quote like '%x'' or ''1''=''1%'"},
        {"year and month as numbers",
         [](auto& q) {
             q.yearMonth = true;
             q.year = QStringLiteral(" 2026 ");
             q.month = QStringLiteral("12");
         },
         " and a.JSYear=2026 and a.JSMonth=12", " and a.JSYear=2026 and a.JSMonth=12"},
        {"no number in the year box",
         [](auto& q) {
             q.yearMonth = true;
             q.year = QStringLiteral("2026;delete from Fina001");
             q.month = QStringLiteral("1");
         },
         " and a.JSYear=0 and a.JSMonth=1", " and a.JSYear=0 and a.JSMonth=1"},
        {"blank month in the summary",
         [](auto& q) {
             q.yearMonth = true;
             q.year = QStringLiteral("2026");
         },
         " and a.JSYear=2026 and a.JSMonth=0", " and a.JSYear=2026"},
        {"blank date with the range ticked",
         [](auto& q) {
             q.range = true;
             q.end = QStringLiteral("2026-12-31");
         },
         "", " and  a.JSDate>='' and a.JSDate<='2026-12-31' "},
    };
    for (const Case& c : cases) {
        fundledger::FundQuery q = query();
        c.set(q);
        const QString total = fundledger::ArapTotalSql(q);
        EXPECT_TRUE(total.contains(QString::fromUtf8(c.summaryPart))) << c.what << ": " << total.toStdString();
        if (*c.ledgerPart) {
            EXPECT_TRUE(fundledger::ArapDetailSql(q).contains(QString::fromUtf8(c.ledgerPart)))
                << c.what << ": " << fundledger::ArapDetailSql(q).toStdString();
        } else {
            EXPECT_THROW(fundledger::ArapDetailSql(q), core::Error) << c.what;  // the blank begin is no date
        }
    }
    // the blank month adds no month to the summary
    fundledger::FundQuery q = query();
    q.yearMonth = true;
    q.year = QStringLiteral("2026");
    EXPECT_FALSE(fundledger::ArapTotalSql(q).contains(QLatin1String("JSMonth=")));
    EXPECT_EQ(
        fundledger::ArapDetailSql(query()),
        QStringLiteral("select *,b.JSType as zjJSType from Fina001 a, Fina0011 b  where a.Comid like '01%' and a.machid=b.machid  and "
                       "a.OperType=0 order by a.JSDate,a.CredenceNO  "));
    // the expense ledger: every text quoted, an invalid date refused
    q = query();
    q.material = QStringLiteral("保温'棉");
    q.type = QStringLiteral("011");
    q.range = true;
    q.begin = QStringLiteral("2026-12-01");
    q.end = QStringLiteral("2026-12-31");
    EXPECT_EQ(fundledger::ExpenseDetailSql(q),
              QStringLiteral(
                  "select b.*,a.ContractNO,a.jsyear,a.jstype,a.jsdate,a.jsmonth,a.cgcomid, a.CGComName,a.billNO from Oper004 a,Oper0041 b  "
                  "where a.comID like '01%'  and b.costid like '011%' and b.sName like '%保温''棉%' and a.jsdate >= '2026-12-01' and "
                  "a.jsdate <= '2026-12-31' and a.machid=b.machid   order by  a.jsdate,a.billno "));
    q.end = QStringLiteral("2026-02-30");
    try {
        fundledger::ExpenseDetailSql(q);
        ADD_FAILURE() << "an invalid date was accepted";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("日期不正确,请检查!"));
    }
}

TEST(FundLedgerTexts, PaymentColumnsByKind) {
    struct Case {
        const char* kind;
        bool keep;
        double pay, dze, jte;
    } cases[] = {{"保证金", false, 0, 500, 0}, {"保证金", true, 500, 500, 0}, {"计提", false, 0, 0, 500},
                 {"其它", true, 500, 0, 500},  {"收支", false, 500, 0, 0},    {"", true, 500, 0, 0}};
    for (const Case& c : cases) {
        const auto r = fundledger::SplitPayment(QString::fromUtf8(c.kind), 500, c.keep);
        EXPECT_EQ(r.pay, c.pay) << c.kind << c.keep;
        EXPECT_EQ(r.dze, c.dze) << c.kind;
        EXPECT_EQ(r.jte, c.jte) << c.kind;
    }
}

TEST(FundSummary, LinesThenMonthYearAndGrandTotalsMarkedRed) {
    FinanceFixture fx;
    TFrmARAPTotal w(fx.env);
    Opened opened{fx.session};
    w.CallHandler = opened.handler();
    w.FormCreate();
    ASSERT_FALSE(w.LastSql.isEmpty());
    w.Controls.setChecked(QStringLiteral("chk3"), true);
    w.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-11-01"));
    w.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2027-01-31"));
    w.btnQryExClick();
    QStringList quotes;
    for (int n = 1; n <= w.CdsMaster.recordCount(); ++n) quotes << cellOf(w, "N_Quote", n);
    EXPECT_EQ(quotes,
              (QStringList{QStringLiteral("支付钢材款"), QStringLiteral("支付辅材款"), QStringLiteral("月  结"),
                           QStringLiteral("收工程进度款"), QStringLiteral("支付辅材款"), QStringLiteral("交投标保证金"),
                           QStringLiteral("计提工资"), QStringLiteral("月  结"), QStringLiteral("年  结"), QStringLiteral("退还保证金"),
                           QStringLiteral("月  结"), QStringLiteral("年  结"), QStringLiteral("总  计")}));
    // November's total sums its two vouchers; the year total stands as month 13
    const int nov = rowWith(w, "N_Quote", QStringLiteral("月  结"));
    ASSERT_EQ(nov, w.Sheet().FieldRow + 3);
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_PayMoney"), nov).toDouble(), 102000);
    const int year = rowWith(w, "N_Quote", QStringLiteral("年  结"));
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_JSMonth"), year).trimmed(), QStringLiteral("13"));
    // the summary text stands in column 11, red on the total rows only
    EXPECT_EQ(w.Sheet().NameColumn(QStringLiteral("N_Quote")), 11);
    sheet::TCellGA& ga = w.Sheet().CellEx();
    for (int n = 1; n <= quotes.size(); ++n) {
        const bool total = quotes[n - 1].contains(QLatin1String("  "));
        EXPECT_EQ(ga.model().style(11, w.Sheet().FieldRow + n, 0).backColor == qRgb(255, 0, 0), total) << n;
    }
    // a deposit keeps its payment in the summary and shows it under dze too
    const int deposit = rowWith(w, "N_Quote", QStringLiteral("交投标保证金"));
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_PayMoney"), deposit).toDouble(), 500);
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_dze"), deposit).toDouble(), 500);
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_jte"), rowWith(w, "N_Quote", QStringLiteral("计提工资"))).toDouble(), 800);
    // total rows open nothing; a line opens its voucher, handed to the voucher window
    w.CellExMouseDClick(11, nov);
    w.CellExMouseDClick(11, rowWith(w, "N_Quote", QStringLiteral("总  计")));
    EXPECT_TRUE(opened.calls.isEmpty());
    w.CellExMouseDClick(11, deposit);
    EXPECT_EQ(opened.calls, QStringList{QStringLiteral("actARAPInvoice 5{DEMO-FV-0215}")});
    EXPECT_TRUE(fx.session.Value().FundBillID.isEmpty());
}

TEST(FundLedger, VouchersOnlyDepositUnderDzeAndTheTickColumn) {
    FinanceFixture fx;
    // a record of another kind is no voucher
    fx.server.exec(
        QStringLiteral("insert into Fina001 (MachID, ComID, ProjID, JSYear, JSMonth, JSDate, OperType) values "
                       "('K1','01','01001G',2026,12,'2026-12-21',1)"));
    fx.server.exec(
        QStringLiteral("insert into Fina0011 (MachID, PKID, ComID, ProjID, Quote, PayMoney, JSType) values "
                       "('K1','K1-1','01','01001G','合同记录',9,'收支')"));
    TFrmARAPDetail w(fx.env);
    Opened opened{fx.session};
    w.CallHandler = opened.handler();
    w.FormCreate();
    w.Controls.setChecked(QStringLiteral("chk3"), false);
    w.btnQryExClick();
    EXPECT_EQ(rowWith(w, "N_Quote", QStringLiteral("合同记录")), 0);
    const int deposit = rowWith(w, "N_Quote", QStringLiteral("交投标保证金"));
    ASSERT_EQ(deposit, w.Sheet().FieldRow + 5);  // the lines by date: November's two payments, December's receipt and red payment
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_PayMoney"), deposit).toDouble(), 0);
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_dze"), deposit).toDouble(), 500);
    const int accrual = rowWith(w, "N_Quote", QStringLiteral("计提工资"));
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_PayMoney"), accrual).toDouble(), 0);
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_jte"), accrual).toDouble(), 800);
    EXPECT_EQ(w.Sheet().GetColumnCellText(QStringLiteral("N_PayMoney"), rowWith(w, "N_Quote", QStringLiteral("支付钢材款"))).toDouble(),
              100000);
    // the summary lists the other kind
    TFrmARAPTotal total(fx.env);
    total.FormCreate();
    total.Controls.setChecked(QStringLiteral("chk3"), false);
    total.btnQryExClick();
    EXPECT_EQ(rowWith(total, "N_Quote", QStringLiteral("合同记录")), total.Sheet().FieldRow + 8);  // December's last line
    // a row opens its voucher
    w.BtnLookDetailClick();
    w.Sheet().CellEx().moveToCell(3, deposit);
    w.BtnLookDetailClick();
    EXPECT_EQ(opened.calls, QStringList{QStringLiteral("actARAPInvoice 5{DEMO-FV-0215}")});
    // the tick column right of "Notes": shown with every row ticked, then hidden again
    framework::SheetBinder& b = w.Sheet();
    const int tick = b.NameColumn(QStringLiteral("N_IsCheck"));
    ASSERT_EQ(tick, b.NameColumn(QStringLiteral("N_Notes")) + 1);
    EXPECT_TRUE(b.CellEx().model().colHidden(tick, 0));
    w.ToolBtnQueryClick();
    EXPECT_FALSE(b.CellEx().model().colHidden(tick, 0));
    EXPECT_TRUE(w.Controls.enabled(QStringLiteral("ToolBtnUnApplu")));
    EXPECT_EQ(b.CellEx().getCellDouble(tick, deposit, 0), 1);
    w.ToolBtnQueryClick();
    EXPECT_TRUE(b.CellEx().model().colHidden(tick, 0));
    EXPECT_FALSE(w.Controls.enabled(QStringLiteral("ToolBtnUnApplu")));
    // an invalid date: the message and no query
    const QString last = w.LastSql;
    w.Controls.setChecked(QStringLiteral("chk3"), true);
    w.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-13-01"));
    EXPECT_EQ(refusalOf([&] { w.btnQryExClick(); }), QStringLiteral("日期不正确,请检查!"));
    EXPECT_EQ(w.LastSql, last);
}

TEST(ExpenseLedger, LinesByDateAndTheRowsBill) {
    FinanceFixture fx;
    TFrmRepExpenseDetail w(fx.env);
    QStringList calls;
    w.CallHandler = [&](const QString& action, const std::vector<core::RunSet>& handed) {
        EXPECT_TRUE(fx.session.Record().ExpenseID.isEmpty());
        for (const core::RunSet& r : handed)
            if (r.field == core::RunField::MachID) calls << action + QLatin1Char(' ') + r.value;
    };
    w.FormCreate();
    w.Controls.setChecked(QStringLiteral("chk3"), false);
    w.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("保温"));
    w.btnQryExClick();
    EXPECT_TRUE(w.LastSql.endsWith(QStringLiteral(" order by  a.jsdate,a.billno ")));
    ASSERT_EQ(w.FinaExpense.recordCount(), 2);  // NO.FY002's blankets and their red reversal
    EXPECT_EQ(cellOf(w, "N_sName", 1), QStringLiteral("保温棉被"));
    EXPECT_EQ(cellOf(w, "N_RecNO", 1), QStringLiteral("1"));
    const int row = w.Sheet().FieldRow + 1;
    fx.session.Record().ExpenseID.clear();
    w.CellExSelChanged(3, row);
    EXPECT_EQ(core::FieldText(w.FinaExpense, QStringLiteral("machid")), QStringLiteral("{DEMO-FY-0002}"));
    EXPECT_TRUE(fx.session.Record().ExpenseID.isEmpty());
    w.CellExMouseDClick(3, row);
    EXPECT_EQ(calls, QStringList{QStringLiteral("CostringPaymentInfo {DEMO-FY-0002}")});
    w.CellExMouseDClick(3, 1);
    EXPECT_EQ(calls.size(), 1);
}

// The detail ledger of an account: opening 0, then debit 100, credit 30, debit 50 with credit 20.
struct BookFixture : FinanceFixture {
    BookFixture() {
        server.exec(
            QStringLiteral("insert into Fina002 (ComID, ProjID, CostID, ParentID, CostName, sType, ACType, MachID) values "
                           "('01','01001G','1901','','测试科目','资产',4,'T-1901')"));
        server.exec(QStringLiteral(
            "insert into Fina006 (MachID, ComID, ProjID, JSYear, JSMonth, JSDate, CredenceNO, BillNO, OperType) values "
            "('T1','01','01001G',2025,10,'2025-10-01','101','101',0),('T2','01','01001G',2025,10,'2025-10-02','102','102',0),"
            "('T3','01','01001G',2025,10,'2025-10-03','103','103',0)"));
        server.exec(QStringLiteral(
            "insert into Fina0061 (PKID, MachID, ComID, ProjID, CostID, CostName, Quote, ReceiptMoney, PayMoney) values "
            "('T1-1','T1','01','01001G','1901','测试科目','借100',100,0),('T2-1','T2','01','01001G','1901','测试科目','贷30',0,30),"
            "('T3-1','T3','01','01001G','1901','测试科目','借50贷20',50,20)"));
    }
};

TEST(AccountLedger, RunningBalanceFormulasAcrossAPageSwitch) {
    BookFixture fx;
    TFrmFinaDetail w(fx.env);
    Opened opened{fx.session};
    w.CallHandler = opened.handler();
    w.FormCreate();
    EXPECT_TRUE(w.LastSql.isEmpty());  // no query at creation
    w.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2025"));
    w.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("10"));
    w.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("1901"));
    w.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("测试科目"));
    w.tbc1Change(1);
    EXPECT_EQ(w.LastSql, QStringLiteral("exec QryKMMX '01','01001G', 2025,10,'1900-1-1','2099-3-31','1901','测试科目','', 1"));
    framework::SheetBinder& b = w.Sheet();
    const int ye = b.NameColumn(QStringLiteral("N_YE"));
    ASSERT_EQ(ye, 48);                                              // AV
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_ReceiptMoney")), 12);  // L
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_PayMoney")), 35);      // AI
    auto check = [&] {
        ASSERT_EQ(w.ARAPDetail.recordCount(), 4);  // the opening row and three lines
        const int f = b.FieldRow;
        EXPECT_EQ(b.CellEx().getFormula(ye, f + 1, 0),
                  QStringLiteral("AV%1+L%2-AI%2").arg(f).arg(f + 1));  // the header row's text counts 0
        QList<double> balances;
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(b.CellEx().getFormula(ye, f + n, 0), books::BalanceFormula(f + n));
            balances << b.CellEx().getCellDouble(ye, f + n, 0);
        }
        EXPECT_EQ(balances, (QList<double>{0, 100, 70, 100}));
        EXPECT_TRUE(b.CellEx().getFormula(ye, f + 5, 0).isEmpty());
    };
    check();
    EXPECT_EQ(b.CellEx().getCellString(ye, b.FieldRow, 0), QStringLiteral("YE"));  // the header cell holds text
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_JSTYPE")), QStringLiteral("1901测试科目"));
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_JSYear")).trimmed(), QStringLiteral("2025"));
    EXPECT_EQ(cellOf(w, "N_JSMonth", 2), QStringLiteral("10"));
    EXPECT_EQ(cellOf(w, "N_JSDay", 2), QStringLiteral("1"));
    EXPECT_EQ(cellOf(w, "N_f", 2), QString());            // 100.00: no digit above the hundreds
    EXPECT_EQ(cellOf(w, "N_g", 2), QStringLiteral("1"));  // the hundreds of the debit
    EXPECT_EQ(cellOf(w, "N_s", 3), QStringLiteral("3"));  // the tens of the credit 30
    // the general ledger: a row per account, no formulas
    w.tbc1Change(0);
    EXPECT_TRUE(w.LastSql.endsWith(QStringLiteral(", 0")));
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_YE")), 0);
    ASSERT_EQ(w.ARAPDetail.recordCount(), 1);
    EXPECT_EQ(cellOf(w, "N_qmye", 1).toDouble(), 100);
    // back on the detail page the template is bound again and the formulas rewritten
    w.tbc1Change(1);
    check();
    // a line opens its accounting voucher, "查看明细" the receipt and payment window; the opening row nothing
    w.CellExMouseDClick(3, b.FieldRow + 1);
    w.CellExMouseDClick(3, b.FieldRow + 3);
    b.CellEx().moveToCell(3, b.FieldRow + 4);
    w.BtnLookDetailClick();
    EXPECT_EQ(opened.calls, (QStringList{QStringLiteral("actCWPZ T2"), QStringLiteral("actARAPInvoice T3")}));
    // three record rows (the opening row and two lines of the summary text): three formulas
    w.Controls.setText(QStringLiteral("EdtType"), QStringLiteral("借"));
    w.btnQryExClick();
    ASSERT_EQ(w.ARAPDetail.recordCount(), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(b.CellEx().getFormula(ye, b.FieldRow + n, 0),
                  QStringLiteral("AV%1+L%2-AI%2").arg(b.FieldRow + n - 1).arg(b.FieldRow + n));
    EXPECT_TRUE(b.CellEx().getFormula(ye, b.FieldRow + 4, 0).isEmpty());
    EXPECT_EQ(b.CellEx().getCellDouble(ye, b.FieldRow + 3, 0), 130);
    // quotes reach the procedure inside one value; an invalid date queries nothing
    w.Controls.setText(QStringLiteral("EdtType"), QStringLiteral("O'Neil"));
    w.btnQryExClick();
    EXPECT_TRUE(w.LastSql.contains(QStringLiteral(",'O''Neil', 1"))) << w.LastSql.toStdString();
    EXPECT_EQ(w.ARAPDetail.recordCount(), 1);  // the opening row
    const QString last = w.LastSql;
    w.Controls.setChecked(QStringLiteral("chk3"), true);
    w.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2025-02-30"));
    EXPECT_EQ(refusalOf([&] { w.btnQryExClick(); }), QStringLiteral("日期不正确,请检查!"));
    EXPECT_EQ(w.LastSql, last);
}

TEST(Statements, NamedCellsPerAccountAndRowsOnTheSummary) {
    FinanceFixture fx;
    TFrmRepCWDetail w(fx.env);
    w.FormCreate();
    EXPECT_TRUE(w.LastSql.startsWith(QStringLiteral("exec KMHZTJ '01','01001G', 2024,4,'1900-1-1','2099-3-31', 0")));
    w.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    w.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("12"));
    w.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-12-01"));
    w.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-12-31"));
    framework::SheetBinder& b = w.Sheet();
    auto named = [&](const QString& name) { return b.GetNamedCellText(name).trimmed().remove(QLatin1Char(',')).toDouble(); };
    // the balance sheet: two cells per account it has; 6001 has none there
    w.tbc1Change(1);
    EXPECT_EQ(named(QStringLiteral("M_KMQC100201")), 350000);
    EXPECT_EQ(named(QStringLiteral("M_KMQM100201")), 350000);
    EXPECT_EQ(named(QStringLiteral("M_KMQM1002")), 350000);
    EXPECT_FALSE(b.LocateName(QStringLiteral("M_KMQC6001"), nullptr, nullptr));
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_JSDate")), QStringLiteral("2026-12-01~2026-12-31"));
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("M_ProjName")), QStringLiteral("单位名称：示范大厦工程"));
    // the income statement: three cells per account
    w.tbc1Change(2);
    EXPECT_EQ(named(QStringLiteral("M_KMQC6001")), 700000);
    EXPECT_EQ(named(QStringLiteral("M_KMQM6001")), 200000);
    EXPECT_EQ(named(QStringLiteral("M_KMQMBNLJ6401")), 350000);
    EXPECT_FALSE(b.GetNamedCellText(QStringLiteral("M_KMQMBNLJ6001")).trimmed().isEmpty());
    // back on the account summary the rows are listed
    w.tbc1Change(0);
    EXPECT_TRUE(w.LastSql.endsWith(QStringLiteral(", 0")));
    // the nine accounts with amounts, by number: 002, 002001, 002001001, 002002, 100, 1002, 100201, 6001, 6401
    ASSERT_EQ(w.CdsMaster.recordCount(), 9);
    const int row = rowWith(w, "N_CostID", QStringLiteral("100201"));
    ASSERT_EQ(row, b.FieldRow + 7);
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_YE"), row).remove(QLatin1Char(',')).toDouble(), 350000);
}

// A key pressed in the sheet of a window, in a number cell holding 7: what the cell then holds.
double afterKey(framework::TFrmAncestorExCell& w, int key) {
    sheet::TCellGA& ga = w.Sheet().CellEx();
    const int col = 3, row = 1;
    ga.setCellInput(col, row, 0, sheet::kInputNumber);
    ga.setCellDouble(col, row, 0, 7);
    ga.moveToCell(col, row);
    sheet::KeyDownArgs args;
    args.key = key;
    emit ga.OnKeyDown(&args);
    return ga.getCellDouble(col, row, 0);
}

TEST(FundLedger, DigitKeysInTheLedgersSheets) {
    FinanceFixture fx;
    TFrmARAPDetail ledger(fx.env);
    TFrmFinaDetail accounts(fx.env);
    TFrmARAPTotal summary(fx.env);
    TFrmRepCWDetail statements(fx.env);
    const struct {
        const char* what;
        framework::TFrmAncestorExCell& w;
        bool digits;
    } cases[] = {{"receipt and payment ledger", ledger, true},
                 {"account ledger", accounts, true},
                 {"summary", summary, false},
                 {"statements", statements, false}};
    for (const auto& k : cases) {
        k.w.FormCreate();
        // a digit zeroes the number cell where the window takes digit entry; other keys never do
        EXPECT_EQ(afterKey(k.w, Qt::Key_5), k.digits ? 0 : 7) << k.what;
        EXPECT_EQ(afterKey(k.w, Qt::Key_A), 7) << k.what;
        // the framework's handling comes first: Ctrl+X is swallowed before the digit handling
        sheet::KeyDownArgs cut;
        cut.key = Qt::Key_X;
        cut.modifiers = Qt::ControlModifier;
        emit k.w.Sheet().CellEx().OnKeyDown(&cut);
        EXPECT_EQ(cut.key, 0) << k.what;
    }
}

TEST(Statements, TheQueryClosesTheProgressDisplay) {
    FinanceFixture fx;
    core::ProgressModel& model = core::Progress();
    model.setMessagePump([] {});
    fx.env.beginProgress = [] { core::BeginProgress(); };
    fx.env.endProgress = [] { core::EndProgress(); };
    fx.env.endProgressBy = [](int n) { core::EndProgressBy(n); };
    fx.installEnvironment();
    TFrmFinaDetail accounts(fx.env);
    accounts.FormCreate();
    const struct {
        int open;       // nesting count before the query
        int statement;  // after the statements' query: down by 10, not below 0
    } cases[] = {{0, 0}, {3, 0}, {10, 0}, {12, 2}};
    auto reset = [&model](int open) {
        model.end(1000);
        if (open > 0) model.begin(open);
    };
    for (const auto& k : cases) {
        reset(k.open);
        TFrmRepCWDetail statements(fx.env);
        statements.FormCreate();  // the query runs at creation
        EXPECT_EQ(model.count(), k.statement) << k.open;
        reset(k.open);
        statements.btnQryExClick();
        EXPECT_EQ(model.count(), k.statement) << k.open;
        // the account ledger leaves the count as it found it
        reset(k.open);
        accounts.btnQryExClick();
        EXPECT_EQ(model.count(), k.open) << k.open;
    }
    model.end(1000);
    EXPECT_FALSE(model.visible());
    model.setMessagePump(nullptr);
}

TEST(Statements, CellsOfOneReturnedRow) {
    const auto two = books::StatementCells(QStringLiteral(" 1002 "), 1, 2, 3, false);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].name, QStringLiteral("M_KMQC1002"));
    EXPECT_EQ(two[1].name, QStringLiteral("M_KMQM1002"));
    EXPECT_EQ(two[1].value, 2);
    const auto three = books::StatementCells(QStringLiteral("6001"), 1, 2, 3, true);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[2].name, QStringLiteral("M_KMQMBNLJ6001"));
    EXPECT_EQ(three[2].value, 3);
    books::BookQuery q;
    q.comId = QStringLiteral("01");
    q.projId = QStringLiteral("01'G");
    q.year = QStringLiteral("x");
    q.month = QStringLiteral("12");
    q.page = 2;
    EXPECT_EQ(books::StatementSql(q), QStringLiteral("exec KMHZTJ '01','01''G', 0,12,'1900-1-1','2099-3-31', 2"));
    q.range = true;
    q.begin = QStringLiteral("2026-1-1");
    q.end = QStringLiteral("2026-12-31");
    EXPECT_EQ(books::StatementSql(q), QStringLiteral("exec KMHZTJ '01','01''G', 0,12,'2026-1-1','2026-12-31', 2"));
}

}  // namespace
