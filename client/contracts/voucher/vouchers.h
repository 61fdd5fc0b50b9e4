#pragma once
// The vouchers, one master/detail sheet each:
// - TFrmARAPInvoice "收付凭证": receipts and payments of the project (Fina001 / Fina0011), in the
//   finance mode ("财务收付凭证", record type "1": write-off and hand-over to the expenses) or the
//   contract mode ("合同收支记账": every voucher names a contract);
// - TFrmFinaInvoice "记账凭证": the double entry (Fina006 / Fina0061): balanced debit and credit,
//   numbers counted on from the shown voucher, the account pick into two column pairs and the
//   month-end carry-over.
// VoucherBill holds what they share: the datasets with the digit columns, the voucher shown, the
// red reversal, the digit entry and the commands.

#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

namespace veltrane::contracts {

using dataset::ClientDataSet;

class VoucherBill : public framework::TFrmAncestorExCellMDEx {
public:
    VoucherBill(const framework::AncestorEnvironment& env, bool accounting);

    ClientDataSet ARAPInvoice;  // headers
    ClientDataSet ARAPDetail;   // lines of the voucher shown (with the digit columns)
    ClientDataSet tmpDS;        // lines copied for a red reversal
    const bool Accounting;      // the accounting voucher
    QString RecordType;         // the run descriptor's TheType
    QString MasterTable, DetailTable;
    bool Creating = false;

    // Opens the write-off window modally (tests replace it).
    std::function<void()> ShowWriteOff;

    void FormCreate() override;
    // A new voucher: the ancestor's insert; the 凭证号 (CredenceNO, not a header cell) of the voucher
    // shown before is never carried into it.
    void BtnInsertClick() override;
    virtual QString OpenCondition() const;
    // The voucher the opening is to show: the one the window that opened this one handed it (MachID
    // of its run descriptor), else the session's pending id, which the document router sets.
    QString BillToShow() const { return billToShow_; }
    virtual QString LinesCondition(const QString& mach, const QString& com) const;
    void ARAPInvoiceAfterScroll();
    virtual void ARAPInvoiceBeforePost(ClientDataSet& ds) = 0;
    virtual void ARAPDetailBeforePost(ClientDataSet& ds) = 0;
    static void ARAPDetailCalcFields(ClientDataSet& ds);
    // The calculated digit columns a..v the calculation above fills.
    static void AddDigitFields(ClientDataSet& ds);
    void CellExChangeCell(int col, int row) override;
    // The receipt and payment voucher: a code typed into "N_CostID" brings its account's name into
    // "N_CostName" (an unknown code leaves the name as it is).
    void FillAccountName(int col, int row);
    // The account list of the company and project (Fina002); tests replace it.
    std::function<QVector<QStringList>()> Accounts;  // CostID, CostName, ParentID
    void btnColRowClick() override;
    // After the framework's handler of a button cell.
    virtual void ButtonCellClicked(int col, int row) {}
    // "单据核销": the write-off window for the voucher's counterparty.
    void BtnWriteOffClick();
    bool HasVoucher() const;
    QString Text(const char* field) const;

protected:
    // Red reversal: the shown lines negated as new lines; `number` is the new voucher's number.
    void Reverse(const QString* number);
    void RequireText(ClientDataSet& ds, const char* field, const QString& label);
    // The header's first steps before posting: cells, company and project, kind 0, operator, date,
    // stamp, key.
    void HeaderSteps(ClientDataSet& ds);
    // No counterparty: "本项目" with the project id.
    void DefaultCounterparty(ClientDataSet& ds);
    // A line takes the header's key, company and project, a key of its own and kind 0.
    void LineFromHeader(ClientDataSet& ds);
    // A red voucher's amounts are stored negative.
    void RedAmounts(ClientDataSet& ds);
    // The keys typed into a digit cell end its edit and move right ("." stays when `keepDot`).
    bool keepDot = false;

private:
    QString billToShow_;  // taken when the window is made (FormCreate)
};

class TFrmARAPInvoice : public VoucherBill {
public:
    explicit TFrmARAPInvoice(const framework::AncestorEnvironment& env);
    bool ContractMode() const;
    void ARAPInvoiceBeforePost(ClientDataSet& ds) override;
    void ARAPDetailBeforePost(ClientDataSet& ds) override;
    void btnColRowClick() override;
    // "转入费用单".
    void BtnWriteFYClick();

private:
    bool contractMode_ = false;
};

class TFrmFinaInvoice : public VoucherBill {
public:
    explicit TFrmFinaInvoice(const framework::AncestorEnvironment& env);
    QString OpenCondition() const override;
    QString LinesCondition(const QString& mach, const QString& com) const override;
    void ARAPInvoiceBeforePost(ClientDataSet& ds) override;
    void ARAPDetailBeforePost(ClientDataSet& ds) override;
    void CheckBeforeSave() override;
    void NewBillNo() override;
    void btnColRowClick() override;
    // "月末结转".
    void BtnWriteFYClick();
    // The account pick of a button cell (N_CostNameEx, the cell noted "BankName"); true when handled.
    bool AccountPick(int col, int row);
    void ButtonCellClicked(int col, int row) override { AccountPick(col, row); }
};

}  // namespace veltrane::contracts
