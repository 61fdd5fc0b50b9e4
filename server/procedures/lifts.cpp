// Procedures of the lift maintenance windows: the monthly performance of the maintenance workers
// (CreateWBPlan), prepared from the maintenance records and the workers' shares kept with each.
#include "areas.h"

#include <cstdio>

namespace veltrane::server::procedures {
namespace {

// CreateWBPlan 'ComID','ProjID','year','month',mode
// One HR001 row per worker of the month: the number of records the worker took part in and the
// sum of the worker's shares, over the records of the three kinds (WB001..WB003) of the company and
// project (and its sub-projects) posted in that month that count for performance (isjx). The
// month's unaudited rows are replaced, so running it again gives the same set; a worker whose row
// of the month is already audited keeps it.
std::vector<ResultSet> createWBPlan(ProcedureCall& call) {
    const std::string comId = call.text(0);
    const std::string projId = call.text(1);
    const std::int64_t year = call.integer(2);
    const std::int64_t month = call.integer(3);
    if (year < 1899 || year > 2999 || month < 1 || month > 12) throw SqlError("CreateWBPlan: year or month out of range");
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-01", static_cast<int>(year), static_cast<int>(month));
    const std::vector<Value> month4 = {comId, projId, year, month};
    execBound(call.db,
              "DELETE FROM HR001 WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND JSYear = ?3 AND JSMonth = ?4"
              " AND ifnull(IsAudi, 0) = 0",
              month4);
    execBound(call.db, R"(
INSERT INTO HR001 (MachID, ComID, ProjID, OperType, UserID, UserName, JSDate, JSYear, JSMonth, WBCount, JXScore, IsAudi,
                   OperaterID, UpdateTime)
SELECT 'HR-' || ?2 || '-' || ?3 || '-' || ?4 || '-' || p.UserID, ?1, ?2, 1, p.UserID, max(p.UserName), ?5, ?3, ?4,
       count(DISTINCT r.MachID), round(sum(ifnull(p.DisCount, 0)), 4), 0, 'system', datetime('now', 'localtime')
FROM WbPerson p
JOIN (SELECT MachID, ComID, ProjID, JSYear, JSMonth, isjx FROM WB001
      UNION ALL SELECT MachID, ComID, ProjID, JSYear, JSMonth, isjx FROM WB002
      UNION ALL SELECT MachID, ComID, ProjID, JSYear, JSMonth, isjx FROM WB003) r ON r.MachID = p.BillMachID
WHERE r.ComID LIKE ?1 || '%' AND r.ProjID LIKE ?2 || '%' AND r.JSYear = ?3 AND r.JSMonth = ?4 AND ifnull(r.isjx, 1) <> 0
  AND ifnull(p.UserID, '') <> ''
  AND NOT EXISTS (SELECT 1 FROM HR001 h WHERE h.ComID = ?1 COLLATE NOCASE AND h.ProjID = ?2 COLLATE NOCASE AND h.JSYear = ?3
                  AND h.JSMonth = ?4 AND h.UserID = p.UserID COLLATE NOCASE)
GROUP BY p.UserID)",
              {comId, projId, year, month, std::string(date)});
    return {};
}

}  // namespace

void registerLiftProcedures(ProcedureRegistry& registry) { registry.add("CreateWBPlan", createWBPlan); }

}  // namespace veltrane::server::procedures
