// The pre-update hook (which tables a transaction writes) is built into the system's SQLite; its
// header declares it only on request.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "veltrane/server/database.h"

#include "internal.h"
#include "statement_cache.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/sql_dialect.h"

#include <charconv>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace veltrane::server {
namespace {

// "UNIQUE constraint failed: base001.ComID, base001.x" -> table and columns.
void splitConstraint(const std::string& msg, std::string& table, std::string& columns) {
    auto colon = msg.find(": ");
    if (colon == std::string::npos) return;
    std::string rest = msg.substr(colon + 2);
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t comma = rest.find(", ", pos);
        std::string part = rest.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        auto dot = part.find('.');
        if (dot != std::string::npos) {
            table = part.substr(0, dot);
            if (!columns.empty()) columns += ", ";
            columns += part.substr(dot + 1);
        }
        if (comma == std::string::npos) break;
        pos = comma + 2;
    }
}

// A commit of a connection of this process is counted twice: when it starts (the commit hook, before
// anything is written) and when the call that ran it returns (Statement::step, execScript). The row
// counts that paged reads share between connections are valid for a count of commits (query.cpp).
std::atomic<std::uint64_t> commitsStarted_{0};
std::atomic<std::uint64_t> commitsEnded_{0};
thread_local std::uint64_t committing = 0;  // commits begun by the call under way on this thread (a script runs several)

// The commit of this process that wrote each table last (by the count of commitsStarted_, lower-case
// name; tables of other schemas than "main" as "schema.table"), and the last commit that may have
// written any table: one in which the hooks saw no row written (a schema change, a write no hook
// tells). A paged read's row count stays good over commits that wrote none of its tables (query.cpp).
std::mutex tableWritesMutex;
std::unordered_map<std::string, std::uint64_t> lastWriteOf;
std::uint64_t lastWriteOfAll = 0;

std::string lowerName(std::string_view schema, std::string_view table) {
    std::string out;
    if (schema != "main") out.append(schema).push_back('.');
    out.append(table);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

int onCommit(void* self) {
    ++committing;
    std::vector<std::string>& written = static_cast<Database*>(self)->pageCounts().written;
    std::lock_guard lock(tableWritesMutex);
    const std::uint64_t commit = commitsStarted_.fetch_add(1) + 1;
    if (written.empty()) lastWriteOfAll = commit;
    for (const std::string& t : written) lastWriteOf[t] = commit;
    written.clear();
    return 0;  // the commit goes ahead
}

void onRollback(void* self) { static_cast<Database*>(self)->pageCounts().written.clear(); }

// Every row a statement inserts, updates or deletes, before the change (triggers and cascades included).
void onRowWrite(void* self, sqlite3*, int, const char* schema, const char* table, sqlite3_int64, sqlite3_int64) {
    std::vector<std::string>& written = static_cast<Database*>(self)->pageCounts().written;
    const std::string name = lowerName(schema, table);
    if (std::find(written.begin(), written.end(), name) == written.end()) written.push_back(name);
}

void commitReturned() {
    if (committing == 0) return;
    commitsEnded_.fetch_add(committing);
    committing = 0;
}

}  // namespace

std::uint64_t commitsStarted() { return commitsStarted_.load(); }
std::uint64_t commitsEnded() { return commitsEnded_.load(); }

bool tablesUnwrittenSince(const std::vector<std::string>& tables, std::uint64_t commit) {
    std::lock_guard lock(tableWritesMutex);
    if (lastWriteOfAll > commit) return false;
    for (const std::string& t : tables) {
        const auto it = lastWriteOf.find(t);
        if (it != lastWriteOf.end() && it->second > commit) return false;
    }
    return true;
}

void interruptDatabase(Database& db) {
    db.interrupt_.store(true, std::memory_order_relaxed);
    sqlite3_interrupt(db.handle());
}

std::string describeSqliteError(sqlite3* db, int code) {
    if (std::string guarded = describeGuardError(code); !guarded.empty()) return guarded;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    int ext = db ? sqlite3_extended_errcode(db) : code;
    std::string table, columns;
    // A value past the connection's length limit (the longest text or blob a statement may make).
    if ((code & 0xFF) == SQLITE_TOOBIG && msg == "string or blob too big") {
        const int limit = db ? sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1) : guardLimits().valueLength;
        return "A value of the statement would be longer than the server allows (" + std::to_string(limit) + " bytes).";
    }
    switch (ext) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            splitConstraint(msg, table, columns);
            return "Violation of PRIMARY KEY constraint: cannot insert a duplicate key in table '" + table + "' (" + columns + ").";
        case SQLITE_CONSTRAINT_UNIQUE:
            splitConstraint(msg, table, columns);
            return "Cannot insert a duplicate key row in table '" + table + "' with unique key (" + columns + ").";
        case SQLITE_CONSTRAINT_NOTNULL:
            splitConstraint(msg, table, columns);
            return "Cannot insert the value NULL into column '" + columns + "', table '" + table + "'; column does not allow nulls.";
        default:
            break;
    }
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "The database is busy; try again. (" + msg + ")";
        case SQLITE_FULL:
        case SQLITE_IOERR: {
            // The file could not be written (a full disk, the process's file size limit, a failing
            // device): nothing of the statement's transaction is kept, and the server serves on.
            const int sys = db ? sqlite3_system_errno(db) : 0;
            return refusalText(
                "服务器无法写入数据库（磁盘已满或数据文件超过了允许的大小），数据没有保存！",
                "The database file cannot be written: " + msg + (sys ? std::string(" (") + std::strerror(sys) + ")" : std::string()) + ".");
        }
        default:
            return "SQL error: " + msg;
    }
}

// ---------------------------------------------------------------- Statement

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const char* tail = nullptr;
    beginStatementCompile();
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    std::string refused = statementCompileRefusal();
    if (rc != SQLITE_OK) {
        std::string err = describeSqliteError(db, rc);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw SqlError(err);
    }
    if (!refused.empty()) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw SqlError(refused);
    }
    if (!stmt_) throw SqlError("SQL error: empty statement");
    if (tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw SqlError("SQL error: more than one statement in one prepared text");
    }
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), db_(other.db_) { other.stmt_ = nullptr; }

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        db_ = other.db_;
        other.stmt_ = nullptr;
    }
    return *this;
}

namespace {

int bindValue(sqlite3_stmt* stmt, int index, const Value& value, sqlite3_destructor_type keep) {
    int rc = SQLITE_OK;
    switch (value.index()) {
        case 0:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case 1:
            rc = sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(value));
            break;
        case 2:
            rc = sqlite3_bind_double(stmt, index, std::get<double>(value));
            break;
        case 3: {
            const std::string& s = std::get<std::string>(value);
            rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), keep, SQLITE_UTF8);
            break;
        }
        default: {
            const Blob& b = std::get<Blob>(value);
            rc = sqlite3_bind_blob64(stmt, index, b.data(), b.size(), keep);
            break;
        }
    }
    return rc;
}

}  // namespace

void Statement::bind(int index, const Value& value) {
    if (const int rc = bindValue(stmt_, index, value, SQLITE_TRANSIENT); rc != SQLITE_OK) throw SqlError(describeSqliteError(db_, rc));
}

void Statement::bindKept(int index, const Value& value) {
    if (const int rc = bindValue(stmt_, index, value, SQLITE_STATIC); rc != SQLITE_OK) throw SqlError(describeSqliteError(db_, rc));
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    commitReturned();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string err = describeSqliteError(db_, rc);
    sqlite3_reset(stmt_);
    throw SqlError(err);
}

Value Statement::column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt_, index);
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, index);
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
            return Blob(p, p + sqlite3_column_bytes(stmt_, index));
        }
        default:
            return Value{};
    }
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

// ---------------------------------------------------------------- Database

const ColumnDef* TableDef::column(std::string_view n) const {
    for (const ColumnDef& c : columns)
        if (equalsNoCase(c.name, n)) return &c;
    return nullptr;
}

Database::Database(const std::string& path) : path_(path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string err = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError("cannot open the database " + path + ": " + err);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);  // no writes that could corrupt the file
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_commit_hook(db_, onCommit, this);
    sqlite3_rollback_hook(db_, onRollback, this);
    sqlite3_preupdate_hook(db_, onRowWrite, this);
    try {
        TrustedScope trusted;  // a connection opened during a call sets itself up as the server
        guard_ = installGuardState(db_);
        if (path != ":memory:" && !path.empty()) {
            // Pages read through a mapping rather than copied by read(), for files up to the 2 GiB SQLite
            // maps at most (a smaller mapping leaves the pages past it to read() through a page cache
            // of a few MiB, and a scan of a larger table slows down per row). A large ORDER BY sorts in
            // memory in one pass instead of writing its runs to temporary files and merging them
            // (the sorted rows are held in memory by the reply anyway); without a temporary file
            // SQLite leaves the sort on the calling thread.
            execScript(
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=2147418112; PRAGMA threads=2; "
                "PRAGMA temp_store=MEMORY;");
            Statement mode(db_, "PRAGMA journal_mode");
            pageCounts_.shared = mode.step() && equalsNoCase(valueText(mode.column(0)), "wal");
        }
        registerDialectFunctions(db_, this);
        loadGuardPolicy(*this);
        installCompanyViews(*this);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    statements_.reset();  // finalised before the connection closes
    if (db_) {
        forgetPageCounts(db_);
        // a close that SQLite defers (statements still open) calls no hook on a connection object gone
        sqlite3_commit_hook(db_, nullptr, nullptr);
        sqlite3_rollback_hook(db_, nullptr, nullptr);
        sqlite3_preupdate_hook(db_, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
}

void Database::execScript(std::string_view sqliteSql) {
    std::string text(sqliteSql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    commitReturned();
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        int ext = sqlite3_extended_errcode(db_);
        if ((ext & 0xFF) == SQLITE_CONSTRAINT || (rc & 0xFF) == SQLITE_FULL || (rc & 0xFF) == SQLITE_IOERR)
            throw SqlError(describeSqliteError(db_, rc));
        throw SqlError("SQL error: " + msg);
    }
}

namespace {

// Whether a trigger of a table sees how its new rows are numbered: a trigger before an insert that
// names an identity column (it reads the new row's number, or the lack of one), any other trigger
// of inserts (it may run after the numbering trigger or before it), and a trigger of updates that
// the numbering trigger's update fires (all updates, or those of an identity column). A trigger of
// deletes, or of updates of other columns only, never meets the numbering, whatever its body
// writes; neither does one before an insert that reads the new row's other values only (the rows
// before it are numbered alike either way). A text not read this way counts as watching.
bool watchesNumbering(const std::string& sql, const std::vector<std::string>& identities) {
    std::vector<Token> t;
    try {
        t = tokenizeSql(sql);
    } catch (const DialectError&) {
        return true;
    }
    const auto word = [&t](std::size_t i, std::string_view w) {
        return i < t.size() && t[i].kind == TokenKind::Word && equalsNoCase(t[i].text, w);
    };
    const auto identity = [&identities](const Token& tok) {
        return (tok.kind == TokenKind::Word || tok.kind == TokenKind::Name) &&
               std::any_of(identities.begin(), identities.end(), [&tok](const std::string& c) { return equalsNoCase(tok.text, c); });
    };
    std::size_t i = 0;
    if (!word(i++, "CREATE")) return true;
    if (word(i, "TEMP") || word(i, "TEMPORARY")) ++i;
    if (!word(i++, "TRIGGER")) return true;
    if (word(i, "IF")) {
        if (!word(i + 1, "NOT") || !word(i + 2, "EXISTS")) return true;
        i += 3;
    }
    if (i >= t.size() || (t[i].kind != TokenKind::Word && t[i].kind != TokenKind::Name)) return true;
    ++i;  // the trigger's name, maybe with its schema's
    if (i + 1 < t.size() && t[i].kind == TokenKind::Symbol && t[i].text == ".") i += 2;
    bool before = true;
    if (word(i, "BEFORE")) {
        ++i;
    } else if (word(i, "AFTER")) {
        before = false;
        ++i;
    } else if (word(i, "INSTEAD")) {
        return true;
    }
    if (word(i, "DELETE")) return false;
    if (word(i, "INSERT")) {
        if (!before) return true;
        return std::any_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(), identity);
    }
    if (!word(i++, "UPDATE")) return true;
    if (!word(i++, "OF")) return true;  // every update, the numbering's among them
    for (;; ++i) {
        if (i >= t.size()) return true;
        if (identity(t[i])) return true;
        if (word(i, "ON")) return false;
    }
}

}  // namespace

std::string identityTriggerSql(std::string_view table, std::string_view column) {
    const std::string t = quoteName(table), col = quoteName(column);
    return "CREATE TRIGGER " + quoteName(std::string(table) + "_" + std::string(column) + "_identity") + " AFTER INSERT ON " + t +
           " WHEN NEW." + col + " IS NULL BEGIN UPDATE " + t + " SET " + col + " = (SELECT ifnull(max(" + col + "), 0) + 1 FROM " + t +
           ") WHERE rowid = NEW.rowid; END";
}

namespace {

// The value of a DEFAULT that is a plain number or a quoted text (in brackets or not); NULL for
// any other expression.
Value literalValue(std::string_view text) {
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        std::string out;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == '\'') {
                if (text[i + 1] != '\'' || i + 2 >= text.size()) return {};
                ++i;
            }
            out += text[i];
        }
        return out;
    }
    std::int64_t n = 0;
    if (const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
        r.ec == std::errc() && r.ptr == text.data() + text.size())
        return n;
    double d = 0;
    if (const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty())
        return d;
    return {};
}

}  // namespace

const TableDef* Database::loadTable(std::string_view name) const {
    TrustedScope trusted;  // the schema look-up is the server's own
    std::string key = lowerAscii(name);
    if (auto it = tables_.find(key); it != tables_.end()) return it->second.get();
    if (missing_.count(key)) return nullptr;
    Statement find(db_, "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
    find.bind(1, std::string(name));
    if (!find.step()) {
        missing_[key] = true;
        return nullptr;
    }
    auto def = std::make_unique<TableDef>();
    def->name = std::get<std::string>(find.column(0));
    def->isView = std::get<std::string>(find.column(1)) == "view";
    {
        Statement info(db_, "SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?1)");
        info.bind(1, def->name);
        std::vector<std::pair<int, std::string>> pk;
        while (info.step()) {
            ColumnDef c;
            c.name = std::get<std::string>(info.column(0));
            Value t = info.column(1);
            c.declaredType = isNull(t) ? std::string() : std::get<std::string>(t);
            c.type = parseDeclaredType(c.declaredType);
            c.notNull = valueInteger(info.column(2)) != 0;
            c.primaryKeyOrdinal = static_cast<int>(valueInteger(info.column(3)));
            if (const Value d = info.column(4); !isNull(d)) c.literalDefault = literalValue(valueText(d));
            if (c.primaryKeyOrdinal > 0) pk.emplace_back(c.primaryKeyOrdinal, c.name);
            if (!def->isView) {
                int autoinc = 0;
                if (sqlite3_table_column_metadata(db_, nullptr, def->name.c_str(), c.name.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                  &autoinc) == SQLITE_OK &&
                    autoinc)
                    c.type.identity = true;
            }
            def->columns.push_back(std::move(c));
        }
        std::sort(pk.begin(), pk.end());
        for (auto& p : pk) def->primaryKey.push_back(p.second);
    }
    if (!def->isView && std::any_of(def->columns.begin(), def->columns.end(),
                                    [](const ColumnDef& c) { return upperAscii(c.declaredType).find("IDENTITY") != std::string::npos; })) {
        // Identity columns a writer may number itself: each has its own numbering trigger, and no
        // other trigger of the table watches the numbering (one that would see the new row without
        // its number, or the numbering trigger's update of it, would see another row than before).
        Statement triggers(db_, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE");
        triggers.bind(1, def->name);
        std::vector<std::string> numbering, identities;
        for (const ColumnDef& c : def->columns)
            if (upperAscii(c.declaredType).find("IDENTITY") != std::string::npos) identities.push_back(c.name);
        bool watched = false;
        while (triggers.step()) {
            const Value v = triggers.column(0);
            const std::string sql = isNull(v) ? std::string() : valueText(v);
            const auto own = std::find_if(identities.begin(), identities.end(),
                                          [&](const std::string& c) { return sql == identityTriggerSql(def->name, c); });
            if (own != identities.end()) numbering.push_back(*own);
            else if (watchesNumbering(sql, identities)) watched = true;
        }
        if (!watched)
            for (ColumnDef& c : def->columns) c.numberedOnInsert = std::find(numbering.begin(), numbering.end(), c.name) != numbering.end();
    }
    if (!def->isView) {
        Statement idx(db_, "SELECT name, origin FROM pragma_index_list(?1) WHERE \"unique\" = 1");
        idx.bind(1, def->name);
        while (idx.step()) {
            if (std::get<std::string>(idx.column(1)) == "pk") continue;
            Statement cols(db_, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
            cols.bind(1, idx.column(0));
            std::vector<std::string> key;
            while (cols.step()) {
                Value v = cols.column(0);
                if (!isNull(v)) key.push_back(std::get<std::string>(v));
            }
            if (!key.empty()) def->uniqueKeys.push_back(std::move(key));
        }
    }
    const TableDef* out = def.get();
    tables_[key] = std::move(def);
    return out;
}

const TableDef* Database::table(std::string_view name) { return loadTable(name); }

void Database::invalidateSchema() {
    tables_.clear();
    missing_.clear();
    forgetStatements();
}

bool Database::companyRows(std::string_view table) const { return companyViews_ && holdsCompanyRows(*guard_, table); }
std::string Database::companyView(std::string_view table) const { return companyViews_ ? companyReadView(*guard_, table) : std::string(); }
std::string Database::companyFence(std::string_view table, std::string_view qualifier) const {
    return companyViews_ ? companyWriteFence(*guard_, table, qualifier) : std::string();
}

void Database::setCompanyViews(bool installed) {
    companyViews_ = installed;
    forgetStatements();
}

StatementCache& Database::statementCache() {
    if (!statements_) statements_ = std::make_unique<StatementCache>();
    return *statements_;
}

void Database::forgetStatements() {
    if (statements_) statements_->clear();
}

std::size_t Database::cachedStatements() const { return statements_ ? statements_->size() : 0; }

bool Database::hasTable(std::string_view table) const { return loadTable(table) != nullptr; }

std::optional<FieldKind> Database::columnKind(std::string_view table, std::string_view column) const {
    const TableDef* t = loadTable(table);
    if (!t) return std::nullopt;
    const ColumnDef* c = t->column(column);
    if (!c) return std::nullopt;
    return c->type.kind;
}

void Database::setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

QDateTime Database::now() const {
    QDateTime t = clock_ ? clock_() : QDateTime::currentDateTime();
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

const ProcedureRegistry& Database::procedures() const { return procedures_ ? *procedures_ : builtinProcedures(); }

void Database::setProcedures(const ProcedureRegistry* registry) { procedures_ = registry; }

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : db_(db) {
    if (db_.depth_ == 0) {
        db_.execScript("BEGIN IMMEDIATE");
    } else {
        savepoint_ = "vt_sp" + std::to_string(++db_.savepointSeq_);
        db_.execScript("SAVEPOINT " + savepoint_);
    }
    ++db_.depth_;
}

Transaction::~Transaction() {
    if (active_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    if (!active_) throw SqlError("the transaction has already ended");
    active_ = false;
    --db_.depth_;
    if (savepoint_.empty()) {
        if (sqlite3_get_autocommit(db_.handle())) throw SqlError("the transaction was rolled back by the database");
        try {
            db_.execScript("COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(db_.handle())) db_.execScript("ROLLBACK");
            throw;
        }
    } else {
        db_.execScript("RELEASE " + savepoint_);
    }
}

void Transaction::rollback() {
    if (!active_) return;
    active_ = false;
    --db_.depth_;
    if (savepoint_.empty()) {
        if (!sqlite3_get_autocommit(db_.handle())) db_.execScript("ROLLBACK");
    } else if (!sqlite3_get_autocommit(db_.handle())) {
        db_.execScript("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
    }
}

}  // namespace veltrane::server
