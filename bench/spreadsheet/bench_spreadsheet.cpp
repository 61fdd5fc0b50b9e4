// Reading a 20,000-row bill of quantities as the import wizard does: open the workbook, read its first sheet and take
// the text of every cell for the grid. The wizard's whole import aims at under 2 s; the read should be a small part.

#include "../common/bill_workbook.h"
#include <veltrane/spreadsheet/workbook.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace veltrane::spreadsheet;

namespace {

constexpr int kRows = 20000;

// The file, written once per run the way the spreadsheet application writes one: shared strings, a date format, a
// money format, formulas with their values.
const QString& benchFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bill.xlsx"));
        veltrane::bench::WriteBillWorkbook(p, kRows, true);
        return p;
    }();
    return path;
}

void BM_ReadXlsx20000Rows(benchmark::State& state) {
    const QString& path = benchFile();
    double totalMs = 0;
    qsizetype characters = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Workbook wb = Workbook::open(path);
        const Sheet sheet = wb.sheet(0);
        for (int r = 1; r <= sheet.rowCount(); ++r)
            for (int c = 1; c <= sheet.columnCount(); ++c) characters += sheet.text(r, c).size();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        rows = sheet.rowCount() - 1;
    }
    benchmark::DoNotOptimize(characters);
    state.counters["rows"] = rows;
    state.counters["ms_per_read"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["pct_of_2s_budget"] = benchmark::Counter(totalMs / 20.0, benchmark::Counter::kAvgIterations);
    state.counters["file_kb"] = static_cast<double>(QFile(path).size()) / 1024.0;
}
BENCHMARK(BM_ReadXlsx20000Rows)->Unit(benchmark::kMillisecond);

// The cells alone, without making the grid's texts.
void BM_ReadXlsx20000RowsCellsOnly(benchmark::State& state) {
    const QString& path = benchFile();
    std::size_t cells = 0;
    for (auto _ : state) cells = Workbook::open(path).sheet(0).cells().size();
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_ReadXlsx20000RowsCellsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
