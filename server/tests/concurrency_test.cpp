// Several connections to one database file, as server workers have them.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/dbpool.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/query.h"
#include "veltrane/server/writes.h"

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace veltrane::server;

TEST(Concurrency, NumbersAndRowsAreNeitherLostNorDoubled) {
    QTemporaryDir tmp;
    BootstrapOptions opt;
    opt.dataDir = tmp.path().toStdString();
    const std::string file = bootstrapDatabase(opt).file.string();

    constexpr int kThreads = 4, kEach = 40;
    std::vector<std::vector<std::string>> numbers(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            Database db(file);
            for (int i = 0; i < kEach; ++i) {
                std::string no = nextDocumentNumber(db, "01", "01001G", "采购申请");  // a kind without stored bills
                numbers[t].push_back(no);
                inTransaction(db, [&] {
                    applyRowChange(db, "Sys007", {"AID"}, {ChangeKind::Insert, {}, {{"sType", std::string("编号")}, {"sName", no}}});
                });
                lookupValue(db, "select count(*) from Sys007 where sType = '编号'");
            }
        });
    }
    for (auto& w : workers) w.join();

    std::set<std::string> distinct;
    for (const auto& list : numbers) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*distinct.rbegin(), "160");
    Database db(file);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(db, "select count(distinct sName) from Sys007 where sType = '编号'")), kThreads * kEach);
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(db, "select count(*) from Sys007 where sType = '编号'")), kThreads * kEach);
}

namespace {

// Waits until the pool's thread has copied the log back `count` times (false after 30 s).
bool checkpointsReach(const DatabasePool& pool, int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool.checkpointsDone() < count)
        if (std::chrono::steady_clock::now() > until) return false;
        else std::this_thread::yield();
    return true;
}

// One figure from SQLite itself (the server's dialect takes no PRAGMA).
std::int64_t sqliteValue(Database& db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
}

}  // namespace

// A commit that leaves the write-ahead log past its mark wakes the pool's own thread, which copies
// the log back into the file; pages a reader still needs are left until a later commit wakes it again.
TEST(DatabasePool, CopiesTheLogBackOnItsOwnThread) {
    QTemporaryDir tmp;
    const std::string file = tmp.filePath("pool.db").toStdString();
    DatabasePool pool(file);
    auto writer = pool.acquire();
    writer->execScript("CREATE TABLE t (v BLOB); INSERT INTO t VALUES (x'00'); PRAGMA wal_checkpoint(TRUNCATE);");
    const auto before = std::filesystem::file_size(file);

    Database reader(file);  // its snapshot is older than the rows below
    reader.execScript("BEGIN; SELECT count(*) FROM t;");
    // 1,500 rows of 4,000 bytes: the log passes 1,000 pages in one commit
    writer->execScript(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
        "INSERT INTO t SELECT randomblob(4000) FROM n");
    ASSERT_TRUE(checkpointsReach(pool, 1));
    EXPECT_EQ(std::filesystem::file_size(file), before);  // the reader's snapshot held every new page back

    reader.execScript("COMMIT");
    writer->execScript("INSERT INTO t VALUES (x'01')");  // a small commit; the log is still past the mark
    ASSERT_TRUE(checkpointsReach(pool, 2));
    EXPECT_EQ(std::get<std::int64_t>(lookupValue(reader, "select count(*) from t")), 1502);
    // every page of the database, the new rows' among them, is in the file now
    const std::int64_t pages = sqliteValue(reader, "PRAGMA page_count"), pageSize = sqliteValue(reader, "PRAGMA page_size");
    EXPECT_EQ(std::filesystem::file_size(file), static_cast<std::uintmax_t>(pages * pageSize));
}
