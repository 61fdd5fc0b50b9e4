/*
 * Translates SQL Server text into SQLite text, or refuses it with a DialectError. translateBatch()
 * turns the tokens into a tree of nodes, cleans it in prepass(), cuts it into statements and hands
 * each to translateOne(), which brings INSERT, UPDATE and DELETE into one fixed word order,
 * rewrites functions, TOP, literals and "+" in translateSeq(), and emits the result. Ctx carries
 * the tables and aliases of a statement, so that column types can steer those rewrites. For plain
 * single-table SELECTs further texts are derived for reading backwards, seeking and counting. The
 * order of the passes matters: once a piece has become a Raw node, later passes take it as one
 * finished operand.
 */
#include "veltrane/server/sql_dialect.h"

#include "veltrane/server/datetime.h"
#include "veltrane/server/guard.h"

#include <algorithm>
#include <charconv>
#include <sqlite3.h>
#include <map>
#include <optional>
#include <atomic>
#include <set>

namespace veltrane::server {
namespace {

// What an expression yields, as far as the text and the schema tell.
enum class TypeClass { Unknown, Null, Text, Number, Date };

// The tree is a sequence of these nodes, with parentheses folded into Group. Passes rewrite it in
// place and replace a run of nodes by one Raw node when its final text is known. A Raw node keeps
// a type and the atomic flag, because an outer expression must still decide how to join it and
// whether to put parentheses around it.
struct Node {
    enum class Kind { Tok, Group, Raw };
    Kind kind = Kind::Tok;
    Token tok{TokenKind::Word, {}, false, 0};
    std::vector<Node> items;              // Group: what stands between the parentheses
    std::string raw;                      // Raw: finished SQLite text
    TypeClass type = TypeClass::Unknown;  // Raw, and the result of a function name
    bool atomic = true;                   // Raw: one operand that needs no parentheses
    bool funcName = false;                // a Word naming a function: its group follows without a space
    std::string viewOf;                   // Raw: the caller's company view read in place of this table
};

using Seq = std::vector<Node>;

Node tokNode(TokenKind k, std::string text) {
    Node n;
    n.tok = {k, std::move(text), false, 0};
    return n;
}
Node word(std::string w) { return tokNode(TokenKind::Word, std::move(w)); }
Node sym(std::string s) { return tokNode(TokenKind::Symbol, std::move(s)); }
Node strLit(std::string s) { return tokNode(TokenKind::String, std::move(s)); }
Node groupNode(Seq items) {
    Node n;
    n.kind = Node::Kind::Group;
    n.items = std::move(items);
    return n;
}

bool isTok(const Node& n, TokenKind k) { return n.kind == Node::Kind::Tok && n.tok.kind == k; }
bool isWord(const Node& n) { return isTok(n, TokenKind::Word); }
bool isWord(const Node& n, std::string_view w) { return isWord(n) && equalsNoCase(n.tok.text, w); }
// A Name never passes isWord(), so it is not taken for a keyword: a Name with the text "order"
// remains a column where the Word "order" would begin a clause.
bool isName(const Node& n) { return isTok(n, TokenKind::Name); }
bool isString(const Node& n) { return isTok(n, TokenKind::String); }
bool isNumber(const Node& n) { return isTok(n, TokenKind::Number); }
bool isSym(const Node& n, std::string_view s) { return isTok(n, TokenKind::Symbol) && n.tok.text == s; }
bool isGroup(const Node& n) { return n.kind == Node::Kind::Group; }

// Entries are in lower case because isKeyword() lowers the word before the lookup. Adding a word
// here means it can no longer stand as a bare column, table or alias, and it also stops the
// Emitter from quoting it. Words the translation itself puts in, such as "limit", "as" and "desc",
// must be listed, or those that SQLite counts as keywords would come out as quoted names.
const std::set<std::string> kKeywords = {
    "select", "from",   "where",   "and",       "or",      "not",     "on",     "as",       "by",        "order",  "group",
    "having", "union",  "all",     "distinct",  "top",     "case",    "when",   "then",     "else",      "end",    "in",
    "is",     "like",   "between", "exists",    "join",    "inner",   "left",   "right",    "full",      "outer",  "cross",
    "set",    "values", "into",    "update",    "delete",  "insert",  "exec",   "execute",  "desc",      "asc",    "with",
    "escape", "null",   "over",    "partition", "collate", "percent", "ties",   "except",   "intersect", "any",    "some",
    "limit",  "offset", "using",   "declare",   "create",  "drop",    "alter",  "truncate", "begin",     "commit", "rollback",
    "if",     "while",  "return",  "print",     "default", "table",   "output", "for",      "option",    "pivot",  "unpivot"};

bool isKeyword(std::string_view w) { return kKeywords.count(lowerAscii(w)) != 0; }

std::string upperText(std::string_view w) { return upperAscii(w); }

// A word that stands for a name (column, table, alias).
bool isNameWord(const Node& n) { return isWord(n) && !isKeyword(n.tok.text); }
// A table named in a FROM: a name, or the caller's company view read in its place (the view holds
// the table's columns, keys and order, over the caller's rows).
bool isTableNode(const Node& n) { return isName(n) || isNameWord(n) || (n.kind == Node::Kind::Raw && !n.viewOf.empty()); }
// Expects a node that passed isTableNode(). For a view it gives the table's own name as it was
// written, so that callers report the table whichever way it is read.
const std::string& tableOfNode(const Node& n) { return n.kind == Node::Kind::Raw ? n.viewOf : n.tok.text; }

std::string describe(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Group:
            return "(...)";
        case Node::Kind::Raw:
            return n.raw;
        case Node::Kind::Tok:
            break;
    }
    switch (n.tok.kind) {
        case TokenKind::String:
            return quoteText(n.tok.text);
        case TokenKind::Name:
            return "[" + n.tok.text + "]";
        default:
            return n.tok.text;
    }
}

// ---------------------------------------------------------------- tree

std::atomic<int> nestingLimit{200};

[[noreturn]] void tooDeep(std::size_t offset) {
    throw DialectError("the text nests parentheses and CASE expressions deeper than " + std::to_string(nestingLimit.load()) +
                       " levels (at position " + std::to_string(offset + 1) + ")");
}

// stack[0] is the top level and each open parenthesis adds one sequence above it, so stack.size()
// is the depth plus one. A closing parenthesis folds the uppermost sequence into a Group and
// appends it to the one below. opens runs in step with the stack and keeps the positions for the
// message about a parenthesis left open. The limit is read once, so a change made meanwhile does
// not affect a text half read.
Seq buildTree(const std::vector<Token>& tokens) {
    std::vector<Seq> stack(1);
    std::vector<std::size_t> opens;
    // Every later step walks the tree recursively: its depth is bounded here, CASE levels counted
    // with the parentheses.
    const std::size_t limit = static_cast<std::size_t>(std::max(1, nestingLimit.load()));
    std::size_t cases = 0;
    for (const Token& t : tokens) {
        if (t.kind == TokenKind::Word && equalsNoCase(t.text, "case")) {
            // Both depth checks admit one level less than the limit. With a limit of 3, two nested
            // CASEs pass and the third gives 3 + 1 > 3; two parentheses pass and the third finds
            // the stack already at 3. An END is counted down only while a CASE is open, so the END
            // of something else cannot take the counter below zero.
            if (++cases + stack.size() > limit) tooDeep(t.offset);
        } else if (t.kind == TokenKind::Word && equalsNoCase(t.text, "end") && cases > 0) {
            --cases;
        }
        if (t.kind == TokenKind::Symbol && t.text == "(") {
            if (stack.size() + cases >= limit) tooDeep(t.offset);
            stack.emplace_back();
            opens.push_back(t.offset);
        } else if (t.kind == TokenKind::Symbol && t.text == ")") {
            if (stack.size() == 1)
                throw DialectError("unbalanced parentheses: ')' without '(' at position " + std::to_string(t.offset + 1));
            Node g = groupNode(std::move(stack.back()));
            stack.pop_back();
            opens.pop_back();
            stack.back().push_back(std::move(g));
        } else {
            Node n;
            n.tok = t;
            stack.back().push_back(std::move(n));
        }
    }
    if (stack.size() != 1)
        throw DialectError("unbalanced parentheses: '(' at position " + std::to_string(opens.back() + 1) + " is not closed");
    return std::move(stack.front());
}

// Separators inside parentheses lie within Group nodes and are not seen here, so "f(a, b), c"
// gives two parts. An empty part between two separators is kept: "a,,b" gives three parts, and it
// is for the caller to refuse the middle one.
std::vector<Seq> splitTopLevel(const Seq& seq, std::string_view separator) {
    std::vector<Seq> parts(1);
    for (const Node& n : seq) {
        if (isSym(n, separator)) {
            parts.emplace_back();
        } else {
            parts.back().push_back(n);
        }
    }
    // An empty sequence has no parts, not one empty part. A call without arguments such as
    // getdate() is thereby counted as having 0 arguments.
    if (parts.size() == 1 && parts[0].empty()) parts.clear();
    return parts;
}

Seq joinParts(const std::vector<Seq>& parts, std::string_view separator) {
    Seq out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(sym(std::string(separator)));
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

// Returns the first position at this level that holds one of the words, or seq.size() when none
// does. Callers use the result directly as an exclusive end, so a missing clause simply means "up
// to the end". Words inside parentheses are not found, which keeps the clauses of a subquery apart
// from those of its surroundings.
std::size_t findWord(const Seq& seq, std::size_t from, std::initializer_list<std::string_view> words) {
    for (std::size_t i = from; i < seq.size(); ++i)
        for (auto w : words)
            if (isWord(seq[i], w)) return i;
    return seq.size();
}

// ---------------------------------------------------------------- emitting

class Emitter {
public:
    // Pieces are set apart by one space unless the previous piece asked for none after it or this
    // one wants none before it. A dot does both, a comma only the second: the nodes a . b , c come
    // out as "a.b, c". glue_ carries the wish of the last piece to the next call.
    void put(std::string_view s, bool glueBefore = false, bool glueAfter = false) {
        if (!out_.empty() && !glue_ && !glueBefore) out_ += ' ';
        out_ += s;
        glue_ = glueAfter;
    }
    void node(const Node& n, bool callGroup) {
        switch (n.kind) {
            case Node::Kind::Raw:
                put(n.raw);
                return;
            case Node::Kind::Group:
                put("(", callGroup, true);
                seq(n.items);
                put(")", true, false);
                return;
            case Node::Kind::Tok:
                break;
        }
        const std::string& t = n.tok.text;
        switch (n.tok.kind) {
            case TokenKind::Word:
                // A name SQL Server reads as a name but SQLite as a keyword ("nothing", "key") is quoted.
                if (!n.funcName && !isKeyword(t) && sqlite3_keyword_check(t.data(), static_cast<int>(t.size()))) put(quoteName(t));
                else put(t);
                return;
            case TokenKind::Number:
                put(t);
                return;
            case TokenKind::Name:
                put(quoteName(t));
                return;
            case TokenKind::String:
                put(quoteText(t));
                return;
            case TokenKind::Symbol:
                // The comparisons "!<" and "!>" are spelled out as ">=" and "<=", which say the
                // same and which SQLite reads.
                if (t == ",") put(",", true, false);
                else if (t == ".") put(".", true, true);
                else if (t == "!<") put(">=");
                else if (t == "!>") put("<=");
                else put(t);
                return;
        }
    }
    void seq(const Seq& s, std::size_t b = 0, std::size_t e = std::string::npos) {
        e = std::min(e, s.size());
        for (std::size_t i = b; i < e; ++i) {
            // Only the group right after a rewritten function name is set against it without a
            // space. Other groups keep theirs, as in "in (1, 2)".
            bool call = i > b && s[i - 1].funcName && isGroup(s[i]);
            node(s[i], call);
        }
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    bool glue_ = false;
};

std::string emitRange(const Seq& s, std::size_t b, std::size_t e) {
    Emitter em;
    em.seq(s, b, e);
    return em.take();
}

// ---------------------------------------------------------------- statement context

struct Ctx {
    // Without a schema no table is collected and kindOf() knows no column, so a "+" that involves
    // a column is left to vt_add() when the statement runs.
    const SchemaView* schema = nullptr;
    std::map<std::string, std::string> aliases;  // lower-case alias -> table
    std::vector<std::string> tables;
    bool topLevelLimit = false;

    // Collects tables and aliases from this level and from the parentheses below it into one
    // common list: an alias given in a subquery is known in the whole statement, and where two
    // share a name the one met last counts. "from orders o, items as i" yields o for orders and i
    // for items, provided the schema knows both tables. A second run over the same statement adds
    // no table twice.
    void collect(const Seq& seq) {
        for (std::size_t i = 0; i < seq.size(); ++i) {
            const Node& n = seq[i];
            if (isGroup(n)) {
                collect(n.items);
                continue;
            }
            if (!schema || !(isNameWord(n) || isName(n))) continue;
            if (i + 1 < seq.size() && isGroup(seq[i + 1]) && isWord(n)) continue;  // a function
            if (i > 0 && isSym(seq[i - 1], ".")) continue;                         // a column
            if (!schema->hasTable(n.tok.text)) continue;
            const std::string& table = n.tok.text;
            if (std::find_if(tables.begin(), tables.end(), [&](const std::string& t) { return equalsNoCase(t, table); }) == tables.end())
                tables.push_back(table);
            std::size_t k = i + 1;
            if (k < seq.size() && isWord(seq[k], "as")) ++k;
            // The word after a table is its alias unless a dot or a parenthesis follows it, which
            // would make it a qualifier or a call.
            if (k < seq.size() && (isNameWord(seq[k]) || isName(seq[k])) &&
                !(k + 1 < seq.size() && (isSym(seq[k + 1], ".") || isGroup(seq[k + 1]))))
                aliases[lowerAscii(seq[k].tok.text)] = table;
        }
    }

    // A qualified column is looked up in the table its alias stands for, or in the table named by
    // the qualifier itself. A bare column is looked up in the collected tables.
    std::optional<FieldKind> kindOf(std::string_view qualifier, std::string_view column) const {
        if (!schema) return std::nullopt;
        if (!qualifier.empty()) {
            auto a = aliases.find(lowerAscii(qualifier));
            std::string table = a != aliases.end() ? a->second : std::string(qualifier);
            return schema->columnKind(table, column);
        }
        std::optional<FieldKind> found;
        for (const std::string& t : tables) {
            auto k = schema->columnKind(t, column);
            if (!k) continue;
            // When two tables hold the column with different kinds, the bare name tells nothing
            // and the result is unknown. A guess would pick the wrong operator for "+" or convert
            // a literal to the wrong type.
            if (found && *found != *k) return std::nullopt;
            found = k;
        }
        return found;
    }
};

// BIT columns count as numbers, in line with coerce(), which writes their literals as 1 and 0.
// Kinds not listed stay Unknown, which leaves the choice to run time.
TypeClass classOf(std::optional<FieldKind> k) {
    if (!k) return TypeClass::Unknown;
    switch (*k) {
        case FieldKind::Text:
        case FieldKind::Memo:
            return TypeClass::Text;
        case FieldKind::Integer:
        case FieldKind::BigInt:
        case FieldKind::SmallInt:
        case FieldKind::Boolean:
        case FieldKind::Float:
        case FieldKind::Decimal:
            return TypeClass::Number;
        case FieldKind::DateTime:
        case FieldKind::Date:
            return TypeClass::Date;
        default:
            return TypeClass::Unknown;
    }
}

// ---------------------------------------------------------------- column references

struct ColumnRef {
    std::string qualifier;
    std::string column;
    std::size_t end = 0;
};

// Reads a column with its optional qualifiers from position i and gives the index just past it. A
// function name, "t.*" and a keyword in first place are no column reference. Callers continue at
// end, so a reference is consumed as a whole.
std::optional<ColumnRef> parseColumnRef(const Seq& seq, std::size_t i) {
    if (i >= seq.size()) return std::nullopt;
    const Node& first = seq[i];
    if (!(isName(first) || (isNameWord(first) && !first.funcName))) return std::nullopt;
    if (i + 1 < seq.size() && isGroup(seq[i + 1]) && isWord(first)) return std::nullopt;
    ColumnRef r{{}, first.tok.text, i + 1};
    // Only the last two parts of a longer name are kept: for a.b.c the first round gives a as
    // qualifier and b as column, the second b and c. After a dot even a keyword is accepted, since
    // nothing but a name can stand there.
    while (r.end + 1 < seq.size() && isSym(seq[r.end], ".")) {
        const Node& next = seq[r.end + 1];
        if (isSym(next, "*")) return std::nullopt;
        if (!(isName(next) || isWord(next))) return std::nullopt;
        r.qualifier = r.column;
        r.column = next.tok.text;
        r.end += 2;
    }
    return r;
}

// ---------------------------------------------------------------- functions

enum class Ret { Text, Number, Date, FirstArg, TargetType };

// One supported function: its name in the source text, the SQLite function that takes its place,
// the accepted number of arguments and how the result type is found. FirstArg means the first
// argument whose type is known, and TargetType is worked out by CAST and CONVERT from the type
// they name.
struct FuncSpec {
    const char* tsql;
    const char* sqlite;
    int minArgs;
    int maxArgs;
    Ret ret;
};

// A function missing from this table is refused, so supporting one starts with a row here. The vt_
// names are not SQLite's own and must be registered on the connection that runs the text. The
// argument counts in the cast and convert rows are not consulted, because rewriteFunction() checks
// the form of those two itself.
const FuncSpec kFunctions[] = {
    {"isnull", "ifnull", 2, 2, Ret::FirstArg},
    {"getdate", "vt_getdate", 0, 0, Ret::Date},
    {"newid", "vt_newid", 0, 0, Ret::Text},
    {"len", "vt_len", 1, 1, Ret::Number},
    {"getpy", "vt_getpy", 1, 1, Ret::Text},
    {"substring", "vt_substring", 3, 3, Ret::Text},
    {"charindex", "vt_charindex", 2, 3, Ret::Number},
    {"str", "vt_str", 1, 3, Ret::Text},
    {"mid", "vt_mid", 2, 3, Ret::Text},
    {"left", "vt_left", 2, 2, Ret::Text},
    {"right", "vt_right", 2, 2, Ret::Text},
    {"ltrim", "ltrim", 1, 1, Ret::Text},
    {"rtrim", "rtrim", 1, 1, Ret::Text},
    {"upper", "upper", 1, 1, Ret::Text},
    {"lower", "lower", 1, 1, Ret::Text},
    {"year", "vt_year", 1, 1, Ret::Number},
    {"month", "vt_month", 1, 1, Ret::Number},
    {"day", "vt_day", 1, 1, Ret::Number},
    {"replace", "vt_replace", 3, 3, Ret::Text},
    {"round", "vt_round", 2, 3, Ret::Number},
    {"abs", "abs", 1, 1, Ret::Number},
    {"ceiling", "vt_ceiling", 1, 1, Ret::Number},
    {"floor", "vt_floor", 1, 1, Ret::Number},
    {"coalesce", "coalesce", 2, 64, Ret::FirstArg},
    {"nullif", "nullif", 2, 2, Ret::FirstArg},
    {"count", "count", 1, 1, Ret::Number},
    {"sum", "sum", 1, 1, Ret::Number},
    {"avg", "avg", 1, 1, Ret::Number},
    {"min", "min", 1, 1, Ret::FirstArg},
    {"max", "max", 1, 1, Ret::FirstArg},
    {"char", "char", 1, 1, Ret::Text},
    {"convert", "vt_convert", 2, 3, Ret::TargetType},
    {"cast", "vt_cast", 1, 1, Ret::TargetType},
    {"dateadd", "vt_dateadd", 3, 3, Ret::Date},
    {"datediff", "vt_datediff", 3, 3, Ret::Number},
    {"datepart", "vt_datepart", 2, 2, Ret::Number},
    {"getStepPerson", "vt_getstepperson", 5, 5, Ret::Text},
};

const FuncSpec* findFunction(std::string_view name) {
    for (const FuncSpec& f : kFunctions)
        if (equalsNoCase(f.tsql, name)) return &f;
    return nullptr;
}

// The date parts SQL Server names, with their abbreviations.
std::optional<std::string> datePartName(std::string_view w) {
    static const std::map<std::string, std::string> parts = {
        {"year", "year"},     {"yy", "year"},       {"yyyy", "year"}, {"quarter", "quarter"}, {"qq", "quarter"},
        {"q", "quarter"},     {"month", "month"},   {"mm", "month"},  {"m", "month"},         {"dayofyear", "dayofyear"},
        {"dy", "dayofyear"},  {"y", "dayofyear"},   {"day", "day"},   {"dd", "day"},          {"d", "day"},
        {"week", "week"},     {"wk", "week"},       {"ww", "week"},   {"weekday", "weekday"}, {"dw", "weekday"},
        {"w", "weekday"},     {"hour", "hour"},     {"hh", "hour"},   {"minute", "minute"},   {"mi", "minute"},
        {"n", "minute"},      {"second", "second"}, {"ss", "second"}, {"s", "second"},        {"millisecond", "millisecond"},
        {"ms", "millisecond"}};
    auto it = parts.find(lowerAscii(w));
    if (it == parts.end()) return std::nullopt;
    return it->second;
}

const std::set<std::string> kConvertTypes = {
    "varchar", "nvarchar", "char",    "nchar", "text",       "ntext", "int",  "integer",  "bigint",        "smallint", "tinyint",
    "bit",     "decimal",  "numeric", "money", "smallmoney", "float", "real", "datetime", "smalldatetime", "date",     "datetime2"};

// "varchar(100)", "decimal(18,2)" from the tokens of a type.
std::string typeText(const Seq& s, std::string_view function) {
    if (s.empty() || !(isWord(s[0]) || isName(s[0]))) throw DialectError(upperText(function) + ": the target type cannot be read");
    std::string t = lowerAscii(s[0].tok.text);
    if (!kConvertTypes.count(t)) throw DialectError(upperText(function) + " to type " + s[0].tok.text + " is not supported");
    if (s.size() == 1) return t;
    if (s.size() != 2 || !isGroup(s[1])) throw DialectError(upperText(function) + ": the target type cannot be read");
    // The type is put together again from numbers, commas and "max" without spaces, so "Decimal(
    // 18 , 2 )" becomes "decimal(18,2)". The result travels as a text argument to vt_cast() or
    // vt_convert(), and anything else inside the parentheses is refused.
    t += '(';
    for (const Node& a : s[1].items) {
        if (isNumber(a)) t += a.tok.text;
        else if (isSym(a, ",")) t += ',';
        else if (isWord(a, "max")) t += "max";
        else throw DialectError(upperText(function) + ": the target type cannot be read");
    }
    t += ')';
    return t;
}

TypeClass classOfTypeText(const std::string& t) { return classOf(parseDeclaredType(t).kind); }

// A word directly before parentheses is a call unless it is a keyword, as in "in (...)" or "values
// (...)". "left" and "right" are both keyword and function; a join never has a parenthesis right
// after them, so "left(x, 2)" is told from "left join".
bool isFunctionCall(const Seq& seq, std::size_t i) {
    if (!isWord(seq[i]) || i + 1 >= seq.size() || !isGroup(seq[i + 1])) return false;
    std::string w = lowerAscii(seq[i].tok.text);
    if (isKeyword(w) && w != "left" && w != "right") return false;
    // After these words or a dot a name followed by parentheses is a table or a qualified name.
    // Without this test the T in "insert into T (a, b)" would be refused as an unsupported
    // function.
    if (i > 0 && (isWord(seq[i - 1], "into") || isWord(seq[i - 1], "from") || isWord(seq[i - 1], "join") || isWord(seq[i - 1], "update") ||
                  isWord(seq[i - 1], "table") || isSym(seq[i - 1], ".")))
        return false;
    return true;
}

void translateSeq(Seq& seq, Ctx& ctx, bool topLevel);
TypeClass typeOfSeq(const Seq& seq, Ctx& ctx);

// Rewrites a call in place: the name node gets the SQLite name, its result type and the funcName
// mark, and the following group gets the new arguments. The length of seq stays the same, so the
// references to both nodes hold and translateSeq() can step over the pair. Arguments are
// translated before the result type is worked out, because that type may rest on functions nested
// in them. "dateadd(dd, 1, x)" ends as "vt_dateadd('day', 1, x)".
void rewriteFunction(Seq& seq, std::size_t i, Ctx& ctx) {
    Node& fn = seq[i];
    Node& args = seq[i + 1];
    const FuncSpec* spec = findFunction(fn.tok.text);
    if (!spec) throw DialectError("function " + fn.tok.text + "() is not supported");
    std::string name = lowerAscii(spec->tsql);
    std::vector<Seq> parts = splitTopLevel(args.items, ",");
    for (const Seq& p : parts)
        if (p.empty()) throw DialectError(upperText(name) + "(): an argument is missing");
    TypeClass result = TypeClass::Unknown;
    Seq items;
    if (name == "cast") {
        if (parts.size() != 1) throw DialectError("CAST(): expected CAST(expression AS type)");
        const Seq& p = parts[0];
        // The last "as" at this level separates expression and type; a nested CAST keeps its own
        // inside its parentheses. "cast(x as varchar(10))" becomes "vt_cast(x, 'varchar(10)')". An
        // "as" in first place has no expression before it and is refused.
        std::size_t as = p.size();
        for (std::size_t k = 0; k < p.size(); ++k)
            if (isWord(p[k], "as")) as = k;
        if (as == p.size() || as == 0) throw DialectError("CAST(): expected CAST(expression AS type)");
        Seq expr(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(as));
        std::string type = typeText(Seq(p.begin() + static_cast<std::ptrdiff_t>(as) + 1, p.end()), "CAST");
        translateSeq(expr, ctx, false);
        items = std::move(expr);
        items.push_back(sym(","));
        items.push_back(strLit(type));
        result = classOfTypeText(type);
    } else if (name == "convert") {
        if (parts.size() < 2 || parts.size() > 3) throw DialectError("CONVERT(): expected CONVERT(type, expression[, style])");
        std::string type = typeText(parts[0], "CONVERT");
        items.push_back(strLit(type));
        // Argument 0 is the type and has already been written as a text. The expression and the
        // optional style are translated as ordinary arguments after it.
        for (std::size_t k = 1; k < parts.size(); ++k) {
            translateSeq(parts[k], ctx, false);
            items.push_back(sym(","));
            items.insert(items.end(), parts[k].begin(), parts[k].end());
        }
        result = classOfTypeText(type);
    } else {
        int n = static_cast<int>(parts.size());
        if (n < spec->minArgs || n > spec->maxArgs) {
            std::string expected = spec->minArgs == spec->maxArgs ? std::to_string(spec->minArgs)
                                                                  : std::to_string(spec->minArgs) + " to " + std::to_string(spec->maxArgs);
            throw DialectError(upperText(name) + "() takes " + expected + " argument(s), not " + std::to_string(n));
        }
        std::size_t first = 0;
        // The first argument of these three is a bare word such as dd, which the general path
        // would read as a column. It is therefore replaced by the full part name as a text, and
        // the loop below starts with the second argument.
        if (name == "dateadd" || name == "datediff" || name == "datepart") {
            const Seq& p = parts[0];
            std::optional<std::string> part;
            if (p.size() == 1 && (isWord(p[0]) || isString(p[0]))) part = datePartName(p[0].tok.text);
            if (!part) throw DialectError(upperText(name) + "(): unknown date part " + (p.empty() ? "" : describe(p[0])));
            items.push_back(strLit(*part));
            first = 1;
        }
        for (std::size_t k = first; k < parts.size(); ++k) {
            translateSeq(parts[k], ctx, false);
            if (!items.empty()) items.push_back(sym(","));
            items.insert(items.end(), parts[k].begin(), parts[k].end());
        }
        switch (spec->ret) {
            case Ret::Text:
                result = TypeClass::Text;
                break;
            case Ret::Number:
                result = TypeClass::Number;
                break;
            case Ret::Date:
                result = TypeClass::Date;
                break;
            case Ret::FirstArg:
                for (const Seq& p : parts) {
                    // NULL and unknown arguments are passed over: isnull(null, 5) first gives
                    // Null, then Number, and stops there. When none of them is known, the type of
                    // the last argument remains.
                    result = typeOfSeq(p, ctx);
                    if (result != TypeClass::Unknown && result != TypeClass::Null) break;
                }
                break;
            case Ret::TargetType:
                break;
        }
    }
    fn.tok.text = spec->sqlite;
    fn.funcName = true;
    fn.type = result;
    args.items = std::move(items);
}

// ---------------------------------------------------------------- expressions and "+"

struct Operand {
    // b and e enclose the nodes of the operand, with e exclusive. atomic says that its text can
    // stand beside "||" without parentheses.
    std::size_t b = 0, e = 0;
    TypeClass type = TypeClass::Unknown;
    bool atomic = true;
};

// A subquery gets no type, since the type of its result column is not worked out. Other
// parentheses have the type of the expression inside them.
TypeClass groupType(const Node& g, Ctx& ctx) {
    if (!g.items.empty() && isWord(g.items[0], "select")) return TypeClass::Unknown;
    return typeOfSeq(g.items, ctx);
}

// Expects "case" at caseAt. Each further CASE on the way raises the depth and each END lowers it,
// so the END returned belongs to the CASE asked for and not to one nested in it. Callers may rely
// on a valid index, because a missing END throws.
std::size_t matchingEnd(const Seq& seq, std::size_t caseAt) {
    int depth = 0;
    for (std::size_t k = caseAt; k < seq.size(); ++k) {
        if (isWord(seq[k], "case")) ++depth;
        else if (isWord(seq[k], "end") && --depth == 0) return k;
    }
    throw DialectError("CASE without END");
}

// Reads one operand without its signs. False means that none begins here, for instance at a symbol
// or at a keyword other than NULL and CASE. A column that the schema does not know is still an
// operand, only with an unknown type.
bool parsePrimary(const Seq& seq, std::size_t i, Ctx& ctx, Operand& op) {
    if (i >= seq.size()) return false;
    const Node& n = seq[i];
    op = Operand{i, i + 1, TypeClass::Unknown, true};
    switch (n.kind) {
        case Node::Kind::Raw:
            op.type = n.type;
            op.atomic = n.atomic;
            return true;
        case Node::Kind::Group:
            op.type = groupType(n, ctx);
            return true;
        case Node::Kind::Tok:
            break;
    }
    switch (n.tok.kind) {
        case TokenKind::String:
            op.type = TypeClass::Text;
            return true;
        case TokenKind::Number:
            op.type = TypeClass::Number;
            return true;
        case TokenKind::Symbol:
            return false;
        default:
            break;
    }
    if (isWord(n, "null")) {
        op.type = TypeClass::Null;
        return true;
    }
    if (isWord(n, "case")) {
        // The whole CASE ... END counts as one operand of unknown type, as its branches are not
        // compared. A "+" between it and a text is thus decided by vt_add() at run time.
        op.e = matchingEnd(seq, i) + 1;
        return true;
    }
    if (n.funcName && i + 1 < seq.size() && isGroup(seq[i + 1])) {
        op.e = i + 2;
        op.type = n.type;
        return true;
    }
    auto ref = parseColumnRef(seq, i);
    if (!ref) return false;
    op.e = ref->end;
    op.type = classOf(ctx.kindOf(ref->qualifier, ref->column));
    return true;
}

// unary* primary ((* | / | %) unary* primary)*
bool parseTerm(const Seq& seq, std::size_t i, Ctx& ctx, Operand& op) {
    std::size_t k = i;
    bool unary = false;
    // Signs before the first operand are included in its range and make it a number that is no
    // longer atomic. "-x" therefore gets parentheses when it is joined to a text on its left.
    while (k < seq.size() && (isSym(seq[k], "-") || isSym(seq[k], "+") || isSym(seq[k], "~"))) {
        unary = true;
        ++k;
    }
    Operand p;
    if (!parsePrimary(seq, k, ctx, p)) return false;
    op = p;
    op.b = i;
    if (unary) {
        op.atomic = false;
        op.type = TypeClass::Number;
    }
    // The rest of a product chain is read in a loop, not by recursion: a chain may be very long.
    while (op.e < seq.size() && (isSym(seq[op.e], "*") || isSym(seq[op.e], "/") || isSym(seq[op.e], "%"))) {
        std::size_t n = op.e + 1;
        while (n < seq.size() && (isSym(seq[n], "-") || isSym(seq[n], "+") || isSym(seq[n], "~"))) ++n;
        Operand next;
        // If no operand follows the operator, the term ends before it and the operator stays where
        // it is. Nothing is lost, since op.e moves only after a successful read.
        if (!parsePrimary(seq, n, ctx, next)) break;
        op.e = next.e;
        op.atomic = false;
        op.type = TypeClass::Number;
    }
    return true;
}

// Gives the type of "a op b". A minus yields a number except for a date less a number, which stays
// a date. For plus, NULL takes the type of the other side, and a date with a number in either
// order gives a date. Mixed pairs such as text and number are Unknown, and that makes
// rewritePlusChains() call vt_add() for them.
TypeClass combine(TypeClass a, const std::string& op, TypeClass b) {
    if (op == "-") return a == TypeClass::Date && b == TypeClass::Number ? TypeClass::Date : TypeClass::Number;
    if (a == TypeClass::Null) return b;
    if (b == TypeClass::Null) return a;
    if (a == TypeClass::Text && b == TypeClass::Text) return TypeClass::Text;
    if (a == TypeClass::Number && b == TypeClass::Number) return TypeClass::Number;
    if ((a == TypeClass::Date && b == TypeClass::Number) || (a == TypeClass::Number && b == TypeClass::Date)) return TypeClass::Date;
    return TypeClass::Unknown;
}

// Works out the type of a whole sequence by reading it as a chain of terms joined by "+" and "-".
// If anything is left over the answer is Unknown: in "a > 5" reading stops at the comparison, and
// the type of a alone must not pass for that of the condition.
TypeClass typeOfSeq(const Seq& seq, Ctx& ctx) {
    Operand first;
    if (seq.empty() || !parseTerm(seq, 0, ctx, first)) return TypeClass::Unknown;
    TypeClass type = first.type;
    std::size_t k = first.e;
    while (k < seq.size() && (isSym(seq[k], "+") || isSym(seq[k], "-"))) {
        Operand t;
        if (!parseTerm(seq, k + 1, ctx, t)) return TypeClass::Unknown;
        type = combine(type, seq[k].tok.text, t.type);
        k = t.e;
    }
    return k == seq.size() ? type : TypeClass::Unknown;
}

void rewritePlusChains(Seq& seq, Ctx& ctx);

// The branches of CASE ... END are expressions of their own.
void rewriteCaseBodies(Seq& seq, Ctx& ctx) {
    // The bodies come first because parsePrimary() takes CASE ... END as one operand and emits it
    // as it stands. A "+" between texts inside a branch would otherwise reach SQLite as an
    // addition. Nested CASEs are handled by the recursion through rewritePlusChains().
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (!isWord(seq[i], "case")) continue;
        std::size_t end = matchingEnd(seq, i);
        Seq body(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1, seq.begin() + static_cast<std::ptrdiff_t>(end));
        rewritePlusChains(body, ctx);
        seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1, seq.begin() + static_cast<std::ptrdiff_t>(end));
        seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1, body.begin(), body.end());
        // The rewritten body may be shorter than before. The index moves onto the matching END,
        // and the loop's own increment goes past it.
        i += body.size() + 1;
    }
}

// "+" is addition between numbers and concatenation between texts. Where both sides' kinds are
// known from literals, functions and the schema the operator is chosen here; where they are not,
// vt_add() decides from the values when the statement runs.
void rewritePlusChains(Seq& seq, Ctx& ctx) {
    rewriteCaseBodies(seq, ctx);
    std::size_t i = 0;
    while (i < seq.size()) {
        Operand first;
        if (!parseTerm(seq, i, ctx, first)) {
            ++i;
            continue;
        }
        std::vector<std::pair<std::string, Operand>> rest;
        std::size_t k = first.e;
        bool plus = false;
        // The chain is read as far as terms follow each other and only then judged as a whole. The
        // operators are applied from left to right, so each step below needs the type of
        // everything to its left and not just that of its neighbour.
        while (k < seq.size() && (isSym(seq[k], "+") || isSym(seq[k], "-"))) {
            Operand t;
            if (!parseTerm(seq, k + 1, ctx, t)) break;
            rest.emplace_back(seq[k].tok.text, t);
            plus = plus || seq[k].tok.text == "+";
            k = t.e;
        }
        // A date less a number of days is rewritten too.
        TypeClass running = first.type;
        // This run over the types finds chains without a "+" that still need rewriting. With a
        // date column d, "d - 1" is such a chain, whereas "5 - 1" is not and keeps its nodes.
        for (const auto& [op, t] : rest) {
            if (op == "-" && running == TypeClass::Date && t.type == TypeClass::Number) plus = true;
            running = combine(running, op, t.type);
        }
        // Without a "+" or a date less a number, the chain is valid SQLite already. It is skipped
        // as a whole, and at least one node is passed so that the loop comes to an end.
        if (!plus) {
            i = std::max(k, i + 1);
            continue;
        }
        // shape remembers the outermost operator of the text built so far, which decides on
        // parentheses. SQLite binds "||" tighter than "+", so a sum must be enclosed before it is
        // concatenated. For 'a' + 'b' + x with x unknown the first step gives 'a' || 'b', a
        // Concat, and the second vt_add('a' || 'b', x), which is Atomic again.
        enum class Shape { Atomic, Concat, Arith } shape = first.atomic ? Shape::Atomic : Shape::Arith;
        std::string text = emitRange(seq, first.b, first.e);
        TypeClass type = first.type;
        for (const auto& [op, t] : rest) {
            std::string rt = emitRange(seq, t.b, t.e);
            TypeClass next = combine(type, op, t.type);
            // This case must be tested before the general minus. The parentheses after the sign
            // matter: for "d - -1" the term is itself negative, and two minus signs side by side
            // would begin an SQL comment. "d - 2" becomes vt_dateadd('day', -(2), d).
            if (op == "-" && type == TypeClass::Date && t.type == TypeClass::Number) {
                text = "vt_dateadd('day', -(" + rt + "), " + text + ")";
                shape = Shape::Atomic;
            } else if (op == "-") {
                text = (shape == Shape::Concat ? "(" + text + ")" : text) + " - " + rt;
                shape = Shape::Arith;
            } else if (type == TypeClass::Null || t.type == TypeClass::Null || (type == TypeClass::Number && t.type == TypeClass::Number)) {
                text = (shape == Shape::Concat ? "(" + text + ")" : text) + " + " + rt;
                shape = Shape::Arith;
            } else if (type == TypeClass::Text && t.type == TypeClass::Text) {
                text = (shape == Shape::Arith ? "(" + text + ")" : text) + " || " + (t.atomic ? rt : "(" + rt + ")");
                shape = Shape::Concat;
            } else if (type == TypeClass::Date && t.type == TypeClass::Number) {
                text = "vt_dateadd('day', " + rt + ", " + text + ")";
                shape = Shape::Atomic;
            } else if (type == TypeClass::Number && t.type == TypeClass::Date) {
                text = "vt_dateadd('day', " + text + ", " + rt + ")";
                shape = Shape::Atomic;
            } else {
                text = "vt_add(" + text + ", " + rt + ")";
                shape = Shape::Atomic;
            }
            type = next;
        }
        Node raw;
        raw.kind = Node::Kind::Raw;
        raw.raw = std::move(text);
        raw.type = type;
        raw.atomic = shape == Shape::Atomic;
        // The nodes of the whole chain, from first.b up to k, give way to the single Raw node, and
        // the scan goes on right behind it. The type and atomic flag set above allow an enclosing
        // call or chain to use the result as an operand.
        seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(first.b), seq.begin() + static_cast<std::ptrdiff_t>(k));
        seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(first.b), std::move(raw));
        i = first.b + 1;
    }
}

// ---------------------------------------------------------------- literals compared with typed columns

bool isComparison(const Node& n) {
    for (const char* op : {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"})
        if (isSym(n, op)) return true;
    return false;
}

// A date literal compared with a date column is written in the stored form, and "true"/"false"
// compared with a BIT column becomes 1/0, as SQL Server converts them to the column's type.
void coerce(Node& lit, FieldKind kind) {
    if (!isString(lit)) return;
    if (kind == FieldKind::DateTime || kind == FieldKind::Date) {
        // A text that cannot be read as a date is left as written. For a column without a time the
        // first ten characters are kept, which are the date part of the stored form.
        if (auto c = canonicalDateText(lit.tok.text)) lit.tok.text = kind == FieldKind::Date ? c->substr(0, 10) : *c;
    } else if (kind == FieldKind::Boolean) {
        if (equalsNoCase(lit.tok.text, "true")) lit = tokNode(TokenKind::Number, "1");
        else if (equalsNoCase(lit.tok.text, "false")) lit = tokNode(TokenKind::Number, "0");
    }
}

bool needsCoercion(std::optional<FieldKind> k) {
    return k && (*k == FieldKind::DateTime || *k == FieldKind::Date || *k == FieldKind::Boolean);
}

// Looks for a literal beside a column whose kind calls for conversion, in the forms "'text' =
// column", "column = 'text'", "column [not] between 'a' and 'b'" and "column [not] in (...)". Any
// comparison operator will do for the first two. With a BIT column, "active = 'true'" becomes
// "active = 1". It has to run before rewritePlusChains(), while literals and columns are still
// separate nodes.
void coerceLiterals(Seq& seq, Ctx& ctx) {
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (isString(seq[i]) && i + 2 < seq.size() && isComparison(seq[i + 1])) {
            if (auto ref = parseColumnRef(seq, i + 2)) {
                auto kind = ctx.kindOf(ref->qualifier, ref->column);
                if (needsCoercion(kind)) coerce(seq[i], *kind);
            }
            // The column on the right is not skipped: the loop reaches it next and can still match
            // a comparison that follows it.
            continue;
        }
        auto ref = parseColumnRef(seq, i);
        if (!ref) continue;
        auto kind = ctx.kindOf(ref->qualifier, ref->column);
        std::size_t k = ref->end;
        if (needsCoercion(kind) && k < seq.size()) {
            if (isComparison(seq[k]) && k + 1 < seq.size()) {
                coerce(seq[k + 1], *kind);
            } else {
                if (isWord(seq[k], "not")) ++k;
                if (k + 3 < seq.size() && isWord(seq[k], "between") && isWord(seq[k + 2], "and")) {
                    coerce(seq[k + 1], *kind);
                    coerce(seq[k + 3], *kind);
                } else if (k + 1 < seq.size() && isWord(seq[k], "in") && isGroup(seq[k + 1])) {
                    Seq& items = seq[k + 1].items;
                    for (std::size_t p = 0; p < items.size(); ++p) {
                        // Only an entry that fills its whole place between commas is converted. A
                        // literal that is part of a longer expression in the list keeps its text.
                        bool alone = (p == 0 || isSym(items[p - 1], ",")) && (p + 1 == items.size() || isSym(items[p + 1], ","));
                        if (alone) coerce(items[p], *kind);
                    }
                }
            }
        }
        // Continues right behind the column, since the loop adds the one that is taken off here.
        // The parts of a qualified name are thus not looked at again as columns of their own.
        i = ref->end - 1;
    }
}

// ---------------------------------------------------------------- SELECT

void handleSelects(Seq& seq, Ctx& ctx, bool topLevel) {
    // A level holds several SELECTs when they are joined by UNION, EXCEPT or INTERSECT. That has
    // to be known before TOP is handled, so the level is scanned once in advance.
    bool compound = false;
    std::vector<std::size_t> selects;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (isWord(seq[i], "select")) selects.push_back(i);
        if (isWord(seq[i], "union") || isWord(seq[i], "except") || isWord(seq[i], "intersect")) compound = true;
    }
    // The SELECTs are handled from last to first. Removing TOP shifts the nodes behind it, and in
    // this order the stored positions of the SELECTs still to come remain right.
    for (auto it = selects.rbegin(); it != selects.rend(); ++it) {
        std::size_t j = *it + 1;
        if (j < seq.size() && (isWord(seq[j], "distinct") || isWord(seq[j], "all"))) ++j;
        std::optional<std::string> top;
        if (j < seq.size() && isWord(seq[j], "top")) {
            if (j + 1 >= seq.size()) throw DialectError("TOP without a number");
            const Node& t = seq[j + 1];
            if (isNumber(t)) top = t.tok.text;
            else if (isGroup(t) && t.items.size() == 1 && isNumber(t.items[0])) top = t.items[0].tok.text;
            else throw DialectError("TOP with an expression is not supported");
            if (top->find_first_not_of("0123456789") != std::string::npos) throw DialectError("TOP " + *top + " is not a whole number");
            if (j + 2 < seq.size() && (isWord(seq[j + 2], "percent") || isWord(seq[j + 2], "with")))
                throw DialectError("TOP ... PERCENT and TOP ... WITH TIES are not supported");
            // LIMIT is written at the end of the level and would there apply to the whole UNION
            // instead of the one member that had the TOP.
            if (compound) throw DialectError("TOP in a member of a UNION is not supported (put the member in parentheses)");
            seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(j), seq.begin() + static_cast<std::ptrdiff_t>(j) + 2);
        }
        std::size_t end = findWord(seq, j, {"from", "into", "where", "group", "having", "order", "union", "except", "intersect"});
        if (end < seq.size() && isWord(seq[end], "into")) throw DialectError("SELECT ... INTO (creating a table) is not supported");
        // "name = expression" in the select list names the column.
        std::size_t a = j;
        while (a < end) {
            std::size_t b = a;
            while (b < end && !isSym(seq[b], ",")) ++b;
            if (b - a >= 3 && (isNameWord(seq[a]) || isName(seq[a])) && isSym(seq[a + 1], "=")) {
                Node alias = seq[a];
                // "total = a * b" is turned in two steps. Rotating by two gives "a * b total =",
                // then the last two nodes are overwritten to give "a * b as total". The number of
                // nodes does not change, so end stays valid for the remaining columns. It happens
                // before coerceLiterals(), which would read this "=" as a comparison.
                std::rotate(seq.begin() + static_cast<std::ptrdiff_t>(a), seq.begin() + static_cast<std::ptrdiff_t>(a) + 2,
                            seq.begin() + static_cast<std::ptrdiff_t>(b));
                seq[b - 2] = word("as");
                seq[b - 1] = alias;
            }
            a = b + 1;
        }
        if (top) {
            // SQLite wants the row limit as the last clause, after ORDER BY: "select top 10 a from
            // t order by b" becomes "select a from t order by b limit 10". The flag is set only
            // for the outermost level, where translateOne() then leaves out the texts that would
            // reorder or count the rows.
            seq.push_back(word("limit"));
            seq.push_back(tokNode(TokenKind::Number, *top));
            if (topLevel) ctx.topLevelLimit = true;
        }
    }
}

// "select ... union all (select ...)": SQLite takes no parenthesised member, so the member
// becomes "select * from (select ...)", which keeps its own ORDER BY and LIMIT.
void wrapCompoundGroups(Seq& seq) {
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (!isGroup(seq[i]) || seq[i].items.empty() || !isWord(seq[i].items[0], "select")) continue;
        bool after = i > 0 && (isWord(seq[i - 1], "union") || isWord(seq[i - 1], "all") || isWord(seq[i - 1], "except") ||
                               isWord(seq[i - 1], "intersect"));
        bool before = i + 1 < seq.size() &&
                      (isWord(seq[i + 1], "union") || isWord(seq[i + 1], "except") || isWord(seq[i + 1], "intersect"));
        if (!after && !before) continue;
        Seq wrap{word("select"), sym("*"), word("from")};
        seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i), wrap.begin(), wrap.end());
        // Moves the index from the inserted "select" onto the group itself, so the loop's
        // increment passes it and the same member is not wrapped twice.
        i += wrap.size();
    }
}

// Runs as the last step of each level, on the nodes that the rewrites have left standing. Only
// Words are compared with the list, so a Name with the text "option" is still usable as a column.
// The texts are refused here with a plain message before SQLite sees them.
void checkLeftovers(const Seq& seq) {
    for (const Node& n : seq) {
        if (isSym(n, "^")) throw DialectError("operator ^ (exclusive or) is not supported");
        if (isWord(n) && !n.tok.text.empty() && n.tok.text[0] == '#')
            throw DialectError("temporary tables (" + n.tok.text + ") are not supported");
        for (const char* w : {"collate", "over", "output", "pivot", "unpivot", "option", "for"})
            if (isWord(n, w)) throw DialectError(upperText(w) + " is not supported");
    }
}

// Translates one level after its parentheses, because an outer "+" needs the types found inside
// them. After that the order is fixed: SELECT clauses are arranged first, literals are converted
// while they still stand next to their columns, and the "+" chains, which turn nodes into finished
// text, come after both. The group behind a function name is skipped, since rewriteFunction() has
// already translated it.
void translateSeq(Seq& seq, Ctx& ctx, bool topLevel) {
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (isFunctionCall(seq, i)) {
            rewriteFunction(seq, i, ctx);
            ++i;
        } else if (isGroup(seq[i])) {
            translateSeq(seq[i].items, ctx, false);
        }
    }
    handleSelects(seq, ctx, topLevel);
    wrapCompoundGroups(seq);
    coerceLiterals(seq, ctx);
    rewritePlusChains(seq, ctx);
    checkLeftovers(seq);
}

// ---------------------------------------------------------------- before splitting

const std::set<std::string> kTableHints = {"nolock",   "readuncommitted", "readcommitted", "rowlock",       "updlock",
                                           "holdlock", "tablock",         "tablockx",      "paglock",       "xlock",
                                           "readpast", "nowait",          "serializable",  "repeatableread"};

// Each item has to be a known hint or a comma, so "(nolock, rowlock)" qualifies and a list with
// any other word does not. Groups that fail the test are left in the statement.
bool isHintGroup(const Node& g) {
    if (!isGroup(g) || g.items.empty()) return false;
    for (const Node& n : g.items)
        if (!(isSym(n, ",") || (isWord(n) && kTableHints.count(lowerAscii(n.tok.text))))) return false;
    return true;
}

// Drops the owner "dbo." and table hints "WITH (NOLOCK)", which SQLite has no use for.
// An equality of the stored password with a text in a condition ("sPassword = '...'", either way
// round, the column maybe with its table or alias) becomes vt_password_own(<UserID of the same
// row>, '...'): the server answers it with its verifier, for the caller's own record only, and no
// stored value is compared as text. Assignments (UPDATE ... SET sPassword = '...') stay.
bool isColumnWord(const Node& n, std::string_view name) { return (isWord(n) || isName(n)) && equalsNoCase(n.tok.text, name); }

std::string emitNameTok(const Node& n) { return quoteName(n.tok.text); }

// The search begins behind the first WHERE, ON or HAVING, which is how assignments in SET stay
// untouched. "where sPassword = 'x'" becomes "where vt_password_own("UserID", 'x')". A qualifier
// on the column is carried over to "UserID", so that the function is given the id from the same
// table when several are joined.
void rewritePasswordTests(Seq& seq) {
    std::size_t start = seq.size();
    for (std::size_t i = 0; i < seq.size() && start == seq.size(); ++i)
        if (isWord(seq[i], "where") || isWord(seq[i], "on") || isWord(seq[i], "having")) start = i + 1;
    // a column reference ending at `end` (exclusive): its first node and the qualifier's text
    auto columnAt = [&](std::size_t at, std::size_t& first, std::string& qualifier) {
        if (!isColumnWord(seq[at], "sPassword")) return false;
        first = at;
        qualifier.clear();
        if (at >= 2 && isSym(seq[at - 1], ".") && (isWord(seq[at - 2]) || isName(seq[at - 2]))) {
            first = at - 2;
            qualifier = emitNameTok(seq[at - 2]) + ".";
        }
        return true;
    };
    auto call = [](const std::string& qualifier, const std::string& text) {
        Node n;
        n.kind = Node::Kind::Raw;
        n.raw = "vt_password_own(" + qualifier + "\"UserID\", " + quoteText(text) + ")";
        n.type = TypeClass::Number;
        n.atomic = true;
        return n;
    };
    for (std::size_t i = start; i < seq.size(); ++i) {
        std::size_t first = 0;
        std::string qualifier;
        // column = 'text'
        if (i + 2 < seq.size() && isSym(seq[i + 1], "=") && isString(seq[i + 2]) && columnAt(i, first, qualifier) && first >= start) {
            const std::string text = seq[i + 2].tok.text;
            // Removes everything from the qualifier, if there is one, up to the text. The index
            // then goes back to the inserted call, as the nodes behind it have moved up.
            seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(first), seq.begin() + static_cast<std::ptrdiff_t>(i) + 3);
            seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(first), call(qualifier, text));
            i = first;
            continue;
        }
        // 'text' = column
        if (isString(seq[i]) && i + 2 < seq.size() && isSym(seq[i + 1], "=")) {
            std::size_t end = i + 2;
            if (end + 2 < seq.size() && isSym(seq[end + 1], ".") && isColumnWord(seq[end + 2], "sPassword")) end += 2;
            if (columnAt(end, first, qualifier) && first == i + 2) {
                const std::string text = seq[i].tok.text;
                seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i), seq.begin() + static_cast<std::ptrdiff_t>(end) + 1);
                seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i), call(qualifier, text));
                continue;
            }
        }
    }
    for (Node& n : seq)
        if (isGroup(n)) rewritePasswordTests(n.items);
}

// The users, groups and rights tables are read by their unqualified names (guard.h); a client text
// that names them with a schema is refused.
bool isSchemaWord(const Node& n) {
    return (isWord(n) || isName(n)) && (equalsNoCase(n.tok.text, "main") || equalsNoCase(n.tok.text, "temp"));
}

// Does a table stand at seq[i]: after FROM, JOIN or a schema's dot, in the table list of a FROM, or
// first in parentheses that stand there themselves ("from (('sys001'))")?
bool tablePlace(const Seq& seq, std::size_t i, bool groupInTablePlace) {
    // The first node in parentheses has no neighbour to judge by, so it takes over what was found
    // for the parentheses themselves. prepass() hands that answer down from level to level.
    if (i == 0) return groupInTablePlace;
    const Node& prev = seq[i - 1];
    if (isSym(prev, ",")) {  // in the table list of a FROM, also after a join's ON condition
        int cases = 0;       // CASE ... END of a condition passed on the way back
        // Behind a comma the nearest clause word to the left decides: "from a, 'sys001'" meets
        // "from", whereas "select a, 'sys001'" meets "select". CASE ... END is passed over
        // backwards, since the "when" and "then" within it say nothing about the list. ON is not
        // among the words, so a comma after a join condition still leads back to the FROM.
        for (std::size_t k = i - 1; k-- > 0;) {
            if (isWord(seq[k], "end")) ++cases;
            else if (isWord(seq[k], "case") && cases > 0) --cases;
            if (cases > 0) continue;
            for (const char* w : {"from", "select", "where", "set", "values", "by", "having", "when", "then", "else"})
                if (isWord(seq[k], w)) return std::string_view(w) == "from";
        }
        return groupInTablePlace;
    }
    return isSym(prev, ".") || isWord(prev, "from") || isWord(prev, "join") || isWord(prev, "update") || isWord(prev, "into") ||
           isWord(prev, "table");
}

// A users, groups or rights table named by a text where a table stands ("from 'sys001'",
// "join N'sys002'", "main.'sys001'"): SQLite takes it as the table, past the rewrite into the views.
bool companyRowsTable(const SchemaView* schema, const std::string& table) {
    return isCompanyGuardedTable(table) || (schema && schema->companyRows(table));
}

bool guardedTableText(const Seq& seq, std::size_t i, bool groupInTablePlace, const SchemaView* schema) {
    return isString(seq[i]) && companyRowsTable(schema, seq[i].tok.text) && tablePlace(seq, i, groupInTablePlace);
}

// Refuses forms that may not be used and removes the parts SQLite has no need of. The index is not
// advanced after a removal, so the node that moves up is put through the same tests: what stands
// behind "dbo." is checked as if it had been written alone. Parentheses are entered with the
// knowledge of whether a table may stand there.
void prepass(Seq& seq, const SchemaView* schema, bool groupInTablePlace = false) {
    for (std::size_t i = 0; i < seq.size();) {
        if (guardedTableText(seq, i, groupInTablePlace, schema))
            throw DialectError("the table " + seq[i].tok.text + " may not be named by a text");
        // A common table expression ("with name as (...)") is not part of the dialect; table hints
        // ("with (nolock)") are dropped below, "with ties" is refused with TOP.
        if (isWord(seq[i], "with") && i + 1 < seq.size() &&
            (isName(seq[i + 1]) || isString(seq[i + 1]) || (isWord(seq[i + 1]) && !isWord(seq[i + 1], "ties"))))
            throw DialectError("WITH (a common table expression) is not supported");
        if (isSchemaWord(seq[i]) && i + 2 < seq.size() && isSym(seq[i + 1], ".") && (isWord(seq[i + 2]) || isName(seq[i + 2])) &&
            companyRowsTable(schema, seq[i + 2].tok.text))
            throw DialectError("the table " + seq[i + 2].tok.text + " may not be named with a schema");
        if (isWord(seq[i], "dbo") && i + 2 < seq.size() && isSym(seq[i + 1], ".") && (isWord(seq[i + 2]) || isName(seq[i + 2]))) {
            seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i), seq.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            continue;
        }
        if (isWord(seq[i], "with") && i + 1 < seq.size() && isHintGroup(seq[i + 1])) {
            seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i), seq.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            continue;
        }
        if (isGroup(seq[i])) prepass(seq[i].items, schema, tablePlace(seq, i, groupInTablePlace));
        ++i;
    }
}

// Words that begin a statement, since statements may follow one another without a semicolon.
// Unsupported ones such as "create" or "while" are listed as well, so that they start a statement
// of their own and translateOne() can refuse them by name instead of their being read as part of
// the one before.
const std::set<std::string> kStatementStarts = {
    "select", "insert",   "update", "delete", "exec", "execute", "create", "drop", "alter", "truncate", "declare", "set",       "begin",
    "commit", "rollback", "grant",  "revoke", "use",  "print",   "while",  "if",   "merge", "dbcc",     "waitfor", "raiserror", "with"};

// Tells whether a starting word belongs to the statement already begun in cur, which must not be
// empty. SELECT continues after UNION, ALL, EXCEPT or INTERSECT and as the source of an INSERT
// that has neither VALUES nor SELECT yet; the first SET after UPDATE continues too. "select 1
// select 2" therefore gives two statements, and "insert into t select 1" one.
bool continues(const Seq& cur, const Node& n) {
    if (isWord(n, "select")) {
        const Node& prev = cur.back();
        if (isWord(prev, "union") || isWord(prev, "all") || isWord(prev, "except") || isWord(prev, "intersect")) return true;
        if (isWord(cur[0], "insert") && findWord(cur, 1, {"select", "values"}) == cur.size()) return true;
        return false;
    }
    if (isWord(n, "set")) return isWord(cur[0], "update") && findWord(cur, 1, {"set"}) == cur.size();
    if (isWord(n, "exec") || isWord(n, "execute"))  // INSERT ... EXEC, refused as one statement
        return isWord(cur[0], "insert") && findWord(cur, 1, {"select", "values"}) == cur.size();
    return false;
}

// Cuts the top level at semicolons and at starting words. Empty pieces are dropped, so ";;" yields
// nothing and translateOne() can count on at least one node. Subqueries are not cut, because their
// SELECT lies inside a Group.
std::vector<Seq> splitStatements(Seq top) {
    std::vector<Seq> out;
    Seq cur;
    auto flush = [&] {
        if (!cur.empty()) out.push_back(std::move(cur));
        cur.clear();
    };
    for (Node& n : top) {
        if (isSym(n, ";")) {
            flush();
            continue;
        }
        if (isWord(n) && kStatementStarts.count(lowerAscii(n.tok.text)) && !cur.empty() && !continues(cur, n)) flush();
        cur.push_back(std::move(n));
    }
    flush();
    return out;
}

// ---------------------------------------------------------------- statements

void fixInsert(Seq& st, Ctx& ctx) {
    if (st.size() < 2) throw DialectError("INSERT without a table");
    // INTO is optional in the source text. Putting it in places the table at index 2, and that
    // position is used by the checks below and by translateOne() when it exempts the written table
    // from the views.
    if (!isWord(st[1], "into")) st.insert(st.begin() + 1, word("into"));
    if (st.size() < 3 || !(isNameWord(st[2]) || isName(st[2]))) throw DialectError("INSERT without a table");
    if (findWord(st, 3, {"exec", "execute"}) < st.size()) throw DialectError("INSERT ... EXEC is not supported");
    if (findWord(st, 3, {"values", "select", "default"}) == st.size() && !std::any_of(st.begin() + 3, st.end(), [](const Node& n) {
            return isGroup(n) && !n.items.empty() && isWord(n.items[0], "select");
        }))
        throw DialectError("INSERT without VALUES or SELECT");
    // Values for date and BIT columns are written in the stored form.
    if (st.size() > 5 && isGroup(st[3]) && isWord(st[4], "values") && ctx.schema) {
        std::vector<std::string> cols;
        for (const Node& c : st[3].items)
            if (isNameWord(c) || isName(c)) cols.push_back(c.tok.text);
        // Goes through each row of VALUES, stepping over the commas between the rows. The position
        // within a row picks the column: with (id, active) and "(1, 'true')" the second entry
        // belongs to active and becomes 1 if that is a BIT column. An entry beyond the named
        // columns, or one that is part of an expression, is left alone.
        for (std::size_t k = 5; k < st.size(); ++k) {
            if (!isGroup(st[k])) continue;
            std::size_t col = 0;
            Seq& items = st[k].items;
            for (std::size_t p = 0; p < items.size(); ++p) {
                if (isSym(items[p], ",")) {
                    ++col;
                    continue;
                }
                bool alone = (p + 1 == items.size() || isSym(items[p + 1], ",")) && (p == 0 || isSym(items[p - 1], ","));
                if (alone && col < cols.size()) {
                    auto kind = ctx.schema->columnKind(st[2].tok.text, cols[col]);
                    if (needsCoercion(kind)) coerce(items[p], *kind);
                }
            }
        }
    }
}

void fixDelete(Seq& st) {
    if (st.size() > 1 && isWord(st[1], "top")) throw DialectError("DELETE TOP is not supported");
    if (st.size() < 2) throw DialectError("DELETE without a table");
    // Brings "delete T" into the form "delete from T". fenceCompanyWrite() and translateOne()
    // expect the table at index 2.
    if (!isWord(st[1], "from")) st.insert(st.begin() + 1, word("from"));
    if (st.size() < 3 || !(isNameWord(st[2]) || isName(st[2]))) throw DialectError("DELETE without a table");
    if (findWord(st, 3, {"from", "join"}) < st.size()) throw DialectError("DELETE with a FROM list (a join) is not supported");
}

// UPDATE T SET ... FROM T a, B b WHERE ...  ->  UPDATE T AS a SET ... FROM B b WHERE ...
void fixUpdate(Seq& st) {
    if (st.size() > 1 && isWord(st[1], "top")) throw DialectError("UPDATE TOP is not supported");
    if (st.size() < 4 || !(isNameWord(st[1]) || isName(st[1]))) throw DialectError("UPDATE without a table");
    if (!isWord(st[2], "set")) throw DialectError("UPDATE without SET");
    // A copy, because the statement is assembled anew and assigned over st at the end.
    const Node target = st[1];
    std::size_t f = findWord(st, 3, {"from"});
    std::size_t w = findWord(st, f < st.size() ? f : 3, {"where"});
    // f and w are st.size() when their clause is missing, so the smaller of the two ends the SET
    // list in each case. The FROM of a subquery in SET lies inside parentheses and is not found.
    std::size_t setEnd = std::min(f, w);
    std::vector<Seq> items = splitTopLevel(Seq(st.begin() + 3, st.begin() + static_cast<std::ptrdiff_t>(setEnd)), ",");
    if (items.empty()) throw DialectError("UPDATE without SET");
    for (Seq& item : items) {
        // SQLite takes no qualifier on the left side of an assignment, so "set a.x = 1" loses its
        // "a.". Qualifiers on the right side remain.
        if (item.size() >= 4 && (isNameWord(item[0]) || isName(item[0])) && isSym(item[1], ".") && (isWord(item[2]) || isName(item[2])) &&
            isSym(item[3], "="))
            item.erase(item.begin(), item.begin() + 2);
    }
    Seq where(st.begin() + static_cast<std::ptrdiff_t>(std::min(w + 1, st.size())), st.end());
    Node table = target;
    std::optional<Node> alias;
    Seq joinCond;
    std::vector<Seq> from;
    if (f < st.size()) {
        from = splitTopLevel(Seq(st.begin() + static_cast<std::ptrdiff_t>(f) + 1, st.begin() + static_cast<std::ptrdiff_t>(w)), ",");
        if (from.empty()) throw DialectError("UPDATE ... FROM without a table");
        for (std::size_t k = 0; k < from.size(); ++k) {
            Seq& item = from[k];
            if (item.empty() || !(isNameWord(item[0]) || isName(item[0]))) continue;
            std::size_t idx = 1;
            std::optional<Node> itemAlias;
            if (idx < item.size() && isWord(item[idx], "as")) ++idx;
            if (idx < item.size() && (isNameWord(item[idx]) || isName(item[idx]))) itemAlias = item[idx++];
            // The updated table may be named by itself or by its alias in the FROM list. For
            // "update a set ... from T a" the second test matches, and the statement then updates
            // T under the alias a.
            bool isTarget = equalsNoCase(item[0].tok.text, target.tok.text) ||
                            (itemAlias && equalsNoCase(itemAlias->tok.text, target.tok.text));
            if (!isTarget) continue;
            table = item[0];
            alias = itemAlias;
            Seq rest(item.begin() + static_cast<std::ptrdiff_t>(idx), item.end());
            if (rest.empty()) {
                // A plain entry is taken out of the list, since SQLite adds the updated table
                // itself; leaving it in would join the table with a second copy of itself.
                from.erase(from.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                std::size_t j = isWord(rest[0], "inner") ? 1 : 0;
                if (j >= rest.size() || !isWord(rest[j], "join"))
                    throw DialectError("UPDATE ... FROM with a " + upperText(describe(rest[0])) +
                                       " join of the updated table is not supported");
                std::size_t on = findWord(rest, j + 1, {"on"});
                if (on == rest.size()) throw DialectError("UPDATE ... FROM: JOIN without ON");
                // The condition ends where the next join begins. "T a join B b on a.id = b.id left
                // join C c on ..." leaves "B b left join C c on ..." in the FROM, while "a.id =
                // b.id" is moved to the WHERE. The updated table is no longer in the list, so its
                // join condition has no ON to stand in.
                std::size_t condEnd = findWord(rest, on + 1, {"join", "inner", "left", "right", "full", "cross"});
                joinCond.assign(rest.begin() + static_cast<std::ptrdiff_t>(on) + 1, rest.begin() + static_cast<std::ptrdiff_t>(condEnd));
                Seq newItem(rest.begin() + static_cast<std::ptrdiff_t>(j) + 1, rest.begin() + static_cast<std::ptrdiff_t>(on));
                newItem.insert(newItem.end(), rest.begin() + static_cast<std::ptrdiff_t>(condEnd), rest.end());
                from[k] = std::move(newItem);
            }
            break;
        }
    }
    Seq out{st[0], table};
    // An alias that merely repeats the table's name, compared without regard to case, is left out.
    if (alias && !equalsNoCase(alias->tok.text, table.tok.text)) {
        out.push_back(word("as"));
        out.push_back(*alias);
    }
    out.push_back(word("set"));
    Seq sets = joinParts(items, ",");
    out.insert(out.end(), sets.begin(), sets.end());
    if (!from.empty()) {
        out.push_back(word("from"));
        Seq fl = joinParts(from, ",");
        out.insert(out.end(), fl.begin(), fl.end());
    }
    if (!joinCond.empty() && !where.empty()) {
        out.push_back(word("where"));
        // Both conditions are enclosed before they are joined by AND. An OR in either of them
        // would otherwise reach over to the other and match rows that the join excludes.
        out.push_back(groupNode(std::move(joinCond)));
        out.push_back(word("and"));
        out.push_back(groupNode(std::move(where)));
    } else if (!joinCond.empty()) {
        out.push_back(word("where"));
        out.insert(out.end(), joinCond.begin(), joinCond.end());
    } else if (w < st.size()) {
        out.push_back(word("where"));
        out.insert(out.end(), where.begin(), where.end());
    }
    st = std::move(out);
}

Value numberValue(const std::string& text, bool negative) {
    // The sign is joined to the digits before reading, so that -9223372036854775808 still fits a
    // 64-bit integer, although the same digits without the sign do not.
    std::string t = negative ? "-" + text : text;
    if (t.find_first_of(".eE") == std::string::npos) {
        std::int64_t n = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), n);
        if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return n;
    }
    // Numbers with a point or exponent come here, and so do integers too large for 64 bits, which
    // are then held as floating point instead of being refused.
    double d = 0;
    std::from_chars(t.data(), t.data() + t.size(), d);
    return d;
}

// Produces no SQL text: the procedure name and the argument values are returned as they are, in
// the order written. Arguments have to be single literals, signed numbers, NULL or bare words, so
// an expression such as "1 + 2" is refused at its operator. A procedure without arguments leaves
// the list empty.
TranslatedStatement parseExec(const Seq& st) {
    TranslatedStatement r;
    r.kind = StatementKind::Exec;
    std::size_t i = 1;
    if (i >= st.size()) throw DialectError("EXEC without a procedure name");
    if (isGroup(st[i]) || isString(st[i])) throw DialectError("EXEC of a text (dynamic SQL) is not supported");
    if (!(isNameWord(st[i]) || isName(st[i]))) throw DialectError("EXEC: " + describe(st[i]) + " is no procedure name");
    r.procedure = st[i].tok.text;
    ++i;
    // Of a dotted name the last part counts; the parts before it are passed over.
    while (i + 1 < st.size() && isSym(st[i], ".") && (isWord(st[i + 1]) || isName(st[i + 1]))) {
        r.procedure = st[i + 1].tok.text;
        i += 2;
    }
    while (i < st.size()) {
        const Node& a = st[i];
        if (isString(a)) {
            r.arguments.emplace_back(a.tok.text);
            ++i;
        } else if (isNumber(a)) {
            r.arguments.push_back(numberValue(a.tok.text, false));
            ++i;
        } else if ((isSym(a, "-") || isSym(a, "+")) && i + 1 < st.size() && isNumber(st[i + 1])) {
            r.arguments.push_back(numberValue(st[i + 1].tok.text, isSym(a, "-")));
            i += 2;
        } else if (isWord(a, "null")) {
            r.arguments.emplace_back();
            ++i;
        } else if (isWord(a, "default")) {
            throw DialectError("EXEC argument DEFAULT is not supported");
        } else if (isWord(a) || isName(a)) {
            r.arguments.emplace_back(a.tok.text);  // SQL Server reads a bare word as a text argument
            ++i;
        } else {
            throw DialectError("EXEC argument " + describe(a) + " is not supported");
        }
        if (i < st.size()) {
            if (!isSym(st[i], ",")) throw DialectError("EXEC arguments must be separated by commas, found " + describe(st[i]));
            ++i;
            if (i == st.size()) throw DialectError("EXEC: an argument is missing after the last comma");
        }
    }
    return r;
}

// A users, groups or rights table named as a table (not as the qualifier of a column, nor with a
// schema, which prepass refuses) becomes its view under the table's own name, so that qualified
// columns and aliases keep working: "from sys001 a" -> "from vt_sys001 a", "from sys001 where" ->
// "from vt_sys001 AS sys001 where". `skip` is the index of the written table at this level.
void readCompanyViews(Seq& seq, std::size_t skip, const SchemaView& schema) {
    for (std::size_t i = 0; i < seq.size(); ++i) {
        Node& n = seq[i];
        if (isGroup(n)) {
            // The written table stands at the outer level only, so inside parentheses an index
            // past the end is given and no node is exempt.
            readCompanyViews(n.items, n.items.size(), schema);
            continue;
        }
        if (i == skip || !(isWord(n) || isName(n))) continue;
        if ((i > 0 && isSym(seq[i - 1], ".")) || (i + 1 < seq.size() && isSym(seq[i + 1], "."))) continue;
        const std::string viewName = schema.companyView(n.tok.text);
        if (viewName.empty()) continue;
        // A following AS, a word that is no keyword or a Name is an alias already present. A
        // second one must not be added then, as two aliases in a row are no valid SQL.
        const bool aliased = i + 1 < seq.size() &&
                             ((isWord(seq[i + 1]) && (!isKeyword(seq[i + 1].tok.text) || isWord(seq[i + 1], "as"))) || isName(seq[i + 1]));
        Node view;
        view.kind = Node::Kind::Raw;
        view.raw = quoteName(viewName) + (aliased ? std::string() : " AS " + quoteName(n.tok.text));
        // Keeps the table's name beside the view's text. isTableNode() recognises the node by it,
        // and reverseOrder() and countShape() report this name.
        view.viewOf = n.tok.text;
        seq[i] = std::move(view);
    }
}

// A client's UPDATE or DELETE of a table of company rows reaches only the rows the caller may see:
// "where c" becomes "where (fence) and (c)". Rows of other companies are thus never matched, so
// their triggers never refuse the statement for them (a refusal would tell that such rows match).
void fenceCompanyWrite(Seq& st, StatementKind kind, const SchemaView& schema) {
    // These positions hold because fixUpdate() and fixDelete() have put the statement into its
    // fixed order before. The condition goes in as a Raw node, so readCompanyViews(), which runs
    // after this, leaves its text alone.
    const std::size_t at = kind == StatementKind::Update ? 1 : 2;  // "update T" / "delete from T"
    if (at >= st.size()) return;
    const Node& target = st[at];
    const bool aliased = at + 2 < st.size() && isWord(st[at + 1], "as");
    // Once a table has an alias, SQLite no longer accepts its own name as a qualifier, so the
    // fence is built with the alias when there is one. An empty fence means that the table needs
    // none, and the statement is left as it is.
    const std::string fence = schema.companyFence(target.tok.text, quoteName(aliased ? st[at + 2].tok.text : target.tok.text));
    if (fence.empty()) return;
    Node condition;
    condition.kind = Node::Kind::Raw;
    condition.raw = "(" + fence + ")";
    const std::size_t end = findWord(st, at + 1, {"order", "limit", "returning"});
    const std::size_t where = findWord(st, at + 1, {"where"});
    if (where < end) {
        Seq rest(st.begin() + static_cast<std::ptrdiff_t>(where) + 1, st.begin() + static_cast<std::ptrdiff_t>(end));
        st.erase(st.begin() + static_cast<std::ptrdiff_t>(where) + 1, st.begin() + static_cast<std::ptrdiff_t>(end));
        // The original condition is enclosed as a whole. With "where a or b" the result is "where
        // (fence) and (a or b)"; without the parentheses, b alone would be enough to match a row.
        st.insert(st.begin() + static_cast<std::ptrdiff_t>(where) + 1, {std::move(condition), word("and"), groupNode(std::move(rest))});
    } else {
        st.insert(st.begin() + static_cast<std::ptrdiff_t>(end), {word("where"), std::move(condition)});
    }
}

// A name of the select list (an alias) is what a bare name in ORDER BY reads first.
bool selectListNames(const Seq& st, std::size_t from, const Node& column) {
    // Looks at each item between the commas of the select list. Its last name is an alias if
    // something other than a dot stands before it: "a.x as y" names y, "a.x" names nothing, and a
    // lone "x" is too short to have an alias. from closes the last item in place of a comma.
    for (std::size_t ib = 1, k = 1; k <= from; ++k)
        if (k == from || isSym(st[k], ",")) {
            if (k - ib >= 2 && (isName(st[k - 1]) || isNameWord(st[k - 1])) && !isSym(st[k - 2], ".") &&
                equalsNoCase(st[k - 1].tok.text, column.tok.text))
                return true;
            ib = k + 1;
        }
    return false;
}

// The texts that read a single-table SELECT from a given row of its order on (see
// TranslatedStatement::seekSql), when every term is a bare column (or one under the table's name
// or alias) and all terms go the same way. `where` is the index of WHERE, or `order` when there is none.
void seekOrder(const Seq& st, std::size_t from, std::size_t where, std::size_t order,
               const std::vector<std::pair<std::size_t, std::size_t>>& terms, TranslatedStatement& r) {
    std::vector<std::string> columns, names;
    std::optional<bool> descending;
    for (auto [tb, te] : terms) {
        const bool desc = isWord(st[te - 1], "desc");
        if (desc || isWord(st[te - 1], "asc")) --te;
        // The seek condition compares all terms at once as one row value, and such a comparison
        // has a single direction. An order that mixes ascending and descending terms therefore
        // gets no seek text.
        if (descending && *descending != desc) return;
        descending = desc;
        const Node& column = st[te - 1];
        if (!(isName(column) || isNameWord(column)) || column.funcName) return;
        if (te - tb == 3 && !(isSym(st[tb + 1], ".") && (isName(st[tb]) || isNameWord(st[tb])))) return;
        if (te - tb != 1 && te - tb != 3) return;
        if (selectListNames(st, from, column)) return;
        columns.push_back(emitRange(st, tb, te));
        names.push_back(column.tok.text);
    }
    if (columns.empty()) return;
    std::string list, params;
    // The parameters are numbered from ?3 upwards, one for each term, which leaves ?1 and ?2
    // unused here. For "order by a, b" the lists are "a, b" and "?3, ?4", and the condition reads
    // "(a, b) >= (?3, ?4)", or "<=" when the order goes down.
    for (std::size_t k = 0; k < columns.size(); ++k) {
        list += (k ? ", " : "") + columns[k];
        params += (k ? ", ?" : "?") + std::to_string(k + 3);
    }
    const std::string condition = "(" + list + ") " + (*descending ? "<=" : ">=") + " (" + params + ")";
    // The first text reads just the order columns of the same rows in the same order. The second
    // is the original SELECT with the seek condition added; an existing WHERE is enclosed first,
    // so "where p or q" becomes "WHERE (p or q) AND (a) >= (?3)". r is written only here, after
    // all checks, so an early return leaves the seek fields as they were.
    r.orderKeysSql = "SELECT " + list + " " + emitRange(st, from, st.size());
    r.seekSql = emitRange(st, 0, where) +
                (where < order ? " WHERE (" + emitRange(st, where + 1, order) + ") AND " : std::string(" WHERE ")) + condition + " " +
                emitRange(st, order, st.size());
    r.orderColumns = std::move(names);
    r.orderDescending = *descending;
}

// The outermost ORDER BY of a translated single-table SELECT turned the other way, with the table
// and the bare column the order ends on; nothing when it cannot simply be turned.
void reverseOrder(const Seq& st, std::size_t order, TranslatedStatement& r) {
    // One table, read plainly: "select ... from T [[as] alias] [where ...] order by ...".
    std::size_t from = st.size();
    // Any construct that makes the rows something other than those of one table ends the attempt,
    // and r then keeps its fields unset. Commas in the select list are harmless; one after FROM
    // means a second table.
    for (std::size_t i = 0; i < order; ++i) {
        const Node& n = st[i];
        if (isSym(n, ",") && from < st.size()) return;  // tables side by side
        for (const char* w :
             {"union", "except", "intersect", "join", "group", "having", "distinct", "limit", "offset", "top", "with", "over"})
            if (isWord(n, w)) return;
        if (isWord(n, "from")) {
            if (from < st.size()) return;
            from = i;
        }
    }
    // Without a FROM, from is still st.size() and the first test catches it. A subquery in place
    // of the table fails the second, since a Group is no table node.
    if (from + 1 >= order || !isTableNode(st[from + 1])) return;
    std::size_t i = from + 2;
    if (i < order && isWord(st[i], "as")) ++i;
    if (i < order && !isWord(st[i], "where") && (isName(st[i]) || isNameWord(st[i]))) ++i;
    if (i < order && !isWord(st[i], "where")) return;
    // The terms, each turned: DESC becomes ASC, ASC or nothing becomes DESC (SQLite puts NULL
    // first going up and last going down, so the whole order turns).
    Seq turned(st.begin(), st.begin() + static_cast<std::ptrdiff_t>(order + 2));
    std::vector<std::pair<std::size_t, std::size_t>> terms;
    std::size_t b = order + 2;
    // The loop runs one step past the last node so that the final term, which has no comma behind
    // it, is closed as well. An empty term gives up.
    for (std::size_t k = b; k <= st.size(); ++k)
        if (k == st.size() || isSym(st[k], ",")) {
            if (k == b) return;
            terms.emplace_back(b, k);
            b = k + 1;
        }
    for (std::size_t t = 0; t < terms.size(); ++t) {
        auto [tb, te] = terms[t];
        for (std::size_t k = tb; k < te; ++k)
            for (const char* w : {"nulls", "limit", "offset"})
                if (isWord(st[k], w)) return;
        // "order by a, b desc" is turned into "order by a DESC, b ASC". Each term loses its own
        // direction word, if it has one, and gets the opposite one.
        const bool desc = isWord(st[te - 1], "desc");
        const bool asc = isWord(st[te - 1], "asc");
        if (t > 0) turned.push_back(sym(","));
        turned.insert(turned.end(), st.begin() + static_cast<std::ptrdiff_t>(tb),
                      st.begin() + static_cast<std::ptrdiff_t>(desc || asc ? te - 1 : te));
        turned.push_back(word(desc ? "ASC" : "DESC"));
    }
    // The last term: a bare column, or one under the table's name or alias.
    auto [lb, le] = terms.back();
    if (isWord(st[le - 1], "desc") || isWord(st[le - 1], "asc")) --le;
    const Node& column = st[le - 1];
    if (!(isName(column) || isNameWord(column)) || column.funcName) return;
    if (le - lb == 3 && !(isSym(st[lb + 1], ".") && (isName(st[lb]) || isNameWord(st[lb])))) return;
    if (le - lb != 1 && le - lb != 3) return;
    // A name the select list gives a result (an alias) is what ORDER BY reads first: one that
    // takes the column's name leaves the order to that result.
    if (!isWord(st[0], "select") || selectListNames(st, from, column)) return;
    r.reversedSql = emitRange(turned, 0, turned.size());
    r.orderTable = tableOfNode(st[from + 1]);
    r.lastOrderColumn = column.tok.text;
    // seekOrder() is called last, with the start of WHERE or, if there is none, of ORDER BY. It
    // may still decline, for instance because an earlier term is no bare column; the reversed text
    // set above remains valid then.
    seekOrder(st, from, i, order, terms, r);
}

// A condition free of names: literals, operators, parentheses and the words of an expression only
// (no clause begins in it).
bool freeOfNames(const Seq& st, std::size_t b, std::size_t e) {
    static const std::set<std::string> kExpressionWords = {"and",    "or",   "not",  "is",   "null", "in", "like",
                                                           "escape", "case", "when", "then", "else", "end"};
    // Conditions such as "1 = 0" or "(1 = 1 or 2 = 3)" pass, because their value does not depend
    // on the row. A Raw node is turned down, as its text may hold a column.
    for (std::size_t i = b; i < e; ++i) {
        const Node& n = st[i];
        if (isGroup(n)) {
            if (!freeOfNames(n.items, 0, n.items.size())) return false;
        } else if (n.kind != Node::Kind::Tok || isName(n) || (isWord(n) && !kExpressionWords.count(lowerAscii(n.tok.text)))) {
            return false;
        }
    }
    return true;
}

// A literal: a text, or a number with or without its sign.
bool literalRange(const Seq& st, std::size_t b, std::size_t e) {
    if (e == b + 1) return isString(st[b]) || isNumber(st[b]);
    return e == b + 2 && (isSym(st[b], "-") || isSym(st[b], "+")) && isNumber(st[b + 1]);
}

// The rows of a single-table select of bare columns, for counting them from the table's side
// (TranslatedStatement::countTable), the table read as written or through the caller's company
// view of it. `end` is where the outermost ORDER BY begins, or the end.
void countShape(const Seq& st, std::size_t end, TranslatedStatement& r) {
    // Sorts the WHERE into equalities of a column with a literal and conditions without any name.
    // A SELECT of another shape returns early, and as the results are stored together at the end,
    // a partly filled shape is never handed out.
    if (st.empty() || !isWord(st[0], "select")) return;
    std::size_t from = 0;
    for (std::size_t i = 1; i < end && !from; ++i) {
        // Only names, dots, commas, stars and "as" may stand before FROM. A function such as
        // count() or sum() would change the number of rows, and DISTINCT is turned away for the
        // same reason.
        const Node& n = st[i];
        if (isWord(n, "from")) from = i;
        else if (!(isName(n) || isNameWord(n) || isSym(n, ".") || isSym(n, "*") || isSym(n, ",") || isWord(n, "as")) || n.funcName) return;
    }
    if (!from || from + 1 >= end || !isTableNode(st[from + 1])) return;
    const std::string table = tableOfNode(st[from + 1]);
    std::string alias;
    std::size_t i = from + 2;
    if (i < end && isWord(st[i], "as")) ++i;
    if (i < end && (isName(st[i]) || isNameWord(st[i]))) alias = st[i++].tok.text;
    if (i < end && !isWord(st[i], "where")) return;
    // The WHERE's terms between its top-level ANDs (a BETWEEN's AND among them: not this shape).
    std::vector<std::pair<std::size_t, std::size_t>> terms;
    if (i < end) {
        std::size_t b = i + 1;
        for (std::size_t k = b; k <= end; ++k) {
            if (k < end && isWord(st[k], "between")) return;
            if (k == end || isWord(st[k], "and")) {
                if (k == b) return;
                terms.emplace_back(b, k);
                b = k + 1;
            }
        }
    }
    // A column of the table: bare, or under the table's name or alias.
    auto columnAt = [&](std::size_t b, std::size_t e) -> std::optional<std::string> {
        const Node& c = st[e - 1];
        if (!(isName(c) || isNameWord(c)) || c.funcName) return std::nullopt;
        if (e == b + 1) return c.tok.text;
        // With an alias in place, only the alias is accepted as a qualifier; without one it must
        // be the table's name.
        if (e == b + 3 && isSym(st[b + 1], ".") && (isName(st[b]) || isNameWord(st[b])) &&
            (alias.empty() ? equalsNoCase(st[b].tok.text, table) : equalsNoCase(st[b].tok.text, alias)))
            return c.tok.text;
        return std::nullopt;
    };
    std::vector<std::pair<std::string, std::string>> equals;
    std::vector<std::string> constants;
    for (auto [b, e] : terms) {
        std::optional<std::string> column;
        std::string literal;
        // Each "=" of a term is tried with a literal on one side and a column on the other, where
        // the two must fill the term completely. For "a = 1 or b = 2" neither sign fits: the first
        // has more than a literal behind it, the second more than a column before it. The term
        // also has names, so the whole shape is given up.
        for (std::size_t q = b + 1; q + 1 < e && !column; ++q) {
            if (!isSym(st[q], "=")) continue;
            if (literalRange(st, q + 1, e) && (column = columnAt(b, q))) literal = emitRange(st, q + 1, e);
            else if (literalRange(st, b, q) && (column = columnAt(q + 1, e))) literal = emitRange(st, b, q);
        }
        if (column) {
            // Two equalities on the same column are not this shape, whether their literals agree
            // or not.
            for (const auto& [c, l] : equals)
                if (equalsNoCase(c, *column)) return;
            equals.emplace_back(*column, literal);
        } else if (freeOfNames(st, b, e)) {
            constants.push_back(emitRange(st, b, e));
        } else {
            return;
        }
    }
    r.countTable = table;
    r.countThroughView = st[from + 1].kind == Node::Kind::Raw;
    r.countEquals = std::move(equals);
    r.countConstants = std::move(constants);
}

// Expects at least one node in st, which splitStatements() ensures. Tables and aliases are
// collected first, since the type of a column may be asked for in any later step. INSERT, UPDATE
// and DELETE are then put in their fixed order, the expressions are translated, and the views are
// put in place of tables just before the text is written.
TranslatedStatement translateOne(Seq st, const SchemaView* schema) {
    Ctx ctx;
    ctx.schema = schema;
    ctx.collect(st);
    TranslatedStatement r;
    const Node& first = st[0];
    if (isGroup(first)) {
        if (first.items.empty() || !isWord(first.items[0], "select"))
            throw DialectError("a statement cannot begin with a parenthesis unless it is a SELECT");
        r.kind = StatementKind::Select;
    } else if (!isWord(first)) {
        throw DialectError("a statement cannot begin with " + describe(first));
    } else {
        std::string w = lowerAscii(first.tok.text);
        if (w == "select") {
            r.kind = StatementKind::Select;
        } else if (w == "insert") {
            r.kind = StatementKind::Insert;
            fixInsert(st, ctx);
        } else if (w == "update") {
            r.kind = StatementKind::Update;
            fixUpdate(st);
            ctx.collect(st);
        } else if (w == "delete") {
            r.kind = StatementKind::Delete;
            fixDelete(st);
        } else if (w == "exec" || w == "execute") {
            // EXEC leaves here at once: its arguments are values and not expressions, so there is
            // nothing to translate or emit.
            return parseExec(st);
        } else {
            throw DialectError("statement " + upperText(first.tok.text) + " is not supported");
        }
    }
    translateSeq(st, ctx, true);
    if (schema && schema->companyViews()) {
        // The table an INSERT, UPDATE or DELETE writes is the stored one; every other mention reads
        // the caller's view of it.
        const bool writes = r.kind == StatementKind::Insert || r.kind == StatementKind::Update || r.kind == StatementKind::Delete;
        if (r.kind == StatementKind::Update || r.kind == StatementKind::Delete) fenceCompanyWrite(st, r.kind, *schema);
        // The index given is that of the written table: 1 for UPDATE, 2 for INSERT and DELETE. For
        // a SELECT it lies past the end, so no node is exempt.
        readCompanyViews(st, writes ? (r.kind == StatementKind::Update ? 1 : 2) : st.size(), *schema);
    }
    r.sql = emitRange(st, 0, st.size());
    r.topLevelLimit = r.kind == StatementKind::Select && ctx.topLevelLimit;
    if (r.kind == StatementKind::Select) {
        std::size_t order = st.size();
        // The last ORDER BY at this level is the outermost one. Those of subqueries lie in their
        // own groups and do not count.
        for (std::size_t i = 0; i + 1 < st.size(); ++i)
            if (isWord(st[i], "order") && isWord(st[i + 1], "by")) order = i;
        // With TOP the order decides which rows are returned, so dropping it would give a
        // different result; the full text is kept in that case. Otherwise the text simply ends
        // before ORDER BY.
        r.unorderedSql = r.topLevelLimit || order == st.size() ? r.sql : emitRange(st, 0, order);
        if (!r.topLevelLimit && order + 2 < st.size() && isWord(st[order + 1], "by")) reverseOrder(st, order, r);
        if (!r.topLevelLimit) countShape(st, order, r);
    }
    return r;
}

}  // namespace

std::vector<TranslatedStatement> translateBatch(std::string_view sql, const SchemaView* schema) {
    Seq top = buildTree(tokenizeSql(sql));
    // This must come before the statements are split. "with" is among the starting words, so a
    // hint like "from t with (nolock)" would be cut off as a statement of its own if it were still
    // there.
    prepass(top, schema);
    std::vector<TranslatedStatement> out;
    for (Seq& st : splitStatements(std::move(top))) {
        // Done while the column and the text are still separate tokens, before translation can
        // turn them into finished text. A DialectError in any statement ends the whole batch, and
        // the statements already translated are not returned.
        rewritePasswordTests(st);
        out.push_back(translateOne(std::move(st), schema));
    }
    return out;
}

// Values below 1 are raised to 1. At that setting the first parenthesis or CASE is already
// refused, because the top level counts as one. The new limit applies to texts read from then on.
void setDialectNestingLimit(int levels) { nestingLimit.store(std::max(1, levels)); }
int dialectNestingLimit() { return nestingLimit.load(); }

// For callers that need exactly one statement: an empty text and a text with several are both
// refused. Every statement is translated before the count is checked, so a dialect error in a
// later one is reported first.
TranslatedStatement translateStatement(std::string_view sql, const SchemaView* schema) {
    auto all = translateBatch(sql, schema);
    if (all.empty()) throw DialectError("the text holds no statement");
    if (all.size() > 1) throw DialectError("the text holds " + std::to_string(all.size()) + " statements where one is expected");
    return std::move(all.front());
}

}  // namespace veltrane::server
