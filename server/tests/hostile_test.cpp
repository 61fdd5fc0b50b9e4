// Quotes inside values never change what a statement does: values placed in SQL through the
// quoting helper stay values, and text that is not properly quoted is refused whole.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// Each entry holds something the SQL reader treats specially outside a literal: quotes, brackets,
// comment marks, backslashes, wildcards, parameters, a hex number. Every value runs through all
// the parameterised tests below, so a new one that forms a matching statement when pasted unquoted
// also needs its own expected count in UnquotedValueIsRefusedWhole.
const char* kHostile[] = {
    "'",
    "''",
    "';drop table x;--",
    "' or '1'='1",
    "N'",
    "]",
    "[x]",
    "]]'",
    "/*",
    "*/",
    "--",
    "\"",
    "\"\"",
    "\\",
    "\\'",
    "%_[",
    "中文'值",
    "line\nbreak",
    "tab\there",
    "semi;colon",
    "exec GetQryData '01'",
    "select * from x",
    "@x",
    "0x1F",
};

class Hostile : public testing::TestWithParam<const char*> {
protected:
    // Runs anew for each test and value, so notes starts empty and x holds exactly one row. The
    // table x is the one named by the drop statement among the values.
    void SetUp() override {
        db = openDemoDatabase();
        loadScripts(*db, {{"t.sql",
                           "CREATE TABLE notes (id INTEGER PRIMARY KEY, txt VARCHAR(200) COLLATE NOCASE);"
                           "CREATE TABLE x (a INTEGER); INSERT INTO x VALUES (1);"}});
        // Echo returns its arguments unchanged, one row each, so a test sees exactly what the call
        // parser made of them.
        registry.add("Echo", [](ProcedureCall& call) {
            ResultSet rs;
            ColumnInfo col;
            col.name = "v";
            col.kind = FieldKind::Text;
            col.width = 200;
            rs.columns.push_back(col);
            for (const Value& a : call.args) rs.rows.push_back({a});
            return std::vector<ResultSet>{rs};
        });
        // The database is given the address of the fixture's registry, so the registry has to stay
        // in place while procedures are called.
        db->setProcedures(&registry);
    }
    // Shows that no second statement ran: if x were dropped the first query would fail, and a
    // changed number of users would show in the second.
    void expectUntouched() {
        EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from x")), 1);
        EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from sys001")), 3);  // the demo users
    }
    std::unique_ptr<Database> db;
    ProcedureRegistry registry;
};

// Only the closing bracket is doubled, so [x] becomes [[x]]]. Going byte by byte is fine for
// UTF-8, since no byte of a multibyte character equals a bracket.
std::string bracketed(const std::string& name) {
    std::string out = "[";
    for (char c : name) {
        if (c == ']') out += ']';
        out += c;
    }
    return out + "]";
}

}  // namespace

// Takes the value through every place a literal can stand: insert, comparison, N prefix,
// concatenation, update and delete. The affected-row counts of 1 show that each condition matched
// the stored row, and the appended mark makes the updated text differ from the first.
TEST_P(Hostile, ValueStaysAValue) {
    const std::string v = GetParam();
    const std::string q = quoteText(v);
    EXPECT_EQ(executeSql(*db, "insert notes (id, txt) values (1, " + q + ")"), 1);
    EXPECT_EQ(valueText(lookupValue(*db, "select txt from notes where id = 1")), v);
    EXPECT_EQ(valueText(lookupValue(*db, "select txt from notes where txt = " + q)), v);
    EXPECT_EQ(valueText(lookupValue(*db, "select txt from notes where txt = N" + q)), v);
    EXPECT_EQ(valueText(lookupValue(*db, "select " + q + " + txt from notes")), v + v);
    EXPECT_EQ(executeSql(*db, "update notes set txt = " + quoteText(v + "!") + " where txt = " + q), 1);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from notes where txt = " + quoteText(v + "!"))), 1);
    EXPECT_EQ(executeSql(*db, "delete notes where txt = " + quoteText(v + "!")), 1);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from notes")), 0);
    expectUntouched();
}

// The plain and the N-prefixed form must both arrive as one argument each; a value that broke out
// of its quotes would change the row count, which is asserted before the rows are indexed.
TEST_P(Hostile, ProcedureArgumentStaysAValue) {
    const std::string v = GetParam();
    ResultSet rs = openQuery(*db, "exec Echo " + quoteText(v) + ", N" + quoteText(v));
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(valueText(rs.rows[0][0]), v);
    EXPECT_EQ(valueText(rs.rows[1][0]), v);
    expectUntouched();
}

TEST_P(Hostile, BracketedNameStaysAName) {
    const std::string v = GetParam();
    ResultSet rs = openQuery(*db, "select 1 as " + bracketed(v) + " from x");
    ASSERT_EQ(rs.columns.size(), 1u);
    EXPECT_EQ(rs.columns[0].name, v);
    expectUntouched();
}

TEST_P(Hostile, UnquotedValueIsRefusedWhole) {
    // A value pasted in without the quoting helper: the text either still reads as one harmless
    // statement or is refused before anything runs.
    const std::string v = GetParam();
    // This row makes a widened condition visible: it survives unless the delete matches more than
    // the pasted text.
    executeSql(*db, "insert into notes (id, txt) values (7, 'keep')");
    // Both outcomes are accepted, so the exception is swallowed and the data is judged afterwards.
    // A lone quote leaves the literal open and is refused; two quotes read as a literal holding
    // one quote, which matches nothing.
    try {
        runSql(*db, "delete from notes where txt = '" + v + "'", StatementLimit::Single);
    } catch (const std::exception&) {
    }
    expectUntouched();
    // Only "' or '1'='1" still reads as one statement that matches: its condition holds for every row.
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from notes")), v == "' or '1'='1" ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Values, Hostile, testing::ValuesIn(kHostile));

// The trailing comment mark swallows the leftover quote, so the text would otherwise read as two
// complete statements. It is refused even under the Batch limit, and before the first delete runs.
TEST(HostileText, InjectedStatementIsRefusedAndNothingRuns) {
    auto db = openDemoDatabase();
    // "a';drop table Sys007;--" concatenated without doubling its quote.
    EXPECT_THROW(runSql(*db, "delete from sys002 where roleID = 'a';drop table Sys007;--'", StatementLimit::Batch), DialectError);
    EXPECT_THROW(runSql(*db, "delete from sys002 where roleID = 'a'; delete from Sys007 --'", StatementLimit::Single), DialectError);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from sys002")), 4);   // the demo groups
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys007")), 27);  // the demo dictionary
}
