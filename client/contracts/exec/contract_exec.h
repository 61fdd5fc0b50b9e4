#pragma once
// TFrmContractExec "合同执行": for one contract, the bill lines booked against it (material
// receipts, labour bills, turnover-material hire, equipment hire or other expenses, by the
// contract's type), matched by the contract number the bills carry. A view: no editing buttons,
// no cell events.

#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmContractExec : public framework::TFrmAncestorExCellMD {
public:
    explicit TFrmContractExec(const framework::AncestorEnvironment& env);

    ClientDataSet ContractInfo;  // "DSP_QryContractInfo" on RODSC, 10 records a packet
    ClientDataSet ReportInfo;    // "DSP_FactCost" on RODSRep: the bill lines

    void FormCreate() override;
    void dsContractInfoAfterScroll();
    void BtnApplyClick() override {}
    bool FormCloseQuery() override { return true; }

    // The line query of a contract type ("" when the type has none), without the number condition.
    static QString LineQuery(const QString& contractType);
    // The whole text for a contract.
    static QString LinesSql(const QString& contractType, const QString& contractNo);
};

}  // namespace veltrane::contracts
