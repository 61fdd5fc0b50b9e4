/*
 * Generates a bill of quantities of any length from the row number alone, so two calls with the
 * same arguments give the same cell contents. Row 0 takes the headers and each later row takes
 * nine columns, the last of them filled on every third row only.
 */
#pragma once
// The bill of quantities workbook the spreadsheet benchmarks read, written the way the spreadsheet
// application writes one: shared strings, a date format, formulas with their values, and on request
// a money format on the prices and totals.

#include <QFile>
#include <QString>

#include <xlsxwriter.h>

#include <cstdio>
#include <string>

namespace veltrane::bench {

inline void WriteBillWorkbook(const QString& path, int rows, bool moneyFormat) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "工程量清单");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    // A null format means the default cell format, so the price and total cells can pass money
    // either way.
    lxw_format* money = nullptr;
    if (moneyFormat) {
        money = workbook_add_format(wb);
        format_set_num_format(money, "#,##0.00");
    }
    const char* headers[] = {"序号", "项目编码", "项目名称", "计量单位", "工程量", "综合单价", "合价", "开工日期", "备注"};
    for (int c = 0; c < 9; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headers[c], nullptr);
    const char* units[] = {"m2", "m3", "t", "个", "项"};
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        // Row 1 gets 37 / 4 = 9.25 and 91 / 100 = 0.91. Quantities stay below 250 and prices below
        // 50.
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
        // Rows count from 0 in the library and from 1 in formulas, so r = 1 refers to E2 and F2.
        // The library does not calculate, so the product is stored as the formula's value for
        // readers that do not recalculate.
        const std::string formula = "=E" + std::to_string(r + 1) + "*F" + std::to_string(r + 1);
        worksheet_write_formula_num(ws, row, 6, formula.c_str(), money, quantity * price);
        // Days stop at 28, so each month and day pair is a real date.
        lxw_datetime day = {2024, 1 + r % 12, 1 + r % 28, 0, 0, 0};
        worksheet_write_datetime(ws, row, 7, &day, date);
        if (r % 3 == 0) worksheet_write_string(ws, row, 8, "雨季施工，注意排水", nullptr);
    }
    // Closing writes the file and frees the workbook with its sheets and formats.
    workbook_close(wb);
}

}  // namespace veltrane::bench
