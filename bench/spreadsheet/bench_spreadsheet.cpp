// Reading a 20,000-row bill of quantities as the import wizard does: open the workbook, read its first sheet and take
// the text of every cell for the grid. The wizard's whole import aims at under 2 s; the read should be a small part.

#include <veltrane/spreadsheet/workbook.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace veltrane::spreadsheet;

namespace {

constexpr int kRows = 20000;

// The file, written once per run the way the spreadsheet application writes one: shared strings, a date format, a
// money format, formulas with their values.
const QString& benchFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("bill.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(p).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "工程量清单");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    const char* headers[] = {"序号", "项目编码", "项目名称", "计量单位", "工程量", "综合单价", "合价", "开工日期", "备注"};
    for (int c = 0; c < 9; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headers[c], nullptr);
    const char* units[] = {"m2", "m3", "t", "个", "项"};
    for (int r = 1; r <= kRows; ++r) {
      const auto row = static_cast<lxw_row_t>(r);
      const double quantity = (r * 37 % 1000) / 4.0;
      const double price = (r * 91 % 5000) / 100.0;
      char code[32];
      std::snprintf(code, sizeof code, "0105%08d", r);
      const std::string name = "项目名称" + std::to_string(r % 300) + " 混凝土 C30 泵送";
      worksheet_write_number(ws, row, 0, r, nullptr);
      worksheet_write_string(ws, row, 1, code, nullptr);
      worksheet_write_string(ws, row, 2, name.c_str(), nullptr);
      worksheet_write_string(ws, row, 3, units[r % 5], nullptr);
      worksheet_write_number(ws, row, 4, quantity, nullptr);
      worksheet_write_number(ws, row, 5, price, money);
      const std::string formula = "=E" + std::to_string(r + 1) + "*F" + std::to_string(r + 1);
      worksheet_write_formula_num(ws, row, 6, formula.c_str(), money, quantity * price);
      lxw_datetime day = {2024, 1 + r % 12, 1 + r % 28, 0, 0, 0};
      worksheet_write_datetime(ws, row, 7, &day, date);
      if (r % 3 == 0) worksheet_write_string(ws, row, 8, "雨季施工，注意排水", nullptr);
    }
    workbook_close(wb);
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
