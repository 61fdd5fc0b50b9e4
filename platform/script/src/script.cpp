// The runtime: calls of compiled routines over the checked tree, the built-in routines, and the
// limits that stop endless loops, runaway recursion and runaway strings.

#include "veltrane/script/script.h"

#include "script_internal.h"
#include "veltrane/os/gbk.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <cstring>

namespace veltrane::script {

using namespace detail;

// The base class gets the full message with its position, while the bare detail, line and column
// are kept apart so that a caller can show or jump to them without parsing the text.
CompileError::CompileError(int line, int column, const std::string& detail)
    : std::runtime_error("第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列：" + detail),
      line_(line),
      column_(column),
      detail_(detail) {}

// A line of 0 means that no script line is to blame, as when the host asks for an unknown routine
// or passes a wrong argument; the message then has no line prefix.
RuntimeError::RuntimeError(int line, const std::string& detail)
    : std::runtime_error(line > 0 ? "脚本第 " + std::to_string(line) + " 行：" + detail : detail), line_(line), detail_(detail) {}

// The four factories set the kind and the one field that goes with it. A reader must check the
// kind first, because the other fields hold nothing of use.
ScriptValue ScriptValue::fromText(std::string gbk) {
    ScriptValue v;
    v.kind = Kind::String;
    v.text = std::move(gbk);
    return v;
}
ScriptValue ScriptValue::fromInteger(int64_t x) {
    ScriptValue v;
    v.kind = Kind::Integer;
    v.integer = x;
    return v;
}
ScriptValue ScriptValue::fromNumber(double x) {
    ScriptValue v;
    v.kind = Kind::Float;
    v.number = x;
    return v;
}
ScriptValue ScriptValue::fromBoolean(bool x) {
    ScriptValue v;
    v.kind = Kind::Boolean;
    v.boolean = x;
    return v;
}

namespace detail {

// The general number form of the client: up to 15 significant digits, no trailing zeros, "." as
// the decimal point whatever the locale, an exponent ("1E20", "1E-5") only when needed.
std::string floatToText(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char buf[64];
    // Precision 15 hides binary noise: 0.1 + 0.2 comes out as "0.3". The general form pads its
    // exponent to two digits with a sign ("1e+20", "1e-05"), which the lines below rewrite.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    // Skips the sign, then leading zeros, but the loop stops before the last digit so the exponent
    // can't end up empty. For "1e-05", exp is "-05", start moves from 1 to 2 and the result is
    // "1E-5".
    size_t start = (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) ? 1 : 0;
    while (start + 1 < exp.size() && exp[start] == '0') ++start;
    return mant + "E" + (neg ? "-" : "") + exp.substr(start);
}

}  // namespace detail

namespace {

// How a statement ended. Break and Continue are used up by the nearest enclosing loop; Exit passes
// through loops and compounds until the routine body ends, and run then drops it.
enum class Flow { Normal, Break, Continue, Exit };

// Native stack, in bytes, that nested script calls may use, counted from Program::call. It works
// beside maxCallDepth because the native stack used by one script call varies with how deeply its
// statements and expressions nest. Raising it needs a thread stack that is larger still.
constexpr size_t kStackBudget = 3 * 1024 * 1024;

bool isGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Changes ASCII letters only and keeps the byte length. A lead byte at the very end of the string
// has no trail byte to skip; it lies above both letter ranges and so stays as it is.
std::string changeCase(std::string s, bool upper) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (isGbkLead(c) && i + 1 < s.size()) {
            ++i;  // a double-byte character: its trail byte may look like a letter
            continue;
        }
        if (upper && c >= 'a' && c <= 'z') s[i] = char(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') s[i] = char(c + 32);
    }
    return s;
}

// Cuts control characters as well as spaces, since every byte up to 0x20 counts as blank. Working
// on bytes from the right can't split a GBK character, whose trail bytes start at 0x40.
std::string trimmed(const std::string& s, bool left, bool right) {
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    if (right)
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Accepts blanks around the number, one sign, and decimal or hex digits after "$" or "0x". The
// result must fit 32 bits even though out is 64 bits wide. On failure out is left untouched, which
// StrToIntDef relies on only in so far as it then sets the value itself.
bool parseInteger(const std::string& text, int64_t& out) {
    std::string s = trimmed(text, true, true);
    if (s.empty()) return false;
    bool neg = false;
    size_t p = 0;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        p = 1;
    }
    if (p >= s.size()) return false;
    uint64_t v = 0;
    if (s[p] == '$' || (s[p] == '0' && p + 1 < s.size() && (s[p + 1] == 'x' || s[p + 1] == 'X'))) {
        p += s[p] == '$' ? 1 : 2;
        // Parsing into an unsigned value makes from_chars refuse a second sign, so "--5" fails.
        // The end pointer must reach the end of the text, which turns down "12abc"; a lone "$"
        // fails because no digit follows.
        auto r = std::from_chars(s.data() + p, s.data() + s.size(), v, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || p >= s.size()) return false;
    } else {
        auto r = std::from_chars(s.data() + p, s.data() + s.size(), v, 10);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not. Hex
    // follows the same limit, so "$FFFFFFFF" (4294967295) is refused and not read as -1.
    if (v > uint64_t(INT32_MAX) + (neg ? 1 : 0)) return false;
    out = neg ? -int64_t(v) : int64_t(v);
    return true;
}

}  // namespace

// Walks the checked tree directly: exec runs statements, eval computes values and ref finds the
// storage behind a variable or element. In a Value, integers, booleans and characters live in i,
// doubles in d, strings in s and array elements in a; the static type in the tree tells which one
// to read, as the Value itself isn't asked.
struct Program::Impl {
    // Owns the tree and the types that the methods below refer to, so it must outlive any run.
    std::unique_ptr<ProgramData> data;
    Limits limits;
    // Sized once in compile. It must not be resized during a call, because ref hands out
    // references into it and var parameters keep them as pointers.
    std::vector<Value> globals;
    std::function<void(const std::string&)> showMessage;

    // Per call.
    int64_t steps = 0;
    // Script calls now active. run raises it and its Restore object lowers it, also when an error
    // is thrown.
    int depth = 0;
    // Stack address taken in Program::call, from which checkStack measures; null switches that
    // check off.
    const char* stackBase = nullptr;

    // Storage of one routine call. Slot 0 is the result if the routine has one, then come the
    // parameters, then the locals.
    struct Frame {
        std::vector<Value> vals;
        std::vector<Value*> refs;  // var parameters
        // A set pointer wins over the slot's own value. As callUser takes its pointers through
        // here, a var parameter passed on as a var parameter points straight at the original
        // variable, not at the frame in between.
        Value& at(int slot) { return refs[size_t(slot)] ? *refs[size_t(slot)] : vals[size_t(slot)]; }
    };
    // The frame that local slots refer to. callUser needs it to be the caller's while arguments
    // are evaluated, so it is switched in run and not before.
    Frame* frame = nullptr;

    [[noreturn]] void fail(int line, const std::string& what) { throw RuntimeError(line, what); }

    // Counts up before the test, so exactly maxSteps steps may run. exec counts a statement and
    // the loops count each round too, so a loop with an empty body still reaches the limit.
    void step(int line) {
        if (++steps > limits.maxSteps) fail(line, "运行超过 " + std::to_string(limits.maxSteps) + " 步，已停止（可能是死循环）");
    }

    // Assumes a stack that grows downwards: a deeper call has a lower address, so base minus here
    // is the number of bytes in use.
    void checkStack(int line) {
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        if (stackBase && size_t(stackBase - here) > kStackBudget) fail(line, "调用层次过深，已停止");
    }

    std::string checkedLength(std::string s, int line) {
        if (int64_t(s.size()) > limits.maxStringLength) fail(line, "字符串过长");
        return s;
    }

    // Keeps the rule that an Integer sits in i as a sign-extended 32-bit number: 2147483647 + 1
    // becomes -2147483648. Other kinds pass unchanged.
    static int64_t wrapTo(TK kind, int64_t v) { return kind == TK::Integer ? int64_t(int32_t(v)) : v; }

    // Gives the place itself and not a copy, for assignment, var parameters and the built-ins that
    // change their argument. For an element it first finds the array by recursion, then evaluates
    // the index, so a[i][j] resolves a[i] before j.
    Value& ref(const Expr& e) {
        if (e.op == Op::Var) return e.global ? globals[size_t(e.slot)] : frame->at(e.slot);
        // Index into an array.
        Value& base = ref(*e.kids[0]);
        int64_t i = eval(*e.kids[1]).i;
        const Type& at = *e.kids[0]->type;
        if (i < at.lo || i > at.hi)
            fail(e.line, "数组下标 " + std::to_string(i) + " 超出范围 " + std::to_string(at.lo) + ".." + std::to_string(at.hi));
        // Array bounds come from the type and need not start at 0: with 5..9, index 7 is element 2
        // of the vector.
        return base.a[size_t(i - at.lo)];
    }

    // Computes an expression and returns its own copy of the value. The first switch takes the
    // forms that need their operands in a special way; the rest are plain binary operators handled
    // after it.
    Value eval(const Expr& e) {
        switch (e.op) {
            case Op::Literal:
                return e.lit;
            case Op::Var:
                return ref(e);
            case Op::Index: {
                if (!e.textIndex) {
                    // With a variable or an element as the base, the element is reached in place,
                    // so that only it is copied and not the whole array.
                    if (e.kids[0]->op == Op::Var || e.kids[0]->op == Op::Index) return ref(e);
                    Value base = eval(*e.kids[0]);
                    int64_t i = eval(*e.kids[1]).i;
                    const Type& at = *e.kids[0]->type;
                    if (i < at.lo || i > at.hi) fail(e.line, "数组下标 " + std::to_string(i) + " 超出范围");
                    return base.a[size_t(i - at.lo)];
                }
                // String indexes count bytes from 1, so a GBK character takes two positions. An
                // empty string has no valid index.
                Value s = eval(*e.kids[0]);
                int64_t i = eval(*e.kids[1]).i;
                if (i < 1 || i > int64_t(s.s.size()))
                    fail(e.line, "字符串下标 " + std::to_string(i) + " 超出范围 1.." + std::to_string(s.s.size()));
                Value v;
                // The cast keeps a character in 0..255; a plain char may be signed and would turn
                // bytes from 0x80 up into negative numbers.
                v.i = static_cast<unsigned char>(s.s[size_t(i - 1)]);
                return v;
            }
            case Op::Convert: {
                Value v = eval(*e.kids[0]);
                const TypeP& from = e.kids[0]->type;
                Value r;
                switch (e.type->kind) {
                    case TK::Integer:
                        // Keeps the low 32 bits: 4294967297 becomes 1.
                        r.i = int64_t(int32_t(v.i));
                        break;
                    case TK::Int64:
                        r.i = v.i;
                        break;
                    case TK::Double:
                        r.d = isInt(from) ? double(v.i) : v.d;
                        break;
                    case TK::String:
                        // A character becomes a string of one byte; a value that is already a
                        // string is moved over.
                        r.s = from->kind == TK::Char ? std::string(1, char(v.i)) : std::move(v.s);
                        break;
                    default:
                        r = std::move(v);
                }
                return r;
            }
            case Op::CallUser:
                return callUser(e);
            case Op::CallBuiltin:
                return callBuiltin(e);
            case Op::Neg: {
                Value v = eval(*e.kids[0]);
                if (e.type->kind == TK::Double) v.d = -v.d;
                else v.i = wrapTo(e.type->kind, int64_t(0ULL - uint64_t(v.i)));
                return v;
            }
            case Op::Not: {
                Value v = eval(*e.kids[0]);
                v.i = !v.i;
                return v;
            }
            case Op::BitNot: {
                Value v = eval(*e.kids[0]);
                v.i = wrapTo(e.type->kind, ~v.i);
                return v;
            }
            case Op::AndThen: {
                // The right side isn't evaluated when the left is false, so a condition may guard
                // an index or a call that would otherwise fail.
                Value v = eval(*e.kids[0]);
                if (!v.i) return v;
                return eval(*e.kids[1]);
            }
            case Op::OrElse: {
                Value v = eval(*e.kids[0]);
                if (v.i) return v;
                return eval(*e.kids[1]);
            }
            case Op::Concat: {
                Value a = eval(*e.kids[0]);
                Value b = eval(*e.kids[1]);
                // Tested before the append, so the oversized string is not built.
                if (int64_t(a.s.size() + b.s.size()) > limits.maxStringLength) fail(e.line, "字符串过长");
                a.s += b.s;
                return a;
            }
            default:
                break;
        }
        // From here on both sides are evaluated, left first, whatever the left gives. That
        // includes And and Or, in contrast to AndThen and OrElse above.
        Value a = eval(*e.kids[0]);
        Value b = eval(*e.kids[1]);
        Value r;
        TK k = e.type->kind;
        switch (e.op) {
            case Op::Add:
            case Op::Sub:
            case Op::Mul:
                if (k == TK::Double) r.d = e.op == Op::Add ? a.d + b.d : e.op == Op::Sub ? a.d - b.d : a.d * b.d;
                else {
                    // Unsigned arithmetic wraps by definition where signed would be undefined. The
                    // low bits are the same either way, so wrapTo can then cut the result to the
                    // type.
                    uint64_t x = uint64_t(a.i), y = uint64_t(b.i);
                    r.i = wrapTo(k, int64_t(e.op == Op::Add ? x + y : e.op == Op::Sub ? x - y : x * y));
                }
                return r;
            case Op::FDiv:
                // Negative zero compares equal to 0 and is refused as well, so this operator can't
                // make an infinity out of a zero divisor.
                if (b.d == 0) fail(e.line, "除数为零");
                r.d = a.d / b.d;
                return r;
            case Op::IDiv:
            case Op::Mod:
                if (b.i == 0) fail(e.line, "除数为零");
                // The quotient of this one pair doesn't fit 64 bits, and the machine division
                // could trap, so the wrapped answer is given directly. In 32 bits, -2147483648
                // divided by -1 goes through the normal path and wraps to -2147483648. Otherwise
                // division cuts towards zero: -7 and 2 give -3, remainder -1.
                if (a.i == INT64_MIN && b.i == -1) r.i = e.op == Op::IDiv ? INT64_MIN : 0;
                else r.i = e.op == Op::IDiv ? a.i / b.i : a.i % b.i;
                r.i = wrapTo(k, r.i);
                return r;
            case Op::Shl:
                // A shift by the full width or more is undefined in C++, so the count is masked:
                // for an Integer, 1 shifted left by 33 is shifted by 1 and gives 2.
                r.i = wrapTo(k, int64_t(uint64_t(a.i) << (b.i & (k == TK::Integer ? 31 : 63))));
                return r;
            case Op::Shr:
                // Shifts in zeros and not the sign. An Integer is first cut to 32 bits, or its
                // sign-extended upper half would move down: -1 shifted by 1 gives 2147483647. A
                // shift by 0 leaves 4294967295, which the next line wraps back to -1.
                r.i = k == TK::Integer ? int64_t(uint32_t(a.i) >> (b.i & 31)) : int64_t(uint64_t(a.i) >> (b.i & 63));
                r.i = wrapTo(k, r.i);
                return r;
            case Op::And:
                r.i = a.i & b.i;
                return r;
            case Op::Or:
                r.i = a.i | b.i;
                return r;
            case Op::Xor:
                r.i = k == TK::Boolean ? (a.i != b.i) : wrapTo(k, a.i ^ b.i);
                return r;
            case Op::Eq:
            case Op::Ne:
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge: {
                // One three-way result, negative, zero or positive, serves the six operators.
                // Strings compare byte by byte as unsigned values, so GBK characters sort after
                // ASCII. Only the left type is looked at, which requires both operands to have the
                // same representation.
                int c;
                if (e.compareText) c = a.s.compare(b.s);
                else if (e.kids[0]->type->kind == TK::Double) c = (a.d > b.d) - (a.d < b.d);
                else c = (a.i > b.i) - (a.i < b.i);
                r.i = e.op == Op::Eq   ? c == 0
                      : e.op == Op::Ne ? c != 0
                      : e.op == Op::Lt ? c < 0
                      : e.op == Op::Gt ? c > 0
                      : e.op == Op::Le ? c <= 0
                                       : c >= 0;
                return r;
            }
            default:
                fail(e.line, "内部错误：未知运算");
        }
    }

    // Builds the new frame while the caller's frame is still current, so arguments and var
    // references resolve among the caller's variables. Both limits are tested before any argument
    // is evaluated.
    Value callUser(const Expr& e) {
        const Routine& r = *data->routines[size_t(e.routine)];
        checkStack(e.line);
        if (depth >= limits.maxCallDepth)
            fail(e.line, "调用层次超过 " + std::to_string(limits.maxCallDepth) + " 层，已停止（可能是无穷递归）");
        Frame f;
        f.vals.resize(r.frameTypes.size());
        f.refs.assign(r.frameTypes.size(), nullptr);
        size_t first = r.result ? 1 : 0;
        for (size_t i = 0; i < e.kids.size(); ++i) {
            // A var argument stores the address of the caller's variable and leaves its own slot
            // unused; other arguments are evaluated into the frame as copies.
            if (r.params[i].mode == ParamMode::Var) f.refs[first + i] = &ref(*e.kids[i]);
            else f.vals[first + i] = eval(*e.kids[i]);
        }
        // Moving the frame hands over the vectors' buffers, so pointers to their elements would
        // stay good.
        return run(r, std::move(f));
    }

    // Runs a routine on a frame whose parameters are already filled in, by callUser or by
    // Program::call. It sets up the remaining slots, makes the frame current and executes the
    // body.
    Value run(const Routine& r, Frame f) {
        size_t first = (r.result ? 1 : 0) + r.params.size();
        for (size_t s = first; s < r.frameTypes.size(); ++s) f.vals[s] = defaultValue(r.frameTypes[s]);
        if (r.result) f.vals[0] = defaultValue(r.result);
        // Comes after the defaults, which would otherwise overwrite these starting values. They
        // are set again on each call, so changes to them don't carry over.
        for (const auto& [slot, v] : r.constInits) f.vals[size_t(slot)] = v;
        Frame* saved = frame;
        frame = &f;
        ++depth;
        // Puts back the caller's frame and the depth on a normal return and on a thrown error
        // alike; without it, frame would go on pointing at the dead local f.
        struct Restore {
            Impl& i;
            Frame* saved;
            ~Restore() {
                i.frame = saved;
                --i.depth;
            }
        } restore{*this, saved};
        exec(*r.body);
        // The result is copied out of slot 0 before f goes away; a routine that never assigned it
        // returns the default for its type.
        return r.result ? f.vals[0] : Value{};
    }

    // Writes a value that is already computed, so in an assignment the right side runs before the
    // index on the left.
    void store(const Expr& target, Value v) {
        if (target.op == Op::Index && target.textIndex) {
            // A string element is one byte inside a string and not a Value of its own, so ref
            // can't return it; the string is found first and the byte replaced in place. The
            // length can't change here, and position length + 1 is refused.
            Value& s = ref(*target.kids[0]);
            int64_t i = eval(*target.kids[1]).i;
            if (i < 1 || i > int64_t(s.s.size()))
                fail(target.line, "字符串下标 " + std::to_string(i) + " 超出范围 1.." + std::to_string(s.s.size()));
            s.s[size_t(i - 1)] = char(v.i);
            return;
        }
        if (isInt(target.type)) v.i = wrapTo(target.type->kind, v.i);
        ref(target) = std::move(v);
    }

    // Runs one statement and reports how it ended. Anything but Normal makes a compound stop at
    // once and pass the result up.
    Flow exec(const Stmt& s) {
        step(s.line);
        switch (s.kind) {
            case Stmt::Kind::Empty:
                return Flow::Normal;
            case Stmt::Kind::Compound:
                for (const auto& st : s.body) {
                    Flow f = exec(*st);
                    if (f != Flow::Normal) return f;
                }
                return Flow::Normal;
            case Stmt::Kind::Assign:
                store(*s.target, eval(*s.expr));
                return Flow::Normal;
            case Stmt::Kind::Call:
                eval(*s.expr);
                return Flow::Normal;
            case Stmt::Kind::If:
                if (eval(*s.expr).i) return exec(*s.then);
                if (s.otherwise) return exec(*s.otherwise);
                return Flow::Normal;
            case Stmt::Kind::While:
                while (eval(*s.expr).i) {
                    step(s.line);
                    // Continue needs no test of its own: the body has already stopped, and the
                    // loop goes on to its condition.
                    Flow f = exec(*s.then);
                    if (f == Flow::Break) break;
                    if (f == Flow::Exit) return f;
                }
                return Flow::Normal;
            case Stmt::Kind::Repeat:
                for (;;) {
                    step(s.line);
                    Flow f = Flow::Normal;
                    for (const auto& st : s.body) {
                        f = exec(*st);
                        // Leaves only the walk over the body. After a Continue the closing
                        // condition is still evaluated, so it can end the loop.
                        if (f != Flow::Normal) break;
                    }
                    if (f == Flow::Break) break;
                    if (f == Flow::Exit) return f;
                    if (eval(*s.expr).i) break;
                }
                return Flow::Normal;
            case Stmt::Kind::For: {
                // The bounds are taken once; the variable runs from the first to the last inclusive.
                int64_t from = eval(*s.expr).i;
                int64_t to = eval(*s.expr2).i;
                // An empty range leaves the variable untouched, so it keeps its earlier value.
                if (s.downto ? from < to : from > to) return Flow::Normal;
                // The count is held in i, apart from the script's variable, so the body can't
                // lengthen or shorten the loop by assigning to it; the next round stores i again.
                for (int64_t i = from;; s.downto ? --i : ++i) {
                    step(s.line);
                    Value v;
                    v.i = i;
                    store(*s.target, v);
                    Flow f = exec(*s.then);
                    if (f == Flow::Break) break;
                    if (f == Flow::Exit) return f;
                    // Tested before the step, so a loop that ends at the largest or smallest
                    // 64-bit number stops without overflowing i.
                    if (i == to) break;
                }
                return Flow::Normal;
            }
            case Stmt::Kind::Case: {
                Value sel = eval(*s.expr);
                for (const CaseArm& arm : s.arms)
                    for (const CaseLabel& l : arm.labels) {
                        // A label is a closed range, with from equal to to for a single value. The
                        // first match in source order wins, so a later overlapping label isn't
                        // reached.
                        bool hit = s.caseText ? (sel.s.compare(l.from.s) >= 0 && sel.s.compare(l.to.s) <= 0)
                                              : (sel.i >= l.from.i && sel.i <= l.to.i);
                        if (hit) return exec(*arm.body);
                    }
                if (s.otherwise) return exec(*s.otherwise);
                return Flow::Normal;
            }
            case Stmt::Kind::Break:
                return Flow::Break;
            case Stmt::Kind::Continue:
                return Flow::Continue;
            case Stmt::Kind::Exit:
                // The value given with the statement goes to slot 0, where run picks up the
                // result. Without one, whatever was assigned there earlier stands.
                if (s.target) frame->at(0) = eval(*s.target);
                return Flow::Exit;
        }
        return Flow::Normal;
    }

    // Arguments are evaluated on demand, through arg for a value or ref for a variable to change.
    // Built-ins without a result return the empty r.
    Value callBuiltin(const Expr& e) {
        auto arg = [&](size_t i) { return eval(*e.kids[i]); };
        Value r;
        switch (e.builtin) {
            case Builtin::Pos: {
                Value sub = arg(0), s = arg(1);
                // An empty search text gives 0, "not found", whereas find would report a match at
                // the start.
                if (sub.s.empty()) return r;
                auto p = s.s.find(sub.s);
                r.i = p == std::string::npos ? 0 : int64_t(p) + 1;
                return r;
            }
            case Builtin::Copy: {
                Value s = arg(0);
                int64_t index = arg(1).i, count = arg(2).i;
                // A start before the text moves to 1 without shortening the count: start -1 and
                // count 2 on "abc" give "ab".
                if (index < 1) index = 1;
                int64_t len = int64_t(s.s.size());
                if (index > len || count <= 0) return r;
                // The count is cut to what remains and not added to the start, which could
                // overflow. "hello" from 4 with a huge count has 5 - 4 + 1 = 2 bytes left and
                // gives "lo".
                r.s = s.s.substr(size_t(index - 1), size_t(std::min(count, len - index + 1)));
                return r;
            }
            case Builtin::Length: {
                const TypeP& t = e.kids[0]->type;
                // The length of an array comes from its type, so the argument isn't evaluated.
                if (t->kind == TK::Array) r.i = t->hi - t->lo + 1;
                else r.i = int64_t(arg(0).s.size());
                return r;
            }
            case Builtin::Trim:
                r.s = trimmed(arg(0).s, true, true);
                return r;
            case Builtin::TrimLeft:
                r.s = trimmed(arg(0).s, true, false);
                return r;
            case Builtin::TrimRight:
                r.s = trimmed(arg(0).s, false, true);
                return r;
            case Builtin::UpperCase:
                r.s = changeCase(arg(0).s, true);
                return r;
            case Builtin::LowerCase:
                r.s = changeCase(arg(0).s, false);
                return r;
            case Builtin::Delete: {
                Value& s = ref(*e.kids[0]);
                int64_t index = arg(1).i, count = arg(2).i;
                int64_t len = int64_t(s.s.size());
                // Unlike Copy, a start below 1 isn't moved to 1; the string stays as it is.
                if (index < 1 || index > len || count <= 0) return r;
                s.s.erase(size_t(index - 1), size_t(std::min(count, len - index + 1)));
                return r;
            }
            case Builtin::Insert: {
                // Taken as a copy first, so a string can be inserted into itself.
                Value src = arg(0);
                Value& s = ref(*e.kids[1]);
                int64_t index = arg(2).i;
                int64_t len = int64_t(s.s.size());
                if (index < 1) index = 1;
                // Position length + 1 appends, and anything beyond counts as that. The length is
                // then tested before the change, so on failure the target is still intact.
                if (index > len + 1) index = len + 1;
                if (len + int64_t(src.s.size()) > limits.maxStringLength) fail(e.line, "字符串过长");
                s.s.insert(size_t(index - 1), src.s);
                return r;
            }
            case Builtin::IntToStr:
                r.s = std::to_string(arg(0).i);
                return r;
            case Builtin::StrToInt: {
                Value s = arg(0);
                if (!parseInteger(s.s, r.i)) fail(e.line, "'" + s.s + "' 不是有效的整数");
                return r;
            }
            case Builtin::StrToIntDef: {
                Value s = arg(0);
                Value def = arg(1);
                // The default has been evaluated by now even if the text is a good number, and it
                // is cut to 32 bits like a parsed one.
                if (!parseInteger(s.s, r.i)) r.i = int64_t(int32_t(def.i));
                return r;
            }
            case Builtin::FloatToStr:
                r.s = floatToText(arg(0).d);
                return r;
            case Builtin::StrToFloat: {
                Value s = arg(0);
                std::string t = trimmed(s.s, true, true);
                const char* b = t.data();
                // from_chars takes a leading minus but not a plus, so the plus is stepped over
                // here.
                if (!t.empty() && t[0] == '+') ++b;
                auto res = std::from_chars(b, t.data() + t.size(), r.d);
                // from_chars also reads "inf" and "nan", which the finite test turns down; a
                // number too large for a double fails through ec, and trailing text through ptr.
                if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(r.d))
                    fail(e.line, "'" + s.s + "' 不是有效的数值");
                return r;
            }
            case Builtin::Low:
                r.i = 1;
                return r;
            case Builtin::High:
                // For an empty string this is 0 while Low is 1, so a counting loop from Low to
                // High doesn't run at all.
                r.i = int64_t(arg(0).s.size());
                return r;
            case Builtin::Ord:
                // A character already holds its code in i, so there is nothing to convert.
                return arg(0);
            case Builtin::Chr:
                r.i = arg(0).i & 0xFF;
                return r;
            case Builtin::Inc:
            case Builtin::Dec: {
                // The amount is evaluated before the variable is looked up, so a call within it
                // that changes the variable is taken into account.
                int64_t by = e.kids.size() > 1 ? arg(1).i : 1;
                Value& v = ref(*e.kids[0]);
                TK k = e.kids[0]->type->kind;
                uint64_t x = uint64_t(v.i);
                x = e.builtin == Builtin::Inc ? x + uint64_t(by) : x - uint64_t(by);
                // A character stays in 0..255: raising 255 by 1 gives 0. Integers wrap as in
                // normal addition.
                v.i = k == TK::Char ? int64_t(x & 0xFF) : wrapTo(k, int64_t(x));
                return r;
            }
            case Builtin::Abs: {
                Value v = arg(0);
                if (e.type->kind == TK::Double) v.d = std::fabs(v.d);
                else if (v.i < 0) v.i = wrapTo(e.type->kind, int64_t(0ULL - uint64_t(v.i)));
                return v;
            }
            case Builtin::Round:
            case Builtin::Trunc: {
                double d = arg(0).d;
                // Round goes to the even neighbour at .5, as the client's other calculations do.
                double x = e.builtin == Builtin::Round ? std::nearbyint(d) : std::trunc(d);
                // Must come before the cast, which is undefined for values out of range. The limit
                // is 2 to the power 63, the first double that is too large; its negative still
                // fits, hence >= on one side and < on the other.
                if (!std::isfinite(x) || x >= 9.2233720368547758e18 || x < -9.2233720368547758e18) fail(e.line, "数值超出整数范围");
                r.i = int64_t(x);
                return r;
            }
            case Builtin::ShowMessage: {
                Value s = arg(0);
                // Without a handler the message is dropped, though its argument has been evaluated
                // with any effects that has.
                if (showMessage) showMessage(s.s);
                return r;
            }
        }
        return r;
    }

    // Checks a host argument against the parameter's type. The one widening allowed is an integer
    // for a Double; a Float for an integer parameter is refused. A number too big for an Integer
    // is wrapped and not refused.
    Value fromScriptValue(const ScriptValue& in, const TypeP& t, const std::string& routine) {
        Value v;
        using K = ScriptValue::Kind;
        bool ok = true;
        switch (t->kind) {
            case TK::Integer:
            case TK::Int64:
                ok = in.kind == K::Integer;
                v.i = wrapTo(t->kind, in.integer);
                break;
            case TK::Double:
                ok = in.kind == K::Integer || in.kind == K::Float;
                v.d = in.kind == K::Integer ? double(in.integer) : in.number;
                break;
            case TK::Boolean:
                ok = in.kind == K::Boolean;
                v.i = in.boolean;
                break;
            case TK::String:
                ok = in.kind == K::String;
                v.s = in.text;
                break;
            case TK::Char:
                // A character arrives as a string of exactly one byte, so an empty string or a
                // two-byte GBK character is refused.
                ok = in.kind == K::String && in.text.size() == 1;
                if (ok) v.i = static_cast<unsigned char>(in.text[0]);
                break;
            default:
                ok = false;
        }
        if (!ok) throw RuntimeError(0, routine + " 的参数类型不对");
        return v;
    }

    // The way back to the host. A character becomes a one-byte string, and a type without a host
    // form, such as an array, gives a default ScriptValue.
    static ScriptValue toScriptValue(const Value& v, const TypeP& t) {
        switch (t->kind) {
            case TK::Integer:
            case TK::Int64:
                return ScriptValue::fromInteger(v.i);
            case TK::Double:
                return ScriptValue::fromNumber(v.d);
            case TK::Boolean:
                return ScriptValue::fromBoolean(v.i != 0);
            case TK::String:
                return ScriptValue::fromText(v.s);
            case TK::Char:
                return ScriptValue::fromText(std::string(1, char(v.i)));
            default:
                return {};
        }
    }
};

Program::Program(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Program::~Program() = default;

// Prepares the global variables but runs no script code. Defaults go in first and declared
// starting values over them. This happens once, so globals keep their values from one call to the
// next.
std::unique_ptr<Program> Program::compile(const std::string& gbkSource, const Limits& limits) {
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    impl->data = compileProgram(gbkSource, limits);
    impl->globals.resize(impl->data->globals.size());
    for (size_t i = 0; i < impl->globals.size(); ++i) impl->globals[i] = defaultValue(impl->data->globals[i]);
    for (const auto& [slot, v] : impl->data->globalInits) impl->globals[size_t(slot)] = v;
    return std::unique_ptr<Program>(new Program(std::move(impl)));
}

// Looks in the table that call uses, with the same lowering of the name, so the two agree on upper
// and lower case.
bool Program::hasFunction(const std::string& name) const { return impl_->data->routineByName.count(lower(name)) > 0; }

void Program::setShowMessage(std::function<void(const std::string&)> handler) { impl_->showMessage = std::move(handler); }

// Entry from the host: finds the routine, checks and converts the arguments, resets the per-call
// state, then runs. A bad name, count or type is reported before any script code starts. The state
// lives on the shared Impl, so one call must finish before the next begins on the same Program.
ScriptValue Program::call(const std::string& name, const std::vector<ScriptValue>& args) {
    auto it = impl_->data->routineByName.find(lower(name));
    if (it == impl_->data->routineByName.end()) throw RuntimeError(0, "脚本中没有 " + name);
    const Routine& r = *impl_->data->routines[size_t(it->second)];
    if (args.size() != r.params.size()) throw RuntimeError(0, r.name + " 需要 " + std::to_string(r.params.size()) + " 个参数");
    Impl::Frame f;
    f.vals.resize(r.frameTypes.size());
    // With no pointers set, a var parameter works on the frame's own copy, and what the script
    // writes to it doesn't reach the host.
    f.refs.assign(r.frameTypes.size(), nullptr);
    size_t first = r.result ? 1 : 0;
    for (size_t i = 0; i < args.size(); ++i) f.vals[first + i] = impl_->fromScriptValue(args[i], r.params[i].type, r.name);
    // The limits apply to one call from the host, so steps of earlier calls don't count. Resetting
    // here also clears what a call that ended in an error left behind.
    impl_->steps = 0;
    impl_->depth = 0;
    impl_->frame = nullptr;
    // Taken here because run and all it calls lie deeper in the stack, which makes the distance in
    // checkStack positive.
    impl_->stackBase = static_cast<const char*>(__builtin_frame_address(0));
    Value result = impl_->run(r, std::move(f));
    impl_->stackBase = nullptr;
    return r.result ? Impl::toScriptValue(result, r.result) : ScriptValue{};
}

// Returns the script as GBK whatever the file holds. A byte order mark settles it as UTF-8;
// otherwise the bytes are tested, and what isn't valid UTF-8 is taken to be GBK already.
std::string readScriptFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("无法读取脚本文件 " + path.toStdString());
    QByteArray bytes = f.readAll();
    std::string s(bytes.constData(), size_t(bytes.size()));
    // The mark is cut off before converting, so it doesn't reach the compiler as a stray
    // character.
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) return os::utf8ToGbk(std::string_view(s).substr(3));
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // Plain ASCII is the same in both encodings, so it needs no decoding.
    if (ascii) return s;
    QString decoded = QString::fromUtf8(bytes);
    // Bad UTF-8 shows up as replacement characters, and the way back must give the same bytes. The
    // GBK bytes D6 D0, for example, fail because D0 can't follow D6 in UTF-8, so that file is
    // returned unchanged.
    if (!decoded.contains(QChar::ReplacementCharacter) && decoded.toUtf8() == bytes) return os::utf8ToGbk(s);
    return s;
}

}  // namespace veltrane::script
