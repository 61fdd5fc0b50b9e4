#pragma once
// The fund ledgers, read-only reports of the company's finance records:
// - TFrmARAPDetail "收付明细": every line of the receipt and payment vouchers (OperType 0), a
//   deposit line's payment under dze and an accrual's under jte; the confirmation tick column;
// - TFrmARAPTotal "收付统计": the same lines (every record kind) followed by month totals "月  结",
//   year totals "年  结" (month 13) and the grand total "总  计" (9999/99), marked red;
// - TFrmRepExpenseDetail "其它费用台帐": every line of the other-expense bills.
// A row opens its voucher or its expense bill, handing the window it opens the row's MachID. The
// query texts are built by the functions below: texts through QuotedStr, year and month as
// numbers.

#include "settle/settle_reports.h"

#include <functional>

namespace veltrane::contracts {

namespace fundledger {

// The query boxes of the three windows.
struct FundQuery {
    QString comId, projId, cgComName;
    QString material;  // EdtMaterialName: account or expense name
    QString type;      // EdtType: summary text (ledgers) or account code (expense ledger)
    bool yearMonth = false;
    QString year, month;
    bool range = false;
    QString begin, end;
    bool byDate = true;  // chkIndex of the expense ledger
};

// A year or month box as the number the SQL gets: its whole number, 0 when it holds none.
int BoxNumber(const QString& box);
// The ledger's text; a ticked range needs two valid dates ("日期不正确,请检查!").
QString ArapDetailSql(const FundQuery& q);
// The summary's text: lines, month, year and grand totals in one union (dates not checked).
QString ArapTotalSql(const FundQuery& q);
// The expense ledger's text; a ticked range needs two valid dates.
QString ExpenseDetailSql(const FundQuery& q);

// Where a line's payment shows: a deposit ("保证金") under dze, an accrual ("计提", "其它") under
// jte, any other kind under PayMoney.
struct PaymentColumns {
    double pay = 0, dze = 0, jte = 0;
};
PaymentColumns SplitPayment(const QString& jsType, double payMoney, bool keepPay);

// The row labels the summary marks red in sheet column 11.
QStringList TotalLabels();

// Opens the voucher of a sheet row of a report through the action, handing the voucher window the
// row's MachID; false (nothing opened) for a row without a record.
bool OpenRowVoucher(SettlementReport& report, int row, const QString& action);
// "校核数据": shows or hides the tick column right of the cell named "Notes" (enabling
// "确认校核" while shown) and ticks it from the header row down to the last of `records` rows.
void ToggleTickColumn(SettlementReport& report, int records);
// The buttons "校核数据" (runs `query`) and "确认校核" (the framework's discard of pending changes:
// nothing is saved here, disabled until the tick column shows).
void AddTickButtons(SettlementReport& report, std::function<void()> query);
// A field of the current record as a number (0 when absent or NULL); its text is core::FieldText.
double FieldNumber(const ClientDataSet& ds, const QString& name);

}  // namespace fundledger

// What the three share: the query boxes, the row number and payment columns of their dataset and
// the opening of a row's document.
class FundLedger : public SettlementReport {
public:
    FundLedger(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile);
    fundledger::FundQuery Query() const;
    bool OpenRowVoucher(int row, const QString& action) { return fundledger::OpenRowVoucher(*this, row, action); }

protected:
    // RecNO/RecNo, dze and jte, calculated from the record (kind field: zjJSType or JSType).
    void AddRowFields(ClientDataSet& ds, const QString& recNoName, const QString& kindField);
};

class TFrmARAPDetail : public FundLedger {
public:
    explicit TFrmARAPDetail(const framework::AncestorEnvironment& env);
    ClientDataSet ARAPDetail;  // "DSP_ARAPDetail"
    QString QuerySql() const override;
    void btnQryExClick() override;
    void CellExMouseDClick(int col, int row) override { OpenRowVoucher(row, QStringLiteral("actARAPInvoice")); }
    void BtnLookDetailClick() { OpenRowVoucher(Sheet().CellEx().currentRow(), QStringLiteral("actARAPInvoice")); }
    void btnCLPickClick() override {}
    void BtnClearQryInfoClick() override;
    void ToolBtnQueryClick() { fundledger::ToggleTickColumn(*this, ARAPDetail.active() ? ARAPDetail.recordCount() : 0); }
    // The payment of a deposit or accrual line shows 0 (it stands under dze or jte).
    void ShowMovedPayments();
};

class TFrmARAPTotal : public FundLedger {
public:
    explicit TFrmARAPTotal(const framework::AncestorEnvironment& env);
    QString QuerySql() const override;
    void AfterQuery() override;
    void CellExMouseDClick(int col, int row) override { OpenRowVoucher(row, QStringLiteral("actARAPInvoice")); }
    void BtnLookDetailClick() { OpenRowVoucher(Sheet().CellEx().currentRow(), QStringLiteral("actARAPInvoice")); }
};

class TFrmRepExpenseDetail : public FundLedger {
public:
    explicit TFrmRepExpenseDetail(const framework::AncestorEnvironment& env);
    ClientDataSet FinaExpense;  // "DSP_FinaExpenseList"
    QString QuerySql() const override;
    void btnQryExClick() override;
    void CellExSelChanged(int col, int row) override;
    void CellExMouseDClick(int col, int row) override;
    void BtnEditClick() override {}  // "查看(&E)" does nothing here
};

}  // namespace veltrane::contracts
