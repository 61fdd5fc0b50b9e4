// A project whose unit project holds 50,000 bill rows is opened and exported into the exchange
// file (aim: under 0.3 s), with its stages timed on their own: the opening (unpacking and reading
// the project), the loading of the 50,000-row grid file, the export (every grid loaded and written)
// and, as the floor, SQLite inserting 50,000 rows of 30 columns in one transaction. Each runs
// BENCH_VALUATION_RUNS times (5 by default); counters are the minimum and the median in seconds.
#include "../common/run_times.h"
#include "project_writer.h"

#include "veltrane/valuation/grid.h"
#include "veltrane/valuation/mainform.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

using namespace quillon_test;
using namespace veltrane::valuation;

namespace {

// Messages are swallowed so that nothing waits for a user during a run. A failed export is noticed
// through ResValue instead.
struct QuietUi : ReaderUi {
    void ShowInfo(const QString&) override {}
    void ShowError(const QString&) override {}
};

using veltrane::bench::seconds;
using veltrane::bench::Times;

// Builds the grid file with rows 1 to 50000 filled alike, followed by a closing row 50001 that has
// a type but no cells.
QByteArray billGrid() {
    std::vector<RowRec> rows;
    for (int i = 1; i <= 50000; ++i) {
        // The test for 5 comes first, so row 35 gets type 3 although 7 divides it too; row 14 gets
        // 0 and row 6 gets 4. That makes 10,000 rows of type 3, 5,714 of type 0 and 34,286 of type
        // 4.
        const int type = i % 5 == 0 ? 3 : i % 7 == 0 ? 0 : 4;  // bill items, quota and material lines
        rows.push_back({i,
                        type,
                        -1,
                        {{billPos(3), Cell{0, QStringLiteral("0101%1").arg(i)}},
                         {billPos(4), Cell{0, QStringLiteral("清单项目 %1").arg(i)}},
                         {billPos(5), Cell{0, QStringLiteral("m3")}},
                         {billPos(6), Cell{1, QStringLiteral("12.5"), 12.5}},
                         {billPos(8), Cell{1, QStringLiteral("15.25"), 15.25}},
                         {billPos(2001), Cell{2, QStringLiteral("3")}},
                         {billPos(2002), Cell{1, QStringLiteral("37.5"), 37.5}},
                         {billPos(2004), Cell{1, QStringLiteral("45.75"), 45.75}}},
                        QStringLiteral("C%1").arg(i)});
    }
    rows.push_back({50001, 13, -1, {}});
    return gridFile(50002, 14, rows);
}

// The floor: 50,000 rows of 30 columns (texts and numbers) into a fresh file, one transaction.
void sqliteFloor(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // Without an open transaction SQLite would commit after every insert, and the floor would
    // mostly measure those commits.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::string create = "create table t(xh int PRIMARY KEY";
    // With xh this makes 30 columns: c1 to c7 are texts and c8 to c29 are numbers. Parameter
    // numbers run one ahead of the names, so the binding below uses 2 to 8 for texts and 9 to 30
    // for numbers.
    for (int c = 1; c < 30; ++c) create += ",c" + std::to_string(c) + (c < 8 ? " varchar(250)" : " decimal(18,5)");
    create += ")";
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    std::string insert = "insert into t values(?";
    for (int c = 1; c < 30; ++c) insert += ",?";
    insert += ")";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
    for (int r = 1; r <= 50000; ++r) {
        // The statement is prepared once and reused. It has to be reset after a step before new
        // values can be bound to it.
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, r);
        for (int c = 2; c <= 30; ++c) {
            if (c <= 8) {
                const std::string text = "0101" + std::to_string(r * 31 + c);
                // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because text is
                // gone before sqlite3_step runs.
                sqlite3_bind_text(st, c, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_double(st, c, r * 0.25 + c);
            }
        }
        sqlite3_step(st);
    }
    // The statement is finalized before the close, since sqlite3_close refuses to close a
    // connection that still has statements.
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_OpenAndExport50000Rows(benchmark::State& state) {
    const int runs = std::getenv("BENCH_VALUATION_RUNS") ? std::atoi(std::getenv("BENCH_VALUATION_RUNS")) : 5;
    QTemporaryDir dir;
    Project p = sampleProject();
    const QByteArray grid = billGrid();
    // The large grid takes the place of this one file in the sample project; the same bytes are
    // used again below to time the grid loading alone.
    p.files[QStringLiteral("1/2/3003")] = grid;
    writeProject(p, dir.filePath("src"), dir.filePath("big.GCFX"));
    QuietUi ui;
    Times total, open, load, exportTimes, floor;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            double openS = 0, exportS = 0;
            {
                // Each run gets a new model, and the block destroys it before the other stages
                // start. Its construction and destruction fall outside both timings, as does the
                // ticking of the nodes to export.
                TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
                m.TargetFileName = dir.filePath(QStringLiteral("hydb.mdb"));
                openS = seconds([&] { m.OpenChosenFile(dir.filePath("big.GCFX")); });
                for (TreeNode* n : m.allNodes())
                    if (n->text == QStringLiteral("土建工程")) m.setChecked(n, true);
                exportS = seconds([&] { m.Button1Click(); });
                if (!m.ResValue) state.SkipWithError("import failed");
            }
            open.s.push_back(openS);
            exportTimes.s.push_back(exportS);
            // The sum is stored per run, so the reported median is that of whole runs and can
            // differ from the sum of the two stage medians.
            total.s.push_back(openS + exportS);
            load.s.push_back(seconds([&] {
                TWorkGrid g(QStringLiteral("JjbGrid"));
                SetupJjbGrid(g, QStringLiteral("P1Zxgc2"), 10, 3003, 2, 1);
                QString error;
                if (!LoadGridData(g, grid, true, error)) state.SkipWithError("grid load failed");
            }));
            // The floor needs a fresh file: in an old one the table would already exist and the
            // keys 1 to 50000 would collide.
            QFile::remove(dir.filePath("floor.db"));
            floor.s.push_back(seconds([&] { sqliteFloor(dir.filePath("floor.db")); }));
        }
    }
    total.report(state, "open_and_export");
    open.report(state, "open");
    exportTimes.report(state, "export");
    load.report(state, "load_grid");
    floor.report(state, "sqlite_floor");
}

// One iteration is enough because the function repeats the work itself and keeps the time of each
// run.
BENCHMARK(BM_OpenAndExport50000Rows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
