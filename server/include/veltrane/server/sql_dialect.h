#pragma once
// The SQL dialect layer: SQL Server text as the client writes it, turned into SQLite text.
//
// The text is cut into tokens first (strings with doubled quotes, N'..', [names], "names",
// comments), so the content of a string never changes what a statement does. A construct that
// cannot be translated is refused with a DialectError that names it; a statement is translated
// whole or not at all. The rules are written down in docs/architecture.md.

#include "veltrane/server/value.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::server {

// A statement the layer refuses or cannot read. The message names the construct.
class DialectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TokenKind {
    Word,    // keyword or bare name, as written
    Name,    // [name] or "name": the name with its escapes removed
    String,  // '...' or N'...': the value with doubled quotes undone
    Number,  // 12, 1.5, .5, 1e3
    Symbol,  // ( ) , . ; + - * / % = < > <= >= <> != !< !> & | ^ ~
};

struct Token {
    TokenKind kind;
    std::string text;
    bool national = false;   // N'...'
    std::size_t offset = 0;  // byte offset in the statement text
};

// Splits SQL Server text into tokens; comments and blanks are dropped. Throws DialectError on an
// unterminated string, name or comment, on variables (@x) and on characters SQL does not use.
std::vector<Token> tokenizeSql(std::string_view sql);

// The one quoting helper: a text as an SQL string literal ('O''Brien'), and a name as a quoted
// identifier ("a""b"). Every value placed into SQL text goes through quoteText.
std::string quoteText(std::string_view value);
std::string quoteName(std::string_view name);

// What the translator may ask of the schema: the kind of a table's column. Without it every
// column is of unknown kind and "+" is decided when the statement runs.
class SchemaView {
public:
    virtual ~SchemaView() = default;
    virtual bool hasTable(std::string_view table) const = 0;
    virtual std::optional<FieldKind> columnKind(std::string_view table, std::string_view column) const = 0;
    // True when the connection holds the views of the users, groups and rights tables (guard.h):
    // the text then reads those tables from them.
    virtual bool companyViews() const { return false; }
    // Does the table hold company rows (never named by a text where a table stands)? The view the
    // caller reads it through ("" when as stored), and the condition that keeps a write of it to the
    // caller's rows ("" when none), its columns qualified by `qualifier`.
    virtual bool companyRows(std::string_view /*table*/) const { return false; }
    virtual std::string companyView(std::string_view /*table*/) const { return {}; }
    virtual std::string companyFence(std::string_view /*table*/, std::string_view /*qualifier*/) const { return {}; }
};

enum class StatementKind { Select, Insert, Update, Delete, Exec };

struct TranslatedStatement {
    StatementKind kind = StatementKind::Select;
    std::string sql;               // the SQLite text; empty for Exec
    std::string procedure;         // Exec: the procedure name as written (without "dbo.")
    std::vector<Value> arguments;  // Exec: its arguments, in order
    bool topLevelLimit = false;    // a LIMIT was appended to the outermost select (from TOP)
    std::string unorderedSql;      // Select: the same rows without the outermost ORDER BY (for counting)
    // Select from one table, ordered last by a bare column: the same text with every term of the
    // outermost ORDER BY turned the other way (the rows from the last one back), that table and
    // that column. Empty when the order cannot simply be turned (no ORDER BY, TOP, NULLS FIRST or
    // LAST, a join, a grouping, a compound select, ...).
    std::string reversedSql;
    std::string orderTable, lastOrderColumn;
    // With reversedSql, when every term of the order is a bare column of that table and all go the
    // same way: the order's columns ("SELECT c1, c2 FROM ... ORDER BY ..."), and the statement that
    // reads from a given row on, its WHERE joined by "(c1, c2) >= (?3, ?4)" ("<=" going down).
    std::string orderKeysSql;
    std::string seekSql;
    std::vector<std::string> orderColumns;
    bool orderDescending = false;
    // Select of bare columns from one table whose WHERE, if any, is a chain of AND terms, each
    // "column = literal" or free of names: the table's name (countTable; empty for any
    // other select), the equalities (the column's name, the literal as SQLite text) and the terms
    // free of names (as SQLite text). Its rows are the table's rows where all these hold.
    // countThroughView: the table is read through the caller's company view of it (its rows
    // are those of the table the view admits).
    std::string countTable;
    bool countThroughView = false;
    std::vector<std::pair<std::string, std::string>> countEquals;
    std::vector<std::string> countConstants;
};

// The deepest nesting of parentheses and CASE expressions a text may have; deeper texts are
// refused with a DialectError before anything else is done with them.
void setDialectNestingLimit(int levels);
int dialectNestingLimit();

// Translates one text that may hold several statements (separated by ";" or simply following one
// another, as SQL Server allows). Nothing is returned unless every statement translates.
std::vector<TranslatedStatement> translateBatch(std::string_view sql, const SchemaView* schema = nullptr);
// Translates a text that must hold exactly one statement.
TranslatedStatement translateStatement(std::string_view sql, const SchemaView* schema = nullptr);

}  // namespace veltrane::server
