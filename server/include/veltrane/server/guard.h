#pragma once
// What a caller may do with the database, decided by SQLite itself: every connection carries an
// authorizer that judges each action a statement compiles to (read or write of a table and column,
// function call, pragma, attach, schema change) against the calling session and the policy table
// SvrGuardPolicy. Names are judged as SQLite resolved them, so no quoting or bracketing gets around
// a rule. The same file holds the limits of a statement (time budget, SQLite's own limits) and the
// stored form of passwords.
//
// A call names its caller and its kind of access with a CallScope on the thread that serves it;
// without one (the server's own work: bootstrap, procedures, numbering) everything is allowed.

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;

namespace veltrane::server {

class Database;
struct ResultSet;
struct GuardState;

struct Caller {
    std::string userId;
    int userLevel = 0;
    int dataLevel = 0;
    bool admin = false;  // "Admin" or "001", letter case ignored
    int audiLevel = 0;
    // The system objects (Sys005.objectname, lower case) on which the user holds the add, edit or
    // delete right in the own company (sys004, read at login): the "right" rules of the policy.
    std::set<std::string> writeRights;
};

// The administrators' user ids: "Admin" and "001", letter case ignored.
bool isAdministrator(std::string_view userId);

enum class CallAccess {
    Trusted,  // the server's own statements
    Read,     // client text of a read method: read-only, policy and function rules
    Write,    // client text that may write (ExecSQL): policy and function rules
    Packet,   // change packets: the policy's write rules for the table written
};

// What the authorizer saw a call write: statement kinds and tables, for the audit line.
struct AuditTrail {
    std::set<std::string> kinds;   // "insert", "update", "delete"
    std::set<std::string> tables;  // as SQLite resolved them
};

// The caller of the statements prepared on this thread while it lives.
class CallScope {
public:
    CallScope(Caller caller, CallAccess access);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    const AuditTrail& audit() const { return audit_; }

private:
    friend struct GuardAccess;
    Caller caller_;
    CallAccess access_;
    AuditTrail audit_;
    CallScope* outer_;
    std::chrono::steady_clock::time_point outerDeadline_;
};

// The server's own statements inside a call (procedures, schema look-ups, checked handlers).
class TrustedScope {
public:
    TrustedScope();
    ~TrustedScope();
    TrustedScope(const TrustedScope&) = delete;
    TrustedScope& operator=(const TrustedScope&) = delete;

private:
    bool was_;
};

// The hidden columns (table, column) the statements of this call asked for and got as NULL, so that a
// result still describes them with their declared type.
const std::set<std::pair<std::string, std::string>>& hiddenReads();
// Grows each time a statement compiled on this thread reads a hidden column (as NULL).
std::uint64_t hiddenReadMarks();

// The access of the statements this thread prepares now.
CallAccess currentAccess();
const Caller* currentCaller();

// Limits of client statements; set once at start from the server's settings.
struct GuardLimits {
    int maxNesting = 200;                                // dialect: parentheses and CASE levels
    int exprDepth = 500;                                 // SQLite's expression tree depth
    int sqlLength = 1 << 20;                             // bytes of one statement text
    int valueLength = 64 << 20;                          // bytes of one text or blob value
    int compoundSelect = 100;                            // terms of one UNION chain
    int variables = 999;                                 // bound parameters
    int statementMs = 30000;                             // time budget of one client statement
    std::int64_t heapBytes = std::int64_t(1) << 30;      // SQLite's heap (process wide; see statementHeapWithin)
    std::int64_t resultBytes = std::int64_t(256) << 20;  // rows read for one reply
    int passwordIterations = 100000;                     // PBKDF2 rounds of a newly stored password
};
const GuardLimits& guardLimits();
void setGuardLimits(const GuardLimits& limits);
// The heap that statements get (SQLite's heap, which also holds the working texts of the dialect's
// functions) when the whole process is to stay within `processBytes`: what the process does not
// hold now, less a reserve for connections, threads and replies; at least a quarter of it.
std::int64_t statementHeapWithin(std::int64_t processBytes);

// The deadline of the client statement running on this thread (restored when it ends).
class StatementBudget {
public:
    StatementBudget();
    ~StatementBudget();
    StatementBudget(const StatementBudget&) = delete;
    StatementBudget& operator=(const StatementBudget&) = delete;

private:
    std::chrono::steady_clock::time_point previous_;
};

// Whether the caller of this thread's call is still there; asked a few times a second while one
// of its statements runs, which stops when the answer is no. Empty: never asked.
void setCallerPresence(std::function<bool()> present);

// Why the last statement on this thread was interrupted ("" when it was not).
std::string interruptReason();

// The users, groups and rights tables (sys001, sys002, sys003, sys004, sys020, Sys030) are read by
// clients through temporary views of each connection ("vt_" + the table's name), which hold the rows
// of the companies the caller may see (companies.h) and the caller's own rows; administrators and
// the server's own work see every row. The dialect layer reads a client text's references to those
// tables from the views; the triggers of the schema refuse writes of rows of other companies.
bool isCompanyGuardedTable(std::string_view table);
// The view of such a table ("vt_sys001"); empty for any other table.
std::string companyViewOf(std::string_view table);
// Creates those views on the connection once the tables exist, and marks it (Database::companyViews).
// Every other table and view with a ComID column holds company rows too: a caller who does not see
// every company (neither an administrator nor of project level 99) reads it through a view of the
// same kind ("vt_" + its name: the rows of the companies he may see and rows of no company), and
// temporary triggers of the connection refuse to insert, change or delete a row of another company
// (also a change packet's). A client's UPDATE and DELETE of such a table only reach the caller's
// rows (companyWriteFence), so a refused one never tells what other companies' rows hold.
void installCompanyViews(Database& db);
// Does the table or view hold company rows (those above)?
bool holdsCompanyRows(const GuardState& g, std::string_view table);
// The view through which this thread's caller reads the table ("" when it is read as stored).
// Every such view admits each row whose company column (kCompanyColumn, letter case ignored) is
// a company the caller may see (vt_guard_company of it is 1), whatever the row's other columns
// hold; the paging counts such rows from the table itself (query.cpp).
std::string companyReadView(const GuardState& g, std::string_view table);
inline constexpr std::string_view kCompanyColumn = "ComID";
// Does the policy hide the table's column from clients (it reads as NULL to them, through a view too)?
bool hiddenFromClients(const GuardState& g, std::string_view table, std::string_view column);
// The condition that keeps a client's UPDATE or DELETE of the table to the caller's rows, its columns
// qualified by `qualifier` ("" when the caller sees every row).
std::string companyWriteFence(const GuardState& g, std::string_view table, std::string_view qualifier);

// Reads SvrGuardPolicy into the connection's rules (after the table was created or changed).
void loadGuardPolicy(Database& db);
// Creates the policy table and the password triggers when a data folder predates them, and turns
// every stored password that is not yet in the slow form into it. Runs at start.
void ensureGuardSchema(Database& db);

// ---------------------------------------------------------------- passwords
//
// The client's login compares the MD5 digest of the lower-cased password (32 lower-case hex
// digits); the server keeps "pbkdf2-sha256$<rounds>$<salt, base64>$<key, base64>" of that digest.

// The digest the client's login compares: MD5 of the lower-cased password, lower-case hex.
std::string clientPasswordDigest(const QByteArray& password);
// The stored form of a client digest (or of any written text); empty stays empty, a value already
// in the stored form stays as it is.
std::string storePassword(std::string_view written);
bool isStoredPassword(std::string_view stored);
// True when the digest matches the stored value (the slow form, or a digest kept in clear).
bool verifyPassword(std::string_view stored, std::string_view digest);

}  // namespace veltrane::server
