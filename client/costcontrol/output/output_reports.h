#pragma once
// TFrmRepProjSGCZ "施工产值报表": six company-level output value reports, one a tab (tab 0 is a
// blank spacer), read in one CostService.GetDataList call (GetComSCRep and the company row). The
// report actions re-target an open window by its tab bar "TBCList".

#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>
#include <utility>
#include <vector>

namespace veltrane::costcontrol {

struct OutputTab {
    const char* caption;
    const char* templateFile;
};
// The tabs 1..6 (index 0 of the list is tab 1).
const std::vector<OutputTab>& OutputTabs();

class TFrmRepProjSGCZ : public framework::TFrmAncestorExCellRep {
public:
    explicit TFrmRepProjSGCZ(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CdsCom;  // the company row (base001)
    QString TheType;
    int TabIndex = 1;
    QString OwnComID;
    std::vector<std::pair<QString, QString>> LastItems;
    std::vector<int> TotalRowsShown;
    // The batched read (CostService.GetDataList through the context's server): provider and text
    // of each item, a packet each.
    std::function<std::vector<QByteArray>(const std::vector<std::pair<QString, QString>>& items)> GetDataList;

    void FormCreate() override;
    void btnQryExClick() override;
    void TBCListChange(int tab);
    void BtnClearQryInfoClick() override;
    void EdtMonthChange();
    void RefreshData() {}
};

}  // namespace veltrane::costcontrol
