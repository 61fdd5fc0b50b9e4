#pragma once
// A small Pascal interpreter for the users' calculation scripts (such as the cost-id script
// "GetCostID.pas"). Scripts are compiled once (checked for syntax, declarations and types) and
// their functions are then called by name; the main block is parsed but never runs.
//
// The language is a subset of Object Pascal: constants (typed arrays too), variables, type
// aliases of the types below, functions and procedures with value, var and const parameters;
// string, Char, Integer, Int64, Double, Extended, Boolean and static arrays; if, case (ordinal or
// string, ranges, else), for, while, repeat, break, continue, exit and Result. Classes, records,
// pointers, asm, goto, with, sets and external routines are refused when compiling, as is every
// routine outside the built-in list (see docs/architecture.md). No native code ever runs.
//
// Strings are byte strings in the client's code page (GBK): Length, Pos and Copy count bytes.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane::script {

// The script does not compile. `line` and `column` count from 1.
class CompileError : public std::runtime_error {
public:
    CompileError(int line, int column, const std::string& detail);
    int line() const { return line_; }
    int column() const { return column_; }
    const std::string& detail() const { return detail_; }

private:
    int line_;
    int column_;
    std::string detail_;
};

// A call stopped: a run-time error, the step limit or the depth limit. `line` is the script line
// that was running (0 when the call itself was wrong, e.g. no such function).
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int line, const std::string& detail);
    int line() const { return line_; }
    const std::string& detail() const { return detail_; }

private:
    int line_;
    std::string detail_;
};

// A value passed into or returned from a script function.
struct ScriptValue {
    enum class Kind { None, Integer, Float, Boolean, String };
    Kind kind = Kind::None;
    int64_t integer = 0;
    double number = 0;
    bool boolean = false;
    std::string text;  // GBK bytes

    static ScriptValue fromText(std::string gbk);
    static ScriptValue fromInteger(int64_t v);
    static ScriptValue fromNumber(double v);
    static ScriptValue fromBoolean(bool v);
};

struct Limits {
    // Statements and loop rounds one call may run before it is stopped (an endless loop).
    int64_t maxSteps = 10'000'000;
    // Nested calls of script routines (runaway recursion).
    int maxCallDepth = 256;
    // Nesting of expressions and statements in the source.
    int maxNesting = 1000;
    // Length of any string value, in bytes.
    int64_t maxStringLength = 16 * 1024 * 1024;
};

class Program {
public:
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Compiles GBK source text. Throws CompileError.
    static std::unique_ptr<Program> compile(const std::string& gbkSource, const Limits& limits = {});

    // True when the script declares a routine of this name (letter case does not matter).
    bool hasFunction(const std::string& name) const;

    // Calls a routine by name (any letter case) with value arguments, converted as an assignment
    // would. Global variables keep their values between calls. Throws RuntimeError.
    ScriptValue call(const std::string& name, const std::vector<ScriptValue>& args);

    // ShowMessage of the script reaches this function (GBK text); without one it does nothing.
    void setShowMessage(std::function<void(const std::string&)> handler);

    struct Impl;

private:
    explicit Program(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Reads a script file: UTF-8 (with or without a byte-order mark) when the bytes are valid
// UTF-8, otherwise GBK; the result is GBK. Throws std::runtime_error when the file cannot be read.
std::string readScriptFile(const QString& path);

}  // namespace veltrane::script
