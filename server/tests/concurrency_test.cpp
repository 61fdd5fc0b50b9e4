// Several connections to one database file, as server workers have them.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/query.h"
#include "veltrane/server/writes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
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
