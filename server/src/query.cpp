#include "veltrane/server/query.h"

#include "veltrane/server/guard.h"
#include "veltrane/server/procedures.h"

#include <sqlite3.h>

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
        case 2: anyFloat = true; break;
        case 3:
            anyText = true;
            width = std::max(width, std::get<std::string>(v).size());
            break;
        case 4: anyBlob = true; break;
        default: break;
        }
    }
    if (anyBlob) col.kind = FieldKind::Blob;
    else if (anyText) col.kind = FieldKind::Text;
    else if (anyFloat) col.kind = FieldKind::Float;
    else if (anyInt) col.kind = big ? FieldKind::BigInt : FieldKind::Integer;
    else col.kind = FieldKind::Text;
    if (col.kind == FieldKind::Text) col.width = static_cast<int>(std::max<std::size_t>(width, 1));
}

// A read request's statement writes nothing (its procedures are the server's own).
void refuseWriteInRead(const Statement& st) {
    if (currentAccess() == CallAccess::Read && !sqlite3_stmt_readonly(st.get()))
        throw SqlError("Access denied: a read request does not write.");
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

ResultSet readResultSet(Database& db, Statement& stmt) {
    ResultSet rs;
    sqlite3_stmt* st = stmt.get();
    const int n = stmt.columnCount();
    std::vector<bool> computed(static_cast<std::size_t>(n), false);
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
        if (col.kind == FieldKind::Unknown) computed[static_cast<std::size_t>(i)] = true;
        rs.columns.push_back(std::move(col));
    }
    const std::int64_t cap = guardLimits().resultBytes;
    std::int64_t bytes = 0;
    while (stmt.step()) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            row.push_back(stmt.column(i));
            bytes += 16 + sqlite3_column_bytes(st, i);
        }
        rs.rows.push_back(std::move(row));
        if (cap > 0 && bytes > cap) throw SqlError("The result is larger than the " + std::to_string(cap) + " bytes one reply may carry.");
    }
    for (int i = 0; i < n; ++i)
        if (computed[static_cast<std::size_t>(i)]) describeFromValues(rs.columns[static_cast<std::size_t>(i)], rs.rows, static_cast<std::size_t>(i));
    showOwnDigest(rs);
    return rs;
}

RunResult runSql(Database& db, std::string_view sql, StatementLimit limit) {
    std::vector<TranslatedStatement> stmts = translateBatch(sql, &db);
    if (stmts.empty()) throw DialectError("the text holds no statement");
    if (limit == StatementLimit::Single && stmts.size() > 1)
        throw DialectError("the text holds " + std::to_string(stmts.size()) + " statements where one is expected");
    // Every statement is prepared before the first one runs: a batch that names a missing table
    // or function in its last statement changes nothing.
    std::vector<Statement> prepared = prepareAll(db, stmts);
    RunResult out;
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

Page openPage(Database& db, std::string_view selectSql, int pageSize, int pageIndex) {
    if (pageSize < 1) throw SqlError("the page size must be 1 or more");
    if (pageIndex < 1) throw SqlError("the page index counts from 1");
    TranslatedStatement s = translateStatement(selectSql, &db);
    if (s.kind != StatementKind::Select) throw DialectError("only a SELECT can be read page by page");
    // The count and the page are read from one snapshot of the database.
    struct ReadSnapshot {
        Database& db;
        bool own;
        explicit ReadSnapshot(Database& d) : db(d), own(d.transactionDepth() == 0 && sqlite3_get_autocommit(d.handle())) {
            if (own) db.execScript("BEGIN");
        }
        ~ReadSnapshot() {
            if (own && !sqlite3_get_autocommit(db.handle())) {
                try {
                    db.execScript("COMMIT");
                } catch (...) {
                }
            }
        }
    } snapshot(db);
    StatementBudget budget;
    Page page;
    {
        Statement count(db.handle(), "SELECT count(*) FROM (" + s.unorderedSql + ")");
        count.step();
        page.total = valueInteger(count.column(0));
    }
    std::string sql = s.topLevelLimit ? "SELECT * FROM (" + s.sql + ") LIMIT ?1 OFFSET ?2" : s.sql + " LIMIT ?1 OFFSET ?2";
    Statement stmt(db.handle(), sql);
    refuseWriteInRead(stmt);
    stmt.bind(1, static_cast<std::int64_t>(pageSize));
    stmt.bind(2, static_cast<std::int64_t>(pageIndex - 1) * pageSize);
    page.rows = readResultSet(db, stmt);
    return page;
}

}  // namespace veltrane::server
