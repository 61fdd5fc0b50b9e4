#pragma once
// TFrmSysSerial "系统编号": the numbering sequences of Sys006. A new or renamed sequence whose name
// another has is refused ("定义的编号序列重复,请检查!"); an empty increment becomes 1, an empty
// length 3. The server counts on from these rows (GetID, GetIDEx).

#include "veltrane/framework/ancestors/grid_forms.h"

namespace veltrane::admin {

class TFrmSysSerial : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmSysSerial(const framework::AncestorEnvironment& env);

    void FormCreate() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void SysSerialBeforePost(dataset::ClientDataSet& ds);
};

}  // namespace veltrane::admin
