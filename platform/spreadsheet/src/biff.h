#pragma once
// The records of an .xls workbook stream (BIFF5 and BIFF8), read into worksheets and their cells:
//  - only the worksheets are read, without the charts embedded in them and without chart, macro or module sheets;
//  - a workbook whose sheets declare more cells than the limits allow is refused before any cell is read;
//  - texts come from the shared-string table (going on across CONTINUE records), from text cells (rich text
//    among them) and from formula results; BIFF5 texts are read in the workbook's code page (iconv);
//  - number cells whose format shows a date or a time are read as dates, as the .xlsx reader does.

#include <veltrane/spreadsheet/workbook.h>

#include <string_view>
#include <vector>

namespace veltrane::spreadsheet::detail {

struct BiffSheet {
    QString name;
    std::vector<CellEntry> cells;  // row and column from 1
};

struct BiffWorkbook {
    bool date1904 = false;
    std::vector<BiffSheet> sheets;
};

BiffWorkbook readBiff(std::string_view stream, const ReadLimits& limits, const QString& fileName);

}  // namespace veltrane::spreadsheet::detail
