/*
 * Converts between a dynamically typed value and plain text or integers, and maps a column's
 * declared SQL type to a field kind with its width, precision and scale. Type names and column
 * names are compared through the same ASCII-only case folding, so results don't depend on the
 * locale. Problems are reported by exceptions: text or binary data that is no number raises
 * invalid_argument, and a missing column or row raises out_of_range. The functions share no state;
 * what each returns depends on its arguments or on the result set it is called on.
 */
#include "veltrane/server/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace veltrane::server {

// Writes the shortest digits that read back as the same double, without an exponent: 0.1 gives
// "0.1" and 1e21 gives "1000000000000000000000".
std::string formatDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    // Fixed notation can be long: the largest double has 309 digits, and the smallest ones need
    // over 320 characters for their leading zeros.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, r.ptr);
    // Negative zero would otherwise keep its sign and differ as text from an equal value.
    if (s == "-0") s = "0";
    return s;
}

std::string valueText(const Value& v) {
    // The case numbers follow the order of the variant's alternatives; reordering those makes
    // std::get throw here and in valueInteger.
    switch (v.index()) {
        case 0:
            // Null and an empty string both come out as empty text, so a caller that must tell
            // them apart has to test for null first.
            return {};
        case 1:
            return std::to_string(std::get<std::int64_t>(v));
        case 2:
            return formatDouble(std::get<double>(v));
        case 3:
            return std::get<std::string>(v);
        default: {
            std::string s = "(";
            // Only the size is shown, e.g. "(12 bytes)". It is a display form: toColumn copies a
            // blob's real bytes into a text column before it would get here.
            s += std::to_string(std::get<Blob>(v).size());
            s += " bytes)";
            return s;
        }
    }
}

std::int64_t valueInteger(const Value& v) {
    switch (v.index()) {
        case 0:
            return 0;
        case 1:
            return std::get<std::int64_t>(v);
        case 2:
            // The cast drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2.
            return static_cast<std::int64_t>(std::get<double>(v));
        case 3: {
            const std::string& s = std::get<std::string>(v);
            std::size_t b = s.find_first_not_of(" \t\r\n");
            std::size_t e = s.find_last_not_of(" \t\r\n");
            // Empty or all-blank text counts as 0, like null, and is not an error.
            if (b == std::string::npos) return 0;
            std::string_view t(s.data() + b, e - b + 1);
            // std::from_chars accepts a minus sign but no leading plus.
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            std::int64_t n = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), n);
            // Whole numbers are tried first, since a double can't hold every integer above 2^53.
            // The end pointer must reach the end of the text: "12.7" stops at the dot here, then
            // parses as a double and yields 12.
            if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return n;
            double d = 0;
            auto r2 = std::from_chars(t.data(), t.data() + t.size(), d);
            if (r2.ec == std::errc() && r2.ptr == t.data() + t.size()) return static_cast<std::int64_t>(d);
            throw std::invalid_argument("'" + s + "' is not a number");
        }
        default:
            throw std::invalid_argument("binary data is not a number");
    }
}

namespace {
bool startsWithWord(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    return equalsNoCase(s.substr(0, word.size()), word);
}

// "(a)" or "(a,b)" after the type name.
void readArgs(std::string_view rest, int& a, int& b) {
    auto open = rest.find('(');
    if (open == std::string_view::npos) return;
    // std::atoi stops at the first character that is no digit, so "(10,2)" gives 10 here and 2
    // after the comma, and "(MAX)" gives 0. An argument that is absent leaves the caller's value
    // as it was.
    a = std::atoi(std::string(rest.substr(open + 1)).c_str());
    auto comma = rest.find(',', open);
    if (comma != std::string_view::npos) b = std::atoi(std::string(rest.substr(comma + 1)).c_str());
}
}  // namespace

DeclaredType parseDeclaredType(std::string_view declared) {
    DeclaredType t;
    std::string up = upperAscii(declared);
    std::size_t b = up.find_first_not_of(' ');
    if (b == std::string::npos) return t;
    // The view points into the upper-cased copy, which must stay alive and unchanged while the
    // type is matched.
    std::string_view s(up);
    s.remove_prefix(b);
    t.identity = up.find("IDENTITY") != std::string::npos;
    int a = 0, c = 0;
    readArgs(s, a, c);
    // Requires the word to end at a space, a parenthesis or the end of the text. "INT" therefore
    // doesn't match "INTEGER", nor "DATE" "DATETIME", and the order of the branches below doesn't
    // decide between such names.
    auto is = [&](std::string_view w) {
        if (!startsWithWord(s, w)) return false;
        if (s.size() == w.size()) return true;
        char next = s[w.size()];
        return next == ' ' || next == '(';
    };
    if (is("VARCHAR") || is("NVARCHAR") || is("CHAR") || is("NCHAR") || is("CHARACTER")) {
        if (s.find("MAX") != std::string_view::npos) {
            t.kind = FieldKind::Memo;
        } else {
            t.kind = FieldKind::Text;
            // Stays 0 when no length is declared.
            t.width = a;
        }
    } else if (is("TEXT") || is("NTEXT") || is("CLOB") || is("MEMO")) {
        t.kind = FieldKind::Memo;
    } else if (is("BIGINT")) {
        t.kind = FieldKind::BigInt;
    } else if (is("SMALLINT") || is("TINYINT")) {
        t.kind = FieldKind::SmallInt;
    } else if (is("INT") || is("INTEGER")) {
        t.kind = FieldKind::Integer;
    } else if (is("BIT") || is("BOOLEAN")) {
        t.kind = FieldKind::Boolean;
    } else if (is("FLOAT") || is("REAL") || is("DOUBLE")) {
        t.kind = FieldKind::Float;
    } else if (is("DECIMAL") || is("NUMERIC")) {
        t.kind = FieldKind::Decimal;
        // A bare DECIMAL becomes precision 18, scale 0; DECIMAL(10,2) becomes 10 and 2, and
        // DECIMAL(9) becomes 9 and 0.
        t.precision = a > 0 ? a : 18;
        t.scale = c;
    } else if (is("MONEY")) {
        t.kind = FieldKind::Decimal;
        t.precision = 19;
        t.scale = 4;
    } else if (is("DATETIME") || is("SMALLDATETIME") || is("DATETIME2")) {
        t.kind = FieldKind::DateTime;
    } else if (is("DATE")) {
        t.kind = FieldKind::Date;
    } else if (is("BLOB") || is("IMAGE") || is("VARBINARY") || is("BINARY")) {
        t.kind = FieldKind::Blob;
    }
    // An unrecognised type name keeps the kind the struct starts with, though its identity flag is
    // still set.
    return t;
}

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text:
            return "Text";
        case FieldKind::Memo:
            return "Memo";
        case FieldKind::Integer:
            return "Integer";
        case FieldKind::BigInt:
            return "BigInt";
        case FieldKind::SmallInt:
            return "SmallInt";
        case FieldKind::Boolean:
            return "Boolean";
        case FieldKind::Float:
            return "Float";
        case FieldKind::Decimal:
            return "Decimal";
        case FieldKind::DateTime:
            return "DateTime";
        case FieldKind::Date:
            return "Date";
        case FieldKind::Blob:
            return "Blob";
        // Leaves the switch for the shared return, which also covers values outside the
        // enumeration.
        case FieldKind::Unknown:
            break;
    }
    return "Unknown";
}

// Scans from the left, so when several columns share a name the first one wins; describeAs and at
// inherit this.
std::optional<std::size_t> ResultSet::columnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (equalsNoCase(columns[i].name, name)) return i;
    return std::nullopt;
}

// Names the result set doesn't have are skipped, so one list can serve results with different
// columns.
void ResultSet::describeAs(std::initializer_list<std::string_view> names, FieldKind kind, std::string_view declaredType) {
    for (std::string_view n : names)
        if (auto i = columnIndex(n)) {
            columns[*i].kind = kind;
            columns[*i].declaredType = std::string(declaredType);
        }
}

// Returns a reference into the stored rows, valid only until they are changed or destroyed.
const Value& ResultSet::at(std::size_t row, std::string_view column) const {
    auto i = columnIndex(column);
    if (!i) throw std::out_of_range("no column " + std::string(column));
    return rows.at(row).at(*i);
}

// Folds A to Z only; bytes of non-ASCII characters must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

}  // namespace veltrane::server
