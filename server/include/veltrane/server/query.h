#pragma once
// Running client SQL: every function here translates the text with the dialect layer first, so
// nothing runs unless the whole text translated; "exec" calls reach the procedure registry.

#include "veltrane/server/database.h"
#include "veltrane/server/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane::server {

struct TranslatedStatement;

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
    ResultSet rows;          // the rows of the page (column descriptions even when empty)
    std::int64_t total = 0;  // the row count of the whole query
};

// One page of any SELECT, its WHERE, ORDER BY and nested selects kept: pageIndex counts from 1;
// a page beyond the end is empty and still carries the total. pageSize and pageIndex below 1 are
// refused.
Page openPage(Database& db, std::string_view selectSql, int pageSize, int pageIndex);

// Reads every row of a prepared SQLite statement into a result set described from the schema.
ResultSet readResultSet(Database& db, Statement& stmt);

// The columns of a prepared statement described from the schema; a computed column keeps the kind
// Unknown until its values describe it (describeComputedColumn).
std::vector<ColumnInfo> describeColumns(Database& db, Statement& stmt);
// A computed column's kind and width from what its values held: bytes, texts (the longest in
// bytes), floats, whole numbers (some beyond 32 bits: `big`).
void describeComputedColumn(ColumnInfo& col, bool anyText, bool anyFloat, bool anyInt, bool anyBlob, bool big, std::size_t longestText);

// The rows of a select of one table where only "column = literal" terms (and terms free of names)
// hold (TranslatedStatement::countTable), counted as the table's rows less those outside the
// equalities: SQLite counts a whole table from the pages of its smallest b-tree, and the rows
// outside lie in the ranges of an index that leads with the equalities' columns, before and after
// each literal (and NULL). A list of one company in a table that holds little else is so counted
// without stepping over its rows. -1 when the select is not of this shape, no such index is found,
// a term free of names does not hold, or the rows outside would be half the table or more (the
// plain count steps over fewer). Run within the caller's read transaction.
std::int64_t countFromTable(Database& db, const TranslatedStatement& s);

// One page of a SELECT, prepared (see openPage), in one read snapshot that lasts as long as the
// reader. The row count of the whole query is known once the page's rows were read: remembered
// from an earlier page of the same query (while nothing was written), taken from a page that
// holds the query's last rows, or counted.
class PageReader {
public:
    PageReader(Database& db, std::string_view selectSql, int pageSize, int pageIndex);
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    Statement& rows() { return seek_ ? *seek_ : rows_; }
    // The page lies nearer the end of a query whose order is total and is read from the last row
    // back (as far as the first page from its start): rows() yields its rows last first.
    bool backwards() const { return backwards_; }
    std::int64_t expectedRows() const;          // the rows the page will hold, as far as known
    std::int64_t total(std::int64_t rowsRead);  // after the page's rows were read

private:
    static bool totalOrder(Database& db, const TranslatedStatement& s);
    bool readFromAnchor(Database& db, const TranslatedStatement& s);  // rows_ prepared from an anchor
    std::int64_t count();                                             // the query's rows, counted and remembered

    struct Snapshot;
    std::unique_ptr<Snapshot> snapshot_;
    Database* db_ = nullptr;
    // The count, for the pages read after this one; `onlyTable`: the one table (lower case) the
    // count reads, when known without looking at its program.
    void remember(std::int64_t count, const std::string& onlyTable = {});

    std::string countSql_;
    std::unique_ptr<TranslatedStatement> shape_;  // the statement, when countFromTable may count it
    // Where the count is remembered: shared by the connections of the file (countDb_ null) or the
    // connection's own, under the state of the data it was read from.
    bool cacheable_ = false;
    sqlite3* countDb_ = nullptr;
    std::string countKey_;
    std::pair<std::uint64_t, std::uint64_t> stamp_;
    std::int64_t pageSize_ = 0, offset_ = 0;
    std::int64_t total_ = -1;
    bool backwards_ = false;
    Statement rows_;
    // A page read from an anchor: the connection's compiled statement, borrowed from its cache.
    struct Borrowed;
    std::unique_ptr<Borrowed> borrowed_;
    Statement* seek_ = nullptr;
};

}  // namespace veltrane::server
