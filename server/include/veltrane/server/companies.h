#pragma once
// Which companies the caller of a call may see. A user sees the own company (sys001.ComID) with
// every company below it (whose ComID begins with the own one) and the further company named in
// sys001.OtherCompID; the administrators, users of project level 99 (the whole system) and the server's own work (no caller) see every
// company. Procedures that take a company from the client ask here before they read its data.

#include <string>
#include <string_view>

namespace veltrane::server {

class Database;
struct Caller;

// True when a user of the company `own` with the further company `other` sees `comId`: `comId`
// begins with `own` (a non-empty one), or equals `other` (letter case ignored).
bool companyWithin(std::string_view own, std::string_view other, std::string_view comId);

// True when that caller may see the company's data (letter case ignored).
bool callerMaySeeCompany(Database& db, const Caller* caller, std::string_view comId);

// Throws SqlError "<what>: the user '<id>' may not see the company '<ComID>'" unless the caller of
// this thread's call (currentCaller) may see the company.
void requireVisibleCompany(Database& db, std::string_view comId, std::string_view what);
// The same for a text a caller gives where a company may stand (the first argument of a procedure):
// when it is the id of a stored company (base001), the caller must see that company.
void requireVisibleNamedCompany(Database& db, std::string_view text, std::string_view what);
// The same for a numbering sequence's name: a name that begins with the id of a stored company (the
// longest one) numbers that company's documents, which the caller must see.
void requireVisibleSequence(Database& db, std::string_view name, std::string_view what);

}  // namespace veltrane::server
