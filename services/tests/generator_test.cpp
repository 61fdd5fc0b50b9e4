// The generator refuses a malformed description: exit code 1 and "file:line:column: error: what".

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The generator runs as a separate process on a description written into a temporary directory,
// and its exit code and error text are compared. Descriptions are mostly a small valid head plus a
// few lines, so each bad case holds one mistake at a known line and column. A refused description
// must give exactly one message and no output directory; a good one must give exit code 0 and the
// expected files. The caller owns the temporary directory, so the output is still there to be
// checked after the run.
struct Outcome {
    int exitCode = -1;
    std::string errors;
};

Outcome generate(const QByteArray& description, QTemporaryDir& dir) {
    QFile file(dir.filePath("bad.idl"));
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns an Outcome.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(description);
    // Closing writes the buffered text to disk before the process opens the file.
    file.close();
    QProcess p;
    // The generator runs inside the directory and is given the bare file name, so its messages
    // begin with "bad.idl" whatever the temporary path is.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(SERVICEGEN), {QStringLiteral("bad.idl"), dir.filePath("out")});
    // The wait is in milliseconds: a generator that hangs fails the test after 30 seconds.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardError().toStdString()};
}

// The smallest description that passes, and lines to put after it.
const char* kHead =
    "provider {\n"                                                                 // 1
    "    AS_DataRequest(in ProviderName: WideString, in Data: Binary): Binary;\n"  // 2
    "}\n";                                                                         // 3

struct BadCase {
    const char* name;
    const char* text;  // after kHead, starting on line 4
    // The whole error output, apart from the line end that closes it.
    const char* message;
};

const BadCase kBadCases[] = {
    {"UnknownType", "library L {\n    struct S { A: Strng; }\n}\n",
     "bad.idl:5:19: error: unknown type 'Strng': not a built-in type and no structure or array of that name"},
    {"MissingSemicolon", "library L {\n    service S : plain {\n        Run(in A: Integer)\n    }\n}\n",
     "bad.idl:7:5: error: expected ';' after the method 'Run', found '}'"},
    {"UnknownMode", "library L {\n    service S : plain {\n        Run(inout A: Integer);\n    }\n}\n",
     "bad.idl:6:13: error: expected a parameter mode ('in', 'var' or 'out'), found 'inout'"},
    {"SecondMethodOfTheSameName", "library L {\n    service S : plain {\n        Run();\n        RUN(in A: Integer);\n    }\n}\n",
     "bad.idl:7:9: error: the service 'S' has a second method 'RUN' (names are compared without regard to case)"},
    {"StructureField", "library L {\n    struct A { X: Integer; }\n    struct B { Y: A; }\n}\n",
     "bad.idl:6:19: error: the field 'Y' of 'B' is of the structure or array type 'A': structure fields are built-in "
     "types only"},
    {"ArrayOfIntegers", "library L {\n    array A of Integer;\n}\n",
     "bad.idl:5:16: error: the array 'A' has items of type 'Integer': items are String, Binary or a structure"},
    {"RegistrationLeavesAClassOut", "library L {\n    struct A { X: Integer; }\n    array B of A;\n    register B;\n}\n",
     "bad.idl:7:5: error: the 'register' list of the library 'L' leaves out 'A'"},
    {"MalformedIdentifier", "library L {\n    service S : provider, uuid \"{1234}\" {\n    }\n}\n",
     "bad.idl:5:32: error: '{1234}' is not an interface identifier of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    {"KeywordAsName", "library L {\n    service S : plain {\n        Run(in class: String);\n    }\n}\n",
     "bad.idl:6:16: error: 'class' cannot be used as a parameter name: it is a C++ keyword or a name of the generated "
     "code"},
    {"ParameterNamedResult", "library L {\n    service S : plain {\n        Run(out Result: String);\n    }\n}\n",
     "bad.idl:6:17: error: a parameter cannot be named 'Result'"},
    {"ClassNamesDifferingInCase", "library L {\n    struct Pair { X: Integer; }\n    array PAIR of String;\n}\n",
     "bad.idl:6:11: error: the class name 'PAIR' is declared a second time (first at line 5)"},
    {"ProviderMethodOwnName", "library L {\n    service S : provider {\n        as_datarequest();\n    }\n}\n",
     "bad.idl:6:9: error: the method 'as_datarequest' of the provider service 'S' has the name of a provider request"},
    {"UnterminatedText", "library L {\n    service S : provider, uuid \"{1234\n",
     "bad.idl:5:32: error: unterminated text: a closing '\"' is missing"},
    {"StrayCharacter", "library L @\n", "bad.idl:4:11: error: unexpected character '@'"},
    {"UnclosedLibrary", "library L {\n    struct A { X: Integer; }\n",
     "bad.idl:6:1: error: expected '}' closing the library 'L', found the end of the file"},
};

class MalformedDescription : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedDescription, FailsWithFileLineAndWhatIsWrong) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Outcome run = generate(QByteArray(kHead) + GetParam().text, dir);
    EXPECT_EQ(run.exitCode, 1);
    // Comparing the full text also proves that no second error follows the first.
    EXPECT_EQ(run.errors, std::string(GetParam().message) + "\n");
    EXPECT_FALSE(QDir(dir.filePath("out")).exists()) << "nothing is written";
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Generator, MalformedDescription, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Generator, WithoutProviderRequestsTheDescriptionIsRefused) {
    QTemporaryDir dir;
    Outcome run = generate("library L {\n}\n", dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "bad.idl:3:1: error: the provider requests ('provider { ... }') are missing\n");
}

TEST(Generator, AGoodDescriptionIsWritten) {
    QTemporaryDir dir;
    // The service is both a provider and a creator and has a method of its own.
    Outcome run = generate(QByteArray(kHead) + "library L {\n    service S : provider, creator {\n        Run();\n    }\n}\n", dir);
    // On failure the generator's own message is printed with the exit code.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(QFile::exists(dir.filePath("out/include/veltrane/services/services.h")));
    EXPECT_TRUE(QFile::exists(dir.filePath("out/src/server/calls.cpp")));
}

}  // namespace
