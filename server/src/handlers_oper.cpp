// OperService: ChekMaterialStorage, the store check of an amortisation line of the materials windows
// (the stock of the material in the bill's store room over the project group). (Its batched reads
// and saves are with the provider calls, handlers_providers.cpp.)

#include "handlers.h"

#include "veltrane/server/hire.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/services/server/calls.h"

#include <cmath>
#include <cstdlib>

namespace veltrane::server {

namespace {
double number(const Value& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const std::string* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0;
}
}  // namespace

double MaterialStoreStock(Database& db, const std::string& comId, const std::string& groupPrefix, const std::string& storeRoomId,
                          const std::string& materialId, std::int64_t excludeAid) {
    const ResultSet r = queryBound(db, R"(
SELECT round(ifnull(sum(ifnull(l.SycTotal, 0)), 0), 5) FROM Oper0021 l JOIN Oper002 b ON b.MachID = l.MachID
WHERE l.ComID = ?1 COLLATE NOCASE AND substr(l.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE
  AND l.OperType IN (0, 1, 2, 3) AND l.MaterialID = ?3 COLLATE NOCASE
  AND (?4 = '' OR ifnull(b.StoreRoomID, '') = ?4 COLLATE NOCASE) AND ifnull(l.AID, 0) <> ?5)",
                                   {comId, groupPrefix, materialId, storeRoomId, excludeAid});
    return r.rows.empty() ? 0.0 : number(r.rows[0][0]);
}

namespace handlers {

void registerOperService(svc::ServiceDispatcher& d, ServerContext& ctx) {
    namespace OperService = svc::OperService;
    // True when the quantity does not exceed the stock; else False with the stock in MemoInfo.
    d.on<OperService::ChekMaterialStorage>([&ctx](svc::CallContext&, OperService::ChekMaterialStorage& call) {
        auto db = ctx.databases.acquire();
        const double stock = MaterialStoreStock(*db, utf8(call.ComID), utf8(call.ProjID), utf8(call.StoreRoomID), utf8(call.MaterialID),
                                                call.AID);
        call.Result = call.fTotal <= stock + 1e-6;
        call.MemoInfo = call.Result ? QByteArray() : gbk("库存为[" + formatDouble(std::abs(stock) < 1e-9 ? 0.0 : stock) + "]");
    });
}

}  // namespace handlers
}  // namespace veltrane::server
