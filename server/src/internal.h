#pragma once
// Helpers shared by the library's sources; not part of the public headers.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace veltrane::server {

class Database;
struct GuardState;

// The text of a refusal the client shows: the reason in the user's words, then the technical detail
// in parentheses. The client shows the reason and writes the detail to its log; the server's log
// line of the call carries both.
inline std::string refusalText(std::string_view reason, std::string_view detail) {
    return std::string(reason) + "(" + std::string(detail) + ")";
}

// The refusal of a result larger than one reply may carry.
inline std::string resultTooLarge(long long cap) {
    return refusalText("查询的数据太多，超过了一次能传送的大小，请缩小查询范围！",
                       "The result is larger than the " + std::to_string(cap) + " bytes one reply may carry.");
}

// Installs the authorizer, SQLite's limits, the progress handler, the hardening switches and the
// guard's functions on a new connection; the connection keeps the returned rules.
std::shared_ptr<GuardState> installGuardState(sqlite3* db);
// The client's wording of an error the guard caused (refused action, time budget, memory); empty
// for other errors.
std::string describeGuardError(int code);

// For the dialect's functions, between steps of long work: true when the client statement running
// on this thread must end (its time budget is spent, its caller has gone, or `serverStopping`);
// interruptReason() then says why.
bool statementMustStop(bool serverStopping);

// Around the compiling of one statement: what the authorizer saw of it that only the whole
// statement decides (a read of a users, groups or rights table outside its view is allowed only in
// an UPDATE or DELETE of that table). The refusal's message, or empty.
void beginStatementCompile();
std::string statementCompileRefusal();

// Registers the dialect's functions (vt_*) and the LIKE of SQL Server on a connection.
void registerDialectFunctions(sqlite3* db, Database* owner);

// Commits of this process's connections to their databases: how many began, and how many of those
// the call that ran them has returned from. While the two agree, no commit is under way.
std::uint64_t commitsStarted();
std::uint64_t commitsEnded();
// True when no commit after `commit` (a count of commitsStarted) wrote any of the tables (lower-case
// names of the main schema), nor made a change the hooks cannot place (a schema change).
bool tablesUnwrittenSince(const std::vector<std::string>& tables, std::uint64_t commit);

// The key a statement is cached by (statement_cache.h): the text, the kind of access and, for
// client text, the caller and its rights.
std::string statementKey(std::string_view sql);

// Drops what the paged reads remember of a connection that closes.
void forgetPageCounts(sqlite3* db);

// Rounds half away from zero at `digits` decimal places (negative: tens, hundreds, ...), on the
// decimal digits of the value as it prints, so 2.675 rounds to 2.68 as a decimal column would.
double roundDecimal(double value, int digits);
double truncateDecimal(double value, int digits);

// A number written as text ("12", " -1.5 ", "1e3"); false when the text is no number.
bool parseNumber(std::string_view text, double& out);

}  // namespace veltrane::server
