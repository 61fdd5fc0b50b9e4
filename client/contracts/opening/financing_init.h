#pragma once
// TFrmFinancingInit "资金初始化": the opening balances of the project per counterparty (ARAP001):
// receivable, payable, received, paid and balance at the date the system is taken into use.
// AR or AP entered with both above 0 gives Balance = AR - AP; a bank's balance is typed.

#include "veltrane/framework/ancestors/grid_forms.h"

namespace veltrane::contracts {

class TFrmFinancingInit : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmFinancingInit(const framework::AncestorEnvironment& env);
    void FormCreate() override;
    void BtnInsertClick() override;
    void btnPickClick();
    void CdsBeforePost(dataset::ClientDataSet& ds) override;
    void CdsMasterARAPValidate();
    void DBGEHMasterDblClick() override {}
};

}  // namespace veltrane::contracts
