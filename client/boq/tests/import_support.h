/*
 * Turns rows written in a test into a SQLite exchange file and reads dataset columns back as texts
 * for comparison. A row maps column names to values, so a test names only the columns it needs and
 * the rest stay NULL. The writer builds the tables first and then inserts the jjb and gfb rows
 * through one shared insert step. Failures are reported as test failures, not return values, so a
 * caller does not learn of them directly.
 */
#pragma once
// Helpers of the import tests: small exchange files written with SQLite as the valuation reader
// writes them, a cost-account script, and the texts of a dataset's column.
#include "boq_support.h"
#include "veltrane/boq/imports.h"

#include <QDir>
#include <QFile>
#include <QVariant>

#include <sqlite3.h>

#include <map>

namespace veltrane::boq::test {

using Row = std::map<QString, QVariant>;

inline void WriteExchangeFile(const QString& path, const std::vector<Row>& jjb, const std::vector<Row>& gfb, bool withGfb = true) {
    // A file left from an earlier call already has these tables, and creating them again would
    // fail.
    QFile::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // A failed ASSERT returns from this lambda only; the failure is recorded and the writer goes
    // on.
    auto exec = [&](const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); };
    // The varchar columns keep text as given, so a gcl of "12x" or "[0.25]" reaches the import
    // unchanged.
    exec(
        "create table jjb(xh int PRIMARY KEY,dwgc varchar(250),qdbh varchar(50),debh varchar(50),clbh varchar(50),mc varchar(250),"
        "dw varchar(10),gcl varchar(100),zhdj decimal(18,5), dergdj decimal(18,5),derghj decimal(18,5), zhhj decimal(18,5),rgj "
        "decimal(18,5),clj decimal(18,5),jxj decimal(18,5),zhfdj decimal(18,5),rgf decimal(18,5),clf decimal(18,5),jxf "
        "decimal(18,5),zhf decimal(18,5),ggxh varchar(250),fl varchar(100),xz varchar(10),cllb varchar(50),dejj decimal(18,5),dehj "
        "decimal(18,5),decldj decimal(18,5),declhj decimal(18,5),dejxdj decimal(18,5),dejxhj decimal(18,5))");
    if (withGfb)
        exec(
            "create table gfb(xh int PRIMARY KEY, dwgc varchar(250),fybh varchar(50),mc varchar(250),fl decimal(18,4),je "
            "decimal(18,4),tag varchar(2),jsgs varchar(250))");
    auto insert = [&](const char* table, const Row& r) {
        QStringList cols, marks;
        for (const auto& [k, v] : r) {
            cols << k;
            marks << QStringLiteral("?");
        }
        // Column names go into the statement and values are bound: a row of xh and xz gives
        // "insert into jjb(xh,xz) values(?,?)".
        const QByteArray sql =
            QStringLiteral("insert into %1(%2) values(%3)").arg(QString::fromLatin1(table), cols.join(','), marks.join(',')).toUtf8();
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // SQLite counts parameters from 1, and the map is walked in the same order as for the
        // column list.
        int i = 1;
        for (const auto& [k, v] : r) {
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) sqlite3_bind_int64(st, i, v.toLongLong());
            else if (v.typeId() == QMetaType::Double) sqlite3_bind_double(st, i, v.toDouble());
            else {
                const QByteArray u = v.toString().toUtf8();
                // SQLite must take its own copy, because the byte array is gone before the
                // statement runs.
                sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
            }
            ++i;
        }
        // A repeated xh breaks the primary key and fails here.
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
        // An open statement would keep the database from closing.
        sqlite3_finalize(st);
    };
    for (const Row& r : jjb) insert("jjb", r);
    if (withGfb)
        for (const Row& r : gfb) insert("gfb", r);
    sqlite3_close(db);
}

// The tests are the later the stronger: a name with both words gives 016, one with neither an
// empty account.
inline const char* kCostScript = R"(
program CostIDs;
function GetCostID(s: string): string;
begin
  Result := '';
  if Pos('安全', s) > 0 then Result := '015';
  if Pos('税金', s) > 0 then Result := '016';
end;
begin
end.
)";

// The texts of a field over every row of the dataset.
inline QStringList Column(dataset::ClientDataSet& ds, const char* field) { return ColumnTexts(ds, QString::fromLatin1(field)); }

// The rows whose field holds the text (row numbers from 0).
inline std::vector<int> RowsWith(dataset::ClientDataSet& ds, const char* field, const QString& text) {
    std::vector<int> out;
    const QStringList all = Column(ds, field);
    for (int i = 0; i < all.size(); ++i)
        if (all[i] == text) out.push_back(i);
    return out;
}

}  // namespace veltrane::boq::test
