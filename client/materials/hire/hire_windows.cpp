// The hire windows in the window registry: sheet windows around the bills' rules, the register as
// an ancestor window (its master dataset's current row is what a pick reads).
#include "veltrane/materials/hire_windows.h"

#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/materials/equipment_bills.h"
#include "veltrane/materials/hire_bills.h"

namespace veltrane::materials {

namespace {
template <typename T>
void sheet(const char* cls) {
    core::RegisterWindowClass(QString::fromLatin1(cls),
                              [](QWidget* parent) { return new framework::SheetFormWindow(std::make_unique<T>(), parent); });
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
    core::RegisterWindowClass(QStringLiteral("TfrmFacilityInfo"),
                              [](QWidget* parent) { return new framework::AncestorWindow(std::make_unique<TfrmFacilityInfo>(), parent); });
}

}  // namespace veltrane::materials
