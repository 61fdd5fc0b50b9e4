// Filter expressions of client datasets: the conditions the grids' query menu and the windows set.

#include "store.h"

#include <cmath>

namespace veltrane::dataset::detail {
namespace {

enum class Tri { False, True, Unknown };
Tri tri(bool b) { return b ? Tri::True : Tri::False; }

// A value under comparison.
struct FV {
    enum Kind { Null, Num, Str, Bool, Stamp } k = Null;
    double n = 0;
    QString s;
    bool b = false;
};

FV fromValue(const Value& v, DataType type) {
    FV r;
    if (v.isNull() || v.isUnchanged()) return r;
    if (type == DataType::Boolean) {
        r.k = FV::Bool;
        r.b = v.toBool();
    } else if (type == DataType::Date || type == DataType::DateTime) {
        r.k = FV::Stamp;
        r.n = v.stampMs();
    } else if (type == DataType::Time) {
        r.k = FV::Stamp;
        r.n = v.timeMs();
    } else if (isNumericType(type)) {
        r.k = FV::Num;
        r.n = v.toFloat();
    } else {
        r.k = FV::Str;
        r.s = v.type() == Value::Type::Bytes ? decodeGbk(v.bytes()) : v.toString();
    }
    return r;
}

std::optional<double> parseStamp(const QString& text, bool timeOnly) {
    const QString t = text.trimmed();
    if (timeOnly) {
        for (const char* f : {"h:m:s.z", "h:m:s", "h:m"}) {
            QTime tm = QTime::fromString(t, QString::fromLatin1(f));
            if (tm.isValid()) return static_cast<double>(tm.msecsSinceStartOfDay());
        }
        return std::nullopt;
    }
    for (const char* f : {"yyyy-M-d h:m:s.z", "yyyy-M-d h:m:s", "yyyy-M-d h:m", "yyyy/M/d h:m:s", "yyyy/M/d h:m"}) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid()) return stampFromDateTime(dt);
    }
    for (const char* f : {"yyyy-M-d", "yyyy/M/d", "yyyyMMdd", "yyyy.M.d"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) return static_cast<double>(dayFromDate(d)) * kMsPerDay;
    }
    return std::nullopt;
}

int compareStr(const QString& a, const QString& b, bool ci) { return QString::compare(a, b, ci ? Qt::CaseInsensitive : Qt::CaseSensitive); }

// Compares two values; nullopt when they cannot be compared (a null, or kinds without an order).
std::optional<int> compareFV(const FV& a, const FV& b, bool ci) {
    if (a.k == FV::Null || b.k == FV::Null) return std::nullopt;
    auto num = [](double x, double y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (a.k == b.k) {
        switch (a.k) {
            case FV::Num:
            case FV::Stamp:
                return num(a.n, b.n);
            case FV::Str:
                return compareStr(a.s, b.s, ci);
            case FV::Bool:
                return num(a.b, b.b);
            default:
                return std::nullopt;
        }
    }
    auto asNumber = [](const FV& v) -> std::optional<double> {
        if (v.k == FV::Num || v.k == FV::Stamp) return v.n;
        if (v.k == FV::Bool) return v.b ? 1.0 : 0.0;
        if (v.k == FV::Str) {
            QString t = v.s.trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return 1.0;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return 0.0;
            bool ok = false;
            double d = t.toDouble(&ok);
            if (ok) return d;
        }
        return std::nullopt;
    };
    if ((a.k == FV::Stamp && b.k == FV::Str) || (a.k == FV::Str && b.k == FV::Stamp)) {
        const FV& s = a.k == FV::Str ? a : b;
        auto st = parseStamp(s.s, false);
        if (!st) return std::nullopt;
        return a.k == FV::Str ? num(*st, b.n) : num(a.n, *st);
    }
    auto x = asNumber(a), y = asNumber(b);
    if (x && y) return num(*x, *y);
    if (a.k == FV::Num && b.k == FV::Str) return compareStr(QString::number(a.n, 'g', 15), b.s, ci);
    if (a.k == FV::Str && b.k == FV::Num) return compareStr(a.s, QString::number(b.n, 'g', 15), ci);
    return std::nullopt;
}

// SQL LIKE: % any run of characters, _ one character.
bool likeMatch(const QString& text, const QString& pattern) {
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'%') ++p;
    return p == pattern.size();
}

// ---- the tree ----

struct Operand {
    virtual ~Operand() = default;
    virtual FV eval(const FilterExpr::Getter& get) const = 0;
};
struct FieldOperand : Operand {
    int slot;
    DataType type;
    FieldOperand(int s, DataType t) : slot(s), type(t) {}
    FV eval(const FilterExpr::Getter& get) const override { return fromValue(get(slot), type); }
};
struct Literal : Operand {
    FV v;
    FV eval(const FilterExpr::Getter&) const override { return v; }
};

struct Cond {
    virtual ~Cond() = default;
    virtual Tri test(const FilterExpr::Getter& get) const = 0;
};
using CondPtr = std::unique_ptr<Cond>;
using OpPtr = std::unique_ptr<Operand>;

struct AndCond : Cond {
    CondPtr a, b;
    Tri test(const FilterExpr::Getter& g) const override {
        Tri x = a->test(g);
        if (x == Tri::False) return Tri::False;
        Tri y = b->test(g);
        if (y == Tri::False) return Tri::False;
        return x == Tri::True && y == Tri::True ? Tri::True : Tri::Unknown;
    }
};
struct OrCond : Cond {
    CondPtr a, b;
    Tri test(const FilterExpr::Getter& g) const override {
        Tri x = a->test(g);
        if (x == Tri::True) return Tri::True;
        Tri y = b->test(g);
        if (y == Tri::True) return Tri::True;
        return x == Tri::False && y == Tri::False ? Tri::False : Tri::Unknown;
    }
};
struct NotCond : Cond {
    CondPtr a;
    Tri test(const FilterExpr::Getter& g) const override {
        Tri x = a->test(g);
        return x == Tri::Unknown ? x : tri(x == Tri::False);
    }
};
enum class CmpOp { Eq, Ne, Lt, Gt, Le, Ge };
struct CmpCond : Cond {
    CmpOp op;
    OpPtr a, b;
    bool ci;
    Tri test(const FilterExpr::Getter& g) const override {
        auto c = compareFV(a->eval(g), b->eval(g), ci);
        if (!c) return Tri::Unknown;
        switch (op) {
            case CmpOp::Eq:
                return tri(*c == 0);
            case CmpOp::Ne:
                return tri(*c != 0);
            case CmpOp::Lt:
                return tri(*c < 0);
            case CmpOp::Gt:
                return tri(*c > 0);
            case CmpOp::Le:
                return tri(*c <= 0);
            case CmpOp::Ge:
                return tri(*c >= 0);
        }
        return Tri::Unknown;
    }
};
struct LikeCond : Cond {
    OpPtr a, pattern;
    bool negate, ci;
    Tri test(const FilterExpr::Getter& g) const override {
        FV v = a->eval(g), p = pattern->eval(g);
        if (v.k == FV::Null || p.k == FV::Null) return Tri::Unknown;
        QString text = v.k == FV::Str ? v.s : v.k == FV::Num ? QString::number(v.n, 'g', 15) : QString();
        QString pat = p.k == FV::Str ? p.s : QString::number(p.n, 'g', 15);
        if (ci) {
            text = text.toCaseFolded();
            pat = pat.toCaseFolded();
        }
        return tri(likeMatch(text, pat) != negate);
    }
};
struct NullCond : Cond {
    OpPtr a;
    bool negate;
    Tri test(const FilterExpr::Getter& g) const override { return tri((a->eval(g).k == FV::Null) != negate); }
};
struct InCond : Cond {
    OpPtr a;
    std::vector<OpPtr> list;
    bool negate, ci;
    Tri test(const FilterExpr::Getter& g) const override {
        FV v = a->eval(g);
        if (v.k == FV::Null) return Tri::Unknown;
        bool unknown = false;
        for (const OpPtr& o : list) {
            auto c = compareFV(v, o->eval(g), ci);
            if (!c) unknown = true;
            else if (*c == 0) return tri(!negate);
        }
        return unknown ? Tri::Unknown : tri(negate);
    }
};
struct TruthCond : Cond {
    OpPtr a;
    Tri test(const FilterExpr::Getter& g) const override {
        FV v = a->eval(g);
        switch (v.k) {
            case FV::Null:
                return Tri::Unknown;
            case FV::Bool:
                return tri(v.b);
            case FV::Num:
                return tri(v.n != 0);
            default:
                return Tri::Unknown;
        }
    }
};

// ---- tokens and parser ----

struct Token {
    enum Type { End, Ident, Quoted, Str, Num, Op, LParen, RParen, Comma } type = End;
    QString text;
    double num = 0;
    int pos = 0;
};

class Parser {
public:
    Parser(const QString& text, const FilterExpr::Resolver& resolve, bool ci) : src_(text), resolve_(resolve), ci_(ci) { tokenize(); }

    CondPtr parseAll() {
        CondPtr c = parseOr();
        if (peek().type != Token::End) error(QStringLiteral("unexpected \"%1\"").arg(peek().text));
        return c;
    }

private:
    [[noreturn]] void error(const QString& why) const {
        throw DataSetError(
            QStringLiteral("Filter expression is not valid: %1 (at position %2 of \"%3\")").arg(why).arg(peek().pos + 1).arg(src_));
    }

    void tokenize() {
        int i = 0;
        const int n = static_cast<int>(src_.size());
        while (i < n) {
            QChar c = src_[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == u'\'' || c == u'"') {
                QChar q = c;
                ++i;
                QString s;
                bool closed = false;
                while (i < n) {
                    if (src_[i] == q) {
                        if (i + 1 < n && src_[i + 1] == q) {
                            s.append(q);
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    s.append(src_[i++]);
                }
                if (!closed) {
                    tokens_.push_back(t);
                    index_ = tokens_.size() - 1;
                    error(QStringLiteral("a text without its closing quote"));
                }
                t.type = Token::Str;
                t.text = s;
            } else if (c == u'[') {
                int end = static_cast<int>(src_.indexOf(u']', i + 1));
                if (end < 0) {
                    tokens_.push_back(t);
                    index_ = tokens_.size() - 1;
                    error(QStringLiteral("a field name without its closing bracket"));
                }
                t.type = Token::Quoted;
                t.text = src_.mid(i + 1, end - i - 1);
                i = end + 1;
            } else if (c.isDigit() || (c == u'.' && i + 1 < n && src_[i + 1].isDigit())) {
                int start = i;
                while (i < n && (src_[i].isDigit() || src_[i] == u'.')) ++i;
                if (i < n && (src_[i] == u'e' || src_[i] == u'E')) {
                    int save = i++;
                    if (i < n && (src_[i] == u'+' || src_[i] == u'-')) ++i;
                    if (i < n && src_[i].isDigit()) {
                        while (i < n && src_[i].isDigit()) ++i;
                    } else {
                        i = save;
                    }
                }
                t.type = Token::Num;
                t.text = src_.mid(start, i - start);
                bool ok = false;
                t.num = t.text.toDouble(&ok);
                if (!ok) {
                    tokens_.push_back(t);
                    index_ = tokens_.size() - 1;
                    error(QStringLiteral("\"%1\" is not a number").arg(t.text));
                }
            } else if (c.isLetter() || c == u'_' || c == u'@' || c == u'#') {
                int start = i;
                while (i < n && (src_[i].isLetterOrNumber() || src_[i] == u'_' || src_[i] == u'$' || src_[i] == u'#' || src_[i] == u'@'))
                    ++i;
                t.type = Token::Ident;
                t.text = src_.mid(start, i - start);
            } else if (c == u'(') {
                t.type = Token::LParen;
                t.text = c;
                ++i;
            } else if (c == u')') {
                t.type = Token::RParen;
                t.text = c;
                ++i;
            } else if (c == u',') {
                t.type = Token::Comma;
                t.text = c;
                ++i;
            } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!' || c == u'-') {
                t.type = Token::Op;
                QString op(c);
                ++i;
                if (i < n && ((c == u'<' && (src_[i] == u'>' || src_[i] == u'=')) || (c == u'>' && src_[i] == u'=') ||
                              (c == u'!' && src_[i] == u'=')))
                    op.append(src_[i++]);
                if (op == QLatin1String("!")) {
                    tokens_.push_back(t);
                    index_ = tokens_.size() - 1;
                    error(QStringLiteral("\"!\" alone"));
                }
                t.text = op;
            } else {
                t.text = c;
                tokens_.push_back(t);
                index_ = tokens_.size() - 1;
                error(QStringLiteral("the character \"%1\"").arg(c));
            }
            tokens_.push_back(t);
        }
        Token end;
        end.pos = n;
        tokens_.push_back(end);
        index_ = 0;
    }

    const Token& peek() const { return tokens_[std::min(index_, tokens_.size() - 1)]; }
    Token take() { return tokens_[std::min(index_++, tokens_.size() - 1)]; }
    bool isKeyword(const Token& t, const char* kw) const {
        return t.type == Token::Ident && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool acceptKeyword(const char* kw) {
        if (!isKeyword(peek(), kw)) return false;
        ++index_;
        return true;
    }

    CondPtr parseOr() {
        CondPtr left = parseAnd();
        while (acceptKeyword("or")) {
            auto c = std::make_unique<OrCond>();
            c->a = std::move(left);
            c->b = parseAnd();
            left = std::move(c);
        }
        return left;
    }
    CondPtr parseAnd() {
        CondPtr left = parseNot();
        while (acceptKeyword("and")) {
            auto c = std::make_unique<AndCond>();
            c->a = std::move(left);
            c->b = parseNot();
            left = std::move(c);
        }
        return left;
    }
    CondPtr parseNot() {
        if (acceptKeyword("not")) {
            auto c = std::make_unique<NotCond>();
            c->a = parseNot();
            return c;
        }
        return parsePredicate();
    }
    CondPtr parsePredicate() {
        if (peek().type == Token::LParen) {
            take();
            CondPtr c = parseOr();
            if (peek().type != Token::RParen) error(QStringLiteral("a missing \")\""));
            take();
            return c;
        }
        OpPtr a = parseOperand();
        const Token& t = peek();
        if (t.type == Token::Op) {
            CmpOp op;
            const QString s = take().text;
            if (s == QLatin1String("=")) op = CmpOp::Eq;
            else if (s == QLatin1String("<>") || s == QLatin1String("!=")) op = CmpOp::Ne;
            else if (s == QLatin1String("<")) op = CmpOp::Lt;
            else if (s == QLatin1String(">")) op = CmpOp::Gt;
            else if (s == QLatin1String("<=")) op = CmpOp::Le;
            else if (s == QLatin1String(">=")) op = CmpOp::Ge;
            else error(QStringLiteral("the operator \"%1\"").arg(s));
            auto c = std::make_unique<CmpCond>();
            c->op = op;
            c->ci = ci_;
            c->a = std::move(a);
            c->b = parseOperand();
            coerce(*c->a, *c->b);
            return c;
        }
        bool negate = false;
        if (isKeyword(t, "not")) {
            take();
            negate = true;
            if (!isKeyword(peek(), "like") && !isKeyword(peek(), "in")) error(QStringLiteral("NOT without LIKE or IN"));
        }
        if (acceptKeyword("like")) {
            auto c = std::make_unique<LikeCond>();
            c->a = std::move(a);
            c->pattern = parseOperand();
            c->negate = negate;
            c->ci = ci_;
            return c;
        }
        if (acceptKeyword("in")) {
            if (peek().type != Token::LParen) error(QStringLiteral("IN without a list"));
            take();
            auto c = std::make_unique<InCond>();
            c->a = std::move(a);
            c->negate = negate;
            c->ci = ci_;
            for (;;) {
                c->list.push_back(parseOperand());
                coerce(*c->a, *c->list.back());
                if (peek().type == Token::Comma) {
                    take();
                    continue;
                }
                if (peek().type != Token::RParen) error(QStringLiteral("a missing \")\" after the IN list"));
                take();
                break;
            }
            return c;
        }
        if (acceptKeyword("is")) {
            auto c = std::make_unique<NullCond>();
            c->negate = acceptKeyword("not");
            if (!acceptKeyword("null")) error(QStringLiteral("IS without NULL"));
            c->a = std::move(a);
            return c;
        }
        auto c = std::make_unique<TruthCond>();
        c->a = std::move(a);
        return c;
    }

    OpPtr parseOperand() {
        Token t = take();
        auto lit = std::make_unique<Literal>();
        switch (t.type) {
            case Token::Str:
                lit->v.k = FV::Str;
                lit->v.s = t.text;
                return lit;
            case Token::Num:
                lit->v.k = FV::Num;
                lit->v.n = t.num;
                return lit;
            case Token::Op:
                if (t.text == QLatin1String("-") && peek().type == Token::Num) {
                    lit->v.k = FV::Num;
                    lit->v.n = -take().num;
                    return lit;
                }
                break;
            case Token::Ident:
                if (isKeyword(t, "true") || isKeyword(t, "false")) {
                    lit->v.k = FV::Bool;
                    lit->v.b = isKeyword(t, "true");
                    return lit;
                }
                if (isKeyword(t, "null")) return lit;
                if (isKeyword(t, "and") || isKeyword(t, "or") || isKeyword(t, "not") || isKeyword(t, "like") || isKeyword(t, "is") ||
                    isKeyword(t, "in"))
                    break;
                [[fallthrough]];
            case Token::Quoted: {
                auto info = resolve_(t.text);
                if (!info) {
                    --index_;
                    throw DataSetError(QStringLiteral("Field '%1' not found").arg(t.text));
                }
                return std::make_unique<FieldOperand>(info->slot, info->type);
            }
            default:
                break;
        }
        --index_;
        error(t.type == Token::End ? QStringLiteral("the expression ends too early")
                                   : QStringLiteral("\"%1\" where a value was expected").arg(t.text));
    }

    // A text literal compared with a date, time or number field takes the field's kind once.
    void coerce(Operand& a, Operand& b) {
        auto* f = dynamic_cast<FieldOperand*>(&a);
        auto* l = dynamic_cast<Literal*>(&b);
        if (!f || !l) {
            f = dynamic_cast<FieldOperand*>(&b);
            l = dynamic_cast<Literal*>(&a);
        }
        if (!f || !l || l->v.k != FV::Str) return;
        bool isTime = f->type == DataType::Time;
        if (isTime || f->type == DataType::Date || f->type == DataType::DateTime) {
            auto st = parseStamp(l->v.s, isTime);
            if (!st) error(QStringLiteral("'%1' is not a valid date").arg(l->v.s));
            l->v.k = FV::Stamp;
            l->v.n = *st;
        }
    }

    const QString& src_;
    const FilterExpr::Resolver& resolve_;
    bool ci_;
    std::vector<Token> tokens_;
    size_t index_ = 0;
};

class Expr : public FilterExpr {
public:
    explicit Expr(CondPtr c) : cond_(std::move(c)) {}
    bool accepts(const Getter& get) const override { return cond_->test(get) == Tri::True; }

private:
    CondPtr cond_;
};

}  // namespace

std::shared_ptr<FilterExpr> FilterExpr::parse(const QString& text, const Resolver& resolve, bool caseInsensitive) {
    Parser p(text, resolve, caseInsensitive);
    return std::make_shared<Expr>(p.parseAll());
}

}  // namespace veltrane::dataset::detail
