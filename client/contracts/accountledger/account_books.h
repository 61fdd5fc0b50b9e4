#pragma once
// The books by account, computed by the server's procedures:
// - TFrmFinaDetail "财务总账明细": the general ledger (QryKMMX page 0, a row per account) and the
//   detail ledger (page 1: an opening row and the lines), whose balance column N_YE chains each
//   row to the one above in a sheet formula; a row opens its voucher;
// - TFrmRepCWDetail "财务报表": KMHZTJ's amounts per account listed (the account summary) or
//   spread over the named cells of the balance sheet and the income statement.
// The procedure calls are built by the functions below: texts through QuotedStr, year, month and
// page as numbers.

#include "fundledgers/fund_ledgers.h"

namespace veltrane::contracts {

namespace books {

struct BookQuery {
    QString comId, projId;
    QString year, month;  // the boxes; sent as whole numbers
    bool range = false;
    QString begin, end;
    QString code, name, summary;  // account code and name, summary text (the ledger only)
    int page = 0;
};

// "exec QryKMMX ..."; a ticked range needs two valid dates ("日期不正确,请检查!").
QString LedgerSql(const BookQuery& q);
// "exec KMHZTJ ...".
QString StatementSql(const BookQuery& q);

// The balance formula of a record row: the balance of the row above plus the row's debit (column
// L) less its credit (column AI).
QString BalanceFormula(int row);

// The named cells a statement row fills: M_KMQC + code (opening), M_KMQM + code (closing) and,
// with the year-to-date amount, M_KMQMBNLJ + code.
struct NamedValue {
    QString name;
    double value = 0;
};
QVector<NamedValue> StatementCells(const QString& costId, double qcje, double ye, double bnljye, bool yearToDate);

}  // namespace books

// The query boxes both windows pass.
class BookReport : public SettlementReport {
public:
    BookReport(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile, const QStringList& tabs,
               const QStringList& templates);
    const QStringList Templates;
    books::BookQuery Query() const;
    // Binds the page's template again and runs the query.
    void tbc1Change(int tab) override;
    // The account pick (TfrmFinanceLogic): code and name into the boxes.
    void PickAccount();
};

class TFrmFinaDetail : public BookReport {
public:
    explicit TFrmFinaDetail(const framework::AncestorEnvironment& env);
    ClientDataSet ARAPDetail;  // "DSP_ARAPDetail"
    void FormCreate() override;
    QString QuerySql() const override;
    void btnQryExClick() override;
    void btnCGComClick() override { PickAccount(); }
    void BtnClearQryInfoClick() override;
    // The balance formulas of the record rows (none without the column N_YE).
    void WriteBalanceFormulas();
    // A double click opens the row's accounting voucher, "查看明细" the receipt and payment voucher.
    void CellExMouseDClick(int col, int row) override { fundledger::OpenRowVoucher(*this, row, QStringLiteral("actCWPZ")); }
    void BtnLookDetailClick() { fundledger::OpenRowVoucher(*this, Sheet().CellEx().currentRow(), QStringLiteral("actARAPInvoice")); }
    void ToolBtnQueryClick() { fundledger::ToggleTickColumn(*this, ARAPDetail.active() ? ARAPDetail.recordCount() : 0); }
};

class TFrmRepCWDetail : public BookReport {
public:
    explicit TFrmRepCWDetail(const framework::AncestorEnvironment& env);
    QString QuerySql() const override;
    void btnQryExClick() override;
    void btnCLPickClick() override { PickAccount(); }
};

}  // namespace veltrane::contracts
