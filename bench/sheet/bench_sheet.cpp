// Sheet control figures: 10,000 record rows filled into the sample bill template with its
// totals recalculated, and a template of 50,000 cells opened from its stored bytes.
#include "sample_bill.h"
#include "veltrane/sheet/template_file.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace veltrane::sheet;

namespace {

// The template is written once and kept. Returning it by value is cheap, since QByteArray shares
// its data until one side changes it.
QByteArray billTemplateBytes() {
    static const QByteArray bytes = writeTemplate(samples::sampleBillTemplate());
    return bytes;
}

void BM_FillBill10000Rows(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto lines = samples::demoLines(n);
    double total = 0;
    for (auto _ : state) {
        // A new sheet is opened from the template in each iteration, so the rows inserted by one
        // pass don't pile up in the next. Opening the template is therefore part of the measured
        // time.
        TCellGA ga;
        if (!ga.openTemplateBytes(billTemplateBytes(), "").ok()) state.SkipWithError("template");
        samples::showBill(ga, lines);  // reset, insert rows, write, fill row formulas, recalculate
        int c, r, s;
        // The end row moves down as record rows are inserted, so it is looked up by its cell name
        // before column 9 is read from it.
        ga.findCellName(QStringLiteral("_RecordEnd_"), &c, &r, &s);
        total = ga.getCellDouble(9, r, s);
        benchmark::DoNotOptimize(total);
    }
    state.counters["rows"] = n;
    state.counters["amount_total"] = total;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FillBill10000Rows)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,500 rows of 20 cells: texts, numbers, styles, borders, a row formula, names and merges.
QByteArray bigTemplateBytes(int* cells) {
    SheetModel m(2510, 22);
    m.setSheetLabel(0, QStringLiteral("台账"));
    int count = 0;
    for (int r = 1; r <= 2500; ++r) {
        for (int c = 1; c <= 20; ++c) {
            // Each row gets 1 formula, 6 texts (columns 3 to 18 in steps of 3) and 13 numbers. A
            // single arg fills both %1 marks, so row 7 holds 台账!R7*台账!S7.
            if (c == 20) m.setFormula(c, r, 0, QStringLiteral("台账!R%1*台账!S%1").arg(r));
            else if (c % 3 == 0) m.setCellText(c, r, 0, QStringLiteral("材料%1-%2").arg(r).arg(c));
            else m.setCellNumber(c, r, 0, r * 1.5 + c);
            if (c % 4 == 0) m.changeStyle(c, r, 0, [](CellStyle& s) { s.border[3] = kBorderThin; });
            if (c == 1) m.setInputKind(c, r, 0, kInputReadOnly);
            ++count;
        }
        if (r % 50 == 0) m.merge(1, r, 2, r, 0);
    }
    // The 200 names all point into row 1 and share its 20 columns, ten names to a cell: i = 19
    // gives column 20 and i = 20 wraps to column 1.
    for (int i = 1; i <= 200; ++i) m.defineName(QStringLiteral("N_Field%1").arg(i), (i % 20) + 1, 1, 0);
    *cells = count;
    return writeTemplate(m);
}

void BM_OpenTemplate50000Cells(benchmark::State& state) {
    int cells = 0;
    // The bytes are built before the loop, so only reading them into an empty model is timed.
    const QByteArray bytes = bigTemplateBytes(&cells);
    for (auto _ : state) {
        SheetModel m;
        OpenResult r = readTemplate(bytes, "", &m);
        if (!r.ok()) state.SkipWithError("open");
        benchmark::DoNotOptimize(m.rowCount(0));
    }
    state.counters["cells"] = cells;
    state.counters["file_kb"] = bytes.size() / 1024.0;
}
BENCHMARK(BM_OpenTemplate50000Cells)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
