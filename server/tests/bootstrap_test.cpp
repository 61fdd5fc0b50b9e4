// The database bootstrap: a fresh data folder gets the schema and the demo data once.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/query.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <fstream>
#include <regex>
#include <set>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace veltrane::server;

namespace {

std::int64_t count(Database& db, const std::string& sql) { return std::get<std::int64_t>(lookupValue(db, sql)); }

}  // namespace

TEST(Bootstrap, CreatesAndFillsOnceAndKeepsItAfterwards) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    BootstrapOptions opt;
    opt.dataDir = std::filesystem::path(tmp.path().toStdString()) / "data";

    BootstrapResult first = bootstrapDatabase(opt);
    EXPECT_TRUE(first.created);
    ASSERT_TRUE(std::filesystem::exists(first.file));
    EXPECT_FALSE(std::filesystem::exists(first.file.string() + ".new"));
    {
        Database db(first.file.string());
        // The demo password is kept in the slow salted form of the digest the login compares.
        const std::string stored = valueText(lookupValue(db, "select sPassword from sys001 where UserID = 'admin'"));
        EXPECT_TRUE(isStoredPassword(stored)) << stored;
        EXPECT_TRUE(verifyPassword(stored, "7fef6171469e80d32c0559f88b377245"));
        EXPECT_FALSE(verifyPassword(stored, "7fef6171469e80d32c0559f88b377246"));
        EXPECT_EQ(count(db, "select count(*) from base002"), 8);
        // Change the data as a user would.
        executeSql(db, "delete from base002 where ProjID = '01002G'");
        executeSql(db, "update sys001 set UserName = '管理员' where UserID = 'Admin'");
    }
    BootstrapResult second = bootstrapDatabase(opt);
    EXPECT_FALSE(second.created);
    {
        Database db(second.file.string());
        EXPECT_EQ(count(db, "select count(*) from base002"), 7);  // not refilled
        EXPECT_EQ(valueText(lookupValue(db, "select UserName from sys001 where UserID = 'Admin'")), "管理员");
    }
    opt.fresh = true;
    BootstrapResult third = bootstrapDatabase(opt);
    EXPECT_TRUE(third.created);
    Database db(third.file.string());
    EXPECT_EQ(count(db, "select count(*) from base002"), 8);
}

TEST(Bootstrap, UnfinishedFileIsRebuilt) {
    QTemporaryDir tmp;
    BootstrapOptions opt;
    opt.dataDir = tmp.path().toStdString();
    {
        Database half((opt.dataDir / opt.fileName).string());
        half.execScript("CREATE TABLE leftover (a INTEGER)");  // user_version still 0
    }
    EXPECT_TRUE(bootstrapDatabase(opt).created);
    Database db((opt.dataDir / opt.fileName).string());
    EXPECT_FALSE(db.hasTable("leftover"));
    EXPECT_TRUE(db.hasTable("sys001"));
}

TEST(Bootstrap, ScriptFoldersReplaceTheBuiltInSet) {
    QTemporaryDir tmp;
    std::filesystem::path root = tmp.path().toStdString();
    std::filesystem::create_directories(root / "schema");
    std::filesystem::create_directories(root / "demo");
    std::ofstream(root / "schema" / "020_b.sql") << "CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id));";
    std::ofstream(root / "schema" / "010_a.sql") << "CREATE TABLE a (id INTEGER PRIMARY KEY, AID INTEGER IDENTITY);";
    std::ofstream(root / "demo" / "010.sql") << "INSERT INTO a (id) VALUES (5); INSERT INTO a (id) VALUES (6);";
    std::ofstream(root / "demo" / "notes.txt") << "not a script";
    BootstrapOptions opt;
    opt.dataDir = root / "data";
    opt.schemaDir = root / "schema";
    opt.demoDir = root / "demo";
    auto r = bootstrapDatabase(opt);
    Database db(r.file.string());
    EXPECT_EQ(count(db, "select count(*) from a"), 2);
    EXPECT_EQ(count(db, "select max(AID) from a"), 2);  // the identity trigger numbered the rows
    EXPECT_TRUE(db.hasTable("b"));

    // A failing script leaves the database as it was, and no side file.
    std::ofstream(root / "demo" / "020.sql") << "INSERT INTO nosuch VALUES (1);";
    opt.fresh = true;
    try {
        bootstrapDatabase(opt);
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("020.sql"), std::string::npos) << e.what();
    }
    EXPECT_EQ(count(db, "select count(*) from a"), 2);
    EXPECT_FALSE(std::filesystem::exists(r.file.string() + ".new"));
}

TEST(Bootstrap, SchemaFollowsItsConventions) {
    // Every table has a primary key; every text column compares without letter case.
    auto db = openDemoDatabase();
    ResultSet tables = openQuery(*db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%'");
    // exactly the tables the schema scripts create: none lost, none made elsewhere
    std::set<std::string> created, present;
    const std::regex createTable(R"(create\s+table\s+(?:if\s+not\s+exists\s+)?\[?(\w+))", std::regex::icase);
    for (const SqlScript& script : builtinSchemaScripts())
        for (std::sregex_iterator m(script.text.begin(), script.text.end(), createTable), end; m != end; ++m)
            created.insert(QString::fromStdString((*m)[1].str()).toLower().toStdString());
    for (const auto& row : tables.rows) present.insert(QString::fromStdString(valueText(row[0])).toLower().toStdString());
    EXPECT_EQ(present, created);
    for (const auto& row : tables.rows) {
        std::string name = valueText(row[0]);
        const TableDef* t = db->table(name);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->primaryKey.empty()) << name;
        for (const ColumnDef& c : t->columns) {
            if (c.type.kind != FieldKind::Text && c.type.kind != FieldKind::Memo) continue;
            const char* collation = nullptr;
            ASSERT_EQ(sqlite3_table_column_metadata(db->handle(), nullptr, name.c_str(), c.name.c_str(), nullptr, &collation, nullptr,
                                                    nullptr, nullptr),
                      SQLITE_OK);
            EXPECT_STREQ(collation, "NOCASE") << name << "." << c.name;
        }
    }
}

TEST(DemoDatabase, EachOpenIsAFreshCopyDatedByItsOwnClock) {
    // The process keeps the demo database it built last and copies it; a copy must be as new as a
    // build from the scripts and dated by the clock of its own opening.
    const QDateTime march(QDate(2024, 3, 5), QTime(10, 0));
    const QDateTime july(QDate(2025, 7, 20), QTime(9, 30));
    const std::string dated = "select JSYear * 100 + JSMonth from FinaChg where MachID = '{35F1A0C0-0000-4000-8000-000000000003}'";
    auto first = openDemoDatabase([&] { return march; });
    const std::int64_t records = count(*first, "select count(*) from FinaChg");
    EXPECT_EQ(records, 3);
    EXPECT_EQ(count(*first, dated), 202403);
    first->execScript("delete from FinaChg");

    auto second = openDemoDatabase([&] { return march; });  // a copy: the first one's delete is not in it
    EXPECT_EQ(count(*second, "select count(*) from FinaChg"), records);
    EXPECT_EQ(count(*second, dated), 202403);
    EXPECT_EQ(count(*first, "select count(*) from FinaChg"), 0);

    auto other = openDemoDatabase([&] { return july; });  // another day: built again, dated by its clock
    EXPECT_EQ(count(*other, dated), 202507);
    EXPECT_EQ(count(*other, "select count(*) from FinaChg"), records);
    auto back = openDemoDatabase([&] { return march; });
    EXPECT_EQ(count(*back, dated), 202403);

    // a copy carries the triggers that number identity columns, as a build does
    EXPECT_EQ(count(*second, "select count(*) from sqlite_master where type = 'trigger' and name like '%_identity'"),
              count(*back, "select count(*) from sqlite_master where type = 'trigger' and name like '%_identity'"));
}
