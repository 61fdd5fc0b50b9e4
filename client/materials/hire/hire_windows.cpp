// The hire windows in the window registry: sheet windows around the bills' rules, the register as
// an ancestor window (its master dataset's current row is what a pick reads).
#include "veltrane/materials/hire_windows.h"

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/materials/equipment_bills.h"
#include "veltrane/materials/hire_bills.h"

namespace veltrane::materials {

namespace {
template <typename T>
void sheet(const char* cls) {
    framework::RegisterWindowClass(cls, framework::NewRulesWindow<framework::SheetFormWindow, T>);
}
}  // namespace

void RegisterHireWindows() {
    sheet<TFrmMaterialTenancy>("TFrmMaterialTenancy");
    sheet<TFrmMaterialReturnTenancy>("TFrmMaterialReturnTenancy");
    sheet<TFrmMaterialMonthTenancy>("TFrmMaterialMonthTenancy");
    sheet<TFrmMaterialTX>("TFrmMaterialTX");
    sheet<TFrmFacilityTenancy>("TFrmFacilityTenancy");
    sheet<TFrmFacilityReturnTenancy>("TFrmFacilityReturnTenancy");
    sheet<TFrmFacilityStock>("TFrmFacilityStock");
    framework::RegisterWindowClass("TfrmFacilityInfo", framework::NewRulesWindow<framework::AncestorWindow, TfrmFacilityInfo>);
}

}  // namespace veltrane::materials
