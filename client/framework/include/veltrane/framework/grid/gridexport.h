#pragma once
// Export of a whole grid (titles, every row of its dataset, footers) to a text, CSV, HTML, RTF or
// spreadsheet file, and the choices of the set-up window's save dialog.

#include "veltrane/framework/grid/gridtable.h"

#include <QString>

namespace veltrane::framework {

enum class GridExportKind { Text, Csv, Html, Rtf, Xlsx };

// The save dialog's filter text, five filters in this order: text, CSV, web page, rich text,
// spreadsheet (index 5 is preselected).
QString GridExportFilter();
// The kind and extension of a filter index (1-5); false for any other index.
bool GridExportKindOf(int filterIndex, GridExportKind* kind, QString* extension);
// The trimmed file name, with "." + extension appended unless it already ends with the extension
// (case ignored).
QString GridExportFileName(const QString& fileName, const QString& extension);

// Text: tab-separated, CRLF lines, GBK. CSV: every value in double quotes, commas, CRLF, GBK.
// HTML: a table (UTF-8). RTF: a table. Xlsx: a workbook written by libxlsxwriter with numbers and
// dates as such. False (and the message) when the file cannot be written.
bool ExportGrid(const GridTable& grid, GridExportKind kind, const QString& path, QString* error);

}  // namespace veltrane::framework
