// SPService's reads for the pick dialogs: the control materials of a project (GetCtlMaterial,
// GetCtlMaterialEx) and its material plan lines (GetMaterialPlan, GetMaterialPlanPage), each as a
// tree of categories with their materials below them; and SetCtlTargetDetail, which the target
// sheets call after a save (the procedure of that name recomputes the target details).

#include "handlers.h"

#include "veltrane/server/packets.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/services/server/calls.h"

namespace veltrane::server::handlers {

namespace {

using namespace veltrane::services::server;

// The client sends the two conditions of its dialog: without the search text (the categories stay
// listed) and with it (the materials shown). Both begin with " where ".
std::string ctlMaterialSql(const std::string& whereEx, const std::string& where) {
    return "select distinct isnull(cllb,'') as MaterialID,'' as ParentID,isnull(cllb,'') as sName,'' as TheTYpe,"
           "'' as TheUnit,'' as zldj,null as kzl,null as sjl,null as cgxj,null as kzj,'' as ResID,'' as EasyID,"
           "0 as imgindex from Ctl0011 " +
           whereEx +
           " union all (select MaterialID,isnull(cllb,'') as ParentID,sName,TheType as TheTYpe,TheUnit,zldj,kzl,sjl,"
           "cgxj,kzj,ResID,EasyID,1 as imgindex from Ctl0011 " +
           where + ")";
}

// Plan lines of the latest plan version of each category, of the project or of every project
// whose id begins with the given one (the stock pick sends the group prefix). `search` is found in
// the name, code or model (规格); type 3 keeps the lines with stock. A page of lines (size > 0)
// brings its categories along.
ResultSet planLines(Database& db, const std::string& comId, const std::string& projId, const std::string& search,
                    std::int64_t type, std::int64_t pageSize, std::int64_t pageIndex, std::int64_t* total) {
    static const char* lines = R"(
SELECT a.AID, a.SName, a.MaterialID, ifnull(a.cllb, '') AS cllb, a.theType, a.theUnit, a.ZLDJ, a.zjxyl, a.sjl, a.jhj,
       a.xyl, a.PlanID, a.kzl, a.ResID, a.cgxj, a.UseAddr
FROM Plan002 a
WHERE a.ComID = ?1 COLLATE NOCASE AND substr(a.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE
  AND a.PlanID = (SELECT max(b.PlanID) FROM Plan002 b
                  WHERE b.ComID = a.ComID AND b.ProjID = a.ProjID AND ifnull(b.cllb, '') = ifnull(a.cllb, ''))
  AND (?3 = '' OR instr(lower(a.SName), lower(?3)) > 0 OR instr(lower(a.MaterialID), lower(?3)) > 0
       OR instr(lower(ifnull(a.theType, '')), lower(?3)) > 0)
  AND (?4 <> 3 OR ifnull(a.sjl, 0) > 0))";
    std::vector<Value> params;
    params.reserve(6);
    params.emplace_back(comId);
    params.emplace_back(projId);
    params.emplace_back(search);
    params.emplace_back(type);
    if (total) *total = valueInteger(queryBound(db, std::string("SELECT count(*) FROM (") + lines + ")", params).rows[0][0]);
    std::string page = std::string("WITH lines AS (") + lines + " ORDER BY a.MaterialID, a.AID";
    if (pageSize > 0) {
        page += " LIMIT ?5 OFFSET ?6";
        params.emplace_back(pageSize);
        params.emplace_back((std::max<std::int64_t>(pageIndex, 1) - 1) * pageSize);
    }
    page += R"()
SELECT DISTINCT cllb AS sName, cllb AS MaterialID, '' AS ParentID, '' AS TheTYpe, '' AS TheUnit, '' AS zldj,
       NULL AS OldTotal, NULL AS sjl, NULL AS Price, NULL AS xyl, NULL AS PlanID, NULL AS kzl, '' AS ResID,
       NULL AS cgxj, '' AS UseAddr, NULL AS kcl, 0 AS imgindex
FROM lines
UNION ALL
SELECT SName, MaterialID, cllb, theType, theUnit, ZLDJ, zjxyl, sjl, jhj, xyl, PlanID, kzl, ResID, cgxj, UseAddr, sjl, 1
FROM lines)";
    return queryBound(db, page, params);
}

}  // namespace

void registerPicks(svc::ServiceDispatcher& d, ServerContext& ctx) {
    // The target details of a project recomputed after a target sheet was saved.
    d.on<SPService::SetCtlTargetDetail>([&ctx](CallContext&, SPService::SetCtlTargetDetail& call) {
        auto db = ctx.databases.acquire();
        callProcedure(*db, "SetCtlTargetDetail", {Value(utf8(call.ComID)), Value(utf8(call.ProjID))});
    });
    d.on<SPService::GetCtlMaterial>([&ctx](CallContext&, SPService::GetCtlMaterial& call) {
        auto db = ctx.databases.acquire();
        call.Result = packetToStream(buildDataPacket(*db, openQuery(*db, ctlMaterialSql(utf8(call.sWhereEx), utf8(call.sWhere)))));
    });
    d.on<SPService::GetCtlMaterialEx>([&ctx](CallContext&, SPService::GetCtlMaterialEx& call) {
        auto db = ctx.databases.acquire();
        call.Result = packetToStream(buildDataPacket(*db, openQuery(*db, ctlMaterialSql(utf8(call.sWhereEx), utf8(call.sWhere)))));
    });
    d.on<SPService::GetMaterialPlan>([&ctx](CallContext&, SPService::GetMaterialPlan& call) {
        auto db = ctx.databases.acquire();
        const ResultSet rows = planLines(*db, utf8(call.ComID), utf8(call.ProjID), utf8(call.sVar), call.iType, 0, 0, nullptr);
        call.Result = packetToStream(buildDataPacket(*db, rows));
    });
    d.on<SPService::GetMaterialPlanPage>([&ctx](CallContext&, SPService::GetMaterialPlanPage& call) {
        auto db = ctx.databases.acquire();
        std::int64_t total = 0;
        const ResultSet rows = planLines(*db, utf8(call.ComID), utf8(call.ProjID), utf8(call.sVar), call.iType,
                                         std::max(call.PageSize, 1), call.PageIndex, &total);
        call.iRecordCount = static_cast<std::int32_t>(total);
        call.Result = remoting::Variant::fromBytes(buildDataPacket(*db, rows));
    });
}

}  // namespace veltrane::server::handlers
