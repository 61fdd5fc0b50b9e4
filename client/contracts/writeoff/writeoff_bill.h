#pragma once
// TFrmWriteOffBill "单据核销": the lines of the payable business bills of a company, project,
// counterparty and date range, each with its amount due and the sum of its write-offs; a ticked
// or typed payment of a line is saved as a new write-off record (Fina0012: MachID = the line's
// PKID, CredenceType = its kind), and the confirmation locks the chosen records.

#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::contracts {

using dataset::ClientDataSet;

// The query of the write-off lines (the eleven kinds of bill lines joined with the sum of their
// write-offs). Dates are compared by day, both ends included.
struct WriteOffQuery {
    QString comId, cgComId, cgComName, projId;
    bool range = true;
    QString begin, end;
    bool byDate = false;
    int written = 0;  // 1 "已核销", 2 "未核销", 0 all
};
QString WriteOffSql(const WriteOffQuery& q);

class TFrmWriteOffBill : public framework::TFrmAncestorExCellMD {
public:
    explicit TFrmWriteOffBill(const framework::AncestorEnvironment& env);

    ClientDataSet ARAPBillExec;  // write-off records (the save dataset)
    ClientDataSet OperBill;      // the lines shown
    QString CounterpartyFilter;  // handed over by a voucher
    QString LastSql;

    void FormCreate() override;
    void btnQryExClick();
    WriteOffQuery Query() const;
    void CellExChangeCell(int col, int row) override;
    void CellExCheckCellChanged(int col, int row);
    void BtnApplyClick() override;
    void ARAPBillExecBeforePost(ClientDataSet& ds);
    // "查看明细" (and a double-click): the business bill of the row's line through the bill router.
    void CellExMouseDClick(int col, int row);
    // After the framework's pick handling: the counterparty ("CGComName") and contract ("N_ContractNO") picks.
    void CellExButtonCellClicked(int col, int row);
    void ToolBtnQueryClick();
    void ToolBtnUnAppluClick();
    int PayColumn() const;
    int TotalColumn() const;
    int ConfirmColumn() const;

private:
    double cellNumber(int col, int row) const;
    QString cellText(const char* name, int row) const;
    // Applies the pending records; false (and "-----保存失败-------！") when the server refused one.
    bool applyRecords();
    std::int64_t stamp_ = 0;
};

}  // namespace veltrane::contracts
