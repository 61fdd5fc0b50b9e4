#pragma once
// The Qt side of the hire windows: registers TFrmMaterialTenancy, TFrmMaterialReturnTenancy,
// TFrmMaterialMonthTenancy, TFrmMaterialTX, TfrmFacilityInfo (also the equipment pick),
// TFrmFacilityTenancy, TFrmFacilityReturnTenancy and TFrmFacilityStock in the window registry.

namespace veltrane::materials {

void RegisterHireWindows();

}  // namespace veltrane::materials
