/*
 * Turns the text of a service description into a checked Description, or throws a DescriptionError
 * carrying the position of the first problem found. The work runs in three passes: Lexer cuts the
 * text into located tokens, Parser builds the Description by recursive descent, and Checker
 * compares and resolves names once the whole text is read, because a type may be used before it is
 * declared. Checker also edits the Description, replacing type names with their declared spelling
 * and filling in registration orders. The parser keeps the positions of 'register' lists outside
 * the Description, so it has to stay alive until checking is done.
 */
#include "idl.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace servicegen {

// The message is passed on unchanged and without its position, so a handler that wants file, line
// and column has to take them from the stored location.
DescriptionError::DescriptionError(const Location& where, const std::string& what) : std::runtime_error(what), where_(where) {}

namespace {

// --- names -------------------------------------------------------------------------------------

std::string upper(const std::string& s) {
    // Folds ASCII letters by hand, independent of the locale: 'a' (97) becomes 'A' (65). Other
    // bytes pass through untouched. The result serves as the key in the checker's maps, where
    // names differing in case must collide.
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Tells whether two names are the same to the description language, so 'orderList' and 'OrderList'
// match. The find functions and the duplicate checks rest on this rule.
bool sameText(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// Words that a declared name may not take, because they would clash in the generated C++. The
// lookup is exact in case, as C++ is: 'clear' is refused while 'Clear' passes.
const std::set<std::string>& cppKeywords() {
    static const std::set<std::string> words{
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char", "char8_t",
        "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit", "const_cast", "continue",
        "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit",
        "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
        "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
        "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
        "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
        "volatile", "wchar_t", "while", "xor", "xor_eq",
        // names the generated code uses beside the declared ones
        "std", "remoting", "services", "server", "veltrane", "catalogue", "testglue", "QByteArray", "QString", "QUuid", "AppServer",
        // members of the proxy, structure, array, call and sink classes
        "IID", "create", "message", "channel", "serviceName", "dispatch", "sharedMessage", "sharedChannel", "method", "readRequest",
        "writeRequest", "readReply", "writeReply", "kSlot", "kService", "kMethod", "kLibrary", "kServiceName", "kSinkName", "sinkName",
        "invoke", "staticClassInfo", "fields", "classInfo", "className", "assign", "clone", "equals", "declaredFieldNames",
        "wireFieldNames", "writeFields", "readFields", "count", "capacity", "resize", "clear", "GetItems", "SetItems", "Add", "deleteItem",
        "writeItems", "readItems", "minItemWireSize", "grownCapacity"};
    return words;
}

// Built-in type names with their kinds. The lookup is exact in case, so 'Integer' is found here,
// while 'integer' is taken for the name of a structure or array and has to be resolved as one.
const std::map<std::string, Kind>& scalarTypes() {
    static const std::map<std::string, Kind> types{
        {"String", Kind::String},   {"WideString", Kind::WideString}, {"Integer", Kind::Integer},
        {"Int64", Kind::Int64},     {"Double", Kind::Double},         {"DateTime", Kind::DateTime},
        {"Boolean", Kind::Boolean}, {"Variant", Kind::Variant},       {"Binary", Kind::Binary}};
    return types;
}

// --- tokens ------------------------------------------------------------------------------------

enum class Tok { Ident, Text, Punct, End };

// A piece of the input with the position of its first character. Quoted text is stored without its
// quotes, and an End token has empty text.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    Location where;
};

// Splits the description into tokens while counting lines and columns. The text is held by
// reference and must outlive the lexer; the file name is copied.
class Lexer {
public:
    Lexer(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    // The returned list ends with one End token, even for empty input. The parser depends on it,
    // since it looks at the current token without checking the index.
    std::vector<Token> tokens() {
        std::vector<Token> out;
        for (;;) {
            skipBlanks();
            Token t;
            // Taken after the blanks are skipped, so the position is that of the token itself and
            // not of the space or comment before it.
            t.where = here();
            if (pos_ >= text_.size()) {
                t.kind = Tok::End;
                out.push_back(t);
                return out;
            }
            char c = text_[pos_];
            // The cast matters: the character functions are undefined for negative values, which a
            // plain char can hold for bytes above 127. Digits may follow the first character but
            // not open a token, so '2nd' is refused at the '2'.
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                t.kind = Tok::Ident;
                while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    t.text += advance();
            } else if (c == '"') {
                t.kind = Tok::Text;
                advance();
                for (;;) {
                    // Text has to close on its own line, and the error points at the opening
                    // quote. There are no escapes: a backslash is an ordinary character, and '#'
                    // inside quotes does not begin a comment.
                    if (pos_ >= text_.size() || text_[pos_] == '\n')
                        throw DescriptionError(t.where, "unterminated text: a closing '\"' is missing");
                    char d = advance();
                    if (d == '"') break;
                    t.text += d;
                }
            } else if (std::string("{}(),;:").find(c) != std::string::npos) {
                t.kind = Tok::Punct;
                t.text = std::string(1, advance());
            } else {
                // Bytes that cannot be printed are reported by their decimal value, so a stray
                // control character with code 1 reads as 'byte 1'.
                std::string shown = std::isprint(static_cast<unsigned char>(c)) ? std::string("'") + c + "'"
                                                                                : "byte " + std::to_string(static_cast<unsigned char>(c));
                throw DescriptionError(t.where, "unexpected character " + shown);
            }
            out.push_back(t);
        }
    }

private:
    Location here() const { return Location{file_, line_, column_}; }
    // Every character has to be consumed through here, or the line and column of later tokens
    // drift. Columns count bytes from 1, and a tab counts as one.
    char advance() {
        char c = text_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return c;
    }
    void skipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // A '#' comment stops before its newline, which the next round of the loop consumes as
            // a blank.
            if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') advance();
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance();
            } else {
                return;
            }
        }
    }

    const std::string& text_;
    std::string file_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};

// --- parser ------------------------------------------------------------------------------------

std::string describe(const Token& t) {
    // Words a token for the 'found ...' half of an error message. The return after the switch is
    // there for a kind outside the listed cases.
    switch (t.kind) {
        case Tok::End:
            return "the end of the file";
        case Tok::Text:
            return "the text \"" + t.text + "\"";
        case Tok::Punct:
            return "'" + t.text + "'";
        case Tok::Ident:
            return "'" + t.text + "'";
    }
    return "?";
}

// Recursive-descent parser that decides on the current token alone. It checks grammar and the form
// of names; most rules that compare declarations with each other are left to Checker.
class Parser {
public:
    // The list must end with an End token, as Lexer::tokens delivers it; without one, peek() would
    // read past the vector.
    Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // Reads libraries and provider parts in whatever order they come. Call it once per parser,
    // since the result is moved out at the end.
    Description parse() {
        while (!atEnd()) {
            if (isWord("library")) {
                parseLibrary();
            } else if (isWord("provider")) {
                // The keyword is consumed before the choice because the token after it decides:
                // '{' opens the provider requests, while 'services' introduces a bare list of
                // service names. The block may appear once, the list repeatedly.
                Token kw = next();
                if (isPunct("{")) {
                    if (providerSeen_) throw DescriptionError(kw.where, "the provider requests are declared a second time");
                    providerSeen_ = true;
                    providerWhere_ = kw.where;
                    parseProviderBlock();
                } else if (isWord("services")) {
                    next();
                    parseProviderOnly();
                } else {
                    fail("'{' or 'services' after 'provider'");
                }
            } else {
                fail("'library' or 'provider'");
            }
        }
        // The loop has stopped at the End token, so both of these errors point at the end of the
        // file.
        if (!providerSeen_) throw DescriptionError(peek().where, "the provider requests ('provider { ... }') are missing");
        if (d_.libraries.empty()) throw DescriptionError(peek().where, "the description declares no library");
        // The explicit move is needed because a member is not moved out implicitly. The register
        // positions stay behind in the parser for Checker.
        return std::move(d_);
    }

    const Location& providerWhere() const { return providerWhere_; }

private:
    const Token& peek() const { return tokens_[pos_]; }
    bool atEnd() const { return peek().kind == Tok::End; }
    // Returns a copy of the current token and steps forward, but never past End. Repeated calls at
    // the end of the input are therefore harmless, and peek() stays in range.
    Token next() {
        Token t = tokens_[pos_];
        if (t.kind != Tok::End) ++pos_;
        return t;
    }
    // Words of the description language arrive as plain identifiers and gain meaning from where
    // they stand. A field may thus be called 'library', as that word is not in the reserved set.
    bool isWord(const char* w) const { return peek().kind == Tok::Ident && peek().text == w; }
    bool isPunct(const char* p) const { return peek().kind == Tok::Punct && peek().text == p; }
    // Never returns, so callers need no else path after it. It reports the current token, which
    // means it must be called before that token is consumed.
    [[noreturn]] void fail(const std::string& expected) const {
        throw DescriptionError(peek().where, "expected " + expected + ", found " + describe(peek()));
    }
    void expectPunct(const char* p, const std::string& context) {
        if (!isPunct(p)) fail(std::string("'") + p + "' " + context);
        next();
    }
    void expectWord(const char* w, const std::string& context) {
        if (!isWord(w)) fail(std::string("'") + w + "' " + context);
        next();
    }
    // Used for declared names and for type names alike, so both obey the same restrictions. The
    // error text takes its wording from the caller.
    Token name(const std::string& what) {
        if (peek().kind != Tok::Ident) fail(what);
        Token t = next();
        checkIdentifier(t, what);
        return t;
    }
    static void checkIdentifier(const Token& t, const std::string& what) {
        if (cppKeywords().count(t.text))
            throw DescriptionError(t.where,
                                   "'" + t.text + "' cannot be used as " + what + ": it is a C++ keyword or a name of the generated code");
        // back() needs a non-empty string, which holds because an identifier token has at least
        // one character.
        if (t.text.back() == '_')
            throw DescriptionError(t.where,
                                   "'" + t.text + "' cannot be used as " + what + ": names ending in '_' are kept for the generated code");
    }

    // A name outside the built-in table gets Kind::Structure as a placeholder, even if it later
    // proves to be an array or unknown. Checker::resolve settles it, so the kind must not be
    // relied on before then.
    Type parseType() {
        Token t = name("a type name");
        Type type;
        type.name = t.text;
        type.where = t.where;
        auto it = scalarTypes().find(t.text);
        // Structures and arrays are resolved once the whole file is read.
        type.kind = it != scalarTypes().end() ? it->second : Kind::Structure;
        return type;
    }

    // Declarations go into the shared lists of the Description, while the library keeps their
    // names. Its classes list mixes structures and arrays in declaration order, an order the two
    // separate lists could not give back.
    void parseLibrary() {
        next();
        Token n = name("a library name");
        for (const Library& l : d_.libraries)
            if (sameText(l.name, n.text)) throw DescriptionError(n.where, "the library '" + n.text + "' is declared a second time");
        Library lib;
        lib.name = n.text;
        lib.where = n.where;
        expectPunct("{", "after the library's name");
        std::optional<Location> registerSeen;
        while (!isPunct("}")) {
            // Without this test a missing '}' would still fail, but with a message that does not
            // name the library left open. The other block loops do the same.
            if (atEnd()) fail("'}' closing the library '" + lib.name + "'");
            if (isWord("struct")) {
                Structure s = parseStructure(lib.name);
                lib.classes.push_back(s.name);
                d_.structures.push_back(std::move(s));
            } else if (isWord("array")) {
                Array a = parseArray(lib.name);
                lib.classes.push_back(a.name);
                d_.arrays.push_back(std::move(a));
            } else if (isWord("service")) {
                Service s = parseService(lib.name);
                lib.services.push_back(s.name);
                d_.services.push_back(std::move(s));
            } else if (isWord("sink")) {
                Sink s = parseSink(lib.name);
                lib.sinks.push_back(s.name);
                d_.sinks.push_back(std::move(s));
            } else if (isWord("register")) {
                Token kw = next();
                if (registerSeen) throw DescriptionError(kw.where, "the library '" + lib.name + "' has a second 'register' list");
                registerSeen = kw.where;
                // The comma expression consumes a comma when there is one and continues the loop.
                // At least one name is needed, and a trailing comma fails because a name must
                // follow it.
                do {
                    Token c = name("a structure or array name in the 'register' list");
                    lib.registration.push_back(c.text);
                    // A '.' cannot occur in an identifier, so library and class join into an
                    // unambiguous key. A repeated name overwrites the entry, which makes the later
                    // occurrence the one reported as listed twice.
                    registrationWhere_[lib.name + "." + c.text] = c.where;
                } while (isPunct(",") && (next(), true));
                expectPunct(";", "after the 'register' list");
            } else {
                fail("'struct', 'array', 'service', 'sink', 'register' or '}'");
            }
        }
        next();
        // An entry here means the library wrote its own list. Its absence tells Checker to fall
        // back to declaration order.
        if (registerSeen) registerLists_[lib.name] = *registerSeen;
        d_.libraries.push_back(std::move(lib));
    }

    // Accepts an empty body, which Checker refuses later. Field types may name something not
    // declared yet.
    Structure parseStructure(const std::string& library) {
        next();
        Token n = name("a structure name");
        Structure s;
        s.name = n.text;
        s.library = library;
        s.where = n.where;
        expectPunct("{", "after the structure's name");
        while (!isPunct("}")) {
            if (atEnd()) fail("'}' closing the structure '" + s.name + "'");
            Token f = name("a field name or '}'");
            Field field;
            field.name = f.text;
            field.where = f.where;
            expectPunct(":", "after the field name '" + f.text + "'");
            field.type = parseType();
            expectPunct(";", "after the field '" + f.text + "'");
            s.fields.push_back(std::move(field));
        }
        next();
        return s;
    }

    // The caller passes an empty library name for an array of the provider block;
    // Checker::checkArray recognises such arrays by it.
    Array parseArray(const std::string& library) {
        next();
        Token n = name("an array name");
        Array a;
        a.name = n.text;
        a.library = library;
        a.where = n.where;
        expectWord("of", "after the array's name");
        a.item = parseType();
        expectPunct(";", "after the array '" + a.name + "'");
        return a;
    }

    // Shared by service methods, provider requests and sink events. With modes, a parameter reads
    // 'in Key: String' and a result type may follow; for events it reads 'Key: String', the mode
    // keeps its default and a result is refused.
    Method parseMethod(bool withModes, const std::string& owner) {
        Token n = name(withModes ? "a method name or '}'" : "an event name or '}'");
        Method m;
        m.name = n.text;
        m.where = n.where;
        expectPunct("(", "after '" + m.name + "'");
        if (!isPunct(")")) {
            do {
                Param p;
                if (withModes) {
                    if (isWord("in")) {
                        p.mode = Mode::In;
                    } else if (isWord("var")) {
                        p.mode = Mode::Var;
                    } else if (isWord("out")) {
                        p.mode = Mode::Out;
                    } else {
                        fail("a parameter mode ('in', 'var' or 'out')");
                    }
                    next();
                }
                Token pn = name("a parameter name");
                p.name = pn.text;
                p.where = pn.where;
                expectPunct(":", "after the parameter name '" + p.name + "'");
                p.type = parseType();
                m.params.push_back(std::move(p));
            } while (isPunct(",") && (next(), true));
        }
        expectPunct(")", "closing the parameters of '" + m.name + "'");
        if (isPunct(":")) {
            next();
            // The ':' is already consumed, so the error points at the result type after it.
            if (!withModes) throw DescriptionError(peek().where, "an event of '" + owner + "' has no result");
            m.result = parseType();
        }
        expectPunct(";", "after the method '" + m.name + "'");
        return m;
    }

    // The kind comes first and is required. The options after it may come in any order; if
    // 'interface' or 'uuid' is repeated, the last one wins.
    Service parseService(const std::string& library) {
        next();
        Token n = name("a service name");
        Service s;
        s.name = n.text;
        s.library = library;
        s.where = n.where;
        expectPunct(":", "and the service's kind after its name");
        if (isWord("provider")) {
            s.provider = true;
        } else if (isWord("plain")) {
            s.provider = false;
        } else {
            fail("the service kind 'provider' or 'plain'");
        }
        next();
        while (isPunct(",")) {
            next();
            if (isWord("creator")) {
                next();
                s.creator = true;
            } else if (isWord("interface")) {
                next();
                s.interfaceName = name("an interface name").text;
            } else if (isWord("uuid")) {
                next();
                if (peek().kind != Tok::Text) fail("the interface identifier as text after 'uuid'");
                Token u = next();
                s.uuid = checkUuid(u);
            } else {
                fail("'creator', 'interface' or 'uuid'");
            }
        }
        // Default when no interface was named: service 'Orders' gets 'IOrders'.
        if (s.interfaceName.empty()) s.interfaceName = "I" + s.name;
        expectPunct("{", "opening the methods of the service '" + s.name + "'");
        while (!isPunct("}")) {
            if (atEnd()) fail("'}' closing the service '" + s.name + "'");
            s.methods.push_back(parseMethod(true, s.name));
        }
        next();
        return s;
    }

    // Unlike a service, a sink has no kind, and its optional 'uuid' follows the name directly,
    // without a comma.
    Sink parseSink(const std::string& library) {
        next();
        Token n = name("a sink name");
        Sink s;
        s.name = n.text;
        s.library = library;
        s.where = n.where;
        if (isWord("uuid")) {
            next();
            if (peek().kind != Tok::Text) fail("the interface identifier as text after 'uuid'");
            s.uuid = checkUuid(next());
        }
        expectPunct("{", "opening the events of the sink '" + s.name + "'");
        while (!isPunct("}")) {
            if (atEnd()) fail("'}' closing the sink '" + s.name + "'");
            s.events.push_back(parseMethod(false, s.name));
        }
        next();
        return s;
    }

    void parseProviderBlock() {
        expectPunct("{", "after 'provider'");
        while (!isPunct("}")) {
            if (atEnd()) fail("'}' closing the provider requests");
            // Tested before the method branch, so 'array' at this place always opens a declaration
            // and cannot name a request.
            if (isWord("array")) {
                d_.arrays.push_back(parseArray(""));
            } else {
                d_.providerRequests.push_back(parseMethod(true, "provider"));
            }
        }
        next();
    }

    // Registers services by name alone: no library, no methods, and proxy set to false, which
    // keeps them out of the interface name check. Their own names must still be unique among
    // services.
    void parseProviderOnly() {
        do {
            Token n = name("a service name");
            Service s;
            s.name = n.text;
            s.provider = true;
            s.proxy = false;
            s.interfaceName = "I" + s.name;
            s.where = n.where;
            d_.services.push_back(std::move(s));
        } while (isPunct(",") && (next(), true));
        expectPunct(";", "after the list of services");
    }

    // Accepts the identifier with or without braces and returns one form, upper case in braces, so
    // both spellings give the same string.
    static std::string checkUuid(const Token& t) {
        std::string u = t.text;
        std::string core = u;
        // 38 characters are 36 plus two braces. Anything else stays as it is and fails the length
        // test below, including text with a single brace.
        if (core.size() == 38 && core.front() == '{' && core.back() == '}') core = core.substr(1, 36);
        bool ok = core.size() == 36;
        for (std::size_t i = 0; ok && i < core.size(); ++i) {
            // Hyphens stand at these indexes because the groups have 8, 4, 4, 4 and 12 digits: 8,
            // then 8+1+4=13, 18 and 23. The loop stops at the first wrong character.
            if (i == 8 || i == 13 || i == 18 || i == 23) ok = core[i] == '-';
            else ok = std::isxdigit(static_cast<unsigned char>(core[i])) != 0;
        }
        if (!ok)
            throw DescriptionError(t.where, "'" + u +
                                                "' is not an interface identifier of the form "
                                                "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
        return "{" + upper(core) + "}";
    }

public:
    // Position of the 'register' keyword by library name. Checker reads this map and the next to
    // place its errors.
    std::map<std::string, Location> registerLists_;
    std::map<std::string, Location> registrationWhere_;

private:
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    Description d_;
    bool providerSeen_ = false;
    Location providerWhere_;
};

// --- checks once everything is read ------------------------------------------------------------

class Checker {
public:
    // Both arguments are held by reference and must outlive the checker. The parser has to be the
    // one that produced this description, as its maps are looked up with names from it.
    Checker(Description& d, const Parser& p) : d_(d), p_(p) {}

    void run() {
        // Comes first because resolve() takes the first class matching a name, which is
        // unambiguous only once duplicates are ruled out.
        uniqueClassNames();
        for (Structure& s : d_.structures) checkStructure(s);
        for (Array& a : d_.arrays) checkArray(a);
        uniqueServices();
        // Upper-case names of the provider requests. A provider service may not reuse them in any
        // case: with a request 'Fetch', its method 'fetch' is refused. Plain services are not held
        // to this.
        std::set<std::string> provider;
        checkMethods(d_.providerRequests, "the provider requests");
        for (const Method& m : d_.providerRequests) provider.insert(upper(m.name));
        for (Service& s : d_.services) {
            checkMethods(s.methods, "the service '" + s.name + "'");
            if (s.provider)
                for (const Method& m : s.methods)
                    if (provider.count(upper(m.name)))
                        throw DescriptionError(m.where, "the method '" + m.name + "' of the provider service '" + s.name +
                                                            "' has the name of a provider request");
        }
        uniqueSinks();
        for (Sink& s : d_.sinks) checkMethods(s.events, "the sink '" + s.name + "'");
        checkRegistration();
    }

private:
    // Structures and arrays share one set of names across the libraries and the provider block, so
    // two libraries cannot both declare 'Item'.
    void uniqueClassNames() {
        std::map<std::string, Location> seen;
        auto add = [&](const std::string& name, const Location& where) {
            if (scalarTypes().count(name)) throw DescriptionError(where, "'" + name + "' is a built-in type and cannot name a class");
            // emplace leaves an existing entry alone, so on a clash the iterator leads to the
            // earlier position, which goes into the message.
            auto [it, fresh] = seen.emplace(upper(name), where);
            if (!fresh)
                throw DescriptionError(where, "the class name '" + name + "' is declared a second time (first at line " +
                                                  std::to_string(it->second.line) + ")");
        };
        for (const Structure& s : d_.structures) add(s.name, s.where);
        for (const Array& a : d_.arrays) add(a.name, a.where);
    }

    // Resolves a structure or array name; scalars stay as they are.
    void resolve(Type& t) {
        // Kind::Structure also marks a name not looked up yet, so just these types need work.
        // Resolving a type twice does no harm.
        if (t.kind != Kind::Structure) return;
        if (d_.findStructure(t.name)) {
            t.kind = Kind::Structure;
            // Replaces the spelling used with the declared one: a reference to 'orderlist' becomes
            // 'OrderList' if the array was declared so. Later code can then compare type names
            // exactly.
            t.name = d_.findStructure(t.name)->name;
        } else if (d_.findArray(t.name)) {
            t.kind = Kind::Array;
            t.name = d_.findArray(t.name)->name;
        } else {
            throw DescriptionError(t.where, "unknown type '" + t.name + "': not a built-in type and no structure or array of that name");
        }
    }

    void checkStructure(Structure& s) {
        if (s.fields.empty()) throw DescriptionError(s.where, "the structure '" + s.name + "' has no field");
        std::map<std::string, Location> seen;
        for (Field& f : s.fields) {
            if (sameText(f.name, s.name)) throw DescriptionError(f.where, "the field '" + f.name + "' has the name of its structure");
            if (!seen.emplace(upper(f.name), f.where).second)
                throw DescriptionError(f.where, "the structure '" + s.name + "' has a second field '" + f.name +
                                                    "' (names are compared without regard to case)");
            // Resolved before the kind is tested, so a misspelt type is reported as unknown and
            // not as a forbidden structure.
            resolve(f.type);
            if (f.type.kind == Kind::Structure || f.type.kind == Kind::Array)
                throw DescriptionError(f.type.where, "the field '" + f.name + "' of '" + s.name + "' is of the structure or array type '" +
                                                         f.type.name + "': structure fields are built-in types only");
        }
    }

    // Resolution has to precede the tests, because an array name used as item type looks like a
    // structure until then. Arrays of arrays and of other built-in types are refused.
    void checkArray(Array& a) {
        resolve(a.item);
        if (a.item.kind != Kind::String && a.item.kind != Kind::Binary && a.item.kind != Kind::Structure)
            throw DescriptionError(a.item.where, "the array '" + a.name + "' has items of type '" + a.item.name +
                                                     "': items are String, Binary or a structure");
        if (a.library.empty() && a.item.kind == Kind::Structure)
            throw DescriptionError(a.item.where, "an array of the provider requests holds String or Binary items");
    }

    void uniqueServices() {
        std::map<std::string, Location> seen;
        for (const Service& s : d_.services) {
            if (d_.findStructure(s.name) || d_.findArray(s.name))
                throw DescriptionError(s.where, "the service '" + s.name + "' has the name of a structure or array");
            auto [it, fresh] = seen.emplace(upper(s.name), s.where);
            if (!fresh)
                throw DescriptionError(s.where, "the service '" + s.name + "' is declared a second time (first at line " +
                                                    std::to_string(it->second.line) + ")");
        }
        // Interface names are compared apart from service names, and for services with a proxy
        // only. This catches an explicit name that equals another service's default, such as
        // 'interface IOrders' beside a service 'Orders'.
        std::map<std::string, Location> interfaces;
        for (const Service& s : d_.services)
            if (s.proxy && !interfaces.emplace(upper(s.interfaceName), s.where).second)
                throw DescriptionError(s.where, "the interface name '" + s.interfaceName + "' is used twice");
    }

    void uniqueSinks() {
        std::map<std::string, Location> seen;
        for (const Sink& s : d_.sinks) {
            if (!seen.emplace(upper(s.name), s.where).second)
                throw DescriptionError(s.where, "the sink '" + s.name + "' is declared a second time");
            // The check runs this way round only, which is enough since services and sinks are
            // both fully read by now.
            if (d_.findService(s.name)) throw DescriptionError(s.where, "the sink '" + s.name + "' has the name of a service");
        }
    }

    // Serves requests, service methods and sink events, and resolves their parameter and result
    // types. Names must be unique within the owner, so a method cannot be overloaded by its
    // parameters.
    void checkMethods(std::vector<Method>& methods, const std::string& owner) {
        std::map<std::string, Location> seen;
        for (Method& m : methods) {
            if (!seen.emplace(upper(m.name), m.where).second)
                throw DescriptionError(m.where,
                                       owner + " has a second method '" + m.name + "' (names are compared without regard to case)");
            if (d_.findStructure(m.name) || d_.findArray(m.name))
                throw DescriptionError(m.where, "the method '" + m.name + "' has the name of a structure or array");
            std::map<std::string, Location> params;
            for (Param& p : m.params) {
                if (!params.emplace(upper(p.name), p.where).second)
                    throw DescriptionError(p.where, "the method '" + m.name + "' has a second parameter '" + p.name + "'");
                if (p.name == "Result") throw DescriptionError(p.where, "a parameter cannot be named 'Result'");
                if (sameText(p.name, m.name)) throw DescriptionError(p.where, "the parameter '" + p.name + "' has the name of its method");
                resolve(p.type);
            }
            // The result is optional; a method without one has no type to resolve.
            if (m.result) resolve(*m.result);
        }
    }

    // Ensures that a library's registration is its classes in some order, without gaps or repeats.
    // For classes A and B, 'register B, A;' passes and 'register B;' fails because A is left out.
    // Names are compared exactly here, so the list must use the declared spelling.
    void checkRegistration() {
        for (Library& lib : d_.libraries) {
            auto list = p_.registerLists_.find(lib.name);
            if (list == p_.registerLists_.end()) {
                lib.registration = lib.classes;
                continue;
            }
            std::set<std::string> listed;
            for (const std::string& name : lib.registration) {
                // at() finds an entry for each name, because the parser stores the position
                // together with the name.
                const Location& where = p_.registrationWhere_.at(lib.name + "." + name);
                if (std::find(lib.classes.begin(), lib.classes.end(), name) == lib.classes.end())
                    throw DescriptionError(
                        where, "'" + name + "' in the 'register' list is not a structure or array of the library '" + lib.name + "'");
                if (!listed.insert(name).second) throw DescriptionError(where, "'" + name + "' is listed twice in the 'register' list");
            }
            // A name left out has no position in the list, so the error points at the 'register'
            // keyword.
            for (const std::string& name : lib.classes)
                if (!listed.count(name))
                    throw DescriptionError(list->second, "the 'register' list of the library '" + lib.name + "' leaves out '" + name + "'");
        }
    }

    Description& d_;
    const Parser& p_;
};

}  // namespace

// Linear search without regard to case; the first match wins. The pointer leads into the vector,
// so it lasts only until the list is changed or the Description destroyed. The three lookups below
// work the same way.
const Structure* Description::findStructure(const std::string& name) const {
    for (const Structure& s : structures)
        if (sameText(s.name, name)) return &s;
    return nullptr;
}
const Array* Description::findArray(const std::string& name) const {
    for (const Array& a : arrays)
        if (sameText(a.name, name)) return &a;
    return nullptr;
}
const Service* Description::findService(const std::string& name) const {
    for (const Service& s : services)
        if (sameText(s.name, name)) return &s;
    return nullptr;
}
const Sink* Description::findSink(const std::string& name) const {
    for (const Sink& s : sinks)
        if (sameText(s.name, name)) return &s;
    return nullptr;
}

// Runs the three passes in order and returns a Description that holds its own data, so the text
// may be dropped afterwards. A violated rule surfaces as a DescriptionError, and no partial result
// is returned.
Description readDescription(const std::string& text, const std::string& fileName) {
    Lexer lexer(text, fileName);
    Parser parser(lexer.tokens());
    Description d = parser.parse();
    // Changes the description in place, so it must run before the return. The temporary checker
    // ends with this line, while the parser it refers to lives until the function does.
    Checker(d, parser).run();
    return d;
}

// Raises just the first letter, and only if it is an ASCII lower-case one: 'orderId' gives
// 'OrderId', while '_id' and an empty name come back unchanged.
std::string capitalized(const std::string& name) {
    std::string out = name;
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

}  // namespace servicegen
