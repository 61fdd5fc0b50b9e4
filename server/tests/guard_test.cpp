// The authorizer judges client statements by the names SQLite resolved, against the caller and the
// policy table; the server's own statements pass. Passwords are kept in the slow form; texts too
// deep and statements too slow are stopped with a clear message.

#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace veltrane::server;

namespace {

const Caller kPlain{"zhangsan", 77, 5, false, {}};
const Caller kUpdater{"updater", 88, 11, false, {}};
const Caller kAdmin{"Admin", 99, 99, true, {}};

struct GuardCase {
    const char* name;
    Caller caller;
    CallAccess access;
    const char* sql;
    bool allowed;
};

class GuardCases : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardCases, AllowedOrRefusedWithoutAChange) {
    static std::unique_ptr<Database> db = openDemoDatabase();
    const GuardCase& c = GetParam();
    const auto before = openQuery(*db, "select count(*), sum(UserLevel) from sys001").rows;
    Transaction tx(*db);  // every case leaves the database as it was
    const CallScope scope(c.caller, c.access);
    if (c.allowed) {
        EXPECT_NO_THROW(runSql(*db, c.sql, StatementLimit::Batch)) << c.sql;
    } else {
        try {
            runSql(*db, c.sql, StatementLimit::Batch);
            ADD_FAILURE() << "allowed: " << c.sql;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("denied"), std::string::npos) << e.what();
        }
        EXPECT_EQ(openQuery(*db, "select count(*), sum(UserLevel) from sys001").rows, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardCases,
    ::testing::Values(
        GuardCase{"plain_reads", kPlain, CallAccess::Read, "select * from base002", true},
        GuardCase{"plain_writes_data", kPlain, CallAccess::Write, "update Sys007 set sName = sName", true},
        GuardCase{"read_method_write", kPlain, CallAccess::Read, "update Sys007 set sName = sName", false},
        GuardCase{"read_method_write_admin", kAdmin, CallAccess::Read, "delete from Sys007", false},
        GuardCase{"users", kPlain, CallAccess::Write, "update sys001 set UserLevel = 99", false},
        GuardCase{"users_bracketed", kPlain, CallAccess::Write, "update [SYS001] set [UserLevel] = 99", false},
        GuardCase{"users_admin", kAdmin, CallAccess::Write, "update sys001 set UserLevel = UserLevel", true},
        GuardCase{"own_password", kPlain, CallAccess::Write,
                  "update sys001 set sPassword = 'e10adc3949ba59abbe56e057f20f883e', Tel = '1' where UserID = 'zhangsan'", true},
        GuardCase{"other_password", kPlain, CallAccess::Write, "update sys001 set sPassword = '' where UserID = 'Admin'", false},
        GuardCase{"rights", kPlain, CallAccess::Write, "delete from sys004", false},
        GuardCase{"groups_packet", kPlain, CallAccess::Packet, "delete from Sys030", false},
        GuardCase{"update_table_plain", kPlain, CallAccess::Write, "update CurSoftInfo set SoftVer = 1", false},
        GuardCase{"update_table_level", kUpdater, CallAccess::Write, "update CurSoftInfo set SoftVer = SoftVer", true},
        GuardCase{"parameters_plain", kPlain, CallAccess::Write, "update Sys090 set sVale = sVale", false},
        GuardCase{"parameters_level", Caller{"u", 77, 9, false, {}}, CallAccess::Write, "update Sys090 set sVale = sVale", true},
        GuardCase{"policy_admin", kAdmin, CallAccess::Write, "delete from SvrGuardPolicy", false},
        GuardCase{"batch_all_or_none", kPlain, CallAccess::Write, "update Sys007 set sName = 'x'\nupdate sys001 set UserLevel = 99", false},
        GuardCase{"pragma_table", kAdmin, CallAccess::Read, "select * from pragma_table_info('sys001')", false},
        GuardCase{"internal_table", kAdmin, CallAccess::Read, "select * from sqlite_temp_master", false},
        GuardCase{"trusted", Caller{}, CallAccess::Trusted, "update sys001 set UserLevel = UserLevel", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Guard, FunctionsOutsideTheAllowedSetAreRefusedHoweverWritten) {
    auto db = openDemoDatabase();
    const CallScope scope(kAdmin, CallAccess::Read);
    // The dialect refuses what it does not know; the authorizer refuses what reaches SQLite anyway.
    for (const char* sql : {"select load_extension('x')", "select [load_extension]('x')", "select \"randomblob\"(8)"})
        EXPECT_THROW(openQuery(*db, sql), std::exception) << sql;
    for (const char* sql : {"SELECT randomblob(8)", "SELECT \"sqlite_version\"()", "SELECT [load_extension]('x')"})
        EXPECT_THROW(Statement(db->handle(), sql), SqlError) << sql;
    EXPECT_NO_THROW(Statement(db->handle(), "SELECT upper(substr('abc', 1, 2)), vt_len('x'), vt_getpy('x')"));
    EXPECT_THROW(Statement(db->handle(), "SELECT vt_password_store('x')"), SqlError);  // the triggers' own
}

// The users, groups and rights tables: a client statement reads them through the company views
// only, however it spells the stored table (SQLite takes a text for a table name), which the
// authorizer judges past the dialect; an UPDATE or DELETE still reads the table it writes.
TEST(Guard, TheUsersGroupsAndRightsTablesAreReadThroughTheViewsOnlyHoweverNamed) {
    auto db = openDemoDatabase();
    runSql(*db,
           "insert into sys001 (ComID, UserID, UserName, UserLevel, AutoID) values ('02', 'sc01', 'x', 77, '53433031')\n"
           "insert into Sys030 (ComID, UserID, RoleID) values ('02', '53433031', '001')",
           StatementLimit::Batch);
    const CallScope scope(kPlain, CallAccess::Write);
    auto count = [&](const char* sql) {
        Statement st(db->handle(), sql);
        EXPECT_TRUE(st.step()) << sql;
        return valueInteger(st.column(0));
    };
    for (const char* table : {"sys001", "sys002", "sys003", "sys004", "sys020", "Sys030"}) {
        for (const std::string& sql :
             {"SELECT count(*) FROM '" + std::string(table) + "'", "SELECT count(*) FROM main.'" + std::string(table) + "' a",
              "SELECT count(*) FROM \"" + std::string(table) + "\"", "SELECT count(*) FROM [" + upperAscii(table) + "]",
              "SELECT count(*) FROM (SELECT * FROM '" + std::string(table) + "') x",
              "SELECT (SELECT count(*) FROM '" + std::string(table) + "')",
              "SELECT count(*) FROM Sys007 WHERE sName IN (SELECT 'x' FROM '" + std::string(table) + "')",
              "INSERT INTO Sys007 (sName) SELECT 'x' FROM '" + std::string(table) + "'"}) {
            try {
                Statement st(db->handle(), sql);
                ADD_FAILURE() << "allowed: " << sql;
            } catch (const SqlError& e) {
                EXPECT_EQ(std::string(e.what()), "您没有这项操作的权限！(Access denied: the table '" + lowerAscii(table) +
                                                     "' is read through the caller's view of it only.)")
                    << sql;
            }
        }
        // The view holds the rows of the companies he may see (none of company 02 here).
        EXPECT_EQ(count(("SELECT count(*) FROM vt_" + std::string(table) + " WHERE " +
                         (std::string(table) == "sys002" || std::string(table) == "sys003" ? "comID" : "ComID") + " = '02'")
                            .c_str()),
                  0)
            << table;
    }
    EXPECT_EQ(count("SELECT count(*) FROM vt_sys001"), 3);
    EXPECT_EQ(valueInteger(openQuery(*db, "select count(*) from sys001").rows[0][0]), 3);
    // The own record's update reads the table it writes.
    EXPECT_NO_THROW(Statement(db->handle(), "UPDATE sys001 SET Tel = Tel WHERE UserID = 'zhangsan'"));
    // ... but the table read is the one written: a read of another stays refused.
    EXPECT_THROW(Statement(db->handle(), "UPDATE sys001 SET Tel = (SELECT max(UserID) FROM 'Sys030') WHERE UserID = 'zhangsan'"), SqlError);
}

TEST(Guard, TheStoredPasswordReadsAsNullButKeepsItsColumnDescription) {
    auto db = openDemoDatabase();
    const std::string stored = valueText(openQuery(*db, "select sPassword from sys001 where UserID = 'Admin'").rows[0][0]);
    EXPECT_TRUE(verifyPassword(stored, clientPasswordDigest("ADMIN888")));  // the server's own read
    const CallScope scope(kAdmin, CallAccess::Read);
    const ResultSet rs = openQuery(*db, "select * from sys001 where sPassword is null or sPassword is not null");
    ASSERT_EQ(rs.rows.size(), 3u);  // the demo users
    std::size_t col = 0;
    while (col < rs.columns.size() && rs.columns[col].name != "sPassword") ++col;
    ASSERT_EQ(col, 5u);  // after Aid, ComID, RoleID, UserID, UserName
    for (const auto& row : rs.rows) EXPECT_TRUE(isNull(row[col]));
    EXPECT_EQ(rs.columns[col].width, 250);
    EXPECT_EQ(rs.columns[col].table, "sys001");
}

TEST(Guard, PasswordsAreStoredSaltedAndSlow) {
    const std::string digest = clientPasswordDigest("123456");
    EXPECT_EQ(digest, "e10adc3949ba59abbe56e057f20f883e");
    const std::string a = storePassword(digest), b = storePassword(digest);
    EXPECT_TRUE(isStoredPassword(a));
    EXPECT_NE(a, b);  // a new salt every time
    EXPECT_TRUE(verifyPassword(a, digest));
    EXPECT_TRUE(verifyPassword(storePassword("E10ADC3949BA59ABBE56E057F20F883E"), digest));  // a digest in upper case
    EXPECT_FALSE(verifyPassword(a, clientPasswordDigest("654321")));
    EXPECT_EQ(storePassword(""), "");
    EXPECT_EQ(storePassword(a), a);
    EXPECT_FALSE(verifyPassword("", clientPasswordDigest("")));
    EXPECT_FALSE(verifyPassword("pbkdf2-sha256$x$$", digest));
    EXPECT_TRUE(verifyPassword(digest, digest));  // a digest kept in clear by an older data folder
}

TEST(Guard, TextsNestedTooDeeplyAreRefusedBeforeTranslation) {
    auto nested = [](int n) { return "select " + std::string(n, '(') + "1" + std::string(n, ')'); };
    EXPECT_NO_THROW(translateBatch(nested(dialectNestingLimit() - 5)));
    try {
        translateBatch(nested(100000));
        FAIL() << "translated";
    } catch (const DialectError& e) {
        EXPECT_NE(std::string(e.what()).find("deeper than"), std::string::npos) << e.what();
    }
    std::string cases = "select ";
    for (int i = 0; i < 50000; ++i) cases += "case when 1=1 then ";
    EXPECT_THROW(translateBatch(cases + "1"), DialectError);
    std::string product = "select 1";
    for (int i = 0; i < 100000; ++i) product += "*1";
    EXPECT_NO_THROW(translateBatch(product));  // long, but flat: no recursion
}

TEST(Guard, AStatementBeyondSQLitesHeapLimitFailsAndTheConnectionGoesOn) {
    const GuardLimits saved = guardLimits();
    auto db = openDemoDatabase();
    GuardLimits tight = saved;
    // 24 MiB above what the process's connections hold already (their schemas, caches)
    tight.heapBytes = sqlite3_memory_used() + (std::int64_t(24) << 20);
    setGuardLimits(tight);
    db->execScript(
        "CREATE TEMP TABLE Words (w TEXT); "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO Words SELECT printf('%030d', i) FROM n;");
    try {
        // 2.56 million rows of 120 bytes: far beyond 24 MiB (the aggregate reports it at its end).
        Statement st(db->handle(), "SELECT length(group_concat(a.w || b.w || c.w || d.w)) FROM Words a, Words b, Words c, Words d");
        st.step();
        ADD_FAILURE() << "no heap limit";
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("memory"), std::string::npos) << e.what();
    }
    setGuardLimits(saved);
    EXPECT_EQ(valueInteger(openQuery(*db, "select count(*) from sys001").rows[0][0]), 3);  // the demo users
}

TEST(Guard, AClientStatementStopsAtItsTimeBudget) {
    const GuardLimits saved = guardLimits();
    GuardLimits quick = saved;
    quick.statementMs = 200;
    setGuardLimits(quick);
    auto db = openDemoDatabase();
    const char* slow = "select count(*) from Sys005 a, Sys005 b, Sys005 c, Sys005 d, Sys005 e, Sys005 f, Sys005 g, Sys005 h, Sys005 i";
    {
        const CallScope scope(kAdmin, CallAccess::Read);
        const auto start = std::chrono::steady_clock::now();
        try {
            openQuery(*db, slow);
            ADD_FAILURE() << "no budget";
        } catch (const SqlError& e) {
            EXPECT_NE(std::string(e.what()).find("time budget of 200 ms"), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    setGuardLimits(saved);
}

}  // namespace
