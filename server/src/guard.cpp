#include "veltrane/server/guard.h"

#include "internal.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/companies.h"
#include "veltrane/server/database.h"
#include "veltrane/server/procedures.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace veltrane::server {

// The rules of one connection, read from SvrGuardPolicy.
struct GuardState {
    struct WriteRule {
        std::optional<int> minUserLevel;  // both empty: administrators only
        std::optional<int> minDataLevel;
    };
    std::map<std::string, WriteRule> writes;                  // lower-case table
    std::map<std::string, std::set<std::string>> rights;      // table -> objects whose right writes it
    std::set<std::pair<std::string, std::string>> hidden;     // columns no client reads
    std::set<std::pair<std::string, std::string>> ownRecord;  // columns a user updates in the own record
    std::set<std::string> schemaObjects;                      // lower-case names of the schema's triggers and views
    // Tables and views of company rows (a ComID column) besides the users, groups and rights
    // tables, and this connection's views and triggers over them (installCompanyViews), lower case.
    std::set<std::string> companyTables;
    std::set<std::string> companyObjects;
};

struct GuardAccess {
    static CallAccess access(const CallScope& s) { return s.access_; }
    static const Caller& caller(const CallScope& s) { return s.caller_; }
    static AuditTrail& audit(CallScope& s) { return s.audit_; }
};

namespace {

using Clock = std::chrono::steady_clock;

// Memory of the process besides statements: the request workers' stacks in use, the buffers of
// requests and replies in flight.
constexpr std::int64_t kProcessReserveBytes = std::int64_t(24) << 20;

struct ThreadGuard {
    CallScope* scope = nullptr;
    bool trusted = false;
    Clock::time_point deadline = Clock::time_point::max();
    std::string denied;                                    // why the authorizer refused the last statement
    std::string interrupted;                               // why the progress handler stopped the last statement
    std::set<std::pair<std::string, std::string>> hidden;  // hidden columns read as NULL
    std::uint64_t hiddenMarks = 0;                         // times a statement compiled a hidden column as NULL
    std::function<bool()> present;                         // is the caller still connected
    Clock::time_point presenceChecked{};
    // The caller's own company and further company (sys001), read once per call.
    std::optional<std::pair<std::string, std::string>> companies;
    // The statement being compiled: the users, groups and rights tables it reads itself (not through
    // a view or trigger), and the tables it updates or deletes from itself.
    std::set<std::string> directReads;
    std::set<std::string> writeTargets;
};
thread_local ThreadGuard tls;

std::mutex limitsMutex;
GuardLimits& limitsRef() {
    static GuardLimits l;
    return l;
}

std::string lower(const char* s) { return s ? lowerAscii(s) : std::string(); }

// The functions a client statement may call: those the dialect layer emits and registers, and the
// plain built-ins of SQLite that compute a value from their arguments.
bool allowedFunction(const std::string& name) {
    // Every vt_ function is one the dialect layer registers (SQLite has none of that prefix), except
    // the guard's own, which only its triggers call. The company and own-row tests answer for the
    // caller alone; the dialect writes them into a client's UPDATE and DELETE (the company fence).
    if (name.rfind("vt_", 0) == 0)
        return name != "vt_guard_self" && name != "vt_password_store" && name != "vt_guard_levels" && name != "vt_guard_admin";
    static const std::set<std::string> allowed = {
        // SQLite built-ins the dialect layer emits
        "ifnull", "ltrim", "rtrim", "upper", "lower", "abs", "coalesce", "nullif", "count", "sum", "avg", "min", "max", "char", "like",
        // SQLite built-ins without side effects
        "length", "substr", "substring", "trim", "replace", "instr", "round", "typeof", "iif", "total", "group_concat", "date", "time",
        "datetime", "julianday", "strftime", "glob", "hex", "unicode", "likely", "unlikely", "likelihood", "sign", "ceil", "ceiling",
        "floor"};
    return allowed.count(name) != 0;
}

// Tables a client statement may not read whatever its rules: the table-valued pragmas and
// SQLite's internal virtual tables (pages of the file, the statements of the connection).
bool internalSource(const std::string& table) {
    if (table.rfind("pragma_", 0) == 0) return true;
    static const std::set<std::string> blocked = {"sqlite_dbpage",      "sqlite_stmt",       "dbstat",
                                                  "sqlite_dbdata",      "sqlite_dbptr",      "fts3tokenize",
                                                  "sqlite_temp_master", "sqlite_temp_schema"};
    return blocked.count(table) != 0;
}

// The access comes from the schema's own trigger or view (SQLite names the innermost one), or
// from one of the company views of this connection. A client's text never names a context itself:
// the dialect refuses common table expressions, the only other source of a name here.
bool schemaContext(const GuardState& g, const char* inner) {
    if (!inner || !*inner) return false;
    const std::string name = lower(inner);
    return g.schemaObjects.count(name) != 0 || g.companyObjects.count(name) != 0 ||
           (name.rfind("vt_", 0) == 0 && isCompanyGuardedTable(name.substr(3)));
}

// The caller of a client statement, or none for the server's own work.
const Caller* clientCaller() {
    const ThreadGuard& t = tls;
    if (!t.scope || t.trusted || GuardAccess::access(*t.scope) == CallAccess::Trusted) return nullptr;
    return &GuardAccess::caller(*t.scope);
}

// A client caller who sees only some companies' rows (companies.h): the administrators and users of
// project level 99 read every company's rows as stored.
bool companyFencedCaller() {
    const Caller* c = clientCaller();
    return c && !c->admin && c->userLevel < 99;
}

bool ownTrigger(const GuardState& g, const char* inner) {
    return inner && std::string_view(inner).rfind("SvrGuard_", 0) == 0 && g.schemaObjects.count(lower(inner)) != 0;
}

int deny(std::string why) {
    tls.denied = std::move(why);
    return SQLITE_DENY;
}

bool mayWrite(const GuardState& g, const Caller& c, const std::string& table) {
    if (table == "svrguardpolicy" || table.rfind("sqlite_", 0) == 0) return false;
    auto it = g.writes.find(table);
    if (it == g.writes.end() || c.admin) return true;
    if (auto r = g.rights.find(table); r != g.rights.end())
        for (const std::string& object : r->second)
            if (c.writeRights.count(object)) return true;
    const GuardState::WriteRule& r = it->second;
    if (!r.minUserLevel && !r.minDataLevel) return false;
    return (!r.minUserLevel || c.userLevel >= *r.minUserLevel) && (!r.minDataLevel || c.dataLevel >= *r.minDataLevel);
}

int authorize(void* state, int action, const char* a3, const char* a4, const char* /*dbName*/, const char* inner) {
    const ThreadGuard& t = tls;
    if (!t.scope || t.trusted) return SQLITE_OK;
    const CallAccess access = GuardAccess::access(*t.scope);
    if (access == CallAccess::Trusted) return SQLITE_OK;
    const GuardState& g = *static_cast<const GuardState*>(state);
    const Caller& caller = GuardAccess::caller(*t.scope);
    const bool clientText = access == CallAccess::Read || access == CallAccess::Write;
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ: {
            if (!clientText) return SQLITE_OK;
            const std::string table = lower(a3);
            if (internalSource(table)) return deny("the table '" + std::string(a3) + "' is not open to clients");
            // The users, groups and rights tables are read through the caller's company view, or by
            // the schema's triggers; a statement's own read, however the table is spelled, only where
            // it updates or deletes from that table itself (statementCompileRefusal judges that).
            if (isCompanyGuardedTable(table) || (g.companyTables.count(table) && companyFencedCaller())) {
                if (!inner || !*inner) tls.directReads.insert(table);
                else if (!equalsNoCase(inner, "vt_" + table) && !schemaContext(g, inner))
                    return deny("the table '" + std::string(a3) + "' is read through the caller's view of it only");
            }
            if (!ownTrigger(g, inner) && g.hidden.count({table, lower(a4)})) {
                tls.hidden.insert({a3, a4});
                ++tls.hiddenMarks;
                return SQLITE_IGNORE;  // reads as NULL
            }
            return SQLITE_OK;
        }
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE: {
            const std::string table = lower(a3);
            if (schemaContext(g, inner)) return SQLITE_OK;  // the schema's own triggers
            if (action != SQLITE_INSERT) tls.writeTargets.insert(table);
            if (access == CallAccess::Read) return deny("a read request does not write (table '" + std::string(a3) + "')");
            if (!mayWrite(g, caller, table)) {
                const bool own = action == SQLITE_UPDATE && g.ownRecord.count({table, lower(a4)}) && table.rfind("sqlite_", 0) != 0;
                if (!own) return deny("the user '" + caller.userId + "' may not write the table '" + std::string(a3) + "'");
            }
            AuditTrail& audit = GuardAccess::audit(*tls.scope);
            audit.kinds.insert(action == SQLITE_INSERT ? "insert" : action == SQLITE_UPDATE ? "update" : "delete");
            audit.tables.insert(a3);
            return SQLITE_OK;
        }
        case SQLITE_FUNCTION: {
            if (!clientText || schemaContext(g, inner)) return SQLITE_OK;  // the schema's own triggers and views
            const std::string name = lower(a4);
            return allowedFunction(name) ? SQLITE_OK : deny("the function " + std::string(a4 ? a4 : "?") + "() is not allowed");
        }
        case SQLITE_PRAGMA:
            return deny("pragmas are not open to clients");
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return deny("attaching databases is not allowed");
        default:
            return deny("schema changes are not open to clients");
    }
}

int progress(void*) {
    if (tls.deadline == Clock::time_point::max()) return 0;  // the server's own statements run on
    const auto now = Clock::now();
    if (now > tls.deadline) {
        tls.interrupted = "The statement ran longer than its time budget of " + std::to_string(guardLimits().statementMs) +
                          " ms and was stopped.";
        return 1;
    }
    if (tls.present && now - tls.presenceChecked > std::chrono::milliseconds(250)) {
        tls.presenceChecked = now;
        if (!tls.present()) {
            tls.interrupted = "The caller has gone; the statement was stopped.";
            return 1;
        }
    }
    return 0;
}

}  // namespace

bool statementMustStop(bool serverStopping) {
    if (serverStopping) {
        tls.interrupted = "The server is stopping; the statement was stopped.";
        return true;
    }
    return progress(nullptr) != 0;
}

namespace {

// vt_guard_self(userId): 1 when the caller may change that user's record (its own, or any when
// the policy lets it write the users' table).
void fnGuardSelf(sqlite3_context* c, int, sqlite3_value** v) {
    const ThreadGuard& t = tls;
    if (!t.scope || t.trusted || GuardAccess::access(*t.scope) == CallAccess::Trusted) return sqlite3_result_int(c, 1);
    const auto* g = static_cast<const GuardState*>(sqlite3_user_data(c));
    const Caller& caller = GuardAccess::caller(*t.scope);
    if (mayWrite(*g, caller, "sys001")) return sqlite3_result_int(c, 1);
    const unsigned char* id = sqlite3_value_text(v[0]);
    sqlite3_result_int(c, id && equalsNoCase(reinterpret_cast<const char*>(id), caller.userId) ? 1 : 0);
}

// vt_guard_levels(userLevel, dataLevel, audiLevel): 1 when none of the three is above the caller's
// own (administrators and the server's own work grant any); an empty level counts as 0.
void fnGuardLevels(sqlite3_context* c, int, sqlite3_value** v) {
    const Caller* caller = clientCaller();
    if (!caller || caller->admin) return sqlite3_result_int(c, 1);
    const int own[3] = {caller->userLevel, caller->dataLevel, caller->audiLevel};
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_int64(v[i]) > own[i]) return sqlite3_result_int(c, 0);
    sqlite3_result_int(c, 1);
}

// vt_guard_own(userId): 1 when the record is the caller's own (or for the server's own work).
void fnGuardOwn(sqlite3_context* c, int, sqlite3_value** v) {
    const Caller* caller = clientCaller();
    const unsigned char* id = sqlite3_value_text(v[0]);
    sqlite3_result_int(c, !caller || (id && equalsNoCase(reinterpret_cast<const char*>(id), caller->userId)) ? 1 : 0);
}

// The caller's stored id (the upper-cased login name in hexadecimal), as the group, project and
// rights tables name a user.
std::string storedIdOf(std::string_view userId) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char ch : upperAscii(userId)) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 16) out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// vt_guard_company(comId): 1 when the caller may see that company (companyWithin of the caller's
// own and further company), for an administrator and for the server's own work.
void fnGuardCompany(sqlite3_context* c, int, sqlite3_value** v) {
    const Caller* caller = clientCaller();
    if (!caller || caller->admin || caller->userLevel >= 99) return sqlite3_result_int(c, 1);
    if (!tls.companies) {
        std::pair<std::string, std::string> found;
        TrustedScope trusted;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(sqlite3_context_db_handle(c),
                               "SELECT ifnull(ComID, ''), ifnull(OtherCompID, '') FROM sys001 WHERE UserID = ?1", -1, &st,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return sqlite3_result_error(c, "the caller's company cannot be read", -1);
        }
        sqlite3_bind_text(st, 1, caller->userId.c_str(), static_cast<int>(caller->userId.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            found.first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            found.second = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        }
        sqlite3_finalize(st);
        tls.companies = std::move(found);
    }
    // companyWithin without a copy of the value: it runs for every row a fenced caller reads
    const auto* com = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
    const std::string_view wanted(com ? com : "", com ? static_cast<std::size_t>(sqlite3_value_bytes(v[0])) : 0);
    const std::string& own = tls.companies->first;
    const std::string& other = tls.companies->second;
    const bool within = (!own.empty() && wanted.size() >= own.size() && equalsNoCase(wanted.substr(0, own.size()), own)) ||
                        (!other.empty() && equalsNoCase(wanted, other));
    sqlite3_result_int(c, within ? 1 : 0);
}

// vt_guard_own_id(storedId): 1 when the stored id is the caller's own (or for the server's own work).
void fnGuardOwnId(sqlite3_context* c, int, sqlite3_value** v) {
    const Caller* caller = clientCaller();
    const unsigned char* id = sqlite3_value_text(v[0]);
    sqlite3_result_int(c, !caller || (id && equalsNoCase(reinterpret_cast<const char*>(id), storedIdOf(caller->userId))) ? 1 : 0);
}

// vt_guard_admin(): 1 for an administrator and for the server's own work.
void fnGuardAdmin(sqlite3_context* c, int, sqlite3_value**) {
    const Caller* caller = clientCaller();
    sqlite3_result_int(c, !caller || caller->admin ? 1 : 0);
}

// vt_password_own(userId, digest): 1 when the user is the caller (or the server's own work asks)
// and the digest is that user's password, else 0. It answers an equality on sys001.sPassword in a
// client's condition (the password window's check of the old password); no stored value leaves.
void fnPasswordOwn(sqlite3_context* c, int, sqlite3_value** v) {
    const unsigned char* id = sqlite3_value_text(v[0]);
    const unsigned char* digest = sqlite3_value_text(v[1]);
    if (!id || !digest) return sqlite3_result_int(c, 0);
    const std::string user(reinterpret_cast<const char*>(id));
    const Caller* caller = clientCaller();
    if (caller && !equalsNoCase(user, caller->userId)) return sqlite3_result_int(c, 0);
    TrustedScope trusted;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(sqlite3_context_db_handle(c), "SELECT ifnull(sPassword, '') FROM sys001 WHERE UserID = ?1", -1, &st, nullptr) !=
        SQLITE_OK)
        return sqlite3_result_int(c, 0);
    sqlite3_bind_text(st, 1, user.c_str(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
    bool match = false;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const std::string stored(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const std::string given(reinterpret_cast<const char*>(digest));
        // the slow hash once per stored form and digest on this thread, however many rows ask
        thread_local std::string lastStored, lastGiven;
        thread_local bool lastMatch = false;
        if (stored.empty()) {
            match = given.empty();
        } else if (stored == lastStored && given == lastGiven) {
            match = lastMatch;
        } else {
            match = verifyPassword(stored, given);
            lastStored = stored;
            lastGiven = given;
            lastMatch = match;
        }
    }
    sqlite3_finalize(st);
    sqlite3_result_int(c, match ? 1 : 0);
}

// vt_password_store(text): the stored form of a written password.
void fnPasswordStore(sqlite3_context* c, int, sqlite3_value** v) {
    if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
    const unsigned char* p = sqlite3_value_text(v[0]);
    const std::string stored = storePassword(p ? reinterpret_cast<const char*>(p) : "");
    sqlite3_result_text(c, stored.c_str(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

constexpr std::string_view kStoredPrefix = "pbkdf2-sha256$";

QByteArray pbkdf2(std::string_view secret, const QByteArray& salt, int rounds) {
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                      static_cast<int>(salt.size()), rounds, EVP_sha256(), static_cast<int>(key.size()),
                      reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

// A written password as the login compares it: a digest in lower case, other text as written.
std::string normalDigest(std::string_view written) {
    std::string s(written);
    if (s.size() == 32 && std::all_of(s.begin(), s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
        s = lowerAscii(s);
    return s;
}

}  // namespace

bool isAdministrator(std::string_view userId) { return equalsNoCase(userId, "Admin") || equalsNoCase(userId, "001"); }

CallScope::CallScope(Caller caller, CallAccess access)
    : caller_(std::move(caller)), access_(access), outer_(tls.scope), outerDeadline_(tls.deadline) {
    tls.scope = this;
    tls.companies.reset();
    tls.denied.clear();
    tls.interrupted.clear();
    tls.hidden.clear();
    // Client text is bounded for the whole call too; each statement run by the query layer gets a
    // budget of its own (StatementBudget).
    if ((access == CallAccess::Read || access == CallAccess::Write) && guardLimits().statementMs > 0)
        tls.deadline = Clock::now() + std::chrono::milliseconds(guardLimits().statementMs);
}

CallScope::~CallScope() {
    tls.companies.reset();
    tls.scope = outer_;
    tls.deadline = outerDeadline_;
}

TrustedScope::TrustedScope() : was_(tls.trusted) { tls.trusted = true; }
TrustedScope::~TrustedScope() { tls.trusted = was_; }

const std::set<std::pair<std::string, std::string>>& hiddenReads() { return tls.hidden; }
std::uint64_t hiddenReadMarks() { return tls.hiddenMarks; }

CallAccess currentAccess() {
    if (!tls.scope || tls.trusted) return CallAccess::Trusted;
    return GuardAccess::access(*tls.scope);
}

const Caller* currentCaller() { return tls.scope ? &GuardAccess::caller(*tls.scope) : nullptr; }

const GuardLimits& guardLimits() { return limitsRef(); }

namespace {

// The process's resident memory now, from /proc (0 where there is none).
std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

std::int64_t statementHeapWithin(std::int64_t processBytes) {
    if (processBytes <= 0) return processBytes;
    return std::max(processBytes / 4, processBytes - residentBytes() - kProcessReserveBytes);
}

void setGuardLimits(const GuardLimits& limits) {
    std::lock_guard lock(limitsMutex);
    limitsRef() = limits;
    sqlite3_hard_heap_limit64(limits.heapBytes);
    setDialectNestingLimit(limits.maxNesting);
}

StatementBudget::StatementBudget() : previous_(tls.deadline) {
    if (currentAccess() != CallAccess::Trusted && guardLimits().statementMs > 0)
        tls.deadline = Clock::now() + std::chrono::milliseconds(guardLimits().statementMs);
}
StatementBudget::~StatementBudget() { tls.deadline = previous_; }

std::string interruptReason() { return tls.interrupted; }

void beginStatementCompile() {
    tls.directReads.clear();
    tls.writeTargets.clear();
}

std::string statementCompileRefusal() {
    std::string refused;
    for (const std::string& table : tls.directReads)
        if (!tls.writeTargets.count(table)) {
            refused = refusalText("您没有这项操作的权限！",
                                  "Access denied: the table '" + table + "' is read through the caller's view of it only.");
            break;
        }
    tls.directReads.clear();
    tls.writeTargets.clear();
    return refused;
}

void setCallerPresence(std::function<bool()> present) {
    tls.present = std::move(present);
    tls.presenceChecked = Clock::now();
}

std::shared_ptr<GuardState> installGuardState(sqlite3* db) {
    auto state = std::make_shared<GuardState>();
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    const GuardLimits& l = guardLimits();
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, l.exprDepth);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, l.sqlLength);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, l.valueLength);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, l.compoundSelect);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, l.variables);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 10);
    sqlite3_set_authorizer(db, authorize, state.get());
    sqlite3_progress_handler(db, 1000, progress, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "vt_guard_self", 1, flags, state.get(), fnGuardSelf, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vt_password_store", 1, flags, nullptr, fnPasswordStore, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vt_guard_levels", 3, flags, nullptr, fnGuardLevels, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vt_guard_admin", 0, flags, nullptr, fnGuardAdmin, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vt_guard_own", 1, flags, nullptr, fnGuardOwn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vt_guard_company", 1, flags, nullptr, fnGuardCompany, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vt_guard_own_id", 1, flags, nullptr, fnGuardOwnId, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vt_password_own", 2, SQLITE_UTF8, nullptr, fnPasswordOwn, nullptr, nullptr, nullptr);
    return state;
}

void loadGuardPolicy(Database& db) {
    TrustedScope trusted;
    GuardState fresh;
    const ResultSet exists = queryBound(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'SvrGuardPolicy'");
    if (valueInteger(exists.rows[0][0]) > 0) {
        const ResultSet rows = queryBound(db,
                                          "SELECT TableName, ifnull(ColumnName, ''), Rule, MinUserLevel, MinDataLevel FROM SvrGuardPolicy");
        for (const auto& r : rows.rows) {
            const std::string table = lowerAscii(valueText(r[0])), column = lowerAscii(valueText(r[1]));
            const std::string rule = lowerAscii(valueText(r[2]));
            if (rule == "write") {
                GuardState::WriteRule w;
                if (!isNull(r[3])) w.minUserLevel = static_cast<int>(valueInteger(r[3]));
                if (!isNull(r[4])) w.minDataLevel = static_cast<int>(valueInteger(r[4]));
                fresh.writes[table] = w;
            } else if (rule == "hidden") {
                fresh.hidden.insert({table, column});
            } else if (rule == "ownrecord") {
                fresh.ownRecord.insert({table, column});
            } else if (rule == "right") {
                fresh.rights[table].insert(column);  // the column names the system object
            }
        }
    }
    for (const auto& r : queryBound(db, "SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view')").rows)
        fresh.schemaObjects.insert(lowerAscii(valueText(r[0])));
    // the company views and triggers of the connection stay (installCompanyViews made them)
    fresh.companyTables = std::move(db.guardState()->companyTables);
    fresh.companyObjects = std::move(db.guardState()->companyObjects);
    *db.guardState() = std::move(fresh);
    db.forgetStatements();  // they were judged by the rules before
}

namespace {

// The users, groups and rights tables with the rows a client sees of them: the companies the
// caller may see, and the caller's own user, memberships, project and rights rows. "%" stands for
// the qualifier of the columns (none in the views, the written table in a client's UPDATE or DELETE).
// Each condition (and kCompanyRows below) holds for a row of a company the caller may see whatever
// else the row holds: the paging counts such rows from the table (companyReadView).
struct CompanyView {
    const char* table;
    const char* condition;
};
constexpr CompanyView kCompanyViews[] = {
    {"sys001", "vt_guard_company(%ComID) OR vt_guard_own(%UserID)"},
    {"sys002", "vt_guard_company(%comID)"},
    {"sys003", "vt_guard_company(%comID)"},
    {"sys004", "vt_guard_company(%ComID) OR vt_guard_own_id(%UserID)"},
    {"sys020", "vt_guard_company(%ComID) OR vt_guard_own_id(%UserID)"},
    {"Sys030", "vt_guard_company(%ComID) OR vt_guard_own_id(%UserID)"},
};
// Every other table and view of company rows: the rows of the companies the caller may see, and
// rows of no company (shared by all).
constexpr const char* kCompanyRows = "ifnull(%ComID, '') = '' OR vt_guard_company(%ComID)";

std::string withQualifier(std::string_view condition, std::string_view qualifier) {
    std::string out;
    for (char ch : condition) {
        if (ch == '%') out += qualifier;
        else out += ch;
    }
    return out;
}

const char* staticCondition(std::string_view table) {
    for (const CompanyView& v : kCompanyViews)
        if (equalsNoCase(v.table, table)) return v.condition;
    return nullptr;
}

// The refusal of the triggers below, as the users, groups and rights tables word theirs.
constexpr const char* kOtherCompanyRows = "'Access denied: the rows of another company are not changed here.'";

}  // namespace

bool isCompanyGuardedTable(std::string_view table) { return staticCondition(table) != nullptr; }

std::string companyViewOf(std::string_view table) {
    for (const CompanyView& v : kCompanyViews)
        if (equalsNoCase(v.table, table)) return std::string("vt_") + v.table;
    return {};
}

bool holdsCompanyRows(const GuardState& g, std::string_view table) {
    return isCompanyGuardedTable(table) || g.companyTables.count(lowerAscii(table)) != 0;
}

std::string companyReadView(const GuardState& g, std::string_view table) {
    if (isCompanyGuardedTable(table)) return companyViewOf(table);
    if (g.companyTables.count(lowerAscii(table)) && companyFencedCaller()) return "vt_" + std::string(table);
    return {};
}

bool hiddenFromClients(const GuardState& g, std::string_view table, std::string_view column) {
    return g.hidden.count({lowerAscii(table), lowerAscii(column)}) != 0;
}

std::string companyWriteFence(const GuardState& g, std::string_view table, std::string_view qualifier) {
    if (!companyFencedCaller()) return {};
    const char* condition = staticCondition(table);
    if (!condition && g.companyTables.count(lowerAscii(table))) condition = kCompanyRows;
    return condition ? withQualifier(condition, std::string(qualifier) + ".") : std::string();
}

void installCompanyViews(Database& db) {
    TrustedScope trusted;
    for (const CompanyView& v : kCompanyViews) {
        const ResultSet exists = queryBound(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                                            {Value(v.table)});
        if (valueInteger(exists.rows[0][0]) == 0) return;  // a database still being built: no client reads it
    }
    std::string script;
    for (const CompanyView& v : kCompanyViews)
        script += "DROP VIEW IF EXISTS temp.vt_" + std::string(v.table) + "; CREATE TEMP VIEW vt_" + v.table + " AS SELECT * FROM main." +
                  v.table + " WHERE " + withQualifier(v.condition, "") + ";\n";
    // Every other table and view with a ComID column: a view of the caller's rows for reading, and
    // triggers that refuse to write a row of a company the caller may not see (whichever way the
    // write comes: a statement, a change packet, a cascade).
    GuardState& g = *db.guardState();
    g.companyTables.clear();
    g.companyObjects.clear();
    const ResultSet found = queryBound(db,
                                       "SELECT m.name, m.type FROM sqlite_master m WHERE m.type IN ('table', 'view') "
                                       "AND m.name NOT LIKE 'sqlite!_%' ESCAPE '!' AND m.name <> 'SvrGuardPolicy' COLLATE NOCASE "
                                       "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) p WHERE p.name = 'ComID' COLLATE NOCASE) "
                                       "ORDER BY m.name");
    for (const auto& r : found.rows) {
        const std::string name = valueText(r[0]);
        if (isCompanyGuardedTable(name)) continue;
        const std::string view = "vt_" + name, lowered = lowerAscii(name);
        g.companyTables.insert(lowered);
        g.companyObjects.insert(lowerAscii(view));
        script += "DROP VIEW IF EXISTS temp." + quoteName(view) + "; CREATE TEMP VIEW " + quoteName(view) + " AS SELECT * FROM main." +
                  quoteName(name) + " WHERE " + withQualifier(kCompanyRows, "") + ";\n";
        if (valueText(r[1]) != "table") continue;
        const std::string other = "(ifnull(%ComID, '') <> '' AND vt_guard_company(%ComID) = 0)";
        const std::pair<const char*, std::string> triggers[] = {
            {"insert", "BEFORE INSERT ON main." + quoteName(name) + " WHEN " + withQualifier(other, "NEW.")},
            {"update", "BEFORE UPDATE ON main." + quoteName(name) + " WHEN " + withQualifier(other, "OLD.") +
                           " OR (NEW.ComID IS NOT OLD.ComID AND " + withQualifier(other, "NEW.") + ")"},
            {"delete", "BEFORE DELETE ON main." + quoteName(name) + " WHEN " + withQualifier(other, "OLD.")},
        };
        for (const auto& [kind, when] : triggers) {
            const std::string trigger = view + "_company_" + kind;
            g.companyObjects.insert(lowerAscii(trigger));
            script += "DROP TRIGGER IF EXISTS temp." + quoteName(trigger) + "; CREATE TEMP TRIGGER " + quoteName(trigger) + " " + when +
                      " BEGIN SELECT RAISE(ABORT, " + kOtherCompanyRows + "); END;\n";
        }
    }
    // one savepoint: the temporary schema is written once, not once per object
    db.execScript("SAVEPOINT vt_company_views;\n" + script + "RELEASE vt_company_views;");
    db.setCompanyViews(true);
}

void ensureGuardSchema(Database& db) {
    TrustedScope trusted;
    const ResultSet exists = queryBound(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'SvrGuardPolicy'");
    inTransaction(db, [&] {
        if (valueInteger(exists.rows[0][0]) == 0) {
            for (const SqlScript& s : builtinSchemaScripts())
                if (s.name.find("_guard") != std::string::npos) db.execScript(s.text);
            db.invalidateSchema();
        }
        // The machine-lock values of the users are as secret as their passwords (older data folders
        // got the policy without them).
        execBound(db,
                  "INSERT OR IGNORE INTO SvrGuardPolicy (TableName, ColumnName, Rule) VALUES "
                  "('sys001', 'Secret', 'hidden'), ('sys001', 'Secret2', 'hidden')");
        for (const SqlScript& s : builtinSchemaScripts())
            if (s.name.find("_company_guard") != std::string::npos) db.execScript(s.text);  // written to run again
        db.invalidateSchema();
        execBound(db,
                  "UPDATE sys001 SET sPassword = vt_password_store(sPassword) "
                  "WHERE ifnull(sPassword, '') <> '' AND substr(sPassword, 1, 14) <> 'pbkdf2-sha256$'");
    });
    loadGuardPolicy(db);
}

std::string describeGuardError(int code) {
    if ((code & 0xFF) == SQLITE_AUTH && !tls.denied.empty()) {
        // a refusal in the user's words (a byte above ASCII: Chinese) stands as it is
        const bool userWords = std::any_of(tls.denied.begin(), tls.denied.end(),
                                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (userWords) return "Access denied: " + tls.denied;
        return refusalText("您没有这项操作的权限！", "Access denied: " + tls.denied + ".");
    }
    if ((code & 0xFF) == SQLITE_INTERRUPT && !tls.interrupted.empty())
        return refusalText("查询时间太长，服务器已经停止了这次查询，请缩小查询范围后重试！", tls.interrupted);
    if ((code & 0xFF) == SQLITE_NOMEM)
        return refusalText("查询需要的内存超过了服务器允许的大小，请缩小查询范围后重试！",
                           "The statement needs more memory than the server grants one request.");
    return {};
}

// ---------------------------------------------------------------- passwords

std::string clientPasswordDigest(const QByteArray& password) {
    QByteArray lowerText = password;
    for (char& ch : lowerText)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(lowerText.constData(), static_cast<std::size_t>(lowerText.size()), md, &len, EVP_md5(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

bool isStoredPassword(std::string_view stored) { return stored.rfind(kStoredPrefix, 0) == 0; }

std::string storePassword(std::string_view written) {
    if (written.empty() || isStoredPassword(written)) return std::string(written);
    QByteArray salt(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size()));
    const int rounds = std::max(1000, guardLimits().passwordIterations);
    const QByteArray key = pbkdf2(normalDigest(written), salt, rounds);
    return std::string(kStoredPrefix) + std::to_string(rounds) + "$" + salt.toBase64().toStdString() + "$" + key.toBase64().toStdString();
}

bool verifyPassword(std::string_view stored, std::string_view digest) {
    if (!isStoredPassword(stored)) return !stored.empty() && equalsNoCase(stored, digest);
    const std::string rest(stored.substr(kStoredPrefix.size()));
    const auto d1 = rest.find('$'), d2 = rest.find('$', d1 == std::string::npos ? 0 : d1 + 1);
    if (d1 == std::string::npos || d2 == std::string::npos) return false;
    const int rounds = std::atoi(rest.substr(0, d1).c_str());
    if (rounds < 1 || rounds > 10'000'000) return false;
    const QByteArray salt = QByteArray::fromBase64(QByteArray::fromStdString(rest.substr(d1 + 1, d2 - d1 - 1)));
    const QByteArray want = QByteArray::fromBase64(QByteArray::fromStdString(rest.substr(d2 + 1)));
    const QByteArray got = pbkdf2(normalDigest(digest), salt, rounds);
    return want.size() == got.size() && CRYPTO_memcmp(want.constData(), got.constData(), static_cast<std::size_t>(got.size())) == 0;
}

}  // namespace veltrane::server
