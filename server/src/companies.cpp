/*
 * Decides whether a caller may see a company's data and throws SqlError if not. Calls without a
 * caller, admins and levels from 99 up pass; for others the two company fields of their sys001 row
 * are compared with the wanted id. The checks on names and sequences first turn a text into ids
 * stored in base001, and a text that names none passes.
 */
#include "veltrane/server/companies.h"

#include "veltrane/server/database.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/value.h"

#include "internal.h"

#include <vector>

namespace veltrane::server {

// The own company covers every id that begins with it, the other one only itself, ignoring ASCII
// case: own "A01" admits "a0102", other "B02" does not admit "B0201". An empty field admits
// nothing, though as a prefix it would match every id.
bool companyWithin(std::string_view own, std::string_view other, std::string_view comId) {
    const std::string wanted = lowerAscii(comId), o = lowerAscii(own), x = lowerAscii(other);
    if (!o.empty() && wanted.size() >= o.size() && wanted.compare(0, o.size(), o) == 0) return true;
    return !x.empty() && wanted == x;
}

bool callerMaySeeCompany(Database& db, const Caller* caller, std::string_view comId) {
    // Project level 99 is the whole system: every company's data.
    if (!caller || caller->admin || caller->userLevel >= 99) return true;
    TrustedScope trusted;
    const ResultSet user = queryBound(db, "SELECT ifnull(ComID, ''), ifnull(OtherCompID, '') FROM sys001 WHERE UserID = ?1",
                                      {Value(caller->userId)});
    if (user.rows.empty()) return false;
    return companyWithin(valueText(user.rows[0][0]), valueText(user.rows[0][1]), comId);
}

void requireVisibleCompany(Database& db, std::string_view comId, std::string_view what) {
    const Caller* caller = currentCaller();
    if (callerMaySeeCompany(db, caller, comId)) return;
    // The caller is not null here, since a null one has already passed.
    throw SqlError(refusalText("您没有查看这家公司数据的权限！", std::string(what) + ": the user '" + caller->userId +
                                                                     "' may not see the company '" + std::string(comId) + "'"));
}

namespace {

// The stored company ids (base001) that `text` is, or begins with when `prefix`; the longest first.
std::vector<std::string> companiesNamedBy(Database& db, std::string_view text, bool prefix) {
    TrustedScope trusted;
    if (!db.table("base001")) return {};
    // Comparing with substr keeps % and _ in an id literal, which LIKE would take as wildcards.
    const ResultSet r = queryBound(db,
                                   prefix ? "SELECT ComID FROM base001 WHERE ifnull(ComID, '') <> '' AND "
                                            "substr(?1, 1, length(ComID)) = ComID COLLATE NOCASE ORDER BY length(ComID) DESC"
                                          : "SELECT ComID FROM base001 WHERE ComID = ?1 COLLATE NOCASE",
                                   {Value(std::string(text))});
    std::vector<std::string> out;
    for (const auto& row : r.rows) out.push_back(valueText(row[0]));
    return out;
}

}  // namespace

void requireVisibleNamedCompany(Database& db, std::string_view text, std::string_view what) {
    const Caller* caller = currentCaller();
    if (!caller || caller->admin || caller->userLevel >= 99 || text.empty()) return;
    // Stored ids may differ only in case, so each match must be visible.
    for (const std::string& com : companiesNamedBy(db, text, false)) requireVisibleCompany(db, com, what);
}

void requireVisibleSequence(Database& db, std::string_view name, std::string_view what) {
    const Caller* caller = currentCaller();
    if (!caller || caller->admin || caller->userLevel >= 99 || name.empty()) return;
    const std::vector<std::string> named = companiesNamedBy(db, name, true);
    // Only the longest match counts: with "A" and "A01" stored, "A01007" belongs to "A01".
    if (!named.empty()) requireVisibleCompany(db, named.front(), what);
}

}  // namespace veltrane::server
