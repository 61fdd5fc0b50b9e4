#pragma once
// TFrmFinaChgTotal "变更汇总": the company's change records (FinaChg) per counterparty and
// contract as record rows, with a query panel, one document number for all new records of a save,
// the counterparty and contract picks in their cells, and the check step by which an auditor ticks
// the confirmed records and so locks them ("校核数据", "确认校核").

#include "veltrane/framework/ancestors/cell_forms.h"

#include <QDate>

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmFinaChgTotal : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmFinaChgTotal(const framework::AncestorEnvironment& env);

    ClientDataSet FinaChg;  // "DSP_FinaChg" on GclService
    // The number of the records of the current save ("NO." + the server's next number).
    QString PreparedBillNo;

    void FormCreate() override;
    void btnQryExClick() override;
    void BtnApplyClick() override;
    void CellExChangeCell(int col, int row) override;
    void CellExButtonCellClicked(int col, int row);
    void FinaChgBeforePost(ClientDataSet& ds);
    void ToolBtnQueryClick();    // "校核数据"
    void ToolBtnUnAppluClick();  // "确认校核"

    // The query text of the panel's inputs; refuses an invalid date with "日期不正确,请检查!".
    QString QuerySql();
    // The check column (right of "Notes"; 0 when the template has none).
    int CheckColumn() const;
};

}  // namespace veltrane::contracts
