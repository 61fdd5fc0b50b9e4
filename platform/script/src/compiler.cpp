// Lexer, parser and type checker: the source becomes a checked tree in one pass. Everything the
// language leaves out is refused here, so that a compiled program can only run what it declares.

#include "script_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace veltrane::script::detail {

// Changes only the ASCII letters A to Z and leaves every other byte alone, whatever the locale. In
// this file it gets identifiers and keywords, which the lexer limits to ASCII letters, digits and
// underscores, so names that differ only in letter case become the same map key.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

static TypeP makeBasic(TK kind) {
    auto t = std::make_shared<Type>();
    t->kind = kind;
    return t;
}

// Returns one shared object for each basic type. The table is indexed by the numeric value of the
// kind, so its order must follow the order of the TK enumerators; a kind inserted in the enum
// without a row at the same place here would shift the types after it. Array has no row and must
// not be asked for, because an array type also needs bounds and an element type.
TypeP basicType(TK kind) {
    static const TypeP types[] = {makeBasic(TK::Void),    makeBasic(TK::Integer), makeBasic(TK::Int64), makeBasic(TK::Double),
                                  makeBasic(TK::Boolean), makeBasic(TK::String),  makeBasic(TK::Char)};
    return types[int(kind)];
}

// Builds the type text for error messages. Arrays recurse into the element type, so a
// two-dimensional one reads "array[1..2] of array[0..3] of Integer". An alias shows the type it
// stands for: a variable declared as Extended is reported as Double.
std::string typeName(const TypeP& t) {
    switch (t->kind) {
        case TK::Void:
            return "无值";
        case TK::Integer:
            return "Integer";
        case TK::Int64:
            return "Int64";
        case TK::Double:
            return "Double";
        case TK::Boolean:
            return "Boolean";
        case TK::String:
            return "string";
        case TK::Char:
            return "Char";
        case TK::Array:
            return "array[" + std::to_string(t->lo) + ".." + std::to_string(t->hi) + "] of " + typeName(t->elem);
    }
    return "?";
}

// Compares by structure, not by name: two arrays match when bounds and element types match at each
// level. array[1..3] of Integer and array[0..2] of Integer hold three elements each but are
// different types, so one cannot be assigned to the other.
bool sameType(const TypeP& a, const TypeP& b) {
    if (a->kind != b->kind) return false;
    if (a->kind != TK::Array) return true;
    return a->lo == b->lo && a->hi == b->hi && sameType(a->elem, b->elem);
}

// Builds the initial value of a type. An array gets hi - lo + 1 elements, each built the same way,
// with the element for index lo at position 0: array[5..7] gives three elements at positions 0 to
// 2. Other types keep what a fresh Value holds.
Value defaultValue(const TypeP& t) {
    Value v;
    if (t->kind == TK::Array) {
        v.a.reserve(size_t(t->hi - t->lo + 1));
        for (int64_t i = t->lo; i <= t->hi; ++i) v.a.push_back(defaultValue(t->elem));
    }
    return v;
}

namespace {

// Limit on the elements of one array type, counted across all its dimensions. typeSpec checks it
// while the type is being read, before a value of that type is built.
constexpr int64_t kMaxArrayElements = 1'000'000;
// Limit on the height of an expression tree, kept apart from the nesting limit: a long chain such
// as a + b + c is parsed by a loop without deeper recursion, yet each operator puts the tree built
// so far one level lower. Freeing a tree recurses through its children, so its height has to be
// bounded.
constexpr int kMaxExprDepth = 2000;

enum class T { End, Ident, Keyword, Int, Float, Str, Sym };

// The default kind End is what the lexer returns at the end of the source, so a token that was
// never filled in looks like the end of the file. line and col give the place where the token
// starts.
struct Token {
    T kind = T::End;
    std::string text;  // identifier / keyword in lower case, symbol, string bytes
    std::string raw;   // identifier as written
    int64_t ival = 0;
    double fval = 0;
    bool singleChar = false;  // a string literal of exactly one byte
    int line = 1, col = 1;
};

// Words in this set become Keyword tokens and can never be declared as names. Words such as break,
// continue, exit, forward, result, true and false are left out on purpose of the grammar here:
// they arrive as plain identifiers, and the parser gives them their meaning where they occur.
const std::set<std::string> kKeywords = {
    "and", "array", "begin", "case", "const", "div", "do", "downto", "else", "end", "for", "function", "if", "mod", "not", "of", "or",
    "procedure", "program", "repeat", "then", "to", "type", "until", "uses", "var", "while", "xor", "shl", "shr", "otherwise",
    // Refused: present so that they never pass for identifiers.
    "asm", "goto", "with", "record", "class", "object", "interface", "implementation", "unit", "set", "file", "packed", "label", "try",
    "except", "finally", "raise", "inherited", "constructor", "destructor", "property", "in", "nil", "is", "as", "initialization",
    "finalization", "library", "exports", "dispinterface", "resourcestring", "threadvar", "out"};

// A uses clause is only compared with this list. Naming a unit loads nothing and adds no routines;
// the built-in functions are there with or without it.
const std::set<std::string> kAllowedUnits = {"system", "classes", "graphics", "controls", "stdctrls", "forms"};

// Cuts the source into tokens on demand, one for each call of next(). It keeps a reference to the
// source text, so that string must outlive the lexer. Tokens hold their own copies of the text,
// and positions count bytes, so a two-byte GBK character moves the column by two.
class Lexer {
public:
    explicit Lexer(const std::string& src) : s_(src) {}

    // Skips blanks and comments, notes the start position and picks the token kind from the first
    // byte. At the end of the source it returns End, and does so again on each further call, which
    // lets the parser read ahead past the last token. Bytes above 127 are accepted only inside
    // strings and comments; elsewhere they end in the error at the bottom.
    Token next() {
        skipSpace();
        Token t;
        t.line = line_;
        t.col = col_;
        if (p_ >= s_.size()) return t;
        unsigned char c = uc(p_);
        if (isAlpha(c)) {
            size_t b = p_;
            while (p_ < s_.size() && (isAlpha(uc(p_)) || isDigit(uc(p_)))) adv();
            t.raw = s_.substr(b, p_ - b);
            t.text = lower(t.raw);
            t.kind = kKeywords.count(t.text) ? T::Keyword : T::Ident;
            return t;
        }
        // A dollar sign starts a number only when a hexadecimal digit follows; otherwise it falls
        // through to the unknown-character error.
        if (isDigit(c) || (c == '$' && p_ + 1 < s_.size() && isHex(uc(p_ + 1)))) return number(t);
        if (c == '\'' || c == '#') return stringLit(t);
        static const char* two[] = {":=", "..", "<=", ">=", "<>"};
        // The two-byte symbols must be tried before the single ones, or ":=" would come out as ":"
        // and "=". At the last byte of the source compare() sees just one byte, which matches none
        // of them.
        for (const char* sym : two)
            if (s_.compare(p_, 2, sym) == 0) {
                adv();
                adv();
                t.kind = T::Sym;
                t.text = sym;
                return t;
            }
        // "^" and "@" have no use in this language but are still tokens, so that the parser can
        // answer with its message about pointers instead of an unknown character.
        if (std::string("+-*/=<>()[],;:.^@").find(char(c)) != std::string::npos) {
            adv();
            t.kind = T::Sym;
            t.text = std::string(1, char(c));
            return t;
        }
        fail(t.line, t.col, "无法识别的字符");
    }

    [[noreturn]] static void fail(int line, int col, const std::string& what) { throw CompileError(line, col, what); }

private:
    static bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // Bytes are compared as unsigned values. With a signed char, the bytes of GBK characters would
    // be negative and skipSpace would take them for blanks, since it skips whatever is not greater
    // than a space.
    unsigned char uc(size_t i) const { return static_cast<unsigned char>(s_[i]); }

    // The one place that moves the position, so that line and column stay in step with it. The
    // caller must have checked that a byte is left.
    void adv() {
        if (s_[p_] == '\n') {
            ++line_;
            col_ = 1;
        } else {
            ++col_;
        }
        ++p_;
    }

    // Loops until neither a blank nor a comment is next, since these can follow each other in any
    // mix. Control bytes count as blanks. Comments do not nest: the first closing mark ends them.
    // A directive in braces such as {$R+} is skipped like any comment.
    void skipSpace() {
        for (;;) {
            while (p_ < s_.size() && uc(p_) <= ' ') adv();
            if (p_ + 1 < s_.size() && s_[p_] == '/' && s_[p_ + 1] == '/') {
                while (p_ < s_.size() && s_[p_] != '\n') adv();
            } else if (p_ < s_.size() && s_[p_] == '{') {
                // The start of the comment is kept for the error message, because by the time the
                // missing end is noticed the position is at the end of the file. The "(*" form
                // below does the same.
                int l = line_, c = col_;
                while (p_ < s_.size() && s_[p_] != '}') adv();
                if (p_ >= s_.size()) fail(l, c, "注释没有结束");
                adv();
            } else if (p_ + 1 < s_.size() && s_[p_] == '(' && s_[p_ + 1] == '*') {
                int l = line_, c = col_;
                // Both opening bytes are passed before the search for the end starts; otherwise
                // the star of "(*)" would serve as the start and the end of the same comment.
                adv();
                adv();
                while (p_ + 1 < s_.size() && !(s_[p_] == '*' && s_[p_ + 1] == ')')) adv();
                if (p_ + 1 >= s_.size()) fail(l, c, "注释没有结束");
                adv();
                adv();
            } else {
                return;
            }
        }
    }

    // Reads a hexadecimal integer, a decimal integer or a decimal fraction. A sign is never part
    // of the token; simpleExpression applies it as an operator. Text after the digits is taken in
    // only when it clearly continues the number, which keeps ranges and keywords that follow
    // directly intact.
    Token number(Token& t) {
        size_t b = p_;
        if (s_[p_] == '$') {
            adv();
            uint64_t v = 0;
            while (p_ < s_.size() && isHex(uc(p_))) {
                unsigned char c = uc(p_);
                int d = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
                // When the top four bits are in use, the next shift would lose them, so up to
                // sixteen significant digits are accepted. The 64 bits are then read as signed:
                // $FFFFFFFFFFFFFFFF becomes -1, while $FFFFFFFF stays 4294967295.
                if (v > (UINT64_MAX >> 4)) fail(t.line, t.col, "数字太大");
                v = (v << 4) | uint64_t(d);
                adv();
            }
            t.kind = T::Int;
            t.ival = int64_t(v);
            return t;
        }
        while (p_ < s_.size() && isDigit(uc(p_))) adv();
        bool isFloat = false;
        // The point belongs to the number only if a digit follows. In 1..5 the byte after the
        // first point is another point, so the token is the integer 1 and ".." comes out next.
        if (p_ + 1 < s_.size() && s_[p_] == '.' && isDigit(uc(p_ + 1))) {
            isFloat = true;
            adv();
            while (p_ < s_.size() && isDigit(uc(p_))) adv();
        }
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            // Looks ahead with q without moving, because the letter may start a word. In "1e5" a
            // digit follows and the exponent is consumed; in "1else" the byte at q is "l", so the
            // number is 1 and the keyword is read next.
            size_t q = p_ + 1;
            if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
            if (q < s_.size() && isDigit(uc(q))) {
                isFloat = true;
                while (p_ < q) adv();
                while (p_ < s_.size() && isDigit(uc(p_))) adv();
            }
        }
        std::string text = s_.substr(b, p_ - b);
        if (isFloat) {
            t.kind = T::Float;
            // from_chars does not depend on the locale: the decimal separator is a point on every
            // system. The other branch parses into int64_t, so 9223372036854775807 is the largest
            // decimal integer that can be written.
            auto r = std::from_chars(text.data(), text.data() + text.size(), t.fval);
            if (r.ec != std::errc() || !std::isfinite(t.fval)) fail(t.line, t.col, "数字无效");
        } else {
            t.kind = T::Int;
            auto r = std::from_chars(text.data(), text.data() + text.size(), t.ival);
            if (r.ec != std::errc()) fail(t.line, t.col, "数字太大");
        }
        return t;
    }

    // Joins quoted parts and character codes that touch each other into one token: 'a'#13#10'b'
    // gives four bytes. A blank between two parts ends the token. Codes are single bytes from 0 to
    // 255, in decimal or after "#$" in hexadecimal.
    Token stringLit(Token& t) {
        t.kind = T::Str;
        int pieces = 0;
        bool onlyOneChar = true;
        for (;;) {
            if (p_ < s_.size() && s_[p_] == '\'') {
                adv();
                std::string part;
                for (;;) {
                    if (p_ >= s_.size() || s_[p_] == '\n') fail(t.line, t.col, "字符串没有结束");
                    if (s_[p_] == '\'') {
                        // Two quotes in a row inside a string stand for one quote and do not end
                        // it: 'It''s' yields It's. This test must come before the one quote is
                        // taken as the end.
                        if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
                            part += '\'';
                            adv();
                            adv();
                            continue;
                        }
                        adv();
                        break;
                    }
                    part += s_[p_];
                    adv();
                }
                t.text += part;
                if (part.size() != 1) onlyOneChar = false;
                ++pieces;
            } else if (p_ < s_.size() && s_[p_] == '#') {
                adv();
                int64_t v = 0;
                if (p_ < s_.size() && s_[p_] == '$') {
                    adv();
                    if (p_ >= s_.size() || !isHex(uc(p_))) fail(t.line, t.col, "字符码无效");
                    while (p_ < s_.size() && isHex(uc(p_))) {
                        unsigned char c = uc(p_);
                        v = v * 16 + (isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
                        // Checked after each digit, not at the end, so that a long run of digits
                        // is refused before v can overflow.
                        if (v > 255) fail(t.line, t.col, "字符码超出范围");
                        adv();
                    }
                } else {
                    if (p_ >= s_.size() || !isDigit(uc(p_))) fail(t.line, t.col, "字符码无效");
                    while (p_ < s_.size() && isDigit(uc(p_))) {
                        v = v * 10 + (uc(p_) - '0');
                        if (v > 255) fail(t.line, t.col, "字符码超出范围");
                        adv();
                    }
                }
                t.text += char(v);
                ++pieces;
            } else {
                break;
            }
        }
        (void)pieces;
        (void)onlyOneChar;
        t.singleChar = t.text.size() == 1;
        return t;
    }

    // Only a reference; see the lifetime rule of the class.
    const std::string& s_;
    size_t p_ = 0;
    int line_ = 1, col_ = 1;
};

// What a declared name stands for. A Const carries its value, which is copied into the tree
// wherever the name is used. A Var carries a slot, an index into the program's globals or into the
// frame of the current routine, as `global` says. Typed constants and const parameters are Var
// symbols with readOnly set.
struct Symbol {
    enum class Kind { Const, Var, Type, Routine };
    Symbol(Kind k, TypeP t) : kind(k), type(std::move(t)) {}
    Kind kind;
    TypeP type;
    Value value;  // Const
    int slot = -1;
    bool global = false;
    bool readOnly = false;
    int routine = -1;
};

// The argument counts are both inclusive; only Inc and Dec have a range, for the optional step.
struct BuiltinInfo {
    Builtin id;
    int minArgs, maxArgs;
};

// Built-in routines by lower-case name. primary() looks here last, so a script that declares its
// own Trim gets that one. A new entry also needs a case in builtinCall, which checks the arguments
// and sets the result type.
const std::map<std::string, BuiltinInfo>& builtins() {
    static const std::map<std::string, BuiltinInfo> m = {{"pos", {Builtin::Pos, 2, 2}},
                                                         {"copy", {Builtin::Copy, 3, 3}},
                                                         {"length", {Builtin::Length, 1, 1}},
                                                         {"trim", {Builtin::Trim, 1, 1}},
                                                         {"trimleft", {Builtin::TrimLeft, 1, 1}},
                                                         {"trimright", {Builtin::TrimRight, 1, 1}},
                                                         {"uppercase", {Builtin::UpperCase, 1, 1}},
                                                         {"lowercase", {Builtin::LowerCase, 1, 1}},
                                                         {"delete", {Builtin::Delete, 3, 3}},
                                                         {"insert", {Builtin::Insert, 3, 3}},
                                                         {"inttostr", {Builtin::IntToStr, 1, 1}},
                                                         {"strtoint", {Builtin::StrToInt, 1, 1}},
                                                         {"strtointdef", {Builtin::StrToIntDef, 2, 2}},
                                                         {"floattostr", {Builtin::FloatToStr, 1, 1}},
                                                         {"strtofloat", {Builtin::StrToFloat, 1, 1}},
                                                         {"low", {Builtin::Low, 1, 1}},
                                                         {"high", {Builtin::High, 1, 1}},
                                                         {"ord", {Builtin::Ord, 1, 1}},
                                                         {"chr", {Builtin::Chr, 1, 1}},
                                                         {"inc", {Builtin::Inc, 1, 2}},
                                                         {"dec", {Builtin::Dec, 1, 2}},
                                                         {"abs", {Builtin::Abs, 1, 1}},
                                                         {"round", {Builtin::Round, 1, 1}},
                                                         {"trunc", {Builtin::Trunc, 1, 1}},
                                                         {"showmessage", {Builtin::ShowMessage, 1, 1}}};
    return m;
}

// Recursive-descent parser that resolves names and checks types while it builds the tree, so a
// name must be declared before it is used; forward exists for routines that call each other.
// Control runs from run() through declarations() and routineDecl() to the statements, which call
// the expression levels: expression, simpleExpression, term, factor, primary. Each level binds
// tighter than the one before. The first error throws and ends the compilation, so nothing is ever
// undone or resumed.
class Parser {
public:
    // Fills both the current token and the one after it, which the grammar needs in places. An
    // error in the first two tokens is therefore thrown from here, before run() starts.
    Parser(const std::string& src, const Limits& limits) : lex_(src), limits_(limits) {
        prog_ = std::make_unique<ProgramData>();
        tok_ = lex_.next();
        ahead_ = lex_.next();
    }

    // Reads the whole source and hands the finished program over. prog_ is empty afterwards, so a
    // parser can run only once. The header, the uses clause and the main block are each optional:
    // a script may stop after its last routine, or close with "end." alone.
    std::unique_ptr<ProgramData> run() {
        if (isKw("program")) {
            next();
            expectIdent();
            expectSym(";");
        }
        if (isKw("uses")) {
            next();
            for (;;) {
                Token u = expectIdent();
                if (!kAllowedUnits.count(u.text)) fail(u, "不支持的单元 " + u.raw);
                if (!acceptSym(",")) break;
            }
            expectSym(";");
        }
        declarations(nullptr);
        // The main block is checked like any other but never runs.
        if (isKw("begin")) {
            Routine main;
            main.name = "<main>";
            // The main block needs a current routine for the statement checks. This one has no
            // result, so "exit(value)" is refused in it, and it lives only on the stack: it never
            // gets an index and cannot be called.
            current_ = &main;
            locals_.clear();
            StmtP body = compound();
            (void)body;
            current_ = nullptr;
            expectSym(".");
        } else if (isKw("end")) {
            next();
            expectSym(".");
        }
        if (tok_.kind != T::End) fail(tok_, "程序结束后还有内容");
        for (auto& r : prog_->routines)
            if (!r->defined) throw CompileError(r->line, 1, "例程 " + r->name + " 只有声明没有实现");
        return std::move(prog_);
    }

private:
    // ---- tokens -------------------------------------------------------------------------------
    void next() {
        tok_ = ahead_;
        ahead_ = lex_.next();
    }
    bool isKw(const char* k) const { return tok_.kind == T::Keyword && tok_.text == k; }
    bool isSym(const char* s) const { return tok_.kind == T::Sym && tok_.text == s; }
    bool acceptSym(const char* s) {
        if (!isSym(s)) return false;
        next();
        return true;
    }
    bool acceptKw(const char* k) {
        if (!isKw(k)) return false;
        next();
        return true;
    }
    void expectSym(const char* s) {
        if (!acceptSym(s)) fail(tok_, std::string("缺少 ") + s);
    }
    void expectKw(const char* k) {
        if (!acceptKw(k)) fail(tok_, std::string("缺少 ") + k);
    }
    // Returns a copy of the name, since next() overwrites the current token. Refused words get
    // their own message, because "identifier missing" would not tell the user that the construct
    // is not supported.
    Token expectIdent() {
        if (tok_.kind == T::Keyword && !isStructureKeyword(tok_.text)) fail(tok_, "不支持的语言成分 " + tok_.raw);
        if (tok_.kind != T::Ident) fail(tok_, "缺少标识符");
        Token t = tok_;
        next();
        return t;
    }
    // The keywords this parser knows how to handle. A word that is in kKeywords but not here is
    // reported as unsupported wherever an error falls on it, so a keyword that gains support must
    // be added here as well.
    static bool isStructureKeyword(const std::string& k) {
        static const std::set<std::string> s = {"and",  "array",     "begin",   "case",     "const", "div", "do",       "downto",
                                                "else", "end",       "for",     "function", "if",    "mod", "not",      "of",
                                                "or",   "procedure", "program", "repeat",   "then",  "to",  "type",     "until",
                                                "uses", "var",       "while",   "xor",      "shl",   "shr", "otherwise"};
        return s.count(k) > 0;
    }
    // Throws at the position of the given token. The kind of token can override the message: at a
    // refused keyword, whatever the caller complained about, the user reads that this word is not
    // supported. A statement that starts with "try" is reported that way and not as a syntax
    // error.
    [[noreturn]] void fail(const Token& t, const std::string& what) {
        if (t.kind == T::End) throw CompileError(t.line, t.col, what + "（已到文件末尾）");
        if (t.kind == T::Keyword && !isStructureKeyword(t.text)) throw CompileError(t.line, t.col, "不支持的语言成分 " + t.raw);
        throw CompileError(t.line, t.col, what);
    }

    // Counts parser recursion for as long as it is in scope, so that deeply nested source ends in
    // an error and not in an overflow of the native stack. Several functions take part in one
    // visible level: a pair of parentheses passes through expression, simpleExpression, term and
    // factor and costs four.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.nesting_ > p.limits_.maxNesting) p.fail(p.tok_, "嵌套过深");
        }
        ~Nest() { --p.nesting_; }
    };

    // ---- declarations -----------------------------------------------------------------------------
    void declarations(Routine* routine) {
        for (;;) {
            if (acceptKw("const")) {
                do constDecl(routine);
                while (tok_.kind == T::Ident);
            } else if (acceptKw("var")) {
                do varDecl(routine);
                while (tok_.kind == T::Ident);
            } else if (acceptKw("type")) {
                do typeDecl(routine);
                while (tok_.kind == T::Ident);
            } else if (!routine && (isKw("function") || isKw("procedure"))) {
                routineDecl();
            } else if (routine && (isKw("function") || isKw("procedure"))) {
                fail(tok_, "不支持嵌套的例程");
            } else {
                return;
            }
        }
    }

    std::map<std::string, Symbol>& scope(Routine* routine) { return routine ? locals_ : globals_; }

    // Adds a name to the scope. A local may hide a global of the same name, but two in one scope
    // are refused. Variables and routines live in different maps, so a global name is checked
    // against the routines too; routineDecl makes the opposite check.
    void declare(Routine* routine, const Token& name, Symbol sym) {
        auto& sc = scope(routine);
        if (sc.count(name.text)) fail(name, "重复声明 " + name.raw);
        if (!routine && prog_->routineByName.count(name.text)) fail(name, "重复声明 " + name.raw);
        sc.emplace(name.text, std::move(sym));
    }

    // Appends the type and returns its position as the slot. In a function the slot 0 is the
    // result, then come the parameters, then the locals: for F(a, b) with one local they are 0, 1,
    // 2 and 3. In a procedure the parameters start at 0.
    int newSlot(Routine* routine, const TypeP& type) {
        if (routine) {
            routine->frameTypes.push_back(type);
            return int(routine->frameTypes.size()) - 1;
        }
        prog_->globals.push_back(type);
        return int(prog_->globals.size()) - 1;
    }

    // The two forms become different things. With a type, the constant is a read-only variable
    // with a slot and an initial value, which is what allows arrays. Without one, the value is put
    // in place of the name. Only the second kind can serve as an array bound or a case label,
    // since those need a literal.
    void constDecl(Routine* routine) {
        Token name = expectIdent();
        if (acceptSym(":")) {
            TypeP type = typeSpec(routine);
            expectSym("=");
            Value v = constValue(routine, type);
            expectSym(";");
            Symbol sym{Symbol::Kind::Var, type};
            sym.slot = newSlot(routine, type);
            sym.global = routine == nullptr;
            sym.readOnly = true;
            (routine ? routine->constInits : prog_->globalInits).emplace_back(sym.slot, v);
            declare(routine, name, std::move(sym));
            return;
        }
        expectSym("=");
        // The name is declared only after its value has been read, so a constant cannot refer to
        // itself. The expression must have been folded to a literal; an operator that
        // foldIfConstant leaves alone, such as div, makes the constant invalid.
        ExprP e = expression(routine);
        if (e->op != Op::Literal) fail(name, "常量的值必须是常量表达式");
        expectSym(";");
        Symbol sym{Symbol::Kind::Const, e->type};
        sym.value = e->lit;
        declare(routine, name, std::move(sym));
    }

    // A typed constant's value: a constant expression, or a parenthesised list for an array.
    Value constValue(Routine* routine, const TypeP& type) {
        Nest n(*this);
        if (type->kind == TK::Array) {
            Token at = tok_;
            expectSym("(");
            Value v;
            // The count must fit exactly. With too few values the missing comma is reported; with
            // too many, the token after the last value is not ")". An array of arrays takes one
            // inner list for each outer index: ((1, 2), (3, 4)) for array[1..2, 1..2].
            for (int64_t i = type->lo; i <= type->hi; ++i) {
                v.a.push_back(constValue(routine, type->elem));
                if (i < type->hi) expectSym(",");
            }
            if (!isSym(")")) fail(at, "数组常量的元素个数不对");
            next();
            return v;
        }
        Token at = tok_;
        ExprP e = expression(routine);
        if (e->op != Op::Literal) fail(at, "常量的值必须是常量表达式");
        ExprP c = convertTo(std::move(e), type, at);
        return constFold(*c);
    }

    // Yields the value of a literal, or of one conversion applied to a literal, which is how
    // convertTo calls it. Other expressions must not be passed, because the first child is read
    // without a check.
    Value constFold(const Expr& e) {
        if (e.op == Op::Literal) return e.lit;
        // A conversion of a literal.
        const Value& v = e.kids[0]->lit;
        Value r;
        const TypeP& from = e.kids[0]->type;
        switch (e.type->kind) {
            case TK::Integer:
                // Keeps the low 32 bits as a signed number, so a literal that is too large wraps
                // around: 3000000000 for an Integer becomes -1294967296.
                r.i = int64_t(int32_t(v.i));
                break;
            case TK::Int64:
                r.i = v.i;
                break;
            case TK::Double:
                r.d = isInt(from) ? double(v.i) : v.d;
                break;
            case TK::String:
                r.s = from->kind == TK::Char ? std::string(1, char(v.i)) : v.s;
                break;
            case TK::Char:
                // The first byte exists because convertTo admits only literals of exactly one byte
                // here. The cast keeps the code between 0 and 255 for bytes above 127.
                r.i = from->kind == TK::String ? (unsigned char)v.s[0] : v.i;
                break;
            default:
                r = v;
        }
        return r;
    }

    void varDecl(Routine* routine) {
        std::vector<Token> names{expectIdent()};
        while (acceptSym(",")) names.push_back(expectIdent());
        expectSym(":");
        TypeP type = typeSpec(routine);
        if (isSym("=")) fail(tok_, "变量不能在声明时赋初值");
        expectSym(";");
        // Every name gets a slot of its own; only the type object is shared.
        for (const Token& name : names) {
            Symbol sym{Symbol::Kind::Var, type};
            sym.slot = newSlot(routine, type);
            sym.global = routine == nullptr;
            declare(routine, name, std::move(sym));
        }
    }

    // The alias refers to the same type object, so a variable of type T is interchangeable with
    // one that spells the type out. The name is added after its definition has been read, which
    // rules out a type that contains itself.
    void typeDecl(Routine* routine) {
        Token name = expectIdent();
        expectSym("=");
        TypeP type = typeSpec(routine);
        expectSym(";");
        declare(routine, name, Symbol{Symbol::Kind::Type, type});
    }

    TypeP typeSpec(Routine* routine) {
        Nest n(*this);
        if (acceptKw("array")) {
            Token at = tok_;
            if (!acceptSym("[")) fail(at, "只支持静态数组");
            std::vector<std::pair<int64_t, int64_t>> dims;
            do {
                int64_t lo = ordinalConst(routine);
                expectSym("..");
                int64_t hi = ordinalConst(routine);
                if (hi < lo) fail(at, "数组下标范围无效");
                dims.emplace_back(lo, hi);
            } while (acceptSym(","));
            expectSym("]");
            expectKw("of");
            TypeP elem = typeSpec(routine);
            // Works from the last dimension to the first, so that the leftmost one ends up
            // outside: array[1..2, 0..3] of Integer becomes array[1..2] of an array[0..3] of
            // Integer. This is the same type as the nested spelling, and sameType treats the two
            // as equal.
            for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
                auto t = std::make_shared<Type>();
                t->kind = TK::Array;
                t->lo = it->first;
                t->hi = it->second;
                t->elem = elem;
                elem = t;
            }
            if (elementCount(elem) > kMaxArrayElements) fail(at, "数组过大");
            return elem;
        }
        if (isSym("^")) fail(tok_, "不支持指针");
        Token name = expectIdent();
        static const std::map<std::string, TK> basic = {{"string", TK::String}, {"ansistring", TK::String}, {"char", TK::Char},
                                                        {"ansichar", TK::Char}, {"integer", TK::Integer},   {"longint", TK::Integer},
                                                        {"int64", TK::Int64},   {"double", TK::Double},     {"extended", TK::Double},
                                                        {"real", TK::Double},   {"single", TK::Double},     {"boolean", TK::Boolean}};
        // The built-in type names are tried first, so they win over an alias of the same name.
        // Every floating-point name maps to Double.
        if (auto it = basic.find(name.text); it != basic.end()) return basicType(it->second);
        if (const Symbol* s = lookup(name.text); s && s->kind == Symbol::Kind::Type) return s->type;
        fail(name, "不支持的类型 " + name.raw);
    }

    // Counts the basic elements of a nested array, cut off just above the limit. As neither factor
    // of the final product exceeds 1,000,000, it cannot overflow. For array[1..1000, 1..1001] it
    // returns 1,001,000, which typeSpec refuses.
    static int64_t elementCount(const TypeP& t) {
        if (t->kind != TK::Array) return 1;
        int64_t n = t->hi - t->lo + 1;
        int64_t inner = elementCount(t->elem);
        if (n > kMaxArrayElements || inner > kMaxArrayElements) return kMaxArrayElements + 1;
        return n * inner;
    }

    // Reads an array bound, which must fold to an ordinal literal. Bounds lie within plus or minus
    // 1,000,000,000, so hi - lo + 1 always fits in 64 bits when the elements are counted.
    int64_t ordinalConst(Routine* routine) {
        Token at = tok_;
        ExprP e = simpleExpression(routine);
        if (e->op != Op::Literal || !isOrdinal(e->type)) fail(at, "需要整数常量");
        if (e->lit.i < -kMaxArrayElements * 1000 || e->lit.i > kMaxArrayElements * 1000) fail(at, "数组下标超出范围");
        return e->lit.i;
    }

    // Handles a forward declaration as well as a full routine. The header is read into a new
    // Routine first; only then is it known whether the name is new or completes an earlier
    // forward. The name is registered before the body is parsed, so a routine can call itself.
    void routineDecl() {
        bool isFunction = isKw("function");
        next();
        Token name = expectIdent();
        auto r = std::make_unique<Routine>();
        r->name = name.raw;
        r->line = name.line;
        // Removes the names of the previous routine, so that the parameter and result types are
        // resolved against global declarations alone.
        locals_.clear();
        if (isFunction) r->frameTypes.push_back(nullptr);  // Result, typed below
        if (acceptSym("(")) {
            if (!isSym(")")) {
                do {
                    ParamMode mode = ParamMode::Value;
                    if (acceptKw("var")) mode = ParamMode::Var;
                    else if (acceptKw("const")) mode = ParamMode::Const;
                    else if (isKw("out")) fail(tok_, "不支持 out 参数");
                    std::vector<Token> names{expectIdent()};
                    while (acceptSym(",")) names.push_back(expectIdent());
                    expectSym(":");
                    // The second token tells "array of", an open array, from "array[", a static
                    // one; typeSpec would only report a missing bracket.
                    if (isKw("array") && ahead_.kind == T::Keyword && ahead_.text == "of") fail(tok_, "不支持开放数组参数");
                    TypeP type = typeSpec(nullptr);
                    for (const Token& n : names) r->params.push_back(Param{n.raw, type, mode});
                } while (acceptSym(";"));
            }
            expectSym(")");
        }
        if (isFunction) {
            expectSym(":");
            r->result = typeSpec(nullptr);
            r->frameTypes[0] = r->result;
        }
        expectSym(";");
        // Directives are plain identifiers to the lexer. After the header a valid routine
        // continues with a keyword or with "forward", so these words can only be calling
        // conventions or an external link.
        if (tok_.kind == T::Ident && (tok_.text == "external" || tok_.text == "stdcall" || tok_.text == "cdecl" ||
                                      tok_.text == "register" || tok_.text == "pascal" || tok_.text == "safecall"))
            fail(tok_, "不支持外部例程和调用约定");

        // A forward declaration, or the body of one declared before.
        int index;
        auto found = prog_->routineByName.find(name.text);
        if (found != prog_->routineByName.end()) {
            Routine& prev = *prog_->routines[size_t(found->second)];
            if (prev.defined) fail(name, "重复声明 " + name.raw);
            if (!sameSignature(prev, *r)) fail(name, "实现与声明不一致 " + name.raw);
            // The body takes over the index of its forward declaration. Calls store this index and
            // no pointer, so those compiled earlier reach the body once the entry is replaced.
            index = found->second;
        } else {
            if (globals_.count(name.text)) fail(name, "重复声明 " + name.raw);
            index = int(prog_->routines.size());
            // Reserves the place, so that the index is valid from here on; either the forward
            // branch or the line after it fills it before other code looks at the entry.
            prog_->routines.push_back(nullptr);
            prog_->routineByName[name.text] = index;
        }
        if (tok_.kind == T::Ident && tok_.text == "forward") {
            next();
            expectSym(";");
            // A repeated forward with the same signature changes nothing: the first entry stays.
            if (!prog_->routines[size_t(index)]) prog_->routines[size_t(index)] = std::move(r);
            return;
        }
        // Replaces the forward entry, if there was one, so the parameter names that count in the
        // body are those of this header.
        prog_->routines[size_t(index)] = std::move(r);
        Routine* routine = prog_->routines[size_t(index)].get();
        routine->frameTypes.resize(routine->result ? 1 : 0);
        if (routine->result) routine->frameTypes[0] = routine->result;
        locals_.clear();
        // Parameters take their slots in order, directly after the result, so this loop must run
        // before the local declarations claim theirs.
        for (const Param& p : routine->params) {
            Symbol sym{Symbol::Kind::Var, p.type};
            sym.slot = newSlot(routine, p.type);
            sym.readOnly = p.mode == ParamMode::Const;
            Token t;
            t.text = lower(p.name);
            t.raw = p.name;
            t.line = routine->line;
            declare(routine, t, std::move(sym));
        }
        // Result is an ordinary local name for slot 0, unless a parameter is already called that.
        // Since it is in the scope, a local variable named Result is refused as a duplicate.
        if (routine->result && !locals_.count("result")) {
            Symbol sym{Symbol::Kind::Var, routine->result};
            sym.slot = 0;
            locals_.emplace("result", std::move(sym));
        }
        declarations(routine);
        current_ = routine;
        routine->body = compound();
        current_ = nullptr;
        // Set only once the body has been read. Until then the routine counts as declared, and a
        // later header of the same name may still complete it; afterwards it is a duplicate.
        routine->defined = true;
        expectSym(";");
        locals_.clear();
    }

    // Parameter names are not compared, only count, passing mode and type, because calls compiled
    // against the forward declaration depend on just these. The header of the body must repeat all
    // parameters and the result type.
    static bool sameSignature(const Routine& a, const Routine& b) {
        if (a.params.size() != b.params.size()) return false;
        if (bool(a.result) != bool(b.result)) return false;
        if (a.result && !sameType(a.result, b.result)) return false;
        for (size_t i = 0; i < a.params.size(); ++i)
            if (a.params[i].mode != b.params[i].mode || !sameType(a.params[i].type, b.params[i].type)) return false;
        return true;
    }

    // Locals hide globals; null means that the name is neither, though it may still be a routine
    // or a built-in. The pointer stays valid while statements and expressions are parsed, since
    // these declare nothing, but not beyond locals_.clear().
    const Symbol* lookup(const std::string& name) const {
        if (auto it = locals_.find(name); it != locals_.end()) return &it->second;
        if (auto it = globals_.find(name); it != globals_.end()) return &it->second;
        return nullptr;
    }

    // ---- statements -------------------------------------------------------------------------------
    StmtP compound() {
        Nest n(*this);
        auto s = std::make_unique<Stmt>();
        s->kind = Stmt::Kind::Compound;
        s->line = tok_.line;
        expectKw("begin");
        statementList(s->body, "end");
        expectKw("end");
        return s;
    }

    // The semicolon separates statements, so the last one may go without. In "a; b; end" the loop
    // sees the end keyword after the second semicolon; in "a; b end" it sees it right after the
    // statement. The end keyword is left for the caller to consume.
    void statementList(std::vector<StmtP>& out, const char* endKw) {
        for (;;) {
            if (isKw(endKw)) return;
            out.push_back(statement());
            if (isKw(endKw)) return;
            expectSym(";");
        }
    }

    StmtP statement() {
        Nest n(*this);
        auto s = std::make_unique<Stmt>();
        s->line = tok_.line;
        if (isKw("begin")) return compound();
        if (acceptKw("if")) {
            s->kind = Stmt::Kind::If;
            s->expr = condition();
            expectKw("then");
            s->then = optionalStatement();
            // An inner if takes the else before the outer one can see it, so in "if a then if b
            // then x else y" the else belongs to b.
            if (acceptKw("else")) s->otherwise = optionalStatement();
            return s;
        }
        if (acceptKw("while")) {
            s->kind = Stmt::Kind::While;
            s->expr = condition();
            expectKw("do");
            // break and continue are accepted while this counter is above zero. It covers only the
            // body, and since routines cannot nest, it is zero at the start of each of them.
            ++loops_;
            s->then = optionalStatement();
            --loops_;
            return s;
        }
        if (acceptKw("repeat")) {
            s->kind = Stmt::Kind::Repeat;
            ++loops_;
            statementList(s->body, "until");
            --loops_;
            expectKw("until");
            s->expr = condition();
            return s;
        }
        if (acceptKw("for")) return forStatement(std::move(s));
        if (acceptKw("case")) return caseStatement(std::move(s));
        if (tok_.kind == T::Ident) {
            if (tok_.text == "break" || tok_.text == "continue") {
                // break and continue are not keywords, so a variable, constant or type of that
                // name takes precedence, and the statement is then read as an assignment or a
                // call. exit below works the same way.
                if (!lookup(tok_.text)) {
                    if (loops_ == 0) fail(tok_, tok_.raw + " 只能用在循环中");
                    s->kind = tok_.text == "break" ? Stmt::Kind::Break : Stmt::Kind::Continue;
                    next();
                    return s;
                }
            }
            if (tok_.text == "exit" && !lookup("exit")) {
                next();
                s->kind = Stmt::Kind::Exit;
                if (acceptSym("(")) {
                    if (!current_ || !current_->result) fail(tok_, "过程不能带值退出");
                    Token at = tok_;
                    // The value is converted to the result type as in an assignment and kept in
                    // `target`, which stays empty for a plain exit.
                    s->target = convertTo(expression(current_), current_->result, at);
                    expectSym(")");
                }
                return s;
            }
            return assignmentOrCall(std::move(s));
        }
        if (isSym(";") || isKw("end") || isKw("else") || isKw("until")) return s;  // empty statement
        fail(tok_, "语法错误");
    }

    // For places where a body may be missing, as in "if a then else b". The token is not consumed,
    // and the caller gets an empty statement, so the body pointer is never null.
    StmtP optionalStatement() {
        if (isSym(";") || isKw("end") || isKw("else") || isKw("until")) {
            auto s = std::make_unique<Stmt>();
            s->line = tok_.line;
            return s;
        }
        return statement();
    }

    // There is no implicit test for non-zero: "while n do" is refused for an integer n.
    ExprP condition() {
        Token at = tok_;
        ExprP e = expression(current_);
        if (e->type->kind != TK::Boolean) fail(at, "条件必须是 Boolean 类型");
        return e;
    }

    StmtP assignmentOrCall(StmtP s) {
        Token name = tok_;
        // Assignment to the function's own name sets its result.
        if (current_ && current_->result && ahead_.kind == T::Sym && ahead_.text == ":=" && lower(current_->name) == name.text &&
            !locals_.count(name.text)) {
            next();
            next();
            s->kind = Stmt::Kind::Assign;
            s->target = varExpr(0, false, current_->result, false, name.line);
            Token at = tok_;
            s->expr = convertTo(expression(current_), current_->result, at);
            return s;
        }
        const Symbol* sym = lookup(name.text);
        if (sym && sym->kind == Symbol::Kind::Var) {
            ExprP target = designator(current_);
            if (!isSym(":=")) fail(tok_, "缺少 :=");
            // The designator of an element has no readOnly of its own, so for an indexed target
            // the check goes down to the variable at its root.
            if (target->op == Op::Var && target->readOnly) fail(name, "不能给常量或 const 参数赋值");
            if (target->op == Op::Index && rootReadOnly(*target)) fail(name, "不能给常量或 const 参数赋值");
            next();
            Token at = tok_;
            s->kind = Stmt::Kind::Assign;
            s->expr = convertTo(expression(current_), target->type, at);
            s->target = std::move(target);
            return s;
        }
        ExprP call = primary(current_, true);
        // A function may be called as a statement and its result dropped. Whatever else primary
        // returns, such as a literal from Low(a), is not a statement.
        if (call->op != Op::CallUser && call->op != Op::CallBuiltin) fail(name, "语法错误");
        if (isSym(":=")) fail(tok_, "不能给 " + name.raw + " 赋值");
        s->kind = Stmt::Kind::Call;
        s->expr = std::move(call);
        return s;
    }

    static bool rootReadOnly(const Expr& e) {
        const Expr* p = &e;
        while (p->op == Op::Index) p = p->kids[0].get();
        return p->op == Op::Var && p->readOnly;
    }

    // The loop variable must be a simple ordinal variable that can be written; an element such as
    // a[i] does not fit, as ":=" must follow the name. Both bounds are converted to its type,
    // which turns 'a' and 'z' into character codes for a Char variable.
    StmtP forStatement(StmtP s) {
        s->kind = Stmt::Kind::For;
        Token name = expectIdent();
        const Symbol* sym = lookup(name.text);
        if (!sym) fail(name, "未声明的标识符 " + name.raw);
        if (sym->kind != Symbol::Kind::Var || !isOrdinal(sym->type) || sym->readOnly) fail(name, "循环变量必须是整数、字符或布尔变量");
        s->target = varExpr(sym->slot, sym->global, sym->type, false, name.line);
        expectSym(":=");
        Token at = tok_;
        s->expr = convertTo(expression(current_), sym->type, at);
        if (acceptKw("downto")) s->downto = true;
        else expectKw("to");
        at = tok_;
        s->expr2 = convertTo(expression(current_), sym->type, at);
        expectKw("do");
        ++loops_;
        s->then = optionalStatement();
        --loops_;
        return s;
    }

    // Each arm has one or more labels, all converted to the type of the selector while compiling.
    // A single label is stored as a range whose two ends are equal, so 3 becomes 3..3 and both
    // forms are handled alike.
    StmtP caseStatement(StmtP s) {
        s->kind = Stmt::Kind::Case;
        Token at = tok_;
        s->expr = expression(current_);
        const TypeP sel = s->expr->type;
        if (!isOrdinal(sel) && sel->kind != TK::String) fail(at, "case 的选择值必须是整数、字符、布尔或字符串");
        s->caseText = sel->kind == TK::String;
        expectKw("of");
        while (!isKw("else") && !isKw("otherwise") && !isKw("end")) {
            CaseArm arm;
            do {
                Token lt = tok_;
                CaseLabel label;
                label.from = caseConst(sel, lt);
                if (acceptSym("..")) {
                    Token ht = tok_;
                    label.to = caseConst(sel, ht);
                } else {
                    label.to = label.from;
                }
                arm.labels.push_back(std::move(label));
            } while (acceptSym(","));
            expectSym(":");
            arm.body = optionalStatement();
            s->arms.push_back(std::move(arm));
            // Only the last arm may go without a semicolon. After one, the loop condition looks
            // for else or end again, so a semicolon before else is fine here, unlike in an if.
            if (!acceptSym(";")) break;
        }
        if (acceptKw("else") || acceptKw("otherwise")) {
            auto elseBody = std::make_unique<Stmt>();
            elseBody->kind = Stmt::Kind::Compound;
            elseBody->line = tok_.line;
            // The else part is a list of statements up to the end of the case and needs no begin.
            statementList(elseBody->body, "end");
            s->otherwise = std::move(elseBody);
        }
        expectKw("end");
        return s;
    }

    // Labels take constant expressions such as Base + 1, where Base is an untyped constant. A
    // typed constant is a variable in the tree and is refused.
    Value caseConst(const TypeP& sel, const Token& at) {
        ExprP e = simpleExpression(current_);
        if (e->op != Op::Literal) fail(at, "case 的标号必须是常量");
        ExprP c = convertTo(std::move(e), sel, at);
        return constFold(*c);
    }

    // ---- expressions ------------------------------------------------------------------------------
    ExprP literal(Value v, TypeP type, int line) {
        auto e = std::make_unique<Expr>();
        e->op = Op::Literal;
        e->lit = std::move(v);
        e->type = std::move(type);
        e->line = line;
        return e;
    }

    ExprP varExpr(int slot, bool global, TypeP type, bool readOnly, int line) {
        auto e = std::make_unique<Expr>();
        e->op = Op::Var;
        e->slot = slot;
        e->global = global;
        e->type = std::move(type);
        e->readOnly = readOnly;
        e->line = line;
        return e;
    }

    // Makes an operator node with one or two operands and updates the height of the tree. The
    // operands must already have their final types, because nothing is converted here. Calls can
    // have more children, so userCall and builtinCall compute the height themselves.
    ExprP node(Op op, TypeP type, int line, ExprP a, ExprP b = nullptr) {
        auto e = std::make_unique<Expr>();
        e->op = op;
        e->type = std::move(type);
        e->line = line;
        e->depth = a->depth + 1;
        if (b) e->depth = std::max(e->depth, b->depth + 1);
        if (e->depth > kMaxExprDepth) lex_.fail(line, 1, "表达式过于复杂");
        e->kids.push_back(std::move(a));
        if (b) e->kids.push_back(std::move(b));
        return e;
    }

    // Converts an expression for an assignment to `to`, or refuses a type mismatch.
    ExprP convertTo(ExprP e, const TypeP& to, const Token& at) {
        const TypeP& from = e->type;
        if (sameType(from, to)) return e;
        bool ok = false;
        if (isInt(to) && isInt(from)) ok = true;
        else if (to->kind == TK::Double && isNum(from)) ok = true;
        else if (to->kind == TK::String && from->kind == TK::Char) ok = true;
        else if (to->kind == TK::Char && from->kind == TK::String && e->op == Op::Literal && e->lit.s.size() == 1) ok = true;
        if (!ok) fail(at, "类型不匹配：" + typeName(from) + " 不能用作 " + typeName(to));
        // A literal is converted at once and stays a literal, which keeps it usable in constants
        // and lets operators above it fold.
        if (e->op == Op::Literal) {
            Expr tmp;
            tmp.op = Op::Convert;
            tmp.type = to;
            tmp.kids.push_back(std::move(e));
            return literal(constFold(tmp), to, at.line);
        }
        return node(Op::Convert, to, at.line, std::move(e));
    }

    // The lowest level: comparisons, from left to right. As "and" belongs to term, it binds
    // tighter: "a > 0 and b > 0" with integers reads as (a > (0 and b)) > 0 and fails, since a
    // Boolean is compared with a number. The parentheses in "(a > 0) and (b > 0)" are needed.
    ExprP expression(Routine* r) {
        Nest n(*this);
        ExprP left = simpleExpression(r);
        static const std::map<std::string, Op> rel = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                      {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
        while (tok_.kind == T::Sym && rel.count(tok_.text)) {
            Token opTok = tok_;
            Op op = rel.at(tok_.text);
            next();
            ExprP right = simpleExpression(r);
            left = comparison(op, std::move(left), std::move(right), opTok);
        }
        if (isKw("in")) fail(tok_, "不支持集合");
        return left;
    }

    ExprP comparison(Op op, ExprP a, ExprP b, const Token& at) {
        bool text = false;
        if (isNum(a->type) && isNum(b->type)) {
            // Integers of either size are compared as Int64, so an Integer and an Int64 need no
            // special case later.
            TypeP common = (a->type->kind == TK::Double || b->type->kind == TK::Double) ? basicType(TK::Double) : basicType(TK::Int64);
            a = convertTo(std::move(a), common, at);
            b = convertTo(std::move(b), common, at);
        } else if (isText(a->type) && isText(b->type)) {
            text = true;
            // A Char against a string is widened to a string of one byte. This covers the common c
            // = 'A', because a quoted literal has the type string at first.
            if (a->type->kind != b->type->kind) {
                a = convertTo(std::move(a), basicType(TK::String), at);
                b = convertTo(std::move(b), basicType(TK::String), at);
            } else if (a->type->kind == TK::Char) {
                text = false;  // chars compare as their codes
            }
        } else if (a->type->kind == TK::Boolean && b->type->kind == TK::Boolean) {
        } else {
            fail(at, "类型不匹配：" + typeName(a->type) + " 与 " + typeName(b->type) + " 不能比较");
        }
        ExprP e = node(op, basicType(TK::Boolean), at.line, std::move(a), std::move(b));
        // Must be set before folding, which reads it to choose between the text and the numeric
        // comparison.
        e->compareText = text;
        return foldIfConstant(std::move(e));
    }

    ExprP simpleExpression(Routine* r) {
        Nest n(*this);
        ExprP left;
        // The sign covers the whole first term, not just its first factor: -a * b is -(a * b), and
        // -7 mod 3 is -(7 mod 3). The terms that follow are not affected.
        if (isSym("-") || isSym("+")) {
            Token opTok = tok_;
            bool neg = isSym("-");
            next();
            ExprP t = term(r);
            if (!isNum(t->type)) fail(opTok, "正负号只能用于数值");
            // Copied first, because t is moved away in the same call that needs its type, and the
            // order in which arguments are evaluated is not fixed.
            TypeP tt = t->type;
            left = neg ? foldIfConstant(node(Op::Neg, tt, opTok.line, std::move(t))) : std::move(t);
        } else {
            left = term(r);
        }
        for (;;) {
            Token opTok = tok_;
            if (isSym("+") || isSym("-")) {
                bool plus = isSym("+");
                next();
                ExprP right = term(r);
                // Plus joins texts only if both sides are text; two Chars give a string. A text
                // and a number go on to arithmetic, which refuses them, so a script has to call
                // IntToStr.
                if (plus && isText(left->type) && isText(right->type)) {
                    left = convertTo(std::move(left), basicType(TK::String), opTok);
                    right = convertTo(std::move(right), basicType(TK::String), opTok);
                    left = foldIfConstant(node(Op::Concat, basicType(TK::String), opTok.line, std::move(left), std::move(right)));
                } else {
                    left = arithmetic(plus ? Op::Add : Op::Sub, std::move(left), std::move(right), opTok);
                }
            } else if (isKw("or") || isKw("xor")) {
                bool isOr = isKw("or");
                next();
                ExprP right = term(r);
                left = logical(isOr ? Op::Or : Op::Xor, std::move(left), std::move(right), opTok);
            } else {
                return left;
            }
        }
    }

    ExprP term(Routine* r) {
        Nest n(*this);
        ExprP left = factor(r);
        for (;;) {
            Token opTok = tok_;
            if (isSym("*")) {
                next();
                left = arithmetic(Op::Mul, std::move(left), factor(r), opTok);
            } else if (isSym("/")) {
                next();
                ExprP right = factor(r);
                if (!isNum(left->type) || !isNum(right->type)) fail(opTok, "/ 只能用于数值");
                // "/" always works in Double: 7 / 2 is 3.5, and even 6 / 2 cannot be assigned to
                // an Integer. div is the operator for integers.
                left = convertTo(std::move(left), basicType(TK::Double), opTok);
                right = convertTo(std::move(right), basicType(TK::Double), opTok);
                left = foldIfConstant(node(Op::FDiv, basicType(TK::Double), opTok.line, std::move(left), std::move(right)));
            } else if (isKw("div") || isKw("mod") || isKw("shl") || isKw("shr")) {
                Op op = isKw("div") ? Op::IDiv : isKw("mod") ? Op::Mod : isKw("shl") ? Op::Shl : Op::Shr;
                next();
                ExprP right = factor(r);
                if (!isInt(left->type) || !isInt(right->type)) fail(opTok, opTok.raw + " 只能用于整数");
                TypeP t = intResult(left->type, right->type);
                left = foldIfConstant(node(op, t, opTok.line, std::move(left), std::move(right)));
            } else if (isKw("and")) {
                next();
                left = logical(Op::And, std::move(left), factor(r), opTok);
            } else {
                return left;
            }
        }
    }

    static TypeP intResult(const TypeP& a, const TypeP& b) {
        return (a->kind == TK::Int64 || b->kind == TK::Int64) ? basicType(TK::Int64) : basicType(TK::Integer);
    }

    // Both operands are brought to the result type before the operation. Two Integers stay Integer
    // even when the target is an Int64, so 100000 * 100000 folds to 1410065408, the low 32 bits of
    // 10,000,000,000.
    ExprP arithmetic(Op op, ExprP a, ExprP b, const Token& at) {
        if (!isNum(a->type) || !isNum(b->type)) fail(at, "类型不匹配：" + typeName(a->type) + " 与 " + typeName(b->type) + " 不能运算");
        TypeP t = (a->type->kind == TK::Double || b->type->kind == TK::Double) ? basicType(TK::Double) : intResult(a->type, b->type);
        a = convertTo(std::move(a), t, at);
        b = convertTo(std::move(b), t, at);
        return foldIfConstant(node(op, t, at.line, std::move(a), std::move(b)));
    }

    ExprP logical(Op op, ExprP a, ExprP b, const Token& at) {
        if (a->type->kind == TK::Boolean && b->type->kind == TK::Boolean) {
            // On Booleans, and and or become separate operators with their own nodes; on integers
            // the same words work on the bits. A Boolean mixed with an integer is refused.
            Op o = op == Op::And ? Op::AndThen : op == Op::Or ? Op::OrElse : Op::Xor;
            return foldIfConstant(node(o, basicType(TK::Boolean), at.line, std::move(a), std::move(b)));
        }
        if (isInt(a->type) && isInt(b->type)) {
            TypeP t = intResult(a->type, b->type);
            a = convertTo(std::move(a), t, at);
            b = convertTo(std::move(b), t, at);
            return foldIfConstant(node(op, t, at.line, std::move(a), std::move(b)));
        }
        fail(at, "类型不匹配：" + typeName(a->type) + " 与 " + typeName(b->type) + " 不能做逻辑运算");
    }

    // Folds operators over literals, so that constants and case labels can use them.
    ExprP foldIfConstant(ExprP e) {
        for (auto& k : e->kids)
            if (k->op != Op::Literal) return e;
        Value v;
        const auto& k = e->kids;
        // Integer results keep 32 bits like the type they have; Int64 results pass unchanged.
        auto wrap = [&](int64_t x) { return e->type->kind == TK::Integer ? int64_t(int32_t(x)) : x; };
        switch (e->op) {
            case Op::Neg:
                if (e->type->kind == TK::Double) v.d = -k[0]->lit.d;
                else v.i = wrap(int64_t(0ULL - uint64_t(k[0]->lit.i)));
                break;
            case Op::Not:
                v.i = !k[0]->lit.i;
                break;
            case Op::BitNot:
                v.i = wrap(~k[0]->lit.i);
                break;
            case Op::Add:
            case Op::Sub:
            case Op::Mul:
                if (e->type->kind == TK::Double) {
                    double a = k[0]->lit.d, b = k[1]->lit.d;
                    v.d = e->op == Op::Add ? a + b : e->op == Op::Sub ? a - b : a * b;
                } else {
                    // Computed on unsigned numbers, where overflow wraps; on signed ones it would
                    // be undefined behaviour in C++. Negation does the same with 0 - x.
                    uint64_t a = uint64_t(k[0]->lit.i), b = uint64_t(k[1]->lit.i);
                    v.i = wrap(int64_t(e->op == Op::Add ? a + b : e->op == Op::Sub ? a - b : a * b));
                }
                break;
            case Op::Concat:
                v.s = k[0]->lit.s + k[1]->lit.s;
                break;
            case Op::Eq:
            case Op::Ne:
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge: {
                int c;
                // Strings compare byte by byte, and a string that is the beginning of a longer one
                // is the smaller. All branches leave a negative, zero or positive c, so the six
                // operators share one step.
                if (e->compareText) c = k[0]->lit.s.compare(k[1]->lit.s);
                else if (e->kids[0]->type->kind == TK::Double) c = (k[0]->lit.d > k[1]->lit.d) - (k[0]->lit.d < k[1]->lit.d);
                else c = (k[0]->lit.i > k[1]->lit.i) - (k[0]->lit.i < k[1]->lit.i);
                v.i = e->op == Op::Eq   ? c == 0
                      : e->op == Op::Ne ? c != 0
                      : e->op == Op::Lt ? c < 0
                      : e->op == Op::Gt ? c > 0
                      : e->op == Op::Le ? c <= 0
                                        : c >= 0;
                break;
            }
            case Op::AndThen:
                v.i = k[0]->lit.i && k[1]->lit.i;
                break;
            case Op::OrElse:
                v.i = k[0]->lit.i || k[1]->lit.i;
                break;
            case Op::And:
                // The bit operators need no wrap: Integer operands are already sign-extended to 64
                // bits, and and, or and xor keep them so.
                v.i = k[0]->lit.i & k[1]->lit.i;
                break;
            case Op::Or:
                v.i = k[0]->lit.i | k[1]->lit.i;
                break;
            case Op::Xor:
                v.i = e->type->kind == TK::Boolean ? (k[0]->lit.i != k[1]->lit.i) : (k[0]->lit.i ^ k[1]->lit.i);
                break;
            default:
                return e;  // division, shifts: left to run time (division by zero)
        }
        return literal(std::move(v), e->type, e->line);
    }

    ExprP factor(Routine* r) {
        Nest n(*this);
        Token at = tok_;
        if (acceptKw("not")) {
            // not takes just the next factor: "not a = b" means (not a) = b. On an integer it
            // inverts the bits, so not 0 is -1.
            ExprP e = factor(r);
            TypeP et = e->type;
            if (et->kind == TK::Boolean) return foldIfConstant(node(Op::Not, et, at.line, std::move(e)));
            if (isInt(et)) return foldIfConstant(node(Op::BitNot, et, at.line, std::move(e)));
            fail(at, "not 只能用于布尔值或整数");
        }
        if (acceptSym("(")) {
            ExprP e = expression(r);
            expectSym(")");
            return e;
        }
        if (tok_.kind == T::Int) {
            next();
            // The type follows from the size of the value: 2147483647 is an Integer, 2147483648 an
            // Int64. The sign comes later, so -2147483648 is an Int64 as well; assigned to an
            // Integer it keeps its value.
            TypeP t = (at.ival >= INT32_MIN && at.ival <= INT32_MAX) ? basicType(TK::Integer) : basicType(TK::Int64);
            Value v;
            v.i = at.ival;
            return literal(std::move(v), t, at.line);
        }
        if (tok_.kind == T::Float) {
            next();
            Value v;
            v.d = at.fval;
            return literal(std::move(v), basicType(TK::Double), at.line);
        }
        if (tok_.kind == T::Str) {
            next();
            Value v;
            v.s = at.text;
            // A literal has the type string even at one byte; convertTo makes it a Char where one
            // is wanted.
            return literal(std::move(v), basicType(TK::String), at.line);
        }
        if (isSym("@") || isSym("^")) fail(at, "不支持指针");
        if (isSym("[")) fail(at, "不支持集合");
        return primary(r, false);
    }

    // A name: constant, variable with indexes, or a call.
    ExprP primary(Routine* r, bool asStatement) {
        Token name = tok_;
        if (name.kind != T::Ident) fail(name, "语法错误");
        // true and false are ordinary names with a default meaning, which a declaration of the
        // script can replace.
        if (name.text == "true" || name.text == "false") {
            if (!lookup(name.text)) {
                next();
                Value v;
                v.i = name.text == "true";
                return literal(std::move(v), basicType(TK::Boolean), name.line);
            }
        }
        const Symbol* sym = lookup(name.text);
        if (sym) {
            if (sym->kind == Symbol::Kind::Const) {
                next();
                return literal(sym->value, sym->type, name.line);
            }
            if (sym->kind == Symbol::Kind::Var) return designator(r);
            fail(name, name.raw + " 是类型，不能用在这里");
        }
        if (auto it = prog_->routineByName.find(name.text); it != prog_->routineByName.end()) {
            next();
            return userCall(r, it->second, name, asStatement);
        }
        if (auto it = builtins().find(name.text); it != builtins().end()) {
            next();
            return builtinCall(r, it->second, name, asStatement);
        }
        fail(name, "未声明的标识符 " + name.raw);
    }

    // Reads a variable and its indexes. The caller must have found the name to be a Var, since the
    // symbol is used here without a check. Each index wraps the tree in another node, so m[1, 2]
    // and m[1][2] give the same result, and one more index into an array of strings selects a
    // character.
    ExprP designator(Routine* r) {
        Token name = expectIdent();
        const Symbol* sym = lookup(name.text);
        ExprP e = varExpr(sym->slot, sym->global, sym->type, sym->readOnly, name.line);
        while (isSym("[") || isSym(".") || isSym("^")) {
            if (!isSym("[")) fail(tok_, "不支持记录、对象或指针");
            Token at = tok_;
            next();
            do {
                Token it = tok_;
                ExprP index = expression(r);
                if (e->type->kind == TK::Array) {
                    if (!isOrdinal(index->type)) fail(it, "数组下标必须是整数");
                    TypeP elem = e->type->elem;
                    index = isInt(index->type) ? convertTo(std::move(index), basicType(TK::Int64), it) : std::move(index);
                    e = node(Op::Index, elem, at.line, std::move(e), std::move(index));
                } else if (e->type->kind == TK::String) {
                    if (!isInt(index->type)) fail(it, "字符串下标必须是整数");
                    index = convertTo(std::move(index), basicType(TK::Int64), it);
                    e = node(Op::Index, basicType(TK::Char), at.line, std::move(e), std::move(index));
                    // Marks a character inside a string. It has no slot of its own; an assignment
                    // to it is accepted, but isLValue rejects it for var parameters.
                    e->textIndex = true;
                } else {
                    fail(at, "这个值不能加下标");
                }
            } while (acceptSym(","));
            expectSym("]");
        }
        return e;
    }

    // The parentheses are optional, so "Foo" and "Foo()" both give an empty list. The first token
    // of each argument is kept, so that a type error points at the argument and not at the name of
    // the routine.
    std::vector<std::pair<ExprP, Token>> arguments(Routine* r) {
        std::vector<std::pair<ExprP, Token>> args;
        if (acceptSym("(")) {
            if (!isSym(")")) {
                do {
                    Token at = tok_;
                    args.emplace_back(expression(r), at);
                } while (acceptSym(","));
            }
            expectSym(")");
        }
        return args;
    }

    // Tells whether an expression can be passed by reference: a variable, or an element of an
    // array at any depth whose root variable can be written. Characters of a string are excluded,
    // and so is whatever has to be computed.
    static bool isLValue(const Expr& e) {
        if (e.op == Op::Var) return !e.readOnly;
        if (e.op == Op::Index && !e.textIndex) return isLValue(*e.kids[0]);
        return false;
    }

    ExprP userCall(Routine* r, int index, const Token& name, bool asStatement) {
        auto args = arguments(r);
        // The routine may still be a forward declaration: its signature is known.
        const Routine& target = *prog_->routines[size_t(index)];
        if (args.size() != target.params.size()) fail(name, target.name + " 需要 " + std::to_string(target.params.size()) + " 个参数");
        if (!target.result && !asStatement) fail(name, target.name + " 是过程，没有返回值");
        auto e = std::make_unique<Expr>();
        e->op = Op::CallUser;
        e->routine = index;
        e->type = target.result ? target.result : basicType(TK::Void);
        e->line = name.line;
        for (size_t i = 0; i < args.size(); ++i) {
            const Param& p = target.params[i];
            ExprP a = std::move(args[i].first);
            if (p.mode == ParamMode::Var) {
                // The types must be identical, because the routine writes back into the caller's
                // variable and a conversion would only produce a temporary: an Integer variable
                // does not fit a var parameter of type Int64.
                if (!isLValue(*a) || !sameType(a->type, p.type)) fail(args[i].second, "var 参数 " + p.name + " 需要同类型的变量");
            } else {
                a = convertTo(std::move(a), p.type, args[i].second);
            }
            e->depth = std::max(e->depth, a->depth + 1);
            e->kids.push_back(std::move(a));
        }
        if (e->depth > kMaxExprDepth) fail(name, "表达式过于复杂");
        return e;
    }

    // Checks one built-in call, converts its arguments in place and sets the type of the result.
    // The count is tested first, so the code below can use the arguments up to minArgs without
    // further tests. A result type that stays Void marks a procedure, which is refused inside an
    // expression.
    ExprP builtinCall(Routine* r, const BuiltinInfo& info, const Token& name, bool asStatement) {
        auto args = arguments(r);
        if (int(args.size()) < info.minArgs || int(args.size()) > info.maxArgs) fail(name, name.raw + " 的参数个数不对");
        auto e = std::make_unique<Expr>();
        e->op = Op::CallBuiltin;
        e->builtin = info.id;
        e->line = name.line;
        auto str = [&](size_t i) { args[i].first = convertTo(std::move(args[i].first), basicType(TK::String), args[i].second); };
        auto i64 = [&](size_t i) {
            if (!isInt(args[i].first->type)) fail(args[i].second, name.raw + " 的参数必须是整数");
            args[i].first = convertTo(std::move(args[i].first), basicType(TK::Int64), args[i].second);
        };
        auto num = [&](size_t i) { args[i].first = convertTo(std::move(args[i].first), basicType(TK::Double), args[i].second); };
        // For built-ins that change their argument: it must be writable and is never converted,
        // and `ok` carries the caller's test of its type.
        auto varOf = [&](size_t i, bool ok) {
            if (!isLValue(*args[i].first) || !ok) fail(args[i].second, name.raw + " 的参数必须是合适类型的变量");
        };
        TypeP t = basicType(TK::Void);
        switch (info.id) {
            case Builtin::Pos:
                str(0);
                str(1);
                t = basicType(TK::Integer);
                break;
            case Builtin::Copy:
                str(0);
                i64(1);
                i64(2);
                t = basicType(TK::String);
                break;
            case Builtin::Length:
                // An array is left as it is; everything else must convert to a string.
                if (args[0].first->type->kind == TK::Array) {
                } else str(0);
                t = basicType(TK::Integer);
                break;
            case Builtin::Trim:
            case Builtin::TrimLeft:
            case Builtin::TrimRight:
            case Builtin::UpperCase:
            case Builtin::LowerCase:
                str(0);
                t = basicType(TK::String);
                break;
            case Builtin::Delete:
                varOf(0, args[0].first->type->kind == TK::String);
                i64(1);
                i64(2);
                break;
            case Builtin::Insert:
                str(0);
                varOf(1, args[1].first->type->kind == TK::String);
                i64(2);
                break;
            case Builtin::IntToStr:
                i64(0);
                t = basicType(TK::String);
                break;
            case Builtin::StrToInt:
                str(0);
                t = basicType(TK::Integer);
                break;
            case Builtin::StrToIntDef:
                str(0);
                i64(1);
                t = basicType(TK::Integer);
                break;
            case Builtin::FloatToStr:
                num(0);
                t = basicType(TK::String);
                break;
            case Builtin::StrToFloat:
                str(0);
                t = basicType(TK::Double);
                break;
            case Builtin::Low:
            case Builtin::High: {
                const TypeP& at = args[0].first->type;
                if (at->kind == TK::Array) {
                    Value v;
                    v.i = info.id == Builtin::Low ? at->lo : at->hi;
                    // Array bounds are part of the type, so the call becomes a literal and its
                    // argument is dropped without being evaluated. High(a) can therefore be used
                    // as a constant. For a string only Low is fixed; High has to stay a call.
                    return literal(std::move(v), basicType(TK::Int64), name.line);
                }
                if (at->kind != TK::String) fail(args[0].second, name.raw + " 的参数必须是数组或字符串");
                if (info.id == Builtin::Low) {
                    Value v;
                    v.i = 1;
                    return literal(std::move(v), basicType(TK::Integer), name.line);
                }
                t = basicType(TK::Integer);
                break;
            }
            case Builtin::Ord:
                if (!isOrdinal(args[0].first->type)) {
                    // Ord('A') gets a string literal, which is not ordinal; a literal of one byte
                    // is turned into a Char first, and a longer one is refused.
                    if (!(args[0].first->op == Op::Literal && args[0].first->lit.s.size() == 1 && args[0].first->type->kind == TK::String))
                        fail(args[0].second, "Ord 的参数必须是有序类型");
                    args[0].first = convertTo(std::move(args[0].first), basicType(TK::Char), args[0].second);
                }
                t = args[0].first->type->kind == TK::Int64 ? basicType(TK::Int64) : basicType(TK::Integer);
                break;
            case Builtin::Chr:
                i64(0);
                t = basicType(TK::Char);
                break;
            case Builtin::Inc:
            case Builtin::Dec:
                // Works on integers and on Char, but not on Boolean or Double. The step is
                // optional and may be any integer.
                varOf(0, isOrdinal(args[0].first->type) && args[0].first->type->kind != TK::Boolean);
                if (args.size() > 1) i64(1);
                break;
            case Builtin::Abs:
                if (!isNum(args[0].first->type)) fail(args[0].second, "Abs 的参数必须是数值");
                // Abs keeps the type of its argument, so an integer does not turn into a Double.
                t = args[0].first->type;
                break;
            case Builtin::Round:
            case Builtin::Trunc:
                num(0);
                t = basicType(TK::Int64);
                break;
            case Builtin::ShowMessage:
                str(0);
                break;
        }
        if (t->kind == TK::Void && !asStatement) fail(name, name.raw + " 是过程，没有返回值");
        e->type = t;
        // The arguments are moved into the node last, because the checks above still read them.
        for (auto& a : args) {
            e->depth = std::max(e->depth, a.first->depth + 1);
            e->kids.push_back(std::move(a.first));
        }
        if (e->depth > kMaxExprDepth) fail(name, "表达式过于复杂");
        return e;
    }

    Lexer lex_;
    Limits limits_;
    Token tok_, ahead_;
    std::unique_ptr<ProgramData> prog_;
    // globals_ grows through the whole source; locals_ holds the names of the routine being
    // compiled and is cleared between routines.
    std::map<std::string, Symbol> globals_, locals_;
    // The routine whose body is being parsed, null outside of bodies. It decides what exit and an
    // assignment to the function's own name may do.
    Routine* current_ = nullptr;
    int nesting_ = 0;
    int loops_ = 0;
};

}  // namespace

// The source has to live only as long as this call: the lexer refers to it, but the finished
// program holds its own copies. A CompileError passes straight through to the caller, and the
// partly built program is freed on the way.
std::unique_ptr<ProgramData> compileProgram(const std::string& source, const Limits& limits) {
    Parser p(source, limits);
    return p.run();
}

}  // namespace veltrane::script::detail
