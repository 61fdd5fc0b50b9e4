// Result sets become data packets a client dataset opens; its change packets come back and are
// written by key, with refused rows reported in the result packet.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/deflateahead.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace veltrane;
using namespace veltrane::server;
namespace ds = veltrane::dataset;

namespace {

class Packets : public ::testing::Test {
protected:
    void SetUp() override { db = openDemoDatabase(); }

    // Opens a client dataset on the packet of a query.
    void open(ds::ClientDataSet& cds, const std::string& sql) { cds.setData(buildDataPacket(*db, openQuery(*db, sql))); }

    ApplyOutcome apply(ds::ClientDataSet& cds, int maxErrors = -1) { return applyChangePacket(*db, cds.delta(), maxErrors); }

    std::unique_ptr<Database> db;
};

TEST_F(Packets, FieldTypesAndWidthsComeFromTheSchema) {
    const ds::DataPacket p = ds::DataPacket::read(
        buildDataPacket(*db, openQuery(*db,
                                       "select ProjID, ProjName, TotalMoney, BeginTime, IsSingleProj, IsLock, AID, "
                                       "地上层数 from base002 order by ProjID")));
    ASSERT_EQ(p.fields.size(), 8u);
    EXPECT_EQ(p.fields[0].kind(), ds::FieldKind::Text);
    EXPECT_EQ(p.fields[0].width(), 50);
    EXPECT_EQ(p.fields[1].width(), 255);
    EXPECT_EQ(p.fields[2].kind(), ds::FieldKind::Float);
    EXPECT_EQ(p.fields[3].kind(), ds::FieldKind::TimeStamp);
    EXPECT_EQ(p.fields[4].kind(), ds::FieldKind::Int);
    EXPECT_EQ(p.fields[4].size, 2);
    EXPECT_EQ(p.fields[5].kind(), ds::FieldKind::Bool);
    EXPECT_EQ(p.fields[6].subtype(), "Autoinc");
    EXPECT_EQ(p.fields[7].nameText(), QString::fromUtf8("地上层数"));
    EXPECT_EQ(p.property("TABLE_NAME")->toText(), "base002");
    EXPECT_EQ(p.primaryKey(), std::vector<int>{0});
    EXPECT_EQ(p.records.size(), 8u);
    EXPECT_EQ(p.records[0].values[1].toString(), QString::fromUtf8("示范大厦工程"));
    EXPECT_EQ(p.records[0].values[3].toDateTime(), QDateTime(QDate(2023, 3, 1), QTime(0, 0)));
}

TEST_F(Packets, EveryKindOfValueAndNullReadsBack) {
    db->execScript(R"(CREATE TABLE kinds (k INTEGER PRIMARY KEY, d DECIMAL(18,2), m MONEY, b BIT, t VARCHAR(4) COLLATE NOCASE,
        memo TEXT COLLATE NOCASE, bin BLOB, dt DATETIME, dd DATE, big BIGINT, s SMALLINT);
      INSERT INTO kinds VALUES (1, -1234.5, 12.25, 1, '中文', '备注 memo', x'00FF10', '2024-02-29 13:45:07', '2024-02-29', 9000000000, -7),
                               (2, 0.01, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
                               (3, 99999999.99, -0.5, NULL, 'abcd', '', x'', '1899-12-30', '0001-01-01', -1, 32767);)");
    const ds::DataPacket p = ds::DataPacket::read(buildDataPacket(*db, openQuery(*db, "select * from kinds order by k")));
    ASSERT_EQ(p.records.size(), 3u);
    const auto& r1 = p.records[0].values;
    EXPECT_EQ(r1[1].bytes(), ds::bcdFromString("-1234.50"));
    EXPECT_EQ(ds::bcdToString(r1[1].bytes()), "-1234.50");
    EXPECT_EQ(p.fields[2].subtype(), "Money");
    EXPECT_DOUBLE_EQ(r1[2].toFloat(), 12.25);
    EXPECT_TRUE(r1[3].toBool());
    EXPECT_EQ(r1[4].toString(), QString::fromUtf8("中文"));
    EXPECT_EQ(p.fields[4].width(), 4);  // two Chinese characters are four GBK bytes
    EXPECT_EQ(r1[5].bytes(), veltrane::os::toGbk(QString::fromUtf8("备注 memo")));
    EXPECT_EQ(r1[6].bytes(), QByteArray("\x00\xFF\x10", 3));
    EXPECT_EQ(r1[7].toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7)));
    EXPECT_EQ(r1[8].toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(r1[9].toInt(), 9000000000);
    EXPECT_EQ(p.fields[9].size, 8);
    EXPECT_EQ(r1[10].toInt(), -7);
    for (std::size_t f = 4; f < 11; ++f) EXPECT_TRUE(p.records[1].values[f].isNull()) << f;
    EXPECT_EQ(p.records[1].values[1].bytes(), ds::bcdFromString("0.01"));
    const auto& r3 = p.records[2].values;
    EXPECT_EQ(r3[1].bytes(), ds::bcdFromString("99999999.99"));
    EXPECT_TRUE(r3[3].isNull());
    EXPECT_EQ(r3[5].bytes(), QByteArray());
    EXPECT_FALSE(r3[6].isNull());
    EXPECT_EQ(r3[8].toDate(), QDate(1, 1, 1));
}

// Decimals of every digit count, with and without places, and dates of every kind of year travel as
// the packed decimal of their printed value and the day they name; the streamed packet holds the
// bytes of the result set's packet.
TEST_F(Packets, DecimalsOfEveryLengthAndDatesOfEveryYearReadBack) {
    db->execScript(
        R"(CREATE TABLE nums (k INTEGER PRIMARY KEY, d4 DECIMAL(18,4), d0 DECIMAL(18,0), t VARCHAR(40), dt DATETIME, dd DATE);)");
    struct Case {
        const char* d4;  // as stored
        const char* d4Text;
        const char* d0;
        const char* d0Text;
        const char* t;
        const char* day;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {"0", "0.0000", "0", "0", "M000001", "1970-01-01", QDate(1970, 1, 1), QTime(0, 0, 0)},
        {"0.0001", "0.0001", "1234567890123456", "1234567890123456", "01", "2000-02-29", QDate(2000, 2, 29), QTime(23, 59, 59)},
        {"-0.5", "-0.5000", "-2.5", "-3", "", "1900-03-01", QDate(1900, 3, 1), QTime(12, 0, 1)},
        {"12.125", "12.1250", "2.5", "3", "abcdefgh", "1600-12-31", QDate(1600, 12, 31), QTime(8, 30, 0)},
        {"123.4567", "123.4567", "10", "10", "abcdefghi", "0004-02-29", QDate(4, 2, 29), QTime(0, 0, 1)},
        {"-99999.9999", "-99999.9999", "123456789", "123456789", "螺纹钢 HRB400 Φ6mm", "0001-01-01", QDate(1, 1, 1), QTime(1, 2, 3)},
        {"1234567.8912", "1234567.8912", "-1234567890", "-1234567890", "abcdefgh螺", "9999-12-31", QDate(9999, 12, 31), QTime(23, 0, 0)},
        {"12345678901.2345", "12345678901.2345", "999999999999999", "999999999999999", "螺abcdefghijklmno", "2023-03-01", QDate(2023, 3, 1),
         QTime(6, 7, 8)},
        {"0.05", "0.0500", "0.4", "0", "1234567890123456x", "2024-01-31", QDate(2024, 1, 31), QTime(18, 19, 20)},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string day = c.day;
        const std::string stamp = day + " " + c.time.toString("hh:mm:ss").toStdString();
        db->execScript("INSERT INTO nums VALUES (" + std::to_string(++k) + ", " + c.d4 + ", " + c.d0 + ", '" + c.t + "', '" + stamp +
                       "', '" + day + "');");
    }
    const char* sql = "select d4, d0, t, dt, dd from nums order by k";
    const QByteArray packet = buildDataPacket(*db, openQuery(*db, sql));
    EXPECT_EQ(queryPacketStream(*db, sql).mid(8), packet);
    const ds::DataPacket p = ds::DataPacket::read(packet);
    ASSERT_EQ(p.records.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto& r = p.records[i].values;
        EXPECT_EQ(r[0].bytes(), ds::bcdFromString(QString::fromLatin1(c.d4Text))) << c.d4;
        EXPECT_EQ(ds::bcdToString(r[0].bytes()), QString::fromLatin1(c.d4Text)) << c.d4;
        EXPECT_EQ(r[1].bytes(), ds::bcdFromString(QString::fromLatin1(c.d0Text))) << c.d0;
        EXPECT_EQ(r[2].bytes(), veltrane::os::toGbk(QString::fromUtf8(c.t))) << c.t;
        EXPECT_EQ(r[3].toDateTime(), QDateTime(c.date, c.time)) << c.day;
        EXPECT_EQ(r[4].toDate(), c.date) << c.day;
    }
}

// A day the calendar lacks is no date: the query is refused, not written as another day.
TEST_F(Packets, ADayTheCalendarLacksIsRefused) {
    for (const char* day : {"2023-02-29", "1900-02-29", "2024-04-31", "2024-13-01"}) {
        db->execScript("DROP TABLE IF EXISTS days; CREATE TABLE days (k INTEGER PRIMARY KEY, dd DATE); INSERT INTO days VALUES (1, '" +
                       std::string(day) + "');");
        EXPECT_THROW(queryPacketStream(*db, "select dd from days"), SqlError) << day;
        EXPECT_THROW(buildDataPacket(*db, openQuery(*db, "select dd from days")), SqlError) << day;
    }
}

// Every day from 0001-01-01 to 9999-12-31 travels as the day Qt's calendar gives it, and every month and
// day number around the calendar's edges, in years of every leap kind, is taken or refused as Qt's
// calendar takes or refuses it.
TEST_F(Packets, EveryDayOfTheCalendarTravelsAsTheDayItNames) {
    // The days are written out by the calendar's rule itself, not by SQLite's date functions.
    db->execScript(R"(CREATE TABLE alldays (y INTEGER, m INTEGER, d INTEGER, dd DATE, PRIMARY KEY (y, m, d));
        WITH RECURSIVE ys(y) AS (SELECT 1 UNION ALL SELECT y + 1 FROM ys WHERE y < 9999),
          ms(m) AS (SELECT 1 UNION ALL SELECT m + 1 FROM ms WHERE m < 12),
          ds(d) AS (SELECT 1 UNION ALL SELECT d + 1 FROM ds WHERE d < 31)
        INSERT INTO alldays SELECT y, m, d, printf('%04d-%02d-%02d', y, m, d) FROM ys, ms, ds
        WHERE d <= CASE WHEN m = 2 THEN 28 + ((y % 4 = 0 AND y % 100 <> 0) OR y % 400 = 0) WHEN m IN (4, 6, 9, 11) THEN 30 ELSE 31 END;)");
    const QByteArray packet = buildDataPacket(*db, openQuery(*db, "select dd from alldays order by y, m, d"));
    const ds::DataPacket p = ds::DataPacket::read(packet);
    ASSERT_EQ(p.records.size(), 3652059u);
    QDate day(1, 1, 1);
    int wrong = 0;
    for (const auto& r : p.records) {
        if (r.values[0].toDate() != day && ++wrong <= 5) ADD_FAILURE() << day.toString(Qt::ISODate).toStdString();
        day = day.addDays(1);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(day, QDate(10000, 1, 1));

    for (const int y : {1, 4, 100, 400, 1900, 2000, 2023, 2024, 2100, 9999})
        for (int m = 0; m <= 13; ++m)
            for (int d = 0; d <= 32; ++d) {
                char text[11];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
                db->execScript(
                    "DROP TABLE IF EXISTS oneday; CREATE TABLE oneday (k INTEGER PRIMARY KEY, dd DATE); INSERT INTO oneday VALUES (1, '" +
                    std::string(text) + "');");
                const QDate expected(y, m, d);
                if (expected.isValid()) {
                    const ds::DataPacket one = ds::DataPacket::read(buildDataPacket(*db, openQuery(*db, "select dd from oneday")));
                    ASSERT_EQ(one.records.size(), 1u) << text;
                    EXPECT_EQ(one.records[0].values[0].toDate(), expected) << text;
                } else {
                    EXPECT_THROW(buildDataPacket(*db, openQuery(*db, "select dd from oneday")), SqlError) << text;
                }
            }
}

// A column's texts repeat and alternate from row to row; the streamed packet holds the bytes of the
// packet of the result set, and every text reads back.
TEST_F(Packets, RepeatedAndAlternatingTextsOfAColumnReadBack) {
    db->execScript(R"(CREATE TABLE units (k INTEGER PRIMARY KEY, u VARCHAR(10) COLLATE NOCASE, n VARCHAR(10) COLLATE NOCASE);
      INSERT INTO units VALUES (1, '吨', '张三'), (2, '吨', '张三'), (3, '米', 'ab'), (4, '吨', NULL), (5, '吨', '张三'),
                               (6, 'Φ6mm', '张三'), (7, '吨吨', 'ab'), (8, '吨', '李四'), (9, '吨', '李四');)");
    const char* sql = "select u, n from units order by k";
    const QByteArray packet = buildDataPacket(*db, openQuery(*db, sql));
    EXPECT_EQ(queryPacketStream(*db, sql).mid(8), packet);
    const ds::DataPacket p = ds::DataPacket::read(packet);
    const std::vector<std::pair<const char*, const char*>> expected = {{"吨", "张三"},  {"吨", "张三"}, {"米", "ab"},
                                                                       {"吨", nullptr}, {"吨", "张三"}, {"Φ6mm", "张三"},
                                                                       {"吨吨", "ab"},  {"吨", "李四"}, {"吨", "李四"}};
    ASSERT_EQ(p.records.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(p.records[r].values[0].toString(), QString::fromUtf8(expected[r].first)) << r;
        if (expected[r].second) EXPECT_EQ(p.records[r].values[1].toString(), QString::fromUtf8(expected[r].second)) << r;
        else EXPECT_TRUE(p.records[r].values[1].isNull()) << r;
    }
}

// Packets of several MiB: their rows are compressed on the worker pool while they are stepped, and
// the reply that carries one inflates to the body the result-set writer's packet makes, whether the
// rows run through once, start again after a value that needs another encoding, or outgrow what one
// reply may carry.
class LargePackets : public Packets {
protected:
    void SetUp() override {
        Packets::SetUp();
        remoting::BinMessage::setDefaultCompressionLevel(1);  // the server's level
        // About 15 MiB of rows: texts that repeat and texts that do not, decimals, dates.
        db->execScript(R"(CREATE TABLE wide (k INTEGER PRIMARY KEY, t VARCHAR(8) COLLATE NOCASE, note VARCHAR(600) COLLATE NOCASE,
            unit VARCHAR(10) COLLATE NOCASE, d DATETIME, m DECIMAL(18,2), n INT);
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32000)
          INSERT INTO wide SELECT i, CASE WHEN i = 27000 THEN printf('%.300c', 'w') ELSE 'ab' END,
            printf('%.400c', 'n') || i || '备注', CASE WHEN i % 3 = 0 THEN '吨' ELSE 'm3' END,
            datetime('2024-06-01 08:30:00', '+' || (i * 37) || ' seconds'), i * 0.25,
            CASE WHEN i = 30000 THEN 5000000000 ELSE i END FROM n;)");
    }
    void TearDown() override { remoting::BinMessage::setDefaultCompressionLevel(-1); }

    // The reply that carries a packet stream as the server sends it, inflated again; the ranges
    // compressed ahead that its encoding used.
    static QByteArray replyBody(QByteArray stream, std::size_t* reused = nullptr) {
        remoting::BinMessage out;
        out.startReply("RSVRService", "AS_GetRecords");
        out.writeBinary(remoting::Binary(std::move(stream)));
        const QByteArray wire = out.encode();
        if (reused) *reused = remoting::DeflateAhead::reusedByLastEncode();
        EXPECT_EQ(wire[5], 1);
        remoting::BinMessage in;
        in.decode(wire);
        return in.body();
    }
};

TEST_F(LargePackets, AReplyInflatesToTheBodyOfTheResultSetPacket) {
    const char* queries[] = {
        "select k, note, unit, d, m from wide where k < 27000 order by k",  // once through
        "select k, t, note, unit from wide order by k",                     // a text outgrows its width late
        "select k, note, n from wide order by k desc",                      // a number outgrows 32 bits
    };
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        const QByteArray expected = replyBody(packetToStream(buildDataPacket(*db, openQuery(*db, sql))));
        std::int64_t rows = 0;
        QByteArray stream = queryPacketStream(*db, sql, &rows);
        ASSERT_GT(stream.size(), 2 * (qsizetype(4) << 20));  // pieces of 4 MiB and more
        std::size_t reused = 0;
        EXPECT_TRUE(replyBody(std::move(stream), &reused) == expected);
        std::cout << sql << ": " << reused << " ranges compressed beside the rows\n";
    }
}

// A packet of a few MiB, smaller than the large bodies a message packs in pieces of its own: its
// rows too go to the pool MiB by MiB while they are stepped, sorted as a grid's menu sorts them,
// and the reply inflates to the body of the result-set writer's packet.
TEST_F(LargePackets, APacketOfAFewMiBSortedIsCompressedBesideItsRowsAndInflatesToItsBody) {
    // each packet between 2 and 4 MiB
    const std::pair<const char*, qsizetype> queries[] = {
        {"select k, note, unit, d, m from wide where k < 7000 order by m desc", 3232722},
        {"select k, note, unit, d, m from wide where k < 9000 order by unit, note", 4156722},
    };
    for (const auto& [sql, size] : queries) {
        SCOPED_TRACE(sql);
        const QByteArray expected = replyBody(packetToStream(buildDataPacket(*db, openQuery(*db, sql))));
        std::int64_t rows = 0;
        QByteArray stream = queryPacketStream(*db, sql, &rows);
        EXPECT_EQ(stream.size(), size);
        EXPECT_TRUE(replyBody(std::move(stream)) == expected);
    }
}

// Rows sorted as they are written, past the MiB the pool compresses: the reply inflates to the
// body of SQLite's order (rows alike in the table's order), also where a number outgrows 32 bits
// late and the rows start again.
TEST_F(LargePackets, ManyRowsSortedAsTheyAreWrittenInflateToTheBodyOfSqlitesOrder) {
    db->execScript("UPDATE wide SET d = NULL WHERE k % 7 = 0; UPDATE wide SET m = 7.5 WHERE k % 5 = 0;");
    struct Query {
        const char* sql;
        const char* sqliteOrder;
        qsizetype size;  // the packet stream's, past the pieces of 4 MiB a message packs side by side
    };
    const Query queries[] = {
        {"select k, note, d, m from wide order by m desc", "select k, note, d, m from wide order by m desc, k", 14640569},
        {"select k, note, n, d from wide order by d", "select k, note, n, d from wide order by d, k", 13808542},
    };
    for (const auto& [sql, sqliteOrder, size] : queries) {
        SCOPED_TRACE(sql);
        const QByteArray expected = replyBody(packetToStream(buildDataPacket(*db, openQuery(*db, sqliteOrder))));
        QByteArray stream = queryPacketStream(*db, sql);
        EXPECT_EQ(stream.size(), size);
        EXPECT_TRUE(replyBody(std::move(stream)) == expected);
    }
}

// A value the packet cannot carry far into a large result (a date column holding a word), where the
// rows are encoded beside the stepping: the query fails with the column and the value named, as it
// does near the start, and the next query of the connection is answered whole.
TEST_F(LargePackets, AValueThePacketRefusesFarIntoTheRowsFailsTheQueryWithItsName) {
    db->execScript("UPDATE wide SET d = 'soon' WHERE k = 20000");
    for (const char* sql : {"select k, note, d from wide order by k", "select k, note, d from wide where k >= 19990 order by k"}) {
        SCOPED_TRACE(sql);
        try {
            queryPacketStream(*db, sql);
            ADD_FAILURE() << "the word passed as a date";
        } catch (const SqlError& e) {
            EXPECT_STREQ(e.what(), "Column 'd' holds 'soon', which is not a date.");
        }
    }
    const char* sql = "select k, note, unit, d, m from wide where k <> 20000 order by k desc";
    const QByteArray expected = replyBody(packetToStream(buildDataPacket(*db, openQuery(*db, sql))));
    EXPECT_TRUE(replyBody(queryPacketStream(*db, sql)) == expected);
}

TEST_F(LargePackets, AResultOverTheCapIsRefusedAndLeavesNothingBehind) {
    const GuardLimits saved = guardLimits();
    GuardLimits tight = saved;
    tight.resultBytes = 10 << 20;
    setGuardLimits(tight);
    try {
        queryPacketStream(*db, "select * from wide order by k");
        ADD_FAILURE() << "the result passed the cap";
    } catch (const SqlError& e) {
        EXPECT_STREQ(
            e.what(),
            "查询的数据太多，超过了一次能传送的大小，请缩小查询范围！(The result is larger than the 10485760 bytes one reply may carry.)");
    }
    setGuardLimits(saved);
    // The next reply on this thread is whole.
    const char* sql = "select k, note from wide where k <= 20000 order by k";
    const QByteArray expected = replyBody(packetToStream(buildDataPacket(*db, openQuery(*db, sql))));
    EXPECT_TRUE(replyBody(queryPacketStream(*db, sql)) == expected);
}

// A table of many rows sorted by bare columns under BINARY: its rows come from SQLite unordered
// and are sorted as they are written. The packet is the one of SQLite's own order, rows alike in
// every key in the table's order; a small table and an order another collation gives keep
// SQLite's sort.
TEST_F(Packets, ManyRowsSortedByColumnsAreTheRowsOfSqlitesOrder) {
    // whole and real numbers side by side and alike, NULLs, texts that begin one another,
    // upper and lower case, GBK characters; most values repeat many times
    db->execScript(R"(CREATE TABLE mix (k INTEGER PRIMARY KEY, m DECIMAL(18,4), t VARCHAR(20), c VARCHAR(20) COLLATE NOCASE,
          b BLOB, r VARCHAR(20) COLLATE RTRIM, u VARCHAR(30) COLLATE NOCASE, v VARCHAR(30));
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)
        INSERT INTO mix SELECT i,
          CASE i % 9 WHEN 0 THEN NULL WHEN 1 THEN 2 WHEN 2 THEN 2.5 WHEN 3 THEN -1 WHEN 4 THEN 2.25 WHEN 5 THEN 3
            WHEN 6 THEN 123456789012 WHEN 7 THEN -0.0001 ELSE i * 0.5 END,
          CASE i % 11 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN 'a' WHEN 3 THEN 'ab' WHEN 4 THEN 'abc' WHEN 5 THEN 'B'
            WHEN 6 THEN 'b' WHEN 7 THEN '吨' WHEN 8 THEN '吨吨' WHEN 9 THEN 'Φ6mm' ELSE 'a b' END,
          CASE i % 8 WHEN 0 THEN 'x' WHEN 1 THEN 'X' WHEN 2 THEN 'y' WHEN 3 THEN 'Ab' WHEN 4 THEN 'aB' WHEN 5 THEN 'ab '
            WHEN 6 THEN '吨a' ELSE NULL END,
          CASE i % 5 WHEN 0 THEN x'' WHEN 1 THEN x'00' WHEN 2 THEN x'0001' WHEN 3 THEN x'ff' ELSE NULL END,
          CASE i % 2 WHEN 0 THEN 'a ' ELSE 'a' END,
          printf('%sLongBeginning%05d', CASE (i / 7) % 2 WHEN 0 THEN 'Ab' ELSE 'aB' END, (i * 7919) % 5000),
          printf('%05d%s', (i * 7919) % 9000, CASE i % 3 WHEN 0 THEN '' WHEN 1 THEN 'x' ELSE 'X' END) FROM n;
        CREATE TABLE few (k INTEGER PRIMARY KEY, t VARCHAR(20));
        INSERT INTO few SELECT k, t FROM mix WHERE k <= 2000;)");
    struct Case {
        const char* sql;
        const char* sqliteOrder;  // SQLite's order of the same rows, ties in the table's order
    };
    const Case cases[] = {
        {"select * from mix order by m", "select * from mix order by m, k"},
        {"select * from mix order by m desc", "select * from mix order by m desc, k"},
        {"select k, t from mix order by t", "select k, t from mix order by t, k"},
        {"select t, m, k from mix order by t desc, m desc", "select t, m, k from mix order by t desc, m desc, k"},
        {"select m, k from mix where k % 3 = 0 order by mix.m", "select m, k from mix where k % 3 = 0 order by m, k"},
        {"select k, c from mix order by c", "select k, c from mix order by c, k"},  // NOCASE: A-Z as a-z
        {"select k, c, t from mix order by c desc, t desc", "select k, c, t from mix order by c desc, t desc, k"},
        {"select k, b from mix order by b desc", "select k, b from mix order by b desc, k"},
        // texts that hardly repeat (compared by their first bytes first), NOCASE and not
        {"select k, u from mix order by u", "select k, u from mix order by u, k"},
        {"select k, v, u from mix order by v desc, u desc", "select k, v, u from mix order by v desc, u desc, k"},
        {"select k, r from mix where k > 11990 order by r", "select k, r from mix where k > 11990 order by r"},  // RTRIM: SQLite sorts
        {"select * from few order by t desc", "select * from few order by t desc"},                              // a small table
        {"select * from mix order by k desc", "select * from mix order by k desc"},                              // no sort at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::int64_t rows = 0;
        const QByteArray expected = buildDataPacket(*db, openQuery(*db, c.sqliteOrder));
        EXPECT_TRUE(queryPacketStream(*db, c.sql, &rows).mid(8) == expected);
        EXPECT_EQ(rows, static_cast<std::int64_t>(ds::DataPacket::read(expected).records.size()));
    }
    // Which orders are sorted as the rows are written (the key columns of the result, NOCASE or
    // not, and the direction), and which SQLite sorts.
    struct Plan {
        const char* sql;
        std::vector<std::pair<int, bool>> keys;
        bool descending;
    };
    const Plan plans[] = {
        {"select * from mix order by m", {{1, false}}, false},
        {"select * from mix order by m desc", {{1, false}}, true},
        {"select k, c, t from mix order by c desc, t desc", {{1, true}, {2, false}}, true},
        {"select m, k from mix where k % 3 = 0 order by mix.m", {{0, false}}, false},
        {"select k, b from mix order by b", {{1, false}}, false},
        {"select k, u from mix order by u", {{1, true}}, false},
        {"select k, r from mix order by r", {}, false},                                    // RTRIM
        {"select * from few order by t desc", {}, false},                                  // a small table
        {"select * from mix order by k desc", {}, false},                                  // the table's own order
        {"select k, t as m from mix order by m", {}, false},                               // a name the select list gives
        {"select k from mix order by t", {}, false},                                       // not in the result
        {"select * from mix order by m, t desc", {}, false},                               // two ways
        {"select top 5 * from mix order by m", {}, false},                                 // the first rows only
        {"select * from mix order by upper(t)", {}, false},                                // an expression
        {"select mix.k, mix.m from mix join few on few.k = mix.k order by m", {}, false},  // two tables
        {"select count(*) as n, t from mix group by t order by t", {}, false},
    };
    for (const Plan& plan : plans) {
        SCOPED_TRACE(plan.sql);
        bool descending = false;
        std::vector<std::pair<int, bool>> keys;
        for (const StreamOptions::SortKey& k : rowsSortedAsWritten(*db, plan.sql, &descending)) keys.emplace_back(k.column, k.noCase);
        EXPECT_EQ(keys, plan.keys);
        EXPECT_EQ(descending, plan.descending);
    }
    // The rows alike in their keys keep the order they were read in:
    // the first three of m = 3 are rows 5, 14 and 23.
    const ds::DataPacket p = ds::DataPacket::read(queryPacketStream(*db, "select k, m from mix order by m desc").mid(8));
    ASSERT_EQ(p.records.size(), 12000u);
    std::vector<int> threes;
    for (const auto& r : p.records)
        if (r.values[0].toInt() % 9 == 5 && threes.size() < 3) threes.push_back(static_cast<int>(r.values[0].toInt()));
    EXPECT_EQ(threes, (std::vector<int>{5, 14, 23}));
}

TEST_F(Packets, ComputedColumnsAndEmptyResults) {
    const ds::DataPacket p = ds::DataPacket::read(buildDataPacket(
        *db, openQuery(*db, "select ComID+ProjID as ID, count(*) as n, 1.5 as f from base002 where ProjID='none' group by ComID, ProjID")));
    ASSERT_EQ(p.fields.size(), 3u);
    EXPECT_TRUE(p.records.empty());
    EXPECT_EQ(p.property("TABLE_NAME"), nullptr);  // nothing to write back to
}

TEST_F(Packets, TextWiderThanItsColumnStillTravels) {
    db->execScript("UPDATE base001 SET IDX = '这是一个很长的序号' WHERE ComID = '01'");
    ds::ClientDataSet cds;
    open(cds, "select ComID, IDX from base001 where ComID='01'");
    EXPECT_EQ(cds.fieldByName("IDX").asString(), QString::fromUtf8("这是一个很长的序号"));
}

TEST_F(Packets, InsertUpdateDeleteByKey) {
    ds::ClientDataSet cds;
    open(cds, "select * from Sys090 where ComID='01' and ProjID='' order by sName");
    ASSERT_TRUE(cds.locate("sName", QString("ACBegin")));
    cds.edit();
    cds.fieldByName("sVale").setAsString("20");
    cds.post();
    ASSERT_TRUE(cds.locate("sName", QString("ACEnd")));
    cds.deleteRecord();
    cds.append();
    cds.fieldByName("ComID").setAsString("01");
    cds.fieldByName("ProjID").setAsString("");
    cds.fieldByName("sName").setAsString(QString::fromUtf8("新参数"));
    cds.fieldByName("sVale").setAsString("O'Brien; drop table Sys090 --");
    cds.post();
    const ApplyOutcome r = apply(cds);
    EXPECT_EQ(r.errorCount, 0);
    EXPECT_TRUE(r.committed);
    EXPECT_TRUE(r.resultPacket.isEmpty());
    EXPECT_EQ(valueText(lookupValue(*db, "select sVale from Sys090 where ComID='01' and ProjID='' and sName='ACBegin'")), "20");
    EXPECT_EQ(valueInteger(lookupValue(*db, "select count(*) from Sys090 where ComID='01' and ProjID='' and sName='ACEnd'")), 0);
    EXPECT_EQ(valueText(lookupValue(*db, "select sVale from Sys090 where sName='新参数'")), "O'Brien; drop table Sys090 --");
}

TEST_F(Packets, RefusedRowsAreReportedAndMaxErrorsRollsBack) {
    ds::ClientDataSet cds;
    open(cds, "select ComID, ComName from base001 where ComID like '01%' order by ComID");
    cds.last();  // 0101C
    cds.edit();
    cds.fieldByName("ComName").setAsString("changed");
    cds.post();
    cds.append();
    cds.fieldByName("ComID").setAsString("01");  // already there: the key is refused
    cds.post();
    cds.append();
    cds.fieldByName("ComID").setAsString("03");  // a good row between two refused ones
    cds.post();
    db->execScript("DELETE FROM base001 WHERE ComID = '0101C'");  // gone meanwhile

    const ApplyOutcome all = apply(cds, -1);
    EXPECT_EQ(all.errorCount, 2);
    const auto errors = ds::readApplyErrors(all.resultPacket);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].change, 1);
    EXPECT_EQ(errors[0].kind, ds::UpdateKind::Modify);
    EXPECT_EQ(errors[0].message, "Changed by another user");
    EXPECT_EQ(errors[1].kind, ds::UpdateKind::Insert);
    EXPECT_TRUE(errors[1].message.contains("PRIMARY KEY")) << errors[1].message.toStdString();
    EXPECT_EQ(valueInteger(lookupValue(*db, "select count(*) from base001 where ComID='03'")), 1);  // applied
}

// A row is found by its key and the original values of the fields the save changes. Saved twice
// from one read, each save merged as the client merges it, every kind of field is found again with
// the values the client keeps, whatever form the server stores them in (a decimal rounded to its
// places, a time without its milliseconds, a midnight as the day); a save from a read older than
// a save of another client is refused and takes nothing.
TEST_F(Packets, ASecondSaveFromOneReadIsTakenAStaleOneRefused) {
    db->execScript(
        R"(CREATE TABLE kept (k INTEGER PRIMARY KEY, d DECIMAL(18,2), m MONEY, b BIT DEFAULT 0, t VARCHAR(20) COLLATE NOCASE DEFAULT 'new',
        memo TEXT COLLATE NOCASE, dt DATETIME, dd DATE, big BIGINT, s SMALLINT, f FLOAT);
      INSERT INTO kept VALUES (1, 5.5, 1.25, 0, 'a', 'x', '2024-02-29 13:45:07', '2024-02-29', 1, 1, 0.1);)");
    const std::string sql = "select * from kept order by k";
    ds::ClientDataSet mine, theirs;
    open(mine, sql);
    open(theirs, sql);
    const auto changeAll = [](ds::ClientDataSet& cds, int n) {
        cds.edit();
        cds.fieldByName("d").setAsFloat(1.005 + n);  // more places than the column keeps
        cds.fieldByName("m").setAsFloat(2.123456 + n);
        cds.fieldByName("b").setAsBoolean(n % 2 == 1);
        cds.fieldByName("t").setAsString(QString::fromUtf8("第%1次").arg(n));
        cds.fieldByName("memo").setAsString(QStringLiteral("memo %1").arg(n));
        cds.fieldByName("dt").setAsDateTime(QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30, 456 + n)));  // milliseconds
        cds.fieldByName("dd").setAsDate(QDate(2026, 12, n));
        cds.fieldByName("big").setAsLargeInt(9000000000LL + n);
        cds.fieldByName("s").setAsInteger(-n);
        cds.fieldByName("f").setAsFloat(0.1 * n);
        cds.post();
    };
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        changeAll(mine, n);
        const ApplyOutcome r = apply(mine, 0);
        ASSERT_EQ(r.errorCount, 0) << r.firstError;
        mine.mergeChangeLog();
        EXPECT_EQ(valueInteger(lookupValue(*db, "select big from kept")), 9000000000LL + n);
    }
    // midnight: stored as the day alone, found again from the time the client keeps
    mine.edit();
    mine.fieldByName("dt").setAsDateTime(QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
    mine.post();
    ASSERT_EQ(apply(mine, 0).errorCount, 0);
    mine.mergeChangeLog();
    EXPECT_EQ(valueText(lookupValue(*db, "select dt from kept")), "2026-12-17");
    changeAll(mine, 4);
    ASSERT_EQ(apply(mine, 0).errorCount, 0);
    mine.mergeChangeLog();

    // a row inserted without some values holds the columns' defaults where the client holds NULL
    mine.append();
    mine.fieldByName("k").setAsInteger(2);
    mine.post();
    ASSERT_EQ(apply(mine, 0).errorCount, 0);
    mine.mergeChangeLog();
    EXPECT_EQ(valueText(lookupValue(*db, "select t from kept where k = 2")), "new");
    EXPECT_EQ(valueInteger(lookupValue(*db, "select b from kept where k = 2")), 0);
    mine.edit();
    mine.fieldByName("b").setAsBoolean(true);
    mine.fieldByName("t").setAsString("second");
    mine.post();
    ASSERT_EQ(apply(mine, 0).errorCount, 0);
    EXPECT_EQ(valueText(lookupValue(*db, "select t from kept where k = 2")), "second");
    EXPECT_EQ(valueInteger(lookupValue(*db, "select b from kept where k = 2")), 1);

    // the other client read the row before all of it: its save of one field is refused
    theirs.edit();
    theirs.fieldByName("t").setAsString("theirs");
    theirs.post();
    const ApplyOutcome stale = apply(theirs, 0);
    EXPECT_EQ(stale.errorCount, 1);
    EXPECT_FALSE(stale.committed);
    EXPECT_EQ(stale.firstError, "Changed by another user");
    EXPECT_EQ(valueText(lookupValue(*db, "select t from kept where k = 1")), "第4次");
    // read again, the same save is taken
    open(theirs, sql);
    theirs.edit();
    theirs.fieldByName("t").setAsString("theirs");
    theirs.post();
    EXPECT_EQ(apply(theirs, 0).errorCount, 0);
    EXPECT_EQ(valueText(lookupValue(*db, "select t from kept where k = 1")), "theirs");
}

TEST_F(Packets, MaxErrorsZeroAppliesNothingWhenARowFails) {
    ds::ClientDataSet cds;
    open(cds, "select ComID, ComName from base001 order by ComID");
    cds.first();
    cds.edit();
    cds.fieldByName("ComName").setAsString("renamed");
    cds.post();
    cds.append();
    cds.fieldByName("ComID").setAsString("01");
    cds.post();
    const ApplyOutcome r = apply(cds, 0);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(valueText(lookupValue(*db, "select ComName from base001 where ComID='01'")), "示范建设集团有限公司");
}

// The dates of a change packet are stored in the canonical form: a midnight as the day alone,
// milliseconds dropped, the early years with four digits, a day column as the day.
TEST_F(Packets, DatesOfAChangePacketAreStoredInTheirCanonicalForm) {
    db->execScript("CREATE TABLE stamps (k INTEGER PRIMARY KEY, dt DATETIME, dd DATE)");
    const struct {
        QDateTime stamp;
        const char* dt;
        const char* dd;
    } cases[] = {
        {QDateTime(QDate(2025, 6, 15), QTime(0, 0)), "2025-06-15", "2025-06-15"},
        {QDateTime(QDate(2025, 6, 15), QTime(8, 5, 9)), "2025-06-15 08:05:09", "2025-06-15"},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), "2024-02-29 23:59:59", "2024-02-29"},
        {QDateTime(QDate(99, 1, 2), QTime(12, 0)), "0099-01-02 12:00:00", "0099-01-02"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 58)), "9999-12-31 23:59:58", "9999-12-31"},
    };
    ds::ClientDataSet cds;
    open(cds, "select * from stamps");
    for (int k = 0; k < int(std::size(cases)); ++k) {
        cds.append();
        cds.fieldByName("k").setAsInteger(k);
        cds.fieldByName("dt").setAsDateTime(cases[k].stamp);
        cds.fieldByName("dd").setAsDateTime(cases[k].stamp);
        cds.post();
    }
    ASSERT_EQ(apply(cds).errorCount, 0);
    for (int k = 0; k < int(std::size(cases)); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(valueText(lookupValue(*db, "select dt from stamps where k=" + std::to_string(k))), cases[k].dt);
        EXPECT_EQ(valueText(lookupValue(*db, "select dd from stamps where k=" + std::to_string(k))), cases[k].dd);
    }
}

// The rows read from a change packet of a wide table: an insert holds the fields it sets and a
// modify those it changes, each with room for no more (a long bill's lines are held all at once
// before they are written), and a modify or delete holds every field of the table as read.
TEST_F(Packets, ARowOfAChangePacketHoldsTheFieldsItWritesAndRoomForNoMore) {
    db->execScript(
        "INSERT INTO Oper002 (MachID, ComID, ProjID, OperType) VALUES ('WIDE', '01', '01001G', 0);"
        "INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, sName) VALUES ('W-1', 'WIDE', '01', '01001G', 0, '旧'),"
        " ('W-2', 'WIDE', '01', '01001G', 0, '删');");
    ds::ClientDataSet cds;
    open(cds, "select * from Oper0021 where MachID='WIDE' order by PKID");
    const std::size_t columns = static_cast<std::size_t>(cds.fieldCount());
    ASSERT_EQ(columns, 34u);  // every column of the bill lines
    cds.first();
    cds.edit();
    cds.fieldByName("sName").setAsString("新");
    cds.post();
    cds.next();
    cds.deleteRecord();
    cds.append();
    cds.fieldByName("PKID").setAsString("W-3");
    cds.fieldByName("MachID").setAsString("WIDE");
    cds.fieldByName("Total").setAsFloat(2.5);
    cds.post();
    const DeltaChanges changes = readChangePacket(*db, cds.delta(), "Oper0021");
    ASSERT_EQ(changes.rows.size(), 3u);
    const struct {
        ChangeKind kind;
        std::vector<std::string> changed;
        std::size_t original;
    } expected[] = {
        {ChangeKind::Update, {"sName"}, columns},
        {ChangeKind::Delete, {}, columns},
        {ChangeKind::Insert, {"PKID", "MachID", "Total"}, 0},
    };
    for (std::size_t i = 0; i < changes.rows.size(); ++i) {
        SCOPED_TRACE(i);
        const RowChange& row = changes.rows[i];
        EXPECT_EQ(row.kind, expected[i].kind);
        std::vector<std::string> names;
        for (const FieldValue& f : row.changed) names.push_back(f.name);
        EXPECT_EQ(names, expected[i].changed);
        EXPECT_EQ(row.changed.capacity(), expected[i].changed.size());
        EXPECT_EQ(row.original.size(), expected[i].original);
    }
    EXPECT_EQ(valueText(changes.rows[0].changed[0].value), "新");
    EXPECT_EQ(valueText(changes.rows[2].changed[0].value), "W-3");
}

// The new lines of one bill written as the lines' change packet brings them: rows that leave
// different fields unset (so that a field stands at another place of its row than the row before),
// texts ASCII and Chinese, numbers of every scale of their columns (whole ones stored as integers)
// and past it (rounded half away from zero to the column's places), a date, and each line stored with exactly its own values, none of
// another line's.
TEST_F(Packets, NewLinesThatSetDifferentFieldsAreEachStoredWithTheirOwnValues) {
    db->execScript("INSERT INTO Oper002 (MachID, ComID, ProjID, OperType) VALUES ('SHAPES', '01', '01001G', 0)");
    ds::ClientDataSet cds;
    open(cds, "select * from Oper0021 where 1=0");
    const struct {
        const char* pkid;
        const char* name;  // nullptr: never set
        const char* type;  // nullptr: never set
        double price, total, money;
        const char* stored;  // PKID|sName|TheType|TheUnit|Price|Total|TotalMoney|UpdateTime
    } lines[] = {
        {"L1", "螺纹钢 HRB400", "Φ12mm", 3850.5, 1.25, 4813.13, "L1|螺纹钢 HRB400|Φ12mm|吨|3850.5|1.25|4813.13|2025-06-15 08:00:00"},
        {"L2", nullptr, "Φ14mm", 12.34567, 2, 24.69, "L2||Φ14mm|吨|12.34567|2|24.69|2025-06-15 08:00:00"},
        {"L3", "cement P.O 42.5", nullptr, 0.00001, 100000, 1, "L3|cement P.O 42.5||吨|1.0e-05|100000|1|2025-06-15 08:00:00"},
        {"L4", nullptr, nullptr, 7, 0.5, 3.5, "L4|||吨|7|0.5|3.5|2025-06-15 08:00:00"},
        {"L5", "盘螺", "Φ8mm", 4100, 3, 12300, "L5|盘螺|Φ8mm|吨|4100|3|12300|2025-06-15 08:00:00"},
        {"L6", "-", "-", 1.123456, -0.000004, 4813.125, "L6|-|-|吨|1.12346|0|4813.13|2025-06-15 08:00:00"},
        {"L7", "", "", -2.5, 123456789012.5, -0.005, "L7|||吨|-2.5|123456789012.5|-0.01|2025-06-15 08:00:00"},
    };
    for (const auto& l : lines) {
        cds.append();
        cds.fieldByName("PKID").setAsString(l.pkid);
        cds.fieldByName("MachID").setAsString("SHAPES");
        if (l.name) cds.fieldByName("sName").setAsString(QString::fromUtf8(l.name));
        if (l.type) cds.fieldByName("TheType").setAsString(QString::fromUtf8(l.type));
        cds.fieldByName("TheUnit").setAsString(QString::fromUtf8("吨"));
        cds.fieldByName("Price").setAsFloat(l.price);
        cds.fieldByName("Total").setAsFloat(l.total);
        cds.fieldByName("TotalMoney").setAsFloat(l.money);
        cds.fieldByName("UpdateTime").setAsString("2025-06-15 08:00:00");
        cds.post();
    }
    const ApplyOutcome r = apply(cds);
    ASSERT_EQ(r.errorCount, 0) << r.firstError;
    EXPECT_EQ(valueInteger(lookupValue(*db, "select count(*) from Oper0021 where MachID='SHAPES'")), 7);
    for (const auto& l : lines) {
        SCOPED_TRACE(l.pkid);
        Statement st(db->handle(),
                     "select PKID || '|' || ifnull(sName, '') || '|' || ifnull(TheType, '') || '|' || TheUnit || '|' || "
                     "Price || '|' || Total || '|' || TotalMoney || '|' || UpdateTime from Oper0021 where PKID = ?1");
        st.bind(1, std::string(l.pkid));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(valueText(st.column(0)), l.stored);
    }
}

TEST_F(Packets, JoinWritesOnlyItsMainTable) {
    ds::ClientDataSet cds;
    open(cds, "select p.ProjID, p.ProjName, c.ComName from base002 p join base001 c on c.ComID = p.ComID where p.ProjID='01002G'");
    cds.edit();
    cds.fieldByName("ProjName").setAsString("new name");
    cds.fieldByName("ComName").setAsString("not written");
    cds.post();
    const ApplyOutcome r = apply(cds);
    EXPECT_EQ(r.errorCount, 0);
    EXPECT_EQ(valueText(lookupValue(*db, "select ProjName from base002 where ProjID='01002G'")), "new name");
    EXPECT_EQ(valueText(lookupValue(*db, "select ComName from base001 where ComID='01'")), "示范建设集团有限公司");
}

// A page near the end of a query ordered last by the table's key is read from the last row back;
// it writes the bytes the page read from the start writes, whichever page, its rows turned back into
// order, its widths and number sizes those of its own rows (a long text, a big number, a GBK text,
// NULLs and a computed column on some pages only).
TEST_F(Packets, APageReadFromTheEndWritesTheBytesOfThePageReadFromTheStart) {
    db->execScript(R"(CREATE TABLE paged (k INTEGER PRIMARY KEY, grp VARCHAR(4) COLLATE NOCASE, t VARCHAR(3) COLLATE NOCASE,
        n INT, d DECIMAL(18,2), dt DATETIME);
      WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 200)
      INSERT INTO paged SELECT i, CASE WHEN i % 3 = 0 THEN 'a' ELSE 'b' END,
        CASE WHEN i = 190 THEN printf('%.300c', 'x') WHEN i = 170 THEN '钢筋Ω' WHEN i % 7 = 0 THEN NULL ELSE 't' || i END,
        CASE WHEN i = 185 THEN 5000000000 ELSE i * 3 END, i * 1.25, date('2024-01-01', '+' || (i % 9) || ' days')
      FROM c;)");
    // The same order with the key in an expression: never read backwards, so read from the start.
    struct Query {
        const char* turnable;
        const char* forward;
    };
    const Query queries[] = {
        {"select * from paged order by dt, k", "select * from paged order by dt, k + 0"},
        {"select k, t, n * 2 as twice, d from paged where grp = 'B' order by dt desc, k desc",
         "select k, t, n * 2 as twice, d from paged where grp = 'B' order by dt desc, k + 0 desc"},
        {"select p.k, p.t, p.dt from paged p order by p.t, p.k", "select p.k, p.t, p.dt from paged p order by p.t, p.k + 0"},
    };
    for (const Query& q : queries)
        for (int pageSize : {7, 50})
            for (int index = 1; index <= 30; ++index) {
                std::int64_t totalTurned = -1, totalForward = -1, rowsTurned = -1, rowsForward = -1;
                const QByteArray turned = pagePacketStream(*db, q.turnable, pageSize, index, &totalTurned, &rowsTurned);
                const QByteArray forward = pagePacketStream(*db, q.forward, pageSize, index, &totalForward, &rowsForward);
                ASSERT_EQ(turned.toHex(), forward.toHex()) << q.turnable << " page " << index << " of " << pageSize;
                EXPECT_EQ(totalTurned, totalForward);
                EXPECT_EQ(rowsTurned, rowsForward);
                const Page page = openPage(*db, q.turnable, pageSize, index);
                EXPECT_EQ(packetToStream(buildDataPacket(*db, page.rows)).toHex(), forward.toHex());
            }
    // The pages of the end were read backwards: the first query's last page holds its last rows.
    const Page last = openPage(*db, "select * from paged order by dt, k", 7, 29);
    ASSERT_EQ(last.rows.rows.size(), 4u);
    EXPECT_EQ(std::get<std::int64_t>(last.rows.rows.front().front()), 170);
    EXPECT_EQ(std::get<std::int64_t>(last.rows.rows.back().front()), 197);
    EXPECT_EQ(last.total, 200);
}

TEST_F(Packets, AChangePacketWithoutTableOrWithAViewIsRefused) {
    ds::ClientDataSet cds;
    open(cds, "select 1 as n");
    cds.edit();
    cds.fieldByName("n").setAsInteger(2);
    cds.post();
    EXPECT_THROW(apply(cds), SqlError);
    EXPECT_THROW(applyChangePacket(*db, cds.delta(), -1, "no_such_table"), SqlError);
    EXPECT_THROW(applyChangePacket(*db, QByteArray("garbage"), -1, "base001"), ds::PacketError);
}

}  // namespace
