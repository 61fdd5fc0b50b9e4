#pragma once
// One SQLite connection with the dialect's functions registered, a cache of the schema, and the
// transaction helper. A Database is not shared between threads at the same time: give each worker
// its own (file databases use WAL and a busy time-out, so connections wait for one another) or
// guard one with a mutex.

#include "veltrane/server/sql_dialect.h"
#include "veltrane/server/value.h"

#include <QDateTime>
#include <atomic>
#include <functional>
#include <optional>
#include <type_traits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace veltrane::server {

class ProcedureRegistry;
class StatementCache;
struct GuardState;

// An error raised by SQLite or by the layer while running a statement; the message is clear
// text meant for the client (constraint failures are worded as SQL Server words them).
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ColumnDef {
    std::string name;
    std::string declaredType;
    DeclaredType type;
    bool notNull = false;
    int primaryKeyOrdinal = 0;  // 1-based position in the primary key; 0 when not part of it
    // The column's DEFAULT when it is a plain number or text (what a row inserted without a value
    // holds), else NULL.
    Value literalDefault;
    // An identity column numbered by its trigger (identityTriggerSql) on a table that no other
    // trigger of inserts or updates watches: a writer may give a new row the number the trigger
    // would (the table's largest plus one) itself, and the trigger then leaves the row as it is.
    bool numberedOnInsert = false;
};

struct TableDef {
    std::string name;  // as created
    bool isView = false;
    std::vector<ColumnDef> columns;
    std::vector<std::string> primaryKey;               // in key order
    std::vector<std::vector<std::string>> uniqueKeys;  // further UNIQUE constraints and indexes

    const ColumnDef* column(std::string_view name) const;  // letter case ignored
};

// The trigger that numbers a new row's identity column (declared "... IDENTITY"): when the row
// came without a number, the table's largest plus one. The text as SQLite keeps it.
std::string identityTriggerSql(std::string_view table, std::string_view column);

// A prepared statement that finalises itself.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);  // throws SqlError
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    void bind(int index, const Value& value);  // 1-based
    // Binds without a copy of a text or blob: the value must stay as it is until the statement is
    // reset and its bindings cleared, or finalised.
    void bindKept(int index, const Value& value);
    bool step();                    // true while a row is ready; throws SqlError
    Value column(int index) const;  // 0-based
    int columnCount() const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
};

class Database : public SchemaView {
public:
    // Opens (creating when missing) a database file; ":memory:" gives a private in-memory one.
    explicit Database(const std::string& path);
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }

    // Runs SQLite text as it stands (schema and demo scripts). Not for client text.
    void execScript(std::string_view sqliteSql);

    // The table or view of that name (letter case ignored), or nullptr.
    const TableDef* table(std::string_view name);
    // Forgets the cached schema; call after changing it.
    void invalidateSchema();

    // SchemaView for the translator.
    bool hasTable(std::string_view table) const override;
    std::optional<FieldKind> columnKind(std::string_view table, std::string_view column) const override;
    bool companyViews() const override { return companyViews_; }
    bool companyRows(std::string_view table) const override;
    std::string companyView(std::string_view table) const override;
    std::string companyFence(std::string_view table, std::string_view qualifier) const override;
    void setCompanyViews(bool installed);

    // The prepared statements of recent client SELECT texts (statement_cache.h); emptied whenever
    // the schema, the guard policy or the company views change.
    StatementCache& statementCache();
    void forgetStatements();
    // How many statements the cache holds now.
    std::size_t cachedStatements() const;

    // The clock of getdate(); the wall clock unless a test sets another.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;

    // The procedures that "exec" reaches; the built-in registry unless one is set.
    const ProcedureRegistry& procedures() const;
    void setProcedures(const ProcedureRegistry* registry);

    // Nesting depth of open transactions (Transaction uses it).
    int transactionDepth() const { return depth_; }

    // The authorizer's rules of this connection (guard.h).
    GuardState* guardState() const { return guard_.get(); }

    // Set by interruptDatabase (the server stops) until the connection goes back to its pool: the
    // dialect's functions give up their work when they see it.
    bool interruptRequested() const { return interrupt_.load(std::memory_order_relaxed); }
    void clearInterrupt() { interrupt_.store(false, std::memory_order_relaxed); }

    // What the paged reads of this connection know of its file (query.cpp): whether row counts are
    // shared with the other connections of the file (a file in WAL mode, where each read sees one
    // committed state), and the data version and commit count this connection saw last.
    // Also the tables the transaction under way has written rows of (database.cpp).
    struct PageCountState {
        bool shared = false;
        std::int64_t dataVersion = -1;
        std::uint64_t commits = 0;
        std::vector<std::string> written;
    };
    PageCountState& pageCounts() { return pageCounts_; }

private:
    friend class Transaction;
    const TableDef* loadTable(std::string_view name) const;

    sqlite3* db_ = nullptr;
    std::string path_;
    mutable std::map<std::string, std::unique_ptr<TableDef>> tables_;  // key: lower-case name
    mutable std::map<std::string, bool> missing_;
    std::function<QDateTime()> clock_;
    const ProcedureRegistry* procedures_ = nullptr;
    int depth_ = 0;
    bool companyViews_ = false;  // installCompanyViews ran on this connection
    int savepointSeq_ = 0;
    std::shared_ptr<GuardState> guard_;
    std::unique_ptr<StatementCache> statements_;
    std::atomic<bool> interrupt_{false};
    PageCountState pageCounts_;
    friend void interruptDatabase(Database& db);
};

// All or none: the outermost transaction begins with BEGIN IMMEDIATE (so two connections never
// dead-lock on an upgrade); a nested one is a savepoint. Without commit() the destructor rolls
// back. commit() of a nested transaction releases its savepoint into the outer one.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return active_; }

private:
    Database& db_;
    std::string savepoint_;  // empty for the outermost
    bool active_ = true;
};

// Runs fn inside a Transaction and commits when it returns normally.
template <typename Fn>
auto inTransaction(Database& db, Fn&& fn) {
    Transaction tx(db);
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.commit();
    } else {
        auto result = fn();
        tx.commit();
        return result;
    }
}

// Stops what runs on the connection now (from another thread).
void interruptDatabase(Database& db);

// Text of SQLite's last error on the connection, worded for the client.
std::string describeSqliteError(sqlite3* db, int code);

}  // namespace veltrane::server
