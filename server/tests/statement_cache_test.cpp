// A single SELECT asked for again on a connection runs the statement compiled the first time, but
// never one compiled for another caller or kind of access, nor one compiled before the schema or
// the guard policy changed.

#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

using namespace veltrane::server;

namespace {

const Caller kPlain{"zhangsan", 77, 5, false, {}};
const Caller kAdmin{"Admin", 99, 99, true, {}};

// The statements compiled on the connection now.
std::set<sqlite3_stmt*> compiled(Database& db) {
    std::set<sqlite3_stmt*> out;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s)) out.insert(s);
    return out;
}

std::string firstCell(Database& db, const std::string& sql) { return valueText(openQuery(db, sql).rows.at(0).at(0)); }

TEST(StatementCache, ARepeatedSelectRunsTheStatementCompiledFirstUntilTheSchemaChanges) {
    auto db = openDemoDatabase();
    db->execScript("CREATE TABLE CacheProbe (a INTEGER, b INTEGER); INSERT INTO CacheProbe VALUES (1, 2);");
    db->invalidateSchema();
    const std::string sum = "select a + b from CacheProbe";
    EXPECT_EQ(firstCell(*db, sum), "3");
    const std::set<sqlite3_stmt*> first = compiled(*db);
    const std::size_t held = db->cachedStatements();
    EXPECT_EQ(firstCell(*db, sum), "3");
    EXPECT_EQ(compiled(*db), first);  // nothing compiled again
    EXPECT_EQ(db->cachedStatements(), held);
    // As texts, "+" joins them: the translation follows the schema, and so does the cache.
    db->execScript(
        "DROP TABLE CacheProbe; CREATE TABLE CacheProbe (a VARCHAR(10), b VARCHAR(10)); INSERT INTO CacheProbe VALUES ('1', '2');");
    db->invalidateSchema();
    EXPECT_EQ(firstCell(*db, sum), "12");
    EXPECT_EQ(db->cachedStatements(), 1u);
}

TEST(StatementCache, AStatementCompiledForOneCallerOrAccessNeverServesAnother) {
    auto db = openDemoDatabase();
    const std::string secret = "select sPassword from sys001 where UserID = 'Admin'";
    const std::string pragma = "select count(*) from pragma_table_info('sys001')";
    // The server's own read sees the stored password and the table-valued pragma.
    EXPECT_EQ(firstCell(*db, secret).rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(firstCell(*db, pragma), firstCell(*db, pragma));
    {
        const CallScope scope(kAdmin, CallAccess::Read);
        const ResultSet rs = openQuery(*db, secret);
        EXPECT_TRUE(isNull(rs.rows.at(0).at(0)));
        EXPECT_EQ(rs.columns.at(0).width, 250);
        EXPECT_EQ(hiddenReads().size(), 3u);  // sPassword, Secret and Secret2, read through the company view
        EXPECT_THROW(openQuery(*db, pragma), SqlError);
        // Asked again: still hidden and still refused (a hidden read is compiled anew every time).
        EXPECT_TRUE(isNull(openQuery(*db, secret).rows.at(0).at(0)));
        EXPECT_THROW(openQuery(*db, pragma), SqlError);
    }
    EXPECT_EQ(firstCell(*db, secret).rfind("pbkdf2-sha256$", 0), 0u);
    // Each caller gets a statement of its own.
    const std::string projects = "select count(*) from base002";
    const std::size_t before = db->cachedStatements();
    for (const Caller& c : {kPlain, kAdmin, kPlain}) {
        const CallScope scope(c, CallAccess::Read);
        openQuery(*db, projects);
    }
    EXPECT_EQ(db->cachedStatements(), before + 2);
}

TEST(StatementCache, ANewGuardPolicyIsJudgedOnTheNextCall) {
    auto db = openDemoDatabase();
    const std::string names = "select ProjName from base002";
    auto named = [&] {
        std::size_t n = 0;
        for (const auto& row : openQuery(*db, names).rows) n += isNull(row.at(0)) ? 0 : 1;
        return n;
    };
    {
        const CallScope scope(kPlain, CallAccess::Read);
        // the projects of the companies he may see
        const auto projects = static_cast<std::size_t>(
            valueInteger(openQuery(*db, "select count(ProjName) from base002").rows.at(0).at(0)));
        ASSERT_NE(projects, 0u);
        EXPECT_EQ(named(), projects);
        EXPECT_EQ(named(), projects);
    }
    db->execScript("INSERT INTO SvrGuardPolicy (TableName, ColumnName, Rule) VALUES ('base002', 'ProjName', 'hidden');");
    loadGuardPolicy(*db);
    EXPECT_EQ(db->cachedStatements(), 0u);
    const CallScope scope(kPlain, CallAccess::Read);
    EXPECT_EQ(named(), 0u);
}

TEST(StatementCache, HoldsTheSixtyFourTextsUsedLast) {
    auto db = openDemoDatabase();
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(firstCell(*db, "select " + std::to_string(i)), std::to_string(i));
    EXPECT_EQ(db->cachedStatements(), 64u);
    const std::set<sqlite3_stmt*> held = compiled(*db);
    EXPECT_EQ(firstCell(*db, "select 100"), "100");  // among the last ones: run as it was compiled
    EXPECT_EQ(compiled(*db), held);
    EXPECT_EQ(firstCell(*db, "select 1"), "1");  // long gone: compiled again, and the oldest goes
    EXPECT_EQ(db->cachedStatements(), 64u);
    EXPECT_NE(compiled(*db), held);
}

}  // namespace
