#pragma once
// The neutral result of a query: typed columns described from the schema and rows of nullable values.
// Texts are UTF-8. Dates travel as their canonical text (see datetime.h); the column's kind says so.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veltrane::server {

using Blob = std::vector<std::uint8_t>;

// NULL, whole number, floating number, text (UTF-8) or bytes: the storage classes of SQLite.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The value as text, as a procedure argument or a message shows it: NULL gives "", numbers their
// shortest decimal form, bytes their length in brackets.
std::string valueText(const Value& v);
// The value as a whole number: texts are parsed (surrounding blanks allowed), floats truncated.
// Throws std::invalid_argument when it is no number.
std::int64_t valueInteger(const Value& v);
// Shortest decimal text that reads back as the same double ("0.1", "5", "1e+300" as fixed digits).
std::string formatDouble(double d);

// What a column holds, read from its declared SQL type.
enum class FieldKind {
    Text,      // VARCHAR(n), NVARCHAR(n), CHAR(n)
    Memo,      // TEXT, NTEXT
    Integer,   // INT, INTEGER
    BigInt,    // BIGINT
    SmallInt,  // SMALLINT, TINYINT
    Boolean,   // BIT
    Float,     // FLOAT, REAL, DOUBLE
    Decimal,   // DECIMAL(p,s), NUMERIC(p,s), MONEY
    DateTime,  // DATETIME, SMALLDATETIME
    Date,      // DATE
    Blob,      // BLOB, IMAGE, VARBINARY
    Unknown,
};

struct DeclaredType {
    FieldKind kind = FieldKind::Unknown;
    int width = 0;      // characters of VARCHAR(n); 0 when not given
    int precision = 0;  // DECIMAL(p,s)
    int scale = 0;
    bool identity = false;  // declared "... IDENTITY": the server numbers it
};

// Reads a declared type such as "VARCHAR(40)", "DECIMAL(18,2)", "INTEGER IDENTITY".
DeclaredType parseDeclaredType(std::string_view declared);
const char* fieldKindName(FieldKind kind);

struct ColumnInfo {
    std::string name;          // the result column's name (its alias when there is one)
    std::string declaredType;  // as the schema declares it; empty for a computed column
    FieldKind kind = FieldKind::Unknown;
    int width = 0;  // text width in characters; for computed text the longest value in bytes
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    bool inPrimaryKey = false;   // the column is part of `table`'s primary key
    bool autoIncrement = false;  // numbered by the server (identity column)
    std::string table;           // the table the column comes from; empty for a computed column
    std::string originColumn;    // its name in that table
};

struct ResultSet {
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<Value>> rows;

    // Index of a column by name, letter case ignored; nullopt when absent.
    std::optional<std::size_t> columnIndex(std::string_view name) const;
    // The value in a row by column name; throws std::out_of_range when the column is absent.
    const Value& at(std::size_t row, std::string_view column) const;
    // Describes computed columns as a table's column of the declared type would be ("BIT",
    // "DATETIME"): an aggregate of a flag or a date keeps the type the client shows it by.
    void describeAs(std::initializer_list<std::string_view> names, FieldKind kind, std::string_view declaredType);
};

// Case-insensitive compare of ASCII letters, as the database compares names and texts.
bool equalsNoCase(std::string_view a, std::string_view b);
std::string lowerAscii(std::string_view s);
std::string upperAscii(std::string_view s);

}  // namespace veltrane::server
