// A project whose unit project holds 50,000 bill rows is opened and exported into the exchange
// file (aim: under 2 s). Counter: open_and_export_s.
#include "project_writer.h"

#include "veltrane/valuation/mainform.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quillon_test;
using namespace veltrane::valuation;

namespace {

struct QuietUi : ReaderUi {
    void ShowInfo(const QString&) override {}
    void ShowError(const QString&) override {}
};

void BM_OpenAndExport50000Rows(benchmark::State& state) {
    QTemporaryDir dir;
    Project p = sampleProject();
    std::vector<RowRec> rows;
    for (int i = 1; i <= 50000; ++i) {
        const int type = i % 5 == 0 ? 3 : i % 7 == 0 ? 0 : 4;  // bill items, quota and material lines
        rows.push_back({i, type, -1,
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
    p.files[QStringLiteral("1/2/3003")] = gridFile(50002, 14, rows);
    writeProject(p, dir.filePath("src"), dir.filePath("big.GCFX"));
    QuietUi ui;
    double best = 1e9;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
        m.TargetFileName = dir.filePath(QStringLiteral("hydb.mdb"));
        m.OpenChosenFile(dir.filePath("big.GCFX"));
        for (TreeNode* n : m.allNodes())
            if (n->text == QStringLiteral("土建工程")) m.setChecked(n, true);
        m.Button1Click();
        if (!m.ResValue) state.SkipWithError("import failed");
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["open_and_export_s"] = best;
}

BENCHMARK(BM_OpenAndExport50000Rows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
