/*
 * Turns formula text into a tree, computes its value and keeps its references right when rows,
 * columns or sheets move. Formula::parse runs a recursive descent parser that appends nodes to
 * nodes_ and call arguments to args_, both linked by index from root_. FormulaEval walks that
 * tree, asks the host for cell values and hands errors on as values. adjust and sheetRemoved edit
 * references in place and mark the text stale, so the next text call writes it from the tree. A
 * formula that fails to parse keeps its text and evaluates to #NAME?.
 */
#include "veltrane/sheet/formula.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace veltrane::sheet {

namespace {

// The order matters twice: kBinText is indexed by these values, and binary() takes everything from
// kEq on as a comparison.
enum BinOp : uint8_t { kAdd, kSub, kMul, kDiv, kPow, kCat, kEq, kNe, kLt, kGt, kLe, kGe };
const char* const kBinText[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">="};

// A new function needs an entry here, its name at the same place in kFuncName, a higher kFuncCount
// and a case in FormulaEval::call.
enum Func : uint8_t { kSum, kIf, kRound, kAbs, kMin, kMax, kCount, kLoopCell };
const char* const kFuncName[] = {"SUM", "IF", "ROUND", "ABS", "MIN", "MAX", "COUNT", "LOOPCELL"};
constexpr int kFuncCount = 8;

constexpr int kMaxFormulaLength = 8192;
// Bounds the recursion of the parser. One pair of parentheses or one nested call costs seven
// levels (comparison down to primary), so 27 nested pairs parse and 28 do not.
constexpr int kMaxDepth = 200;

bool isLabelChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

// A label is written without quotes when it is made only of label characters and does not
// start with a digit.
bool labelNeedsQuotes(const QString& label) {
    // A leading digit needs quotes because primary() would read it as the start of a number. The
    // empty test must come first, as at(0) needs a character.
    if (label.isEmpty() || label.at(0).isDigit()) return true;
    for (QChar c : label)
        if (!isLabelChar(c)) return true;
    return false;
}

// Doubles apostrophes inside the quotes, which primary() undoes when it reads the label: Year's is
// written as 'Year''s'.
QString writeLabel(const QString& label) {
    if (!labelNeedsQuotes(label)) return label;
    QString q = label;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// "$AB$12" -> CellRef. Letters are taken in either case.
bool parseRefText(const QString& s, CellRef* ref) {
    // The result is built in r and copied to *ref at the very end, so the caller's reference stays
    // as it was when the text is refused.
    int i = 0, n = s.size();
    CellRef r;
    if (i < n && s[i] == u'$') {
        r.absCol = true;
        ++i;
    }
    int letters = 0, col = 0;
    // The test for codes below 128 comes first because std::isalpha is defined only for values
    // that fit an unsigned char.
    while (i < n && s[i].unicode() < 128 && std::isalpha(s[i].unicode())) {
        // Base 26 without a zero digit, A being 1 and Z 26: for AB, 1 * 26 + 2 = 28.
        col = col * 26 + (std::toupper(s[i].unicode()) - 'A' + 1);
        ++i;
        // Three letters at most, which keeps col small and also keeps words such as TRUE from
        // passing as a column.
        if (++letters > 3) return false;
    }
    if (letters == 0) return false;
    if (i < n && s[i] == u'$') {
        r.absRow = true;
        ++i;
    }
    int digits = 0;
    long row = 0;
    while (i < n && s[i].unicode() < 128 && std::isdigit(s[i].unicode())) {
        row = row * 10 + (s[i].unicode() - '0');
        ++i;
        // Seven digits at most, so row stays below ten million and cannot overflow before the
        // range check.
        if (++digits > 7) return false;
    }
    // The whole text has to be used up: "A1B" or "A1.5" is no reference.
    if (digits == 0 || i != n) return false;
    if (col < 1 || col > kMaxCols || row < 1 || row > kMaxRows) return false;
    r.col = col;
    r.row = static_cast<int>(row);
    *ref = r;
    return true;
}

}  // namespace

// One element of the tree. a and b are indexes into nodes_ for Bin, and Neg, Pos and Paren use a
// alone. Parentheses are nodes of their own, so that write() can give them back where they were
// typed.
struct Formula::Node {
    enum Kind : uint8_t { Num, Str, Ref, Range, Neg, Pos, Paren, Bin, Call, Err };
    Kind kind = Err;
    uint8_t op = 0;
    bool deleted = false;  // a reference whose cells were deleted: "#REF!"
    int a = -1, b = -1;    // children; for Call: first argument in args_ and count
    double num = 0;
    QString str;  // Str value, Err code, or the label of a reference to no sheet
    // A Range runs from r1, its top left cell, to r2, its bottom right one; a Ref uses r1 alone.
    // In r1.sheet, 0 and up is a sheet index, -2 a label the host did not know, and other negative
    // values mean the sheet the formula stands on.
    CellRef r1, r2;
};

QString formulaLabel(const QString& label) { return writeLabel(label); }

// ---------------------------------------------------------------------------------------------
bool adjustInterval(int& a, int& b, bool single, const Shift& s) {
    if (s.count <= 0) return true;
    if (s.insert) {
        // Inserting before or at the start moves the interval, and inserting inside it stretches
        // it: 3..5 with two inserted at 4 becomes 3..7.
        const int p = s.pos, n = s.count;
        if (p <= a) {
            a += n;
            b += n;
        } else if (!single && p <= b) {
            // With growAtEndPlusOne an insertion directly behind the end also joins the interval:
            // 3..5 with two inserted at 6 becomes 3..7. A single cell does not stretch in either
            // case.
            b += n;
        } else if (!single && s.growAtEndPlusOne && p == b + 1) {
            b += n;
        }
        return true;
    }
    // From here on, positions p to q, both included, are deleted.
    const int p = s.pos, q = s.pos + s.count - 1;
    if (q < a) {
        a -= s.count;
        b -= s.count;
        return true;
    }
    if (p > b) return true;
    // Nothing of the interval is left, which the caller turns into #REF!. A single cell that is
    // hit ends here too, so the code below sees only partly deleted intervals.
    if (p <= a && q >= b) return false;
    // Each end moves back by the number of deleted positions in front of it, with the end b
    // counting itself. Deleting 1..4 from 3..8 gives before = 2 and upToB = 4, so the result is
    // 1..4, the former 5..8.
    const int before = std::max(0, std::min(q, a - 1) - p + 1);
    const int upToB = std::max(0, std::min(q, b) - p + 1);
    a -= before;
    b -= upToB;
    return true;
}

QString generalNumberText(double v) {
    if (!std::isfinite(v)) return QStringLiteral("#NUM!");
    // Also catches negative zero, which would otherwise show a minus sign.
    if (v == 0) return QStringLiteral("0");
    // Whole numbers below 1e15 are written without an exponent, and the bound keeps the cast
    // within the range of long long. Other values get 15 significant digits.
    if (std::fabs(v) < 1e15 && v == std::floor(v)) return QString::number(static_cast<long long>(v));
    return QString::number(v, 'g', 15);
}

bool parseNumber(const QString& text, double* out) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (QChar c : t) {
        ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E')) return false;
    }
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// ---------------------------------------------------------------------------------------------
class FormulaParser {
public:
    FormulaParser(Formula& f, const QString& s, const FormulaHost& host) : f_(f), s_(s), host_(host) {}

    // Returns false unless one expression uses up the whole text. The methods below return the
    // index of the node they made, or -1 on a syntax error, which is handed up unchanged.
    bool run() {
        skip();
        if (pos_ < s_.size() && s_[pos_] == u'=') {
            ++pos_;
        }
        // Each level calls the next tighter one: comparison, concat, additive, multiplicative,
        // power, unary, primary.
        int root = comparison(0);
        skip();
        if (root < 0 || pos_ != s_.size()) return false;
        f_.root_ = root;
        return true;
    }

private:
    using Node = Formula::Node;
    Formula& f_;
    const QString& s_;
    const FormulaHost& host_;
    int pos_ = 0;

    void skip() {
        while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
    }
    bool peek(char16_t c) {
        skip();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    // Nodes are named by index because push_back may move the vector's elements, which would break
    // pointers held across the recursion.
    int add(Node n) {
        f_.nodes_.push_back(std::move(n));
        return static_cast<int>(f_.nodes_.size()) - 1;
    }
    int bin(uint8_t op, int a, int b) {
        Node n;
        n.kind = Node::Bin;
        n.op = op;
        n.a = a;
        n.b = b;
        return add(std::move(n));
    }

    // The loosest level, and the entry for parentheses and call arguments. Operators of a level
    // group from the left, so 1<2<3 is (1<2)<3.
    int comparison(int depth) {
        if (depth > kMaxDepth) return -1;
        int l = concat(depth + 1);
        while (l >= 0) {
            skip();
            if (pos_ >= s_.size()) break;
            QChar c = s_[pos_];
            // At the end of the text d is a null character, which matches none of the
            // two-character operators. Those are tested before the plain < and > so that their
            // second character is not left over.
            QChar d = pos_ + 1 < s_.size() ? s_[pos_ + 1] : QChar();
            uint8_t op;
            int len = 1;
            if (c == u'=') op = kEq;
            else if (c == u'<' && d == u'>') {
                op = kNe;
                len = 2;
            } else if (c == u'<' && d == u'=') {
                op = kLe;
                len = 2;
            } else if (c == u'>' && d == u'=') {
                op = kGe;
                len = 2;
            } else if (c == u'<') op = kLt;
            else if (c == u'>') op = kGt;
            else break;
            pos_ += len;
            int r = concat(depth + 1);
            if (r < 0) return -1;
            l = bin(op, l, r);
        }
        return l;
    }
    int concat(int depth) {
        int l = additive(depth + 1);
        while (l >= 0 && peek(u'&')) {
            ++pos_;
            int r = additive(depth + 1);
            if (r < 0) return -1;
            l = bin(kCat, l, r);
        }
        return l;
    }
    int additive(int depth) {
        int l = multiplicative(depth + 1);
        while (l >= 0) {
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != u'+' && s_[pos_] != u'-')) break;
            uint8_t op = s_[pos_] == u'+' ? kAdd : kSub;
            ++pos_;
            int r = multiplicative(depth + 1);
            if (r < 0) return -1;
            l = bin(op, l, r);
        }
        return l;
    }
    int multiplicative(int depth) {
        int l = power(depth + 1);
        while (l >= 0) {
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != u'*' && s_[pos_] != u'/')) break;
            uint8_t op = s_[pos_] == u'*' ? kMul : kDiv;
            ++pos_;
            int r = power(depth + 1);
            if (r < 0) return -1;
            l = bin(op, l, r);
        }
        return l;
    }
    // Both operands are unary, so a sign binds tighter than the power: -2^2 is (-2)^2 = 4. Chains
    // group from the left: 2^3^2 is 8^2 = 64.
    int power(int depth) {
        int l = unary(depth + 1);
        while (l >= 0 && peek(u'^')) {
            ++pos_;
            int r = unary(depth + 1);
            if (r < 0) return -1;
            l = bin(kPow, l, r);
        }
        return l;
    }
    // Calls itself for a row of signs such as --1, without passing through comparison(), and so
    // needs its own depth check.
    int unary(int depth) {
        if (depth > kMaxDepth) return -1;
        skip();
        if (pos_ < s_.size() && (s_[pos_] == u'-' || s_[pos_] == u'+')) {
            bool neg = s_[pos_] == u'-';
            ++pos_;
            int a = unary(depth + 1);
            if (a < 0) return -1;
            Node n;
            n.kind = neg ? Node::Neg : Node::Pos;
            n.a = a;
            return add(std::move(n));
        }
        return primary(depth + 1);
    }

    // Reads one operand. The first character decides between parentheses, string, number and
    // quoted label; everything else is read as a run of label characters and sorted out by what
    // follows it.
    int primary(int depth) {
        if (depth > kMaxDepth) return -1;
        skip();
        if (pos_ >= s_.size()) return -1;
        QChar c = s_[pos_];
        if (c == u'(') {
            ++pos_;
            int a = comparison(depth + 1);
            if (a < 0 || !peek(u')')) return -1;
            ++pos_;
            Node n;
            n.kind = Node::Paren;
            n.a = a;
            return add(std::move(n));
        }
        if (c == u'"') return stringLiteral();
        if (c.isDigit() || (c == u'.' && pos_ + 1 < s_.size() && s_[pos_ + 1].isDigit())) return numberLiteral();
        if (c == u'\'') {
            QString label;
            ++pos_;
            while (true) {
                if (pos_ >= s_.size()) return -1;
                if (s_[pos_] == u'\'') {
                    // A doubled apostrophe stands for one in the label, a lone one ends it. The
                    // label must then be followed directly by '!'.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'\'') {
                        label += u'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                label += s_[pos_++];
            }
            if (pos_ >= s_.size() || s_[pos_] != u'!') return -1;
            ++pos_;
            return labelledRef(label);
        }
        // a run of label characters (and '$' of absolute references)
        int start = pos_;
        while (pos_ < s_.size() && (isLabelChar(s_[pos_]) || s_[pos_] == u'$')) ++pos_;
        if (pos_ == start) return -1;
        QString run = s_.mid(start, pos_ - start);
        if (pos_ < s_.size() && s_[pos_] == u'!') {
            ++pos_;
            return labelledRef(run);
        }
        // Blanks may stand between a function name and its parenthesis. This is tested before the
        // reference, so a run followed by '(' is always taken as a call.
        skip();
        if (pos_ < s_.size() && s_[pos_] == u'(') {
            ++pos_;
            return call(run, depth);
        }
        CellRef r;
        if (parseRefText(run, &r)) return refOrRange(r, nullptr);
        // Truth values are plain numbers here, so a formula written back from its tree shows 1 or
        // 0 in their place.
        QString up = run.toUpper();
        if (up == u"TRUE" || up == u"FALSE") {
            Node n;
            n.kind = Node::Num;
            n.num = up == u"TRUE" ? 1 : 0;
            return add(std::move(n));
        }
        return -1;
    }

    int labelledRef(const QString& label) {
        int start = pos_;
        while (pos_ < s_.size() && (s_[pos_] == u'$' || (s_[pos_].unicode() < 128 && std::isalnum(s_[pos_].unicode())))) ++pos_;
        CellRef r;
        if (!parseRefText(s_.mid(start, pos_ - start), &r)) return -1;
        int sheet = host_.sheetIndex(label);
        // An unknown label does not fail the parse. The reference is marked with -2, evaluates to
        // #REF!, and refOrRange keeps its label so that the text can still be written.
        r.sheet = sheet >= 0 ? sheet : -2;
        return refOrRange(r, &label);
    }

    // Makes a Ref, or a Range if a ':' follows. label is null for a reference without a sheet.
    int refOrRange(CellRef r1, const QString* label) {
        Node n;
        n.r1 = r1;
        if (r1.sheet == -2 && label) n.str = *label;
        int save = pos_;
        skip();
        if (pos_ < s_.size() && s_[pos_] == u':') {
            ++pos_;
            skip();
            int start = pos_;
            // the second end may repeat the label
            while (pos_ < s_.size() && (isLabelChar(s_[pos_]) || s_[pos_] == u'$')) ++pos_;
            QString run = s_.mid(start, pos_ - start);
            // The label before the second end has to be spelled exactly like the first. Both ends
            // then share one sheet, taken from r1.
            if (pos_ < s_.size() && s_[pos_] == u'!' && label && run == *label) {
                ++pos_;
                start = pos_;
                while (pos_ < s_.size() && (s_[pos_] == u'$' || (s_[pos_].unicode() < 128 && std::isalnum(s_[pos_].unicode())))) ++pos_;
                run = s_.mid(start, pos_ - start);
            }
            CellRef r2;
            if (!parseRefText(run, &r2)) return -1;
            r2.sheet = r1.sheet;
            // Puts the ends in order, columns and rows apart, each '$' travelling with its
            // coordinate: $B5:A1 becomes A1:$B5. adjustInterval and the host's range calls get the
            // smaller end first because of this.
            if (r2.col < r1.col) std::swap(r1.col, r2.col), std::swap(r1.absCol, r2.absCol);
            if (r2.row < r1.row) std::swap(r1.row, r2.row), std::swap(r1.absRow, r2.absRow);
            n.kind = Node::Range;
            n.r1 = r1;
            n.r2 = r2;
            return add(std::move(n));
        }
        // No ':' came, so the blanks passed while looking for it are given back.
        pos_ = save;
        n.kind = Node::Ref;
        return add(std::move(n));
    }

    // Reads the arguments after the opening parenthesis. An unknown name fails the whole formula,
    // but the number of arguments is left to FormulaEval::call, which answers #VALUE! where it
    // does not fit.
    int call(const QString& name, int depth) {
        QString up = name.toUpper();
        int id = -1;
        for (int i = 0; i < kFuncCount; ++i)
            if (up == QLatin1String(kFuncName[i])) id = i;
        if (id < 0) return -1;
        // Collected apart first, because nested calls add their own arguments to args_ meanwhile
        // and this call's must lie side by side. SUM(1,MAX(2,3),4) stores MAX's two first and
        // SUM's three after them, so SUM has a = 2 and b = 3.
        std::vector<int> args;
        if (!peek(u')')) {
            while (true) {
                int a = comparison(depth + 1);
                if (a < 0) return -1;
                args.push_back(a);
                if (peek(u',')) {
                    ++pos_;
                    continue;
                }
                break;
            }
        }
        if (!peek(u')')) return -1;
        ++pos_;
        Node n;
        n.kind = Node::Call;
        n.op = static_cast<uint8_t>(id);
        n.a = static_cast<int>(f_.args_.size());
        n.b = static_cast<int>(args.size());
        f_.args_.insert(f_.args_.end(), args.begin(), args.end());
        return add(std::move(n));
    }

    int stringLiteral() {
        ++pos_;
        QString v;
        while (true) {
            if (pos_ >= s_.size()) return -1;
            if (s_[pos_] == u'"') {
                // A doubled quote stands for one in the text. Without a closing quote the parse
                // fails.
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'"') {
                    v += u'"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            v += s_[pos_++];
        }
        Node n;
        n.kind = Node::Str;
        n.str = v;
        return add(std::move(n));
    }

    int numberLiteral() {
        int start = pos_;
        while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == u'.')) ++pos_;
        if (pos_ < s_.size() && (s_[pos_] == u'e' || s_[pos_] == u'E')) {
            // The exponent belongs to the number only if a digit follows the e and its optional
            // sign; otherwise the position goes back to the e.
            int save = pos_;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == u'+' || s_[pos_] == u'-')) ++pos_;
            if (pos_ < s_.size() && s_[pos_].isDigit()) {
                while (pos_ < s_.size() && s_[pos_].isDigit()) ++pos_;
            } else {
                pos_ = save;
            }
        }
        bool ok = false;
        double v = s_.mid(start, pos_ - start).toDouble(&ok);
        // Refuses runs such as 1.2.3 as well as values too large for a double.
        if (!ok || !std::isfinite(v)) return -1;
        Node n;
        n.kind = Node::Num;
        n.num = v;
        return add(std::move(n));
    }
};

// ---------------------------------------------------------------------------------------------
class FormulaEval {
public:
    FormulaEval(const Formula& f, int own, const FormulaHost& host) : f_(f), own_(own), host_(host) {}

    // Computes node i by recursion. An error is an ordinary Value, which the operators and
    // functions return as soon as they meet it.
    Value eval(int i) {
        const auto& n = f_.nodes_[i];
        switch (n.kind) {
            case Formula::Node::Num:
                return Value::num(n.num);
            case Formula::Node::Str:
                return Value::str(n.str);
            case Formula::Node::Err:
                return Value::err(n.str.isEmpty() ? QStringLiteral("#NAME?") : n.str);
            case Formula::Node::Ref: {
                int sheet = 0;
                if (!resolve(n, &sheet)) return Value::err(QStringLiteral("#REF!"));
                return host_.cellValue(sheet, n.r1.col, n.r1.row);
            }
            case Formula::Node::Range:
                // A range has no single value. numbersOf and COUNT look at the Range node
                // themselves and do not come here, whereas SUM((A1:B2)) does, since its argument
                // is a Paren node.
                return Value::err(QStringLiteral("#VALUE!"));
            case Formula::Node::Paren:
            case Formula::Node::Pos: {
                Value v = eval(n.a);
                if (n.kind == Formula::Node::Pos && v.kind != ValueKind::Error) return toNumber(v);
                return v;
            }
            case Formula::Node::Neg: {
                Value v = toNumber(eval(n.a));
                if (v.isError()) return v;
                return Value::num(-v.number);
            }
            case Formula::Node::Bin:
                return binary(n);
            case Formula::Node::Call:
                return call(n);
        }
        return Value::err(QStringLiteral("#VALUE!"));
    }

private:
    const Formula& f_;
    int own_;
    const FormulaHost& host_;
    const Value* loop_ = nullptr;  // the cell COUNT's condition looks at (LOOPCELL())

    // Finds the sheet of a reference, own_ for one without a label. False means #REF!: deleted
    // cells, an unknown label or an index the host no longer has.
    bool resolve(const Formula::Node& n, int* sheet) const {
        if (n.deleted || n.r1.sheet == -2) return false;
        *sheet = n.r1.sheet < 0 ? own_ : n.r1.sheet;
        return *sheet >= 0 && *sheet < host_.sheetCount();
    }

    static Value toNumber(const Value& v) {
        switch (v.kind) {
            case ValueKind::Empty:
                return Value::num(0);
            case ValueKind::Number:
                return v;
            case ValueKind::Error:
                return v;
            case ValueKind::Text: {
                if (v.text.trimmed().isEmpty()) return Value::num(0);
                // a text that is no number counts as 0, as the field-name row's captions do in the
                // row formula that the record rows copy
                double d;
                return Value::num(parseNumber(v.text, &d) ? d : 0);
            }
        }
        return Value::num(0);
    }
    static QString toText(const Value& v) {
        if (v.kind == ValueKind::Number) return generalNumberText(v.number);
        return v.text;
    }

    // The left operand is evaluated first and its error wins; the right one is then not looked at.
    Value binary(const Formula::Node& n) {
        Value a = eval(n.a);
        if (a.isError()) return a;
        Value b = eval(n.b);
        if (b.isError()) return b;
        if (n.op == kCat) return Value::str(toText(a) + toText(b));
        if (n.op >= kEq) return compare(n.op, a, b);
        Value x = toNumber(a);
        if (x.isError()) return x;
        Value y = toNumber(b);
        if (y.isError()) return y;
        double r = 0;
        switch (n.op) {
            case kAdd:
                r = x.number + y.number;
                break;
            case kSub:
                r = x.number - y.number;
                break;
            case kMul:
                r = x.number * y.number;
                break;
            case kDiv:
                if (y.number == 0) return Value::err(QStringLiteral("#DIV/0!"));
                r = x.number / y.number;
                break;
            case kPow:
                r = std::pow(x.number, y.number);
                break;
            default:
                break;
        }
        // Covers overflow as well as powers without a real result, such as 0^-1 or (-8)^0.5.
        if (!std::isfinite(r)) return Value::err(QStringLiteral("#NUM!"));
        return Value::num(r);
    }

    static Value compare(uint8_t op, const Value& a, const Value& b) {
        // numbers (and empty) compare as numbers, texts without regard to case, a text is
        // greater than any number
        int c = 0;
        auto isNum = [](const Value& v) { return v.kind == ValueKind::Number || v.kind == ValueKind::Empty; };
        // An empty cell facing a text counts as the empty text, so it equals both 0 and "". These
        // two cases must come before the last branch, which would call the text greater even when
        // it is empty.
        if (a.kind == ValueKind::Empty && b.kind == ValueKind::Text) {
            c = QString().compare(b.text, Qt::CaseInsensitive);
        } else if (b.kind == ValueKind::Empty && a.kind == ValueKind::Text) {
            c = a.text.compare(QString(), Qt::CaseInsensitive);
        } else if (isNum(a) && isNum(b)) {
            double x = a.kind == ValueKind::Number ? a.number : 0, y = b.kind == ValueKind::Number ? b.number : 0;
            c = x < y ? -1 : (x > y ? 1 : 0);
        } else if (a.kind == ValueKind::Text && b.kind == ValueKind::Text) {
            c = a.text.compare(b.text, Qt::CaseInsensitive);
        } else {
            c = a.kind == ValueKind::Text ? 1 : -1;
        }
        bool r = false;
        switch (op) {
            case kEq:
                r = c == 0;
                break;
            case kNe:
                r = c != 0;
                break;
            case kLt:
                r = c < 0;
                break;
            case kGt:
                r = c > 0;
                break;
            case kLe:
                r = c <= 0;
                break;
            case kGe:
                r = c >= 0;
                break;
            default:
                break;
        }
        return Value::num(r ? 1 : 0);
    }

    // Feeds every number of an argument (a range or a value) to fn; texts that are numbers count
    // inside ranges, other texts and empty cells are skipped there.
    template <typename Fn>
    bool numbersOf(int arg, Fn fn, Value* error) {
        // An argument that is no range takes the path at the end and gives exactly one number,
        // with empty and non-numeric text as 0: MIN(A1,5) is 0 when A1 is empty, while
        // MIN(A1:A1,5) is 5.
        const auto& n = f_.nodes_[arg];
        if (n.kind == Formula::Node::Range) {
            int sheet = 0;
            if (!resolve(n, &sheet)) {
                *error = Value::err(QStringLiteral("#REF!"));
                return false;
            }
            // Carries the outcome out of the callback, because the callback's own result goes to
            // the host.
            bool ok = true;
            host_.rangeValues(sheet, n.r1.col, n.r1.row, n.r2.col, n.r2.row, [&](const Value& v) {
                if (v.kind == ValueKind::Error) {
                    *error = v;
                    ok = false;
                    return false;
                }
                if (v.kind == ValueKind::Number) {
                    fn(v.number);
                } else if (v.kind == ValueKind::Text) {
                    double d;
                    if (parseNumber(v.text, &d)) fn(d);
                }
                return true;
            });
            if (!ok) return false;
            return true;
        }
        Value v = toNumber(eval(arg));
        if (v.isError()) {
            *error = v;
            return false;
        }
        fn(v.number);
        return true;
    }

    Value call(const Formula::Node& n) {
        // The arguments are node indexes, not values, so each function decides which of them to
        // evaluate.
        const int* args = f_.args_.data() + n.a;
        const int count = n.b;
        Value err;
        switch (n.op) {
            case kSum: {
                double s = 0;
                for (int i = 0; i < count; ++i)
                    if (!numbersOf(
                            args[i], [&](double d) { s += d; }, &err))
                        return err;
                return Value::num(s);
            }
            case kMin:
            case kMax: {
                // Marks that m holds a real number. Without it the starting 0 would win, as in the
                // MAX of -5 and -2. With no numbers at all the result is 0.
                bool any = false;
                double m = 0;
                bool isMin = n.op == kMin;
                for (int i = 0; i < count; ++i) {
                    if (!numbersOf(
                            args[i],
                            [&](double d) {
                                if (!any || (isMin ? d < m : d > m)) m = d;
                                any = true;
                            },
                            &err))
                        return err;
                }
                return Value::num(any ? m : 0);
            }
            case kCount: {
                // COUNT(range): the cells holding numbers; COUNT(range, condition): the cells that
                // hold something and for which the condition, reading the cell as LOOPCELL(), is true
                if (count == 1) {
                    int c = 0;
                    if (!numbersOf(
                            args[0], [&](double) { ++c; }, &err))
                        return err;
                    return Value::num(c);
                }
                if (count != 2 || f_.nodes_[args[0]].kind != Formula::Node::Range) return Value::err(QStringLiteral("#VALUE!"));
                const auto& r = f_.nodes_[args[0]];
                int sheet = 0;
                if (!resolve(r, &sheet)) return Value::err(QStringLiteral("#REF!"));
                int c = 0;
                // A condition may hold another COUNT, so the outer cell is kept and put back.
                // loop_ points to the callback's argument and must not outlive the loop, which is
                // why it is reset before the error is returned.
                const Value* outer = loop_;
                host_.rangeValues(sheet, r.r1.col, r.r1.row, r.r2.col, r.r2.row, [&](const Value& v) {
                    loop_ = &v;
                    const Value t = eval(args[1]);
                    if (t.isError()) {
                        err = t;
                        return false;
                    }
                    // Only a number other than 0 counts as true; a text result does not. For cells
                    // 1, 3 and 5, COUNT(A1:A3,LOOPCELL()>2) gives 2.
                    if (t.kind == ValueKind::Number && t.number != 0) ++c;
                    return true;
                });
                loop_ = outer;
                if (err.isError()) return err;
                return Value::num(c);
            }
            case kLoopCell: {
                // Outside a COUNT condition there is no cell to give.
                if (count != 0 || !loop_) return Value::err(QStringLiteral("#VALUE!"));
                return *loop_;
            }
            case kAbs: {
                if (count != 1) return Value::err(QStringLiteral("#VALUE!"));
                Value v = toNumber(eval(args[0]));
                if (v.isError()) return v;
                return Value::num(std::fabs(v.number));
            }
            case kRound: {
                if (count < 1 || count > 2) return Value::err(QStringLiteral("#VALUE!"));
                Value v = toNumber(eval(args[0]));
                if (v.isError()) return v;
                int digits = 0;
                if (count == 2) {
                    Value d = toNumber(eval(args[1]));
                    if (d.isError()) return d;
                    // Fractions of the digit count are dropped, so 1.9 means 1. Negative counts
                    // round left of the decimal point: ROUND(1234,-2) is 1200.
                    digits = static_cast<int>(std::trunc(d.number));
                }
                return Value::num(roundHalfAway(v.number, digits));
            }
            case kIf: {
                if (count < 2 || count > 3) return Value::err(QStringLiteral("#VALUE!"));
                Value c = eval(args[0]);
                if (c.isError()) return c;
                bool cond;
                // Stricter than toNumber: a text that is neither TRUE, FALSE, blank nor a number
                // is an error here instead of 0.
                if (c.kind == ValueKind::Text) {
                    QString t = c.text.trimmed().toUpper();
                    double d;
                    if (t == u"TRUE") cond = true;
                    else if (t == u"FALSE" || t.isEmpty()) cond = false;
                    else if (parseNumber(t, &d)) cond = d != 0;
                    else return Value::err(QStringLiteral("#VALUE!"));
                } else {
                    cond = c.kind == ValueKind::Number && c.number != 0;
                }
                // Only the chosen branch is evaluated, so IF(B1=0,0,A1/B1) does not run into
                // #DIV/0!. Without a third argument a false condition gives 0.
                if (cond) return eval(args[1]);
                if (count == 3) return eval(args[2]);
                return Value::num(0);
            }
        }
        return Value::err(QStringLiteral("#NAME?"));
    }

    // Rounds half away from zero on the decimal value the number shows (15 significant digits),
    // so that 2.675 rounds to 2.68 as a user expects.
    static double roundHalfAway(double v, int digits) {
        if (!std::isfinite(v)) return v;
        digits = std::clamp(digits, -15, 15);
        char buf[64];
        // Goes through text to drop what lies beyond 15 digits: 2.4999999999999996 becomes 2.5 and
        // rounds to 3.
        std::snprintf(buf, sizeof buf, "%.15g", v);
        double shown = std::strtod(buf, nullptr);
        double p = std::pow(10.0, digits);
        double scaled = shown * p;
        // The multiplication brings in a new binary error, so the product is cleaned the same way.
        // 1.005 * 100 gives 100.49999999999999, which becomes 100.5, rounds to 101 and ends as
        // 1.01.
        std::snprintf(buf, sizeof buf, "%.15g", scaled);
        scaled = std::strtod(buf, nullptr);
        double r = std::round(scaled) / p;
        // Turns a negative zero, as from rounding -0.4 to no decimals, into a plain 0.
        return r == 0 ? 0 : r;
    }
};

// ---------------------------------------------------------------------------------------------
Formula::Formula() = default;
// Defaulted here, where Node is complete. The copy needs no fixing up, as its links are indexes
// and hold in the copied vectors too.
Formula::Formula(const Formula&) = default;
Formula::~Formula() = default;

// Returns an object even for text that does not parse; valid_ tells the two apart. The stored text
// is trimmed and has no leading '='.
std::unique_ptr<Formula> Formula::parse(const QString& text, const FormulaHost& host) {
    std::unique_ptr<Formula> f(new Formula());
    f->text_ = text.trimmed();
    if (f->text_.startsWith(u'=')) f->text_ = f->text_.mid(1).trimmed();
    if (f->text_.size() > kMaxFormulaLength) {
        f->valid_ = false;
        return f;
    }
    // The parser keeps a reference to text_, so the text must not change until run() is done.
    FormulaParser p(*f, f->text_, host);
    if (!p.run()) {
        // A failed parse leaves the nodes made so far. They are removed so that dependencies and
        // adjust, which go through nodes_ without looking at valid_, find nothing.
        f->nodes_.clear();
        f->args_.clear();
        f->root_ = -1;
        f->valid_ = false;
    }
    return f;
}

// Gives the text as it was typed until a reference changes. After that it is written once from the
// tree and kept, which normalizes it: "sum( a1 )" comes back as "SUM(A1)".
QString Formula::text(const FormulaHost& host) const {
    if (textStale_ && valid_) {
        QString out;
        write(root_, host, out);
        text_ = out;
        textStale_ = false;
    }
    return text_;
}

// Writes from the tree each time, past the stored text, and so shows the labels the sheets have
// now. A formula without a tree gives its stored text.
QString Formula::writeText(const FormulaHost& host) const {
    if (!valid_ || root_ < 0) return text_;
    QString out;
    write(root_, host, out);
    return out;
}

static void writeRef(const CellRef& r, QString& out) {
    if (r.absCol) out += u'$';
    out += columnLetters(r.col);
    if (r.absRow) out += u'$';
    out += QString::number(r.row);
}

// Appends the text of node i to out. The result must parse back to the same tree, hence the
// doubled quotes in strings and the quoting of labels.
void Formula::write(int i, const FormulaHost& host, QString& out) const {
    const Node& n = nodes_[i];
    switch (n.kind) {
        case Node::Num:
            out += generalNumberText(n.num);
            break;
        case Node::Str: {
            QString q = n.str;
            q.replace(u'"', QStringLiteral("\"\""));
            out += u'"' + q + u'"';
            break;
        }
        case Node::Err:
            out += n.str;
            break;
        case Node::Ref:
        case Node::Range:
            // The label stands once, before the first end of a range. It stays in front of #REF!
            // when the cells were deleted but their sheet is still there.
            if (n.r1.sheet >= 0) out += writeLabel(host.sheetLabel(n.r1.sheet)) + u'!';
            else if (n.r1.sheet == -2) out += writeLabel(n.str) + u'!';
            if (n.deleted) {
                out += QStringLiteral("#REF!");
                break;
            }
            writeRef(n.r1, out);
            if (n.kind == Node::Range) {
                out += u':';
                writeRef(n.r2, out);
            }
            break;
        case Node::Neg:
            out += u'-';
            write(n.a, host, out);
            break;
        case Node::Pos:
            out += u'+';
            write(n.a, host, out);
            break;
        case Node::Paren:
            out += u'(';
            write(n.a, host, out);
            out += u')';
            break;
        case Node::Bin:
            // No parentheses are added here: typed ones are nodes of their own, and operands
            // without them already bind as the parser grouped them.
            write(n.a, host, out);
            out += QLatin1String(kBinText[n.op]);
            write(n.b, host, out);
            break;
        case Node::Call:
            out += QLatin1String(kFuncName[n.op]);
            out += u'(';
            for (int k = 0; k < n.b; ++k) {
                if (k) out += u',';
                write(args_[n.a + k], host, out);
            }
            out += u')';
            break;
    }
}

Value Formula::evaluate(int ownSheet, const FormulaHost& host) const {
    if (!valid_ || root_ < 0) return Value::err(QStringLiteral("#NAME?"));
    FormulaEval e(*this, ownSheet, host);
    return e.eval(root_);
}

// Adds to out without clearing it or removing duplicates. The list comes from the nodes and not
// from an evaluation, so it holds both branches of an IF.
void Formula::dependencies(int ownSheet, std::vector<Dependency>& out) const {
    for (const Node& n : nodes_) {
        if ((n.kind != Node::Ref && n.kind != Node::Range) || n.deleted || n.r1.sheet == -2) continue;
        int sheet = n.r1.sheet < 0 ? ownSheet : n.r1.sheet;
        if (n.kind == Node::Ref) out.push_back({sheet, n.r1.col, n.r1.row, n.r1.col, n.r1.row});
        else out.push_back({sheet, n.r1.col, n.r1.row, n.r2.col, n.r2.row});
    }
}

// Applies an insertion or deletion of rows or columns on targetSheet. ownSheet is needed to tell
// where references without a label point. '$' makes no difference, as the cell itself has moved:
// with two rows inserted at 3, both A5 and A$5 go to row 7.
bool Formula::adjust(int ownSheet, int targetSheet, bool rows, const Shift& shift) {
    bool changed = false;
    for (Node& n : nodes_) {
        if ((n.kind != Node::Ref && n.kind != Node::Range) || n.deleted || n.r1.sheet == -2) continue;
        int sheet = n.r1.sheet < 0 ? ownSheet : n.r1.sheet;
        if (sheet != targetSheet) continue;
        if (n.kind == Node::Ref) {
            int& v = rows ? n.r1.row : n.r1.col;
            int a = v, b = v;
            bool kept = adjustInterval(a, b, true, shift);
            // The old coordinates stay in the node, but the deleted mark keeps them from being
            // read, written or shifted again.
            if (!kept) n.deleted = true;
            else if (a != v) v = a;
            else continue;
        } else {
            int& a0 = rows ? n.r1.row : n.r1.col;
            int& b0 = rows ? n.r2.row : n.r2.col;
            int a = a0, b = b0;
            Shift s = shift;
            // Growing by an insertion right behind the end applies to rows only. shift is const,
            // so a copy is changed.
            if (!rows) s.growAtEndPlusOne = false;
            bool kept = adjustInterval(a, b, false, s);
            if (!kept) n.deleted = true;
            else if (a != a0 || b != b0) a0 = a, b0 = b;
            else continue;
        }
        changed = true;
    }
    if (changed) textStale_ = true;
    return changed;
}

// Sheets behind the removed one move down by one index, and the references follow. The next text
// call therefore needs a host that has already dropped the sheet.
bool Formula::sheetRemoved(int, int removed) {
    bool changed = false;
    for (Node& n : nodes_) {
        if (n.kind != Node::Ref && n.kind != Node::Range) continue;
        if (n.r1.sheet == removed) {
            n.deleted = true;
            // With the index gone the node is written as a bare #REF!, without a label, and is not
            // mistaken for the sheet that takes over the number.
            n.r1.sheet = n.r2.sheet = -1;
            changed = true;
        } else if (n.r1.sheet > removed) {
            // Not reported as a change: the text shows the label, not the index, and so stays the
            // same.
            --n.r1.sheet;
            n.r2.sheet = n.r1.sheet;
        }
    }
    if (changed) textStale_ = true;
    return changed;
}

// Finds only references written with a label. Those to the formula's own sheet without one have a
// negative index and do not match.
bool Formula::namesSheet(int sheet) const {
    for (const Node& n : nodes_)
        if ((n.kind == Node::Ref || n.kind == Node::Range) && n.r1.sheet == sheet) return true;
    return false;
}

}  // namespace veltrane::sheet
