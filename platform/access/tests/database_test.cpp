// The read-only database reader: the format told by the first bytes, a real Jet 4 file, and
// exchange files written with SQLite at test time.
#include "veltrane/access/database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace veltrane::access;

namespace {

// The fixture macro must expand to a string literal, because it is joined to the file name at
// compile time.
const QString kDemos = QStringLiteral(VELTRANE_FIXTURES_DIR "/dbdemos.mdb");

// ASSERT_EQ needs a function returning void and leaves only that function, so after a failed
// script the caller still runs on to close the handle.
void exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }

// The file lives in the caller's temporary directory, so dir must outlive every use of the
// returned path. The name is fixed: a second call with the same dir would run its script on the
// same file.
QString makeSqlite(const QTemporaryDir& dir, const char* script) {
    const QString path = dir.filePath(QStringLiteral("x.db"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, script);
    sqlite3_close(db);
    return path;
}

}  // namespace

TEST(AccessFormat, ToldByFirstBytes) {
    struct Case {
        // Heads that hold NUL bytes are built with an explicit length, or they would end at the
        // first NUL. The two Standard Jet DB heads differ only in byte 20 (4 + 15 + 1 bytes before
        // it): 0 gives Jet3, 1 gives Jet4.
        QByteArray head;
        std::optional<Format> format;
    } cases[] = {
        {QByteArray("SQLite format 3\0rest", 20), Format::SQLite},
        {QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x00", 21), Format::Jet3},
        {QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21), Format::Jet4},
        {QByteArray("\x00\x01\x00\x00Standard ACE DB\x00\x02", 21), Format::Jet4},
        {QByteArray("PK\x03\x04", 4), std::nullopt},
        {QByteArray("SQLite format 2"), std::nullopt},
        {QByteArray(), std::nullopt},
    };
    // Printed as hex because a NUL in the head would cut the message short.
    for (const Case& c : cases) EXPECT_EQ(FormatOf(c.head), c.format) << c.head.toHex().constData();
}

TEST(AccessJet, ListsTablesAndReadsTypedRows) {
    Database db = Database::open(kDemos);
    EXPECT_EQ(db.format(), Format::Jet4);
    const QStringList tables = db.tableNames();
    EXPECT_TRUE(tables.contains(QStringLiteral("country"), Qt::CaseInsensitive)) << tables.join(QLatin1Char(',')).toStdString();
    for (const QString& t : tables) EXPECT_FALSE(t.startsWith(QStringLiteral("MSys"))) << t.toStdString();
    const Table country = db.read(QStringLiteral("COUNTRY"));  // any letter case
    ASSERT_EQ(country.rowCount(), 18);
    EXPECT_EQ(country.text(0, QStringLiteral("name")), QStringLiteral("Argentina"));
    EXPECT_EQ(country.text(0, QStringLiteral("CAPITAL")), QStringLiteral("Buenos Aires"));
    const QVariant area = country.value(0, QStringLiteral("area"));
    EXPECT_TRUE(area.typeId() == QMetaType::Double || area.typeId() == QMetaType::LongLong) << area.typeName();
    EXPECT_EQ(area.toDouble(), 2777815);
    // For a table that is not there, read throws while hasTable just answers false.
    EXPECT_THROW(db.read(QStringLiteral("jjb")), AccessError);
    EXPECT_FALSE(db.hasTable(QStringLiteral("gcb")));
}

TEST(AccessJet, ReadsFromMemoryAlike) {
    QFile f(kDemos);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Database db = Database::fromData(f.readAll(), QStringLiteral("dbdemos"));
    EXPECT_EQ(db.read(QStringLiteral("country")).rowCount(), 18);
}

TEST(AccessSqlite, ReadsEveryRowTypedAndSorted) {
    QTemporaryDir dir;
    // XH runs against insertion order: i = 1 gets XH 95000, and i = 95000 gets XH 1, '名称95000' and
    // 95000 * 0.5 = 47500. Row 0 can therefore match the checks below only after a real sort.
    const QString path = makeSqlite(dir,
                                    "create table JJB(XH int primary key, Mc varchar(20), zhdj decimal(18,5), gcl varchar(10));"
                                    "with recursive n(i) as (select 1 union all select i+1 from n where i<95000) "
                                    "insert into JJB select 95001-i, '名称'||i, i*0.5, null from n;");
    Database db = Database::open(path);
    EXPECT_EQ(db.format(), Format::SQLite);
    // The lookup ignores letter case but returns the name as the file spells it.
    EXPECT_EQ(db.findTable(QStringLiteral("jjb")), QStringLiteral("JJB"));
    Table t = db.read(QStringLiteral("jjb"));
    ASSERT_EQ(t.rowCount(), 95000);  // no cap
    t.sortBy(QStringLiteral("xh"));
    EXPECT_EQ(t.value(0, QStringLiteral("xh")).toLongLong(), 1);
    EXPECT_EQ(t.value(0, QStringLiteral("xh")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(t.text(0, QStringLiteral("mc")), QStringLiteral("名称95000"));
    EXPECT_DOUBLE_EQ(t.value(0, QStringLiteral("ZHDJ")).toDouble(), 47500);
    EXPECT_TRUE(t.value(0, QStringLiteral("gcl")).isNull());
    // An unknown field reads as null, just like a stored null; an unknown table throws.
    EXPECT_TRUE(t.value(0, QStringLiteral("nope")).isNull());
    // the file is only read
    EXPECT_THROW(db.read(QStringLiteral("gfb")), AccessError);
}

TEST(AccessErrors, UnknownOrMissingFiles) {
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("a.mdb")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database at all");
    // Closing flushes the text to disk before the file is opened again by path.
    text.close();
    EXPECT_THROW(Database::open(text.fileName()), AccessError);
    EXPECT_THROW(Database::open(dir.filePath(QStringLiteral("none.mdb"))), AccessError);
    // These bytes start with the full SQLite signature, so telling the format is not enough to
    // refuse them; the error has to come from reading the content.
    EXPECT_THROW(Database::fromData(QByteArray("SQLite format 3\0garbage", 24)), AccessError);
}
