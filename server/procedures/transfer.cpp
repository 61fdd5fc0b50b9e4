// Procedures of the project data transfer between servers.
#include "areas.h"

namespace veltrane::server::procedures {
namespace {

// ChkTransPasswd 'comid','group','password': 1 when the password the client typed, enciphered as the
// project window stores it, equals the stored password (passwd) of the project group's row of
// base002, else 0. The receiving server checks it, so the stored password never leaves the server.
// A group without a row, or a row without a password, refuses every password.
std::vector<ResultSet> checkTransferPassword(ProcedureCall& call) {
    const ResultSet stored = queryBound(call.db, "SELECT ifnull(passwd, '') FROM base002 WHERE ComID = ?1 AND ProjID = ?2 LIMIT 1",
                                        {call.text(0), call.text(1)});
    const std::string typed = call.text(2);
    const bool ok = !stored.rows.empty() && !valueText(stored.rows[0][0]).empty() && valueText(stored.rows[0][0]) == typed;
    return {queryBound(call.db, "SELECT ?1 AS ok", {std::int64_t(ok ? 1 : 0)})};
}

}  // namespace

void registerTransferProcedures(ProcedureRegistry& registry) { registry.add("ChkTransPasswd", checkTransferPassword); }

}  // namespace veltrane::server::procedures
