// SPService, the stored-procedure service:
// - the reads of the pick dialogs: the control materials of a project (GetCtlMaterial,
//   GetCtlMaterialEx) and its material plan lines (GetMaterialPlan, GetMaterialPlanPage), each as a
//   tree of categories with their materials below them;
// - SetCtlTargetDetail, which the target sheets call after a save (the procedure of that name
//   recomputes the target details), and UpdateCWYJ, the monthly report of the owner's bill
//   measurement (its procedure);
// - the cost reports GetCostMonth, GetCostTotal and GetCostTotalFXB, the material reports GetClTotal
//   and GetCLYB, and the ledgers of receivables and payables GetCGComARAPTotal and
//   GetCGComARAPDetail: the rows of the procedures of those names as a data packet stream;
// - GetRecordFromPage, one page of any SELECT.

#include "handlers.h"

#include "../procedures/stock_report.h"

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

// The rows of the material picks (GetMaterialPlan, GetMaterialPlanPage), by type:
// - 9 (and any other): the plan lines of the latest plan version of each category, of the project
//   or of every project whose id begins with the given one;
// - 0: the same, without the lines above the data level given in sFilter (a whole number; empty:
//   no limit);
// - 1 and 3: the stock of the company group (projects beginning with the given id) per material
//   and supplier from the material bill lines of kinds 0-3: kcl = the sum of SycTotal, Price = the
//   stock money / kcl, ResID = the supplier; 3 keeps only kcl > 0;
// - 2: turnover materials on hire (kinds 4 and 5) from the lessor in sFilter, kcl > 0.
// `search` is found in the name, code or model. A page of lines (size > 0) brings its
// categories along; stock and hire rows have none.
const char* kPlanLines = R"(
SELECT a.SName, a.MaterialID, ifnull(a.cllb, '') AS cat, a.theType, a.theUnit, a.ZLDJ, a.zjxyl, a.sjl, a.jhj,
       a.xyl, a.PlanID, a.kzl, a.ResID, a.cgxj, a.UseAddr, a.sjl AS kcl, a.AID
FROM %PLANS% a
WHERE a.ComID = ?1 COLLATE NOCASE AND substr(a.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE
  AND a.PlanID = (SELECT max(b.PlanID) FROM %PLANS% b
                  WHERE b.ComID = a.ComID AND b.ProjID = a.ProjID AND ifnull(b.cllb, '') = ifnull(a.cllb, ''))
  AND (?3 = '' OR instr(lower(a.SName), lower(?3)) > 0 OR instr(lower(a.MaterialID), lower(?3)) > 0
       OR instr(lower(ifnull(a.theType, '')), lower(?3)) > 0)
  AND (?4 = '' OR ifnull(a.DataLevel, 0) <= CAST(?4 AS INTEGER)))";

const char* kStockLines = R"(
SELECT max(l.sName) AS SName, l.MaterialID, '' AS cat, max(l.TheType), max(l.TheUnit), '', NULL, NULL,
       CASE WHEN sum(l.SycTotal) = 0 THEN 0
            ELSE round(sum(CASE WHEN l.SycTotal > 0 THEN ifnull(l.TotalMoney, 0) WHEN l.SycTotal < 0
                                THEN -ifnull(l.TotalMoney, 0) ELSE 0 END) * 1.0 / sum(l.SycTotal), 5) END,
       NULL, NULL, NULL, ifnull(l.CGComID, '') AS ResID, NULL, '', sum(ifnull(l.SycTotal, 0)) AS kcl, min(l.AID)
FROM %LINES% l
WHERE l.ComID = ?1 COLLATE NOCASE AND substr(l.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE AND l.OperType IN (%KINDS%)
  AND ifnull(l.MaterialID, '') <> '' AND (%LESSOR%)
  AND (?3 = '' OR instr(lower(l.sName), lower(?3)) > 0 OR instr(lower(l.MaterialID), lower(?3)) > 0
       OR instr(lower(ifnull(l.TheType, '')), lower(?3)) > 0)
GROUP BY l.MaterialID, ifnull(l.CGComID, '')
HAVING ?5 = 0 OR sum(ifnull(l.SycTotal, 0)) > 0)";

// The text with every `what` in it replaced by `with`.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A table as the caller reads it: a user who sees only some companies reads his view of it (the
// picks are read requests, held to the caller's rows as his own statements are).
std::string readable(const Database& db, const char* table) {
    std::string view = db.companyView(table);
    return view.empty() ? std::string(table) : view;
}

ResultSet planLines(Database& db, const std::string& comId, const std::string& projId, const std::string& search, const std::string& filter,
                    std::int64_t type, std::int64_t pageSize, std::int64_t pageIndex, std::int64_t* total) {
    const bool stock = type == 1 || type == 3, hire = type == 2;
    std::string lines;
    std::vector<Value> params{comId, projId, search};
    if (stock || hire) {
        lines = replaced(replaced(replaced(kStockLines, "%LINES%", readable(db, "Oper0021")), "%KINDS%", hire ? "4, 5" : "0, 1, 2, 3"),
                         "%LESSOR%", hire ? "l.CGComID = ?4 COLLATE NOCASE" : "?4 = ?4");
        params.emplace_back(hire ? filter : std::string());
        params.emplace_back(std::int64_t(type == 1 ? 0 : 1));
    } else {
        lines = replaced(kPlanLines, "%PLANS%", readable(db, "Plan002"));
        std::string level = type == 0 ? filter : std::string();
        level.erase(0, level.find_first_not_of(' '));
        level.erase(level.find_last_not_of(' ') + 1);
        if (!level.empty() && level.find_first_not_of("0123456789") != std::string::npos)
            throw SqlError("GetMaterialPlan: the data level '" + level + "' is not a number");
        params.emplace_back(level);
    }
    if (total) *total = valueInteger(queryBound(db, "SELECT count(*) FROM (" + lines + ")", params).rows[0][0]);
    std::string page =
        "WITH lines(SName, MaterialID, cat, theType, theUnit, ZLDJ, OldTotal, sjl, Price, xyl, PlanID, kzl, "
        "ResID, cgxj, UseAddr, kcl, AID) AS (" +
        lines + " ORDER BY 2, 13, 17";
    if (pageSize > 0) {
        page += " LIMIT ?10 OFFSET ?11";
        params.resize(9);
        params.emplace_back(pageSize);
        params.emplace_back((std::max<std::int64_t>(pageIndex, 1) - 1) * pageSize);
    }
    page += R"()
SELECT DISTINCT cat AS sName, cat AS MaterialID, '' AS ParentID, '' AS TheTYpe, '' AS TheUnit, '' AS zldj,
       NULL AS OldTotal, NULL AS sjl, NULL AS Price, NULL AS xyl, NULL AS PlanID, NULL AS kzl, '' AS ResID,
       NULL AS cgxj, '' AS UseAddr, NULL AS kcl, 0 AS imgindex
FROM lines WHERE cat <> ''
UNION ALL
SELECT SName, MaterialID, cat, theType, theUnit, ZLDJ, OldTotal, CASE WHEN kcl IS NULL THEN sjl ELSE kcl END, Price, xyl,
       PlanID, kzl, ResID, cgxj, UseAddr, kcl, 1
FROM lines)";
    return queryBound(db, page, params);
}

// The first result set of a procedure as a data packet stream.
QByteArray firstPacket(Database& db, const std::vector<ResultSet>& sets) {
    if (sets.empty()) throw SqlError("the procedure returned no rows");
    return buildDataPacketStream(db, sets.front());
}
}  // namespace

void registerSpService(svc::ServiceDispatcher& d, ServerContext& ctx) {
    // The target details of a project recomputed after a target sheet was saved.
    d.on<SPService::SetCtlTargetDetail>([&ctx](CallContext&, SPService::SetCtlTargetDetail& call) {
        auto db = ctx.databases.acquire();
        callProcedure(*db, "SetCtlTargetDetail", {Value(utf8(call.ComID)), Value(utf8(call.ProjID))});
    });
    // "生成月报" of the owner's bill measurement: the month's report rows.
    d.on<SPService::UpdateCWYJ>([&ctx](CallContext&, SPService::UpdateCWYJ& call) {
        auto db = ctx.databases.acquire();
        callProcedure(
            *db, "UpdateCWYJ",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(std::int64_t(call.JSYear)), Value(std::int64_t(call.JSMonth))});
    });
    // The monthly total cost: a row per month (server/procedures/costcontrol.cpp).
    d.on<SPService::GetCostMonth>([&ctx](CallContext&, SPService::GetCostMonth& call) {
        auto day = [](remoting::TDateTime t) {
            return remoting::fromDateTime(t).date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        };
        auto db = ctx.databases.acquire();
        const std::vector<ResultSet> rows = callProcedure(
            *db, "GetCostMonth",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.JDID)), Value(std::int64_t(call.JSYear)),
             Value(std::int64_t(call.JSMonth)), Value(day(call.BeginTime)), Value(day(call.EndTime)), Value(std::int64_t(call.iType))});
        call.Result = buildDataPacketStream(*db, rows.at(0));
    });
    // The cost analysis, over a period or over all time (server/procedures/costcontrol.cpp).
    d.on<SPService::GetCostTotal>([&ctx](CallContext&, SPService::GetCostTotal& call) {
        auto db = ctx.databases.acquire();
        const std::vector<ResultSet> rows = callProcedure(
            *db, "GetCostTotal",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.JDID)), Value(std::int64_t(call.JSYear)),
             Value(std::int64_t(call.JSMonth)), Value(utf8(call.BeginTime)), Value(utf8(call.EndTime)), Value(std::int64_t(call.iType))});
        call.Result = buildDataPacketStream(*db, rows.at(0));
    });
    d.on<SPService::GetCostTotalFXB>([&ctx](CallContext&, SPService::GetCostTotalFXB& call) {
        auto db = ctx.databases.acquire();
        const std::vector<ResultSet> rows = callProcedure(
            *db, "GetCostTotal",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.JDID)), Value(std::int64_t(0)), Value(std::int64_t(0)),
             Value(std::string()), Value(std::string()), Value(std::int64_t(call.iType))});
        call.Result = buildDataPacketStream(*db, rows.at(0));
    });
    d.on<SPService::GetCtlMaterial>([&ctx](CallContext&, SPService::GetCtlMaterial& call) {
        auto db = ctx.databases.acquire();
        call.Result = queryPacketStream(*db, ctlMaterialSql(utf8(call.sWhereEx), utf8(call.sWhere)));
    });
    d.on<SPService::GetCtlMaterialEx>([&ctx](CallContext&, SPService::GetCtlMaterialEx& call) {
        auto db = ctx.databases.acquire();
        call.Result = queryPacketStream(*db, ctlMaterialSql(utf8(call.sWhereEx), utf8(call.sWhere)));
    });
    d.on<SPService::GetMaterialPlan>([&ctx](CallContext&, SPService::GetMaterialPlan& call) {
        auto db = ctx.databases.acquire();
        const ResultSet rows = planLines(*db, utf8(call.ComID), utf8(call.ProjID), utf8(call.sVar), utf8(call.sFilter), call.iType, 0, 0,
                                         nullptr);
        call.Result = buildDataPacketStream(*db, rows);
    });
    d.on<SPService::GetMaterialPlanPage>([&ctx](CallContext&, SPService::GetMaterialPlanPage& call) {
        auto db = ctx.databases.acquire();
        std::int64_t total = 0;
        const ResultSet rows = planLines(*db, utf8(call.ComID), utf8(call.ProjID), utf8(call.sVar), utf8(call.sFilter), call.iType,
                                         std::max(call.PageSize, 1), call.PageIndex, &total);
        call.iRecordCount = static_cast<std::int32_t>(total);
        call.Result = remoting::Variant::fromBytes(buildDataPacket(*db, rows));
    });
    // The stock balance report: opening, receipts, issues and closing stock per material (the
    // procedure of that name; modes in docs/protocol.md).
    // Its rows go into the reply's packet as the procedure makes them (a year's detail has a row for
    // every movement), inside the transaction a procedure runs in.
    d.on<SPService::GetClTotal>([&ctx](CallContext&, SPService::GetClTotal& call) {
        auto db = ctx.databases.acquire();
        ProcedureCall proc{
            *db,
            "GetClTotal",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.MaterialID)), Value(utf8(call.sName)),
             Value(utf8(call.TheTYpe)), Value(utf8(call.BeginTime)), Value(utf8(call.EndTime)), Value(std::int64_t(call.iType))}};
        call.Result = inTransaction(*db, [&] {
            return producedPacketStream(*db, procedures::clTotalColumns(),
                                        [&proc](const RowSink& sink) { procedures::clTotalRows(proc, sink); });
        });
    });
    // The monthly material totals in control mode (the procedure of that name).
    d.on<SPService::GetCLYB>([&ctx](CallContext&, SPService::GetCLYB& call) {
        auto db = ctx.databases.acquire();
        const std::vector<ResultSet> rows = callProcedure(
            *db, "GetCLYB",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(std::int64_t(call.JSYear)), Value(std::int64_t(call.JSMonth)),
             Value(std::int64_t(call.itype))});
        call.Result = buildDataPacketStream(*db, rows.at(0));
    });
    // The ledgers of receivables and payables (server/procedures/finance.cpp).
    d.on<SPService::GetCGComARAPTotal>([&ctx](CallContext&, SPService::GetCGComARAPTotal& call) {
        auto db = ctx.databases.acquire();
        const auto sets = callProcedure(
            *db, "GetCGComARAPTotal",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.CGComID)), Value(std::int64_t(call.JSYear)),
             Value(std::int64_t(call.JSMonth)), Value(utf8(call.BeginTime)), Value(utf8(call.EndTime)), Value(std::int64_t(call.iType))});
        call.Result = firstPacket(*db, sets);
    });
    d.on<SPService::GetCGComARAPDetail>([&ctx](CallContext&, SPService::GetCGComARAPDetail& call) {
        auto db = ctx.databases.acquire();
        const auto sets = callProcedure(
            *db, "GetCGComARAPDetail",
            {Value(utf8(call.ComID)), Value(utf8(call.ProjID)), Value(utf8(call.CGComID)), Value(std::int64_t(call.JSYear)),
             Value(std::int64_t(call.JSMonth)), Value(utf8(call.BeginTime)), Value(utf8(call.EndTime))});
        call.Result = firstPacket(*db, sets);
    });
    // One page of any SELECT, with the row count of the whole query.
    d.on<SPService::GetRecordFromPage>([&ctx](CallContext&, SPService::GetRecordFromPage& call) {
        auto db = ctx.databases.acquire();
        std::int64_t total = 0;
        call.Result = pagePacketStream(*db, utf8(call.sSql), call.iPageSize, call.iPageIndex, &total);
        call.iRecordCount = static_cast<std::int32_t>(total);
    });
}

}  // namespace veltrane::server::handlers
