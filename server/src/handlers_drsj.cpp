// DRSJService: carrying the saved bid (MoveDataToSub) or drawing-based (MoveDataToSubTS) budget of
// a unit project over to the budget amounts per cost account (the procedures of the same names).
// (Its batched reads and saves are with the provider calls, handlers_providers.cpp.)

#include "handlers.h"

#include "veltrane/server/procedures.h"
#include "veltrane/services/server/calls.h"

namespace veltrane::server::handlers {

void registerDrsjService(svc::ServiceDispatcher& d, ServerContext& ctx) {
    using namespace veltrane::services::server;
    d.on<DRSJService::MoveDataToSub>([&ctx](CallContext&, DRSJService::MoveDataToSub& call) {
        auto db = ctx.databases.acquire();
        callProcedure(*db, "MoveDataToSub", {Value(utf8(call.ComID)), Value(utf8(call.ProjID))});
    });
    d.on<DRSJService::MoveDataToSubTS>([&ctx](CallContext&, DRSJService::MoveDataToSubTS& call) {
        auto db = ctx.databases.acquire();
        callProcedure(*db, "MoveDataToSubTS", {Value(utf8(call.ComID)), Value(utf8(call.ProjID))});
    });
}

}  // namespace veltrane::server::handlers
