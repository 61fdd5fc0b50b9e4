#include "veltrane/server/companies.h"

#include "veltrane/server/database.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/value.h"

namespace veltrane::server {

bool callerMaySeeCompany(Database& db, const Caller* caller, std::string_view comId) {
    if (!caller || caller->admin) return true;
    const std::string wanted = lowerAscii(comId);
    TrustedScope trusted;
    const ResultSet user = queryBound(db, "SELECT ifnull(ComID, ''), ifnull(OtherCompID, '') FROM sys001 WHERE UserID = ?1",
                                      {Value(caller->userId)});
    if (user.rows.empty()) return false;
    const std::string own = lowerAscii(valueText(user.rows[0][0]));
    const std::string other = lowerAscii(valueText(user.rows[0][1]));
    if (!own.empty() && wanted.size() >= own.size() && wanted.compare(0, own.size(), own) == 0) return true;
    return !other.empty() && wanted == other;
}

void requireVisibleCompany(Database& db, std::string_view comId, std::string_view what) {
    const Caller* caller = currentCaller();
    if (callerMaySeeCompany(db, caller, comId)) return;
    throw SqlError(std::string(what) + ": the user '" + caller->userId + "' may not see the company '" + std::string(comId) + "'");
}

}  // namespace veltrane::server
