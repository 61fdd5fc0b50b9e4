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

#include "environment_holders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

// Runs one shared check over a table of form makers, so a rules class is covered by a row here and
// not by a test of its own. The test first removes the running client, then builds a session store
// and a server double as locals and puts their addresses into a copy of the fixture's environment.
// The table pairs a label with a maker for each form, and the closing call receives that
// environment, the two expected objects and the table. The environment keeps plain pointers to the
// locals, so they have to be declared before it and live until the check returns.
TEST(MaterialsContext, EveryRulesClassHoldsTheEnvironmentItIsGiven) {
    MaterialsFixture fx;
    framework::RunningClient::Remove();  // nothing to fall back to
    core::SessionStore sessions;
    // A reference into the store, not a copy: the values filled in next land in the same record
    // that the environment reaches through the store's address.
    core::TGVar& session = sessions.Record();
    framework::test::AncestorFixture::fillSession(session);
    // Built over the fixture's server but an object in its own right, so its address tells it
    // apart from the one it was given.
    framework::test::ServerDouble server(fx.server);
    // Taken by value, so the rest of the fixture's settings come along and only the session and
    // server are replaced below.
    framework::AncestorEnvironment env = fx.env;
    env.context.SetSession(&sessions);
    env.context.SetServer(&server);
    // The label is typed by hand and not derived from the template argument, so a new row needs
    // both to agree. An argument to MadeOver picks a variant of a class: TFrmRepMaterialSFC
    // appears with false under its own name and with true as TFrmRepMaterialSFCEx, and
    // TFrmRepMaterialMonth is paired in the same way. A class without a row here is not checked.
    const std::vector<std::pair<const char*, framework::test::MakeForm>> classes = {
        {"TFrmMaterialInfo", framework::test::MadeOver<TFrmMaterialInfo>()},
        {"TFrmResInput", framework::test::MadeOver<TFrmResInput>()},
        {"TFrmMaterialPlan", framework::test::MadeOver<TFrmMaterialPlan>()},
        {"TFrmMaterialTotal", framework::test::MadeOver<TFrmMaterialTotal>()},
        {"TFrmStockRequestEx", framework::test::MadeOver<TFrmStockRequestEx>()},
        {"TFrmStockRequest", framework::test::MadeOver<TFrmStockRequest>()},
        {"TFrmPlanList", framework::test::MadeOver<TFrmPlanList>()},
        {"TFrmStockRequestList", framework::test::MadeOver<TFrmStockRequestList>()},
        {"TFrmQryMaterialDetail", framework::test::MadeOver<TFrmQryMaterialDetail>()},
        {"TFrmStockInInfo", framework::test::MadeOver<TFrmStockInInfo>()},
        {"TFrmMaterialOut", framework::test::MadeOver<TFrmMaterialOut>()},
        {"TFrmMaterialMove", framework::test::MadeOver<TFrmMaterialMove>()},
        {"TFrmStockInOut", framework::test::MadeOver<TFrmStockInOut>()},
        {"TFrmMaterialCheck", framework::test::MadeOver<TFrmMaterialCheck>()},
        {"TFrmRepStoreDetail", framework::test::MadeOver<TFrmRepStoreDetail>()},
        {"TFrmStoreRoomInfo", framework::test::MadeOver<TFrmStoreRoomInfo>()},
        {"TFrmARAPPlan", framework::test::MadeOver<TFrmARAPPlan>()},
        {"TFrmARAPPlanEx", framework::test::MadeOver<TFrmARAPPlanEx>()},
        {"TFrmWBInfoSingle", framework::test::MadeOver<TFrmWBInfoSingle>()},
        {"TFrmProjGCFBHT", framework::test::MadeOver<TFrmProjGCFBHT>()},
        {"TFrmWBPersonSet", framework::test::MadeOver<TFrmWBPersonSet>()},
        {"TFrmMaterialTenancy", framework::test::MadeOver<TFrmMaterialTenancy>()},
        {"TFrmMaterialReturnTenancy", framework::test::MadeOver<TFrmMaterialReturnTenancy>()},
        {"TFrmMaterialMonthTenancy", framework::test::MadeOver<TFrmMaterialMonthTenancy>()},
        {"TFrmMaterialTX", framework::test::MadeOver<TFrmMaterialTX>()},
        {"TFrmFacilityTenancy", framework::test::MadeOver<TFrmFacilityTenancy>()},
        {"TFrmFacilityReturnTenancy", framework::test::MadeOver<TFrmFacilityReturnTenancy>()},
        {"TFrmFacilityStock", framework::test::MadeOver<TFrmFacilityStock>()},
        {"TfrmFacilityInfo", framework::test::MadeOver<TfrmFacilityInfo>()},
        {"TFrmRepMaterialInOutDetail", framework::test::MadeOver<TFrmRepMaterialInOutDetail>(true)},
        {"TFrmRepMaterialSFC", framework::test::MadeOver<TFrmRepMaterialSFC>(false)},
        {"TFrmRepMaterialSFCEx", framework::test::MadeOver<TFrmRepMaterialSFC>(true)},
        {"TFrmRepFacilityTenancyDetail", framework::test::MadeOver<TFrmRepFacilityTenancyDetail>()},
        {"TFrmRepFacilitySingle", framework::test::MadeOver<TFrmRepFacilitySingle>()},
        {"TFrmRepMaterialMonth", framework::test::MadeOver<TFrmRepMaterialMonth>(false)},
        {"TFrmRepMaterialMonthEx", framework::test::MadeOver<TFrmRepMaterialMonth>(true)},
        {"TFrmRepMonthclbEx", framework::test::MadeOver<TFrmRepMonthclbEx>()},
        {"TFrmRepMonthclb", framework::test::MadeOver<TFrmRepMonthclb>()},
        {"TFrmMaterialList", framework::test::MadeOver<TFrmMaterialList>()},
        {"TFrmFacilityTenancyList", framework::test::MadeOver<TFrmFacilityTenancyList>()},
    };
    // The server and the session record go in beside the environment, so the expected objects are
    // named directly and need not be read back from the environment under test.
    framework::test::ExpectEachHoldsTheEnvironment(env, server, session, classes);
}
