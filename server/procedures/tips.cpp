// Procedures of the navigation window: the tip messages of a company and project.
#include "areas.h"

namespace veltrane::server::procedures {
namespace {

// GetTipMsg (company, project): the tips of that company and project, of the company alone and of
// everyone (empty ids), that are not deleted and whose period includes today; oldest first.
// A unit work (its id longer than its project's) also sees the tips of its project.
std::vector<ResultSet> tipMessages(ProcedureCall& call) {
    static const char* sql = R"(
SELECT sName, sMemo FROM SysTipMsg
WHERE ifnull(IsDelete, 0) = 0
  AND (ComID = '' OR ComID = ?1)
  AND (ProjID = '' OR ProjID = ?2 OR (?2 <> '' AND substr(?2, 1, length(ProjID)) = ProjID COLLATE NOCASE))
  AND (BeginDate IS NULL OR BeginDate <= date('now', 'localtime'))
  AND (EndDate IS NULL OR EndDate >= date('now', 'localtime'))
ORDER BY AID)";
    return {queryBound(call.db, sql, {call.text(0), call.text(1)})};
}

}  // namespace

void registerTipProcedures(ProcedureRegistry& registry) { registry.add("GetTipMsg", tipMessages); }

}  // namespace veltrane::server::procedures
