#pragma once
// Writes by key: a row change of a change packet applied to one table with bound parameters.

#include "veltrane/server/database.h"
#include "veltrane/server/value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::server {

struct FieldValue {
    std::string name;
    Value value;
};

enum class ChangeKind { Insert, Update, Delete };

struct RowChange {
    ChangeKind kind = ChangeKind::Insert;
    // Update and Delete: the row as the client read it (the key columns at least; the fields the
    // client's packet holds).
    std::vector<FieldValue> original;
    // Insert: the new row. Update: only the fields that changed, with their new values.
    std::vector<FieldValue> changed;
};

// A row the database refused; the message says why (for example "Changed by another user",
// "Violation of PRIMARY KEY constraint ...", "'x' is not a valid date ...").
class RowError : public SqlError {
public:
    using SqlError::SqlError;
};

// The key of a table from the schema: its primary key columns; empty for a view or a table
// without one (rows are then found by all their original values). Throws SqlError when the
// table does not exist.
std::vector<std::string> keyColumnsFor(Database& db, std::string_view table);

// Applies one change to the table and throws RowError when it fails. Rows are found by the key
// columns' original values (all original values when keyColumns is empty); an update also by the
// original values of the fields it changes (memos, blobs and fields without an original value
// aside). An update or delete must touch exactly one row; none: "Changed by another user". Fields that are no column of the table (computed
// or joined fields of the packet) and identity columns are not written; an insert leaves out NULL fields, so the column's default applies.
// Values are stored in the column's form: dates canonical, booleans 0/1, decimals rounded to their scale.
void applyRowChange(Database& db, std::string_view table, const std::vector<std::string>& keyColumns, const RowChange& change);

struct RowFailure {
    std::size_t index = 0;  // position in the change list
    std::string message;
};

struct ApplyResult {
    int errorCount = 0;
    std::vector<RowFailure> failures;
    bool committed = false;  // false: nothing of this call stayed in the database
};

// Applies a list of changes in one transaction (a savepoint inside an open one), each row on
// its own so that a refused row leaves no trace. When more than maxErrors rows fail (maxErrors
// -1: no limit) everything of this call is rolled back and the remaining rows are not tried.
// callerUndoes: the caller's open transaction is rolled back whole when a row is refused (an
// all-or-none save with maxErrors 0), so the rows need no savepoint of their own around them.
ApplyResult applyChanges(Database& db, std::string_view table, const std::vector<std::string>& keyColumns,
                         const std::vector<RowChange>& changes, int maxErrors, bool callerUndoes = false);

}  // namespace veltrane::server
