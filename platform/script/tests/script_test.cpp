// The script interpreter: what it accepts and computes, what it refuses when compiling, and
// where it stops a call.

#include "veltrane/script/script.h"
#include "veltrane/os/gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>

using namespace veltrane;
using namespace veltrane::script;

namespace {

// Test sources are written in UTF-8; scripts reach the interpreter as GBK.
std::unique_ptr<Program> compileUtf8(const std::string& source, const Limits& limits = {}) {
    // The whole source is converted first, so literals inside the script are GBK as well, and
    // Length, Pos and Copy count two bytes for a Chinese character. Without a second argument the
    // default Limits apply, which is what the tests below rely on.
    return Program::compile(os::utf8ToGbk(source), limits);
}

// Calls a script function that takes one string, converting the argument to GBK on the way in and
// the result back to UTF-8, so tables can hold readable text. An exception from the call passes
// straight through, which the tests of stopped scripts depend on.
std::string callText(Program& p, const std::string& name, const std::string& argUtf8) {
    ScriptValue r = p.call(name, {ScriptValue::fromText(os::utf8ToGbk(argUtf8))});
    return os::gbkToUtf8(r.text);
}

// One script with the result it must give. The argument and the expected text are both UTF-8,
// since callText does the converting.
struct Accepted {
    const char* what;
    const char* source;  // defines function F(s: string): string
    const char* arg;
    const char* expected;
};

// Expected values worth tracing: '钢筋x' is 2 + 2 + 1 = 5 bytes and '筋' starts at byte 3, hence
// "5,3". In the loops row i = 5 is appended, 4 skipped, 3 appended and 2 breaks, giving "53"; n
// then climbs 0, 2, 4 and is counted down to 1. In the conversions row '$10' is hexadecimal, so 42
// + 7 + 16 = 65. In the array row g[2, 3] is 23, s becomes "yyz", and Length(g) is 2, the size of
// the outer dimension.
const Accepted kAccepted[] = {
    {"Copy counts GBK bytes", "function F(s: string): string; begin Result := Copy('钢筋制安', 1, 4) end; begin end.", "", "钢筋"},
    {"Length and Pos count bytes",
     "function F(s: string): string; begin Result := IntToStr(Length(s)) + ',' + IntToStr(Pos('筋', s)) end; begin end.", "钢筋x", "5,3"},
    {"string case with a list and else",
     "function F(s: string): string;\nbegin\n  case s of\n    '钢筋', '型钢': Result := '002001';\n    '人工': Result := "
     "'001';\n  else\n    Result := '?';\n  end;\nend;\nbegin end.",
     "型钢", "002001"},
    {"ordinal case with ranges",
     "function F(s: string): string; begin case Length(s) of 0: Result := 'none'; 1..3: Result := 'short'; "
     "4, 5: Result := 'mid' else Result := 'long' end end; begin end.",
     "abcd", "mid"},
    {"exit from a loop over a const array",
     "const K: array[0..2] of string = ('混凝土', '钢筋', '模板');\n      V: array[0..2] of string = ('A', 'B', "
     "'C');\nfunction F(s: string): string;\nvar i: Integer;\nbegin\n  Result := 'none';\n  for i := Low(K) to "
     "High(K) do\n    if Pos(K[i], s) > 0 then begin Result := V[i]; exit; end;\n  Result := 'after';\nend;\nbegin "
     "end.",
     "C30钢筋制安", "B"},
    {"FloatToStr writes a point",
     "function F(s: string): string; begin Result := FloatToStr(2.5) + ' ' + FloatToStr(1/3) "
     "+ ' ' + FloatToStr(1E20) + ' ' + FloatToStr(-0.00001) + ' ' + FloatToStr(100) end; begin end.",
     "", "2.5 0.333333333333333 1E20 -1E-5 100"},
    {"any letter case, all comment forms, quotes and char codes",
     "PROGRAM p; USES System, Classes, Graphics, Controls, StdCtrls, Forms;\n// line\n{ brace }\n(* paren *)\nFUNCTION "
     "f(S: STRING): STRING; BEGIN RESULT := 'it''s' + #65 + #$42 + s END; BEGIN END.",
     "!", "it'sAB!"},
    {"var and const parameters, procedures",
     "procedure Twice(var t: string; const n: Integer); var i: Integer; begin for i := 1 to n do t := t + t end;\n"
     "function F(s: string): string; begin Twice(s, 2); Result := s end; begin end.",
     "ab", "abababab"},
    {"function name as result, recursion and forward declarations",
     "function Fact(n: Int64): Int64; forward;\nfunction F(s: string): string; begin F := IntToStr(Fact(StrToInt(s))) "
     "end;\nfunction Fact(n: Int64): Int64; begin if n <= 1 then Fact := 1 else Fact := n * Fact(n - 1) end;\nbegin end.",
     "20", "2432902008176640000"},
    {"loops: downto, while, repeat, break and continue",
     "function F(s: string): string; var i, n: Integer; begin Result := '';\n for i := 5 downto 1 do begin if i = 4 then "
     "continue; if i = 2 then break; Result := Result + IntToStr(i) end;\n n := 0; while n < 3 do Inc(n, 2);\n repeat "
     "Dec(n) until n <= 1;\n Result := Result + '/' + IntToStr(n) end; begin end.",
     "", "53/1"},
    {"numbers: Int64, Double, Extended, Boolean, Round to even, Trunc, Abs, div, mod",
     "function F(s: string): string; var a: Int64; d: Double; e: Extended; b: Boolean; begin a := 3000000000; d := 2.5; e "
     ":= -7.9; b := (a > 0) and not (d < 0);\n Result := IntToStr(a * 2) + ' ' + IntToStr(Round(d)) + ' ' + "
     "IntToStr(Round(3.5)) + ' ' + IntToStr(Trunc(e)) + ' ' + FloatToStr(Abs(e)) + ' ' + IntToStr(-7 div 2) + ' ' + "
     "IntToStr(-7 mod 2) + ' ' + IntToStr(Ord(b)) end; begin end.",
     "", "6000000000 2 4 -7 7.9 -3 -1 1"},
    {"text routines",
     "function F(s: string): string; var t: string; begin t := s; Delete(t, 1, 2); Insert('[', t, 1); "
     "Result := Trim(s) + '|' + TrimLeft(s) + '|' + TrimRight(s) + '|' + UpperCase('ab钢c') + LowerCase('XY') + '|' + t "
     "+ '|' + Chr(Ord('a') + 1) end; begin end.",
     " ab ", "ab|ab | ab|AB钢Cxy|[b |b"},
    {"conversions",
     "function F(s: string): string; begin Result := IntToStr(StrToInt(' 42') + StrToIntDef('x', 7) + "
     "StrToIntDef('$10', 0)) + ' ' + FloatToStr(StrToFloat('1.25') * 2) end; begin end.",
     "", "65 2.5"},
    {"static arrays of two dimensions and chars of a string",
     "type TGrid = array[1..2, 1..3] of Integer;\nfunction F(s: string): string; var g: TGrid; i, j: Integer; c: Char; "
     "begin for i := 1 to 2 do for j := 1 to 3 do g[i, j] := i * 10 + j; c := s[2]; s[1] := c; Result := IntToStr(g[2, "
     "3]) + s + IntToStr(Length(g)) end; begin end.",
     "xyz", "23yyz2"},
    {"integer arithmetic wraps at 32 bits",
     "function F(s: string): string; var i: Integer; begin i := 2147483647; "
     "Inc(i); Result := IntToStr(i) end; begin end.",
     "", "-2147483648"},
};

TEST(ScriptAccepts, EveryRowComputesItsResult) {
    for (const Accepted& row : kAccepted) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<Program> p;
        try {
            // Compilation alone sits inside the try, so a refusal is reported with the compiler's
            // message under the row's name.
            p = compileUtf8(row.source);
        } catch (const CompileError& e) {
            // FAIL returns from the test, which keeps the null p from being dereferenced below;
            // the remaining rows are then not run.
            FAIL() << e.what();
        }
        // A wrong result does not end the loop, so one run lists all rows that compile but compute
        // something else.
        EXPECT_EQ(callText(*p, "F", row.arg), row.expected);
    }
}

TEST(ScriptAccepts, FloatToStrIgnoresTheLocale) {
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    std::string old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null and changes nothing when a locale is not installed, so the first one
    // available wins. Where none is installed, the check runs in the current locale.
    for (const char* l : locales)
        if (std::setlocale(LC_ALL, l)) break;
    // These locales write a decimal comma. The script converts in both directions, so a
    // locale-dependent step in either StrToFloat or FloatToStr could show up as a result other
    // than "2.5".
    auto p = compileUtf8("function F(s: string): string; begin Result := FloatToStr(StrToFloat('2.5')) end; begin end.");
    EXPECT_EQ(callText(*p, "F", ""), "2.5");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, old.c_str());
}

// The main block would show a message and then loop forever, so results coming back at all, with
// shown still 0, prove that the calls do not run it. Count starts at 0 and survives the first
// call, hence "a1" and then "b2". The differently cased names also check that lookup ignores
// letter case.
TEST(ScriptAccepts, GlobalsKeepTheirValuesBetweenCallsAndTheMainBlockNeverRuns) {
    auto p = compileUtf8(
        "var Count: Integer;\nfunction GetCostID(s: string): string;\nbegin\n  Count := Count + 1;\n  Result := s + "
        "IntToStr(Count);\nend;\nbegin\n  ShowMessage('main');\n  while True do ;\nend.");
    int shown = 0;
    p->setShowMessage([&](const std::string&) { ++shown; });
    EXPECT_TRUE(p->hasFunction("getcostid"));
    EXPECT_EQ(callText(*p, "GETCOSTID", "a"), "a1");
    EXPECT_EQ(callText(*p, "GetCostID", "b"), "b2");
    EXPECT_EQ(shown, 0);
}

TEST(ScriptAccepts, ShowMessageReachesTheHostInGbk) {
    auto p = compileUtf8("procedure P(s: string); begin ShowMessage('提示' + s) end; begin end.");
    std::string got;
    // The handler receives the script's own GBK bytes, which is why the check converts them before
    // comparing.
    p->setShowMessage([&](const std::string& t) { got = t; });
    // The argument is plain ASCII, which has the same bytes in GBK and needs no conversion. P is a
    // procedure, so there is no result to read.
    p->call("P", {ScriptValue::fromText("1")});
    EXPECT_EQ(os::gbkToUtf8(got), "提示1");
}

// A script that must not compile, with the line, counted from 1, that the error has to name.
struct Refused {
    const char* what;
    const char* source;
    int line;
};

const Refused kRefused[] = {
    {"syntax error", "function F(s: string): string;\nbegin\n  Result := 'a'\n  Result := 'b';\nend;\nbegin end.", 4},
    {"undeclared name", "function F(s: string): string;\nbegin\n  Result := Missing;\nend;\nbegin end.", 3},
    {"type mismatch", "function F(s: string): string;\nvar i: Integer;\nbegin\n  i := s;\nend;\nbegin end.", 4},
    {"string into a char", "function F(s: string): string;\nvar c: Char;\nbegin\n  c := 'ab';\nend;\nbegin end.", 4},
    {"wrong argument count of a routine",
     "function G(a: string): string; begin Result := a end;\nfunction F(s: string): string;\nbegin\n  Result := G(s, "
     "s);\nend;\nbegin end.",
     4},
    {"wrong argument count of a built-in", "function F(s: string): string;\nbegin\n  Result := Copy(s, 1);\nend;\nbegin end.", 3},
    {"another unit", "uses System, SysUtils;\nbegin end.", 1},
    {"an external routine", "function MessageBoxA(h: Integer): Integer; external 'user32.dll';\nbegin end.", 1},
    {"a class", "type\n  TFoo = class\n  end;\nbegin end.", 2},
    {"a record", "type\n  TFoo = record a: Integer; end;\nbegin end.", 2},
    {"a pointer", "var\n  p: ^Integer;\nbegin end.", 2},
    {"asm", "procedure P;\nbegin\n  asm nop end;\nend;\nbegin end.", 3},
    {"goto", "procedure P;\nbegin\n  goto 1;\nend;\nbegin end.", 3},
    {"with", "procedure P;\nvar s: string;\nbegin\n  with s do ;\nend;\nbegin end.", 4},
    {"a member of Application", "procedure P;\nbegin\n  Application.Terminate;\nend;\nbegin end.", 3},
    {"a member of Self", "procedure P;\nbegin\n  Self.Caption := 'x';\nend;\nbegin end.", 3},
    {"a routine outside the list", "function F(s: string): string;\nbegin\n  Result := Format('%s', s);\nend;\nbegin end.", 3},
    {"a set", "function F(s: string): string;\nbegin\n  if s[1] in ['a'] then Result := s;\nend;\nbegin end.", 3},
    {"assigning a constant", "const K = 1;\nprocedure P;\nbegin\n  K := 2;\nend;\nbegin end.", 4},
    {"break outside a loop", "procedure P;\nbegin\n  break;\nend;\nbegin end.", 3},
    {"a procedure used as a value",
     "procedure Q; begin end;\nfunction F(s: string): string;\nbegin\n  Result := "
     "Q;\nend;\nbegin end.",
     4},
    {"a declaration without a body", "function F(s: string): string; forward;\nbegin end.", 1},
    {"an unterminated string", "function F(s: string): string;\nbegin\n  Result := 'abc;\nend;\nbegin end.", 3},
};

TEST(ScriptRefuses, EveryRowAtCompileTimeNamingTheLine) {
    for (const Refused& row : kRefused) {
        SCOPED_TRACE(row.what);
        try {
            compileUtf8(row.source);
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the other rows are still checked.
            ADD_FAILURE() << "compiled";
        } catch (const CompileError& e) {
            EXPECT_EQ(e.line(), row.line) << e.what();
        }
    }
}

// Three inputs that are small as text but costly to process, each of which must end in a
// CompileError instead of a crash, followed by a long script that has to stay within the limits.
TEST(ScriptRefuses, DeepNestingAndHugeArraysWithoutExhaustingTheStack) {
    std::string deep = "function F(s: string): string; begin Result := " + std::string(20000, '(') + "s" + std::string(20000, ')') +
                       " end; begin end.";
    EXPECT_THROW(compileUtf8(deep), CompileError);
    std::string chain = "function F(s: string): string; begin Result := s";
    // No parentheses are needed to nest deeply: + groups to the left, so s+s+s is (s+s)+s, and
    // 50000 operators make a tree about that many levels deep.
    for (int i = 0; i < 50000; ++i) chain += "+s";
    chain += " end; begin end.";
    EXPECT_THROW(compileUtf8(chain), CompileError);
    // Both bounds are inclusive, so this asks for 2000000001 elements. The bound itself fits in 32
    // bits, so it is the size that has to be refused, and at compile time, before a call could try
    // to build the array.
    EXPECT_THROW(compileUtf8("var a: array[0..2000000000] of string; begin end."), CompileError);
    // A long chain of else-ifs, as cost-id scripts tend to be, still compiles.
    std::string elifs = "function F(s: string): string; begin Result := ''";
    // The first round ends the opening assignment and starts the if; later rounds hang on its
    // else, so the 300 tests form one statement nested through its else branches.
    for (int i = 0; i < 300; ++i)
        elifs += (i ? " else if s = '" : "; if s = '") + std::to_string(i) + "' then Result := 'x" + std::to_string(i) + "'";
    elifs += " end; begin end.";
    auto p = compileUtf8(elifs);
    // "299" matches the last branch, so the call has to pass through the 299 comparisons before
    // it.
    EXPECT_EQ(callText(*p, "F", "299"), "x299");
}

// A script that compiles but has to be stopped while running, with the line the error must name.
struct Stopped {
    const char* what;
    const char* source;  // defines F(s: string): string
    int line;
};

const Stopped kStopped[] = {
    {"an endless loop", "function F(s: string): string;\nbegin\n  while True do\n    s := s;\nend;\nbegin end.", 3},
    {"runaway recursion", "function F(s: string): string;\nbegin\n  Result := F(s);\nend;\nbegin end.", 3},
    {"division by zero",
     "function F(s: string): string;\nvar i: Integer;\nbegin\n  i := 0;\n  Result := IntToStr(10 div "
     "i);\nend;\nbegin end.",
     5},
    {"a bad number", "function F(s: string): string;\nbegin\n  Result := IntToStr(StrToInt(s));\nend;\nbegin end.", 3},
    {"an array index out of range",
     "function F(s: string): string;\nvar a: array[1..3] of string;\nbegin\n  Result := "
     "a[Length(s)];\nend;\nbegin end.",
     4},
    {"a string index out of range", "function F(s: string): string;\nbegin\n  Result := s[10];\nend;\nbegin end.", 3},
    {"a runaway string", "function F(s: string): string;\nbegin\n  repeat s := s + s until False;\nend;\nbegin end.", 3},
};

TEST(ScriptStops, EveryRowWithARuntimeErrorNamingTheLine) {
    for (const Stopped& row : kStopped) {
        SCOPED_TRACE(row.what);
        // Compiled outside the try, because these scripts are valid and a CompileError here is a
        // test failure.
        auto p = compileUtf8(row.source);
        try {
            callText(*p, "F", "abcdefg");
            ADD_FAILURE() << "ran to the end";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.line(), row.line) << e.what();
            // The message text must carry the line too, for example "第 3 行". It is compared
            // without conversion, so messages are UTF-8, unlike the script's own strings.
            EXPECT_NE(std::string(e.what()).find("第 " + std::to_string(row.line) + " 行"), std::string::npos);
        }
    }
}

// Inc(n) runs before the endless loop, and stopping the call does not undo it, so n is 1
// afterwards and the next call returns "2". That call also has to finish normally, so whatever
// limit ended the first one must not carry over.
TEST(ScriptStops, AStoppedCallLeavesTheProgramUsable) {
    auto p = compileUtf8(
        "var n: Integer;\nfunction F(s: string): string;\nbegin\n  Inc(n);\n  if s = 'loop' then while True do ;\n  Result "
        ":= IntToStr(n);\nend;\nbegin end.");
    EXPECT_THROW(callText(*p, "F", "loop"), RuntimeError);
    EXPECT_EQ(callText(*p, "F", "x"), "2");
}

// Covers an unknown name, too few arguments and a wrong argument type. An integer passed for a
// string parameter is refused, not converted to text.
TEST(ScriptCalls, AMissingFunctionOrWrongArgumentsAreRuntimeErrors) {
    auto p = compileUtf8("function Other(s: string): string; begin Result := s end; begin end.");
    EXPECT_FALSE(p->hasFunction("GetCostID"));
    EXPECT_THROW(p->call("GetCostID", {ScriptValue::fromText("x")}), RuntimeError);
    EXPECT_THROW(p->call("Other", {}), RuntimeError);
    EXPECT_THROW(p->call("Other", {ScriptValue::fromInteger(1)}), RuntimeError);
}

TEST(ScriptFile, Utf8AndGbkFilesReadAsTheSameGbkText) {
    QTemporaryDir dir;
    const std::string text = "function GetCostID(s: string): string; begin Result := '钢筋' end; begin end.";
    // Returns the full path of the written file. The QFile is closed when the lambda ends, so the
    // bytes are on disk before readScriptFile opens it.
    auto write = [&](const QString& name, const std::string& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        return f.fileName();
    };
    const std::string gbk = os::utf8ToGbk(text);
    // Without a byte order mark the encoding has to be recognised from the bytes themselves.
    EXPECT_EQ(readScriptFile(write("utf8.pas", text)), gbk);
    // The mark must be dropped, not converted, or the result would differ from gbk at its start.
    EXPECT_EQ(readScriptFile(write("bom.pas", "\xEF\xBB\xBF" + text)), gbk);
    EXPECT_EQ(readScriptFile(write("gbk.pas", gbk)), gbk);
    EXPECT_THROW(readScriptFile(dir.filePath("missing.pas")), std::runtime_error);
    // Uses the file written above and calls compile directly, since readScriptFile already returns
    // GBK and compileUtf8 would convert it a second time.
    auto p = Program::compile(readScriptFile(dir.filePath("gbk.pas")));
    EXPECT_EQ(callText(*p, "GetCostID", ""), "钢筋");
}

}  // namespace
