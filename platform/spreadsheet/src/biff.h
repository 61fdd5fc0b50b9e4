#pragma once
// The records of an .xls workbook stream (BIFF5 and BIFF8). freexl reads the cells; this layer runs first and
//  - keeps only the workbook globals and the worksheets, without the charts embedded in them and without chart or
//    macro sheets: freexl reads no sheet at all from a workbook that holds a chart;
//  - refuses a workbook whose sheets declare more cells than the limits allow: freexl allocates every declared cell
//    up front, so a few kilobytes could otherwise claim gigabytes;
//  - collects what freexl leaves out: the values of formula cells, and booleans and error values (which freexl
//    gives as numbers or not at all);
//  - reads the dates itself, as the .xlsx reader does: freexl's date conversion counts days one by one (a damaged
//    cell can stall it for seconds) and treats 2100 as a leap year, so freexl sees every number cell as a plain
//    number.

#include <veltrane/spreadsheet/workbook.h>

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::spreadsheet::detail {

struct BiffSheet {
    std::vector<CellEntry> cells;  // formula values, booleans, errors and dates, row and column from 1
};

struct BiffWorkbook {
    std::string stream;  // the globals and the worksheets, ready for freexl
    bool date1904 = false;
    std::vector<BiffSheet> sheets;
};

BiffWorkbook readBiff(std::string_view stream, const ReadLimits& limits, const QString& fileName);

}  // namespace veltrane::spreadsheet::detail
