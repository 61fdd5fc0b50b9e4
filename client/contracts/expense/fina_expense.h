#pragma once
// TFrmFinaExpense "其它费用": a project's other expenses (oper004 / oper0041), and in the same window
// opened by other actions its invoices ("发票信息", FP001 / FP0011) and cheques ("支票信息", the
// tables the cheque template names in its sys_ cells). A bill header with expense lines, each line
// a cost account, an amount and its tax:
// - lines are held against the cost accounts' control amounts when the parameter QTControl is on;
// - the digit columns show the tax when there is one, else the amount;
// - "红冲" copies the shown bill with its quantities negated (the amounts become negative on save);
// - "转入资金单" hands the saved bill over to the fund records as paid (MoveDJToZJ, once).

#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmFinaExpense : public framework::TFrmAncestorExCellMDEx {
public:
    explicit TFrmFinaExpense(const framework::AncestorEnvironment& env);

    ClientDataSet FinaExpense;        // headers
    ClientDataSet FinaExpenseDetail;  // lines of the bill shown (with the digit columns)
    ClientDataSet tmpDs;              // lines copied for a red reversal
    QString RecordType;               // "费用", "发票" or "支票"
    QString MasterTable, DetailTable;
    bool Creating = false;

    // Whether the control-amount check is on (the system parameter QTControl; tests replace it).
    std::function<bool()> ControlOn;

    void FormCreate() override;
    void FinaExpenseAfterScroll();
    void FinaExpenseBeforePost(ClientDataSet& ds);
    void FinaExpenseDetailBeforePost(ClientDataSet& ds);
    static void FinaExpenseDetailCalcFields(ClientDataSet& ds);
    void CellExChangeCell(int col, int row) override;
    void btnColRowClick() override;
    void BtnWriteZJClick();
    bool HasBill() const;
    QString Text(const char* field) const;

    // The statements of the control check and its refusal (empty when the line fits).
    static QString PaidSql(const QString& com, const QString& proj, const QString& costId, const QString& pkid);
    static QString LimitSql(const QString& com, const QString& proj, const QString& costId);
    static QString ControlRefusal(const QString& name, double amount, double paid, double limit);

private:
    void CheckControlAmount(ClientDataSet& ds);
};

}  // namespace veltrane::contracts
