// The fund ledgers, the account ledger and the statements against the real stand-in server, logged
// in as Admin in project 01001G: each opens from its action, each page is queried through the
// server's dialect layer and procedures, and a row's voucher opens in the voucher window.
#include "contract_e2e_support.h"
#include "accountledger/account_books.h"
#include "fundledgers/fund_ledgers.h"
#include "veltrane/core/helpers/fieldtext.h"

#include <QPointer>
#include <QTabBar>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::e2e;

namespace {

// Runs the action, then looks the window up by class name; `window` is tracked by a QPointer, so
// it reads null once the window is deleted. The result is null when the window found is no
// SettlementReportWindow, which is why each caller asserts on it first. The form is reached
// through the window, so the pointer must not be used after `delete window.data()`.
template <typename T>
T* openChild(const char* action, const char* cls, QPointer<QWidget>* window) {
    core::DMC_Operation()->execute(QString::fromLatin1(action));
    // Lets events queued by the action run before the window is looked up.
    QApplication::processEvents();
    *window = core::FormRef(QString::fromLatin1(cls)).data();
    auto* w = qobject_cast<SettlementReportWindow*>(window->data());
    return w ? &w->FormAs<T>() : nullptr;
}

// Gives the absolute sheet row, not the record number, of the first exact match after trimming the
// cell. It looks at the 399 rows below the header row, and 0 means not found, so callers compare
// the result with FieldRow + n.
int rowWith(framework::TFrmAncestorExCell& form, const char* column, const QString& text) {
    framework::SheetBinder& b = form.Sheet();
    for (int r = b.FieldRow + 1; r < b.FieldRow + 400; ++r)
        if (b.GetColumnCellText(QString::fromLatin1(column), r).trimmed() == text) return r;
    return 0;
}

// The class and the MachID of the master record of the window a step shows modally.
QString shownVoucher(const std::function<void()>& step) {
    QString shown;
    // The hook runs while the step is still inside its modal call, so the voucher has to be read
    // here, before the window is closed. The MachID is added only when the form has an open,
    // non-empty master; otherwise the class name stands alone.
    core::SetModalShowHook([&](QWidget* w) {
        shown = w->property("windowClass").toString();
        if (auto* a = qobject_cast<framework::AncestorWindow*>(w))
            if (auto* bill = dynamic_cast<framework::TFrmAncestorExCell*>(&a->Form()))
                if (bill->MasterDataSet && bill->MasterDataSet->active() && !bill->MasterDataSet->isEmpty())
                    shown += QLatin1Char(' ') + bill->MasterDataSet->fieldByName(QStringLiteral("MachID")).asString();
        veltrane::testsupport::CloseShown(w);
    });
    step();
    // The hook holds a reference to the local `shown`, so it must be gone before this function
    // returns.
    core::SetModalShowHook(nullptr);
    // Stays empty when the step showed no modal window, which is how a row that opens nothing is
    // checked.
    return shown;
}

}  // namespace

TEST(FundLedgerE2E, LedgerAndSummaryQueriedAndARowOpensItsVoucher) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QPointer<QWidget> window;
    auto* ledger = openChild<TFrmARAPDetail>("actARAPDetail", "TFrmARAPDetail", &window);
    ASSERT_NE(ledger, nullptr);
    // Ticks the date range, so that both dates below take part in the query.
    ledger->Controls.setChecked(QStringLiteral("chk3"), true);
    ledger->Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-11-01"));
    ledger->Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2027-01-31"));
    ledger->Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("示范'劳务"));  // a quote stays in one value
    ledger->btnQryExClick();
    EXPECT_EQ(ledger->ARAPDetail.recordCount(), 0);
    ledger->Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("示范劳务"));
    ledger->btnQryExClick();
    EXPECT_EQ(ledger->ARAPDetail.recordCount(), 3);
    const int deposit = rowWith(*ledger, "N_Quote", QStringLiteral("交投标保证金"));
    ASSERT_EQ(deposit, ledger->Sheet().FieldRow + 1);  // before the accrual and the deposit returned
    // The ledger moves a deposit's payment out of the payment column: 500 paid shows as 500 under
    // N_dze and 0 under N_PayMoney.
    EXPECT_EQ(ledger->Sheet().GetColumnCellText(QStringLiteral("N_dze"), deposit).toDouble(), 500);
    EXPECT_EQ(ledger->Sheet().GetColumnCellText(QStringLiteral("N_PayMoney"), deposit).toDouble(), 0);
    // the total row sums the deposit and accrual columns as it does the receipts and payments
    {
        framework::SheetBinder& b = ledger->Sheet();
        // Sets RecordEndRow, which the lambda below reads at each call; it has to run before the
        // first total is taken.
        b.LocateRecordEnd();
        const auto total = [&](const char* column) {
            return b.CellEx().getCellDouble(b.NameColumn(QString::fromLatin1(column)), b.RecordEndRow, b.ActiveSheet);
        };
        // Three rows add up here: the deposit gives 500 under N_dze, the accrual 800 under N_jte
        // and the returned deposit 500 as a receipt. Payments total 0 because both outgoing
        // amounts stand in their own columns.
        EXPECT_EQ(total("N_dze"), 500.0);
        EXPECT_EQ(total("N_jte"), 800.0);
        EXPECT_EQ(total("N_ReceiptMoney"), 500.0);
        EXPECT_EQ(total("N_PayMoney"), 0.0);
    }
    EXPECT_EQ(shownVoucher([&] { ledger->CellExMouseDClick(3, deposit); }), QStringLiteral("TFrmARAPInvoice 5{DEMO-FV-0215}"));
    // The voucher's id must not linger in the session after its window has closed.
    EXPECT_TRUE(core::GVar().FundBillID.isEmpty());
    delete window.data();

    auto* summary = openChild<TFrmARAPTotal>("actARAPTotal", "TFrmARAPTotal", &window);
    ASSERT_NE(summary, nullptr);
    // The date range goes off and year with month comes on, so the summary is limited to November
    // 2026.
    summary->Controls.setChecked(QStringLiteral("chk3"), false);
    summary->Controls.setChecked(QStringLiteral("ChkNY"), true);
    summary->Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    summary->Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    summary->btnQryExClick();
    QStringList quotes;
    for (int n = 1; n <= summary->CdsMaster.recordCount(); ++n)
        quotes << summary->Sheet().GetColumnCellText(QStringLiteral("N_Quote"), summary->Sheet().FieldRow + n).trimmed();
    // Total rows are records of the result too: two payments, then the month, year and grand
    // totals make five.
    EXPECT_EQ(quotes, (QStringList{QStringLiteral("支付钢材款"), QStringLiteral("支付辅材款"), QStringLiteral("月  结"),
                                   QStringLiteral("年  结"), QStringLiteral("总  计")}));
    // Row 3 is the month total and opens nothing; row 2 is the second payment and opens its
    // voucher.
    EXPECT_EQ(shownVoucher([&] { summary->CellExMouseDClick(3, summary->Sheet().FieldRow + 3); }), QString());
    EXPECT_EQ(shownVoucher([&] { summary->CellExMouseDClick(3, summary->Sheet().FieldRow + 2); }),
              QStringLiteral("TFrmARAPInvoice 2{DEMO-FV-0002}"));
    delete window.data();
    // the voucher list's view answers a client
    EXPECT_EQ(c.number(QStringLiteral("select zc from VIEW_Fina001 where MachID='5{DEMO-FV-0215}'")), 1300);
}

TEST(FundLedgerE2E, ExpenseLedgerListsTheExpenseLines) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QPointer<QWidget> window;
    auto* expenses = openChild<TFrmRepExpenseDetail>("actRepExpenseDetail", "TFrmRepExpenseDetail", &window);
    ASSERT_NE(expenses, nullptr);
    expenses->Controls.setChecked(QStringLiteral("chk3"), false);
    expenses->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("保温"));
    expenses->btnQryExClick();
    ASSERT_EQ(expenses->FinaExpense.recordCount(), 2);
    // Emptied first, so the check below shows that selecting a row does not write the session's
    // ExpenseID.
    core::GVar().ExpenseID.clear();
    // Selecting a sheet row moves the dataset to that row's record, which the machid read next
    // relies on.
    expenses->CellExSelChanged(3, expenses->Sheet().FieldRow + 1);
    EXPECT_EQ(core::FieldText(expenses->FinaExpense, QStringLiteral("machid")), QStringLiteral("{DEMO-FY-0002}"));
    EXPECT_TRUE(core::GVar().ExpenseID.isEmpty());
    delete window.data();
}

TEST(FundLedgerE2E, AccountLedgerPagesAndStatementsThroughTheProcedures) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QPointer<QWidget> window;
    auto* books = openChild<TFrmFinaDetail>("actCWZZ", "TFrmFinaDetail", &window);
    ASSERT_NE(books, nullptr);
    books->Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    books->Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    // Changing the page runs the query, so the year and month boxes are filled beforehand.
    books->tbc1Change(0);
    // the nine accounts with amounts, by number: 002, 002001, 002001001, 002002, 100, 1002, 100201, 6001, 6401
    EXPECT_EQ(books->ARAPDetail.recordCount(), 9);
    EXPECT_EQ(rowWith(*books, "N_CostID", QStringLiteral("100201")), books->Sheet().FieldRow + 7);
    // On the detail page this box carries the account number, although its name suggests a
    // counterparty.
    books->Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("100201"));
    books->tbc1Change(1);
    framework::SheetBinder& b = books->Sheet();
    const int n = books->ARAPDetail.recordCount();
    ASSERT_EQ(n, 3);
    const int ye = b.NameColumn(QStringLiteral("N_YE"));
    double sum = 0;
    for (int r = b.FieldRow + 1; r <= b.FieldRow + n; ++r) {
        // Column 12 is the debit and column 35 the credit. Each balance must equal the one above
        // plus debit minus credit: after 100, a credit of 30 gives 70. The sum starts at 0, so an
        // opening amount counts only through the first row's own cells.
        sum += b.CellEx().getCellDouble(12, r, 0) - b.CellEx().getCellDouble(35, r, 0);
        EXPECT_NEAR(b.CellEx().getCellDouble(ye, r, 0), sum, 0.001) << r;
    }
    const int voucher = rowWith(*books, "N_Quote", QStringLiteral("收工程款"));
    ASSERT_EQ(voucher, b.FieldRow + 2);  // after the opening row
    EXPECT_EQ(shownVoucher([&] { books->CellExMouseDClick(3, voucher); }), QStringLiteral("TFrmFinaInvoice 1{DEMO-PZ-0001}"));
    delete window.data();

    auto* statements = openChild<TFrmRepCWDetail>("actcwbb", "TFrmRepCWDetail", &window);
    ASSERT_NE(statements, nullptr);
    statements->Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    statements->Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    for (int page : {0, 1, 2}) {
        statements->tbc1Change(page);
        // The page number is the procedure's last argument.
        EXPECT_TRUE(statements->LastSql.endsWith(QStringLiteral(", ") + QString::number(page)));
        EXPECT_EQ(statements->CdsMaster.recordCount(), 9) << page;
    }
    // The loop ended on page 2, the income statement, and that matters: the M_KMQMBNLJ cells are
    // filled on that page only. Locating 6401 puts the dataset on the record both comparisons
    // read.
    ASSERT_TRUE(statements->CdsMaster.locate(QStringLiteral("CostID"), QStringLiteral("6401")));
    EXPECT_EQ(statements->Sheet().GetNamedCellText(QStringLiteral("M_KMQM6401")).remove(QLatin1Char(',')).toDouble(),
              statements->CdsMaster.fieldByName(QStringLiteral("YE")).asFloat());
    EXPECT_EQ(statements->Sheet().GetNamedCellText(QStringLiteral("M_KMQMBNLJ6401")).remove(QLatin1Char(',')).toDouble(),
              statements->CdsMaster.fieldByName(QStringLiteral("bnljye")).asFloat());
    delete window.data();
}
