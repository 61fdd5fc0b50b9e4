// Every rules class of the module is made over the environment it is given: it holds that
// environment's session and server, also when no running client is installed to fall back to.
#include "materials_support.h"
#include "veltrane/materials/bill_lists.h"
#include "veltrane/materials/equipment_bills.h"
#include "veltrane/materials/hire_bills.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/materials/lift_windows.h"
#include "veltrane/materials/material_info.h"
#include "veltrane/materials/material_plan.h"
#include "veltrane/materials/material_total.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/res_input.h"
#include "veltrane/materials/stock_bills.h"
#include "veltrane/materials/stock_records.h"
#include "veltrane/materials/stock_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

using Make = std::function<std::unique_ptr<framework::TFrmAncestor>(const framework::AncestorEnvironment&)>;

template <typename T, typename... Args>
Make made(Args... args) {
    return [args...](const framework::AncestorEnvironment& env) -> std::unique_ptr<framework::TFrmAncestor> {
        return std::make_unique<T>(env, args...);
    };
}

}  // namespace

TEST(MaterialsContext, EveryRulesClassHoldsTheEnvironmentItIsGiven) {
    MaterialsFixture fx;
    framework::RunningClient::Remove();  // nothing to fall back to
    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    framework::test::AncestorFixture::fillSession(session);
    framework::test::ServerDouble server(fx.server);
    framework::AncestorEnvironment env = fx.env;
    env.context.SetSession(&sessions);
    env.context.SetServer(&server);
    const std::vector<std::pair<const char*, Make>> classes = {
        {"TFrmMaterialInfo", made<TFrmMaterialInfo>()},
        {"TFrmResInput", made<TFrmResInput>()},
        {"TFrmMaterialPlan", made<TFrmMaterialPlan>()},
        {"TFrmMaterialTotal", made<TFrmMaterialTotal>()},
        {"TFrmStockRequestEx", made<TFrmStockRequestEx>()},
        {"TFrmStockRequest", made<TFrmStockRequest>()},
        {"TFrmPlanList", made<TFrmPlanList>()},
        {"TFrmStockRequestList", made<TFrmStockRequestList>()},
        {"TFrmQryMaterialDetail", made<TFrmQryMaterialDetail>()},
        {"TFrmStockInInfo", made<TFrmStockInInfo>()},
        {"TFrmMaterialOut", made<TFrmMaterialOut>()},
        {"TFrmMaterialMove", made<TFrmMaterialMove>()},
        {"TFrmStockInOut", made<TFrmStockInOut>()},
        {"TFrmMaterialCheck", made<TFrmMaterialCheck>()},
        {"TFrmRepStoreDetail", made<TFrmRepStoreDetail>()},
        {"TFrmStoreRoomInfo", made<TFrmStoreRoomInfo>()},
        {"TFrmARAPPlan", made<TFrmARAPPlan>()},
        {"TFrmARAPPlanEx", made<TFrmARAPPlanEx>()},
        {"TFrmWBInfoSingle", made<TFrmWBInfoSingle>()},
        {"TFrmProjGCFBHT", made<TFrmProjGCFBHT>()},
        {"TFrmWBPersonSet", made<TFrmWBPersonSet>()},
        {"TFrmMaterialTenancy", made<TFrmMaterialTenancy>()},
        {"TFrmMaterialReturnTenancy", made<TFrmMaterialReturnTenancy>()},
        {"TFrmMaterialMonthTenancy", made<TFrmMaterialMonthTenancy>()},
        {"TFrmMaterialTX", made<TFrmMaterialTX>()},
        {"TFrmFacilityTenancy", made<TFrmFacilityTenancy>()},
        {"TFrmFacilityReturnTenancy", made<TFrmFacilityReturnTenancy>()},
        {"TFrmFacilityStock", made<TFrmFacilityStock>()},
        {"TfrmFacilityInfo", made<TfrmFacilityInfo>()},
        {"TFrmRepMaterialInOutDetail", made<TFrmRepMaterialInOutDetail>(true)},
        {"TFrmRepMaterialSFC", made<TFrmRepMaterialSFC>(false)},
        {"TFrmRepMaterialSFCEx", made<TFrmRepMaterialSFC>(true)},
        {"TFrmRepFacilityTenancyDetail", made<TFrmRepFacilityTenancyDetail>()},
        {"TFrmRepFacilitySingle", made<TFrmRepFacilitySingle>()},
        {"TFrmRepMaterialMonth", made<TFrmRepMaterialMonth>(false)},
        {"TFrmRepMaterialMonthEx", made<TFrmRepMaterialMonth>(true)},
        {"TFrmRepMonthclbEx", made<TFrmRepMonthclbEx>()},
        {"TFrmRepMonthclb", made<TFrmRepMonthclb>()},
        {"TFrmMaterialList", made<TFrmMaterialList>()},
        {"TFrmFacilityTenancyList", made<TFrmFacilityTenancyList>()},
    };
    for (const auto& [name, make] : classes) {
        SCOPED_TRACE(name);
        std::unique_ptr<framework::TFrmAncestor> form;
        ASSERT_NO_THROW(form = make(env));
        EXPECT_EQ(&form->Ctx().Server(), static_cast<const framework::ServerFacade*>(&server));
        EXPECT_EQ(&form->Session(), &session);
    }
}
