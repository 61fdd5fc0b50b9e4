#pragma once
// Running client SQL: every function here translates the text with the dialect layer first, so
// nothing runs unless the whole text translated; "exec" calls reach the procedure registry.

#include "veltrane/server/database.h"
#include "veltrane/server/value.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace veltrane::server {

struct RunResult {
    std::vector<ResultSet> resultSets;  // one per SELECT, and whatever the procedures return
    std::int64_t rowsChanged = 0;       // rows inserted, updated and deleted
};

enum class StatementLimit {
    Single,  // the text must hold exactly one statement
    Batch,   // several statements run in one transaction, all or none
};

// Translates and runs the text. Throws DialectError (untranslatable) or SqlError.
RunResult runSql(Database& db, std::string_view sql, StatementLimit limit = StatementLimit::Single);

// A query that yields rows (a SELECT, or an exec whose procedure returns a result set): the first
// result set. A statement that yields none is refused.
ResultSet openQuery(Database& db, std::string_view sql);

// The first column of the first row, or NULL when there is no row.
Value lookupValue(Database& db, std::string_view sql);

// Runs statements that return nothing the caller reads; the number of changed rows.
std::int64_t executeSql(Database& db, std::string_view sql, StatementLimit limit = StatementLimit::Single);

struct Page {
    ResultSet rows;           // the rows of the page (column descriptions even when empty)
    std::int64_t total = 0;   // the row count of the whole query
};

// One page of any SELECT, its WHERE, ORDER BY and nested selects kept: pageIndex counts from 1;
// a page beyond the end is empty and still carries the total. pageSize and pageIndex below 1 are
// refused.
Page openPage(Database& db, std::string_view selectSql, int pageSize, int pageIndex);

// Reads every row of a prepared SQLite statement into a result set described from the schema.
ResultSet readResultSet(Database& db, Statement& stmt);

}  // namespace veltrane::server
