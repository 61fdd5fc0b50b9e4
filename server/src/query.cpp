#include "veltrane/server/query.h"

#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"

#include "internal.h"
#include "statement_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace veltrane::server {
namespace {

// Kind and width of a computed column, from the values it holds.
void describeFromValues(ColumnInfo& col, const std::vector<std::vector<Value>>& rows, std::size_t index) {
    bool anyText = false, anyFloat = false, anyInt = false, anyBlob = false, big = false;
    std::size_t width = 0;
    for (const auto& row : rows) {
        const Value& v = row[index];
        switch (v.index()) {
            case 1: {
                anyInt = true;
                auto n = std::get<std::int64_t>(v);
                if (n > INT32_MAX || n < INT32_MIN) big = true;
                break;
            }
            case 2:
                anyFloat = true;
                break;
            case 3:
                anyText = true;
                width = std::max(width, std::get<std::string>(v).size());
                break;
            case 4:
                anyBlob = true;
                break;
            default:
                break;
        }
    }
    describeComputedColumn(col, anyText, anyFloat, anyInt, anyBlob, big, width);
}

// A read request's statement writes nothing (its procedures are the server's own).
void refuseWriteInRead(const Statement& st) {
    if (currentAccess() == CallAccess::Read && !sqlite3_stmt_readonly(st.get()))
        throw SqlError(refusalText("读取数据的请求不能修改数据！", "Access denied: a read request does not write."));
}

std::vector<Statement> prepareAll(Database& db, const std::vector<TranslatedStatement>& stmts) {
    std::vector<Statement> prepared;
    for (const TranslatedStatement& s : stmts) {
        if (s.kind == StatementKind::Exec) {
            if (!db.procedures().find(s.procedure)) throw SqlError("Could not find stored procedure '" + s.procedure + "'.");
            prepared.emplace_back();
        } else {
            prepared.emplace_back(db.handle(), s.sql);
            refuseWriteInRead(prepared.back());
        }
    }
    return prepared;
}

void runPrepared(Database& db, const TranslatedStatement& s, Statement& stmt, RunResult& out) {
    StatementBudget budget;
    if (s.kind == StatementKind::Exec) {
        TrustedScope trusted;
        auto sets = callProcedure(db, s.procedure, s.arguments);
        for (auto& r : sets) out.resultSets.push_back(std::move(r));
        return;
    }
    if (s.kind == StatementKind::Select) {
        out.resultSets.push_back(readResultSet(db, stmt));
        return;
    }
    while (stmt.step()) {
    }
    out.rowsChanged += sqlite3_changes64(db.handle());
}

// A column the authorizer hid (it reads as NULL) keeps the description of its table's column.
void describeHidden(Database& db, const std::string& name, const TableDef*& def, const ColumnDef*& cd) {
    for (const auto& [table, column] : hiddenReads())
        if (equalsNoCase(column, name) && (def = db.table(table)) != nullptr && (cd = def->column(column)) != nullptr) return;
    def = nullptr;
}

}  // namespace

void describeComputedColumn(ColumnInfo& col, bool anyText, bool anyFloat, bool anyInt, bool anyBlob, bool big, std::size_t longestText) {
    if (anyBlob) col.kind = FieldKind::Blob;
    else if (anyText) col.kind = FieldKind::Text;
    else if (anyFloat) col.kind = FieldKind::Float;
    else if (anyInt) col.kind = big ? FieldKind::BigInt : FieldKind::Integer;
    else col.kind = FieldKind::Text;
    if (col.kind == FieldKind::Text) col.width = static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(longestText, 1), INT32_MAX));
}

std::vector<ColumnInfo> describeColumns(Database& db, Statement& stmt) {
    std::vector<ColumnInfo> columns;
    sqlite3_stmt* st = stmt.get();
    const int n = stmt.columnCount();
    for (int i = 0; i < n; ++i) {
        ColumnInfo col;
        col.name = sqlite3_column_name(st, i);
        const char* table = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        const char* decl = sqlite3_column_decltype(st, i);
        const TableDef* def = table ? db.table(table) : nullptr;
        const ColumnDef* cd = def && origin ? def->column(origin) : nullptr;
        if (!table && !decl) describeHidden(db, col.name, def, cd);
        if (cd) {
            col.declaredType = cd->declaredType;
            col.kind = cd->type.kind;
            col.width = cd->type.width;
            col.precision = cd->type.precision;
            col.scale = cd->type.scale;
            col.nullable = !cd->notNull && cd->primaryKeyOrdinal == 0;
            col.inPrimaryKey = cd->primaryKeyOrdinal > 0;
            col.autoIncrement = cd->type.identity;
            col.table = def->name;
            col.originColumn = cd->name;
        } else if (decl) {
            DeclaredType t = parseDeclaredType(decl);
            col.declaredType = decl;
            col.kind = t.kind;
            col.width = t.width;
            col.precision = t.precision;
            col.scale = t.scale;
        }
        columns.push_back(std::move(col));
    }
    return columns;
}

ResultSet readResultSet(Database& db, Statement& stmt) {
    ResultSet rs;
    rs.columns = describeColumns(db, stmt);
    const int n = static_cast<int>(rs.columns.size());
    std::vector<bool> computed(static_cast<std::size_t>(n), false);
    for (int i = 0; i < n; ++i) computed[static_cast<std::size_t>(i)] = rs.columns[static_cast<std::size_t>(i)].kind == FieldKind::Unknown;
    const std::int64_t cap = guardLimits().resultBytes;
    std::int64_t bytes = 0;
    while (stmt.step()) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            row.push_back(stmt.column(i));
            bytes += 16 + sqlite3_column_bytes(stmt.get(), i);
        }
        rs.rows.push_back(std::move(row));
        if (cap > 0 && bytes > cap) throw SqlError(resultTooLarge(cap));
    }
    for (int i = 0; i < n; ++i)
        if (computed[static_cast<std::size_t>(i)])
            describeFromValues(rs.columns[static_cast<std::size_t>(i)], rs.rows, static_cast<std::size_t>(i));
    return rs;
}

// Who a statement is compiled for: the kind of access and, for client text, the caller and its rights.
std::string statementKey(std::string_view sql) {
    const CallAccess access = currentAccess();
    std::string key(sql);
    key += '\0';
    key += static_cast<char>('0' + static_cast<int>(access));
    if (access == CallAccess::Trusted) return key;
    if (const Caller* c = currentCaller()) {
        key += '\0' + c->userId + '\0' + std::to_string(c->userLevel) + ',' + std::to_string(c->dataLevel) + ',' +
               std::to_string(c->audiLevel) + (c->admin ? ",a" : ",-");
        for (const std::string& right : c->writeRights) key += '\0' + right;
    }
    return key;
}

// A cached statement a page reader steps, handed back (reset) when the reader ends.
struct PageReader::Borrowed : CachedUse {
    using CachedUse::CachedUse;
};

RunResult runSql(Database& db, std::string_view sql, StatementLimit limit) {
    // A single SELECT asked for again runs the statement compiled the first time (statement_cache.h).
    StatementCache& cache = db.statementCache();
    // A text with a NUL byte is never cached: the keys of the server's own statements begin with one.
    const bool cacheable = sql.find('\0') == std::string_view::npos;
    const std::string key = statementKey(sql);
    if (StatementCache::Entry* e = cacheable ? cache.find(key) : nullptr) {
        const CachedUse use(cache, *e);
        RunResult out;
        runPrepared(db, e->translated, e->statement, out);
        return out;
    }
    std::vector<TranslatedStatement> stmts = translateBatch(sql, &db);
    if (stmts.empty()) throw DialectError("the text holds no statement");
    if (limit == StatementLimit::Single && stmts.size() > 1)
        throw DialectError("the text holds " + std::to_string(stmts.size()) + " statements where one is expected");
    // Every statement is prepared before the first one runs: a batch that names a missing table
    // or function in its last statement changes nothing.
    const std::uint64_t hiddenBefore = hiddenReadMarks();
    std::vector<Statement> prepared = prepareAll(db, stmts);
    RunResult out;
    if (cacheable && stmts.size() == 1 && stmts[0].kind == StatementKind::Select && hiddenReadMarks() == hiddenBefore &&
        sqlite3_stmt_readonly(prepared[0].get())) {
        StatementCache::Entry& e = cache.store(key, std::move(stmts[0]), std::move(prepared[0]));
        const CachedUse use(cache, e);
        runPrepared(db, e.translated, e.statement, out);
        return out;
    }
    if (stmts.size() == 1) {
        runPrepared(db, stmts[0], prepared[0], out);
        return out;
    }
    Transaction tx(db);
    for (std::size_t i = 0; i < stmts.size(); ++i) runPrepared(db, stmts[i], prepared[i], out);
    tx.commit();
    return out;
}

ResultSet openQuery(Database& db, std::string_view sql) {
    RunResult r = runSql(db, sql, StatementLimit::Single);
    if (r.resultSets.empty()) throw SqlError("the statement returns no rows");
    return std::move(r.resultSets.front());
}

Value lookupValue(Database& db, std::string_view sql) {
    ResultSet rs = openQuery(db, sql);
    if (rs.rows.empty() || rs.columns.empty()) return Value{};
    return rs.rows.front().front();
}

std::int64_t executeSql(Database& db, std::string_view sql, StatementLimit limit) { return runSql(db, sql, limit).rowsChanged; }

// The count and the page are read from one snapshot of the database.
struct PageReader::Snapshot {
    Database& db;
    bool own;
    explicit Snapshot(Database& d) : db(d), own(d.transactionDepth() == 0 && sqlite3_get_autocommit(d.handle())) {
        if (own) db.execScript("BEGIN");
    }
    ~Snapshot() {
        if (own && !sqlite3_get_autocommit(db.handle())) {
            try {
                db.execScript("COMMIT");
            } catch (...) {
            }
        }
    }
};

namespace {

// The state of the data a remembered figure was read from (see CountCache).
struct Stamp {
    std::uint64_t a = 0, b = 0;
    bool operator==(const Stamp&) const = default;
};

// The row counts of recent paged queries. A list window pages through one query, and its count
// stays valid while nothing was written. On a file in WAL mode a count is shared by every connection
// of the server (many users page through the same list): it is found by the file, the text and
// whom it was compiled for (rights and company views decide which rows a caller counts), and is
// valid for the commits of the server's connections counted when it was read (and the changes by
// other programs a connection noticed), and after them while no commit of the server wrote a table
// the count reads and the schema stays: a save elsewhere leaves the lists of other tables counted.
// Otherwise a count is the connection's own, valid while its data version (writes by others) and
// its change count (its own writes) stay.
class CountCache {
public:
    struct Entry {
        sqlite3* db;  // nullptr: shared by the connections of a file
        std::string key;
        Stamp stamp;
        std::int64_t count;
        std::vector<std::string> tables;  // the tables it reads (lower case); empty: valid for its stamp only
        std::int64_t schema = -1;         // the file's schema version when counted
    };
    // `schema` reads the file's schema version now (asked only when the stamp has moved).
    std::optional<std::int64_t> find(sqlite3* db, const std::string& key, Stamp stamp, const std::function<std::int64_t()>& schema) {
        Entry found;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.db == db && e.key == key; });
            if (it == entries_.end()) return std::nullopt;
            if (it->stamp == stamp) return it->count;
            found = *it;
        }
        if (found.tables.empty() || found.stamp.b != stamp.b || found.stamp.a > stamp.a) return std::nullopt;
        if (!tablesUnwrittenSince(found.tables, found.stamp.a) || schema() != found.schema) return std::nullopt;
        return found.count;
    }
    void store(Entry entry) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.db == entry.db && e.key == entry.key; });
        if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
        entries_.push_back(std::move(entry));
    }
    // A connection that closes takes its own counts with it (its handle may be reused).
    void forget(sqlite3* db) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.db == db; });
    }

private:
    static constexpr std::size_t kCapacity = 128;
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Never destroyed: a connection that outlives it at the process's end still forgets its counts.
CountCache& countCache() {
    static CountCache* cache = new CountCache;
    return *cache;
}

// Where a paged query's rows stand in its order: the values of the order's columns at every so
// many rows (anchors), gathered by one scan of those columns. A page is then read from the nearest
// anchor at or before it, its WHERE joined by "order columns >= the anchor's values", stepping over
// fewer rows than an anchor's stride instead of every row before the page. Kept like the counts
// (CountCache): by file or connection, the text of the scan and whom it was compiled for, and the
// stamp of the data it was read from.
struct PageAnchors {
    std::int64_t rows = 0;                // the query's rows when gathered
    std::size_t width = 0;                // the order's columns
    std::vector<std::int64_t> positions;  // rows from the first (0), ascending
    std::vector<Value> keys;              // the order's values at each position, `width` a position
    std::size_t bytes = 0;                // memory held, about
};

// A list read at a page far from both ends once is likely read there again (many users, or one
// going through it): the second such read under the same stamp gathers the anchors.
class AnchorCache {
public:
    // The anchors when gathered. Otherwise a far page (`far`) is noted, and `gather` set for the
    // one reader that is to gather them (store or abandon follows).
    std::shared_ptr<const PageAnchors> find(sqlite3* db, const std::string& key, Stamp stamp, bool far, bool& gather) {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.db == db && e.key == key; });
        if (it != entries_.end() && it->stamp != stamp) {
            entries_.erase(it);
            it = entries_.end();
        }
        if (it != entries_.end() && it->anchors) return it->anchors;
        if (!far) return nullptr;
        if (it == entries_.end()) {
            if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
            entries_.push_back({db, key, stamp, 1, false, false, nullptr});
            return nullptr;
        }
        if (!it->gathering && !it->failed && ++it->farReads >= 2) gather = it->gathering = true;
        return nullptr;
    }
    void store(sqlite3* db, const std::string& key, Stamp stamp, std::shared_ptr<const PageAnchors> anchors) {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.db == db && e.key == key && e.stamp == stamp; });
        if (it == entries_.end()) return;
        it->anchors = std::move(anchors);
        it->gathering = false;
        std::rotate(it, it + 1, entries_.end());  // the newest last
        // The oldest anchors make room for these.
        std::size_t held = 0;
        for (const Entry& e : entries_) held += e.anchors ? e.anchors->bytes : 0;
        for (std::size_t k = 0; held > kBudget && k + 1 < entries_.size();) {
            if (entries_[k].anchors) {
                held -= entries_[k].anchors->bytes;
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                ++k;
            }
        }
    }
    // The scan failed: pages of this stamp are read without anchors.
    void abandon(sqlite3* db, const std::string& key, Stamp stamp) {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_)
            if (e.db == db && e.key == key && e.stamp == stamp) e.gathering = false, e.failed = true;
    }
    void forget(sqlite3* db) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.db == db; });
    }

private:
    static constexpr std::size_t kCapacity = 32;
    static constexpr std::size_t kBudget = std::size_t(64) << 20;  // bytes of anchors at most
    struct Entry {
        sqlite3* db;  // nullptr: shared by the connections of a file
        std::string key;
        Stamp stamp;
        int farReads;
        bool gathering, failed;
        std::shared_ptr<const PageAnchors> anchors;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

AnchorCache& anchorCache() {
    static AnchorCache* cache = new AnchorCache;  // never destroyed, as the counts' (countCache)
    return *cache;
}

constexpr std::int64_t kAnchorStride = 64;    // rows between anchors (more on very long lists)
constexpr std::int64_t kMostAnchors = 16384;  // anchors of one query at most
constexpr std::int64_t kFarRows = 1024;       // a page this far from both ends is worth the anchors

std::shared_ptr<const PageAnchors> gatherAnchors(Database& db, const TranslatedStatement& s, std::int64_t total) {
    Statement keys(db.handle(), s.orderKeysSql);
    refuseWriteInRead(keys);
    auto out = std::make_shared<PageAnchors>();
    out->width = s.orderColumns.size();
    if (keys.columnCount() != static_cast<int>(out->width)) throw SqlError("the order's columns were not read");
    const std::int64_t stride = std::max(kAnchorStride, total / kMostAnchors + 1);
    std::int64_t n = 0;
    while (keys.step()) {
        if (n % stride == 0) {
            // An anchor with a NULL is left out: "(a, b) >= (NULL, x)" selects nothing.
            bool null = false;
            for (int k = 0; k < static_cast<int>(out->width); ++k) null = null || sqlite3_column_type(keys.get(), k) == SQLITE_NULL;
            if (!null) {
                out->positions.push_back(n);
                for (int k = 0; k < static_cast<int>(out->width); ++k) {
                    out->keys.push_back(keys.column(k));
                    out->bytes += sizeof(Value) + static_cast<std::size_t>(sqlite3_column_bytes(keys.get(), k));
                }
            }
        }
        ++n;
    }
    out->rows = n;
    out->bytes += out->positions.size() * sizeof(std::int64_t);
    return out;
}

// Changes to a file by another program, noticed by a connection whose data version moved while no
// connection of the server committed.
std::atomic<std::uint64_t> outsideChanges{0};

}  // namespace

namespace {

std::int64_t schemaVersion(Database& db) {
    TrustedScope trusted;  // the server's own look at the file
    Statement version(db.handle(), "PRAGMA schema_version");
    return version.step() ? valueInteger(version.column(0)) : -1;
}

// The owners of the main schema's tables and indexes by root page (the owning table's name, lower
// case), as a connection's file has them at one schema version: read from sqlite_schema, a scan of
// the whole schema, once for each version instead of for every count. Kept by connection (its file
// is the one it opened) until it closes (forgetPageCounts).
class RootOwners {
public:
    using Names = std::unordered_map<std::int64_t, std::string>;
    std::shared_ptr<const Names> of(Database& db, std::int64_t schema) {
        {
            std::lock_guard lock(mutex_);
            if (const auto it = connections_.find(db.handle()); it != connections_.end() && it->second.first == schema)
                return it->second.second;
        }
        auto names = std::make_shared<Names>();
        {
            TrustedScope trusted;  // the server's own look at the schema
            Statement owners(db.handle(), "SELECT rootpage, tbl_name FROM sqlite_schema WHERE type IN ('table', 'index') AND rootpage > 0");
            while (owners.step()) {
                std::string name = valueText(owners.column(1));
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                names->emplace(valueInteger(owners.column(0)), std::move(name));
            }
        }
        std::lock_guard lock(mutex_);
        connections_[db.handle()] = {schema, names};
        return names;
    }
    void forget(sqlite3* db) {
        std::lock_guard lock(mutex_);
        connections_.erase(db);
    }

private:
    std::mutex mutex_;
    std::unordered_map<sqlite3*, std::pair<std::int64_t, std::shared_ptr<const Names>>> connections_;
};

RootOwners& rootOwners() {
    static RootOwners* owners = new RootOwners;  // never destroyed, as the counts
    return *owners;
}

// The tables of the main schema a statement reads, from its program (views resolved to their
// tables), read within the snapshot whose schema version is `schema`; empty when it reads anything
// else (a temporary or virtual table, a table found through a register) or calls the one dialect
// function that reads tables of its own.
std::vector<std::string> tablesRead(Database& db, const std::string& sql, std::int64_t schema) {
    static constexpr std::string_view kReadsTables = "vt_getstepperson";
    const auto found = std::search(sql.begin(), sql.end(), kReadsTables.begin(), kReadsTables.end(),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    if (found != sql.end() || schema < 0) return {};
    constexpr std::int64_t kRootInRegister = 0x10;  // OPFLAG_P2ISREG
    std::vector<std::string> tables;
    try {
        TrustedScope trusted;  // the server's own look at the statement and the schema
        std::vector<std::int64_t> roots;
        Statement program(db.handle(), "EXPLAIN " + sql);
        while (program.step()) {
            const std::string op = valueText(program.column(1));
            if (op == "OpenRead" || op == "ReopenIdx") {
                if (valueInteger(program.column(4)) != 0 || (valueInteger(program.column(6)) & kRootInRegister)) return {};
                roots.push_back(valueInteger(program.column(3)));
            } else if (op == "VOpen" || op == "OpenWrite") {
                return {};
            }
        }
        if (roots.empty()) return {};
        const std::shared_ptr<const RootOwners::Names> owners = rootOwners().of(db, schema);
        for (const std::int64_t root : roots) {
            const auto owner = owners->find(root);
            if (owner == owners->end()) return {};
            if (std::find(tables.begin(), tables.end(), owner->second) == tables.end()) tables.push_back(owner->second);
        }
    } catch (const SqlError&) {
        return {};
    }
    return tables;
}

}  // namespace

void forgetPageCounts(sqlite3* db) {
    countCache().forget(db);
    anchorCache().forget(db);
    rootOwners().forget(db);
}

namespace {

// SQLite's affinity of a declared type: TEXT when it names no INT and a CHAR, CLOB or TEXT.
bool textAffinity(const char* declared) {
    const std::string type = upperAscii(declared ? declared : "");
    return type.find("INT") == std::string::npos &&
           (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos || type.find("TEXT") != std::string::npos);
}

// A select through the caller's company view of a table whose equalities pin the company column
// to a company the caller may see: every row of the table they hold is then one the view admits
// (each company view admits the rows of the companies the caller may see, whatever else they
// hold), so the table's rows are the view's and may be counted from the table. That holds when
// - the literal is a text the company test admits, and the column a text column ordered BINARY or
//   NOCASE: a stored value equal to the text is the text itself, but for the letter case of ASCII
//   letters, which the company test ignores too (another order, e.g. RTRIM, or a number's
//   conversions would let values the test judges otherwise equal it);
// - no column of the equalities is hidden from the caller: through the view it reads as NULL and
//   its equality holds on no row.
bool pinnedToCallersCompany(Database& db, const TranslatedStatement& s, const TableDef& def) {
    const std::string view = db.companyView(def.name);
    if (view.empty()) return false;
    const auto pin = std::find_if(s.countEquals.begin(), s.countEquals.end(),
                                  [](const auto& e) { return equalsNoCase(e.first, kCompanyColumn); });
    const ColumnDef* company = def.column(kCompanyColumn);
    if (pin == s.countEquals.end() || !company) return false;
    const char* declared = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db.handle(), "main", def.name.c_str(), company->name.c_str(), &declared, &collation, nullptr, nullptr,
                                      nullptr) != SQLITE_OK)
        return false;
    if (!textAffinity(declared) || !collation || !(equalsNoCase(collation, "BINARY") || equalsNoCase(collation, "NOCASE"))) return false;
    Statement admitted(db.handle(), "SELECT typeof(" + pin->second + ") = 'text' AND vt_guard_company(" + pin->second + ")");
    if (!admitted.step() || valueInteger(admitted.column(0)) != 1) return false;
    return std::none_of(s.countEquals.begin(), s.countEquals.end(),
                        [&](const auto& e) { return hiddenFromClients(*db.guardState(), def.name, e.first); });
}

std::int64_t countFromTableOrThrow(Database& db, const TranslatedStatement& s) {
    const TableDef* def = db.table(s.countTable);
    if (!def || def->isView) return -1;
    // Through the caller's company view: the table's rows only where they are the view's, read by
    // the server itself (the caller reads the table through the view only).
    if (s.countThroughView && !pinnedToCallersCompany(db, s, *def)) return -1;
    std::optional<TrustedScope> server;
    if (s.countThroughView) server.emplace();
    std::vector<std::pair<std::string, std::string>> equals;  // the column's name in the table, the literal
    for (const auto& [column, literal] : s.countEquals) {
        const ColumnDef* c = def->column(column);
        if (!c) return -1;
        equals.emplace_back(c->name, literal);
    }
    if (!s.countConstants.empty()) {
        std::string all;
        for (const std::string& c : s.countConstants) all += (all.empty() ? "(" : " AND (") + c + ")";
        Statement holds(db.handle(), "SELECT CASE WHEN " + all + " THEN 1 ELSE 0 END");
        if (!holds.step() || valueInteger(holds.column(0)) != 1) return -1;
    }
    const std::string table = quoteName(def->name);
    // An index (not a partial one) whose first columns are the equalities' columns, in its order.
    if (!equals.empty()) {
        std::vector<std::pair<std::string, std::string>> ordered;
        {
            TrustedScope trusted;  // the server's own look at the table's indexes
            Statement ix(db.handle(),
                         "SELECT il.name, ii.name FROM pragma_index_list(?1) AS il, pragma_index_info(il.name) AS ii"
                         " WHERE il.partial = 0 ORDER BY il.seq, ii.seqno");
            ix.bind(1, Value(def->name));
            std::string index;
            std::vector<std::string> lead;
            auto take = [&] {
                if (!ordered.empty() || lead.size() < equals.size()) return;
                for (std::size_t k = 0; k < equals.size(); ++k) {
                    auto it = std::find_if(equals.begin(), equals.end(), [&](const auto& e) { return equalsNoCase(e.first, lead[k]); });
                    if (it == equals.end()) {
                        ordered.clear();
                        return;
                    }
                    ordered.push_back(*it);
                }
            };
            while (ix.step()) {
                const std::string name = valueText(ix.column(0));
                if (name != index) {
                    take();
                    index = name;
                    lead.clear();
                }
                lead.push_back(valueText(ix.column(1)));
            }
            take();
        }
        if (ordered.empty()) return -1;
        equals = std::move(ordered);
    }
    // A hidden column reads as NULL: its equality holds nowhere, and its ranges say nothing.
    const std::uint64_t hiddenBefore = hiddenReadMarks();
    Statement all(db.handle(), "SELECT count(*) FROM " + table);
    refuseWriteInRead(all);
    const std::int64_t rows = all.step() ? valueInteger(all.column(0)) : 0;
    // The rows outside: where an equality before the j-th holds and the j-th's column lies before
    // its literal, after it, or is NULL. Each range is read from the index (a plan that scans the
    // table is not taken); the counting stops once half the table lies outside.
    std::int64_t outside = 0;
    std::string held;
    for (const auto& [column, literal] : equals) {
        const std::string c = quoteName(column);
        for (const std::string& range : {c + " < " + literal, c + " > " + literal, c + " IS NULL"}) {
            const std::string rowsSql = "SELECT 1 FROM " + table + " WHERE " + held + range;
            {
                TrustedScope trusted;  // the server's own look at the plan
                Statement plan(db.handle(), "EXPLAIN QUERY PLAN " + rowsSql);
                bool searched = false;
                while (plan.step()) {
                    const std::string detail = valueText(plan.column(3));
                    if (detail.rfind("SEARCH", 0) != 0) return -1;
                    searched = true;
                }
                if (!searched) return -1;
            }
            const std::int64_t room = rows / 2 - outside;
            if (room <= 0) return -1;
            Statement part(db.handle(), "SELECT count(*) FROM (" + rowsSql + " LIMIT ?1)");
            refuseWriteInRead(part);
            if (hiddenReadMarks() != hiddenBefore) return -1;
            part.bind(1, Value(room));
            outside += part.step() ? valueInteger(part.column(0)) : 0;
            if (outside >= rows / 2) return -1;
        }
        held += c + " = " + literal + " AND ";
    }
    return rows - outside;
}

}  // namespace

std::int64_t countFromTable(Database& db, const TranslatedStatement& s) {
    if (s.countTable.empty()) return -1;
    try {
        return countFromTableOrThrow(db, s);
    } catch (const SqlError&) {
        return -1;  // the plain count says what is wrong, if anything
    }
}

namespace {

// The translation of a text read page by page: the one made for the same caller and access before,
// while the connection's schema, policy and views stay (statement_cache.h), else made now. A list
// is paged through one text, page after page.
std::shared_ptr<const TranslatedStatement> pagedTranslation(Database& db, std::string_view sql) {
    // A text with a NUL byte is never kept: its key could be another text's.
    if (sql.find('\0') != std::string_view::npos) return std::make_shared<const TranslatedStatement>(translateStatement(sql, &db));
    StatementCache& cache = db.statementCache();
    std::string key = statementKey(sql);
    if (auto kept = cache.translation(key)) return kept;
    auto made = std::make_shared<const TranslatedStatement>(translateStatement(sql, &db));
    if (made->kind == StatementKind::Select) cache.keepTranslation(std::move(key), made);
    return made;
}

}  // namespace

PageReader::PageReader(Database& db, std::string_view selectSql, int pageSize, int pageIndex) {
    if (pageSize < 1) throw SqlError("the page size must be 1 or more");
    if (pageIndex < 1) throw SqlError("the page index counts from 1");
    const std::shared_ptr<const TranslatedStatement> translated = pagedTranslation(db, selectSql);
    const TranslatedStatement& s = *translated;
    if (s.kind != StatementKind::Select) throw DialectError("only a SELECT can be read page by page");
    snapshot_ = std::make_unique<Snapshot>(db);
    db_ = &db;
    pageSize_ = pageSize;
    offset_ = static_cast<std::int64_t>(pageIndex - 1) * pageSize;
    countSql_ = "SELECT count(*) FROM (" + s.unorderedSql + ")";
    const std::uint64_t commitsBefore = commitsStarted();
    const bool quiet = commitsEnded() == commitsBefore;  // no commit under way
    std::int64_t dataVersion = 0;
    {
        TrustedScope trusted;  // the server's own look at the data version (it begins the snapshot's read)
        Statement version(db.handle(), "PRAGMA data_version");
        version.step();
        dataVersion = valueInteger(version.column(0));
    }
    Database::PageCountState& seen = db.pageCounts();
    if (seen.shared && snapshot_->own) {
        // The snapshot holds exactly the commits counted before it began when none began meanwhile.
        if (quiet && commitsStarted() == commitsBefore) {
            if (seen.dataVersion >= 0 && seen.dataVersion != dataVersion && seen.commits == commitsBefore) outsideChanges.fetch_add(1);
            seen.dataVersion = dataVersion;
            seen.commits = commitsBefore;
            countDb_ = nullptr;
            countKey_ = db.path() + '\0' + statementKey(countSql_);
            stamp_ = {commitsBefore, outsideChanges.load()};
            cacheable_ = true;
        }
    } else {
        countDb_ = db.handle();
        countKey_ = statementKey(countSql_);
        stamp_ = {static_cast<std::uint64_t>(dataVersion), static_cast<std::uint64_t>(sqlite3_total_changes64(db.handle()))};
        cacheable_ = true;
    }
    if (cacheable_)
        if (auto cached = countCache().find(countDb_, countKey_, {stamp_.first, stamp_.second}, [&db] { return schemaVersion(db); }))
            total_ = *cached;
    // A list paged before has its count remembered: the statement is kept only for a count to come.
    if (total_ < 0 && !s.countTable.empty()) shape_ = std::make_unique<TranslatedStatement>(s);
    // SQLite reaches row N of an order by stepping over the N before it. A page in the back half of
    // a query whose order is total (it ends on the table's key) is read the other way round, from
    // the last row, as far as the first page is from the start; that needs the count, which a
    // page after the first is told anyway.
    if (offset_ > 0 && totalOrder(db, s)) {
        if (total_ < 0) total_ = count();
        if (readFromAnchor(db, s)) return;
        if (total_ - offset_ - pageSize_ < offset_) {
            backwards_ = true;
            const std::int64_t rows = std::clamp<std::int64_t>(total_ - offset_, 0, pageSize_);
            rows_ = Statement(db.handle(), s.reversedSql + " LIMIT ?1 OFFSET ?2");
            refuseWriteInRead(rows_);
            rows_.bind(1, rows);
            rows_.bind(2, std::max<std::int64_t>(total_ - offset_ - pageSize_, 0));
            return;
        }
    }
    std::string sql = s.topLevelLimit ? "SELECT * FROM (" + s.sql + ") LIMIT ?1 OFFSET ?2" : s.sql + " LIMIT ?1 OFFSET ?2";
    rows_ = Statement(db.handle(), sql);
    refuseWriteInRead(rows_);
    rows_.bind(1, static_cast<std::int64_t>(pageSize));
    rows_.bind(2, offset_);
}

// The order ends on a key of the one table read: no two rows tie, and the order read backwards
// is the same order turned round.
bool PageReader::totalOrder(Database& db, const TranslatedStatement& s) {
    if (s.reversedSql.empty()) return false;
    const TableDef* def = db.table(s.orderTable);
    if (!def || def->isView || def->primaryKey.size() != 1 || !equalsNoCase(def->primaryKey.front(), s.lastOrderColumn)) return false;
    const ColumnDef* key = def->column(s.lastOrderColumn);
    // A one-column INTEGER key is the row id; another key column may hold NULLs unless declared not to.
    return key && (key->notNull || key->type.identity || equalsNoCase(key->declaredType, "integer"));
}

// Read from the nearest anchor at or before the page, when its order allows: every term a column
// of the table, all going one way, and going down only over columns that hold no NULL (NULL comes
// last going down, and "<=" would leave those rows out).
bool PageReader::readFromAnchor(Database& db, const TranslatedStatement& s) {
    if (!cacheable_ || s.seekSql.empty()) return false;
    const TableDef* def = db.table(s.orderTable);
    if (!def) return false;
    for (std::size_t k = 0; k < s.orderColumns.size(); ++k) {
        const ColumnDef* c = def->column(s.orderColumns[k]);
        if (!c || (s.orderDescending && k + 1 < s.orderColumns.size() && !c->notNull)) return false;
    }
    // Rows a plain read steps over: from the start, or from the end when read backwards.
    const std::int64_t plainSteps = std::min(offset_, std::max<std::int64_t>(total_ - offset_ - pageSize_, 0));
    if (plainSteps < kAnchorStride) return false;
    const std::string key = (countDb_ ? std::string() : db.path() + '\0') + statementKey(s.orderKeysSql);
    const Stamp stamp{stamp_.first, stamp_.second};
    bool gather = false;
    std::shared_ptr<const PageAnchors> anchors = anchorCache().find(countDb_, key, stamp, plainSteps >= kFarRows, gather);
    if (gather) {
        try {
            anchors = gatherAnchors(db, s, total_);
        } catch (const SqlError&) {
            anchorCache().abandon(countDb_, key, stamp);
            return false;
        } catch (...) {
            anchorCache().abandon(countDb_, key, stamp);
            throw;
        }
        if (anchors->rows != total_) {  // not the rows counted: not to be trusted
            anchorCache().abandon(countDb_, key, stamp);
            return false;
        }
        anchorCache().store(countDb_, key, stamp, anchors);
    }
    if (!anchors) return false;
    const auto after = std::upper_bound(anchors->positions.begin(), anchors->positions.end(), offset_);
    if (after == anchors->positions.begin()) return false;
    const std::size_t a = static_cast<std::size_t>(after - anchors->positions.begin()) - 1;
    const std::int64_t skip = offset_ - anchors->positions[a];
    if (skip >= plainSteps) return false;
    // The statement's text is the same for every page of the query: compiled once per connection
    // and caller (the connection's statement cache, under a key no client text has), unless it
    // read a hidden column.
    const std::string sql = s.seekSql + " LIMIT ?1 OFFSET ?2";
    const std::string cacheKey = std::string(1, '\0') + statementKey(sql);
    StatementCache& cache = db.statementCache();
    if (StatementCache::Entry* e = cache.find(cacheKey)) {
        borrowed_ = std::make_unique<Borrowed>(cache, *e);
    } else {
        try {
            const std::uint64_t hiddenBefore = hiddenReadMarks();
            Statement rows(db.handle(), sql);
            refuseWriteInRead(rows);
            if (hiddenReadMarks() == hiddenBefore && !cache.holds(cacheKey)) {
                TranslatedStatement translated;
                translated.sql = sql;
                borrowed_ = std::make_unique<Borrowed>(cache, cache.store(cacheKey, std::move(translated), std::move(rows)));
            } else {
                rows_ = std::move(rows);
            }
        } catch (const SqlError&) {
            return false;  // the plain read says what is wrong, if anything
        }
    }
    Statement& rows = borrowed_ ? borrowed_->entry.statement : rows_;
    rows.bind(1, pageSize_);
    rows.bind(2, skip);
    for (std::size_t k = 0; k < anchors->width; ++k) rows.bind(static_cast<int>(k) + 3, anchors->keys[a * anchors->width + k]);
    seek_ = &rows;
    return true;
}

std::int64_t PageReader::count() {
    if (shape_) {
        // Counted from the table's side: the query reads that one table of the main schema and
        // nothing else (countShape), so that is the table its count reads, without compiling the
        // count to find out.
        if (const std::int64_t n = countFromTable(*db_, *shape_); n >= 0) {
            const TableDef* def = db_->table(shape_->countTable);
            remember(n, def ? lowerAscii(def->name) : std::string());
            return n;
        }
    }
    Statement count(db_->handle(), countSql_);
    count.step();
    const std::int64_t n = valueInteger(count.column(0));
    remember(n);
    return n;
}

void PageReader::remember(std::int64_t count, const std::string& onlyTable) {
    if (!cacheable_) return;
    CountCache::Entry entry{countDb_, countKey_, {stamp_.first, stamp_.second}, count, {}, -1};
    if (!countDb_) {
        const std::int64_t schema = schemaVersion(*db_);
        entry.tables = onlyTable.empty() ? tablesRead(*db_, countSql_, schema) : std::vector<std::string>{onlyTable};
        if (!entry.tables.empty()) entry.schema = schema;
    }
    countCache().store(std::move(entry));
}

std::int64_t PageReader::expectedRows() const { return total_ < 0 ? pageSize_ : std::clamp<std::int64_t>(total_ - offset_, 0, pageSize_); }

std::int64_t PageReader::total(std::int64_t rowsRead) {
    if (total_ >= 0) return total_;
    if (rowsRead < pageSize_ && (rowsRead > 0 || offset_ == 0)) {
        total_ = offset_ + rowsRead;  // the page holds the last rows: no need to count
        remember(total_);
    } else {
        total_ = count();
    }
    return total_;
}

PageReader::~PageReader() {
    // finished before the snapshot ends
    borrowed_.reset();
    rows_ = Statement();
}

Page openPage(Database& db, std::string_view selectSql, int pageSize, int pageIndex) {
    PageReader reader(db, selectSql, pageSize, pageIndex);
    Page page;
    page.rows = readResultSet(db, reader.rows());
    if (reader.backwards()) std::reverse(page.rows.rows.begin(), page.rows.rows.end());
    page.total = reader.total(static_cast<std::int64_t>(page.rows.rows.size()));
    return page;
}

}  // namespace veltrane::server
