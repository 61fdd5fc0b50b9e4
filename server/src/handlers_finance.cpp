// SPService's ledgers of receivables and payables: GetCGComARAPTotal and GetCGComARAPDetail answer
// the rows of the procedures of those names as a data packet stream.
#include "handlers.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/services/server/calls.h"

namespace veltrane::server::handlers {
namespace {
using namespace veltrane::services::server;

// Both handlers take the same path: lease a connection, turn the call's fields into a list of
// values, run the procedure and pack its first result set into call.Result. Later sets are not
// sent. The lease lasts to the end of the handler because packing uses the connection too.
QByteArray firstPacket(Database& db, const std::vector<ResultSet>& sets) {
    // Only the number of sets is tested, so a set with zero rows still gets packed; front() on an
    // empty vector would be undefined.
    if (sets.empty()) throw SqlError("the procedure returned no rows");
    return buildDataPacketStream(db, sets.front());
}
}  // namespace

// The lambdas hold ctx by reference, so it must outlive their registration.
void registerFinance(svc::ServiceDispatcher& d, ServerContext& ctx) {
    d.on<SPService::GetCGComARAPTotal>([&ctx](CallContext&, SPService::GetCGComARAPTotal& call) {
        auto db = ctx.databases.acquire();
        // Values carry no names, so their order is what ties them to the procedure's parameters.
        const auto sets = callProcedure(*db, "GetCGComARAPTotal",
                                        {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.CGComID)),
                                         Value(std::int64_t(call.JSYear)), Value(std::int64_t(call.JSMonth)), Value(utf8(call.BeginTime)),
                                         Value(utf8(call.EndTime)), Value(std::int64_t(call.iType))});
        call.Result = firstPacket(*db, sets);
    });
    d.on<SPService::GetCGComARAPDetail>([&ctx](CallContext&, SPService::GetCGComARAPDetail& call) {
        auto db = ctx.databases.acquire();
        // Seven values, without the iType that the totals pass last.
        const auto sets = callProcedure(*db, "GetCGComARAPDetail",
                                        {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.CGComID)),
                                         Value(std::int64_t(call.JSYear)), Value(std::int64_t(call.JSMonth)), Value(utf8(call.BeginTime)),
                                         Value(utf8(call.EndTime))});
        call.Result = firstPacket(*db, sets);
    });
}

}  // namespace veltrane::server::handlers
