// The dialect layer: each construct of SQL Server text and the SQLite text it becomes, or the
// refusal that names it.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/query.h"
#include "veltrane/server/sql_dialect.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// The demo schema, translated as the server's own texts are (without the views of the users,
// groups and rights that a client's connection reads).
Database& schemaDb() {
    // The static is built on the first call and then shared by the tests that only translate or
    // prepare text, so none of them can disturb another through its rows. The views are switched
    // off before the connection is handed out: with them on, a read of sys001 would become
    // \"vt_sys001\" AS \"sys001\" and the expected texts below would not match.
    static std::unique_ptr<Database> db = [] {
        auto d = openDemoDatabase();
        d->setCompanyViews(false);
        return d;
    }();
    return *db;
}

// One row of the translation table. The expected text is compared character for character, so
// spacing and the case of keywords count.
struct Case {
    const char* name;
    const char* tsql;
    const char* sqlite;
};

// GoogleTest prints a parameter through this operator when a test fails; without it the message
// would show the bytes of the struct instead of the case's name.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// GoogleTest calls this for each parameter to build the last part of the test's name, as in
// Constructs/Translation.BecomesSqliteText/TopNumber. The names must therefore be unique within
// the suite and hold only letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

}  // namespace

class Translation : public testing::TestWithParam<Case> {};

TEST_P(Translation, BecomesSqliteText) {
    const Case& c = GetParam();
    // The schema is passed in because the translation of \"+\" depends on column types.
    // ComID+ProjID from base002 becomes \"||\", since both are known text columns, while
    // SubProjName from the unknown table t has to go through vt_add.
    TranslatedStatement s = translateStatement(c.tsql, &schemaDb());
    EXPECT_EQ(s.sql, c.sqlite);
    // Every translation must also be valid SQLite (tables outside the demo schema aside).
    try {
        // Preparing compiles the text without running it. That catches wrong syntax, unknown
        // columns and any vt_ function this connection does not know, none of which the comparison
        // of texts would notice.
        Statement prepared(schemaDb().handle(), s.sql);
    } catch (const SqlError& e) {
        // Some cases read tables such as t that exist nowhere. SQLite's complaint about the
        // missing table is accepted for them, and any other error fails the test.
        EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
    }
}

// Tokens come back joined by single spaces and keywords keep the case they were written in. TOP n
// turns into LIMIT n at the end of the very select it stood in, after that select's ORDER BY, also
// inside a sub-query. \"+\" has three outcomes: \"||\" when both sides are known to be text, a
// plain \"+\" between numbers, and vt_add when the kinds are mixed or unknown, so 1 + 'b' gives
// vt_add(1, 'b'). Text compared with a date or flag column is rewritten to the stored form:
// '2023-1-5' becomes '2023-01-05' and 'false' becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Constructs, Translation,
    testing::Values(
        Case{"TopNumber", "select top 500 * from base001", "select * from base001 limit 500"},
        Case{"TopParenthesisedWithOrder", "select top (10) ProjID, ProjName from base002 order by ProjID desc",
             "select ProjID, ProjName from base002 order by ProjID desc limit 10"},
        Case{"TopInSubquery", "select * from base002 where ProjID in (select top 1 ProjID from base002 order by BeginTime)",
             "select * from base002 where ProjID in (select ProjID from base002 order by BeginTime limit 1)"},
        Case{"BracketedNames", "SELECT [ComID], [Com Name]]x] FROM [base001]", "SELECT \"ComID\", \"Com Name]x\" FROM \"base001\""},
        Case{"NationalString", "select * from base001 where ComName = N'示范'", "select * from base001 where ComName = '示范'"},
        Case{"DoubledQuotes", "select * from base001 where ComName = 'it''s'", "select * from base001 where ComName = 'it''s'"},
        Case{"CommentsDropped", "select /* a /* nested */ note */ ComID -- to the end\nfrom base001", "select ComID from base001"},
        Case{"DeleteWithoutFrom", "delete FlowStepPerson where userid not in (select userid from sys001 where isnull(Valide,0)=0)",
             "delete from FlowStepPerson where userid not in (select userid from sys001 where ifnull(Valide, 0) = 0)"},
        Case{"DeleteWithFrom", "Delete  from sys003 where  ComID='01'", "Delete from sys003 where ComID = '01'"},
        Case{"UpdateFromWithTargetAliased",
             "update oper001 set projGroupName=b.projGroupName,GroupMgr=b.GroupMgr from oper001 a,base005 b where a.projid=b.projid",
             "update oper001 as a set projGroupName = b.projGroupName, GroupMgr = b.GroupMgr from base005 b where a.projid = b.projid"},
        Case{"UpdateFromInnerJoin",
             "update base001 set ComName = b.ProjName from base001 a inner join base002 b on a.ComID = b.ComID where b.ProjID = '01001G'",
             "update base001 as a set ComName = b.ProjName from base002 b where (a.ComID = b.ComID) and (b.ProjID = '01001G')"},
        Case{"UpdateQualifiedSetColumn", "update sys001 set sys001.UserName = 'x' where UserID = 'Admin'",
             "update sys001 set UserName = 'x' where UserID = 'Admin'"},
        Case{"InsertWithoutInto", "insert base001 (ComID) values ('9')", "insert into base001 (ComID) values ('9')"},
        Case{"PlusBetweenTextColumns", "select ComID+ProjID as ID,* from base002", "select ComID || ProjID as ID, * from base002"},
        Case{"PlusBetweenNumbers", "select 1 + 2, TotalMoney + 1 from base002", "select 1 + 2, TotalMoney + 1 from base002"},
        Case{"PlusTextLiterals", "select 'a' + ProjName + 'b' from base002", "select 'a' || ProjName || 'b' from base002"},
        Case{"PlusUnknownKinds", "select SubProjName+'['+isnull(theUnit,'')+']' from t",
             "select vt_add(vt_add(vt_add(SubProjName, '['), ifnull(theUnit, '')), ']') from t"},
        Case{"PlusTextAndNumber", "select 1 + 'b', ProjName + 1 from base002", "select vt_add(1, 'b'), vt_add(ProjName, 1) from base002"},
        Case{"PlusInsideCase", "select case when IsLock = 1 then ProjID + '*' else ProjName + ProjID end from base002",
             "select case when IsLock = 1 then ProjID || '*' else ProjName || ProjID end from base002"},
        Case{"PlusOfStrAndText", "select str(a.jsYear)+'年'+str(a.jsMonth)+'月' as CGComID from oper a",
             "select vt_str(a.jsYear) || '年' || vt_str(a.jsMonth) || '月' as CGComID from oper a"},
        Case{"PlusParenthesisedOperand", "select ProjName + (ProjID + 'x') from base002",
             "select ProjName || (ProjID || 'x') from base002"},
        Case{"PlusWithProductOperand", "select 'n' + ProjID * 2 from base002", "select vt_add('n', ProjID * 2) from base002"},
        Case{"DatePlusDays", "select BeginTime + 1, BeginTime - 2 from base002",
             "select vt_dateadd('day', 1, BeginTime), vt_dateadd('day', -(2), BeginTime) from base002"},
        Case{"CastToVarchar", "select a.subprojid+cast(a.jsyear*100+a.jsmonth as varchar(6)) from oper002 a",
             "select a.subprojid || vt_cast(a.jsyear * 100 + a.jsmonth, 'varchar(6)') from oper002 a"},
        Case{"CastToDecimal", "select cast(sum(TotalMoney) as decimal(18,2)) as f from base002",
             "select vt_cast(sum(TotalMoney), 'decimal(18,2)') as f from base002"},
        Case{"ConvertWithStyle", "select * from base002 where CONVERT(varchar(100), BeginTime, 23)<= '2019-01-01'",
             "select * from base002 where vt_convert('varchar(100)', BeginTime, 23) <= '2019-01-01'"},
        Case{"Getdate", "update base001 set UpdateTime=GETDATE() where ComID='01'",
             "update base001 set UpdateTime = vt_getdate() where ComID = '01'"},
        Case{"StringFunctions",
             "select left(ComName,2), right(ComName,2), len(ComName), substring(ComName,2,3), charindex('a',ComName), mid(ComName,2), "
             "ltrim(rtrim(upper(lower(ComName)))), replace(ComName,'a','b'), newid() from base001",
             "select vt_left(ComName, 2), vt_right(ComName, 2), vt_len(ComName), vt_substring(ComName, 2, 3), vt_charindex('a', ComName), "
             "vt_mid(ComName, 2), ltrim(rtrim(upper(lower(ComName)))), vt_replace(ComName, 'a', 'b'), vt_newid() from base001"},
        Case{"DateFunctions",
             "select datediff(dd, RegTime, getdate()), dateadd(month, 1, RegTime), datepart(yy, RegTime), year(RegTime), month(RegTime), "
             "day(RegTime) from base001",
             "select vt_datediff('day', RegTime, vt_getdate()), vt_dateadd('month', 1, RegTime), vt_datepart('year', RegTime), "
             "vt_year(RegTime), vt_month(RegTime), vt_day(RegTime) from base001"},
        Case{"RoundAndAggregates", "select round(sum(TotalMoney), 2), count(*), count(distinct ComID), max(ProjID) from base002",
             "select vt_round(sum(TotalMoney), 2), count(*), count(distinct ComID), max(ProjID) from base002"},
        Case{"OwnerPrefixDropped", "select dbo.base001.ComID from dbo.base001", "select base001.ComID from base001"},
        Case{"TableHintDropped", "select * from base001 with (nolock) where ComID='01'", "select * from base001 where ComID = '01'"},
        Case{"AliasAssignment", "Select distinct UserName=isnull(UserName,'') from sys001",
             "Select distinct ifnull(UserName, '') as UserName from sys001"},
        Case{"SqliteKeywordAsName", "select null as nothing, ComID as [key] from base001 order by nothing",
             "select null as \"nothing\", ComID as \"key\" from base001 order by \"nothing\""},
        Case{"NotLessOperator", "select * from base001 where ComID !< '01' and ComID !> '02'",
             "select * from base001 where ComID >= '01' and ComID <= '02'"},
        Case{"DateLiteralsInStoredForm",
             "select * from base002 where BeginTime > '2023-1-5' and BeginTime between '2023-01-01' and '2023-12-31 00:00:00'",
             "select * from base002 where BeginTime > '2023-01-05' and BeginTime between '2023-01-01' and '2023-12-31'"},
        Case{"DateLiteralsInList",
             "select * from base002 where '2023-03-01 00:00:00' = BeginTime or BeginTime in ('2023-03-15 08:30', '2023-3-1')",
             "select * from base002 where '2023-03-01' = BeginTime or BeginTime in ('2023-03-15 08:30:00', '2023-03-01')"},
        Case{"BooleanLiterals", "select * from base002 where IsLock = 'false' and IsAudi <> 'TRUE'",
             "select * from base002 where IsLock = 0 and IsAudi <> 1"},
        Case{"InsertValuesInStoredForm", "insert into base002 (ProjID, BeginTime, IsLock) values ('x', '2024-01-02 00:00:00', 'True')",
             "insert into base002 (ProjID, BeginTime, IsLock) values ('x', '2024-01-02', 1)"},
        Case{"UnionWithParenthesisedMember", "select ComID from base001 where 1=1 union all (select ComID from base002 where 1=1)",
             "select ComID from base001 where 1 = 1 union all select * from (select ComID from base002 where 1 = 1)"},
        Case{"TopInsideParenthesisedUnionMember", "select ComID from base001 union (select top 1 ComID from base002 order by ComID)",
             "select ComID from base001 union select * from (select ComID from base002 order by ComID limit 1)"}),
    caseName);

// One row of the refusal table. The message is searched for inside the error text, so it may be a
// fragment, but it should be distinctive enough to tell this refusal from the others.
struct Refusal {
    const char* name;
    const char* tsql;
    const char* message;  // part of the error text
};

// Prints the case's name in a failure message, as the operator for the translation cases does.
std::ostream& operator<<(std::ostream& os, const Refusal& c) { return os << c.name; }

// A parameterised suite carries one parameter type, so the refusals need a fixture class beside
// the one for translations.
class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, NamesTheConstruct) {
    const Refusal& c = GetParam();
    try {
        // The batch call is used because DropAfterSelect holds two statements. translateStatement
        // refuses a second statement by itself, which would hide the reason looked for here.
        translateBatch(c.tsql, &schemaDb());
        // FAIL records the failure and returns from the test, so the handler below sees errors of
        // the translation alone. An exception of another type is not caught here and GoogleTest
        // reports it as a failure.
        FAIL() << "translated: " << c.tsql;
    } catch (const DialectError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// A lambda names the tests because caseName accepts translation cases only. In UnterminatedString
// the quote after O closes the text, Brien is read as a name, and the last quote opens a string
// that has no end. The position in UnbalancedOpen counts from one: \"select \" takes seven
// characters, so the parenthesis is the eighth.
INSTANTIATE_TEST_SUITE_P(
    Constructs, Refused,
    testing::Values(Refusal{"Drop", "drop table base001", "statement DROP is not supported"},
                    Refusal{"DropAfterSelect", "select 1; drop table base001", "statement DROP is not supported"},
                    Refusal{"Create", "create table x (a int)", "statement CREATE is not supported"},
                    Refusal{"SelectInto", "select * into x from base001", "SELECT ... INTO"},
                    Refusal{"Variable", "select @x", "variables (@name)"},
                    Refusal{"UnknownFunction", "select dbo.fnSplitText(sName) from t", "function fnSplitText() is not supported"},
                    Refusal{"WrongArgumentCount", "select len(a, b) from t", "LEN() takes 1 argument(s), not 2"},
                    Refusal{"UnknownDatePart", "select dateadd(fortnight, 1, getdate())", "unknown date part fortnight"},
                    Refusal{"ConvertToUnknownType", "select convert(xml, a) from t", "CONVERT to type xml is not supported"},
                    Refusal{"CastWithoutAs", "select cast(a) from t", "CAST(): expected CAST(expression AS type)"},
                    Refusal{"TopPercent", "select top 10 percent * from t", "TOP ... PERCENT"},
                    Refusal{"TopExpression", "select top (a + 1) * from t", "TOP with an expression"},
                    Refusal{"TopInUnionMember", "select top 5 * from a union select * from b", "TOP in a member of a UNION"},
                    Refusal{"XorOperator", "select x from t where a ^ b = 1", "operator ^"},
                    Refusal{"TempTable", "select * from #work", "temporary tables (#work)"},
                    Refusal{"UnterminatedString", "select * from base001 where ComName = 'O'Brien'", "unterminated string"},
                    Refusal{"UnterminatedName", "select [a from t", "unterminated quoted name"},
                    Refusal{"UnterminatedComment", "select 1 /* open", "unterminated comment"},
                    Refusal{"UnbalancedOpen", "select (1 from t", "'(' at position 8 is not closed"},
                    Refusal{"UnbalancedClose", "select 1) from t", "')' without '('"},
                    Refusal{"DeleteWithJoin", "delete base001 from base001 a, base002 b where a.ComID=b.ComID", "DELETE with a FROM list"},
                    Refusal{"UpdateLeftJoin", "update base001 set ComName='x' from base001 a left join base002 b on a.ComID=b.ComID",
                            "join of the updated table is not supported"},
                    Refusal{"InsertExec", "insert into t exec p", "INSERT ... EXEC"},
                    Refusal{"DynamicExec", "exec ('select 1')", "dynamic SQL"}, Refusal{"ExecDefault", "exec p 1, default", "DEFAULT"},
                    Refusal{"BinaryLiteral", "select 0x1F", "binary literals"},
                    Refusal{"Collate", "select * from t order by a collate Chinese_PRC_CI_AS", "COLLATE is not supported"},
                    Refusal{"StrayCharacter", "select ? from t", "unexpected character '?'"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The input mixes the quoting styles with both kinds of comment. Comments and blanks yield no
// token, which leaves five.
TEST(Tokenizer, KeepsQuotesBracketsAndNationalStrings) {
    auto t = tokenizeSql("N'a''b' [c]]d] \"e\"\"f\" 'x--y' -- gone\n/* gone */ 1.5e3");
    // ASSERT stops the test on a wrong count; the lines below would otherwise index past the end
    // of the vector.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].kind, TokenKind::String);
    // The N prefix survives as a flag on the token and is not part of its text.
    EXPECT_TRUE(t[0].national);
    // A token's text is the value without its quotes, with a doubled quote reduced to one: 'a''b'
    // gives a'b, and the same holds for ]] in brackets and for doubled double quotes.
    EXPECT_EQ(t[0].text, "a'b");
    EXPECT_EQ(t[1].kind, TokenKind::Name);
    EXPECT_EQ(t[1].text, "c]d");
    EXPECT_EQ(t[2].text, "e\"f");
    // Two hyphens inside a string are content and do not start a comment.
    EXPECT_EQ(t[3].text, "x--y");
    EXPECT_EQ(t[4].kind, TokenKind::Number);
    // A number keeps its spelling; the exponent belongs to the same token.
    EXPECT_EQ(t[4].text, "1.5e3");
}

// The length is passed because a std::string made from the bare literal would end at the first
// NUL, and the tokenizer would not meet the character at all.
TEST(Tokenizer, RefusesNulCharacters) { EXPECT_THROW(tokenizeSql(std::string("select 'a\0b'", 13)), DialectError); }

TEST(Tokenizer, QuotingHelperRoundTrips) {
    // The values are those that break careless quoting: lone and paired quotes, a closing bracket,
    // comment openers and a statement separator. If quoteText left the quote in \"';drop table
    // x;--\" undoubled, the string would end there and the rest would become tokens of its own, so
    // the count of one is the real check.
    for (std::string v : {"", "'", "''", "a'b", "';drop table x;--", "N'", "]", "/*", "中文'引号"}) {
        auto t = tokenizeSql(quoteText(v));
        ASSERT_EQ(t.size(), 1u) << v;
        EXPECT_EQ(t[0].text, v);
        // The empty value is tried as a text but replaced by x for the name, so this half makes no
        // statement about empty names.
        auto n = tokenizeSql(quoteName(v.empty() ? "x" : v));
        ASSERT_EQ(n.size(), 1u) << v;
        EXPECT_EQ(n[0].text, v.empty() ? "x" : v);
    }
}

TEST(Batch, StatementsFollowingOneAnotherAreSplit) {
    // The group editor sends three deletes joined by CR LF without semicolons.
    auto all = translateBatch(
        "Delete  from sys003 where  ComID='01' and RoleID not in (select RoleID from  sys002 where ComID='01')\r\n"
        "Delete  from sys004 where  ComID='01' and RoleID not in (select RoleID from  sys002 where ComID='01')\r\n"
        "Delete  from Sys030 where  ComID='01' and RoleID not in (select RoleID from  sys002 where ComID='01' )",
        &schemaDb());
    // Three and not six: a select inside parentheses belongs to its delete, while a Delete at the
    // outer level starts a new statement even without a semicolon.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].sql, "Delete from Sys030 where ComID = '01' and RoleID not in (select RoleID from sys002 where ComID = '01')");
}

// On a connection with the views of the users, groups and rights, a client text reads those tables
// from the views under their own names and writes the stored tables; it never names one with a
// schema.
TEST(Dialect, UserTablesReadThroughTheCompanyViews) {
    static std::unique_ptr<Database> db = openDemoDatabase();
    // The rewriting checked below happens only on a connection that has the views on, so the test
    // stops here if the demo database was opened without them.
    ASSERT_TRUE(db->companyViews());
    // Reads move to the view wherever they stand: in FROM, in a join, in a sub-query or as the
    // source of an insert. The table being written keeps its own name, as in \"update sys004 ...
    // (select AutoID from vt_sys001 ...)\". A table without an alias gets its old name as one, so
    // that prefixes such as sys001.ComID still resolve; a table with an alias needs none. The
    // view's name follows the spelling in the text, hence vt_Sys030.
    const std::pair<const char*, const char*> cases[] = {
        {"select * from sys001 where ComID = '02'", "select * from \"vt_sys001\" AS \"sys001\" where ComID = '02'"},
        {"select a.UserID, b.RoleID from sys001 a join Sys030 as b on a.AutoID = b.UserID",
         "select a.UserID, b.RoleID from \"vt_sys001\" a join \"vt_Sys030\" as b on a.AutoID = b.UserID"},
        {"select sys001.UserID from [sys001], sys002 where sys001.ComID = sys002.comID",
         "select sys001.UserID from \"vt_sys001\" AS \"sys001\", \"vt_sys002\" AS \"sys002\" where sys001.ComID = sys002.comID"},
        {"insert into sys020 (ComID, UserID, ProjID) select ComID, AutoID, '01001G' from sys001",
         "insert into sys020 (ComID, UserID, ProjID) select ComID, AutoID, '01001G' from \"vt_sys001\" AS \"sys001\""},
        {"update sys004 set cansee = '1' where UserID in (select AutoID from sys001)",
         "update sys004 set cansee = '1' where UserID in (select AutoID from \"vt_sys001\" AS \"sys001\")"},
        {"delete FlowStepPerson where userid not in (select userid from sys001 where isnull(Valide,0)=0)",
         "delete from FlowStepPerson where userid not in (select userid from \"vt_sys001\" AS \"sys001\" where ifnull(Valide, 0) = 0)"},
        {"delete from sys003 where comID = '02'", "delete from sys003 where comID = '02'"},
        {"select count(*) from base001", "select count(*) from base001"},
    };
    for (const auto& [sql, want] : cases) {
        const TranslatedStatement t = translateStatement(sql, db.get());
        EXPECT_EQ(t.sql, want) << sql;
        // Preparing the result shows that the views exist and offer the columns the texts use,
        // which equal strings alone would not prove.
        EXPECT_NO_THROW(Statement(db->handle(), t.sql)) << t.sql;
    }
    // A schema prefix would name the stored table itself and so step past the view. It is refused
    // for reading, for writing and inside a sub-query, with or without brackets.
    for (const char* sql :
         {"select * from main.sys001", "select * from [main].[Sys030]", "select * from temp.sys002", "update main.sys003 set cansee = '1'",
          "select count(*) from base001 where ComID in (select ComID from main.sys004)"}) {
        try {
            translateStatement(sql, db.get());
            // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would end the
            // test at the first one accepted.
            ADD_FAILURE() << sql;
        } catch (const DialectError& e) {
            EXPECT_NE(std::string(e.what()).find("may not be named with a schema"), std::string::npos) << e.what();
        }
    }
}

// A users, groups or rights table named by a text in a table's place ("from 'sys001'", which
// SQLite takes as the table) and a common table expression (whose name SQLite reports like a
// view's) are refused; a text of the same letters elsewhere is a value.
TEST(Dialect, UserTablesAreNotNamedByATextNorHiddenBehindAWith) {
    const std::unique_ptr<Database> db = openDemoDatabase();
    // Each text is paired with the part of the message that gives the reason. The quoted name is
    // tried where a table can stand: after FROM with and without an alias, behind a schema, after
    // a comma, after JOIN, and inside one or two pairs of parentheses. The WITH cases include one
    // whose name is that of a view and one whose name is written as a text.
    const std::pair<const char*, const char*> refused[] = {
        {"select * from 'sys001'", "may not be named by a text"},
        {"select UserID from N'sys001' a where ComID = '02'", "may not be named by a text"},
        {"select * from main.'sys002'", "may not be named by a text"},
        {"select * from base001 b, 'Sys030' m", "may not be named by a text"},
        {"select * from base001 b join 'sys020' p on p.ComID = b.ComID", "may not be named by a text"},
        {"update sys001 set Tel = (select max(UserName) from 'sys001' where ComID = '02') where UserID = 'zhangsan'",
         "may not be named by a text"},
        {"update sys001 set Tel = (select max(UserName) from (('sys001')) where ComID = '02') where UserID = 'zhangsan'",
         "may not be named by a text"},
        {"select * from base001 b join ('sys004' r join sys020 p on p.UserID = r.UserID) on r.ComID = b.ComID",
         "may not be named by a text"},
        {"with x as (select * from sys001) select * from x", "WITH"},
        {"select * from (with vt_sys001 as (select * from base001) select * from vt_sys001) t", "WITH"},
        {"select * from base001 where ComID in (with 'vt_sys004' as (select 1) select * from vt_sys004)", "WITH"},
    };
    for (const auto& [sql, why] : refused) {
        try {
            translateBatch(sql, db.get());
            ADD_FAILURE() << sql;
        } catch (const DialectError& e) {
            // The reason is checked as well as the refusal, since a text turned down for something
            // else, such as a syntax error, would otherwise pass.
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << sql << ": " << e.what();
        }
    }
    // After IN the same letters are plain values, so the text comes back unchanged.
    EXPECT_EQ(translateStatement("select * from Sys005 where objectname in ('sys001', 'sys002')", db.get()).sql,
              "select * from Sys005 where objectname in ('sys001', 'sys002')");
    // The doubled parentheses look like the refused (('sys001')) above. What precedes them
    // decides: here it is IN and not FROM.
    EXPECT_EQ(translateStatement("select * from Sys005 where objectname in (('sys001'), 'sys002')", db.get()).sql,
              "select * from Sys005 where objectname in (('sys001'), 'sys002')");
    // WITH followed by a table hint is not a common table expression; the hint is dropped and the
    // statement accepted.
    EXPECT_EQ(translateStatement("select * from base001 with (nolock) where ComID = 'sys001'", db.get()).sql,
              "select * from base001 where ComID = 'sys001'");
}

TEST(Batch, ContinuationsStayOneStatement) {
    // These texts have a second SELECT, or a SET, at the outer level. Splitting at such a word
    // would cut the insert from its source and the union from its second member.
    for (const char* sql :
         {"insert into sys020 (ComID, UserID, ProjID) select ComID, 'X', ProjID from base002",
          "select ComID from base001 union all select ComID from base002", "update base001 set ComName = 'x' where ComID = '01'"}) {
        EXPECT_EQ(translateBatch(sql, &schemaDb()).size(), 1u) << sql;
    }
    // The semicolon after the last statement does not add an empty third one.
    EXPECT_EQ(translateBatch("select 1; select 2;", &schemaDb()).size(), 2u);
    // A text of nothing but a comment and a semicolon gives an empty list, not an error, so a
    // caller must not count on a first element.
    EXPECT_TRUE(translateBatch("  -- nothing\n ;", &schemaDb()).empty());
    // translateStatement takes exactly one statement here; given two, it throws and does not
    // return the first.
    EXPECT_THROW(translateStatement("select 1 select 2", &schemaDb()), DialectError);
}

TEST(Batch, UnorderedTextForCounting) {
    auto s = translateStatement(
        "select * from base002 where ProjID in (select ProjID from base002 order by ProjID) order by ProjName, ProjID", &schemaDb());
    // Only the outermost order goes. The one inside the sub-query belongs to that select and
    // stays.
    EXPECT_EQ(s.unorderedSql, "select * from base002 where ProjID in (select ProjID from base002 order by ProjID)");
    auto top = translateStatement("select top 3 * from base002 order by ProjName", &schemaDb());
    EXPECT_EQ(top.unorderedSql, top.sql);  // the rows depend on the order
    // Without an order the field still holds the whole statement, so it can be used without
    // testing for an empty text.
    EXPECT_EQ(translateStatement("select 1", &schemaDb()).unorderedSql, "select 1");
}

// The outermost order turned round, for reading a query from its last row back, and the table and
// column the order ends on; nothing where the order cannot simply be turned.
TEST(Batch, OrderTurnedRoundForReadingFromTheEnd) {
    // This local type hides the file's other Case inside the test.
    struct Case {
        const char* sql;
        const char* reversed;  // "" when not turned
        // The table's own name, also where the text gives it an alias: base002 and not p.
        const char* table;
        // The last term's column without its prefix, so p.AID is reported as AID.
        const char* column;
    };
    // Each term is turned by itself: no direction or asc becomes DESC, and desc becomes ASC, so a
    // mixed order stays mixed. No reversed text is given with TOP, DISTINCT, a join, GROUP BY or a
    // union, nor when a term is an expression or carries NULLS LAST. In \"select 1 as AID ...
    // order by AID\" the term means the constant of the select list and not the table's column, so
    // that is left alone too, with or without the word AS.
    const Case cases[] = {
        {"select * from base002 order by ProjName, AID", "select * from base002 order by ProjName DESC, AID DESC", "base002", "AID"},
        {"select * from base002 where ComID = '01' order by ProjName desc, AID asc",
         "select * from base002 where ComID = '01' order by ProjName ASC, AID DESC", "base002", "AID"},
        {"select p.AID, p.ProjName from base002 as p order by p.ProjName, p.AID desc",
         "select p.AID, p.ProjName from base002 as p order by p.ProjName DESC, p.AID ASC", "base002", "AID"},
        {"select * from base002 order by ProjName", "select * from base002 order by ProjName DESC", "base002", "ProjName"},
        {"select * from base002", "", "", ""},
        {"select top 3 * from base002 order by AID", "", "", ""},
        {"select distinct ProjName from base002 order by ProjName", "", "", ""},
        {"select p.AID from base002 p join base001 c on c.ComID = p.ComID order by p.AID", "", "", ""},
        {"select p.AID from base002 p, base001 c order by p.AID", "", "", ""},
        {"select ComID, count(*) from base002 group by ComID order by ComID", "", "", ""},
        {"select AID from base002 union all select AID from base002 order by AID", "", "", ""},
        {"select * from base002 order by AID nulls last", "", "", ""},
        {"select * from base002 order by ProjName, AID + 0", "", "", ""},
        {"select * from base002 order by ProjName, len(ProjID)", "", "", ""},
        {"select 1 as AID, ProjName from base002 order by AID", "", "", ""},
        {"select 1 AID, ProjName from base002 order by AID", "", "", ""},
    };
    for (const Case& c : cases) {
        const TranslatedStatement s = translateStatement(c.sql, &schemaDb());
        // An order that is not turned leaves the three fields empty together, so an empty
        // reversedSql is the sign that no reading from the end is possible.
        EXPECT_EQ(s.reversedSql, c.reversed) << c.sql;
        EXPECT_EQ(s.orderTable, c.table) << c.sql;
        EXPECT_EQ(s.lastOrderColumn, c.column) << c.sql;
    }
}

// A caller who reads a table through his company view has its order turned round and read from a
// given row as on the table itself: the texts read the view, the order's table is the view's table
// (its key and columns decide whether the order is total). Without it a plain user's last page
// stepped over every row before it.
TEST(Batch, OrderOfACompanyViewTurnedRoundAndReadFromAGivenRow) {
    static std::unique_ptr<Database> db = openDemoDatabase();
    ASSERT_TRUE(db->companyViews());
    // The caller holds for as long as the scope object lives, and translation depends on it: under
    // this caller base002 is read through vt_base002, a table the stored-table test below reads
    // directly for Admin. The scope must therefore stand before the translation.
    const CallScope scope(Caller{"zhangsan", 77, 5, false, {}}, CallAccess::Read);
    const TranslatedStatement s = translateStatement("select * from base002 where ComID = '01' order by ProjName, AID", db.get());
    // The alias keeps the name base002 valid in the rest of the statement.
    EXPECT_EQ(s.sql, "select * from \"vt_base002\" AS \"base002\" where ComID = '01' order by ProjName, AID");
    EXPECT_EQ(s.reversedSql, "select * from \"vt_base002\" AS \"base002\" where ComID = '01' order by ProjName DESC, AID DESC");
    // Although the text reads vt_base002, the order is reported for the table behind it.
    EXPECT_EQ(s.orderTable, "base002");
    EXPECT_EQ(s.lastOrderColumn, "AID");
    // The comparison of the two lists goes from left to right: starting at ('B', 7), the rows
    // ('B', 8) and ('C', 1) qualify and ('B', 6) does not. The parameters are numbered from ?3, so
    // values have to be bound by these numbers.
    EXPECT_EQ(s.seekSql,
              "select * from \"vt_base002\" AS \"base002\" WHERE (ComID = '01') AND (ProjName, AID) >= (?3, ?4) order by ProjName, AID");
    // Counted from the table's side only where every row the table holds for it is one the view
    // admits (countFromTable judges that): the shape says it reads the view.
    EXPECT_EQ(s.countTable, "base002");
    EXPECT_TRUE(s.countThroughView);
    // The conditions are kept as column and SQL literal, so the value still carries its quotes:
    // '01' and not 01.
    EXPECT_EQ(s.countEquals, (std::vector<std::pair<std::string, std::string>>{{"ComID", "'01'"}}));
    // Preparing the turned text proves that the view has the columns the order needs.
    EXPECT_NO_THROW(Statement(db->handle(), s.reversedSql));
    // This scope opens while the first is still alive, and the inner one is in force, as the flag
    // below shows. Both end with the test, the inner one first.
    const CallScope admin(Caller{"Admin", 99, 99, true, {}}, CallAccess::Read);
    const TranslatedStatement stored = translateStatement("select * from base002 where ComID = '01' order by ProjName, AID", db.get());
    // The counted table is the same for both callers; what differs is the flag that says whether
    // the statement reads it through the view.
    EXPECT_EQ(stored.countTable, "base002");
    EXPECT_FALSE(stored.countThroughView);
}

// The texts that read a paged list from a given row of its order on: the order's columns, and the
// statement with "order columns >= (or <=) the row's values" joined to its WHERE; nothing unless
// every term is a column going the same way.
TEST(Batch, OrderReadFromAGivenRow) {
    // Again a type local to the test, with the fields that describe reading from a given row.
    struct Case {
        const char* sql;
        const char* keys;  // "" when none
        // The statement with the row condition added. It is empty together with the keys text, so
        // either one tells whether the order can be used.
        const char* seek;
        bool descending;
        const char* columns;  // the order's columns, joined by ","
    };
    // The original condition goes into parentheses before the new one is joined to it. Without
    // them \"p.ComID = '01' or p.ComID = '02'\" followed by AND would tie the row condition to the
    // second half alone, because AND binds tighter than OR. A falling order uses <= where a rising
    // one uses >=. \"ProjName desc, AID\" gives nothing, since one comparison cannot run both
    // ways, and neither does a term that is an expression, a column position or a name given in
    // the select list.
    const Case cases[] = {
        {"select * from base002 where ComID = '01' order by ProjName, AID",
         "SELECT ProjName, AID from base002 where ComID = '01' order by ProjName, AID",
         "select * from base002 WHERE (ComID = '01') AND (ProjName, AID) >= (?3, ?4) order by ProjName, AID", false, "ProjName,AID"},
        {"select * from base002 order by ProjName desc, AID desc", "SELECT ProjName, AID from base002 order by ProjName desc, AID desc",
         "select * from base002 WHERE (ProjName, AID) <= (?3, ?4) order by ProjName desc, AID desc", true, "ProjName,AID"},
        {"select p.AID, p.ProjName from base002 as p where p.ComID = '01' or p.ComID = '02' order by p.ProjName asc, p.AID",
         "SELECT p.ProjName, p.AID from base002 as p where p.ComID = '01' or p.ComID = '02' order by p.ProjName asc, p.AID",
         "select p.AID, p.ProjName from base002 as p WHERE (p.ComID = '01' or p.ComID = '02') AND (p.ProjName, p.AID) >= (?3, ?4) order by "
         "p.ProjName asc, p.AID",
         false, "ProjName,AID"},
        {"select * from base002 order by AID", "SELECT AID from base002 order by AID",
         "select * from base002 WHERE (AID) >= (?3) order by AID", false, "AID"},
        {"select * from base002 order by ProjName desc, AID", "", "", false, ""},
        {"select * from base002 order by upper(ProjName), AID", "", "", false, ""},
        {"select ProjID as ProjName, AID from base002 order by ProjName, AID", "", "", false, ""},
        {"select * from base002 order by 2, AID", "", "", false, ""},
        {"select top 3 * from base002 order by AID", "", "", false, ""},
        {"select p.AID from base002 p join base001 c on c.ComID = p.ComID order by p.AID", "", "", false, ""},
    };
    for (const Case& c : cases) {
        const TranslatedStatement s = translateStatement(c.sql, &schemaDb());
        EXPECT_EQ(s.orderKeysSql, c.keys) << c.sql;
        EXPECT_EQ(s.seekSql, c.seek) << c.sql;
        // The flag is false as well where no seek text exists, so it means something only when
        // seekSql is filled.
        EXPECT_EQ(s.orderDescending, c.descending) << c.sql;
        std::string columns;
        // The names are joined by commas to be compared with one literal; they come without the
        // alias, so p.ProjName counts as ProjName.
        for (const std::string& name : s.orderColumns) columns += (columns.empty() ? "" : ",") + name;
        EXPECT_EQ(columns, c.columns) << c.sql;
    }
}

TEST(Batch, ExecArguments) {
    auto s = translateStatement("Exec dbo.GetQryData '01', -1, 2.5, null, abc, N'中'", &schemaDb());
    // The statement kind tells a caller to use the procedure name and arguments.
    EXPECT_EQ(s.kind, StatementKind::Exec);
    // The owner prefix is dropped, so the procedure is looked up by its bare name.
    EXPECT_EQ(s.procedure, "GetQryData");
    // The element accesses below rely on this count, hence ASSERT.
    ASSERT_EQ(s.arguments.size(), 6u);
    EXPECT_EQ(std::get<std::string>(s.arguments[0]), "01");
    // The minus sign and the digit make one integer argument. The type follows the spelling: -1 is
    // held as an integer and 2.5 as a double, and std::get would throw on the wrong one.
    EXPECT_EQ(std::get<std::int64_t>(s.arguments[1]), -1);
    EXPECT_DOUBLE_EQ(std::get<double>(s.arguments[2]), 2.5);
    EXPECT_TRUE(isNull(s.arguments[3]));
    // A bare word in an argument list is taken as a text, as SQL Server does.
    EXPECT_EQ(std::get<std::string>(s.arguments[4]), "abc");
    EXPECT_EQ(std::get<std::string>(s.arguments[5]), "中");
    // Arguments need a comma between them, and a comma needs an argument after it; both slips are
    // refused and not repaired.
    EXPECT_THROW(translateStatement("exec p 'a' 'b'", &schemaDb()), DialectError);
    EXPECT_THROW(translateStatement("exec p 'a',", &schemaDb()), DialectError);
}

TEST(Batch, NothingRunsUnlessEveryStatementIsValid) {
    // This test deletes rows, so it works on a database of its own and not on the shared one.
    auto db = openDemoDatabase();
    // The second statement names a missing table: the first must not have run.
    EXPECT_THROW(runSql(*db, "delete from Sys007; delete from NoSuchTable", StatementLimit::Batch), SqlError);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys007")), 27);  // the demo dictionary
    // A refused construct in the last statement: nothing runs either.
    EXPECT_THROW(runSql(*db, "delete from Sys007; select @x", StatementLimit::Batch), DialectError);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys007")), 27);  // the demo dictionary
    // A statement that fails while running rolls the whole batch back.
    EXPECT_THROW(runSql(*db, "delete from Sys007; insert into sys002 (comID, roleID) values ('01', '001')", StatementLimit::Batch),
                 SqlError);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(*db, "select count(*) from Sys007")), 27);  // the demo dictionary
    // A single-statement call refuses a batch.
    EXPECT_THROW(runSql(*db, "select 1; select 2", StatementLimit::Single), DialectError);
    EXPECT_EQ(runSql(*db, "delete from Sys007 where sType = '经理级别'; delete from Sys007 where sType = '承接方式'", StatementLimit::Batch)
                  .rowsChanged,
              4);
}

// The organisation windows' texts, run on the demo rows: "+" joins of ids, top n, delete without
// from, and the three update ... from statements of the team renumbering.
TEST(OrganisationTexts, RunOnTheDemoRows) {
    // The steps share this database and lean on one another: the team is renamed first, and the
    // updates after it carry the new name on.
    std::unique_ptr<Database> db = openDemoDatabase();
    // The joined text has to equal 'XM' + '01' + '01001G'. If \"+\" were left as SQLite's numeric
    // addition, the comparison could not match.
    EXPECT_EQ(openQuery(*db, "select * from base002 where 'XM'+ComID+ProjID='XM0101001G'").rows.size(), 1u);
    EXPECT_EQ(openQuery(*db, "select * from base002 where 'DWGC'+ComID+ProjID='DWGC0101001G002P' ").rows.size(), 1u);
    // Two columns are joined into one value so that IN can compare a two-part key with the link
    // table.
    const ResultSet linked = openQuery(
        *db,
        "select top 500 * from Base005  where ComID like '01%' and (projid like '01002G%' or cgcomid+projGroupID in "
        "(select cgcomid+projGroupID from base005R where orgid='01002G'))  and (projGroupID like '%' or projGroupName like '%')");
    EXPECT_EQ(linked.rows.size(), 1u);  // BZ002, the 01002G team
    // AND binds tighter than OR, so the condition reads (1=1 and IsRG=1) or IsCL=1.
    EXPECT_EQ(openQuery(*db, "select top 3 * from base004 where 1=1 and IsRG=1 or IsCL=1").rows.size(), 3u);
    // executeSql returns the number of rows changed, which the steps below use to show that
    // neither more nor fewer rows were touched.
    EXPECT_EQ(executeSql(*db, "delete base004R where cgcomid='CG005' and orgid='01001G' "), 1);
    // The new name makes the copies in the other tables out of date; the three updates that follow
    // find their rows by that difference.
    executeSql(*db, "update base005 set ProjGroupName='钢筋一班', GroupMgr='王强' where ProjGroupID='BZ001'");
    // The test a.projGroupName<>b.projGroupName limits the change to rows whose name is out of
    // date, hence one row here. Run again, the statement would change none.
    EXPECT_EQ(executeSql(*db,
                         "update oper001 set projGroupName=b.projGroupName,GroupMgr=b.GroupMgr from oper001 a,base005 b where "
                         "a.projid=b.projid and a.cgcomid=b.cgcomid and a.projGroupid=b.projGroupid and "
                         "a.projGroupName<>b.projGroupName and a.projid like '01001G%'"),
              1);
    EXPECT_EQ(executeSql(*db,
                         "update gz001 set projGroupName=b.projGroupName,GroupMgr=b.GroupMgr from gz001 a,base005 b where "
                         "a.projid=b.projid and  a.projGroupid=b.projGroupid and a.projGroupName<>b.projGroupName and "
                         "a.projid like '01001G%'"),
              1);
    // Here the team's name goes into a column of another name, deptName, and the comparison uses
    // that column as well.
    EXPECT_EQ(executeSql(*db,
                         "update base006 set deptName=b.projGroupName from base006 a,base005 b where a.projid=b.projid and   "
                         "a.projGroupid=b.projGroupid and a.deptName<>b.projGroupName and a.projid like '01001G%'"),
              1);
    EXPECT_EQ(valueText(lookupValue(*db, "select GroupMgr from oper001 where ProjGroupID='BZ001'")), "王强");
    // Another team's row keeps its own name, so the update did tie each row to its team and did
    // not write one name everywhere.
    EXPECT_EQ(valueText(lookupValue(*db, "select ProjGroupName from oper001 where ProjGroupID='BZ003'")), "砌筑班组");
}

// The staff windows' texts, run on the demo rows: the bracketed table, Chinese column names,
// isnull with a text default, the membership sub-query, quoted integers, the duplicate look-ups
// and the staff flag of the briefing audit and its revoke.
TEST(StaffTexts, RunOnTheDemoRows) {
    std::unique_ptr<Database> db = openDemoDatabase();
    // (the staff of the staff area's demo; other areas add their own)
    const std::string ours = " and ClerkID not like 'YG%'";
    // The text ends inside its WHERE clause, so the further conditions below can be added with
    // \"and\".
    const std::string list =
        " SELECT AID, ComID, ClerkID, ClerkName, sex, DeptID, DeptName, yxqks, yxqjs, DutyID, DutyName, EasyID, ProjName, SFID, Machid, "
        "RecNO, itype, addr, 类别, CGComID, ProjGroupID, tel, xl, zc, bankname, acctNO, zylbid, ProjID, zylbname, sMemo, isht, isaq, "
        "isDelete, IsAudi, OperaterID, UpdateTime, AssessorID, AuditingTime FROM  [Base006] where ComID like '01%' and "
        "isnull(isdelete,0)=0 ";
    EXPECT_EQ(openQuery(*db, list + ours).rows.size(), 4u);
    // A row with no 类别 counts as 外用工 because isnull supplies that text before the comparison.
    EXPECT_EQ(openQuery(*db, list + " and projid = '01001G' and isnull(类别, '外用工')='外用工'" + ours).rows.size(), 2u);
    EXPECT_EQ(openQuery(*db, list + ours +
                                 " and (projid like '01001G%' or clerkid in (select clerkid from base006R where orgid='01001G')) and "
                                 "isnull(isht,0)=0 and isnull(isAQ,0)=0 and (clerkid like '%0%' or clerkname like '%0%' or EasyID  "
                                 "like '0%') ")
                  .rows.size(),
              1u);  // R0002
    EXPECT_EQ(openQuery(*db, " SELECT  * FROM  [Base006] where aid='3'").rows.size(), 1u);
    EXPECT_EQ(openQuery(*db, " SELECT  * FROM  [Base006] where sfid='110101198001010011'  and isnull(isdelete,0)<>1").rows.size(), 1u);
    // lookupValue gives null when no row matches. The next line finds R0003 without the flag test,
    // so the null here comes from its deletion mark and not from a missing row.
    EXPECT_TRUE(isNull(lookupValue(*db, "select ClerkID From Base006 where   ClerkID = 'R0003' and isnull(isdelete,0)<>1")));
    EXPECT_EQ(valueText(lookupValue(*db, "select ClerkID From Base006 where   ClerkID = 'R0003'")), "R0003");
    EXPECT_EQ(openQuery(*db, "select * from base006 where ComID like '01%' and comid like '01%' and 类别 ='外用工' order by ClerkName")
                  .rows.size(),
              3u);
    // The row added here is taken out again by the next statement, so later steps see the links as
    // before.
    EXPECT_EQ(executeSql(*db, "insert into base006R(clerkid,orgid) values('R0002','01002G') "), 1);
    EXPECT_EQ(executeSql(*db, "delete from base006R where clerkid='R0002' and orgid='01002G' "), 1);
    // the briefing audit ticks the flag; the revoke clears it only without another audited briefing
    EXPECT_EQ(executeSql(*db, "update base006 set  isaq=1   where  clerkid='R0002'"), 1);
    // The flag is cleared only while no audited, undeleted briefing of the same person exists. The
    // check is part of the update itself, so the number of changed rows tells whether the revoke
    // took effect.
    const std::string revoke =
        "update base006 set  isaq=0   where  clerkid='R0001' and not exists (select 1 from base006px where "
        "clerkid='R0001' and isnull(isdelete,0)=0 and isnull(isaudi,0)=1)";
    EXPECT_EQ(executeSql(*db, revoke), 0);  // JD-001 stays audited
    executeSql(*db, "update base006px set isaudi=0 where clerkid='R0001'");
    // The same statement as before now changes one row, because the line above has withdrawn the
    // audit that held it back.
    EXPECT_EQ(executeSql(*db, revoke), 1);
    EXPECT_EQ(valueText(lookupValue(*db, "select clerkid from base006 where clerkname='陈工'")), "R0002");
    EXPECT_EQ(openQuery(*db,
                        "select AID, ComID, projid, machid, ClerkID, ClerkName, billno, jsdate, wzsm, sMemo, wztype, cltype, isDelete, "
                        "IsAudi, OperaterID, UpdateTime, AssessorID, AuditingTime from base006wz where isnull(isdelete,0)=0 and  ComID "
                        "= '01' and ProjID = '01001G'   and (billno like '%%' or wzsm like '%%') ")
                  .rows.size(),
              1u);
}

// The receipt and payment summary: its lines, then month, year and grand totals in one union whose
// labels come from str(), whose dates are null and whose order names the first member's columns
// with their table prefixes.
TEST(SummaryUnion, LinesThenMonthYearAndGrandTotals) {
    std::unique_ptr<Database> db = openDemoDatabase();
    // The four members share this condition, so the totals cover the same rows as the lines. It
    // starts and ends with a blank because it is pasted between other pieces.
    const std::string w = " where a.comID like '01%' and a.machid=b.machid  and  a.JSDate>='2026-11-01' and a.JSDate<='2026-12-31' ";
    // The summed columns stand in the order in which the first member lists them, since a union
    // matches columns by position and not by name.
    const std::string total = "Sum(b.price),Sum(b.Total),Sum(b.ReceiptMoney),sum(b.PayMoney),'' as Direction,";
    // Constants place the totals in the common order. The year's total carries month 13 and so
    // follows December, and the grand total carries year 9999 and month 99 and comes last. Within
    // a month iindex decides: 1 for the lines, 2 for the month's total, which therefore stands
    // below them. The union matches its members by position, so a column added to one has to be
    // added to the other three at the same place.
    const std::string sql =
        "select b.machid,b.AID,a.JSYear,a.JSMonth,a.JSDate,a.CredenceType,a.CredenceNO,a.CGComID,a.CGComname,b.CostName,b.Quote,b.JSType, "
        "b.price,b.Total,b.ReceiptMoney,b.PayMoney,b.Direction,1 as iindex from Fina001 a, Fina0011 b " +
        w +
        " union select '' as machid,0 as AID,a.JSYear,a.JSMonth,null as JSDate,'' as CredenceType,'' as "
        "CredenceNO,str(a.jsYear)+'年'+str(a.jsMonth)+'月' "
        "as CGComID,str(a.jsYear)+'年'+str(a.jsMonth)+'月' as CGComname,'' as CostName,'月  结' as Quote,'' as JSType," +
        total + "2 as iindex  from fina001 a,Fina0011 b" + w + " Group By a.JSYear,a.JSMonth " +
        " union select '' as machid,0 as AID,a.JSYear,13 as JSMonth,null as JSDate,'' as CredenceType,'' as CredenceNO,str(a.jsYear)+'年' "
        "as CGComID,"
        "str(a.jsYear)+'年' as CGComname,'' as CostName,'年  结' as Quote,'' as JSType," +
        total + "3 as iindex  from fina001 a,Fina0011 b" + w + " Group By a.JSYear " +
        " union select '' as machid,0 as AID,9999 as JSYear,99 as JSMonth,null as JSDate,'' as CredenceType,'' as CredenceNO, ' ' as "
        "CGComID, ' ' as "
        "CGComname,'' as CostName,'总  计' as Quote,'' as JSType," +
        total + "9 as iindex  from fina001 a, Fina0011 b" + w + " order by a.JSYear,a.JSMonth,iindex,a.JSDate";
    const ResultSet rs = openQuery(*db, sql);
    std::vector<std::string> got;
    // Each row is cut down to month, label, payment and a mark for the date, \"d\" when there is
    // one and \"-\" for null, so one comparison checks order, sums and null dates together.
    for (std::size_t r = 0; r < rs.rows.size(); ++r)
        got.push_back(valueText(rs.at(r, "JSMonth")) + "|" + valueText(rs.at(r, "Quote")) + "|" + valueText(rs.at(r, "PayMoney")) + "|" +
                      (isNull(rs.at(r, "JSDate")) ? "-" : "d"));
    // The sums can be followed by hand: November is 100000 + 2000 = 102000, December is 0 - 2000 +
    // 500 + 800 = -700, and the year and the grand total are both 102000 - 700 = 101300.
    EXPECT_EQ(got, (std::vector<std::string>{"11|支付钢材款|100000|d", "11|支付辅材款|2000|d", "11|月  结|102000|-", "12|收工程进度款|0|d",
                                             "12|支付辅材款|-2000|d", "12|交投标保证金|500|d", "12|计提工资|800|d", "12|月  结|-700|-",
                                             "13|年  结|101300|-", "99|总  计|101300|-"}));
    // Row 2 is November's total. The year is searched for inside the label, because the month
    // follows it in the same text.
    EXPECT_EQ(valueText(rs.at(2, "CGComID")).find("2026年") != std::string::npos, true);
}
