#pragma once
// TFrmContractInfoSingle: contract-like documents without lines (project management contracts,
// cost plans and their changes, construction plans), one Doc001 record per single sheet. The
// pending contract of the list widens the opening condition, so a document opened from the list
// is shown even outside the project filter.

#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmContractInfoSingle : public framework::TFrmAncestorExCellSingle {
public:
    explicit TFrmContractInfoSingle(const framework::AncestorEnvironment& env);

    ClientDataSet ContractInfo;  // "DSP_ContractInfoMaster" on RODSOper, 10 records a packet
    QString TheType, Val3;

    void FormCreate() override;
    void AfterSave() override;

protected:
    void ContractInfoBeforePost(ClientDataSet& ds);
};

}  // namespace veltrane::contracts
