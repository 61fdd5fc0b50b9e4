#pragma once
// TFrmContractStockInfo "材料采购合同": a material purchase contract and its material lines on one
// sheet, saved with the ancestor's one SaveMasterDetail call. Under control mode (IsAZ) lines are
// held to the control materials (only those approved at the second level) and their control
// quantities; the additional quantity of a line (OtherExp) is folded into the contracted quantity
// once approved (IsAudi1); after each save the control quantities of the project's material plan
// follow the contracted quantities.

#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmContractStockInfo : public framework::TFrmAncestorExCellMDEx {
public:
    explicit TFrmContractStockInfo(const framework::AncestorEnvironment& env);
    ~TFrmContractStockInfo() override;

    ClientDataSet ContractInfo;    // "DSP_ContractInfoMaster" on RODSOper
    ClientDataSet ContractDetail;  // "DSP_ContractDetail" on RODSOper

    void FormCreate() override;
    void FormDestroy() override;
    void ContractInfoAfterScroll();
    void DataSetBeforeEdit(ClientDataSet&) override {}
    void CellExChangeCell(int col, int row) override;
    void AfterPickMaterial(int& row) override;
    void AfterSave() override;
    void BtnApplyClick() override;
    // The additional-quantity columns editable, the approval column with the audit right.
    void UnlockExtraColumns();
    // The plan update after a save.
    QString PlanUpdateSql() const;
    // The control-material picker: second-level approved materials, second query.
    void PreparePicker(bool on);

protected:
    void ContractInfoBeforePost(ClientDataSet& ds);
    void ContractDetailBeforePost(ClientDataSet& ds);
};

}  // namespace veltrane::contracts
