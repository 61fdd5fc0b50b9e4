#pragma once
// The interpreter's inner parts: types, values, the checked syntax tree and the routines.

#include "veltrane/script/script.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veltrane::script::detail {

enum class TK { Void, Integer, Int64, Double, Boolean, String, Char, Array };

struct Type;
using TypeP = std::shared_ptr<const Type>;
struct Type {
    TK kind = TK::Void;
    int64_t lo = 0, hi = -1;  // arrays
    TypeP elem;               // arrays
};

TypeP basicType(TK kind);
std::string typeName(const TypeP& t);
bool sameType(const TypeP& a, const TypeP& b);
inline bool isInt(const TypeP& t) { return t->kind == TK::Integer || t->kind == TK::Int64; }
inline bool isNum(const TypeP& t) { return isInt(t) || t->kind == TK::Double; }
inline bool isText(const TypeP& t) { return t->kind == TK::String || t->kind == TK::Char; }
inline bool isOrdinal(const TypeP& t) { return isInt(t) || t->kind == TK::Char || t->kind == TK::Boolean; }

struct Value {
    int64_t i = 0;         // Integer, Int64, Char (0..255), Boolean (0/1)
    double d = 0;          // Double
    std::string s;         // String
    std::vector<Value> a;  // Array elements, from the type's lower bound
};

Value defaultValue(const TypeP& t);

enum class Op {
    Literal,
    Var,
    Index,
    CallUser,
    CallBuiltin,
    Neg,
    Not,
    BitNot,
    Add,
    Sub,
    Mul,
    FDiv,
    IDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    AndThen,
    OrElse,  // short-circuit Boolean and/or
    Convert  // kid 0 converted to `type`
};

enum class Builtin {
    Pos,
    Copy,
    Length,
    Trim,
    TrimLeft,
    TrimRight,
    UpperCase,
    LowerCase,
    Delete,
    Insert,
    IntToStr,
    StrToInt,
    StrToIntDef,
    FloatToStr,
    StrToFloat,
    Low,
    High,
    Ord,
    Chr,
    Inc,
    Dec,
    Abs,
    Round,
    Trunc,
    ShowMessage
};

struct Expr {
    Op op = Op::Literal;
    TypeP type;
    int line = 0;
    int depth = 1;
    Value lit;                 // Literal
    int slot = -1;             // Var
    bool global = false;       // Var
    bool readOnly = false;     // Var: constants and const parameters
    int routine = -1;          // CallUser
    Builtin builtin{};         // CallBuiltin
    bool compareText = false;  // comparisons of strings and chars
    bool textIndex = false;    // Index into a string
    std::vector<std::unique_ptr<Expr>> kids;
};
using ExprP = std::unique_ptr<Expr>;

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;

struct CaseLabel {
    Value from, to;
};
struct CaseArm {
    std::vector<CaseLabel> labels;
    StmtP body;
};

struct Stmt {
    enum class Kind { Empty, Compound, Assign, Call, If, Case, For, While, Repeat, Break, Continue, Exit };
    Kind kind = Kind::Empty;
    int line = 0;
    ExprP target;  // Assign, For (the loop variable), Exit (the value, optional)
    ExprP expr;    // Assign value, Call, If/While/Repeat condition, Case selector, For start
    ExprP expr2;   // For end
    bool downto = false;
    bool caseText = false;
    std::vector<StmtP> body;  // Compound, Repeat
    StmtP then, otherwise;    // If; For/While body in `then`; Case else in `otherwise`
    std::vector<CaseArm> arms;
};

enum class ParamMode { Value, Var, Const };
struct Param {
    std::string name;
    TypeP type;
    ParamMode mode = ParamMode::Value;
};

struct Routine {
    std::string name;  // as declared
    int line = 0;
    std::vector<Param> params;
    TypeP result;  // null for a procedure
    // Frame frameTypes: 0 = Result (functions), then parameters, then local variables and typed constants.
    std::vector<TypeP> frameTypes;
    std::vector<std::pair<int, Value>> constInits;  // typed local constants: slot and value
    StmtP body;
    bool defined = false;
};

struct ProgramData {
    std::vector<TypeP> globals;
    std::vector<std::pair<int, Value>> globalInits;
    std::vector<std::unique_ptr<Routine>> routines;
    std::map<std::string, int> routineByName;  // lower-case names
};

// Parses and checks the whole text. Throws CompileError.
std::unique_ptr<ProgramData> compileProgram(const std::string& source, const Limits& limits);

std::string lower(std::string s);
std::string floatToText(double v);

}  // namespace veltrane::script::detail
