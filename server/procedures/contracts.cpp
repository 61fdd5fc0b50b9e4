// Procedures of the contracts and finance area.
#include "areas.h"

namespace veltrane::server::procedures {
namespace {

// GetCGComARAPTotal 'ComID','ProjID','CGComID',JSYear,JSMonth,'BeginTime','EndTime',iType
// Type 0: one row per counterparty of the company and project (project id as a prefix; an empty
// counterparty id takes every counterparty): CGComID, CGComName, htje (the amounts of its
// contracts), zyf (what is payable: the amounts of the bills booked to it) and zhf (what was paid:
// the actual amounts of its contracts' payment terms). The year, month and dates are not used by
// type 0.
std::vector<ResultSet> cgComARAPTotal(ProcedureCall& call) {
    if (call.args.size() != 8)
        throw SqlError("GetCGComARAPTotal: 8 arguments expected, " + std::to_string(call.args.size()) + " given");
    const std::int64_t type = call.integer(7);
    if (type != 0) throw SqlError("GetCGComARAPTotal: type " + std::to_string(type) + " is not supported");
    static const char* sql = R"(
WITH bills AS (
  SELECT a.CGComID, a.CGComName, b.TotalMoney FROM Oper001 a JOIN Oper0011 b ON a.MachID = b.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%'
  UNION ALL
  SELECT a.CGComID, a.CGComName, b.TotalMoney FROM Oper002 a JOIN Oper0021 b ON a.MachID = b.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%'
  UNION ALL
  SELECT a.CGComID, a.CGComName, b.TotalMoney FROM Oper003 a JOIN Oper0031 b ON a.MachID = b.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%'
  UNION ALL
  SELECT a.CGComID, a.CGComName, b.TotalMoney FROM Oper004 a JOIN Oper0041 b ON a.MachID = b.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%'),
contracts AS (
  SELECT CGComID, CGComName, TotalMoney FROM Doc001
   WHERE ComID = ?1 AND ProjID LIKE ?2 || '%' AND ifnull(isDelete, 0) = 0),
paid AS (
  SELECT c.CGComID, t.sje FROM doc0016 t JOIN Doc001 c ON c.ContractID = t.ContractID
   WHERE c.ComID = ?1 AND c.ProjID LIKE ?2 || '%' AND t.JSType = '支出'),
parties AS (
  SELECT CGComID, max(CGComName) AS CGComName FROM
    (SELECT CGComID, CGComName FROM contracts UNION ALL SELECT CGComID, CGComName FROM bills)
   WHERE ifnull(CGComID, '') <> '' AND (?3 = '' OR CGComID = ?3 COLLATE NOCASE)
   GROUP BY CGComID)
SELECT p.CGComID, p.CGComName,
       ifnull((SELECT sum(TotalMoney) FROM contracts c WHERE c.CGComID = p.CGComID), 0) AS htje,
       ifnull((SELECT sum(TotalMoney) FROM bills b WHERE b.CGComID = p.CGComID), 0) AS zyf,
       ifnull((SELECT sum(sje) FROM paid x WHERE x.CGComID = p.CGComID), 0) AS zhf
FROM parties p ORDER BY p.CGComID)";
    ResultSet rs = queryBound(call.db, sql, {call.text(0), call.text(1), call.text(2)});
    // The totals are amounts: typed as such whatever SQLite made of the sums.
    for (auto& c : rs.columns)
        if (c.name == "htje" || c.name == "zyf" || c.name == "zhf") {
            c.kind = FieldKind::Float;
            c.declaredType.clear();
        }
    return {rs};
}

}  // namespace

void registerContractProcedures(ProcedureRegistry& registry) { registry.add("GetCGComARAPTotal", cgComARAPTotal); }

}  // namespace veltrane::server::procedures
