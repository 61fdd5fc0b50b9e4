/*
 * Cuts SQL text into tokens in one left-to-right pass, and writes plain text and names back out as
 * quoted SQL. Each turn of the main loop looks at the character at i and either skips blanks or a
 * comment, appends one token, or throws DialectError. The order of the tests matters, since
 * several forms begin with a character that a later test would also accept. Tokens carry the
 * zero-based byte offset where they began, while error messages count from one.
 */
#include "veltrane/server/sql_dialect.h"

#include <cctype>

namespace veltrane::server {
namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 name stays in one piece. The parameter is
// unsigned because isalpha is undefined for negative char values.
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c >= 0x80; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string at(std::size_t offset) { return " at position " + std::to_string(offset + 1); }

}  // namespace

std::vector<Token> tokenizeSql(std::string_view sql) {
    std::vector<Token> out;
    // Checked over the whole text first, so a NUL is refused even inside a string or comment.
    if (sql.find('\0') != std::string_view::npos) throw DialectError("NUL character in SQL text");
    const std::size_t n = sql.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        const std::size_t start = i;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // Tested before the symbols, or "--" would come out as two minus signs. The newline is
        // left for the blank test.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            // Block comments nest, as SQL Server reads them.
            int depth = 0;
            while (i < n) {
                if (sql[i] == '/' && i + 1 < n && sql[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (sql[i] == '*' && i + 1 < n && sql[i + 1] == '/') {
                    --depth;
                    i += 2;
                    if (depth == 0) break;
                } else {
                    ++i;
                }
            }
            if (depth != 0) throw DialectError("unterminated comment starting" + at(start));
            continue;
        }
        // Must come before the word test, which would otherwise take the N of N'abc' as a word of
        // its own.
        const bool national = (c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'';
        if (c == '\'' || national) {
            if (national) ++i;
            ++i;
            std::string value;
            bool closed = false;
            while (i < n) {
                if (sql[i] == '\'') {
                    // A doubled quote stands for one: 'it''s' gives the value it's.
                    if (i + 1 < n && sql[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += sql[i++];
            }
            if (!closed) throw DialectError("unterminated string starting" + at(start));
            out.push_back({TokenKind::String, std::move(value), national, start});
            continue;
        }
        if (c == '[' || c == '"') {
            // Only the closing character is doubled inside a name: [a]]b] gives a]b, while [a[b]
            // gives a[b.
            const char close = c == '[' ? ']' : '"';
            ++i;
            std::string name;
            bool closed = false;
            while (i < n) {
                if (sql[i] == close) {
                    if (i + 1 < n && sql[i + 1] == close) {
                        name += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                name += sql[i++];
            }
            if (!closed) throw DialectError(std::string("unterminated quoted name ") + c + "..." + close + " starting" + at(start));
            if (name.empty()) throw DialectError("empty quoted name" + at(start));
            out.push_back({TokenKind::Name, std::move(name), false, start});
            continue;
        }
        // Accepts 12, 1.5, 5. and .5. A sign is never part of the number, so -5 yields a symbol
        // and a number.
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(sql[i + 1]))) {
            if (c == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X'))
                throw DialectError("binary literals (0x...) are not supported" + at(start));
            while (i < n && isDigit(sql[i])) ++i;
            if (i < n && sql[i] == '.') {
                ++i;
                while (i < n && isDigit(sql[i])) ++i;
            }
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                // Looks ahead with j, so i moves only when a digit follows: 1e+5 is one number,
                // but 1e+ gives 1, e and +.
                std::size_t j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
                if (j < n && isDigit(sql[j])) {
                    i = j;
                    while (i < n && isDigit(sql[i])) ++i;
                }
            }
            // The digits are kept as written, so a long number neither overflows nor loses
            // precision here.
            out.push_back({TokenKind::Number, std::string(sql.substr(start, i - start)), false, start});
            continue;
        }
        if (c == '@') throw DialectError("variables (@name) are not supported" + at(start));
        if (isWordStart(static_cast<unsigned char>(c))) {
            while (i < n && isWordChar(static_cast<unsigned char>(sql[i]))) ++i;
            out.push_back({TokenKind::Word, std::string(sql.substr(start, i - start)), false, start});
            continue;
        }
        // Pairs go before single characters, or "<=" would split in two. A lone "!" matches
        // neither and is refused below.
        if (i + 1 < n) {
            std::string two(sql.substr(i, 2));
            if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "!<" || two == "!>") {
                out.push_back({TokenKind::Symbol, two, false, start});
                i += 2;
                continue;
            }
        }
        switch (c) {
            case '(':
            case ')':
            case ',':
            case '.':
            case ';':
            case '+':
            case '-':
            case '*':
            case '/':
            case '%':
            case '=':
            case '<':
            case '>':
            case '&':
            case '|':
            case '^':
            case '~':
                out.push_back({TokenKind::Symbol, std::string(1, c), false, start});
                ++i;
                // Continues the outer while loop; the break below only leaves the switch and so
                // reaches the throw.
                continue;
            default:
                break;
        }
        throw DialectError(std::string("unexpected character '") + c + "'" + at(start));
    }
    return out;
}

// Doubles each quote, the reverse of reading a string above: it's becomes 'it''s'. No N prefix is
// written.
std::string quoteText(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// Uses double quotes whichever way the name was first written: [a"b] is read as a"b and written as
// "a""b".
std::string quoteName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace veltrane::server
