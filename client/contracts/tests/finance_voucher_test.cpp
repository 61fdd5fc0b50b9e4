// The vouchers without a display, over the demo database in process: digit columns of the lines,
// the red reversal (numbered "红字", stored negative, also when re-saved or typed positive), the
// contract mode's contract number, the hand-over to the expenses and the accounting voucher's
// balance, side, numbering, pending voucher, account pick, digit entry and carry-over.
#include "finance_support.h"
#include "finance/finance_rules.h"
#include "voucher/vouchers.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;
using framework::kStateInsert;

namespace {

// Passes the caption, template file, type and the master and detail tables to
// ContractFixture::run, then stores the pending voucher id in the session. Both must happen before
// the window is built and FormCreate runs, because the window picks its data from them.
template <typename T>
std::unique_ptr<T> openVoucher(const framework::AncestorEnvironment& env, const char* caption, const char* file, const char* type,
                               const char* master, const char* detail, const QString& pending = QString()) {
    ContractFixture::run(QString::fromUtf8(caption), QString::fromUtf8(file), QString::fromLatin1(type), QString(),
                         QString::fromLatin1(master), QString::fromLatin1(detail));
    // Written on each call, also when empty, so an id left by an earlier window cannot decide what
    // this one shows.
    env.context.Store().Record().FundBillID = pending;
    auto w = std::make_unique<T>(env);
    w->FormCreate();
    return w;
}

// Works on Fina001 and its lines in Fina0011. The accounting voucher has its own pair, Fina006 and
// Fina0061, so a row count in a test must name the tables of the voucher it opened.
std::unique_ptr<TFrmARAPInvoice> financeVoucher(const framework::AncestorEnvironment& env, const QString& pending = QString()) {
    return openVoucher<TFrmARAPInvoice>(env, "财务收付凭证", "ZJ支付凭证.cll", "1", "Fina001", "Fina0011", pending);
}
std::unique_ptr<TFrmFinaInvoice> accountingVoucher(const framework::AncestorEnvironment& env, const QString& pending = QString()) {
    return openVoucher<TFrmFinaInvoice>(env, "财务记账凭证", "cw记账凭证.cll", "2", "Fina006", "Fina0061", pending);
}

struct VoucherFixture : FinanceFixture {};

TEST(Vouchers, DigitColumnsOfTheShownLines) {
    VoucherFixture fx;
    auto w = financeVoucher(fx.env, QStringLiteral("1{DEMO-FV-0001}"));
    EXPECT_EQ(w->Text("MachID"), QStringLiteral("1{DEMO-FV-0001}"));
    // Joins the eleven payment columns l to v, with "_" for a null field. The expected text has
    // three blanks and eight digits, which is 100000.00, so the leading 1 falls in the fourth
    // column, o.
    QString pay;
    for (int i = 0; i < 11; ++i) {
        const dataset::Field& f = w->ARAPDetail.fieldByName(finance::DigitColumnName(true, i));
        pay += f.isNull() ? QStringLiteral("_") : f.asString();
    }
    EXPECT_EQ(pay, QStringLiteral("___10000000"));
    SheetCells c{*w};
    EXPECT_EQ(c.line("N_o", 1), QStringLiteral("1"));
    // The line is a payment, so the receipt columns a to k stay empty.
    EXPECT_TRUE(c.line("N_a", 1).isEmpty());
}

TEST(Vouchers, RedReversalStoredNegativeAndSavedAgain) {
    VoucherFixture fx;
    auto w = financeVoucher(fx.env, QStringLiteral("3{DEMO-FV-0003}"));
    SheetCells c{*w};
    ASSERT_EQ(c.cell("M_BillNo"), QStringLiteral("NO.003"));
    // Builds the reversal as a new line in insert state with the amount negated. Nothing is stored
    // until BtnApplyClick.
    w->btnColRowClick();
    EXPECT_EQ(c.cell("M_BillNo"), QStringLiteral("红字NO.003"));
    EXPECT_EQ(c.state(1), kStateInsert);
    EXPECT_EQ(c.line("N_ReceiptMoney", 1).toDouble(), -500000);
    w->BtnApplyClick();
    // Read after the save, so it is the red voucher's own id and not that of the voucher it
    // reverses.
    const QString id = w->Text("MachID");
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina001 where MachID='") + id +
                       QStringLiteral("' and IsHZ=1 and BillNO='红字NO.003'")),
              1);
    EXPECT_EQ(fx.text(QStringLiteral("select ReceiptMoney from Fina0011 where MachID='") + id + QLatin1Char('\'')).toDouble(), -500000);
    // a positive amount typed into the red voucher is stored negative; saving again keeps it
    ASSERT_TRUE(c.type("N_ReceiptMoney", 1, QStringLiteral("200")));
    w->BtnApplyClick();
    EXPECT_EQ(fx.text(QStringLiteral("select ReceiptMoney from Fina0011 where MachID='") + id + QLatin1Char('\'')).toDouble(), -200);
    // Still one line: the second save replaces the stored line and does not add another beside it.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0011 where MachID='") + id + QLatin1Char('\'')), 1);
    // back on the reversed voucher: it is not reversed a second time under the same red number
    ASSERT_TRUE(w->ARAPInvoice.locate(QStringLiteral("MachID"), QStringLiteral("3{DEMO-FV-0003}")));
    ASSERT_EQ(c.cell("M_BillNo"), QStringLiteral("NO.003"));
    // Emptied so that the message checked below can only come from this second attempt.
    fx.boxes.shown.clear();
    EXPECT_ANY_THROW(w->btnColRowClick());
    ASSERT_FALSE(fx.boxes.shown.empty());
    EXPECT_EQ(fx.boxes.shown.back().text, QStringLiteral("该单据已经红冲，不能重复红冲！"));
    EXPECT_EQ(c.cell("M_BillNo"), QStringLiteral("NO.003"));
    // Saving after the refusal must not create anything either, so exactly one voucher carries the
    // red number.
    w->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina001 where BillNO='红字NO.003'")), 1);
}

TEST(Vouchers, ContractModeNeedsTheContractAndACounterpartyDefaults) {
    VoucherFixture fx;
    // Uses the same two tables as the finance voucher but type "2", which hides the write-off
    // button and makes the contract number compulsory.
    auto w = openVoucher<TFrmARAPInvoice>(fx.env, "合同收支记账", "ZJ合同收付凭证.cll", "2", "Fina001", "Fina0011");
    EXPECT_FALSE(w->Controls.visible(QStringLiteral("BtnWriteOff")));
    w->BtnInsertClick();
    SheetCells c{*w};
    // The line is complete, which leaves the missing contract number in the header as the reason
    // for the refusal.
    ASSERT_TRUE(c.typeAll(
        {{"N_CostID", QStringLiteral("6001")}, {"N_CostName", QStringLiteral("主营业务收入")}, {"N_ReceiptMoney", QStringLiteral("10")}}));
    const int before = fx.count(QStringLiteral("select count(*) from Fina001"));
    EXPECT_ANY_THROW(w->SaveSheet());
    // The refusal must come before anything is written, so the number of vouchers stays the same.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina001")), before);
    ASSERT_TRUE(c.header("M_ContractNO", QStringLiteral("HT-1")));
    ASSERT_TRUE(c.header("M_ContractID", QStringLiteral("HT-1")));
    // Left blank on purpose: the save fills in the project itself, 本项目 with the id 01001G.
    ASSERT_TRUE(c.header("M_CGComName", QString()));
    w->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina001 where ContractNO='HT-1' and CGComName='本项目' and CGComID='01001G'")),
              1);
}

TEST(Vouchers, HandOverToExpensesOnceAndWriteOffOfTheCounterparty) {
    VoucherFixture fx;
    auto w = financeVoucher(fx.env, QStringLiteral("1{DEMO-FV-0001}"));
    QString seen;
    // Stands in for opening the write-off window and notes the counterparty at that moment. The
    // session holds it only during this call; once the click returns it is empty again.
    w->ShowWriteOff = [&] { seen = fx.session.Record().CGComID; };
    w->BtnWriteOffClick();
    EXPECT_EQ(seen, QStringLiteral("GYS002"));
    EXPECT_TRUE(fx.session.Record().CGComID.isEmpty());
    w->BtnWriteFYClick();
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("已列入费用!"));
    EXPECT_TRUE(fx.financeSql.contains(QStringLiteral(" Exec MoveCWToFY '01','01001G','1{DEMO-FV-0001}'")));
    // Taken before the second hand-over, which may add the question but no success box.
    const std::size_t boxes = fx.boxes.shown.size();
    EXPECT_ANY_THROW(w->BtnWriteFYClick());
    // the question asked again, then the server's refusal as the error
    ASSERT_EQ(fx.boxes.shown.size(), boxes + 1);
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("系统将把该项支出列入费用,如果超出额度则操作会失败，是否继续?"));
    EXPECT_NE(fx.boxes.last().text, QStringLiteral("已列入费用!"));
}

TEST(AccountingVoucher, BalanceSideAndNumbering) {
    VoucherFixture fx;
    auto w = accountingVoucher(fx.env);
    SheetCells c{*w};
    // Lands on the voucher numbered 002, from which the insert below proposes 003.
    w->MoveMaster(3);
    ASSERT_EQ(c.cell("M_BillNo"), QStringLiteral("002"));
    w->BtnInsertClick();
    EXPECT_EQ(c.cell("M_BillNo"), QStringLiteral("003"));
    // The 28th lies past the day 26 used in the VoucherMonth cases, yet the voucher is stored
    // under October: here the calendar month of the date counts.
    ASSERT_TRUE(c.header("M_JSDate", QStringLiteral("2026-10-28")));
    ASSERT_TRUE(c.typeAll(
        {{"N_CostID", QStringLiteral("100201")}, {"N_CostNameEx", QStringLiteral("工商银行")}, {"N_ReceiptMoney", QStringLiteral("100")}}));
    ASSERT_TRUE(c.type("N_CostID", 2, QStringLiteral("6001")));
    ASSERT_TRUE(c.type("N_CostNameEx", 2, QStringLiteral("主营业务收入")));
    // One cent short of the debit of 100, the smallest difference that two decimals can show.
    ASSERT_TRUE(c.type("N_PayMoney", 2, QStringLiteral("99.99")));
    const int before = fx.count(QStringLiteral("select count(*) from Fina006"));
    EXPECT_ANY_THROW(w->SaveSheet());
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("借100贷99.99不平衡，请检查！"));
    // An unbalanced voucher is refused as a whole, without a header row left behind.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina006")), before);
    // The refusal keeps what was typed, so correcting this one amount is enough for the save to
    // pass.
    ASSERT_TRUE(c.type("N_PayMoney", 2, QStringLiteral("100")));
    w->BtnApplyClick();
    const QString id = w->Text("MachID");
    EXPECT_EQ(
        fx.count(QStringLiteral("select count(*) from Fina006 where MachID='") + id + QStringLiteral("' and JSYear=2026 and JSMonth=10")),
        1);
    // The side was never typed; saving derives it from the column that holds the amount, 借 for
    // ReceiptMoney and 贷 for PayMoney.
    EXPECT_EQ(fx.text(QStringLiteral("select Direction from Fina0061 where MachID='") + id + QStringLiteral("' and ReceiptMoney>0")),
              QStringLiteral("借"));
    EXPECT_EQ(fx.text(QStringLiteral("select Direction from Fina0061 where MachID='") + id + QStringLiteral("' and PayMoney>0")),
              QStringLiteral("贷"));
    // the red reversal keeps the next number
    w->btnColRowClick();
    EXPECT_EQ(c.cell("M_BillNo"), QStringLiteral("004"));
    EXPECT_EQ(c.line("N_ReceiptMoney", 1).toDouble(), -100);
    w->BtnApplyClick();
    const QString red = w->Text("MachID");
    // The negated amount stays in its column, so the line remains a debit of -100 and does not
    // become a credit.
    EXPECT_EQ(fx.text(QStringLiteral("select Direction from Fina0061 where MachID='") + red + QStringLiteral("' and ReceiptMoney<0")),
              QStringLiteral("借"));
}

TEST(AccountingVoucher, PendingVoucherAloneAndCarryOverOnce) {
    VoucherFixture fx;
    // A pending id limits the accounting voucher to that one record, and an unknown id leaves it
    // empty.
    auto one = accountingVoucher(fx.env, QStringLiteral("2{DEMO-PZ-0002}"));
    EXPECT_EQ(one->ARAPInvoice.recordCount(), 1);
    auto none = accountingVoucher(fx.env, QStringLiteral("nothing"));
    EXPECT_EQ(none->ARAPInvoice.recordCount(), 0);
    // The finance voucher treats an unknown id differently: it still shows a voucher, here the
    // first one of the demo data.
    auto receipt = financeVoucher(fx.env, QStringLiteral("nothing"));
    EXPECT_EQ(receipt->Text("MachID"), QStringLiteral("1{DEMO-FV-0001}"));
    one->BtnWriteFYClick();
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("已结转!"));
    EXPECT_TRUE(fx.financeSql.contains(QStringLiteral(" Exec CWJZMonth '01','01001G',2026,11,0")));
    // Counted after the first carry-over, so the refused repeat has to leave its lines as they
    // are, neither doubled nor removed.
    const int lines = fx.count(QStringLiteral("select count(*) from Fina0061"));
    EXPECT_ANY_THROW(one->BtnWriteFYClick());
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0061")), lines);
}

TEST(AccountingVoucher, AccountPickAndDigitEntry) {
    VoucherFixture fx;
    auto w = accountingVoucher(fx.env);
    SheetCells c{*w};
    w->BtnInsertClick();
    // Each account is a code, a name and the parent's code, in that order. The pick needs this
    // list to find the parent's name, since the picked entry carries only its code.
    w->Accounts = [] {
        return QVector<QStringList>{{QStringLiteral("1002"), QStringLiteral("银行存款"), QString()},
                                    {QStringLiteral("100201"), QStringLiteral("工商银行"), QStringLiteral("1002")}};
    };
    fx.picks[QStringLiteral("TfrmFinanceLogic")] = {QStringLiteral("100201"), QStringLiteral("工商银行"), QStringLiteral("1002")};
    const int col = c.col("N_CostNameEx");
    // Fills four columns of the line at once. 100201 names 1002 as parent, so the parent pair
    // becomes 1002 and 1002银行存款, and the account pair 100201 and 100201工商银行.
    EXPECT_TRUE(w->AccountPick(col, c.row(1)));
    EXPECT_EQ(c.line("N_ParentCostID", 1), QStringLiteral("1002"));
    EXPECT_EQ(c.line("N_ParentCostName", 1), QStringLiteral("1002银行存款"));
    EXPECT_EQ(c.line("N_CostID", 1), QStringLiteral("100201"));
    EXPECT_EQ(c.line("N_CostNameEx", 1), QStringLiteral("100201工商银行"));
    fx.picks[QStringLiteral("TfrmFinanceLogic")] = {QStringLiteral("1002"), QStringLiteral("银行存款"), QString()};
    EXPECT_TRUE(w->AccountPick(col, c.row(2)));
    EXPECT_EQ(c.line("N_ParentCostName", 2), QStringLiteral("1002银行存款"));
    EXPECT_EQ(c.line("N_CostNameEx", 2), QStringLiteral("1002银行存款"));
    // a digit typed into a digit cell moves the cursor right
    ASSERT_TRUE(c.type("N_f", 1, QStringLiteral("5")));
    // The cursor ends exactly one column to the right, so an amount can be typed digit by digit
    // without moving by hand.
    EXPECT_EQ(w->Sheet().CellEx().currentCol(), c.col("N_f") + 1);
}

}  // namespace
