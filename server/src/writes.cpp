#include "veltrane/server/writes.h"

#include "internal.h"
#include "statement_cache.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/datetime.h"
#include "veltrane/server/sql_dialect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace veltrane::server {
namespace {

const TableDef& requireTable(Database& db, std::string_view table) {
    const TableDef* def = db.table(table);
    if (!def) throw SqlError("Invalid object name '" + std::string(table) + "': the table does not exist.");
    if (def->isView) throw RowError("'" + def->name + "' is a view; rows are written to its table.");
    return *def;
}

std::string shown(const Value& v) { return valueText(v); }

// True for a plain decimal text ([-]digits[.digits]) of at most 15 significant digits and at most
// `scale` places: read into a double, it is already its own rounding to the column's places (the
// shortest text of that double is the text itself or shorter), so the rounding is not worked out.
bool fitsScale(std::string_view s, int scale) {
    std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    int significant = 0, places = -1;
    bool any = false, leading = true;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.') {
            if (places >= 0) return false;
            places = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        any = true;
        if (places >= 0) ++places;
        if (c != '0') leading = false;
        if (!leading) ++significant;
    }
    return any && significant <= 15 && std::max(places, 0) <= scale;
}

// The value in the form the column keeps.
Value toColumn(const ColumnDef& col, const Value& v) {
    if (isNull(v)) return v;
    const auto where = [&col] { return " for column '" + col.name + "'"; };
    switch (col.type.kind) {
        case FieldKind::DateTime:
        case FieldKind::Date: {
            if (auto* s = std::get_if<std::string>(&v)) {
                // the canonical text begins with the day's ten characters (the years run 1 to 9999)
                std::optional<std::string> text = canonicalDateText(*s);
                if (!text) throw RowError("'" + *s + "' is not a valid date" + where() + ".");
                if (col.type.kind == FieldKind::Date) text->resize(10);
                return std::move(*text);
            }
            throw RowError(shown(v) + " is not a valid date" + where() + ".");
        }
        case FieldKind::Boolean: {
            if (auto* s = std::get_if<std::string>(&v)) {
                if (equalsNoCase(*s, "true")) return std::int64_t{1};
                if (equalsNoCase(*s, "false")) return std::int64_t{0};
                double d;
                if (parseNumber(*s, d)) return std::int64_t{d != 0};
                throw RowError("'" + *s + "' is not a valid boolean" + where() + ".");
            }
            if (auto* d = std::get_if<double>(&v)) return std::int64_t{*d != 0};
            if (auto* n = std::get_if<std::int64_t>(&v)) return std::int64_t{*n != 0};
            throw RowError("binary data is not a valid boolean" + where() + ".");
        }
        case FieldKind::Integer:
        case FieldKind::BigInt:
        case FieldKind::SmallInt: {
            if (std::holds_alternative<std::int64_t>(v)) return v;
            double d;
            if (auto* x = std::get_if<double>(&v)) d = *x;
            else if (auto* s = std::get_if<std::string>(&v); s && parseNumber(*s, d)) {
            } else throw RowError("'" + shown(v) + "' is not a valid whole number" + where() + ".");
            if (std::trunc(d) != d) throw RowError(shown(v) + " is not a whole number" + where() + ".");
            return static_cast<std::int64_t>(d);
        }
        case FieldKind::Decimal:
        case FieldKind::Float: {
            double d;
            if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
            if (auto* x = std::get_if<double>(&v)) d = *x;
            else if (auto* s = std::get_if<std::string>(&v); s && parseNumber(*s, d)) {
            } else throw RowError("'" + shown(v) + "' is not a valid number" + where() + ".");
            if (col.type.kind == FieldKind::Decimal) {
                const auto* s = std::get_if<std::string>(&v);
                if (!s || !fitsScale(*s, col.type.scale)) d = roundDecimal(d, col.type.scale);
            }
            return d;
        }
        case FieldKind::Text:
        case FieldKind::Memo: {
            if (auto* b = std::get_if<Blob>(&v)) return std::string(b->begin(), b->end());
            if (!std::holds_alternative<std::string>(v)) return valueText(v);
            return v;
        }
        case FieldKind::Blob: {
            if (auto* s = std::get_if<std::string>(&v)) return Blob(s->begin(), s->end());
            return v;
        }
        default:
            return v;
    }
}

const FieldValue* findField(const std::vector<FieldValue>& fields, std::string_view name) {
    for (const FieldValue& f : fields)
        if (equalsNoCase(f.name, name)) return &f;
    return nullptr;
}

struct Where {
    std::string sql;
    std::vector<Value> params;
};

// The condition that finds the row: its key's original values, or all its original values when no
// key is known. An update is matched "where changed": also by the original value of every field it
// changes (fields without an original value, memos, blobs and identity columns aside), so
// a row another user changed in one of those fields since it was read is not found and nothing of it
// is overwritten. A NULL original also matches the column's plain default.
// A delete changes no field: its key finds it.
Where locate(const TableDef& def, const std::vector<std::string>& keyColumns, const RowChange& change) {
    Where w;
    auto addTerm = [&](const ColumnDef& col, const Value& original, bool asRead) {
        if (!w.sql.empty()) w.sql += " AND ";
        if (isNull(original)) {
            // A row inserted without a value holds the column's default, where the client that
            // inserted it still holds NULL.
            std::optional<Value> fallback;
            if (asRead && !isNull(col.literalDefault)) try {
                    fallback = toColumn(col, col.literalDefault);
                } catch (const RowError&) {
                }
            if (!fallback) {
                w.sql += quoteName(col.name) + " IS NULL";
                return;
            }
            w.params.push_back(std::move(*fallback));
            w.sql += "(" + quoteName(col.name) + " IS NULL OR " + quoteName(col.name) + " = ?" + std::to_string(w.params.size()) + ")";
            return;
        }
        w.params.push_back(toColumn(col, original));
        // A decimal is read rounded to its places (a value written by SQL may hold more): it is
        // compared as read.
        if (asRead && col.type.kind == FieldKind::Decimal)
            w.sql += "vt_round(" + quoteName(col.name) + ", " + std::to_string(col.type.scale) + ")";
        else w.sql += quoteName(col.name);
        w.sql += " = ?" + std::to_string(w.params.size());
    };
    const auto matchable = [](const ColumnDef* col) {
        return col && col->type.kind != FieldKind::Blob && col->type.kind != FieldKind::Memo;
    };
    if (keyColumns.empty()) {
        for (const FieldValue& f : change.original) {
            const ColumnDef* col = def.column(f.name);
            if (matchable(col)) addTerm(*col, f.value, true);
        }
        if (w.sql.empty()) throw RowError("no original values to find the record of table '" + def.name + "' by.");
        return w;
    }
    for (const std::string& k : keyColumns) {
        const ColumnDef* col = def.column(k);
        if (!col) throw RowError("'" + k + "' is no column of table '" + def.name + "'.");
        const FieldValue* f = findField(change.original, k);
        if (!f)
            throw RowError("the original value of key field '" + k + "' is missing; the record of table '" + def.name +
                           "' cannot be found.");
        addTerm(*col, f->value, false);
    }
    if (change.kind != ChangeKind::Update) return w;
    for (const FieldValue& f : change.changed) {
        const ColumnDef* col = def.column(f.name);
        if (!matchable(col) || col->type.identity) continue;
        if (std::any_of(keyColumns.begin(), keyColumns.end(), [&](const std::string& k) { return equalsNoCase(k, col->name); })) continue;
        if (const FieldValue* original = findField(change.original, f.name)) addTerm(*col, original->value, true);
    }
    return w;
}

// The values are bound where they lie: they outlive the statement's run, and a statement is reset
// with its bindings cleared, or finalised, before they go.
std::int64_t runStatement(Database& db, Statement& st, const std::vector<Value>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) st.bindKept(static_cast<int>(i) + 1, params[i]);
    try {
        while (st.step()) {
        }
    } catch (const SqlError& e) {
        throw RowError(e.what());
    }
    return sqlite3_changes64(db.handle());
}

// The rows of one save change a table the same way, so their text repeats: it is compiled once per
// connection and caller (the connection's statement cache, under a key no client text has) and run
// with each row's values. A text that read a hidden column is compiled afresh each time.
std::string cacheKey(const std::string& sql) { return std::string(1, '\0') + statementKey(sql); }

// Runs `use` on the connection's cached statement of `sql` under `key`, compiling and keeping it the
// first time. A text that read a hidden column, or whose cached statement is being stepped further
// up, is compiled afresh for this once.
template <class Use>
auto withStatement(Database& db, const std::string& sql, const std::string& key, StatementKind kind, Use&& use) {
    StatementCache& cache = db.statementCache();
    if (StatementCache::Entry* e = cache.find(key)) {
        const CachedUse held(cache, *e);
        return use(e->statement);
    }
    const std::uint64_t hiddenBefore = hiddenReadMarks();
    Statement st(db.handle(), sql);
    if (hiddenReadMarks() != hiddenBefore || cache.holds(key)) return use(st);
    TranslatedStatement translated;
    translated.sql = sql;
    translated.kind = kind;
    StatementCache::Entry& e = cache.store(key, std::move(translated), std::move(st));  // the key copied once, not per row
    const CachedUse held(cache, e);
    return use(e.statement);
}

std::int64_t run(Database& db, const std::string& sql, const std::string& key, const std::vector<Value>& params) {
    const StatementKind kind = sql.starts_with("INSERT")   ? StatementKind::Insert
                               : sql.starts_with("UPDATE") ? StatementKind::Update
                                                           : StatementKind::Delete;
    return withStatement(db, sql, key, kind, [&](Statement& st) { return runStatement(db, st, params); });
}

std::int64_t run(Database& db, const std::string& sql, const std::vector<Value>& params) { return run(db, sql, cacheKey(sql), params); }

// The text of the last insert of one call and its key: the new rows of a save mostly fill the same
// columns, so the text is written once and not again for every row. The text follows from the
// table's and the columns' names alone, and the key from the text and the call's caller.
// Beside it, the column each field of the rows before named, by the field's place in its row: the
// rows of one packet name the same fields in the same order, so a field whose name is the one
// before at its place is not looked up in the table again.
struct InsertText {
    // "INSERT OR ROLLBACK" where a refused row undoes the caller's whole transaction anyway: SQLite
    // then keeps no statement journal of the pages each row touches (a row with triggers would
    // otherwise copy some five pages aside and free them again, about a third of a long bill's save).
    bool rollsBackAll = false;
    std::string table;
    std::vector<std::string> columns;
    std::string sql, key;
    const TableDef* fieldsOf = nullptr;
    std::vector<std::string> fieldNames;
    std::vector<const ColumnDef*> fieldColumns;

    const ColumnDef* columnOf(const TableDef& def, std::size_t place, const std::string& name) {
        if (fieldsOf != &def) {
            fieldsOf = &def;
            fieldNames.clear();
            fieldColumns.clear();
        }
        if (place < fieldNames.size() && fieldNames[place] == name) return fieldColumns[place];
        const ColumnDef* col = def.column(name);
        if (place >= fieldNames.size()) {
            fieldNames.resize(place + 1);
            fieldColumns.resize(place + 1);
        }
        fieldNames[place] = name;
        fieldColumns[place] = col;
        return col;
    }
};

// The number an identity column's trigger would give a new row (the table's largest plus one),
// read by the server itself: the row is then written once, not written and updated by the trigger.
std::int64_t nextNumber(Database& db, const TableDef& def, const ColumnDef& col) {
    const TrustedScope trusted;  // as the trigger reads it, whatever the caller may read
    const std::string sql = "SELECT ifnull(max(" + quoteName(col.name) + "), 0) + 1 FROM " + quoteName(def.name);
    return withStatement(db, sql, cacheKey(sql), StatementKind::Select, [&](Statement& st) {
        if (!st.step()) throw SqlError("The next number of column '" + col.name + "' of table '" + def.name + "' could not be read.");
        return valueInteger(st.column(0));
    });
}

void insertRow(Database& db, const TableDef& def, const RowChange& change, InsertText* last = nullptr) {
    std::vector<const ColumnDef*> cols;
    std::vector<Value> params;
    cols.reserve(change.changed.size() + 1);
    params.reserve(change.changed.size() + 1);
    for (std::size_t i = 0; i < change.changed.size(); ++i) {
        const FieldValue& f = change.changed[i];
        const ColumnDef* col = last ? last->columnOf(def, i, f.name) : def.column(f.name);
        if (!col || col->type.identity || isNull(f.value)) continue;  // NULL: the column's default applies
        params.push_back(toColumn(*col, f.value));
        cols.push_back(col);
    }
    // Only inside a transaction: there the number read and the row written are one write, as the
    // trigger's are (on its own, another connection could write a row between the two).
    if (!sqlite3_get_autocommit(db.handle()))
        for (const ColumnDef& col : def.columns)
            if (col.numberedOnInsert) {
                params.emplace_back(nextNumber(db, def, col));
                cols.push_back(&col);
            }
    const auto sameText = [&] {
        if (!last || last->sql.empty() || last->table != def.name || last->columns.size() != cols.size()) return false;
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (last->columns[i] != cols[i]->name) return false;
        return true;
    };
    if (sameText()) {
        run(db, last->sql, last->key, params);
        return;
    }
    std::string names, marks;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i > 0) {
            names += ", ";
            marks += ", ";
        }
        names += quoteName(cols[i]->name);
        marks += '?';
        marks += std::to_string(i + 1);
    }
    const std::string verb = last && last->rollsBackAll ? "INSERT OR ROLLBACK INTO " : "INSERT INTO ";
    std::string sql = cols.empty() ? verb + quoteName(def.name) + " DEFAULT VALUES"
                                   : verb + quoteName(def.name) + " (" + names + ") VALUES (" + marks + ")";
    if (!last) {
        run(db, sql, params);
        return;
    }
    last->table = def.name;
    last->columns.clear();
    for (const ColumnDef* c : cols) last->columns.push_back(c->name);
    last->key = cacheKey(sql);
    last->sql = std::move(sql);
    run(db, last->sql, last->key, params);
}

// An update or delete whose row is gone, or was changed in a field the change writes, since it was read.
const char kChangedByAnotherUser[] = "Changed by another user";

void checkOneRow(std::int64_t n, const TableDef& def) {
    if (n == 0) throw RowError(kChangedByAnotherUser);
    if (n > 1) throw RowError("More than one record of table '" + def.name + "' matches the key of the changed record.");
}

void updateRow(Database& db, const TableDef& def, const std::vector<std::string>& keys, const RowChange& change) {
    std::string set;
    std::vector<Value> params;
    for (const FieldValue& f : change.changed) {
        const ColumnDef* col = def.column(f.name);
        if (!col || col->type.identity) continue;
        if (!set.empty()) set += ", ";
        params.push_back(toColumn(*col, f.value));
        set += quoteName(col->name) + " = ?" + std::to_string(params.size());
    }
    Where w = locate(def, keys, change);
    if (set.empty()) {  // nothing of this table changed: the record must still be there
        Statement st(db.handle(), "SELECT count(*) FROM " + quoteName(def.name) + " WHERE " + w.sql);
        for (std::size_t i = 0; i < w.params.size(); ++i) st.bind(static_cast<int>(i) + 1, w.params[i]);
        st.step();
        checkOneRow(valueInteger(st.column(0)), def);
        return;
    }
    // Renumber the condition's parameters after the SET's.
    std::string where;
    std::size_t k = 0;
    for (std::size_t i = 0; i < w.sql.size(); ++i) {
        if (w.sql[i] == '?') {
            std::size_t j = i + 1;
            while (j < w.sql.size() && std::isdigit(static_cast<unsigned char>(w.sql[j]))) ++j;
            where += '?';
            where += std::to_string(params.size() + (++k));
            i = j - 1;
        } else {
            where += w.sql[i];
        }
    }
    params.insert(params.end(), w.params.begin(), w.params.end());
    checkOneRow(run(db, "UPDATE " + quoteName(def.name) + " SET " + set + " WHERE " + where, params), def);
}

void deleteRow(Database& db, const TableDef& def, const std::vector<std::string>& keys, const RowChange& change) {
    Where w = locate(def, keys, change);
    checkOneRow(run(db, "DELETE FROM " + quoteName(def.name) + " WHERE " + w.sql, w.params), def);
}

}  // namespace

std::vector<std::string> keyColumnsFor(Database& db, std::string_view table) {
    const TableDef* def = db.table(table);
    if (!def) throw SqlError("Invalid object name '" + std::string(table) + "': the table does not exist.");
    return def->primaryKey;
}

namespace {

void applyRow(Database& db, std::string_view table, const std::vector<std::string>& keyColumns, const RowChange& change,
              InsertText* lastInsert) {
    const TableDef& def = requireTable(db, table);
    if (change.kind == ChangeKind::Insert) {
        // One INSERT: a statement SQLite refuses undoes all it did (triggers included), so the
        // row needs no savepoint of its own to leave no trace.
        insertRow(db, def, change, lastInsert);
        return;
    }
    Transaction tx(db);  // a refused row leaves no trace, also inside an open transaction
    switch (change.kind) {
        case ChangeKind::Insert:
            break;
        case ChangeKind::Update:
            updateRow(db, def, keyColumns, change);
            break;
        case ChangeKind::Delete:
            deleteRow(db, def, keyColumns, change);
            break;
    }
    tx.commit();
}

}  // namespace

void applyRowChange(Database& db, std::string_view table, const std::vector<std::string>& keyColumns, const RowChange& change) {
    applyRow(db, table, keyColumns, change, nullptr);
}

ApplyResult applyChanges(Database& db, std::string_view table, const std::vector<std::string>& keyColumns,
                         const std::vector<RowChange>& changes, int maxErrors, bool callerUndoes) {
    ApplyResult result;
    requireTable(db, table);
    // A savepoint keeps every page the rows touch for its rollback: not needed when the caller's
    // transaction is undone whole at the first refusal.
    std::optional<Transaction> tx;
    const bool callerUndoesAll = callerUndoes && maxErrors == 0 && !sqlite3_get_autocommit(db.handle());
    if (!callerUndoesAll) tx.emplace(db);
    InsertText lastInsert;
    // Only in the outermost transaction: inside a savepoint the caller undoes that much, not more.
    lastInsert.rollsBackAll = callerUndoesAll && db.transactionDepth() == 1;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        try {
            applyRow(db, table, keyColumns, changes[i], &lastInsert);
        } catch (const SqlError& e) {
            ++result.errorCount;
            result.failures.push_back({i, e.what()});
            if (maxErrors >= 0 && result.errorCount > maxErrors) {
                if (tx) tx->rollback();
                return result;
            }
        }
    }
    if (tx) tx->commit();
    result.committed = true;
    return result;
}

}  // namespace veltrane::server
