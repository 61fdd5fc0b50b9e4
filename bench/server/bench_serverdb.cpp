// The database half of the server: translating client SQL, a single-value look-up, reading a
// 100,000-row table into a result set, one page of it, and writes by key.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/query.h"
#include "veltrane/server/writes.h"

#include <benchmark/benchmark.h>

using namespace veltrane::server;

namespace {

constexpr int kRows = 100000;

// The database is built on the first call and then shared by all the benchmarks here. Each one
// calls this before its timing loop, so the build is never timed. Rows that one benchmark writes
// stay in the table for whatever runs after it.
Database& bigDb() {
    static std::unique_ptr<Database> db = [] {
        auto d = openDemoDatabase();
        // The recursive query counts i from 1 to 100000, so PKID is unique and the other columns
        // repeat in cycles. For i = 4711 the row has PKID PK4711, MaterialID MAT211, Total 2355.5
        // and JSDate 2024-05-11.
        loadScripts(*d, {{"big.sql",
                          "DROP TABLE IF EXISTS oper0021; CREATE TABLE oper0021 (PKID VARCHAR(40) COLLATE NOCASE PRIMARY KEY, MachID "
                          "VARCHAR(40) COLLATE NOCASE,"
                          " ComID VARCHAR(20) COLLATE NOCASE, ProjID VARCHAR(20) COLLATE NOCASE, MaterialID VARCHAR(40) COLLATE NOCASE,"
                          " SName VARCHAR(100) COLLATE NOCASE, TheType VARCHAR(100) COLLATE NOCASE, TheUnit VARCHAR(20) COLLATE NOCASE,"
                          " Total FLOAT, Price DECIMAL(18,4), TotalMoney DECIMAL(18,2), JSDate DATETIME, IsAudi BIT,"
                          " OperaterID VARCHAR(20) COLLATE NOCASE, SMemo VARCHAR(200) COLLATE NOCASE);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                          " INSERT INTO oper0021 SELECT 'PK' || i, 'M' || (i / 10), '01', '01001G', 'MAT' || (i % 500),"
                          " '螺纹钢筋' || (i % 37), 'HRB400 Φ' || (i % 30), '吨', i * 0.5, 4200.5, i * 2100.25,"
                          " '2024-0' || (1 + i % 9) || '-1' || (i % 10), i % 2, '张三', '备注' || i FROM n;"}});
        return d;
    }();
    return *db;
}

void BM_Translate(benchmark::State& state) {
    auto& db = bigDb();
    // The statement is only translated, never run, so the time doesn't depend on what base002
    // holds.
    const std::string sql =
        "select ComID+ProjID as ID,* from base002  where isnull(isdelete,0)=0 and comID='01'  and (ProjID like '01001G%' or ProjID like "
        "'01001G%') order by ProjName+'['+isnull(ProjMgr,'')+']'";
    for (auto _ : state) benchmark::DoNotOptimize(translateStatement(sql, &db));
}
BENCHMARK(BM_Translate)->Unit(benchmark::kMicrosecond);

void BM_Lookup(benchmark::State& state) {
    auto& db = bigDb();
    for (auto _ : state) benchmark::DoNotOptimize(lookupValue(db, "select count(*) from oper0021 where PKID='PK4711'"));
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kMicrosecond);

void BM_Open100kRows(benchmark::State& state) {
    auto& db = bigDb();
    std::size_t rows = 0;
    for (auto _ : state) {
        ResultSet rs = openQuery(db, "select * from oper0021");
        rows = rs.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    // An iteration-invariant rate multiplies the value by the iteration count before dividing by
    // the time: 100,000 rows over 5 iterations count as 500,000 rows.
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Open100kRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageOf150(benchmark::State& state) {
    auto& db = bigDb();
    // JSDate takes just 90 different values here (9 months by 10 days), about 1,111 rows each, so
    // PKID is needed to give the rows a fixed order.
    for (auto _ : state) benchmark::DoNotOptimize(openPage(db, "select * from oper0021 where ComID='01' order by JSDate, PKID", 150, 300));
}
BENCHMARK(BM_PageOf150)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Insert1000ByKey(benchmark::State& state) {
    auto& db = bigDb();
    // The round number goes into the key (B0_0 to B0_999, then B1_0 and on), so no iteration
    // repeats a key that an earlier one inserted.
    int round = 0;
    for (auto _ : state) {
        std::vector<RowChange> rows;
        for (int i = 0; i < 1000; ++i)
            rows.push_back({ChangeKind::Insert,
                            {},
                            {{"PKID", "B" + std::to_string(round) + "_" + std::to_string(i)},
                             {"MachID", std::string("NEW")},
                             {"Total", 1.5},
                             {"JSDate", std::string("2024-05-01")}}});
        ApplyResult r = applyChanges(db, "oper0021", {"PKID"}, rows, 0);
        if (!r.committed) state.SkipWithError("insert failed");
        ++round;
    }
    state.counters["rows_per_s"] = benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate);
}
// The count is fixed because the library would otherwise call the function again with larger
// counts, and each call restarts round at 0 and would meet keys already in the table.
BENCHMARK(BM_Insert1000ByKey)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
